// A movie played over the frame window: opened from a file, stretched into
// a client rectangle and composited by the presenters through the present
// overlay (platform/present/presenter.h) while it is shown. Positions are
// milliseconds from the movie's first frame; the time base is
// platform::Clock (a FakeClock moves it in tests).
//
// Playback is driven from the window thread: the picture for the current
// position is decoded when the presenter asks for it, so a frame taken at a
// given clock time is always the same (screenshots and tests rely on it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/window_types.h"

namespace platform {
namespace audio {
class IDirectSound8;
}

constexpr int kMediaModeStop = 525;
constexpr int kMediaModePlay = 526;
constexpr int kMediaModePause = 529;

class MediaWindow {
 public:
  virtual ~MediaWindow() = default;
  // 0 on success, non-zero on an error (the window is then unusable).
  virtual int Play() = 0;
  // Plays on from the frame that contains `ms` (clamped to the movie).
  virtual int PlayFrom(int64_t ms) = 0;
  // Each of these is idempotent.
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Close() = 0;
  // kMediaModeStop before play, after stop, at the end and once closed.
  virtual int Mode() = 0;
  virtual int64_t PositionMs() = 0;
  virtual int64_t LengthMs() = 0;
  // 0..1000; 0 is silent.
  virtual void SetVolume(int volume) = 0;
  // The video crop: {0, 0, w, h} of the decoded picture until PutSource.
  // False without video.
  virtual bool GetSource(Rect* source) = 0;
  virtual bool PutSource(const Rect& source) = 0;
  // Where the video is stretched (client coordinates) and whether it is
  // shown; both take effect at the next present.
  virtual void Move(int x, int y, int width, int height) = 0;
  virtual void Show(bool shown) = 0;
};

// Opens a movie (a native path, platform::ToNativePath). Null when the file
// is missing or undecodable, has neither video nor audio, or its video is
// larger than 4096 x 4096. `device` may be null (no sound).
std::unique_ptr<MediaWindow> CreateMediaWindow(const std::string& native_path, audio::IDirectSound8* device);

enum class MediaBackend {
  kFfmpeg,  // FFmpeg's libraries (when built with them)
  kNull,    // every create answers null: movies count as finished
};
void SetMediaBackendForTesting(MediaBackend backend);

// Tests replace the whole factory (FakeMediaWindow); an empty function
// restores the backend.
using MediaWindowFactory =
    std::function<std::unique_ptr<MediaWindow>(const std::string& native_path, audio::IDirectSound8* device)>;
void SetMediaWindowFactoryForTesting(MediaWindowFactory factory);

// The streaming buffer's volume for a media volume 0..1000: 2000 x
// log10(v / 1000) hundredths of a dB, -10000 for 0.
int32_t MediaVolumeToBufferVolume(int volume);

}  // namespace platform
