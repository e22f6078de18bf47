/*
 * Passes the settings screens' display-mode calls on to the shell's free functions, through one
 * shared instance.
 */
#include "app/screen_modes.h"

#include "app/display_settings.h"
#include "app/main_window.h"

// Height comes first here and in ApplyScreenSettings, but width comes first in
// WindowSizeFitsDisplay; all are ints, so a swap compiles unnoticed.
bool ShellScreenModes::IsAllowedResolution(int height, int width) { return ::IsAllowedResolution(height, width); }

int ShellScreenModes::WindowSizeFitsDisplay(int width, int height) { return ::WindowSizeFitsDisplay(width, height); }

const char* ShellScreenModes::SelectedMonitorName() { return GetSelectedMonitorName(); }

void ShellScreenModes::ApplyScreenSettings(int height, int width, int full_screen) {
  ::ApplyScreenSettings(height, width, full_screen);
}

ShellScreenModes& GetShellScreenModes() {
  static ShellScreenModes modes;
  return modes;
}
