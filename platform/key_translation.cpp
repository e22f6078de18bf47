/*
 * Turns keyboard input into message codes in two separate ways. For keys, a table lookup by usage
 * gives the virtual key and scan code, the layout's key code may replace the virtual key, and
 * MakeKeyMessage packs the result with the key's state into message parameters. For typed text,
 * the UTF-8 is cut into single characters that are converted one by one. Nothing is kept between
 * calls, so repeat and modifier state must come from the caller.
 */
#include "platform/key_translation.h"

#include "platform/cp932.h"
#include "platform/display_backend.h"
#include "platform/win_constants.h"

namespace platform {
namespace {

// One key position. The lookup takes the first row with a matching usage, so usages must stay
// unique, and vk must not be 0, which means no key. Virtual keys may repeat: both Enter keys give
// VK_RETURN with scan 0x1C, and only extended tells them apart.
struct KeyRow {
  uint16_t usage;
  int vk;
  uint8_t scan;
  bool extended;
};

// USB HID usage ids of the keyboard page, with the virtual key and set-1
// scan code of the key at that position on a US layout (the Japanese keys as
// on a Japanese keyboard).
constexpr KeyRow kKeys[] = {
    {4, 'A', 0x1E, false},
    {5, 'B', 0x30, false},
    {6, 'C', 0x2E, false},
    {7, 'D', 0x20, false},
    {8, 'E', 0x12, false},
    {9, 'F', 0x21, false},
    {10, 'G', 0x22, false},
    {11, 'H', 0x23, false},
    {12, 'I', 0x17, false},
    {13, 'J', 0x24, false},
    {14, 'K', 0x25, false},
    {15, 'L', 0x26, false},
    {16, 'M', 0x32, false},
    {17, 'N', 0x31, false},
    {18, 'O', 0x18, false},
    {19, 'P', 0x19, false},
    {20, 'Q', 0x10, false},
    {21, 'R', 0x13, false},
    {22, 'S', 0x1F, false},
    {23, 'T', 0x14, false},
    {24, 'U', 0x16, false},
    {25, 'V', 0x2F, false},
    {26, 'W', 0x11, false},
    {27, 'X', 0x2D, false},
    {28, 'Y', 0x15, false},
    {29, 'Z', 0x2C, false},
    {30, '1', 0x02, false},
    {31, '2', 0x03, false},
    {32, '3', 0x04, false},
    {33, '4', 0x05, false},
    {34, '5', 0x06, false},
    {35, '6', 0x07, false},
    {36, '7', 0x08, false},
    {37, '8', 0x09, false},
    {38, '9', 0x0A, false},
    {39, '0', 0x0B, false},
    {40, VK_RETURN, 0x1C, false},
    {41, VK_ESCAPE, 0x01, false},
    {42, VK_BACK, 0x0E, false},
    {43, VK_TAB, 0x0F, false},
    {44, VK_SPACE, 0x39, false},
    {45, VK_OEM_MINUS, 0x0C, false},
    {46, VK_OEM_PLUS, 0x0D, false},
    {47, VK_OEM_4, 0x1A, false},
    {48, VK_OEM_6, 0x1B, false},
    {49, VK_OEM_5, 0x2B, false},
    {51, VK_OEM_1, 0x27, false},
    {52, VK_OEM_7, 0x28, false},
    {53, VK_OEM_3, 0x29, false},
    {54, VK_OEM_COMMA, 0x33, false},
    {55, VK_OEM_PERIOD, 0x34, false},
    {56, VK_OEM_2, 0x35, false},
    {57, VK_CAPITAL, 0x3A, false},
    {58, VK_F1 + 0, 0x3B, false},
    {59, VK_F1 + 1, 0x3C, false},
    {60, VK_F1 + 2, 0x3D, false},
    {61, VK_F1 + 3, 0x3E, false},
    {62, VK_F1 + 4, 0x3F, false},
    {63, VK_F1 + 5, 0x40, false},
    {64, VK_F1 + 6, 0x41, false},
    {65, VK_F1 + 7, 0x42, false},
    {66, VK_F1 + 8, 0x43, false},
    {67, VK_F1 + 9, 0x44, false},
    {68, VK_F1 + 10, 0x57, false},
    {69, VK_F1 + 11, 0x58, false},
    {71, VK_SCROLL, 0x46, false},
    {72, VK_PAUSE, 0x45, false},
    {73, VK_INSERT, 0x52, true},
    {74, VK_HOME, 0x47, true},
    {75, VK_PRIOR, 0x49, true},
    {76, VK_DELETE, 0x53, true},
    {77, VK_END, 0x4F, true},
    {78, VK_NEXT, 0x51, true},
    {79, VK_RIGHT, 0x4D, true},
    {80, VK_LEFT, 0x4B, true},
    {81, VK_DOWN, 0x50, true},
    {82, VK_UP, 0x48, true},
    {83, VK_NUMLOCK, 0x45, true},
    {84, VK_DIVIDE, 0x35, true},
    {85, VK_MULTIPLY, 0x37, false},
    {86, VK_SUBTRACT, 0x4A, false},
    {87, VK_ADD, 0x4E, false},
    {88, VK_RETURN, 0x1C, true},
    {89, VK_NUMPAD0 + 1, 0x4F, false},
    {90, VK_NUMPAD0 + 2, 0x50, false},
    {91, VK_NUMPAD0 + 3, 0x51, false},
    {92, VK_NUMPAD0 + 4, 0x4B, false},
    {93, VK_NUMPAD0 + 5, 0x4C, false},
    {94, VK_NUMPAD0 + 6, 0x4D, false},
    {95, VK_NUMPAD0 + 7, 0x47, false},
    {96, VK_NUMPAD0 + 8, 0x48, false},
    {97, VK_NUMPAD0 + 9, 0x49, false},
    {98, VK_NUMPAD0, 0x52, false},
    {99, VK_DECIMAL, 0x53, false},
    {100, VK_OEM_102, 0x56, false},
    {101, VK_APPS, 0x5D, true},
    // Japanese keyboards.
    {135, VK_OEM_102, 0x73, false},     // ろ
    {136, VK_OEM_COPY, 0x70, false},    // カタカナ/ひらがな
    {137, VK_OEM_5, 0x7D, false},       // ¥
    {138, VK_CONVERT, 0x79, false},     // 変換
    {139, VK_NONCONVERT, 0x7B, false},  // 無変換
    {148, VK_OEM_AUTO, 0x29, false},    // 半角/全角
    {224, VK_CONTROL, 0x1D, false},
    {225, VK_SHIFT, 0x2A, false},
    {226, VK_MENU, 0x38, false},
    {227, VK_LWIN, 0x5B, true},
    {228, VK_CONTROL, 0x1D, true},
    {229, VK_SHIFT, 0x36, false},
    {230, VK_MENU, 0x38, true},
    {231, VK_RWIN, 0x5C, true},
};

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // Bytes 0x80 to 0xC1 cannot begin a character: they are continuation bytes or would lead an
  // overlong pair. Leads above 0xF4 would pass U+10FFFF.
  std::size_t n = c < 0x80                   ? 1
                  : (c >= 0xC2 && c <= 0xDF) ? 2
                  : (c >= 0xE0 && c <= 0xEF) ? 3
                  : (c >= 0xF0 && c <= 0xF4) ? 4
                                             : 0;
  // A sequence cut off by the end of the text counts as malformed, which also keeps the loop below
  // inside s.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

}  // namespace

KeyCode KeyCodeForUsage(uint16_t usage) {
  for (const KeyRow& row : kKeys) {
    if (row.usage == usage) return KeyCode{row.vk, row.scan, row.extended};
  }
  return KeyCode{};
}

KeyCode KeyCodeForKey(uint16_t usage, uint32_t keycode) {
  KeyCode key = KeyCodeForUsage(usage);
  // Only the virtual key follows the layout; the scan code stays that of the position. On a French
  // layout usage 20 with key code 'a' gives 'A' with scan 0x10. The test of vk keeps a usage
  // without a row keyless even when its key code is a letter.
  if (key.vk != 0 && keycode >= 'a' && keycode <= 'z') key.vk = static_cast<int>(keycode - 'a' + 'A');
  return key;
}

bool MakeKeyMessage(uint16_t usage, uint32_t keycode, bool down, bool repeat, uint16_t modifiers, KeyMessage* out) {
  KeyCode key = KeyCodeForKey(usage, keycode);
  if (key.vk == 0) return false;
  bool alt = (modifiers & kModAlt) != 0;
  bool ctrl = (modifiers & kModCtrl) != 0;
  // When Alt itself is released, modifiers no longer hold it, so the key has to be tested as well.
  // Ctrl cancels the SYS form for Alt combinations but not for F10.
  bool sys = ((alt || key.vk == VK_MENU) && !ctrl) || key.vk == VK_F10;
  // The low 1 is the repeat count. In the standard Windows layout, Right going down gives
  // 0x014D0001 and its release 0xC14D0001.
  uint32_t lparam = 1u | (static_cast<uint32_t>(key.scan) << kKeyScanShift);
  if (key.extended) lparam |= kKeyExtended;
  if (alt) lparam |= kKeyAltDown;
  if (!down) {
    // A key going up was necessarily down before, so both bits are set and repeat is not
    // consulted.
    lparam |= kKeyPreviousDown | kKeyTransitionUp;
  } else if (repeat) {
    lparam |= kKeyPreviousDown;
  }
  out->message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  out->wParam = static_cast<uintptr_t>(key.vk);
  // The signed 32-bit step extends the top bit into a 64-bit lParam, so key releases come out
  // negative, as in Windows messages.
  out->lParam = static_cast<int32_t>(lparam);
  return true;
}

int CharForKeyDown(int vk, bool ctrl, bool alt) {
  if (alt) return 0;
  // Ctrl+C gives 'C' - 'A' + 1 = 3. Ctrl with Backspace, Tab, Return or Escape gives no character,
  // since this returns before the switch.
  if (ctrl) return vk >= 'A' && vk <= 'Z' ? vk - 'A' + 1 : 0;
  switch (vk) {
    case VK_BACK:
      return 0x08;
    case VK_TAB:
      return 0x09;
    case VK_RETURN:
      return 0x0D;
    case VK_ESCAPE:
      return 0x1B;
    default:
      return 0;
  }
}

std::string TextToCp932(std::string_view utf8) {
  std::string out;
  std::string one;
  std::size_t bad = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = SequenceLength(utf8, i);
    if (n == 0) {
      // Skipping a single byte lets the text after it be picked up again: in E3 41 the first byte
      // is dropped and the 'A' kept.
      ++i;
      continue;
    }
    // Each character is converted alone, so one that fails is left out without losing its
    // neighbours.
    if (Utf8ToCp932Strict(utf8.substr(i, n), &one, &bad)) out += one;
    i += n;
  }
  return out;
}

}  // namespace platform
