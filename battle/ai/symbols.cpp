/*
 * Builds, checks and evaluates the AI's integer expressions. Nodes are taken from a pool and
 * appended to a root in pre-order; closing the root then assigns depths, which are what lets a
 * flat list be read as a tree. Evaluation starts at the root and recurses through operand lookups,
 * dispatching each code to a row of the operator or primitive table. The pool must be created
 * before anything is appended and must outlive every expression built from it, and the root's
 * objects and positions must be set before its primitives are evaluated.
 */
#include "battle/ai/symbols.h"

#include <algorithm>
#include <memory>
#include <new>

#include "battle/field/field_objects.h"
#include "battle/wrap.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle::ai {

namespace {

constexpr hvgl::AllocTag kSymbolTag{hvgl::kAllocCategoryGame, 0, 0};

// Operator helpers: every value is computed in 32-bit unsigned arithmetic
// and read back as signed, so nothing overflows; comparisons are signed.
int32_t A(const CSymbolNode& n, EvalContext& c) { return n.EvaluateChild(0, c); }
int32_t B(const CSymbolNode& n, EvalContext& c) { return n.EvaluateChild(1, c); }

// Total division: a zero divisor acts as 1, so 7 / 0 gives 7. The -1 case is split off because
// INT_MIN / -1 overflows in C++.
int32_t WrapDiv(int32_t a, int32_t b) {
  if (b == 0) b = 1;
  if (b == -1) return wrap::Sub(0, a);  // INT_MIN stays INT_MIN
  return a / b;
}
// Follows WrapDiv: a zero divisor acts as 1, so 7 mod 0 gives 0. Any value mod -1 is 0, and
// answering it directly avoids the undefined INT_MIN % -1.
int32_t WrapMod(int32_t a, int32_t b) {
  if (b == 0) b = 1;
  if (b == -1) return 0;
  return a % b;
}

// Evaluates both operands, left first, with no short cut. A missing operand enters the operation
// as kNoValue, an ordinary number here: adding 5 to it gives INT_MIN + 5, which is no longer the
// no-value mark.
template <typename Op>
int32_t Binary(const CSymbolNode& n, EvalContext& c) {
  const int32_t a = A(n, c);
  const int32_t b = B(n, c);
  return Op{}(a, b);
}

struct AddOp {
  int32_t operator()(int32_t a, int32_t b) const { return wrap::Add(a, b); }
};
struct SubOp {
  int32_t operator()(int32_t a, int32_t b) const { return wrap::Sub(a, b); }
};
struct MulOp {
  int32_t operator()(int32_t a, int32_t b) const { return wrap::Mul(a, b); }
};
struct DivOp {
  int32_t operator()(int32_t a, int32_t b) const { return WrapDiv(a, b); }
};
struct ModOp {
  int32_t operator()(int32_t a, int32_t b) const { return WrapMod(a, b); }
};
struct XorOp {
  int32_t operator()(int32_t a, int32_t b) const {
    return static_cast<int32_t>(static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b));
  }
};
struct EqOp {
  int32_t operator()(int32_t a, int32_t b) const { return a == b ? 1 : 0; }
};
struct NeOp {
  int32_t operator()(int32_t a, int32_t b) const { return a != b ? 1 : 0; }
};
struct GtOp {
  int32_t operator()(int32_t a, int32_t b) const { return a > b ? 1 : 0; }
};
struct LtOp {
  int32_t operator()(int32_t a, int32_t b) const { return a < b ? 1 : 0; }
};
struct GeOp {
  int32_t operator()(int32_t a, int32_t b) const { return a >= b ? 1 : 0; }
};
struct LeOp {
  int32_t operator()(int32_t a, int32_t b) const { return a <= b ? 1 : 0; }
};
struct MaxOp {
  int32_t operator()(int32_t a, int32_t b) const { return std::max(a, b); }
};
struct MinOp {
  int32_t operator()(int32_t a, int32_t b) const { return std::min(a, b); }
};
// Expresses a as a share of b on a 0 to 255 scale: 50 of 200 gives 12750 / 200 = 63. Only the top
// is capped, so negative results pass through. The product wraps once a exceeds 8421504, and a
// zero b leaves 255 * a before the cap.
struct Scale255Op {
  int32_t operator()(int32_t a, int32_t b) const { return std::min<int32_t>(255, WrapDiv(wrap::Mul(255, a), b)); }
};

int32_t OpValue(const CSymbolNode& n, EvalContext& c) { return A(n, c); }

// Only a condition of exactly 1 takes operand 1; 2 or any other non-zero value takes operand 2.
// The branch not chosen is not evaluated.
int32_t OpIf(const CSymbolNode& n, EvalContext& c) {
  const int32_t a = A(n, c);  // a missing condition is no value: operand 2
  return n.EvaluateChild(a == 1 ? 1 : 2, c);
}

// A missing operand counts as true, and so does one that gives kNoValue, because that is not 0.
// The first 0 ends the evaluation.
int32_t OpAnd(const CSymbolNode& n, EvalContext& c) {
  if (n.HasChild(0) && A(n, c) == 0) return 0;
  if (n.HasChild(1) && B(n, c) == 0) return 0;
  return 1;
}

// A missing operand makes the result 1 at once, in line with OpAnd treating it as true.
int32_t OpOr(const CSymbolNode& n, EvalContext& c) {
  if (!n.HasChild(0) || A(n, c) != 0) return 1;
  if (!n.HasChild(1) || B(n, c) != 0) return 1;
  return 0;
}

// A missing operand counts as true here too, hence 0.
int32_t OpNot(const CSymbolNode& n, EvalContext& c) {
  if (!n.HasChild(0)) return 0;
  return A(n, c) == 0 ? 1 : 0;
}

int32_t OpNoValue(const CSymbolNode&, EvalContext&) { return kNoValue; }
int32_t OpZero(const CSymbolNode&, EvalContext&) { return 0; }

// Primitive helpers. An index operand selects the root's object or position
// 0 or 1 (a missing operand selects 0); any other value, a missing root or
// a null object gives no value.
bool IndexOperand(const CSymbolNode& n, int32_t operand, EvalContext& c, int32_t* index) {
  const int32_t v = n.HasChild(operand) ? n.EvaluateChild(operand, c) : 0;
  if (v != 0 && v != 1) return false;
  *index = v;
  return n.root != nullptr;
}

// A non-null result guarantees that the world and the root are both set, so callers can use them
// without testing again. The index is written only after it has been validated.
const IBtlFocusableObj* ObjectOperand(const CSymbolNode& n, int32_t operand, EvalContext& c, int32_t* index = nullptr) {
  int32_t v = 0;
  if (c.world == nullptr || !IndexOperand(n, operand, c, &v)) return nullptr;
  if (index != nullptr) *index = v;
  return n.root->object[v];
}

bool IsUnit(const IBtlFocusableObj* obj, const EvalContext& c) {
  return obj != nullptr && c.world->Kind(*obj) == kKindUnit;
}

int32_t Distance(FieldPos a, FieldPos b) { return VectorLength(wrap::Sub(b.x, a.x), wrap::Sub(b.y, a.y)); }

int32_t PrimNoValue(const CBtlSymbolNode&, EvalContext&) { return kNoValue; }

// Works on the root's two positions alone, so it gives a value even without a battle view.
int32_t PrimDistance(const CBtlSymbolNode& n, EvalContext&) {
  if (n.root == nullptr) return kNoValue;
  return Distance(n.root->position[0], n.root->position[1]);
}

int32_t PrimDistance255(const CBtlSymbolNode& n, EvalContext&) {
  if (n.root == nullptr) return kNoValue;
  // 64 bits are needed: the full diagonal times 255 is 2363388450, beyond a signed 32-bit value.
  // Half the diagonal, 4634095, gives 127, and longer distances stay at 255.
  const int64_t d = Distance(n.root->position[0], n.root->position[1]);
  return static_cast<int32_t>(std::min<int64_t>(255, d * 255 / kGridDiagonal));
}

int32_t PrimNumber(const CBtlSymbolNode& n, EvalContext& c) { return A(n, c); }

// Scales to position units, so 3 gives 3072. A missing operand gives 0, and so does one without a
// value, since 0x80000000 times an even number wraps to 0. PrimCells behaves the same way with its
// own factor: 2 cells give 102400.
int32_t PrimMapUnits(const CBtlSymbolNode& n, EvalContext& c) { return n.HasChild(0) ? wrap::Mul(A(n, c), 1024) : 0; }

int32_t PrimCells(const CBtlSymbolNode& n, EvalContext& c) { return n.HasChild(0) ? wrap::Mul(A(n, c), 51200) : 0; }

int32_t PrimType(const CBtlSymbolNode& n, EvalContext& c) {
  const IBtlFocusableObj* obj = ObjectOperand(n, 0, c);
  return obj != nullptr ? c.world->TypeWord(*obj) : kNoValue;
}

int32_t PrimStrength(const CBtlSymbolNode& n, EvalContext& c) {
  const IBtlFocusableObj* obj = ObjectOperand(n, 0, c);
  if (obj == nullptr) return kNoValue;
  switch (c.world->Kind(*obj)) {
    case kKindUnit:
      return c.world->Troops(*obj);
    case kKindHeadQuarters: {
      const int32_t side = c.world->Side(*obj);
      return side == 0 || side == 1 ? c.world->HeadquartersStrength(side) : kNoValue;
    }
    case kKindGate:
      return c.world->GateDurability(*obj);
    default:
      return kNoValue;
  }
}

// Headquarters and gates have fixed full strengths, while a unit's is read from the world. It is
// the natural divisor for PrimStrength: a headquarters at 15000 gives 127 through scale255.
int32_t PrimFullStrength(const CBtlSymbolNode& n, EvalContext& c) {
  const IBtlFocusableObj* obj = ObjectOperand(n, 0, c);
  if (obj == nullptr) return kNoValue;
  switch (c.world->Kind(*obj)) {
    case kKindUnit:
      return c.world->FullTroops(*obj);
    case kKindHeadQuarters:
      return 30000;
    case kKindGate:
      return 1200;
    default:
      return kNoValue;
  }
}

int32_t PrimSameSide(const CBtlSymbolNode& n, EvalContext& c) {
  if (n.root == nullptr || c.world == nullptr) return kNoValue;
  const IBtlFocusableObj* a = n.root->object[0];
  const IBtlFocusableObj* b = n.root->object[1];
  if (a == nullptr || b == nullptr) return kNoValue;
  return c.world->Side(*a) == c.world->Side(*b) ? 1 : 0;
}

// The operand is used as a side number here, not as a choice between the root's objects, but
// IndexOperand still demands a root.
int32_t PrimHqStrength(const CBtlSymbolNode& n, EvalContext& c) {
  int32_t side = 0;
  if (c.world == nullptr || !IndexOperand(n, 0, c, &side)) return kNoValue;
  return c.world->HeadquartersStrength(side);
}

template <SymbolList L>
int32_t PrimListCount(const CBtlSymbolNode& n, EvalContext& c) {
  const IBtlFocusableObj* obj = ObjectOperand(n, 0, c);
  if (!IsUnit(obj, c)) return kNoValue;
  const int32_t count = c.world->ListCount(*obj, L);
  return count < 0 ? kNoValue : count;
}

struct PowerSum {
  const SymbolWorld* world;
  int32_t sum;
};

// Adds rating times troops for one entry: units of 50 x 1000 and 30 x 500 sum to 65000. Shared by
// the contact-list and whole-side sums.
void AddPower(const IBtlFocusableObj& entry, void* context) {
  auto* s = static_cast<PowerSum*>(context);
  if (s->world->Kind(entry) != kKindUnit) return;  // only units have ratings
  s->sum = wrap::Add(s->sum, wrap::Mul(s->world->FirstRating(entry), s->world->Troops(entry)));
}

template <SymbolList L>
int32_t PrimListPower(const CBtlSymbolNode& n, EvalContext& c) {
  const IBtlFocusableObj* obj = ObjectOperand(n, 0, c);
  if (!IsUnit(obj, c)) return kNoValue;
  PowerSum sum{c.world, 0};
  c.world->ForEachInList(*obj, L, AddPower, &sum);
  return sum.sum;
}

// The side S of primitives 16 and 20: obj(a)'s side, or the other one when
// operand 1 is present and gives 0. -1 when there is none.
int32_t SideOperand(const CBtlSymbolNode& n, EvalContext& c, int32_t* index) {
  const IBtlFocusableObj* obj = ObjectOperand(n, 0, c, index);
  if (obj == nullptr) return -1;
  int32_t side = c.world->Side(*obj);
  if (side != 0 && side != 1) return -1;
  // Only an exact 0 switches sides; an operand that gives no value is not 0 and keeps the object's
  // own side.
  if (n.HasChild(1) && B(n, c) == 0) side = 1 - side;
  return side;
}

struct NearCount {
  const SymbolWorld* world;
  const IBtlFocusableObj* self;
  FieldPos centre;
  int32_t radius;
  int32_t count;
};

// The object itself is left out by address, which matters when its own side is counted. A unit
// exactly on the radius counts.
void CountNear(const IBtlFocusableObj& unit, void* context) {
  auto* s = static_cast<NearCount*>(context);
  if (&unit == s->self) return;
  if (Distance(s->centre, s->world->LeaderPosition(unit)) <= s->radius) ++s->count;
}

int32_t PrimUnitsNear(const CBtlSymbolNode& n, EvalContext& c) {
  int32_t index = 0;
  const int32_t side = SideOperand(n, c, &index);
  if (side < 0) return kNoValue;
  if (!n.HasChild(2)) return 0;  // no radius: nothing counted
  // The circle is centred on the root's stored position for that index, not on where the object
  // stands now. A radius without a value is INT_MIN, so nothing falls inside it.
  NearCount count{c.world, n.root->object[index], n.root->position[index], n.EvaluateChild(2, c), 0};
  c.world->ForEachUnitOfSide(side, CountNear, &count);
  return count.count;
}

// Sums the whole side whatever the distance, the selected object's own unit included when its side
// is chosen.
int32_t PrimSidePower(const CBtlSymbolNode& n, EvalContext& c) {
  int32_t index = 0;
  const int32_t side = SideOperand(n, c, &index);
  if (side < 0) return kNoValue;
  n.EvaluateChild(2, c);  // evaluated and ignored
  PowerSum sum{c.world, 0};
  c.world->ForEachUnitOfSide(side, AddPower, &sum);
  return sum.sum;
}

}  // namespace

// The row number is the low part of the code, so rows must not move: kValueCode needs row 0 and
// kEndCode row 21. The arity also drives SetDepths, so changing it changes how existing lists
// parse.
const std::array<SymbolOperator, 22> kSymbolOperators = {{
    {"value", 1, OpValue},     {"add", 2, Binary<AddOp>},
    {"sub", 2, Binary<SubOp>}, {"mul", 2, Binary<MulOp>},
    {"div", 2, Binary<DivOp>}, {"mod", 2, Binary<ModOp>},
    {"if", 3, OpIf},           {"and", 2, OpAnd},
    {"or", 2, OpOr},           {"xor", 2, Binary<XorOp>},
    {"not", 1, OpNot},         {"eq", 2, Binary<EqOp>},
    {"ne", 2, Binary<NeOp>},   {"gt", 2, Binary<GtOp>},
    {"lt", 2, Binary<LtOp>},   {"ge", 2, Binary<GeOp>},
    {"le", 2, Binary<LeOp>},   {"max", 2, Binary<MaxOp>},
    {"min", 2, Binary<MinOp>}, {"scale255", 2, Binary<Scale255Op>},
    {"novalue", 0, OpNoValue}, {"end", 0, OpZero},
}};

// Indexed by code like the operators, so the order is fixed. Rows 7 and 10 are separate codes
// served by the same function.
const std::array<SymbolPrimitive, 21> kSymbolPrimitives = {{
    {"absent", 0, PrimNoValue},
    {"distance", 0, PrimDistance},
    {"distance255", 0, PrimDistance255},
    {"number", 1, PrimNumber},
    {"map-units", 1, PrimMapUnits},
    {"cells", 1, PrimCells},
    {"type", 1, PrimType},
    {"strength", 1, PrimStrength},
    {"full-strength", 1, PrimFullStrength},
    {"same-side", 0, PrimSameSide},
    {"strength-of", 1, PrimStrength},
    {"hq-strength", 1, PrimHqStrength},
    {"contact-count", 1, PrimListCount<SymbolList::kContact>},
    {"engagement-count", 1, PrimListCount<SymbolList::kEngagement>},
    {"sight-count", 1, PrimListCount<SymbolList::kSight>},
    {"tactic-target-count", 1, PrimListCount<SymbolList::kTacticTargets>},
    {"units-near", 3, PrimUnitsNear},
    {"engagement-power", 1, PrimListPower<SymbolList::kEngagement>},
    {"sight-power", 1, PrimListPower<SymbolList::kSight>},
    {"tactic-target-power", 1, PrimListPower<SymbolList::kTacticTargets>},
    {"side-power", 3, PrimSidePower},
}};

// --- Nodes ---

int32_t CSymbolNode::GetArgCount() const {
  if (!IsOperatorCode(code)) return 0;
  const uint32_t i = SymbolIndex(code);
  return i < kSymbolOperators.size() ? kSymbolOperators[i].arity : 0;
}

// An index past the table gives no value, and GetArgCount gives it no operands, so an unknown
// operator still parses as a leaf.
int32_t CSymbolNode::Evaluate(EvalContext& context) const {
  if (!IsOperatorCode(code)) return static_cast<int32_t>(code);
  const uint32_t i = SymbolIndex(code);
  return i < kSymbolOperators.size() ? kSymbolOperators[i].function(*this, context) : kNoValue;
}

// Finds operands by depth, skipping the nodes that lie deeper inside earlier operands. For add,
// mul, 2, 3, 4 with add at depth 1, mul is at 2 and its literals at 3, so operand 1 of add passes
// over 2 and 3 and lands on 4. A node whose depth is still -1 counts as an operand, which is what
// lets SetDepths find nodes it has not reached yet.
const CSymbolNode* CSymbolNode::GetChild(int32_t n) const {
  const CSymbolNode* child = next;
  if (child == nullptr || n < 0) return nullptr;
  const int32_t operand_depth = depth + 1;
  for (int32_t k = 0; k < n;) {
    child = child->next;
    if (child == nullptr) return nullptr;
    if (child->depth >= 0 && child->depth <= depth) return nullptr;  // left the subtree
    if (child->depth <= operand_depth) ++k;
  }
  return child;
}

// Every descent passes through here, so this is where recursion is bounded. The level is restored
// afterwards, so siblings start from the same level and a context can be used again.
int32_t CSymbolNode::EvaluateChild(int32_t n, EvalContext& context) const {
  const CSymbolNode* child = GetChild(n);
  if (child == nullptr || context.level > kMaxSymbolDepth) return kNoValue;
  ++context.level;
  const int32_t v = child->Evaluate(context);
  --context.level;
  return v;
}

int SetDepths(CSymbolNode* node, int32_t d) {
  if (node == nullptr) return 1;
  if (d > kMaxSymbolDepth) return 0;
  node->depth = d;
  const int32_t arity = node->GetArgCount();
  // Operand i must have its whole subtree numbered before operand i + 1 is looked up; otherwise
  // GetChild would take the unnumbered nodes inside operand i for the next operand.
  for (int32_t i = 0; i < arity; ++i) {
    auto* child = const_cast<CSymbolNode*>(node->GetChild(i));
    if (child != nullptr && SetDepths(child, d + 1) == 0) return 0;  // too deep: stop at once
  }
  return 1;
}

int32_t CBtlSymbolNode::GetArgCount() const {
  if (!IsPrimitiveCode(code)) return CSymbolNode::GetArgCount();
  const uint32_t i = SymbolIndex(code);
  return i < kSymbolPrimitives.size() ? kSymbolPrimitives[i].arity : 0;
}

// The primitive bit is tested first, so a code with both bits set is a primitive. Everything else
// goes to the base class.
int32_t CBtlSymbolNode::Evaluate(EvalContext& context) const {
  if (!IsPrimitiveCode(code)) return CSymbolNode::Evaluate(context);
  const uint32_t i = SymbolIndex(code);
  return i < kSymbolPrimitives.size() ? kSymbolPrimitives[i].function(*this, context) : kNoValue;
}

// The form stays kEmpty until the expression is closed, so nodes appended before that are ignored
// and the result is 0. A well-formed root carries operator 0 and so passes on the value of its
// single operand.
int32_t CBtlSymbolRoot::Evaluate(EvalContext& context) const {
  switch (form) {
    case Form::kEmpty:
      return 0;
    case Form::kIllFormed:
      return kNoValue;
    case Form::kWellFormed:
      break;
  }
  return CBtlSymbolNode::Evaluate(context);
}

// The end code is counted along with the rest.
int32_t CBtlSymbolRoot::NodeCount() const {
  int32_t n = 0;
  for (const CSymbolNode* p = next; p != nullptr; p = p->next) ++n;
  return n;
}

CBtlSymbolRoot::Form CBtlSymbolRoot::CloseExpression() {
  // Operator 0 takes one operand, so SetDepths numbers exactly one tree below the root. The code
  // must be set first, because the operand count is read from it.
  code = kValueCode;
  const bool shallow = SetDepths(this, 0) != 0;
  // The nodes before the end code must be exactly one tree: each of them
  // has its depth, the end code (the last node) none, unless it is the
  // expression's only node.
  bool formed = shallow && next != nullptr && tail->code == kEndCode;
  if (formed && next != tail) {
    for (const CSymbolNode* p = next; p != tail; p = p->next) {
      // A node without a depth was not reached from the root: in the list 1, 2, end, the 2 is left
      // over.
      if (p->depth < 0) formed = false;
    }
    // An end code with a depth was taken as an operand: in add, 1, end, it fills the place of the
    // missing second one.
    if (tail->depth >= 0) formed = false;
  }
  form = formed ? Form::kWellFormed : Form::kIllFormed;
  return form;
}

// --- Pool ---

int CreateSymbolPool(SymbolPool* pool, hvgl::IMemoryAllocator* allocator) {
  if (pool == nullptr || allocator == nullptr) return 0;
  void* block = allocator->Alloc(static_cast<int>(sizeof(CBtlSymbolNode) * kSymbolPoolNodes), &kSymbolTag);
  if (block == nullptr) return 0;
  auto* nodes = static_cast<CBtlSymbolNode*>(block);
  for (int32_t i = 0; i < kSymbolPoolNodes; ++i) new (nodes + i) CBtlSymbolNode();
  pool->block = nodes;
  pool->allocator = allocator;
  pool->cursor = 0;
  pool->in_use = 0;
  return 1;
}

// Searches from the last node handed out, wrapping round at the end, so consecutive requests
// usually need only two probes. Null comes back only after all the nodes have been tested. Only
// the in-use mark is set here; AppendSymbol fills in the rest.
CBtlSymbolNode* AllocSymbolNode(SymbolPool* pool) {
  if (pool == nullptr || pool->block == nullptr) return nullptr;
  for (int32_t k = 0; k < kSymbolPoolNodes; ++k) {
    const int32_t i = (pool->cursor + k) % kSymbolPoolNodes;
    CBtlSymbolNode* node = pool->block + i;
    if (!node->in_use) {
      node->in_use = true;
      pool->cursor = i;
      ++pool->in_use;
      return node;
    }
  }
  return nullptr;
}

int AppendSymbol(SymbolPool* pool, CBtlSymbolRoot* root, uint32_t code) {
  if (root == nullptr) return 0;
  CBtlSymbolNode* node = AllocSymbolNode(pool);
  if (node == nullptr) return 0;
  node->root = root;
  node->code = code;
  // CloseExpression relies on -1 to tell nodes that belong to no operand.
  node->depth = -1;
  node->next = nullptr;
  // A new root is its own tail, so the first append links the node directly behind the root.
  root->tail->next = node;
  root->tail = node;
  return 1;
}

// Gives back all nodes at once, so roots that still link to them must not be evaluated afterwards.
// The block pointer is cleared, which makes a second call do nothing.
void ReleaseSymbolPool(SymbolPool* pool) {
  if (pool == nullptr || pool->block == nullptr || pool->allocator == nullptr) return;
  std::destroy_n(pool->block, kSymbolPoolNodes);
  pool->allocator->Free(pool->block);
  pool->block = nullptr;
  pool->cursor = 0;
  pool->in_use = 0;
}

}  // namespace battle::ai
