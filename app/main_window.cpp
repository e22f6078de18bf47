/*
 * Picks the monitor the program runs on and creates, styles and centres the frame window there.
 * SelectMonitorFromSettings fills the monitor globals, and the position and size getters read
 * them, so it has to run before CreateFrameWindow for a chosen monitor to count. With no monitor
 * selected, the getters fall back to origin 0, 0 and the screen size. A switch between full screen
 * and windowed changes the styles through ApplyFrameWindowStyle, while CenterFrameWindow sets size
 * and position from whatever styles are then in force.
 */
#include "app/main_window.h"

#include <cstring>

#include "app/error_box.h"
#include "graphics/display/display_manager.h"
#include "app/startup.h"
#include "app/window_procs.h"
#include "foundation/err_log.h"
#include "foundation/registry.h"
#include "platform/window_state.h"
#include "platform/display_modes.h"
#include "platform/frame_window.h"
#include "platform/input/touch_api.h"
#include "platform/screen.h"
#include "platform/sj.h"
#include "platform/win_constants.h"

AppInstance g_app_instance = AppInstance::kNone;
platform::WindowHandle g_frame_window = platform::WindowHandle::kNone;
std::vector<platform::MonitorHandle> g_monitor_list;
platform::MonitorHandle g_selected_monitor = platform::MonitorHandle::kNone;
char g_selected_monitor_name[260] = "";
int g_fullscreen = 0;
int g_display_mode_changing = 0;
int g_desktop_bits_per_pixel = 0;

namespace {

// Asks the platform afresh on each call, so a changed monitor layout is picked up. False, for no
// selection or a failed query, sends the callers to their fallbacks.
bool SelectedMonitorRect(platform::Rect* out) {
  platform::MonitorInfo info;
  if (g_selected_monitor == platform::MonitorHandle::kNone || !platform::GetMonitorInfo(g_selected_monitor, &info)) {
    return false;
  }
  *out = info.rect;
  return true;
}

}  // namespace

const char* ProgramTitle() { return "ヴェンダリコスQX 対戦版"_sj; }

// Starts from no selection and sets one only when the stored name has the device form, belongs to
// a listed monitor and is attached to the desktop. A name that fails any of these leaves the
// primary monitor in use.
void SelectMonitorFromSettings() {
  g_monitor_list.clear();
  for (const platform::MonitorInfo& m : platform::EnumDisplayMonitors()) {
    if (g_monitor_list.size() >= platform::kMaxMonitors) break;
    g_monitor_list.push_back(m.handle);
  }
  g_selected_monitor = platform::MonitorHandle::kNone;
  g_selected_monitor_name[0] = '\0';
  char name[kDisplayNameSize] = "";
  if (!ReadDisplayNameSetting(name) || !IsDisplayDeviceName(name)) return;
  for (platform::MonitorHandle handle : g_monitor_list) {
    platform::MonitorInfo info;
    if (!platform::GetMonitorInfo(handle, &info)) continue;
    if (info.device_name == name && IsDisplayDeviceAttached(name)) {
      g_selected_monitor = handle;
      // Copies the full 260 bytes of the global, so kDisplayNameSize must not be smaller than
      // that.
      std::memcpy(g_selected_monitor_name, name, sizeof(g_selected_monitor_name));
      return;
    }
  }
  g_selected_monitor_name[0] = '\0';
}

platform::MonitorHandle GetSelectedMonitor() { return g_selected_monitor; }

const char* GetSelectedMonitorName() { return g_selected_monitor_name[0] ? g_selected_monitor_name : nullptr; }

int GetMonitorLeft() {
  platform::Rect r;
  return SelectedMonitorRect(&r) ? r.left : 0;
}

int GetMonitorTop() {
  platform::Rect r;
  return SelectedMonitorRect(&r) ? r.top : 0;
}

int GetMonitorWidth() {
  platform::Rect r;
  return SelectedMonitorRect(&r) ? r.Width() : platform::GetScreenSize().width;
}

int GetMonitorHeight() {
  platform::Rect r;
  return SelectedMonitorRect(&r) ? r.Height() : platform::GetScreenSize().height;
}

// Reads the stored mode rather than the current one; 0 means the query failed.
int GetDisplayModeWidth(const char* device_name) {
  platform::DisplayMode mode;
  return platform::EnumDisplaySettings(device_name, platform::ENUM_REGISTRY_SETTINGS, &mode) ? mode.width : 0;
}

int GetDisplayModeHeight(const char* device_name) {
  platform::DisplayMode mode;
  return platform::EnumDisplaySettings(device_name, platform::ENUM_REGISTRY_SETTINGS, &mode) ? mode.height : 0;
}

// Compares only the prefix, with ASCII letters raised to upper case, so a lower-case "display2"
// form passes and whatever follows the prefix is not looked at. A shorter name stops at its
// terminator, which matches no prefix character, so nothing beyond its end is read.
bool IsDisplayDeviceName(const char* name) {
  static constexpr char kPrefix[] = "\\\\.\\DISPLAY";
  if (!name) return false;
  for (std::size_t i = 0; i + 1 < sizeof(kPrefix); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != kPrefix[i]) return false;
  }
  return true;
}

// Unlike the prefix test, this compares the whole name and is case-sensitive.
bool IsDisplayDeviceAttached(const char* name) {
  if (!name) return false;
  platform::DisplayDeviceInfo device;
  for (uint32_t i = 0; platform::EnumDisplayDevices(i, &device); ++i) {
    if (device.attached_to_desktop && device.device_name == name) return true;
  }
  return false;
}

// A depth of 8 gives 0, 16 gives 1, and 24 or 32 gives 2.
int QueryColorDepth() {
  g_desktop_bits_per_pixel = platform::GetDesktopBitsPerPixel();
  if (g_desktop_bits_per_pixel < 16) return 0;
  return g_desktop_bits_per_pixel == 16 ? 1 : 2;
}

int CheckColorDepth() {
  if (QueryColorDepth() != 0) return 1;
  ShowErrorBox("%s", "High Color以上のディスプレイドライバを使用してください。"_sj);
  return 0;
}

int CreateFrameWindow(int full_screen, AppInstance, int width, int height) {
  if (!platform::RegisterWindowClass(kFrameWindowClassName, MainWindowProc, platform::kFrameWindowIconId)) {
    g_err_log.Write("failed at RegisterClass\n");
    return 0;
  }
  SetDefaultCursor();
  uint32_t style = full_screen ? kFullScreenStyle : kWindowedStyle;
  uint32_t ex_style = full_screen ? platform::WS_EX_TOPMOST : platform::WS_EX_APPWINDOW;
  platform::Rect frame{0, 0, width, height};
  platform::AdjustWindowRectEx(&frame, style, ex_style);
  // Half of the space left over goes on each side: on a 1920-wide monitor whose left edge is 1920,
  // a frame 1296 wide starts at 1920 + 312 = 2232. A frame larger than the monitor gets a negative
  // share and overhangs both sides.
  int x = GetMonitorLeft() + (GetMonitorWidth() - frame.Width()) / 2;
  int y = GetMonitorTop() + (GetMonitorHeight() - frame.Height()) / 2;
  g_frame_window = platform::CreateWindowEx(ex_style, kFrameWindowClassName, ProgramTitle(), style, x, y, frame.Width(),
                                            frame.Height());
  if (g_frame_window == platform::WindowHandle::kNone) {
    g_err_log.Write("failed at CreateWindowEx\n");
    return 0;
  }
  return 1;
}

void ApplyFrameWindowStyle(int full_screen) {
  using platform::InsertAfter;
  platform::SetWindowStyle(g_frame_window, full_screen ? kFullScreenStyle : kWindowedStyle,
                           full_screen ? platform::WS_EX_TOPMOST : platform::WS_EX_APPWINDOW);
  if (full_screen) {
    platform::SetWindowPos(
        g_frame_window, InsertAfter::kTop, GetMonitorLeft(), GetMonitorTop(), 0, 0,
        platform::SWP_NOSIZE | platform::SWP_NOZORDER | platform::SWP_NOREDRAW | platform::SWP_NOACTIVATE);
  }
  // Runs in both directions: it moves the window into or out of the topmost group, and
  // SWP_FRAMECHANGED makes the new style take effect on the frame. Position and size stay as they
  // are, so a return to windowed still needs CenterFrameWindow.
  platform::SetWindowPos(
      g_frame_window, full_screen ? InsertAfter::kTopmost : InsertAfter::kNotTopmost, 0, 0, 0, 0,
      platform::SWP_NOMOVE | platform::SWP_NOSIZE | platform::SWP_NOACTIVATE | platform::SWP_FRAMECHANGED);
}

void CenterFrameWindow(int client_width, int client_height) {
  platform::Rect frame{0, 0, client_width, client_height};
  // Uses the window's present styles, so a style change has to come first or the frame is sized
  // for the old border.
  platform::AdjustWindowRectEx(&frame, platform::GetWindowStyle(g_frame_window),
                               platform::GetWindowExStyle(g_frame_window));
  int x = GetMonitorLeft() + (GetMonitorWidth() - frame.Width()) / 2;
  int y = GetMonitorTop() + (GetMonitorHeight() - frame.Height()) / 2;
  platform::SetWindowPos(g_frame_window, platform::InsertAfter::kTop, x, y, frame.Width(), frame.Height(), 0);
}

int IsFullScreen() { return g_fullscreen; }

int IsFrameWindowIconic() { return platform::IsIconic(g_frame_window) ? 1 : 0; }

void RemovePenServiceProperty() { platform::RemovePenServiceProperty(g_frame_window); }

void GetClientSize(int* width, int* height) {
  if (g_p_display_manager) {
    *width = g_p_display_manager->m_screen_w;
    *height = g_p_display_manager->m_screen_h;
  } else {
    *width = GetWindowWidthSetting();
    *height = GetWindowHeightSetting();
  }
}
