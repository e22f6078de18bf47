// The frame window on the scripted display: styles, rectangles, the
// full-screen mapping, and what lives and dies with the window.
#include "platform/frame_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/display_modes.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"
#include "platform/monitors.h"
#include "platform/single_instance.h"
#include "platform/sj.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "tests/platform/window_test_util.h"

namespace {

using namespace platform;
using orvex::test::FrameWindowTest;
using orvex::test::kFullScreenStyle;
using orvex::test::kTestClass;
using orvex::test::kWindowedStyle;
using orvex::test::SeenMessage;

// Drives the Win32-style window calls against a scripted display and checks both sides: what the
// calls return, and which bounds, borders and flags reached the display. Tests open a window,
// script the display or inject input, and run the pump where events have to be read before their
// effect shows. Rectangles passed to creation and placement are outer frames, while the display
// reports client bounds, so many expected numbers are a frame rectangle with the decoration taken
// off. A test that destroys window_ also clears or replaces the handle.
const FakeMonitor kPrimary{Rect{0, 0, 1920, 1080}, DisplayMode{1920, 1080, 32, 60}, {}};
const FakeMonitor kSecond{Rect{1920, 0, 3200, 1024}, DisplayMode{1280, 1024, 32, 60}, {}};

TEST_F(FrameWindowTest, CreationTakesTitleClassIconAndStyle) {
  // The size is the outer frame: 1296 less 8 on both sides gives a client 1280 wide, and 758 less
  // 30 at the top and 8 at the bottom gives 720.
  window_ =
      CreateWindowEx(WS_EX_APPWINDOW, kTestClass, "ヴェンダリコスQX 対戦版"_sj, kWindowedStyle, 100, 50, 1296, 758);
  ASSERT_NE(window_, WindowHandle::kNone);
  const BackendWindowDesc& desc = display_.created();
  // The title goes in as CP932 bytes, but the display must receive it as UTF-8.
  EXPECT_EQ(desc.title_utf8, Cp932ToUtf8("ヴェンダリコスQX 対戦版"_sj));
  EXPECT_EQ(desc.class_name, kTestClass);
  // One ARGB value per pixel of a 32 by 32 icon.
  EXPECT_EQ(desc.icon_argb.size(), 32u * 32u);
  EXPECT_TRUE(desc.bordered);
  EXPECT_TRUE(desc.visible);
  EXPECT_FALSE(desc.always_on_top);
  // Before the decoration is known the frame is 8 pixels at the sides and
  // 30 at the top.
  EXPECT_EQ(display_.client_bounds(), (Rect{108, 80, 1388, 800}));
  Rect client;
  // The client rectangle is relative to itself and so starts at (0, 0); the window rectangle below
  // is the outer frame in screen coordinates.
  ASSERT_TRUE(GetClientRect(window_, &client));
  EXPECT_EQ(client, (Rect{0, 0, 1280, 720}));
  Rect frame;
  ASSERT_TRUE(GetWindowRect(window_, &frame));
  EXPECT_EQ(frame, (Rect{100, 50, 1396, 808}));
  // A null title matches whatever the window is called, while a title that is given must match as
  // well as the class.
  EXPECT_EQ(FindWindow("orvex_test_frame", nullptr), window_);
  EXPECT_EQ(FindWindow(kTestClass, "other"), WindowHandle::kNone);
}

TEST_F(FrameWindowTest, OnlyOneFrameWindowAndUnknownClassesFail) {
  OpenWindowed();
  // The class and style are valid here, so the refusal comes from the window that is already open.
  EXPECT_EQ(CreateWindowEx(0, kTestClass, "again", kWindowedStyle, 0, 0, 100, 100), WindowHandle::kNone);
  // The first window has to go before the next checks, otherwise the one-window rule alone would
  // make them fail and they would prove nothing about the class.
  DestroyWindow(window_);
  window_ = WindowHandle::kNone;
  EXPECT_EQ(CreateWindowEx(0, "NO_SUCH_CLASS", "x", kWindowedStyle, 0, 0, 100, 100), WindowHandle::kNone);
  // A class needs both a name and a window procedure; each call leaves out one of them.
  EXPECT_FALSE(RegisterWindowClass("", orvex::test::RecordingProc, 0));
  EXPECT_FALSE(RegisterWindowClass("X", nullptr, 0));
  // Everything passed to the next call is valid, so kNone can only come from the display's
  // refusal.
  display_.FailWindowCreation(true);
  EXPECT_EQ(CreateWindowEx(0, kTestClass, "x", kWindowedStyle, 0, 0, 100, 100), WindowHandle::kNone);
}

TEST_F(FrameWindowTest, AdjustUsesTheRealDecorationOnceKnown) {
  Rect r{0, 0, 1280, 720};
  // Grows a wanted client rectangle to the frame around it. With no window yet the assumed
  // decoration applies: 8 left, 30 top, 8 right and 8 bottom.
  ASSERT_TRUE(AdjustWindowRectEx(&r, kWindowedStyle, WS_EX_APPWINDOW));
  EXPECT_EQ(r, (Rect{-8, -30, 1288, 728}));
  r = Rect{0, 0, 1280, 720};
  ASSERT_TRUE(AdjustWindowRectEx(&r, kFullScreenStyle, WS_EX_TOPMOST));
  EXPECT_EQ(r, (Rect{0, 0, 1280, 720})) << "a popup has no frame";

  OpenWindowed();
  // The order is top, left, bottom, right, as the adjusted rectangle shows: left 0 - 2, top 0 -
  // 24, right 1280 + 4, bottom 720 + 3.
  display_.SetBorders(BorderSizes{24, 2, 3, 4});
  r = Rect{0, 0, 1280, 720};
  ASSERT_TRUE(AdjustWindowRectEx(&r, kWindowedStyle, WS_EX_APPWINDOW));
  EXPECT_EQ(r, (Rect{-2, -24, 1284, 723}));
  // Placing that frame puts the client exactly where it belongs.
  ASSERT_TRUE(SetWindowPos(window_, InsertAfter::kTop, 318, 156, r.Width(), r.Height(), 0));
  // The 1286x747 frame at (318, 156) loses 2 on the left and 24 at the top, which puts the client
  // at (320, 180) with its full 1280x720.
  EXPECT_EQ(display_.client_bounds(), (Rect{320, 180, 1600, 900}));
}

TEST_F(FrameWindowTest, RealDecorationReplacesTheAssumedOneOnceKnown) {
  OpenWindowed();  // frame (100, 50) 1296x758, placed with the assumed decoration
  EXPECT_EQ(display_.client_bounds(), (Rect{108, 80, 1388, 800}));
  Pump();
  EXPECT_EQ(display_.client_bounds(), (Rect{108, 80, 1388, 800})) << "nothing known yet: nothing moves";
  display_.SetBorders(BorderSizes{24, 2, 3, 4});
  // The correction happens while the pump runs, so the bounds are compared only after it. The new
  // frame starts at x = 748 - 1286 / 2 = 105, and the client 2 further right at 107.
  Pump();
  // Same client size, the frame (1286x747) around the same centre (748, 429).
  EXPECT_EQ(display_.client_bounds(), (Rect{107, 79, 1387, 799}));
  Rect frame;
  // The frame is now worked out from the reported borders: 107 - 2, 79 - 24, 1387 + 4 and 799 + 3.
  ASSERT_TRUE(GetWindowRect(window_, &frame));
  EXPECT_EQ(frame, (Rect{105, 55, 1391, 802}));
  // Borders of 10 would show a second correction: a 1300 wide frame around x = 748 starts at 98,
  // so the client would move from 107 to 108.
  display_.SetBorders(BorderSizes{10, 10, 10, 10});
  Pump();
  EXPECT_EQ(display_.client_bounds(), (Rect{107, 79, 1387, 799})) << "placed again only once";
}

TEST_F(FrameWindowTest, DefaultSizesAndPositionsChangeNothing) {
  OpenWindowed();
  // CW_USEDEFAULT in a placement means keep the current value, for the position as well as for the
  // size.
  ASSERT_TRUE(SetWindowPos(window_, InsertAfter::kTop, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0));
  EXPECT_EQ(display_.client_bounds(), (Rect{108, 80, 1388, 800}));
  // With SWP_NOMOVE the position (0, 0) is ignored; the size equals the present one, so nothing
  // changes.
  ASSERT_TRUE(SetWindowPos(window_, InsertAfter::kTop, 0, 0, 1296, 758, SWP_NOMOVE));
  EXPECT_EQ(display_.client_bounds(), (Rect{108, 80, 1388, 800}));
  // With SWP_NOSIZE the zero size is ignored and only the frame moves: the client lands at (10 +
  // 8, 20 + 30) and stays 1280x720.
  ASSERT_TRUE(SetWindowPos(window_, InsertAfter::kTop, 10, 20, 0, 0, SWP_NOSIZE));
  EXPECT_EQ(display_.client_bounds(), (Rect{18, 50, 1298, 770}));
  DestroyWindow(window_);
  // A window made with default sizes is a 1024x576 client centred on the
  // primary monitor.
  window_ =
      CreateWindowEx(0, kTestClass, "x", kWindowedStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
  ASSERT_NE(window_, WindowHandle::kNone);
  // It is the frame that is centred. A 1024x576 client needs a 1040x614 frame, which starts at
  // (440, 233) on a 1920x1080 monitor; adding 8 and 30 gives (448, 263).
  EXPECT_EQ(display_.client_bounds(), (Rect{448, 263, 1472, 839}));
}

TEST_F(FrameWindowTest, PopupCoversTheMonitorItsRectangleIsOn) {
  display_.SetMonitors({kPrimary, kSecond});
  // The x of 1920 is the first column of the second monitor, because the right edge of a rectangle
  // is exclusive.
  window_ = CreateWindowEx(WS_EX_TOPMOST, kTestClass, "x", kFullScreenStyle, 1920, 0, 1280, 1024);
  ASSERT_NE(window_, WindowHandle::kNone);
  // The number is the monitor's index in the list given to SetMonitors.
  EXPECT_EQ(display_.created().fullscreen_display, 1);
  EXPECT_TRUE(display_.created().always_on_top);
  EXPECT_FALSE(display_.created().bordered);

  // To windowed, centred on the primary monitor, no longer topmost.
  ASSERT_TRUE(SetWindowStyle(window_, kWindowedStyle, WS_EX_APPWINDOW));
  // The client starts at (312 + 8, 150 + 30), which leaves 320 pixels on either side and 180 above
  // and below it on a 1920x1080 monitor.
  ASSERT_TRUE(SetWindowPos(window_, InsertAfter::kNotTopmost, 312, 150, 1296, 758, 0));
  // -1 stands for a window that covers no monitor.
  EXPECT_EQ(display_.fullscreen_display(), -1);
  EXPECT_TRUE(display_.bordered());
  EXPECT_FALSE(display_.always_on_top());
  EXPECT_EQ(display_.client_bounds(), (Rect{320, 180, 1600, 900}));

  // And back to full screen on the primary monitor.
  ASSERT_TRUE(SetWindowStyle(window_, kFullScreenStyle, WS_EX_TOPMOST));
  ASSERT_TRUE(SetWindowPos(window_, InsertAfter::kTopmost, 0, 0, 1920, 1080, 0));
  EXPECT_EQ(display_.fullscreen_display(), 0);
  EXPECT_TRUE(display_.always_on_top());
  // The client fills the whole monitor, since a popup has no decoration to take off.
  EXPECT_EQ(display_.client_bounds(), kPrimary.bounds);
  // The styles read back as they were last set, not as they were at creation.
  EXPECT_EQ(GetWindowStyle(window_), kFullScreenStyle);
  EXPECT_EQ(GetWindowExStyle(window_), WS_EX_TOPMOST);
}

TEST_F(FrameWindowTest, FullScreenPictureIsScaledAndMouseMappedBack) {
  // An emulated 1280x720 mode on a 1920x1080 monitor: scale 1.5.
  DisplayMode mode{1280, 720, 0, 0};
  // The mode has to be set before the window is made. The monitor keeps its 1920x1080 pixels, and
  // the picture is stretched over them.
  ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  window_ = CreateWindowEx(WS_EX_TOPMOST, kTestClass, "x", kFullScreenStyle, 0, 0, 1280, 720);
  ASSERT_NE(window_, WindowHandle::kNone);
  PresentationRect p;
  ASSERT_TRUE(GetPresentationRect(window_, &p));
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.width, 1920);
  // Injected positions are monitor pixels and are divided by the scale: 960 / 1.5 = 640 and 540 /
  // 1.5 = 360.
  display_.InjectMotion(960, 540);
  // The last monitor pixel must still fall inside the client: 1919 / 1.5 = 1279.3 and 1079 / 1.5 =
  // 719.3, both rounded down.
  display_.InjectMotion(1919, 1079);
  display_.InjectWheel(3, 3, 0, 1);
  std::vector<SeenMessage> seen = Pump();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].lParam, MakePointParam(640, 360));
  EXPECT_EQ(seen[1].lParam, MakePointParam(1279, 719));
  EXPECT_EQ(seen[2].lParam, MakePointParam(2, 2)) << "screen = client on a monitor at (0, 0)";

  // A 1280x1024 picture on the same monitor keeps its aspect: 1350 wide,
  // 285 pixels of border on each side.
  ASSERT_TRUE(SetWindowPos(window_, InsertAfter::kTopmost, 0, 0, 1280, 1024, 0));
  ASSERT_TRUE(GetPresentationRect(window_, &p));
  // The height limits the scale: 1080 / 1024 makes the picture 1280 * 1080 / 1024 = 1350 wide, and
  // (1920 - 1350) / 2 = 285 is left on each side.
  EXPECT_EQ(p.x, 285);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(p.width, 1350);
  EXPECT_EQ(p.height, 1080);
  display_.InjectMotion(285, 0);
  // One pixel left of the picture is about -0.95 client pixels. It has to round down to -1;
  // rounding toward zero would give 0 and make the border look like the first client column.
  display_.InjectMotion(284, 0);
  seen = Pump();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].lParam, MakePointParam(0, 0));
  EXPECT_EQ(PointX(seen[1].lParam), -1) << "the border left of the picture is outside the client";

  // 675 pixels into the picture is 675 * 1024 / 1080 = 640 client pixels, and 540 down is 512.
  // Without taking off the 285 border first, x would come out too large.
  display_.SetMouse(285 + 675, 540, 0);
  Point cursor;
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor, (Point{640, 512}));
  Point pt{640, 512};
  // GetCursorPos has already undone the scaling, so on a monitor at (0, 0) this conversion must
  // leave the point alone rather than scale it twice.
  ASSERT_TRUE(ScreenToClient(window_, &pt));
  EXPECT_EQ(pt, (Point{640, 512}));
  // Covering the monitor, the cursor is not moved (the screen's pixels are
  // not the client's).
  EXPECT_FALSE(SetCursorPos(Point{10, 10}));
  // The refused move leaves no trace: the cursor still reads from the pointer and not as (10, 10).
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor, (Point{640, 512}));
}

TEST_F(FrameWindowTest, WindowedCoordinatesAreScreenMinusClientOrigin) {
  OpenWindowed();
  Point pt{5, 6};
  // The client origin is (108, 80), so (5, 6) becomes (113, 86).
  ASSERT_TRUE(ClientToScreen(window_, &pt));
  EXPECT_EQ(pt, (Point{113, 86}));
  ASSERT_TRUE(ScreenToClient(window_, &pt));
  EXPECT_EQ(pt, (Point{5, 6}));
  // This point lies left of and above the client. It comes back unchanged, neither clamped to the
  // window nor shifted by its origin.
  display_.SetMouse(100, 70, 0);
  ASSERT_TRUE(GetCursorPos(&pt));
  EXPECT_EQ(pt, (Point{100, 70}));
  // The cursor moved to a client point (through the screen) reads back as
  // that client point.
  pt = {640, 360};
  ASSERT_TRUE(ClientToScreen(window_, &pt));
  ASSERT_TRUE(SetCursorPos(pt));
  ASSERT_TRUE(GetCursorPos(&pt));
  ASSERT_TRUE(ScreenToClient(window_, &pt));
  EXPECT_EQ(pt, (Point{640, 360}));
}

// A cursor the program moved reads back where it was put, also while the
// window's own pointer still says where it was before (the move's event not
// read yet: a drop on the release sent with the move must see the move);
// the window system's next pointer event rules again.
TEST_F(FrameWindowTest, AMovedCursorHoldsUntilTheNextPointerEvent) {
  OpenWindowed();
  Pump();
  // The window's pointer is given in client coordinates, unlike the screen point that SetCursorPos
  // takes; client (640, 360) is screen (748, 440) here.
  display_.SetWindowMouse(300, 200);
  Point p{640, 360};
  ASSERT_TRUE(ClientToScreen(window_, &p));
  ASSERT_TRUE(SetCursorPos(p));
  ASSERT_TRUE(GetCursorPos(&p));
  ASSERT_TRUE(ScreenToClient(window_, &p));
  EXPECT_EQ(p, (Point{640, 360}));
  display_.SetWindowMouse(500, 100);
  // The pointer state and the event are scripted separately. The pump has to read the motion
  // before the position set by the program gives way.
  display_.InjectMotion(500, 100, 0);
  Pump();
  ASSERT_TRUE(GetCursorPos(&p));
  ASSERT_TRUE(ScreenToClient(window_, &p));
  EXPECT_EQ(p, (Point{500, 100}));
}

// Under X the global pointer can stay where a button last went while
// synthetic moves go on: over the window the cursor is the window's own
// pointer, off it the global one.
TEST_F(FrameWindowTest, TheCursorOverTheWindowIsTheWindowsPointer) {
  // One cursor reading: window_pixel is what the window's own pointer reports if over is set, and
  // client is the expected result in client coordinates.
  struct Case {
    const char* what;
    bool full_screen;
    bool over;
    Point window_pixel;
    Point client;
  };
  // Windowed: the client at (108, 80). Full screen: an emulated 1280x720
  // on 1920x1080, scale 1.5.
  const Case cases[] = {
      {"windowed, over", false, true, {300, 200}, {300, 200}},
      {"windowed, a drag past the right edge", false, true, {1290, -4}, {1290, -4}},
      {"windowed, off the window", false, false, {300, 200}, {900 - 108, 500 - 80}},
      {"full screen, over", true, true, {960, 540}, {640, 360}},
      {"full screen, off the window", true, false, {960, 540}, {900 * 2 / 3, 500 * 2 / 3}},
  };
  // The loop itself never changes the mode back. The full-screen rows stand last, so no windowed
  // row runs after a mode change.
  DisplayMode mode{1280, 720, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.full_screen) {
      ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
      window_ = CreateWindowEx(WS_EX_TOPMOST, kTestClass, "x", kFullScreenStyle, 0, 0, 1280, 720);
      ASSERT_NE(window_, WindowHandle::kNone);
    } else {
      OpenWindowed();
    }
    // The global pointer lags at (900, 500).
    display_.SetMouse(900, 500, 0);
    if (c.over) {
      display_.SetWindowMouse(c.window_pixel.x, c.window_pixel.y);
    } else {
      // The reading now falls back to the global pointer: (900, 500) becomes (792, 420) when
      // windowed, and (600, 333) at scale 1.5.
      display_.SetWindowMouseOutside();
    }
    Point p;
    ASSERT_TRUE(GetCursorPos(&p));
    ASSERT_TRUE(ScreenToClient(window_, &p));
    EXPECT_EQ(p, c.client);
    // Only one frame window can exist at a time, so each row must close its own before the next
    // one opens.
    ASSERT_TRUE(DestroyWindow(window_));
    window_ = WindowHandle::kNone;
  }
}

TEST_F(FrameWindowTest, ShowMinimiseRestoreAndPlacement) {
  window_ = CreateWindowEx(0, kTestClass, "x", kWindowedStyle & ~WS_VISIBLE, 100, 50, 1296, 758);
  ASSERT_NE(window_, WindowHandle::kNone);
  EXPECT_FALSE(display_.visible());
  // The result is whether the window was visible before the call, not whether the call worked:
  // false here, true for the next call.
  EXPECT_FALSE(ShowWindow(window_, SW_SHOWNORMAL));
  EXPECT_TRUE(display_.visible());
  EXPECT_TRUE(ShowWindow(window_, SW_SHOWMINNOACTIVE));
  EXPECT_TRUE(IsIconic(window_));
  // The rectangle is an outer frame, as in SetWindowPos, so the client starts at (8, 30).
  ASSERT_TRUE(SetWindowPlacement(window_, SW_RESTORE, Rect{0, 0, 1296, 758}));
  EXPECT_FALSE(IsIconic(window_));
  EXPECT_EQ(display_.client_bounds(), (Rect{8, 30, 1288, 750}));
  ASSERT_TRUE(SetForegroundWindow(window_));
  ASSERT_TRUE(SetFocus(window_));
  EXPECT_TRUE(display_.Called("raise"));
  EXPECT_TRUE(display_.Called("focus"));
}

TEST_F(FrameWindowTest, UpdateWindowSendsAPendingPaintAtOnce) {
  OpenWindowed();
  // The call succeeds even with nothing marked for painting, but then it sends no message.
  ASSERT_TRUE(UpdateWindow(window_));
  EXPECT_TRUE(orvex::test::SeenMessages().empty()) << "nothing to paint";
  ASSERT_TRUE(InvalidateRect(window_));
  ASSERT_TRUE(UpdateWindow(window_));
  // The paint reaches the window procedure within UpdateWindow, before any pump has run.
  EXPECT_EQ(orvex::test::SeenMessages(), (std::vector<SeenMessage>{{WM_PAINT, 0, 0}}));
  EXPECT_TRUE(Pump().empty()) << "the paint was taken";
}

TEST_F(FrameWindowTest, CaptureFollowsSetAndRelease) {
  OpenWindowed();
  // The result is the window that held the capture before, so the first call gives kNone.
  EXPECT_EQ(SetCapture(window_), WindowHandle::kNone);
  EXPECT_EQ(GetCapture(), window_);
  EXPECT_TRUE(display_.mouse_captured());
  ASSERT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), WindowHandle::kNone);
  EXPECT_FALSE(display_.mouse_captured());
}

TEST_F(FrameWindowTest, MessageBoxesBelongToTheWindowWhileItExists) {
  std::vector<WindowHandle> owners;
  // The hook answers in place of a real box. It holds a reference to owners, so it must be removed
  // before the test returns.
  SetMessageBoxHookForTesting([&](const MessageBoxCall& call) {
    owners.push_back(call.owner);
    return MessageBoxAnswer::Ok;
  });
  OpenWindowed();
  ShowMessageBox("c", "t", MessageBoxKind::Ok, MessageBoxIcon::Warning);
  DestroyWindow(window_);
  ShowMessageBox("c", "t", MessageBoxKind::Ok, MessageBoxIcon::Warning);
  SetMessageBoxHookForTesting({});
  // window_ still holds the old handle value here, which the comparison needs; it is cleared only
  // afterwards.
  EXPECT_EQ(owners, (std::vector<WindowHandle>{window_, WindowHandle::kNone}));
  window_ = WindowHandle::kNone;
}

TEST_F(FrameWindowTest, DestroyedWindowRefusesEverything) {
  OpenWindowed();
  WindowHandle old = window_;
  // Queued but never read, so that destroying the window has a waiting message to drop.
  ASSERT_TRUE(PostMessage(old, WM_APP, 0, 0));
  ASSERT_TRUE(DestroyWindow(old));
  window_ = WindowHandle::kNone;
  EXPECT_FALSE(IsWindow(old));
  EXPECT_FALSE(PostMessage(old, WM_APP, 0, 0));
  EXPECT_EQ(PostedMessageCount(), 0u) << "what waited for it is gone";
  // Sending to a dead handle gives 0 instead of reaching a window procedure.
  EXPECT_EQ(SendMessage(old, WM_APP, 0, 0), 0);
  EXPECT_FALSE(DestroyWindow(old));
  EXPECT_FALSE(SetCursorPos(Point{10, 10})) << "no window, no cursor to move";
  // A new window never takes the old handle.
  OpenWindowed();
  // A handle kept from before must stay dead, or a late message would reach a window it was not
  // meant for.
  EXPECT_NE(window_, old);
  EXPECT_FALSE(PostMessage(old, WM_APP, 0, 0));
}

TEST_F(FrameWindowTest, RaiseRequestRestoresAndRaisesTheWindow) {
  OpenWindowed();
  ShowWindow(window_, SW_MINIMIZE);
  // Takes the messages that opening and minimising left behind, so that the raise request is the
  // first one seen below.
  Pump();
  // Forgets the earlier display calls, so that "restore" and "raise" can only come from the
  // request.
  display_.ClearCalls();
  ASSERT_TRUE(PostToFrameWindow(kInstanceRaiseMessage, 0, 0));
  std::vector<SeenMessage> seen = Pump();
  EXPECT_TRUE(display_.Called("restore"));
  EXPECT_TRUE(display_.Called("raise"));
  EXPECT_FALSE(IsIconic(window_));
  // Stops the test before seen[0] and seen.back() would read from an empty list.
  ASSERT_GE(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, kInstanceRaiseMessage);
  EXPECT_EQ(seen.back(), (SeenMessage{WM_SIZE, SIZE_RESTORED, MakePointParam(1280, 720)}));
}

}  // namespace
