// The software mixer behind every device: buffers ("voices") of 8-bit
// unsigned or 16-bit signed PCM with 1..7 channels are resampled (4-point
// cubic; exact copy at 48 kHz and unchanged frequency), down-mixed to
// stereo, scaled by volume, pan and the 3-D stage, accumulated in float and
// clipped to 16-bit stereo at 48 kHz. One render chunk advances every
// playing voice, signals the notification positions it crossed and stops
// voices that reached their end.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_records.h"

namespace platform::audio {

struct VoiceFormat {
  uint16_t channels = 1;
  uint16_t bits = 16;
  uint32_t rate = 48000;
  uint32_t channel_mask = 0;  // 0: the default layout for the count
  uint16_t block_align = 2;
};

// One buffer's state. Every field is guarded by the mixer's mutex.
struct Voice {
  VoiceFormat format;
  uint32_t flags = 0;  // DSBCAPS_*
  std::vector<uint8_t> memory;
  std::vector<uint8_t> staging;  // what Lock hands out
  uint32_t frames = 0;
  uint64_t position = 0;   // 32.32 source frames
  uint32_t frequency = 0;  // 0: the format's rate
  int32_t volume = 0;
  int32_t pan = 0;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  DS3DBUFFER params3d{};
  DS3DBUFFER pending3d{};
  bool pending3d_set = false;
  std::vector<DSBPOSITIONNOTIFY> notify;
  float down_left[8] = {};
  float down_right[8] = {};

  uint32_t Rate() const { return frequency != 0 ? frequency : format.rate; }
  uint32_t PlayBytes() const;
};

struct Gains3D {
  float distance = 1.0f;
  float left = 1.0f;
  float right = 1.0f;
};

// The 3-D stage for one buffer against the listener (left-handed
// coordinates, distances in the same units as min/max).
Gains3D Compute3D(const DS3DLISTENER& listener, const DS3DBUFFER& buffer, bool mute_at_max);
// 10^(volume / 2000) for -10000..0; -10000 exactly 0.
float VolumeToGain(int32_t volume);
// Gains for left and right of a pan of -10000..10000.
void PanToGains(int32_t pan, float* left, float* right);
// The stereo coefficients of each channel of a format.
void DownmixCoefficients(uint16_t channels, uint32_t mask, float* left, float* right);

class Mixer {
 public:
  static constexpr uint32_t kRate = 48000;

  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  std::mutex& mutex() { return mutex_; }

  // A stopped voice of zeroed memory (under the mutex inside).
  Voice* CreateVoice(const VoiceFormat& format, uint32_t bytes, uint32_t flags);
  void DestroyVoice(Voice* voice);

  // Renders `frames` stereo frames of int16 into out (one render chunk).
  void Render(uint32_t frames, int16_t* out);
  // The same, in float (the mix before clipping); out holds frames * 2.
  void RenderFloat(uint32_t frames, float* out);

  // The frames of one render chunk of the output (for the write cursor).
  void set_chunk_frames(uint32_t frames) { chunk_frames_ = frames; }
  uint32_t chunk_frames() const { return chunk_frames_; }

  // Under the mutex.
  DS3DLISTENER& listener() { return listener_; }
  DS3DLISTENER& pending_listener() { return pending_listener_; }
  bool& pending_listener_set() { return pending_listener_set_; }
  // Applies the pending listener and every voice's pending 3-D set.
  void CommitDeferredLocked();
  void LoseAllLocked();
  // Stops a voice, signalling its stop notifications.
  void StopLocked(Voice* voice);

  // Called with each event the mixer signals, in order (tests).
  static void SetNotifySpyForTesting(std::function<void(const platform::Event*)> spy);

 private:
  void MixLocked(uint32_t frames);
  void MixVoice(Voice* v, uint32_t frames, float* acc);
  void Advance(Voice* v, uint32_t frames);

  std::mutex mutex_;
  std::list<Voice> voices_;
  uint32_t chunk_frames_ = 480;
  DS3DLISTENER listener_{};
  DS3DLISTENER pending_listener_{};
  bool pending_listener_set_ = false;
  std::vector<float> accumulator_;
  std::vector<float> gather_;
};

DS3DLISTENER DefaultListener();
DS3DBUFFER Default3DBuffer();

}  // namespace platform::audio
