/*
 * Holds the plain globals that the window procedure shares with other code, and switches the mouse
 * cursor. Each cursor call stores the resource id in g_current_cursor before it loads and shows
 * the cursor, so a later re-apply finds the same one.
 */
#include "platform/window_state.h"

#include "platform/cursors.h"
#include "platform/system_parameters.h"

int g_window_active = 0;
int g_app_active = 0;
int g_movie_active = 0;
int g_current_cursor = 0;
int g_wheel_scroll_lines = platform::kDefaultWheelScrollLines;

void SetMovieActive(int active) { g_movie_active = active; }
int IsMovieActive() { return g_movie_active; }

namespace {

constexpr int kBattleCursors[6] = {129, 138, 134, 135, 136, 137};

void UseCursor(int id) {
  g_current_cursor = id;
  platform::SetCursor(platform::LoadCursor(id));
}

}  // namespace

void SetDefaultCursor() { UseCursor(platform::kCursorArrow); }

void SetMoveCursor() { UseCursor(platform::kCursorSizeAll); }

void SetBattleCursor(int index) {
  if (index < 0 || index >= 6) return;
  UseCursor(kBattleCursors[index]);
}
