// Path search on the castle map and on an obstacle-rich 128 x 128 grid:
// the battle's search (<Name>/ours) beside the plain-list reference of the
// tests (<Name>/reference, in this binary only). A query repeated on an
// unchanged grid is answered from the grid's found-route memo; the
// <Name>/search/ours rows forget the memos before each query, so they time
// the search itself. Then the integer vector length
// against std::hypot; and opening a map (tables, objects, grid).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "battle/field/battle_map_tables.h"
#include "battle/field/obj_manager.h"
#include "battle/field/path_search.h"
#include "battle/field/terrain_grid.h"
#include "battle/world.h"
#include "bench/battle/bench_archives.h"
#include "tests/battle/field/reference_search.h"
#include "tools/battle/mapgen.h"

namespace {

using namespace battle;

// The archives of maps 45..47 in a temporary install folder, opened.
bool ArchivesOpen() {
  // The lambda runs on the first call and its result is kept for the whole process, failure
  // included: every later caller gets the same answer and nothing is written or opened twice.
  static const bool ok = [] {
    std::map<uint32_t, std::string> all;
    for (int32_t map : battle_tools::LayoutMaps()) {
      // The maps' resources go into one table keyed by id, so an id that two maps share keeps the
      // bytes of the later map.
      for (auto& [id, bytes] : battle_tools::WriteMapResources(map, *battle_tools::FindLayout(map))) all[id] = bytes;
    }
    return bench::OpenBenchArchives("path-bench", all);
  }();
  return ok;
}

// A world with its field opened, or `ok` false when the archives or the field fail; without
// archives OpenField is not even tried. The arena stands before the world because the world is
// built from its allocator and has to be destroyed first.
struct OpenWorld {
  explicit OpenWorld(int32_t map) : world(arena.allocator(), nullptr) {
    world.state().m_map_no = map;
    world.state().m_battle_mode = 4;
    ok = ArchivesOpen() && world.OpenField() == 1;
  }
  HeadlessArena arena;
  BattleWorld world;
  bool ok = false;
};

// An obstacle-rich grid: walls, blocks, raised ground and costly patches.
struct RichGrid {
  RichGrid() : world(arena.allocator(), nullptr), scope(&world) {
    // The fixed seed gives every row the same grid and the same pairs. One draw more or less
    // anywhere below shifts all that follow.
    std::mt19937 rng(46);
    for (auto& column : world.map().attributes) {
      // The kind sits from bit 16 up, here as in the blocks painted below.
      for (uint32_t& word : column) word = 4u << 16;
    }
    // Kind 8 stands three times among eleven entries, so about 3 blocks in 11 get it.
    static constexpr uint8_t kKinds[] = {8, 8, 8, 19, 13, 14, 16, 21, 10, 23, 9};
    for (int i = 0; i < 220; ++i) {
      // Corners fall in 64..187 on both axes.
      const int x = 64 + static_cast<int>(rng() % 124), y = 64 + static_cast<int>(rng() % 124);
      // Odd rounds give long walls, 1..14 by 1..2; even rounds give small blocks, 1..3 by 1..6.
      // Where blocks overlap, the later one replaces the whole word.
      const int w = 1 + static_cast<int>(rng() % (i % 2 ? 14 : 3)), h = 1 + static_cast<int>(rng() % (i % 2 ? 2 : 6));
      const uint8_t kind = kKinds[rng() % sizeof(kKinds)];
      for (int a = x; a < x + w && a < 256; ++a) {
        for (int b = y; b < y + h && b < 256; ++b) world.map().attributes[a][b] = static_cast<uint32_t>(kind) << 16;
      }
    }
    // Opened only once the attributes are painted, so the grid is opened over the finished
    // obstacles.
    ok = world.grid().Open() == 1;
    for (int i = 0; i < 1000; ++i) {
      // Braces evaluate left to right, which fixes the order of the four draws. Cells are not
      // checked against the obstacles, so an end may lie inside a block.
      pairs.push_back({GridCellCenterPos({static_cast<int32_t>(rng() % 128), static_cast<int32_t>(rng() % 128)}),
                       GridCellCenterPos({static_cast<int32_t>(rng() % 128), static_cast<int32_t>(rng() % 128)})});
    }
  }
  // The body runs before the members are destroyed, so the grid closes while the scope, the world
  // and the arena still stand.
  ~RichGrid() { world.grid().Close(); }
  HeadlessArena arena;
  BattleWorld world;
  BattleWorldScope scope;
  bool ok = false;
  std::vector<std::pair<FieldPos, FieldPos>> pairs;
};

// Drops every remembered dead end and found route, so the next query
// searches (a few hundred stores against a search of thousands of cells).
void ForgetRemembered(CBtlTerrainGrid& grid) {
  // Only the key's start is overwritten; the rest of the entry stays as it was.
  for (SearchDeadEnds::Entry& e : grid.dead_ends.entries) e.key.start = -1;
  for (SearchRoutes::Entry& e : grid.found_routes.entries) e.key.start = -1;
}

using SearchFn = int (*)(FieldPos, CBtlTerrainGrid*, UnitRoute*, FieldPos, UnitView*, uint32_t, int, int);

// Expects the caller to have zeroed `expanded_cells` before its loop. A rate inverted is seconds
// per query: 1000 queries in 0.02 s give 0.00002, which the console prints as 20u.
void Report(benchmark::State& state, CBtlTerrainGrid& grid, int64_t queries) {
  state.counters["expanded"] =
      benchmark::Counter(static_cast<double>(grid.expanded_cells) / static_cast<double>(queries > 0 ? queries : 1));
  state.counters["us_per_query"] =
      benchmark::Counter(static_cast<double>(queries), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// `kForget` is settled at compile time, so the rows without it carry no extra branch; with it, the
// forgetting is timed along with the search.
template <SearchFn Search, bool kForget = false>
void CrossMap(benchmark::State& state) {
  OpenWorld w(46);
  if (!w.ok) return state.SkipWithError("map 46 does not open");
  BattleWorldScope scope(&w.world);
  UnitView unit;
  CBtlTerrainGrid& grid = w.world.grid();
  grid.expanded_cells = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if constexpr (kForget) ForgetRemembered(grid);
    UnitRoute route;
    // One fixed query from near one corner to near the opposite one, 116 cells along each axis.
    benchmark::DoNotOptimize(Search(GridCellCenterPos({4, 124}), &grid, &route, GridCellCenterPos({120, 8}), &unit,
                                    PATHF_HEIGHT_STEP, 0, -1));
    ResetUnitRoute(&route);
    ++n;
  }
  Report(state, grid, n);
}

template <SearchFn Search, bool kForget = false>
void RandomPairs(benchmark::State& state) {
  RichGrid g;
  if (!g.ok) return state.SkipWithError("grid does not open");
  CBtlTerrainGrid& grid = g.world.grid();
  grid.expanded_cells = 0;
  size_t i = 0;
  int64_t n = 0;
  for (auto _ : state) {
    if constexpr (kForget) ForgetRemembered(grid);
    UnitRoute route;
    // After 1000 queries the pairs start over, so without `kForget` a long run asks the same pairs
    // again on an unchanged grid.
    const auto& [from, to] = g.pairs[i++ % g.pairs.size()];
    benchmark::DoNotOptimize(Search(from, &grid, &route, to, nullptr, PATHF_HEIGHT_STEP, 0, -1));
    ResetUnitRoute(&route);
    ++n;
  }
  Report(state, grid, n);
}

// Soldiers of one unit stepping round the same block: short searches with
// cache group 0, many from the same cell to the same cell.
template <SearchFn Search>
void Detour(benchmark::State& state) {
  RichGrid g;
  if (!g.ok) return state.SkipWithError("grid does not open");
  CBtlTerrainGrid& grid = g.world.grid();
  grid.expanded_cells = 0;
  // A route stays filled until its turn comes round 40 queries later, so the searches run with
  // other routes still held. That is why the reset comes before the search here and not after it.
  std::vector<std::unique_ptr<UnitRoute>> routes(40);
  for (auto& r : routes) r = std::make_unique<UnitRoute>();
  std::mt19937 rng(3);
  int64_t n = 0;
  size_t k = 0;
  for (auto _ : state) {
    UnitRoute& route = *routes[k++ % routes.size()];
    ResetUnitRoute(&route);
    // Four starts and three goal rows make 12 distinct queries: base 2 with a draw of 1 goes from
    // (62, 60) to (65, 67).
    const int32_t base = static_cast<int32_t>(rng() % 4);
    const FieldPos from = GridCellCenterPos({60 + base, 60});
    const FieldPos to = GridCellCenterPos({60 + base + 3, 66 + static_cast<int32_t>(rng() % 3)});
    benchmark::DoNotOptimize(Search(from, &grid, &route, to, nullptr,
                                    PATHF_BARRIER_ABILITY | PATHF_GATES | PATHF_ORTHOGONAL | PATHF_HEIGHT_STEP, 0, 0));
    ++n;
  }
  // Empties the routes still held, outside the timed loop and before `g` closes the grid.
  for (auto& r : routes) ResetUnitRoute(r.get());
  Report(state, grid, n);
}

BENCHMARK(CrossMap<SearchGridPath>)->Name("PathSearch/cross-map/ours");
BENCHMARK(CrossMap<SearchGridPath, true>)->Name("PathSearch/cross-map/search/ours");
BENCHMARK(CrossMap<ReferenceSearchGridPath>)->Name("PathSearch/cross-map/reference");
BENCHMARK(RandomPairs<SearchGridPath>)->Name("PathSearch/random-pairs/ours");
BENCHMARK(RandomPairs<SearchGridPath, true>)->Name("PathSearch/random-pairs/search/ours");
BENCHMARK(RandomPairs<ReferenceSearchGridPath>)->Name("PathSearch/random-pairs/reference");
BENCHMARK(Detour<SearchGridPath>)->Name("PathSearch/detour/ours");
BENCHMARK(Detour<ReferenceSearchGridPath>)->Name("PathSearch/detour/reference");

std::vector<std::pair<int32_t, int32_t>> Vectors() {
  std::mt19937 rng(11);
  std::vector<std::pair<int32_t, int32_t>> v(4096);
  for (auto& p : v) {
    // Components run from -10000000 to 9999999. The remainder is taken unsigned and fits an
    // int32_t, so the subtraction cannot overflow; the sum of two squares, up to 2e14, needs more
    // than 32 bits.
    p = {static_cast<int32_t>(rng() % 20000000) - 10000000, static_cast<int32_t>(rng() % 20000000) - 10000000};
  }
  return v;
}

void VectorLengthOurs(benchmark::State& state) {
  const auto v = Vectors();
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index only because Vectors() returns 4096 entries, a power of two; a new
    // size needs new masks in both length rows.
    const auto& [x, y] = v[i++ & 4095];
    benchmark::DoNotOptimize(VectorLength(x, y));
  }
}

void VectorLengthHypot(benchmark::State& state) {
  const auto v = Vectors();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = v[i++ & 4095];
    // The cast drops the fraction, so (1, 1) gives 1; the conversions to and from double are part
    // of the time.
    benchmark::DoNotOptimize(static_cast<int32_t>(std::hypot(static_cast<double>(x), static_cast<double>(y))));
  }
}

BENCHMARK(VectorLengthOurs)->Name("VectorLength/ours");
BENCHMARK(VectorLengthHypot)->Name("VectorLength/anchor:libm");

void MapOpen(benchmark::State& state) {
  if (!ArchivesOpen()) return state.SkipWithError("no archives");
  HeadlessArena arena;
  BattleWorld world(arena.allocator(), nullptr);
  world.state().m_map_no = 46;
  BattleWorldScope scope(&world);
  for (auto _ : state) {
    // `&&` stops at the first step that fails, so the grid is opened only over loaded tables and
    // objects.
    const int ok = world.map().LoadMap(arena.allocator(), 46, 0) &&
                   world.objects().LoadBattleObjects(46, arena.allocator(), 0) && world.grid().Open();
    benchmark::DoNotOptimize(ok);
    // Closing the grid and releasing the objects are inside the loop, so the row times them
    // together with the opening.
    world.grid().Close();
    world.objects().ReleaseBattleObjects();
  }
}

BENCHMARK(MapOpen)->Name("MapOpen/ours")->Unit(benchmark::kMillisecond);

}  // namespace
