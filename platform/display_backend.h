// What the window layer needs from the display system underneath it: the
// displays, one window, raw input events, the mouse and the cursor. The
// program runs on the SDL backend; tests install a scripted one
// (platform/testing/fake_display.h) through SetDisplayBackendForTesting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace platform {

struct BorderSizes {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// Modifier bits of a raw event.
inline constexpr uint16_t kModShift = 0x1;
inline constexpr uint16_t kModCtrl = 0x2;
inline constexpr uint16_t kModAlt = 0x4;
inline constexpr uint16_t kModGui = 0x8;

// Mouse buttons of a raw event and bits of a button mask.
inline constexpr int kButtonLeft = 1;
inline constexpr int kButtonMiddle = 2;
inline constexpr int kButtonRight = 3;
constexpr uint32_t ButtonBit(int button) { return 1u << (button - 1); }

// One input or window event in the backend's terms. Keys carry USB HID
// usage ids (the keyboard's physical position) and the layout's key code;
// positions are window pixels.
struct BackendEvent {
  enum class Type : uint8_t {
    kNone,
    kKeyDown,
    kKeyUp,
    kText,         // text: UTF-8
    kMouseMotion,  // x, y; buttons held
    kMouseDown,    // x, y, button
    kMouseUp,
    kMouseWheel,  // x, y of the cursor; wheel_x, wheel_y in notches
    kFingerDown,  // finger, x, y: a finger of a touch screen
    kFingerMove,
    kFingerUp,
    kMinimized,
    kRestored,
    kFocusGained,
    kFocusLost,
    kExposed,
    kClose,           // the window manager's close request
    kDisplayChanged,  // a display was added, removed or changed
    kQuit,            // SIGINT / SIGTERM
  };
  Type type = Type::kNone;
  uint16_t scancode = 0;
  // The key's meaning on the current layout: the lowercase character it
  // types for character keys ('a'..'z' for letters), 0 when unknown.
  uint32_t keycode = 0;
  uint16_t modifiers = 0;  // kMod* held after the event
  bool repeat = false;
  std::string text;
  int x = 0;
  int y = 0;
  int button = 0;
  uint32_t buttons = 0;  // ButtonBit() of every button held
  int wheel_x = 0;
  int wheel_y = 0;
  int64_t finger = 0;  // the device's finger id
};

// What the layer asks for when it creates the window.
struct BackendWindowDesc {
  std::string title_utf8;
  std::string class_name;
  // Client rectangle in screen pixels (windowed).
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int fullscreen_display = -1;  // >= 0: cover that display
  bool bordered = true;
  bool always_on_top = false;
  bool visible = true;
  // 32x32 icon, 0xAARRGGBB.
  std::vector<uint32_t> icon_argb;
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;

  // Starts the display system; false when there is none.
  virtual bool Init() = 0;

  virtual int DisplayCount() = 0;
  virtual bool DisplayBounds(int display, Rect* out) = 0;
  virtual bool DesktopMode(int display, DisplayMode* out) = 0;
  // The modes the display system lists for a display, largest first.
  virtual std::vector<DisplayMode> Modes(int display) = 0;
  // Asked before an emulated mode change is made current; the real video
  // mode is never touched. False fails the change.
  virtual bool AcceptModeChange(int display, const DisplayMode& mode) = 0;

  // At most one window at a time.
  virtual bool CreateWindow(const BackendWindowDesc& desc) = 0;
  virtual void DestroyWindow() = 0;
  // display >= 0 covers that display; -1 returns to a normal window.
  virtual void SetFullscreen(int display) = 0;
  virtual void SetBordered(bool bordered) = 0;
  virtual void SetAlwaysOnTop(bool on_top) = 0;
  // Client rectangle in screen pixels (windowed).
  virtual void SetClientBounds(int x, int y, int width, int height) = 0;
  // The window's client rectangle in screen pixels as it is now.
  virtual bool ClientBounds(Rect* out) = 0;
  // The decoration around the client; false until the window is mapped.
  virtual bool Borders(BorderSizes* out) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  virtual void Raise() = 0;
  virtual void Focus() = 0;
  virtual bool IsMinimized() = 0;
  virtual bool IsVisible() = 0;
  // The native window for message boxes (an SDL_Window*), or null.
  virtual void* NativeWindow() = 0;
  // The window's width in output pixels and in the window system's units
  // (they differ on a scaled display); false without a window or when
  // either is unknown.
  virtual bool WindowWidths(int* pixels, int* units) {
    (void)pixels;
    (void)units;
    return false;
  }

  // Takes one event without waiting; false when there is none.
  virtual bool PollEvent(BackendEvent* out) = 0;

  virtual void CaptureMouse(bool on) = 0;
  // Cursor position in screen pixels; returns the ButtonBit() mask held.
  // A window system may answer from a cache that moves with some input
  // only (under X, SDL's moves with the devices' raw events, which
  // synthetic pointer moves do not make): WindowMouseState comes first.
  virtual uint32_t GlobalMouseState(int* x, int* y) = 0;
  // The pointer in window pixels as the window's own pointer events last
  // placed it, while the pointer is over the window (or a drag from it
  // goes on); false otherwise, and then GlobalMouseState answers.
  virtual bool WindowMouseState(int* x, int* y) {
    (void)x;
    (void)y;
    return false;
  }
  // Moves the cursor to screen pixels; false where it cannot be moved.
  virtual bool WarpMouseGlobal(int x, int y) {
    (void)x;
    (void)y;
    return false;
  }

  // Shows the cursor of a resource id (see platform/cursors.h); 0 = none.
  virtual void SetCursorImage(int id) = 0;
  virtual void ShowCursor(bool visible) = 0;

  // Text input (the input method's compositions and the text events):
  // started when the window is created and kept on.
  virtual void SetTextInput(bool on) = 0;
  virtual bool IsTextInputActive() = 0;
  // Where the input method shows its composition, in window pixels.
  virtual void SetTextInputRect(int x, int y, int w, int h) = 0;
};

// The backend in use: the installed test backend, else the SDL one.
DisplayBackend& ActiveDisplayBackend();
// Installs a backend for tests; nullptr returns to SDL. Install before
// creating a window and remove after destroying it.
void SetDisplayBackendForTesting(DisplayBackend* backend);

}  // namespace platform
