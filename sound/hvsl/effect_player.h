// The sound-effect player: callers ask for cues by handle from any thread;
// requests are recorded under the player's lock and carried out by the
// device's update pass through the cue engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/recursive_lock.h"
#include "sound/hvsl/cue_engine.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/list.h"

namespace hvsl {

struct HvslPlayParams {
  uint8_t set = 0;
  uint8_t bankSlot = 0;
  uint8_t cue = 0;
  uint8_t tag = 0;
  float volume = 1.0f;
  float pitch = 0.0f;
  float pan = 0.0f;
};

struct HvslPlayParams3D {
  uint8_t set = 0;
  uint8_t bankSlot = 0;
  uint8_t cue = 0;
  uint8_t tag = 0;
  float volume = 1.0f;
  float pitch = 0.0f;
  HvslVector4 position;
  HvslVector4 velocity;
  float minDistance = 1.0f;
  float maxDistance = 1.0f;
};

// Set3DParams copies just the members its flags select; the others may keep their defaults.
struct Hvsl3DParams {
  HvslVector4 position;
  HvslVector4 velocity;
  float minDistance = 1.0f;
  float maxDistance = 1.0f;
};

// One request record.
struct HvslEffectRequest {
  // kLive: the engine accepted the play and Collect has not yet seen it end. kHeld: a caller owns
  // the handle. Both must be clear before the record is recycled.
  enum : uint16_t { kLive = 0x01, k3D = 0x20, kHeld = 0x40, kInUse = 0x80 };
  // The low seven bits name changed parameters and go to SetParams as a mask: 0x01 volume, 0x08
  // position, 0x10 velocity, 0x60 both distances. Play and stop exclude each other, as Take and
  // Stop each clear the other's bit.
  enum : uint16_t { kPendingParams = 0x7F, kPendingPlay = 0x4000, kPendingStop = 0x8000 };

  // One pair of links suffices because a record is on one list at a time: 2D free, 3D free or
  // active.
  HvslEffectRequest* next = nullptr;
  HvslEffectRequest* prev = nullptr;
  // Generation in the upper 16 bits, record index in the lower; 0 while the record is free.
  uint32_t handle = 0;
  uint16_t status = 0;
  uint16_t pending = 0;
  // Meaningful only while kPendingStop is set, like stopFade.
  uint32_t stopFlags = 0;
  uint32_t stopFade = 0;
  HvslCueRequest request;

  void Apply(CHvslCueEngine* engine);
};

class CHvslEffectPlayer : public IHvslDevicePlayer {
 public:
  explicit CHvslEffectPlayer(HvslSoundDevice* device);
  ~CHvslEffectPlayer();
  CHvslEffectPlayer(const CHvslEffectPlayer&) = delete;
  CHvslEffectPlayer& operator=(const CHvslEffectPlayer&) = delete;

  int32_t Initialize(const HvslEffectPlayerDesc& desc, void* work);
  // With keep_registration the device goes on calling the passes, which then find no active
  // requests and no records.
  void Shutdown(bool keep_registration);
  void Reset();

  int32_t BindBank(uint32_t set, uint32_t slot, const HvslBankData& bank);
  int32_t GetBank(uint32_t set, uint32_t slot, HvslBankData* out);
  int32_t UnbindBank(uint32_t set, uint32_t slot);

  int32_t Play(uint32_t play_flags, const HvslPlayParams& params, uint32_t* out_handle);
  int32_t Play3D(uint32_t play_flags, const HvslPlayParams3D& params, uint32_t* out_handle);
  int32_t Stop(uint32_t handle, uint32_t stop_flags, uint32_t fade_ms);
  int32_t SetVolume(uint32_t handle, float volume);
  int32_t Set3DParams(uint32_t handle, const Hvsl3DParams& params, uint32_t flags);
  int32_t GetStatus(uint32_t handle, int32_t* out);
  int32_t ReleaseHandle(uint32_t handle);

  void ApplyRequests();
  void Update();
  void CommandPass() override { ApplyRequests(); }
  void UpdatePass() override { Update(); }

  // Inspection (tests and tools).
  CHvslCueEngine& engine() { return engine_; }
  uint32_t free_count() const { return free2d_.count + free3d_.count; }

 private:
  HvslEffectRequest* Lookup(uint32_t handle);
  HvslEffectRequest* Take(HvslList<HvslEffectRequest>* list, uint32_t play_flags, uint32_t* out_handle);
  void Collect();
  void ClearPendingFor(uint32_t set, uint32_t slot);
  bool SlotInRange(uint32_t set, uint32_t slot) const { return set < desc_.bankSetCount && slot < desc_.banksPerSet; }

  // Not owned; it must outlive the registration, since the destructor may still unregister here.
  HvslSoundDevice* device_;
  CHvslCueEngine engine_;
  // Guards the lists, records and engine once the player is registered. Don't hold it while
  // registering or unregistering.
  platform::RecursiveLock lock_;
  HvslEffectPlayerDesc desc_;
  HvslList<HvslEffectRequest> free2d_;
  HvslList<HvslEffectRequest> free3d_;
  HvslList<HvslEffectRequest> active_;
  // Points into the caller's work memory; null means not initialized or already reset.
  HvslEffectRequest* records_ = nullptr;
  // One byte per record, indexed by request.index and refreshed through MarkLiveRequests in each
  // Collect.
  uint8_t* live_map_ = nullptr;
  // Negative while not registered, which keeps the destructor from unregistering again after
  // Shutdown.
  int32_t device_slot_ = -1;
};

size_t HvslGetEffectPlayerWorkSize(const HvslEffectPlayerDesc* desc);
int32_t HvslCreateEffectPlayer(CHvslEffectPlayer** out, HvslSoundDevice* device, const HvslEffectPlayerDesc* desc,
                               void* memory, size_t size);
void HvslDestroyEffectPlayer(CHvslEffectPlayer* player);

// The generation part of the next handle is this value + 1 (0 skipped).
void SetEffectHandleCounterForTesting(uint16_t value);

}  // namespace hvsl
