/*
 * Decides which sizes the program may use in a window or full screen, and switches the display and
 * the frame window to them. SettleWindowSize and ChooseDefaultFullScreenSize work on the stored
 * settings, while ValidateScreenMode and CheckScreenSettings judge a size: 0 refused, 1 usable, 2
 * usable only in full screen. SetScreenMode carries out the change. It shares g_fullscreen with
 * RestoreDisplayMode and OnFullScreenActivate, which do nothing while that flag is clear. Modes
 * are read and changed through g_mode_source for the selected monitor.
 */
#include "app/display_settings.h"

#include "app/error_box.h"
#include "app/frame_pump.h"
#include "app/main_window.h"
#include "graphics/display/display_manager.h"
#include "app/startup.h"
#include "foundation/err_log.h"
#include "foundation/registry.h"
#include "foundation/ring_strings.h"
#include "platform/clock.h"
#include "platform/display_modes.h"
#include "platform/frame_window.h"
#include "platform/message_box.h"
#include "platform/screen.h"
#include "platform/sj.h"
#include "platform/win_constants.h"

namespace {

// Bounds the enumeration loops and sizes the array SwitchToNearestDisplayMode keeps on the stack.
constexpr uint32_t kMaxModes = 500;

class LayerModes final : public IDisplayModeSource {
 public:
  bool EnumDisplaySettings(const char* device_name, uint32_t index, platform::DisplayMode* out) override {
    return platform::EnumDisplaySettings(device_name, index, out);
  }
  int ChangeDisplaySettingsEx(const char* device_name, const platform::DisplayMode* mode, uint32_t flags) override {
    return platform::ChangeDisplaySettingsEx(device_name, mode, flags);
  }
};

LayerModes g_layer_modes;
// Never null: passing null to SetDisplayModeSourceForTesting puts g_layer_modes back.
IDisplayModeSource* g_mode_source = &g_layer_modes;

bool EnumMode(uint32_t index, platform::DisplayMode* out) {
  return g_mode_source->EnumDisplaySettings(GetSelectedMonitorName(), index, out);
}

bool RegistryMode(platform::DisplayMode* out) {
  // This is the desktop's stored mode, not the one showing now, so a temporary full-screen mode
  // does not affect the answer.
  return g_mode_source->EnumDisplaySettings(GetSelectedMonitorName(), platform::ENUM_REGISTRY_SETTINGS, out);
}

bool SizeCheckDisabled() {
  int value = 0;
  // A missing setting leaves the size checks on; only a stored non-zero value turns them off.
  return ReadSettingDword("NoDispSizeCheck", &value) && value != 0;
}

void ShowResolutionError() {
  ShowErrorBox(
      "現在の画面の解像度では『%s』を起動できません。\n起動環境設定で、現在の画面解像度以下になるよう\n画面モードを変更してください。"_sj,
      ProgramTitle());
}

// Waits more than `ms` milliseconds, keeping the window's messages flowing.
void PumpedWait(uint32_t ms) {
  uint32_t start = platform::Clock::NowMs();
  while (platform::Clock::NowMs() - start <= ms) {
    PumpMessages();
    platform::Clock::SleepMs(1);
  }
}

}  // namespace

void SetDisplayModeSourceForTesting(IDisplayModeSource* source) { g_mode_source = source ? source : &g_layer_modes; }

// Height comes before width here, unlike in most of the functions below that take a size.
bool IsAllowedResolution(int height, int width) {
  if (width < 1024 || width > 1920 || height < 576 || height > 1200) return false;
  // At most 16:9, rounded up in whole numbers. For height 768, 122880 / 9 = 13653, and (13653 + 9)
  // / 10 = 1366, so 1366 x 768 passes although the exact ratio gives 1365.3.
  if (width > ((height * 160) / 9 + 9) / 10) return false;
  // At least 5:4, rounded down. Height 1024 gives 12800 / 10 = 1280, so 1280 x 1024 just passes.
  return width >= (height * 50 / 4) / 10;
}

int WindowSizeFitsDisplay(int width, int height) {
  platform::Rect frame{0, 0, width, height};
  // Widens the client size by what the window style adds, so the whole frame is measured. A client
  // area as large as the desktop fails as soon as the style has a border.
  platform::AdjustWindowRectEx(&frame, kWindowedStyle, platform::WS_EX_APPWINDOW);
  platform::DisplayMode desktop;
  if (!RegistryMode(&desktop)) return 0;
  return frame.Width() <= desktop.width && frame.Height() <= desktop.height ? 1 : 0;
}

int FitsScreenMode(int full_screen, int width, int height) {
  if (SizeCheckDisabled()) return 1;
  if (!full_screen) return WindowSizeFitsDisplay(width, height);
  platform::DisplayMode mode;
  for (uint32_t i = 0; i < kMaxModes && EnumMode(i, &mode); ++i) {
    // Needs a mode of exactly this size, whereas HasAllowedModeAtLeast also accepts a larger one.
    // IsAllowedResolution is not asked here.
    if (mode.width == width && mode.height == height) return 1;
  }
  return 0;
}

int WindowFitsDesktop() {
  int width = 0, height = 0;
  GetClientSize(&width, &height);
  return WindowSizeFitsDisplay(width, height);
}

int HasAllowedModeAtLeast(int width, int height, int silent) {
  if (SizeCheckDisabled()) return 1;
  int count = 0;
  platform::DisplayMode mode;
  for (uint32_t i = 0; i < kMaxModes && EnumMode(i, &mode); ++i) {
    if (IsAllowedResolution(mode.height, mode.width) && mode.width >= width && mode.height >= height) ++count;
  }
  if (count != 0) return 1;
  // `silent` only holds back the error box; the result is 0 either way.
  if (!silent) ShowResolutionError();
  return 0;
}

int HasDisplayModeForWindowSize() {
  int width = 0, height = 0;
  GetClientSize(&width, &height);
  return HasAllowedModeAtLeast(width, height, 1);
}

int CheckScreenSettings(int width, int height, int full_screen) {
  if (full_screen) {
    if (HasAllowedModeAtLeast(width, height, 0)) return 1;
  } else {
    if (FitsScreenMode(0, width, height)) return 1;
    // The framed window is too big, but a display mode of exactly this size exists, so 2 tells the
    // caller to go full screen instead.
    if (FitsScreenMode(1, width, height)) return 2;
  }
  ShowErrorBox("%s", "現在の画面の解像度では、選択した画面モードは選べません。別の画面モードを選択してください。"_sj);
  return 0;
}

void ApplyScreenSettings(int height, int width, int full_screen) {
  int result = CheckScreenSettings(width, height, full_screen);
  if (result == 0) return;
  // The windowed request becomes a full-screen one here, without a question to the player.
  if (result == 2) full_screen = 1;
  if (g_p_display_manager) {
    g_p_display_manager->m_screen_w = width;
    g_p_display_manager->m_screen_h = height;
    g_p_display_manager->m_display_w = width;
    g_p_display_manager->m_display_h = height;
  }
  SetScreenMode(full_screen, 1);
}

namespace {

// The full-screen size for the stored one (width, height): kept when
// allowed, else the last allowed display mode within 1920x1200.
void AllowedFullScreenSize(int* width, int* height) {
  // An allowed size is kept without looking at the monitor's modes, so the monitor need not offer
  // it.
  if (IsAllowedResolution(*height, *width)) return;
  *width = 1920;
  *height = 1200;
  platform::DisplayMode mode;
  for (uint32_t i = 0; i < kMaxModes && EnumMode(i, &mode); ++i) {
    if (IsAllowedResolution(mode.height, mode.width) && mode.width <= *width && mode.height <= *height) {
      *width = mode.width;
      *height = mode.height;
    }
  }
}

int ClampToRange(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void SettleWindowSize() {
  int width = 0, height = 0;
  const bool have_width = ReadSettingDword("WindowSizeX", &width);
  const bool have_height = ReadSettingDword("WindowSizeY", &height);
  // As an unsigned number a negative value becomes huge and fails the upper bound, so one
  // comparison pair covers it.
  const auto within = [](int value, uint32_t low, uint32_t high) {
    return static_cast<uint32_t>(value) >= low && static_cast<uint32_t>(value) <= high;
  };
  // Stored sizes are tested for range only, not for shape: 1900 x 600 is left alone although
  // IsAllowedResolution would refuse it.
  if (have_width && have_height && within(width, 1024, 1920) && within(height, 576, 1200)) return;
  // What a fresh store starts with: the screen's size, made an allowed one.
  const platform::ScreenSize screen = platform::GetScreenSize();
  width = ClampToRange(screen.width, 1024, 1920);
  height = ClampToRange(screen.height, 576, 1200);
  AllowedFullScreenSize(&width, &height);
  if (!IsFullScreenSetting() && !SizeCheckDisabled() && !WindowSizeFitsDisplay(width, height)) {
    // Windowed: the largest allowed display-mode size whose framed window
    // fits the desktop (the smallest allowed size when none does).
    int best_width = 1024, best_height = 576;
    platform::DisplayMode mode;
    for (uint32_t i = 0; i < kMaxModes && EnumMode(i, &mode); ++i) {
      const int w = static_cast<int>(mode.width), h = static_cast<int>(mode.height);
      // The larger area wins and a tie keeps the earlier mode. 1280 x 1024 (1310720) beats 1440 x
      // 900 (1296000) when both fit.
      if (IsAllowedResolution(h, w) && WindowSizeFitsDisplay(w, h) && w * h > best_width * best_height) {
        best_width = w;
        best_height = h;
      }
    }
    width = best_width;
    height = best_height;
  }
  g_err_log.Write(g_ring_strings.Format("window size missing or out of range: %d x %d used\n", width, height));
  // Both values are written even if only one was bad, because they were worked out as a pair.
  WriteSettingDword("WindowSizeX", width);
  WriteSettingDword("WindowSizeY", height);
}

void ChooseDefaultFullScreenSize() {
  int screen_mode = 0;
  // Goes on only when the mode is missing or already 1; any other stored mode keeps its size.
  if (ReadSettingDword("ScreenMode", &screen_mode) && screen_mode != 1) return;
  int width = GetWindowWidthSetting();
  int height = GetWindowHeightSetting();
  AllowedFullScreenSize(&width, &height);
  WriteSettingDword("ScreenMode", 1);
  WriteSettingDword("WindowSizeX", width);
  WriteSettingDword("WindowSizeY", height);
}

int ValidateScreenMode(int ask) {
  int width = GetWindowWidthSetting();
  int height = GetWindowHeightSetting();
  if (!IsFullScreenSetting()) {
    if (FitsScreenMode(0, width, height)) return 1;
    if (FitsScreenMode(1, width, height)) {
      // Without `ask` the caller gets 2 and no box appears. With it, only Yes gives 2; another
      // answer leads to the resolution error and 0.
      if (!ask) return 2;
      const char* question =
          g_ring_strings.Format("%sを起動するには、フルスクリーンになりますが\nよろしいですか？"_sj, ProgramTitle());
      if (platform::ShowMessageBoxOfType(ProgramTitle(), question, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
          platform::IDYES) {
        return 2;
      }
    }
    if (ask) ShowResolutionError();
    return 0;
  }
  // The silent argument is 0, so a full-screen failure shows the error box whatever `ask` says.
  return HasAllowedModeAtLeast(width, height, 0);
}

void ChangeDisplayModeWithRetry(const platform::DisplayMode* mode, uint32_t flags) {
  static constexpr uint32_t kWaits[] = {500, 1000, 1500};
  // Every failed try is followed by its wait, the last one too, so a complete failure takes about
  // 3 seconds before it is logged. Nothing is returned, and callers carry on either way.
  for (uint32_t wait : kWaits) {
    if (g_mode_source->ChangeDisplaySettingsEx(GetSelectedMonitorName(), mode, flags) ==
        platform::DISP_CHANGE_SUCCESSFUL) {
      return;
    }
    // Messages are handled during this wait, so window code can run in the middle of a mode
    // change.
    PumpedWait(wait);
  }
  platform::DisplayMode wanted{};
  if (mode) {
    wanted = *mode;
  } else {
    // A null mode means a return to the desktop's stored mode, so its size is looked up for the
    // log line.
    RegistryMode(&wanted);
  }
  g_err_log.Write(g_ring_strings.Format("failed to change display mode to %u x %u\n", wanted.width, wanted.height));
}

int SwitchToNearestDisplayMode(int width, int height) {
  platform::DisplayMode kept[kMaxModes];
  uint32_t count = 0;
  platform::DisplayMode mode;
  // The limit counts the modes kept, not those read, so refused modes take no room in the array.
  for (uint32_t i = 0; count < kMaxModes && EnumMode(i, &mode); ++i) {
    if (IsAllowedResolution(mode.height, mode.width)) kept[count++] = mode;
  }
  if (count == 0) return 0;
  int best_width = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Finds the narrowest width that covers the request, then the loop below finds the lowest
    // height at that width; 0 means none yet. For 1280 x 720 among 1280 x 1024, 1366 x 768 and
    // 1280 x 800, the choice is 1280 x 800.
    if (kept[i].width >= width && kept[i].height >= height && (best_width == 0 || kept[i].width < best_width)) {
      best_width = kept[i].width;
    }
  }
  if (best_width == 0) return 0;
  int best_height = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (kept[i].width == best_width && kept[i].height >= height && (best_height == 0 || kept[i].height < best_height)) {
      best_height = kept[i].height;
    }
  }
  platform::DisplayMode wanted{best_width, best_height, 0, 0};
  // CDS_FULLSCREEN makes the change temporary, so the stored desktop mode remains to go back to.
  // CDS_RESET applies the mode even if it is already current. The 1 below means a mode was found,
  // not that the switch worked.
  ChangeDisplayModeWithRetry(&wanted, platform::CDS_FULLSCREEN | platform::CDS_RESET);
  return 1;
}

void SetScreenMode(int full_screen, int change_display) {
  int width = 0, height = 0;
  // Read before the display changes, so the centring below uses the size from before the switch.
  GetClientSize(&width, &height);
  int was_full_screen = g_fullscreen;
  // Stays 0 until the switch is over. Messages pumped during the retries can reach
  // OnFullScreenActivate, which then returns at once instead of starting a second switch.
  g_fullscreen = 0;
  if (full_screen) {
    if (change_display) {
      g_display_mode_changing = 1;
      // The result is not used: with no matching mode the display stays as it is and the window
      // still takes its full-screen style.
      SwitchToNearestDisplayMode(width, height);
      g_display_mode_changing = 0;
    }
    g_fullscreen = 1;
  } else if (was_full_screen && change_display) {
    g_display_mode_changing = 1;
    // Reached only when leaving full screen, so a change from windowed to windowed does not touch
    // the display.
    ChangeDisplayModeWithRetry(nullptr, 0);
    g_display_mode_changing = 0;
  }
  ApplyFrameWindowStyle(full_screen);
  CenterFrameWindow(width, height);
  platform::UpdateWindow(g_frame_window);
  // Windowed, the whole desktop would be repainted here; the window system
  // repaints it by itself.
}

void RestoreDisplayMode() {
  // g_fullscreen is left set, so a later activation knows to enter full screen again.
  if (g_fullscreen) ChangeDisplayModeWithRetry(nullptr, 0);
}

void OnFullScreenActivate(int active) {
  if (!g_fullscreen) return;
  if (active) {
    platform::Clock::SleepMs(1);
    // The rectangle holds edges, not sizes: a monitor at left 1920 with width 1280 has its right
    // edge at 3200.
    platform::Rect monitor{GetMonitorLeft(), GetMonitorTop(), GetMonitorLeft() + GetMonitorWidth(),
                           GetMonitorTop() + GetMonitorHeight()};
    // Brings the window back from the minimised state set below, before SetScreenMode restyles and
    // centres it. It is shown without activating, since this call already answers an activation.
    platform::SetWindowPlacement(g_frame_window, platform::SW_SHOWNOACTIVATE, monitor);
    SetScreenMode(1, 1);
  } else {
    platform::ShowWindow(g_frame_window, platform::SW_MINIMIZE);
    RestoreDisplayMode();
  }
}
