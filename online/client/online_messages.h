// The window messages the service client posts to the frame window and the
// commands that drive the login, shared by the client and the shell.
#pragma once

#include <cstdint>

inline constexpr uint32_t WM_RPC_HOST_RESOLVED = 0xB001;
inline constexpr uint32_t WM_RPC_NOTIFY = 0xB002;
inline constexpr uint32_t WM_RPC_NOTIFY_TEXT = 0xB003;
inline constexpr uint32_t WM_RPC_COMPLETED = 0xB004;
inline constexpr uint32_t WM_RPC_HTTP_STATUS = 0xB005;
inline constexpr uint32_t WM_RPC_HTTP_ERROR = 0xB006;
inline constexpr uint32_t WM_RPC_PATCH_EVENT = 0xB007;

inline constexpr int ID_ONLINE_OPEN_SESSION = 150;
inline constexpr int ID_ONLINE_LOGIN_START = 151;
inline constexpr int ID_ONLINE_NEGOTIATE = 152;
inline constexpr int ID_ONLINE_AUTHENTICATE = 153;
inline constexpr int ID_ONLINE_LOGIN = 154;
inline constexpr int ID_ONLINE_DOWNLOAD = 155;
