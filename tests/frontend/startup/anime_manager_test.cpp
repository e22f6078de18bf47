// The start menus' value fade and point slide on a fake clock.
#include <gtest/gtest.h>

#include "frontend/startup/anime_manager.h"
#include "tests/support/fake_clock.h"

namespace orvex::test {
namespace {

// What one step left behind: whether it produced a value, the value itself, and whether the
// manager still runs afterwards.
struct StepSeen {
  int produced;
  int32_t value;
  int running;
};

// Sets the clock before stepping, and reads the value and running state only after Step, so the
// result describes the state that step left.
StepSeen StepAt(CStartupAnimeManager* m, FakeClock* clock, uint32_t at_ms) {
  clock->Set(at_ms);
  const int produced = m->Step();
  return {produced, m->m_current, m->IsRunning()};
}

TEST(StartupAnime, FadeReportsTheEndTwiceThenStops) {
  FakeClock clock(1000);
  CStartupAnimeManager m;
  m.Init(250, 255, 0);
  m.Start();
  const struct {
    uint32_t at;
    StepSeen want;
  } rows[] = {
      {1125, {1, 127, 1}},  // half way, truncated
      {1260, {1, 255, 1}},  // the first step past the end still runs
      {1270, {1, 255, 0}},  // the next one reports the end and stops
      {1300, {0, 255, 0}},  // later steps produce nothing
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.at);
    const StepSeen seen = StepAt(&m, &clock, r.at);
    EXPECT_EQ(seen.produced, r.want.produced);
    EXPECT_EQ(seen.value, r.want.value);
    EXPECT_EQ(seen.running, r.want.running);
  }
  EXPECT_EQ(m.m_finished, 1);

  // The option menu's fade-out: reversed, with a shorter duration.
  m.Reverse();
  EXPECT_EQ(m.m_finished, 0);
  // The end is reached at 2083 and reported again at 2090, where the fade stops.
  m.m_duration = 83;
  clock.Set(2000);
  m.Start();
  // 41 of 83 ms: 255 * 41 / 83 truncates to 125, and 255 - 125 leaves 130.
  EXPECT_EQ(StepAt(&m, &clock, 2041).value, 130);
  StepAt(&m, &clock, 2083);
  EXPECT_EQ(StepAt(&m, &clock, 2090).value, 0);
  EXPECT_EQ(m.IsRunning(), 0);
}

TEST(StartupAnime, ZeroOrNegativeDurationStaysIdle) {
  // Both durations end up stored as 0, so Start has nothing to run and elapsed time changes
  // nothing.
  for (const int32_t duration : {0, -5}) {
    SCOPED_TRACE(duration);
    FakeClock clock(10);
    CStartupAnimeManager m;
    m.Init(duration, 255, 40);
    EXPECT_EQ(m.m_duration, 0);
    m.Start();
    EXPECT_EQ(m.IsRunning(), 0);
    clock.Advance(500);
    EXPECT_EQ(m.Step(), 0);
    EXPECT_EQ(m.m_current, 0);
  }
}

TEST(StartupAnime, SlideOverAtItsFirstStepLagsTheOpacityOneStep) {
  FakeClock clock(0);
  CStartupAnimePointManager s;
  s.Init(100, 50, -2400, 50);
  s.SetOpacityFade();
  s.Start();
  // 400 ms is past the whole slide, so the first step lands on the end point while the opacity is
  // still at its start; a second step is needed to bring it to 255 and stop.
  clock.Advance(400);
  ASSERT_EQ(s.Step(), 1);
  EXPECT_EQ(s.m_current_x, 100);
  EXPECT_EQ(s.m_current_y, 50);
  EXPECT_EQ(s.m_opacity, 0);
  EXPECT_EQ(s.IsRunning(), 1);
  ASSERT_EQ(s.Step(), 1);
  EXPECT_EQ(s.m_opacity, 255);
  EXPECT_EQ(s.IsRunning(), 0);
  EXPECT_EQ(s.m_finished, 1);
  EXPECT_EQ(s.Step(), 0);
}

TEST(StartupAnime, RestartReplaysFromTheSavedStartWithItsFade) {
  FakeClock clock(0);
  CStartupAnimePointManager s;
  s.Init(0, 0, -2500, 10);
  s.SetOpacityFade();
  s.Start();
  clock.Advance(300);
  s.Step();
  s.Step();
  ASSERT_EQ(s.m_finished, 1);

  s.Restart();
  EXPECT_EQ(s.m_finished, 0);
  // The fade's end value survives Restart, so SetOpacityFade is not called again.
  EXPECT_EQ(s.m_opacity_end, 255);
  s.Start();
  clock.Advance(100);
  ASSERT_EQ(s.Step(), 1);
  // At 100 of 250 ms, x is -2500 + 1000 = -1500 and y is 10 - 4 = 6.
  EXPECT_EQ(s.m_current_x, -2500 + 100 * 2500 / 250);
  EXPECT_EQ(s.m_current_y, 10 - 100 * 10 / 250);
  EXPECT_EQ(s.m_opacity, 0);
  clock.Advance(25);
  s.Step();
  // The clock is at 125 ms of the slide, but the opacity uses 100 ms: 255 * 100 / 250 = 102.
  EXPECT_EQ(s.m_opacity, 255 * 100 / 250);  // the previous step's time
}

}  // namespace
}  // namespace orvex::test
