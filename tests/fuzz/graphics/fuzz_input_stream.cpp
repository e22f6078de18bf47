// Input routing on arbitrary event streams. Bytes decode, one step at a
// time, to mouse, wheel, key, text, raw touch and gesture messages, clock
// advances, input-mode switches and operations on a small demo tree (open,
// close or delete windows and buttons, hide or disable views, set the
// capture). After every step the display manager may only point to live
// views, the window stack holds no duplicates and no holes, and free timer
// slots are clean.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/view/button.h"
#include "graphics/view/window.h"
#include "platform/frame_window.h"
#include "platform/input/key_state.h"
#include "platform/input/touch_api.h"
#include "platform/win_constants.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/input/input_script.h"

namespace {

using namespace platform;

class DemoButton : public CButton {
 public:
  // Keeps button clicks from playing any sound during the run.
  void PlaySound(int32_t) override {}
};

class DemoWindow : public CWindow {
 public:
  // Returns 0 for every event, so the demo window adds no reaction of its own.
  int OnEvent(const ViewEvent&) override { return 0; }
};

constexpr int kWindows = 7;
constexpr int kButtonsPerWindow = 3;

// Owns the demo tree. A null slot means that view has been deleted, and Live relies on this to
// tell which views still exist.
struct World {
  orvex::test::InputTestEnv env;
  DemoWindow* windows[kWindows] = {};
  DemoButton* buttons[kWindows][kButtonsPerWindow] = {};

  // Fills only the empty slots, so it serves the first run as well as each rebuild. A window is
  // made before its buttons because they attach to it.
  void Build() {
    for (int w = 0; w < kWindows; ++w) {
      if (windows[w] == nullptr) {
        windows[w] = new DemoWindow();
        FUZZ_CHECK(windows[w] != nullptr);
        windows[w]->SetRectValues(w * 40, w * 30, 600, 400);
        // A new window starts neither visible nor enabled, so the input has to open it before it
        // can take part.
        windows[w]->m_flags &= ~(kViewVisible | kViewEnabled);
      }
      for (int b = 0; b < kButtonsPerWindow; ++b) {
        if (buttons[w][b] != nullptr) continue;
        auto* button = new DemoButton();
        FUZZ_CHECK(button != nullptr);
        // The windows are offset by only 40 by 30 and overlap heavily, while the buttons of one
        // window stand 10 apart and do not overlap.
        button->SetRectValues(20 + b * 150, 20 + b * 40, 140, 100);
        button->m_z = static_cast<uint32_t>(b);
        // Unique across the tree as long as a window has at most 16 buttons: button 1 of window 2
        // gets 33.
        button->m_id = w * 16 + b;
        AttachChildView(button, windows[w]);
        buttons[w][b] = button;
      }
    }
  }
  void DeleteButton(int w, int b) {
    DemoButton*& button = buttons[w][b];
    if (button == nullptr) return;
    // Detaching comes before the delete so that the parent keeps no pointer to freed memory. The
    // reference then clears the slot itself, which makes the old address count as dead.
    DetachChildView(windows[w], button);
    delete button;
    button = nullptr;
  }
  void DeleteWindow(int w) {
    // The buttons go first, since detaching them needs their window. Close likewise has to run
    // while the window still exists.
    for (int b = 0; b < kButtonsPerWindow; ++b) DeleteButton(w, b);
    if (windows[w] == nullptr) return;
    windows[w]->Close();
    delete windows[w];
    windows[w] = nullptr;
  }
  // Compares addresses without following them, so even a pointer to a deleted view can be tested.
  // Null counts as live.
  bool Live(const CView* v) const {
    if (v == nullptr) return true;
    for (int w = 0; w < kWindows; ++w) {
      if (v == windows[w]) return true;
      for (int b = 0; b < kButtonsPerWindow; ++b) {
        if (v == buttons[w][b]) return true;
      }
    }
    return false;
  }
  CView* Pick(uint8_t byte) {
    const int w = byte % kWindows;
    // The quotient picks a button, and one extra value stands for the window itself: byte 8 is
    // button 1 of window 1, byte 21 is window 0. The result is null when that view has been
    // deleted.
    const int b = (byte / kWindows) % (kButtonsPerWindow + 1);
    return b == kButtonsPerWindow ? static_cast<CView*>(windows[w]) : buttons[w][b];
  }
  void Check() {
    COrvexDisplayManager& m = env.manager();
    FUZZ_CHECK(Live(m.m_p_hover));
    FUZZ_CHECK(Live(m.m_p_capture));
    FUZZ_CHECK(Live(m.m_p_gesture_target));
    FUZZ_CHECK(Live(m.m_p_text_focus));
    FUZZ_CHECK(Live(m.m_p_dragged_window));
    FUZZ_CHECK(Live(m.m_p_active_window));
    FUZZ_CHECK(Live(m.m_p_modal_root));
    // Once an empty slot is seen, a later filled one fails: open windows must be packed at the
    // front.
    bool hole = false;
    for (int i = 0; i < kWindowStackSize; ++i) {
      CWindow* w = m.m_window_stack[i];
      if (w == nullptr) {
        hole = true;
        continue;
      }
      FUZZ_CHECK(!hole);
      FUZZ_CHECK(Live(w));
      for (int j = i + 1; j < kWindowStackSize; ++j) FUZZ_CHECK(m.m_window_stack[j] != w);
    }
    for (const ViewTimer& t : m.m_timers) {
      if (t.m_id == -1) {
        FUZZ_CHECK(t.m_period == -1 && t.m_due == 0xFFFFFFFFu && t.m_p_owner == nullptr);
      } else {
        // Live accepts null, so a timer in use needs the separate test that it has an owner.
        FUZZ_CHECK(t.m_p_owner != nullptr && Live(t.m_p_owner));
      }
    }
  }
  // The world is shared by all inputs, so views, input flags, modal root, keys and touch state
  // return to a known start here; otherwise a result could depend on the inputs run before it.
  void Reset() {
    COrvexDisplayManager& m = env.manager();
    for (int w = 0; w < kWindows; ++w) DeleteWindow(w);
    m.m_input_flags = 0;
    m.m_p_modal_root = nullptr;
    KeyState::Reset();
    ResetTouchStateForTesting();
    Build();
  }
};

// Built once and never deleted, so no teardown runs at exit.
World& TheWorld() {
  static World* world = new World();
  return *world;
}

struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t Byte() {
    // Past the end this yields 0 without moving p, so a step cut short still gets all its
    // operands.
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  int16_t Short() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }
  float Float() {
    uint32_t bits = Byte() | (Byte() << 8) | (Byte() << 16) | (static_cast<uint32_t>(Byte()) << 24);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
};

// Takes ints so that seeds can list values above 127, such as 0xFE, without a narrowing error.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      // open window 0, move over its first button, press, release
      Bytes({9, 0, 0, 60, 0, 60, 0, 1, 1, 1, 0}),
      // open two windows, capture, delete the captured button, wheel, keys
      Bytes({9, 0, 9, 1, 12, 7, 11, 7, 2, 0xFE, 3, 0x41, 1, 3, 0x41, 0}),
      // raw touch mode, two fingers, one finger, inertia waits
      Bytes({8, 0x01, 9, 0, 5, 2, 100, 100, 5, 1, 100, 100, 7, 100, 0, 13, 13}),
      // gestures: begin, zoom steps, pan, close the target's window
      Bytes({9, 2, 6, 1, 1, 100, 0, 100, 0, 6, 3, 1, 90, 0, 90, 0, 6, 3, 4, 120, 0, 90, 0, 10, 2, 6, 4, 0, 1, 0, 1, 0}),
      // six windows and closes in between
      Bytes({9, 0, 9, 1, 9, 2, 9, 3, 9, 4, 9, 5, 10, 0, 14, 3, 9, 6, 10, 5}),
      // a gesture whose argument, read as a float, is far beyond 64 bits
      Bytes({9, 2, 6, 6, 1,    7,    9, 2, 6,   6, 1, 7, 0x64, 0xF, 0, 0,
             0, 3, 1, 0, 0x5A, 0x5A, 0, 6, 0xF, 0, 0, 0, 3,    0xA, 2, 6}),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  world.Reset();
  COrvexDisplayManager& m = world.env.manager();
  orvex::test::InputScript& script = world.env.script();
  Reader in{data, size};
  int steps = 0;
  // The cap of 400 steps bounds the time a long input can take.
  while (in.left > 0 && steps++ < 400) {
    // Every remainder has a meaning, 15 being the default case, so no byte is rejected.
    const uint8_t op = in.Byte() % 16;
    switch (op) {
      case 0: {
        const int x = in.Short(), y = in.Short();
        script.MoveTo(x, y);
        break;
      }
      case 1: {
        const uint8_t b = in.Byte();
        switch (b % 6) {
          case 0:
            script.LeftUp();
            break;
          case 1:
            script.LeftDown();
            break;
          case 2:
            script.RightDown();
            break;
          case 3:
            script.RightUp();
            break;
          case 4:
            script.DoubleClickMessage();
            break;
          default:
            // Remainder 5 uses the top bit as the switch: 5 turns it off, 131 turns it on.
            script.FromTouch((b & 0x80) != 0);
            break;
        }
        break;
      }
      case 2:
        script.Wheel(static_cast<int8_t>(in.Byte()));
        break;
      case 3: {
        const int vk = in.Byte();
        // Presses and releases are not paired, so a key may go up without having gone down.
        if (in.Byte() & 1) {
          script.KeyDown(vk);
        } else {
          script.KeyUp(vk);
        }
        break;
      }
      case 4:
        script.Type(std::string(1, static_cast<char>(in.Byte())));
        break;
      case 5: {
        const int n = in.Byte() % 4;
        std::vector<TouchInput> touches;
        for (int i = 0; i < n; ++i) {
          const uint8_t f = in.Byte();
          // Coordinates are scaled by 100 because touch input counts hundredths of a pixel. The
          // low two bits of f give the contact id and the top two select one flag: 0xC1 is contact
          // 1 with flag 8.
          touches.push_back(TouchInput{in.Short() * 100, in.Short() * 100, static_cast<uint32_t>(f & 3),
                                       static_cast<uint32_t>(1u << (f >> 6)), in.Byte()});
        }
        // An even byte makes the message claim an arbitrary count from the next byte, which may
        // differ from the 0 to 3 records really stored.
        const uintptr_t claimed = (in.Byte() & 1) ? touches.size() : in.Byte();
        script.Post(WM_TOUCH, claimed, StoreTouchInputs(touches));
        break;
      }
      case 6: {
        GestureInfo g;
        // The ids run from 0 to 8, one beyond the real gesture ids on either side, and nothing
        // makes begin and end messages pair up.
        g.id = in.Byte() % 9;
        g.flags = in.Byte() % 8;
        g.x = in.Short();
        g.y = in.Short();
        // Any 32-bit argument, the bits taken as they come.
        const float f = in.Float();
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        g.arguments = bits;
        script.Post(WM_GESTURE, 0, StoreGestureInfo(g));
        break;
      }
      case 7:
        // The cast keeps the step within 0..65535, so the clock is never asked to go back.
        world.env.clock().Advance(static_cast<uint16_t>(in.Short()));
        break;
      case 8: {
        m.m_input_flags = in.Byte() & 0x3F;
        // The flags were written directly, so the touch registration has to be brought in line
        // with them here.
        m.ApplyTouchRegistration();
        break;
      }
      case 9: {
        const int w = in.Byte() % kWindows;
        if (world.windows[w] != nullptr) world.windows[w]->Open();
        break;
      }
      case 10: {
        const int w = in.Byte() % kWindows;
        if (world.windows[w] != nullptr) world.windows[w]->Close();
        break;
      }
      case 11: {
        const uint8_t b = in.Byte();
        CView* v = world.Pick(b);
        if (v == nullptr) break;
        switch (in.Byte() % 5) {
          case 0:
            if (v->IsWindow()) {
              world.DeleteWindow(b % kWindows);
            } else {
              // Decodes b just as Pick did, so the deleted slot is the one v came from; the window
              // value cannot reach this branch.
              world.DeleteButton(b % kWindows, (b / kWindows) % (kButtonsPerWindow + 1));
            }
            break;
          case 1:
            v->SetEnabled(!(v->m_flags & kViewEnabled));
            break;
          case 2:
            v->SetVisible(!(v->m_flags & kViewVisible));
            break;
          case 3:
            m.SetTextFocus(v);
            break;
          default:
            // Any view may become the modal root, even a button, and deleting it later must not
            // leave this pointer behind.
            m.m_p_modal_root = v;
            break;
        }
        break;
      }
      case 12:
        // Written straight into the manager; a deleted slot gives null and so clears the capture.
        m.m_p_capture = world.Pick(in.Byte());
        break;
      case 13:
        script.Wait(in.Byte() % 64, 1 + in.Byte() % 16);
        break;
      case 14: {
        const int x = in.Short(), y = in.Short();
        // The masks matter for negative coordinates: x = -1 and y = 2 pack to 0x0002FFFF, where an
        // unmasked x would overwrite y.
        script.Post(WM_GESTURENOTIFY, 0, (static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
        break;
      }
      default: {
        CView* v = world.Pick(in.Byte());
        // Only four ids exist, so timers are often set again, and none can equal the -1 that marks
        // a free slot.
        if (v != nullptr) m.SetTimer(v, in.Byte() % 4, in.Byte() % 50);
        script.Post(WM_TIMER, 1, 0);
        break;
      }
    }
    world.Check();
  }
  // Deletes whatever the input left behind, so the last check also covers the teardown and
  // rebuild.
  world.Reset();
  world.Check();
  return 0;
}
