// The sound-effect cue engine: bank bindings, cue look-up, instance and
// group limits, random variations, a fixed voice pool with stealing by
// priority, and the routing of later requests to the voices of one sound.
// It has no lock: its owner calls it under its own.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

#include "platform/audio/direct_sound.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/list.h"
#include "sound/hvsl/voice.h"

namespace hvsl {

// The effect player's creation record; the engine takes its sizes from it.
struct HvslEffectPlayerDesc {
  uint32_t reserved = 0;
  uint32_t bankSetCount = 0;    // 1..64
  uint32_t banksPerSet = 0;     // 1..16
  uint32_t voiceCount = 0;      // 1..128
  uint32_t requestCount2D = 0;  // 0..240
  uint32_t requestCount3D = 0;  // 0..240; both together 1..240
};

// What to play, and how: the tail of the effect player's request record.
struct HvslCueRequest {
  uint32_t index = 0;
  uint8_t set = 0;
  uint8_t bankSlot = 0;
  uint8_t cue = 0;
  uint8_t tag = 0;
  uint32_t playFlags = 0;  // bit 0 keep the request's distances; bits 10..11 duck mode
  float volume = 1.0f;
  float pitch = 0.0f;
  float pan = 0.0f;
  HvslVector4 position;
  HvslVector4 velocity;
  float minDistance = 1.0f;
  float maxDistance = 1.0f;
};

class CHvslCueEngine {
 public:
  explicit CHvslCueEngine(HvslSoundDevice* device);
  CHvslCueEngine(const CHvslCueEngine&) = delete;
  CHvslCueEngine& operator=(const CHvslCueEngine&) = delete;

  int32_t Initialize(const HvslEffectPlayerDesc& desc, void* work);
  void Release();

  int32_t BindBank(uint32_t set, uint32_t slot, const HvslBankData& bank);
  int32_t UnbindBank(uint32_t set, uint32_t slot);
  int32_t GetBank(uint32_t set, uint32_t slot, HvslBankData* out) const;
  int32_t StopBank(uint32_t set, uint32_t slot);

  int32_t Play(const HvslCueRequest& request);
  int32_t Play3D(const HvslCueRequest& request);
  int32_t PlayCue(const HvslCueRequest& request, platform::audio::DS3DBUFFER* params3D);
  int32_t SetParams(const HvslCueRequest& request, uint32_t bits);
  int32_t StopRequest(const HvslCueRequest& request, uint32_t stop_flags, uint32_t fade_ms);
  void MarkLiveRequests(uint8_t* map, uint32_t count, uint32_t first) const;
  void Update();
  void Reap(uint32_t now);

  // Inspection (tests and tools).
  const HvslList<CHvslVoice>& active() const { return active_; }
  uint32_t free_count() const { return free_.count; }
  HvslRandom& random() { return random_; }
  const HvslBankSet* set(uint32_t i) const { return i < set_count_ ? &sets_[i] : nullptr; }

 private:
  bool StealVoices(uint32_t n, uint32_t priority, bool strict);
  CHvslVoice* AllocInstance(uint32_t n);
  CHvslVoice* ReleaseInstance(CHvslVoice* head);
  static bool ValidateBank(HvslBankBinding* binding);

  HvslSoundDevice* device_;
  CHvslVoice* voices_ = nullptr;
  HvslBankSet* sets_ = nullptr;
  uint32_t voice_count_ = 0;
  uint32_t set_count_ = 0;
  platform::audio::IDirectSound8* direct_sound_ = nullptr;
  platform::audio::GUID algorithm3d_{};
  uint32_t buffer_flags_ = platform::audio::DSBCAPS_GLOBALFOCUS;
  uint32_t play_flags_2d_ = 0;
  uint32_t play_flags_3d_ = 0;
  HvslRandom random_{1};
  bool muted_ = false;
  HvslFade master_gain_;
  HvslList<CHvslVoice> free_;
  HvslList<CHvslVoice> active_;
};

// Voices, then sets, then every set's bindings, rounded up to 16.
size_t HvslGetCueEngineWorkSize(const HvslEffectPlayerDesc* desc);

}  // namespace hvsl
