// The display-mode calls the settings editor and the screen-mode chooser
// need from the program's shell, behind one slot: the shell installs its
// implementation at start-up, tests install a fake. Without one the default
// allows no size (the chooser then offers only Cancel) and applies nothing;
// it logs "screen modes not installed" once.
//
// Window's thread only.
#pragma once

class ScreenModes {
 public:
  virtual ~ScreenModes() = default;
  // Client sizes the program runs at.
  virtual bool IsAllowedResolution(int height, int width) = 0;
  // 1 when a window of this client size, framed, fits the desktop mode.
  virtual int WindowSizeFitsDisplay(int width, int height) = 0;
  // The selected monitor's device name; null for the primary display.
  virtual const char* SelectedMonitorName() = 0;
  // Takes over a chosen size and mode (the shell may refuse it, showing
  // its message and keeping the old mode).
  virtual void ApplyScreenSettings(int height, int width, int full_screen) = 0;
};

class NullScreenModes final : public ScreenModes {
 public:
  bool IsAllowedResolution(int height, int width) override;
  int WindowSizeFitsDisplay(int width, int height) override;
  const char* SelectedMonitorName() override;
  void ApplyScreenSettings(int height, int width, int full_screen) override;
};

// The installed implementation (the default when none is).
ScreenModes& GetScreenModes();
// Installs `modes`; null restores the default. The object must outlive its
// installation.
void SetScreenModes(ScreenModes* modes);
