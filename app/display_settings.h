// Allowed client sizes, the display-mode checks and the switch between full
// screen and windowed. Every display-mode query and change names the
// selected monitor's device (the primary one when none is selected).
#pragma once

#include <cstdint>

#include "platform/window_types.h"

// Client sizes the program runs at: width 1024..1920, height 576..1200,
// between 5:4 and 16:9 (the 16:9 bound taken upwards).
bool IsAllowedResolution(int height, int width);

// 1 when the client size fits: windowed, its frame inside the desktop mode;
// full screen, a display mode of exactly that size. Always 1 with
// "NoDispSizeCheck" set.
int FitsScreenMode(int full_screen, int width, int height);
// The windowed test without the "NoDispSizeCheck" exception.
int WindowSizeFitsDisplay(int width, int height);
// WindowSizeFitsDisplay for the current client size.
int WindowFitsDesktop();
// 1 when an allowed mode at least this large exists ("NoDispSizeCheck": 1);
// otherwise, unless silent, shows the resolution error box; 0.
int HasAllowedModeAtLeast(int width, int height, int silent);
// HasAllowedModeAtLeast for the current client size, silent.
int HasDisplayModeForWindowSize();
// For a setting the player chose: 1 as chosen, 2 full screen instead, 0
// refused (after its error box).
int CheckScreenSettings(int width, int height, int full_screen);
// CheckScreenSettings, then the size and mode are taken over; nothing
// changes on 0.
void ApplyScreenSettings(int height, int width, int full_screen);
// Before the first mode change: settles "ScreenMode", "WindowSizeX" and
// "WindowSizeY" for a full-screen start.
void ChooseDefaultFullScreenSize();
// Before the window opens: a "WindowSizeX"/"WindowSizeY" pair that is
// missing or outside 1024..1920 x 576..1200 is replaced, and written back,
// by the size a fresh store starts with (the screen's, made an allowed
// size); windowed, by the largest allowed size whose framed window fits.
void SettleWindowSize();
// 1 keeps the setting, 2 switches to full screen, 0 cannot run. Asking shows
// the questions and messages at start-up.
int ValidateScreenMode(int ask);
// Changes the display mode (null: back to the desktop mode), retrying twice
// with growing pumped waits; logs when the third attempt failed.
void ChangeDisplayModeWithRetry(const platform::DisplayMode* mode, uint32_t flags);
// Switches to the smallest allowed mode that holds the size; 0 when none.
int SwitchToNearestDisplayMode(int width, int height);
void SetScreenMode(int full_screen, int change_display);
void RestoreDisplayMode();
void OnFullScreenActivate(int active);

// Where the display modes come from: the window layer, or a test's list.
class IDisplayModeSource {
 public:
  virtual ~IDisplayModeSource() = default;
  virtual bool EnumDisplaySettings(const char* device_name, uint32_t index, platform::DisplayMode* out) = 0;
  virtual int ChangeDisplaySettingsEx(const char* device_name, const platform::DisplayMode* mode, uint32_t flags) = 0;
};
// nullptr returns to the window layer.
void SetDisplayModeSourceForTesting(IDisplayModeSource* source);
