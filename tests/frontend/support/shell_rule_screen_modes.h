// The shell's display-mode rules as the front end's tests need them, with
// nothing applied: 1024..1920 x 576..1200 between 5:4 and 16:9 (the 16:9
// bound taken upwards); a window fits when its frame (30 pixels on top, 8
// elsewhere) fits the 1920 x 1080 desktop.
#pragma once

#include "frontend/config/screen_modes.h"

namespace orvex::test {

class ShellRuleScreenModes : public ScreenModes {
 public:
  bool IsAllowedResolution(int height, int width) override {
    return width >= 1024 && width <= 1920 && height >= 576 && height <= 1200 && 4 * width >= 5 * height &&
           9 * width <= 16 * height + 15;
  }
  int WindowSizeFitsDisplay(int width, int height) override { return width + 16 <= 1920 && height + 38 <= 1080; }
  const char* SelectedMonitorName() override { return nullptr; }
  void ApplyScreenSettings(int, int, int) override {}
};

}  // namespace orvex::test
