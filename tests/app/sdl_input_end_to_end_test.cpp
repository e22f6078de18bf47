// Real SDL events, pushed into SDL's queue under the dummy video driver,
// through the shell's own frame pump, frame-window procedure and the
// display manager's router, to the views of a window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame_pump.h"
#include "app/main_window.h"
#include "graphics/display/keys.h"
#include "platform/display_backend.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/win_constants.h"
#include "tests/app/shell_test_support.h"
#include "tests/support/input/recording_views.h"

namespace orvex::test {
namespace {

using namespace platform;

class SdlEndToEndTest : public ShellTest {
 protected:
  void SetUp() override {
    ASSERT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
    // The SDL backend instead of the scripted display the fixture installs.
    SetDisplayBackendForTesting(nullptr);
    ShellTest::SetUp();
    SetSetting("ScreenMode", 0);
    SetSetting("WindowSizeX", 1280);
    SetSetting("WindowSizeY", 720);
    OpenFrameWindow(false);
    ASSERT_NE(g_frame_window, WindowHandle::kNone);
    UseDisplayManager(1280, 720);
    native_ = static_cast<SDL_Window*>(GetNativeWindow(g_frame_window));
    ASSERT_NE(native_, nullptr);
    window_id_ = SDL_GetWindowID(native_);
    // The dummy driver answers the global pointer position in window
    // coordinates: the client area goes to the desktop's origin so both
    // agree, as they do on a real display.
    Point origin{0, 0};
    ASSERT_TRUE(ClientToScreen(g_frame_window, &origin));
    Rect frame;
    ASSERT_TRUE(GetWindowRect(g_frame_window, &frame));
    ASSERT_TRUE(SetWindowPos(g_frame_window, InsertAfter::kTop, frame.left - origin.x, frame.top - origin.y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    origin = Point{0, 0};
    ASSERT_TRUE(ClientToScreen(g_frame_window, &origin));
    ASSERT_EQ(origin.x, 0);
    ASSERT_EQ(origin.y, 0);
    button_.SetRectValues(100, 100, 200, 100);
    button_.m_id = 0x1001;
    AttachChildView(&button_, &window_);
    // Nothing left from opening the window.
    PumpFrame();
    window_log_.Clear();
  }
  void TearDown() override {
    DetachChildView(&window_, &button_);
    ShellTest::TearDown();
  }

  SDL_Event Blank(uint32_t type) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    return e;
  }
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // The pointer moves as the system moves it: SDL's own mouse state
  // follows and SDL queues the motion event, which carries the buttons held
  // (pushed button events leave SDL's button state as it was).
  void Motion(int x, int y, uint32_t state = 0) {
    SDL_WarpMouseInWindow(native_, x, y);
    SDL_Event queued[64];
    const int n = SDL_PeepEvents(queued, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_GT(n, 0);
    ASSERT_EQ(queued[n - 1].type, SDL_MOUSEMOTION);
    queued[n - 1].motion.state = state;
    ASSERT_EQ(SDL_PeepEvents(queued, n, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), n);
  }
  void Button(uint32_t type, int x, int y, uint32_t which = 0) {
    SDL_Event e = Blank(type);
    e.button.windowID = window_id_;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  void Wheel(int y, int mouse_x, int mouse_y) {
    SDL_Event e = Blank(SDL_MOUSEWHEEL);
    e.wheel.windowID = window_id_;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = mouse_x;
    e.wheel.mouseY = mouse_y;
    Push(e);
  }
  void Key(uint32_t type, SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
    SDL_Event e = Blank(type);
    e.key.windowID = window_id_;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    Push(e);
  }
  void Text(const char8_t* utf8) {
    SDL_Event e = Blank(SDL_TEXTINPUT);
    e.text.windowID = window_id_;
    std::strcpy(e.text.text, reinterpret_cast<const char*>(utf8));
    Push(e);
  }
  // One frame of the shell; the views' lines, ticks and timers left out.
  std::vector<std::string> Frame() {
    window_log_.Clear();
    EXPECT_EQ(PumpFrame(), 0);
    std::vector<std::string> out;
    for (const std::string& line : window_log_.lines()) {
      if (line.find(" Tick ") == std::string::npos && line.find(" OnTimer ") == std::string::npos) {
        out.push_back(line);
      }
    }
    return out;
  }

  SDL_Window* native_ = nullptr;
  uint32_t window_id_ = 0;
  RecordingButton button_{&window_log_, "button"};
};

TEST_F(SdlEndToEndTest, MouseReachesTheButtonUnderItAndTheClickBubbles) {
  Motion(150, 120);
  EXPECT_EQ(Frame(), (std::vector<std::string>{
                         "button OnMouseEnter", "button event 11 id=0x1001 x=150 y=120 v=0",
                         "window event 11 id=0x1001 x=150 y=120 v=0", "button OnMouseMove 0 150 120 f0",
                         "button event 1 id=0x1001 x=150 y=120 v=0", "window event 1 id=0x1001 x=150 y=120 v=0"}));
  Button(SDL_MOUSEBUTTONDOWN, 150, 120);
  Motion(160, 130, SDL_BUTTON_LMASK);
  Button(SDL_MOUSEBUTTONUP, 160, 130);
  const std::vector<std::string> got = Frame();
  // The press shows the pressed look (no press sound is set); the click
  // bubbles from the button to its window with the button's id.
  const std::vector<std::string> expected = {"button OnLButtonDown 1 150 120 f0",
                                             "button Refresh",
                                             "button ShowPressed 1",
                                             "button OnMouseMove 1 160 130 f0",
                                             "button event 1 id=0x1001 x=160 y=130 v=0",
                                             "window event 1 id=0x1001 x=160 y=130 v=0",
                                             "button OnLButtonUp 0 160 130 f0",
                                             "button event 2 id=0x1001 x=160 y=130 v=0",
                                             "window event 2 id=0x1001 x=160 y=130 v=0",
                                             "button Refresh",
                                             "button ShowPressed 0"};
  EXPECT_EQ(got, expected);
  // A click SDL made from a touch is dropped: the layer promotes touches
  // itself.
  Button(SDL_MOUSEBUTTONDOWN, 150, 120, SDL_TOUCH_MOUSEID);
  Button(SDL_MOUSEBUTTONUP, 150, 120, SDL_TOUCH_MOUSEID);
  EXPECT_EQ(Frame(), std::vector<std::string>{});
}

TEST_F(SdlEndToEndTest, WheelKeysAndTextReachTheViewUnderTheCursor) {
  Motion(600, 400);
  Frame();
  Wheel(-2, 600, 400);
  Wheel(1, 600, 400);
  Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT);
  Text(u8"ア");
  Text(u8"😀");
  Key(SDL_KEYUP, SDL_SCANCODE_A, KMOD_LSHIFT);
  const std::vector<std::string> got = Frame();
  // Wheel and key records carry no point of their own; their events take
  // the cursor's. "ア" is two CP932 bytes, the emoji has none.
  const std::vector<std::string> expected = {"window OnMouseWheel 4279238656 0 0 f0",
                                             "window event 6 id=0x7FFFFFFF x=600 y=400 v=-2",
                                             "window OnMouseWheel 7864320 0 0 f0",
                                             "window event 6 id=0x7FFFFFFF x=600 y=400 v=1",
                                             "window OnKeyDown 16 0 0 f0",
                                             "window event 7 id=0x10 x=600 y=400 v=0",
                                             "window OnKeyDown 65 0 0 f0",
                                             "window event 7 id=0x41 x=600 y=400 v=0",
                                             "window OnChar 131 0 0 f0",
                                             "window OnChar 65 0 0 f0",
                                             "window OnKeyUp 65 0 0 f0"};
  EXPECT_EQ(got, expected);
  // Shift is still held; A went up, with its press latched for one query.
  EXPECT_LT(IsKeyDown(0x110), 0);
  EXPECT_EQ(IsKeyDown(0x141), 1);
  EXPECT_EQ(IsKeyDown(0x141), 0);
}

}  // namespace
}  // namespace orvex::test
