/*
 * Keeps one pointer to the program's display-mode code and hands out a do-nothing object while
 * that pointer is null, so GetScreenModes has a valid reference to return either way.
 */
#include "frontend/config/screen_modes.h"

#include "foundation/err_log.h"

namespace {

NullScreenModes g_null_screen_modes;
ScreenModes* g_screen_modes = nullptr;

void ReportNotInstalled() {
  static bool reported = false;
  // The flag is shared by all callers, so a second call through another method logs nothing.
  if (reported) return;
  reported = true;
  g_err_log.Write("screen modes not installed\n");
}

}  // namespace

bool NullScreenModes::IsAllowedResolution(int /*height*/, int /*width*/) {
  ReportNotInstalled();
  return false;
}

int NullScreenModes::WindowSizeFitsDisplay(int /*width*/, int /*height*/) {
  ReportNotInstalled();
  return 0;
}

const char* NullScreenModes::SelectedMonitorName() { return nullptr; }

void NullScreenModes::ApplyScreenSettings(int /*height*/, int /*width*/, int /*full_screen*/) { ReportNotInstalled(); }

ScreenModes& GetScreenModes() { return g_screen_modes != nullptr ? *g_screen_modes : g_null_screen_modes; }

void SetScreenModes(ScreenModes* modes) { g_screen_modes = modes; }
