// The display manager's window half, recorded.
#include <string>

#include "graphics/display/display_manager.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::RecordDoubleCall;

// Does no window work; the entry shows only that a tick was asked for, and where it fell among the
// other calls.
void COrvexDisplayManager::TickWindows() { RecordDoubleCall("COrvexDisplayManager::TickWindows"); }

void COrvexDisplayManager::RunTimers() { RecordDoubleCall("COrvexDisplayManager::RunTimers"); }

// The values are recorded in decimal, so message 0x10 with 1 and -1 ends in "16 1 -1".
void COrvexDisplayManager::RouteInput(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  RecordDoubleCall("COrvexDisplayManager::RouteInput " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                   std::to_string(lParam));
}

void COrvexDisplayManager::ApplyPenFeedback() { RecordDoubleCall("COrvexDisplayManager::ApplyPenFeedback"); }

// Only whether a window was given is recorded, as a pointer value would differ between runs.
void COrvexDisplayManager::ActivateWindow(CWindow* window) {
  RecordDoubleCall(std::string("COrvexDisplayManager::ActivateWindow ") + (window ? "window" : "null"));
}
