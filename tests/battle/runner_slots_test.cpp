#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/commands.h"
#include "battle/headless/runner.h"
#include "battle/headless/scripted_ui.h"
#include "battle/replay.h"
#include "battle/state.h"
#include "tests/battle/support/sample_battle.h"

namespace battle::test {
namespace {

// The interface answers each question from the script's lines for its
// message, in order, the last one again once they run out, and no where
// the script says nothing; every message and question is a trace line at
// the world's step.
TEST(BattleRunnerUi, AnswersByMessageIdAndTracesWhatItShows) {
  BattleState state;
  state.m_step = 40;
  std::vector<std::string> trace;
  headless::ScriptedBattleUi ui({{6196, 1}, {5275, 1}, {6196, 0}}, &state, &trace);
  struct Ask {
    int message;
    int answer;
  };
  const Ask asks[] = {{6196, 1}, {6196, 0}, {6196, 0}, {5275, 1}, {5275, 1}, {6430, 0}};
  std::vector<std::string> expected;
  for (const Ask& a : asks) {
    EXPECT_EQ(a.answer, ui.AskYesNo(a.message)) << a.message;
    expected.push_back("ask step 40 " + std::to_string(a.message) + (a.answer != 0 ? " yes" : " no"));
  }
  ui.ShowMessage(6121, 1);
  state.m_step = 41;
  ui.ShowMessage(6127, 0);
  ui.ShowMessageText("\x95\x90\x97\xcd a\"b\\");
  expected.push_back("msg step 40 6121 wait 1");
  expected.push_back("msg step 41 6127 wait 0");
  expected.push_back("msg step 41 text \"\\x95\\x90\\x97\\xcd a\\x22b\\x5c\"");
  EXPECT_EQ(expected, trace);

  headless::TracingBattleHooks hooks(&state, &trace);
  const int32_t values[8] = {5, 1, 0, 9, 9, 9, 9, 9};
  hooks.DirectionStarted(9, values, 1);
  EXPECT_EQ("dir step 41 kind 9 v 5 1 0 silent 1", trace.back());
}

using BattleRunnerSlots = SampleMap46Test;

// A script's plan command plays its direction: the trace names it at the
// step it starts, silent in the headless scene.
TEST_F(BattleRunnerSlots, DirectionsGoIntoTheTrace) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(
      headless::ParseScript("setup pair.btlsetup\nmode 5\nmax-steps 40\nat 2 0 delayed plan 0 14\n", &script, &error))
      << error;
  const headless::RunResult r = headless::RunSingle(script, PairRecord());
  ASSERT_TRUE(r.opened);
  std::size_t cmd = r.trace.size(), dir = r.trace.size();
  for (std::size_t i = 0; i < r.trace.size(); ++i) {
    if (r.trace[i].find(" type 10 tick 2 ") != std::string::npos) cmd = i;
    if (r.trace[i].rfind("dir ", 0) == 0 && r.trace[i].find(" kind 1 v 0 14 0 silent 1") != std::string::npos) dir = i;
  }
  ASSERT_LT(cmd, r.trace.size()) << r.TraceText();
  ASSERT_LT(dir, r.trace.size()) << r.TraceText();
  EXPECT_GT(dir, cmd) << "the direction starts after its command ran";
  // The same run gives the same lines.
  EXPECT_EQ(r.TraceText(), headless::RunSingle(script, PairRecord()).TraceText());
  // The shared lines are the trace without its directions.
  EXPECT_EQ(std::string::npos, r.SharedTraceText().find("dir "));
  EXPECT_NE(std::string::npos, r.SharedTraceText().find("end step "));
}

// A replay's duel results are not appended as commands: the re-run's duel
// slot gets them, in ring order.
TEST(BattleReplayDuels, ReplayScriptHandsDuelResultsToTheDuelSlot) {
  auto command = [](int32_t type, int32_t tick, int32_t p0) {
    BtlCommand c;
    const int32_t p[3] = {p0, 16, 30};
    c.Set(type, tick, p, 3);
    return c;
  };
  struct Row {
    int32_t mode;
    std::vector<int32_t> types;  // of the commands the re-run appends
  };
  const Row rows[] = {{5, {kBtlCmdMove, kBtlCmdDuelChallenge, kBtlCmdStop}}, {1, {kBtlCmdMove, kBtlCmdDuelChallenge}}};
  for (const Row& r : rows) {
    auto replay = std::make_unique<ReplayData>();
    replay->setup.m_battle_mode = r.mode;
    replay->rings[0][0] = {command(kBtlCmdMove, 1, 0), command(kBtlCmdDuelChallenge, 5, 0)};
    replay->rings[1][0] = {command(kBtlCmdDuelResult, 7, 1), command(kBtlCmdStop, 8, 0),
                           command(kBtlCmdDuelResult, 20, 2)};
    replay->write_index[0][0] = 2;
    replay->write_index[1][0] = 3;
    if (r.mode != 5) replay->rings[1][0].erase(replay->rings[1][0].begin() + 1), replay->write_index[1][0] = 2;
    const headless::Script s = headless::ReplayScript(headless::Script{}, *replay);
    std::vector<int32_t> types;
    for (const headless::ScriptCommand& c : s.commands) types.push_back(c.type);
    EXPECT_EQ(r.types, types) << "mode " << r.mode;
    EXPECT_TRUE(s.replay);
    ASSERT_EQ(2u, s.duel_results.size());
    EXPECT_EQ(1, s.duel_results[0].m_param[0]);
    EXPECT_EQ(2, s.duel_results[1].m_param[0]);
  }
  // With the duel rules the challenges answer the strikes' rolls instead of
  // being appended.
  {
    auto replay = std::make_unique<ReplayData>();
    replay->setup.m_battle_mode = 5;
    replay->rings[1][0] = {command(kBtlCmdMove, 1, 0), command(kBtlCmdDuelChallenge, 5, 0)};
    replay->write_index[1][0] = 2;
    headless::Script facts;
    facts.duels = 1;
    const headless::Script s = headless::ReplayScript(facts, *replay);
    ASSERT_EQ(1u, s.commands.size());
    EXPECT_EQ(kBtlCmdMove, s.commands[0].type);
    ASSERT_EQ(1u, s.duel_challenges.size());
    EXPECT_EQ(5, s.duel_challenges[0].m_tick);
  }
  // A script of its own declines every challenge.
  EXPECT_FALSE(headless::Script{}.replay);
}

}  // namespace
}  // namespace battle::test
