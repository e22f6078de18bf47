// Two battle_headless processes playing the two worlds of an online battle
// over the peer-to-peer library on loopback, as two players' machines do:
// both report the same end, checksum, digest and trace, give back every
// allocation, and write the same replay; a perturbed world is found out of
// step by both; a battle with a duel and delegation choices plays to its
// end.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "battle/setup.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_hosts.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace {

using orvex::test::ChildProcess;
using orvex::test::JsonField;
using orvex::test::JsonNumber;

using orvex::test::ReadWholeFile;

// The sample online battle cut at `max_steps`, with extra lines.
std::string OnlineScript(int max_steps, const std::string& extra) {
  std::istringstream golden(ReadWholeFile(std::string(ORVEX_SOURCE_DIR) + "/tests/battle/goldens/online46.bscript"));
  std::string out, line;
  while (std::getline(golden, line)) {
    if (line.rfind("max-steps", 0) == 0) line = "max-steps " + std::to_string(max_steps);
    out += line + "\n";
  }
  return out + extra;
}

struct Side {
  std::string json;
  std::vector<std::string> lines;
  int exit_code = -1;
};

// Runs the two peers of `script` with their files under `out`.
void RunPeers(const std::string& script, const std::string& out, Side sides[2]) {
  const std::string a_host = orvex::test::LoopbackHostText(0);
  const std::string b_host = orvex::test::LoopbackHostText(1);
  const std::string install = std::string(ORVEX_BINARY_DIR) + "/sample/install";
  ChildProcess a(BATTLE_HEADLESS,
                 {"peer", script, "--side", "a", "--bind", a_host, "--listen", "--out", out, "--install", install});
  ASSERT_TRUE(a.started());
  ChildProcess b(BATTLE_HEADLESS, {"peer", script, "--side", "b", "--bind", b_host, "--connect", a_host, "--out", out,
                                   "--install", install});
  ASSERT_TRUE(b.started());
  ChildProcess* child[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const std::optional<std::string> report = child[i]->Report(240000, &sides[i].lines);
    ASSERT_TRUE(report.has_value()) << "side " << i << " gave no report";
    sides[i].json = *report;
    sides[i].exit_code = child[i]->Wait(30000);
  }
}

TEST(BattleNetPeers, TwoProcessesPlayTheSameBattle) {
  orvex::test::TempTree tree;
  const std::string script = tree.WriteFile("online46_cut.bscript", OnlineScript(1500, ""));
  const std::string out = tree.Path("peer");
  Side sides[2];
  RunPeers(script, out, sides);
  for (const Side& s : sides) {
    EXPECT_EQ(0, s.exit_code) << s.json;
    EXPECT_EQ(0, JsonNumber(s.json, "alloc_balance")) << s.json;
    EXPECT_EQ(-1, JsonNumber(s.json, "out_of_step_turn")) << s.json;
    EXPECT_EQ("", JsonField(s.json, "failure")) << s.json;
  }
  for (const char* key : {"end_step", "reason", "winner", "end_state", "checksum", "digest", "trace_sha256"})
    EXPECT_EQ(JsonField(sides[0].json, key), JsonField(sides[1].json, key)) << key;
  EXPECT_EQ(1500, JsonNumber(sides[0].json, "end_step"));
  const std::string replay_a = ReadWholeFile(out + "/a/Replay0.OVX");
  EXPECT_EQ(676172u, replay_a.size());
  EXPECT_TRUE(replay_a == ReadWholeFile(out + "/b/Replay0.OVX")) << "the replays are byte-identical";
  // The turn lines are the golden's first lines.
  const std::string trace = ReadWholeFile(out + "/a/battle.trace");
  const std::string golden = ReadWholeFile(std::string(ORVEX_SOURCE_DIR) + "/tests/battle/goldens/online46.trace");
  const std::size_t last_turn = trace.rfind("\nend step");
  ASSERT_NE(std::string::npos, last_turn);
  EXPECT_EQ(golden.substr(0, last_turn + 1), trace.substr(0, last_turn + 1));
}

TEST(BattleNetPeers, PerturbationIsFoundByBothProcesses) {
  orvex::test::TempTree tree;
  const std::string script =
      tree.WriteFile("online46_perturbed.bscript", OnlineScript(400, "perturb 120 b 5 troops +1\n"));
  const std::string out = tree.Path("peer");
  Side sides[2];
  RunPeers(script, out, sides);
  for (int i = 0; i < 2; ++i) {
    const Side& s = sides[i];
    EXPECT_EQ(0, s.exit_code) << s.json;
    EXPECT_EQ(121, JsonNumber(s.json, "out_of_step_turn")) << s.json;
    EXPECT_EQ(1, JsonNumber(s.json, "end_state")) << s.json;
    bool printed = false;
    for (const std::string& l : s.lines) printed = printed || l == "out of step at turn 121 (reason 1)";
    EXPECT_TRUE(printed) << "side " << i;
    EXPECT_FALSE(ReadWholeFile(out + (i == 0 ? "/a" : "/b") + "/desync-121.dump").empty()) << "side " << i;
  }
}

// The sample online battle with the main armies' officers eager to duel
// (the reinforcements never duel), each main-army unit sent against its
// opposite number, and both players handing movement to the AI: a duel's
// challenge runs at turn 161, both machines waiting there for the peer's
// packet over the connection.
TEST(BattleNetPeers, TwoProcessesPlayABattleWithADuelToItsEnd) {
  orvex::test::TempTree tree;
  const std::string record = ReadWholeFile(std::string(ORVEX_BINARY_DIR) + "/sample/battle/online46.btlsetup");
  battle::BtlSetup setup;
  ASSERT_TRUE(battle::ReadBtlSetup(reinterpret_cast<const uint8_t*>(record.data()), record.size(), &setup));
  for (auto& side : setup.m_officers)
    for (int block = 0; block < 3; ++block)
      for (battle::BtlSetupOfficer& officer : side[block]) {
        officer.m_duel_inclination = block == 0 ? 7 : 0;
        if (block == 0) officer.m_war = 200;
      }
  std::string bytes(battle::kBtlSetupBytes, '\0');
  ASSERT_TRUE(battle::WriteBtlSetup(setup, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  tree.WriteFile("duels46.btlsetup", bytes);
  std::string text =
      "setup duels46.btlsetup\nlocal-sides a: 0 b: 1\nmax-steps 400\nai 0 on\nai 1 on\nduels on\n"
      "delegation 0 1 1 1 1\ndelegation 10 1 1 1 1\n"
      "at 40 0 immediate delegate 0 0 0\nat 60 1 immediate delegate 10 0 0\n";
  for (int i = 0; i < 6; ++i)
    text += "at 2 0 delayed attack " + std::to_string(1 << i) + " " + std::to_string(16 + i) +
            "\nat 2 1 delayed attack " + std::to_string(1 << (16 + i)) + " " + std::to_string(i) + "\n";
  const std::string script = tree.WriteFile("duels46.bscript", text);
  const std::string out = tree.Path("peer");
  Side sides[2];
  RunPeers(script, out, sides);
  for (const Side& s : sides) {
    EXPECT_EQ(0, s.exit_code) << s.json;
    EXPECT_EQ(-1, JsonNumber(s.json, "out_of_step_turn")) << s.json;
    EXPECT_EQ(-1, JsonNumber(s.json, "end_state")) << s.json;
    EXPECT_EQ(400, JsonNumber(s.json, "end_step")) << s.json;
    EXPECT_EQ("", JsonField(s.json, "failure")) << s.json;
  }
  for (const char* key : {"end_step", "reason", "winner", "checksum", "digest", "trace_sha256"})
    EXPECT_EQ(JsonField(sides[0].json, key), JsonField(sides[1].json, key)) << key;
  const std::string traces[2] = {ReadWholeFile(out + "/a/battle.trace"), ReadWholeFile(out + "/b/battle.trace")};
  for (const std::string& trace : traces)
    EXPECT_NE(std::string::npos, trace.find(" side 0 store delayed type 11 tick 159 ")) << "the challenge ran";
  EXPECT_NE(std::string::npos, traces[0].find(" store immediate type 16 tick 40 ")) << "world a's own choice";
  EXPECT_EQ(std::string::npos, traces[0].find(" type 16 tick 60 "));
  EXPECT_NE(std::string::npos, traces[1].find(" store immediate type 16 tick 60 ")) << "world b's own choice";
}

}  // namespace
