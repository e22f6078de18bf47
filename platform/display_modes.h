// Display modes, emulated: the real video mode is never changed. A display
// lists the modes of the display system together with the usual game sizes
// from 1024x576 up, no larger than its desktop mode, at the desktop's depth
// and refresh rate, largest first. Changing to a listed mode makes it the
// display's current mode (the window then shows the picture scaled to the
// monitor); restoring returns to the desktop mode.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_types.h"

namespace platform {

// Mode `index` of a device (null or "" = the primary display), or its
// desktop mode for ENUM_REGISTRY_SETTINGS, or its current mode for
// ENUM_CURRENT_SETTINGS. False past the last mode or for an unknown device.
bool EnumDisplaySettings(const char* device_name, uint32_t index, DisplayMode* out);

// Makes `mode` current on a device (width and height required; a depth or
// refresh rate of 0 means the desktop's). Null restores the desktop mode.
// CDS_TEST only checks. Returns DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_BADMODE
// for a mode not in the list or an unknown device, DISP_CHANGE_FAILED when
// the display system refuses. A change that makes another mode current
// sends WM_DISPLAYCHANGE (wParam depth, lParam width | height << 16) to the
// frame window before returning, as a real mode change would.
int ChangeDisplaySettingsEx(const char* device_name, const DisplayMode* mode, uint32_t flags);

// Bits per pixel of the primary desktop; 0 without a display.
int GetDesktopBitsPerPixel();

// The full mode list of a display (what EnumDisplaySettings walks).
std::vector<DisplayMode> ListDisplayModes(int display);

}  // namespace platform
