#include "battle/field/path_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <memory>
#include <random>
#include <vector>

#include "battle/field/field_objects.h"
#include "battle/field/line_walks.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "tests/battle/field/reference_search.h"
#include "tests/battle/support/field_fixture.h"

namespace battle {
namespace {

using test::CodeGrid;

FieldPos Centre(int32_t cx, int32_t cy) { return GridCellCenterPos({cx - 64, cy - 64}); }

bool FullSweep() {
  const char* v = std::getenv("ORVEX_BATTLE_SWEEP");
  return v != nullptr && std::strcmp(v, "full") == 0;
}

// Everything a search leaves behind, with the pool nodes it took.
struct Outcome {
  int result = 0;
  std::vector<int32_t> cells;  // cell index, pool index per node
  std::vector<int32_t> legs;
  std::vector<int32_t> leg_ends;
  std::vector<int32_t> leg_targets;
  FieldPos end;
  int32_t current = -1;
  int32_t rover = 0;
  std::vector<int32_t> scratch;  // cell index, open/closed bits, of every cell the search left marked
  bool operator==(const Outcome&) const = default;
};

Outcome Capture(int result, const UnitRoute& r, const CBtlTerrainGrid& g) {
  Outcome o;
  o.result = result;
  for (const BtlPathNode* n = r.m_cells.First(); n != nullptr; n = n->m_next) {
    o.cells.push_back(g.IndexOf(n->m_cell));
    o.cells.push_back(g.node_pool->IndexOf(n));
    o.cells.push_back(n->m_to.x);
    o.cells.push_back(n->m_to.y);
  }
  for (const BtlPathNode* n = r.m_legs.First(); n != nullptr; n = n->m_next) {
    o.legs.insert(o.legs.end(), {n->m_from.x, n->m_from.y, n->m_to.x, n->m_to.y, g.IndexOf(n->m_cell)});
  }
  for (int k = 0; k < kRouteLegs; ++k) {
    o.leg_ends.push_back(r.m_leg_ends[k] != nullptr ? g.node_pool->IndexOf(r.m_leg_ends[k]) : -1);
    o.leg_targets.push_back(r.m_leg_targets[k].x);
    o.leg_targets.push_back(r.m_leg_targets[k].y);
  }
  o.end = r.m_end;
  o.current = r.m_current != nullptr ? g.node_pool->IndexOf(r.m_current) : -1;
  o.rover = g.node_pool->m_rover;
  for (int32_t i = 0; i < kGridCellCount; ++i) {
    const uint32_t bits = g.cells[i].m_flags & (CELLF_OPEN | CELLF_CLOSED);
    if (bits != 0) o.scratch.insert(o.scratch.end(), {i, static_cast<int32_t>(bits)});
  }
  return o;
}

struct RandomUnit : UnitView {};

// One search both ways on the same grid and pool state; the outcomes must
// be identical.
void CompareSearch(CBtlTerrainGrid& g, FieldPos start, FieldPos target, UnitView* unit, uint32_t flags, int keep,
                   const char* where) {
  const int32_t rover = g.node_pool->m_rover;
  UnitRoute ref_route;
  const int ref = ReferenceSearchGridPath(start, &g, &ref_route, target, unit, flags, keep, -1);
  const Outcome want = Capture(ref, ref_route, g);
  ResetUnitRoute(&ref_route);
  g.node_pool->m_rover = rover;
  UnitRoute route;
  const int got = SearchGridPath(start, &g, &route, target, unit, flags, keep, -1);
  const Outcome have = Capture(got, route, g);
  ASSERT_TRUE(want == have) << where << ": flags 0x" << std::hex << flags << std::dec << " result " << ref << "/" << got
                            << " cells " << want.cells.size() / 4 << "/" << have.cells.size() / 4 << " marked "
                            << want.scratch.size() / 2 << "/" << have.scratch.size() / 2;
  ResetUnitRoute(&route);
}

void PaintRandomGrid(CodeGrid& g, std::mt19937& rng, std::vector<std::unique_ptr<CBtlObjDoor>>& gates) {
  auto r = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  static constexpr uint8_t kKinds[] = {8,  8,  8,  19, 25, 0,  9,  10, 13, 14, 15, 16,
                                       17, 21, 22, 23, 24, 27, 28, 29, 30, 31, 6,  7};
  const int areas = r(10, 60);
  for (int i = 0; i < areas; ++i) {
    const int x = r(64, 185), y = r(64, 185);
    g.Paint(kKinds[rng() % sizeof(kKinds)], x, y, x + r(0, 12), y + r(0, 3));
  }
  // Barrier bands with fords.
  for (int i = r(0, 2); i > 0; --i) {
    const int y = r(70, 180);
    g.Paint(25, 64, y, 191, y + 1);
    const int x = r(64, 180);
    g.Paint(20, x, y, x + 5, y);
    g.Paint(18, x, y + 1, x + 5, y + 1);
  }
  // Gates of both sides in short walls.
  CBtlObjManager& m = g.world().objects();
  const int count = r(0, 4);
  for (int i = 0; i < count; ++i) {
    auto gate = std::make_unique<CBtlObjDoor>();
    const int x = r(70, 180), y = r(70, 180);
    g.Paint(8, x - 6, y, x + 7, y + 1);
    g.Paint(11, x, y, x + 1, y + 1);
    gate->Place({x, y});
    gate->m_side = static_cast<int32_t>(rng() % 2);
    gate->m_durability = rng() % 3 == 0 ? 0 : 100;
    m.gates[i] = gate.get();
    gates.push_back(std::move(gate));
  }
  m.m_gateCount = count;
  g.Open();
  // Zones of units of both sides.
  for (int i = r(0, 30); i > 0; --i) {
    g.grid().cells[rng() % kGridCellCount].m_marks->words[2] |= 1u << (rng() % 32);
  }
}

uint32_t RandomFlags(std::mt19937& rng) {
  static constexpr uint32_t kBits[] = {
      PATHF_AVOID_RAISED,    PATHF_LINKED_ZONE,  PATHF_OWN_ZONE,     PATHF_HINDRANCE_BLOCKS,
      PATHF_HEIGHT_STEP,     PATHF_ORTHOGONAL,   PATHF_GATES,        PATHF_NO_BARRIER,
      PATHF_BARRIER_ABILITY, PATHF_GATES_HINDER, PATHF_GATES_COSTLY, PATHF_ENEMY_ZONE};
  uint32_t f = 0;
  for (uint32_t bit : kBits) {
    if (rng() % 3 == 0) f |= bit;
  }
  return f;
}

void RandomSearches(CBtlTerrainGrid& g, std::mt19937& rng, int searches, const std::string& where) {
  for (int s = 0; s < searches; ++s) {
    RandomUnit unit;
    unit.side = static_cast<int32_t>(rng() % 2);
    unit.slot = static_cast<int32_t>(rng() % 16 + 16 * unit.side);
    unit.unit_type = static_cast<int32_t>(rng() % 5);
    unit.flags = rng() % 2 ? 0x20000u : 0u;
    unit.link_mask = static_cast<uint32_t>(rng());
    const bool with_unit = rng() % 4 != 0;
    auto pos = [&rng]() {
      // Mostly inside the field, sometimes outside it.
      const int32_t lo = rng() % 10 == 0 ? 0 : 64 * 51200;
      const int32_t span = rng() % 10 == 0 ? 256 * 51200 : 128 * 51200;
      return FieldPos{lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(span)),
                      lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(span))};
    };
    const FieldPos start = pos();
    const FieldPos target = rng() % 20 == 0 ? FieldPos{start.x + 100, start.y} : pos();
    CompareSearch(g, start, target, with_unit ? &unit : nullptr, RandomFlags(rng), static_cast<int>(rng() % 2),
                  (where + " search " + std::to_string(s)).c_str());
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The fast search against the reference on seeded random grids.
TEST(BattleFieldPathSearchSweep, RandomGrids) {
  const int grids = FullSweep() ? 2000 : 200;
  const uint32_t seed = static_cast<uint32_t>(std::random_device{}());
  std::printf("path search sweep: %d grids, seed %u\n", grids, seed);
  for (int i = 0; i < grids; ++i) {
    std::mt19937 rng(seed + static_cast<uint32_t>(i));
    CodeGrid g;
    std::vector<std::unique_ptr<CBtlObjDoor>> gates;
    PaintRandomGrid(g, rng, gates);
    RandomSearches(g.grid(), rng, 2, "grid " + std::to_string(i) + " (seed " + std::to_string(seed + i) + ")");
    for (auto*& slot : g.world().objects().gates) slot = nullptr;
    if (HasFatalFailure()) return;
  }
}

class BattleFieldPathSearchMaps : public test::FieldTest {};

TEST_F(BattleFieldPathSearchMaps, SampleMapsSweep) {
  OpenArchives(SampleMaps());
  const uint32_t seed = static_cast<uint32_t>(std::random_device{}());
  std::printf("path search on the sample maps: seed %u\n", seed);
  std::mt19937 rng(seed);
  for (int32_t map : battle_tools::LayoutMaps()) {
    BattleWorld* world = OpenWorld(map);
    ASSERT_NE(nullptr, world);
    BattleWorldScope scope(world);
    RandomSearches(world->grid(), rng, FullSweep() ? 100 : 12, "map " + std::to_string(map));
    if (HasFatalFailure()) return;
  }
}

TEST(BattleFieldPathSearch, GoalsAndTrivialRoutes) {
  CodeGrid g;
  g.Paint(8, 120, 100, 130, 110);  // a block
  g.Open();
  CBtlTerrainGrid& grid = g.grid();
  UnitRoute route;
  // A blocked target: the goal is the corner of the first free cell back
  // toward the start.
  ASSERT_EQ(1, SearchGridPath(Centre(100, 105), &grid, &route, Centre(125, 105), nullptr, 0, 0, -1));
  EXPECT_EQ((FieldPos{119 * 51200, 105 * 51200}), route.m_end);
  EXPECT_EQ(grid.GetCell({119, 105}), route.m_cells.Last()->m_cell);
  EXPECT_EQ(grid.GetCell({100, 105}), route.m_cells.First()->m_cell);
  EXPECT_EQ(route.m_cells.First(), route.m_current);
  EXPECT_EQ(route.m_cells.Last(), route.m_leg_ends[0]);
  EXPECT_EQ(Centre(125, 105), route.m_leg_targets[0]);
  ASSERT_EQ(1, route.m_legs.m_count);
  EXPECT_EQ(Centre(125, 105), route.m_legs.First()->m_from);
  // Every cell of the line blocked: the goal becomes the start, 1, nothing
  // added.
  ResetUnitRoute(&route);
  EXPECT_EQ(1, SearchGridPath(Centre(125, 105), &grid, &route, Centre(128, 108), nullptr, 0, 0, -1));
  EXPECT_EQ(0, route.m_cells.m_count);
  // The same cell: 1 and the route unchanged; a straight search fails.
  EXPECT_EQ(1, SearchGridPath(Centre(100, 100), &grid, &route, Centre(100, 100), nullptr, 0, 0, -1));
  EXPECT_EQ(0, route.m_cells.m_count);
  FieldPos same = Centre(100, 100);
  EXPECT_EQ(1, BuildUnitPath(Centre(100, 100), &route, &same, nullptr, 0, nullptr));
  EXPECT_EQ(0, route.m_cells.m_count);
  EXPECT_EQ(0, BuildUnitPath(Centre(100, 100), &route, &same, nullptr, PATHF_STRAIGHT_FIRST, nullptr));
  // Outside the field: 0, and keep 0 resets the route.
  ASSERT_EQ(1, SearchGridPath(Centre(100, 100), &grid, &route, Centre(105, 100), nullptr, 0, 0, -1));
  EXPECT_EQ(0, SearchGridPath(Centre(100, 100), &grid, &route, {10, 10}, nullptr, 0, 1, -1));
  EXPECT_NE(0, route.m_cells.m_count);
  EXPECT_EQ(0, SearchGridPath(Centre(100, 100), &grid, &route, {10, 10}, nullptr, 0, 0, -1));
  EXPECT_EQ(0, route.m_cells.m_count);
  // No way: 0, the route as it was.
  ResetUnitRoute(&route);
}

TEST(BattleFieldPathSearch, DetoursAndBarriers) {
  CodeGrid g;
  g.Paint(8, 110, 110, 110, 110);   // one obstacle cell
  g.Paint(25, 64, 150, 191, 151);   // a barrier band
  g.Paint(20, 100, 150, 103, 150);  // a ford crossed southward: entry north, exit south
  g.Paint(18, 100, 151, 103, 151);
  g.Open();
  CBtlTerrainGrid& grid = g.grid();
  UnitRoute route;
  // Past the single obstacle the route turns at right angles.
  ASSERT_EQ(1, SearchGridPath(Centre(105, 105), &grid, &route, Centre(115, 115), nullptr, 0, 0, -1));
  int32_t px = -1, py = -1;
  for (const BtlPathNode* n = route.m_cells.First(); n != nullptr; n = n->m_next) {
    const int32_t x = n->m_cell->m_x + 64, y = n->m_cell->m_y + 64;
    EXPECT_FALSE(x == 110 && y == 110);
    // A step out of a cell next to the obstacle is orthogonal.
    const bool from_near = px >= 0 && std::abs(px - 110) <= 1 && std::abs(py - 110) <= 1;
    if (from_near) {
      EXPECT_TRUE(x == px || y == py) << x << "," << y;
    }
    px = x, py = y;
  }
  // The ford is crossed southward only, entry before exit.
  ResetUnitRoute(&route);
  ASSERT_EQ(1, SearchGridPath(Centre(101, 140), &grid, &route, Centre(101, 160), nullptr, 0, 0, -1));
  bool entry_then_exit = false;
  for (const BtlPathNode* n = route.m_cells.First(); n != nullptr && n->m_next != nullptr; n = n->m_next) {
    if ((n->m_cell->m_flags & CELLF_BARRIER_ENTRY) && (n->m_next->m_cell->m_flags & CELLF_BARRIER_EXIT)) {
      entry_then_exit = true;
    }
  }
  EXPECT_TRUE(entry_then_exit);
  ResetUnitRoute(&route);
  EXPECT_EQ(0, SearchGridPath(Centre(101, 160), &grid, &route, Centre(101, 140), nullptr, 0, 0, -1));
  // Orthogonal only: no diagonal steps at all.
  ASSERT_EQ(1, SearchGridPath(Centre(70, 70), &grid, &route, Centre(90, 85), nullptr, PATHF_ORTHOGONAL, 0, -1));
  for (const BtlPathNode* n = route.m_cells.First(); n->m_next != nullptr; n = n->m_next) {
    EXPECT_EQ(1, std::abs(n->m_cell->m_x - n->m_next->m_cell->m_x) + std::abs(n->m_cell->m_y - n->m_next->m_cell->m_y));
  }
  ResetUnitRoute(&route);
}

TEST(BattleFieldPathSearch, PathLists) {
  CodeGrid g;
  g.Open();
  CBtlTerrainGrid& grid = g.grid();
  BtlPath path;
  BtlTerrainCell* a = grid.CellAtGrid(1, 1);
  BtlTerrainCell* b = grid.CellAtGrid(2, 2);
  BtlTerrainCell* c = grid.CellAtGrid(3, 3);
  path.AppendCell(a, {1, 1});
  path.AppendCell(b, {2, 2});
  EXPECT_EQ(1, path.RemoveCell(b));  // the tail
  EXPECT_EQ(a, path.m_tail->m_cell);
  path.AppendCell(c, {3, 3});
  EXPECT_EQ(c, path.First()->m_next->m_cell);
  EXPECT_EQ(path.First(), path.First()->m_next->m_prev);
  path.PushFront(b, {0, 0});
  EXPECT_EQ(b, path.First()->m_cell);
  EXPECT_EQ(&path.m_head, path.First()->m_prev);
  EXPECT_EQ(0, path.RemoveCell(grid.CellAtGrid(9, 9)));
  EXPECT_EQ(3, path.m_count);
  path.AppendSegment(Centre(70, 71), Centre(80, 80));
  EXPECT_EQ(grid.GetCell({70, 71}), path.Last()->m_cell);
  EXPECT_EQ(Centre(70, 71), path.Last()->m_from);
  // With every node in use an insertion changes nothing.
  BtlPath filler;
  while (grid.node_pool->InUse() < kPathNodeCount) filler.AppendCell(a, {});
  const int32_t count = path.m_count;
  BtlPathNode* tail = path.m_tail;
  path.AppendCell(c, {});
  path.PushFront(c, {});
  BtlPath::AppendCopy(&path, path);
  EXPECT_EQ(count, path.m_count);
  EXPECT_EQ(tail, path.m_tail);
  // A search still answers; the route is shorter than planned.
  UnitRoute route;
  EXPECT_EQ(1, SearchGridPath(Centre(70, 70), &grid, &route, Centre(90, 90), nullptr, 0, 0, -1));
  EXPECT_EQ(0, route.m_cells.m_count);
  EXPECT_EQ(nullptr, route.m_leg_ends[0]);
  filler.Clear();
  path.Clear();
  EXPECT_EQ(0, grid.node_pool->InUse());
}

TEST(BattleFieldPathSearch, StraightRoutesAndOvershoot) {
  CodeGrid g;
  g.Paint(8, 130, 95, 130, 105);  // a wall across the line at x = 130
  g.Open();
  CBtlTerrainGrid& grid = g.grid();
  UnitView unit;
  unit.row_count = 3;
  UnitRoute route;
  FieldPos target = Centre(110, 120);
  ASSERT_EQ(1, BuildUnitPath(Centre(100, 120), &route, &target, &unit, PATHF_STRAIGHT_FIRST, nullptr));
  EXPECT_EQ((FieldPos{Centre(110, 120).x + 30720, Centre(110, 120).y}), target);
  EXPECT_EQ(target, route.m_end);
  EXPECT_EQ(target, route.m_leg_targets[0]);
  EXPECT_EQ(static_cast<int32_t>(PATHF_STRAIGHT_FIRST), route.m_search_flags);
  EXPECT_EQ(nullptr, route.m_current);  // a straight leg leaves it
  // Four rows at most: 40960.
  unit.row_count = 9;
  target = Centre(110, 120);
  ASSERT_EQ(1, BuildUnitPath(Centre(100, 120), &route, &target, &unit, PATHF_STRAIGHT_FIRST, nullptr));
  EXPECT_EQ(Centre(110, 120).x + 40960, target.x);
  // A blocked line falls back to the grid search around the wall.
  target = Centre(140, 100);
  ASSERT_EQ(1, BuildUnitPath(Centre(120, 100), &route, &target, nullptr, PATHF_STRAIGHT_FIRST, nullptr));
  EXPECT_EQ(grid.GetCell({140, 100}), route.m_cells.Last()->m_cell);
  for (const BtlPathNode* n = route.m_cells.First(); n != nullptr; n = n->m_next) {
    EXPECT_FALSE(n->m_cell->m_flags & CELLF_IMPASSABLE);
  }
  // Waypoints: one leg each, then the last.
  BtlPath waypoints;
  waypoints.AppendSegment(Centre(100, 140), Centre(100, 140));
  waypoints.AppendSegment(Centre(120, 140), Centre(120, 140));
  target = Centre(120, 160);
  ASSERT_EQ(1, BuildUnitPath(Centre(100, 120), &route, &target, nullptr, 0, &waypoints));
  EXPECT_EQ(3, route.m_legs.m_count);
  EXPECT_EQ(Centre(100, 140), route.m_leg_targets[0]);
  EXPECT_EQ(grid.GetCell({100, 140}), route.m_leg_ends[0]->m_cell);
  EXPECT_EQ(grid.GetCell({120, 140}), route.m_leg_ends[1]->m_cell);
  EXPECT_EQ(grid.GetCell({120, 160}), route.m_leg_ends[2]->m_cell);
  waypoints.Clear();
  ResetUnitRoute(&route);
}

TEST(BattleFieldPathSearch, RouteCache) {
  CodeGrid g;
  g.Open();
  CBtlTerrainGrid& grid = g.grid();
  UnitRoute first;
  ASSERT_EQ(1, SearchGridPath(Centre(80, 80), &grid, &first, Centre(90, 85), nullptr, 0, 0, 1));
  EXPECT_EQ(&first, grid.route_cache[1][0]);
  EXPECT_EQ(1, grid.route_rover[1]);
  const int32_t cells = first.m_cells.m_count;
  // A second soldier from the same cell to the same cell copies it.
  UnitRoute second;
  ASSERT_EQ(1, SearchGridPath(Centre(80, 80), &grid, &second, Centre(90, 85), nullptr, 0, 0, 1));
  EXPECT_EQ(cells, second.m_cells.m_count);
  EXPECT_EQ(second.m_cells.First(), second.m_leg_ends[0]);
  EXPECT_EQ(1, grid.route_rover[1]);  // a hit caches nothing
  // Not in the other group.
  UnitRoute other;
  ASSERT_EQ(1, SearchGridPath(Centre(80, 80), &grid, &other, Centre(90, 85), nullptr, 0, 0, 0));
  EXPECT_EQ(&other, grid.route_cache[0][0]);
  // The cached route changed since: judged on what it holds now.
  ResetUnitRoute(&first);
  ASSERT_EQ(1, SearchGridPath(Centre(100, 100), &grid, &first, Centre(80, 80), nullptr, 0, 0, -1));
  UnitRoute third;
  ASSERT_EQ(1, SearchGridPath(Centre(100, 100), &grid, &third, Centre(80, 80), nullptr, 0, 0, 1));
  EXPECT_EQ(first.m_cells.m_count, third.m_cells.m_count);
  EXPECT_EQ(1, grid.route_rover[1]);  // found in the cache: first now goes there
  // A route that goes away leaves the cache.
  {
    UnitRoute gone;
    ASSERT_EQ(1, SearchGridPath(Centre(70, 70), &grid, &gone, Centre(75, 90), nullptr, 0, 0, 1));
    EXPECT_EQ(&gone, grid.route_cache[1][1]);
    ResetUnitRoute(&gone);
  }
  EXPECT_EQ(nullptr, grid.route_cache[1][1]);
  for (UnitRoute* r : {&first, &second, &other, &third}) ResetUnitRoute(r);
}

// A walled yard 101..119 x 101..119 with a gate of side 1 in its south
// wall, for the memo tests: a search from inside is a dead end for side 0.
struct WalledYard {
  CodeGrid g;
  std::unique_ptr<CBtlObjDoor> gate = std::make_unique<CBtlObjDoor>();
  RandomUnit ours;  // side 0: the gate is shut for it
  RandomUnit theirs;
  FieldPos inside = Centre(105, 105);
  FieldPos outside = Centre(110, 140);
  WalledYard() {
    theirs.side = 1;
    g.Paint(8, 100, 100, 120, 100);
    g.Paint(8, 100, 120, 120, 121);
    g.Paint(8, 100, 100, 100, 121);
    g.Paint(8, 120, 100, 120, 121);
    g.Paint(11, 110, 120, 111, 121);
    gate->Place({110, 120});
    gate->m_side = 1;
    gate->m_durability = 100;
    g.world().objects().gates[0] = gate.get();
    g.world().objects().m_gateCount = 1;
    g.Open();
  }
  ~WalledYard() { g.world().objects().gates[0] = nullptr; }
};

// One search of a memo test: a change to the field, then the search, which
// must equal the reference search, and the memo's recall count after it.
struct MemoStep {
  const char* what;
  std::function<void()> change;
  FieldPos start, target;
  UnitView* unit;
  uint32_t flags;
  int64_t recalls;  // answered from the memo so far
};

void RunMemoSteps(CBtlTerrainGrid& grid, std::span<const MemoStep> steps, const int64_t& recalls) {
  for (const MemoStep& step : steps) {
    step.change();
    CompareSearch(grid, step.start, step.target, step.unit, step.flags, 0, step.what);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(step.recalls, recalls) << step.what;
  }
}

// A search that finds its goal unreachable is remembered by its start; a
// later one from there under the same conditions is answered without the
// search, leaving the grid marked as the full search would. Each search is
// checked against the reference search (which never remembers).
TEST(BattleFieldPathSearch, DeadEndsRemembered) {
  WalledYard yard;
  auto& [g, gate, ours, theirs, inside, outside] = yard;
  CBtlTerrainGrid& grid = g.grid();
  const uint32_t flags = PATHF_GATES | PATHF_ORTHOGONAL | PATHF_HEIGHT_STEP;
  BtlTerrainCell& wall = *g.Cell(105, 100);
  const MemoStep steps[] = {
      {"first dead end", [] {}, inside, outside, &ours, flags, 0},
      {"again, another goal outside", [] {}, inside, Centre(70, 70), &ours, flags, 1},
      {"a goal inside is searched", [] {}, inside, Centre(115, 115), &ours, flags, 1},
      {"the dead end after another search", [] {}, inside, outside, &ours, flags, 2},
      {"another start is searched", [] {}, Centre(106, 105), outside, &ours, flags, 2},
      {"the other side passes the gate", [] {}, inside, outside, &theirs, flags, 2},
      {"other flags are searched", [] {}, inside, outside, &ours, flags & ~PATHF_ORTHOGONAL, 2},
      {"marks-dependent flags are never remembered", [] {}, inside, outside, &ours, flags | PATHF_HINDRANCE_BLOCKS, 2},
      {"the same again", [] {}, inside, outside, &ours, flags | PATHF_HINDRANCE_BLOCKS, 2},
      {"the gate broken", [&] { gate->m_durability = 0; }, inside, outside, &ours, flags, 2},
      {"the gate mended: remembered again", [&] { gate->m_durability = 100; }, inside, outside, &ours, flags, 3},
      {"a wall cell opened: the entry is stale", [&] { wall.m_flags &= ~static_cast<uint32_t>(CELLF_IMPASSABLE); },
       inside, outside, &ours, flags, 3},
      {"the wall closed again: searched anew", [&] { wall.m_flags |= CELLF_IMPASSABLE; }, inside, outside, &ours, flags,
       3},
      {"and then remembered", [] {}, inside, Centre(90, 90), &ours, flags, 4},
  };
  RunMemoSteps(grid, steps, grid.dead_ends.recalls);
}

// A search that finds its goal is remembered by its start, goal cell and
// goal position; a later one under the same conditions marks the grid and
// links the path as the full search would, without searching. Each search
// is checked against the reference search (which never remembers).
TEST(BattleFieldPathSearch, FoundRoutesRemembered) {
  WalledYard yard;
  auto& [g, gate, ours, theirs, inside, outside] = yard;
  CBtlTerrainGrid& grid = g.grid();
  const uint32_t flags = PATHF_GATES | PATHF_HEIGHT_STEP;
  const uint32_t costly = PATHF_GATES_COSTLY | PATHF_HEIGHT_STEP;  // the shut gate costs, never blocks
  const FieldPos inside_off = {inside.x + 8, inside.y};            // the same cell, another estimate
  BtlTerrainCell& wall = *g.Cell(109, 120);                        // beside the gate: the search reads it
  // Zone marks (word 2) of both sides on every cell between the gate and the start.
  auto MarkZones = [&g](uint32_t zone) {
    for (int32_t x = 100; x <= 120; ++x) {
      for (int32_t y = 120; y <= 140; ++y) g.Cell(x, y)->m_marks->words[2] = zone;
    }
  };
  const MemoStep steps[] = {
      {"first route through the gate", [] {}, outside, inside, &theirs, flags, 0},
      {"the same again", [] {}, outside, inside, &theirs, flags, 1},
      {"another goal position in the goal cell is searched", [] {}, outside, inside_off, &theirs, flags, 1},
      {"the first goal after another search", [] {}, outside, inside, &theirs, flags, 2},
      {"another start is searched", [] {}, Centre(111, 140), inside, &theirs, flags, 2},
      {"other flags are searched", [] {}, outside, inside, &theirs, flags | PATHF_ORTHOGONAL, 2},
      {"the shut gate costly for the other side", [] {}, outside, inside, &ours, costly, 2},
      {"and again", [] {}, outside, inside, &ours, costly, 3},
      {"zone flags are never remembered", [] {}, outside, inside, &theirs, flags | PATHF_LINKED_ZONE, 3},
      {"the same again", [] {}, outside, inside, &theirs, flags | PATHF_LINKED_ZONE, 3},
      {"the own zone neither", [] {}, outside, inside, &theirs, flags | PATHF_OWN_ZONE, 3},
      {"the same again", [] {}, outside, inside, &theirs, flags | PATHF_OWN_ZONE, 3},
      {"the enemy zone alone reads no marks: remembered", [] {}, outside, inside, &theirs, flags | PATHF_ENEMY_ZONE, 3},
      {"zones of both sides on the way: recalled", [&] { MarkZones(0xFFFFFFFFu); }, outside, inside, &theirs,
       flags | PATHF_ENEMY_ZONE, 4},
      {"the zones gone: recalled", [&] { MarkZones(0); }, outside, inside, &theirs, flags | PATHF_ENEMY_ZONE, 5},
      {"the gate broken: another key", [&] { gate->m_durability = 0; }, outside, inside, &ours, costly, 5},
      {"the gate mended: recalled", [&] { gate->m_durability = 100; }, outside, inside, &ours, costly, 6},
      {"a wall cell opened: the entry is stale", [&] { wall.m_flags &= ~static_cast<uint32_t>(CELLF_IMPASSABLE); },
       outside, inside, &theirs, flags, 6},
      {"the wall closed again: searched anew", [&] { wall.m_flags |= CELLF_IMPASSABLE; }, outside, inside, &theirs,
       flags, 6},
      {"and then recalled", [] {}, outside, inside, &theirs, flags, 7},
  };
  RunMemoSteps(grid, steps, grid.found_routes.recalls);
}

// Recalls one after another change only the cells whose marks differ from
// the last recall's and relink the path (a Debug build also checks every
// cell's scratch after each); each search of a chain of recalls of the same
// and of other routes, with a dead end, a search never remembered and a
// reset between them, must leave what the reference search leaves.
TEST(BattleFieldPathSearch, FoundRoutesRecalledOneAfterAnother) {
  WalledYard yard;
  auto& [g, gate, ours, theirs, inside, outside] = yard;
  CBtlTerrainGrid& grid = g.grid();
  const uint32_t flags = PATHF_GATES | PATHF_HEIGHT_STEP;
  const uint32_t costly = PATHF_GATES_COSTLY | PATHF_HEIGHT_STEP;
  struct Query {
    FieldPos start, target;
    UnitView* unit;
    uint32_t flags;
  };
  const Query queries[] = {
      {outside, inside, &theirs, flags},                      // 0: through the gate
      {Centre(111, 140), inside, &theirs, flags},             // 1: another start
      {outside, {inside.x + 8, inside.y}, &theirs, flags},    // 2: another goal position, same cell
      {outside, Centre(70, 70), &theirs, flags},              // 3: away from the yard
      {outside, inside, &ours, costly},                       // 4: the shut gate costly
      {Centre(112, 104), Centre(104, 112), &theirs, flags},   // 5: inside the yard
      {inside, outside, &ours, flags | PATHF_ORTHOGONAL},     // 6: a dead end for side 0
      {outside, inside, &theirs, flags | PATHF_LINKED_ZONE},  // 7: never remembered
  };
  // Each query's outcome from the reference search, with the pool's rover
  // at 0 before every search and each route given back after it.
  auto search = [&](const Query& q, bool reference) {
    grid.node_pool->m_rover = 0;
    UnitRoute route;
    const int found = reference ? ReferenceSearchGridPath(q.start, &grid, &route, q.target, q.unit, q.flags, 0, -1)
                                : SearchGridPath(q.start, &grid, &route, q.target, q.unit, q.flags, 0, -1);
    Outcome o = Capture(found, route, grid);
    ResetUnitRoute(&route);
    return o;
  };
  std::vector<Outcome> want;
  for (const Query& q : queries) want.push_back(search(q, true));
  struct Step {
    int query;
    bool recalled;
  };
  const Step steps[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {0, true}, {0, true},
                        {1, true},  {0, true},  {3, true},  {4, true},  {2, true},  {5, true},  {1, true}, {6, false},
                        {1, true},  {6, true},  {3, true},  {7, false}, {3, true},  {5, true},  {4, true}, {0, true}};
  int64_t recalls = 0;
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    const Step& step = steps[k];
    const bool chained = grid.found_routes.marked;
    const Outcome have = search(queries[step.query], false);
    ASSERT_TRUE(want[static_cast<std::size_t>(step.query)] == have)
        << "step " << k << " (query " << step.query << ") result " << have.result << " marked "
        << have.scratch.size() / 2 << ", the reference "
        << want[static_cast<std::size_t>(step.query)].scratch.size() / 2;
    const bool route_recalled = step.recalled && step.query != 6;
    recalls += route_recalled ? 1 : 0;
    EXPECT_EQ(recalls, grid.found_routes.recalls) << "step " << k;
    // A route recalled right after another one's recall took the short way.
    EXPECT_EQ(route_recalled, grid.found_routes.marked) << "step " << k;
    if (k == 8) {
      EXPECT_TRUE(chained);
    }
  }
  // A reset of the whole scratch drops the mark.
  grid.ResetSearchScratch();
  EXPECT_FALSE(grid.found_routes.marked);
  EXPECT_TRUE(want[0] == search(queries[0], false));
}

// The found-route memo holds SearchRoutes::kEntries routes: after that many
// other searches the first is still recalled, after one more it is
// searched again (the oldest entry makes room).
TEST(BattleFieldPathSearch, FoundRoutesMemoHoldsItsEntries) {
  WalledYard yard;
  auto& [g, gate, ours, theirs, inside, outside] = yard;
  CBtlTerrainGrid& grid = g.grid();
  const uint32_t flags = PATHF_GATES | PATHF_HEIGHT_STEP;
  auto other_start = [](int k) { return Centre(70 + k % 16, 130 + k / 16); };  // outside the yard
  CompareSearch(grid, outside, inside, &theirs, flags, 0, "the first route");
  for (int k = 0; k < SearchRoutes::kEntries - 1; ++k) {
    CompareSearch(grid, other_start(k), inside, &theirs, flags, 0, "another start");
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_EQ(0, grid.found_routes.recalls);
  CompareSearch(grid, outside, inside, &theirs, flags, 0, "the first route, still held");
  EXPECT_EQ(1, grid.found_routes.recalls);
  CompareSearch(grid, other_start(SearchRoutes::kEntries), inside, &theirs, flags, 0, "one more start");
  EXPECT_EQ(1, grid.found_routes.recalls);
  CompareSearch(grid, outside, inside, &theirs, flags, 0, "the first route, gone");
  EXPECT_EQ(1, grid.found_routes.recalls);
}

TEST(BattleFieldPathSearch, StepCosts) {
  CodeGrid g;
  g.Paint(10, 101, 100, 101, 100);  // costly
  g.Paint(13, 100, 101, 100, 101);  // raised
  g.Open();
  CBtlTerrainGrid& grid = g.grid();
  BtlTerrainCell* from = grid.GetCell({100, 100});
  EXPECT_EQ(51200, GetStepCost(from, grid.GetCell({99, 100}), nullptr, 0));
  EXPECT_EQ(72406, GetStepCost(from, grid.GetCell({99, 99}), nullptr, 0));
  EXPECT_EQ(51200 * 256, GetStepCost(from, grid.GetCell({101, 100}), nullptr, 0));
  EXPECT_EQ(51200 * 8, GetStepCost(from, grid.GetCell({100, 101}), nullptr, PATHF_AVOID_RAISED));
  EXPECT_EQ(5, EstimateRemainingCost({3, 4}, {0, 0}));
}

}  // namespace
}  // namespace battle
