// The frame window's procedures: MainWindowProc with the program's own
// handling, DefaultFrameWindowProc beneath it, and the routing of input to
// the views.
#pragma once

#include <cstdint>

#include "online/client/online_messages.h"  // WM_RPC_* and the login commands
#include "platform/window_state.h"
#include "platform/window_types.h"

// The taskbar's system-menu request.
inline constexpr uint32_t WM_SYSTEM_MENU_REQUEST = 0x0313;

intptr_t MainWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t OnMenuCommand(platform::WindowHandle window, int id, intptr_t control, int code);
intptr_t DefaultFrameWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void DispatchInputMessage(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PaintFrameWindow(platform::WindowHandle window);
// The quit question; true for Yes.
bool AskQuitGame();
