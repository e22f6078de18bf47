// Ducking timed on the clock through the sound manager: under a voice and
// under bank sound 15 the music reaches 0.8 (-1.94 dB) 100 ms after the
// call and comes back over 500 ms once the channel reports the sound over.
// The frames run on a step clock, so the times are those of the rendered
// audio however the machine schedules the library's threads.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/sound/game/sound_test_support.h"

namespace orvex::test {
namespace {

class DuckingTiming : private StepClockFirst, public SoundManagerFixture, public testing::WithParamInterface<int> {
 protected:
  DuckingTiming() { step_clock_ = &clock_; }
  void SetUp() override { WriteSoundTree(tree_, {963}, {2}); }
  // The shut-down's waits run on the machine's time.
  void TearDown() override { clock_.Release(); }
};

TEST_P(DuckingTiming, AttackAndReleaseTimes) {
  const int id = GetParam();
  ASSERT_NE(Start(), nullptr);
  const DuckRun run = RunDuck(id);
  ASSERT_TRUE(run.ok) << run.trace;
#ifndef __SANITIZE_THREAD__
  const DuckFigures f = MeasureDuck(out_, run.play, run.ended, DuckToneHz(id));
  ASSERT_GE(f.down_ms, 0) << "the music never ducked;" << f.trace;
  EXPECT_NEAR(f.down_ms, 100, 30) << "attack;" << f.trace;
  EXPECT_NEAR(f.depth_db, -1.94, 0.2) << f.trace;
  EXPECT_NEAR(f.release_ms, 500, 50) << "release;" << f.trace;
  EXPECT_NEAR(f.full_again_db, 0.0, 0.2) << f.trace;
  std::printf(
      "duck under %d: %.2f dB, reached %.0f ms after the call; back over %.0f ms from the channel's end, which came "
      "%.0f ms after the sound fell silent\n",
      id, f.depth_db, f.down_ms, f.release_ms, f.silent_before_end_ms);
#endif
}

INSTANTIATE_TEST_SUITE_P(Sounds, DuckingTiming, testing::Values(963, 15));

}  // namespace
}  // namespace orvex::test
