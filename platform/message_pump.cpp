/*
 * Turns backend events into window messages and hands them out one at a time through PeekMessage.
 * Convert translates a polled event into zero or more entries of g_input, or feeds a finger to the
 * touch translator, and TakeMessage picks the next message from the several sources in a fixed
 * order. The modifiers and buttons travel with each input message and take effect when it is
 * taken, so GetKeyState agrees with the message being handled. The program then calls
 * TranslateMessage and DispatchMessage on what it got. The window layer resets this state as
 * windows come and go. The state has no lock.
 */
#include "platform/message_pump.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/clock.h"
#include "platform/display_backend.h"
#include "platform/frame_window.h"
#include "platform/input/key_state.h"
#include "platform/input/touch_api.h"
#include "platform/input/touch_translator.h"
#include "platform/input/window_timers.h"
#include "platform/key_translation.h"
#include "platform/message_queue.h"
#include "platform/present/presenter.h"
#include "platform/quit_signals.h"
#include "platform/single_instance.h"
#include "platform/win_constants.h"
#include "platform/window_layer_internal.h"

namespace platform {
namespace {

// A message made from an event, with the keyboard and mouse state it
// carries for GetKeyState.
struct InputMessage {
  PlatformMessage message;
  uint16_t modifiers;
  uint32_t buttons;
};

// Characters made by TranslateMessage, kept apart from g_input so that they can overtake input
// already queued.
std::deque<PlatformMessage> g_chars;
std::deque<InputMessage> g_input;
// A flag and not a queued message, so several requests before the next paint end in one WM_PAINT.
bool g_paint = false;
bool g_minimized = false;
// False until a mode has been read; the first reading is only a baseline and reports no change.
bool g_have_desktop = false;
DisplayMode g_desktop;
// The state as of the last input message taken, not the last event converted.
uint16_t g_modifiers = 0;
uint32_t g_buttons = 0;
// Set by a press and cleared when GetAsyncKeyState reports it.
bool g_pressed_since[4] = {false, false, false, false};  // by kButton*
TouchTranslator g_touch;
bool g_touch_pointer = false;  // the last pointer event was a finger
// Where SetCursorPos put the pointer, until the next pointer event.
bool g_cursor_moved = false;
Point g_moved_cursor{0, 0};

DisplayBackend& Backend() { return ActiveDisplayBackend(); }

uintptr_t MouseKeyFlags(uint32_t buttons, uint16_t modifiers) {
  uintptr_t mk = 0;
  if (buttons & ButtonBit(kButtonLeft)) mk |= MK_LBUTTON;
  if (buttons & ButtonBit(kButtonRight)) mk |= MK_RBUTTON;
  if (buttons & ButtonBit(kButtonMiddle)) mk |= MK_MBUTTON;
  if (modifiers & kModShift) mk |= MK_SHIFT;
  if (modifiers & kModCtrl) mk |= MK_CONTROL;
  return mk;
}

// The delta must fit a signed 16-bit high word: 273 * 120 = 32760 does, 274 * 120 = 32880 would
// not. One notch down is -120, stored as 0xFF88.
uintptr_t WheelParam(int notches, uintptr_t mk) {
  int delta = std::clamp(notches, -273, 273) * WHEEL_DELTA;
  return (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) | mk;
}

// The time stamp is that of the conversion, not of the moment the message is taken.
void Push(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, uint16_t modifiers,
          uint32_t buttons) {
  g_input.push_back(InputMessage{PlatformMessage{window, message, wParam, lParam, Clock::NowMs()}, modifiers, buttons});
}

// A failed query leaves the last known mode in place, so the next successful one is compared with
// it.
void CheckDesktopMode(WindowHandle window) {
  DisplayMode now;
  if (!Backend().DesktopMode(layer::LiveWindowDisplay(), &now)) return;
  if (g_have_desktop && !(now == g_desktop)) {
    Push(window, WM_DISPLAYCHANGE, static_cast<uintptr_t>(now.bits_per_pixel), MakePointParam(now.width, now.height),
         g_modifiers, g_buttons);
  }
  g_desktop = now;
  g_have_desktop = true;
}

// Called only when g_input has run empty. The order of the pushes in a case is the order in which
// the program sees the messages.
void Convert(const BackendEvent& e) {
  using T = BackendEvent::Type;
  // Quit belongs to no window, so it is handled before the test for a live one. Other events are
  // dropped when there is no window.
  if (e.type == T::kQuit) {
    Push(WindowHandle::kNone, WM_QUIT, 0, 0, g_modifiers, g_buttons);
    return;
  }
  WindowHandle w = layer::LiveWindow();
  if (w == WindowHandle::kNone) return;
  const uint16_t mods = e.modifiers;
  switch (e.type) {
    case T::kKeyDown:
    case T::kKeyUp: {
      KeyMessage k;
      if (MakeKeyMessage(e.scancode, e.keycode, e.type == T::kKeyDown, e.repeat, mods, &k)) {
        const bool down = e.type == T::kKeyDown;
        // The key table changes here, at conversion, while g_modifiers waits until the message is
        // taken. A left or right modifier is recorded under its own code as well as the general
        // one.
        KeyState::Set(static_cast<int>(k.wParam), down);
        if (int sided = SidedModifierVk(e.scancode)) KeyState::Set(sided, down);
        Push(w, k.message, k.wParam, k.lParam, mods, g_buttons);
      }
      break;
    }
    case T::kText:
      // A double-byte character becomes two WM_CHAR messages, lead byte first. The cast to
      // unsigned char keeps bytes from 0x80 up from being sign-extended.
      for (char c : TextToCp932(e.text)) {
        Push(w, WM_CHAR, static_cast<unsigned char>(c), 1, g_modifiers, g_buttons);
      }
      break;
    case T::kMouseMotion: {
      g_touch_pointer = false;
      g_cursor_moved = false;
      Point c = layer::WindowPixelToClient(e.x, e.y);
      Push(w, WM_MOUSEMOVE, MouseKeyFlags(e.buttons, mods), MakePointParam(c.x, c.y), mods, e.buttons);
      break;
    }
    case T::kMouseDown:
    case T::kMouseUp: {
      g_touch_pointer = false;
      g_cursor_moved = false;
      bool down = e.type == T::kMouseDown;
      // Forces the changed button into or out of the mask, so a press shows its own button as held
      // and a release does not, whatever the event carried.
      uint32_t buttons = down ? (e.buttons | ButtonBit(e.button)) : (e.buttons & ~ButtonBit(e.button));
      uint32_t message = e.button == kButtonLeft    ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                         : e.button == kButtonRight ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                                                    : (down ? WM_MBUTTONDOWN : WM_MBUTTONUP);
      if (down && e.button >= kButtonLeft && e.button <= kButtonRight) g_pressed_since[e.button] = true;
      Point c = layer::WindowPixelToClient(e.x, e.y);
      Push(w, message, MouseKeyFlags(buttons, mods), MakePointParam(c.x, c.y), mods, buttons);
      break;
    }
    case T::kMouseWheel: {
      g_touch_pointer = false;
      g_cursor_moved = false;
      // Wheel messages carry screen coordinates, unlike the other mouse messages, which carry
      // client ones.
      Point s = layer::ClientToScreenPoint(layer::WindowPixelToClient(e.x, e.y));
      uintptr_t mk = MouseKeyFlags(e.buttons, mods);
      if (e.wheel_y != 0) Push(w, WM_MOUSEWHEEL, WheelParam(e.wheel_y, mk), MakePointParam(s.x, s.y), mods, e.buttons);
      if (e.wheel_x != 0) Push(w, WM_MOUSEHWHEEL, WheelParam(e.wheel_x, mk), MakePointParam(s.x, s.y), mods, e.buttons);
      break;
    }
    case T::kFingerDown:
    case T::kFingerMove:
    case T::kFingerUp: {
      const Point c = layer::WindowPixelToClient(e.x, e.y);
      const Point origin = layer::ClientToScreenPoint(Point{0, 0});
      // The origin is renewed with every finger event because the window may have moved since the
      // last one.
      g_touch.SetScreenOrigin(origin.x, origin.y);
      FingerEvent f;
      f.kind = e.type == T::kFingerDown ? FingerEvent::Kind::kDown
               : e.type == T::kFingerUp ? FingerEvent::Kind::kUp
                                        : FingerEvent::Kind::kMove;
      f.finger = e.finger;
      f.x = static_cast<float>(c.x);
      f.y = static_cast<float>(c.y);
      f.time = Clock::NowMs();
      // No message is pushed here; TakeMessage fetches what the translator makes of the finger.
      g_touch.Feed(f);
      g_touch_pointer = true;
      g_cursor_moved = false;
      break;
    }
    case T::kMinimized:
      // Repeated events while already minimized give no second WM_SIZE.
      if (!g_minimized) {
        g_minimized = true;
        Push(w, WM_SIZE, SIZE_MINIMIZED, 0, g_modifiers, g_buttons);
      }
      break;
    case T::kRestored: {
      InvalidatePresentedFrame();
      if (!g_minimized) break;
      // The window procedure runs right here and may refuse by answering 0. The window is then
      // minimized again and g_minimized stays true. The procedure may also have destroyed the
      // window, hence the IsWindow test.
      if (SendMessage(w, WM_QUERYOPEN, 0, 0) == 0) {
        if (IsWindow(w)) Backend().Minimize();
        break;
      }
      g_minimized = false;
      Rect client{0, 0, 0, 0};
      GetClientRect(w, &client);
      Push(w, WM_SIZE, SIZE_RESTORED, MakePointParam(client.Width(), client.Height()), g_modifiers, g_buttons);
      break;
    }
    case T::kFocusGained:
    case T::kFocusLost: {
      bool active = e.type == T::kFocusGained;
      // Key releases may go to another window once focus is lost, so keys still held would
      // otherwise stay down.
      if (!active) KeyState::ReleaseAll();
      // WM_ACTIVATE carries the minimized state in the high word of wParam, with the activation
      // code in the low word.
      uintptr_t minimized = g_minimized ? (1u << 16) : 0;
      Push(w, WM_NCACTIVATE, active ? 1 : 0, 0, g_modifiers, g_buttons);
      Push(w, WM_ACTIVATE, (active ? WA_ACTIVE : WA_INACTIVE) | minimized, 0, g_modifiers, g_buttons);
      Push(w, WM_ACTIVATEAPP, active ? 1 : 0, 0, g_modifiers, g_buttons);
      Push(w, active ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0, g_modifiers, g_buttons);
      CheckDesktopMode(w);
      break;
    }
    case T::kExposed:
      // The window shows its picture again, changed or not.
      InvalidatePresentedFrame();
      g_paint = true;
      break;
    case T::kClose:
      // Closing starts as a system command. DefWindowProc turns it into WM_CLOSE, so the window
      // procedure can step in at either message.
      Push(w, WM_SYSCOMMAND, SC_CLOSE, 0, g_modifiers, g_buttons);
      break;
    case T::kDisplayChanged:
      InvalidatePresentedFrame();
      CheckDesktopMode(w);
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// Tries pending characters, posted messages, queued input, touch and quit requests in that order,
// and polls a single backend event only when all are empty. Each event is thus used up before the
// next is polled: a focus change gives at least four messages over as many calls. Timers and
// painting come last, once the backend has nothing more.
bool TakeMessage(PlatformMessage* out) {
  for (;;) {
    if (!g_chars.empty()) {
      *out = g_chars.front();
      g_chars.pop_front();
      return true;
    }
    if (layer::TakePostedMessage(out)) {
      // The request from another instance brings the window forward here and is still returned to
      // the program.
      if (out->message == kInstanceRaiseMessage && IsWindow(out->window)) {
        Backend().Restore();
        Backend().Raise();
      }
      return true;
    }
    if (!g_input.empty()) {
      const InputMessage& m = g_input.front();
      *out = m.message;
      // `m` refers to the front entry, so its state must be copied before the pop.
      g_modifiers = m.modifiers;
      g_buttons = m.buttons;
      g_input.pop_front();
      return true;
    }
    g_touch.Service(Clock::NowMs());
    if (g_touch.Next(out)) {
      out->window = layer::LiveWindow();
      // With no window to receive it the touch message is dropped and the search goes on.
      if (out->window == WindowHandle::kNone) continue;
      // Touch-made presses hold the left button in the key state.
      if (out->extra_info == kTouchMadeExtraInfo && out->message == WM_LBUTTONDOWN) KeyState::Set(VK_LBUTTON, true);
      if (out->extra_info == kTouchMadeExtraInfo && out->message == WM_LBUTTONUP) KeyState::Set(VK_LBUTTON, false);
      return true;
    }
    // The request becomes a WM_QUIT in g_input, which the next pass takes like other input.
    if (TakeQuitRequest()) {
      Push(WindowHandle::kNone, WM_QUIT, 0, 0, g_modifiers, g_buttons);
      continue;
    }
    BackendEvent e;
    if (!Backend().PollEvent(&e)) break;
    Convert(e);
  }
  // Window timers after posted and input messages.
  if (TakeDueWindowTimer(out)) return true;
  layer::RefreshDecoration();
  WindowHandle w = layer::LiveWindow();
  // While minimized the flag stays set, so the paint is delivered after the restore.
  if (g_paint && w != WindowHandle::kNone && !g_minimized) {
    g_paint = false;
    *out = PlatformMessage{w, WM_PAINT, 0, 0, Clock::NowMs()};
    return true;
  }
  return false;
}

}  // namespace

// Does not wait, and a message it returns has been removed from its queue.
bool PeekMessage(PlatformMessage* out) {
  if (!TakeMessage(out)) return false;
  SetMessageExtraInfo(out->extra_info);
  return true;
}

// Call it before the next PeekMessage: it reads g_modifiers, which must still belong to this key.
// As g_chars is emptied first, the character comes out next, ahead of input already waiting.
bool TranslateMessage(const PlatformMessage& message) {
  if (message.message != WM_KEYDOWN) return false;
  int ch =
      CharForKeyDown(static_cast<int>(message.wParam), (g_modifiers & kModCtrl) != 0, (g_modifiers & kModAlt) != 0);
  if (ch == 0) return false;
  g_chars.push_back(PlatformMessage{message.window, WM_CHAR, static_cast<uintptr_t>(ch), message.lParam, message.time});
  return true;
}

intptr_t DispatchMessage(const PlatformMessage& message) {
  return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

// Runs the procedure at once on the caller's stack, past every queue. A window without a live
// procedure gives 0.
intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowProc proc = layer::LiveWindowProc(window);
  return proc ? proc(window, message, wParam, lParam) : 0;
}

intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system and must be masked off
      // before comparing.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // A WM_CLOSE passed on to DefWindowProc falls to the default case and does nothing, so
          // destroying the window is left to the window procedure.
          SendMessage(window, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(window, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(window, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == static_cast<uintptr_t>(VK_F4) && (static_cast<uint32_t>(lParam) & kKeyAltDown)) {
        // Posted, not sent, so the close arrives through a later PeekMessage, after the key
        // message has been handled.
        PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_QUERYOPEN:
      return 1;
    default:
      return 0;
  }
}

bool UpdateWindow(WindowHandle window) {
  if (!IsWindow(window)) return false;
  if (g_paint) {
    // Cleared before the call, so a repaint requested by the procedure while it paints is kept for
    // later.
    g_paint = false;
    SendMessage(window, WM_PAINT, 0, 0);
  }
  return true;
}

int16_t GetKeyState(int vk) {
  bool down = false;
  switch (vk) {
    case VK_SHIFT:
      down = g_modifiers & kModShift;
      break;
    case VK_CONTROL:
      down = g_modifiers & kModCtrl;
      break;
    case VK_MENU:
      down = g_modifiers & kModAlt;
      break;
    case VK_LBUTTON:
      down = g_buttons & ButtonBit(kButtonLeft);
      break;
    case VK_RBUTTON:
      down = g_buttons & ButtonBit(kButtonRight);
      break;
    case VK_MBUTTON:
      down = g_buttons & ButtonBit(kButtonMiddle);
      break;
    default:
      break;
  }
  // The key table supplies ordinary keys and touch-made presses. Only the high bit is ever
  // returned, with no toggle state.
  if (KeyState::IsHeld(vk)) down = true;
  return down ? static_cast<int16_t>(0x8000) : 0;
}

int16_t GetAsyncKeyState(int vk) {
  int button = vk == VK_LBUTTON ? kButtonLeft : vk == VK_RBUTTON ? kButtonRight : vk == VK_MBUTTON ? kButtonMiddle : 0;
  if (button == 0) {
    // The modifiers as of the last message, plus the key table.
    const int16_t table = KeyState::QueryAsync(vk);
    return static_cast<int16_t>(table | GetKeyState(vk));
  }
  int x = 0, y = 0;
  // Asks the backend for the buttons as they are now, ahead of events still waiting.
  bool down = (Backend().GlobalMouseState(&x, &y) & ButtonBit(button)) != 0;
  // Reading clears the mark. A click pressed and released between two calls, once converted, gives
  // the low bit once, although the button is up by now.
  bool pressed = g_pressed_since[button];
  g_pressed_since[button] = false;
  // Touch-promoted presses live in the key table.
  const int16_t table = KeyState::QueryAsync(vk);
  return static_cast<int16_t>((down ? 0x8000 : 0) | (pressed ? 1 : 0) | table);
}

namespace layer {

void RequestPaint() { g_paint = true; }

// Drops everything queued earlier, a waiting WM_QUIT included, and reads the desktop mode as the
// baseline for WM_DISPLAYCHANGE.
void OnWindowCreated(WindowHandle) {
  g_chars.clear();
  g_input.clear();
  g_paint = false;
  g_minimized = Backend().IsMinimized();
  g_have_desktop = Backend().DesktopMode(LiveWindowDisplay(), &g_desktop);
}

// False when the last pointer event came from the mouse or the translator has no primary point;
// *client is then unchanged. Floor, unlike a plain cast, takes -0.5 to -1, so a point just outside
// the left edge stays outside.
bool TouchCursor(Point* client) {
  float x = 0, y = 0;
  if (!g_touch_pointer || !g_touch.PrimaryPoint(&x, &y)) return false;
  *client = Point{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
  return true;
}

void NoteCursorMoved(Point client) {
  g_cursor_moved = true;
  g_moved_cursor = client;
}

bool MovedCursor(Point* client) {
  if (!g_cursor_moved) return false;
  *client = g_moved_cursor;
  return true;
}

void OnWindowDestroyed() {
  g_chars.clear();
  g_touch.Reset();
  g_touch_pointer = false;
  g_cursor_moved = false;
  // Messages for the window go, but those without one stay, so a pending WM_QUIT still reaches the
  // loop.
  std::erase_if(g_input, [](const InputMessage& m) { return m.message.window != WindowHandle::kNone; });
  g_paint = false;
  g_minimized = false;
}

// Goes further than OnWindowDestroyed: it also drops a pending WM_QUIT and forgets the modifiers,
// the buttons, the press marks and the desktop baseline.
void ResetPump() {
  g_chars.clear();
  g_touch.Reset();
  g_touch_pointer = false;
  g_cursor_moved = false;
  g_input.clear();
  g_paint = false;
  g_minimized = false;
  g_have_desktop = false;
  g_modifiers = 0;
  g_buttons = 0;
  for (bool& p : g_pressed_since) p = false;
}

}  // namespace layer
}  // namespace platform
