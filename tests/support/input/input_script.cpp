/*
 * Turns scripted steps into Win32 message codes and hands them to the global display manager
 * through Route. Moves, buttons and keys update the fake display or KeyState before routing, so a
 * handler that polls that state agrees with the message it receives. Wait moves the fake clock in
 * slices, serving window timers and running Frame after each. InputTestEnv builds the allocator,
 * window and manager that these steps rely on, publishes the manager globally, and undoes this in
 * its destructor.
 */
#include "tests/support/input/input_script.h"

#include "foundation/hvgl/system.h"
#include "platform/frame_window.h"
#include "platform/input/key_state.h"
#include "platform/input/touch_api.h"
#include "platform/input/window_timers.h"
#include "platform/message_pump.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"

namespace orvex::test {

using namespace platform;

namespace {

constexpr const char* kEnvClass = "ORVEX_INPUT_TEST";
constexpr uint32_t kEnvStyle = 0x92CA0000u;

intptr_t EnvProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// Gives the second, sided code that KeyDown and KeyUp set along with the general modifier code.
// The output is written only when the answer is true.
bool IsModifier(int vk, int* sided) {
  switch (vk) {
    case VK_SHIFT:
      *sided = 0xA0;
      return true;
    case VK_CONTROL:
      *sided = 0xA2;
      return true;
    case VK_MENU:
      *sided = 0xA4;
      return true;
    default:
      return false;
  }
}

}  // namespace

InputScript::InputScript(FakeClock* clock, FakeDisplay* display) : clock_(clock), display_(display) {}

void InputScript::Route(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const bool mouse = message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL;
  // The touch mark covers this one message: other kinds of message get 0 even while touch_ is set,
  // and the value is cleared again after routing so it cannot leak into a later one.
  SetMessageExtraInfo(mouse && touch_ ? kTouchMadeExtraInfo : 0);
  if (g_p_display_manager != nullptr) g_p_display_manager->RouteInput(message, wParam, lParam);
  SetMessageExtraInfo(0);
}

uintptr_t InputScript::MouseFlags() const {
  uintptr_t mk = 0;
  if (buttons_ & ButtonBit(kButtonLeft)) mk |= MK_LBUTTON;
  if (buttons_ & ButtonBit(kButtonRight)) mk |= MK_RBUTTON;
  if (buttons_ & ButtonBit(kButtonMiddle)) mk |= MK_MBUTTON;
  if (KeyState::IsHeld(VK_SHIFT)) mk |= MK_SHIFT;
  if (KeyState::IsHeld(VK_CONTROL)) mk |= MK_CONTROL;
  return mk;
}

intptr_t InputScript::PointParam() const {
  // Packs y into the high and x into the low 16 bits. Masking keeps negative coordinates as two's
  // complement: -1000 becomes 0xFC18, so the point (-1000, -1000) gives 0xFC18FC18.
  return static_cast<intptr_t>((static_cast<uint32_t>(y_ & 0xFFFF) << 16) | static_cast<uint32_t>(x_ & 0xFFFF));
}

InputScript& InputScript::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
  Point p{x, y};
  // The fake display takes screen coordinates, while the message below carries client coordinates.
  ClientToScreen(GetFrameWindow(), &p);
  display_->SetMouse(p.x, p.y, buttons_);
  Route(WM_MOUSEMOVE, MouseFlags(), PointParam());
  return *this;
}

// Runs before MouseFlags is evaluated, so a button-down message includes its own button bit and a
// button-up message no longer does.
void InputScript::SetButton(uint32_t bit, int vk, bool down) {
  if (down) {
    buttons_ |= bit;
  } else {
    buttons_ &= ~bit;
  }
  KeyState::Set(vk, down);
  Point p{x_, y_};
  ClientToScreen(GetFrameWindow(), &p);
  display_->SetMouse(p.x, p.y, buttons_);
}

InputScript& InputScript::LeftDown() {
  SetButton(ButtonBit(kButtonLeft), VK_LBUTTON, true);
  Route(WM_LBUTTONDOWN, MouseFlags(), PointParam());
  return *this;
}

InputScript& InputScript::LeftUp() {
  SetButton(ButtonBit(kButtonLeft), VK_LBUTTON, false);
  Route(WM_LBUTTONUP, MouseFlags(), PointParam());
  return *this;
}

InputScript& InputScript::RightDown() {
  SetButton(ButtonBit(kButtonRight), VK_RBUTTON, true);
  Route(WM_RBUTTONDOWN, MouseFlags(), PointParam());
  return *this;
}

InputScript& InputScript::RightUp() {
  SetButton(ButtonBit(kButtonRight), VK_RBUTTON, false);
  Route(WM_RBUTTONUP, MouseFlags(), PointParam());
  return *this;
}

InputScript& InputScript::MiddleDown() {
  SetButton(ButtonBit(kButtonMiddle), VK_MBUTTON, true);
  Route(WM_MBUTTONDOWN, MouseFlags(), PointParam());
  return *this;
}

InputScript& InputScript::MiddleUp() {
  SetButton(ButtonBit(kButtonMiddle), VK_MBUTTON, false);
  Route(WM_MBUTTONUP, MouseFlags(), PointParam());
  return *this;
}

InputScript& InputScript::Click(int x, int y) { return MoveTo(x, y).LeftDown().LeftUp(); }

// Leaves the button state alone, so MK_LBUTTON is in the flags only if an earlier LeftDown is
// still in force.
InputScript& InputScript::DoubleClickMessage() {
  Route(WM_LBUTTONDBLCLK, MouseFlags(), PointParam());
  return *this;
}

InputScript& InputScript::Wheel(int notches) {
  // The signed 16-bit step keeps the direction: one notch back is -120, or 0xFF88, which then goes
  // into the high word of wParam.
  const uint32_t delta = static_cast<uint16_t>(static_cast<int16_t>(notches * WHEEL_DELTA));
  Point p{x_, y_};
  ClientToScreen(GetFrameWindow(), &p);
  // Unlike the other mouse messages, WM_MOUSEWHEEL carries its point in screen coordinates.
  const intptr_t lParam =
      static_cast<intptr_t>((static_cast<uint32_t>(p.y & 0xFFFF) << 16) | static_cast<uint32_t>(p.x & 0xFFFF));
  Route(WM_MOUSEWHEEL, (uintptr_t{delta} << 16) | MouseFlags(), lParam);
  return *this;
}

InputScript& InputScript::KeyDown(int vk) {
  // Must be read before the key is set, otherwise every press would look like an auto-repeat.
  const bool repeat = KeyState::IsHeld(vk);
  KeyState::Set(vk, true);
  int sided = 0;
  if (IsModifier(vk, &sided)) KeyState::Set(sided, true);
  // Read after the state change, so pressing Alt by itself already counts as a SYS key. Ctrl held
  // together with Alt gives the plain form.
  const bool alt = KeyState::IsHeld(VK_MENU) && !KeyState::IsHeld(VK_CONTROL);
  const uint32_t message = (alt || vk == VK_F10) ? WM_SYSKEYDOWN : WM_KEYDOWN;
  Route(message, static_cast<uintptr_t>(vk), repeat ? 0x40000001 : 1);
  return *this;
}

InputScript& InputScript::KeyUp(int vk) {
  // Sampled before the release; the VK_MENU test below makes Alt's own release a SYS message even
  // with Ctrl held.
  const bool alt = KeyState::IsHeld(VK_MENU) && !KeyState::IsHeld(VK_CONTROL);
  KeyState::Set(vk, false);
  int sided = 0;
  if (IsModifier(vk, &sided)) KeyState::Set(sided, false);
  const uint32_t message = (alt || vk == VK_F10 || vk == VK_MENU) ? WM_SYSKEYUP : WM_KEYUP;
  Route(message, static_cast<uintptr_t>(vk), static_cast<intptr_t>(0xC0000001u));
  return *this;
}

InputScript& InputScript::Type(const std::string& cp932) {
  // The unsigned cast stops CP932 bytes of 0x80 and above from being sign-extended into huge
  // wParam values.
  for (char c : cp932) Route(WM_CHAR, static_cast<unsigned char>(c), 1);
  return *this;
}

InputScript& InputScript::FromTouch(bool touch) {
  touch_ = touch;
  return *this;
}

InputScript& InputScript::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Route(message, wParam, lParam);
  return *this;
}

InputScript& InputScript::Frame() {
  if (g_p_display_manager != nullptr) {
    g_p_display_manager->TickWindows();
    g_p_display_manager->RunTimers();
    // Cleared last, so the bit still holds during the ticks and timers of this pass.
    g_p_display_manager->m_input_flags &= ~kInputFlagDiscard;
  }
  return *this;
}

InputScript& InputScript::Wait(uint32_t ms, uint32_t frame_ms) {
  // A zero step would never reduce the remaining time, and the loop below would not end.
  if (frame_ms == 0) frame_ms = 1;
  uint32_t left = ms;
  while (left > 0) {
    // The last slice is cut to what is left: Wait(40, 16) advances by 16, 16 and 8 and runs three
    // frames. Wait(0) runs none.
    const uint32_t step = left < frame_ms ? left : frame_ms;
    clock_->Advance(step);
    left -= step;
    PlatformMessage m;
    while (TakeDueWindowTimer(&m)) Route(m.message, m.wParam, m.lParam);
    Frame();
  }
  return *this;
}

InputTestEnv::InputTestEnv(int width, int height) : system_block_(8u << 20), memory_(16u << 20) {
  // An already existing system is reused and system_ stays null, which tells the destructor that
  // there is nothing of its own to release.
  if (hvgl::g_hvgl_system == nullptr) system_ = hvgl::CreateSystem(system_block_.data(), system_block_.size(), nullptr);
  allocator_.Initialize(memory_.data(), static_cast<int>(memory_.size()), 4, 4, 16);
  RegisterWindowClass(kEnvClass, EnvProc, 0);
  CreateWindowEx(0, kEnvClass, "orvex input test", kEnvStyle, 100, 50, width + 16, height + 38);
  KeyState::Reset();
  ResetTouchStateForTesting();
  ResetWindowTimersForTesting();
  SetDpiForTesting(0);
  g_window_active = 1;
  manager_ = std::make_unique<COrvexDisplayManager>();
  manager_->m_screen_w = width;
  manager_->m_screen_h = height;
  manager_->m_p_allocator = &allocator_;
  g_p_display_manager = manager_.get();
  manager_->InitTouch();
  // Needs the window for the coordinate conversion and the published manager for routing, so it
  // comes last.
  script_.MoveTo(-1000, -1000);
}

InputTestEnv::~InputTestEnv() {
  // Clears the global only if it still names this manager, and does so before the manager is
  // destroyed so that no dangling pointer remains.
  if (g_p_display_manager == manager_.get()) g_p_display_manager = nullptr;
  manager_.reset();
  if (GetFrameWindow() != WindowHandle::kNone) DestroyWindow(GetFrameWindow());
  KeyState::Reset();
  ResetTouchStateForTesting();
  ResetWindowTimersForTesting();
  g_window_active = 0;
  while (system_ != nullptr && hvgl::g_hvgl_system == system_) hvgl::ReleaseResource(system_);
}

}  // namespace orvex::test
