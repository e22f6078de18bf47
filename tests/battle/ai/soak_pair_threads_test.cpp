// The AI in an online pair: two worlds on two threads, each running the
// strategy of its own side, the commands crossing the in-memory connection;
// both worlds keep the same trace (checksums, digests, commands) and never
// lose the lockstep. Each world's player hands its main army to the AI (the
// delegation lines), so the strategies command it. Online each machine's
// record holds 17 as the peer's plan entry (what the war council records
// there), and the worlds still agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "battle/headless/runner.h"
#include "tests/battle/support/sample_battle.h"

namespace battle::test {
namespace {

using BattleAiSoakPair = SampleMap46Test;

struct PairRun {
  headless::RunResult a, b;
  int commands[2] = {};
};

// The pair with each world's record; side 0 plays plan 11, side 1 plan 16.
PairRun RunAiPair(bool peer_plan_17) {
  headless::Script script;
  std::string error;
  EXPECT_TRUE(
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
  BtlSetup record_a = record, record_b = record;
  if (peer_plan_17) {
    record_a.m_secret_plan[1] = 17;
    record_b.m_secret_plan[0] = 17;
  }
  PairRun r;
  headless::RunPair(script, record_a, record_b, &r.a, &r.b);
  for (const std::string& line : r.a.trace)
    for (int side = 0; side < 2; ++side)
      if (line.rfind("cmd ", 0) == 0 && line.find(" side " + std::to_string(side) + " ") != std::string::npos)
        ++r.commands[side];
  return r;
}

TEST_F(BattleAiSoakPair, TwoWorldsEachPlayingItsSideAgree) {
  for (const bool plan_17 : {false, true}) {
    SCOPED_TRACE(plan_17 ? "records holding 17 as the peer's plan" : "the same record in both worlds");
    const PairRun r = RunAiPair(plan_17);
    ASSERT_TRUE(r.a.opened && r.b.opened);
    EXPECT_EQ(-1, r.a.out_of_step_turn);
    EXPECT_EQ(-1, r.b.out_of_step_turn);
    EXPECT_TRUE(r.a.SharedTraceText() == r.b.SharedTraceText())
        << headless::DiffTexts(r.a.SharedTraceText(), r.b.SharedTraceText());
    EXPECT_GT(r.commands[0], 0) << "world a's strategy played side 0";
    EXPECT_GT(r.commands[1], 0) << "world b's strategy played side 1";
    EXPECT_GT(r.a.ai_commands, 0);
    EXPECT_GT(r.b.ai_commands, 0);
    std::printf("%s: %d steps, commands %d / %d, AI commands refused %d / %d\n", plan_17 ? "plan-17 pair" : "pair",
                r.a.end_step, r.commands[0], r.commands[1], r.a.ai_refused, r.b.ai_refused);
  }
}

}  // namespace
}  // namespace battle::test
