/*
 * Stands in for the real display backend in tests, with no window system behind it. A test sets up
 * monitors, failures and pointer state and injects events; the code under test then reaches the
 * same object through the DisplayBackend calls, which change the remembered window state, log many
 * requests as short texts and hand the events out in order. The test finally checks the log and
 * the state through the getters. One mutex_ guards all this and is not recursive, so a method that
 * holds it must use Record and Queue and not another locking method.
 */
#include "platform/testing/fake_display.h"

#include <algorithm>

namespace platform {
namespace {

std::string ModeText(const DisplayMode& m) { return std::to_string(m.width) + "x" + std::to_string(m.height); }

}  // namespace

// Starts with one 1920x1080 monitor whose mode list is empty, so Modes returns nothing until
// SetMonitors fills it. Registering comes last, when the monitor is in place.
FakeDisplay::FakeDisplay() {
  monitors_.push_back(FakeMonitor{Rect{0, 0, 1920, 1080}, DisplayMode{1920, 1080, 32, 60}, {}});
  SetDisplayBackendForTesting(this);
}

FakeDisplay::~FakeDisplay() { SetDisplayBackendForTesting(nullptr); }

// An open window keeps its client rectangle and full-screen number until CreateWindow,
// SetFullscreen or SetClientBounds sets them anew.
void FakeDisplay::SetMonitors(std::vector<FakeMonitor> monitors) {
  std::lock_guard<std::mutex> lock(mutex_);
  monitors_ = std::move(monitors);
}

void FakeDisplay::SetDesktopMode(int display, const DisplayMode& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (display < 0 || display >= static_cast<int>(monitors_.size())) return;
  FakeMonitor& m = monitors_[static_cast<std::size_t>(display)];
  m.desktop = mode;
  // The top left corner stays: a monitor at left 1920 given 1280x1024 ends at right 3200.
  m.bounds.right = m.bounds.left + mode.width;
  m.bounds.bottom = m.bounds.top + mode.height;
}

void FakeDisplay::SetBorders(const BorderSizes& borders) {
  std::lock_guard<std::mutex> lock(mutex_);
  borders_ = borders;
  have_borders_ = true;
}

// DisplayCount also answers 0 while this is on, though the monitors stay in the list.
void FakeDisplay::FailInit(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_init_ = fail;
}

void FakeDisplay::FailWindowCreation(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_create_ = fail;
}

// Sets how many of the next changes are refused: after 2, two AcceptModeChange calls fail and the
// third succeeds. A new count replaces what is left.
void FakeDisplay::FailModeChanges(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_mode_changes_ = count;
}

// This is the desktop-wide pointer that GlobalMouseState reports. It is kept apart from the window
// pointer, and no motion event is queued.
void FakeDisplay::SetMouse(int x, int y, uint32_t buttons) {
  std::lock_guard<std::mutex> lock(mutex_);
  mouse_x_ = x;
  mouse_y_ = y;
  mouse_buttons_ = buttons;
}

void FakeDisplay::SetWindowMouse(int x, int y) {
  std::lock_guard<std::mutex> lock(mutex_);
  window_mouse_ = true;
  window_mouse_x_ = x;
  window_mouse_y_ = y;
}

void FakeDisplay::SetWindowMouseOutside() {
  std::lock_guard<std::mutex> lock(mutex_);
  window_mouse_ = false;
}

// The other Inject methods fill an event and end here. They hold no lock themselves, since this
// takes it.
void FakeDisplay::Inject(const BackendEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(event);
}

void FakeDisplay::InjectKey(uint16_t usage, uint16_t modifiers, bool down, bool repeat) {
  BackendEvent e;
  e.type = down ? BackendEvent::Type::kKeyDown : BackendEvent::Type::kKeyUp;
  e.scancode = usage;
  e.modifiers = modifiers;
  e.repeat = repeat;
  Inject(e);
}

void FakeDisplay::InjectLayoutKey(uint16_t usage, uint32_t keycode, uint16_t modifiers, bool down) {
  BackendEvent e;
  e.type = down ? BackendEvent::Type::kKeyDown : BackendEvent::Type::kKeyUp;
  e.scancode = usage;
  e.keycode = keycode;
  e.modifiers = modifiers;
  Inject(e);
}

void FakeDisplay::InjectFinger(BackendEvent::Type type, int64_t finger, int x, int y) {
  BackendEvent e;
  e.type = type;
  e.finger = finger;
  e.x = x;
  e.y = y;
  Inject(e);
}

void FakeDisplay::InjectText(const std::string& utf8) {
  BackendEvent e;
  e.type = BackendEvent::Type::kText;
  e.text = utf8;
  Inject(e);
}

void FakeDisplay::InjectMotion(int x, int y, uint32_t buttons, uint16_t modifiers) {
  BackendEvent e;
  e.type = BackendEvent::Type::kMouseMotion;
  e.x = x;
  e.y = y;
  e.buttons = buttons;
  e.modifiers = modifiers;
  Inject(e);
}

// The button mask is taken as given and not worked out from button and down, so the caller passes
// the buttons held before this change.
void FakeDisplay::InjectButton(int button, bool down, int x, int y, uint32_t buttons_before) {
  BackendEvent e;
  e.type = down ? BackendEvent::Type::kMouseDown : BackendEvent::Type::kMouseUp;
  e.button = button;
  e.x = x;
  e.y = y;
  e.buttons = buttons_before;
  Inject(e);
}

void FakeDisplay::InjectWheel(int x, int y, int wheel_x, int wheel_y) {
  BackendEvent e;
  e.type = BackendEvent::Type::kMouseWheel;
  e.x = x;
  e.y = y;
  e.wheel_x = wheel_x;
  e.wheel_y = wheel_y;
  Inject(e);
}

void FakeDisplay::InjectWindowEvent(BackendEvent::Type type) {
  BackendEvent e;
  e.type = type;
  Inject(e);
}

std::size_t FakeDisplay::PendingEvents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_.size();
}

std::vector<std::string> FakeDisplay::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// Needs the whole text: "change 0 640x480" does not match the refused form, which has " refused"
// after it.
bool FakeDisplay::Called(const std::string& call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
}

// Matches the start of the text, so "change 0" counts accepted and refused changes alike, and
// "fullscreen 1" would also count "fullscreen 10".
int FakeDisplay::CountCalls(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

void FakeDisplay::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

bool FakeDisplay::has_window() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_;
}

int FakeDisplay::fullscreen_display() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fullscreen_display_;
}

bool FakeDisplay::bordered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bordered_;
}

bool FakeDisplay::always_on_top() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return on_top_;
}

// Still holds the last rectangle after DestroyWindow, where ClientBounds answers false.
Rect FakeDisplay::client_bounds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return client_;
}

bool FakeDisplay::minimized() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return minimized_;
}

bool FakeDisplay::visible() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return visible_;
}

bool FakeDisplay::mouse_captured() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return captured_;
}

int FakeDisplay::cursor_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cursor_id_;
}

bool FakeDisplay::text_input_active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_input_;
}

bool FakeDisplay::cursor_visible() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cursor_visible_;
}

// --- DisplayBackend ---

void FakeDisplay::Record(std::string call) { calls_.push_back(std::move(call)); }

// For callers that already hold mutex_; Inject would lock it a second time.
void FakeDisplay::Queue(BackendEvent event) { events_.push_back(std::move(event)); }

bool FakeDisplay::Init() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !fail_init_;
}

int FakeDisplay::DisplayCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fail_init_ ? 0 : static_cast<int>(monitors_.size());
}

bool FakeDisplay::DisplayBounds(int display, Rect* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (display < 0 || display >= static_cast<int>(monitors_.size())) return false;
  *out = monitors_[static_cast<std::size_t>(display)].bounds;
  return true;
}

bool FakeDisplay::DesktopMode(int display, DisplayMode* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (display < 0 || display >= static_cast<int>(monitors_.size())) return false;
  *out = monitors_[static_cast<std::size_t>(display)].desktop;
  return true;
}

std::vector<DisplayMode> FakeDisplay::Modes(int display) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Logged before the range check, so a question about a missing display shows up too.
  Record("modes " + std::to_string(display));
  if (display < 0 || display >= static_cast<int>(monitors_.size())) return {};
  std::vector<DisplayMode> modes = monitors_[static_cast<std::size_t>(display)].modes;
  // Largest width first, then largest height. The sort is stable, so equal sizes keep their given
  // order: 800x600 at 60, 1024x768, 800x600 at 75 comes out as 1024x768, 800x600 at 60, 800x600 at
  // 75.
  std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
    return a.width != b.width ? a.width > b.width : a.height > b.height;
  });
  return modes;
}

// Only logs and answers: the monitor's desktop mode and bounds stay, and display is not checked
// against the list.
bool FakeDisplay::AcceptModeChange(int display, const DisplayMode& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string call = "change " + std::to_string(display) + " " + ModeText(mode);
  if (fail_mode_changes_ > 0) {
    --fail_mode_changes_;
    Record(call + " refused");
    return false;
  }
  Record(call);
  return true;
}

bool FakeDisplay::CreateWindow(const BackendWindowDesc& desc) {
  std::lock_guard<std::mutex> lock(mutex_);
  // One window at a time; a second create fails until DestroyWindow.
  if (fail_create_ || window_) {
    Record("create refused");
    return false;
  }
  Record("create");
  window_ = true;
  // As SDL does, the window starts with text input on.
  text_input_ = true;
  created_ = desc;
  bordered_ = desc.bordered;
  on_top_ = desc.always_on_top;
  visible_ = desc.visible;
  minimized_ = false;
  // Kept even when starting full screen, so that SetFullscreen has a rectangle to go back to.
  windowed_client_ = Rect{desc.x, desc.y, desc.x + desc.width, desc.y + desc.height};
  fullscreen_display_ = desc.fullscreen_display;
  if (fullscreen_display_ >= 0 && fullscreen_display_ < static_cast<int>(monitors_.size())) {
    client_ = monitors_[static_cast<std::size_t>(fullscreen_display_)].bounds;
  } else {
    fullscreen_display_ = -1;
    client_ = windowed_client_;
  }
  return true;
}

// Text input, the client rectangle and pending events are left as they are; the next CreateWindow
// sets the first two anew.
void FakeDisplay::DestroyWindow() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) return;
  Record("destroy");
  window_ = false;
  visible_ = false;
  minimized_ = false;
  captured_ = false;
}

// Any number without a monitor, such as -1, leaves full screen and brings back the windowed
// rectangle.
void FakeDisplay::SetFullscreen(int display) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) return;
  Record("fullscreen " + std::to_string(display));
  if (display >= 0 && display < static_cast<int>(monitors_.size())) {
    fullscreen_display_ = display;
    client_ = monitors_[static_cast<std::size_t>(display)].bounds;
  } else {
    fullscreen_display_ = -1;
    client_ = windowed_client_;
  }
}

void FakeDisplay::SetBordered(bool bordered) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) return;
  Record(std::string("bordered ") + (bordered ? "1" : "0"));
  bordered_ = bordered;
}

void FakeDisplay::SetAlwaysOnTop(bool on_top) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) return;
  Record(std::string("ontop ") + (on_top ? "1" : "0"));
  on_top_ = on_top;
}

void FakeDisplay::SetClientBounds(int x, int y, int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) return;
  Record("bounds " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
         std::to_string(height));
  windowed_client_ = Rect{x, y, x + width, y + height};
  // In full screen the new rectangle is only remembered: SetClientBounds(10, 20, 640, 480) stores
  // 10, 20, 650, 500, and it takes effect when SetFullscreen(-1) is called.
  if (fullscreen_display_ < 0) client_ = windowed_client_;
}

bool FakeDisplay::ClientBounds(Rect* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) return false;
  *out = client_;
  return true;
}

bool FakeDisplay::WindowWidths(int* pixels, int* units) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both widths must be above zero, so a caller can divide by either.
  if (!window_ || width_pixels_ <= 0 || width_units_ <= 0) return false;
  *pixels = width_pixels_;
  *units = width_units_;
  return true;
}

bool FakeDisplay::Borders(BorderSizes* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A window in full screen or without a frame has no borders to report, even when sizes were set.
  if (!window_ || !have_borders_ || !bordered_ || fullscreen_display_ >= 0) return false;
  *out = borders_;
  return true;
}

void FakeDisplay::Show() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A repeated show is not logged, so the log counts real changes; Minimize and Restore log each
  // request on an existing window.
  if (!window_ || visible_) return;
  Record("show");
  visible_ = true;
}

void FakeDisplay::Hide() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_ || !visible_) return;
  Record("hide");
  visible_ = false;
}

void FakeDisplay::Minimize() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) return;
  Record("minimize");
  // The event is queued only on a real change, so two calls in a row give one kMinimized.
  if (!minimized_) {
    minimized_ = true;
    BackendEvent e;
    e.type = BackendEvent::Type::kMinimized;
    Queue(e);
  }
}

void FakeDisplay::Restore() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_) return;
  Record("restore");
  if (minimized_) {
    minimized_ = false;
    BackendEvent e;
    e.type = BackendEvent::Type::kRestored;
    Queue(e);
  }
}

// Leaves a trace in the log only; stacking, visibility and the minimized state stay.
void FakeDisplay::Raise() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (window_) Record("raise");
}

void FakeDisplay::Focus() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (window_) Record("focus");
}

bool FakeDisplay::IsMinimized() {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_ && minimized_;
}

bool FakeDisplay::IsVisible() {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_ && visible_;
}

bool FakeDisplay::PollEvent(BackendEvent* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_.empty()) return false;
  *out = std::move(events_.front());
  events_.pop_front();
  // An injected kMinimized or kRestored takes effect when it is read, not when it is injected.
  if (out->type == BackendEvent::Type::kMinimized) minimized_ = true;
  if (out->type == BackendEvent::Type::kRestored) minimized_ = false;
  return true;
}

void FakeDisplay::CaptureMouse(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record(std::string("capture ") + (on ? "1" : "0"));
  captured_ = on;
}

// Moves the desktop-wide pointer only: no log entry, no motion event, and the window pointer
// stays.
bool FakeDisplay::WarpMouseGlobal(int x, int y) {
  std::lock_guard<std::mutex> lock(mutex_);
  mouse_x_ = x;
  mouse_y_ = y;
  return true;
}

uint32_t FakeDisplay::GlobalMouseState(int* x, int* y) {
  std::lock_guard<std::mutex> lock(mutex_);
  *x = mouse_x_;
  *y = mouse_y_;
  return mouse_buttons_;
}

bool FakeDisplay::WindowMouseState(int* x, int* y) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!window_ || !window_mouse_) return false;
  *x = window_mouse_x_;
  *y = window_mouse_y_;
  return true;
}

void FakeDisplay::SetCursorImage(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record("cursor " + std::to_string(id));
  cursor_id_ = id;
}

void FakeDisplay::ShowCursor(bool visible) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record(std::string("showcursor ") + (visible ? "1" : "0"));
  cursor_visible_ = visible;
}

void FakeDisplay::SetTextInput(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record(std::string("textinput ") + (on ? "1" : "0"));
  text_input_ = on;
}

bool FakeDisplay::IsTextInputActive() {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_input_;
}

// The rectangle is kept nowhere but in the log, in the order x, y, w, h.
void FakeDisplay::SetTextInputRect(int x, int y, int w, int h) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record("textrect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h));
}

}  // namespace platform
