// The shell's display-mode calls for the settings editor and the
// screen-mode chooser (frontend/config/screen_modes.h), over
// app/display_settings.h and the selected monitor; installed at start-up.
#pragma once

#include "frontend/config/screen_modes.h"

class ShellScreenModes final : public ScreenModes {
 public:
  bool IsAllowedResolution(int height, int width) override;
  int WindowSizeFitsDisplay(int width, int height) override;
  const char* SelectedMonitorName() override;
  void ApplyScreenSettings(int height, int width, int full_screen) override;
};

// The instance InstallScreenHooks puts in the slot.
ShellScreenModes& GetShellScreenModes();
