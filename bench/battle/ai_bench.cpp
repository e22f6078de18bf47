// The battle AI: the map information's tenth-tick update on the castle of
// sample map 46 with 32 units in contact (MapInfoUpdate/ours, aim 50 us:
// skip and fast-forward run ticks back to back), its set-up with the
// sixteen route plans (MapInfoLoad/ours), and whole headless battles of the
// AI golden `castle` (map 14, both sides played by the strategies) as the
// runner plays them, with the AI's share of the time (BattleTicks/ours) and
// with the strategies off (BattleTicks/ai-off, a reference row). No library
// does what the AI does, so there is no anchor row.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "battle/ai/map_info.h"
#include "battle/field/keyed_list.h"
#include "battle/headless/runner.h"
#include "battle/scene_state.h"
#include "battle/world.h"
#include "bench/battle/battle_runs.h"
#include "bench/battle/bench_archives.h"
#include "tests/battle/ai/map_info_fixture.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/battle/support/skirmish.h"
#include "tests/battle/support/unit_data.h"
#include "tools/battle/ai/ai_data_writer.h"
#include "tools/battle/mapgen.h"
#include "tools/battle/setups.h"

namespace {

using namespace battle;

constexpr int32_t kMap = 46;

// One archive set for every row (it opens once a process): maps 14 and 46,
// the sample battle AI's resources as the sample tree holds them, except
// that map 46's key-point records are the map-information fixture's castle.
// The castle battle plays on map 14, whose records are the sample's.
bool ArchivesOpen() {
  static const bool ok = [] {
    std::map<uint32_t, std::string> all = battle_tools::WriteMapResources(kMap, *battle_tools::FindLayout(kMap));
    for (auto& [id, bytes] : battle_tools::WriteMapResources(14, *battle_tools::FindLayout(14))) all[id] = bytes;
    for (auto& [id, bytes] : test::FormationResources()) all[id] = bytes;
    for (auto& [id, bytes] : test::SampleAiResources()) all[id] = bytes;
    const int32_t index = ai::KeyPointRecordIndex(kMap);
    const int32_t castle14 = ai::KeyPointRecordIndex(14);
    std::string fixture;
    for (const ai::BtlAlgoKeyPoint& k : ai::test::CastleBlock()) fixture += ai::test::EncodeKeyPoint(k);
    all[ai::kKeyPointResource] =
        battle_tools::KeyPointResource({{castle14, battle_tools::SampleKeyPointBlock(14)}, {index, fixture}});
    all[ai::kMapFlagsResource] = battle_tools::MapFlagsResource({{castle14, 0x1 | 0x2}, {index, 0x5}});
    if (!bench::OpenBenchArchives("ai-bench", all)) return false;
    test::LoadSampleBattleData();
    return true;
  }();
  return ok;
}

// The CSV reporter (make bench) takes its header from the first row's
// counters and aborts on a later row's new one, so every row starts with
// all of the binary's counters at 0.
void DeclareCounters(benchmark::State& state) {
  for (const char* name : {"units", "approach_points", "planned_paths", "steps", "ticks_per_s", "us_per_tick",
                           "ai_think_pct", "ai_tick_pct"})
    state.counters[name] = 0;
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
  DeclareCounters(state);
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
  DeclareCounters(state);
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

// The AI golden `castle` with its record from the battle-setups producer;
// null when the sample battles lack it.
struct Castle {
  headless::Script script;
  BtlSetup setup;
  std::string golden;  // tests/battle/goldens/ai/castle.trace
};

const Castle* FindCastle() {
  static const std::unique_ptr<Castle> castle = []() -> std::unique_ptr<Castle> {
    for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles()) {
      if (b.golden != "ai/castle") continue;
      auto c = std::make_unique<Castle>();
      std::string error;
      if (!headless::ParseScript(b.script, &c->script, &error)) return nullptr;
      c->setup = b.setup;
      std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/battle/goldens/ai/castle.trace");
      std::ostringstream text;
      text << in.rdbuf();
      c->golden = text.str();
      return c;
    }
    return nullptr;
  }();
  return castle.get();
}

// The castle battle run by the headless runner (a trace line with the
// checksum and the full digest every turn, as battle_headless run plays
// it), the AI's tick and its strategies' Think calls timed through the step
// phase profile. With the AI on, the first run's trace must be the golden:
// the row never times a battle the goldens do not hold.
void BM_BattleTicks(benchmark::State& state, bool ai_on) {
  DeclareCounters(state);
  const Castle* castle = ArchivesOpen() ? FindCastle() : nullptr;
  if (castle == nullptr) {
    state.SkipWithError("no sample archives or no castle script");
    return;
  }
  headless::Script script = castle->script;
  if (!ai_on) script.ai[0] = script.ai[1] = 0;
  StepPhaseTimes phases;
  int64_t steps = 0;
  uint64_t digest = 0;
  double run_ns = 0;
  for (auto _ : state) {
    StepPhaseProfile() = &phases;
    const auto start = std::chrono::steady_clock::now();
    const headless::RunResult r = headless::RunSingle(script, castle->setup);
    run_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    StepPhaseProfile() = nullptr;
    if (digest == 0 && ai_on && r.opened && r.TraceText() != castle->golden) {
      state.SkipWithError("the castle trace differs from tests/battle/goldens/ai/castle.trace");
      return;
    }
    if (!bench::CountRun(state, r, &digest, &steps)) return;
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["us_per_tick"] =
      benchmark::Counter(static_cast<double>(steps) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Percentages of the runs' time (RunSingle plays on this thread): the
  // strategies' Think calls, and the AI's whole tick (the map information's
  // update too; the driver runs it with the strategies off as well).
  const double total_ns = run_ns > 0 ? run_ns : 1.0;
  state.counters["ai_think_pct"] = 100.0 * static_cast<double>(phases.ai_think_ns) / total_ns;
  state.counters["ai_tick_pct"] = 100.0 * static_cast<double>(phases.ai_tick_ns) / total_ns;
}
BENCHMARK_CAPTURE(BM_BattleTicks, ours, true)->Name("BattleTicks/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_BattleTicks, ai_off, false)
    ->Name("BattleTicks/ai-off")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
