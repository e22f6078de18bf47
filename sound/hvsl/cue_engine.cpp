/*
 * Plays the cues of bound sound banks through a fixed pool of voices laid out in memory the caller
 * supplies. BindBank checks a bank once and records which cues are playable; PlayCue then relies
 * on that record, applies the limits, takes voices from the free list and starts them as one
 * instance. Only the head of an instance sits on the active list, ordered from oldest to newest,
 * and the limits depend on that order. Update must run regularly, since it passes on gain changes
 * and returns finished voices to the pool. Initialize comes before any other use, and Release ends
 * it.
 */
#include "sound/hvsl/cue_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/byte_order.h"
#include "platform/clock.h"
#include "sound/hvsl/ima_adpcm.h"
#include "sound/hvsl/result.h"

namespace hvsl {

namespace audio = platform::audio;

namespace {

constexpr size_t Align16(size_t n) { return (n + 15) & ~size_t{15}; }

// The bytes a wave entry takes in the wave block; 0 for an entry that
// cannot be played.
uint64_t WaveDataBytes(const HvslWaveEntry& e) {
  const uint32_t channels = e.channels();
  const uint32_t rate = e.rate();
  // The 64-bit arithmetic below keeps large frame counts from wrapping. ADPCM data is counted in
  // whole blocks, so 1000 frames at 505 samples per block need 2. PCM is frames times channels
  // times sample size: 1000 stereo 16-bit frames take 4000 bytes.
  if (channels < 1 || channels > 7 || rate < 100 || rate > 200000) return 0;
  if (e.isAdpcm()) {
    const uint32_t spb = e.samplesPerBlock;
    if (spb == 0 || spb % 2 == 0) return 0;
    const uint64_t blocks = (uint64_t{e.frames} + spb - 1) / spb;
    return blocks * ImaBlockBytes(channels, spb);
  }
  return uint64_t{e.frames} * channels * (e.is16() ? 2 : 1);
}

}  // namespace

// The sum must match the layout Initialize carves out: voices, then bank sets, then the bindings
// of all sets. A null description gives 0.
size_t HvslGetCueEngineWorkSize(const HvslEffectPlayerDesc* desc) {
  if (desc == nullptr) return 0;
  return Align16(desc->voiceCount * sizeof(CHvslVoice) + desc->bankSetCount * sizeof(HvslBankSet) +
                 size_t{desc->bankSetCount} * desc->banksPerSet * sizeof(HvslBankBinding));
}

CHvslCueEngine::CHvslCueEngine(HvslSoundDevice* device) : device_(device) {}

// Builds the voices, sets and bindings in place with placement new, so the work block must have
// the size computed above for the same description and must outlive the engine's use of it. The
// block's size cannot be checked here.
int32_t CHvslCueEngine::Initialize(const HvslEffectPlayerDesc& desc, void* work) {
  if (desc.bankSetCount < 1 || desc.bankSetCount > 64 || desc.banksPerSet < 1 || desc.banksPerSet > 16 ||
      desc.voiceCount < 1 || desc.voiceCount > 128 || work == nullptr) {
    return kHvslInvalidArgument;
  }
  if (device_ == nullptr) return kHvslNoResource;
  direct_sound_ = device_->GetDirectSound();
  if (direct_sound_ == nullptr) return kHvslNoResource;
  auto* bytes = static_cast<uint8_t*>(work);
  voices_ = reinterpret_cast<CHvslVoice*>(bytes);
  voice_count_ = desc.voiceCount;
  free_.Clear();
  active_.Clear();
  for (uint32_t i = 0; i < voice_count_; ++i) free_.PushBack(new (&voices_[i]) CHvslVoice());
  bytes += voice_count_ * sizeof(CHvslVoice);
  sets_ = reinterpret_cast<HvslBankSet*>(bytes);
  set_count_ = desc.bankSetCount;
  bytes += set_count_ * sizeof(HvslBankSet);
  auto* bindings = reinterpret_cast<HvslBankBinding*>(bytes);
  for (uint32_t i = 0; i < set_count_; ++i) {
    new (&sets_[i]) HvslBankSet();
    for (uint32_t j = 0; j < desc.banksPerSet; ++j) new (&bindings[i * desc.banksPerSet + j]) HvslBankBinding();
    // Each set gets its own run of bindings: with 4 banks per set, set 2 starts at binding 8.
    sets_[i].Init(static_cast<uint8_t>(i), static_cast<uint8_t>(desc.banksPerSet), &bindings[i * desc.banksPerSet]);
  }
  const audio::GUID* algorithm = device_->Get3DAlgorithm();
  algorithm3d_ = algorithm != nullptr ? *algorithm : audio::GUID_NULL;
  // Global focus keeps the buffers audible while another window has the focus.
  buffer_flags_ = audio::DSBCAPS_GLOBALFOCUS;
  const uint32_t flags = device_->GetFlags();
  // Device flag bits 0 and 1 select software mixing separately for 2D and 3D voices.
  play_flags_2d_ = (flags & 1) ? audio::DSBPLAY_LOCSOFTWARE : 0;
  play_flags_3d_ = (flags & 2) ? audio::DSBPLAY_LOCSOFTWARE : 0;
  return 0;
}

// The voices let go before the DirectSound interface they were set up with. Zeroing the counts
// makes later calls refuse each set, and a second Release finds nothing left to do. The work block
// stays with the caller.
void CHvslCueEngine::Release() {
  for (uint32_t i = 0; i < voice_count_; ++i) voices_[i].Release();
  free_.Clear();
  active_.Clear();
  if (direct_sound_ != nullptr) {
    direct_sound_->Release();
    direct_sound_ = nullptr;
  }
  voice_count_ = 0;
  set_count_ = 0;
}

// Checks the header the way the bank format requires, then every cue
// against both blocks' sizes; cues that fail are left out of the mask.
bool CHvslCueEngine::ValidateBank(HvslBankBinding* b) {
  if (b->headerBytes < kBankHeaderBytes) return false;
  const uint8_t* h = b->header;
  const uint32_t cue_count = uint32_t{h[2]} | uint32_t{h[3]} << 8;
  // At most 128 cues, because cueMask has two 64-bit words.
  if (!(h[0] & 0x80) || h[1] > 100 || cue_count > 128) return false;
  if (kBankHeaderBytes + 4ull * cue_count > b->headerBytes) return false;
  b->cueMask[0] = b->cueMask[1] = 0;
  for (uint32_t c = 0; c < cue_count; ++c) {
    // Held in 64 bits so that the additions below cannot wrap past the bounds checks. Offset 0
    // marks a cue number without a record.
    const uint64_t offset = byte_order::LoadLe32(h + kBankHeaderBytes + 4 * c);
    if (offset == 0 || offset + kCueHeaderBytes > b->headerBytes) continue;
    const HvslCueHeader cue = HvslCueHeader::Load(h + offset);
    if (offset + kCueHeaderBytes + uint64_t{kWaveEntryBytes} * cue.entryCount > b->headerBytes) continue;
    bool ok = true;
    for (uint32_t i = 0; i < cue.entryCount && ok; ++i) {
      const HvslWaveEntry e = HvslWaveEntry::Load(h + offset + kCueHeaderBytes + i * kWaveEntryBytes);
      const uint64_t size = WaveDataBytes(e);
      if (size == 0 || uint64_t{e.dataOffset} + size > b->waveBytes) ok = false;
      // A looping entry must have its loop start inside its frames.
      if ((e.flags & 1) && e.loopStart >= e.frames) ok = false;
    }
    // Cue 70 is bit 6 of word 1. A bad cue does not reject the bank, and a cue without entries
    // passes here but is refused by PlayCue.
    if (ok) b->cueMask[c >> 6] |= uint64_t{1} << (c & 63);
  }
  return true;
}

// The bank's memory is referenced, not copied, so header and waves must stay in place while bound.
// The old bank goes first, so a failed check leaves the slot empty instead of restoring it.
int32_t CHvslCueEngine::BindBank(uint32_t set, uint32_t slot, const HvslBankData& bank) {
  if (bank.header == nullptr || bank.waves == nullptr || set >= set_count_ || slot >= sets_[set].bindingCount) {
    return kHvslInvalidArgument;
  }
  StopBank(set, slot);
  HvslBankBinding& b = sets_[set].bindings[slot];
  b = HvslBankBinding{};
  b.header = static_cast<const uint8_t*>(bank.header);
  b.waves = static_cast<const uint8_t*>(bank.waves);
  b.headerBytes = bank.headerBytes;
  b.waveBytes = bank.waveBytes;
  if (!ValidateBank(&b)) {
    b = HvslBankBinding{};
    return kHvslInvalidArgument;
  }
  b.valid = 1;
  return 0;
}

int32_t CHvslCueEngine::UnbindBank(uint32_t set, uint32_t slot) {
  if (set >= set_count_ || slot >= sets_[set].bindingCount) return kHvslInvalidArgument;
  StopBank(set, slot);
  sets_[set].bindings[slot] = HvslBankBinding{};
  return 0;
}

// An unbound slot also returns 0, so success does not mean that a bank is present.
int32_t CHvslCueEngine::GetBank(uint32_t set, uint32_t slot, HvslBankData* out) const {
  if (out == nullptr || set >= set_count_ || slot >= sets_[set].bindingCount) return kHvslInvalidArgument;
  const HvslBankBinding& b = sets_[set].bindings[slot];
  out->header = b.header;
  out->waves = b.waves;
  out->headerBytes = b.headerBytes;
  out->waveBytes = b.waveBytes;
  return 0;
}

int32_t CHvslCueEngine::StopBank(uint32_t set, uint32_t slot) {
  if (set >= set_count_) return kHvslInvalidArgument;
  for (CHvslVoice* v = active_.first; v != nullptr; v = v->next) {
    if (v->keySet == set && v->keySlot == slot) v->Stop(0, false);
  }
  // Reap updates the voices of every set, not just this bank's, and takes back those that report
  // their end.
  Reap(platform::Clock::NowMs());
  return 0;
}

int32_t CHvslCueEngine::Play(const HvslCueRequest& request) { return PlayCue(request, nullptr); }

int32_t CHvslCueEngine::Play3D(const HvslCueRequest& request) {
  audio::DS3DBUFFER p{};
  p.dwSize = sizeof p;
  // The z axis is negated for DirectSound's left-handed coordinates, as in SetParams. Both places
  // must agree, or a moving sound would jump to the other side.
  p.vPosition = {request.position.x, request.position.y, -request.position.z};
  p.vVelocity = {request.velocity.x, request.velocity.y, -request.velocity.z};
  // A full 360-degree cone makes the sound equally loud in each direction.
  p.dwInsideConeAngle = 360;
  p.dwOutsideConeAngle = 360;
  p.vConeOrientation = {0.0f, 0.0f, -1.0f};
  p.lConeOutsideVolume = 0;
  p.flMinDistance = request.minDistance;
  p.flMaxDistance = request.maxDistance;
  p.dwMode = audio::DS3DMODE_NORMAL;
  return PlayCue(request, &p);
}

// Works through numbered steps, and the order counts: refusals by the instance and group limits
// come before a voice is taken. A play dropped by a limit returns 0, so success does not prove
// that something was started.
int32_t CHvslCueEngine::PlayCue(const HvslCueRequest& request, audio::DS3DBUFFER* params3D) {
  // 1. Look-up.
  if (request.set >= set_count_) return kHvslInvalidArgument;
  HvslBankSet& set = sets_[request.set];
  if (request.bankSlot >= set.bindingCount) return kHvslInvalidArgument;
  const HvslBankBinding& binding = set.bindings[request.bankSlot];
  if (!binding.valid) return kHvslInvalidArgument;
  const uint32_t cue_count = uint32_t{binding.header[2]} | uint32_t{binding.header[3]} << 8;
  if (request.cue >= cue_count) return kHvslInvalidArgument;
  const uint32_t offset = byte_order::LoadLe32(binding.header + kBankHeaderBytes + 4u * request.cue);
  if (offset == 0 || !binding.CueValid(request.cue)) return kHvslInvalidArgument;
  const uint8_t* record = binding.header + offset;
  const HvslCueHeader cue = HvslCueHeader::Load(record);
  // Same packing as the voice's Key24: set 1, slot 2, cue 3 give 0x030201.
  const uint32_t k24 = request.set | uint32_t{request.bankSlot} << 8 | uint32_t{request.cue} << 16;
  // Strict cues give way to what is already playing, where others replace it.
  const bool strict = (cue.flags & 0x10) != 0;

  // 2, 3. Instance and group limits, newest first.
  auto limit = [&](uint32_t max, auto matches) -> bool {
    uint32_t count = 0;
    for (CHvslVoice* v = active_.last; v != nullptr; v = v->prev) {
      if (!matches(v)) continue;
      // With max 3 and three matches playing, the newest two are kept and the third stopped along
      // with older matches, which makes room for the new one. A strict cue is dropped instead.
      if (++count < max) continue;
      if (strict) return false;
      for (CHvslVoice* w = v; w != nullptr; w = w->prev) {
        if (matches(w)) w->Stop(0, false);
      }
      break;
    }
    return true;
  };
  if (cue.limit != 0 && !limit(cue.limit, [&](const CHvslVoice* v) { return v->Key24() == k24; })) return 0;
  if (cue.group != 0 && cue.groupLimit != 0 && !limit(cue.groupLimit, [&](const CHvslVoice* v) {
        return v->keySet == request.set && v->keySlot == request.bankSlot && v->group == cue.group;
      })) {
    return 0;
  }

  // 4. Priority and the set's instance limit.
  const uint32_t priority = uint16_t(cue.priority + binding.header[1] + set.priorityBias);
  // The victim is the lowest priority in the set, the oldest among equals. The priorities are
  // compared only when the set is exactly at its limit; while it is above, victims go regardless.
  // At equal priority the new cue wins, unless it is strict.
  while (set.instanceLimit != 0 && set.liveCount >= set.instanceLimit) {
    CHvslVoice* victim = nullptr;
    for (CHvslVoice* v = active_.first; v != nullptr; v = v->next) {
      if (v->keySet == set.number && (victim == nullptr || v->priority < victim->priority)) victim = v;
    }
    if (victim == nullptr) break;
    if (set.liveCount == set.instanceLimit && priority < victim->priority + (strict ? 1u : 0u)) return 0;
    victim->Stop(0, true);
    ReleaseInstance(victim);
    // ReleaseInstance leaves liveCount alone, so it is lowered here to let the loop end.
    --set.liveCount;
  }

  // 5, 6. The entries that play.
  if (cue.entryCount == 0) return kHvslInvalidArgument;
  std::bitset<256> mask;
  uint32_t n = 0;
  // Without flag 0x20 all entries sound together as layers. With it, one variation is drawn and
  // the entries carrying its number play, or just the first entry if the cue has no variations.
  if (!(cue.flags & 0x20)) {
    for (uint32_t i = 0; i < cue.entryCount; ++i) mask.set(i);
    n = cue.entryCount;
  } else if (cue.variations != 0) {
    const uint32_t drawn = static_cast<uint32_t>(random_.NextInt(0, cue.variations - 1));
    for (uint32_t i = 0; i < cue.entryCount; ++i) {
      const HvslWaveEntry e = HvslWaveEntry::Load(record + kCueHeaderBytes + i * kWaveEntryBytes);
      if (e.variationNumber() == drawn) {
        mask.set(i);
        ++n;
      }
    }
    if (n == 0) return kHvslNoResource;
  } else {
    random_.NextInt(0, 0);
    mask.set(0);
    n = 1;
  }

  // 7, 8. Voices.
  if (free_.count < n && !StealVoices(n, priority, strict)) return kHvslNoResource;
  CHvslVoice* head = AllocInstance(n);
  if (head == nullptr) return kHvslNoResource;

  // 9. Distances of the cue.
  if (params3D != nullptr && !(request.playFlags & 1)) {
    // The cue's own distances replace those of the request unless bit 0 of playFlags is set. With
    // a device factor of 2, a cue distance of 10 becomes 5.
    const float factor = device_->GetDistanceFactor();
    params3D->flMinDistance = cue.minDistance / factor;
    params3D->flMaxDistance = cue.maxDistance / factor;
  }

  // 10. The voices' set-up.
  if (audio::Failed(
          head->Setup(direct_sound_, &algorithm3d_, buffer_flags_, &random_, mask, &set, params3D, &request))) {
    // The instance has not been counted in liveCount yet, so returning its voices is enough.
    ReleaseInstance(head);
    return kHvslNoResource;
  }

  // 11, 12.
  if (set.liveCount < 255) ++set.liveCount;
  head->Start(play_flags_2d_, play_flags_3d_);
  // Bits 10 and 11 hold the duck mode, so 0x800 means mode 2. Its request on the device is taken
  // back in ReleaseInstance, which keeps the two calls balanced.
  const uint32_t duck = (request.playFlags >> 10) & 3;
  if (duck == 1) head->duckMode = 1;
  if (duck == 2) {
    head->duckMode = 2;
    device_->AddDuckRequest(1);
  }
  return 0;
}

// Walks from the oldest instance and takes those of equal or lower priority, or only lower for a
// strict cue, until n voices are free. Instances of other sets can be taken too, so the count is
// lowered for the victim's own set.
bool CHvslCueEngine::StealVoices(uint32_t n, uint32_t priority, bool strict) {
  CHvslVoice* v = active_.first;
  while (v != nullptr) {
    if (free_.count >= n) return true;
    if (v->alive && v->priority + (strict ? 1u : 0u) <= priority) {
      const uint32_t s = v->keySet;
      v->Stop(0, true);
      v = ReleaseInstance(v);
      if (s < set_count_ && sets_[s].liveCount > 0) --sets_[s].liveCount;
      continue;
    }
    v = v->next;
  }
  return free_.count >= n;
}

// Resets what the last use left behind, then chains the other voices to the first. Adding the head
// at the back keeps the active list in order of age.
CHvslVoice* CHvslCueEngine::AllocInstance(uint32_t n) {
  if (n == 0 || free_.count < n) return nullptr;
  CHvslVoice* head = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    CHvslVoice* v = free_.PopFront();
    v->chainNext = nullptr;
    v->chainCount = 0;
    v->dirty = 0;
    v->fade = HvslFade{};
    v->gain = 1.0f;
    v->state = CHvslVoice::kEnded;
    v->alive = 0;
    v->duckMode = 0;
    if (head == nullptr) {
      head = v;
    } else {
      head->Append(v);
    }
  }
  active_.PushBack(head);
  return head;
}

CHvslVoice* CHvslCueEngine::ReleaseInstance(CHvslVoice* head) {
  if (head->duckMode == 2) device_->AddDuckRequest(-1);
  head->duckMode = 0;
  head->ReleaseChain();
  while (CHvslVoice* v = head->PopChained()) free_.PushBack(v);
  // Read before the head moves to the free list, where its link changes. Callers walking the
  // active list continue from this value.
  CHvslVoice* following = head->next;
  active_.Remove(head);
  head->alive = 0;
  head->state = CHvslVoice::kEnded;
  free_.PushBack(head);
  return following;
}

// Changes each voice that matches set, slot, cue, tag and index; no match still returns 0. Volume,
// pitch and pan are only stored and marked dirty here. The 3D values are deferred, so DirectSound
// applies them when the listener's deferred settings are committed.
int32_t CHvslCueEngine::SetParams(const HvslCueRequest& request, uint32_t bits) {
  int32_t result = 0;
  for (CHvslVoice* v = active_.first; v != nullptr; v = v->next) {
    if (v->keySet != request.set || v->keySlot != request.bankSlot || v->keyCue != request.cue ||
        v->keyTag != request.tag || v->requestIndex != request.index) {
      continue;
    }
    if (bits & 1) {
      v->requestVolume = request.volume;
      v->dirty |= 1;
    }
    if (bits & 2) {
      v->requestPitch = request.pitch;
      v->dirty |= 2;
    }
    if (bits & 4) {
      v->requestPan = request.pan;
      v->dirty |= 4;
    }
    HRESULT hr = 0;
    if (bits & 8) {
      hr |= v->Set3DPosition(request.position.x, request.position.y, -request.position.z, audio::DS3D_DEFERRED);
    }
    if (bits & 0x10) {
      hr |= v->Set3DVelocity(request.velocity.x, request.velocity.y, -request.velocity.z, audio::DS3D_DEFERRED);
    }
    // Both distance bits are required, so 0x20 alone changes nothing.
    if ((bits & 0x60) == 0x60) {
      hr |= v->Set3DDistances(request.minDistance, request.maxDistance, audio::DS3D_DEFERRED);
    }
    // A failure code has its top bit set and survives the OR, so one failed call is enough to
    // report. The remaining voices are still processed.
    if (audio::Failed(hr)) result = kHvslNoResource;
  }
  return result;
}

int32_t CHvslCueEngine::StopRequest(const HvslCueRequest& request, uint32_t stop_flags, uint32_t fade_ms) {
  for (CHvslVoice* v = active_.first; v != nullptr; v = v->next) {
    if (v->keySet != request.set || v->keySlot != request.bankSlot || v->keyCue != request.cue ||
        v->keyTag != request.tag || v->requestIndex != request.index) {
      continue;
    }
    // Bit 0 wins over bit 1, so flags 3 ignore fade_ms. The voices stay on the active list until
    // Reap or a later steal removes them.
    if (stop_flags & 1) {
      v->Stop(0, true);
    } else if (stop_flags & 2) {
      v->Stop(fade_ms, true);
    } else {
      v->Stop(0, false);
    }
  }
  return 0;
}

void CHvslCueEngine::MarkLiveRequests(uint8_t* map, uint32_t count, uint32_t first) const {
  std::memset(map, 0, count);
  for (const CHvslVoice* v = active_.first; v != nullptr; v = v->next) {
    // Comparing with first before subtracting keeps the unsigned difference from wrapping. With
    // first 10 and count 4, index 12 sets map[2].
    if (v->alive && v->requestIndex >= first && v->requestIndex - first < count) map[v->requestIndex - first] = 1;
  }
}

void CHvslCueEngine::Update() {
  const uint32_t now = platform::Clock::NowMs();
  // A fade's clock starts at the first Update after it was requested, not at the request itself.
  if (master_gain_.start_pending) {
    master_gain_.start = now;
    master_gain_.start_pending = false;
  }
  if (master_gain_.Tick(now)) {
    // Muting only forces the result to 0; the fade keeps running underneath.
    const float g = muted_ ? 0.0f : master_gain_.current;
    for (uint32_t i = 0; i < set_count_; ++i) {
      if (sets_[i].gain != g) {
        sets_[i].gain = g;
        sets_[i].gainChanged = 1;
      }
    }
  }
  for (CHvslVoice* v = active_.first; v != nullptr; v = v->next) {
    if (v->keySet < set_count_ && sets_[v->keySet].gainChanged) {
      // Set volume 0.5 and gain 0.8 give the voice 0.4. This runs before Reap, so each voice's own
      // update already sees the new gain.
      v->gain = sets_[v->keySet].volume * sets_[v->keySet].gain;
      v->dirty |= 1;
    }
  }
  // Cleared only after all voices were visited, since several may belong to one set.
  for (uint32_t i = 0; i < set_count_; ++i) sets_[i].gainChanged = 0;
  Reap(now);
}

// Recounts the live instances from zero, which also corrects the counts adjusted by hand in
// PlayCue and StealVoices. A voice whose Update returns false has ended and goes back to the pool.
void CHvslCueEngine::Reap(uint32_t now) {
  for (uint32_t i = 0; i < set_count_; ++i) sets_[i].liveCount = 0;
  CHvslVoice* v = active_.first;
  while (v != nullptr) {
    if (v->Update(now)) {
      if (v->keySet < set_count_ && sets_[v->keySet].liveCount < 255) ++sets_[v->keySet].liveCount;
      v = v->next;
    } else {
      v = ReleaseInstance(v);
    }
  }
}

}  // namespace hvsl
