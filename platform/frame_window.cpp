/*
 * Keeps the single frame window as a record in g_window and drives the display backend to match
 * it. SetWindowPos and SetWindowStyle first read the real frame back with CurrentFrameRect, then
 * edit the record, and Apply sends the backend what differs from the last call. A decorated window
 * takes its coordinates from the backend's client bounds; a full-screen one keeps its rectangle as
 * a virtual picture, which Presentation scales onto the monitor and WindowPixelToClient maps back.
 * Decoration sizes begin as an assumption that RefreshDecoration corrects. The state has no lock;
 * only g_live is atomic, for IsWindow.
 */
#include "platform/frame_window.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/display_backend.h"
#include "platform/drawn_images.h"
#include "platform/message_box.h"
#include "platform/monitors.h"
#include "platform/win_constants.h"
#include "platform/window_layer_internal.h"

namespace platform {
namespace {

// Stands in until the backend reports real sizes. A default client of 1024x576 then needs a frame
// of 1040x614: 8 + 8 more across, 30 + 8 more down.
constexpr BorderSizes kDefaultBorders{30, 8, 8, 8};
constexpr int kDefaultClientWidth = 1024;
constexpr int kDefaultClientHeight = 576;

struct WindowClass {
  std::string name;
  WindowProc proc;
  int icon_id;
};

struct Window {
  WindowHandle handle;
  WindowProc proc;
  std::string class_name;
  std::string title;
  uint32_t style;
  uint32_t ex_style;
  // Its size also sets the client coordinate range in full screen, whatever the monitor's
  // resolution.
  Rect rect;  // frame rectangle as last set; the picture's rectangle in full screen
  // What the backend was last told.
  int applied_display = -2;
  // -1 means not told yet, so it differs from both 0 and 1 and the first comparison in Apply would
  // send the value. CreateWindowEx overwrites these fields with what the creation request already
  // said.
  int applied_bordered = -1;
  int applied_on_top = -1;
  Rect applied_client{0, 0, 0, 0};
  // The decoration the client was last placed with, and whether it was the
  // window's real one.
  BorderSizes applied_borders{};
  bool applied_real_borders = false;
};

std::vector<WindowClass> g_classes;
std::optional<Window> g_window;
// The live window's handle for other threads, 0 without one; g_window itself must stay with the
// window's thread.
std::atomic<uint32_t> g_live{0};
// Counts on from window to window, and ResetFrameWindow leaves it alone, so a handle kept from a
// destroyed window does not match the next one.
uint32_t g_next_handle = 1;
WindowHandle g_capture = WindowHandle::kNone;
// The last decoration the backend reported for this window; empty until then. It outlives a switch
// to full screen, where there is no decoration to ask about.
std::optional<BorderSizes> g_known_borders;

DisplayBackend& Backend() { return ActiveDisplayBackend(); }

// WS_CAPTION is made of two bits, so both must be present: a style with WS_BORDER alone still
// counts as a popup.
bool IsPopup(uint32_t style) { return (style & WS_CAPTION) != WS_CAPTION; }

// The pointer leads into g_window and is valid until DestroyWindow resets it. Null covers kNone, a
// stale handle and no window at all.
Window* Find(WindowHandle handle) {
  if (!g_window || handle == WindowHandle::kNone || g_window->handle != handle) return nullptr;
  return &*g_window;
}

// Compares without regard to case, for a to z only; other bytes must be equal.
bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::char_traits<char>::length(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Asking has a side effect: a successful answer is stored in g_known_borders. A popup skips the
// question and gets the stored sizes, or the default ones.
BorderSizes CurrentBorders() {
  BorderSizes b;
  if (g_window && !IsPopup(g_window->style) && Backend().Borders(&b)) g_known_borders = b;
  return g_known_borders.value_or(kDefaultBorders);
}

// Monitor handles count from 1 and display indexes from 0, hence the -1. A centre that lies on no
// monitor falls back to display 0.
int DisplayForRect(const Rect& r) {
  Point centre{r.left + r.Width() / 2, r.top + r.Height() / 2};
  MonitorHandle m = MonitorFromPoint(centre);
  return m == MonitorHandle::kNone ? 0 : static_cast<int>(m) - 1;
}

// A frame smaller than its decoration still yields a client of at least 1x1. With the default
// borders, frame (0, 0, 1040, 614) gives client (8, 30, 1032, 606), which is 1024x576.
Rect ClientOfFrame(const Rect& frame, const BorderSizes& b) {
  Rect c{frame.left + b.left, frame.top + b.top, frame.right - b.right, frame.bottom - b.bottom};
  if (c.right <= c.left) c.right = c.left + 1;
  if (c.bottom <= c.top) c.bottom = c.top + 1;
  return c;
}

// The frame rectangle as it is now: a decorated window may have been moved
// by the window manager.
Rect CurrentFrameRect(const Window& w) {
  if (IsPopup(w.style)) return w.rect;
  Rect client;
  if (!Backend().ClientBounds(&client)) return w.rect;
  BorderSizes b = CurrentBorders();
  return Rect{client.left - b.left, client.top - b.top, client.right + b.right, client.bottom + b.bottom};
}

// Brings the backend in line with the record. The applied_ fields remember the last calls, so
// repeating Apply with nothing changed sends no calls that alter the window.
void Apply(Window& w) {
  DisplayBackend& b = Backend();
  int on_top = (w.ex_style & WS_EX_TOPMOST) ? 1 : 0;
  if (IsPopup(w.style)) {
    int display = DisplayForRect(w.rect);
    if (w.applied_bordered != 0) b.SetBordered(false);
    if (w.applied_display != display) b.SetFullscreen(display);
    w.applied_bordered = 0;
    w.applied_display = display;
  } else {
    if (w.applied_display != -1) b.SetFullscreen(-1);
    if (w.applied_bordered != 1) b.SetBordered(true);
    // Read only after full screen has ended and the border is back, so that the backend is asked
    // about the decorated window.
    w.applied_borders = CurrentBorders();
    w.applied_real_borders = g_known_borders.has_value();
    Rect client = ClientOfFrame(w.rect, w.applied_borders);
    // Leaving full screen places the client even when its rectangle equals applied_client, because
    // the window has covered a monitor since that value was recorded.
    if (w.applied_display != -1 || !(client == w.applied_client)) {
      b.SetClientBounds(client.left, client.top, client.Width(), client.Height());
    }
    w.applied_client = client;
    w.applied_bordered = 1;
    w.applied_display = -1;
  }
  if (w.applied_on_top != on_top) b.SetAlwaysOnTop(on_top != 0);
  w.applied_on_top = on_top;
}

// Fits the picture into the window in window pixels. A decorated window, or an empty picture or
// window, gets the whole area unscaled.
PresentationRect Presentation(const Window& w) {
  Rect real{0, 0, 0, 0};
  if (!Backend().ClientBounds(&real)) real = Rect{0, 0, w.rect.Width(), w.rect.Height()};
  PresentationRect p{0, 0, real.Width(), real.Height()};
  int64_t cw = w.rect.Width(), ch = w.rect.Height();
  if (!IsPopup(w.style) || cw <= 0 || ch <= 0 || p.width <= 0 || p.height <= 0) return p;
  int64_t W = p.width, H = p.height;
  // Compares the aspect ratios by cross-multiplying in 64 bits, without division. A 1024x576
  // picture in 1920x1200: 1920 * 576 is less than 1200 * 1024, so the full width is used, the
  // height becomes 1080 and y is 60. In 2560x1080 the other branch gives 1920x1080 with x at 320.
  if (W * ch <= H * cw) {
    p.width = static_cast<int>(W);
    p.height = static_cast<int>(ch * W / cw);
  } else {
    p.height = static_cast<int>(H);
    p.width = static_cast<int>(cw * H / ch);
  }
  p.x = static_cast<int>((W - p.width) / 2);
  p.y = static_cast<int>((H - p.height) / 2);
  return p;
}

// Rounds towards minus infinity, where plain division rounds towards zero. -1 / 3 becomes -1
// instead of 0, so a pointer just outside the picture's left or top edge does not land on client
// pixel 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

bool RegisterWindowClass(const char* class_name, WindowProc proc, int icon_id) {
  if (!class_name || !*class_name || !proc) return false;
  // Replacing a class affects later windows only: an existing one keeps the procedure copied into
  // its record.
  for (WindowClass& c : g_classes) {
    if (SameName(c.name, class_name)) {
      c.proc = proc;
      c.icon_id = icon_id;
      return true;
    }
  }
  g_classes.push_back(WindowClass{class_name, proc, icon_id});
  return true;
}

WindowHandle CreateWindowEx(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x, int y,
                            int width, int height) {
  if (g_window || !class_name) return WindowHandle::kNone;
  const WindowClass* cls = nullptr;
  for (const WindowClass& c : g_classes) {
    if (SameName(c.name, class_name)) cls = &c;
  }
  if (!cls) return WindowHandle::kNone;
  DisplayBackend& b = Backend();
  if (!b.Init()) return WindowHandle::kNone;

  // Sizes learned from an earlier window must not leak into this one, which is placed with
  // kDefaultBorders below.
  g_known_borders.reset();
  Rect frame{0, 0, kDefaultClientWidth, kDefaultClientHeight};
  if (!IsPopup(style)) {
    frame.right += kDefaultBorders.left + kDefaultBorders.right;
    frame.bottom += kDefaultBorders.top + kDefaultBorders.bottom;
  }
  // Width and height go together: CW_USEDEFAULT in either one keeps the default for both. The same
  // holds for x and y below.
  if (width != CW_USEDEFAULT && height != CW_USEDEFAULT) {
    frame.right = std::max(width, 0);
    frame.bottom = std::max(height, 0);
  }
  if (x == CW_USEDEFAULT || y == CW_USEDEFAULT) {
    MonitorInfo primary;
    // Centres the final frame size: 1040x614 on a 1920x1080 monitor at (0, 0) goes to (440, 233).
    // Without monitor information the area is empty and the frame is centred on the origin.
    Rect area = GetMonitorInfo(static_cast<MonitorHandle>(1), &primary) ? primary.rect : Rect{0, 0, 0, 0};
    x = area.left + (area.Width() - frame.Width()) / 2;
    y = area.top + (area.Height() - frame.Height()) / 2;
  }
  frame = Rect{x, y, x + frame.Width(), y + frame.Height()};

  Window w{};
  w.handle = static_cast<WindowHandle>(g_next_handle++);
  w.proc = cls->proc;
  w.class_name = cls->name;
  w.title = title ? title : "";
  w.style = style;
  w.ex_style = ex_style;
  w.rect = frame;

  BackendWindowDesc desc;
  desc.title_utf8 = Cp932ToUtf8(w.title);
  desc.class_name = w.class_name;
  Rect client = IsPopup(style) ? frame : ClientOfFrame(frame, kDefaultBorders);
  desc.x = client.left;
  desc.y = client.top;
  desc.width = client.Width();
  desc.height = client.Height();
  desc.fullscreen_display = IsPopup(style) ? DisplayForRect(frame) : -1;
  desc.bordered = !IsPopup(style);
  desc.always_on_top = (ex_style & WS_EX_TOPMOST) != 0;
  desc.visible = (style & WS_VISIBLE) != 0;
  if (cls->icon_id == kFrameWindowIconId) desc.icon_argb = DrawWindowIcon();
  if (!b.CreateWindow(desc)) return WindowHandle::kNone;
  // The creation request already carried these values, so they are recorded as applied and the
  // next Apply does not send them again.
  w.applied_display = desc.fullscreen_display;
  w.applied_bordered = desc.bordered ? 1 : 0;
  w.applied_on_top = desc.always_on_top ? 1 : 0;
  w.applied_client = client;
  w.applied_borders = kDefaultBorders;
  w.applied_real_borders = false;

  // The record is published only after the backend has made the window; the failures above leave
  // g_window empty, so creation can be tried again.
  g_window = w;
  g_live.store(static_cast<uint32_t>(w.handle), std::memory_order_release);
  layer::SetPostTarget(w.handle);
  SetMessageBoxOwner(w.handle, b.NativeWindow());
  layer::OnWindowCreated(w.handle);
  return w.handle;
}

bool DestroyWindow(WindowHandle window) {
  if (!Find(window)) return false;
  // Capture is released while the backend window still exists, and posting is cut off before the
  // window goes.
  if (g_capture == window) ReleaseCapture();
  layer::SetPostTarget(WindowHandle::kNone);
  SetMessageBoxOwner(WindowHandle::kNone, nullptr);
  layer::OnWindowDestroyed();
  Backend().DestroyWindow();
  g_live.store(0, std::memory_order_release);
  g_window.reset();
  return true;
}

bool IsWindow(WindowHandle window) {
  return window != WindowHandle::kNone && g_live.load(std::memory_order_acquire) == static_cast<uint32_t>(window);
}

WindowHandle GetFrameWindow() { return g_window ? g_window->handle : WindowHandle::kNone; }

WindowHandle FindWindow(const char* class_name, const char* title) {
  if (!g_window || !class_name || !SameName(g_window->class_name, class_name)) return WindowHandle::kNone;
  // Unlike the class name, the title must match exactly, byte for byte, in the encoding given at
  // creation.
  if (title && g_window->title != title) return WindowHandle::kNone;
  return g_window->handle;
}

bool SetWindowStyle(WindowHandle window, uint32_t style, uint32_t ex_style) {
  Window* w = Find(window);
  if (!w) return false;
  // Must come before the style changes: CurrentFrameRect picks its method by the old style. This
  // keeps a position the user dragged the window to, and full screen then opens on that monitor.
  w->rect = CurrentFrameRect(*w);
  w->style = style;
  w->ex_style = ex_style;
  Apply(*w);
  return true;
}

uint32_t GetWindowStyle(WindowHandle window) {
  Window* w = Find(window);
  return w ? w->style : 0;
}

uint32_t GetWindowExStyle(WindowHandle window) {
  Window* w = Find(window);
  return w ? w->ex_style : 0;
}

bool SetWindowPos(WindowHandle window, InsertAfter insert_after, int x, int y, int width, int height, uint32_t flags) {
  Window* w = Find(window);
  if (!w) return false;
  Rect r = CurrentFrameRect(*w);
  if (!(flags & SWP_NOMOVE)) {
    if (x != CW_USEDEFAULT) {
      // Shifts the right edge by the same distance before left is overwritten, so the width
      // survives: 100..500 moved to x = 150 becomes 150..550.
      r.right += x - r.left;
      r.left = x;
    }
    if (y != CW_USEDEFAULT) {
      r.bottom += y - r.top;
      r.top = y;
    }
  }
  if (!(flags & SWP_NOSIZE)) {
    // Measured from the left edge after the move, so moving and sizing in one call combine.
    if (width != CW_USEDEFAULT) r.right = r.left + std::max(width, 0);
    if (height != CW_USEDEFAULT) r.bottom = r.top + std::max(height, 0);
  }
  w->rect = r;
  if (!(flags & SWP_NOZORDER)) {
    if (insert_after == InsertAfter::kTopmost) w->ex_style |= WS_EX_TOPMOST;
    if (insert_after == InsertAfter::kNotTopmost) w->ex_style &= ~WS_EX_TOPMOST;
  }
  Apply(*w);
  if (flags & SWP_SHOWWINDOW) Backend().Show();
  return true;
}

bool AdjustWindowRectEx(Rect* rect, uint32_t style, uint32_t) {
  if (!rect) return false;
  if (IsPopup(style)) return true;
  // With the default sizes, (0, 0, 1024, 576) grows to (-8, -30, 1032, 584). A popup has returned
  // above with its rectangle untouched.
  BorderSizes b = CurrentBorders();
  rect->left -= b.left;
  rect->top -= b.top;
  rect->right += b.right;
  rect->bottom += b.bottom;
  return true;
}

bool GetWindowRect(WindowHandle window, Rect* out) {
  Window* w = Find(window);
  if (!w || !out) return false;
  *out = CurrentFrameRect(*w);
  return true;
}

bool GetClientRect(WindowHandle window, Rect* out) {
  Window* w = Find(window);
  if (!w || !out) return false;
  Rect real;
  if (IsPopup(w->style) || !Backend().ClientBounds(&real)) {
    // In full screen this is the size of the virtual picture, not of the monitor, and so matches
    // the coordinates WindowPixelToClient returns.
    Rect r = IsPopup(w->style) ? w->rect : ClientOfFrame(w->rect, CurrentBorders());
    *out = Rect{0, 0, r.Width(), r.Height()};
  } else {
    *out = Rect{0, 0, real.Width(), real.Height()};
  }
  return true;
}

bool ShowWindow(WindowHandle window, int command) {
  if (!Find(window)) return false;
  DisplayBackend& b = Backend();
  // Read before the command runs, since the result reports the earlier state and not success.
  bool was_visible = b.IsVisible();
  switch (command) {
    case SW_HIDE:
      b.Hide();
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      b.Show();
      b.Minimize();
      break;
    case SW_SHOWNORMAL:
    case SW_SHOWMAXIMIZED:
    case SW_SHOWNOACTIVATE:
    case SW_RESTORE:
      b.Show();
      if (b.IsMinimized()) b.Restore();
      break;
    default:  // SW_SHOW, SW_SHOWNA: as it is
      b.Show();
      break;
  }
  return was_visible;
}

bool SetWindowPlacement(WindowHandle window, int show_command, const Rect& normal) {
  if (!SetWindowPos(window, InsertAfter::kTop, normal.left, normal.top, normal.Width(), normal.Height(),
                    SWP_NOZORDER | SWP_NOACTIVATE)) {
    return false;
  }
  // The result is dropped because it tells the earlier visibility; a bad handle has already failed
  // in SetWindowPos.
  ShowWindow(window, show_command);
  return true;
}

bool IsIconic(WindowHandle window) { return Find(window) && Backend().IsMinimized(); }

bool SetForegroundWindow(WindowHandle window) {
  if (!Find(window)) return false;
  Backend().Raise();
  return true;
}

bool SetFocus(WindowHandle window) {
  if (!Find(window)) return false;
  Backend().Focus();
  return true;
}

bool InvalidateRect(WindowHandle window) {
  if (!Find(window)) return false;
  layer::RequestPaint();
  return true;
}

bool ScreenToClient(WindowHandle window, Point* point) {
  Window* w = Find(window);
  if (!w || !point) return false;
  Point origin = layer::ClientToScreenPoint(Point{0, 0});
  point->x -= origin.x;
  point->y -= origin.y;
  return true;
}

bool ClientToScreen(WindowHandle window, Point* point) {
  if (!Find(window) || !point) return false;
  *point = layer::ClientToScreenPoint(*point);
  return true;
}

bool GetCursorPos(Point* out) {
  if (!out) return false;
  Point finger;
  // The sources are tried in order: finger, position noted by a cursor move, the window's pointer,
  // then the global one. The first three are turned from client into screen coordinates.
  if (layer::TouchCursor(&finger)) {
    *out = layer::ClientToScreenPoint(finger);
    return true;
  }
  Point moved;
  if (g_window && layer::MovedCursor(&moved)) {
    *out = layer::ClientToScreenPoint(moved);
    return true;
  }
  DisplayBackend& b = Backend();
  int x = 0, y = 0;
  // Over the window, the window's own pointer: the global one can lag
  // behind it (see DisplayBackend::GlobalMouseState).
  if (g_window && b.WindowMouseState(&x, &y)) {
    *out = layer::ClientToScreenPoint(layer::WindowPixelToClient(x, y));
    return true;
  }
  b.GlobalMouseState(&x, &y);
  *out = Point{x, y};
  Rect real;
  // The global position is in real monitor pixels. It is made relative to the window, scaled into
  // the picture and offset by the picture's rectangle, so it agrees with the other sources.
  if (g_window && IsPopup(g_window->style) && b.ClientBounds(&real)) {
    *out = layer::ClientToScreenPoint(layer::WindowPixelToClient(x - real.left, y - real.top));
  }
  return true;
}

bool SetCursorPos(Point screen) {
  if (!g_window || IsPopup(g_window->style)) return false;
  if (!Backend().WarpMouseGlobal(screen.x, screen.y)) return false;
  // Stored relative to the client, because GetCursorPos adds the client origin again when it reads
  // the noted position.
  const Point origin = layer::ClientToScreenPoint(Point{0, 0});
  layer::NoteCursorMoved(Point{screen.x - origin.x, screen.y - origin.y});
  return true;
}

WindowHandle SetCapture(WindowHandle window) {
  WindowHandle previous = g_capture;
  // An unknown window changes nothing, and the current holder is still returned.
  if (!Find(window)) return previous;
  Backend().CaptureMouse(true);
  g_capture = window;
  return previous;
}

bool ReleaseCapture() {
  if (g_capture != WindowHandle::kNone) Backend().CaptureMouse(false);
  g_capture = WindowHandle::kNone;
  return true;
}

WindowHandle GetCapture() { return g_capture; }

bool GetPresentationRect(WindowHandle window, PresentationRect* out) {
  Window* w = Find(window);
  if (!w || !out) return false;
  *out = Presentation(*w);
  return true;
}

void* GetNativeWindow(WindowHandle window) { return Find(window) ? Backend().NativeWindow() : nullptr; }

namespace layer {

WindowHandle LiveWindow() { return GetFrameWindow(); }

WindowProc LiveWindowProc(WindowHandle window) {
  Window* w = Find(window);
  return w ? w->proc : nullptr;
}

int LiveWindowDisplay() {
  if (!g_window) return 0;
  return IsPopup(g_window->style) ? DisplayForRect(g_window->rect) : DisplayForRect(CurrentFrameRect(*g_window));
}

Point WindowPixelToClient(int x, int y) {
  if (!g_window || !IsPopup(g_window->style)) return Point{x, y};
  PresentationRect p = Presentation(*g_window);
  if (p.width <= 0 || p.height <= 0) return Point{x, y};
  // The inverse of Presentation. With 1024x576 shown as 1920x1080 at y = 60, pixel (960, 60) maps
  // to (512, 0), and y = 59 in the bar above maps to -1.
  int64_t cx = FloorDiv(static_cast<int64_t>(x - p.x) * g_window->rect.Width(), p.width);
  int64_t cy = FloorDiv(static_cast<int64_t>(y - p.y) * g_window->rect.Height(), p.height);
  return Point{static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
}

Point ClientToScreenPoint(Point client) {
  if (!g_window) return client;
  // No scaling here: full-screen "screen" coordinates are those of the stored rectangle, not
  // monitor pixels.
  if (IsPopup(g_window->style)) return Point{g_window->rect.left + client.x, g_window->rect.top + client.y};
  Rect real;
  if (!Backend().ClientBounds(&real)) real = ClientOfFrame(g_window->rect, CurrentBorders());
  return Point{real.left + client.x, real.top + client.y};
}

void RefreshDecoration() {
  // Acts once per window: Apply sets applied_real_borders when it places the client with reported
  // sizes, and later calls return here.
  if (!g_window || IsPopup(g_window->style) || g_window->applied_real_borders) return;
  BorderSizes b;
  if (!Backend().Borders(&b)) return;
  g_known_borders = b;
  // The frame was placed with the assumed decoration: keep the client's size
  // and the frame's centre, so a centred window stays centred.
  Window& w = *g_window;
  // Takes off the borders the frame was built with, not the new ones. Frame (440, 233, 1480, 847)
  // holds a 1024x576 client around (960, 540); with real borders of 28 at the top and 0 elsewhere
  // it becomes (448, 238, 1472, 842).
  Rect client = ClientOfFrame(w.rect, w.applied_borders);
  int centre_x = w.rect.left + w.rect.Width() / 2;
  int centre_y = w.rect.top + w.rect.Height() / 2;
  int width = client.Width() + b.left + b.right;
  int height = client.Height() + b.top + b.bottom;
  int left = centre_x - (width + 1) / 2;
  int top = centre_y - (height + 1) / 2;
  w.rect = Rect{left, top, left + width, top + height};
  Apply(w);
}

void ResetFrameWindow() {
  // Registered classes stay, so a new window can be created without registering again.
  if (g_window) DestroyWindow(g_window->handle);
  g_capture = WindowHandle::kNone;
  g_known_borders.reset();
}

}  // namespace layer
}  // namespace platform
