// The SDL backend under the dummy video driver: SDL events pushed into its
// queue come out as the same messages the scripted backend gives.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display_backend.h"
#include "platform/display_modes.h"
#include "platform/frame_window.h"
#include "platform/input/window_timers.h"
#include "platform/message_pump.h"
#include "platform/text_input.h"
#include "platform/win_constants.h"
#include "tests/platform/window_test_util.h"

namespace {

using namespace platform;
using orvex::test::SeenMessage;

// Takes the event by value, and SDL copies it into its queue, so callers can change and reuse
// theirs. SDL_PushEvent returns 1 when the event was queued and 0 when a filter dropped it, so
// both a filter and an error fail here.
void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

TEST(SdlBackendTest, PushedEventsBecomeMessages) {
  ASSERT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
  ASSERT_TRUE(RegisterWindowClass(orvex::test::kTestClass, orvex::test::RecordingProc, kFrameWindowIconId));
  WindowHandle w =
      CreateWindowEx(WS_EX_APPWINDOW, orvex::test::kTestClass, "x", orvex::test::kWindowedStyle, 100, 50, 1296, 758);
  ASSERT_NE(w, WindowHandle::kNone) << SDL_GetError();
  // With the first three hints off, SDL sends no quit of its own when the last window closes and
  // makes no mouse events from touches or touches from the mouse.
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE), "0");
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_TOUCH_MOUSE_EVENTS), "0");
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_TOUCH_EVENTS), "0");
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS), "0");
  EXPECT_STREQ(std::getenv("SDL_VIDEO_X11_WMCLASS"), orvex::test::kTestClass);
  SDL_Window* native = static_cast<SDL_Window*>(GetNativeWindow(w));
  ASSERT_NE(native, nullptr);
  Uint32 id = SDL_GetWindowID(native);
  // The dummy driver's window has as many pixels as units.
  EXPECT_EQ(GetLogicalDpi(), 96);

  PlatformMessage m;
  while (PeekMessage(&m)) {}
  orvex::test::SeenMessages().clear();

  SDL_Event e;
  // SDL_Event is a union, so it is zeroed before a different kind of event is filled in, or bytes
  // of the last one would show through as fields of the next.
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.state = SDL_PRESSED;
  // No sym is set, so the key code has to come from the scancode. The expected lParam 0x001E0001
  // holds scan code 0x1E in bits 16 to 23 and a repeat count of 1 in the low word.
  e.key.keysym.scancode = SDL_SCANCODE_A;
  e.key.keysym.mod = KMOD_LSHIFT;
  Push(e);
  // A layout that puts A on the Q key, and a Japanese key.
  e.key.keysym.scancode = SDL_SCANCODE_Q;
  // The virtual key follows the symbol and the scan code follows the physical key: the result is
  // 'A' with 0x10, the code of Q.
  e.key.keysym.sym = SDLK_a;
  e.key.keysym.mod = KMOD_NONE;
  Push(e);
  e.key.keysym.scancode = SDL_SCANCODE_INTERNATIONAL4;
  e.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_INTERNATIONAL4);
  Push(e);
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_TEXTINPUT;
  e.text.windowID = id;
  // The UTF-8 bytes E3 81 82 become the CP932 pair 82 A0, delivered as two WM_CHAR messages of one
  // byte each. The cast is needed from C++20 on, where u8 literals are made of char8_t.
  std::strcpy(e.text.text, reinterpret_cast<const char*>(u8"\u3042"));
  Push(e);
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = id;
  e.wheel.y = -1;
  // Flipped turns -1 into one notch up, 120 or 0x78 in the high word of wParam. The pointer is
  // reported in screen coordinates: client (10, 20) arrives as (118, 100), with the window at
  // (100, 50) and its client area 8 to the right of and 30 below that corner.
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  e.wheel.mouseX = 10;
  e.wheel.mouseY = 20;
  Push(e);
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id;
  e.button.button = SDL_BUTTON_LEFT;
  // Even with a click count of 2 a WM_LBUTTONDOWN is expected, not WM_LBUTTONDBLCLK; the negative
  // y checks that coordinates are packed as signed values.
  e.button.clicks = 2;
  e.button.x = 3;
  e.button.y = -4;
  Push(e);
  // A touch SDL turned into a click, and a finger of no direct touch
  // device: the layer makes its own mouse messages from screen touches.
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id;
  e.button.which = SDL_TOUCH_MOUSEID;
  e.button.button = SDL_BUTTON_LEFT;
  Push(e);
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_FINGERDOWN;
  e.tfinger.touchId = 99;
  e.tfinger.fingerId = 1;
  e.tfinger.x = 0.5f;
  e.tfinger.y = 0.5f;
  Push(e);
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(e);
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_QUIT;
  Push(e);

  std::vector<SeenMessage> seen;
  while (PeekMessage(&m)) {
    TranslateMessage(m);
    // The gesture and touch messages are collected though none is expected, so that one made from
    // the finger event would break the comparison.
    switch (m.message) {
      case WM_KEYDOWN:
      case WM_CHAR:
      case WM_MOUSEWHEEL:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_SYSCOMMAND:
      case WM_GESTURENOTIFY:
      case WM_GESTURE:
      case WM_TOUCH:
      case WM_QUIT:
        seen.push_back(SeenMessage{m.message, m.wParam, m.lParam});
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(seen, (std::vector<SeenMessage>{{WM_KEYDOWN, 'A', 0x001E0001},
                                            {WM_KEYDOWN, 'A', 0x00100001},
                                            {WM_KEYDOWN, VK_CONVERT, 0x00790001},
                                            {WM_CHAR, 0x82, 1},
                                            {WM_CHAR, 0xA0, 1},
                                            {WM_MOUSEWHEEL, 0x00780000u, MakePointParam(118, 100)},
                                            {WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(3, -4)},
                                            {WM_SYSCOMMAND, SC_CLOSE, 0},
                                            {WM_QUIT, 0, 0}}));
  EXPECT_TRUE(DestroyWindow(w));
}

// A field that stops text input (Tab to the next field) while the next
// keys are still queued: the characters typed before the stop are not lost,
// and come in order with the keys around them.
TEST(SdlBackendTest, StoppingTextInputKeepsQueuedCharacters) {
  ASSERT_TRUE(RegisterWindowClass(orvex::test::kTestClass, orvex::test::RecordingProc, kFrameWindowIconId));
  WindowHandle w =
      CreateWindowEx(WS_EX_APPWINDOW, orvex::test::kTestClass, "x", orvex::test::kWindowedStyle, 100, 50, 640, 480);
  ASSERT_NE(w, WindowHandle::kNone) << SDL_GetError();
  const Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(GetNativeWindow(w)));
  PlatformMessage m;
  while (PeekMessage(&m)) {}
  TextInput::Start();

  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_TEXTINPUT;
  e.text.windowID = id;
  std::strcpy(e.text.text, "s");
  Push(e);
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_E;
  e.key.keysym.sym = SDLK_e;
  Push(e);
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_TEXTINPUT;
  e.text.windowID = id;
  std::strcpy(e.text.text, "e");
  Push(e);

  // SDL_StopTextInput disables text events, and SDL flushes queued events of a type it disables,
  // so "s" and "e" would be lost unless they are taken over before that.
  TextInput::Stop();
  TextInput::Start();

  std::vector<SeenMessage> seen;
  while (PeekMessage(&m)) {
    TranslateMessage(m);
    if (m.message == WM_KEYDOWN || m.message == WM_CHAR) seen.push_back(SeenMessage{m.message, m.wParam, m.lParam});
  }
  EXPECT_EQ(seen, (std::vector<SeenMessage>{{WM_CHAR, 's', 1}, {WM_KEYDOWN, 'E', 0x00120001}, {WM_CHAR, 'e', 1}}));
  EXPECT_TRUE(DestroyWindow(w));
}

TEST(SdlBackendTest, DummyDisplayHasModesAndADepth) {
  EXPECT_GE(GetDesktopBitsPerPixel(), 16);
  DisplayMode desktop;
  ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_REGISTRY_SETTINGS, &desktop));
  DisplayMode first;
  // Index 0 is the first entry of the mode list, and its width must match that of the desktop
  // mode.
  ASSERT_TRUE(EnumDisplaySettings(nullptr, 0, &first));
  EXPECT_EQ(first.width, desktop.width) << "the desktop mode is the largest";
}

}  // namespace
