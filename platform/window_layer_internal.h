// Connections between the files of the window layer. Not for use above
// platform/.
#pragma once

#include "platform/window_types.h"

namespace platform::layer {

// display_modes.cpp
bool EmulatedMode(int display, DisplayMode* out);  // false: the desktop mode is current
void ResetEmulatedModes();

// frame_window.cpp
WindowHandle LiveWindow();
WindowProc LiveWindowProc(WindowHandle window);  // null unless `window` is live
int LiveWindowDisplay();                         // display the window is on, 0 without one
// Window pixels of an input event to client coordinates.
Point WindowPixelToClient(int x, int y);
Point ClientToScreenPoint(Point client);
void ResetFrameWindow();  // destroys any window
// Once the decorated window's real decoration is known, places it again
// with it (client size and frame centre kept).
void RefreshDecoration();

// message_queue.cpp: the window posts are accepted for; kNone refuses all
// and drops what waits.
void SetPostTarget(WindowHandle window);
bool TakePostedMessage(PlatformMessage* out);

// message_pump.cpp
void RequestPaint();
void OnWindowCreated(WindowHandle window);
void OnWindowDestroyed();
void ResetPump();
// While the last pointer event was a finger, the primary finger's latest
// point in client pixels; false otherwise (the mouse's position holds).
bool TouchCursor(Point* client);
// Where SetCursorPos last moved the pointer (client pixels), until the
// window system's next pointer event: the window's own pointer follows a
// move only once the move's event has been read, so what reads the cursor
// in between (a drop on the release that came with the move) would see the
// point before it.
void NoteCursorMoved(Point client);
bool MovedCursor(Point* client);

// cursors.cpp
void ResetCursors();

}  // namespace platform::layer
