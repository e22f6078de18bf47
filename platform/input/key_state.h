// The state of every virtual key as the key translation saw it: held bits,
// the toggle bit of GetKeyboardState and the "pressed since the previous
// query" latch of GetAsyncKeyState. Generic and sided modifier keys are both
// kept (VK_SHIFT with VK_LSHIFT / VK_RSHIFT, and so on).
//
// Window's thread only.
#pragma once

#include <cstdint>

namespace platform {

class KeyState {
 public:
  // A key going down or up; only an up->down transition sets the latch and
  // flips the toggle bit.
  static void Set(int vk, bool down);
  // Every held bit cleared (the window lost the focus); latches stay.
  static void ReleaseAll();
  static bool IsHeld(int vk);
  // 0x8000 while held, | 1 when pressed since the previous query of that
  // key; the query clears the latch.
  static int16_t QueryAsync(int vk);
  // High bit held, low bit toggled by each press.
  static uint8_t KeyboardByte(int vk);
  // Everything up, no latches.
  static void Reset();
};

// The sided virtual key of a modifier key at a USB HID usage (0xE0..0xE7),
// 0 for any other key.
int SidedModifierVk(uint16_t usage);

// 256 bytes as KeyState::KeyboardByte; false for a null buffer.
bool GetKeyboardState(uint8_t* out);
// Holds or releases a key as the translation would.
void SetKeyForTesting(int vk, bool down);

}  // namespace platform
