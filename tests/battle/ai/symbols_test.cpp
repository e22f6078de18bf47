// Expression trees: every operator and primitive against tables of
// expressions with their values, the node pool, and malformed trees.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "battle/ai/symbol_world.h"
#include "battle/ai/symbols.h"
#include "battle/world.h"
#include "tests/battle/ai/fake_symbol_world.h"
#include "tests/battle/support/unit_world.h"
#include "tools/battle/ai/function_set_writer.h"

namespace battle::ai {
namespace {

using test::FakeBattle;
using test::FakeObject;

uint32_t Op(const char* name) {
  for (uint32_t i = 0; i < kSymbolOperators.size(); ++i) {
    if (std::string_view(kSymbolOperators[i].name) == name) return kOperatorBit + i;
  }
  return 0xFFFFFFFFu;
}
uint32_t Prim(const char* name) {
  for (uint32_t i = 0; i < kSymbolPrimitives.size(); ++i) {
    if (std::string_view(kSymbolPrimitives[i].name) == name) return kPrimitiveBit + i;
  }
  return 0xFFFFFFFFu;
}

class BattleAiSymbols : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, CreateSymbolPool(&pool_, arena_.allocator())); }
  void TearDown() override { ReleaseSymbolPool(&pool_); }

  // A new root holding the codes as they stand (not closed).
  CBtlSymbolRoot& Raw(const std::vector<uint32_t>& codes) {
    CBtlSymbolRoot& root = roots_.emplace_back();
    for (uint32_t c : codes) EXPECT_EQ(1, AppendSymbol(&pool_, &root, c));
    root.object[0] = &battle_.u0;
    root.object[1] = &battle_.u1;
    root.position[0] = battle_.u0.leader;
    root.position[1] = battle_.u1.leader;
    return root;
  }
  // A closed expression from the writer's text.
  CBtlSymbolRoot& Expr(const std::string& text) {
    std::vector<uint32_t> codes;
    std::string error;
    EXPECT_TRUE(battle_tools::EncodeExpression(text, &codes, &error)) << error;
    CBtlSymbolRoot& root = Raw(codes);
    EXPECT_EQ(CBtlSymbolRoot::Form::kWellFormed, root.CloseExpression()) << text;
    return root;
  }
  int32_t Eval(const std::string& text) { return Expr(text).Evaluate(&battle_.world); }

  HeadlessArena arena_{16u << 20};
  SymbolPool pool_;
  std::deque<CBtlSymbolRoot> roots_;
  FakeBattle battle_;
};

struct Row {
  const char* text;
  int32_t value;
};

// Each operator's values, including wrapping, signed comparisons, the
// divisor 0 taken as 1, INT_MIN / -1 (wrapping negate: INT_MIN) and
// INT_MIN % -1 (0). 0x10000000 x 8 is INT_MIN.
constexpr Row kOperatorRows[] = {
    {"(value 5)", 5},
    {"(add 2 3)", 5},
    {"(add (mul 0x10000000 8) (mul 0x10000000 8))", 0},
    {"(sub 10 4)", 6},
    {"(sub 0 17)", -17},
    {"(mul 6 7)", 42},
    {"(mul 536870911 8)", -8},
    {"(div 17 5)", 3},
    {"(div (sub 0 17) 5)", -3},
    {"(div 7 0)", 7},
    {"(div (mul 0x10000000 8) (sub 0 1))", INT32_MIN},
    {"(div 9 (sub 0 1))", -9},
    {"(mod 17 5)", 2},
    {"(mod (sub 0 17) 5)", -2},
    {"(mod 7 0)", 0},
    {"(mod (mul 0x10000000 8) (sub 0 1))", 0},
    {"(if 1 10 20)", 10},
    {"(if 2 10 20)", 20},
    {"(if 0 10 20)", 20},
    {"(if (novalue) 10 20)", 20},
    {"(and 1 1)", 1},
    {"(and 0 1)", 0},
    {"(and 1 0)", 0},
    {"(and (novalue) 2)", 1},
    {"(or 0 0)", 0},
    {"(or 0 5)", 1},
    {"(or 3 0)", 1},
    {"(xor 12 10)", 6},
    {"(not 0)", 1},
    {"(not 3)", 0},
    {"(not (novalue))", 0},
    {"(eq 4 4)", 1},
    {"(eq 4 5)", 0},
    {"(ne 4 5)", 1},
    {"(ne 4 4)", 0},
    {"(gt 0 (sub 0 1))", 1},
    {"(gt 3 3)", 0},
    {"(lt (sub 0 1) 0)", 1},
    {"(lt 3 3)", 0},
    {"(ge 3 3)", 1},
    {"(ge 2 3)", 0},
    {"(le 3 3)", 1},
    {"(le 4 3)", 0},
    {"(max 8 (sub 0 9))", 8},
    {"(min 8 (sub 0 9))", -9},
    {"(scale255 2 1)", 255},
    {"(scale255 1 2)", 127},
    {"(scale255 1 0)", 255},
    {"(scale255 0 0)", 0},
    {"(novalue)", kNoValue},
    {"", 0},
    {"0", 0},
    {"7", 7},
    {"0x1FFFFFFF", 0x1FFFFFFF},
};

// The value of each operator whose operands are all missing.
constexpr int32_t kMissingOperands[22] = {
    kNoValue,  // value
    0,         // add: no value + no value wraps to 0
    0,         // sub
    0,         // mul
    1,         // div: INT_MIN / INT_MIN
    0,         // mod
    kNoValue,  // if: operand 2 missing
    1,         // and
    1,         // or
    0,         // xor
    0,         // not
    1,         // eq
    0,         // ne
    0,         // gt
    0,         // lt
    1,         // ge
    1,         // le
    kNoValue,  // max
    kNoValue,  // min
    1,         // scale255: 255 x INT_MIN = INT_MIN, / INT_MIN = 1
    kNoValue,  // novalue
    0,         // end
};

TEST_F(BattleAiSymbols, EveryOperatorByTable) {
  std::set<uint32_t> seen;
  for (const Row& row : kOperatorRows) {
    EXPECT_EQ(row.value, Eval(row.text)) << row.text;
    for (const CSymbolNode* n = roots_.back().next; n != nullptr; n = n->next) {
      if (IsOperatorCode(n->code)) seen.insert(SymbolIndex(n->code));
    }
  }
  EXPECT_EQ(kSymbolOperators.size(), seen.size()) << "every operator has rows (end closes each expression)";
  for (uint32_t i = 0; i < kSymbolOperators.size(); ++i) {
    // The operator as the last node of a list: operand 0 is missing.
    CBtlSymbolRoot& root = Raw({kOperatorBit + i});
    SetDepths(&root, 0);
    EXPECT_EQ(kMissingOperands[i], root.next->Evaluate(&battle_.world)) << kSymbolOperators[i].name;
  }
}

TEST_F(BattleAiSymbols, OnlyTheChosenBranchIsEvaluated) {
  struct Case {
    const char* text;
    int32_t value;
    std::vector<int32_t> asked;
  };
  const Case cases[] = {
      {"(if 1 (hq-strength 0) (hq-strength 1))", 3000, {0}},
      {"(if 2 (hq-strength 0) (hq-strength 1))", 2500, {1}},
      {"(if (novalue) (hq-strength 0) (hq-strength 1))", 2500, {1}},
      {"(and 0 (hq-strength 1))", 0, {}},
      {"(and 1 (hq-strength 1))", 1, {1}},
      {"(or 1 (hq-strength 1))", 1, {}},
      {"(or 0 (hq-strength 1))", 1, {1}},
  };
  for (const Case& c : cases) {
    battle_.world.hq_asked.clear();
    EXPECT_EQ(c.value, Eval(c.text)) << c.text;
    EXPECT_EQ(c.asked, battle_.world.hq_asked) << c.text;
  }
  // "or" with operand 1 missing: 1; "and" with a present 0 and nothing else: 0.
  const std::vector<std::pair<std::vector<uint32_t>, int32_t>> partial = {
      {{Op("or"), 0}, 1}, {{Op("or")}, 1}, {{Op("and"), 1}, 1}, {{Op("and"), 0}, 0}, {{Op("if"), 1}, kNoValue}};
  for (const auto& [codes, value] : partial) {
    CBtlSymbolRoot& root = Raw(codes);
    SetDepths(root.next, 0);
    EXPECT_EQ(value, root.next->Evaluate(&battle_.world)) << codes.size();
  }
}

enum Obj { kU0, kU1, kU2, kU3, kHq0, kHq1, kGate, kFort, kPoint, kNone };

struct PrimRow {
  const char* text;
  Obj a, b;
  int32_t value;
};

// u0 at (100000, 100000), u1 50000 to its right, u2 30000 below it, u3
// 10000 below it; positions are the two objects' leaders.
constexpr PrimRow kPrimitiveRows[] = {
    {"(absent)", kU0, kU1, kNoValue},
    {"(distance)", kU0, kU1, 50000},
    {"(distance255)", kU0, kU1, 50000 * 255 / kGridDiagonal},
    {"(number 9)", kU0, kU1, 9},
    {"(map-units 3)", kU0, kU1, 3072},
    {"(cells 2)", kU0, kU1, 102400},
    {"(type 0)", kU0, kU1, 2},
    {"(type 1)", kU0, kU1, 1},
    {"(type 2)", kU0, kU1, kNoValue},
    {"(type (sub 0 1))", kU0, kU1, kNoValue},
    {"(type 1)", kU0, kNone, kNoValue},
    {"(strength 0)", kU0, kU1, 1500},
    {"(strength 0)", kHq1, kU1, 2500},
    {"(strength 0)", kGate, kU1, 900},
    {"(strength 0)", kFort, kU1, kNoValue},
    {"(strength 0)", kPoint, kU1, kNoValue},
    {"(full-strength 0)", kU0, kU1, 2000},
    {"(full-strength 0)", kHq0, kU1, 30000},
    {"(full-strength 0)", kGate, kU1, 1200},
    {"(full-strength 0)", kFort, kU1, kNoValue},
    {"(full-strength 0)", kPoint, kU1, kNoValue},
    {"(same-side)", kU0, kU1, 0},
    {"(same-side)", kU0, kU3, 1},
    {"(same-side)", kU0, kNone, kNoValue},
    {"(strength-of 1)", kU0, kU1, 800},
    {"(strength-of 0)", kFort, kU1, kNoValue},
    {"(hq-strength 0)", kU0, kU1, 3000},
    {"(hq-strength 1)", kU0, kU1, 2500},
    {"(hq-strength 2)", kU0, kU1, kNoValue},
    {"(contact-count 0)", kU0, kU1, 1},
    {"(engagement-count 0)", kU0, kU1, 2},
    {"(sight-count 0)", kU0, kU1, 3},
    {"(tactic-target-count 0)", kU0, kU1, 1},
    {"(sight-count 1)", kU0, kU1, 0},
    {"(sight-count 0)", kHq0, kU1, kNoValue},
    // Sums of rating x troops: u1 20 x 800, u2 10 x 600 (the sight list's
    // headquarters has no rating and is skipped).
    {"(engagement-power 0)", kU0, kU1, 22000},
    {"(sight-power 0)", kU0, kU1, 22000},
    {"(tactic-target-power 0)", kU0, kU1, 6000},
    {"(engagement-power 2)", kU0, kU1, kNoValue},
    {"(side-power 0 1 0)", kU0, kU1, 30 * 1500 + 40 * 700},
    {"(side-power 0 0 0)", kU0, kU1, 22000},
    {"(side-power 1 1 (hq-strength 1))", kU0, kU1, 22000},
    // Units of u0's side other than u0 within the radius (inclusive) of
    // u0's leader; with operand 1 = 0 the other side's.
    {"(units-near 0 1 10000)", kU0, kU1, 1},
    {"(units-near 0 1 9999)", kU0, kU1, 0},
    {"(units-near 0 0 30000)", kU0, kU1, 1},
    {"(units-near 0 0 50000)", kU0, kU1, 2},
    {"(units-near 1 1 58308)", kU0, kU1, 1},
    {"(units-near 1 1 58307)", kU0, kU1, 0},
    {"(units-near 0 1 10000)", kFort, kU1, kNoValue},
    {"(units-near 2 1 10000)", kU0, kU1, kNoValue},
};

TEST_F(BattleAiSymbols, EveryPrimitiveByTable) {
  const IBtlFocusableObj* objects[] = {&battle_.u0,  &battle_.u1,   &battle_.u2,   &battle_.u3,    &battle_.hq0,
                                       &battle_.hq1, &battle_.gate, &battle_.fort, &battle_.point, nullptr};
  std::set<uint32_t> seen;
  for (const PrimRow& row : kPrimitiveRows) {
    CBtlSymbolRoot& root = Expr(row.text);
    root.object[0] = objects[row.a];
    root.object[1] = objects[row.b];
    if (objects[row.a] != nullptr) root.position[0] = objects[row.a]->GetPosition(nullptr);
    if (objects[row.b] != nullptr) root.position[1] = objects[row.b]->GetPosition(nullptr);
    EXPECT_EQ(row.value, root.Evaluate(&battle_.world)) << row.text << " on " << row.a << ", " << row.b;
    for (const CSymbolNode* n = root.next; n != nullptr; n = n->next) {
      if (IsPrimitiveCode(n->code)) seen.insert(SymbolIndex(n->code));
    }
  }
  EXPECT_EQ(kSymbolPrimitives.size(), seen.size());
  // Without a battle view every primitive that reads the battle has no value.
  EXPECT_EQ(kNoValue, Expr("(strength 0)").Evaluate(nullptr));
  // Missing operands: 4 and 5 give 0, 11 reads side 0, 16 counts nothing
  // without a radius, and an index operand missing selects object 0.
  const std::vector<std::pair<std::vector<uint32_t>, int32_t>> partial = {{{Prim("map-units")}, 0},
                                                                          {{Prim("cells")}, 0},
                                                                          {{Prim("hq-strength")}, 3000},
                                                                          {{Prim("units-near"), 0, 1}, 0},
                                                                          {{Prim("type")}, 2},
                                                                          {{Prim("number")}, kNoValue},
                                                                          {{kPrimitiveBit + 21}, kNoValue},
                                                                          {{kPrimitiveBit + 0x1FFFFFFF}, kNoValue},
                                                                          {{kOperatorBit + 22, 1}, kNoValue}};
  for (const auto& [codes, value] : partial) {
    CBtlSymbolRoot& root = Raw(codes);
    SetDepths(root.next, 0);
    EXPECT_EQ(value, root.next->Evaluate(&battle_.world)) << std::hex << codes[0];
  }
}

TEST_F(BattleAiSymbols, ScaledDistanceStaysWithin0To255) {
  struct Case {
    FieldPos to;
    int32_t value;
  };
  // The grid's full diagonal, beyond it, and far outside the field where
  // distance x 255 passes 2^31.
  // The integer length of the exact diagonal is 9267968 (the halving drops
  // low bits), so 255 starts just beyond it.
  const Case cases[] = {{{6553600, 6553600}, 254}, {{6554000, 6554000}, 255},     {{4634095, 0}, 127},
                        {{20000000, 0}, 255},      {{INT32_MAX, INT32_MAX}, 255}, {{INT32_MIN, 0}, 255}};
  for (const Case& c : cases) {
    CBtlSymbolRoot& root = Expr("(distance255)");
    root.position[0] = {0, 0};
    root.position[1] = c.to;
    EXPECT_EQ(c.value, root.Evaluate(&battle_.world)) << c.to.x << ", " << c.to.y;
  }
}

TEST_F(BattleAiSymbols, IllFormedTreesHaveNoValue) {
  struct Case {
    const char* what;
    std::vector<uint32_t> codes;
  };
  const Case cases[] = {
      {"operator lacking an operand", {Op("add"), 2, kEndCode}},
      {"operator lacking all operands", {Op("if"), kEndCode}},
      {"two trees", {2, 3, kEndCode}},
      {"no end code", {Op("add"), 2, 3}},
  };
  for (const Case& c : cases) {
    CBtlSymbolRoot& root = Raw(c.codes);
    EXPECT_EQ(CBtlSymbolRoot::Form::kIllFormed, root.CloseExpression()) << c.what;
    EXPECT_EQ(kNoValue, root.Evaluate(&battle_.world)) << c.what;
  }
  // A root never filled is the empty expression.
  CBtlSymbolRoot& empty = roots_.emplace_back();
  EXPECT_EQ(0, empty.Evaluate(&battle_.world));
}

TEST_F(BattleAiSymbols, DepthIsBounded) {
  struct Case {
    int32_t nots;
    int32_t value;
  };
  // A chain of "not" over 0: within the bound it evaluates; deeper, and a
  // chain filling most of the pool, it is ill-formed without recursing.
  const Case cases[] = {
      {kMaxSymbolDepth - 2, 0}, {kMaxSymbolDepth - 1, 1}, {kMaxSymbolDepth + 5, kNoValue}, {8000, kNoValue}};
  for (const Case& c : cases) {
    std::vector<uint32_t> codes(static_cast<size_t>(c.nots), Op("not"));
    codes.push_back(0);
    codes.push_back(kEndCode);
    CBtlSymbolRoot& root = Raw(codes);
    root.CloseExpression();
    EXPECT_EQ(c.value, root.Evaluate(&battle_.world)) << c.nots;
    ReleaseSymbolPool(&pool_);
    ASSERT_EQ(1, CreateSymbolPool(&pool_, arena_.allocator()));
  }
}

TEST_F(BattleAiSymbols, PoolHandsOutEachNodeOnce) {
  // The literal 0x80000000 is a legal code: its node stays in use.
  CBtlSymbolRoot& root = Raw({kNoValueCode, kEndCode});
  EXPECT_EQ(CBtlSymbolRoot::Form::kWellFormed, root.CloseExpression());
  EXPECT_EQ(kNoValue, root.Evaluate(&battle_.world));
  std::set<const CSymbolNode*> nodes = {root.next, root.next->next};
  CBtlSymbolRoot& filler = roots_.emplace_back();
  int32_t appended = 0;
  while (AppendSymbol(&pool_, &filler, 1) == 1) {
    EXPECT_TRUE(nodes.insert(filler.tail).second);
    ++appended;
  }
  EXPECT_EQ(kSymbolPoolNodes - 2, appended);
  EXPECT_EQ(kSymbolPoolNodes, pool_.in_use);
  EXPECT_EQ(nullptr, AllocSymbolNode(&pool_));
  // The pool needs an allocator that gives the block.
  SymbolPool none;
  EXPECT_EQ(0, CreateSymbolPool(&none, nullptr));
  ReleaseSymbolPool(&none);  // nothing to release
  EXPECT_EQ(0, AppendSymbol(&none, &filler, 1));
}

}  // namespace
}  // namespace battle::ai

namespace battle::ai {
namespace {

// The primitives on a real world: units made on the castle map, its gate
// and headquarters, read through the engine's battle view.
class BattleAiSymbolsEngine : public battle::test::UnitWorld {};

TEST_F(BattleAiSymbolsEngine, PrimitivesReadTheBattle) {
  CUnitFormation* a = Make(0, Entry(2, 1200));
  CUnitFormation* b = Make(16, Entry(0, 900));
  CUnitFormation* c = Make(17, Entry(1, 700));
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  world_->state().m_hq_strength[0] = 4000;
  world_->state().m_hq_strength[1] = 3500;
  a->m_power = 11, b->m_power = 7, c->m_power = 5;
  CBtlObjDoor* gate = GetGate(0);
  ASSERT_NE(nullptr, gate);
  gate->m_durability = 640;
  b->m_contacts[kEngaged].Add(a, 0, false);
  b->m_contacts[kInSight].Add(a, 10, false);
  b->m_contacts[kInSight].Add(c, 20, false);

  SymbolPool pool;
  ASSERT_EQ(1, CreateSymbolPool(&pool, world_->allocator()));
  EngineSymbolWorld view(*world_);
  struct Row {
    const char* text;
    const IBtlFocusableObj* first;
    int32_t value;
  };
  const Row rows[] = {
      {"(strength 0)", a, 1200},
      {"(full-strength 0)", a, 1200},
      {"(type 0)", a, 2},
      {"(type 1)", a, 0},
      {"(same-side)", a, 0},
      {"(same-side)", c, 1},
      {"(strength 0)", gate, 640},
      {"(full-strength 0)", gate, 1200},
      {"(strength 0)", GetHeadQuarters(1), 3500},
      {"(hq-strength 0)", a, 4000},
      {"(engagement-count 1)", a, 1},
      {"(sight-count 1)", a, 2},
      {"(contact-count 1)", a, 0},
      {"(sight-power 1)", a, 11 * 1200 + 5 * 700},
      {"(side-power 1 1 0)", a, 7 * 900 + 5 * 700},
      {"(side-power 1 0 0)", a, 11 * 1200},
      {"(units-near 1 1 (cells 200))", a, 1},
  };
  std::deque<CBtlSymbolRoot> roots;
  for (const Row& row : rows) {
    std::vector<uint32_t> codes;
    ASSERT_TRUE(battle_tools::EncodeExpression(row.text, &codes, nullptr)) << row.text;
    CBtlSymbolRoot& root = roots.emplace_back();
    for (uint32_t code : codes) ASSERT_EQ(1, AppendSymbol(&pool, &root, code));
    ASSERT_EQ(CBtlSymbolRoot::Form::kWellFormed, root.CloseExpression());
    root.object[0] = row.first;
    root.object[1] = b;
    root.position[0] = row.first->GetPosition(nullptr);
    root.position[1] = b->LeaderPos();
    EXPECT_EQ(row.value, root.Evaluate(&view)) << row.text;
  }
  ReleaseSymbolPool(&pool);
}

}  // namespace
}  // namespace battle::ai
