// Provisional window half of the display manager: no view window gets a
// tick, no timer runs and no input reaches a view.
#include "app/not_yet_present.h"
#include "graphics/display/display_manager.h"

void COrvexDisplayManager::TickWindows() { NOT_YET_PRESENT("display manager: windows and input"); }

void COrvexDisplayManager::RunTimers() { NOT_YET_PRESENT("display manager: windows and input"); }

void COrvexDisplayManager::RouteInput(uint32_t, uintptr_t, intptr_t) {
  NOT_YET_PRESENT("display manager: windows and input");
}

void COrvexDisplayManager::ApplyPenFeedback() { NOT_YET_PRESENT("display manager: windows and input"); }

void COrvexDisplayManager::ActivateWindow(CWindow*) { NOT_YET_PRESENT("display manager: windows and input"); }
