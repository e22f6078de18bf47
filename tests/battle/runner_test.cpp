#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>
#include <map>
#include <string>

#include "battle/headless/runner.h"
#include "battle/replay.h"
#include "battle/run.h"
#include "battle/field/terrain_grid.h"
#include "battle/world.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/recording_ui.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/read_file.h"
#include "tools/battle/setups.h"
#include "data/gamedata/adjust_param.h"
#include "foundation/err_log.h"
#include "tests/support/tree_paths.h"

namespace battle::test {
namespace {

// A 6-against-6 record on map 46 (main armies only).
BtlSetup SixAgainstSix(int32_t mode) {
  BtlSetup r;
  r.Zero();
  r.Init();
  r.m_battle_mode = mode;
  r.m_map_no = 46;
  r.m_match_seed = 1234;
  r.m_progress_months = 7;
  r.m_hq_strength[0] = r.m_hq_strength[1] = 3000;
  r.m_secret_plan[0] = 14;
  r.m_secret_plan[1] = 12;
  for (int g = 0; g < 4; ++g) r.m_gate_durability[g] = 800;
  for (int side = 0; side < 2; ++side) {
    for (int t = 0; t < kTechnologies; ++t) r.m_technology_level[side][t] = 2;
    for (int j = 0; j < 6; ++j) {
      BtlSetupOfficer& e = r.m_officers[side][0][j];
      e.m_in_use = 1;
      e.m_officer_id = side * 100 + j;
      e.m_unit_branch = j % 3;
      e.m_routed_branch = j % 3;
      e.m_tactic_id = (side * 7 + j * 3) % 69;
      e.m_troops = 2000 - 150 * j;
      e.m_vitality_percent = 100;
      e.m_leadership = 60 + 5 * j + 3 * side;
      e.m_war = 55 + 7 * j;
      e.m_intelligence = 50 + 9 * ((j + side) % 5);
    }
    r.m_commander_officer[side] = side * 100;
  }
  return r;
}

constexpr const char* kScript =
    "setup six.btlsetup\n"
    "max-steps 400\n"
    "at 1 0 delayed attack 0x3f 16   # side 0 goes for unit 16\n"
    "at 1 1 delayed attack 0x3f0000 0\n"
    "at 40 0 delayed move 0x7 @120,120\n"
    "at 41 1 delayed stop 0x10000\n";

class RunnerTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SampleMap(46);
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    for (auto& [id, bytes] : SampleAiResources()) resources[id] = bytes;
    OpenArchives(resources);
    std::string error;
    ASSERT_TRUE(headless::ParseScript(kScript, &script_, &error)) << error;
  }
  void TearDown() override {
    ResetBattleData();
    FieldTest::TearDown();
  }
  headless::Script script_;
};

using BattleRunner = RunnerTest;
using BattleReplayResim = RunnerTest;

// Tuning values arrive from the service, so any value can come: every
// value the battle reads at 0, -1, the ends of the 32-bit range and the
// values whose doubles wrap (+-2^30) or whose step down does (INT_MIN + 1),
// for 300 steps with the AI on both sides. Its arithmetic wraps in 32 bits on
// every build (the sanitizer trees stop at any overflow). The always-on
// run sets all values at once per extreme; the battle_sweep run
// (ORVEX_BATTLE_SWEEP=full) each value alone.
TEST_F(BattleRunner, ExtremeTuningSweep) {
  static constexpr int32_t kTuningRead[] = {140, 141, 142, 143, 144, 145, 146, 147, 149, 150, 151, 157, 158, 159, 160,
                                            161, 163, 164, 165, 167, 168, 170, 171, 172, 173, 174, 175, 176, 177, 178,
                                            179, 180, 181, 182, 183, 184, 185, 186, 187, 191, 192, 193, 195, 196, 197,
                                            198, 199, 203, 204, 207, 208, 209, 213, 214, 215, 216, 217, 218, 219, 225,
                                            226, 227, 228, 245, 248, 382, 383, 384, 387, 461, 462};
  const char* sweep = std::getenv("ORVEX_BATTLE_SWEEP");
  const bool full = sweep != nullptr && std::string(sweep) == "full";
  std::vector<std::vector<headless::ScriptTune>> runs;
  for (const int32_t value : {0, -1, INT32_MIN, INT32_MIN + 1, -(1 << 30), 1 << 30, INT32_MAX}) {
    if (full) {
      for (const int32_t id : kTuningRead) runs.push_back({{id, value}});
    } else {
      runs.emplace_back();
      for (const int32_t id : kTuningRead) runs.back().push_back({id, value});
    }
  }
  for (const std::vector<headless::ScriptTune>& tunes : runs) {
    headless::Script script = script_;
    script.max_steps = 300;
    script.ai[0] = script.ai[1] = 1;
    script.tunes = tunes;
    SCOPED_TRACE(testing::Message() << tunes.size() << " values from " << tunes[0].number << " at " << tunes[0].value);
    const headless::RunResult r = headless::RunSingle(script, SixAgainstSix(5));
    ASSERT_TRUE(r.opened);
    EXPECT_GT(r.end_step, 0);
    EXPECT_LE(r.end_step, 300);
  }
}

TEST_F(BattleRunner, SingleWorldTracesRepeat) {
  const headless::RunResult first = headless::RunSingle(script_, SixAgainstSix(5));
  ASSERT_TRUE(first.opened);
  const headless::RunResult second = headless::RunSingle(script_, SixAgainstSix(5));
  ASSERT_GT(first.trace.size(), 150u);
  EXPECT_EQ(first.TraceText(), second.TraceText());
  // The opening the program requests, then the turns.
  EXPECT_EQ(0u, first.trace.front().rfind("dir step 1 kind 0 ", 0)) << first.trace.front();
  EXPECT_EQ(0u, first.trace[1].rfind("turn 1 step 2 cs 0x", 0)) << first.trace[1];
  EXPECT_EQ(0u, first.trace.back().rfind("end step ", 0)) << first.trace.back();
  // The commands changed the battle: a script without them differs.
  headless::Script idle = script_;
  idle.commands.clear();
  EXPECT_NE(first.TraceText(), headless::RunSingle(idle, SixAgainstSix(5)).TraceText());
}

// The end line agrees with the run it ends: the step, the winner and the
// sim digest of the run's end, the turn of its last turn line, and the
// delayed stores' write indexes the replay file holds. Offline no lockstep
// keeps checksums, so cs is 0 (a pair's is checked in BattleLockstepPair).
TEST_F(BattleRunner, EndLineMatchesTheRunAndItsReplay) {
  const headless::RunResult run = headless::RunSingle(script_, SixAgainstSix(5));
  ASSERT_TRUE(run.opened);
  int mode = -1, step = -1, turn = -1, winner[2] = {-1, -1}, commands[2] = {-1, -1};
  unsigned cs = 0;
  unsigned long long dg = 0;
  ASSERT_EQ(9, std::sscanf(run.end_line.c_str(),
                           "battle end: mode %d step %d turn %d winner %d,%d cs 0x%8x dg 0x%16llx commands %d,%d",
                           &mode, &step, &turn, &winner[0], &winner[1], &cs, &dg, &commands[0], &commands[1]))
      << run.end_line;
  EXPECT_EQ(5, mode);
  EXPECT_EQ(run.end_step, step);
  EXPECT_EQ(run.winner[0], winner[0]);
  EXPECT_EQ(run.winner[1], winner[1]);
  EXPECT_EQ(run.last_digest, dg);
  std::string last_turn;
  for (const std::string& l : run.trace)
    if (l.rfind("turn ", 0) == 0) last_turn = l;
  int line_turn = -1;
  ASSERT_EQ(1, std::sscanf(last_turn.c_str(), "turn %d", &line_turn)) << last_turn;
  EXPECT_EQ(line_turn, turn);
  EXPECT_EQ(0u, cs);
  ReplayData replay;
  ASSERT_TRUE(ReadReplayFile(run.replay.data(), run.replay.size(), &replay));
  EXPECT_EQ(replay.write_index[0][0], commands[0]);
  EXPECT_EQ(replay.write_index[0][1], commands[1]);
  EXPECT_GE(commands[0], 1) << "the script ordered side 0's units";
  EXPECT_GE(commands[1], 1) << "the script ordered side 1's units";
}

// A run without its end record plays the same battle and makes none of
// it: no end line, no replay bytes, the last turn line's digest; what
// `at_end` reads of the world is the world the record would have been made
// of (the stores' bytes equal the recording run's replay file).
TEST_F(BattleRunner, ARunWithoutItsEndRecordLeavesTheEndToAtEnd) {
  const headless::RunResult recorded = headless::RunSingle(script_, SixAgainstSix(5));
  ASSERT_TRUE(recorded.opened);
  ASSERT_FALSE(recorded.replay.empty());
  headless::RunOptions options;
  options.end_record = false;
  std::vector<uint8_t> at_end;
  int calls = 0;
  options.at_end = [&](BattleWorld& w) {
    ++calls;
    at_end = BuildReplayBytes(w);
  };
  const headless::RunResult bare = headless::RunSingle(script_, SixAgainstSix(5), options);
  ASSERT_TRUE(bare.opened);
  EXPECT_EQ(1, calls);
  EXPECT_EQ(recorded.TraceText(), bare.TraceText());
  EXPECT_EQ(recorded.end_step, bare.end_step);
  EXPECT_TRUE(bare.end_line.empty());
  EXPECT_TRUE(bare.replay.empty());
  EXPECT_TRUE(at_end == recorded.replay);
  std::string last_turn;
  for (const std::string& l : bare.trace)
    if (l.rfind("turn ", 0) == 0) last_turn = l;
  unsigned long long dg = 0;
  ASSERT_EQ(1, std::sscanf(last_turn.c_str(), "turn %*d step %*d cs 0x%*x dg 0x%llx", &dg)) << last_turn;
  EXPECT_EQ(dg, bare.last_digest);
}

// RunBattle leaves the end line in the program's log once, at the end.
TEST_F(BattleRunner, RunBattleLogsItsEndLineOnce) {
  BtlSetup r = SixAgainstSix(5);
  for (auto& side : r.m_officers)
    for (auto& e : side[0]) e.m_in_use = 0;
  std::vector<std::string> lines;
  SetErrLogTapForTesting([&](const char* text) {
    if (std::strncmp(text, "battle end: ", 12) == 0) lines.emplace_back(text);
  });
  HeadlessArena arena;
  BattleWorld world(arena.allocator(), nullptr);
  RunBattle(world, &r, -1, 0);
  r.m_battle_mode = 3;
  RunBattle(world, &r, -1, 0);  // refused: no battle, no line
  SetErrLogTapForTesting({});
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(0u, lines[0].rfind("battle end: mode 5 step ", 0)) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find(" winner 1,1 cs 0x")) << lines[0];
  EXPECT_EQ('\n', lines[0].back());
}

// A script's "advice on" plays the tutorial's advice (the introduction's
// requests at step 1, map 46's own texts from 6357), only in the tutorial; the
// replay re-runs it from the facts to the same digest.
TEST_F(BattleRunner, AdviceOnPlaysTheTutorialAdvice) {
  struct Case {
    int32_t mode, tutorial, advice;
    bool plays;
  };
  const Case cases[] = {{4, 1, 1, true}, {4, 1, 0, false}, {5, 0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " tutorial " << c.tutorial << " advice " << c.advice);
    headless::Script script = script_;
    script.max_steps = 200;
    script.mode = c.mode;
    script.tutorial = c.tutorial;
    script.advice = c.advice;
    std::vector<std::string> log;
    SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
    const headless::RunResult run = headless::RunSingle(script, SixAgainstSix(c.mode));
    SetErrLogTapForTesting({});
    ASSERT_TRUE(run.opened);
    std::vector<std::string> advice;
    for (const std::string& l : run.trace)
      if (l.find(" kind 17 ") != std::string::npos) advice.push_back(l);
    if (!c.plays) {
      EXPECT_TRUE(advice.empty()) << advice.front();
      continue;
    }
    ASSERT_GE(advice.size(), 8u) << "the introduction's eight";
    EXPECT_EQ("dir step 1 kind 17 v 6357 -1 1 silent 1", advice[0]);
    for (const std::string& l : log) EXPECT_EQ(std::string::npos, l.find("not yet present")) << l;
    headless::Script facts;
    std::string error;
    ASSERT_TRUE(headless::ParseScript(headless::FactsText(script, run.end_step, run.last_digest), &facts, &error,
                                      /*facts=*/true))
        << error;
    ReplayData replay;
    ASSERT_TRUE(ReadReplayFile(run.replay.data(), run.replay.size(), &replay));
    EXPECT_EQ(run.last_digest, headless::RerunReplay(facts, replay).last_digest);
  }
}

TEST_F(BattleRunner, SingleBattleWithoutUnitsIsADrawAtStepOne) {
  BtlSetup r = SixAgainstSix(5);
  for (auto& side : r.m_officers)
    for (auto& e : side[0]) e.m_in_use = 0;
  const headless::RunResult run = headless::RunSingle(script_, r);
  ASSERT_TRUE(run.opened);
  EXPECT_EQ(1, run.winner[0]);
  EXPECT_EQ(1, run.winner[1]);
  EXPECT_EQ(0, run.end_reason);
}

// Refused records open no world.
TEST_F(BattleRunner, InvalidSetupRunsNothing) {
  BtlSetup r = SixAgainstSix(5);
  r.m_battle_mode = 3;
  EXPECT_FALSE(headless::RunSingle(script_, r).opened);
  HeadlessArena arena;
  BattleWorld world(arena.allocator(), nullptr);
  EXPECT_EQ(0, RunBattle(world, &r, 0, 0));
  EXPECT_FALSE(world.field_open());
}

// A battle's run tells the player's interface when its battle opened and
// when it closed; a refused record opens and closes nothing.
TEST_F(BattleRunner, RunBattleReportsTheOpenAndTheClose) {
  BtlSetup r = SixAgainstSix(5);
  for (auto& side : r.m_officers)
    for (auto& e : side[0]) e.m_in_use = 0;
  HeadlessArena arena;
  BattleWorld world(arena.allocator(), nullptr);
  test::RecordingBattleUi ui;
  world.links().ui = &ui;
  RunBattle(world, &r, -1, 0);
  EXPECT_FALSE(world.field_open());
  EXPECT_EQ(ui.events, (std::vector<std::string>{"loading on", "loading off", "opened", "cursor", "closed"}));
  ui.events.clear();
  r.m_battle_mode = 3;
  EXPECT_EQ(0, RunBattle(world, &r, -1, 0));
  EXPECT_EQ(ui.events, (std::vector<std::string>{"loading on", "loading off"}));
}

// The presentation slot's scene calls, recorded with what the battle state
// held at each.
class RecordingScene final : public NullBattleHooks {
 public:
  explicit RecordingScene(BattleWorld* world) : world_(world) {}
  int OpenScene(const BtlSetup&) override {
    // The state open is done: the field, the units and the toggles.
    const BattleState& s = world_->state();
    events.push_back(world_->field_open() && s.m_delegation[0][0] == 1 ? "open after state" : "open early");
    return open_answer;
  }
  void CloseScene() override { events.push_back(world_->field_open() ? "close first" : "close late"); }
  void ShowStillFrame() override {
    events.emplace_back("still");
    if (mark_directions) points += "s";
  }
  void PrepareCommandWindows() override {
    const BattleState& s = world_->state();
    events.push_back("prepare " + std::to_string(s.m_plans[0].m_plan) + "," + std::to_string(s.m_plans[1].m_plan));
  }
  void StartBattleMusic() override { events.emplace_back("music"); }
  void StopBattleSounds() override { events.emplace_back("stop sounds"); }
  void DirectionStarted(int32_t kind, const int32_t*, int) override {
    if (mark_directions) points += "d" + std::to_string(kind);
  }
  void OnFramePoint(FramePoint point) override {
    points += static_cast<char>('0' + point);
    if (point == kAfterStep && skip_at_first_step && world_->state().m_step_due != 0) world_->state().m_skip = 1;
  }
  std::vector<std::string> events;
  std::string points;
  int open_answer = 1;
  bool skip_at_first_step = false;
  bool mark_directions = false;

 private:
  BattleWorld* world_;
};

// Each scene call comes once at its point of the battle's life: the open
// after the state's, the still frame before and after the command windows'
// preparation and the music, every
// frame's points in order, the sounds stopped at the end (and before a skip),
// the close first in the close.
TEST_F(BattleRunner, SceneCallsAtTheirPoints) {
  BtlSetup r = SixAgainstSix(5);
  for (auto& side : r.m_officers)
    for (auto& e : side[0]) e.m_in_use = 0;
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skipped" : "played");
    HeadlessArena arena;
    BattleWorld world(arena.allocator(), nullptr);
    RecordingScene scene(&world);
    scene.skip_at_first_step = skip;
    world.links().presentation = &scene;
    RunBattle(world, &r, -1, 0);
    EXPECT_FALSE(world.field_open());
    // The command windows are prepared with the plans the council left.
    const std::string prepare =
        "prepare " + std::to_string(r.m_secret_plan[0]) + "," + std::to_string(r.m_secret_plan[1]);
    std::vector<std::string> expected = {"open after state", "still", prepare, "music", "still"};
    if (skip) expected.emplace_back("stop sounds");
    expected.insert(expected.end(), {"stop sounds", "close first"});
    EXPECT_EQ(scene.events, expected);
    // Every frame of the loop: start, before and after the step, after the
    // pause check, end.
    ASSERT_FALSE(scene.points.empty());
    ASSERT_EQ(0u, scene.points.size() % 5) << scene.points;
    for (std::size_t i = 0; i < scene.points.size(); i += 5) EXPECT_EQ("01234", scene.points.substr(i, 5));
  }
}

// The headless runner shows the program's still frame before its frame
// loop, so that a watched battle's opening (started by the first step)
// freezes a view whose figures, panels and fog stand. The scene shows
// nothing while silent, so both runs make the call.
TEST_F(BattleRunner, TheStillFrameComesBeforeTheOpening) {
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "silent");
    headless::Script script = script_;
    script.max_steps = 3;
    HeadlessArena arena;
    BattleWorld world(arena.allocator(), nullptr);
    RecordingScene scene(&world);
    scene.mark_directions = true;
    headless::RunOptions options;
    options.presentation = &scene;
    options.watched = watched;
    ASSERT_TRUE(headless::RunSingle(script, SixAgainstSix(5), options).opened);
    const std::string expected = "s01d023";
    EXPECT_EQ(scene.points.substr(0, expected.size()), expected) << scene.points;
  }
}

// A scene that cannot open fails the battle's open: nothing stays open and
// what the scene made is released again.
TEST_F(BattleRunner, SceneOpenRefusedFailsTheBattle) {
  BtlSetup r = SixAgainstSix(5);
  HeadlessArena arena;
  BattleWorld world(arena.allocator(), nullptr);
  RecordingScene scene(&world);
  scene.open_answer = 0;
  world.links().presentation = &scene;
  test::RecordingBattleUi ui;
  world.links().ui = &ui;
  EXPECT_EQ(0, RunBattle(world, &r, 0, 0));
  EXPECT_FALSE(world.field_open());
  EXPECT_EQ(scene.events, (std::vector<std::string>{"open after state", "close first"}));
  EXPECT_TRUE(scene.points.empty());
  EXPECT_EQ(ui.events, (std::vector<std::string>{"loading on", "loading off"}));
}

// Bad script lines: each refused with its line number and what is wrong.
// The step digests with the grid's row digest (RunOptions::grid_row_digests)
// tell runs apart at the steps the battle's own digests do: a run whose
// grid differs from another's in one cell at one step (a gate closure,
// put back a step later) parts from it at that step's line under either
// digest, and the steps whose lines differ are the same under both. Equal
// runs agree, and the option changes nothing but the digests.
TEST_F(BattleRunner, RowDigestsPartWhereTheWholeDigestsPart) {
  headless::Script script = script_;
  script.max_steps = 60;
  constexpr int32_t kAt = 30;
  constexpr int kCell = 70 * kGridSize + 70;
  // The step lines' digests by step, and the trace without them.
  struct Steps {
    std::map<int32_t, std::string> digests;
    std::string rest;
  };
  const auto run = [&](bool rows, bool changed) {
    headless::RunOptions o;
    o.every_step = true;
    o.grid_row_digests = rows;
    uint16_t before = 0;
    o.after_frame = [&](BattleWorld& w) {
      uint16_t& closure = w.grid().gate_closure[kCell];
      if (changed && w.state().m_step == kAt && closure != 0x5A5A) {
        before = closure;
        closure = 0x5A5A;
      }
      if (changed && w.state().m_step == kAt + 1 && closure == 0x5A5A) closure = before;
    };
    const headless::RunResult r = headless::RunSingle(script, SixAgainstSix(5), o);
    EXPECT_TRUE(r.opened);
    Steps s;
    for (const std::string& line : r.trace) {
      const std::size_t dg = line.find(" dg 0x");
      int32_t step = 0;
      if (line.rfind("step ", 0) == 0 && std::sscanf(line.c_str(), "step %d", &step) == 1)
        s.digests[step] = line.substr(dg);
      else
        s.rest += line.substr(0, dg) + "\n";
    }
    return s;
  };
  const Steps whole = run(false, false), whole_changed = run(false, true);
  const Steps rows = run(true, false), rows_changed = run(true, true), rows_again = run(true, false);
  EXPECT_EQ(rows.digests, rows_again.digests);
  EXPECT_EQ(whole.rest, rows.rest);
  EXPECT_EQ(whole_changed.rest, rows_changed.rest);
  ASSERT_EQ(whole.digests.size(), rows.digests.size());
  ASSERT_GT(rows.digests.size(), static_cast<std::size_t>(kAt + 1));
  std::vector<int32_t> parted_whole, parted_rows;
  for (const auto& [step, digest] : whole.digests)
    if (whole_changed.digests.at(step) != digest) parted_whole.push_back(step);
  for (const auto& [step, digest] : rows.digests)
    if (rows_changed.digests.at(step) != digest) parted_rows.push_back(step);
  ASSERT_FALSE(parted_rows.empty());
  EXPECT_EQ(kAt, parted_rows.front());
  EXPECT_EQ(parted_whole, parted_rows);
}

TEST(BattleRunnerScript, ParseRefusals) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case kCases[] = {
      {"max-steps 10\n", "line 0: no setup line"},
      {"setup x\nmode 3\n", "line 2: mode must be"},
      {"setup x\nsetup y\n", "line 2: a second setup line"},
      {"# a comment\nsetup\n", "line 2: setup wants"},
      {"setup practice rank=30 seed=1\n", "line 1: setup practice wants"},
      {"setup practice seed=1 rank=3\n", "line 1: setup practice wants"},
      {"setup x\ncommander 20\n", "line 2: commander must be"},
      {"setup x\nlocal-sides a: 0 b: 0\n", "line 2: local-sides wants"},
      {"setup x\n\nat 1 2 delayed stop 1\n", "line 3: at: side must be 0 or 1"},
      {"setup x\nat 1 0 later stop 1\n", "line 2: at: store must be"},
      {"setup x\nat 1 0 delayed fly 1\n", "line 2: at: unknown command type 'fly'"},
      {"setup x\nat 1 0 delayed move @1,2 3 4\n", "line 2: at: more than three parameters"},
      {"setup x\nat 1 0 delayed move 1 2 @1,2\n", "line 2: at: bad cell"},
      {"setup x\nat 1 0 delayed move 0x7 @-1,5\n", "line 2: at: bad cell"},
      {"setup x\nat 1 0 delayed move 0x7 seven\n", "line 2: at: bad parameter 'seven'"},
      {"setup x\nat -1 0 delayed stop 1\n", "line 2: at: bad turn"},
      {"setup x\nperturb 5 c 1 troops 1\n", "line 2: perturb: world must be a or b"},
      {"setup x\nperturb 5 b 32 troops 1\n", "line 2: perturb: unit slot must be 0..31"},
      {"setup x\nperturb 5 b 1 morale 1\n", "line 2: perturb: unknown field 'morale'"},
      {"setup x\nadvice maybe\n", "line 2: advice must be on or off"},
      {"setup x\nai 2 on\n", "line 2: ai wants"},
      {"setup x\ndelegation 0 1 1 1\n", "line 2: delegation wants"},
      {"setup x\nat 1 0 delayed delegate 0 0 0\n", "line 2: at: delegate wants"},
      {"setup x\nat 1 1 immediate delegate 0 0 0\n", "line 2: at: delegate wants"},
      {"setup x\nat 1 0 immediate delegate 0 4 0\n", "line 2: at: delegate wants"},
      {"setup x\nat 1 0 immediate delegate 0 0 2\n", "line 2: at: delegate wants"},
      {"setup x\nat 1 0 immediate delegate 0 0\n", "line 2: at: delegate wants"},
      {"setup x\none-shot gate-open 1\n", "line 2: unknown one-shot flag 'gate-open'"},
      {"setup x\nskip-at soon\n", "line 2: skip-at wants a turn"},
      {"setup x\nanswer ask 6196 maybe\n", "line 2: answer wants"},
      {"setup x\ntune 468 1\n", "line 2: tune wants"},
      {"setup x\nbogus\n", "line 2: unknown line 'bogus'"},
      {"setup x\nchallenge 1 0 4 17\n", "line 2: unknown line 'challenge'"},
      {"setup x\nui 5 click\n", "line 2: ui wants"},
      {"setup x\nui -1 click 10,10\n", "line 2: ui wants"},
      {"setup x\nui 5 tap 10,10\n", "line 2: ui wants"},
      {"setup x\nui 5 click 10\n", "line 2: ui wants"},
      {"setup x\nui 5 click 10,10 20,20\n", "line 2: ui wants"},
      {"setup x\nui 5 drag 10,10\n", "line 2: ui wants"},
      {"setup x\nui 5 click @card 2 0\n", "line 2: ui wants"},
      {"setup x\nui 5 click @card 0\n", "line 2: ui wants"},
      {"setup x\nui 5 click @tower\n", "line 2: ui wants"},
      {"setup x\nui 5 click @minimap 5\n", "line 2: ui wants"},
      {"setup x\nui 5 key 256\n", "line 2: ui wants"},
      {"setup x\nui 5 key 13 shift\n", "line 2: ui wants"},
  };
  for (const Case& c : kCases) {
    headless::Script s;
    std::string error;
    EXPECT_FALSE(headless::ParseScript(c.text, &s, &error)) << c.text;
    EXPECT_EQ(0u, error.rfind(c.error, 0)) << c.text << " gave: " << error;
  }
  // A facts file takes no setup, command or perturbation lines.
  for (const char* bad : {"setup x\n", "at 1 0 delayed stop 1\n", "perturb 1 a 1 troops 1\n", "ui 1 key 13\n",
                          "challenge 1 2 4 17\n", "challenge 1 0 4\n"}) {
    headless::Script s;
    std::string error;
    EXPECT_FALSE(headless::ParseScript(bad, &s, &error, /*facts=*/true)) << bad;
  }
}

TEST(BattleRunnerScript, EveryLineKind) {
  headless::Script s;
  std::string error;
  ASSERT_TRUE(
      headless::ParseScript("setup practice rank=12 seed=7 plan=14\n"
                            "mode 2\ncommander none\nlocal-sides a: 1 b: 0\nadvice on\nai 1 on\n"
                            "delegation 3 1 0 1 0\none-shot gate-broken 1 general-retreat 0\n"
                            "max-steps 700\nskip-at 40\n"
                            "at 10 0 delayed move 0x7 @70,170   # comment\n"
                            "at 12 1 immediate attack 0x70000 32\n"
                            "answer ask 6196 yes\ntune 214 40\nperturb 120 b 5 troops +1\n",
                            &s, &error))
      << error;
  EXPECT_EQ(headless::SetupKind::kPractice, s.setup_kind);
  EXPECT_EQ(12, s.practice_rank);
  EXPECT_EQ(7, s.practice_seed);
  EXPECT_EQ(14, s.practice_plan);
  EXPECT_EQ(2, s.mode);
  EXPECT_EQ(-1, s.commander);
  EXPECT_TRUE(s.pair_sides);
  EXPECT_EQ(1, s.local_side[0]);
  EXPECT_EQ(0, s.local_side[1]);
  EXPECT_EQ(1, s.advice);
  EXPECT_EQ(1, s.ai[1]);
  ASSERT_EQ(1u, s.delegation.size());
  EXPECT_EQ(3, s.delegation[0].code);
  EXPECT_EQ(1, s.gate_broken);
  EXPECT_EQ(0, s.general_retreat);
  EXPECT_EQ(700, s.max_steps);
  EXPECT_EQ(40, s.skip_at);
  ASSERT_EQ(2u, s.commands.size());
  EXPECT_EQ(kBtlCmdMove, s.commands[0].type);
  EXPECT_EQ(0x7, s.commands[0].params[0]);
  EXPECT_EQ(70 * 8192 + 4096, s.commands[0].params[1]);
  EXPECT_EQ(170 * 8192 + 4096, s.commands[0].params[2]);
  EXPECT_EQ(1, s.commands[1].immediate);
  EXPECT_EQ(kBtlCmdAttack, s.commands[1].type);
  ASSERT_EQ(1u, s.answers.size());
  EXPECT_EQ(6196, s.answers[0].message);
  EXPECT_EQ(1, s.answers[0].yes);
  ASSERT_EQ(1u, s.tunes.size());
  EXPECT_EQ(214, s.tunes[0].number);
  EXPECT_EQ(40, s.tunes[0].value);
  ASSERT_EQ(1u, s.perturbs.size());
  EXPECT_EQ(1, s.perturbs[0].world);
  EXPECT_EQ(5, s.perturbs[0].slot);
  EXPECT_EQ(1, s.perturbs[0].delta);
  ASSERT_TRUE(headless::ParseScript("setup tutorial\n", &s, &error)) << error;
  EXPECT_EQ(headless::SetupKind::kTutorial, s.setup_kind);
  EXPECT_EQ(1, s.tutorial);
  EXPECT_TRUE(s.ui.empty());

  // The demo's input lines, in their order; the runner plays none of them
  // and the facts leave them out.
  ASSERT_TRUE(
      headless::ParseScript("setup a\nui 40 click @council-ok\nui 90 drag @card 0 1 @card 0 0\n"
                            "ui 91 rclick @minimap 30,40\nui 95 click 640,360\nui 96 key 0x31 ctrl\n"
                            "ui 97 click @tactic 1 5\nui 98 click @button 258\nui 99 click @yes\n",
                            &s, &error))
      << error;
  ASSERT_EQ(8u, s.ui.size());
  EXPECT_EQ(40, s.ui[0].frame);
  EXPECT_EQ("council-ok", s.ui[0].at[0].anchor);
  EXPECT_EQ(headless::UiAction::kDrag, s.ui[1].action);
  EXPECT_EQ("card", s.ui[1].at[1].anchor);
  EXPECT_EQ(1, s.ui[1].at[0].b);
  EXPECT_EQ(0, s.ui[1].at[1].b);
  EXPECT_EQ(headless::UiAction::kRightClick, s.ui[2].action);
  EXPECT_EQ(30, s.ui[2].at[0].a);
  EXPECT_EQ(40, s.ui[2].at[0].b);
  EXPECT_EQ("", s.ui[3].at[0].anchor);
  EXPECT_EQ(640, s.ui[3].at[0].a);
  EXPECT_EQ(headless::UiAction::kKey, s.ui[4].action);
  EXPECT_EQ(0x31, s.ui[4].key);
  EXPECT_TRUE(s.ui[4].ctrl);
  EXPECT_EQ(1, s.ui[5].at[0].a);
  EXPECT_EQ(258, s.ui[6].at[0].a);
  EXPECT_EQ("yes", s.ui[7].at[0].anchor);
  EXPECT_EQ(std::string::npos, headless::FactsText(s, 1, 1).find("ui "));

  // The facts of a script read back as the same facts.
  ASSERT_TRUE(
      headless::ParseScript("setup a\ncommander 12\nlocal-sides a: 1 b: 0\ndelegation 3 1 0 1 0\n"
                            "one-shot gate-broken 1 general-retreat 0\nskip-at 40\ntune 214 40\n"
                            "answer ask 6196 yes\nmax-steps 900\n",
                            &s, &error))
      << error;
  headless::Script facts;
  ASSERT_TRUE(headless::ParseScript(headless::FactsText(s, 812, 0xfeedull), &facts, &error, true)) << error;
  EXPECT_EQ(headless::FactsText(s, 812, 0xfeedull), headless::FactsText(facts, 812, 0xfeedull));
  EXPECT_EQ(12, facts.commander);
  EXPECT_TRUE(facts.pair_sides);
  EXPECT_EQ(812, facts.expect_end_step);
  EXPECT_EQ(0xfeedull, facts.expect_digest);
  EXPECT_TRUE(facts.commands.empty());
}

// A battle, then its replay re-run from the file's bytes and the facts:
// the same trace, the same replay bytes.
TEST_F(BattleReplayResim, ReplayReRunGivesTheSameTrace) {
  headless::Script script = script_;
  script.tunes.push_back({214, 40});
  script.delegation.push_back({0, {1, 1, 0, 1}});
  const headless::RunResult first = headless::RunSingle(script, SixAgainstSix(5));
  ASSERT_TRUE(first.opened);
  auto replay = std::make_unique<ReplayData>();
  ASSERT_TRUE(ReadReplayFile(first.replay.data(), first.replay.size(), replay.get()));
  EXPECT_FALSE(headless::IsPairReplay(*replay));
  std::string error;
  ASSERT_TRUE(headless::CheckReplayReproducible(*replay, &error)) << error;
  headless::Script facts;
  ASSERT_TRUE(
      headless::ParseScript(headless::FactsText(script, first.end_step, first.last_digest), &facts, &error, true))
      << error;
  const headless::Script again = headless::ReplayScript(facts, *replay);
  EXPECT_EQ(script.commands.size(), again.commands.size());
  const headless::RunResult second = headless::RunSingle(again, replay->setup);
  EXPECT_EQ(first.TraceText(), second.TraceText());
  EXPECT_TRUE(first.replay == second.replay);
  EXPECT_EQ(facts.expect_digest, second.last_digest);
  // The tuning value was put back after each run.
  EXPECT_NE(40, GetAdjustParamValue(214));

  // A command issued while the battle was paused cannot be re-run.
  replay->rings[0][0][0].m_tick |= kCommandPausedBit;
  EXPECT_FALSE(headless::CheckReplayReproducible(*replay, &error));
  EXPECT_EQ("paused commands: not reproducible", error);
}

// The delegation menu's choice in the middle of a battle (group 0's
// movement to automatic, with the AI on the player's side) is a command of
// the player's side in the immediate store: the AI then commands the
// group's units, and the battle re-runs from its replay and facts to the
// same trace, digest and replay bytes.
TEST_F(BattleReplayResim, DelegationChosenMidBattleReplays) {
  const std::string base = std::string(kScript) + "commander 0\nai 0 on\nai 1 on\ndelegation 0 1 1 1 1\n";
  headless::Script plain, chosen;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(base, &plain, &error)) << error;
  ASSERT_TRUE(headless::ParseScript(base + "at 30 0 immediate delegate 0 0 0\n", &chosen, &error)) << error;
  const headless::RunResult unchanged = headless::RunSingle(plain, SixAgainstSix(5));
  const headless::RunResult first = headless::RunSingle(chosen, SixAgainstSix(5));
  ASSERT_TRUE(unchanged.opened && first.opened);
  EXPECT_NE(std::string::npos, first.TraceText().find("cmd step 62 side 0 store immediate type 16 tick 30 p 0x0 0 0\n"))
      << "the choice runs at the turn boundary after it";
  EXPECT_NE(unchanged.last_digest, first.last_digest) << "the AI commands group 0 once it is automatic";
  EXPECT_GT(first.ai_commands, unchanged.ai_commands);
  auto replay = std::make_unique<ReplayData>();
  ASSERT_TRUE(ReadReplayFile(first.replay.data(), first.replay.size(), replay.get()));
  ASSERT_TRUE(headless::CheckReplayReproducible(*replay, &error)) << error;
  std::string lines;
  ASSERT_TRUE(headless::RecordedCommandLines(*replay, &lines, &error)) << error;
  EXPECT_NE(std::string::npos, lines.find("at 30 0 immediate delegate 0x0 0x0 0x0\n"));
  headless::Script facts;
  ASSERT_TRUE(
      headless::ParseScript(headless::FactsText(chosen, first.end_step, first.last_digest), &facts, &error, true))
      << error;
  const headless::RunResult again = headless::RerunReplay(facts, *replay);
  EXPECT_EQ(first.last_digest, again.last_digest);
  EXPECT_EQ(first.TraceText(), again.TraceText());
  EXPECT_TRUE(first.replay == again.replay);
}

// "duels on" is read, written into the facts and read back; off stays out
// of the facts.
TEST_F(BattleRunner, DuelsLine) {
  std::string error;
  headless::Script s;
  ASSERT_TRUE(headless::ParseScript("setup a\nduels on\n", &s, &error)) << error;
  EXPECT_EQ(1, s.duels);
  const std::string facts_text = headless::FactsText(s, 10, 0x1ull);
  EXPECT_NE(std::string::npos, facts_text.find("duels on\n"));
  headless::Script facts;
  ASSERT_TRUE(headless::ParseScript(facts_text, &facts, &error, true)) << error;
  EXPECT_EQ(1, facts.duels);
  ASSERT_TRUE(headless::ParseScript("setup a\nduels off\n", &s, &error)) << error;
  EXPECT_EQ(0, s.duels);
  EXPECT_EQ(std::string::npos, headless::FactsText(s, 10, 0x1ull).find("duels"));
  EXPECT_FALSE(headless::ParseScript("setup a\nduels maybe\n", &s, &error));
  EXPECT_EQ("line 2: duels must be on or off", error);
}

// Trace lines of executed commands and the digest of every step.
TEST_F(BattleReplayResim, CommandLinesAndEveryStep) {
  headless::RunOptions options;
  options.every_step = true;
  options.dump_at = 50;
  const headless::RunResult r = headless::RunSingle(script_, SixAgainstSix(5), options);
  ASSERT_TRUE(r.opened);
  int cmds = 0, steps = 0;
  for (const std::string& l : r.trace) {
    cmds += l.rfind("cmd step ", 0) == 0 ? 1 : 0;
    steps += l.rfind("step ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(4, cmds);
  EXPECT_EQ(r.end_step, steps);
  EXPECT_NE(r.TraceText().find("cmd step 6 side 0 store delayed type 5 tick 1 p 0x3f 16 0\n"), std::string::npos)
      << "a command stamped turn 1 runs when the turn becomes 3";
  EXPECT_NE(r.dump_at.find("sim unit[5].troops = 0x"), std::string::npos);
}

TEST(BattleRunnerDiff, TracesAndDumps) {
  EXPECT_EQ("", headless::DiffTexts("turn 1 step 2\n", "turn 1 step 2\n"));
  EXPECT_EQ("first difference at line 2:\n< b\n> c\n", headless::DiffTexts("a\nb\n", "a\nc\n"));
  EXPECT_EQ("first difference at line 2: the second ends\n", headless::DiffTexts("a\nb\n", "a\n"));
  const std::string a =
      "# out of step at turn 121: local 0x1 peer 0x2\nsim state.step = 0x0001\nlocal state.speed = 0x0000\n"
      "sim unit[5].troops = 0x0010\nsim unit[5].wounded = 0x0001\n";
  const std::string b =
      "# out of step at turn 121: local 0x2 peer 0x1\nsim state.step = 0x0001\nlocal state.speed = 0x0001\n"
      "sim unit[5].troops = 0x0011\nsim unit[5].wounded = 0x0002\n";
  const std::vector<std::string> fields = headless::DiffDumpFields(a, b);
  ASSERT_EQ(3u, fields.size());
  EXPECT_EQ("unit[5].troops 0x0010 0x0011", fields[0]);
  EXPECT_EQ("unit[5].wounded 0x0001 0x0002", fields[1]);
  EXPECT_EQ("local state.speed 0x0000 0x0001", fields[2]);
  const std::string report = headless::DiffTexts(a, b);
  EXPECT_NE(report.find("first differing field: unit[5].troops\n"), std::string::npos) << report;
  EXPECT_NE(report.find("differing fields (3):"), std::string::npos) << report;
  // Dumps of another shape are named as such, not paired field by field.
  const std::vector<std::string> shape =
      headless::DiffDumpFields("sim unit[1].x = 0x1\nsim unit[1].y = 0x1\n", "sim unit[2].x = 0x1\n");
  ASSERT_FALSE(shape.empty());
  EXPECT_NE(shape[0].find("differ in shape"), std::string::npos);
}

// The sample battles of mkdata are the golden scripts.
TEST(BattleGoldens, SampleScriptsAreTheGoldenScripts) {
  const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/tests/battle/goldens/";
  const std::vector<battle_tools::SampleBattle> samples = battle_tools::SampleBattles();
  EXPECT_EQ(9u, samples.size());
  for (const battle_tools::SampleBattle& b : samples) {
    EXPECT_EQ(b.script, orvex::test::ReadWholeFile(folder + (b.golden.empty() ? b.name : b.golden) + ".bscript"))
        << b.name;
    if (!b.record) continue;
    std::string why;
    EXPECT_TRUE(ValidateBtlSetup(b.setup, &why)) << b.name << ": " << why;
    BtlSetup back;
    const std::string bytes = battle_tools::SetupFileBytes(b.setup);
    ASSERT_TRUE(ReadBtlSetup(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back));
    EXPECT_EQ(bytes, battle_tools::SetupFileBytes(back));
  }
}

}  // namespace
}  // namespace battle::test
