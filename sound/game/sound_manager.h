// The game's single owner of everything audible: background music, the
// sound effects of seven banks, officer voice files and positional battle
// sounds, over 66 channels:
//   0..5    bank sounds of PlaySoundEffect, round robin
//   6..9    explicit channel calls only (sound-effect volume group)
//   10..11  voice files, alternating pair
//   12..13  the six report voices 920..925, alternating pair
//   14..65  positional sounds (the battle uses 14 + its slot)
// Everything runs on the window's thread. The constructor and destructor
// stay in this header (constant data only), so code that keeps a manager of
// its own pulls nothing else of the sound library.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "platform/window_types.h"
#include "sound/hvsl/device.h"

namespace hvsl {
class CSoundATStreamPlayer;
class CSoundDevice;
class CSoundEffectManager;
class CSoundInMemoryStreamPlayer;
class CSoundStreamset;
}  // namespace hvsl

inline constexpr int kSoundChannelCount = 66;
inline constexpr int kSoundBankCount = 7;
inline constexpr int kBgmPathCapacity = 1024;  // kPathBufferSize

// The music player's state, embedded in the manager.
struct BgmPlayer {
  hvsl::CSoundATStreamPlayer* player = nullptr;
  hvsl::CSoundStreamset* stream_set = nullptr;
  char current_path[kBgmPathCapacity] = {};
  char pending_path[kBgmPathCapacity] = {};
  bool stopping = false;
  int loop_setting = 10000;
  int fade_ms = 15000;
  float volume = 1.0f;
  float pitch = 0.0f;
  int pitch_fade_ms = 0;
};

class CSoundManager {
 public:
  CSoundManager() = default;
  virtual ~CSoundManager() {}
  CSoundManager(const CSoundManager&) = delete;
  CSoundManager& operator=(const CSoundManager&) = delete;

  // Keeps the window and clears the ready flags and the listener; false
  // without a window.
  bool Bind(platform::WindowHandle window);
  // The two systems of start-up; false when they could not start.
  bool StartBgmSystem();
  bool StartEffectSystem();

  void SetOutputEnabled(bool enabled);
  bool output_enabled() const { return output_enabled_; }

  // The body of PlaySoundEffect: the channel used, or kNoSoundChannel.
  int PlaySound(int id);
  bool PrepareChannel(int channel, int id);
  bool PlayOnChannel(int channel);
  bool PlayOnChannelAt(int channel, float x, float y, float z);
  bool StopChannel(int channel, int fade_ms);
  bool IsChannelPlaying(int channel);
  bool SetChannelVolume(int channel, int volume);

  // The previous current track.
  int PlayBgmTrack(int track);
  void StopBgmTrack(int fade_ms);
  bool SetBgmLevel(int volume, int fade_ms);
  bool SetBgmSection(int section);
  // The per-frame music step.
  void UpdateBgm();

  bool SetPositionalSoundPosition(int channel, float x, float y, float z);
  bool SetListenerPosition(float x, float y, float z);
  bool GetListenerPosition(float* x, float* y, float* z);
  bool SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz);
  // Stored in the listener and sent with it; a factor the device refuses
  // leaves the one before in place.
  bool SetListenerDistanceFactor(float factor);
  void SetPositionalCutoffDistance(float distance) { cutoff_distance_ = distance; }
  // The positional distances in game units, for the sounds started after
  // and for position updates, and the scale from game units to the
  // library's. Each refuses (false, nothing changed) a value that is not a
  // positive finite number.
  bool SetPositionalMinDistance(float distance) { return StorePositive(distance, &min_distance_); }
  bool SetPositionalMaxDistance(float distance) { return StorePositive(distance, &max_distance_); }
  bool SetPositionalDistanceScale(float scale) { return StorePositive(scale, &distance_scale_); }

  // Releases every object the manager holds (the device stays).
  void ReleaseAll();

  // Inspection.
  bool bgm_ready() const { return bgm_ready_; }
  bool effects_ready() const { return effects_ready_; }
  int bgm_track() const { return bgm_track_; }
  int bgm_volume() const { return bgm_volume_; }
  int channel_id(int channel) const { return channel_ids_[channel]; }
  int channel_volume(int channel) const { return channel_volumes_[channel]; }
  bool bank_loaded(int bank) const { return bank_loaded_[bank]; }
  const BgmPlayer& bgm() const { return bgm_; }
  float cutoff_distance() const { return cutoff_distance_; }
  float min_distance() const { return min_distance_; }
  float max_distance() const { return max_distance_; }
  float distance_scale() const { return distance_scale_; }

 private:
  template <class T, T V>
  static constexpr std::array<T, kSoundChannelCount> Filled() {
    std::array<T, kSoundChannelCount> a{};
    a.fill(V);
    return a;
  }
  hvsl::CSoundDevice* AcquireDevice();
  bool LoadBank(int bank);
  bool BgmAudible() const;
  void StartPendingBgm();
  bool SendListener();
  void ApplyChannelVolume(int channel, int volume);
  float Scale() const { return distance_scale_ > 0.0f ? distance_scale_ : 1.0f; }
  static bool StorePositive(float value, float* field) {
    if (!(value > 0.0f && value <= std::numeric_limits<float>::max())) return false;
    *field = value;
    return true;
  }

  int next_bank_channel_ = 0;
  int next_voice_channel_[2] = {10, 12};
  std::array<int, kSoundChannelCount> channel_ids_ = Filled<int, -1>();
  int channel_count_ = kSoundChannelCount;
  std::array<int, kSoundChannelCount> channel_volumes_ = Filled<int, 100>();
  platform::WindowHandle window_ = platform::WindowHandle::kNone;
  bool output_enabled_ = true;
  bool bgm_ready_ = false;
  int bgm_track_ = -1;
  int bgm_requested_ = -1;
  bool bgm_started_ = false;
  int bgm_volume_ = 100;
  bool effects_ready_ = false;
  bool bank_loaded_[kSoundBankCount] = {};
  std::array<hvsl::CSoundStreamset*, kSoundChannelCount> voice_files_{};
  hvsl::CSoundInMemoryStreamPlayer* voice_player_ = nullptr;
  hvsl::CSoundEffectManager* effect_manager_ = nullptr;
  std::array<uint32_t, kSoundChannelCount> handles_{};
  std::array<bool, kSoundChannelCount> from_bank_{};
  BgmPlayer bgm_;
  float min_distance_ = 1.0f;
  float max_distance_ = 1000000000.0f;
  float cutoff_distance_ = 1000000000.0f;
  float distance_scale_ = 0.01f;
  hvsl::SoundListener listener_{};
  uint32_t listener_flags_ = 0x3D;
  hvsl::CSoundDevice* device_ = nullptr;
};

// Start-up on a given window (InitSoundManager uses the frame window): the
// manager, or null.
CSoundManager* InitSoundManagerOnWindow(platform::WindowHandle window);
// Releases the manager, its objects and its device reference, and forgets
// it (at process exit, and in tests and tools).
void ShutdownSoundManager();
