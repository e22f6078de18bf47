// The battle AI in the headless runner: its script lines, its trace lines,
// the same trace on every run and in another process, and a replay that
// rebuilds the AI's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "battle/entry.h"
#include "battle/headless/runner.h"
#include "battle/replay.h"
#include "data/resources/game_config.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace battle::test {
namespace {

using orvex::test::ReadWholeFile;

std::string GoldenPath(const std::string& relative) {
  return std::string(ORVEX_SOURCE_DIR) + "/tests/battle/goldens/" + relative;
}

// The sample maps with the battle AI's data as the sample tree holds it.
class AiRunnerTest : public SampleBattlesTest {
 protected:
  void SetUp() override {
    SampleBattlesTest::SetUp();
    siege46_ = SampleSetup("siege46");
  }

  headless::Script Parse(const std::string& text) {
    headless::Script s;
    std::string error;
    EXPECT_TRUE(headless::ParseScript(text, &s, &error)) << error;
    return s;
  }

  // Runs battle_headless with `args`; its output lines (drained as it
  // writes them) and its exit code.
  static int RunTool(const std::vector<std::string>& args, std::vector<std::string>* out) {
    orvex::test::ChildProcess child(BATTLE_HEADLESS, args);
    EXPECT_TRUE(child.started());
    if (!child.started()) return -1;
    child.CloseStdin();
    while (std::optional<std::string> line = child.Line(240000)) out->push_back(*line);
    return child.Wait(10000);
  }

  BtlSetup siege46_;
};

using BattleAiRunner = AiRunnerTest;

TEST(BattleAiRunnerScript, AiAndDifficultyLines) {
  struct Case {
    const char* text;
    int32_t ai0, ai1, difficulty;
    const char* error;  // null: accepted
  };
  const Case kCases[] = {
      {"setup x\n", 0, 0, 0, nullptr},
      {"setup x\nai 0 on\n", 1, 0, 0, nullptr},
      {"setup x\nai 1 on\nai 0 on\nai 1 off\ndifficulty 2\n", 1, 0, 2, nullptr},
      {"setup x\ndifficulty 1\n", 0, 0, 1, nullptr},
      {"setup x\ndifficulty 3\n", 0, 0, 0, "line 2: difficulty must be 0, 1 or 2"},
      {"setup x\ndifficulty -1\n", 0, 0, 0, "line 2: difficulty must be 0, 1 or 2"},
      {"setup x\ndifficulty\n", 0, 0, 0, "line 2: difficulty must be 0, 1 or 2"},
      {"setup x\nai 0 yes\n", 0, 0, 0, "line 2: ai wants"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    headless::Script s;
    std::string error;
    ASSERT_EQ(c.error == nullptr, headless::ParseScript(c.text, &s, &error)) << error;
    if (c.error != nullptr) {
      EXPECT_EQ(0u, error.rfind(c.error, 0)) << error;
      continue;
    }
    EXPECT_EQ(c.ai0, s.ai[0]);
    EXPECT_EQ(c.ai1, s.ai[1]);
    EXPECT_EQ(c.difficulty, s.difficulty);
    EXPECT_FALSE(s.replay);
    // The facts file carries both and reads back as the same facts.
    headless::Script facts;
    const std::string text = headless::FactsText(s, 10, 1);
    ASSERT_TRUE(headless::ParseScript(text, &facts, &error, /*facts=*/true)) << error;
    EXPECT_NE(text.find("difficulty " + std::to_string(c.difficulty) + "\n"), std::string::npos) << text;
    EXPECT_EQ(c.ai0, facts.ai[0]);
    EXPECT_EQ(c.ai1, facts.ai[1]);
    EXPECT_EQ(c.difficulty, facts.difficulty);
  }
}

// Only the sides whose strategy is on get `ai` lines; a script without `ai`
// lines has none, and the difficulty sets the AI level of a side the player
// does not control (seen in the `ai-local` digest), not of a battle without
// a player commander. The setting is put back after the run.
TEST_F(BattleAiRunner, TraceLinesFollowTheAiAndDifficultyLines) {
  SetDifficultySetting(0);
  const std::string head = "setup siege46.btlsetup\nmode 5\nmax-steps 40\n";
  const headless::RunResult off = headless::RunSingle(Parse(head + "commander 0\n"), siege46_);
  ASSERT_TRUE(off.opened);
  EXPECT_TRUE(LinesOf(off.TraceText(), "ai").empty()) << off.TraceText();

  auto local_lines = [&](const std::string& script) {
    const headless::RunResult r = headless::RunSingle(Parse(head + script), siege46_);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(0, GetDifficultySetting());
    return r;
  };
  const headless::RunResult one = local_lines("commander 0\nai 1 on\n");
  const std::string text = one.TraceText();
  EXPECT_EQ(std::vector<std::string>{"ai step 0 side 1 strategy 8"}, LinesOf(text, "ai step")) << text;
  EXPECT_EQ(0u, text.rfind("ai step 0 side 1 strategy 8\ndir step 1 kind 0 v ", 0)) << text.substr(0, 200);
  EXPECT_NE(std::string::npos, text.find(" silent 1\nturn 1 step 2 ")) << text.substr(0, 200);
  // One ai-local line right after every turn line.
  const std::vector<std::string> turns = LinesOf(text, "turn ");
  const std::vector<std::string> locals = LinesOf(text, "ai-local turn ");
  ASSERT_EQ(turns.size(), locals.size());
  EXPECT_NE(text.find(turns.back() + "\n" + locals.back() + "\n"), std::string::npos);
  EXPECT_EQ(0u, locals.back().rfind("ai-local turn 20 dl 0x", 0)) << locals.back();
  // With both sides on, both sides' choices.
  EXPECT_EQ(2u, LinesOf(local_lines("commander 0\nai 0 on\nai 1 on\n").TraceText(), "ai step 0 side ").size());

  // Side 1 is not the player's: its level follows the difficulty setting.
  const headless::RunResult hard = local_lines("commander 0\nai 1 on\ndifficulty 2\n");
  const std::vector<std::string> at[3] = {
      locals, LinesOf(local_lines("commander 0\nai 1 on\ndifficulty 1\n").TraceText(), "ai-local"),
      LinesOf(hard.TraceText(), "ai-local")};
  EXPECT_NE(at[0], at[1]);
  EXPECT_NE(at[1], at[2]);
  EXPECT_NE(at[0], at[2]);
  // Without a player commander both sides play at level 2 whatever the
  // setting says.
  EXPECT_EQ(LinesOf(local_lines("commander none\nai 1 on\ndifficulty 0\n").TraceText(), "ai-local"),
            LinesOf(local_lines("commander none\nai 1 on\ndifficulty 1\n").TraceText(), "ai-local"));
}

// driver46: two runs in this process, one in a child process and the
// golden give the same trace; the child's replay re-runs it to the recorded
// digest with the same ai-local lines.
// The driver with every strategy off against the do-nothing AI on the
// golden siege: of the shared state, the set-up the driver always runs
// writes only the gates' orientation; everything else it writes (its own
// state, the units' nearest key points) is local. (The routes its map
// information keeps take nodes of the field's path pool, but no dump field
// shows the pool's use, so that is not checked here.)
TEST_F(BattleAiRunner, DriverWithStrategiesOffChangesOnlyWhatItsSetUpWrites) {
  headless::Script script = Parse(ReadWholeFile(GoldenPath("siege46.bscript")));
  script.max_steps = 300;
  headless::RunOptions options;
  options.dump_at = 300;
  const headless::RunResult driver = headless::RunSingle(script, siege46_, options);
  options.absent_ai = true;
  const headless::RunResult absent = headless::RunSingle(script, siege46_, options);
  ASSERT_TRUE(driver.opened && absent.opened);
  ASSERT_FALSE(driver.dump_at.empty());
  ASSERT_FALSE(absent.dump_at.empty());
  std::vector<std::string> shared;
  for (const std::string& field : headless::DiffDumpFields(absent.dump_at, driver.dump_at))
    if (field.rfind("local", 0) != 0) shared.push_back(field);
  EXPECT_FALSE(shared.empty()) << "the sample gates' directions turn two gates";
  for (const std::string& field : shared)
    EXPECT_TRUE(field.rfind("gate[", 0) == 0 && field.find(".orientation ") != std::string::npos) << field;
  std::printf("fields the driver's set-up changes: %zu\n", shared.size());
  for (const std::string& field : shared) std::printf("  %s\n", field.c_str());
}

// The map-46 fixture of the whole-battle tests holds the AI's resources as
// the sample tree does: its AI plays the golden siege as the sample install
// does, strategy for strategy and command for command.
class AiOnMap46Test : public SampleMap46Test {};
using battle_ai_map46_fixture = AiOnMap46Test;

TEST_F(battle_ai_map46_fixture, PlaysTheSampleInstallsStrategiesAndCommands) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(ReadWholeFile(GoldenPath("ai/driver46.bscript")), &script, &error)) << error;
  script.max_steps = 300;
  const headless::RunResult r = headless::RunSingle(script, SampleSetup("siege46"));
  ASSERT_TRUE(r.opened);
  const std::string golden = ReadWholeFile(GoldenPath("ai/driver46.trace"));
  auto up_to = [](const std::vector<std::string>& lines, int32_t last_step) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (std::stoi(l.substr(l.find(" step ") + 6)) <= last_step) out.push_back(l);
    return out;
  };
  const std::vector<std::string> strategies = LinesOf(r.TraceText(), "ai step ");
  ASSERT_FALSE(strategies.empty());
  EXPECT_EQ(up_to(LinesOf(golden, "ai step "), 300), strategies);
  const std::vector<std::string> commands = LinesOf(r.TraceText(), "cmd step ");
  EXPECT_GT(commands.size(), 10u);
  EXPECT_EQ(up_to(LinesOf(golden, "cmd step "), 300), up_to(commands, 300));
}

// The run in this process and the run in a battle_headless child both give
// the golden trace (which BattleGoldens.driver46 gets from battle_headless
// verify, another process again), and the child's replay rebuilds the AI's
// state.
TEST_F(BattleAiRunner, Driver46RepeatsInAndOutOfProcessAndReplays) {
  const std::string script_path = GoldenPath("ai/driver46.bscript");
  const headless::Script script = Parse(ReadWholeFile(script_path));
  ASSERT_EQ(1200, script.max_steps);
  const std::string trace = ReadWholeFile(GoldenPath("ai/driver46.trace"));
  const headless::RunResult run = headless::RunSingle(script, siege46_);
  ASSERT_TRUE(run.opened);
  EXPECT_TRUE(trace == run.TraceText()) << headless::DiffTexts(trace, run.TraceText());
  const std::vector<std::string> steps = LinesOf(trace, "ai step ");
  ASSERT_EQ(2u, steps.size()) << "maps 45..47 keep strategy 8";
  EXPECT_EQ("ai step 0 side 0 strategy 8", steps[0]);
  EXPECT_EQ("ai step 0 side 1 strategy 8", steps[1]);
  const std::vector<std::string> locals = LinesOf(trace, "ai-local ");
  EXPECT_EQ(LinesOf(trace, "turn ").size(), locals.size());
  ASSERT_FALSE(locals.empty());
  EXPECT_NE(locals.front().substr(locals.front().find(" dl ")), locals.back().substr(locals.back().find(" dl ")))
      << "the map information's updates change the AI's state";

  orvex::test::TempTree tree;
  std::vector<std::string> out;
  ASSERT_EQ(0, RunTool({"run", script_path, "--trace", tree.Path("child.trace"), "--out", tree.Path("out")}, &out));
  const std::string child = tree.ReadFile("child.trace");
  EXPECT_TRUE(trace == child) << headless::DiffTexts(trace, child);

  out.clear();
  ASSERT_EQ(0, RunTool({"replay", tree.Path("out/a/Replay0.OVX"), "--trace", tree.Path("replay.trace")}, &out));
  std::string printed;
  for (const std::string& l : out) printed += l + "\n";
  EXPECT_NE(printed.find("final digest matches: 1200 steps"), std::string::npos) << printed;
  const std::string facts = tree.ReadFile("out/a/Replay0.OVX.facts");
  EXPECT_NE(facts.find("ai 0 on\nai 1 on\ndifficulty 0\n"), std::string::npos) << facts;
  const std::string replayed = tree.ReadFile("replay.trace");
  EXPECT_EQ(locals, LinesOf(replayed, "ai-local "));
  EXPECT_EQ(steps, LinesOf(replayed, "ai step "));
}

// A pair script in which both players hand duties to the AI: each world
// keeps its delegation choices to itself, so its trace holds only its own,
// and bless and verify compare the lines both worlds share.
TEST_F(BattleAiRunner, APairScriptWithDelegationChoicesBlessesAndVerifies) {
  orvex::test::TempTree tree;
  const std::string script =
      tree.WriteFile("choices.bscript",
                     "setup online46.btlsetup\nlocal-sides a: 0 b: 1\nmax-steps 160\nai 0 on\nai 1 on\n"
                     "delegation 0 1 1 1 1\ndelegation 10 1 1 1 1\nat 1 0 delayed attack 0x3f 16\n"
                     "at 20 0 immediate delegate 0 0 0\nat 30 1 immediate delegate 10 0 0\n");
  std::vector<std::string> out;
  ASSERT_EQ(0, RunTool({"bless", script}, &out)) << ::testing::PrintToString(out);
  const std::string golden = tree.ReadFile("choices.trace");
  EXPECT_NE(golden.find(" side 0 store immediate type 16 tick 20 p 0x0 0 0\n"), std::string::npos) << golden;
  EXPECT_EQ(golden.find(" type 16 tick 30 "), std::string::npos) << "world b's choice stays in world b";
  out.clear();
  EXPECT_EQ(0, RunTool({"verify", script}, &out)) << ::testing::PrintToString(out);
  EXPECT_NE(std::find(out.begin(), out.end(), "all traces match"), out.end()) << ::testing::PrintToString(out);
}

// `replay` fails when the re-run's command stream is not the file's, even
// where the final digest matches: here a command the file holds past the
// battle's end, which no re-run appends.
TEST_F(BattleAiRunner, ReplayFailsWhenTheReRunsCommandsDifferFromTheFile) {
  orvex::test::TempTree tree;
  const std::string script = tree.WriteFile("short.bscript",
                                            "setup siege46.btlsetup\nmode 5\ncommander 0\nmax-steps 60\n"
                                            "at 2 0 delayed attack 0x3f 16\n");
  std::vector<std::string> out;
  ASSERT_EQ(0, RunTool({"run", script, "--out", tree.Path("out")}, &out));
  auto printed = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  };
  out.clear();
  EXPECT_EQ(0, RunTool({"replay", tree.Path("out/a/Replay0.OVX")}, &out)) << printed(out);
  EXPECT_NE(printed(out).find("the re-run's replay is the same bytes\n"), std::string::npos) << printed(out);

  std::string bytes = tree.ReadFile("out/a/Replay0.OVX");
  ASSERT_EQ(kReplayBytes, bytes.size());
  ReplayData data;
  ASSERT_TRUE(ReadReplayFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &data));
  // One more command in the delayed ring of side 1, stamped long after the
  // last turn.
  const int32_t at = data.write_index[0][1];
  BtlCommand late;
  late.m_type = kBtlCmdStop;
  late.m_tick = 100000;
  late.m_param[0] = 0x10000;
  const std::size_t ring = ReplayRingOffset(1);
  WriteBtlCommand(
      late, reinterpret_cast<uint8_t*>(bytes.data()) + ring + 4 + static_cast<std::size_t>(at) * kBtlCommandBytes);
  const uint32_t written = static_cast<uint32_t>(at + 1);
  for (int b = 0; b < 4; ++b) bytes[ring + static_cast<std::size_t>(b)] = static_cast<char>(written >> (8 * b));
  tree.WriteFile("out/a/Replay0.OVX", bytes);
  out.clear();
  EXPECT_EQ(1, RunTool({"replay", tree.Path("out/a/Replay0.OVX")}, &out)) << printed(out);
  EXPECT_NE(printed(out).find("final digest matches: 60 steps"), std::string::npos) << printed(out);
  EXPECT_NE(printed(out).find("the re-run's replay differs from the file\n"), std::string::npos) << printed(out);
}

// A run played again as `battle_headless replay` plays it: the run's facts
// text read back, its replay file read, the re-run's script made of both
// and played over the file's own setup.
struct Rerun {
  std::string facts_text;
  headless::Script script;
  headless::RunResult result;
};

void RerunFromReplay(const headless::Script& script, const headless::RunResult& first, Rerun* out) {
  out->facts_text = headless::FactsText(script, first.end_step, first.last_digest);
  headless::Script facts;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(out->facts_text, &facts, &error, /*facts=*/true)) << error;
  auto replay = std::make_unique<ReplayData>();
  ASSERT_TRUE(ReadReplayFile(first.replay.data(), first.replay.size(), replay.get()));
  out->script = headless::ReplayScript(facts, *replay);
  out->result = headless::RunSingle(out->script, replay->setup);
}

// Under the duel rules a re-run issues a challenge again only where a
// strike's roll did; a challenge the script appended came from no strike,
// so its facts name it and the re-run appends it: the duel is played again
// and the battle ends on its recorded digest.
TEST_F(BattleAiRunner, ScriptedDuelUnderTheDuelRulesReplays) {
  const headless::Script script = Parse(
      "setup siege46.btlsetup\nmode 5\ncommander 0\nai 0 on\nai 1 on\nduels on\n"
      "delegation 0 1 1 1 0\nmax-steps 720\nat 336 0 immediate duel 4 17\n");
  const headless::RunResult first = headless::RunSingle(script, siege46_);
  ASSERT_TRUE(first.opened);
  const std::string trace = first.TraceText();
  ASSERT_NE(trace.find("store immediate type 12 tick 337 p 0x4 17 "), std::string::npos)
      << "the scripted challenge is accepted and its duel gives a result";
  Rerun rerun;
  ASSERT_NO_FATAL_FAILURE(RerunFromReplay(script, first, &rerun));
  EXPECT_NE(rerun.facts_text.find("duels on\n"), std::string::npos) << rerun.facts_text;
  EXPECT_NE(rerun.facts_text.find("challenge 336 0 4 17\n"), std::string::npos) << rerun.facts_text;
  EXPECT_TRUE(rerun.script.duel_challenges.empty()) << "no strike's roll issued a challenge here";
  EXPECT_EQ(first.last_digest, rerun.result.last_digest);
  EXPECT_TRUE(trace == rerun.result.TraceText()) << headless::DiffTexts(trace, rerun.result.TraceText());
}

// A duel that no script asked for: with every officer eager to duel and
// strong (the roll's bar rises with both), a strike's roll issues the challenge, the rules accept it and the duel
// gives a result. The replay file carries the challenge, and the re-run,
// whose own rolls are answered from the file, ends on the same digest with
// the same trace.
TEST_F(BattleAiRunner, RollAcceptedDuelReplays) {
  BtlSetup eager = siege46_;
  for (auto& side : eager.m_officers)
    for (auto& block : side)
      for (BtlSetupOfficer& officer : block)
        if (officer.m_in_use != 0) {
          officer.m_duel_inclination = 7;
          officer.m_war = 200;
        }
  const headless::Script script = Parse(
      "setup siege46.btlsetup\nmode 5\ncommander 0\nai 0 on\nai 1 on\nduels on\n"
      "delegation 0 1 1 1 0\nmax-steps 1200\n");
  const headless::RunResult first = headless::RunSingle(script, eager);
  ASSERT_TRUE(first.opened);
  const std::string trace = first.TraceText();
  ASSERT_NE(trace.find(" type 11 "), std::string::npos) << "a strike issued a challenge";
  ASSERT_NE(trace.find(" type 12 "), std::string::npos) << "the challenged duel gave a result";
  Rerun rerun;
  ASSERT_NO_FATAL_FAILURE(RerunFromReplay(script, first, &rerun));
  EXPECT_EQ(rerun.facts_text.find("challenge "), std::string::npos) << "no script line issued it";
  EXPECT_FALSE(rerun.script.duel_challenges.empty()) << "the file's challenges answer the re-run's rolls";
  EXPECT_EQ(first.last_digest, rerun.result.last_digest);
  EXPECT_TRUE(trace == rerun.result.TraceText()) << headless::DiffTexts(trace, rerun.result.TraceText());
}

// --max-steps replaces the script's limit in run and pair only, within the
// limits of the script's line.
TEST_F(BattleAiRunner, MaxStepsOptionIsCheckedBeforeAnythingPlays) {
  const std::string script = GoldenPath("ai/driver46.bscript");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const Case kCases[] = {
      {{"run", script, "--max-steps", "0"}, 2},
      {{"run", script, "--max-steps", "1000001"}, 2},
      {{"run", script, "--max-steps", "12x"}, 2},
      {{"pair", script, "--max-steps", ""}, 2},
      {{"replay", "Replay0.OVX", "--max-steps", "10"}, 2},
      {{"verify", script, "--max-steps", "10"}, 2},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> out;
    EXPECT_EQ(c.exit_code, RunTool(c.args, &out)) << c.args[0] << " " << c.args[3];
  }
  // A run cut short ends at the option's step, its facts carrying it.
  orvex::test::TempTree tree;
  std::vector<std::string> out;
  ASSERT_EQ(0, RunTool({"run", script, "--max-steps", "30", "--out", tree.Path("out")}, &out));
  EXPECT_NE(std::find(out.begin(), out.end(), "end step 30 reason -1 winner 0,0 end_state -1"), out.end());
  EXPECT_NE(tree.ReadFile("out/a/Replay0.OVX.facts").find("\nmax-steps 30\n"), std::string::npos);
}

// `setup practice` builds the practice record from the sample tree's
// service tables: the player's six deck cards (the first six owned) and a
// usable plan on side 0, the practice deck of the script's rank on side 1,
// the map and the computer's plan from the seed. A chosen plan marked
// unusable (plan 4 carries the flag in the sample) gives way to an owned
// one. Without the service tables the tool fails (exit 1) and plays
// nothing.
TEST_F(BattleAiRunner, PracticeSetupFromTheSampleServiceTables) {
  orvex::test::TempTree tree;
  const struct {
    const char* line;
    int32_t plan0;  // -1: any usable plan but 4
  } kCases[] = {{"setup practice rank=12 seed=7 plan=7", 7}, {"setup practice rank=12 seed=7 plan=4", -1}};
  const int32_t* deck = PracticeDeckForRank(13);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const std::string script =
        tree.WriteFile("practice.bscript", std::string(c.line) + "\ncommander 0\nmax-steps 10\n");
    std::vector<std::string> out;
    std::filesystem::remove_all(tree.Path("out"));
    ASSERT_EQ(0, RunTool({"run", script, "--out", tree.Path("out")}, &out));
    const std::string replay = tree.ReadFile("out/a/Replay0.OVX");
    BtlSetup setup;
    ASSERT_TRUE(ReadBtlSetup(reinterpret_cast<const uint8_t*>(replay.data()), kBtlSetupBytes, &setup));
    EXPECT_EQ(5, setup.m_battle_mode);
    EXPECT_GE(setup.m_map_no, 45);
    EXPECT_LE(setup.m_map_no, 47);
    for (int j = 0; j < 6; ++j) {
      EXPECT_EQ(1, setup.m_officers[0][0][j].m_in_use) << "deck slot " << j;
      EXPECT_EQ(deck[j] >= 0 ? 1 : 0, setup.m_officers[1][0][j].m_in_use) << "practice slot " << j;
    }
    if (c.plan0 >= 0) {
      EXPECT_EQ(c.plan0, setup.m_secret_plan[0]);
    } else {
      EXPECT_NE(4, setup.m_secret_plan[0]);
      EXPECT_GE(setup.m_secret_plan[0], 0);
    }
    EXPECT_GE(setup.m_secret_plan[1], 0);
    for (int side = 0; side < 2; ++side)
      EXPECT_EQ(setup.m_officers[side][0][0].m_officer_id, setup.m_commander_officer[side]);
    EXPECT_NE(0, setup.m_side_name[0][0]);
    EXPECT_NE(0, setup.m_side_name[1][0]);
  }
  // An install whose sample tree has no service tables.
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  ASSERT_NE(sample, nullptr);
  std::filesystem::create_directories(tree.Path("bare"));
  std::filesystem::create_directory_symlink(std::string(sample) + "/install", tree.Path("bare/install"));
  const std::string script = tree.WriteFile("practice.bscript", "setup practice rank=0 seed=1\nmax-steps 10\n");
  std::vector<std::string> out;
  EXPECT_EQ(1, RunTool({"run", script, "--install", tree.Path("bare/install")}, &out));
}

}  // namespace
}  // namespace battle::test
