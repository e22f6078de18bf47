// The frame window's procedures: MainWindowProc with the program's own
// handling, DefaultFrameWindowProc beneath it, and the routing of input to
// the views.
#pragma once

#include <cstdint>

#include "platform/window_state.h"
#include "platform/window_types.h"

// Messages the service client's threads post to the frame window.
inline constexpr uint32_t WM_RPC_HOST_RESOLVED = 0xB001;
inline constexpr uint32_t WM_RPC_NOTIFY = 0xB002;
inline constexpr uint32_t WM_RPC_NOTIFY_TEXT = 0xB003;
inline constexpr uint32_t WM_RPC_COMPLETED = 0xB004;
inline constexpr uint32_t WM_RPC_HTTP_STATUS = 0xB005;
inline constexpr uint32_t WM_RPC_HTTP_ERROR = 0xB006;
inline constexpr uint32_t WM_RPC_PATCH_EVENT = 0xB007;

// The taskbar's system-menu request.
inline constexpr uint32_t WM_SYSTEM_MENU_REQUEST = 0x0313;

// Commands that drive the login steps.
inline constexpr int ID_ONLINE_OPEN_SESSION = 150;
inline constexpr int ID_ONLINE_LOGIN_START = 151;
inline constexpr int ID_ONLINE_NEGOTIATE = 152;
inline constexpr int ID_ONLINE_AUTHENTICATE = 153;
inline constexpr int ID_ONLINE_LOGIN = 154;
inline constexpr int ID_ONLINE_DOWNLOAD = 155;

intptr_t MainWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t OnMenuCommand(platform::WindowHandle window, int id, intptr_t control, int code);
intptr_t DefaultFrameWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void DispatchInputMessage(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PaintFrameWindow(platform::WindowHandle window);
// The quit question; true for Yes.
bool AskQuitGame();
