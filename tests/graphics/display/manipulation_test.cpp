// Raw-touch panning: feeding the manipulation processor, inertia steps
// through the window timer, the velocity estimator and a missing touch
// record.
#include "graphics/display/manipulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/display/router.h"
#include "platform/frame_window.h"
#include "platform/input/window_timers.h"
#include "platform/win_constants.h"
#include "tests/support/input/input_script.h"
#include "tests/support/input/recording_views.h"

namespace orvex::test {
namespace {

using namespace platform;

class ManipulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.SetRectValues(0, 0, 1280, 720);
    window_.Open();
    // A fatal failure in SetUp skips the test body, so the tests may use record() without a null
    // check.
    ASSERT_NE(m().m_p_touch, nullptr);
    m().m_input_flags |= kInputFlagRawTouch;
  }
  void TearDown() override { window_.Close(); }
  COrvexDisplayManager& m() { return env_.manager(); }
  TouchManipulationRecord* record() { return m().m_p_touch; }
  struct Fed {
    int kind;
    uint32_t flags;
    int x, y;
  };
  // Calls the feeding function directly, with no message or window involved. TouchInput takes
  // hundredths of a pixel, the point beside it whole pixels. The kind starts at -1, so a call that
  // sets none can be told from a pan.
  Fed Feed(uint32_t flags, uint32_t id, int x, int y) {
    RoutedInput in;
    int kind = -1;
    FeedTouchManipulation(TouchInput{x * 100, y * 100, id, flags, env_.clock().NowMs()}, IntPoint{x, y}, record(), &in,
                          &kind);
    return Fed{kind, in.m_flags, in.m_x, in.m_y};
  }
  // Takes the full route instead: client to screen coordinates, a stored record, then a WM_TOUCH
  // carrying its handle. The record is stamped with the clock's current time, so a test must
  // advance the clock before the call, not after.
  void Touch(uint32_t flags, uint32_t id, int x, int y) {
    Point s{x, y};
    ClientToScreen(GetFrameWindow(), &s);
    const uint32_t handle = StoreTouchInputs({TouchInput{s.x * 100, s.y * 100, id, flags, env_.clock().NowMs()}});
    env_.script().Post(WM_TOUCH, 1, handle);
  }
  std::vector<ViewEvent> Pans() {
    std::vector<ViewEvent> out;
    for (const ViewEvent& e : log_.events()) {
      if (e.m_type == kViewEventPan) out.push_back(e);
    }
    return out;
  }

  // Members are destroyed in reverse order, so the window goes before the log it writes to and
  // before the environment.
  InputTestEnv env_;
  EventLog log_;
  RecordingWindow window_{&log_, "window"};
};

// The steps share one record, and each expectation builds on the touch count and last step left by
// the one before.
TEST_F(ManipulationTest, FeedingTable) {
  Fed f = Feed(TOUCHEVENTF_DOWN, 5, 100, 100);
  EXPECT_EQ(f.kind, kInputKindPan);
  EXPECT_EQ(f.flags, 1u);
  EXPECT_EQ(f.x, 0);
  EXPECT_EQ(f.y, 0);
  EXPECT_EQ(record()->m_touch_id, 5);
  f = Feed(TOUCHEVENTF_MOVE, 5, 110, 95);
  EXPECT_EQ(f.flags, 0u);
  EXPECT_EQ(f.x, 10);
  EXPECT_EQ(f.y, -5);
  f = Feed(TOUCHEVENTF_UP, 9, 0, 0);
  EXPECT_EQ(f.flags, 4u);
  EXPECT_EQ(f.x, 10) << "another id: not fed, the last step reported";
  EXPECT_EQ(record()->m_touch_count, 0) << "the up still counts";
  Feed(TOUCHEVENTF_DOWN, 6, 300, 300);
  Feed(TOUCHEVENTF_DOWN, 7, 310, 300);
  EXPECT_EQ(record()->m_touch_count, 2);
  EXPECT_EQ(record()->m_touch_id, 7) << "the second down replaces the tracked id";
  // A step of -0.7 px reports 0.
  record()->m_p_processors->m_p_manipulation_sink->ManipulationDelta(0, 0, -0.7f, 0.7f);
  // The up of the untracked id 9 serves as a probe: it reads back the last step without feeding
  // the processor. Both -0.7 and 0.7 must truncate towards zero; rounding down would give -1 for
  // x.
  f = Feed(TOUCHEVENTF_UP, 9, 0, 0);
  EXPECT_EQ(f.x, 0);
  EXPECT_EQ(f.y, 0);
}

TEST_F(ManipulationTest, UpsWithoutDownsDoNotSwallowTheNextDown) {
  // The count must stop at 0. If it ran down to -3, the next down would bring it just to -2.
  for (int i = 0; i < 3; ++i) Feed(TOUCHEVENTF_UP, 1, 0, 0);
  EXPECT_EQ(record()->m_touch_count, 0);
  const Fed f = Feed(TOUCHEVENTF_DOWN, 2, 10, 10);
  EXPECT_EQ(f.kind, kInputKindPan);
  EXPECT_EQ(record()->m_touch_id, 2);
}

TEST_F(ManipulationTest, NewDownReportsNoOldStep) {
  Feed(TOUCHEVENTF_DOWN, 1, 100, 100);
  // Leaves a last step of 30 px, which the down of the next touch must not report again.
  Feed(TOUCHEVENTF_MOVE, 1, 130, 100);
  Feed(TOUCHEVENTF_UP, 1, 130, 100);
  const Fed f = Feed(TOUCHEVENTF_DOWN, 2, 500, 500);
  EXPECT_EQ(f.x, 0);
  EXPECT_EQ(f.y, 0);
}

TEST_F(ManipulationTest, HighDpiScalesCoordinates) {
  // The record is released and built anew so that its setup runs with 144 dpi in force.
  m().ReleaseTouch();
  SetDpiForTesting(144);
  ASSERT_TRUE(m().InitTouch());
  Feed(TOUCHEVENTF_DOWN, 1, 100, 100);
  const Fed f = Feed(TOUCHEVENTF_MOVE, 1, 200, 100);
  // Each coordinate is scaled and truncated before the subtraction: 100 becomes 66 and 200 becomes
  // 133, a step of 67. Scaling the difference of 100 would give 66.
  EXPECT_EQ(f.x, 133 - 66) << "coordinates x 2/3, truncated";
  SetDpiForTesting(0);
}

// 0.6 px/ms at the lift: 20 steps of 10 ms, the last at +200 ms with flags
// 6, adding up to v^2 / 2d = 60 px.
TEST_F(ManipulationTest, InertiaStepsAfterTheLift) {
  env_.script().MoveTo(640, 360);
  Touch(TOUCHEVENTF_DOWN, 1, 100, 300);
  // Each pass adds 6 px in 10 ms, which is 0.6 px/ms. The eleventh is the lift, at x = 166 and 110
  // ms after the down.
  for (int i = 1; i <= 11; ++i) {
    env_.clock().Advance(10);
    Touch(i == 11 ? TOUCHEVENTF_UP : TOUCHEVENTF_MOVE, 1, 100 + 6 * i, 300);
  }
  const uint32_t lift = env_.clock().NowMs();
  // Drops the pans of the drag itself, so that the 20 counted below come from inertia alone.
  log_.events().clear();
  std::vector<uint32_t> when;
  window_.on_event = [&](const ViewEvent& e) {
    if (e.m_type == kViewEventPan) when.push_back(e.m_time - lift);
  };
  // Waits 100 ms beyond the expected end, so a step too many would show in the count.
  env_.script().Wait(300, 1);
  window_.on_event = nullptr;
  const auto pans = Pans();
  ASSERT_EQ(pans.size(), 20u);
  EXPECT_EQ(when.back(), 200u);
  EXPECT_EQ(pans.back().m_id, 6);
  EXPECT_EQ(pans[0].m_id, 2);
  const double v = 0.6, d = 0.003;
  // Distance covered t ms after the lift under constant deceleration. It stays at its final value
  // once the speed reaches zero, at v / d = 200 ms.
  auto s = [&](double t) { return t >= v / d ? v * v / (2 * d) : v * t - d * t * t / 2; };
  for (size_t k = 0; k < pans.size(); ++k) {
    const double step = s(10.0 * (k + 1)) - s(10.0 * k);
    // Each step is truncated by itself: the first is 5.85 px and reports 5, the last is 0.15 px
    // and reports 0. The whole-pixel steps therefore add up to 50, while the 60 px checked below
    // belong to the exact curve.
    EXPECT_EQ(pans[k].m_x, static_cast<int>(step)) << k;
    EXPECT_EQ(pans[k].m_y, 0);
  }
  EXPECT_NEAR(s(200), 60.0, 1e-9);
  PlatformMessage msg;
  EXPECT_FALSE(TakeDueWindowTimer(&msg)) << "the timer is gone";
}

TEST_F(ManipulationTest, NewDownStopsInertia) {
  env_.script().MoveTo(640, 360);
  Touch(TOUCHEVENTF_DOWN, 1, 100, 300);
  for (int i = 1; i <= 5; ++i) {
    env_.clock().Advance(10);
    Touch(i == 5 ? TOUCHEVENTF_UP : TOUCHEVENTF_MOVE, 1, 100 + 6 * i, 300);
  }
  // Without running inertia at this point the checks below would pass without proving anything.
  ASSERT_EQ(record()->m_p_processors->m_inertia_running, 1);
  Touch(TOUCHEVENTF_DOWN, 2, 400, 300);
  EXPECT_EQ(record()->m_p_processors->m_inertia_running, 0);
  // Long enough for five 10 ms steps, had the timer survived the new down.
  env_.clock().Advance(50);
  PlatformMessage msg;
  EXPECT_FALSE(TakeDueWindowTimer(&msg));
}

// The down at position 0 and time 0 is itself the first sample, so the case without moves has one.
// In the third case the last 100 ms cover 500 to 700 px, giving 2; measured from the down it would
// be 700 / 400 = 1.75.
TEST(VelocityTest, EstimatorTable) {
  struct Sample {
    float x;
    uint32_t t;
  };
  struct Case {
    const char* name;
    std::vector<Sample> moves;
    float expected;
  } cases[] = {
      {"one sample", {}, 0.0f},
      {"steady 1 px/ms", {{10, 10}, {20, 20}, {30, 30}}, 1.0f},
      {"only the last 100 ms", {{500, 10}, {500, 300}, {600, 350}, {700, 400}}, 2.0f},
      {"no time passed", {{50, 0}}, 0.0f},
  };
  for (const Case& c : cases) {
    // A fresh processor for each case, since id 1 is still down at the end and a second down of it
    // is refused.
    ManipulationProcessor p;
    p.ProcessDownWithTime(1, 0, 0, 0);
    for (const Sample& s : c.moves) p.ProcessMoveWithTime(1, s.x, 0, s.t);
    EXPECT_FLOAT_EQ(p.GetVelocityX(), c.expected) << c.name;
    EXPECT_FALSE(p.ProcessDownWithTime(1, 0, 0, 0)) << "duplicate down";
    EXPECT_FALSE(p.ProcessMoveWithTime(2, 0, 0, 0)) << "unknown id";
  }
}

TEST(TouchInitTest, FailureLeavesNoRecordAndTouchesDeliverNothing) {
  // The failure must be set before the environment is built, because that is when the touch setup
  // runs. It is cleared at once so that later tests get a working setup.
  SetTouchInitFailsForTesting(true);
  InputTestEnv env;
  SetTouchInitFailsForTesting(false);
  EXPECT_EQ(env.manager().m_p_touch, nullptr);
  EventLog log;
  RecordingWindow window(&log, "window");
  window.SetRectValues(0, 0, 1280, 720);
  window.Open();
  env.script().MoveTo(100, 100);
  // Forgets what opening the window and moving the pointer logged, so any event left at the end
  // comes from the two posts.
  log.events().clear();
  env.script().Post(WM_TOUCH, 1, StoreTouchInputs({TouchInput{10000, 10000, 1, TOUCHEVENTF_DOWN, 0}}));
  // An inertia tick with no touch record must also pass without an event.
  env.script().Post(WM_TIMER, kInertiaTimerId, 0);
  EXPECT_TRUE(log.events().empty());
  window.Close();
}

}  // namespace
}  // namespace orvex::test
