// Duels in an online pair: two worlds on two threads, each running the AI
// of its own side, every officer eager to duel and strong, so the strikes'
// rolls issue challenges. Each machine plays one side's main army; both
// must accept the same challenges, run the same duels at the same step and
// keep the same shared state, and each world's replay must re-run to the
// digest it recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "battle/headless/runner.h"
#include "tests/battle/support/pair_replays.h"
#include "tests/battle/support/sample_battle.h"

namespace battle::test {
namespace {

using BattleOnlineDuelPair = SampleBattlesTest;

// Each player hands its main army to the AI, every officer eager to duel
// and strong.
constexpr const char* kScript =
    "setup castle14.btlsetup\n"
    "mode 1\n"
    "local-sides a: 0 b: 1\n"
    "ai 0 on\n"
    "ai 1 on\n"
    "duels on\n"
    "delegation 0 0 0 0 0\n"
    "delegation 10 0 0 0 0\n"
    "max-steps 700\n";

// The sample's keep on map 14 with every officer eager to duel and strong.
BtlSetup EagerCastle() {
  BtlSetup r = SampleSetup("castle14");
  for (auto& side : r.m_officers)
    for (auto& block : side)
      for (BtlSetupOfficer& officer : block)
        if (officer.m_in_use != 0) {
          officer.m_duel_inclination = 7;
          officer.m_war = 200;
        }
  return r;
}

std::vector<std::string> LinesWith(const headless::RunResult& r, const std::string& part) {
  std::vector<std::string> out;
  for (const std::string& l : r.trace)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// The first turn line where the two worlds' shared columns differ.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return "a: " + a[i] + "\nb: " + b[i];
  return a.size() == b.size() ? "" : "the worlds ran a different number of turns";
}

// The commander group of a castle14 unit slot: side x 10, plus 1 for the
// reinforcement army.
int GroupOfSlot(int32_t slot) { return (slot >> 4 & 1) * 10 + (slot >> 3 & 1); }

// A challenge line without its side: "store delayed type 11 tick T p ...".
std::string ChallengeOf(const std::string& line) { return line.substr(line.find(" store ")); }

TEST_F(BattleOnlineDuelPair, BothMachinesRunTheSameDuelsAndReplay) {
  struct Case {
    const char* name;
    const char* lines;
    int groups[2];  // the duel that must run: a unit of each group
  };
  const Case kCases[] = {
      // At turn 60 side b's player takes its army's movement back, which
      // steers side 1 so that side 0's main army meets side 1's
      // reinforcements: a player's group against one no player commands.
      {"a player's group against another", "at 60 1 immediate delegate 10 0 1\n", {0, 11}},
      {"the two players' groups", "", {0, 10}},
  };
  const BtlSetup record = EagerCastle();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    headless::Script script;
    std::string error;
    ASSERT_TRUE(headless::ParseScript(std::string(kScript) + c.lines, &script, &error)) << error;
    headless::RunResult worlds[2];
    headless::RunPair(script, record, &worlds[0], &worlds[1]);
    ASSERT_TRUE(worlds[0].opened && worlds[1].opened);
    for (const headless::RunResult& r : worlds) EXPECT_EQ(-1, r.out_of_step_turn);
    const std::vector<std::string> turns[2] = {LinesOf(worlds[0].TraceText(), "turn "),
                                               LinesOf(worlds[1].TraceText(), "turn ")};
    ASSERT_EQ(350u, turns[0].size());
    EXPECT_TRUE(turns[0] == turns[1]) << FirstDifference(turns[0], turns[1]);

    // Both machines issue their copy of every challenge, at the same tick.
    for (int w = 0; w < 2; ++w) {
      std::vector<std::string> copies[2];
      for (const std::string& l : LinesWith(worlds[w], " type 11 "))
        copies[l.find(" side 1 ") != std::string::npos ? 1 : 0].push_back(ChallengeOf(l));
      EXPECT_EQ(copies[0], copies[1]) << "world " << w;
    }
    // Every duel ran on both machines at the same step with the same
    // result, the case's among them.
    const std::vector<std::string> results = LinesWith(worlds[0], " type 12 ");
    EXPECT_EQ(results, LinesWith(worlds[1], " type 12 "));
    bool ran = false;
    for (const std::string& l : results) {
      unsigned winner = 0;
      int loser = -1;
      ASSERT_EQ(2, std::sscanf(l.c_str() + l.find(" p 0x"), " p 0x%x %d", &winner, &loser)) << l;
      const int a = GroupOfSlot(static_cast<int32_t>(winner)), b = GroupOfSlot(loser);
      ran = ran || (a == c.groups[0] && b == c.groups[1]) || (a == c.groups[1] && b == c.groups[0]);
    }
    EXPECT_TRUE(ran) << "a duel of groups " << c.groups[0] << " and " << c.groups[1];

    // Each world's replay re-runs to the digest that world recorded.
    for (int w = 0; w < 2; ++w) {
      SCOPED_TRACE(w == 0 ? "replay of world a" : "replay of world b");
      const headless::RunResult& recorded = worlds[w];
      PairReplayRun run;
      ASSERT_TRUE(RerunPairReplay(script, recorded, w, &run, &error)) << error;
      ASSERT_TRUE(run.rerun.opened);
      EXPECT_EQ(recorded.end_step, run.rerun.end_step);
      EXPECT_EQ(recorded.last_digest, run.rerun.last_digest);
    }
  }
}

}  // namespace
}  // namespace battle::test
