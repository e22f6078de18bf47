/*
 * Reports the test size when both its sides are above 0, else the current display mode, else
 * kFallback.
 */
#include "platform/screen.h"

#include <mutex>

#include "platform/display_modes.h"
#include "platform/win_constants.h"

namespace platform {
namespace {

constexpr ScreenSize kFallback{1024, 576};

std::mutex g_mutex;
ScreenSize g_test_size{0, 0};

}  // namespace

ScreenSize GetScreenSize() {
  {
    // The lock covers only g_test_size and is released before EnumDisplaySettings runs.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_test_size.width > 0 && g_test_size.height > 0) return g_test_size;
  }
  DisplayMode mode;
  if (!EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &mode) || mode.width <= 0 || mode.height <= 0) {
    return kFallback;
  }
  return ScreenSize{mode.width, mode.height};
}

void SetScreenSizeForTesting(int width, int height) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_test_size = ScreenSize{width, height};
}

}  // namespace platform
