#include "platform/screen.h"

#include <SDL.h>

#include <mutex>

namespace platform {
namespace {

constexpr ScreenSize kFallback{1024, 576};

std::mutex g_mutex;
ScreenSize g_test_size{0, 0};
enum class Video { kUnknown, kReady, kFailed } g_video = Video::kUnknown;

}  // namespace

ScreenSize GetScreenSize() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_test_size.width > 0 && g_test_size.height > 0) return g_test_size;
  if (g_video == Video::kUnknown) {
    bool ready = SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    g_video = ready ? Video::kReady : Video::kFailed;
  }
  if (g_video != Video::kReady) return kFallback;
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return kFallback;
  return ScreenSize{mode.w, mode.h};
}

void SetScreenSizeForTesting(int width, int height) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_test_size = ScreenSize{width, height};
}

}  // namespace platform
