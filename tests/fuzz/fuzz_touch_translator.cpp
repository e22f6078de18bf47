// Finger-event scripts through the touch translator. The first byte picks
// the mode and configuration; then each 5-byte record is one event:
// kind (down, move, up or a clock service), finger, x, y and the ms since
// the previous one. Every message must be readable and well formed, gesture
// sequences and running gestures must nest, touch-made presses must pair,
// and once every finger lifts and a tap ends any glide nothing is left.
#include <array>
#include <cstdint>
#include <string>

#include "platform/input/touch_api.h"
#include "platform/input/touch_translator.h"
#include "platform/win_constants.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

using platform::FingerEvent;
using platform::GestureInfo;
using platform::PlatformMessage;
using platform::TouchTranslator;

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

struct Checker {
  bool sequence = false;
  std::array<bool, 8> running{};  // by gesture id
  bool pressed = false;           // a touch-made left button is down

  void Take(const PlatformMessage& m) {
    using namespace platform;
    switch (m.message) {
      case WM_TOUCH: {
        Require(m.wParam >= 1 && m.wParam <= TouchTranslator::kMaxContacts);
        std::array<TouchInput, TouchTranslator::kMaxContacts> records{};
        Require(GetTouchApi().GetTouchInputInfo(static_cast<uint32_t>(m.lParam), static_cast<uint32_t>(m.wParam),
                                                records.data()));
        Require(GetTouchApi().CloseTouchInputHandle(static_cast<uint32_t>(m.lParam)));
        break;
      }
      case WM_GESTURE: {
        GestureInfo g;
        Require(GetTouchApi().GetGestureInfo(static_cast<uint32_t>(m.lParam), &g));
        Require(GetTouchApi().CloseGestureInfoHandle(static_cast<uint32_t>(m.lParam)));
        Require(g.id == m.wParam && g.id >= GID_BEGIN && g.id <= GID_PRESSANDTAP);
        Require((g.flags & ~(GF_BEGIN | GF_INERTIA | GF_END)) == 0);
        if (g.id == GID_BEGIN) {
          Require(!sequence);
          sequence = true;
        } else if (g.id == GID_END) {
          Require(sequence);
          for (bool r : running) Require(!r);
          sequence = false;
        } else {
          Require(sequence);
          bool& r = running[g.id];
          if (g.flags & GF_BEGIN) {
            Require(!r);
            r = true;
          } else {
            Require(r);
          }
          if (g.flags & GF_END) r = false;
          if (g.id == GID_ROTATE) Require(g.arguments <= 0xFFFF);
        }
        break;
      }
      case WM_LBUTTONDOWN:
        Require(m.extra_info == kTouchMadeExtraInfo && !pressed);
        pressed = true;
        break;
      case WM_LBUTTONUP:
        Require(m.extra_info == kTouchMadeExtraInfo && pressed);
        pressed = false;
        break;
      case WM_MOUSEMOVE:
      case WM_GESTURENOTIFY:
      case WM_KEYDOWN:
      case WM_KEYUP:
        break;
      default:
        Require(false);
    }
  }
};

void Configure(uint8_t bits) {
  using namespace platform;
  const auto window = static_cast<WindowHandle>(1);
  if (bits & 0x01) Require(GetTouchApi().RegisterTouchWindow(window, 0));
  const GestureConfig configs[] = {{GID_PAN, 0, 1},  {GID_ROTATE, 1, 0},       {0, 1, 0},
                                   {GID_ZOOM, 0, 1}, {GID_TWOFINGERTAP, 0, 1}, {GID_PRESSANDTAP, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    if (bits & (0x02 << i)) GetTouchApi().SetGestureConfig(window, &configs[i], 1);
  }
  if (bits & 0x80) SetPenServiceProperty(window, 0x10001);
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      // Pinch and turn with rotate wanted, then lift both.
      std::string("\x04"
                  "\x00\x01\x10\x10\x05"
                  "\x00\x02\x40\x10\x10"
                  "\x01\x02\x50\x30\x10"
                  "\x01\x01\x00\x00\x10"
                  "\x02\x02\x50\x30\x10"
                  "\x02\x01\x00\x00\x10",
                  31),
      // A fast pan gliding, a landing during the glide.
      std::string("\x00"
                  "\x00\x01\x00\x00\x01"
                  "\x01\x01\x20\x00\x10"
                  "\x01\x01\x40\x00\x10"
                  "\x02\x01\x60\x00\x10"
                  "\x03\x00\x00\x00\x14"
                  "\x00\x02\x05\x05\x01",
                  31),
      // A two-finger tap in raw mode, a flick with pan blocked.
      std::string("\x01\x00\x01\x10\x10\x01\x00\x02\x20\x10\x10\x02\x02\x20\x10\x10\x02\x01\x10\x10\x10", 21),
      std::string("\x02\x00\x07\x10\x10\x01\x02\x07\x60\x10\x40", 11),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  platform::ResetTouchStateForTesting();
  platform::RemovePenServiceProperty(static_cast<platform::WindowHandle>(1));
  Configure(data[0]);
  TouchTranslator t;
  t.SetScreenOrigin(-50, 30);
  Checker checker;
  PlatformMessage m;
  uint32_t now = 0xFFFFF000u;  // the clock wraps during the run
  std::array<bool, 12> down{};
  for (size_t i = 1; i + 5 <= size; i += 5) {
    const uint8_t kind = data[i] % 4;
    const int64_t finger = data[i + 1] % 12;
    const float x = static_cast<float>(static_cast<int8_t>(data[i + 2])) * 4.5f;
    const float y = static_cast<float>(data[i + 3]) * 3.25f;
    now += data[i + 4];
    if (kind == 3) {
      t.Service(now);
    } else {
      const auto k = kind == 0   ? FingerEvent::Kind::kDown
                     : kind == 1 ? FingerEvent::Kind::kMove
                                 : FingerEvent::Kind::kUp;
      if (kind == 0) down[finger] = true;
      if (kind == 2) down[finger] = false;
      t.Feed(FingerEvent{k, finger, x, y, now});
    }
    while (t.Next(&m)) checker.Take(m);
  }
  // Lift every finger, let the tap window close, and end any glide with a
  // tap (the glide's own clock is the real one).
  for (int64_t f = 0; f < 12; ++f) {
    if (down[f]) t.Feed(FingerEvent{FingerEvent::Kind::kUp, f, 0, 0, ++now});
  }
  while (t.Next(&m)) checker.Take(m);
  now += 1000;
  t.Service(now);
  while (t.Next(&m)) checker.Take(m);
  if (t.Busy()) {
    t.Feed(FingerEvent{FingerEvent::Kind::kDown, 0, 1, 1, ++now});
    t.Feed(FingerEvent{FingerEvent::Kind::kUp, 0, 1, 1, ++now});
    while (t.Next(&m)) checker.Take(m);
  }
  Require(!t.Busy());
  Require(!checker.pressed);
  if (!platform::IsTouchWindowRegistered()) Require(!checker.sequence);
  platform::ResetTouchStateForTesting();
  platform::RemovePenServiceProperty(static_cast<platform::WindowHandle>(1));
  return 0;
}
