// Size of the desktop the window opens on.
#pragma once

namespace platform {

struct ScreenSize {
  int width;
  int height;
};

// The current display mode of the primary display (platform/display_modes.h).
// Starts the video subsystem on first use;
// 1024x576 when there is no display.
ScreenSize GetScreenSize();

// Makes GetScreenSize report this size; a width or height of 0 restores the
// real one.
void SetScreenSizeForTesting(int width, int height);

}  // namespace platform
