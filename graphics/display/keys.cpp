/*
 * Answers polled questions about keys, the left mouse button and the cursor from the platform's
 * input state; the queries gated by g_app_active read 0 while it is 0.
 */
#include "graphics/display/keys.h"

#include "graphics/display/display_manager.h"
#include "platform/frame_window.h"
#include "platform/input/key_state.h"
#include "platform/message_pump.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"

namespace {

// The cast and mask drop the low byte, so a lone toggle bit (0x0001) does not count as held, while
// 0x8000 does.
bool ModifierHeld(int vk) { return (static_cast<uint16_t>(platform::GetKeyState(vk)) & 0xFF00) != 0; }

}  // namespace

int16_t IsKeyDown(int key_spec) {
  // The modifiers first, so a refused modifier leaves the key's latch alone.
  if ((key_spec & kKeyNeedsShift) && !ModifierHeld(platform::VK_SHIFT)) return 0;
  if ((key_spec & kKeyNeedsCtrl) && !ModifierHeld(platform::VK_CONTROL)) return 0;
  if ((key_spec & kKeyNeedsAlt) && !ModifierHeld(platform::VK_MENU)) return 0;
  return platform::GetAsyncKeyState(key_spec & 0xFF);
}

int16_t IsKeyDownWhenActive(int key_spec) { return g_app_active != 0 ? IsKeyDown(key_spec) : int16_t{0}; }

int IsLeftButtonDown() { return IsKeyDownWhenActive(platform::VK_LBUTTON) < 0 ? 1 : 0; }

bool IsAnyKeyDown() {
  uint8_t state[256];
  if (!platform::GetKeyboardState(state)) return false;
  for (int vk = 32; vk <= 165; ++vk) {
    // The snapshot is tested first, so the asynchronous query, which can use up a key's
    // pressed-since bit, runs only for keys the snapshot shows held.
    if ((state[vk] & 0x80) && platform::GetAsyncKeyState(vk) < 0) return true;
  }
  return false;
}

IntPoint COrvexDisplayManager::GetCursorClientPos() const {
  platform::Point p{0, 0};
  if (!platform::GetCursorPos(&p) || !platform::ScreenToClient(platform::GetFrameWindow(), &p)) return IntPoint{-1, -1};
  return IntPoint{p.x, p.y};
}
