// Handles, geometry and the message record of the window layer.
#pragma once

#include <cstdint>

namespace platform {

// A window of the layer. Handles are never reused, so a stale handle is
// simply refused. kNone addresses no window (thread messages such as WM_QUIT).
enum class WindowHandle : uint32_t { kNone = 0 };

// One message as the window procedures read it, with the classic codes of
// platform/win_constants.h.
struct PlatformMessage {
  WindowHandle window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t time;            // platform::Clock::NowMs() when it was queued
  uint32_t extra_info = 0;  // GetMessageExtraInfo (mouse messages made from touch)
};

// The procedure a window's messages are dispatched and sent to.
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Rectangle by its edges, right and bottom exclusive.
struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A display mode; 0 in a field of a requested mode means "the system's".
struct DisplayMode {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  int refresh_hz = 0;
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// The frame a window is about to take, as WM_WINDOWPOSCHANGING hands it to
// the procedure (lParam points to it); the procedure may change it.
struct WindowPos {
  WindowHandle window;
  int x;
  int y;
  int cx;
  int cy;
  uint32_t flags;  // SWP_*
};

struct Point {
  int32_t x;
  int32_t y;
  friend bool operator==(const Point&, const Point&) = default;
};

}  // namespace platform
