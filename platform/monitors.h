// The monitors and display devices. Display i of the display system is the
// device "\\.\DISPLAY{i+1}"; display 0 is the primary one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace platform {

enum class MonitorHandle : uint32_t { kNone = 0 };

inline constexpr std::size_t kMaxMonitors = 50;

struct MonitorInfo {
  MonitorHandle handle = MonitorHandle::kNone;
  std::string device_name;  // "\\.\DISPLAY1", ...
  // The monitor's rectangle: its position on the desktop and the size of
  // its current (emulated) display mode.
  Rect rect{};
  bool primary = false;
};

// Every monitor in display order, at most kMaxMonitors.
std::vector<MonitorInfo> EnumDisplayMonitors();
bool GetMonitorInfo(MonitorHandle monitor, MonitorInfo* out);
// The monitor that holds a point of the desktop; the primary one when none
// does, kNone without any display.
MonitorHandle MonitorFromPoint(Point point);

struct DisplayDeviceInfo {
  std::string device_name;
  bool attached_to_desktop = false;
  bool primary = false;
};
// The display device at an index; false past the last one.
bool EnumDisplayDevices(uint32_t index, DisplayDeviceInfo* out);

// Device name of a display index, and the display index of a device name
// (exact match; null or empty names the primary display). -1 for none.
std::string DisplayDeviceName(int display);
int DisplayIndexOfDevice(const char* device_name);

}  // namespace platform
