/*
 * Tracks the current cursor and a show/hide counter, and passes changes on to the active display
 * backend. The state is kept here, so the backend is called only when the cursor or its visibility
 * changes.
 */
#include "platform/cursors.h"

#include "platform/display_backend.h"
#include "platform/window_layer_internal.h"

namespace platform {
namespace {

CursorHandle g_current = CursorHandle::kNone;
int g_counter = 0;

bool HasCursor(int id) { return id == kCursorArrow || id == kCursorSizeAll || (id >= 134 && id <= 138); }

}  // namespace

CursorHandle LoadCursor(int resource_id) {
  // The handle's value is the resource id itself, so SetCursor can cast it back.
  return HasCursor(resource_id) ? static_cast<CursorHandle>(resource_id) : CursorHandle::kNone;
}

CursorHandle SetCursor(CursorHandle cursor) {
  CursorHandle previous = g_current;
  if (cursor != g_current) {
    DisplayBackend& backend = ActiveDisplayBackend();
    if (backend.Init()) backend.SetCursorImage(static_cast<int>(cursor));
    g_current = cursor;
  }
  return previous;
}

int ShowCursor(bool show) {
  // Hiding twice takes the counter from 0 to -2, and only the first hide reaches the backend; of
  // the two shows that undo it, only the second does.
  g_counter += show ? 1 : -1;
  // The cursor appears at 0 and disappears at -1.
  if ((show && g_counter == 0) || (!show && g_counter == -1)) {
    DisplayBackend& backend = ActiveDisplayBackend();
    if (backend.Init()) backend.ShowCursor(show);
  }
  return g_counter;
}

int CurrentCursorId() { return static_cast<int>(g_current); }

namespace layer {

void ResetCursors() {
  g_current = CursorHandle::kNone;
  g_counter = 0;
}

}  // namespace layer
}  // namespace platform
