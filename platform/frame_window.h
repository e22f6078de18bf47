// The program's one top-level window, driven with the classic window calls.
//
// The style decides the kind of window: without WS_CAPTION it is a popup
// that covers the monitor its rectangle lies on (desktop full screen: the
// client picture is scaled into the monitor, aspect kept, and mouse
// positions are mapped back); with WS_CAPTION it is a decorated window whose
// frame is the rectangle given, so its client lies inside the decoration
// (client and window coordinates are the same). WS_EX_TOPMOST, or
// SetWindowPos with InsertAfter::kTopmost, keeps it above other windows.
//
// Window thread only, except where noted.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace platform {

// The icon drawn for resource id 107.
inline constexpr int kFrameWindowIconId = 107;

// Registers (or replaces) a window class: its name and procedure, and the
// icon resource its windows show (kFrameWindowIconId, or 0 for none). False
// for an empty name or no procedure.
bool RegisterWindowClass(const char* class_name, WindowProc proc, int icon_id);

// The name the desktop knows the program's windows by (the X11 window
// class). It takes effect only when given before the display system starts,
// so the program gives it first.
void SetApplicationClassName(const char* name);

// Creates the frame window at frame rectangle (x, y, width, height) in
// screen coordinates; a position or size of CW_USEDEFAULT keeps the default
// (centred on the primary monitor, 1024x576 client). The title is CP932.
// Shown unless WS_VISIBLE is missing. kNone when the class is unknown, a
// frame window already exists or the display system cannot make one. No
// messages are sent while creating.
WindowHandle CreateWindowEx(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int x, int y,
                            int width, int height);
// Destroys the window and drops its queued messages; later posts to it fail.
// Sends nothing.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);  // any thread
// The frame window, kNone without one.
WindowHandle GetFrameWindow();
// The frame window when its class (and, if given, title) match, else kNone.
WindowHandle FindWindow(const char* class_name, const char* title);

// Replaces style and extended style and applies them at once.
bool SetWindowStyle(WindowHandle window, uint32_t style, uint32_t ex_style);
uint32_t GetWindowStyle(WindowHandle window);
uint32_t GetWindowExStyle(WindowHandle window);

enum class InsertAfter { kTop, kTopmost, kNotTopmost };
// Moves and sizes the frame rectangle (SWP_* flags; CW_USEDEFAULT values
// change nothing).
bool SetWindowPos(WindowHandle window, InsertAfter insert_after, int x, int y, int width, int height, uint32_t flags);
// Grows a client rectangle to the frame rectangle of a style (no menu).
// Decoration sizes are those of the frame window once it has been framed,
// else 30 pixels at the top and 8 on the other sides.
bool AdjustWindowRectEx(Rect* rect, uint32_t style, uint32_t ex_style);
bool GetWindowRect(WindowHandle window, Rect* out);  // frame, screen coordinates
bool GetClientRect(WindowHandle window, Rect* out);  // (0, 0, width, height)

// SW_* commands; returns whether the window was visible before.
bool ShowWindow(WindowHandle window, int command);
// Sets the frame rectangle used when not minimised, then ShowWindow.
bool SetWindowPlacement(WindowHandle window, int show_command, const Rect& normal);
bool IsIconic(WindowHandle window);
bool SetForegroundWindow(WindowHandle window);
bool SetFocus(WindowHandle window);
// Marks the window for one WM_PAINT; UpdateWindow sends a pending one now.
bool InvalidateRect(WindowHandle window);
bool UpdateWindow(WindowHandle window);

bool ScreenToClient(WindowHandle window, Point* point);
bool ClientToScreen(WindowHandle window, Point* point);

// Cursor position in screen coordinates (through the full-screen mapping
// while the window covers a monitor). While the last pointer event was a
// finger, the primary finger's latest point instead.
bool GetCursorPos(Point* out);
// Moves the cursor to a point in screen coordinates as GetCursorPos reports
// them for a decorated window; false in full screen, without a window or
// where the window system does not let it move.
bool SetCursorPos(Point screen);
// Keeps mouse input with the window while a button is held elsewhere.
WindowHandle SetCapture(WindowHandle window);  // returns the previous one
bool ReleaseCapture();
WindowHandle GetCapture();

// Where the client picture goes inside the window, in window pixels: the
// whole window when decorated, the centred aspect-kept scaling in full
// screen. What the presenter draws into.
struct PresentationRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
bool GetPresentationRect(WindowHandle window, PresentationRect* out);
// The native window (an SDL_Window*) for the layer's presenter; null with a
// test backend. Code above platform/ only hands it back.
void* GetNativeWindow(WindowHandle window);

}  // namespace platform
