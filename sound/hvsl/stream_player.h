// The stream player: one streamed sound at a time through one streamed-
// sound voice. Callers only edit the pending command under the player's
// lock; the device's update hands it to the voice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/recursive_lock.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/stream_voice.h"

namespace hvsl {

// The flag bits are those of HvslStreamPlay: volume and pitch given here take effect only with
// 0x100 and 0x200, and 0xC000 selects the unit of start.
struct HvslStreamPlayParams {
  uint32_t flags = 0;
  float volume = 1.0f;
  float pitch = 0.0f;
  uint32_t start = 0;
  int32_t loops = 0;
  uint32_t fadeIn = 0;
  int32_t curve = 1;
};

class CHvslStreamPlayer : public IHvslDevicePlayer {
 public:
  explicit CHvslStreamPlayer(HvslSoundDevice* device);
  ~CHvslStreamPlayer();
  CHvslStreamPlayer(const CHvslStreamPlayer&) = delete;
  CHvslStreamPlayer& operator=(const CHvslStreamPlayer&) = delete;

  int32_t Initialize(const HvslStreamVoiceSetup& setup);
  // With keep_registration true the voice and the pending command go, but the device keeps its
  // slot for this player.
  void Shutdown(bool keep_registration);
  int32_t GetDeviceSlot();

  int32_t Play(CHvslStrFile* file, uint32_t offset, const HvslStreamPlayParams& params);
  int32_t Stop(uint32_t fade_ms, int32_t curve);
  int32_t Pause(uint32_t fade_ms);
  int32_t Resume(uint32_t fade_ms);
  int32_t SetPlayerVolume(float volume, uint32_t fade_ms);
  int32_t SetSoundVolume(float volume, uint32_t fade_ms);
  int32_t SetPitch(float octaves, uint32_t fade_ms);
  int32_t SetLoopCount(int32_t count);
  int32_t SetLooping(bool on) { return SetLoopCount(on ? -1 : 0); }
  uint32_t GetState();
  int32_t GetStatus(HvslStreamStatus* out);

  void Update();
  void UpdatePass() override { Update(); }

  // Inspection (tests).
  CHvslStreamVoice& voice() { return voice_; }
  // Returns a copy; the file pointer in it carries no reference of its own.
  HvslStreamCommand pending();

 private:
  void DropPendingPlay();

  HvslSoundDevice* device_;
  CHvslStreamVoice voice_;
  // Guards command_. Taken after the device's lock and before the voice's.
  platform::RecursiveLock lock_;
  // Only the fields whose flag is set count; the others may hold values left from earlier
  // commands.
  HvslStreamCommand command_;
  // Stays -1 while the player is not registered.
  int32_t device_slot_ = -1;
};

size_t HvslGetStreamPlayerWorkSize(const HvslStreamVoiceSetup* setup);
int32_t HvslCreateStreamPlayer(CHvslStreamPlayer** out, HvslSoundDevice* device, const HvslStreamVoiceSetup* setup,
                               void* memory, size_t size);
void HvslDestroyStreamPlayer(CHvslStreamPlayer* player);

}  // namespace hvsl
