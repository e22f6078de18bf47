#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "battle/headless/runner.h"
#include "battle/run.h"
#include "battle/world.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/unit_data.h"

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

using battle_runner = RunnerTest;

TEST_F(battle_runner, SingleWorldTracesRepeat) {
  const headless::RunResult first = headless::RunSingle(script_, SixAgainstSix(5));
  ASSERT_TRUE(first.opened);
  const headless::RunResult second = headless::RunSingle(script_, SixAgainstSix(5));
  ASSERT_GT(first.trace.size(), 150u);
  EXPECT_EQ(first.TraceText(), second.TraceText());
  EXPECT_EQ(0u, first.trace.front().rfind("turn 1 step 2 cs 0x", 0)) << first.trace.front();
  EXPECT_EQ(0u, first.trace.back().rfind("end step ", 0)) << first.trace.back();
  // The commands changed the battle: a script without them differs.
  headless::Script idle = script_;
  idle.commands.clear();
  EXPECT_NE(first.TraceText(), headless::RunSingle(idle, SixAgainstSix(5)).TraceText());
}

TEST_F(battle_runner, SingleBattleWithoutUnitsIsADrawAtStepOne) {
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
TEST_F(battle_runner, InvalidSetupRunsNothing) {
  BtlSetup r = SixAgainstSix(5);
  r.m_battle_mode = 3;
  EXPECT_FALSE(headless::RunSingle(script_, r).opened);
  HeadlessArena arena;
  BattleWorld world(arena.allocator(), nullptr);
  EXPECT_EQ(0, RunBattle(world, &r, 0, 0));
  EXPECT_FALSE(world.field_open());
}

TEST(battle_runner_script, ParseRefusals) {
  headless::Script s;
  std::string error;
  for (const char* bad :
       {"max-steps 10\n", "setup x\nmode 3\n", "setup x\nat 1 2 delayed stop 1\n", "setup x\nat 1 0 later stop 1\n",
        "setup x\nat 1 0 delayed fly 1\n", "setup x\nat 1 0 delayed move @1,2 3 4\n",
        "setup x\nperturb 5 c 1 troops 1\n", "setup x\nbogus\n", "setup x\nat 1 0 delayed move @-1,5\n"}) {
    EXPECT_FALSE(headless::ParseScript(bad, &s, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  ASSERT_TRUE(headless::ParseScript("setup a.btlsetup\nat 10 0 delayed move 0x7 @70,170\n", &s, &error)) << error;
  ASSERT_EQ(1u, s.commands.size());
  EXPECT_EQ(kBtlCmdMove, s.commands[0].type);
  EXPECT_EQ(0x7, s.commands[0].params[0]);
  EXPECT_EQ(70 * 8192 + 4096, s.commands[0].params[1]);
  EXPECT_EQ(170 * 8192 + 4096, s.commands[0].params[2]);
}

}  // namespace
}  // namespace battle::test
