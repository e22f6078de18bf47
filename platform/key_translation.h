// Keys and typed text in the classic message codes: virtual keys, key
// message parameters and the characters TranslateMessage makes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct KeyCode {
  int vk = 0;        // 0: the key has no virtual key
  uint8_t scan = 0;  // set-1 scan code
  bool extended = false;
};

// The key at a USB HID usage id (the position of the key on the keyboard).
KeyCode KeyCodeForUsage(uint16_t usage);

// The key at a usage on the current layout: a key whose layout key code
// (BackendEvent::keycode) is a letter 'a'..'z' takes that letter's virtual
// key, so letters follow the layout; any other key, and a key code of 0,
// stays by position. A usage without a row has no virtual key.
KeyCode KeyCodeForKey(uint16_t usage, uint32_t keycode);

struct KeyMessage {
  uint32_t message = 0;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
  uintptr_t wParam = 0;  // virtual key
  intptr_t lParam = 0;   // repeat 1, scan code, extended, Alt, previous state, transition
};

// A key going down or up (usage and layout key code as KeyCodeForKey) with
// the modifiers (kMod* of display_backend.h) held after it. False for a key
// without a virtual key. With Alt held (and
// not Ctrl), for the Alt key itself and for F10 the message is the SYS form.
bool MakeKeyMessage(uint16_t usage, uint32_t keycode, bool down, bool repeat, uint16_t modifiers, KeyMessage* out);

// The WM_CHAR TranslateMessage adds for a WM_KEYDOWN: 0x08, 0x09, 0x0D,
// 0x1B for Backspace, Tab, Return and Escape, 0x01..0x1A for Ctrl+A..Z;
// 0 for anything else (typed text arrives as text input instead).
int CharForKeyDown(int vk, bool ctrl, bool alt);

// Typed UTF-8 text as CP932 bytes, lead byte first; characters CP932 cannot
// hold and malformed bytes are dropped.
std::string TextToCp932(std::string_view utf8);

}  // namespace platform
