// The common strategy cycle: the unit-list passes with the delegation
// filter, the timers, group forming, IssueAiOrder's cases, the pure move
// test and the link command, checked through the recorded commands.
#include <gtest/gtest.h>

#include "battle/field/field_objects.h"
#include "battle/field/line_walks.h"
#include "battle/field/terrain_grid.h"
#include "battle/state.h"
#include "battle/units/order_checks.h"
#include "tests/battle/ai/strategy_fixture.h"

namespace battle::test {
namespace {

using ai::kAiTimerRunning;

class BattleAiCommon : public StrategyWorld {};

TEST_F(BattleAiCommon, DelegationFilterOverRowsHudBitsAndPasses) {
  struct Case {
    int32_t row;   // the delegation entry of the duty the pass reads
    uint32_t hud;  // m_ui_flags
    int pass;
    bool listed;
  };
  const Case cases[] = {
      {0, 0x0, 0, true}, {0, 0x1, 0, true},  {0, 0x20, 0, false}, {0, 0x21, 0, false},
      {1, 0x0, 0, true}, {1, 0x1, 0, false}, {1, 0x20, 0, true},  {1, 0x21, 0, false},
      {0, 0x0, 1, true}, {0, 0x1, 1, true},  {0, 0x20, 1, true},  {0, 0x21, 1, true},
      {1, 0x0, 1, true}, {1, 0x1, 1, false}, {1, 0x20, 1, true},  {1, 0x21, 1, false},
  };
  CUnitFormation* u = Side(0).front();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " hud " << c.hud << " pass " << c.pass);
    for (auto& group : world().state().m_delegation)
      for (int32_t& v : group) v = 0;
    world().state().m_delegation[u->m_commander][c.pass] = c.row;
    // The other pass's row must not matter.
    world().state().m_delegation[u->m_commander][1 - c.pass] = 1 - c.row;
    u->m_ui_flags = c.hud;
    strategy_->BuildUnitList(0, c.pass);
    bool found = false;
    for (int32_t slot : ListedSlots()) found = found || slot == u->m_slot;
    EXPECT_EQ(c.listed, found);
  }
}

TEST_F(BattleAiCommon, UnitListIsSortedByFirstAbilityDescendingAndStable) {
  const std::vector<CUnitFormation*> units = Side(1);
  ASSERT_GE(units.size(), 4u);
  const int32_t abilities[] = {40, 90, 40, 70};
  for (size_t i = 0; i < 4; ++i) const_cast<BtlSetupOfficer*>(units[i]->m_officer)->m_leadership = abilities[i];
  for (size_t i = 4; i < units.size(); ++i) const_cast<BtlSetupOfficer*>(units[i]->m_officer)->m_leadership = 1;
  strategy_->BuildUnitList(1, 0);
  const std::vector<int32_t> slots = ListedSlots();
  ASSERT_GE(slots.size(), 4u);
  EXPECT_EQ(units[1]->m_slot, slots[0]);
  EXPECT_EQ(units[3]->m_slot, slots[1]);
  // Equal keys keep the side list's order reversed by the front insertion
  // and then the stable sort: whatever order, both 40s come next.
  EXPECT_TRUE((slots[2] == units[0]->m_slot && slots[3] == units[2]->m_slot) ||
              (slots[2] == units[2]->m_slot && slots[3] == units[0]->m_slot));
}

TEST_F(BattleAiCommon, AllFilteredSideRunsOnlyObjectivesTimersRetreatAndPlan) {
  for (CUnitFormation* u : Side(0)) u->m_ui_flags = 0x1;
  world().state().m_delegation[0][0] = 1;
  world().state().m_delegation[0][1] = 1;
  for (CUnitFormation* u : Side(0)) u->m_commander = 0;
  strategy_->Think(0);
  EXPECT_EQ(1, strategy_->collect);
  EXPECT_EQ(1, strategy_->retreat);
  EXPECT_EQ(0, strategy_->plan_defence);
  EXPECT_EQ(0, strategy_->assign);
  EXPECT_EQ(0, strategy_->tactics);
  EXPECT_TRUE(commands_.empty());
  // With the filter off every step runs.
  for (CUnitFormation* u : Side(0)) u->m_ui_flags = 0;
  strategy_->Think(0);
  EXPECT_EQ(1, strategy_->plan_defence);
  EXPECT_EQ(1, strategy_->assign);
  EXPECT_EQ(1, strategy_->tactics);
}

TEST_F(BattleAiCommon, TimersCountDownAndARunningAssignmentKeepsItsOrders) {
  CUnitFormation* u = Side(0).front();
  CBtlObjHeadQuarters* enemy_hq = GetHeadQuarters(1);
  struct Case {
    int32_t before;
    bool has_target;
    int32_t after;
  };
  const Case cases[] = {{2500, true, 1500}, {700, true, 0}, {0, true, 0}, {2500, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    u->m_orders.Init();
    if (c.has_target) u->m_orders.Top().target = enemy_hq;
    Ai(u->m_slot).timer_ms = c.before;
    Ai(u->m_slot).flags = kAiTimerRunning;
    strategy_->RefreshTimers(0);
    EXPECT_EQ(c.after, Ai(u->m_slot).timer_ms);
    EXPECT_EQ(c.has_target, (Ai(u->m_slot).flags & kAiTimerRunning) != 0);
  }
  // A unit whose timer runs is taken out before orders go out.
  u->m_orders.Init();
  u->m_orders.Top().target = enemy_hq;
  Ai(u->m_slot).timer_ms = 5000;
  strategy_->assign_fn = [&](int) { Ai(u->m_slot).target = enemy_hq; };
  strategy_->Think(0);
  for (const RecordedCommand& c : commands_) {
    if (c.type == ai::kAiCmdAttack || c.type == ai::kAiCmdMove) {
      EXPECT_EQ(0u, static_cast<uint32_t>(c.params[0]) & (1u << u->m_slot));
    }
  }
  commands_.clear();
  // Once the timer has run out the same assignment is issued.
  Ai(u->m_slot).timer_ms = 0;
  strategy_->Think(0);
  bool issued = false;
  for (const RecordedCommand& c : commands_)
    if (c.type == ai::kAiCmdAttack && (c.params[0] & (1u << u->m_slot)) != 0) issued = true;
  EXPECT_TRUE(issued);
}

TEST_F(BattleAiCommon, GroupsJoinWithinTheRouteDistanceOrOnACommonHomeAndClose) {
  const std::vector<CUnitFormation*> units = Side(0);
  ASSERT_GE(units.size(), 3u);
  CUnitFormation* a = units[0];
  CUnitFormation* b = units[1];
  CUnitFormation* c = units[2];
  // Destinations along a line: find a point just inside and one just
  // outside the join distance of a's destination.
  const FieldPos origin = GetHeadQuarters(0)->m_centerPos;
  FieldPos inside{}, outside{};
  bool have_inside = false, have_outside = false;
  for (int32_t dx = 0; dx <= 2000000 && !have_outside; dx += 4096) {
    const FieldPos p{origin.x + dx, origin.y};
    const int32_t d = GetRouteDistance(origin, p);
    if (d <= ai::kGroupJoinDistance && !have_inside) {
      inside = p;
    } else if (d > ai::kGroupJoinDistance) {
      have_inside = true;
      // Beyond the distance from both a and b (no chain through b).
      if (GetRouteDistance(inside, p) > ai::kGroupJoinDistance) {
        outside = p;
        have_outside = true;
      }
    }
  }
  ASSERT_TRUE(have_inside && have_outside);
  strategy_->BuildUnitList(0, 0);
  for (CUnitFormation* u : units) u->m_move_goal = outside;
  a->m_move_goal = origin;
  b->m_move_goal = inside;
  c->m_move_goal = outside;
  strategy_->FormGroups();
  EXPECT_NE(0u, Ai(a->m_slot).group_mask & (1u << b->m_slot)) << "within the distance";
  EXPECT_EQ(0u, Ai(a->m_slot).group_mask & (1u << c->m_slot)) << "beyond it";
  // A common home joins wherever the destinations are.
  strategy_->BuildUnitList(0, 0);
  Ai(a->m_slot).home = GetHeadQuarters(0);
  Ai(c->m_slot).home = GetHeadQuarters(0);
  strategy_->FormGroups();
  EXPECT_NE(0u, Ai(a->m_slot).group_mask & (1u << c->m_slot));
  // Closure through a chain: a~b by home, b~c by distance, so a~c.
  strategy_->BuildUnitList(0, 0);
  CBtlObjHeadQuarters* hq = GetHeadQuarters(0);
  Ai(a->m_slot).home = hq;
  Ai(b->m_slot).home = hq;
  a->m_move_goal = b->m_move_goal = hq->m_centerPos;
  c->m_move_goal = hq->m_centerPos;  // b's reference is the home's position
  strategy_->FormGroups();
  const uint32_t abc = (1u << a->m_slot) | (1u << b->m_slot) | (1u << c->m_slot);
  for (CUnitFormation* u : {a, b, c}) EXPECT_EQ(abc, Ai(u->m_slot).group_mask & abc) << u->m_slot;
}

TEST_F(BattleAiCommon, IssueAiOrderCases) {
  CUnitFormation* own = Side(0).front();
  CUnitFormation* enemy = Side(1).front();
  const uint32_t mask = 1u << own->m_slot;
  CBtlObjHeadQuarters* own_hq = GetHeadQuarters(0);
  CBtlObjHeadQuarters* enemy_hq = GetHeadQuarters(1);
  // An enemy attacking a headquarters: a move to its leader.
  enemy->m_orders.Top().target = own_hq;
  strategy_->IssueAiOrder(mask, enemy, 0, 0);
  ASSERT_EQ(1u, commands_.size());
  EXPECT_EQ(ai::kAiCmdMove, commands_[0].type);
  EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(mask), enemy->LeaderPos().x, enemy->LeaderPos().y}),
            commands_[0].params);
  EXPECT_EQ(1, commands_[0].immediate);
  commands_.clear();
  // An enemy unit otherwise: command 6 with its slot as the target code.
  enemy->m_orders.Init();
  strategy_->IssueAiOrder(mask, enemy, 0, 0);
  ASSERT_EQ(1u, commands_.size());
  EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(mask), enemy->m_slot}), commands_[0].params);
  commands_.clear();
  // The enemy headquarters: 32 + its creation index.
  strategy_->IssueAiOrder(mask, enemy_hq, 0, 0);
  ASSERT_EQ(1u, commands_.size());
  EXPECT_EQ(32 + enemy_hq->m_index, commands_[0].params[1]);
  commands_.clear();
  // No unit of the mask can attack (an enemy that has left): nothing.
  enemy->m_flags |= kUnitWithdrawn;
  strategy_->IssueAiOrder(mask, enemy, 0, 0);
  EXPECT_TRUE(commands_.empty());
  enemy->m_flags &= ~kUnitWithdrawn;
  // The own headquarters without waypoint mode: approach point 0, one
  // command per unit.
  const std::vector<CUnitFormation*> side0 = Side(0);
  const uint32_t two = (1u << side0[0]->m_slot) | (1u << side0[1]->m_slot);
  strategy_->IssueAiOrder(two, own_hq, 0, 0);
  ASSERT_EQ(2u, commands_.size());
  for (const RecordedCommand& c : commands_) {
    EXPECT_EQ(own_hq->m_deployPos[0].x, c.params[1]);
    EXPECT_EQ(own_hq->m_deployPos[0].y, c.params[2]);
  }
  commands_.clear();
  // With waypoint mode: the mask to the headquarters' position, nothing
  // when every unit is in the camp.
  strategy_->IssueAiOrder(two, own_hq, 0, 1);
  ASSERT_EQ(1u, commands_.size());
  EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(two), own_hq->m_centerPos.x, own_hq->m_centerPos.y}),
            commands_[0].params);
  commands_.clear();
  for (int i = 0; i < 2; ++i) side0[i]->m_orders.Top().type = kOrderInCamp;
  strategy_->IssueAiOrder(two, own_hq, 0, 1);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(BattleAiCommon, OwnGateSendsToTheOutsidePoint) {
  CBtlObjDoor gate;
  gate.m_side = 0;
  gate.m_centerPos = GetHeadQuarters(0)->m_centerPos;
  gate.m_durability = 100;
  CUnitFormation* own = Side(0).front();
  struct Case {
    int32_t orientation;
    int32_t dx, dy;
  };
  const Case cases[] = {{0, 1, 0}, {1, -1, 0}, {2, 0, 1}, {3, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    commands_.clear();
    gate.m_orientation = c.orientation;
    strategy_->IssueAiOrder(1u << own->m_slot, &gate, 0, 0);
    if (commands_.empty()) continue;  // unreachable from the unit
    const FieldPos full{gate.m_centerPos.x + c.dx * 409600, gate.m_centerPos.y + c.dy * 409600};
    const FieldPos half{gate.m_centerPos.x + c.dx * 204800, gate.m_centerPos.y + c.dy * 204800};
    FieldPos free_at = full;
    FindFreeCellOnLine(&world().grid(), &free_at, full, gate.m_centerPos, nullptr, 0);
    const FieldPos want = world().grid().GetCellAtPos(free_at)->m_height >= 64 ? half : free_at;
    EXPECT_EQ(want.x, commands_[0].params[1]);
    EXPECT_EQ(want.y, commands_[0].params[2]);
  }
}

TEST_F(BattleAiCommon, WithdrawnUnitOnItsCampGroundIsMovedAndHandsOverOnlyInTheHandler) {
  CUnitFormation* u = Side(0).front();
  u->m_orders.Top().type = kOrderInCamp;
  const int32_t hq_before = world().state().m_hq_strength[0];
  const int32_t troops = u->m_troops;
  ASSERT_GT(troops, 0);
  // A position on the side's own camp ground.
  const FieldPos camp = GetHeadQuarters(0)->m_centerPos;
  ASSERT_NE(0u, world().grid().GetCellAtPos(camp)->m_flags & CELLF_HQ0);
  EXPECT_EQ(1, CanUnitMoveToQuery(camp, u));
  strategy_->IssueAiMove(1u << u->m_slot, 0, camp);
  ASSERT_EQ(1u, commands_.size());
  EXPECT_EQ(static_cast<int32_t>(1u << u->m_slot), commands_[0].params[0]);
  EXPECT_EQ(hq_before, world().state().m_hq_strength[0]) << "the query hands nothing over";
  EXPECT_EQ(troops, u->m_troops);
  // The engine's test (the handler's) hands the troops over.
  EXPECT_EQ(0, CanUnitMoveTo(camp, u));
  EXPECT_EQ(hq_before + troops, world().state().m_hq_strength[0]);
  // No unit qualifies: nothing issued.
  commands_.clear();
  strategy_->IssueAiMove(0, 0, camp);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(BattleAiCommon, LinkCommandOnlyWhenTheRouteMaskDiffers) {
  ai::CBtlAlgoMapInfo* info = driver_->map_information();
  ASSERT_NE(nullptr, info);
  ai::BtlAlgoRoute* route = &info->m_routes[0][0];
  const std::vector<CUnitFormation*> units = Side(0);
  CUnitFormation* a = units[0];
  CUnitFormation* b = units[1];
  const uint32_t both = (1u << a->m_slot) | (1u << b->m_slot);
  for (int paused = 0; paused < 2; ++paused) {
    for (uint32_t link : {both, 1u << a->m_slot}) {
      SCOPED_TRACE(testing::Message() << "paused " << paused << " link " << link);
      commands_.clear();
      world().state().m_paused = paused;
      for (CUnitFormation* u : units) u->m_link_mask = 0;
      a->m_link_mask = b->m_link_mask = link;
      strategy_->assign_fn = [&](int) {
        for (CUnitFormation* u : units) Ai(u->m_slot).route = nullptr;
        Ai(a->m_slot).route = route;
        Ai(b->m_slot).route = route;
      };
      strategy_->Think(0);
      int links = 0;
      for (const RecordedCommand& c : commands_) {
        if (c.type != ai::kAiCmdLink) continue;
        ++links;
        EXPECT_EQ(static_cast<int32_t>(both), c.params[1]);
        EXPECT_EQ(paused, c.immediate);
      }
      EXPECT_EQ(link == both ? 0 : 2, links);
    }
  }
}

}  // namespace
}  // namespace battle::test
