// The map information's tenth-tick update: point owners, fronts, approach
// distances, spotted counts, the weakest gate and the nearest key points.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "battle/field/terrain_grid.h"
#include "tests/battle/ai/map_info_fixture.h"
#include "tests/battle/support/unit_data.h"

namespace battle::ai::test {
namespace {

// The approach rule in 64 bits: halvings while a component is 32767 or
// more, exact floor square root, shifted back.
int64_t ReferenceDistance(FieldPos a, FieldPos b) {
  int64_t dx = std::llabs(static_cast<int64_t>(a.x) - b.x);
  int64_t dy = std::llabs(static_cast<int64_t>(a.y) - b.y);
  int h = 0;
  while (dx >= 32767 || dy >= 32767) {
    dx >>= 1;
    dy >>= 1;
    ++h;
  }
  const int64_t sum = dx * dx + dy * dy;
  int64_t root = static_cast<int64_t>(std::sqrt(static_cast<long double>(sum)));
  while (root * root > sum) --root;
  while ((root + 1) * (root + 1) <= sum) ++root;
  return root << h;
}

TEST_F(BattleAiMapInfo, PointOwnersFollowTheUnitsObjectsAndGates) {
  OpenCastle();
  const FieldPos point = info_->LinkedObject(3)->GetPosition(nullptr);
  CUnitFormation* a = Make(0, point);
  ClearRunTimeBits();
  info_->UpdatePointOwners();
  EXPECT_EQ(kPointHeldBy0, F(3) & (kPointHeldBy0 | kPointHeldBy1));
  // Units of both sides near the point: side 1 is looked at last and holds it.
  Make(16, point);
  info_->UpdatePointOwners();
  EXPECT_EQ(kPointHeldBy1, F(3) & (kPointHeldBy0 | kPointHeldBy1));
  // Side 0 alone again takes it back.
  world_->units().GetUnit(16)->PlaceAt(Hq(1)->m_centerPos, {32768, 0});
  info_->UpdatePointOwners();
  EXPECT_EQ(kPointHeldBy0, F(3) & (kPointHeldBy0 | kPointHeldBy1));

  // The range: route distance strictly below 409600, so 6 region steps
  // (368640) count and 7 (430080) do not.
  FieldPos at6{}, at7{};
  bool found6 = false, found7 = false;
  for (int32_t x = 64; x < 192 && !(found6 && found7); ++x) {
    for (int32_t y = 64; y < 192; ++y) {
      const FieldPos p{x * 51200 + 25600, y * 51200 + 25600};
      if ((Cell(x, y)->m_flags & CELLF_IMPASSABLE) != 0) continue;
      const int steps = GetRouteSteps(p, point);
      if (steps == 6 && !found6) at6 = p, found6 = true;
      if (steps == 7 && !found7) at7 = p, found7 = true;
    }
  }
  ASSERT_TRUE(found6 && found7) << "the castle map has regions 6 and 7 steps from the point";
  int checked = 0;
  for (const auto& [at, counts] : {std::pair{at6, true}, std::pair{at7, false}}) {
    a->GetLeader()->m_current = at;  // the leader's own position is what counts
    const int steps = GetRouteSteps(a->LeaderPos(), point);
    ++checked;
    ClearRunTimeBits();
    info_->UpdatePointOwners();
    EXPECT_EQ(counts, (F(3) & kPointHeldBy0) != 0) << "steps " << steps;
  }
  EXPECT_EQ(2, checked);
}

TEST_F(BattleAiMapInfo, HeadquartersAndGateThreatsAreRecomputedEachUpdate) {
  OpenCastle();
  CUnitFormation* attacker = Make(0, Hq(0)->m_centerPos);
  ClearRunTimeBits();
  info_->UpdatePointOwners();
  EXPECT_EQ(kPointHeldBy1, F(0) & kRunTimeBits);  // the keep is side 1's
  EXPECT_EQ(kPointHeldBy0, F(9) & kRunTimeBits);
  EXPECT_EQ(kPointHeldBy1, F(1) & kRunTimeBits);  // the gates are side 1's

  Hq(1)->m_attacked = 1;
  Gate(0)->m_attacked = 1;
  info_->UpdatePointOwners();
  EXPECT_NE(0u, F(0) & kPointThreatened);
  EXPECT_NE(0u, F(1) & kPointThreatened);
  Hq(1)->m_attacked = 0;
  Gate(0)->m_attacked = 0;
  info_->UpdatePointOwners();
  EXPECT_EQ(0u, F(0) & kPointThreatened);
  EXPECT_EQ(0u, F(1) & kPointThreatened);

  // An enemy engaged with them threatens them only while it is spotted.
  attacker->m_contacts[kEngaged].Add(Hq(1), 0, false);
  attacker->m_contacts[kEngaged].Add(Gate(2), 0, false);
  info_->UpdatePointOwners();
  EXPECT_EQ(0u, F(0) & kPointThreatened);
  EXPECT_EQ(0u, F(2) & kPointThreatened);
  attacker->m_flags |= kUnitSpotted;
  info_->UpdatePointOwners();
  EXPECT_NE(0u, F(0) & kPointThreatened);
  EXPECT_NE(0u, F(2) & kPointThreatened);

  // Forts: the holder's bit; neutral clears both.
  CBtlObjFort* outpost = static_cast<CBtlObjFort*>(info_->LinkedObject(4));
  outpost->m_side = 0;
  info_->UpdatePointOwners();
  EXPECT_EQ(kPointHeldBy0, F(4) & kRunTimeBits);
  outpost->m_side = 2;
  info_->UpdatePointOwners();
  EXPECT_EQ(0u, F(4) & kRunTimeBits);

  // A fallen marked gate passes to the other side and is remembered.
  Gate(0)->m_isMainGate = 1;
  Gate(0)->m_durability = 0;
  F(1) |= kPointThreatened;
  info_->UpdatePointOwners();
  EXPECT_EQ(kPointHeldBy0 | kPointThreatened, F(1) & kRunTimeBits);  // a fallen gate's threat is left as it was
  EXPECT_EQ(1, info_->m_marked_gate_fallen);
  Gate(0)->m_durability = 900;
  info_->UpdatePointOwners();
  EXPECT_EQ(1, info_->m_marked_gate_fallen);
  EXPECT_EQ(0u, F(1) & kPointThreatened);
}

TEST_F(BattleAiMapInfo, FrontLines) {
  OpenCastle();
  // Lines: 0 {keep, inner fort}, 1 {gates}, 2 {point, stored 0x10},
  // 3 {outposts, point with 0x800}, 4 {siege camp}; gate line 1.
  struct Case {
    const char* name;
    int32_t strategy0, strategy1;
    std::vector<std::pair<int, uint32_t>> bits;
    int32_t front0, front1;
  };
  const Case cases[] = {
      {"nothing held", 6, 0, {}, 4, 4},
      {"camp held", 6, 0, {{9, kPointHeldBy0}}, 3, 3},
      {"outpost held", 6, 0, {{9, kPointHeldBy0}, {4, kPointHeldBy0}}, 2, 2},
      {"0x800 point left out of side 0's scan", 6, 0, {{9, kPointHeldBy0}, {6, kPointHeldBy0}}, 3, 2},
      {"0x10 point does not stop side 1", 6, 0, {{3, kPointHeldBy0}}, 4, 4},
      {"besieged stops at the gate line", 6, 3, {}, 4, 1},
      {"last stand too", 6, 5, {}, 4, 1},
      {"a threatened gate lowers the limit", 6, 0, {{1, kPointThreatened}}, 4, 1},
      {"a threatened keep lowers it further", 6, 0, {{0, kPointThreatened}}, 4, 0},
      {"offence adds one", 6, 7, {{9, kPointHeldBy0}, {4, kPointHeldBy0}}, 2, 3},
      {"capped at the last line", 6, 8, {}, 4, 4},
  };
  for (const Case& c : cases) {
    ClearRunTimeBits();
    for (const auto& [i, bits] : c.bits) F(i) |= bits;
    const int32_t strategy[2] = {c.strategy0, c.strategy1};
    info_->UpdateFrontLines(strategy);
    EXPECT_EQ(c.front0, info_->m_front[0]) << c.name;
    EXPECT_EQ(c.front1, info_->m_front[1]) << c.name;
    EXPECT_EQ(2, info_->m_wait_line) << c.name << ": only strategy 9 moves the wait line";
  }
  // A threatened member of lines 1 and 2 raises a besieged limit to 3; the
  // last threatened member in record order decides.
  info_->m_records[2].line_weight[2] = 1;
  const int32_t besieged[2] = {6, 3};
  ClearRunTimeBits();
  F(2) |= kPointThreatened;
  info_->UpdateFrontLines(besieged);
  EXPECT_EQ(2, info_->m_front[1]);
  F(1) |= kPointThreatened;
  info_->UpdateFrontLines(besieged);
  EXPECT_EQ(2, info_->m_front[1]);
  info_->m_records[1].line_weight[2] = 1;
  info_->m_records[2].line_weight[2] = 0;
  info_->UpdateFrontLines(besieged);
  EXPECT_EQ(1, info_->m_front[1]);  // record 2 (line 1 only) comes last: limit 2
  info_->m_records[1].line_weight[2] = 0;
}

TEST_F(BattleAiMapInfo, TheWaitingAttackerWalksTheWaitLine) {
  OpenCastle();
  const int32_t waiting[2] = {9, 0};
  struct Step {
    const char* name;
    std::vector<std::pair<int, uint32_t>> bits;
    int32_t wait_line, front0;
  };
  const Step steps[] = {
      {"line 2 not settled: stays", {}, 2, 4},
      {"line 2 claimed: settled", {{3, kPointClaimed}}, 3, 4},
      {"camp held: no front line above the wait line", {{3, kPointClaimed}, {9, kPointHeldBy0}}, 3, 4},
      {"line 3 settled too: the walk goes on down to line 2",
       {{3, kPointClaimed}, {4, kPointClaimed}, {5, kPointClaimed}},
       3,
       4},
      {"line 3 settled, line 2 not", {{4, kPointClaimed}, {5, kPointClaimed}}, 2, 4},
      {"0x800 settles as claimed does", {{3, kPointNotInSide0Scan}}, 3, 4},
  };
  for (const Step& s : steps) {
    ClearRunTimeBits();
    for (const auto& [i, bits] : s.bits) F(i) |= bits;
    info_->UpdateFrontLines(waiting);
    EXPECT_EQ(s.wait_line, info_->m_wait_line) << s.name;
    EXPECT_EQ(s.front0, info_->m_front[0]) << s.name;
  }
  F(3) &= ~kPointNotInSide0Scan;
  // With the wait line at 2 the front scan covers lines 4 and 3.
  ClearRunTimeBits();
  info_->m_wait_line = 2;
  F(9) |= kPointHeldBy0;
  info_->UpdateFrontLines(waiting);
  EXPECT_EQ(3, info_->m_front[0]);
}

TEST_F(BattleAiMapInfo, ApproachDistancesMatchA64BitReference) {
  OpenCastle();
  const int32_t capacity = info_->approach_capacity();
  ASSERT_EQ(9, capacity);
  std::vector<CUnitFormation*> units;
  const FieldPos camp = Hq(0)->m_centerPos;
  for (int slot = 0; slot < 4; ++slot) units.push_back(Make(slot, {camp.x + slot * 60000, camp.y}));
  CUnitFormation* defender = Make(16, Hq(1)->m_centerPos);
  info_->m_approach_count = capacity;
  info_->UpdateApproachDistances();
  for (int n = 0; n < capacity; ++n) EXPECT_EQ(0x7FFFFFFF, info_->m_approach[n].m_nearest) << "none spotted";

  units[1]->m_flags |= kUnitSpotted;
  units[3]->m_flags |= kUnitSpotted;
  defender->m_flags |= kUnitSpotted;  // side 1: not counted
  std::mt19937 rng(20261212);
  std::uniform_int_distribution<int32_t> coord(-(1 << 30), 1 << 30);
  std::uniform_int_distribution<int32_t> near(-40000, 40000);
  for (int round = 0; round < 200; ++round) {
    for (int n = 0; n < capacity; ++n) {
      FieldPos p{coord(rng), coord(rng)};
      if (round % 4 == 0) p = {units[1]->LeaderPos().x + near(rng), units[1]->LeaderPos().y + near(rng)};
      info_->m_approach_points[n].m_pos = p;
    }
    info_->UpdateApproachDistances();
    for (int n = 0; n < capacity; ++n) {
      const FieldPos p = info_->m_approach_points[n].m_pos;
      int64_t best = INT32_MAX;
      for (int k : {1, 3}) best = std::min(best, ReferenceDistance(p, units[k]->GetPosition(nullptr)));
      ASSERT_EQ(best, info_->m_approach[n].m_nearest) << "round " << round << " entry " << n;
    }
  }
  EXPECT_EQ(info_->m_objects->count() + info_->m_points->count(), ai_pool_.CountInUse())
      << "the scratch list went back";
}

TEST_F(BattleAiMapInfo, SpottedCountsKeepThePreviousUpdate) {
  OpenCastle();
  CUnitFormation* a = Make(0, Hq(0)->m_centerPos);
  CUnitFormation* b = Make(1, Hq(0)->m_centerPos);
  CUnitFormation* c = Make(16, Hq(1)->m_centerPos);
  a->m_flags |= kUnitSpotted;
  b->m_flags |= kUnitSpotted;
  c->m_flags |= kUnitSpotted;
  info_->CountSpottedUnits();
  EXPECT_EQ(2, info_->m_units_spotted[0]);
  EXPECT_EQ(1, info_->m_units_spotted[1]);
  EXPECT_EQ(0, info_->m_prev_units_spotted[0]);
  b->m_flags &= ~kUnitSpotted;
  c->m_flags &= ~kUnitSpotted;
  info_->CountSpottedUnits();
  EXPECT_EQ(1, info_->m_units_spotted[0]);
  EXPECT_EQ(0, info_->m_units_spotted[1]);
  EXPECT_EQ(2, info_->m_prev_units_spotted[0]);
  EXPECT_EQ(1, info_->m_prev_units_spotted[1]);
}

TEST_F(BattleAiMapInfo, WeakestGateAndItsHold) {
  Block record9{};
  record9[1] = KeyPoint(128, 112, {{1, 1}}, {});  // south gate
  record9[9] = KeyPoint(128, 66, {{1, 1}}, {});   // north gate, held by record 9
  Block no_gate{};
  no_gate[1] = KeyPoint(110, 96, {{1, 1}}, {});  // a fort on line 1
  no_gate[2] = KeyPoint(128, 112, {{2, 1}}, {});
  OpenCastle({{KeyPointRecordIndex(10), record9}, {KeyPointRecordIndex(11), no_gate}});
  CUnitFormation* ram = Make(0, Hq(0)->m_centerPos);
  CUnitFormation* bystander = Make(16, Hq(1)->m_centerPos);
  ram->m_contacts[kEngaged].Add(Gate(2), 0, false);        // the west gate
  bystander->m_contacts[kEngaged].Add(Gate(2), 0, false);  // side 1: not counted
  const int32_t S = ram->ComputeGateDamage();
  ASSERT_GT(S, 0);
  struct Case {
    const char* name;
    int32_t p157, south, west, weakest, rating;
  };
  const Case cases[] = {
      {"a tie goes to the later record (the west gate)", 2000, 500, 500, 500, std::max(10 * S, 50)},
      {"the south gate, nobody at it: R = 50", 2000, 400, 500, 400, 50},
      {"below 50", 2000, 20, 500, 20, 50},
      {"P157 = 0 divides by 1", 0, 900, 300, 300, 20000 * S},
      {"P157 = 1", 1, 900, 300, 300, 20000 * S},
      {"P157 = 4000", 4000, 900, 300, 300, std::max(5 * S, 50)},
  };
  for (const Case& c : cases) {
    battle::test::SetTuningValue(157, c.p157);
    Gate(0)->m_durability = c.south;
    Gate(2)->m_durability = c.west;
    info_->RateWeakestGate();
    EXPECT_EQ(c.weakest, info_->m_weakest_gate_durability) << c.name;
    const int64_t held = std::min<int64_t>(c.weakest, c.rating);
    EXPECT_EQ(held * 100 / c.rating, info_->m_gate_hold_percent) << c.name;
    EXPECT_GE(info_->m_gate_hold_percent, 0);
    EXPECT_LE(info_->m_gate_hold_percent, 100);
  }
  battle::test::SetTuningValue(157, 2000);

  CBtlAlgoMapInfo* nine = Load(10);
  Gate(0)->m_durability = 700;
  Gate(1)->m_durability = 10;
  nine->RateWeakestGate();
  EXPECT_EQ(700, nine->m_weakest_gate_durability) << "record 9's gate is ignored";

  CBtlAlgoMapInfo* none = Load(11);
  none->m_gate_hold_percent = 55;
  none->RateWeakestGate();
  EXPECT_EQ(0x7FFFFFFF, none->m_weakest_gate_durability);
  EXPECT_EQ(0, none->m_gate_hold_percent);
}

TEST_F(BattleAiMapInfo, NearestKeyPoints) {
  OpenCastle();
  auto key_cell = [&](int i) { return world_->grid().GetCellAtPos(info_->LinkedObject(i)->GetPosition(nullptr)); };
  for (KeyedListNode* n = info_->m_points->m_head.m_next; n != nullptr; n = n->m_next) {
    key_cell(n->m_key)->m_flags &= ~(CELLF_EXPOSED | CELLF_RESTRICTED | CELLF_GATE);
  }
  const FieldPos field{150 * 51200, 170 * 51200};
  CUnitFormation* a = Make(0, field);
  CUnitFormation* b = Make(16, field);
  CUnitFormation* gone = Make(1, field);
  gone->m_orders.Top().type = kOrderWithdrawing;
  BtlTerrainCell* here = world_->grid().GetCellAtPos(a->LeaderPos());
  here->m_flags &= ~CELLF_RESTRICTED;

  // Nothing qualifies: the side's headquarters.
  info_->AssignNearestPoints();
  EXPECT_EQ(9, a->m_reserved_a);
  EXPECT_EQ(Hq(0), table_.nearest[0]);
  EXPECT_EQ(0, b->m_reserved_a);
  EXPECT_EQ(Hq(1), table_.nearest[16]);
  EXPECT_EQ(255, gone->m_reserved_a);
  EXPECT_EQ(nullptr, table_.nearest[1]);

  // The nearer of two qualifying key points by route distance.
  key_cell(3)->m_flags |= CELLF_EXPOSED;
  key_cell(5)->m_flags |= CELLF_RESTRICTED;
  const int32_t d3 = GetRouteDistance(a->LeaderPos(), info_->LinkedObject(3)->GetPosition(nullptr));
  const int32_t d5 = GetRouteDistance(a->LeaderPos(), info_->LinkedObject(5)->GetPosition(nullptr));
  ASSERT_NE(d3, d5);
  info_->AssignNearestPoints();
  EXPECT_EQ(d3 < d5 ? 3 : 5, a->m_reserved_a);
  EXPECT_EQ(info_->LinkedObject(a->m_reserved_a), table_.nearest[0]);

  // A unit in a restricted cell wants a gate cell too.
  here->m_flags |= CELLF_RESTRICTED;
  const int want = d3 < d5 ? 5 : 3;
  key_cell(want)->m_flags |= CELLF_GATE;
  info_->AssignNearestPoints();
  EXPECT_EQ(want, a->m_reserved_a);
  here->m_flags &= ~CELLF_RESTRICTED;

  // A tie goes to the first in list order (the higher index): move the
  // stand-in point of record 6 onto record 3's.
  key_cell(5)->m_flags &= ~(CELLF_RESTRICTED | CELLF_GATE);
  key_cell(3)->m_flags &= ~CELLF_GATE;
  info_->m_point_objs[6].m_pos = info_->m_point_objs[3].m_pos;
  info_->AssignNearestPoints();
  EXPECT_EQ(6, a->m_reserved_a);
  EXPECT_EQ(&info_->m_point_objs[6], table_.nearest[0]);

  // A fighting unit without an order target claims its key point.
  ASSERT_EQ(0u, info_->m_records[6].flags & kPointClaimed);
  a->m_contacts[kMelee].Add(b, 0, false);
  a->m_orders.Top().target = b;
  info_->AssignNearestPoints();
  EXPECT_EQ(0u, info_->m_records[6].flags & kPointClaimed) << "its order has a target";
  a->m_orders.Top().target = nullptr;
  info_->AssignNearestPoints();
  EXPECT_NE(0u, info_->m_records[6].flags & kPointClaimed);
}

TEST_F(BattleAiMapInfo, ResetPointFlagsKeepsTheThreat) {
  OpenCastle();
  for (int i = 0; i < kKeyPointCount; ++i) F(i) |= kRunTimeBits;
  info_->ResetPointFlags();
  const uint32_t stored[kKeyPointCount] = {0x1, 0xC0, 0x40, 0x10, 0x20, 0x100, 0x800, 0, 0x200, 0x1000};
  for (int i = 0; i < kKeyPointCount; ++i) EXPECT_EQ(stored[i] | kPointThreatened, F(i)) << "record " << i;
}

TEST_F(BattleAiMapInfo, UpdateRunsThePassesInOrder) {
  OpenCastle();
  // A fort taken by side 0 moves side 0's front in the same update (owners
  // come before fronts), and the counts and nearest points follow.
  CUnitFormation* a = Make(0, Hq(0)->m_centerPos);
  a->m_flags |= kUnitSpotted;
  static_cast<CBtlObjFort*>(info_->LinkedObject(4))->m_side = 0;
  static_cast<CBtlObjFort*>(info_->LinkedObject(5))->m_side = 0;
  const int32_t strategy[2] = {6, 0};
  info_->Update(strategy);
  // Camp and outposts held by side 0: the front is line 2 unless the unit
  // also holds the point there.
  EXPECT_EQ((F(3) & kPointHeldBy0) != 0 ? 1 : 2, info_->m_front[0]);
  EXPECT_EQ(1, info_->m_units_spotted[0]);
  EXPECT_NE(255, a->m_reserved_a);
  EXPECT_EQ(1, table_.writes);
}

}  // namespace
}  // namespace battle::ai::test
