// The sound library's root object: it opens the sound layer's device,
// checks its capabilities, builds the output format for the speaker
// layout, keeps the 3-D listener, the registry of players and the ducking
// level, and runs the update pass that drives the players.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/audio/direct_sound.h"
#include "platform/recursive_lock.h"
#include "platform/window_types.h"
#include "sound/hvsl/ds_util.h"
#include "sound/hvsl/levels.h"

namespace hvsl {

using platform::audio::HRESULT;

// The creation record.
struct HvslDeviceDesc {
  uint32_t flags = 0;  // 0x100 accept an emulated driver; 0x200 silent buffer on WDM
  platform::WindowHandle window = platform::WindowHandle::kNone;
  const platform::audio::GUID* deviceGuid = nullptr;  // null: the default device
  uint32_t cooperativeLevel = platform::audio::DSSCL_PRIORITY;
  uint32_t sampleRate = 44100;
  int16_t channels = 2;
  uint16_t bitsPerSample = 16;
  uint32_t voiceFlags = 0;
  uint32_t algorithm3D = 0;  // 0 default, 1 no virtualisation, 2 full HRTF, 3 light HRTF
};

struct HvslVector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

// The listener in the library's right-handed convention (front is -z).
struct SoundListener {
  HvslVector4 position;
  HvslVector4 velocity;
  HvslVector4 front;
  HvslVector4 top;
  float distanceFactor = 1.0f;
  float rolloffFactor = 1.0f;
  float dopplerFactor = 1.0f;
};

// Parts of the listener for SetListener and the dirty mask.
enum : uint32_t {
  kListenerPosition = 0x1,
  kListenerVelocity = 0x2,
  kListenerFront = 0x4,
  kListenerTop = 0x8,
  kListenerDistanceFactor = 0x10,
  kListenerRolloffFactor = 0x20,
  kListenerDopplerFactor = 0x40,
};

// Slots of the update flags.
enum : uint32_t {
  kUpdateEffect = 0x1,
  kUpdateStream0 = 0x100,  // << i for stream slot i
  kUpdateMultiStream = 0x10000,
  kUpdateListener = 0x1000000,
};

// What the device sees of a player. Both passes run under the device lock.
class IHvslDevicePlayer {
 public:
  // Carries out the player's pending requests (empty for stream players).
  virtual void CommandPass() {}
  virtual void UpdatePass() = 0;

 protected:
  ~IHvslDevicePlayer() = default;
};

// A looping buffer of silence that keeps the output running.
class HvslSilentBuffer {
 public:
  HRESULT Create(platform::audio::IDirectSound8* ds, const platform::audio::WAVEFORMATEX* format);
  HRESULT Fill();
  // 1 without a buffer.
  HRESULT Service();
  void Release();
  platform::audio::IDirectSoundBuffer8* buffer() const { return buffer_; }

 private:
  platform::audio::IDirectSoundBuffer8* buffer_ = nullptr;
  uint8_t silence_ = 0;
};

class HvslSoundDevice {
 public:
  HvslSoundDevice();
  ~HvslSoundDevice();
  HvslSoundDevice(const HvslSoundDevice&) = delete;
  HvslSoundDevice& operator=(const HvslSoundDevice&) = delete;

  int32_t Initialize(const HvslDeviceDesc& desc);
  int32_t Shutdown();
  void ReleaseDirectSound();

  // The device object with one added reference, or null.
  platform::audio::IDirectSound8* GetDirectSound();
  uint32_t GetFlags();
  const platform::audio::GUID* Get3DAlgorithm();
  float GetDistanceFactor();
  // 0 none, 1 emulated, 2 VxD, 3 WDM.
  int32_t GetDriverKind();
  // The driver's description (CP932).
  const char* GetDescription();

  int32_t SetListener(const SoundListener& listener, uint32_t flags);
  int32_t GetListener(SoundListener* out);
  int32_t Set3DAlgorithm(uint32_t type);
  int32_t SetDucking(float level, uint32_t attack_ms, uint32_t release_ms);
  // Ducking sounds add 1 when they start and -1 when they end.
  void AddDuckRequest(int32_t delta) { duck_requests_.fetch_add(delta); }
  float GetDuckGain();
  bool GetDuckGainChanged();

  int32_t RegisterEffectPlayer(IHvslDevicePlayer* player);
  int32_t RegisterStreamPlayer(IHvslDevicePlayer* player);
  int32_t RegisterMultiStreamPlayer(IHvslDevicePlayer* player);
  int32_t UnregisterEffectPlayer(IHvslDevicePlayer* player);
  int32_t UnregisterStreamPlayer(IHvslDevicePlayer* player);
  int32_t UnregisterMultiStreamPlayer(IHvslDevicePlayer* player);

  // flags 0: everything.
  int32_t Update(uint32_t flags);

  platform::RecursiveLock& lock() { return lock_; }
  HvslSilentBuffer& silent_buffer() { return silent_buffer_; }

 private:
  HRESULT CreateDirectSound(const HvslDeviceDesc& desc);
  void CommitListener();
  int32_t Register(IHvslDevicePlayer* player, int first, int count);
  int32_t Unregister(IHvslDevicePlayer* player, int first, int count);

  static constexpr int kSlots = 6;

  platform::RecursiveLock lock_;
  SoundListener listener_;
  uint32_t listener_dirty_ = 0;
  platform::audio::GUID device_guid_{};
  platform::audio::IDirectSound8* direct_sound_ = nullptr;
  platform::audio::IDirectSound3DListener* listener3d_ = nullptr;
  CHvslStrBuf description_;
  int32_t driver_kind_ = 0;
  uint32_t voice_flags_ = 0;
  platform::audio::GUID algorithm3d_{};
  // 0 effect, 1..4 streams, 5 multi-track.
  IHvslDevicePlayer* players_[kSlots] = {};
  std::atomic<int32_t> duck_requests_{0};
  int32_t duck_count_ = 0;
  HvslFade duck_fade_;
  float duck_level_ = 1.0f;
  uint32_t duck_attack_ = 0;
  uint32_t duck_release_ = 0;
  float duck_gain_ = 1.0f;
  bool duck_gain_changed_ = false;
  HvslSilentBuffer silent_buffer_;
};

// sizeof(HvslSoundDevice) rounded up to 16.
size_t HvslGetDeviceWorkSize(const HvslDeviceDesc* desc);
int32_t HvslCreateDevice(HvslSoundDevice** out, const HvslDeviceDesc* desc, void* memory, size_t size);
void HvslDestroyDevice(HvslSoundDevice* device);

}  // namespace hvsl
