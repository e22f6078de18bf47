/*
 * Decides who opens a movie: an installed factory comes first, then the null backend answers null,
 * and otherwise the FFmpeg opener runs, which is a null stub in builds without FFmpeg. Also maps
 * media volume to the device's scale.
 */
#include "platform/media/media_window.h"

#include <cmath>
#include <utility>

namespace platform {

std::unique_ptr<MediaWindow> CreateFfmpegMediaWindow(const std::string& native_path, audio::IDirectSound8* device);

namespace {

MediaBackend g_backend = MediaBackend::kFfmpeg;
MediaWindowFactory g_factory;

}  // namespace

std::unique_ptr<MediaWindow> CreateMediaWindow(const std::string& native_path, audio::IDirectSound8* device) {
  if (g_factory) return g_factory(native_path, device);
  if (g_backend == MediaBackend::kNull) return nullptr;
  return CreateFfmpegMediaWindow(native_path, device);
}

void SetMediaBackendForTesting(MediaBackend backend) { g_backend = backend; }
void SetMediaWindowFactoryForTesting(MediaWindowFactory factory) { g_factory = std::move(factory); }

int32_t MediaVolumeToBufferVolume(int volume) {
  // Zero has no finite logarithm, so it is caught before the formula.
  if (volume <= 0) return -10000;
  if (volume >= 1000) return 0;
  // Half volume, 500, gives -602; 1 gives -6000.
  return static_cast<int32_t>(std::lround(2000.0 * std::log10(volume / 1000.0)));
}

#if !ORVEX_WITH_FFMPEG
std::unique_ptr<MediaWindow> CreateFfmpegMediaWindow(const std::string&, audio::IDirectSound8*) { return nullptr; }
#endif

}  // namespace platform
