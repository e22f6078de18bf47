// Window timers (WM_TIMER with wParam = the id every period) and the logical
// DPI of the frame window.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace platform {

// Starts or restarts the timer {window, id}; a period below 1 ms counts as
// 1 ms. False for a window that does not exist.
bool SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t period_ms);
bool KillWindowTimer(WindowHandle window, uintptr_t id);
// The WM_TIMER of one timer that is due (its period passed since it last
// fired), which then restarts; false when none is due.
bool TakeDueWindowTimer(PlatformMessage* out);
void ResetWindowTimersForTesting();

// Logical pixels per inch, at least 1: 96 x (the frame window's width in
// output pixels / its width in window units), so 192 on a display scaled
// by two; 96 without a frame window or when the widths are unknown. A
// value set by a test wins.
int GetLogicalDpi();
// 0 restores the default.
void SetDpiForTesting(int dpi);

}  // namespace platform
