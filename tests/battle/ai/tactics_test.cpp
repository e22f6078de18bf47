// The AI's tactic and secret-plan tries: the tactic record fields, the
// condition kinds, the one-tactic choice with its gauge rule, and the plan
// conditions with the plan try.
#include <gtest/gtest.h>

#include <cstdint>

#include "battle/ai/strategies/tactics_plans.h"
#include "battle/field/field_objects.h"
#include "battle/state.h"
#include "battle/units/orders.h"
#include "data/gamedata/record_layouts.h"
#include "tests/battle/ai/attack_fixture.h"
#include "tests/battle/support/unit_data.h"
#include "tools/gamedata/record_builders.h"

namespace battle::ai::test {
namespace {

using BattleAiTactics = AttackTest;
using gamedata_tools::TacticBuilder;

TEST_F(BattleAiTactics, FieldsOfBuiltRecords) {
  struct Row {
    const char* name;
    TacticBuilder record;
    int32_t category;
    AiTacticFields want;
  };
  Row rows[] = {
      {"costly enemy area", TacticBuilder().Cost(90).TargetSide(1).AreaShape(1), 0, {90, 1, true, false, false, 0}},
      {"ally, no area", TacticBuilder().Cost(10).TargetSide(0), 5, {10, 0, false, false, false, 5}},
      {"damage type -1", TacticBuilder().Cost(40).TargetSide(2).DamageType(-1), 9, {40, 2, false, true, false, 9}},
      {"damage type 1", TacticBuilder().Cost(20).DamageType(1), 6, {20, 0, false, true, false, 6}},
      {"long range alone", TacticBuilder().Cost(30).EffectFlags(8), 0, {30, 0, false, false, true, 0}},
      {"first effect flag only", TacticBuilder().Cost(30).EffectFlags(1), 0, {30, 0, false, false, false, 0}},
      {"negative cost", TacticBuilder().Cost(-5).AreaShape(15), 0, {-5, 0, true, false, false, 0}},
  };
  for (Row& row : rows) {
    row.record.ImportValue5(row.category);
    ASSERT_TRUE(row.record.ok()) << row.name << ": " << row.record.error();
    const AiTacticFields f = ReadAiTacticRecord(row.record.data());
    EXPECT_EQ(row.want.cost, f.cost) << row.name;
    EXPECT_EQ(row.want.range_kind, f.range_kind) << row.name;
    EXPECT_EQ(row.want.area, f.area) << row.name;
    EXPECT_EQ(row.want.third_ability, f.third_ability) << row.name;
    EXPECT_EQ(row.want.long_range, f.long_range) << row.name;
    EXPECT_EQ(row.want.category, f.category) << row.name;
  }
  EXPECT_EQ(AiTacticFields{}.cost, ReadAiTacticRecord(nullptr).cost);
  // The category setter refuses what its five bits cannot hold.
  for (int64_t wide : {-1, 32}) {
    TacticBuilder b;
    b.ImportValue5(wide);
    EXPECT_FALSE(b.ok()) << wide;
    EXPECT_EQ(0, gamedata::tactic::ImportValue5::Get(b.data())) << wide;
  }
  EXPECT_TRUE(TacticBuilder().ImportValue5(31).ok());
}

// No resource 48 in the fixture: every tactic has priority 0 and
// condition kind 0; ids outside 0..68 read {0, 0}; unknown kinds fail.
TEST_F(BattleAiTactics, ZeroTableAndUnknownKinds) {
  OpenCastleWithAi();
  for (int32_t id : {0, 3, 68, 69, -1, 1000}) {
    EXPECT_EQ(0, driver_->tactic_ai(id).priority) << id;
    EXPECT_EQ(0, driver_->tactic_ai(id).condition_kind) << id;
  }
  CUnitFormation* u = MakeArmed(0, CellPosOf(128, 150));
  for (int32_t kind : {5, 11, 14}) EXPECT_EQ(1, TacticCondition(kind, u, 0)) << kind;
  for (int32_t kind : {-1, 24, 99}) EXPECT_EQ(0, TacticCondition(kind, u, 0)) << kind;
}

// The conditions that read the tactic-target list T, one unit v in T.
TEST_F(BattleAiTactics, ConditionKindsOverTheTargetList) {
  OpenCastleWithAi();
  CUnitFormation* u = MakeArmed(0, CellPosOf(128, 150));
  CUnitFormation* v = MakeArmed(16, CellPosOf(128, 140));
  CUnitFormation* w = MakeArmed(1, CellPosOf(129, 150));
  CUnitFormation* x = MakeArmed(17, CellPosOf(129, 140));
  u->m_contacts[kTacticTargets].Add(v, 0, true);
  enum Setup { kNothing, kTargetsUnit, kTargetsGate, kTargetsHq, kRanged, kInContact, kWeakWithTarget, kWatched };
  struct Row {
    int32_t kind;
    Setup setup;
    int want;
  };
  const Row rows[] = {
      {0, kTargetsUnit, 1}, {0, kTargetsGate, 0},     {0, kNothing, 0},      {1, kTargetsGate, 1},
      {1, kTargetsHq, 1},   {6, kTargetsHq, 1},       {1, kTargetsUnit, 0},  {4, kTargetsGate, 1},
      {4, kNothing, 0},     {16, kRanged, 1},         {16, kNothing, 0},     {21, kInContact, 1},
      {21, kNothing, 0},    {12, kWeakWithTarget, 1}, {12, kTargetsUnit, 0}, {8, kRanged, 1},
      {8, kWatched, 0},     {18, kTargetsUnit, 0},    {19, kTargetsUnit, 0}, {20, kTargetsUnit, 0},
      {10, kTargetsHq, 1},  {22, kInContact, 1},      {23, kTargetsUnit, 1}, {23, kNothing, 0},
  };
  for (const Row& row : rows) {
    v->m_orders.Top().target = nullptr;
    v->m_flags &= ~kUnitRangedMode;
    v->m_contacts[kMelee].Clear();
    v->m_troops = v->m_troops_max;
    Hq(0)->m_watchList.Clear();
    switch (row.setup) {
      case kNothing:
        break;
      case kTargetsUnit:
        Targets(v, w);
        break;
      case kTargetsGate:
        Targets(v, Gate(0));
        break;
      case kTargetsHq:
        Targets(v, Hq(0));
        break;
      case kRanged:
        v->m_flags |= kUnitRangedMode;
        break;
      case kInContact:
        v->m_contacts[kMelee].Add(x, 0, true);
        break;
      case kWeakWithTarget:
        Targets(v, w);
        v->m_troops = v->m_troops_max / 2 - 1;
        break;
      case kWatched:
        v->m_flags |= kUnitRangedMode;
        Hq(0)->m_watchList.Add(v, 0, true);
        break;
    }
    EXPECT_EQ(row.want, TacticCondition(row.kind, u, 0)) << "kind " << row.kind << " setup " << row.setup;
  }
  v->m_orders.Top().target = nullptr;
  v->m_contacts[kMelee].Clear();
  Hq(0)->m_watchList.Clear();
  u->m_contacts[kTacticTargets].Clear();
}

// Kind 7: the opponent committed against a headquarters, the unit sent
// home, or a moving target far from the own headquarters.
TEST_F(BattleAiTactics, KindSevenExits) {
  OpenCastleWithAi();
  CUnitFormation* u = MakeArmed(0, CellPosOf(128, 160));
  CUnitFormation* v = MakeArmed(16, CellPosOf(128, 158));
  CUnitFormation* w = MakeArmed(17, CellPosOf(127, 158));
  CUnitFormation* far = MakeArmed(18, CellPosOf(128, 100));
  ASSERT_LE(GetRouteDistance(v->LeaderPos(), Hq(0)->m_centerPos), 1023999);
  ASSERT_GT(GetRouteDistance(far->LeaderPos(), Hq(0)->m_centerPos), 1023999);
  struct Row {
    const char* name;
    bool opponent_committed;
    bool sent_home;
    bool far_target;
    int want;
  };
  const Row rows[] = {
      {"none", false, false, false, 0},
      {"opponent committed", true, false, false, 1},
      {"sent home", false, true, false, 1},
      {"far target", false, false, true, 1},
  };
  for (const Row& row : rows) {
    u->m_contacts[kTacticTargets].Clear();
    u->m_contacts[kTacticTargets].Add(row.far_target ? far : v, 0, true);
    (row.far_target ? far : v)->m_flags |= kUnitMoved;
    u->m_orders.Top().opponent = row.opponent_committed ? w : nullptr;
    Rec(w) = AiUnitRecord{};
    if (row.opponent_committed) Rec(w).flags = kAiCommittedHq;
    Rec(u) = AiUnitRecord{};
    if (row.sent_home) Rec(u).flags = kAiSentHome;
    EXPECT_EQ(row.want, TacticCondition(7, u, 0)) << row.name;
  }
  u->m_orders.Top().opponent = nullptr;
  u->m_contacts[kTacticTargets].Clear();
}

// One command 9 at most per side and cycle (the highest key wins), none
// when no condition holds; a no-area tactic already applied to a target is
// skipped.
TEST_F(BattleAiTactics, UseTacticsIssuesOneCommandAtMost) {
  OpenCastleWithAi();
  CUnitFormation* a = MakeArmed(0, CellPosOf(128, 150));
  CUnitFormation* b = MakeArmed(1, CellPosOf(129, 150));
  CUnitFormation* v = MakeArmed(16, CellPosOf(128, 146));
  CUnitFormation* w = MakeArmed(17, CellPosOf(129, 146));
  const AiTacticFields f = ReadAiTacticFields(GetTactics(a->GetTacticId()));
  ASSERT_GT(f.cost, 0);
  world_->state().m_gauge[0] = 200;
  for (CUnitFormation* u : {a, b}) u->m_contacts[kTacticTargets].Add(v, 0, true);
  strategy_->m_units->Clear();
  strategy_->m_units->Add(b, 0, true);
  strategy_->m_units->Add(a, 0, true);  // list order a, b: b gets the larger n
  // Condition kind 0 needs a target of T on a unit.
  strategy_->UseTactics(0);
  EXPECT_TRUE(sunk_.empty());
  Targets(v, w);
  strategy_->UseTactics(0);
  ASSERT_EQ(1u, sunk_.size());
  EXPECT_EQ((SunkCommand{9, {b->m_slot}, 0, 1}), sunk_[0]);
  EXPECT_EQ(a, strategy_->m_tactics[0].unit);
  EXPECT_EQ(f.cost, strategy_->m_tactics[1].cost);
  // Below the cost: the unit cannot use its tactic, no command.
  sunk_.clear();
  world_->state().m_gauge[0] = f.cost - 1;
  strategy_->UseTactics(0);
  EXPECT_TRUE(sunk_.empty());
  // The effect already on the target: skipped without an area, chosen with
  // the penalty (priority floored at 0) with one.
  world_->state().m_gauge[0] = 200;
  ASSERT_GE(v->AddTacticEffect(a, GetTactics(a->GetTacticId())), 0);
  strategy_->UseTactics(0);
  EXPECT_EQ(f.area ? 1u : 0u, sunk_.size());
  v->RemoveAllEffects();
  v->m_orders.Top().target = nullptr;
  for (CUnitFormation* u : {a, b}) u->m_contacts[kTacticTargets].Clear();
  strategy_->m_units->Clear();
}

TEST_F(BattleAiTactics, SecretPlanConditions) {
  OpenCastleWithAi();
  BattleState& st = world_->state();
  CUnitFormation* a = MakeArmed(0, CellPosOf(128, 150));
  CUnitFormation* b = MakeArmed(1, CellPosOf(129, 150));
  CUnitFormation* e = MakeArmed(16, CellPosOf(128, 100));
  CUnitFormation* f = MakeArmed(17, CellPosOf(129, 100));
  for (int32_t plan : {-1, 0, 5, 9, 20, 25}) EXPECT_EQ(0, SecretPlanCondition(plan, 0)) << plan;
  // 11: from tick 30 while the enemy's total is not below the side's.
  st.m_total_strength[0] = 5000;
  st.m_total_strength[1] = 5000;
  st.m_step = 29;
  EXPECT_EQ(0, SecretPlanCondition(11, 0));
  st.m_step = 30;
  EXPECT_EQ(1, SecretPlanCondition(11, 0));
  st.m_total_strength[1] = 4999;
  EXPECT_EQ(0, SecretPlanCondition(11, 0));
  // 10: never before tick 2000.
  st.m_gauge[10] = 200;
  Targets(a, e);
  st.m_step = 1999;
  EXPECT_EQ(0, SecretPlanCondition(10, 0));
  // 13: an enemy unit on a gate or a headquarters.
  EXPECT_EQ(0, SecretPlanCondition(13, 0));
  Targets(e, Hq(0));
  EXPECT_EQ(1, SecretPlanCondition(13, 0));
  // 17: at least min(2, units) of the side fighting.
  EXPECT_EQ(0, SecretPlanCondition(17, 0));
  Targets(b, f);
  EXPECT_EQ(1, SecretPlanCondition(17, 0));
  // 18: a broken unit of the side in contact.
  EXPECT_EQ(0, SecretPlanCondition(18, 0));
  a->m_flags |= kUnitBroken;
  a->m_contacts[kMelee].Add(e, 0, true);
  EXPECT_EQ(1, SecretPlanCondition(18, 0));
  a->m_contacts[kMelee].Clear();
  // 19: a broken enemy near its own headquarters.
  EXPECT_EQ(0, SecretPlanCondition(19, 0));
  ASSERT_LE(UnitDistance(f->LeaderPos(), Hq(1)->m_centerPos), 2048000);
  f->m_flags |= kUnitBroken;
  EXPECT_EQ(1, SecretPlanCondition(19, 0));
  // 16: the enemy headquarters in sight and min(2, units) of E in camp, or
  // one of them officer 437 or 165.
  Hq(1)->m_spotted = 1;
  EXPECT_EQ(0, SecretPlanCondition(16, 0));
  e->m_orders.Top().type = kOrderInCamp;
  EXPECT_EQ(0, SecretPlanCondition(16, 0));
  const_cast<BtlSetupOfficer*>(e->m_officer)->m_officer_id = 437;
  EXPECT_EQ(1, SecretPlanCondition(16, 0));
  Hq(1)->m_spotted = 0;
  EXPECT_EQ(0, SecretPlanCondition(16, 0));
  // 15: headquarters attacked, strength 1499 with a total of 2001.
  st.m_hq_strength[0] = 1499;
  st.m_total_strength[0] = 2001;
  EXPECT_EQ(0, SecretPlanCondition(15, 0));
  Hq(0)->m_attacked = 1;
  EXPECT_EQ(1, SecretPlanCondition(15, 0));
  st.m_hq_strength[0] = 1500;
  a->m_flags &= ~kUnitBroken;
  EXPECT_EQ(0, SecretPlanCondition(15, 0));
  // 14: quiet headquarters and a broken unit whose morale x 4 is below 997.
  Hq(0)->m_attacked = 0;
  a->m_flags |= kUnitBroken;
  a->m_vitality = 249;
  const int32_t fighting = SecretPlanCondition(14, 0);
  EXPECT_EQ(1, fighting);
  Hq(0)->m_attacked = 1;
  EXPECT_EQ(0, SecretPlanCondition(14, 0));
  Hq(0)->m_attacked = 0;
  e->m_orders.Top().type = kOrderIdle;
  for (CUnitFormation* u : {a, b, e}) u->m_orders.Top().target = nullptr;
}

TEST_F(BattleAiTactics, TrySecretPlanIssuesCommandTen) {
  OpenCastleWithAi();
  BattleState& st = world_->state();
  battle::test::SetTuningValue(213, 3000);  // plans from tick 30
  st.m_total_strength[0] = st.m_total_strength[1] = 5000;
  struct Row {
    int32_t plan;
    int32_t used;
    int32_t step;
    bool issued;
  };
  const Row rows[] = {{11, 0, 29, false}, {11, 0, 30, true},  {11, 1, 30, false},
                      {-1, 0, 30, false}, {25, 0, 30, false}, {9, 0, 30, false}};
  for (const Row& row : rows) {
    sunk_.clear();
    st.m_plans[0].m_plan = row.plan;
    st.m_plans[0].m_plan_used = row.used;
    st.m_step = row.step;
    strategy_->TrySecretPlan(0);
    if (row.issued) {
      ASSERT_EQ(1u, sunk_.size()) << row.plan;
      EXPECT_EQ((SunkCommand{10, {0, row.plan}, 0, 1}), sunk_[0]);
    } else {
      EXPECT_TRUE(sunk_.empty()) << row.plan << " " << row.used << " " << row.step;
    }
  }
}

}  // namespace
}  // namespace battle::ai::test
