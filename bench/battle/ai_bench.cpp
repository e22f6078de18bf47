// The battle AI: the map information's tenth-tick update on the castle of
// sample map 46 with 32 units in contact (MapInfoUpdate/ours, aim 50 us:
// skip and fast-forward run ticks back to back), and its set-up with the
// sixteen route plans (MapInfoLoad/ours). No library does what the AI
// does, so there is no anchor row.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "battle/ai/map_info.h"
#include "battle/field/keyed_list.h"
#include "battle/world.h"
#include "bench/battle/bench_archives.h"
#include "tests/battle/ai/map_info_fixture.h"
#include "tests/battle/support/skirmish.h"
#include "tests/battle/support/unit_data.h"
#include "tools/battle/mapgen.h"

namespace {

using namespace battle;

constexpr int32_t kMap = 46;

bool ArchivesOpen() {
  static const bool ok = [] {
    std::map<uint32_t, std::string> all = battle_tools::WriteMapResources(kMap, *battle_tools::FindLayout(kMap));
    for (auto& [id, bytes] : test::FormationResources()) all[id] = bytes;
    const int32_t index = ai::KeyPointRecordIndex(kMap);
    all[ai::kKeyPointResource] = ai::test::KeyPointResource({{index, ai::test::CastleBlock()}});
    all[ai::kMapFlagsResource] = ai::test::MapFlagsResource({{index, 0x5}});
    if (!bench::OpenBenchArchives("ai-bench", all)) return false;
    test::LoadSampleBattleData();
    return true;
  }();
  return ok;
}

// A skirmish of 16 against 16 on the castle, stepped until the sides are
// in contact, with the AI's pool.
struct Bed {
  std::unique_ptr<test::Skirmish> skirmish;
  KeyedListNodePool pool;
  ai::test::FakeUnitTable table;
  ~Bed() {
    if (skirmish != nullptr) {
      BattleWorldScope scope(&skirmish->world());
      pool.Destroy();
    }
  }
};

std::unique_ptr<Bed> MakeBed(int32_t warmup) {
  if (!ArchivesOpen()) return nullptr;
  auto bed = std::make_unique<Bed>();
  test::SkirmishConfig config;
  config.map = kMap;
  config.units_per_side = 16;
  config.steps = 1000000;
  bed->skirmish = std::make_unique<test::Skirmish>(std::move(config));
  if (!bed->skirmish->Build()) return nullptr;
  for (int32_t i = 0; i < warmup; ++i) bed->skirmish->Step();
  BattleWorldScope scope(&bed->skirmish->world());
  if (bed->pool.Create(bed->skirmish->world().allocator()) != 1) return nullptr;
  return bed;
}

void BM_MapInfoUpdate(benchmark::State& state) {
  auto bed = MakeBed(400);
  if (bed == nullptr) {
    state.SkipWithError("no skirmish");
    return;
  }
  BattleWorld& world = bed->skirmish->world();
  BattleWorldScope scope(&world);
  ai::CBtlAlgoMapInfo info(&bed->pool);
  info.SetUnitLink(&bed->table);
  if (info.Load(world.allocator(), kMap) != 1) {
    state.SkipWithError("no map information");
    return;
  }
  // The castle's terrain refuses the gates' approach cells; the bench
  // fills the entries the records reserve (in front of the gates) so the
  // approach distances are measured too.
  for (int32_t n = info.m_approach_count; n < info.approach_capacity(); ++n) {
    const FieldPos gate = info.LinkedObject(1)->GetPosition(nullptr);
    info.m_approach[n] = {1, 0};
    info.m_approach_points[n].m_pos = {gate.x + (n - 4) * 51200, gate.y + 6 * 51200};
  }
  info.m_approach_count = info.approach_capacity();
  const int32_t strategy[2] = {9, 3};
  for (auto _ : state) {
    info.Update(strategy);
    benchmark::DoNotOptimize(info.m_front);
  }
  state.counters["units"] = world.units().GetAllList()->count();
  state.counters["approach_points"] = info.m_approach_count;
}
BENCHMARK(BM_MapInfoUpdate)->Name("MapInfoUpdate/ours")->Unit(benchmark::kMicrosecond);

void BM_MapInfoLoad(benchmark::State& state) {
  auto bed = MakeBed(0);
  if (bed == nullptr) {
    state.SkipWithError("no skirmish");
    return;
  }
  BattleWorld& world = bed->skirmish->world();
  BattleWorldScope scope(&world);
  int32_t paths = 0;
  for (auto _ : state) {
    ai::CBtlAlgoMapInfo info(&bed->pool);
    info.Load(world.allocator(), kMap);
    paths = 0;
    for (const auto& side : info.m_routes) {
      for (const ai::BtlAlgoRoute& route : side) paths += route.m_path.m_cells.m_count != 0 ? 1 : 0;
    }
    benchmark::DoNotOptimize(paths);
  }
  state.counters["planned_paths"] = paths;
}
BENCHMARK(BM_MapInfoLoad)->Name("MapInfoLoad/ours")->Unit(benchmark::kMicrosecond);

}  // namespace
