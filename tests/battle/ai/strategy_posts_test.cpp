// Posts and headquarters defence: key-point rating and staffing, weak
// units sent home, the rally, the reserve, gate guards and the
// headquarters defence, on a sample-map skirmish with code-built objects.
#include <gtest/gtest.h>

#include <algorithm>

#include "battle/field/field_objects.h"
#include "battle/state.h"
#include "tests/battle/ai/strategy_fixture.h"

namespace battle::test {
namespace {

using ai::kAiHqGuard;
using ai::kAiPosted;
using ai::kAiSentHome;

class BattleAiPosts : public StrategyWorld {
 protected:
  bool Listed(const CUnitFormation* u) {
    for (int32_t slot : ListedSlots())
      if (slot == u->m_slot) return true;
    return false;
  }
  // Objective list B entries with key-point index k (key low byte).
  void AddObjectiveB(IBtlFocusableObj* obj, int32_t k) { strategy_->m_objectives_b->Add(obj, k, true); }
};

TEST_F(BattleAiPosts, RetreatWeakUnitsNeedsStrictlyLessThanAnEighth) {
  CUnitFormation* u = Side(0).front();
  world().state().m_hq_strength[0] = 100000;
  struct Case {
    int32_t troops;  // with a reference of 800
    bool attacked;
    bool sent;
  };
  const Case cases[] = {{99, false, true}, {100, false, false}, {99, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.troops);
    commands_.clear();
    strategy_->BuildUnitList(0, 0);
    u->m_troops_max = 800;
    u->m_troops = c.troops;
    GetHeadQuarters(0)->m_attacked = c.attacked ? 1 : 0;
    strategy_->RetreatWeakUnits(0);
    EXPECT_EQ(c.sent, (Ai(u->m_slot).flags & kAiSentHome) != 0);
    EXPECT_EQ(!c.sent, Listed(u));
    if (c.sent) {
      EXPECT_EQ(GetHeadQuarters(0), Ai(u->m_slot).home);
      EXPECT_EQ(8000, Ai(u->m_slot).timer_ms);
    }
  }
}

TEST_F(BattleAiPosts, StartingATimerNeverOverwritesARunningOne) {
  CUnitFormation* u = Side(0).front();
  world().state().m_hq_strength[0] = 100000;
  for (int32_t running : {3000, 0}) {
    SCOPED_TRACE(running);
    Ai(u->m_slot).timer_ms = running;
    strategy_->BuildUnitList(0, 0);  // sets flag 0x20 while the timer runs
    u->m_troops_max = 800;
    u->m_troops = 10;
    GetHeadQuarters(0)->m_attacked = 0;
    strategy_->RetreatWeakUnits(0);
    EXPECT_EQ(running > 0 ? running : 8000, Ai(u->m_slot).timer_ms);
  }
}

TEST_F(BattleAiPosts, KeepReservesKeepsTheWholeReserveAgainstPlan16) {
  const std::vector<CUnitFormation*> units = Side(1);
  for (size_t i = 0; i < 2; ++i) units[i]->m_orders.Top().type = kOrderInCamp;
  for (int32_t plan : {16, -1}) {
    SCOPED_TRACE(plan);
    commands_.clear();
    world().state().m_plans[0].m_plan_active = plan;
    // need 0: no reserve unit is held back by the strength rule.
    world().state().m_hq_strength[1] = 0;
    world().state().m_total_strength[1] = 0;
    driver_->state_for_testing().hq_initial[1] = 0;
    strategy_->BuildUnitList(1, 0);
    strategy_->KeepReserves(1);
    EXPECT_FALSE(Listed(units[0]));
    EXPECT_FALSE(Listed(units[1]));
    if (plan == 16) {
      EXPECT_TRUE(commands_.empty());
    } else {
      // Side 1 lets its reserve out to the first approach point.
      ASSERT_EQ(1u, commands_.size());
      EXPECT_EQ(ai::kAiCmdMove, commands_[0].type);
      EXPECT_EQ(static_cast<int32_t>((1u << units[0]->m_slot) | (1u << units[1]->m_slot)), commands_[0].params[0]);
      EXPECT_EQ(GetHeadQuarters(1)->m_deployPos[0].x, commands_[0].params[1]);
    }
  }
}

TEST_F(BattleAiPosts, GuardWeakGatesTakesTheLargestKeyForGatesUpTo200) {
  CBtlObjDoor weak, strong;
  weak.m_side = strong.m_side = 0;
  weak.m_durability = 200;
  strong.m_durability = 201;
  const std::vector<CUnitFormation*> units = Side(0);
  for (CUnitFormation* u : units) {
    u->m_unit_type = 1;
    u->m_defence = 0;
    u->m_troops = 100;
  }
  // Type 2 ranks lowest; among type rank 2 the third rating decides.
  units[2]->m_defence = 400;
  units[3]->m_defence = 400;  // equal key: the one added last wins
  strategy_->BuildUnitList(0, 0);
  AddObjectiveB(&strong, 1);
  AddObjectiveB(&weak, 0);
  strategy_->GuardWeakGates(0);
  int guards = 0;
  for (CUnitFormation* u : units) {
    if (Ai(u->m_slot).home == &strong) ADD_FAILURE() << "a gate above 200 is guarded";
    if (Ai(u->m_slot).home == &weak) {
      ++guards;
      EXPECT_NE(0u, Ai(u->m_slot).flags & kAiPosted);
      EXPECT_EQ(&weak, Ai(u->m_slot).target);
    }
  }
  EXPECT_EQ(1, guards);
  // The list is walked from its front: the later-added of the two equal
  // keys is the one nearer the front.
  const std::vector<int32_t> order = ListedSlots();
  int32_t first_of_two = -1;
  for (int32_t slot : order)
    if (slot == units[2]->m_slot || slot == units[3]->m_slot) {
      first_of_two = slot;
      break;
    }
  // Candidates are added in unit-list order, so the last added is the later
  // one in the unit list.
  const int32_t want = first_of_two == units[2]->m_slot ? units[3]->m_slot : units[2]->m_slot;
  EXPECT_EQ(&weak, Ai(want).home);
}

TEST_F(BattleAiPosts, GatherAtHeadquartersRalliesNobodyWhenEveryEnemyIsSpotted) {
  // Not a locally played side: every listed unit may be rallied.
  world().state().m_local_sides = 0;
  for (bool spotted : {true, false}) {
    SCOPED_TRACE(spotted);
    for (CUnitFormation* e : Side(1)) {
      e->m_flags = spotted ? (e->m_flags | kUnitSpotted) : (e->m_flags & ~kUnitSpotted);
      e->m_troops = 100000;  // plenty, so the strength rule allows a rally
    }
    world().state().m_hq_strength[0] = 0;
    GetHeadQuarters(0)->m_watchList.Clear();
    strategy_->BuildUnitList(0, 0);
    strategy_->GatherAtHeadquarters(0);
    int rallied = 0;
    for (CUnitFormation* u : Side(0))
      if (Ai(u->m_slot).home == GetHeadQuarters(0)) ++rallied;
    if (spotted) {
      EXPECT_EQ(0, rallied);
    } else {
      // Six candidates, k advancing by 3: two rallied while the hidden
      // enemy power stays at least three times theirs.
      EXPECT_EQ(2, rallied);
    }
  }
}

TEST_F(BattleAiPosts, DefendHeadquartersGuardsUntilTwiceTheAttackersPower) {
  CBtlObjHeadQuarters* hq = GetHeadQuarters(0);
  strategy_->BuildUnitList(0, 0);
  // No attackers: the guard flag goes.
  for (CUnitFormation* u : Side(0)) Ai(u->m_slot).flags |= kAiHqGuard;
  hq->m_watchList.Clear();
  strategy_->DefendHeadquarters(0);
  for (CUnitFormation* u : Side(0)) EXPECT_EQ(0u, Ai(u->m_slot).flags & kAiHqGuard);
  // Attackers: guards get 0x90 and the headquarters as home.
  for (CUnitFormation* e : Side(1)) {
    e->m_troops = 200000;
    hq->m_watchList.Add(e, 0, false);
  }
  strategy_->BuildUnitList(0, 0);
  strategy_->DefendHeadquarters(0);
  int guards = 0;
  for (CUnitFormation* u : Side(0)) {
    const ai::AiUnitRecord& r = Ai(u->m_slot);
    if ((r.flags & kAiHqGuard) == 0) continue;
    ++guards;
    EXPECT_EQ(0x90u, r.flags & 0x90u);
    EXPECT_EQ(hq, r.home);
    EXPECT_TRUE(Listed(u)) << "guards stay in the list";
    if (r.target == hq) {
      EXPECT_EQ(20000, r.timer_ms);
    }
  }
  EXPECT_GT(guards, 0);
  hq->m_watchList.Clear();
}

TEST_F(BattleAiPosts, ReinforceHeadquartersTakesUnitsUntilTheNeedIsMet) {
  world().state().m_hq_strength[0] = 0;
  world().state().m_total_strength[0] = 400000;
  driver_->state_for_testing().hq_initial[0] = 2000;
  strategy_->BuildUnitList(0, 0);
  const std::vector<CUnitFormation*> units = Side(0);
  for (CUnitFormation* u : units) u->m_troops = 1500;
  strategy_->ReinforceHeadquarters(0, strategy_->m_units);
  // need = max(min(2000, 100000), 0) = 2000: two units of 1500.
  int taken = 0;
  for (CUnitFormation* u : units) {
    const ai::AiUnitRecord& r = Ai(u->m_slot);
    if ((r.flags & 0x18u) != 0x18u) continue;
    ++taken;
    EXPECT_EQ(GetHeadQuarters(0), r.home);
    EXPECT_EQ(GetHeadQuarters(0), r.target);
    EXPECT_EQ(20000, r.timer_ms);
    EXPECT_FALSE(Listed(u));
  }
  EXPECT_EQ(2, taken);
}

TEST_F(BattleAiPosts, RateKeyPointsRaisesTheSumByTheWorkListOnly) {
  ai::CBtlAlgoMapInfo* info = driver_->map_information();
  ASSERT_NE(nullptr, info);
  ASSERT_NE(nullptr, info->m_records);
  const int line = info->m_front[0];
  ASSERT_GE(line, 0);
  for (int k = 0; k < ai::kKeyPointCount; ++k) {
    info->m_records[k].flags &= ~1u;
    for (int l = 0; l < ai::kMapLines; ++l) info->m_records[k].line_weight[l] = 0;
  }
  // Spotted enemies would add weight: none are spotted.
  for (CUnitFormation* e : Side(1)) e->m_flags &= ~kUnitSpotted;
  strategy_->BuildUnitList(0, 0);
  const int32_t n = strategy_->m_units->count();
  ASSERT_GE(n, 5);
  // Two entries with weights 1 and 1: needs n/2 each, then +1 from the
  // work list while the sum is below n.
  CBtlObjPoint p1, p2;
  info->m_records[1].line_weight[line] = 1;
  info->m_records[2].line_weight[line] = 1;
  AddObjectiveB(&p1, 1);
  AddObjectiveB(&p2, 2);
  strategy_->RateKeyPoints(0);
  const int32_t base = n / 2;
  EXPECT_EQ(n, strategy_->m_plan[1].need + strategy_->m_plan[2].need);
  EXPECT_LE(strategy_->m_plan[1].need - base, 1);
  // Weights 1 and 2 over a list of n: the floor parts sum 3 below n only
  // for suitable n; check the walk adds at most one per entry.
  info->m_records[2].line_weight[line] = 2;
  strategy_->RateKeyPoints(0);
  const int32_t floor_sum = n * 1 / 3 + n * 2 / 3;
  EXPECT_EQ(std::min(n, floor_sum + 2), strategy_->m_plan[1].need + strategy_->m_plan[2].need);
  // A stored-first record stops before the walk.
  info->m_records[1].flags |= 1u;
  strategy_->RateKeyPoints(0);
  EXPECT_EQ(floor_sum, strategy_->m_plan[1].need + strategy_->m_plan[2].need);
}

TEST_F(BattleAiPosts, StaffKeyPointsNeverExceedsANeedAndNeed0GetsNobody) {
  ai::CBtlAlgoMapInfo* info = driver_->map_information();
  ASSERT_NE(nullptr, info);
  const int line = info->m_front[0];
  for (int k = 0; k < ai::kKeyPointCount; ++k) {
    info->m_records[k].flags = 0;
    for (int l = 0; l < ai::kMapLines; ++l) info->m_records[k].line_weight[l] = 0;
  }
  for (CUnitFormation* e : Side(1)) e->m_flags &= ~kUnitSpotted;
  strategy_->BuildUnitList(0, 0);
  for (CUnitFormation* u : Side(0)) Ai(u->m_slot).nearest_point = GetHeadQuarters(0);
  CBtlObjPoint p1, p2;
  p1.m_pos = GetHeadQuarters(0)->m_centerPos;
  p2.m_pos = GetHeadQuarters(0)->m_centerPos;
  // Key point 1 weight 1, key point 2 weight 0 (need 0).
  info->m_records[1].line_weight[line] = 1;
  AddObjectiveB(&p1, 1);
  AddObjectiveB(&p2, 2);
  // Objective list A: (order << 8) | k.
  strategy_->m_objectives_a->Add(&p1, (0 << 8) | 1, true);
  strategy_->m_objectives_a->Add(&p2, (1 << 8) | 2, true);
  strategy_->StaffKeyPoints(0);
  int at1 = 0, at2 = 0;
  for (CUnitFormation* u : Side(0)) {
    if (Ai(u->m_slot).home == &p1) {
      ++at1;
      EXPECT_EQ(1, u->m_reserved_b);
    }
    if (Ai(u->m_slot).home == &p2) ++at2;
  }
  EXPECT_EQ(0, at2) << "need 0 gets nobody";
  EXPECT_EQ(strategy_->m_plan[1].need, at1);
  EXPECT_EQ(at1, strategy_->m_plan[1].assigned);
}

}  // namespace
}  // namespace battle::test
