/*
 * Turns the selected monitor's mode enumeration into sorted lists of full-screen modes and window
 * sizes. CountAllowedModes has to run first: its count lets the caller size the arrays, and its
 * maximum is the limit BuildModeList hands down to ModeFits. Both walk the modes through EnumMode,
 * whose false result ends the loop.
 */
#include "frontend/config/screen_chooser.h"

#include <algorithm>

#include "frontend/config/screen_modes.h"
#include "platform/display_modes.h"
#include "platform/frame_window.h"
#include "platform/win_constants.h"

namespace {

constexpr uint32_t kChooserPopupStyle = platform::WS_POPUP | platform::WS_VISIBLE | platform::WS_CLIPCHILDREN |
                                        platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;
constexpr int kMaxOuterWidth = 1920;
constexpr int kMaxOuterHeight = 1200;
constexpr DisplayModeEntry kFixedWindowSizes[] = {{0, 1024, 576}, {0, 1280, 720}};

bool EnumMode(uint32_t index, platform::DisplayMode* out) {
  return platform::EnumDisplaySettings(GetScreenModes().SelectedMonitorName(), index, out);
}

bool Listed(const DisplayModeEntry* list, int count, int width, int height) {
  for (int i = 0; i < count; ++i) {
    if (list[i].width == width && list[i].height == height) return true;
  }
  return false;
}

// Window sizes must also fit the monitor framed.
bool Wanted(int width, int height, int full_screen, const IntSize& maximum) {
  // ModeFits and IsAllowedResolution take height before width, unlike the functions around them;
  // swapped arguments would still compile.
  if (!ModeFits(height, width, full_screen, maximum)) return false;
  return full_screen != 0 || GetScreenModes().WindowSizeFitsDisplay(width, height) != 0;
}

}  // namespace

int CountAllowedModes(IntSize* maximum) {
  ScreenModes& modes = GetScreenModes();
  *maximum = {0, 0};
  int n = 0;
  platform::DisplayMode mode;
  for (uint32_t i = 0; EnumMode(i, &mode); ++i) {
    if (!modes.IsAllowedResolution(mode.height, mode.width)) continue;
    // Counts every allowed entry, so a size enumerated twice counts twice. The result is an upper
    // bound on the distinct sizes BuildModeList keeps.
    ++n;
    maximum->w = std::max(maximum->w, mode.width);
    maximum->h = std::max(maximum->h, mode.height);
  }
  return n;
}

int ModeFits(int height, int width, int full_screen, const IntSize& maximum) {
  if (!GetScreenModes().IsAllowedResolution(height, width)) return 0;
  platform::Rect outer{0, 0, width, height};
  if (full_screen != 0) {
    platform::AdjustWindowRectEx(&outer, kChooserPopupStyle, platform::WS_EX_TOPMOST);
  } else {
    // The caption style makes the outer rectangle larger than the client size, so a 1920 x 1080
    // window is refused when the maximum is 1920 x 1080.
    platform::AdjustWindowRectEx(&outer, kChooserPopupStyle | platform::WS_CAPTION, platform::WS_EX_APPWINDOW);
  }
  return outer.Width() <= maximum.w && outer.Width() <= kMaxOuterWidth && outer.Height() <= maximum.h &&
                 outer.Height() <= kMaxOuterHeight
             ? 1
             : 0;
}

void BuildModeList(DisplayModeEntry* list, int capacity, const IntSize& maximum, int* count, int full_screen) {
  int n = 0;
  if (full_screen == 0) {
    for (const DisplayModeEntry& e : kFixedWindowSizes) {
      if (n < capacity && Wanted(e.width, e.height, 0, maximum)) list[n++] = e;
    }
  }
  platform::DisplayMode mode;
  // The capacity test comes first, so a full list ends the enumeration. Listed also sees the fixed
  // sizes added above, so a monitor mode of 1280 x 720 does not appear twice among the windows.
  for (uint32_t i = 0; n < capacity && EnumMode(i, &mode); ++i) {
    if (Listed(list, n, mode.width, mode.height)) continue;
    if (Wanted(mode.width, mode.height, full_screen, maximum)) list[n++] = {full_screen, mode.width, mode.height};
  }
  std::stable_sort(list, list + n, [](const DisplayModeEntry& a, const DisplayModeEntry& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  *count = n;
}
