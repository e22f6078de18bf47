// The key table: virtual keys and scan codes by position, letters by layout,
// and the key messages the translation makes from them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/input/key_state.h"
#include "platform/key_translation.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "tests/platform/window_test_util.h"

namespace {

using namespace platform;

// Checks how a key's position and the layout's key code become a virtual key, a scan code and a
// key message. The first tests call the lookup functions directly, first by position and then with
// a key code that may replace the letter. Next come the message number and the packed lParam for
// single key events. The last test sends keys through the display and the queue, and checks that
// messages and key state agree.
TEST(KeyTableTest, RowsByPosition) {
  // A key position and what it maps to. The extended flag tells apart keys that share a scan code:
  // both Return keys use 0x1C, and Pause and Num Lock both use 0x45.
  struct Row {
    uint16_t usage;
    int vk;
    uint8_t scan;
    bool extended;
  } rows[] = {
      {4, 'A', 0x1E, false},
      {29, 'Z', 0x2C, false},
      {39, '0', 0x0B, false},
      {40, VK_RETURN, 0x1C, false},
      {88, VK_RETURN, 0x1C, true},
      {53, VK_OEM_3, 0x29, false},
      {79, VK_RIGHT, 0x4D, true},
      {83, VK_NUMLOCK, 0x45, true},
      {72, VK_PAUSE, 0x45, false},
      {100, VK_OEM_102, 0x56, false},
      {135, VK_OEM_102, 0x73, false},
      {136, VK_OEM_COPY, 0x70, false},
      {137, VK_OEM_5, 0x7D, false},
      {138, VK_CONVERT, 0x79, false},
      {139, VK_NONCONVERT, 0x7B, false},
      {148, VK_OEM_AUTO, 0x29, false},
      {224, VK_CONTROL, 0x1D, false},
      {228, VK_CONTROL, 0x1D, true},
      // Keys without a virtual key.
      {0, 0, 0, false},
      {3, 0, 0, false},
      {50, 0, 0, false},
      {0x70, 0, 0, false},
      {149, 0, 0, false},
      {255, 0, 0, false},
  };
  for (const Row& r : rows) {
    // An unmapped usage is not an error: it gives 0 for the virtual key and the scan code, and no
    // extended flag.
    const KeyCode k = KeyCodeForUsage(r.usage);
    EXPECT_EQ(k.vk, r.vk) << "usage " << r.usage;
    EXPECT_EQ(k.scan, r.scan) << "usage " << r.usage;
    EXPECT_EQ(k.extended, r.extended) << "usage " << r.usage;
  }
}

TEST(KeyTableTest, WholeTableIsConsistent) {
  // Every mapped usage has a scan code, and no two keys share a scan code
  // and extended bit, except 半角/全角, which sits where the grave key is.
  std::map<std::pair<int, bool>, std::vector<int>> by_scan;
  int mapped = 0;
  // The counter is an int on purpose: a 16-bit one would wrap from 0xFFFF to 0 and the loop would
  // never end.
  for (int usage = 0; usage <= 0xFFFF; ++usage) {
    const KeyCode k = KeyCodeForUsage(static_cast<uint16_t>(usage));
    // A virtual key of 0 marks an unmapped usage, and its scan code must then be 0 too, so no
    // half-filled row gets through.
    if (k.vk == 0) {
      EXPECT_EQ(k.scan, 0) << "usage " << usage;
      continue;
    }
    ++mapped;
    EXPECT_GT(k.vk, 0) << "usage " << usage;
    EXPECT_LT(k.vk, 0xFF) << "usage " << usage;
    EXPECT_NE(k.scan, 0) << "usage " << usage;
    // Scan codes stay within seven bits; the extended flag is kept beside them and not mixed into
    // the number.
    EXPECT_LT(k.scan, 0x80) << "usage " << usage;
    by_scan[{k.scan, k.extended}].push_back(usage);
  }
  // Pins the size of the table: adding or removing a key means changing this number as well.
  EXPECT_EQ(mapped, 110);
  for (const auto& [scan, usages] : by_scan) {
    if (scan == std::make_pair(0x29, false)) {
      // Usages were visited in rising order, so each list is sorted and can be compared directly.
      EXPECT_EQ(usages, (std::vector<int>{53, 148}));
      continue;
    }
    EXPECT_EQ(usages.size(), 1u) << "scan " << scan.first << " extended " << scan.second << " first usage "
                                 << usages.front();
  }
}

TEST(KeyTableTest, LettersFollowTheLayout) {
  // A key position, the key code the layout gives it, and the expected result. Only the codes 'a'
  // to 'z' replace the virtual key; the scan code stays with the position. Usage 20 with 'a' gives
  // 'A' but keeps 0x10, and usage 138 with 'a' gives 'A' but keeps 0x79.
  struct Case {
    const char* name;
    uint16_t usage;
    uint32_t keycode;
    int vk;
    uint8_t scan;
  } cases[] = {
      {"no key code: by position", 20, 0, 'Q', 0x10},
      {"AZERTY A on the Q key", 20, 'a', 'A', 0x10},
      {"AZERTY Q on the A key", 4, 'q', 'Q', 0x1E},
      {"AZERTY M on the semicolon key", 51, 'm', 'M', 0x27},
      {"Dvorak bracket on the minus key stays by position", 45, '[', VK_OEM_MINUS, 0x0C},
      {"digit row symbol stays by position", 30, '&', '1', 0x02},
      {"Cyrillic letter stays by position", 4, 0x444, 'A', 0x1E},
      {"upper-case code is not a layout letter", 4, 'Q', 'A', 0x1E},
      {"Japanese key keeps its own key", 138, 'a', 'A', 0x79},
      {"a letter on an unmapped key makes none", 0x70, 'a', 0, 0},
  };
  for (const Case& c : cases) {
    const KeyCode k = KeyCodeForKey(c.usage, c.keycode);
    EXPECT_EQ(k.vk, c.vk) << c.name;
    EXPECT_EQ(k.scan, c.scan) << c.name;
  }
}

TEST(KeyTableTest, KeyMessages) {
  // One key event and the message it should make. In lparam the low 16 bits are the count, always
  // 1 here, bits 16 to 23 the scan code, bit 24 extended, bit 29 Alt, bit 30 already down and bit
  // 31 release. Releasing the right arrow sets bits 31, 30 and 24 with scan 0x4D: 0xC14D0001. Ctrl
  // with Alt keeps bit 29 but makes an ordinary key message, while F10 makes a system one without
  // bit 29.
  struct Case {
    const char* name;
    uint16_t usage;
    uint32_t keycode;
    bool down;
    bool repeat;
    uint16_t modifiers;
    bool made;
    uint32_t message;
    uintptr_t vk;
    uint32_t lparam;
  } cases[] = {
      {"press", 4, 0, true, false, 0, true, WM_KEYDOWN, 'A', 0x001E0001},
      {"repeat sets bit 30", 4, 0, true, true, 0, true, WM_KEYDOWN, 'A', 0x401E0001},
      {"release sets bits 30 and 31", 4, 0, false, false, 0, true, WM_KEYUP, 'A', 0xC01E0001},
      {"layout letter keeps the position's scan", 20, 'a', true, false, 0, true, WM_KEYDOWN, 'A', 0x00100001},
      {"Alt+letter is a system key", 4, 0, true, false, kModAlt, true, WM_SYSKEYDOWN, 'A', 0x201E0001},
      {"Ctrl+Alt+letter is not", 4, 0, true, false, kModAlt | kModCtrl, true, WM_KEYDOWN, 'A', 0x201E0001},
      {"F10 is a system key", 67, 0, true, false, 0, true, WM_SYSKEYDOWN, VK_F10, 0x00440001},
      {"extended key", 79, 0, false, false, 0, true, WM_KEYUP, VK_RIGHT, 0xC14D0001},
      {"henkan (convert)", 138, 0, true, false, 0, true, WM_KEYDOWN, VK_CONVERT, 0x00790001},
      {"muhenkan (no convert)", 139, 0, true, false, 0, true, WM_KEYDOWN, VK_NONCONVERT, 0x007B0001},
      {"kana", 136, 0, true, false, 0, true, WM_KEYDOWN, VK_OEM_COPY, 0x00700001},
      {"hankaku/zenkaku", 148, 0, true, false, 0, true, WM_KEYDOWN, VK_OEM_AUTO, 0x00290001},
      {"extra key beside Shift", 100, 0, true, false, 0, true, WM_KEYDOWN, VK_OEM_102, 0x00560001},
      {"unmapped key", 0x70, 'a', true, false, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    KeyMessage m;
    ASSERT_EQ(MakeKeyMessage(c.usage, c.keycode, c.down, c.repeat, c.modifiers, &m), c.made) << c.name;
    // Without a message there is nothing in m to compare.
    if (!c.made) continue;
    EXPECT_EQ(m.message, c.message) << c.name;
    EXPECT_EQ(m.wParam, c.vk) << c.name;
    // A release has bit 31 set, which a wider signed lParam could carry into its upper half, so
    // only the low 32 bits are compared.
    EXPECT_EQ(static_cast<uint32_t>(m.lParam), c.lparam) << c.name;
  }
}

// Adds a way to read whole messages to the window fixture, so that a test can pick out the key
// messages itself.
class KeyTranslationTest : public orvex::test::FrameWindowTest {
 protected:
  // Reads until the queue is empty and returns the messages in order. Reading also brings the key
  // state up to date, so call it before checking held keys.
  std::vector<PlatformMessage> Drain() {
    std::vector<PlatformMessage> out;
    PlatformMessage m;
    while (PeekMessage(&m)) out.push_back(m);
    return out;
  }
};

TEST_F(KeyTranslationTest, LayoutKeysReachTheQueueAndTheKeyState) {
  OpenWindowed();
  KeyState::Reset();
  display_.InjectLayoutKey(20, 'a', 0, true);  // A on the Q position
  display_.InjectLayoutKey(138, 0, 0, true);   // 変換
  // A position without a mapping must make no message, even though the layout gives it a letter.
  display_.InjectLayoutKey(0x70, 'a', 0, true);
  std::vector<PlatformMessage> got = Drain();
  std::vector<std::pair<uint32_t, uintptr_t>> keys;
  // Opening the window can leave other messages in the queue, so only key presses and releases are
  // kept.
  for (const PlatformMessage& m : got) {
    if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) keys.emplace_back(m.message, m.wParam);
  }
  EXPECT_EQ(keys, (std::vector<std::pair<uint32_t, uintptr_t>>{{WM_KEYDOWN, 'A'}, {WM_KEYDOWN, VK_CONVERT}}));
  EXPECT_TRUE(KeyState::IsHeld('A'));
  // The press counts for the letter the layout gives, not for the Q that the position alone would
  // mean.
  EXPECT_FALSE(KeyState::IsHeld('Q'));
  // Nothing has queried this key yet, so the latch bit is still set beside the held bit.
  EXPECT_EQ(GetAsyncKeyState(VK_CONVERT), static_cast<int16_t>(0x8001));
  // The release carries the same key code as the press. It must lead to 'A' again, because
  // releasing by position would let go of 'Q' and leave 'A' held.
  display_.InjectLayoutKey(20, 'a', 0, false);
  Drain();
  EXPECT_FALSE(KeyState::IsHeld('A'));
  KeyState::Reset();
}

}  // namespace
