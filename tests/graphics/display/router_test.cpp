// Routing: targets, hover, the discard bit, touch timing, gestures, raw
// touches and the touch and pen settings.
#include "graphics/display/router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/display/manipulation.h"
#include "platform/cursors.h"
#include "platform/frame_window.h"
#include "platform/input/touch_api.h"
#include "platform/win_constants.h"
#include "tests/support/input/input_script.h"
#include "tests/support/input/recording_views.h"

namespace orvex::test {
namespace {

using namespace platform;

// Drives a display manager with scripted Windows input and checks which recording view receives
// each operation or event. The views write their calls to one shared log; the tests post messages
// through the script, then compare the log with the expected lines. Positions in the tests are
// client coordinates of the frame window, and the helpers turn them into screen coordinates where
// a message needs them. Reading the operations empties the log, so a test reads once to drop the
// effects of its setup and again for the step it checks. Two plain tests at the end cover axis
// snapping and the message filter without the fixture.
class RouterTest : public ::testing::Test {
 protected:
  // A covers x 100 to 299 and B x 400 to 599, both y 100 to 199. So (150,150) hits A, (450,150)
  // hits B and (50,50) hits just the window. The log is cleared last so that what opening the
  // window records does not reach a test.
  void SetUp() override {
    window_.SetRectValues(0, 0, 1280, 720);
    a_.SetRectValues(100, 100, 200, 100);
    a_.m_id = 0xA;
    b_.SetRectValues(400, 100, 200, 100);
    b_.m_id = 0xB;
    AttachChildView(&a_, &window_);
    AttachChildView(&b_, &window_);
    window_.Open();
    log_.Clear();
  }
  void TearDown() override {
    window_.Close();
    DetachChildView(&window_, &a_);
    DetachChildView(&window_, &b_);
  }
  // Input operations only ("name Op").
  std::vector<std::string> Calls() {
    // A log line starts with the view's name and the operation, as in "A OnMouseMove ...". Event
    // lines such as "A event 21 ..." drop out because their second word does not start with "On".
    // If nothing follows the operation, the second find gives npos and substr stops at the end of
    // the line.
    std::vector<std::string> out;
    for (const std::string& l : log_.lines()) {
      const auto space = l.find(' ');
      const auto op = l.substr(space + 1, l.find(' ', space + 1) - space - 1);
      if (op.rfind("On", 0) == 0) out.push_back(l.substr(0, space) + " " + op);
    }
    log_.Clear();
    return out;
  }
  static Point Screen(int x, int y) {
    Point p{x, y};
    ClientToScreen(GetFrameWindow(), &p);
    return p;
  }
  // GestureInfo takes the flags before the id, the reverse of this helper's parameters. The
  // message carries just the handle in its last argument; the router has to look the record up
  // through the touch API.
  void Gesture(uint32_t id, uint32_t flags, int x, int y, uint64_t argument) {
    const Point s = Screen(x, y);
    const uint32_t handle = StoreGestureInfo(GestureInfo{flags, id, s.x, s.y, argument});
    script().Post(WM_GESTURE, 0, handle);
  }
  // The vector is taken by value because the points are rewritten in place. WM_TOUCH reports
  // hundredths of a pixel, hence the factor 100 after the conversion to screen coordinates, and
  // the message's first argument is the number of contacts.
  void Touch(std::vector<TouchInput> inputs) {
    for (TouchInput& t : inputs) {
      const Point s = Screen(t.x, t.y);
      t.x = s.x * 100;
      t.y = s.y * 100;
    }
    const uint32_t handle = StoreTouchInputs(inputs);
    script().Post(WM_TOUCH, inputs.size(), handle);
  }
  InputScript& script() { return env_.script(); }
  COrvexDisplayManager& m() { return env_.manager(); }

  // Members are destroyed in reverse order, so the views go first, then the log they point to, and
  // the environment with its manager last.
  InputTestEnv env_;
  EventLog log_;
  RecordingWindow window_{&log_, "window"};
  RecordingView a_{&log_, "A"};
  RecordingView b_{&log_, "B"};
};

TEST_F(RouterTest, Targets) {
  struct Case {
    const char* name;
    bool catch_all;
    bool capture_on_b;
    int x, y;
    bool key;
    std::vector<std::string> calls;
  } cases[] = {
      {"capture wins anywhere", false, true, 5, 5, false, {"B OnLButtonDown"}},
      {"over a child", false, false, 150, 150, false, {"A OnLButtonDown"}},
      {"over the background", false, false, 50, 50, false, {"window OnLButtonDown"}},
      {"outside the screen", false, false, -5, 50, false, {}},
      {"outside the screen, catch-all root", true, false, -5, 50, false, {"window OnLButtonDown"}},
      {"key, cursor outside", false, false, 1300, 50, true, {}},
      {"key, cursor outside, catch-all root", true, false, 1300, 50, true, {"window OnKeyDown"}},
      {"key over the background", false, false, 50, 50, true, {"window OnKeyDown"}},
      {"key over a child", false, false, 450, 150, true, {"B OnKeyDown"}},
  };
  for (const Case& c : cases) {
    // Sets or clears the one bit and keeps the window's other flags, so a row does not inherit the
    // catch-all state of the row before it.
    window_.m_flags =
        c.catch_all ? (window_.m_flags | kViewCheckedOrCatchAll) : (window_.m_flags & ~kViewCheckedOrCatchAll);
    m().m_p_capture = c.capture_on_b ? &b_ : nullptr;
    script().MoveTo(c.x, c.y);
    // Discards the enter, leave and move operations caused by placing the cursor, along with the
    // button release of the previous row.
    Calls();
    if (c.key) {
      script().KeyDown('K').KeyUp('K');
    } else {
      script().LeftDown();
    }
    auto calls = Calls();
    // A press or key may also update hover, and the key is released before the log is read. Those
    // lines are removed so that a row names just the view that got the press.
    std::erase_if(calls, [](const std::string& s) {
      return s.find("OnMouse") != std::string::npos || s.find("OnKeyUp") != std::string::npos;
    });
    EXPECT_EQ(calls, c.calls) << c.name;
    if (!c.key) script().LeftUp();
  }
  // The capture has to go before the modal part, since a captured view wins over whatever lies
  // under the cursor.
  m().m_p_capture = nullptr;
  window_.m_flags &= ~kViewCheckedOrCatchAll;

  // The modal root replaces the active window.
  m().m_p_modal_root = &a_;
  // The point lies over B, which is outside the modal root A. The check asks just that B gets no
  // press; the press over A that follows shows that input within the modal root still arrives.
  script().MoveTo(450, 150);
  script().LeftDown().LeftUp();
  auto calls = Calls();
  EXPECT_TRUE(std::find(calls.begin(), calls.end(), "B OnLButtonDown") == calls.end());
  script().MoveTo(150, 150);
  Calls();
  script().LeftDown();
  EXPECT_EQ(Calls(), std::vector<std::string>{"A OnLButtonDown"});
  script().LeftUp();
  m().m_p_modal_root = nullptr;
}

TEST_F(RouterTest, HoverLeavesBeforeItEnters) {
  script().MoveTo(150, 150);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A OnMouseEnter", "A OnMouseMove"}));
  script().MoveTo(450, 150);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A OnMouseLeave", "B OnMouseEnter", "B OnMouseMove"}));
  EXPECT_FALSE(a_.m_flags & kViewHover);
  EXPECT_TRUE(b_.m_flags & kViewHover);
  // A key with the cursor moved (no mouse message) updates hover too.
  env_.display().SetMouse(Screen(150, 150).x, Screen(150, 150).y, 0);
  script().KeyDown('K');
  EXPECT_EQ(Calls(), (std::vector<std::string>{"B OnMouseLeave", "A OnMouseEnter", "A OnKeyDown"}));
  script().KeyUp('K');
}

TEST_F(RouterTest, DiscardBitMovesHoverButDeliversNothing) {
  script().MoveTo(150, 150);
  Calls();
  m().m_input_flags |= kInputFlagDiscard;
  script().MoveTo(450, 150).LeftDown().LeftUp();
  // Hover follows (with its enter and leave), the input operations do not run.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A OnMouseLeave", "B OnMouseEnter"}));
  EXPECT_EQ(m().m_p_hover, &b_);
  // The flag lasts until the pump has run once. The press after this frame reaches B with no new
  // move, because hover had already followed the cursor while input was being discarded.
  script().Frame();
  EXPECT_EQ(m().m_input_flags & kInputFlagDiscard, 0u) << "one pump pass clears it";
  script().LeftDown();
  EXPECT_EQ(Calls(), std::vector<std::string>{"B OnLButtonDown"});
  script().LeftUp();
}

TEST_F(RouterTest, TouchMadeMovesRightAfterATouchReleaseAreDropped) {
  script().MoveTo(150, 150);
  script().FromTouch(true).LeftDown().LeftUp();
  ASSERT_FALSE(log_.Matching("A OnLButtonUp").empty());
  EXPECT_NE(log_.Matching("A OnLButtonUp")[0].find(" f1"), std::string::npos) << "m_flags 1 for touch-made";
  Calls();
  // The first move comes 300 after the release and is dropped. The second comes 600 after the
  // release but just 300 after the dropped move, so its delivery shows that a dropped move does
  // not restart the wait.
  env_.clock().Advance(300);
  script().MoveTo(160, 150);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  env_.clock().Advance(300);
  script().MoveTo(170, 150);
  EXPECT_EQ(Calls(), std::vector<std::string>{"A OnMouseMove"});
  script().FromTouch(false);
}

TEST_F(RouterTest, MiddleButtonIsRoutedNotDeliveredAndDoubleClicksAreEvents) {
  env_.display().SetMouse(Screen(150, 150).x, Screen(150, 150).y, 0);
  // The position is packed with y in the high 16 bits and x in the low 16 bits. Routing the
  // message makes A the hover view, which gives the enter, but no button operation follows.
  script().Post(WM_MBUTTONDOWN, MK_MBUTTON, (150 << 16) | 150);
  EXPECT_EQ(Calls(), std::vector<std::string>{"A OnMouseEnter"});
  script().Post(WM_LBUTTONDBLCLK, 0, (150 << 16) | 150).Post(WM_RBUTTONDBLCLK, 0, (150 << 16) | 150);
  std::vector<int> types;
  for (const ViewEvent& e : log_.events()) types.push_back(e.m_type);
  EXPECT_NE(std::find(types.begin(), types.end(), 4), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), 5), types.end());
}

TEST_F(RouterTest, ZoomStepsGoToTheTargetFixedAtTheBegin) {
  script().MoveTo(150, 150);
  log_.events().clear();
  // The begin fixes A as the target and stores 100 as the first distance. Each later zoom factor
  // is the new distance over the previous one: 150 / 100 = 1.5, then 120 / 150 = 0.8. The first
  // step's x is the middle of the old and new points, (150 + 450) / 2 = 300.
  Gesture(GID_ZOOM, GF_BEGIN, 150, 150, 100);
  EXPECT_EQ(m().m_p_gesture_target, &a_);
  EXPECT_TRUE(log_.events().empty()) << "the begin delivers nothing";
  Gesture(GID_ZOOM, 0, 450, 150, 150);  // over B now
  Gesture(GID_ZOOM, GF_END, 450, 150, 120);
  ASSERT_GE(log_.events().size(), 2u);
  const ViewEvent first = log_.events()[0];
  EXPECT_EQ(first.m_type, kViewEventZoom);
  EXPECT_FLOAT_EQ(first.m_arg, 1.5f);
  EXPECT_EQ(first.m_x, 300) << "the midpoint";
  std::vector<ViewEvent> zooms;
  for (const ViewEvent& e : log_.events()) {
    // For gesture events m_id carries the gesture flags, so GF_END picks out the closing step.
    if (e.m_type == kViewEventZoom && e.m_id == static_cast<int32_t>(GF_END)) zooms.push_back(e);
  }
  ASSERT_FALSE(zooms.empty());
  EXPECT_FLOAT_EQ(zooms[0].m_arg, 0.8f);
  EXPECT_TRUE(log_.Matching("B OnZoom").empty());
  EXPECT_EQ(m().m_p_gesture_target, nullptr) << "the end clears it";
}

TEST_F(RouterTest, PanHidesTheCursorUntilItsEnd) {
  script().MoveTo(150, 150);
  // ShowCursor returns the counter after its change, and the cursor is hidden while that is below
  // zero. Subtracting 1 gives the value before the call, and the next line undoes the change. The
  // later checks read the counter the same way, with the two calls swapped.
  const int counter = ShowCursor(true) - 1;
  ShowCursor(false);
  Gesture(GID_PAN, GF_BEGIN, 150, 150, 0);
  Gesture(GID_PAN, 0, 170, 145, 0);
  EXPECT_LT(ShowCursor(false) + 1, 0) << "hidden during steps";
  ShowCursor(true);
  std::vector<ViewEvent> pans;
  Gesture(GID_PAN, GF_END, 175, 145, 0);
  for (const ViewEvent& e : log_.events()) {
    if (e.m_type == kViewEventPan) pans.push_back(e);
  }
  ASSERT_GE(pans.size(), 2u);
  // Pan events carry the change since the previous point, not the position: 170 - 150 = 20 and 145
  // - 150 = -5. The end step is measured from the last step, so it gives 175 - 170 = 5.
  EXPECT_EQ(pans[0].m_x, 20);
  EXPECT_EQ(pans[0].m_y, -5);
  EXPECT_EQ(pans.back().m_x, 5);
  EXPECT_EQ(pans.back().m_id, static_cast<int32_t>(GF_END));
  EXPECT_GE(ShowCursor(false) + 1, 0) << "shown again at the end";
  ShowCursor(true);
  while (ShowCursor(true) < counter) {}
}

TEST_F(RouterTest, RotateStepsReportTheRealChangeAndTapsCarryNoPoint) {
  script().MoveTo(150, 150);
  log_.events().clear();
  Gesture(GID_ROTATE, GF_BEGIN, 150, 150, 32767);
  // The argument spans 0 to 65535 for -2 pi to +2 pi, so 32767 is about zero and an eighth of the
  // span is pi/2. Integer division gives 8191 instead of 8191.875, an error of about 0.0002 that
  // the tolerance of 1e-3 absorbs.
  const uint32_t quarter = 32767 + 65535 / 8;  // +pi/2
  Gesture(GID_ROTATE, 0, 150, 150, quarter);
  ASSERT_FALSE(log_.events().empty());
  EXPECT_NEAR(log_.events().front().m_arg, 3.14159265f / 2, 1e-3);
  Gesture(GID_ROTATE, GF_END, 150, 150, quarter);
  log_.events().clear();
  Gesture(GID_BEGIN, GF_BEGIN, 150, 150, 0);  // fixes the target
  Gesture(GID_TWOFINGERTAP, GF_BEGIN, 150, 150, 0);
  Gesture(GID_PRESSANDTAP, GF_BEGIN, 150, 150, 0);
  EXPECT_EQ(m().m_p_gesture_target, nullptr) << "press and tap ends the gesture";
  std::vector<int> types;
  for (const ViewEvent& e : log_.events()) {
    types.push_back(e.m_type);
    EXPECT_EQ(e.m_x, 0);
    EXPECT_EQ(e.m_y, 0);
  }
  EXPECT_NE(std::find(types.begin(), types.end(), kViewEventTwoFingerTap), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), kViewEventPressAndTap), types.end());
}

TEST_F(RouterTest, MissingGestureFunctionsDeliverNothing) {
  script().MoveTo(150, 150);
  // The two passes remove one function each, so either one missing is enough to stop delivery. The
  // override is lifted inside the loop while the local api it points to still exists.
  for (int missing = 0; missing < 2; ++missing) {
    TouchApi api = GetTouchApi();
    if (missing == 0) {
      api.GetGestureInfo = nullptr;
    } else {
      api.CloseGestureInfoHandle = nullptr;
    }
    SetTouchApiForTesting(&api);
    log_.events().clear();
    Gesture(GID_ZOOM, GF_BEGIN, 150, 150, 100);
    Gesture(GID_ZOOM, 0, 150, 150, 150);
    EXPECT_TRUE(log_.events().empty()) << missing;
    SetTouchApiForTesting(nullptr);
  }
}

TEST_F(RouterTest, RawTwoFingerTouchesThenOneLifted) {
  script().MoveTo(150, 150);
  log_.events().clear();
  const uint32_t d = TOUCHEVENTF_DOWN, mv = TOUCHEVENTF_MOVE;
  // Two contacts down begin the gesture (id 0x1), two moving contacts make a step (0x0), and a
  // message with one contact left ends it (0x4). The event's main point follows contact 0, and
  // m_x2 holds the x of contact 1, here 200.
  Touch({{150, 150, 0, d, 0}, {200, 160, 1, d, 0}});
  Touch({{151, 150, 0, mv, 0}, {201, 160, 1, mv, 0}});
  Touch({{151, 150, 0, mv, 0}});
  EXPECT_EQ(log_.Matching("A event 21"),
            (std::vector<std::string>{"A event 21 id=0x1 x=150 y=150 v=0", "A event 21 id=0x0 x=151 y=150 v=0",
                                      "A event 21 id=0x4 x=151 y=150 v=0"}));
  ASSERT_FALSE(log_.events().empty());
  EXPECT_EQ(log_.events().front().m_x2, 200);
}

TEST_F(RouterTest, BadTouchMessagesAreIgnored) {
  script().MoveTo(150, 150);
  log_.events().clear();
  script().Post(WM_TOUCH, 0, StoreTouchInputs({}));
  script().Post(WM_TOUCH, 1, 9999);  // no such handle
  EXPECT_TRUE(log_.events().empty());
  // Without the touch record even a well-formed two-finger touch, the kind that starts a gesture
  // in the test above, must deliver nothing.
  m().ReleaseTouch();
  Touch({{150, 150, 0, TOUCHEVENTF_DOWN, 0}, {200, 160, 1, TOUCHEVENTF_DOWN, 0}});
  EXPECT_TRUE(log_.events().empty()) << "no touch record";
}

TEST_F(RouterTest, GestureConfigurationFollowsTheView) {
  struct Wants : RecordingView {
    using RecordingView::RecordingView;
    bool WantsGestures(const IntPoint&) override { return true; }
  } pan_area(&log_, "pan");
  pan_area.SetRectValues(700, 300, 100, 100);
  AttachChildView(&pan_area, &window_);
  // The touch state is reset first so that the returned configuration belongs to this message.
  // Both halves are masked to 16 bits because a negative screen x would otherwise spill its sign
  // bits into y.
  auto notify = [&](int x, int y) {
    const Point s = Screen(x, y);
    ResetTouchStateForTesting();
    script().Post(WM_GESTURENOTIFY, 0, (static_cast<uint32_t>(s.y & 0xFFFF) << 16) | (s.x & 0xFFFF));
    return GetGestureConfigForTesting();
  };
  // A view that wants gestures gets a single entry with id 0, which stands for all gestures. A
  // plain view gets an entry per gesture, and there the pan is blocked.
  auto all = notify(750, 350);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].id, 0u);
  EXPECT_EQ(all[0].want, 1u);
  auto some = notify(150, 150);
  ASSERT_EQ(some.size(), 5u);
  EXPECT_EQ(some[1].id, GID_PAN);
  EXPECT_EQ(some[1].want, 0u);
  EXPECT_EQ(some[1].block, 1u);
  EXPECT_FALSE(log_.Matching("A OnGestureNotify").empty());
  // This view is local to the test and TearDown does not know it, so it must leave the window
  // before it goes out of scope.
  DetachChildView(&window_, &pan_area);
}

TEST_F(RouterTest, TouchRegistrationAndPenFeedback) {
  m().m_input_flags |= kInputFlagRawTouch;
  m().ApplyTouchRegistration();
  EXPECT_TRUE(IsTouchWindowRegistered());
  // A failed registration must also clear the raw touch flag, so that the flag never claims a
  // registration the window does not have.
  SetTouchRegistrationFailsForTesting(true);
  m().ApplyTouchRegistration();
  EXPECT_FALSE(m().m_input_flags & kInputFlagRawTouch);
  EXPECT_FALSE(IsTouchWindowRegistered());
  // Each flag takes one bit out of 0x10001: pen flicks removes 0x10000 and press and hold removes
  // 0x1. With both set the property becomes 0.
  struct {
    uint32_t flags, value;
  } pens[] = {{0, 0x10001},
              {kInputFlagPenFlicks, 0x1},
              {kInputFlagPressAndHold, 0x10000},
              {kInputFlagPenFlicks | kInputFlagPressAndHold, 0}};
  for (auto p : pens) {
    m().m_input_flags = p.flags;
    m().ApplyPenFeedback();
    EXPECT_EQ(GetPenServicePropertyForTesting(), p.value) << p.flags;
  }
}

TEST(SnapTest, DominantAxis) {
  struct {
    // The smaller part is dropped when the larger is more than ten times its size: 50 against 4
    // snaps, while 50 against 5 is exactly ten times and stays. Signs do not matter to the
    // comparison, and a zero vector is left alone.
    IntPoint in, out;
  } cases[] = {{{50, 4}, {50, 0}}, {{50, 5}, {50, 5}},   {{50, 6}, {50, 6}},
               {{4, 50}, {0, 50}}, {{-50, 4}, {-50, 0}}, {{0, 0}, {0, 0}}};
  for (auto c : cases) {
    IntPoint p = c.in;
    SnapToDominantAxis(&p);
    EXPECT_EQ(p, c.out) << c.in.x << "," << c.in.y;
  }
}

// The frame window procedures route input only; the middle button and the
// window's own messages stay with the window.
TEST(RoutedInputTest, FrameWindowsRouteInputOnly) {
  for (uint32_t m : {WM_KEYDOWN, WM_SYSKEYUP, WM_CHAR, WM_TIMER, WM_GESTURE, WM_GESTURENOTIFY, WM_MOUSEMOVE,
                     WM_LBUTTONDBLCLK, WM_RBUTTONUP, WM_MOUSEWHEEL, WM_TOUCH}) {
    EXPECT_TRUE(IsRoutedInput(m)) << m;
  }
  for (uint32_t m : {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_CLOSE, WM_SIZE, WM_ACTIVATE, WM_SETCURSOR, WM_COMMAND}) {
    EXPECT_FALSE(IsRoutedInput(m)) << m;
  }
}

}  // namespace
}  // namespace orvex::test
