// The AI playing both sides of whole battles: the same battle gives the
// same trace on every run, in another process, in an online pair and in its
// replay, its commands reach the battle, and a battle whose strategies
// think with their commands dropped is the battle with the strategies off,
// its keyed-list pool untouched by them. Every script of
// tests/battle/goldens/ai/ is played. The short runs are always on; with
// ORVEX_BATTLE_SWEEP=full (battle_ai_soak_full) every run goes on to the
// battle's end. Each test prints the CPU time it took, its child processes
// included.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "battle/ai/driver.h"
#include "battle/headless/runner.h"
#include "battle/world.h"
#include "tests/battle/ai/soak_fixture.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/battle/support/skirmish.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace battle::test {
namespace {

bool FullSweep() {
  const char* v = std::getenv("ORVEX_BATTLE_SWEEP");
  return v != nullptr && std::strcmp(v, "full") == 0;
}

// Steps of a run: a few hundred always, the battle's end in the sweep.
int32_t SoakSteps() { return FullSweep() ? 6000 : 300; }

// The sample siege of map 46 (eight against eight, gates at 800), as the
// battle-setups producer writes it.
BtlSetup SiegeRecord() { return SampleSetup("siege46"); }

headless::Script AiScript(bool side0, bool side1) {
  headless::Script s;
  std::string error;
  const std::string text = std::string("setup siege46.btlsetup\nmode 5\ncommander none\nai 0 ") +
                           (side0 ? "on" : "off") + "\nai 1 " + (side1 ? "on" : "off") + "\nmax-steps " +
                           std::to_string(SoakSteps()) + "\n";
  EXPECT_TRUE(headless::ParseScript(text, &s, &error)) << error;
  return s;
}

int CountLines(const headless::RunResult& r, const char* head) {
  int n = 0;
  for (const std::string& line : r.trace) n += line.rfind(head, 0) == 0 ? 1 : 0;
  return n;
}

using BattleAiSoak = SoakTest;

using orvex::test::ReadWholeFile;

// A trace without the battle AI's own lines (`ai` and `ai-local`).
std::string WithoutAiLines(const headless::RunResult& r) {
  std::string t;
  for (const std::string& l : r.trace)
    if (l.rfind("ai ", 0) != 0 && l.rfind("ai-local ", 0) != 0) t += l + "\n";
  return t;
}

// A script of tests/battle/goldens/ai/ with its record and golden trace.
struct AiGolden {
  std::string name;  // "driver46"
  std::string path;
  headless::Script script;
  BtlSetup setup;
  std::string golden;
};

// Every script of the folder, sorted by name: the record beside the script,
// else the battle-setups producer's sample battle of that name (as
// battle_headless looks in the sample tree's battle folder).
std::vector<AiGolden> AiGoldens() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(ORVEX_SOURCE_DIR) / "tests/battle/goldens/ai";
  std::vector<std::string> paths;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == ".bscript") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<AiGolden> out;
  for (const std::string& path : paths) {
    AiGolden g;
    g.name = fs::path(path).stem().string();
    g.path = path;
    std::string error;
    EXPECT_TRUE(headless::ParseScript(ReadWholeFile(path), &g.script, &error)) << path << ": " << error;
    EXPECT_EQ(headless::SetupKind::kFile, g.script.setup_kind) << path;
    const fs::path beside = fs::path(path).parent_path() / g.script.setup;
    if (fs::is_regular_file(beside)) {
      const std::string bytes = ReadWholeFile(beside.string());
      EXPECT_TRUE(ReadBtlSetup(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &g.setup)) << beside;
    } else {
      g.setup = SampleSetup(fs::path(g.script.setup).stem().string());
    }
    g.golden = ReadWholeFile(fs::path(path).replace_extension(".trace").string());
    EXPECT_FALSE(g.golden.empty()) << "no golden trace beside " << path;
    out.push_back(std::move(g));
  }
  EXPECT_FALSE(out.empty()) << folder;
  return out;
}

// Whether the trace of a run cut at an earlier step (`cut`, its last line
// the end line) is the full run's up to there.
bool IsCutOf(const std::string& full, const std::string& cut) {
  const std::size_t end = cut.rfind("end step ");
  if (end == std::string::npos) return false;
  return cut == full || (full.size() > end && full.compare(0, end, cut, 0, end) == 0);
}

// The script the program's next battle would play from the facts file of
// a run of `script` that ended at `end_step` on `digest`: every line the
// facts carry (the tallies' one-shot flags among them), with the script's
// record, mode and commands.
headless::Script FromFacts(const headless::Script& script, int32_t end_step, uint64_t digest) {
  headless::Script again;
  std::string error;
  EXPECT_TRUE(headless::ParseScript(headless::FactsText(script, end_step, digest), &again, &error,
                                    /*facts=*/true))
      << error;
  again.setup_kind = script.setup_kind;
  again.setup = script.setup;
  again.mode = script.mode;
  again.commands = script.commands;
  return again;
}

// Runs battle_headless with `args`: its output lines (drained as it writes
// them) and its exit code.
int RunTool(const std::vector<std::string>& args, std::vector<std::string>* out) {
  orvex::test::ChildProcess child(BATTLE_HEADLESS, args);
  EXPECT_TRUE(child.started());
  if (!child.started()) return -1;
  child.CloseStdin();
  while (std::optional<std::string> line = child.Line(1800000)) out->push_back(*line);
  return child.Wait(10000);
}

// The online pair a script gives: two worlds on two threads, each running
// the strategy of its own side (its player hands the main army to the AI),
// with `steps` as its limit.
headless::Script PairOf(const headless::Script& script, int32_t steps) {
  headless::Script pair = script;
  pair.mode = 1;
  pair.pair_sides = true;
  pair.local_side[0] = 0;
  pair.local_side[1] = 1;
  pair.max_steps = steps;
  pair.commands.clear();
  pair.delegation.push_back({0, {0, 0, 0, 0}});
  pair.delegation.push_back({10, {0, 0, 0, 0}});
  return pair;
}

// The pair of `script` with each world's record as its own machine holds
// it, or with the peer's plan entry as the war council records it there
// (17). Empty when both worlds kept the same shared trace without losing
// the lockstep, else what differs.
std::string PairDifference(const headless::Script& script, const BtlSetup& setup, bool peer_plan_17,
                           headless::RunResult* a, headless::RunResult* b) {
  BtlSetup setup_a = setup, setup_b = setup;
  if (peer_plan_17) {
    setup_a.m_secret_plan[1] = 17;
    setup_b.m_secret_plan[0] = 17;
  }
  headless::RunPair(script, setup_a, setup_b, a, b);
  if (!a->opened || !b->opened) return "the pair did not open";
  if (a->out_of_step_turn >= 0 || b->out_of_step_turn >= 0)
    return "out of step at turn " + std::to_string(std::max(a->out_of_step_turn, b->out_of_step_turn)) + "\n" +
           headless::DiffTexts(a->dump, b->dump);
  const std::string sa = a->SharedTraceText(), sb = b->SharedTraceText();
  return sa == sb ? std::string() : headless::DiffTexts(sa, sb);
}

// Two runs of the same battle with the AI on both sides give the same
// trace (checksums, digests, commands); the AI's commands reach the battle.
TEST_F(BattleAiSoak, AiAgainstAiRepeatsAndPlays) {
  const headless::RunResult first = headless::RunSingle(AiScript(true, true), SiegeRecord());
  ASSERT_TRUE(first.opened);
  const headless::RunResult second = headless::RunSingle(AiScript(true, true), SiegeRecord());
  EXPECT_TRUE(first.TraceText() == second.TraceText()) << headless::DiffTexts(first.TraceText(), second.TraceText());
  const int commands = CountLines(first, "cmd ");
  EXPECT_GT(commands, 0) << "the strategies issued commands";
  const headless::RunResult off = headless::RunSingle(AiScript(false, false), SiegeRecord());
  EXPECT_EQ(0, CountLines(off, "cmd "));
  EXPECT_NE(first.TraceText(), off.TraceText());
  std::printf("soak: %d steps, %d AI commands, end reason %d\n", first.end_step, commands, first.end_reason);
  if (FullSweep()) {
    EXPECT_LT(first.end_step, 6000) << "the battle ends";
  }
}

// A skirmish on map 46 whose driver runs the real strategies on `sides`
// with `sink` (null: dropped commands).
std::unique_ptr<Skirmish> AiSkirmish(int32_t steps, uint32_t sides, std::vector<int32_t>* sunk) {
  SkirmishConfig config;
  config.steps = steps;
  auto s = std::make_unique<Skirmish>(std::move(config));
  EXPECT_TRUE(s->Build());
  auto driver = std::make_unique<ai::BattleAiDriver>(s->world());
  driver->control().strategy_sides = sides;
  driver->control().command_sink = [sunk](int32_t type, const int32_t*, int, int, int) {
    if (sunk != nullptr) sunk->push_back(type);
  };
  ai::BattleAiDriver* d = driver.get();
  s->world().SetAi(std::move(driver));
  BattleWorldScope scope(&s->world());
  EXPECT_EQ(1, d->InitBattleAI(46));
  d->ChooseInitialStrategy(0);
  d->ChooseInitialStrategy(1);
  return s;
}

// The strategies think on both sides with their commands dropped: every
// step's sim digest and the battle's keyed-list pool are those of the same
// battle with the strategies off, and the AI's pool stays below half.
TEST_F(BattleAiSoak, DroppedCommandsLeaveTheBattleAsWithoutStrategies) {
  const int32_t steps = SoakSteps();
  std::vector<int32_t> sunk;
  auto on = AiSkirmish(steps, 3, &sunk);
  auto off = AiSkirmish(steps, 0, nullptr);
  ai::BattleAiDriver& d = *static_cast<ai::BattleAiDriver*>(on->world().ai());
  for (int i = 0; i < ai::kStrategyCount; ++i) ASSERT_NE(nullptr, d.GetAIState().strategies[i]) << i;
  int32_t peak = 0;
  int32_t step = 0;
  for (bool going = true; going && step < steps;) {
    ++step;
    const bool a = on->Step();
    const bool b = off->Step();
    ASSERT_EQ(a, b) << step;
    ASSERT_EQ(on->Digest(), off->Digest()) << "step " << step;
    ASSERT_EQ(on->world().keyed_pool().CountInUse(), off->world().keyed_pool().CountInUse()) << step;
    peak = std::max(peak, d.node_pool().CountInUse());
    going = a;
  }
  EXPECT_GT(sunk.size(), 0u) << "the strategies thought and issued";
  for (int32_t type : sunk) EXPECT_TRUE(type == 2 || type == 6 || type == 7 || type == 9 || type == 10) << type;
  EXPECT_LT(peak, kKeyedListNodeCount / 2);
  std::printf("drop check: %d steps equal, %zu commands dropped, AI pool peak %d of %d nodes\n", step, sunk.size(),
              peak, kKeyedListNodeCount);
}

// Every strategy plays a whole cycle after cycle on either side (strategy
// k against 9 - k, then the sides swapped): only commands 2, 6, 7, 9 and
// 10 go out, the waiting attacker never uses a tactic, and a second run
// issues the very same commands.
TEST_F(BattleAiSoak, EveryStrategyPlaysEitherSide) {
  const int32_t steps = FullSweep() ? 1500 : 60;
  int32_t issued[ai::kStrategyCount] = {};
  for (int k = 0; k < ai::kStrategyCount; ++k) {
    const int32_t pair[2] = {k, ai::kStrategyCount - 1 - k};
    std::vector<std::vector<int32_t>> logs;
    for (int run = 0; run < 2; ++run) {
      struct Issued {
        int32_t type;
        int side;
        std::vector<int32_t> params;
      };
      std::vector<Issued> sunk;
      SkirmishConfig config;
      config.steps = steps;
      Skirmish s(std::move(config));
      ASSERT_TRUE(s.Build());
      auto driver = std::make_unique<ai::BattleAiDriver>(s.world());
      driver->control().command_sink = [&sunk](int32_t type, const int32_t* p, int count, int side, int) {
        sunk.push_back({type, side, std::vector<int32_t>(p, p + count)});
      };
      ai::BattleAiDriver* d = driver.get();
      s.world().SetAi(std::move(driver));
      {
        BattleWorldScope scope(&s.world());
        ASSERT_EQ(1, d->InitBattleAI(46));
        d->state_for_testing().strategy[0] = pair[0];
        d->state_for_testing().strategy[1] = pair[1];
      }
      for (int32_t step = 0; step < steps && s.Step(); ++step) {}
      std::vector<int32_t> flat;
      for (const Issued& c : sunk) {
        const int32_t strategy = pair[c.side & 1];
        EXPECT_TRUE(c.type == 2 || c.type == 6 || c.type == 7 || c.type == 9 || c.type == 10)
            << "strategy " << strategy << " type " << c.type;
        if (strategy == 9) {
          EXPECT_NE(9, c.type) << "the waiting attacker uses no tactic";
        }
        if (run == 0) ++issued[strategy];
        flat.push_back(c.type);
        flat.push_back(c.side);
        flat.insert(flat.end(), c.params.begin(), c.params.end());
      }
      logs.push_back(std::move(flat));
    }
    EXPECT_EQ(logs[0], logs[1]) << "strategies " << pair[0] << " and " << pair[1];
  }
  std::printf("commands per strategy over %d steps:", steps);
  for (int k = 0; k < ai::kStrategyCount; ++k) std::printf(" %d:%d", k, issued[k]);
  std::printf("\n");
}

// Steps of the child process, its replay and the drop check in the
// always-on run (the in-process runs play the script's own limit, the
// golden's); the sweep plays everything to the battle's end.
constexpr int32_t kShortSteps = 600;

// Every script of tests/battle/goldens/ai/: a run in this process from the
// facts its golden run writes (the tallies' one-shot flags as the program's
// next battle takes them) gives the golden (BattleGoldens.* play the
// script itself in battle_headless and compare), a run in a
// battle_headless child process, the child's replay re-run by
// battle_headless ("final digest matches", the same `ai` and `ai-local`
// lines), and the drop check: the strategies thinking with their commands
// dropped give the turn and step digests of the battle with `ai 0 off` and
// `ai 1 off`. The sweep adds the online pair and the pair whose records
// hold 17 as the peer's plan entry, and plays it all to the battle's end.
TEST_F(BattleAiSoak, EveryGoldenScriptRepeatsEverywhereAndThinksWithoutTouchingTheBattle) {
  const bool full = FullSweep();
  for (const AiGolden& g : AiGoldens()) {
    SCOPED_TRACE(g.path);
    std::string line = g.name + ":";
    headless::Script script = g.script;
    EXPECT_TRUE(script.ai[0] != 0 && script.ai[1] != 0) << "the AI plays both sides";
    // The first run: the golden's, or in the sweep a run to the battle's end.
    std::string trace = g.golden;
    TraceEnd first;
    if (full) {
      script.max_steps = 6000;
      const headless::RunResult run = headless::RunSingle(script, g.setup);
      ASSERT_TRUE(run.opened);
      trace = run.TraceText();
      first.step = run.end_step;
      first.digest = run.last_digest;
      EXPECT_LT(first.step, 6000) << "the battle ends";
    } else {
      std::string error;
      ASSERT_TRUE(ReadTraceEnd(g.golden, &first, &error)) << error;
    }

    const headless::RunResult second = headless::RunSingle(FromFacts(script, first.step, first.digest), g.setup);
    ASSERT_TRUE(second.opened);
    const std::string again = second.TraceText();
    EXPECT_FALSE(LinesOf(again, "ai step ").empty());
    EXPECT_EQ(LinesOf(again, "turn ").size(), LinesOf(again, "ai-local ").size());
    const bool runs_equal = again == trace && second.last_digest == first.digest;
    EXPECT_TRUE(runs_equal) << headless::DiffTexts(trace, again);
    line += runs_equal ? (full ? " 2 runs equal," : " golden equal from the facts,")
                       : (full ? " 2 runs DIFFER," : " golden DIFFERS from the facts,");

    // battle_headless: the child's run, cut short in the always-on run, and
    // its replay.
    const int32_t cut = full ? script.max_steps : std::min(script.max_steps, kShortSteps);
    orvex::test::TempTree tree;
    std::vector<std::string> out;
    ASSERT_EQ(0, RunTool({"run", g.path, "--max-steps", std::to_string(cut), "--trace", tree.Path("child.trace"),
                          "--out", tree.Path("out")},
                         &out));
    const std::string child = tree.ReadFile("child.trace");
    const bool process_equal =
        IsCutOf(trace, child) && LinesOf(child, "end step ").size() == 1 &&
        LinesOf(child, "end step ")[0].rfind("end step " + std::to_string(std::min(cut, first.step)) + " ", 0) == 0;
    EXPECT_TRUE(process_equal) << headless::DiffTexts(trace, child);
    line += std::string(process_equal ? " process equal" : " process DIFFERS") +
            (cut < first.step ? " (" + std::to_string(cut) + " steps)," : ",");

    if (full) {
      for (const bool plan_17 : {false, true}) {
        headless::RunResult a, b;
        const std::string diff = PairDifference(PairOf(script, script.max_steps), g.setup, plan_17, &a, &b);
        EXPECT_TRUE(diff.empty()) << (plan_17 ? "plan-17 pair: " : "pair: ") << diff;
        EXPECT_GT(a.ai_commands, 0);
        EXPECT_GT(b.ai_commands, 0);
        line += std::string(plan_17 ? " plan-17 pair " : " pair ") + (diff.empty() ? "equal" : "DIFFERS") + " (" +
                std::to_string(a.end_step) + " steps, " + std::to_string(a.ai_refused + b.ai_refused) + " refused),";
      }
    }

    out.clear();
    EXPECT_EQ(0, RunTool({"replay", tree.Path("out/a/Replay0.OVX"), "--trace", tree.Path("replay.trace")}, &out));
    std::string printed;
    for (const std::string& l : out) printed += l + "\n";
    const std::string replayed = tree.ReadFile("replay.trace");
    const bool replay_equal = printed.find("final digest matches: " + std::to_string(std::min(cut, first.step)) +
                                           " steps") != std::string::npos &&
                              LinesOf(replayed, "ai-local ") == LinesOf(child, "ai-local ") &&
                              LinesOf(replayed, "ai step ") == LinesOf(child, "ai step ");
    EXPECT_TRUE(replay_equal) << printed << headless::DiffTexts(child, replayed);
    line += replay_equal ? " replay equal," : " replay DIFFERS,";

    // The drop check, every step's digest compared.
    headless::Script drop = script;
    drop.max_steps = cut;
    headless::RunOptions options;
    options.every_step = true;
    options.drop_ai_commands = true;
    const headless::RunResult dropped = headless::RunSingle(drop, g.setup, options);
    drop.ai[0] = drop.ai[1] = 0;
    options.drop_ai_commands = false;
    const headless::RunResult off = headless::RunSingle(drop, g.setup, options);
    ASSERT_TRUE(dropped.opened && off.opened);
    EXPECT_GT(dropped.ai_commands, 0) << "the strategies thought and issued";
    const std::string without = WithoutAiLines(dropped);
    const bool drop_equal = without == off.TraceText();
    EXPECT_TRUE(drop_equal) << headless::DiffTexts(off.TraceText(), without);
    line += std::string(drop_equal ? " drop equal" : " drop DIFFERS") + " (" + std::to_string(dropped.end_step) +
            " steps, " + std::to_string(dropped.ai_commands) + " commands dropped)";
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace
}  // namespace battle::test
