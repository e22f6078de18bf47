// Whether the frame window and the application are active, as the window
// procedure last saw them (WM_ACTIVATE and WM_ACTIVATEAPP), and the mouse
// cursor the window procedure re-applies on WM_SETCURSOR and WM_MOUSEMOVE.
// Read and set by code below the application shell; window's thread only.
#pragma once

extern int g_window_active;
extern int g_app_active;

// Whether a movie plays over the frame window (the window procedure then
// leaves the screen alone); set by the movie code.
extern int g_movie_active;
void SetMovieActive(int active);
int IsMovieActive();

// Lines one wheel notch scrolls, as the system or a legacy wheel driver
// reports it: 0 none, -1 a page; set by the application shell's wheel set-up.
extern int g_wheel_scroll_lines;

// Resource id of the cursor re-applied on mouse moves; 0 for none.
extern int g_current_cursor;

// Cursors: 129 arrow, 139 four-way move, battle cursors 0..5 (129, 138,
// 134..137); each becomes the current cursor. An index outside 0..5 does
// nothing.
void SetDefaultCursor();
void SetMoveCursor();
void SetBattleCursor(int index);
