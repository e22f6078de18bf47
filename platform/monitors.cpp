/*
 * Describes monitors and display devices by asking the active display backend afresh on each call,
 * so nothing here goes stale. A display is known by its zero-based index, from which both the
 * handle and the device name are derived. The public lookups go through DisplayCount first, which
 * initialises the backend before bounds are requested.
 */
#include "platform/monitors.h"

#include <cstdio>

#include "platform/display_backend.h"
#include "platform/window_layer_internal.h"

namespace platform {
namespace {

constexpr char kDevicePrefix[] = "\\\\.\\DISPLAY";

// A backend that fails to initialise counts as zero displays, so callers need no error path of
// their own.
int DisplayCount() {
  DisplayBackend& backend = ActiveDisplayBackend();
  return backend.Init() ? backend.DisplayCount() : 0;
}

bool MonitorOf(int display, MonitorInfo* out) {
  Rect bounds;
  if (!ActiveDisplayBackend().DisplayBounds(display, &bounds)) return false;
  DisplayMode current;
  // Only the size is emulated; the desktop position stays. A display at left 1920 emulating
  // 640x480 gets right 2560.
  if (layer::EmulatedMode(display, &current)) {
    bounds.right = bounds.left + current.width;
    bounds.bottom = bounds.top + current.height;
  }
  // The offset of one keeps display 0 apart from kNone.
  out->handle = static_cast<MonitorHandle>(display + 1);
  out->device_name = DisplayDeviceName(display);
  out->rect = bounds;
  out->primary = display == 0;
  return true;
}

}  // namespace

std::string DisplayDeviceName(int display) {
  if (display < 0) return std::string();
  char name[32];
  std::snprintf(name, sizeof(name), "%s%d", kDevicePrefix, display + 1);
  return name;
}

int DisplayIndexOfDevice(const char* device_name) {
  int count = DisplayCount();
  if (count <= 0) return -1;
  if (!device_name || !*device_name) return 0;
  for (int i = 0; i < count; ++i) {
    if (DisplayDeviceName(i) == device_name) return i;
  }
  return -1;
}

std::vector<MonitorInfo> EnumDisplayMonitors() {
  std::vector<MonitorInfo> monitors;
  int count = DisplayCount();
  for (int i = 0; i < count && monitors.size() < kMaxMonitors; ++i) {
    MonitorInfo info;
    // A display without readable bounds is skipped, so a position in this list need not equal the
    // display index.
    if (MonitorOf(i, &info)) monitors.push_back(info);
  }
  return monitors;
}

bool GetMonitorInfo(MonitorHandle monitor, MonitorInfo* out) {
  int display = static_cast<int>(monitor) - 1;
  // kNone turns into -1 here and is refused.
  if (display < 0 || display >= DisplayCount()) return false;
  return MonitorOf(display, out);
}

MonitorHandle MonitorFromPoint(Point point) {
  std::vector<MonitorInfo> monitors = EnumDisplayMonitors();
  for (const MonitorInfo& m : monitors) {
    if (m.rect.Contains(point.x, point.y)) return m.handle;
  }
  return monitors.empty() ? MonitorHandle::kNone : monitors.front().handle;
}

bool EnumDisplayDevices(uint32_t index, DisplayDeviceInfo* out) {
  int count = DisplayCount();
  if (index >= static_cast<uint32_t>(count)) return false;
  out->device_name = DisplayDeviceName(static_cast<int>(index));
  out->attached_to_desktop = true;
  out->primary = index == 0;
  return true;
}

}  // namespace platform
