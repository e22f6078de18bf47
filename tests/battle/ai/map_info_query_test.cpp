// The map information's queries: routes, clear routes, the gate line, home
// power and where a unit on an AI route heads next.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/field/path_search.h"
#include "battle/field/terrain_grid.h"
#include "data/gamedata/seeded_random.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_allocator.h"
#include "tests/battle/ai/map_info_fixture.h"

namespace battle::ai::test {
namespace {

constexpr int32_t kMarkedMap = 4;
constexpr int32_t kTenMap = 3;  // one route through all ten records

TEST_F(BattleAiMapInfo, GetRouteSkipsMarkedGateRoutesWithWrapAround) {
  Block b{};
  b[0] = KeyPoint(128, 78, {{0, 1}}, {{1, 1}, {2, 1}, {3, 1}});
  b[1] = KeyPoint(128, 112, {{1, 1}}, {{1, 2}, {3, 2}});  // south gate (marked)
  b[2] = KeyPoint(100, 88, {{1, 1}}, {{2, 2}}, 0, 2);
  b[9] = KeyPoint(128, 162, {{2, 1}}, {{1, 3}, {2, 3}, {3, 3}});
  OpenBattle(46, {{KeyPointRecordIndex(kMarkedMap), b}, {28, CastleBlock()}});
  Gate(0)->m_isMainGate = 1;
  CBtlAlgoMapInfo* info = Load(kMarkedMap);
  ASSERT_EQ(1, info->m_has_marked_gate);
  for (int side = 0; side < 2; ++side) {
    BtlAlgoRoute* open = &info->m_routes[side][1];
    EXPECT_EQ(open, info->GetRoute(side, 0));
    EXPECT_EQ(open, info->GetRoute(side, 1));
    EXPECT_EQ(open, info->GetRoute(side, 2)) << "2, then wrapping to 0, then 1";
  }
  // Every route marked: the requested one.
  for (int side = 0; side < 2; ++side) info->m_routes[side][1].m_marked_gate = 1;
  EXPECT_EQ(&info->m_routes[0][2], info->GetRoute(0, 2));
  EXPECT_EQ(&info->m_routes[1][0], info->GetRoute(1, 0));
  // Indexes outside the table and sides other than 0 and 1 have no route.
  EXPECT_EQ(nullptr, info->GetRoute(0, 8));
  EXPECT_EQ(nullptr, info->GetRoute(0, -1));
  EXPECT_EQ(nullptr, info->GetRoute(2, 0));

  // Without a marked gate the index is taken as it is.
  Gate(0)->m_isMainGate = 0;
  CBtlAlgoMapInfo* castle = Load(46);
  ASSERT_EQ(0, castle->m_has_marked_gate);
  castle->m_routes[0][0].m_marked_gate = 1;
  EXPECT_EQ(&castle->m_routes[0][0], castle->GetRoute(0, 0));
  EXPECT_EQ(&castle->m_routes[0][1], castle->GetRoute(0, 1)) << "an empty route is still returned";

  // ChooseRoute draws among the routes with the side's strength total.
  for (int32_t strength : {0, 1, 77, 5000, 123456}) {
    world_->state().m_total_strength[1] = strength;
    const int32_t r = SeededRandom(castle->m_route_count - 1, strength, 0, 0, 0);
    EXPECT_EQ(&castle->m_routes[1][r], castle->ChooseRoute(1)) << strength;
  }
}

TEST_F(BattleAiMapInfo, FindClearRouteLooksAtPositionsTwoToNine) {
  Block ten{};
  for (int i = 0; i < kKeyPointCount; ++i) ten[i] = OffMap({{1, i + 1}});
  OpenCastle({{KeyPointRecordIndex(kTenMap), ten}});
  // The castle: side 0's routes are [9 5 3 1 0] and [9 4 2 0] (index 1 empty).
  EXPECT_EQ(&info_->m_routes[0][0], info_->FindClearRoute(0)) << "no units at all";
  F(5) |= kPointThreatened;
  EXPECT_EQ(&info_->m_routes[0][0], info_->FindClearRoute(0)) << "no spotted enemy";
  CUnitFormation* enemy = Make(16, Hq(1)->m_centerPos);
  EXPECT_EQ(&info_->m_routes[0][0], info_->FindClearRoute(0)) << "the enemy is not spotted";
  enemy->m_flags |= kUnitSpotted;
  EXPECT_EQ(&info_->m_routes[0][1], info_->FindClearRoute(0)) << "route 0 blocked: the empty route 1 is clear";
  info_->m_routes[0][1].m_count = 2;  // give index 1 members blocked by record 5 too
  info_->m_routes[0][1].m_points[0] = &info_->m_records[9];
  info_->m_routes[0][1].m_points[1] = &info_->m_records[5];
  EXPECT_EQ(&info_->m_routes[0][2], info_->FindClearRoute(0));
  // The enemy's nearest key point blocks too.
  table_.nearest[16] = info_->LinkedObject(4);
  EXPECT_EQ(nullptr, info_->FindClearRoute(0));
  // The first member is not looked at.
  ClearRunTimeBits();
  table_.nearest[16] = info_->LinkedObject(9);
  F(9) |= kPointThreatened;
  EXPECT_EQ(&info_->m_routes[0][0], info_->FindClearRoute(0));
  // Own units do not block.
  table_.nearest[16] = nullptr;
  CUnitFormation* own = Make(0, Hq(0)->m_centerPos);
  own->m_flags |= kUnitSpotted;
  table_.nearest[0] = info_->LinkedObject(5);
  EXPECT_EQ(&info_->m_routes[0][0], info_->FindClearRoute(0));

  // A ten-member route: position 10 is not looked at either.
  CBtlAlgoMapInfo* line = Load(kTenMap);
  ASSERT_EQ(10, line->m_routes[1][0].m_count);
  ASSERT_EQ(1, line->m_route_count);
  table_.nearest[0] = nullptr;
  struct Case {
    int record;  // record i is at position i + 1 of side 1's route
    bool blocked;
  };
  for (const Case& c : {Case{0, false}, Case{9, false}, Case{1, true}, Case{8, true}}) {
    for (int i = 0; i < kKeyPointCount; ++i) line->m_records[i].flags = 0;
    line->m_records[c.record].flags = kPointThreatened;
    EXPECT_EQ(c.blocked ? nullptr : &line->m_routes[1][0], line->FindClearRoute(1)) << "position " << c.record + 1;
  }
}

TEST_F(BattleAiMapInfo, GateLineAndSpecialMaps) {
  OpenCastle();
  for (int32_t map = -1; map <= 48; ++map) {
    EXPECT_EQ(map == 39 || map == 45 || map == 46 || map == 47 ? 1 : 0, CBtlAlgoMapInfo::IsSpecialAiMap(map)) << map;
  }
  EXPECT_EQ(1, CBtlAlgoMapInfo::IsSpecialAiMap());  // the world's map, 46
  info_->m_front[1] = 3;
  EXPECT_EQ(1, info_->IsGateLineOpen(0));
  EXPECT_EQ(1, info_->IsGateLineOpen(1)) << "special map";
  world_->state().m_map_no = 14;
  EXPECT_EQ(0, info_->IsGateLineOpen(1));
  info_->m_front[1] = 0;
  EXPECT_EQ(1, info_->IsGateLineOpen(1));
  world_->state().m_map_no = 46;
}

TEST_F(BattleAiMapInfo, RateHomePowerCountsAndSortsTheSidesUnits) {
  OpenCastle();
  const FieldPos home = Hq(0)->m_centerPos;
  CUnitFormation* far = Make(0, Hq(1)->m_centerPos, 800);  // spotted, beyond 1228800
  CUnitFormation* a = Make(1, home, 1000);                 // at home, unspotted
  CUnitFormation* b = Make(2, {home.x + 300000, home.y}, 2000);
  CUnitFormation* c = Make(3, home, 1500);  // spotted
  CUnitFormation* d = Make(4, home, 1200);  // unspotted
  CUnitFormation* dead = Make(5, home, 900);
  dead->m_flags |= kUnitKilled;
  Make(16, home, 5000);  // the other side
  far->m_flags |= kUnitSpotted;
  c->m_flags |= kUnitSpotted;
  world_->state().m_hq_strength[0] = 3000;
  ASSERT_GT(GetRouteDistance(home, far->LeaderPos()), 1228800);

  // The headquarters not threatened, reserve at home: unspotted units
  // count at distance 0.
  Hq(0)->m_spotted = 0;
  CKeyedList list(&ai_pool_);
  const int32_t troops = 3000 + a->m_troops + b->m_troops + d->m_troops;
  const int32_t ability = 25 + a->GetLeadership() + b->GetLeadership() + d->GetLeadership();
  const int32_t expected = table_.UnitPower(c) + table_.ScaleUnitPower(troops, ability / 4);
  EXPECT_EQ(expected, info_->RateHomePower(0, 1, &list));
  const int32_t dc = GetRouteDistance(home, c->LeaderPos());
  std::vector<std::pair<int32_t, IBtlFocusableObj*>> got;
  for (KeyedListNode* n = list.m_head.m_next; n != nullptr; n = n->m_next) got.emplace_back(n->m_key, n->m_ptr);
  // The side list runs newest first (d, c, b, a) and the list pushes at
  // the front, so before the sort it reads a, b, c, d; the stable sort
  // keeps that order among equal keys.
  std::vector<std::pair<int32_t, IBtlFocusableObj*>> want = {{0, a}, {0, b}, {0, d}};
  want.insert(dc == 0 ? want.begin() + 2 : want.end(), {dc, c});
  EXPECT_EQ(want, got);

  // Threatened home: every unit is measured from the headquarters.
  Hq(0)->m_spotted = 1;
  list.Clear();
  info_->RateHomePower(0, 1, &list);
  EXPECT_EQ(4, list.count());
  for (KeyedListNode* n = list.m_head.m_next; n != nullptr && n->m_next != nullptr; n = n->m_next) {
    EXPECT_LE(n->m_key, n->m_next->m_key);
  }
  const KeyedListNode* last = list.NodeAt(3);
  EXPECT_EQ(GetRouteDistance(home, static_cast<CUnitFormation*>(last->m_ptr)->LeaderPos()), last->m_key);
  list.Clear();
  // Without a list it only rates.
  Hq(0)->m_spotted = 0;
  EXPECT_EQ(expected, info_->RateHomePower(0, 1, nullptr));
  EXPECT_EQ(0, ai_pool_.CountInUse() - info_->m_objects->count() - info_->m_points->count());
}

TEST_F(BattleAiMapInfo, UnitRouteGoalHasThreeWaysToAnswer) {
  OpenCastle();
  CUnitFormation* u = Make(0, {150 * 51200, 170 * 51200});
  // No route, or an empty planned path: where the unit is.
  EXPECT_EQ(u->LeaderPos(), info_->GetUnitRouteGoal(u));
  BtlAlgoRoute empty;
  table_.route[0] = &empty;
  EXPECT_EQ(u->LeaderPos(), info_->GetUnitRouteGoal(u));

  const BtlAlgoRoute& route = info_->m_routes[0][0];  // from the siege camp to the keep
  ASSERT_GT(route.m_path.m_cells.m_count, 4);
  table_.route[0] = &route;
  // 1. The last planned node the unit has marked (word 2), outside its
  //    own camp.
  std::vector<const BtlPathNode*> nodes;
  for (const BtlPathNode* n = route.m_path.m_cells.First(); n != nullptr; n = n->m_next) nodes.push_back(n);
  // (The path goes out to the east outpost and back, so some cells come
  // twice: take nodes whose cell comes once.)
  std::vector<const BtlPathNode*> once;
  for (const BtlPathNode* n : nodes) {
    int seen = 0;
    for (const BtlPathNode* m : nodes) seen += m->m_cell == n->m_cell ? 1 : 0;
    if (seen == 1 && (n->m_cell->m_flags & CELLF_HQ0) == 0) once.push_back(n);
  }
  ASSERT_GE(once.size(), 2u);
  const BtlPathNode* early = once.front();
  const BtlPathNode* later = once.back();
  const uint32_t later_flags = later->m_cell->m_flags;
  world_->grid().ClearUnitMarks();
  MarkUnitInCell(early->m_cell, 2, u);
  EXPECT_EQ(early->m_to, info_->GetUnitRouteGoal(u));
  MarkUnitInCell(later->m_cell, 2, u);
  EXPECT_EQ(later->m_to, info_->GetUnitRouteGoal(u));
  later->m_cell->m_flags |= CELLF_HQ0;  // the unit's own camp does not count
  EXPECT_EQ(early->m_to, info_->GetUnitRouteGoal(u));
  later->m_cell->m_flags = later_flags;
  world_->grid().ClearUnitMarks();

  // 2. The leg node nearest (in region steps) to the unit's cell; a later
  //    node wins a tie.
  ASSERT_GT(route.m_path.m_legs.m_count, 0);
  const CellPos here = PosToGridPos(u->LeaderPos());
  const BtlPathNode* best = nullptr;
  int32_t best_d = 0;
  for (const BtlPathNode* n = route.m_path.m_legs.First(); n != nullptr; n = n->m_next) {
    if ((n->m_cell->m_flags & CELLF_HQ0) != 0) continue;
    const int32_t d = GetCellRouteDistance(n->m_cell->grid(), here);
    if (best == nullptr || d <= best_d) best = n, best_d = d;
  }
  ASSERT_NE(nullptr, best);
  EXPECT_EQ(best->m_cell->center(), info_->GetUnitRouteGoal(u));

  // 3. Every leg in the unit's camp: the route's end.
  BtlAlgoRoute camp;
  BtlTerrainCell* c = Cell(130, 164);
  const uint32_t saved = c->m_flags;
  c->m_flags |= CELLF_HQ0;
  camp.m_path.m_cells.AppendCell(c, {1, 2});
  camp.m_path.m_legs.AppendCell(c, {1, 2});
  camp.m_path.m_end = {777, 888};
  table_.route[0] = &camp;
  EXPECT_EQ((FieldPos{777, 888}), info_->GetUnitRouteGoal(u));
  c->m_flags = saved;
  table_.route[0] = nullptr;
}

}  // namespace
}  // namespace battle::ai::test

namespace battle::ai::test {
namespace {

// An allocator over the battle's that fails its k-th allocation (k = 0:
// never) and counts the blocks it handed out and got back.
class FailingAllocator final : public hvgl::IMemoryAllocator {
 public:
  FailingAllocator(hvgl::IMemoryAllocator* inner, int fail_at) : inner_(inner), fail_at_(fail_at) {}
  int GetMaxFreeBlockSize() const override { return inner_->GetMaxFreeBlockSize(); }
  int GetUsedSizeByTag(int category) const override { return inner_->GetUsedSizeByTag(category); }
  int GetUsedSize() const override { return inner_->GetUsedSize(); }
  int GetCapacity() const override { return inner_->GetCapacity(); }
  void* Alloc(int size, const hvgl::AllocTag* tag) override {
    ++calls;
    if (calls == fail_at_) return nullptr;
    void* p = inner_->Alloc(size, tag);
    if (p != nullptr) {
      ++outstanding;
      if (tag == nullptr || tag->category != hvgl::kAllocCategoryGame) ++untagged;
    }
    return p;
  }
  void* AllocAligned(int, int, const hvgl::AllocTag*) override { return nullptr; }
  void* Realloc(void*, int, const hvgl::AllocTag*) override { return nullptr; }
  void* ReallocAligned(void*, int, int, const hvgl::AllocTag*) override { return nullptr; }
  void Free(void* p) override {
    if (p == nullptr) return;
    --outstanding;
    inner_->Free(p);
  }
  int CountUsedBlocks() const override { return inner_->CountUsedBlocks(); }
  int GetPeakUsedSize() const override { return inner_->GetPeakUsedSize(); }
  void ResetPeakUsedSize() override {}
  int GetBlockSize(const void* p) const override { return inner_->GetBlockSize(p); }
  bool IsThreadSafe() const override { return false; }
  hvgl::AllocTag* GetBlockTag(void* p) override { return inner_->GetBlockTag(p); }

  int calls = 0;
  int outstanding = 0;
  int untagged = 0;

 private:
  hvgl::IMemoryAllocator* inner_;
  int fail_at_;
};

TEST_F(BattleAiMapInfo, EveryFailedAllocationLeavesAWorkingEmptierMapInformation) {
  OpenCastle();
  CUnitFormation* a = Make(0, Hq(0)->m_centerPos);
  CUnitFormation* b = Make(16, Hq(1)->m_centerPos);
  a->m_flags |= kUnitSpotted;
  b->m_flags |= kUnitSpotted;
  a->m_contacts[kMelee].Add(b, 0, false);
  const int32_t pool_before = ai_pool_.CountInUse();
  const int32_t path_before = world_->grid().node_pool->InUse();
  FailingAllocator counting(world_->allocator(), 0);
  {
    CBtlAlgoMapInfo info(&ai_pool_);
    ASSERT_EQ(1, info.Load(&counting, 46));
    info.Release();
  }
  const int allocations = counting.calls;
  ASSERT_GE(allocations, 6);
  EXPECT_EQ(0, counting.outstanding);
  EXPECT_EQ(0, counting.untagged) << "every block carries the game tag";
  for (int k = 1; k <= allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
    FailingAllocator failing(world_->allocator(), k);
    std::vector<std::string> lines;
    SetErrLogTapForTesting([&](const char* text) { lines.emplace_back(text); });
    {
      CBtlAlgoMapInfo info(&ai_pool_);
      info.SetUnitLink(&table_);
      EXPECT_EQ(1, info.Load(&failing, 46));
      const int32_t strategy[2] = {9, 3};
      for (int tick = 0; tick < 10; ++tick) info.Update(strategy);
      info.ChooseRoute(0);
      info.FindClearRoute(1);
      CKeyedList list(&ai_pool_);
      info.RateHomePower(0, 1, &list);
      list.Clear();
      info.ResetPointFlags();
      table_.route[0] = info.GetRoute(0, 0);
      info.GetUnitRouteGoal(a);
      table_.route[0] = nullptr;
      if (info.m_records == nullptr) {
        EXPECT_EQ((std::vector<std::string>{"ai: map information buffers not allocated\n"}), lines);
        EXPECT_EQ(0, info.m_route_count);
        EXPECT_EQ(0u, info.PointFlags(0));
      } else {
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(0, info.approach_capacity()) << "only the approach buffers are left to fail";
        EXPECT_EQ(0, info.m_approach_count);
        EXPECT_EQ(3, info.m_route_count);
      }
    }
    SetErrLogTapForTesting(nullptr);
    EXPECT_EQ(0, failing.outstanding);
    EXPECT_EQ(pool_before, ai_pool_.CountInUse());
    EXPECT_EQ(path_before, world_->grid().node_pool->InUse());
  }
}

}  // namespace
}  // namespace battle::ai::test
