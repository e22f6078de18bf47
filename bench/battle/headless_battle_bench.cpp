// Whole headless battles, as battle_headless plays them (one step a frame,
// a trace line with the state checksum and the full state digest every
// turn): the online battle of map 46 (14 against 14 units, the most a
// record holds: a main army of six and a reinforcement army of eight a
// side) played offline by one world and as an in-process pair, the siege of
// map 46 (8 against 8), the online battle with the battle AI on both
// sides (with the runner's every-turn digest, and without it: the game's
// own step), the online battle's time split into its phases, and the
// digest's hash (XXH3-64) against zlib's crc32 on the same bytes.
//
// Before it times anything it runs battle_headless verify over the golden
// scripts (tests/battle/goldens and its subfolders) against this tree's
// sample data, and fails on any mismatch: a benchmark never times a wrong
// simulation, and every run checks this build's traces.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <xxhash.h>
#if defined(__x86_64__)
#include <xxh_x86dispatch.h>  // as the digest hashes
#endif

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "battle/ai/driver.h"
#include "battle/commands.h"
#include "battle/digest.h"
#include "battle/headless/runner.h"
#include "battle/lockstep.h"
#include "battle/run.h"
#include "battle/scene_state.h"
#include "battle/state.h"
#include "battle/tallies.h"
#include "battle/world.h"
#include "bench/battle/battle_runs.h"
#include "bench/battle/bench_archives.h"
#include "data/gamedata/calendar.h"
#include "tests/battle/support/unit_data.h"
#include "tools/battle/ai/ai_data_writer.h"
#include "tools/battle/ai/function_set_writer.h"
#include "tools/battle/mapgen.h"
#include "tools/battle/setups.h"

namespace {

using namespace battle;

// battle_headless verify over the goldens, once; the process ends here on
// a mismatch. Its report goes to stderr (stdout carries the table).
void VerifyGoldensOrExit() {
  static const bool verified = [] {
    const std::string command = std::string("'") + BATTLE_HEADLESS + "' verify '" + ORVEX_SOURCE_DIR +
                                "/tests/battle/goldens' --install '" + ORVEX_BINARY_DIR + "/sample/install' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    if (p != nullptr) {
      char buf[512];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof(buf), p)) > 0;) out.append(buf, n);
    }
    const int status = p != nullptr ? pclose(p) : -1;
    if (status != 0 || out.find("all traces match") == std::string::npos) {
      std::fprintf(stderr, "headless_battle_bench: the golden traces do not match; nothing is timed\n%s", out.c_str());
      std::exit(1);
    }
    std::fprintf(stderr, "headless_battle_bench: golden traces verified (%s)\n", out.substr(0, out.find('\n')).c_str());
    return true;
  }();
  (void)verified;
}

// The archives of the sample maps with the formation and battle-AI
// resources, and the sample tables, as the golden tests open them.
bool DataReady() {
  static const bool ok = [] {
    std::map<uint32_t, std::string> all;
    for (int32_t map = 45; map <= 47; ++map)
      for (auto& [id, bytes] : battle_tools::WriteMapResources(map, *battle_tools::FindLayout(map))) all[id] = bytes;
    for (auto& [id, bytes] : test::FormationResources()) all[id] = bytes;
    for (int set = 0; set < 3; ++set) all[35u + set] = battle_tools::BuildSampleFunctionSet(set);
    all[46] = battle_tools::SampleKeyPointResource();
    all[47] = battle_tools::SampleMapFlagsResource();
    all[48] = battle_tools::SampleTacticAiTable();
    all[49] = battle_tools::SampleTacticMatrix();
    if (!bench::OpenBenchArchives("headless-bench", all)) return false;
    test::LoadSampleBattleData();
    return true;
  }();
  return ok;
}

struct Sample {
  headless::Script script;
  BtlSetup setup;
  std::string golden;  // the golden trace
};

const Sample* FindSample(const std::string& name) {
  static std::map<std::string, Sample> samples;
  if (auto it = samples.find(name); it != samples.end()) return &it->second;
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles()) {
    if (b.name != name) continue;
    Sample s;
    std::string error;
    if (!headless::ParseScript(b.script, &s.script, &error)) return nullptr;
    s.setup = b.setup;
    std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/battle/goldens/" + name + ".trace");
    std::ostringstream text;
    text << in.rdbuf();
    s.golden = text.str();
    return &samples.emplace(name, std::move(s)).first->second;
  }
  return nullptr;
}

// The sample, or the row skipped with the reason.
const Sample* Prepare(benchmark::State& state, const std::string& name) {
  VerifyGoldensOrExit();
  if (!DataReady()) {
    state.SkipWithError("the sample archives did not open");
    return nullptr;
  }
  const Sample* s = FindSample(name);
  if (s == nullptr) state.SkipWithError("no such sample battle");
  return s;
}

// µs per step and times real time (a step is 100 ms of battle).
void StepCounters(benchmark::State& state, int64_t steps) {
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  state.counters["us_per_step"] =
      benchmark::Counter(static_cast<double>(steps) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(steps) * 0.1, benchmark::Counter::kIsRate);
}

void BM_HeadlessBattle(benchmark::State& state, const char* name) {
  const Sample* s = Prepare(state, name);
  if (s == nullptr) return;
  int64_t steps = 0;
  uint64_t digest = 0;
  for (auto _ : state) {
    const headless::RunResult r = headless::RunSingle(s->script, s->setup);
    if (!bench::CountRun(state, r, &digest, &steps)) return;
  }
  StepCounters(state, steps);
}

// The online battle of map 46 (14 against 14, the most a record holds)
// with the battle AI playing both sides and no player commander, as
// castle.bscript plays map 14. `turn_digests`: the runner's every-turn
// digest lines (as battle_headless plays it), or none (the game's own step:
// its lockstep exchanges only the checksum). Every run must end on the
// digest of the first run with the digests on.
void BM_AiBattle(benchmark::State& state, bool turn_digests) {
  const Sample* s = Prepare(state, "online46");
  if (s == nullptr) return;
  headless::Script script = s->script;
  script.mode = 5;
  script.commander = -1;
  script.ai[0] = script.ai[1] = 1;
  script.commands.clear();
  static uint64_t expected = 0;
  if (expected == 0) expected = headless::RunSingle(script, s->setup).last_digest;
  headless::RunOptions options;
  options.turn_digests = turn_digests;
  int64_t steps = 0;
  uint64_t digest = expected;
  for (auto _ : state) {
    const headless::RunResult r = headless::RunSingle(script, s->setup, options);
    if (!bench::CountRun(state, r, &digest, &steps)) return;
  }
  StepCounters(state, steps);
}

// The pair on two threads: timed on the wall clock (the two worlds wait
// for each other's packets).
void BM_HeadlessPair(benchmark::State& state) {
  const Sample* s = Prepare(state, "online46");
  if (s == nullptr) return;
  int64_t steps = 0;
  for (auto _ : state) {
    headless::RunResult a, b;
    headless::RunPair(s->script, s->setup, &a, &b);
    if (!a.opened || !b.opened) {
      state.SkipWithError("the battle did not open");
      return;
    }
    // World a's trace is the golden itself, and the two worlds share the
    // simulation's lines (each runs the AI of its own side and plays the
    // win or the loss of its own side), as battle_headless verify checks.
    if (a.TraceText() != s->golden || a.SharedTraceText() != b.SharedTraceText()) {
      state.SkipWithError("the pair's traces differ from the golden");
      return;
    }
    steps += a.end_step;
  }
  StepCounters(state, steps);
}

// One offline world of a sample, opened as the runner opens it.
struct OwnWorld {
  OwnWorld() : world(arena.allocator(), &tallies) { ResetBattleTallies(&tallies); }
  bool Open(const BtlSetup& record, const headless::Script& script) {
    world.SetClock(&clock);
    // The script's AI sides, as the runner sets them.
    if (auto* driver = dynamic_cast<ai::BattleAiDriver*>(world.ai()); driver != nullptr) {
      driver->control().strategy_sides = (script.ai[0] != 0 ? 1u : 0u) | (script.ai[1] != 0 ? 2u : 0u);
    }
    setup = record;
    setup.m_battle_mode = 5;
    SetMatchSeed(setup.m_match_seed);
    SetElapsedMonths(setup.m_progress_months);
    if (BeginBattle(world, &setup, 0, 0) == 0) return false;
    BattleState& st = world.state();
    st.m_silent = 1;
    st.m_skip = 0;
    st.m_advice_on = 0;
    return true;
  }
  HeadlessArena arena;
  BattleTallies tallies;
  BattleWorld world;
  headless::StepClock clock;
  BtlSetup setup;
};

uint64_t SimDigest(BattleWorld& w) {
  DigestWriter d;
  w.WriteState(d);
  return d.Digest(StateSection::kSim);
}

// The online battle driven here frame by frame as the runner drives it
// (one world, offline, the script's commands issued at their turns), with
// each phase timed: the driver and the command phases (RunFrame without
// the unit update), the unit update, and per turn the state checksum and
// the full digest.
void BM_HeadlessPhases(benchmark::State& state) {
  const Sample* s = Prepare(state, "online46");
  if (s == nullptr) return;
  using Clock = std::chrono::steady_clock;
  auto ns = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); };
  int64_t steps = 0;
  int64_t frame_ns = 0, checksum_ns = 0, digest_ns = 0;
  StepPhaseTimes phases;
  uint64_t expected = 0;
  {
    headless::Script offline = s->script;
    offline.mode = 5;
    expected = headless::RunSingle(offline, s->setup).last_digest;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto own = std::make_unique<OwnWorld>();
    if (!own->Open(s->setup, s->script)) {
      state.SkipWithError("the battle did not open");
      return;
    }
    BattleWorld& world = own->world;
    std::vector<bool> issued(s->script.commands.size(), false);
    {
      BattleWorldScope scope(&world);
      BattleState& st = world.state();
      StepPhaseProfile() = &phases;
      state.ResumeTiming();
      for (;;) {
        if (st.m_step >= s->script.max_steps) break;
        for (std::size_t i = 0; i < s->script.commands.size(); ++i) {
          const headless::ScriptCommand& c = s->script.commands[i];
          if (issued[i] || c.turn != st.m_turn) continue;
          issued[i] = true;
          IssueBattleCommand(c.type, c.params, c.count, c.side, c.immediate);
        }
        own->clock.Advance(100);
        const int32_t turn = st.m_turn, step = st.m_step;
        const Clock::time_point t0 = Clock::now();
        const int go_on = RunFrame(0);
        const Clock::time_point t1 = Clock::now();
        frame_ns += ns(t1 - t0);
        if (st.m_turn != turn && st.m_step != step) {
          benchmark::DoNotOptimize(ComputeStateChecksum());
          const Clock::time_point t2 = Clock::now();
          benchmark::DoNotOptimize(SimDigest(world));
          digest_ns += ns(Clock::now() - t2);
          checksum_ns += ns(t2 - t1);
        }
        if (go_on == 0) break;
      }
      StepPhaseProfile() = nullptr;
      state.PauseTiming();
      steps += st.m_step;
      if (SimDigest(world) != expected) {
        state.SkipWithError("the frame loop here ended on another digest than the runner's");
        return;
      }
    }
    ReleaseSprite(world);
    own.reset();
    state.ResumeTiming();
  }
  const double n = steps > 0 ? static_cast<double>(steps) : 1.0;
  const auto unit_update = static_cast<int64_t>(phases.unit_update_ns - phases.commands_ns);
  state.counters["driver_commands_us"] = static_cast<double>(frame_ns - unit_update) / n / 1000.0;
  state.counters["commands_us"] = static_cast<double>(phases.commands_ns) / n / 1000.0;
  state.counters["unit_update_us"] = static_cast<double>(unit_update) / n / 1000.0;
  state.counters["checksum_us"] = static_cast<double>(checksum_ns) / n / 1000.0;
  state.counters["digest_us"] = static_cast<double>(digest_ns) / n / 1000.0;
  StepCounters(state, steps);
}

// The digest's bytes of the online battle at step 1,000: every value of
// the sim section, little-endian, in writing order.
class Serialiser final : public StateWriter {
 public:
  void Value(const char*, int32_t, const char*, uint64_t value, int bytes) override {
    if (section_ != StateSection::kSim) return;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  }
  std::string out;
};

const std::string* DigestBytes(benchmark::State& state) {
  static std::string bytes;
  if (!bytes.empty()) return &bytes;
  const Sample* s = Prepare(state, "online46");
  if (s == nullptr) return nullptr;
  auto own = std::make_unique<OwnWorld>();
  if (!own->Open(s->setup, s->script)) {
    state.SkipWithError("the battle did not open");
    return nullptr;
  }
  BattleWorld& world = own->world;
  {
    BattleWorldScope scope(&world);
    while (world.state().m_step < 1000) {
      own->clock.Advance(100);
      if (RunFrame(0) == 0) break;
    }
    Serialiser w;
    world.WriteState(w);
    if (XXH3_64bits(w.out.data(), w.out.size()) != SimDigest(world)) {
      state.SkipWithError("the serialisation is not the digest's input");
      return nullptr;
    }
    bytes = std::move(w.out);
  }
  ReleaseSprite(world);
  return &bytes;
}

void BM_DigestHashXxh3(benchmark::State& state) {
  const std::string* bytes = DigestBytes(state);
  if (bytes == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(XXH3_64bits(bytes->data(), bytes->size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes->size()));
}

void BM_DigestHashCrc32(benchmark::State& state) {
  const std::string* bytes = DigestBytes(state);
  if (bytes == nullptr) return;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes->data()), static_cast<uInt>(bytes->size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes->size()));
}

// The phase row first: its counters are the CSV table's header, which
// every later row's counters must be among.
BENCHMARK(BM_HeadlessPhases)->Name("HeadlessPhases/online46/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_HeadlessBattle, online46, "online46")
    ->Name("HeadlessBattle/online46/ours")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_HeadlessBattle, siege46, "siege46")
    ->Name("HeadlessBattle/siege46/ours")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_AiBattle, digests, true)
    ->Name("HeadlessBattle/online46-ai/ours")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_AiBattle, game_step, false)
    ->Name("GameStep/online46-ai/ours")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_HeadlessPair)->Name("HeadlessPair/online46/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DigestHashXxh3)->Name("DigestHash/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DigestHashCrc32)->Name("DigestHash/anchor:zlib")->Unit(benchmark::kMicrosecond);

}  // namespace
