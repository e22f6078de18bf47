// Mouse cursors by resource id and the cursor display counter.
//   129 arrow, 139 four-way move, 134..138 the colour cursors drawn in code.
#pragma once

#include <cstdint>

namespace platform {

enum class CursorHandle : uint32_t { kNone = 0 };

inline constexpr int kCursorArrow = 129;
inline constexpr int kCursorSizeAll = 139;

// The cursor of a resource id; kNone for an id without one.
CursorHandle LoadCursor(int resource_id);
// Makes a cursor current (kNone shows none) and returns the previous one.
CursorHandle SetCursor(CursorHandle cursor);
// Adds 1 (show) or takes 1 (hide) from the display counter and returns it;
// the cursor is shown while the counter is at least 0. It starts at 0.
int ShowCursor(bool show);

// The resource id of the current cursor, 0 for none.
int CurrentCursorId();

}  // namespace platform
