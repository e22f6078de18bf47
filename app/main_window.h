// The frame window: the monitor it opens on, the colour-depth check, its
// creation and styles. The cursors are in platform/window_state.h.
//
// Full screen is a borderless topmost popup covering the selected monitor;
// windowed is a captioned window centred on it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/monitors.h"
#include "platform/window_state.h"  // g_movie_active, SetMovieActive
#include "platform/window_types.h"

// Names the window class and the single-instance lock.
inline constexpr char kFrameWindowClassName[] = "HV_VENDARIKOSQX_FRAMEWINDOW";

// The window title and the caption of the program's questions (CP932).
const char* ProgramTitle();

inline constexpr uint32_t kFullScreenStyle = 0x920A0000u;  // popup, visible, clip children, system menu, minimise box
inline constexpr uint32_t kWindowedStyle = 0x92CA0000u;    // the same with a caption

// Posted to the frame window to show a warning outside the message being
// handled.
inline constexpr uint32_t WM_SHOW_COLOR_DEPTH_ERROR = 0x8001;
inline constexpr uint32_t WM_SHOW_DISPLAY_ERROR = 0x8002;

// The program's module; non-zero once WinMain has it.
enum class AppInstance : uintptr_t { kNone = 0 };

extern AppInstance g_app_instance;
extern platform::WindowHandle g_frame_window;
extern std::vector<platform::MonitorHandle> g_monitor_list;  // at most 50
extern platform::MonitorHandle g_selected_monitor;           // kNone: the primary
extern char g_selected_monitor_name[260];                    // "" when none is selected
extern int g_fullscreen;
extern int g_display_mode_changing;
extern int g_desktop_bits_per_pixel;

// Monitors.
void SelectMonitorFromSettings();
platform::MonitorHandle GetSelectedMonitor();
const char* GetSelectedMonitorName();  // null when none is selected
int GetMonitorLeft();
int GetMonitorTop();
int GetMonitorWidth();
int GetMonitorHeight();
// The device's desktop ("registry") display mode.
int GetDisplayModeWidth(const char* device_name);
int GetDisplayModeHeight(const char* device_name);
bool IsDisplayDeviceName(const char* name);
bool IsDisplayDeviceAttached(const char* name);

// Colour depth: 0 below 16 bits per pixel, 1 at 16, 2 above; keeps the
// depth in g_desktop_bits_per_pixel.
int QueryColorDepth();
// 0 after the error box when the depth is below 16 bits.
int CheckColorDepth();

// Window.
int CreateFrameWindow(int full_screen, AppInstance instance, int width, int height);
void ApplyFrameWindowStyle(int full_screen);
void CenterFrameWindow(int client_width, int client_height);
int IsFullScreen();
int IsFrameWindowIconic();
void RemovePenServiceProperty();

// The client size: the display manager's once it exists, else the registry's.
void GetClientSize(int* width, int* height);
