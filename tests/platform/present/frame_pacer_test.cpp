// The frame pacer on a fake clock: how long presents wait, and that input
// ends a wait.
#include "platform/present/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "tests/support/fake_clock.h"

namespace {

using platform::Clock;
using platform::FramePacer;

// The pacer's input wait on the fake clock: it sleeps out its time-out
// unless input is due at `input_at` before then, which ends it there.
struct ScriptedInput {
  bool pending = false;
  uint32_t input_at = 0;
  std::vector<uint32_t> waits;  // the time-outs asked for

  FramePacer::InputWait Wait() {
    return [this](uint32_t timeout_ms) {
      waits.push_back(timeout_ms);
      const uint32_t now = Clock::NowMs();
      if (pending && static_cast<int32_t>(input_at - now) < static_cast<int32_t>(timeout_ms)) {
        pending = false;
        if (static_cast<int32_t>(input_at - now) > 0) Clock::SleepMs(input_at - now);
        return true;
      }
      Clock::SleepMs(timeout_ms);
      return false;
    };
  }
};

TEST(FramePacerTest, PresentsInOnePeriodWaitOutThePeriod) {
  struct Case {
    const char* name;
    uint32_t start_ms;
    int hz;
    int presents;     // back to back after the first
    uint32_t end_ms;  // the clock after the last
  } cases[] = {
      {"two presents at 50 Hz take one period", 1000, 50, 1, 1020},
      {"60 Hz keeps its cadence (6 x 16.67 ms)", 1000, 60, 6, 1100},
      {"the clock wraps between presents", 0xFFFFFFF8u, 50, 2, 0xFFFFFFF8u + 40},
      {"a rate out of range takes 60 Hz", 1000, 0, 3, 1050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvex::test::FakeClock clock(c.start_ms);
    ScriptedInput input;
    FramePacer pacer(input.Wait(), c.hz);
    pacer.WaitForPresent();
    EXPECT_EQ(Clock::NowMs(), c.start_ms) << "the first present waits for nothing";
    for (int i = 0; i < c.presents; ++i) pacer.WaitForPresent();
    EXPECT_EQ(Clock::NowMs(), c.end_ms);
  }
}

TEST(FramePacerTest, InputEndsTheWaitAndTheCadenceHolds) {
  orvex::test::FakeClock clock(1000);
  ScriptedInput input;
  FramePacer pacer(input.Wait(), 50);
  pacer.WaitForPresent();
  clock.Advance(2);
  input.pending = true;
  input.input_at = 1007;
  pacer.WaitForPresent();
  EXPECT_EQ(Clock::NowMs(), 1007u) << "the present after the input goes at once";
  ASSERT_EQ(input.waits.size(), 1u);
  EXPECT_EQ(input.waits[0], 18u);
  // The next present is due when the interrupted one was, not a period
  // after the input.
  pacer.WaitForPresent();
  EXPECT_EQ(Clock::NowMs(), 1020u);
  pacer.WaitForPresent();
  EXPECT_EQ(Clock::NowMs(), 1040u);
}

TEST(FramePacerTest, SlowFramesNeverWait) {
  orvex::test::FakeClock clock(0);
  ScriptedInput input;
  FramePacer pacer(input.Wait(), 50);
  pacer.WaitForPresent();
  // Frames of 25 ms against a 20 ms period: every present is late.
  for (int i = 0; i < 10; ++i) {
    clock.Advance(25);
    pacer.WaitForPresent();
  }
  EXPECT_TRUE(input.waits.empty());
  EXPECT_EQ(Clock::NowMs(), 250u);
  // The late presents kept the cadence where they were less than a period
  // late (due at 240, shown at 250): a quick frame after them waits for
  // the next due time, 260.
  pacer.WaitForPresent();
  EXPECT_EQ(Clock::NowMs(), 260u);
}

}  // namespace
