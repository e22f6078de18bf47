// The AI in an online pair: two worlds on two threads, each running the
// strategy of its own side, the commands crossing the in-memory connection;
// both worlds keep the same trace (checksums, digests, commands) and never
// lose the lockstep. Each world's player hands its main army to the AI (the
// delegation lines), so the strategies command it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "battle/headless/runner.h"
#include "tests/battle/support/sample_battle.h"

namespace battle::test {
namespace {

using battle_ai_soak_pair = SampleMap46Test;

TEST_F(battle_ai_soak_pair, TwoWorldsEachPlayingItsSideAgree) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(
      headless::ParseScript("setup pair.btlsetup\n"
                            "mode 1\n"
                            "local-sides a: 0 b: 1\n"
                            "ai 0 on\n"
                            "ai 1 on\n"
                            "delegation 0 0 0 0 0\n"
                            "delegation 10 0 0 0 0\n"
                            "max-steps 600\n",
                            &script, &error))
      << error;
  BtlSetup record = PairRecord();
  record.m_secret_plan[0] = 11;
  record.m_secret_plan[1] = 16;
  headless::RunResult a, b;
  headless::RunPair(script, record, &a, &b);
  ASSERT_TRUE(a.opened && b.opened);
  EXPECT_EQ(-1, a.out_of_step_turn);
  EXPECT_EQ(-1, b.out_of_step_turn);
  EXPECT_TRUE(a.SharedTraceText() == b.SharedTraceText())
      << headless::DiffTexts(a.SharedTraceText(), b.SharedTraceText());
  int commands[2] = {};
  for (const std::string& line : a.trace)
    for (int side = 0; side < 2; ++side)
      if (line.rfind("cmd ", 0) == 0 && line.find(" side " + std::to_string(side) + " ") != std::string::npos)
        ++commands[side];
  EXPECT_GT(commands[0], 0) << "world a's strategy played side 0";
  EXPECT_GT(commands[1], 0) << "world b's strategy played side 1";
  std::printf("pair soak: %d steps, commands %d / %d\n", a.end_step, commands[0], commands[1]);
}

}  // namespace
}  // namespace battle::test
