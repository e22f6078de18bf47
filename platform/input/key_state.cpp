/*
 * Keeps three bits per virtual key in one table shared by all callers, without a lock. Set records
 * the transitions, and the query functions combine the bits into the classic formats; only
 * QueryAsync changes what it reads.
 */
#include "platform/input/key_state.h"

#include <array>
#include <cstddef>

namespace platform {
namespace {

struct Entry {
  bool held = false;
  bool latch = false;
  bool toggle = false;
};
std::array<Entry, 256> g_keys;

// Codes outside 0..255 give null, which callers treat as a key that is up.
Entry* At(int vk) { return (vk >= 0 && vk < 256) ? &g_keys[static_cast<std::size_t>(vk)] : nullptr; }

}  // namespace

void KeyState::Set(int vk, bool down) {
  Entry* e = At(vk);
  if (e == nullptr) return;
  // Auto-repeat sends further downs while the key is held; they must not flip the toggle again.
  if (down && !e->held) {
    e->latch = true;
    e->toggle = !e->toggle;
  }
  e->held = down;
}

void KeyState::ReleaseAll() {
  for (Entry& e : g_keys) e.held = false;
}

bool KeyState::IsHeld(int vk) {
  const Entry* e = At(vk);
  return e != nullptr && e->held;
}

int16_t KeyState::QueryAsync(int vk) {
  Entry* e = At(vk);
  if (e == nullptr) return 0;
  // Press and hold: the first query gives 0x8001, the next 0x8000.
  const int value = (e->held ? 0x8000 : 0) | (e->latch ? 1 : 0);
  e->latch = false;
  return static_cast<int16_t>(value);
}

uint8_t KeyState::KeyboardByte(int vk) {
  const Entry* e = At(vk);
  if (e == nullptr) return 0;
  return static_cast<uint8_t>((e->held ? 0x80 : 0) | (e->toggle ? 1 : 0));
}

void KeyState::Reset() { g_keys = {}; }

int SidedModifierVk(uint16_t usage) {
  switch (usage) {
    case 0xE0:
      return 0xA2;  // left Ctrl
    case 0xE1:
      return 0xA0;  // left Shift
    case 0xE2:
      return 0xA4;  // left Alt
    case 0xE4:
      return 0xA3;  // right Ctrl
    case 0xE5:
      return 0xA1;  // right Shift
    case 0xE6:
      return 0xA5;  // right Alt
    default:
      return 0;
  }
}

bool GetKeyboardState(uint8_t* out) {
  if (out == nullptr) return false;
  for (int vk = 0; vk < 256; ++vk) out[vk] = KeyState::KeyboardByte(vk);
  return true;
}

void SetKeyForTesting(int vk, bool down) { KeyState::Set(vk, down); }

}  // namespace platform
