// The screen-mode chooser's lists: every display mode the program may use,
// full-screen modes and window sizes, from the selected monitor's mode list
// and the installed screen modes (frontend/config/screen_modes.h).
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

// One display mode: full screen (1) or a window (0) of width x height.
struct DisplayModeEntry {
  int32_t full_screen = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The number of allowed display modes of the selected monitor; *maximum
// gets the largest allowed width and, separately, height.
int CountAllowedModes(IntSize* maximum);
// 1 when a mode of that client size may be listed: an allowed size whose
// outer size (framed for a window) is within `maximum` and 1920 x 1200.
int ModeFits(int height, int width, int full_screen, const IntSize& maximum);
// Fills `list` (room for `capacity` entries) with the full-screen modes or
// the window sizes, each size once, sorted by width, then height; the count
// into *count. The modes are enumerated afresh, so the list never takes
// more than `capacity` entries even when a mode appeared since counting.
void BuildModeList(DisplayModeEntry* list, int capacity, const IntSize& maximum, int* count, int full_screen);
