// The text field on arbitrary input. The first bytes pick the mode, the
// multi-line and full-width flags, the size and the capacity of the caller
// buffer (between guard runs); the rest is a stream of key, character and
// click events routed to two fields chained by Tab. After every event the
// guards are intact, the text is terminated inside the capacity and ends on
// a character boundary, 0 <= caret <= size and the scroll start <= caret.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sjis_string.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/window.h"
#include "platform/win_constants.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/input/input_script.h"
#include "ui/widgets/ime_input.h"

namespace {

constexpr int kGuard = 8;
constexpr char kGuardByte = static_cast<char>(0x5A);
constexpr int kKeys[] = {platform::VK_BACK, platform::VK_TAB,  platform::VK_RETURN, platform::VK_SHIFT,
                         platform::VK_END,  platform::VK_HOME, platform::VK_LEFT,   platform::VK_RIGHT,
                         platform::VK_UP,   platform::VK_DOWN, platform::VK_DELETE};

struct Guarded {
  explicit Guarded(int capacity) : bytes(static_cast<size_t>(capacity + 2 * kGuard), kGuardByte), capacity(capacity) {}
  char* data() { return bytes.data() + kGuard; }
  std::vector<char> bytes;
  int capacity;
};

orvex::test::InputTestEnv& Env() {
  static orvex::test::InputTestEnv env;
  return env;
}

void Check(Guarded& g, const CIMEInput& f) {
  for (int i = 0; i < kGuard; ++i) {
    FUZZ_CHECK(g.bytes[static_cast<size_t>(i)] == kGuardByte);
    FUZZ_CHECK(g.bytes[g.bytes.size() - 1 - static_cast<size_t>(i)] == kGuardByte);
  }
  if (g.capacity == 0) return;
  const char* text = g.data();
  const size_t length = strnlen(text, static_cast<size_t>(g.capacity));
  FUZZ_CHECK(length < static_cast<size_t>(g.capacity));
  // Whole characters: no lead byte without its trail.
  for (size_t i = 0; i < length;) {
    if (IsSjisLeadByte(static_cast<unsigned char>(text[i]))) {
      FUZZ_CHECK(i + 1 < length);
      i += 2;
    } else {
      ++i;
    }
  }
  FUZZ_CHECK(f.m_caret >= 0 && f.m_caret <= f.m_size);
  FUZZ_CHECK(f.m_scroll_start >= 0 && f.m_scroll_start <= f.m_caret);
}

}  // namespace

// Events: {0, key index (+0x80: and its release)}, {1, byte}, {2, x, y}.
std::string Chars(const std::string& bytes) {
  std::string out;
  for (char c : bytes) out += std::string("\x01", 1) + c;
  return out;
}

std::string Key(int index) { return std::string("\x00", 1) + static_cast<char>(0x80 | index); }

ORVEX_FUZZ_SEEDS {
  const std::string text_16{"\x00\x00\x10\x11", 4};
  return {
      text_16 + Chars("\x82\xA0\x83\x4A\x82\xCC"),                                           // typing kana
      text_16 + Chars("ab") + Key(1) + Chars("x") + Key(3) + Key(1) + Key(1),                // a Tab chain
      std::string("\x00\x00\x30\x31", 4) + Chars("abcdefghijkl") + "\x02\x20\x08" + Key(6),  // a scrolled click
      std::string("\x01\x02\x0C\x0C", 4) + Chars(std::string(30, 'w') + "\x83\x4B" + std::string(30, 'v')),  // a paste
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  orvex::test::InputTestEnv& env = Env();
  const int mode = data[0] % 4;
  const bool multi_line = (data[1] & 1) != 0;
  const bool full_width = (data[1] & 2) != 0;
  const int field_size = data[2] % 72;
  const int capacity = data[3] % 72;
  Guarded a(capacity), b(16);
  std::memset(a.data(), 'q', static_cast<size_t>(capacity / 2));
  std::memset(b.data(), 0, 16);
  CWindow window;
  window.Setup(env.allocator(), 1, {0, 0, 800, 600}, 0x100, nullptr);
  auto fa = std::make_unique<CIMEInput>();
  auto fb = std::make_unique<CIMEInput>();
  const IntRect rect = multi_line ? IntRect{10, 10, 136, 88} : IntRect{10, 10, 90, 36};
  fa->Create(env.allocator(), 1, 0x200, rect, mode, {a.data(), static_cast<size_t>(capacity)}, field_size, multi_line,
             &window, full_width);
  fb->Create(env.allocator(), 2, 0x200, {10, 200, 200, 36}, 0, {b.data(), 16}, 15, false, &window, false);
  AttachChildView(fa.get(), &window);
  AttachChildView(fb.get(), &window);
  fa->m_p_next_field = fb.get();
  fb->m_p_prev_field = fa.get();
  fb->m_p_next_field = fa.get();
  window.Open();
  fa->SetFocus();
  Check(a, *fa);
  orvex::test::InputScript& s = env.script();
  for (size_t i = 4; i < size;) {
    const uint8_t op = data[i++];
    const uint8_t arg = i < size ? data[i++] : 0;
    switch (op % 3) {
      case 0:
        s.KeyDown(kKeys[arg % std::size(kKeys)]);
        if (arg & 0x80) s.KeyUp(kKeys[arg % std::size(kKeys)]);
        break;
      case 1:
        s.Post(platform::WM_CHAR, arg, 1);
        break;
      default: {
        const uint8_t y = i < size ? data[i++] : 0;
        s.Click(10 + arg, 10 + y);
        if (env.manager().GetTextFocus() == nullptr) fa->SetFocus();
        break;
      }
    }
    Check(a, *fa);
  }
  for (int key : kKeys) s.KeyUp(key);
  window.Close();
  DetachChildView(&window, fa.get());
  DetachChildView(&window, fb.get());
  fa.reset();
  fb.reset();
  FUZZ_CHECK(env.manager().GetTextFocus() == nullptr);
  return 0;
}
