/*
 * Keeps an emulated current mode for each display that has left its desktop mode. Enumeration and
 * changes turn a device name into a display index and work from a mode list built afresh out of
 * the backend's modes and a fixed table of game sizes. A change is checked against that list, put
 * to the backend, recorded in a map under a mutex, and then announced to the live window. The
 * layer functions read and clear the same map.
 */
#include "platform/display_modes.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/display_backend.h"
#include "platform/message_pump.h"
#include "platform/monitors.h"
#include "platform/win_constants.h"
#include "platform/window_layer_internal.h"

namespace platform {
namespace {

// The sizes every display offers when its desktop is large enough.
constexpr struct {
  int width;
  int height;
} kGameSizes[] = {
    {1024, 576}, {1024, 768}, {1280, 720},  {1280, 800},  {1280, 1024}, {1366, 768},
    {1440, 900}, {1600, 900}, {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200},
};

// Guards g_current and is held only for map access, not across calls to the backend or the message
// pump.
std::mutex g_mutex;
std::map<int, DisplayMode> g_current;  // displays not in their desktop mode

bool DesktopModeOf(int display, DisplayMode* out) {
  DisplayBackend& backend = ActiveDisplayBackend();
  return backend.Init() && display >= 0 && display < backend.DisplayCount() && backend.DesktopMode(display, out);
}

}  // namespace

std::vector<DisplayMode> ListDisplayModes(int display) {
  std::vector<DisplayMode> list;
  DisplayMode desktop;
  if (!DesktopModeOf(display, &desktop)) return list;
  auto add = [&](int w, int h) {
    // On a 1366x768 desktop the table contributes 1366x768, 1280x720, 1024x768 and 1024x576;
    // 1280x800 fits in width but fails on height.
    if (w <= 0 || h <= 0 || w > desktop.width || h > desktop.height) return;
    // Only sizes are compared, because backend modes differing just in depth or refresh rate would
    // become identical entries.
    for (const DisplayMode& m : list) {
      if (m.width == w && m.height == h) return;
    }
    list.push_back(DisplayMode{w, h, desktop.bits_per_pixel, desktop.refresh_hz});
  };
  for (const DisplayMode& m : ActiveDisplayBackend().Modes(display)) add(m.width, m.height);
  for (const auto& s : kGameSizes) add(s.width, s.height);
  std::stable_sort(list.begin(), list.end(), [](const DisplayMode& a, const DisplayMode& b) {
    return a.width != b.width ? a.width > b.width : a.height > b.height;
  });
  return list;
}

bool EnumDisplaySettings(const char* device_name, uint32_t index, DisplayMode* out) {
  int display = DisplayIndexOfDevice(device_name);
  if (display < 0) return false;
  // The special indexes must be handled before the list, where they would count as positions past
  // its end.
  if (index == ENUM_REGISTRY_SETTINGS) return DesktopModeOf(display, out);
  if (index == ENUM_CURRENT_SETTINGS) {
    if (layer::EmulatedMode(display, out)) return true;
    return DesktopModeOf(display, out);
  }
  std::vector<DisplayMode> list = ListDisplayModes(display);
  if (index >= list.size()) return false;
  *out = list[index];
  return true;
}

int ChangeDisplaySettingsEx(const char* device_name, const DisplayMode* mode, uint32_t flags) {
  int display = DisplayIndexOfDevice(device_name);
  if (display < 0) return DISP_CHANGE_BADMODE;
  DisplayMode desktop;
  if (!DesktopModeOf(display, &desktop)) return DISP_CHANGE_FAILED;
  DisplayMode target = desktop;
  // Null skips the list, so restoring works even when the desktop's size is not listed.
  if (mode) {
    bool listed = false;
    for (const DisplayMode& m : ListDisplayModes(display)) {
      if (m.width == mode->width && m.height == mode->height &&
          (mode->bits_per_pixel == 0 || mode->bits_per_pixel == m.bits_per_pixel) &&
          (mode->refresh_hz == 0 || mode->refresh_hz == m.refresh_hz)) {
        target = m;
        listed = true;
        break;
      }
    }
    if (!listed) return DISP_CHANGE_BADMODE;
  }
  if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
  if (!ActiveDisplayBackend().AcceptModeChange(display, target)) return DISP_CHANGE_FAILED;
  DisplayMode before;
  bool changed;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_current.find(display);
    before = it != g_current.end() ? it->second : desktop;
    // A missing entry means desktop mode, so choosing the desktop's own mode erases the entry just
    // as null does.
    if (target == desktop) {
      g_current.erase(display);
    } else {
      g_current[display] = target;
    }
    changed = !(before == target);
  }
  // Sent after the lock is released: a handler asking for the current mode locks g_mutex itself,
  // and std::mutex is not recursive.
  WindowHandle window = layer::LiveWindow();
  if (changed && window != WindowHandle::kNone) {
    SendMessage(window, WM_DISPLAYCHANGE, static_cast<uintptr_t>(target.bits_per_pixel),
                MakePointParam(target.width, target.height));
  }
  return DISP_CHANGE_SUCCESSFUL;
}

int GetDesktopBitsPerPixel() {
  DisplayMode desktop;
  return DesktopModeOf(0, &desktop) ? desktop.bits_per_pixel : 0;
}

namespace layer {

bool EmulatedMode(int display, DisplayMode* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_current.find(display);
  if (it == g_current.end()) return false;
  *out = it->second;
  return true;
}

void ResetEmulatedModes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_current.clear();
}

}  // namespace layer
}  // namespace platform
