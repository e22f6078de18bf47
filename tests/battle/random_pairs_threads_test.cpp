// Random online pairs with the duel rules, the battle AI on both sides and
// delegation choices on both sides: the two worlds agree on every turn line,
// and the replay of either world re-runs that world exactly (its trace and
// its command stream), with the other world giving the lines the two
// machines share. A few pairs always; the full sweep is
// BattleRandomPairsSlow (label battle_slow).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "battle/headless/runner.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/pair_replays.h"
#include "tests/battle/support/sample_battle.h"

namespace battle::test {
namespace {

// SplitMix64: the same numbers on every platform and library.
class PairRandom {
 public:
  explicit PairRandom(uint64_t seed) : state_(seed) {}
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }

 private:
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

struct RandomPair {
  std::string script;
  BtlSetup setup;
};

// Pair `seed`: the sample online battle (a main army of six and a
// reinforcement army of eight a side) with a seed of its own, main-army
// officers eager to duel here and there, main-army units of both sides
// sent against each other, each group's starting toggles, and delegation
// choices of both players at random turns. Reinforcement officers are
// eager to duel too (drawn from a stream of their own, so the main armies'
// draws stay as they were): a challenge between a player's unit and a
// reinforcement unit of the other side must be issued by both machines.
RandomPair MakePair(uint32_t seed) {
  constexpr int32_t kSteps = 1000;
  PairRandom r(seed);
  PairRandom reinforcements(seed ^ 0x5bd1e995u);
  RandomPair p;
  p.setup = SampleSetup("online46");
  p.setup.m_match_seed = static_cast<int16_t>(100 + r.Below(900));
  for (auto& side : p.setup.m_officers)
    for (int block = 0; block < 3; ++block)
      for (BtlSetupOfficer& officer : side[block]) {
        if (officer.m_in_use == 0) continue;
        PairRandom& draw = block == 0 ? r : reinforcements;
        if (draw.Below(2) == 0) {
          officer.m_duel_inclination = static_cast<int32_t>(5 + draw.Below(3));
          officer.m_war = static_cast<int32_t>(150 + draw.Below(51));
        } else if (block != 0) {
          officer.m_duel_inclination = 0;
        }
      }
  char line[112];
  std::string& s = p.script;
  s = "setup online46.btlsetup\nlocal-sides a: 0 b: 1\nai 0 on\nai 1 on\nduels on\n";
  std::snprintf(line, sizeof(line), "max-steps %d\n", kSteps);
  s += line;
  for (int group : {0, 1, 10, 11}) {
    std::snprintf(line, sizeof(line), "delegation %d %u %u %u %u\n", group, r.Below(2), r.Below(2), r.Below(2),
                  r.Below(2));
    s += line;
  }
  s += "at 1 0 delayed attack 0x3f 16\nat 1 1 delayed attack 0x3f0000 0\n";
  const uint32_t turns = static_cast<uint32_t>(kSteps / 2 - 20);
  for (int k = 0; k < 4; ++k) {
    const uint32_t i = r.Below(6), j = r.Below(6), turn = 3 + r.Below(turns);
    std::snprintf(line, sizeof(line), "at %u 0 delayed attack 0x%x %u\nat %u 1 delayed attack 0x%x %u\n", turn, 1u << i,
                  16 + j, turn, 1u << (16 + j), i);
    s += line;
  }
  for (int side = 0; side < 2; ++side) {
    const uint32_t choices = 1 + r.Below(4);
    for (uint32_t n = 0; n < choices; ++n) {
      std::snprintf(line, sizeof(line), "at %u %d immediate delegate %u %u %u\n", 3 + r.Below(turns), side,
                    side * 10 + r.Below(2), r.Below(4), r.Below(2));
      s += line;
    }
  }
  return p;
}

std::vector<std::string> TurnLines(const headless::RunResult& r) { return LinesOf(r.TraceText(), "turn "); }

struct PairCounts {
  int challenges = 0;
  int delegations = 0;
};

// Plays pair `seed` up to `max_steps` and re-runs both worlds' replays;
// counts what it saw.
void CheckPair(uint32_t seed, int32_t max_steps, PairCounts* counts) {
  SCOPED_TRACE("pair " + std::to_string(seed));
  const RandomPair pair = MakePair(seed);
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(pair.script, &script, &error)) << error;
  script.max_steps = max_steps;
  headless::RunResult worlds[2];
  headless::RunPair(script, pair.setup, &worlds[0], &worlds[1]);
  ASSERT_TRUE(worlds[0].opened && worlds[1].opened);
  for (const headless::RunResult& w : worlds) ASSERT_EQ(-1, w.out_of_step_turn) << pair.script;
  ASSERT_EQ(TurnLines(worlds[0]), TurnLines(worlds[1])) << pair.script;
  ASSERT_TRUE(worlds[0].SharedTraceText() == worlds[1].SharedTraceText())
      << headless::DiffTexts(worlds[0].SharedTraceText(), worlds[1].SharedTraceText());
  const std::string trace = worlds[0].TraceText();
  for (const std::string& l : LinesOf(trace, "cmd "))
    if (l.find(" type 11 ") != std::string::npos) ++counts->challenges;
  for (const headless::RunResult& w : worlds)
    for (const std::string& l : LinesOf(w.TraceText(), "cmd "))
      if (l.find(" type 16 ") != std::string::npos) ++counts->delegations;
  for (int w = 0; w < 2; ++w) {
    SCOPED_TRACE(w == 0 ? "replay of world a" : "replay of world b");
    const headless::RunResult& recorded = worlds[w];
    PairReplayRun run;
    ASSERT_TRUE(RerunPairReplay(script, recorded, w, &run, &error)) << error;
    EXPECT_EQ(0, run.rerun.duel_roll_mismatches);
    EXPECT_TRUE(recorded.TraceText() == run.rerun.TraceText())
        << pair.script << headless::DiffTexts(recorded.TraceText(), run.rerun.TraceText());
    EXPECT_TRUE(recorded.replay == run.rerun.replay) << "the re-run's command stream is the file's";
    EXPECT_TRUE(worlds[1 - w].SharedTraceText() == run.other.SharedTraceText())
        << headless::DiffTexts(worlds[1 - w].SharedTraceText(), run.other.SharedTraceText());
  }
}

int FailureCount() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

// Every pair of `seeds` is played, and those that failed are named at the
// end.
void Sweep(const std::vector<uint32_t>& seeds, int32_t max_steps = 1000) {
  PairCounts counts;
  std::string failed;
  for (uint32_t seed : seeds) {
    const int before = FailureCount();
    CheckPair(seed, max_steps, &counts);
    if (FailureCount() != before) failed += " " + std::to_string(seed);
  }
  std::printf("%zu pairs: %d challenges, %d delegation choices; failed:%s\n", seeds.size(), counts.challenges,
              counts.delegations, failed.empty() ? " none" : failed.c_str());
  EXPECT_EQ("", failed);
  EXPECT_GT(counts.challenges, 0) << "the pairs played duels";
  EXPECT_GT(counts.delegations, 0);
}

using BattleRandomPairs = SampleMap46Test;

// Pairs 17 and 36 were chosen while only the main armies duelled: in pair
// 17 world a's AI, run without its player's choices, issued side 0's secret
// plan and tactic of turn 325 in the other order in the re-run of world b's
// replay, and in pair 36 a challenge ran at turn 72. With the reinforcement
// armies eager too the two still play four challenges between them. Under
// TSan, pair 36 up to step 300.
TEST_F(BattleRandomPairs, BothWorldsAgreeAndBothReplaysReRunExactly) {
#if defined(__SANITIZE_THREAD__)
  Sweep({36}, 300);
#else
  Sweep({17, 36});
#endif
}

using BattleRandomPairsSlow = SampleMap46Test;

TEST_F(BattleRandomPairsSlow, TwoHundredPairs) {
  std::vector<uint32_t> seeds;
  for (uint32_t seed = 1; seed <= 200; ++seed) seeds.push_back(seed);
  Sweep(seeds);
}

}  // namespace
}  // namespace battle::test
