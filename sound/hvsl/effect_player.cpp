/*
 * Turns play, stop and parameter calls into recorded requests that the cue engine receives later.
 * A play moves a record from the 2D or 3D free list to the active list and marks it pending;
 * ApplyRequests hands pending work to the engine, and Update advances the engine and lets Collect
 * return finished, unheld records to their free list. Callers and both passes share the lists and
 * records under lock_. The object, the engine's work area and the records live in one block that
 * the caller owns.
 */
#include "sound/hvsl/effect_player.h"

#include <new>

#include "sound/hvsl/result.h"

namespace hvsl {

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32.
constexpr size_t Align16(size_t n) { return (n + 15) & ~size_t{15}; }

// Shared by every effect player; changed only under a player's lock.
uint16_t g_handle_counter = 0;

uint32_t NextGeneration() {
  ++g_handle_counter;
  // Zero is skipped on wrap (0xFFFF goes to 1), so no handle built from a generation is ever 0,
  // the value of a free record.
  if (g_handle_counter == 0) g_handle_counter = 1;
  return g_handle_counter;
}

size_t RecordBytes(const HvslEffectPlayerDesc& desc) {
  const size_t r = size_t{desc.requestCount2D} + desc.requestCount3D;
  // One record and one live-map byte per request, the map rounded up to 4: five requests need 8
  // map bytes after the records.
  return Align16(r * sizeof(HvslEffectRequest) + ((r + 3) & ~size_t{3}));
}

}  // namespace

void SetEffectHandleCounterForTesting(uint16_t value) { g_handle_counter = value; }

void HvslEffectRequest::Apply(CHvslCueEngine* engine) {
  if (pending & kPendingPlay) {
    const int32_t result = (status & k3D) ? engine->Play3D(request) : engine->Play(request);
    // The play passes the whole request, including values set since it was recorded, so parameter
    // bits need no separate call.
    pending = 0;
    // A refused play leaves kLive clear, and Collect then recycles the record unless a caller
    // holds its handle.
    if (result >= 0) status |= kLive;
    return;
  }
  if (pending & kPendingParams) engine->SetParams(request, pending & kPendingParams);
  if (pending & kPendingStop) engine->StopRequest(request, stopFlags, stopFade);
  pending = 0;
}

CHvslEffectPlayer::CHvslEffectPlayer(HvslSoundDevice* device) : device_(device), engine_(device) {}

CHvslEffectPlayer::~CHvslEffectPlayer() {
  if (device_slot_ >= 0) {
    // Unregistered before lock_ is taken, to keep the order of device lock first, player lock
    // second.
    device_->UnregisterEffectPlayer(this);
    device_slot_ = -1;
  }
  Guard guard(lock_);
  Reset();
}

int32_t CHvslEffectPlayer::Initialize(const HvslEffectPlayerDesc& desc, void* work) {
  // Set up without the player's lock: nothing reaches the player before it
  // is registered below, and the engine asks the device, whose update holds
  // the device lock while it takes each player's.
  {
    if (work == nullptr) return kHvslInvalidArgument;
    const uint32_t total = desc.requestCount2D + desc.requestCount3D;
    // Each count is tested as well as the sum, so a sum that wrapped could not pass. The limit of
    // 240 also keeps an index within the low 16 bits of a handle.
    if (desc.bankSetCount == 0 || desc.banksPerSet == 0 || desc.requestCount2D > 240 || desc.requestCount3D > 240 ||
        total == 0 || total > 240) {
      return kHvslInvalidArgument;
    }
    desc_ = desc;
    const int32_t result = engine_.Initialize(desc, work);
    if (result != 0) {
      Reset();
      return result;
    }
    // The work area holds the engine's part, then the records, then the live map, as
    // HvslGetEffectPlayerWorkSize adds them up.
    auto* bytes = static_cast<uint8_t*>(work) + HvslGetCueEngineWorkSize(&desc);
    records_ = reinterpret_cast<HvslEffectRequest*>(bytes);
    live_map_ = bytes + total * sizeof(HvslEffectRequest);
    free2d_.Clear();
    free3d_.Clear();
    active_.Clear();
    // Indexes below requestCount2D belong to the 2D list and the rest to the 3D list; Collect
    // relies on this split to return a record to the right list.
    for (uint32_t i = 0; i < total; ++i) {
      HvslEffectRequest* r = new (&records_[i]) HvslEffectRequest();
      r->request.index = i;
      (i < desc.requestCount2D ? free2d_ : free3d_).PushBack(r);
    }
  }
  // Registered outside the player's lock: the device's update takes its own
  // lock, then this player's.
  const int32_t slot = device_->RegisterEffectPlayer(this);
  if (slot < 0) {
    Guard guard(lock_);
    Reset();
    return slot;
  }
  Guard guard(lock_);
  device_slot_ = slot;
  return 0;
}

void CHvslEffectPlayer::Shutdown(bool keep_registration) {
  if (!keep_registration && device_slot_ >= 0) {
    device_->UnregisterEffectPlayer(this);
    device_slot_ = -1;
  }
  Guard guard(lock_);
  Reset();
}

// Needs lock_ held, or a player not yet registered. The zeroed counts make SlotInRange refuse each
// slot, and the null records_ stops Lookup and Collect; the work memory stays with the caller.
void CHvslEffectPlayer::Reset() {
  engine_.Release();
  records_ = nullptr;
  live_map_ = nullptr;
  free2d_.Clear();
  free3d_.Clear();
  active_.Clear();
  desc_.bankSetCount = desc_.banksPerSet = desc_.voiceCount = 0;
  desc_.requestCount2D = desc_.requestCount3D = 0;
}

int32_t CHvslEffectPlayer::BindBank(uint32_t set, uint32_t slot, const HvslBankData& bank) {
  Guard guard(lock_);
  if (!SlotInRange(set, slot)) return kHvslInvalidArgument;
  // Work recorded for the slot is dropped before the bank changes, so a play meant for the old
  // bank can't start on the new one. This holds even if the engine then refuses the bank.
  ClearPendingFor(set, slot);
  const int32_t result = engine_.BindBank(set, slot, bank);
  Collect();
  return result;
}

int32_t CHvslEffectPlayer::GetBank(uint32_t set, uint32_t slot, HvslBankData* out) {
  Guard guard(lock_);
  if (out == nullptr || !SlotInRange(set, slot)) return kHvslInvalidArgument;
  return engine_.GetBank(set, slot, out);
}

int32_t CHvslEffectPlayer::UnbindBank(uint32_t set, uint32_t slot) {
  Guard guard(lock_);
  if (!SlotInRange(set, slot)) return kHvslInvalidArgument;
  ClearPendingFor(set, slot);
  const int32_t result = engine_.UnbindBank(set, slot);
  Collect();
  return result;
}

HvslEffectRequest* CHvslEffectPlayer::Take(HvslList<HvslEffectRequest>* list, uint32_t play_flags,
                                           uint32_t* out_handle) {
  HvslEffectRequest* r = list->PopFront();
  if (r == nullptr) return nullptr;
  active_.PushBack(r);
  // Generation 5 with record 3 gives 0x00050003. Reusing the record changes the upper half, which
  // makes the old handle fail in Lookup.
  r->handle = NextGeneration() << 16 | r->request.index;
  r->status = HvslEffectRequest::kInUse;
  r->request.playFlags = play_flags;
  // A stop can survive on a recycled record when its handle was released before the next command
  // pass; it must not cancel the new play.
  r->pending = static_cast<uint16_t>((r->pending & ~HvslEffectRequest::kPendingStop) | HvslEffectRequest::kPendingPlay);
  if (out_handle != nullptr) {
    *out_handle = r->handle;
    // Without out_handle the record is not held, so Collect takes it back as soon as its sound is
    // over.
    r->status |= HvslEffectRequest::kHeld;
  }
  return r;
}

int32_t CHvslEffectPlayer::Play(uint32_t play_flags, const HvslPlayParams& p, uint32_t* out_handle) {
  Guard guard(lock_);
  // Taking and filling the record under one lock keeps the command pass from seeing a half-filled
  // request.
  HvslEffectRequest* r = Take(&free2d_, play_flags, out_handle);
  if (r == nullptr) return kHvslNoFreeRequest;
  HvslCueRequest& q = r->request;
  q.set = p.set;
  q.bankSlot = p.bankSlot;
  q.cue = p.cue;
  q.tag = p.tag;
  q.volume = p.volume;
  q.pitch = p.pitch;
  q.pan = p.pan;
  return 0;
}

int32_t CHvslEffectPlayer::Play3D(uint32_t play_flags, const HvslPlayParams3D& p, uint32_t* out_handle) {
  Guard guard(lock_);
  HvslEffectRequest* r = Take(&free3d_, play_flags, out_handle);
  if (r == nullptr) return kHvslNoFreeRequest;
  // Must follow Take, which overwrites status; Apply reads this bit to choose Play3D.
  r->status |= HvslEffectRequest::k3D;
  HvslCueRequest& q = r->request;
  q.set = p.set;
  q.bankSlot = p.bankSlot;
  q.cue = p.cue;
  q.tag = p.tag;
  q.volume = p.volume;
  q.pitch = p.pitch;
  q.position = p.position;
  q.velocity = p.velocity;
  q.minDistance = p.minDistance;
  q.maxDistance = p.maxDistance;
  return 0;
}

HvslEffectRequest* CHvslEffectPlayer::Lookup(uint32_t handle) {
  const uint32_t index = handle & 0xFFFF;
  if (records_ == nullptr || index >= desc_.requestCount2D + desc_.requestCount3D) return nullptr;
  HvslEffectRequest* r = &records_[index];
  // The caller must hold lock_. A released handle fails on kHeld, a stale one on the full
  // comparison, since its generation differs.
  if (!(r->status & HvslEffectRequest::kHeld) || r->handle != handle) return nullptr;
  return r;
}

int32_t CHvslEffectPlayer::Stop(uint32_t handle, uint32_t stop_flags, uint32_t fade_ms) {
  Guard guard(lock_);
  HvslEffectRequest* r = Lookup(handle);
  if (r == nullptr) return kHvslInvalidHandle;
  r->stopFlags = stop_flags;
  r->stopFade = fade_ms;
  // Clearing the play bit cancels a play that the command pass has not yet applied. A second stop
  // before that pass replaces the first one's flags and fade.
  r->pending = static_cast<uint16_t>((r->pending & ~HvslEffectRequest::kPendingPlay) | HvslEffectRequest::kPendingStop);
  return 0;
}

int32_t CHvslEffectPlayer::SetVolume(uint32_t handle, float volume) {
  Guard guard(lock_);
  // Written as "inside the range" so that NaN is refused too.
  if (!(volume >= 0.0f && volume <= 1.0f)) return kHvslInvalidArgument;
  HvslEffectRequest* r = Lookup(handle);
  if (r == nullptr) return kHvslInvalidHandle;
  r->request.volume = volume;
  r->pending |= 0x01;
  return 0;
}

int32_t CHvslEffectPlayer::Set3DParams(uint32_t handle, const Hvsl3DParams& p, uint32_t flags) {
  Guard guard(lock_);
  HvslEffectRequest* r = Lookup(handle);
  if (r == nullptr) return kHvslInvalidHandle;
  if (flags & 1) {
    r->request.position = p.position;
    r->pending |= 0x08;
  }
  if (flags & 2) {
    r->request.velocity = p.velocity;
    r->pending |= 0x10;
  }
  // The distances change as a pair: both bits 4 and 8 are needed, and one alone is ignored. Flags
  // 0xD set position and distances and add 0x68 to pending.
  if ((flags & 0xC) == 0xC) {
    r->request.minDistance = p.minDistance;
    r->request.maxDistance = p.maxDistance;
    r->pending |= 0x60;
  }
  return 0;
}

int32_t CHvslEffectPlayer::GetStatus(uint32_t handle, int32_t* out) {
  if (out == nullptr) return kHvslInvalidArgument;
  Guard guard(lock_);
  *out = 0;
  HvslEffectRequest* r = Lookup(handle);
  if (r == nullptr) return kHvslInvalidHandle;
  // 3 means waiting for the command pass, 1 live at the last Collect, 0 ended, refused or
  // cancelled. A pending play is tested first because kLive is not yet set.
  if (r->pending & HvslEffectRequest::kPendingPlay) {
    *out = 3;
  } else if (r->status & HvslEffectRequest::kLive) {
    *out = 1;
  }
  return 0;
}

int32_t CHvslEffectPlayer::ReleaseHandle(uint32_t handle) {
  Guard guard(lock_);
  HvslEffectRequest* r = Lookup(handle);
  if (r == nullptr) return kHvslInvalidHandle;
  // The sound plays on, and a pending play still starts; the record merely becomes free for
  // Collect once it is no longer live.
  r->status &= static_cast<uint16_t>(~HvslEffectRequest::kHeld);
  return 0;
}

void CHvslEffectPlayer::ApplyRequests() {
  Guard guard(lock_);
  for (HvslEffectRequest* r = active_.first; r != nullptr; r = r->next) {
    if (r->pending != 0) r->Apply(&engine_);
  }
}

void CHvslEffectPlayer::Update() {
  Guard guard(lock_);
  if (records_ == nullptr) return;
  // The engine moves first, so that Collect sees the sounds that ended in this pass.
  engine_.Update();
  Collect();
}

void CHvslEffectPlayer::Collect() {
  if (records_ == nullptr) return;
  const uint32_t total = desc_.requestCount2D + desc_.requestCount3D;
  engine_.MarkLiveRequests(live_map_, total, 0);
  HvslEffectRequest* r = active_.first;
  while (r != nullptr) {
    // Read before the record moves, because relinking it into a free list changes its next
    // pointer.
    HvslEffectRequest* following = r->next;
    // A play not yet applied is unknown to the engine and would otherwise look finished.
    if (!(r->pending & HvslEffectRequest::kPendingPlay)) {
      const bool live = (r->status & HvslEffectRequest::kLive) && live_map_[r->request.index];
      if (!live) r->status &= static_cast<uint16_t>(~HvslEffectRequest::kLive);
      if (!live && !(r->status & HvslEffectRequest::kHeld)) {
        r->handle = 0;
        r->status = 0;
        active_.Remove(r);
        (r->request.index < desc_.requestCount2D ? free2d_ : free3d_).PushBack(r);
      }
    }
    r = following;
  }
}

void CHvslEffectPlayer::ClearPendingFor(uint32_t set, uint32_t slot) {
  for (HvslEffectRequest* r = active_.first; r != nullptr; r = r->next) {
    // The whole word is cleared, so stops and parameter changes for the slot go along with plays.
    // A cancelled play that is not held is recycled by the Collect that follows.
    if (r->request.set == set && r->request.bankSlot == slot) r->pending = 0;
  }
}

size_t HvslGetEffectPlayerWorkSize(const HvslEffectPlayerDesc* desc) {
  if (desc == nullptr) return 0;
  return Align16(sizeof(CHvslEffectPlayer)) + HvslGetCueEngineWorkSize(desc) + RecordBytes(*desc);
}

int32_t HvslCreateEffectPlayer(CHvslEffectPlayer** out, HvslSoundDevice* device, const HvslEffectPlayerDesc* desc,
                               void* memory, size_t size) {
  if (out == nullptr) return kHvslInvalidArgument;
  *out = nullptr;
  if (device == nullptr || desc == nullptr || memory == nullptr || size < HvslGetEffectPlayerWorkSize(desc)) {
    return kHvslInvalidArgument;
  }
  if (reinterpret_cast<uintptr_t>(memory) % 16 != 0) return kHvslInvalidArgument;
  // Built in place in the caller's block, which is why its alignment is checked first. On failure
  // the destructor runs here, *out stays null and the memory remains the caller's.
  auto* player = new (memory) CHvslEffectPlayer(device);
  const int32_t result = player->Initialize(*desc, static_cast<uint8_t*>(memory) + Align16(sizeof(CHvslEffectPlayer)));
  if (result != 0) {
    player->Shutdown(false);
    player->~CHvslEffectPlayer();
    return result;
  }
  *out = player;
  return 0;
}

void HvslDestroyEffectPlayer(CHvslEffectPlayer* player) {
  if (player == nullptr) return;
  // Unregisters first, so the device's passes stop reaching the player before it is destroyed. The
  // block itself is not freed.
  player->Shutdown(false);
  player->~CHvslEffectPlayer();
}

}  // namespace hvsl
