// The display backend over SDL2.
#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "platform/display_backend.h"
#include "platform/drawn_images.h"
#include "platform/frame_window.h"
#include "platform/present/presenter.h"
#include "platform/window_layer_internal.h"

namespace platform {
namespace {

uint16_t ModifiersOf(Uint16 mod) {
  uint16_t m = 0;
  if (mod & KMOD_SHIFT) m |= kModShift;
  if (mod & KMOD_CTRL) m |= kModCtrl;
  if (mod & KMOD_ALT) m |= kModAlt;
  if (mod & KMOD_GUI) m |= kModGui;
  return m;
}

// SDL's button masks already match ButtonBit(): left 1, middle 2, right 4.
uint32_t ButtonsOf(Uint32 state) { return state & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK); }

class SdlDisplayBackend final : public DisplayBackend {
 public:
  ~SdlDisplayBackend() override = default;

  bool Init() override {
    if (ready_.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(init_mutex_);
    if (ready_.load(std::memory_order_relaxed)) return true;
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The layer makes its own mouse messages from touches.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    ready_.store(true, std::memory_order_release);
    return true;
  }

  int DisplayCount() override {
    if (!Init()) return 0;
    int n = SDL_GetNumVideoDisplays();
    return n > 0 ? n : 0;
  }

  bool DisplayBounds(int display, Rect* out) override {
    SDL_Rect r;
    if (!Init() || SDL_GetDisplayBounds(display, &r) != 0) return false;
    *out = Rect{r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
  }

  bool DesktopMode(int display, DisplayMode* out) override {
    SDL_DisplayMode m;
    if (!Init() || SDL_GetDesktopDisplayMode(display, &m) != 0) return false;
    *out = DisplayMode{m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
    return true;
  }

  std::vector<DisplayMode> Modes(int display) override {
    std::vector<DisplayMode> modes;
    if (!Init()) return modes;
    int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(display, i, &m) == 0) {
        modes.push_back(DisplayMode{m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
      }
    }
    return modes;
  }

  bool AcceptModeChange(int, const DisplayMode&) override { return true; }

  bool CreateWindow(const BackendWindowDesc& desc) override {
    if (!Init() || window_) return false;
    // The X11 backend reads the class name from the environment.
    setenv("SDL_VIDEO_X11_WMCLASS", desc.class_name.c_str(), 1);
    Uint32 flags = 0;
    if (!desc.visible) flags |= SDL_WINDOW_HIDDEN;
    if (!desc.bordered) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    int x = desc.x, y = desc.y;
    if (desc.fullscreen_display >= 0) {
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
      x = y = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(desc.fullscreen_display));
    }
    window_ = SDL_CreateWindow(desc.title_utf8.c_str(), x, y, desc.width > 0 ? desc.width : 1,
                               desc.height > 0 ? desc.height : 1, flags);
    if (!window_) return false;
    if (desc.icon_argb.size() == static_cast<size_t>(kIconSize * kIconSize)) {
      SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(desc.icon_argb.data()), kIconSize,
                                                             kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
      if (icon) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
      }
    }
    SDL_StartTextInput();
    return true;
  }

  void DestroyWindow() override {
    if (!window_) return;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  void SetFullscreen(int display) override {
    if (!window_) return;
    if (display < 0) {
      SDL_SetWindowFullscreen(window_, 0);
      return;
    }
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP &&
        SDL_GetWindowDisplayIndex(window_) == display) {
      return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    int pos = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    SDL_SetWindowPosition(window_, pos, pos);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  void SetBordered(bool bordered) override {
    if (window_) SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE);
  }

  void SetAlwaysOnTop(bool on_top) override {
    if (window_) SDL_SetWindowAlwaysOnTop(window_, on_top ? SDL_TRUE : SDL_FALSE);
  }

  void SetClientBounds(int x, int y, int width, int height) override {
    if (!window_) return;
    SDL_SetWindowSize(window_, width > 0 ? width : 1, height > 0 ? height : 1);
    SDL_SetWindowPosition(window_, x, y);
  }

  bool WindowWidths(int* pixels, int* units) override {
    if (!ready_ || !window_) return false;
    int pw = 0, ph = 0, w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    SDL_GetWindowSize(window_, &w, &h);
    if (pw <= 0 || w <= 0) return false;
    *pixels = pw;
    *units = w;
    return true;
  }

  bool ClientBounds(Rect* out) override {
    if (!window_) return false;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    *out = Rect{x, y, x + w, y + h};
    return true;
  }

  bool Borders(BorderSizes* out) override {
    if (!window_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) == 0) return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return false;
    // A decorated window reporting no decoration has not been framed yet.
    if (top + left + bottom + right == 0) return false;
    *out = BorderSizes{top, left, bottom, right};
    return true;
  }

  void Show() override {
    if (window_) SDL_ShowWindow(window_);
  }
  void Hide() override {
    if (window_) SDL_HideWindow(window_);
  }
  void Minimize() override {
    if (window_) SDL_MinimizeWindow(window_);
  }
  void Restore() override {
    if (window_) SDL_RestoreWindow(window_);
  }
  void Raise() override {
    if (window_) SDL_RaiseWindow(window_);
  }
  void Focus() override {
    if (window_) SDL_SetWindowInputFocus(window_);
  }
  bool IsMinimized() override { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }
  bool IsVisible() override { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
  void* NativeWindow() override { return window_; }

  bool PollEvent(BackendEvent* out) override {
    if (!ready_) return false;
    if (!held_.empty()) {
      *out = held_.front();
      held_.pop_front();
      return true;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (Convert(e, out)) return true;
    }
    return false;
  }

  void CaptureMouse(bool on) override {
    if (ready_) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
  }

  uint32_t GlobalMouseState(int* x, int* y) override {
    if (!ready_) {
      *x = *y = 0;
      return 0;
    }
    // SDL refreshes the pointer's global state from the input events it
    // reads (on X11 it answers the last state until an event says it
    // changed): a caller that waits for a button to come up between frames
    // would see it held for ever. Reading the events here leaves them
    // queued for the message pump.
    SDL_PumpEvents();
    return ButtonsOf(SDL_GetGlobalMouseState(x, y));
  }

  bool WindowMouseState(int* x, int* y) override {
    // SDL keeps the window's pointer from the window's own motion events,
    // and the mouse focus while a button held over it drags outside.
    if (!ready_ || !window_ || SDL_GetMouseFocus() != window_) return false;
    SDL_GetMouseState(x, y);
    return true;
  }
  bool WarpMouseGlobal(int x, int y) override { return ready_ && window_ != nullptr && SDL_WarpMouseGlobal(x, y) == 0; }

  void SetCursorImage(int id) override {
    if (!ready_) return;
    SDL_Cursor* cursor = CursorFor(id);
    if (cursor) SDL_SetCursor(cursor);
  }

  void ShowCursor(bool visible) override {
    if (ready_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

  void SetTextInput(bool on) override {
    if (!ready_) return;
    if (on) {
      SDL_StartTextInput();
    } else {
      // Stopping text input discards the text events SDL still queues, and
      // those are characters typed before the stop (a field left by Tab while
      // the next keys are on their way): they are taken out first, in order
      // with the events around them, and handed out before SDL's queue.
      SDL_Event e;
      BackendEvent converted;
      while (SDL_PollEvent(&e)) {
        if (Convert(e, &converted)) held_.push_back(converted);
      }
      SDL_StopTextInput();
    }
  }

  bool IsTextInputActive() override { return ready_ && SDL_IsTextInputActive() == SDL_TRUE; }

  void SetTextInputRect(int x, int y, int w, int h) override {
    if (!ready_) return;
    SDL_Rect rect{x, y, w, h};
    SDL_SetTextInputRect(&rect);
  }

 private:
  bool Convert(const SDL_Event& e, BackendEvent* out) {
    *out = BackendEvent{};
    using T = BackendEvent::Type;
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        out->type = e.type == SDL_KEYDOWN ? T::kKeyDown : T::kKeyUp;
        out->scancode = static_cast<uint16_t>(e.key.keysym.scancode);
        // Character keys carry their character; others carry SDL's scancode
        // bit, which the translation has no use for.
        out->keycode = (e.key.keysym.sym & SDLK_SCANCODE_MASK) ? 0 : static_cast<uint32_t>(e.key.keysym.sym);
        out->modifiers = ModifiersOf(e.key.keysym.mod);
        out->repeat = e.key.repeat != 0;
        return true;
      case SDL_TEXTINPUT:
        out->type = T::kText;
        out->text = e.text.text;
        return true;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
        out->type = T::kMouseMotion;
        out->x = e.motion.x;
        out->y = e.motion.y;
        out->buttons = ButtonsOf(e.motion.state);
        out->modifiers = ModifiersOf(static_cast<Uint16>(SDL_GetModState()));
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return false;
        int button = e.button.button == SDL_BUTTON_LEFT     ? kButtonLeft
                     : e.button.button == SDL_BUTTON_MIDDLE ? kButtonMiddle
                     : e.button.button == SDL_BUTTON_RIGHT  ? kButtonRight
                                                            : 0;
        if (button == 0) return false;
        out->type = e.type == SDL_MOUSEBUTTONDOWN ? T::kMouseDown : T::kMouseUp;
        out->x = e.button.x;
        out->y = e.button.y;
        out->button = button;
        out->buttons = ButtonsOf(SDL_GetMouseState(nullptr, nullptr));
        out->modifiers = ModifiersOf(static_cast<Uint16>(SDL_GetModState()));
        return true;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
        int sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        out->type = T::kMouseWheel;
        out->x = e.wheel.mouseX;
        out->y = e.wheel.mouseY;
        out->wheel_x = e.wheel.x * sign;
        out->wheel_y = e.wheel.y * sign;
        out->buttons = ButtonsOf(SDL_GetMouseState(nullptr, nullptr));
        out->modifiers = ModifiersOf(static_cast<Uint16>(SDL_GetModState()));
        return true;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Touchpads already move the mouse; only screens touch.
        if (!window_ || SDL_GetTouchDeviceType(e.tfinger.touchId) != SDL_TOUCH_DEVICE_DIRECT) return false;
        int width = 0, height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        out->type = e.type == SDL_FINGERDOWN ? T::kFingerDown : e.type == SDL_FINGERUP ? T::kFingerUp : T::kFingerMove;
        out->finger = static_cast<int64_t>(e.tfinger.fingerId);
        out->x = static_cast<int>(e.tfinger.x * static_cast<float>(width));
        out->y = static_cast<int>(e.tfinger.y * static_cast<float>(height));
        return true;
      }
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_MINIMIZED:
            out->type = T::kMinimized;
            return true;
          case SDL_WINDOWEVENT_RESTORED:
            out->type = T::kRestored;
            return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            out->type = T::kFocusGained;
            return true;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            out->type = T::kFocusLost;
            return true;
          case SDL_WINDOWEVENT_EXPOSED:
            out->type = T::kExposed;
            return true;
          case SDL_WINDOWEVENT_CLOSE:
            out->type = T::kClose;
            return true;
          default:
            return false;
        }
      case SDL_DISPLAYEVENT:
        out->type = T::kDisplayChanged;
        return true;
      case SDL_QUIT:
        out->type = T::kQuit;
        return true;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        // The presenter remakes its texture; no message reaches the window.
        if (Presenter* presenter = ActivePresenter()) presenter->OnDeviceReset();
        return false;
      default:
        return false;
    }
  }

  SDL_Cursor* CursorFor(int id) {
    auto it = cursors_.find(id);
    if (it != cursors_.end()) return it->second;
    SDL_Cursor* cursor = nullptr;
    CursorImage image;
    if (id == 129) {
      cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    } else if (id == 139) {
      cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
    } else if (DrawColorCursor(id, &image)) {
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(image.argb.data(), kCursorSize, kCursorSize, 32,
                                                          kCursorSize * 4, SDL_PIXELFORMAT_ARGB8888);
      if (s) {
        cursor = SDL_CreateColorCursor(s, image.hot_x, image.hot_y);
        SDL_FreeSurface(s);
      }
    } else {
      // No cursor: a fully transparent image.
      static uint32_t blank[1] = {0};
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(blank, 1, 1, 32, 4, SDL_PIXELFORMAT_ARGB8888);
      if (s) {
        cursor = SDL_CreateColorCursor(s, 0, 0);
        SDL_FreeSurface(s);
      }
    }
    cursors_[id] = cursor;
    return cursor;
  }

  std::mutex init_mutex_;
  std::atomic<bool> ready_{false};
  SDL_Window* window_ = nullptr;
  std::map<int, SDL_Cursor*> cursors_;
  // Events taken out of SDL's queue ahead of their turn (see SetTextInput).
  std::deque<BackendEvent> held_;
};

std::atomic<DisplayBackend*> g_test_backend{nullptr};

}  // namespace

DisplayBackend& ActiveDisplayBackend() {
  if (DisplayBackend* b = g_test_backend.load(std::memory_order_acquire)) return *b;
  static SdlDisplayBackend sdl;
  return sdl;
}

void SetApplicationClassName(const char* name) {
  // SDL's X11 driver reads the class name once, when video starts.
  if (name && *name && SDL_WasInit(SDL_INIT_VIDEO) == 0) setenv("SDL_VIDEO_X11_WMCLASS", name, 1);
}

void SetDisplayBackendForTesting(DisplayBackend* backend) {
  // The window goes with the backend that made it; the layer starts afresh.
  layer::ResetFrameWindow();
  layer::ResetPump();
  layer::ResetEmulatedModes();
  layer::ResetCursors();
  g_test_backend.store(backend, std::memory_order_release);
}

}  // namespace platform

// The leak checker of a sanitizer build: SDL's video driver loads libdbus,
// which keeps one 1,032-byte block for the life of the process and never
// frees it (its own cache, not ours). Named by that library alone, so that
// every leak of ours is still reported. Weak, so a binary that names its
// own suppressions keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
