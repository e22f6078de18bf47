// The battle AI's expression trees: integer expressions kept as pre-order
// lists of nodes, each node carrying its depth, taken from one pool of 8192
// nodes. A node's code says what it is: bit 29 a battle primitive (index in
// the low bits), else bit 30 an operator, else a literal whose value is the
// code itself. 0x80000000 (the most negative value) means "no value".
//
// Evaluation is 32-bit wrapping integer arithmetic with no side effects.
// Primitives read the battle through SymbolWorld, the narrow view of the
// root's two objects and two positions.
#pragma once

#include <array>
#include <cstdint>

#include "battle/field/geometry.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {
class IBtlFocusableObj;
}

namespace battle::ai {

inline constexpr int32_t kNoValue = INT32_MIN;
inline constexpr uint32_t kNoValueCode = 0x80000000u;
inline constexpr uint32_t kPrimitiveBit = 0x20000000u;
inline constexpr uint32_t kOperatorBit = 0x40000000u;
inline constexpr uint32_t kEndCode = kOperatorBit + 21;
inline constexpr uint32_t kValueCode = kOperatorBit + 0;
inline constexpr int32_t kSymbolPoolNodes = 8192;
// The deepest node an expression may hold; a deeper one makes its
// expression ill-formed (it evaluates to no value), so neither setting the
// depths nor evaluating ever recurses further.
inline constexpr int32_t kMaxSymbolDepth = 256;
// 255 at the full diagonal of the 128 x 128-cell grid (position units).
inline constexpr int32_t kGridDiagonal = 9268190;

// What the primitives read of the battle. Objects are the root's object[]
// (units or field objects); a method asked about an object of a kind it
// does not cover answers kNoValue.
enum class SymbolList : int32_t { kContact = 0, kEngagement = 1, kSight = 2, kTacticTargets = 3 };

class SymbolWorld {
 public:
  virtual ~SymbolWorld() = default;
  // IBtlFocusableObj kind (0 unit, 1 headquarters, 3 gate, ...) and side.
  virtual int32_t Kind(const IBtlFocusableObj& obj) const = 0;
  virtual int32_t Side(const IBtlFocusableObj& obj) const = 0;
  // The object's type word: a unit's unit type.
  virtual int32_t TypeWord(const IBtlFocusableObj& obj) const = 0;
  // A unit's troops and full troop count.
  virtual int32_t Troops(const IBtlFocusableObj& unit) const = 0;
  virtual int32_t FullTroops(const IBtlFocusableObj& unit) const = 0;
  // A unit's first combat rating.
  virtual int32_t FirstRating(const IBtlFocusableObj& unit) const = 0;
  // The position of a unit's leader soldier.
  virtual FieldPos LeaderPosition(const IBtlFocusableObj& unit) const = 0;
  virtual int32_t HeadquartersStrength(int32_t side) const = 0;
  virtual int32_t GateDurability(const IBtlFocusableObj& gate) const = 0;
  // The entries of one of a unit's four lists (-1 when the object has none).
  virtual int32_t ListCount(const IBtlFocusableObj& unit, SymbolList list) const = 0;
  using Visit = void (*)(const IBtlFocusableObj& entry, void* context);
  virtual void ForEachInList(const IBtlFocusableObj& unit, SymbolList list, Visit visit, void* context) const = 0;
  // The units of a side, in the battle's list order.
  virtual void ForEachUnitOfSide(int32_t side, Visit visit, void* context) const = 0;
};

class CSymbolNode;
class CBtlSymbolNode;
class CBtlSymbolRoot;

// What one evaluation carries: the battle view (null: every primitive that
// reads the battle gives no value) and the recursion level.
struct EvalContext {
  const SymbolWorld* world = nullptr;
  int32_t level = 0;
};

class CSymbolNode {
 public:
  CSymbolNode() = default;
  virtual ~CSymbolNode() = default;
  CSymbolNode(const CSymbolNode&) = delete;
  CSymbolNode& operator=(const CSymbolNode&) = delete;

  virtual int32_t GetArgCount() const;
  virtual int32_t Evaluate(EvalContext& context) const;
  int32_t Evaluate(const SymbolWorld* world) const {
    EvalContext context{world, 0};
    return Evaluate(context);
  }

  // Operand n: operand 0 is the next node; operand n > 0 is the n-th node
  // after it whose depth is at most this node's depth + 1. The walk stops at
  // the end of the list and at a node outside this node's subtree (a set
  // depth at or above this node's): null for a missing operand.
  const CSymbolNode* GetChild(int32_t n) const;
  // The value of operand n (no value when it is missing).
  int32_t EvaluateChild(int32_t n, EvalContext& context) const;
  bool HasChild(int32_t n) const { return GetChild(n) != nullptr; }

  uint32_t code = kNoValueCode;
  int32_t depth = -1;
  CSymbolNode* next = nullptr;
  CBtlSymbolRoot* root = nullptr;
  // Pool bookkeeping: the node is handed out (a literal 0x80000000 is a
  // legal code, so the code is not the free mark).
  bool in_use = false;
};

// Sets node's depth to d and its operands' depths below it, in pre-order.
// 0 when the tree is deeper than kMaxSymbolDepth (nothing deeper is set).
int SetDepths(CSymbolNode* node, int32_t d);

class CBtlSymbolNode : public CSymbolNode {
 public:
  int32_t GetArgCount() const override;
  int32_t Evaluate(EvalContext& context) const override;
  using CSymbolNode::Evaluate;
};

// One expression's root, with the fields only roots have.
class CBtlSymbolRoot final : public CBtlSymbolNode {
 public:
  enum class Form : int32_t { kEmpty = 0, kWellFormed = 1, kIllFormed = 2 };

  CBtlSymbolRoot() { tail = this; }
  // An empty expression is 0, an ill-formed one no value, else operand 0.
  int32_t Evaluate(EvalContext& context) const override;
  using CSymbolNode::Evaluate;
  // Ends the expression after its end code: code = operator 0, depths set,
  // and the list checked: well formed when the nodes before the end code
  // make exactly one tree no deeper than kMaxSymbolDepth, or when the end
  // code is the only node. Returns the form.
  Form CloseExpression();
  // Ends an expression whose resource stopped before its end code.
  void MarkCutShort() { form = Form::kIllFormed; }
  // The number of nodes in the list (the root not counted).
  int32_t NodeCount() const;

  CSymbolNode* tail;
  const IBtlFocusableObj* object[2] = {nullptr, nullptr};
  FieldPos position[2] = {};
  Form form = Form::kEmpty;
};

// The tables of the 22 operators and 21 primitives: name (the writer's and
// the tests' spelling), operand count and function.
struct SymbolOperator {
  const char* name;
  int32_t arity;
  int32_t (*function)(const CSymbolNode& node, EvalContext& context);
};
struct SymbolPrimitive {
  const char* name;
  int32_t arity;
  int32_t (*function)(const CBtlSymbolNode& node, EvalContext& context);
};
extern const std::array<SymbolOperator, 22> kSymbolOperators;
extern const std::array<SymbolPrimitive, 21> kSymbolPrimitives;

inline bool IsPrimitiveCode(uint32_t code) { return (code & kPrimitiveBit) != 0; }
inline bool IsOperatorCode(uint32_t code) { return !IsPrimitiveCode(code) && (code & kOperatorBit) != 0; }
// The table index of a primitive or operator code (may be out of range: such
// a node has no operands and no value).
inline uint32_t SymbolIndex(uint32_t code) { return code & (kPrimitiveBit - 1); }
// A code that a resource can carry as a literal: neither bit 29 nor bit 30
// set, and not the no-value mark.
inline bool IsLiteralCode(uint32_t code) {
  return (code & (kPrimitiveBit | kOperatorBit)) == 0 && code != kNoValueCode;
}

// The node pool: the header and its block of 8192 nodes.
struct SymbolPool {
  int32_t cursor = 0;
  CBtlSymbolNode* block = nullptr;
  hvgl::IMemoryAllocator* allocator = nullptr;
  int32_t in_use = 0;  // nodes handed out
};

// 1, or 0 when there is no allocator or the block cannot be had.
int CreateSymbolPool(SymbolPool* pool, hvgl::IMemoryAllocator* allocator);
// A free node (its index becomes the cursor) or null when none is free.
CBtlSymbolNode* AllocSymbolNode(SymbolPool* pool);
// Takes a node, gives it the root and code and links it after the root's
// tail: 1, or 0 when the pool has no free node.
int AppendSymbol(SymbolPool* pool, CBtlSymbolRoot* root, uint32_t code);
// Destroys every node and frees the block (nothing without block or allocator).
void ReleaseSymbolPool(SymbolPool* pool);

}  // namespace battle::ai
