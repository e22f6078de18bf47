// A scripted display backend for headless tests: monitors with their
// desktop modes and mode lists, decoration sizes, mode changes that fail on
// request, a mouse, and injected events. It installs itself for its life and
// records what the window layer asked of it.
//
//   platform::FakeDisplay display;                 // one 1920x1080 monitor
//   display.SetMonitors({{{0, 0, 1920, 1080}, {1920, 1080, 32, 60}, {}},
//                        {{1920, 0, 3200, 1024}, {1280, 1024, 32, 60}, {}}});
//   display.InjectKey(kUsageA, platform::kModShift, true);
//   ... PeekMessage ...
//   EXPECT_TRUE(display.Called("fullscreen 1"));
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display_backend.h"

namespace platform {

struct FakeMonitor {
  Rect bounds;
  DisplayMode desktop;
  std::vector<DisplayMode> modes;  // what the display system lists, any order
};

class FakeDisplay final : public DisplayBackend {
 public:
  FakeDisplay();  // one 1920x1080 monitor, 32 bpp, 60 Hz; installs itself
  ~FakeDisplay() override;
  FakeDisplay(const FakeDisplay&) = delete;
  FakeDisplay& operator=(const FakeDisplay&) = delete;

  // --- script ---
  void SetMonitors(std::vector<FakeMonitor> monitors);
  // Changes a desktop mode (as the user would in the system settings).
  void SetDesktopMode(int display, const DisplayMode& mode);
  // Decoration reported once the window is framed; until set, none is.
  void SetBorders(const BorderSizes& borders);
  void FailInit(bool fail);
  void FailWindowCreation(bool fail);
  // The next `count` mode changes are refused by the display system.
  void FailModeChanges(int count);
  void SetMouse(int x, int y, uint32_t buttons);
  // The window's own pointer, in window pixels, as its pointer events left
  // it (WindowMouseState); SetWindowMouseOutside: the pointer is not over
  // it.
  void SetWindowMouse(int x, int y);
  void SetWindowMouseOutside();

  void Inject(const BackendEvent& event);
  void InjectKey(uint16_t usage, uint16_t modifiers, bool down, bool repeat = false);
  // A key as a layout reports it: keycode is BackendEvent::keycode.
  void InjectLayoutKey(uint16_t usage, uint32_t keycode, uint16_t modifiers, bool down);
  void InjectText(const std::string& utf8);
  void InjectMotion(int x, int y, uint32_t buttons = 0, uint16_t modifiers = 0);
  void InjectButton(int button, bool down, int x, int y, uint32_t buttons_before = 0);
  void InjectWheel(int x, int y, int wheel_x, int wheel_y);
  // A finger of a touch screen at window pixel (x, y).
  void InjectFinger(BackendEvent::Type type, int64_t finger, int x, int y);
  void InjectWindowEvent(BackendEvent::Type type);
  std::size_t PendingEvents() const;

  // --- observation ---
  // Every call that changed something, e.g. "create", "fullscreen 1",
  // "fullscreen -1", "bordered 1", "ontop 1", "bounds 100 60 1280 720",
  // "show", "hide", "minimize", "restore", "raise", "focus", "capture 1",
  // "cursor 129", "showcursor 0", "modes 1", "change 1 1280x720",
  // "change 1 1280x720 refused", "textinput 1", "textinput 0",
  // "textrect 10 20 30 40".
  std::vector<std::string> calls() const;
  bool Called(const std::string& call) const;
  int CountCalls(const std::string& prefix) const;
  void ClearCalls();

  bool has_window() const;
  const BackendWindowDesc& created() const { return created_; }
  int fullscreen_display() const;
  bool bordered() const;
  bool always_on_top() const;
  Rect client_bounds() const;
  bool minimized() const;
  bool visible() const;
  bool mouse_captured() const;
  int cursor_id() const;
  bool cursor_visible() const;
  bool text_input_active() const;

  // --- DisplayBackend ---
  bool Init() override;
  int DisplayCount() override;
  bool DisplayBounds(int display, Rect* out) override;
  bool DesktopMode(int display, DisplayMode* out) override;
  std::vector<DisplayMode> Modes(int display) override;
  bool AcceptModeChange(int display, const DisplayMode& mode) override;
  bool CreateWindow(const BackendWindowDesc& desc) override;
  void DestroyWindow() override;
  void SetFullscreen(int display) override;
  void SetBordered(bool bordered) override;
  void SetAlwaysOnTop(bool on_top) override;
  void SetClientBounds(int x, int y, int width, int height) override;
  bool ClientBounds(Rect* out) override;
  bool WindowWidths(int* pixels, int* units) override;
  // What WindowWidths answers while a window exists; 0 makes it fail.
  void SetWindowWidths(int pixels, int units) {
    width_pixels_ = pixels;
    width_units_ = units;
  }
  bool Borders(BorderSizes* out) override;
  void Show() override;
  void Hide() override;
  void Minimize() override;
  void Restore() override;
  void Raise() override;
  void Focus() override;
  bool IsMinimized() override;
  bool IsVisible() override;
  void* NativeWindow() override { return nullptr; }
  bool PollEvent(BackendEvent* out) override;
  void CaptureMouse(bool on) override;
  uint32_t GlobalMouseState(int* x, int* y) override;
  bool WindowMouseState(int* x, int* y) override;
  bool WarpMouseGlobal(int x, int y) override;
  void SetCursorImage(int id) override;
  void ShowCursor(bool visible) override;
  void SetTextInput(bool on) override;
  bool IsTextInputActive() override;
  void SetTextInputRect(int x, int y, int w, int h) override;

 private:
  void Record(std::string call);
  void Queue(BackendEvent event);

  mutable std::mutex mutex_;
  std::vector<FakeMonitor> monitors_;
  bool have_borders_ = false;
  BorderSizes borders_;
  bool fail_init_ = false;
  bool fail_create_ = false;
  int fail_mode_changes_ = 0;
  int mouse_x_ = 0;
  int mouse_y_ = 0;
  uint32_t mouse_buttons_ = 0;
  bool window_mouse_ = false;
  int window_mouse_x_ = 0;
  int window_mouse_y_ = 0;
  std::deque<BackendEvent> events_;
  std::vector<std::string> calls_;

  bool window_ = false;
  BackendWindowDesc created_;
  int fullscreen_display_ = -1;
  bool bordered_ = true;
  bool on_top_ = false;
  Rect client_{0, 0, 0, 0};
  Rect windowed_client_{0, 0, 0, 0};
  bool minimized_ = false;
  bool visible_ = false;
  bool captured_ = false;
  int cursor_id_ = 0;
  bool cursor_visible_ = true;
  bool text_input_ = false;
  int width_pixels_ = 0;
  int width_units_ = 0;
};

}  // namespace platform
