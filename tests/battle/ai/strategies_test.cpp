// The ten strategies: the factory's table, their Init settings, the
// defence strategies' route tables, approach points, targets and last
// stand, and the offence strategies' objectives, focus, waiting attacker
// and general-retreat decision, each on the castle of sample map 46 with
// units made in code and the AI's recording command sink.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "battle/ai/strategies/attacks.h"
#include "battle/ai/strategies/defence.h"
#include "battle/ai/strategies/offence.h"
#include "battle/ai/strategy_factory.h"
#include "battle/field/field_objects.h"
#include "battle/field/terrain_grid.h"
#include "battle/state.h"
#include "battle/units/setup_officer.h"
#include "tests/battle/ai/attack_fixture.h"

namespace battle::ai::test {
namespace {

FieldPos Field(int32_t x, int32_t y) { return CellPosOf(x, y); }

class BattleAiStrategies : public AttackTest {
 protected:
  void TearDown() override {
    for (auto& s : made_) s->Release();
    made_.clear();
    AttackTest::TearDown();
  }
  template <class S>
  S* Strategy(int32_t map = 46) {
    auto s = std::make_unique<S>(world_->allocator());
    s->Init(map, world_->allocator());
    S* raw = s.get();
    made_.push_back(std::move(s));
    return raw;
  }
  CBtlAlgoMapInfo* Info() { return driver_->map_information(); }
  static void SetLeadership(CUnitFormation* u, int32_t v) {
    const_cast<BtlSetupOfficer*>(u->m_officer)->m_leadership = v;
  }
  // The strategy's unit list holds exactly `units`, in the order given.
  static void ListUnits(CBtlAlgoCommon* s, std::initializer_list<CUnitFormation*> units) {
    s->m_units->Clear();
    std::vector<CUnitFormation*> v(units);
    for (auto it = v.rbegin(); it != v.rend(); ++it) s->m_units->Add(*it, 0, true);
  }
  static std::vector<IBtlFocusableObj*> Items(const CKeyedList& list) {
    std::vector<IBtlFocusableObj*> out;
    for (KeyedListNode* n = list.m_head.m_next; n != nullptr; n = n->m_next) out.push_back(n->m_ptr);
    return out;
  }
  // Side 1 keeps its headquarters and goes nowhere on its own: no assault
  // (tutorial, offline), a full headquarters.
  void QuietSideOne() {
    world_->state().m_tutorial = 1;
    world_->state().m_hq_strength[1] = 1000000;
  }

  std::vector<std::unique_ptr<CBtlAlgoCommon>> made_;
};

// The factory builds the ten classes in strategy-index order, each with its
// Init settings; nothing outside 0..9 and nothing without an allocator.
TEST_F(BattleAiStrategies, FactoryMakesTheTenInIndexOrderWithTheirSettings) {
  OpenCastleWithAi();
  struct Row {
    const std::type_info& type;
    int32_t no_fall_back;
  };
  const Row rows[kStrategyCount] = {
      {typeid(CBtlAlgoDefenceAssult), 1},       {typeid(CBtlAlgoDefenceCounter), 0},
      {typeid(CBtlAlgoDefenceAllRound), 0},     {typeid(CBtlAlgoDefenceBesieged), 1},
      {typeid(CBtlAlgoDefenceBarrier), 1},      {typeid(CBtlAlgoDefenceSuicide), 0},
      {typeid(CBtlAlgoOffenceBreakthrough), 1}, {typeid(CBtlAlgoOffenceAllRound), 1},
      {typeid(CBtlAlgoOffenceConverged), 1},    {typeid(CBtlAlgoOffenceWait), 0},
  };
  hvgl::IMemoryAllocator* a = world_->allocator();
  for (int32_t i = 0; i < kStrategyCount; ++i) {
    CBtlAlgoBase* s = CreateBattleStrategy(i, a);
    ASSERT_NE(nullptr, s) << i;
    EXPECT_EQ(rows[i].type, typeid(*s)) << i;
    s->Init(46, a);
    auto* common = dynamic_cast<CBtlAlgoCommon*>(s);
    ASSERT_NE(nullptr, common);
    EXPECT_EQ(rows[i].no_fall_back, common->m_no_fall_back) << i;
    EXPECT_NE(nullptr, common->m_units) << "the lists exist after Init";
    s->Release();
    DestroyBattleStrategy(s, a);
  }
  for (int32_t bad : {-1, 10, 1000}) EXPECT_EQ(nullptr, CreateBattleStrategy(bad, a)) << bad;
  EXPECT_EQ(nullptr, CreateBattleStrategy(0, nullptr));
}

// The driver with its own factory fills every slot, so no battle logs
// "ai: no strategy".
TEST_F(BattleAiStrategies, TheDriversDefaultFactoryFillsEverySlot) {
  OpenCastleWithAi();
  driver_->control().strategy_factory = CreateBattleStrategy;
  ASSERT_EQ(1, driver_->InitBattleAI(46));
  for (int i = 0; i < kStrategyCount; ++i) EXPECT_NE(nullptr, driver_->GetAIState().strategies[i]) << i;
}

// Side 1's units, weakest to strongest, get route indexes 0, 1, 2, 0, 1, 2;
// a map without routes leaves every entry 0 and traps nothing.
TEST_F(BattleAiStrategies, CounterRouteTableByPowerAscending) {
  OpenCastleWithAi();
  // Powers rise with the troops: slot 21 weakest, then 20, 19, 18, 17, 16.
  std::vector<CUnitFormation*> units;
  for (int32_t i = 0; i < 6; ++i) units.push_back(MakeArmed(16 + i, Field(120 + i, 100), 1000 - 120 * i));
  for (int32_t i = 0; i + 1 < 6; ++i) ASSERT_GT(GetUnitPower(units[i]), GetUnitPower(units[i + 1]));
  auto* s = Strategy<CBtlAlgoDefenceCounter>();
  struct Row {
    int32_t routes;
    int32_t expected[6];  // slots 16..21
  };
  for (const Row& row : {Row{3, {2, 1, 0, 2, 1, 0}}, Row{2, {1, 0, 1, 0, 1, 0}}, Row{0, {0, 0, 0, 0, 0, 0}}}) {
    const int32_t saved = Info()->m_route_count;
    Info()->m_route_count = row.routes;
    s->BuildRouteTable();
    Info()->m_route_count = saved;
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(row.expected[i], s->m_route_index[16 + i]) << row.routes << " slot " << i;
    EXPECT_EQ(0, s->m_route_index[0]);
  }
}

// Each cycle only the strongest two thirds (at least one) of the listed
// units without AI flag 0x02 are put on their routes; posted units lose
// theirs; an empty route gives none.
TEST_F(BattleAiStrategies, CounterPutsTheStrongestTwoThirdsOnTheirRoutes) {
  OpenCastleWithAi();
  QuietSideOne();
  std::vector<CUnitFormation*> u;
  for (int32_t i = 0; i < 6; ++i) {
    u.push_back(MakeArmed(16 + i, Field(120 + i, 100)));
    SetLeadership(u.back(), 10 + 10 * i);  // slot 21 the ablest
  }
  auto* s = Strategy<CBtlAlgoDefenceCounter>();
  BtlAlgoRoute* route1 = &Info()->m_routes[1][0];
  ASSERT_GT(route1->m_count, 0);
  struct Row {
    int32_t entry;      // every table entry
    uint32_t posted;    // slots with AI flag 0x02
    uint32_t on_route;  // slots given the route
  };
  const Row rows[] = {
      {0, 0, 0x3C0000},         // 6 listed: 4 strongest
      {0, 0x200000, 0x1C0000},  // the ablest posted: 5 listed, 3 strongest of the others
      {1, 0, 0},                // route 2 of the castle is empty: nobody
  };
  for (const Row& row : rows) {
    for (int32_t& e : s->m_route_index) e = row.entry;
    for (CUnitFormation* v : u) Rec(v) = AiUnitRecord{};
    ListUnits(s, {u[0], u[1], u[2], u[3], u[4], u[5]});
    for (CUnitFormation* v : u) {
      if ((row.posted >> v->m_slot) & 1u) {
        Rec(v).flags = kAiPosted;
        Rec(v).route = route1;
      }
    }
    s->PlanDefence(1);
    uint32_t got = 0;
    for (CUnitFormation* v : u) {
      if (Rec(v).route != nullptr) {
        got |= 1u << v->m_slot;
        EXPECT_EQ(route1, Rec(v).route);
      }
    }
    EXPECT_EQ(row.on_route, got) << row.entry << " " << row.posted;
  }
  // One listed unit: at least one goes.
  for (CUnitFormation* v : u) Rec(v) = AiUnitRecord{};
  for (int32_t& e : s->m_route_index) e = 0;
  ListUnits(s, {u[0]});
  s->PlanDefence(1);
  EXPECT_EQ(route1, Rec(u[0]).route);
  EXPECT_TRUE(sunk_.empty()) << "planning issues no command";
}

// Besieged with the gates held 100 % sends its free archers and infantry to
// the approach points; at 99 % it sends nobody and recalls those there.
TEST_F(BattleAiStrategies, BesiegedApproachPointsOnlyAtFullGateHold) {
  OpenCastleWithAi();
  QuietSideOne();
  CBtlAlgoMapInfo* info = Info();
  ASSERT_GT(info->approach_capacity(), 0);
  CUnitFormation* u = MakeArmed(16, Field(128, 140));
  u->m_unit_type = 0;
  u->m_reserved_a = kNoKeyPoint;
  u->m_range = 1 << 20;  // every approach point within its radius
  const int32_t saved_count = info->m_approach_count;
  const int32_t saved_front = info->m_front[1];
  info->m_approach_count = 1;
  info->m_approach[0].m_nearest = 0;
  info->m_approach_points[0].m_pos = Field(128, 126);
  info->m_front[1] = 1;
  // An inner cell: not on the open field (0x1000000).
  const uint32_t saved_cell = u->GetLeaderCell()->m_flags;
  u->GetLeaderCell()->m_flags &= ~(CELLF_EXPOSED | CELLF_RESTRICTED);
  auto* s = Strategy<CBtlAlgoDefenceBesieged>();
  struct Row {
    int32_t hold;
    bool to_point;
  };
  for (const Row& row : {Row{100, true}, Row{99, false}}) {
    Rec(u) = AiUnitRecord{};
    Rec(u).flags = kAiApproachPoint;
    ListUnits(s, {u});
    info->m_gate_hold_percent = row.hold;
    s->AssignUnits(1);
    if (row.to_point) {
      EXPECT_EQ(&info->m_approach_points[0], Rec(u).target);
      EXPECT_EQ(kAiApproachPoint, Rec(u).flags & kAiApproachPoint);
    } else {
      EXPECT_EQ(nullptr, Rec(u).target);
      EXPECT_EQ(0u, Rec(u).flags & kAiApproachPoint) << "recalled";
    }
  }
  info->m_approach_count = saved_count;
  info->m_front[1] = saved_front;
  u->GetLeaderCell()->m_flags = saved_cell;
}

// Barrier: the spotted enemies whose first gate in their engagement list is
// the main gate are the ones targeted; attackers of another gate are not.
TEST_F(BattleAiStrategies, BarrierTargetsTheMainGatesAttackers) {
  OpenCastleWithAi();
  QuietSideOne();
  CUnitFormation* d = MakeArmed(16, Field(128, 140));
  d->m_unit_type = 1;  // not sent to approach points
  d->m_reserved_a = kNoKeyPoint;
  CUnitFormation* e = MakeArmed(0, Field(128, 141));
  e->m_flags |= kUnitSpotted;
  auto* s = Strategy<CBtlAlgoDefenceBarrier>();
  for (int main_gate : {1, 0}) {
    Gate(0)->m_isMainGate = main_gate;
    e->m_contacts[kEngaged].Clear();
    e->m_contacts[kEngaged].Add(Gate(0), 0, true);
    Rec(d) = AiUnitRecord{};
    ListUnits(s, {d});
    s->AssignUnits(1);
    EXPECT_EQ(main_gate != 0 ? e : nullptr, Rec(d).target) << main_gate;
  }
  e->m_contacts[kEngaged].Clear();
  Gate(0)->m_isMainGate = 0;
}

// Barrier on map 14 with its sample records: the enemies engaged first
// with the real main gate (gate 1) are targeted, those at the side gate
// (gate 0) are not.
TEST_F(BattleAiStrategies, BarrierOnMapFourteenTargetsTheMainGatesAttackers) {
  OpenKeepWithAi();
  QuietSideOne();
  ASSERT_EQ(1, Gate(1)->m_isMainGate);
  CUnitFormation* d = MakeArmed(16, Field(127, 110));
  d->m_unit_type = 1;  // not sent to approach points
  d->m_reserved_a = kNoKeyPoint;
  CUnitFormation* e = MakeArmed(0, Field(127, 122));
  e->m_flags |= kUnitSpotted;
  auto* s = Strategy<CBtlAlgoDefenceBarrier>(14);
  for (int gate : {1, 0}) {
    e->m_contacts[kEngaged].Clear();
    e->m_contacts[kEngaged].Add(Gate(gate), 0, true);
    Rec(d) = AiUnitRecord{};
    ListUnits(s, {d});
    s->AssignUnits(1);
    EXPECT_EQ(gate == 1 ? e : nullptr, Rec(d).target) << gate;
  }
  e->m_contacts[kEngaged].Clear();
}

// The last stand: with every striker inside and no clear route the strategy
// keeps its route and the strikers take it; a clear route replaces it.
TEST_F(BattleAiStrategies, SuicideKeepsItsRouteWithoutAClearOne) {
  OpenCastleWithAi();
  QuietSideOne();
  CBtlAlgoMapInfo* info = Info();
  CUnitFormation* a = MakeArmed(16, Field(128, 90));
  a->m_unit_type = 1;
  CUnitFormation* b = MakeArmed(17, Field(129, 90));
  b->m_unit_type = 1;
  ASSERT_EQ(0, CBtlAlgoCommon::IsZoneInside(a->LeaderPos(), Hq(1)->m_centerPos));
  auto* s = Strategy<CBtlAlgoDefenceSuicide>();
  BtlAlgoRoute* previous = &info->m_routes[1][2];
  ASSERT_GT(previous->m_count, 0);
  const int32_t saved = info->m_route_count;
  struct Row {
    int32_t routes;  // 0: no clear route
    BtlAlgoRoute* expected;
  };
  for (const Row& row : {Row{0, previous}, Row{saved, info->FindClearRoute(1)}}) {
    ASSERT_NE(nullptr, row.expected);
    info->m_route_count = row.routes;
    s->m_route = previous;
    Rec(a) = AiUnitRecord{};
    Rec(b) = AiUnitRecord{};
    ListUnits(s, {a, b});
    s->PlanDefence(1);
    EXPECT_EQ(row.expected, s->m_route) << row.routes;
    for (CUnitFormation* v : {a, b}) {
      EXPECT_EQ(row.expected, Rec(v).route) << row.routes;
      EXPECT_NE(0u, Rec(v).flags & kAiCommittedHq) << row.routes;
    }
  }
  info->m_route_count = saved;
  EXPECT_TRUE(sunk_.empty());
}

// Converged: the entry of objective list B at (draw mod size), counted from
// 1, gains half the listed units; a draw that is a multiple of the list's
// size adds nothing.
TEST_F(BattleAiStrategies, ConvergedFocusBonus) {
  OpenCastleWithAi();
  std::vector<CUnitFormation*> u;
  for (int32_t i = 0; i < 5; ++i) u.push_back(MakeArmed(i, Field(120 + i, 150)));
  auto* s = Strategy<CBtlAlgoOffenceConverged>();
  CBtlAlgoMapInfo* info = Info();
  info->m_front[0] = 3;  // records 4, 5 and 6 weigh 1 on line 3
  auto rate = [&](int32_t draw) {
    s->m_objectives_b->Clear();
    for (int32_t k : {6, 5, 4}) s->m_objectives_b->Add(info->LinkedObject(k), k, true);  // reads 4, 5, 6
    ListUnits(s, {u[0], u[1], u[2], u[3], u[4]});
    s->m_focus_draw = draw;
    s->RateKeyPoints(0);
    return std::vector<int32_t>{s->m_plan[4].weight, s->m_plan[5].weight, s->m_plan[6].weight};
  };
  ASSERT_NE(nullptr, info->LinkedObject(4));
  const std::vector<int32_t> plain = rate(0);
  EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), plain);
  struct Row {
    int32_t draw;
    std::vector<int32_t> weights;
  };
  const Row rows[] = {{3, {1, 1, 1}}, {300, {1, 1, 1}}, {1, {3, 1, 1}}, {5, {1, 3, 1}}, {0x7FFFFFFF, {3, 1, 1}}};
  for (const Row& row : rows) EXPECT_EQ(row.weights, rate(row.draw)) << row.draw;
  // The draw is made once, at Init, from side 0's total strength.
  const int32_t first = s->m_focus_draw = -5;
  s->Init(46, world_->allocator());
  EXPECT_GE(s->m_focus_draw, 0);
  EXPECT_NE(first, s->m_focus_draw);
}

// The waiting attacker never assaults and never uses a tactic.
TEST_F(BattleAiStrategies, WaitNeverAssaultsNorUsesTactics) {
  OpenCastleWithAi();
  CUnitFormation* a = MakeArmed(0, Field(128, 150));
  a->m_reserved_a = kNoKeyPoint;
  world_->state().m_gauge[0] = 200;
  auto* wait = Strategy<CBtlAlgoOffenceWait>();
  auto* all_round = Strategy<CBtlAlgoOffenceAllRound>();
  for (CBtlAlgoCommon* s : std::initializer_list<CBtlAlgoCommon*>{all_round, wait}) {
    Rec(a) = AiUnitRecord{};
    auto units = List({a});
    s->AssaultHeadquarters(0, units.get(), Hq(1), 0);
    EXPECT_EQ(s == wait ? nullptr : static_cast<IBtlFocusableObj*>(Hq(1)), Rec(a).target);
  }
  sunk_.clear();
  ListUnits(wait, {a});
  wait->UseTactics(0);
  for (const SunkCommand& c : sunk_) EXPECT_NE(kAiCmdTactic, c.type);
}

// The waiting attacker's target choice: only its engagement and contact
// lists give candidates (never the targets list), gates never, a
// headquarters first; units committed (AI flag 0x40) keep theirs.
TEST_F(BattleAiStrategies, WaitTargetsOnlyWhatItIsFighting) {
  OpenCastleWithAi();
  CUnitFormation* a = MakeArmed(0, Field(128, 140));
  CUnitFormation* e1 = MakeArmed(16, Field(128, 141));
  CUnitFormation* e2 = MakeArmed(17, Field(129, 141));
  auto* s = Strategy<CBtlAlgoOffenceWait>();
  struct Row {
    std::vector<IBtlFocusableObj*> engaged;
    std::vector<IBtlFocusableObj*> contacts;
    uint32_t flags;
    IBtlFocusableObj* expected;
  };
  const Row rows[] = {
      {{}, {}, 0, nullptr},                 // the targets list alone gives nothing
      {{e1}, {}, 0, e1},                    // engaged
      {{}, {e2}, 0, e2},                    // in contact
      {{Gate(0)}, {}, 0, nullptr},          // never a gate
      {{e1}, {}, kAiCommittedHq, nullptr},  // committed
  };
  for (const Row& row : rows) {
    Rec(a) = AiUnitRecord{};
    Rec(a).flags = row.flags;
    a->m_contacts[kEngaged].Clear();
    a->m_contacts[kMelee].Clear();
    for (IBtlFocusableObj* o : row.engaged) a->m_contacts[kEngaged].Add(o, 0, true);
    for (IBtlFocusableObj* o : row.contacts) a->m_contacts[kMelee].Add(o, 0, true);
    auto units = List({a});
    auto targets = List({e1, e2});
    s->AssignTargets(units.get(), targets.get(), 1, 1, 0);
    EXPECT_EQ(row.expected, Rec(a).target);
    EXPECT_EQ(row.expected != nullptr ? 0 : 1, units->count());
    if (row.expected != nullptr) {
      EXPECT_EQ(10000, Rec(a).timer_ms);
    }
    EXPECT_EQ(2, targets->count());
  }
  a->m_contacts[kEngaged].Clear();
  a->m_contacts[kMelee].Clear();
}

// The waiting attacker falls back when 3 x group power < 5 x e + 1; a
// ranged-mode enemy counts ten times; a moving member counts no enemies.
TEST_F(BattleAiStrategies, WaitFallsBackWhenOutnumberedFiveToThree) {
  OpenCastleWithAi();
  CUnitFormation* a = MakeArmed(0, Field(128, 140));  // power 17: 3 x 17 = 51
  ASSERT_EQ(17, GetUnitPower(a));
  CUnitFormation* e1 = MakeArmed(16, Field(128, 140), 10);
  CUnitFormation* e2 = MakeArmed(17, Field(128, 140), 10);
  ASSERT_EQ(1, GetUnitPower(e1));
  auto* s = Strategy<CBtlAlgoOffenceWait>();
  struct Row {
    std::vector<CUnitFormation*> enemies;
    uint32_t ranged;  // enemies in ranged mode (bit per index)
    bool moving;
    bool back;
  };
  const Row rows[] = {
      {{e1}, 0, false, false},     // 51 < 6
      {{e1}, 1, false, false},     // 51 < 51 is false
      {{e1, e2}, 3, false, true},  // 51 < 101
      {{e1, e2}, 3, true, false},  // a moving member counts nobody near
  };
  for (const Row& row : rows) {
    Rec(a) = AiUnitRecord{};
    Rec(a).group_mask = 1;
    e1->m_flags &= ~kUnitRangedMode;
    e2->m_flags &= ~kUnitRangedMode;
    for (std::size_t i = 0; i < row.enemies.size(); ++i)
      if ((row.ranged >> i) & 1u) row.enemies[i]->m_flags |= kUnitRangedMode;
    a->m_flags = row.moving ? (a->m_flags | kUnitMoved) : (a->m_flags & ~kUnitMoved);
    auto units = List({a});
    auto enemies = std::make_unique<CKeyedList>(&driver_->node_pool());
    for (CUnitFormation* e : row.enemies) enemies->Add(e, 0, true);
    s->FallBackOutnumbered(units.get(), enemies.get());
    EXPECT_EQ(row.back ? static_cast<IBtlFocusableObj*>(Hq(0)) : nullptr, Rec(a).target) << row.ranged;
    EXPECT_EQ(row.back ? kAiSentHome : 0u, Rec(a).flags & kAiSentHome);
    if (row.back) {
      EXPECT_EQ(20000, Rec(a).timer_ms);
    }
    EXPECT_EQ(row.back ? 0 : 1, units->count());
  }
  a->m_flags &= ~kUnitMoved;
}

// The general-retreat decision only sets the flag: the sample battlefields
// always allow falling back, the local player's side never, and elsewhere
// only an outmatched side may.
TEST_F(BattleAiStrategies, CheckRetreatOnlySetsTheFlag) {
  OpenCastleWithAi();
  for (int32_t i = 0; i < 3; ++i) MakeArmed(i, Field(120 + i, 150));
  for (int32_t i = 0; i < 3; ++i) MakeArmed(16 + i, Field(120 + i, 100));
  BattleState& st = world_->state();
  auto* s = Strategy<CBtlAlgoOffenceConverged>();
  auto* wait = Strategy<CBtlAlgoOffenceWait>();
  struct Row {
    int32_t map;
    bool player;
    int32_t own_total, enemy_total;
    uint32_t committed;  // AI flags on the first own unit
    int32_t expected;
  };
  const Row rows[] = {
      {46, false, 100, 100000, 0, 0},   // the sample map: free to fall back
      {45, true, 100000, 100, 0, 0},    //
      {14, true, 100, 100000, 0, 1},    // the local player's side
      {14, false, 100, 1000, 0, 1},     // 2 x 100 < 1000, but the powers are even
      {14, false, 30000, 40000, 0, 1},  // 60000 < 40000 fails
  };
  const int32_t saved_map = st.m_map_no;
  for (const Row& row : rows) {
    st.m_map_no = row.map;
    st.m_total_strength[0] = row.own_total;
    st.m_total_strength[1] = row.enemy_total;
    st.m_local_sides = 1;
    st.m_commander_code = row.player ? 0 : -1;
    s->m_no_fall_back = 7;
    sunk_.clear();
    s->CheckRetreat(0);
    EXPECT_EQ(row.expected, s->m_no_fall_back) << row.map << " " << row.player << " " << row.own_total;
    EXPECT_TRUE(sunk_.empty());
    wait->m_no_fall_back = 7;
    wait->CheckRetreat(0);
    EXPECT_EQ(0, wait->m_no_fall_back) << "the waiting attacker always may";
  }
  // An outmatched side: its units weak, the enemy's strong.
  st.m_map_no = 14;
  st.m_commander_code = -1;
  for (int32_t i = 0; i < 3; ++i) world_->units().GetUnit(i)->m_troops = 10;
  struct Outmatched {
    int32_t own_total, enemy_total;
    uint32_t committed;
    int32_t expected;
  };
  for (const Outmatched& row :
       {Outmatched{100, 300, 0, 0}, Outmatched{100, 300, kAiCommittedHq, 1}, Outmatched{100, 500, kAiCommittedHq, 0},
        Outmatched{100, 500, kAiCommittedHq | kAiSentHome, 0}, Outmatched{100, 200, 0, 1}}) {
    st.m_total_strength[0] = row.own_total;
    st.m_total_strength[1] = row.enemy_total;
    driver_->unit_record(0).flags = row.committed;
    s->CheckRetreat(0);
    EXPECT_EQ(row.expected, s->m_no_fall_back) << row.own_total << " " << row.enemy_total << " " << row.committed;
  }
  driver_->unit_record(0).flags = 0;
  st.m_map_no = saved_map;
  EXPECT_TRUE(sunk_.empty());
}

// The objectives: the defence takes key points not held by the enemy with
// a weight on the front line, never a fort of its own on a record with flag
// 0x20, a record with flag 0x100 only with an archer listed; the offence
// those not held by itself and without 0x800, a fort of its own on a record
// with flag 0x20 as class 56 in list A only; the waiting attacker never a
// headquarters or gate, never a claimed point.
TEST_F(BattleAiStrategies, ObjectivesPerStrategyFamily) {
  OpenCastleWithAi();
  CUnitFormation* archer = MakeArmed(16, Field(120, 100));
  archer->m_unit_type = 2;
  CUnitFormation* foot = MakeArmed(17, Field(121, 100));
  foot->m_unit_type = 0;
  CBtlAlgoMapInfo* info = Info();
  auto* defence = Strategy<CBtlAlgoDefenceAllRound>();
  auto* offence = Strategy<CBtlAlgoOffenceAllRound>();
  auto* wait = Strategy<CBtlAlgoOffenceWait>();
  auto key_of = [&](const CKeyedList& list, int32_t k) {
    for (KeyedListNode* n = list.m_head.m_next; n != nullptr; n = n->m_next)
      if (n->m_ptr == info->LinkedObject(k)) return n->m_key;
    return -1;
  };
  for (int i = 0; i < kKeyPointCount; ++i) info->m_records[i].flags &= ~(kPointHeldBy0 | kPointHeldBy1 | kPointClaimed);
  // Line 3: records 4 (a fort of side 1, flag 0x20), 5 (a fort of side 1,
  // flag 0x100) and 6 (a point, flag 0x800).
  info->m_front[0] = info->m_front[1] = 3;
  info->m_wait_line = 3;
  ASSERT_EQ(kKindFort, info->LinkedObject(4)->GetKind());
  ASSERT_EQ(1, info->LinkedObject(4)->GetSide());
  ASSERT_EQ(kKindFort, info->LinkedObject(5)->GetKind());
  struct Row {
    CBtlAlgoCommon* s;
    int side;
    CUnitFormation* listed;
    uint32_t held4;                  // run-time flags of record 4
    int32_t class4, class5, class6;  // -1: not in list A
    bool in_b4;
  };
  const Row rows[] = {
      {defence, 0, foot, 0, 65, 65, 67, true},              // side 0 defends: every weighted point
      {defence, 0, foot, kPointHeldBy1, -1, 65, 67, true},  // held by the enemy
      {defence, 0, foot, kPointHeldBy0, 65, 65, 67, true},  // held by itself
      {defence, 1, foot, 0, -1, -1, 67, false},             // its own fort with 0x20; 0x100 without an archer
      {defence, 1, archer, 0, -1, 65, 67, false},           // an archer listed
      {offence, 0, foot, 0, 65, 65, -1, true},              // 0x800 never
      {offence, 0, foot, kPointHeldBy0, -1, 65, -1, true},  // held by itself
      {offence, 0, foot, kPointHeldBy1, 65, 65, -1, true},  // held by the enemy
      {offence, 1, foot, 0, 56, 65, -1, false},             // its own fort with 0x20: class 56, list A only
      {wait, 0, foot, 0, 65, 65, -1, true},
      {wait, 0, foot, kPointClaimed, -1, 65, -1, true},  // claimed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << typeid(*row.s).name() << " side " << row.side << " held " << row.held4);
    info->m_records[4].flags = (info->m_records[4].flags & ~kRunTimeBits) | row.held4;
    ListUnits(row.s, {row.listed});
    row.s->CollectObjectives(row.side);
    const int32_t k4 = key_of(*row.s->m_objectives_a, 4);
    EXPECT_EQ(row.class4, k4 < 0 ? -1 : k4 >> 16);
    EXPECT_EQ(row.class5, key_of(*row.s->m_objectives_a, 5) < 0 ? -1 : key_of(*row.s->m_objectives_a, 5) >> 16);
    EXPECT_EQ(row.class6, key_of(*row.s->m_objectives_a, 6) < 0 ? -1 : key_of(*row.s->m_objectives_a, 6) >> 16);
    if (k4 >= 0) {
      EXPECT_EQ(row.class4 == 56 ? 255 : 4, k4 & 0xFF);
    }
    EXPECT_EQ(row.in_b4 && k4 >= 0, key_of(*row.s->m_objectives_b, 4) >= 0);
    EXPECT_EQ(-1, key_of(*row.s->m_objectives_a, 0)) << "no weight on line 3";
    for (IBtlFocusableObj* o : Items(*row.s->m_objectives_a)) {
      if (row.s != wait) continue;
      EXPECT_NE(kKindHeadQuarters, o->GetKind());
      EXPECT_NE(kKindGate, o->GetKind());
    }
  }
  info->m_records[4].flags &= ~kRunTimeBits;
}

}  // namespace
}  // namespace battle::ai::test
