// The key table with its latch, touch and gesture handles, window timers
// and the key state fed by the event translation.
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/key_state.h"
#include "platform/input/touch_api.h"
#include "platform/input/window_timers.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "tests/platform/window_test_util.h"
#include "tests/support/fake_clock.h"

namespace {

using namespace platform;

// Checks the input state behind the window: the key table, touch and gesture handles, window
// timers and the logical DPI. Some tests call these parts directly, while others inject display
// events and read messages, since reading is what turns events into key state. Key, touch and
// timer state outlives a single call, so tests reset it before use. Timer tests run on a fake
// clock and never wait.
TEST(KeyStateTest, LatchToggleAndFocusLoss) {
  KeyState::Reset();
  // One step and its expected state. In async the top bit means held and bit 0 is the latch, a
  // press since the last query. In keyboard the top bit means held and bit 0 is the toggle, which
  // flips on each new press: 0x81, 0x01, then 0x80, 0x00.
  struct Step {
    const char* name;
    int vk;
    int action;  // 1 down, 0 up, -1 focus lost, 2 query
    int16_t async;
    uint8_t keyboard;
  } steps[] = {
      {"up at start", 'A', 2, 0, 0},
      {"press", 'A', 1, static_cast<int16_t>(0x8001), 0x81},
      {"held, latch read", 'A', 2, static_cast<int16_t>(0x8000), 0x81},
      {"repeat sets no latch", 'A', 1, static_cast<int16_t>(0x8000), 0x81},
      {"release", 'A', 0, 0, 0x01},
      {"press and release between polls", 'A', 1, 0, 0x80},
      {"released", 'A', 0, 1, 0x00},
      {"latch read once", 'A', 2, 0, 0x00},
      {"held when the focus goes", 'B', 1, static_cast<int16_t>(0x8001), 0x81},
      {"focus lost", 'B', -1, 0, 0x01},
  };
  for (const Step& s : steps) {
    if (s.action == 1) KeyState::Set(s.vk, true);
    if (s.action == 0) KeyState::Set(s.vk, false);
    // Losing the focus lets go of the key but keeps its toggle, so 'B' goes from 0x81 to 0x01.
    if (s.action == -1) KeyState::ReleaseAll();
    EXPECT_EQ(KeyState::KeyboardByte(s.vk), s.keyboard) << s.name;
    // A query clears the latch. A press row with async 0 therefore skips it, leaving the latch for
    // the "released" row, which expects 1.
    if (s.action != 1 || s.async != 0) {
      EXPECT_EQ(KeyState::QueryAsync(s.vk), s.async) << s.name;
    }
  }
  KeyState::Reset();
}

class InputLayerTest : public orvex::test::FrameWindowTest {};

TEST_F(InputLayerTest, TranslationSetsGenericAndSidedModifiers) {
  FakeDisplay& display = display_;
  OpenWindowed();
  KeyState::Reset();
  display.InjectKey(0xE5, kModShift, true);  // right Shift
  PlatformMessage m;
  // Reading the messages runs the translation that updates the key state; the messages themselves
  // are not needed.
  while (PeekMessage(&m)) {}
  EXPECT_TRUE(KeyState::IsHeld(VK_SHIFT));
  // 0xA1 is the right Shift key and 0xA0 the left one. The generic key is set along with the side
  // that was pressed, not with both.
  EXPECT_TRUE(KeyState::IsHeld(0xA1));
  EXPECT_FALSE(KeyState::IsHeld(0xA0));
  display.InjectKey(0x04, kModShift, true);  // A
  while (PeekMessage(&m)) {}
  // The held bit is the sign bit of the 16-bit result, so a held key reads as negative.
  EXPECT_LT(GetAsyncKeyState('A'), 0);
  display.InjectWindowEvent(BackendEvent::Type::kFocusLost);
  while (PeekMessage(&m)) {}
  // No key release was injected; losing the focus alone must let go of the key.
  EXPECT_FALSE(KeyState::IsHeld('A'));
  uint8_t state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state['A'] & 0x80, 0);
  KeyState::Reset();
}

TEST(TouchHandlesTest, ClosedAndRecycledHandlesFail) {
  ResetTouchStateForTesting();
  const TouchApi& api = GetTouchApi();
  GestureInfo info;
  const uint32_t first = StoreGestureInfo(GestureInfo{GF_BEGIN, GID_ZOOM, 1, 2, 100});
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(api.GetGestureInfo(first, &info));
  EXPECT_EQ(info.arguments, 100u);
  EXPECT_TRUE(api.CloseGestureInfoHandle(first));
  EXPECT_FALSE(api.GetGestureInfo(first, &info)) << "read after close";
  const uint32_t oldest = StoreGestureInfo(GestureInfo{});
  // Together with the oldest that makes 64 stored entries, and the oldest can still be read.
  for (int i = 0; i < 63; ++i) StoreGestureInfo(GestureInfo{});
  EXPECT_TRUE(api.GetGestureInfo(oldest, &info));
  StoreGestureInfo(GestureInfo{});  // the 65th
  EXPECT_FALSE(api.GetGestureInfo(oldest, &info)) << "recycled";

  TouchInput touches[2];
  const uint32_t t = StoreTouchInputs({TouchInput{1, 2, 3, TOUCHEVENTF_DOWN, 4}});
  // Asking for two touches when one was stored fails outright instead of filling part of the
  // array.
  EXPECT_FALSE(api.GetTouchInputInfo(t, 2, touches)) << "more than stored";
  EXPECT_TRUE(api.GetTouchInputInfo(t, 1, touches));
  EXPECT_EQ(touches[0].id, 3u);
  ResetTouchStateForTesting();
}

TEST_F(InputLayerTest, WindowTimersAreDueOncePerPeriod) {
  orvex::test::FakeClock clock(5000);
  OpenWindowed();
  const WindowHandle w = window_;
  Pump();
  ResetWindowTimersForTesting();
  ASSERT_TRUE(SetWindowTimer(w, 1, 10));
  PlatformMessage m;
  EXPECT_FALSE(TakeDueWindowTimer(&m));
  // 35 covers three periods of 10, yet only one message may come of it.
  clock.Advance(35);
  ASSERT_TRUE(TakeDueWindowTimer(&m));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_FALSE(TakeDueWindowTimer(&m)) << "one pending WM_TIMER per timer";
  clock.Advance(10);
  // This time the due timer arrives through the ordinary message read instead of being taken
  // directly.
  EXPECT_TRUE(PeekMessage(&m));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_TRUE(KillWindowTimer(w, 1));
  clock.Advance(10);
  EXPECT_FALSE(TakeDueWindowTimer(&m));
}

// The logical DPI follows the window's pixel scale; without a window or
// with widths unknown it is 96, and a test's value wins.
TEST_F(InputLayerTest, LogicalDpiFollowsThePixelScaleOfTheWindow) {
  // Zero removes a value set by a test, so the DPI is worked out from the window again.
  SetDpiForTesting(0);
  display_.SetWindowWidths(2560, 1280);
  EXPECT_EQ(GetLogicalDpi(), 96) << "no frame window yet";
  OpenWindowed();
  struct Row {
    int pixels, units, dpi;
  };
  // The result is 96 * pixels / units, for example 96 * 1920 / 1280 = 144. One pixel over 1280
  // would round to 0 and is held at 1, while a zero width on either side counts as unknown and
  // gives 96.
  const Row rows[] = {{1280, 1280, 96}, {2560, 1280, 192}, {1920, 1280, 144}, {1600, 1280, 120},
                      {1, 1280, 1},     {0, 1280, 96},     {1280, 0, 96}};
  for (const Row& r : rows) {
    display_.SetWindowWidths(r.pixels, r.units);
    EXPECT_EQ(GetLogicalDpi(), r.dpi) << r.pixels << " pixels over " << r.units << " units";
  }
  display_.SetWindowWidths(2560, 1280);
  SetDpiForTesting(120);
  EXPECT_EQ(GetLogicalDpi(), 120);
  SetDpiForTesting(0);
  DestroyWindow(window_);
  window_ = WindowHandle::kNone;
  // The widths still say 2560 over 1280, which would give 192, but they count only while a window
  // exists.
  EXPECT_EQ(GetLogicalDpi(), 96) << "the window is gone";
}

}  // namespace
