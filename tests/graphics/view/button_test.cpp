// Presses, releases, toggles, auto-repeat, touch presses and gesture
// cancels of the button base, and the windows that activate on input.
#include "graphics/view/button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "platform/frame_window.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/support/input/input_script.h"
#include "tests/support/input/recording_views.h"

namespace orvex::test {
namespace {

using namespace platform;

// The members are built in order and destroyed in reverse, so the environment and the log outlive
// the views that use them. Every test starts with an open window and an empty log.
class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.SetRectValues(0, 0, 1280, 720);
    button_.SetRectValues(100, 100, 160, 100);
    button_.m_id = 0x1001;
    button_.m_press_sound = 7;
    button_.m_miss_sound = 8;
    other_.SetRectValues(400, 100, 100, 100);
    AttachChildView(&button_, &window_);
    AttachChildView(&other_, &window_);
    window_.Open();
    // Drops what attaching and opening logged, so the tests count only their own lines.
    log_.Clear();
  }
  void TearDown() override {
    // The window closes while its children are still attached, and they are detached before the
    // members are destroyed.
    window_.Close();
    DetachChildView(&window_, &button_);
    DetachChildView(&window_, &other_);
  }
  std::vector<std::string> Lines(const std::string& prefix) {
    auto out = log_.Matching(prefix);
    return out;
  }
  int Clicks() {
    int n = 0;
    // Finding the prefix at position 0 means the line starts with it. The space after the 2 keeps
    // longer event numbers from matching.
    for (const std::string& l : log_.lines()) n += l.rfind("button event 2 ", 0) == 0;
    return n;
  }
  InputScript& script() { return env_.script(); }
  COrvexDisplayManager& m() { return env_.manager(); }

  InputTestEnv env_;
  EventLog log_;
  RecordingWindow window_{&log_, "window"};
  RecordingButton button_{&log_, "button"};
  RecordingView other_{&log_, "other"};
};

// The cover spans 150 to 200 both ways and lies above the button, so a press at (160, 160) is
// inside both. Calling the handler directly puts the press on the button despite the cover: it
// must play the miss sound and take no capture.
TEST_F(ButtonTest, PressUnderAHigherCoverMisses) {
  RecordingView cover(&log_, "cover");
  cover.SetRectValues(150, 150, 50, 50);
  cover.m_z = 10;
  AttachChildView(&cover, &window_);
  button_.m_flags |= kViewPixelHit;  // without a sprite the rectangle alone
  script().MoveTo(120, 120);
  RoutedInput in;
  in.m_x = 160;
  in.m_y = 160;
  button_.OnLButtonDown(in);
  EXPECT_EQ(Lines("button PlaySound"), std::vector<std::string>{"button PlaySound 8"});
  EXPECT_EQ(m().m_p_capture, nullptr);
  // The cover is local to this test and must leave the window before it is destroyed.
  DetachChildView(&window_, &cover);
}

TEST_F(ButtonTest, PressOutInReleaseGivesOneClick) {
  script().MoveTo(150, 150).LeftDown();
  // The capture lets the button follow the pointer outside its rectangle and still receive the
  // release.
  EXPECT_EQ(m().m_p_capture, &button_);
  EXPECT_EQ(Lines("button PlaySound"), std::vector<std::string>{"button PlaySound 7"});
  EXPECT_TRUE(button_.IsDown());
  script().MoveTo(600, 400);
  EXPECT_FALSE(button_.IsDown()) << "look off outside";
  EXPECT_FALSE(button_.m_flags & kViewHover);
  script().MoveTo(150, 150);
  EXPECT_TRUE(button_.IsDown()) << "look on again";
  script().LeftUp();
  EXPECT_EQ(Clicks(), 1);
  EXPECT_FALSE(button_.IsDown());
  EXPECT_EQ(m().m_p_capture, nullptr);
}

TEST_F(ButtonTest, ReleaseOutsideGivesNoClick) {
  // The release goes to the capturing button even out here, which ends the press but does not
  // count as a click.
  script().MoveTo(150, 150).LeftDown().MoveTo(600, 400).LeftUp();
  EXPECT_EQ(Clicks(), 0);
  EXPECT_FALSE(button_.IsDown());
  EXPECT_EQ(m().m_p_capture, nullptr);
}

TEST_F(ButtonTest, ToggleFlipsRadioStaysChecked) {
  button_.m_flags |= kButtonToggle;
  script().Click(150, 150);
  EXPECT_TRUE(button_.IsDown());
  script().Click(150, 150);
  EXPECT_FALSE(button_.IsDown());
  EXPECT_EQ(Clicks(), 2);
  // The button is unchecked at this point. The first click checks the radio and the second leaves
  // it alone, yet both are reported, which brings the count from 2 to 4.
  button_.m_flags = (button_.m_flags & ~kButtonToggle) | kButtonRadio;
  script().Click(150, 150).Click(150, 150);
  EXPECT_TRUE(button_.IsDown()) << "a checked radio clicked again stays checked";
  EXPECT_EQ(Clicks(), 4);
  // A checked toggle released off-hover stays checked.
  button_.m_flags = (button_.m_flags & ~kButtonRadio) | kButtonToggle;
  script().MoveTo(150, 150).LeftDown();
  // Set by hand, so the release counts as off the button although its coordinates are inside. The
  // hover view decides, not the position.
  m().m_p_hover = &other_;
  RoutedInput up;
  up.m_message = WM_LBUTTONUP;
  up.m_x = 150;
  up.m_y = 150;
  button_.OnLButtonUp(up);
  EXPECT_TRUE(button_.IsDown());
  EXPECT_EQ(m().m_p_capture, nullptr);
  // The release above went straight to the handler, so the script still has to let go of its own
  // button.
  script().LeftUp();
}

TEST_F(ButtonTest, DisableDuringPressAndClickableChange) {
  script().MoveTo(150, 150).LeftDown();
  button_.SetEnabled(false);
  EXPECT_EQ(m().m_p_capture, nullptr);
  EXPECT_FALSE(button_.IsDown());
  button_.SetEnabled(true);
  script().LeftUp();
  // Toggling the enabled state may log refreshes of its own; clearing makes the counts below start
  // at zero.
  log_.Clear();
  button_.SetClickable(false);
  EXPECT_EQ(Lines("button Refresh").size(), 1u);
  button_.SetClickable(false);
  EXPECT_EQ(Lines("button Refresh").size(), 1u) << "no change, no refresh";
}

TEST_F(ButtonTest, AutoRepeatTiming) {
  button_.m_flags |= kButtonAutoRepeat;
  script().MoveTo(150, 150).LeftDown();
  // Taken right after the press, so the recorded times are delays from it.
  const uint32_t t = env_.clock().NowMs();
  std::vector<uint32_t> at;
  button_.on_event = [&](const ViewEvent& e) {
    if (e.m_type == kViewEventClick) at.push_back(e.m_time - t);
  };
  script().Wait(600, 1);
  // The first repeat comes after 334 ms and the others 120 ms apart: 454, then 574. The next would
  // be at 694, beyond the wait.
  EXPECT_EQ(at, (std::vector<uint32_t>{334, 454, 574}));
  script().LeftUp();
  at.clear();
  script().Wait(600, 1);
  EXPECT_TRUE(at.size() <= 1u) << "only the release's own click";

  // Another view under the cursor, or the window inactive: no clicks.
  script().MoveTo(150, 150).LeftDown();
  m().m_p_hover = &other_;
  at.clear();
  script().Wait(600, 1);
  EXPECT_TRUE(at.empty());
  EXPECT_NE(m().FindTimer(&button_, kButtonRepeatTimer), nullptr) << "the timer keeps running";
  m().m_p_hover = &button_;
  // A global that outlives the test, so it has to be set back to 1 below.
  g_window_active = 0;
  script().Wait(600, 1);
  EXPECT_TRUE(at.empty());
  g_window_active = 1;
  // The callback refers to local variables and must be gone before the release and the tear-down
  // can send further events.
  button_.on_event = nullptr;
  script().LeftUp();
}

// A touch first arrives as a notification, which plays the sound and shows the pressed look
// without pressing. The mouse press that follows from the same touch must not repeat the sound.
TEST_F(ButtonTest, TouchPressPlaysOnceAndRefreshesAfterASecond) {
  script().MoveTo(150, 150);
  log_.Clear();
  RoutedInput notify;
  notify.m_x = 150;
  notify.m_y = 150;
  button_.OnGestureNotify(notify);
  EXPECT_EQ(Lines("button PlaySound"), std::vector<std::string>{"button PlaySound 7"});
  EXPECT_EQ(Lines("button ShowPressed"), std::vector<std::string>{"button ShowPressed 1"});
  EXPECT_FALSE(button_.m_flags & kViewOpenOrPressed) << "the look only";
  script().FromTouch(true).LeftDown();
  EXPECT_EQ(Lines("button PlaySound").size(), 1u) << "the promoted press plays no second sound";
  script().LeftUp().FromTouch(false);
  // This time no press follows the notification. After 1100 ms the button must have refreshed
  // itself to drop the pressed look.
  log_.Clear();
  button_.OnGestureNotify(notify);
  script().Wait(1100);
  EXPECT_FALSE(Lines("button Refresh").empty());
}

TEST_F(ButtonTest, PanCancelsAPressExceptRawOverTheButton) {
  script().MoveTo(150, 150).LeftDown();
  // In raw touch mode a pan over the button is tolerated as part of the press. With the flag
  // cleared, the same event cancels it and releases the capture.
  m().m_input_flags |= kInputFlagRawTouch;
  ViewEvent pan;
  pan.m_type = kViewEventPan;
  button_.OnEvent(pan);
  EXPECT_TRUE(button_.IsDown()) << "raw mode, finger over the button";
  m().m_input_flags &= ~kInputFlagRawTouch;
  button_.OnEvent(pan);
  EXPECT_FALSE(button_.IsDown());
  EXPECT_EQ(m().m_p_capture, nullptr);
  script().LeftUp();
}

TEST_F(ButtonTest, InputActivatesAnOpenWindow) {
  RecordingWindow second(&log_, "second");
  second.SetRectValues(0, 0, 10, 10);
  second.Open();
  EXPECT_EQ(m().m_p_active_window, &second);
  RoutedInput in;
  for (auto op : std::vector<std::function<void()>>{[&] { window_.OnKeyDown(in); }, [&] { window_.OnMouseWheel(in); },
                                                    [&] { window_.OnLButtonDown(in); }, [&] { window_.OnPan(in); }}) {
    // Each input needs the other window active first; otherwise the first one would leave window_
    // active and the rest would pass without doing anything.
    m().ActivateWindow(&second);
    op();
    EXPECT_EQ(m().m_p_active_window, &window_);
  }
  second.Close();
}

TEST_F(ButtonTest, DestroyedWhileCapturedHoveredAndTimingLeavesNothing) {
  auto* doomed = new RecordingButton(&log_, "doomed");
  doomed->SetRectValues(700, 100, 100, 100);
  doomed->m_flags |= kButtonAutoRepeat;
  AttachChildView(doomed, &window_);
  script().MoveTo(750, 150).LeftDown();
  // Adds a second timer besides the repeat timer, so the manager refers to the button through its
  // capture, its hover view and its timers at once.
  StartButtonHoldTimer(doomed);
  ASSERT_EQ(m().m_p_capture, doomed);
  ASSERT_EQ(m().m_p_hover, doomed);
  DetachChildView(&window_, doomed);
  delete doomed;
  EXPECT_EQ(m().m_p_capture, nullptr);
  EXPECT_EQ(m().m_p_hover, nullptr);
  // An id of -1 marks a free slot, so no timer may still belong to the deleted button.
  for (const ViewTimer& t : m().m_timers) EXPECT_EQ(t.m_id, -1);
  // The wait runs past the 334 ms of the first repeat and the release follows, so anything still
  // holding the deleted button would be used here.
  script().Wait(500).LeftUp();
}

}  // namespace
}  // namespace orvex::test
