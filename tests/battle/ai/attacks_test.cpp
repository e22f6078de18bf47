// The AI's attack assignments: target choice (exclusive, unlimited, the
// type preference, ranks, side 1's pass-over), fort capture, headquarters
// assaults, falling back when outnumbered and the approach-point recall.
#include <gtest/gtest.h>

#include <cstdint>

#include "battle/ai/strategies/attacks.h"
#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "tests/battle/ai/attack_fixture.h"

namespace battle::ai::test {
namespace {

using BattleAiAttacks = AttackTest;

// Open ground between the siege camp and the castle (cell coordinates).
FieldPos Field(int32_t x, int32_t y) { return CellPosOf(x, y); }

TEST_F(BattleAiAttacks, ExclusiveGivesEachTargetOneUnitPerCall) {
  OpenCastleWithAi();
  CUnitFormation* a = MakeArmed(0, Field(126, 140));
  CUnitFormation* b = MakeArmed(1, Field(127, 140));
  CUnitFormation* e = MakeArmed(16, Field(126, 137));
  struct Row {
    int exclusive;
    bool b_served;
  };
  for (const Row& row : {Row{1, false}, Row{0, true}}) {
    Rec(a) = AiUnitRecord{};
    Rec(b) = AiUnitRecord{};
    auto units = List({a, b});
    auto targets = List({e});
    strategy_->AssignTargets(units.get(), targets.get(), row.exclusive, 0, 0);
    EXPECT_EQ(e, Rec(a).target) << row.exclusive;
    EXPECT_EQ(10000, Rec(a).timer_ms);
    EXPECT_EQ(row.b_served ? e : nullptr, Rec(b).target) << row.exclusive;
    EXPECT_EQ(row.b_served ? 0u : 1u << 1, MaskOf(*units)) << row.exclusive;
    EXPECT_EQ(1, targets->count()) << "the caller's list is not changed";
  }
}

TEST_F(BattleAiAttacks, UnlimitedIgnoresTheRange) {
  OpenCastleWithAi();
  CUnitFormation* a = MakeArmed(0, Field(126, 150));
  CUnitFormation* far = MakeArmed(16, Field(170, 146));
  a->m_sight_range = 1;  // reach 1536
  ASSERT_GE(GetRouteDistance(a->LeaderPos(), far->LeaderPos()), AiRangeValue(a) * 15360 / 10)
      << "the fixture's target must lie beyond the reach";
  for (int unlimited : {0, 1}) {
    Rec(a) = AiUnitRecord{};
    auto units = List({a});
    auto targets = List({far});
    strategy_->AssignTargets(units.get(), targets.get(), 1, unlimited, 0);
    EXPECT_EQ(unlimited != 0 ? far : nullptr, Rec(a).target) << unlimited;
  }
}

// The type preference: mode 0 avoids the type that beats the unit's own;
// nothing is avoided at AI level 0. Two equal candidates: the avoided one
// loses its free bit.
TEST_F(BattleAiAttacks, AvoidSetsByTypeAndLevel) {
  OpenCastleWithAi();
  struct Row {
    int32_t own_type;
    int32_t level;
    uint32_t avoided;
  };
  const Row rows[] = {
      {0, 2, 1u << 1}, {1, 2, 1u << 2}, {2, 2, 1u << 0}, {3, 2, 0}, {4, 2, 0}, {0, 0, 0}, {2, 1, 1u << 0},
  };
  CUnitFormation* a = MakeArmed(0, Field(126, 140));
  for (const Row& row : rows) {
    a->m_unit_type = row.own_type;
    EXPECT_EQ(row.avoided, AiAvoidedTypes(a, row.level)) << row.own_type << " " << row.level;
  }
  // Type 0 against a type 1 and a type 2 unit standing together.
  a->m_unit_type = 0;
  CUnitFormation* beats = MakeArmed(16, Field(126, 137));
  CUnitFormation* other = MakeArmed(17, Field(126, 137));
  beats->m_unit_type = 1;
  other->m_unit_type = 2;
  for (int32_t level : {2, 0}) {
    driver_->state_for_testing().level[0] = level;
    Rec(a) = AiUnitRecord{};
    auto units = List({a});
    // The working copy reverses the list: `other` is added first, so
    // `beats`, added last, wins a tie.
    auto targets = List({beats, other});
    strategy_->AssignTargets(units.get(), targets.get(), 0, 0, 0);
    EXPECT_EQ(level == 0 ? beats : other, Rec(a).target) << level;
  }
}

// Ranks: a broken unit from the engagement list 3, a headquarters 2, a gate
// (only the unit's own home) 1, anything else 0.
TEST_F(BattleAiAttacks, RanksOrderTheCandidates) {
  OpenCastleWithAi();
  CUnitFormation* a = MakeArmed(0, Field(128, 118));
  CUnitFormation* e = MakeArmed(16, Field(128, 117));
  CUnitFormation* broken = MakeArmed(17, Field(129, 117));
  CBtlObjDoor* gate = Gate(0);
  ASSERT_NE(nullptr, gate);
  IBtlFocusableObj* hq = Hq(1);
  struct Row {
    const char* name;
    bool home_gate;
    bool with_hq;
    bool engaged_broken;
    IBtlFocusableObj* want;
  };
  const Row rows[] = {
      {"unit only", false, false, false, e},        {"gate not home", false, false, false, e},
      {"gate home", true, false, false, gate},      {"headquarters", true, true, false, hq},
      {"broken engaged", true, true, true, broken},
  };
  for (const Row& row : rows) {
    Rec(a) = AiUnitRecord{};
    Rec(a).home = row.home_gate ? gate : nullptr;
    a->m_contacts[kEngaged].Clear();
    broken->m_flags &= ~kUnitBroken;
    if (row.engaged_broken) {
      broken->m_flags |= kUnitBroken;
      a->m_contacts[kEngaged].Add(broken, 0, true);
    }
    auto units = List({a});
    auto targets = row.with_hq ? List({e, gate, hq}) : List({e, gate});
    strategy_->AssignTargets(units.get(), targets.get(), 0, 1, 0);
    EXPECT_EQ(row.want, Rec(a).target) << row.name;
  }
  a->m_contacts[kEngaged].Clear();
}

// Side 1 with its front beyond line 0: a unit whose nearest key point is a
// standing gate is passed over. (Map 46 is a special AI map: its gate line
// is always open, so nearest key point 0 passes.)
TEST_F(BattleAiAttacks, SideOnePassOver) {
  OpenCastleWithAi();
  CBtlAlgoMapInfo* m = driver_->map_information();
  CUnitFormation* d = MakeArmed(16, Field(128, 125));
  CUnitFormation* e = MakeArmed(0, Field(128, 126));
  struct Row {
    int32_t front;
    int32_t nearest;
    int32_t gate_durability;
    bool served;
  };
  const Row rows[] = {
      {0, 0, 500, true},  // front 0: nothing passed over
      {1, 0, 500, true}, {1, 3, 500, true}, {1, 1, 500, false}, {1, 1, 0, true},
  };
  for (const Row& row : rows) {
    m->m_front[1] = row.front;
    d->m_reserved_a = row.nearest;
    static_cast<CBtlObjDoor*>(m->LinkedObject(1))->m_durability = row.gate_durability;
    Rec(d) = AiUnitRecord{};
    auto units = List({d});
    auto targets = List({e});
    strategy_->AssignTargets(units.get(), targets.get(), 1, 0, 1);
    EXPECT_EQ(row.served ? e : nullptr, Rec(d).target)
        << "front " << row.front << " nearest " << row.nearest << " gate " << row.gate_durability;
  }
}

TEST_F(BattleAiAttacks, CaptureFortsOneUnitPerFortNearestFirst) {
  OpenCastleWithAi();
  CBtlObjManager* objects = ObjManager();
  CBtlObjFort* fort = nullptr;
  for (CBtlObjFort* f : objects->forts)
    if (f != nullptr && fort == nullptr) fort = f;
  ASSERT_NE(nullptr, fort);
  const FieldPos at = fort->m_centerPos;
  CUnitFormation* near = MakeArmed(0, {at.x + 3 * 51200, at.y});
  CUnitFormation* farther = MakeArmed(1, {at.x + 6 * 51200, at.y});
  const int32_t dn = GetRouteDistance(near->LeaderPos(), at);
  const int32_t df = GetRouteDistance(farther->LeaderPos(), at);
  auto units = List({farther, near});
  auto forts = List({fort});
  strategy_->CaptureForts(0, units.get(), forts.get(), 1);
  // With equal distances the pair added last (the later unit) comes first.
  CUnitFormation* winner = dn < df ? near : (dn > df ? farther : near);
  CUnitFormation* loser = winner == near ? farther : near;
  EXPECT_EQ(fort, Rec(winner).target);
  EXPECT_EQ(30000, Rec(winner).timer_ms);
  EXPECT_EQ(nullptr, Rec(loser).target);
  EXPECT_EQ(0, forts->count());
  EXPECT_EQ(1u << loser->m_slot, MaskOf(*units));
}

TEST_F(BattleAiAttacks, CaptureFortsOutOfReachNeedsAnyDistance) {
  OpenCastleWithAi();
  CBtlObjFort* fort = nullptr;
  for (CBtlObjFort* f : ObjManager()->forts)
    if (f != nullptr && fort == nullptr) fort = f;
  ASSERT_NE(nullptr, fort);
  // A unit whose reach (range value x 1536) falls short of the route
  // distance: range value 1 gives 1536.
  CUnitFormation* u = MakeArmed(0, Field(128, 150));
  u->m_sight_range = 1;
  const int32_t d = GetRouteDistance(u->LeaderPos(), fort->m_centerPos);
  ASSERT_GE(d, 1536);
  for (int any : {0, 1}) {
    Rec(u) = AiUnitRecord{};
    auto units = List({u});
    auto forts = List({fort});
    strategy_->CaptureForts(0, units.get(), forts.get(), any);
    EXPECT_EQ(any != 0 ? fort : nullptr, Rec(u).target) << any;
  }
}

TEST_F(BattleAiAttacks, AssaultHeadquartersTutorialAndTakenMembers) {
  OpenCastleWithAi();
  CUnitFormation* a = MakeArmed(16, Field(128, 120));
  CUnitFormation* b = MakeArmed(17, Field(129, 120));
  a->m_reserved_a = b->m_reserved_a = 9;
  IBtlFocusableObj* enemy_hq = Hq(0);
  struct Row {
    int32_t tutorial;
    int32_t mode;
    bool sent;
  };
  for (const Row& row : {Row{1, 5, false}, Row{1, 1, true}, Row{0, 5, true}}) {
    world_->state().m_tutorial = row.tutorial;
    world_->state().m_battle_mode = row.mode;
    Rec(a) = AiUnitRecord{};
    Rec(b) = AiUnitRecord{};
    Rec(a).group_mask = Rec(b).group_mask = 0x30000;
    // A member that already has a target is taken too.
    Rec(b).target = Gate(0);
    auto units = List({a, b});
    strategy_->AssaultHeadquarters(1, units.get(), enemy_hq, 1);
    EXPECT_EQ(row.sent ? enemy_hq : nullptr, Rec(a).target) << row.tutorial << " " << row.mode;
    EXPECT_EQ(row.sent ? enemy_hq : Gate(0), Rec(b).target) << row.tutorial << " " << row.mode;
    EXPECT_EQ(row.sent ? 0u : 0x30000u, MaskOf(*units));
  }
  world_->state().m_tutorial = 0;
  world_->state().m_battle_mode = 5;
}

// An enemy near two members, or near one and touching another, counts once:
// two enemies of power 17 against a lone unit of power 11 (33 > 34 is
// false) keep it; a third enemy tips it.
TEST_F(BattleAiAttacks, FallBackCountsEachEnemyOnce) {
  OpenCastleWithAi();
  CUnitFormation* a = MakeArmed(0, Field(128, 140), 650);
  CUnitFormation* b = MakeArmed(1, Field(128, 140), 10);
  Rec(a).group_mask = Rec(b).group_mask = 0x3;
  const int32_t group = GetUnitPower(a) + GetUnitPower(b);
  ASSERT_EQ(12, group);  // 36 against 34 holds; counted three times e1 would tip it
  CUnitFormation* e1 = MakeArmed(16, Field(128, 140));
  CUnitFormation* e2 = MakeArmed(17, Field(128, 140));
  ASSERT_EQ(0, GetRouteDistance(a->LeaderPos(), e1->LeaderPos()));
  ASSERT_EQ(17, GetUnitPower(e1));
  // e1 near both members and in both contact lists; e2 near both.
  a->m_contacts[kMelee].Add(e1, 0, true);
  b->m_contacts[kMelee].Add(e1, 0, true);
  auto enemies = List({e1, e2});
  auto units = List({a, b});
  strategy_->FallBackOutnumbered(units.get(), enemies.get());
  EXPECT_EQ(nullptr, Rec(a).target);
  EXPECT_EQ(0x3u, MaskOf(*units));
  // A third enemy: 51 against the same group.
  Rec(a) = AiUnitRecord{};
  Rec(b) = AiUnitRecord{};
  Rec(a).group_mask = Rec(b).group_mask = 0x3;
  CUnitFormation* e3 = MakeArmed(18, Field(128, 140));
  auto more = List({e1, e2, e3});
  auto again = List({a, b});
  strategy_->FallBackOutnumbered(again.get(), more.get());
  EXPECT_EQ(Hq(0), Rec(a).target);
  EXPECT_EQ(10000, Rec(a).timer_ms);
  EXPECT_EQ(0u, MaskOf(*again));
  EXPECT_EQ(Rec(a).target, Rec(b).target);
  a->m_contacts[kMelee].Clear();
  b->m_contacts[kMelee].Clear();
}

TEST_F(BattleAiAttacks, RecallFromApproachPointsByOccupancy) {
  OpenCastleWithAi();
  CUnitFormation* u = MakeArmed(16, Field(128, 125));
  CUnitFormation* e = MakeArmed(0, Field(140, 140));
  BtlTerrainCell* cell = u->GetLeaderCell();
  for (bool occupied : {false, true}) {
    Rec(u) = AiUnitRecord{};
    Rec(u).flags = 0x04;
    cell->m_marks->words[0] &= ~(1u << e->m_slot);
    if (occupied) MarkUnitInCell(cell, 0, e);
    EXPECT_EQ(occupied, AiLeaderCellOccupied(u));
    auto units = List({u});
    strategy_->RecallFromApproachPoints(units.get());
    EXPECT_EQ(occupied ? static_cast<IBtlFocusableObj*>(Hq(1)) : nullptr, Rec(u).target) << occupied;
    EXPECT_EQ(occupied ? 0x04u : 0u, Rec(u).flags) << occupied;
    EXPECT_EQ(occupied ? 0 : 1, units->count());
  }
  cell->m_marks->words[0] = 0;
}

// Map 14 with its sample records: a side-1 unit of type 0 or 2 whose home
// is the standing main gate is sent to the approach point nearest to it, by
// the main gate, and leaves the list; other types, other gates, a main gate
// below 100 and a fallen main gate leave the unit in the list.
TEST_F(BattleAiAttacks, ManMarkedGatesOnMapFourteensMainGate) {
  OpenKeepWithAi();
  CBtlAlgoMapInfo* m = driver_->map_information();
  ASSERT_EQ(1, m->m_has_marked_gate);
  ASSERT_EQ(1, Gate(1)->m_isMainGate);
  ASSERT_EQ(0, Gate(0)->m_isMainGate);
  ASSERT_GT(m->m_approach_count, 0);
  CUnitFormation* u = MakeArmed(16, Field(127, 110));  // inside the walls, behind the main gate
  u->m_range = 18432;  // the approach radius: the points' nearest enemy (0) lies within it
  struct Row {
    const char* name;
    int32_t type;
    int gate;  // the unit's home
    int32_t durability;
    int32_t fallen;
    bool manned;
  };
  const Row rows[] = {
      {"type 0 at the standing main gate", 0, 1, 2400, 0, true},
      {"type 2 at the main gate at 100", 2, 1, 100, 0, true},
      {"type 1", 1, 1, 2400, 0, false},
      {"the side gate", 0, 0, 2400, 0, false},
      {"main gate at 99", 0, 1, 99, 0, false},
      {"main gate fallen", 0, 1, 2400, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    u->m_unit_type = row.type;
    Gate(1)->m_durability = row.durability;
    Gate(0)->m_durability = 2400;
    m->m_marked_gate_fallen = row.fallen;
    Rec(u) = AiUnitRecord{};
    Rec(u).home = Gate(row.gate);
    auto units = List({u});
    strategy_->ManMarkedGates(units.get());
    EXPECT_EQ(row.manned ? 0u : 1u << 16, MaskOf(*units));
    if (!row.manned) {
      EXPECT_EQ(nullptr, Rec(u).target);
      continue;
    }
    ASSERT_NE(nullptr, Rec(u).target);
    EXPECT_NE(0u, Rec(u).flags & kAiApproachPoint);
    int32_t n = 0;
    while (n < m->m_approach_count && Rec(u).target != &m->m_approach_points[n]) ++n;
    ASSERT_LT(n, m->m_approach_count) << "the target is an approach point";
    EXPECT_EQ(2, m->m_approach[n].m_point) << "the main gate's record";
  }
  m->m_marked_gate_fallen = 0;
}

}  // namespace
}  // namespace battle::ai::test
