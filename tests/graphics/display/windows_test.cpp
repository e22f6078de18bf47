// The window stack, activation, ticks, the eight view timers and the key
// helpers of the display manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "platform/frame_window.h"
#include "platform/input/key_state.h"
#include "platform/win_constants.h"
#include "tests/support/input/input_script.h"
#include "tests/support/input/recording_views.h"

namespace orvex::test {
namespace {

class WindowStackTest : public ::testing::Test {
 protected:
  // Returns the activation and refresh lines logged since the last call, in order, then empties
  // the whole log, so the lines it filters out are lost too. A line without " id" is kept whole,
  // because find then gives npos. In the expected sequences event 8 marks a window becoming active
  // and event 9 one losing activation.
  std::vector<std::string> Activity() {
    std::vector<std::string> out;
    for (const std::string& l : log_.lines()) {
      if (l.find("event 8 ") != std::string::npos || l.find("event 9 ") != std::string::npos ||
          l.find("Refresh") != std::string::npos) {
        out.push_back(l.substr(0, l.find(" id")));
      }
    }
    log_.Clear();
    return out;
  }
  COrvexDisplayManager& m() { return env_.manager(); }

  // The windows hold a pointer to log_, and members are destroyed in reverse order, so the windows
  // go first and the environment with its manager last.
  InputTestEnv env_;
  EventLog log_;
  RecordingWindow a_{&log_, "A"}, b_{&log_, "B"}, c_{&log_, "C"};
};

TEST_F(WindowStackTest, OpenCloseAndActivate) {
  a_.Open();
  b_.Open();
  c_.Open();
  EXPECT_EQ(Activity(), (std::vector<std::string>{"A event 8", "A Refresh", "A event 9", "B event 8", "B Refresh",
                                                  "B event 9", "C event 8", "C Refresh"}));
  EXPECT_EQ(m().m_p_active_window, &c_);
  c_.Close();
  EXPECT_EQ(Activity(), (std::vector<std::string>{"C event 9", "A event 8"})) << "the earliest opened, no refresh";
  EXPECT_EQ(m().m_p_active_window, &a_);
  a_.Open();
  EXPECT_EQ(Activity(), std::vector<std::string>{}) << "already open and active";
  b_.Open();
  EXPECT_EQ(Activity(), (std::vector<std::string>{"A event 9", "B event 8", "B Refresh"})) << "open: only activated";
  EXPECT_EQ(c_.Close(), 0) << "closed already";
  a_.Close();
  b_.Close();
  EXPECT_EQ(m().m_p_active_window, nullptr);
  for (CWindow* w : m().m_window_stack) EXPECT_EQ(w, nullptr);
}

// The stack stores five windows. The sixth becomes active through m_p_active_window alone, and as
// ticks and the choice of the next active window go by the stack, it takes part in neither.
TEST_F(WindowStackTest, SixthWindowIsActiveButNeverTickedNorReactivated) {
  std::vector<std::unique_ptr<RecordingWindow>> windows;
  for (int i = 0; i < 6; ++i) {
    windows.push_back(std::make_unique<RecordingWindow>(&log_, "W" + std::to_string(i)));
    windows.back()->Open();
  }
  EXPECT_EQ(m().m_p_active_window, windows[5].get());
  log_.Clear();
  m().TickWindows();
  EXPECT_TRUE(log_.Matching("W5 Tick").empty());
  EXPECT_EQ(log_.Matching("W4 Tick").size(), 1u);
  m().OpenWindow(windows[0].get());
  int stored = 0;
  for (CWindow* w : m().m_window_stack) stored += w == windows[0].get();
  EXPECT_EQ(stored, 1) << "an open window is stored once";
  // Window 0 is active here after its second open. Closing it passes activation to window 1, and
  // closing that one passes it to window 2, the earliest still stored.
  windows[0]->Close();
  windows[1]->Close();
  EXPECT_EQ(m().m_p_active_window, windows[2].get()) << "the sixth is not brought back";
  for (auto& w : windows) w->Close();
}

TEST_F(WindowStackTest, TicksPassElapsedSecondsAndSurviveClosesDuringTicks) {
  a_.Open();
  b_.Open();
  c_.Open();
  log_.Clear();
  m().TickWindows();
  EXPECT_EQ(log_.Matching("A Tick"), std::vector<std::string>{"A Tick 0.000"});
  log_.Clear();
  env_.clock().Advance(250);
  // A closes itself in its tick: B, which moves into A's slot, still ticks.
  a_.on_tick = [&](float) { a_.Close(); };
  m().TickWindows();
  EXPECT_EQ(log_.Matching("B Tick"), std::vector<std::string>{"B Tick 0.250"});
  EXPECT_EQ(log_.Matching("C Tick"), std::vector<std::string>{"C Tick 0.250"});
  a_.on_tick = nullptr;
  log_.Clear();
  env_.clock().Advance(5000);
  m().TickWindows();
  EXPECT_EQ(log_.Matching("B Tick"), std::vector<std::string>{"B Tick 5.000"}) << "the whole gap";
  b_.Close();
  c_.Close();
}

class TimerTest : public WindowStackTest {};

TEST_F(TimerTest, CountsDueTimesAndSlots) {
  COrvexDisplayManager& dm = m();
  dm.SetTimer(&a_, 7, 100);
  const uint32_t due = dm.FindTimer(&a_, 7)->m_due;
  EXPECT_EQ(due, env_.clock().NowMs() + 100);
  dm.SetTimer(&a_, 7, 50);
  EXPECT_EQ(dm.FindTimer(&a_, 7)->m_due, due) << "a new period keeps the due time";
  dm.SetTimer(&a_, 7, 100);
  // Being 350 ms late with a period of 100 gives 350 / 100 + 1 = 4 periods, delivered as one call
  // with that count. The due time moves by 4 * 100, so it stays on the original grid and lies
  // after the current time.
  env_.clock().Set(due + 350);
  dm.RunTimers();
  EXPECT_EQ(log_.Matching("A OnTimer"), std::vector<std::string>{"A OnTimer 0x7 4"});
  EXPECT_EQ(dm.FindTimer(&a_, 7)->m_due, due + 400);

  dm.SetTimer(&a_, 8, 10);
  dm.SetTimer(&b_, 8, 10);
  dm.KillTimer(&a_, -1);
  EXPECT_EQ(dm.FindTimer(&a_, 7), nullptr);
  EXPECT_EQ(dm.FindTimer(&a_, 8), nullptr);
  EXPECT_NE(dm.FindTimer(&b_, 8), nullptr);
  // The timer of b_ still holds one of the eight slots, so only seven of these requests fit: ids
  // 100 to 106.
  for (int i = 0; i < 8; ++i) dm.SetTimer(&c_, 100 + i, 10);
  EXPECT_NE(dm.FindTimer(&c_, 106), nullptr);
  EXPECT_EQ(dm.FindTimer(&c_, 107), nullptr) << "the ninth is not created";
  dm.KillTimer(&b_, -1);
  dm.KillTimer(&c_, -1);
  for (const ViewTimer& t : dm.m_timers) {
    EXPECT_EQ(t.m_id, -1);
    EXPECT_EQ(t.m_period, -1);
    EXPECT_EQ(t.m_due, 0xFFFFFFFFu);
    EXPECT_EQ(t.m_p_owner, nullptr);
  }
}

// Lateness divided by the period has no value for period 0, so this timer cannot be counted like
// the others; it has to give one call per RunTimers.
TEST_F(TimerTest, PeriodZeroFiresEveryFrame) {
  m().SetTimer(&a_, 1, 0);
  for (int i = 0; i < 3; ++i) {
    env_.clock().Advance(1);
    m().RunTimers();
  }
  EXPECT_EQ(log_.Matching("A OnTimer").size(), 3u);
  m().KillTimer(&a_, 1);
}

TEST_F(TimerTest, FiresOnceAcrossTheClockWrap) {
  // 0xFFFFFFF0 + 0x20 wraps to 0x10. A plain now >= due would already hold at 0xFFFFFFFF and fire
  // early, so due times must be compared by their wrapped difference. At 0x11 the timer is 1 ms
  // late, which counts as one period.
  env_.clock().Set(0xFFFFFFF0u);
  m().SetTimer(&a_, 1, 0x20);  // due 0x10 after the wrap
  env_.clock().Set(0xFFFFFFFFu);
  m().RunTimers();
  EXPECT_TRUE(log_.lines().empty()) << "not yet due";
  env_.clock().Set(0x11);
  m().RunTimers();
  EXPECT_EQ(log_.Matching("A OnTimer"), std::vector<std::string>{"A OnTimer 0x1 1"});
  m().KillTimer(&a_, 1);
}

// After the handler returns, RunTimers must not move the due time of a slot that now belongs to
// another timer. Adding the old 100 ms period to it would miss the expected value.
TEST_F(TimerTest, SlotFreedAndReusedInItsOwnCallKeepsTheNewDueTime) {
  m().SetTimer(&a_, 1, 100);
  a_.on_timer = [&](int32_t, int32_t) {
    m().KillTimer(&a_, 1);
    m().SetTimer(&b_, 2, 1000);
  };
  env_.clock().Advance(101);
  const uint32_t expected = env_.clock().NowMs() + 1000;
  m().RunTimers();
  ASSERT_NE(m().FindTimer(&b_, 2), nullptr);
  EXPECT_EQ(m().FindTimer(&b_, 2)->m_due, expected);
  a_.on_timer = nullptr;
  m().KillTimer(&b_, -1);
}

// A handler that pumps frames (a service call's loading indicator, a modal
// window) is not called again from those frames: its timer stays due and
// fires, with the periods that passed, on the first frame after the call.
// Other timers run in the pumped frames.
TEST_F(TimerTest, AHandlerThatPumpsFramesIsNotCalledAgainInsideItsOwnCall) {
  m().SetTimer(&a_, 1, 100);
  m().SetTimer(&b_, 2, 50);
  int depth = 0, deepest = 0;
  a_.on_timer = [&](int32_t, int32_t) {
    deepest = std::max(deepest, ++depth);
    for (int frame = 0; frame < 3; ++frame) {
      env_.clock().Advance(150);
      m().RunTimers();
    }
    --depth;
  };
  // At 101 ms A is 1 ms late, gets one period and is next due at 200. Its handler pumps frames at
  // 251, 401 and 551 ms. B runs in each, its due time going from 50 to 300, 450 and 600, so the
  // outer pass does not call it again at 551.
  env_.clock().Advance(101);
  m().RunTimers();
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(log_.Matching("A OnTimer"), std::vector<std::string>{"A OnTimer 0x1 1"});
  EXPECT_EQ(log_.Matching("B OnTimer").size(), 3u) << "the other timer ran in the pumped frames";
  // A is now 351 ms late: 351 / 100 + 1 = 4 periods in one call.
  m().RunTimers();
  EXPECT_EQ(log_.Matching("A OnTimer"), (std::vector<std::string>{"A OnTimer 0x1 1", "A OnTimer 0x1 4"}))
      << "due from 200 ms, called at 551 ms";
  EXPECT_EQ(deepest, 1);
  // The handler refers to the locals depth and deepest, while a_ belongs to the fixture and
  // outlives them.
  a_.on_timer = nullptr;
  m().KillTimer(&a_, -1);
  m().KillTimer(&b_, -1);
}

TEST(KeysTest, IsKeyDownChecksModifiersFirst) {
  InputTestEnv env;
  using platform::SetKeyForTesting;
  SetKeyForTesting('A', true);
  // 0x141 is key 0x41 plus the Shift bit 0x100. A missing modifier gives 0 whatever the key's
  // state.
  EXPECT_EQ(IsKeyDown(0x141), 0) << "Shift up";
  EXPECT_LT(IsKeyDown(0x41), 0) << "the latch survived the refused query";
  SetKeyForTesting(platform::VK_SHIFT, true);
  EXPECT_LT(IsKeyDown(0x141), 0);
  SetKeyForTesting(platform::VK_CONTROL, true);
  SetKeyForTesting(platform::VK_MENU, true);
  EXPECT_LT(IsKeyDown(0x741), 0);
  // All three modifiers are held but 0x341 asks for two, so an extra one does not refuse the
  // query. The top bit means held and makes the result negative; bit 0 is the latch, used up by
  // the earlier queries.
  EXPECT_EQ(IsKeyDown(0x341), static_cast<int16_t>(0x8000)) << "held, latch consumed";
  SetKeyForTesting('A', false);
  SetKeyForTesting('B', true);
  SetKeyForTesting('B', false);
  EXPECT_EQ(IsKeyDown('B'), 1) << "pressed and released between polls";
  EXPECT_EQ(IsKeyDown('B'), 0);
  // Key state is shared by the whole process, so a key left down would reach the next test.
  platform::KeyState::Reset();
}

TEST(KeysTest, AnyKeyAndTheCursorWithoutAWindow) {
  InputTestEnv env;
  using platform::SetKeyForTesting;
  EXPECT_FALSE(IsAnyKeyDown());
  SetKeyForTesting(0xA0, true);  // left Shift, as the translation sets it
  EXPECT_TRUE(IsAnyKeyDown());
  platform::KeyState::Reset();
  SetKeyForTesting(27, true);
  EXPECT_FALSE(IsAnyKeyDown()) << "Escape is below 32";
  platform::KeyState::Reset();
  SetKeyForTesting(166, true);
  EXPECT_FALSE(IsAnyKeyDown()) << "above 165";
  platform::KeyState::Reset();
  // Without a frame window there is no client area to measure from, and the position comes back as
  // -1, -1.
  platform::DestroyWindow(platform::GetFrameWindow());
  EXPECT_EQ(env.manager().GetCursorClientPos(), (IntPoint{-1, -1}));
}

}  // namespace
}  // namespace orvex::test
