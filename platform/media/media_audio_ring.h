// A movie's sound on the sound device: a looping streaming buffer of half a
// second (48 kHz, 16-bit stereo) that the device's mixer plays. Samples are
// placed by their frame index counted from the last Reset, so a sample
// lands where the play cursor will be at its time; what arrives too late
// is dropped, and what was played is cleared so a stalled writer leaves
// silence, not the old half second again. The play cursor, counted the
// same way, is the movie's clock. Safe to use from two threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::audio {
class IDirectSound8;
class IDirectSoundBuffer8;
}  // namespace platform::audio

namespace platform {

class MediaAudioRing {
 public:
  static constexpr uint32_t kRate = 48000;
  static constexpr uint32_t kChannels = 2;
  static constexpr uint32_t kFrames = kRate / 2;

  // Null when the device refuses the buffer.
  static std::unique_ptr<MediaAudioRing> Create(audio::IDirectSound8* device);
  ~MediaAudioRing();
  MediaAudioRing(const MediaAudioRing&) = delete;
  MediaAudioRing& operator=(const MediaAudioRing&) = delete;

  // Starts or holds the cursor; Reset also clears the buffer and counts
  // from 0 again.
  void Start();
  void Halt();
  void Reset();
  // Frames played since the last Reset.
  uint64_t PlayedFrames();
  // Places `frames` interleaved stereo frames at frame index `index`:
  // answers how many of them were taken (from the first), counting the
  // ones dropped as already played; fewer than `frames` when the ring is
  // full up to half a second ahead of the cursor.
  uint32_t Place(uint64_t index, const int16_t* samples, uint32_t frames);
  // Frames placed ahead of the cursor.
  uint64_t Buffered();
  // The buffer's volume in hundredths of a dB (-10000..0).
  void SetVolume(int32_t volume);

 private:
  explicit MediaAudioRing(audio::IDirectSoundBuffer8* buffer) : buffer_(buffer) {}
  uint64_t UpdateLocked();
  void WriteLocked(uint64_t index, const int16_t* samples, uint32_t frames);

  std::mutex mutex_;
  audio::IDirectSoundBuffer8* buffer_;
  uint64_t played_ = 0;
  uint64_t placed_end_ = 0;  // one past the last frame placed
  uint32_t last_cursor_ = 0;
};

}  // namespace platform
