// The byte code of message texts: token bytes, variable codes and the
// operand shapes of the predicates. Shared by the interpreter and the
// message compiler (tools/msgc), so both read the same table.
//
// A message is a byte string run by the text loop:
//   00            ignored
//   01 c ...      command: 'C' u16 call, 'J' u16 jump, 'F' hook,
//                 'R' expression (return), 'S' expression (select)
//   02 code ...   print a variable (an expression starting with it)
//   05 05 x       block code: 05 end, 04/09 if + condition, 06 open,
//                 07 close, 08 else
//   08 09 0A      copied
//   1A/1B c       'H' hiragana, 'K' katakana, 'k' raw kana, 'C' 'V' 'W'
//                 style codes (copied), other dropped
//   1C/1D c       '[' link start (3 bytes copied), ']' link end, other
//                 dropped
//   A6..DF        half-width kana, converted to full width
// Expressions: operand (03 op operand)*, op one of + - * / %.
// Comparisons: expression [04 op expression], op = ! < > { }.
// Conditions: comparison (06 op comparison)*, op & |.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace msgcode {

inline constexpr uint8_t kIgnored = 0x00;
inline constexpr uint8_t kCommand = 0x01;
inline constexpr uint8_t kVariable = 0x02;
inline constexpr uint8_t kOperator = 0x03;
inline constexpr uint8_t kCompare = 0x04;
inline constexpr uint8_t kBlock = 0x05;
inline constexpr uint8_t kLogic = 0x06;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kKana = 0x1A;
inline constexpr uint8_t kKanaAlt = 0x1B;  // also ESC
inline constexpr uint8_t kLink = 0x1C;
inline constexpr uint8_t kLinkAlt = 0x1D;
inline constexpr uint8_t kEscape = 0x1B;

// Third byte of a block code 05 05 x.
inline constexpr uint8_t kBlockIf = 0x04;
inline constexpr uint8_t kBlockEnd = 0x05;
inline constexpr uint8_t kBlockOpen = 0x06;
inline constexpr uint8_t kBlockClose = 0x07;
inline constexpr uint8_t kBlockElse = 0x08;
inline constexpr uint8_t kBlockIf9 = 0x09;

// Command letters.
inline constexpr uint8_t kCall = 'C';
inline constexpr uint8_t kJump = 'J';
inline constexpr uint8_t kHook = 'F';
inline constexpr uint8_t kReturn = 'R';
inline constexpr uint8_t kSelect = 'S';

// Comparison operators after 04 and condition operators after 06.
inline constexpr uint8_t kCmpEqual = '=';
inline constexpr uint8_t kCmpNotEqual = '!';
inline constexpr uint8_t kCmpLess = '<';
inline constexpr uint8_t kCmpGreater = '>';
inline constexpr uint8_t kCmpLessEqual = '{';
inline constexpr uint8_t kCmpGreaterEqual = '}';
inline constexpr uint8_t kLogicAnd = '&';
inline constexpr uint8_t kLogicOr = '|';

// Variable codes (the byte after 02). Object kinds take slots 0..8 from
// their base; persons, armies, secret plans and technologies are followed
// by a field code.
inline constexpr int kSlotCount = 9;
inline constexpr int kPersonBase = 10;
inline constexpr int kForceBase = 20;
inline constexpr int kDistrictBase = 30;
inline constexpr int kCityBase = 40;
inline constexpr int kArmyBase = 50;
inline constexpr int kUnitBase = 60;
inline constexpr int kPlanBase = 70;
inline constexpr int kTechBase = 80;
inline constexpr int kItemBase = 90;
inline constexpr int kNumberBase = 0x82;
inline constexpr int kStringBase = 0x8C;
inline constexpr int kEscapeStart = 0x96;
inline constexpr int kEscapeStart2 = 0x97;
inline constexpr int kPredicateBase = 0xC8;
inline constexpr int kPredicateCount = 56;

// Field codes: code - 50 is the row of the kind's column table; below 0x20
// a field has no value. 0xCD after a person is followed by an expression
// and names row 116 + its value.
inline constexpr int kFieldRowBase = 50;
inline constexpr int kFieldMin = 0x20;
inline constexpr int kPersonExtendedField = 0xCD;
inline constexpr int kPersonExtendedRowBase = 116;

// The nine object kinds in the order of a request's slots.
enum class ObjectKind : uint8_t { kPerson, kForce, kDistrict, kCity, kArmy, kUnit, kPlan, kTech, kItem };
inline constexpr int kObjectKindCount = 9;
inline constexpr int kObjectKindBase[kObjectKindCount] = {kPersonBase, kForceBase, kDistrictBase, kCityBase, kArmyBase,
                                                          kUnitBase,   kPlanBase,  kTechBase,     kItemBase};

// The kind of a variable code 10..98 whose slot digit is 0..8, else -1.
constexpr int ObjectKindOfCode(int code) {
  if (code < kPersonBase || code > kItemBase + 8) return -1;
  const int slot = code % 10;
  return slot <= 8 ? code / 10 - 1 : -1;
}

// Operands of a predicate.
enum class PredicateArg : uint8_t {
  kNone,
  kExpression,
  kPerson,
  kForce,
  kDistrict,
  kCity,
  kArmy,
  kUnit,
  kPlan,
  kTech,
  kItem,
};

struct PredicateShape {
  PredicateArg first;
  PredicateArg second;
};

namespace detail {
constexpr PredicateShape PredicateShapeOf(int n) {
  using A = PredicateArg;
  if (n == 0 || n == 1 || n == 49) return {A::kExpression, A::kNone};
  if ((n >= 6 && n <= 20) || (n >= 22 && n <= 25)) return {A::kPerson, A::kPerson};
  if (n == 21) return {A::kForce, A::kForce};
  if (n == 32 || n == 40) return {A::kPerson, A::kNone};
  if (n >= 41 && n <= 48) return {static_cast<A>(static_cast<int>(A::kForce) + (n - 41)), A::kNone};
  return {A::kNone, A::kNone};
}
}  // namespace detail

inline constexpr std::array<PredicateShape, kPredicateCount> kPredicateShapes = [] {
  std::array<PredicateShape, kPredicateCount> shapes{};
  for (int n = 0; n < kPredicateCount; ++n) shapes[static_cast<size_t>(n)] = detail::PredicateShapeOf(n);
  return shapes;
}();

// The object kind a predicate operand reads, or -1 for none/expression.
constexpr int PredicateArgKind(PredicateArg a) {
  return a >= PredicateArg::kPerson ? static_cast<int>(a) - static_cast<int>(PredicateArg::kPerson) : -1;
}

// Message ids: file index * 5000 + local index.
inline constexpr uint32_t kMessagesPerFile = 5000;
inline constexpr int kMaxMessageFiles = 30;
inline constexpr int kEventFileIndex = 99;

}  // namespace msgcode
