/*
 * Expression text is turned into 32-bit codes by a one-pass recursive-descent parser, which looks
 * names up in the evaluator's tables and so learns how many operands to read. EncodeExpression
 * lets it fill a local vector and hands the codes on only after a complete parse, so a failed text
 * leaves the caller's codes untouched. FunctionSetWriter strings such results together, keeps a
 * count of end codes beside them and turns the whole into bytes. The sample sets are lists of
 * texts, partly generated by loops, that go through the same writer.
 */
#include "tools/battle/ai/function_set_writer.h"

#include <cctype>
#include <cstdlib>

#include "battle/ai/function_sets.h"
#include "battle/ai/symbols.h"

namespace battle_tools {

namespace {

using battle::ai::kSymbolOperators;
using battle::ai::kSymbolPrimitives;

// Reads one text with a cursor, pos_, that moves forward without backing up, so an object serves
// for one parse. After a failure out_ may already hold the codes of the part that was read; the
// owner of that vector has to discard them.
class Parser {
 public:
  Parser(std::string_view text, std::vector<uint32_t>* out, std::string* error)
      : text_(text), out_(out), error_(error) {}

  bool ParseExpression() {
    SkipSpace();
    if (pos_ == text_.size()) return true;  // the empty expression
    if (!ParseTerm()) return false;
    SkipSpace();
    if (pos_ != text_.size()) return Fail("unexpected text after the expression");
    return true;
  }

 private:
  bool ParseTerm() {
    SkipSpace();
    if (pos_ == text_.size()) return Fail("expression ends early");
    if (text_[pos_] == '(') {
      ++pos_;
      const std::string name = Word();
      if (name.empty()) return Fail("a name must follow '('");
      uint32_t code = 0;
      int32_t arity = 0;
      if (!Lookup(name, &code, &arity)) return false;
      // Pushing the code before the operands are parsed is what yields pre-order. The operand
      // count is not stored, so it must match the table's arity exactly.
      out_->push_back(code);
      for (int32_t i = 0; i < arity; ++i) {
        SkipSpace();
        // Without this test ParseTerm would meet the ')' and report a stray character instead of
        // the missing operand. Text that simply runs out is left to ParseTerm, which says that the
        // expression ends early.
        if (pos_ < text_.size() && text_[pos_] == ')') return Fail("'" + name + "' lacks operands");
        if (!ParseTerm()) return false;
      }
      SkipSpace();
      // The end-of-text test comes first because text_[pos_] may not be read there. "(add 2 3 4)"
      // fails here with the cursor on the 4.
      if (pos_ == text_.size() || text_[pos_] != ')') return Fail("'" + name + "' has too many operands or no ')'");
      ++pos_;
      return true;
    }
    const std::string word = Word();
    if (word.empty()) return Fail(std::string("unexpected '") + text_[pos_] + "'");
    return Literal(word);
  }

  bool Lookup(const std::string& name, uint32_t* code, int32_t* arity) {
    // The position in the table is the low part of the code, so reordering a table changes the
    // encoding. Operators are searched first and would win over a primitive of the same name.
    for (std::size_t i = 0; i < kSymbolOperators.size(); ++i) {
      if (name == kSymbolOperators[i].name) {
        // The end operator has a table entry and so would match by name; among operands its code
        // would cut the expression short.
        if (static_cast<uint32_t>(battle::ai::kOperatorBit + i) == battle::ai::kEndCode) {
          return Fail("the end operator cannot stand inside an expression");
        }
        *code = battle::ai::kOperatorBit + static_cast<uint32_t>(i);
        *arity = kSymbolOperators[i].arity;
        return true;
      }
    }
    for (std::size_t i = 0; i < kSymbolPrimitives.size(); ++i) {
      if (name == kSymbolPrimitives[i].name) {
        *code = battle::ai::kPrimitiveBit + static_cast<uint32_t>(i);
        *arity = kSymbolPrimitives[i].arity;
        return true;
      }
    }
    return Fail("unknown name '" + name + "'");
  }

  bool Literal(const std::string& word) {
    char* end = nullptr;
    // Base 0 also accepts 0x hexadecimal and leading-zero octal, so "010" is 8. A number too large
    // for long long comes back clamped and fails the range test below.
    const long long v = std::strtoll(word.c_str(), &end, 0);
    if (end == word.c_str() || *end != '\0') return Fail("'" + word + "' is neither a number nor in parentheses");
    if (v < INT32_MIN || v > UINT32_MAX) return Fail("literal " + word + " does not fit 32 bits");
    // Negative values wrap to their two's complement pattern: -17 becomes 0xFFFFFFEF, which has
    // bits 29 and 30 set and is refused below. A text has to write (sub 0 17) instead.
    const auto code = static_cast<uint32_t>(v);
    if (!battle::ai::IsLiteralCode(code)) {
      return Fail("literal " + word + " cannot be stored (bit 29 or 30 set, or the no-value mark)");
    }
    out_->push_back(code);
    return true;
  }

  // Returns an empty string, with the cursor unmoved, when it stands on a space, a parenthesis or
  // the end; callers test for that. The casts keep isspace defined for bytes above 127.
  std::string Word() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) && text_[pos_] != '(' &&
           text_[pos_] != ')') {
      ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  void SkipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  bool Fail(const std::string& message) {
    if (error_ != nullptr) *error_ = message + " in \"" + std::string(text_) + "\"";
    return false;
  }

  std::string_view text_;
  std::vector<uint32_t>* out_;
  std::string* error_;
  std::size_t pos_ = 0;
};

}  // namespace

bool EncodeExpression(std::string_view text, std::vector<uint32_t>* codes, std::string* error) {
  std::vector<uint32_t> encoded;
  Parser parser(text, &encoded, error);
  if (!parser.ParseExpression()) return false;
  encoded.push_back(battle::ai::kEndCode);
  codes->insert(codes->end(), encoded.begin(), encoded.end());
  return true;
}

bool FunctionSetWriter::Add(std::string_view text, std::string* error) {
  if (!EncodeExpression(text, &codes_, error)) return false;
  ++expressions_;
  return true;
}

void FunctionSetWriter::AddRaw(const std::vector<uint32_t>& codes) {
  for (uint32_t c : codes) {
    codes_.push_back(c);
    // Counting end codes rather than calls keeps the padding right for raw input: {2} alone counts
    // as 0 expressions, and the first padding code then closes it.
    if (c == battle::ai::kEndCode) ++expressions_;
  }
}

std::string FunctionSetWriter::Bytes(bool pad) const {
  std::vector<uint32_t> all = codes_;
  // With 2 expressions stored, 83 end codes follow; a set that already holds 85 or more is left as
  // it is.
  for (int32_t n = expressions_; pad && n < battle::ai::kFunctionSetExpressions; ++n) {
    all.push_back(battle::ai::kEndCode);
  }
  std::string bytes;
  bytes.reserve(all.size() * 4);
  for (uint32_t c : all) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((c >> (8 * k)) & 0xFF));
  }
  return bytes;
}

namespace {

// Set 0: each operator and primitive alone, then mixtures.
std::vector<std::string> BuildSet0() {
  std::vector<std::string> s = {
      "(add 2 3)",
      "(sub 10 4)",
      "(mul 6 7)",
      "(div 17 5)",
      "(mod (sub 0 17) 5)",
      "(if (gt 3 2) 100 200)",
      "(and 1 0)",
      "(or 0 1)",
      "(xor 12 10)",
      "(not 0)",
      "(eq 4 4)",
      "(ne 4 5)",
      "(gt 5 3)",
      "(lt 5 3)",
      "(ge 3 3)",
      "(le 2 3)",
      "(max 8 9)",
      "(min 8 9)",
      "(scale255 2 1)",
      "(novalue)",
      "(value 42)",
      "(absent)",
      "(distance)",
      "(distance255)",
      "(number 9)",
      "(map-units 3)",
      "(cells 2)",
      "(type 0)",
      "(strength 0)",
      "(full-strength 0)",
      "(same-side)",
      "(strength-of 1)",
      "(hq-strength 1)",
      "(contact-count 0)",
      "(engagement-count 0)",
      "(sight-count 0)",
      "(tactic-target-count 0)",
      "(units-near 0 1 (cells 5))",
      "(engagement-power 0)",
      "(sight-power 0)",
      "(tactic-target-power 0)",
      "(side-power 0 0 0)",
      "(scale255 (strength 0) (full-strength 0))",
      "(if (same-side) (sub (hq-strength 0) (hq-strength 1)) (distance255))",
      "(div (side-power 0 1 0) (max 1 (side-power 0 0 0)))",
      "(units-near 1 0 (map-units 400))",
      "",
      "7",
  };
  // Mixtures over both objects, numbered so that each differs.
  for (int k = 1; s.size() < 85; ++k) {
    const std::string n = std::to_string(k);
    switch (k % 4) {
      case 0:
        s.push_back("(add (mul " + n + " (strength 0)) (div (distance) " + std::to_string(k + 1) + "))");
        break;
      case 1:
        s.push_back("(max (sub (strength 1) " + n + ") (min (sight-count 1) " + n + "))");
        break;
      case 2:
        // The modulus k + 2 stays above zero; k = 2 gives (mod (add (side-power 1 1 2) 2) 4).
        s.push_back("(mod (add (side-power 1 1 " + n + ") " + n + ") " + std::to_string(k + 2) + ")");
        break;
      default:
        s.push_back("(xor (scale255 (distance) " + std::to_string(k * 1000) + ") " + n + ")");
        break;
    }
  }
  return s;
}

// Set 1: nested conditionals and comparisons.
std::vector<std::string> BuildSet1() {
  std::vector<std::string> s = {
      "(if (gt (strength 0) 1000) (if (lt (distance255) 64) 3 2) (if (eq (type 0) 2) 1 0))",
      "(if (and (not (same-side)) (lt (distance) (cells 8))) (if (ge (strength 0) (strength 1)) 10 20) 30)",
      "(if (or (eq (hq-strength 0) 0) (eq (hq-strength 1) 0)) 0 (scale255 (hq-strength 0) (hq-strength 1)))",
      "(if (gt (units-near 0 0 (cells 6)) (units-near 0 1 (cells 6))) (if (gt (engagement-count 0) 0) 5 4) 1)",
      "(if (if (gt 2 1) 1 0) (if (if (lt 2 1) 1 0) 7 8) 9)",
  };
  for (int k = 1; s.size() < 85; ++k) {
    const std::string n = std::to_string(k);
    // 101 is prime and k stays below it, so m is never 0 and does not repeat: k = 3 gives 111 %
    // 101 = 10, which the first case turns into the threshold 1000.
    const std::string m = std::to_string(k * 37 % 101);
    switch (k % 3) {
      case 0:
        s.push_back("(if (gt (strength 0) " + m + "00) (if (lt (distance255) " + n + ") " + n + " (sub 0 " + n +
                    ")) (max (type 0) " + m + "))");
        break;
      case 1:
        s.push_back("(if (le (sight-count 0) " + n + ") (mul (hq-strength 0) " + n + ") (if (same-side) " + m +
                    " (div " + m + " " + n + ")))");
        break;
      default:
        s.push_back("(add (if (ne (type 1) " + n + ") 1 0) (if (ge (full-strength 1) " + m + ") " + m + " " + n + "))");
        break;
    }
  }
  return s;
}

}  // namespace

const std::vector<std::string>& SampleFunctionSetSource(int set) {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> sets[3] = {BuildSet0(), BuildSet1(),
                                                   std::vector<std::string>(battle::ai::kFunctionSetExpressions)};
  static const std::vector<std::string> none;
  return set >= 0 && set < 3 ? sets[set] : none;
}

std::string BuildSampleFunctionSet(int set) {
  if (set < 0 || set >= 3) return std::string();
  FunctionSetWriter writer;
  for (const std::string& text : SampleFunctionSetSource(set)) {
    if (!writer.Add(text)) return std::string();  // the sample texts all encode (pinned by the tests)
  }
  return writer.Bytes();
}

}  // namespace battle_tools
