// fuzz_battle_events plays each input only until kFramesAfterEvents frames
// after its last event. On every seed the shortened run is the start of
// the whole 600-frame run, and every command of the input's side that the
// 600 frames execute and the battle without input does not executes within
// it: what the input changes in the battle shows before the cut.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/battle/battle_events_harness.h"

namespace {

using namespace battle_events_fuzz;

bool IsInputSideCommand(const std::string& line) {
  return line.rfind("cmd ", 0) == 0 && line.find(" side 0 ") != std::string::npos;
}

TEST(BattleEventsFuzzRuns, TheShortenedRunExecutesEveryCommandTheInputCauses) {
  const std::vector<std::string>& quiet = QuietTrace();
  ASSERT_FALSE(quiet.empty());
  const std::set<std::string> quiet_lines(quiet.begin(), quiet.end());
  int caused = 0;
  for (const std::string& seed : Seeds()) {
    const auto* data = reinterpret_cast<const uint8_t*>(seed.data());
    const battle::headless::RunResult whole = PlayEvents(data, seed.size(), -1);
    const battle::headless::RunResult cut = PlayEvents(data, seed.size(), kFramesAfterEvents);
    ASSERT_TRUE(whole.opened);
    ASSERT_TRUE(cut.opened);
    EXPECT_EQ(whole.end_step, kFrames);
    EXPECT_EQ(cut.end_step, PlayedSteps(data, seed.size(), kFramesAfterEvents));
    EXPECT_LT(cut.end_step, whole.end_step);
    // The end line is the run's own.
    ASSERT_LE(cut.trace.size(), whole.trace.size());
    for (std::size_t i = 0; i + 1 < cut.trace.size(); ++i) ASSERT_EQ(cut.trace[i], whole.trace[i]) << "line " << i;
    const std::set<std::string> cut_lines(cut.trace.begin(), cut.trace.end());
    for (const std::string& line : whole.trace) {
      if (!IsInputSideCommand(line) || quiet_lines.count(line) != 0) continue;
      ++caused;
      EXPECT_EQ(cut_lines.count(line), 1u) << "executed only after the cut (step " << cut.end_step << "): " << line;
    }
  }
  // The seeds' orders issue commands: the check above has something to see.
  EXPECT_GT(caused, 0);
}

}  // namespace
