/*
 * Turns play, stop and volume calls into commands for one streamed-sound voice per track. A call
 * only writes to the track's request under the player's lock. CommandPass then merges the listed
 * requests into each track's pending command, and UpdatePass submits those commands to voices that
 * are idle and refreshes the requests' statuses. The file reference taken by a play travels the
 * same way, from the request to the pending command. The player, its tracks, their rings and the
 * requests all live in one block of memory supplied by the caller.
 */
#include "sound/hvsl/multi_stream_player.h"

#include <mutex>
#include <new>

#include "sound/hvsl/result.h"

namespace hvsl {

using Guard = std::lock_guard<platform::RecursiveLock>;

namespace {

// Rounds up to a multiple of 16: 1000 becomes 1008, and 1008 stays as it is.
constexpr size_t Align16(size_t n) { return (n + 15) & ~size_t{15}; }

// Shared by every multi-track player; changed only under a player's lock.
uint32_t g_track_handle_counter = 0;

// Merge sets each field together with its flag, so flags 0 is enough to mark a command as empty.
HvslStreamCommand Empty() {
  HvslStreamCommand c;
  c.flags = 0;
  return c;
}

}  // namespace

void SetMultiStreamHandleCounterForTesting(uint32_t value) { g_track_handle_counter = value; }

// ----- Requests ------------------------------------------------------------------

void HvslTrackRequest::Clear() {
  // Drops the file pointer without releasing it, so a caller must first give up the reference of a
  // waiting play.
  flags = 0;
  file = nullptr;
  playFlags = 0;
  status = 0;
}

// A play that has not been merged yet is cancelled here, and its file reference is released
// because no track will take it over.
void HvslTrackRequest::Stop(uint32_t fade_ms) {
  if ((flags & kPlay) && file != nullptr) file->Release();
  file = nullptr;
  // The pan came with the play: a stopped play sends only the stop.
  flags &= ~(kPlay | kPan);
  // SetPlay marks the request busy at once, so stopping a waiting play still sends a stop; that
  // also ends an older sound the play was going to replace. On an idle track there is nothing to
  // stop, and the request is emptied.
  if (status & 0x1) {
    stopFade = fade_ms;
    flags |= kStop;
  } else {
    Clear();
  }
}

// Takes the voice's state but keeps the track busy while a play waits in the request: state 0 with
// kPlay set gives 3, so PickTrack does not treat the track as free before the voice has started.
void HvslTrackRequest::SetStatus(uint32_t state) {
  status = state | ((flags & kPlay) ? 0x3u : 0u);
  // An idle track has no sound for a leftover stop or volume change to act on. kPlay cannot be set
  // here, since it would have set bit 0, so no file reference is lost.
  if (!(status & 0x1)) Clear();
}

// ----- Tracks --------------------------------------------------------------------

int32_t HvslStreamTrack::Create(const HvslMultiStreamDesc& desc, uint8_t* memory) {
  pending = Empty();
  HvslStreamVoiceSetup setup;
  setup.ringBytes = desc.ringSize != 0 ? desc.ringSize : 131072;
  setup.ring = memory;
  setup.blockCount = desc.blockCount != 0 ? desc.blockCount : 8;
  return voice.Create(setup);
}

// Hands the pending command to the voice. If the voice is not idle or refuses it, the command
// stays pending for a later call.
int32_t HvslStreamTrack::Flush(bool wait) {
  if (pending.flags == 0) return 0;
  int32_t result = voice.WaitIdle(wait);
  if (result != 0) return result;
  result = voice.Submit(pending, true);
  if (result != 0) return result;
  // Cleared only after a successful submit; from here the track no longer refers to the file.
  pending.flags = 0;
  pending.play.file = nullptr;
  return 0;
}

// Fills everything but out->status, which the player sets from its request. When the voice gives
// no status, the values are the defaults and the state returned is that of an empty
// HvslStreamStatus.
uint32_t HvslStreamTrack::GetStatus(HvslTrackStatus* out, float* level) {
  if (level != nullptr) *level = 0.0f;
  HvslStreamStatus s;
  voice.NoticeEnd();
  if (voice.GetStatus(&s, level) != 0) s = HvslStreamStatus{};
  if (out != nullptr) {
    out->soundVolume = s.soundVolume;
    out->pitch = s.pitch;
    out->progress = s.progress;
    out->info = s.info;
    out->frames = s.frames;
  }
  return s.state;
}

// Moves a request into the pending command. Returns 1 and leaves the request untouched when an
// older command blocks it, so the next pass tries again; with force it waits for the voice and
// flushes that command first.
int32_t HvslStreamTrack::Merge(HvslTrackRequest* r, bool force) {
  if (r->flags == 0) return 0;
  // Requests of one update pass accumulate; a command left from an earlier
  // pass that the voice has not taken yet blocks the merge.
  if (pending.flags != 0 && !merged_in_pass) {
    if (!force) return 1;
    const int32_t result = Flush(true);
    if (result != 0) return result;
  }
  // The request is emptied before the copy is used: its file reference now belongs to the pending
  // command, and a later Stop or SetPlay must not release it again.
  const HvslTrackRequest copy = *r;
  r->flags = 0;
  r->file = nullptr;
  r->playFlags = 0;
  if (copy.flags & HvslTrackRequest::kPlay) {
    pending.play.file = copy.file;
    pending.play.offset = copy.offset;
    pending.play.flags = copy.playFlags | 0x300;
    pending.play.volume = copy.volume;
    pending.play.pitch = copy.pitch;
    pending.play.start = copy.start;
    pending.play.fadeIn = copy.fadeIn;
    pending.play.loops = 0;
    pending.play.curve = 0;
    pending.flags |= HvslStreamCommand::kPlay;
  }
  if (copy.flags & HvslTrackRequest::kStop) {
    pending.flags |= HvslStreamCommand::kStop;
    pending.stop = {copy.stopFade, 0};
  }
  if (copy.flags & HvslTrackRequest::kPauseResume) {
    if (copy.pause) {
      pending.flags |= HvslStreamCommand::kPause;
      pending.pauseFade = copy.pauseFade;
    } else {
      pending.flags |= HvslStreamCommand::kResume;
      pending.resumeFade = copy.pauseFade;
    }
  }
  if (copy.flags & HvslTrackRequest::kVolume) {
    pending.soundVolume = {copy.volumeValue, copy.volumeFade};
    pending.flags |= HvslStreamCommand::kSoundVolume;
  }
  if (copy.flags & HvslTrackRequest::kPitch) {
    pending.pitch = {copy.pitchValue, copy.pitchFade};
    pending.flags |= HvslStreamCommand::kPitch;
  }
  if (copy.flags & HvslTrackRequest::kPan) {
    pending.pan = copy.pan;
    pending.flags |= HvslStreamCommand::kPan;
  }
  return 0;
}

// ----- Track set -----------------------------------------------------------------

size_t CHvslStreamTrackSet::RingBytes(const HvslMultiStreamDesc& desc) {
  // Rounded so that each track's ring starts on a 16-byte boundary; the voice itself is told the
  // unrounded size.
  return Align16(desc.ringSize != 0 ? desc.ringSize : 131072);
}

// Covers the array of tracks followed by the rings. Create places them in that order and must stay
// in step with this sum.
size_t CHvslStreamTrackSet::WorkSize(const HvslMultiStreamDesc& desc) {
  return Align16(RingBytes(desc) * desc.trackCount + Align16(sizeof(HvslStreamTrack) * desc.trackCount));
}

int32_t CHvslStreamTrackSet::Create(const HvslMultiStreamDesc& desc, void* memory) {
  if (memory == nullptr) return kHvslInvalidArgument;
  Destroy();
  tracks_ = static_cast<HvslStreamTrack*>(memory);
  track_count_ = desc.trackCount;
  // Every track is constructed before any voice is created, so that after a failure halfway
  // Destroy can run the destructor of all track_count_ entries.
  for (uint32_t i = 0; i < track_count_; ++i) new (&tracks_[i]) HvslStreamTrack(device_, i);
  uint8_t* ring = static_cast<uint8_t*>(memory) + Align16(sizeof(HvslStreamTrack) * track_count_);
  for (uint32_t i = 0; i < track_count_; ++i) {
    const int32_t result = tracks_[i].Create(desc, ring + i * RingBytes(desc));
    if (result != 0) return result;
  }
  return 0;
}

// The tracks were built by placement new, so their destructors are called by hand and the memory
// stays with the caller. With no tracks it does nothing, which allows repeated calls.
int32_t CHvslStreamTrackSet::Destroy() {
  for (uint32_t i = 0; i < track_count_; ++i) {
    tracks_[i].voice.Destroy();
    tracks_[i].~HvslStreamTrack();
  }
  tracks_ = nullptr;
  track_count_ = 0;
  return 0;
}

int32_t CHvslStreamTrackSet::Update(HvslTrackRequest* requests, bool force) {
  if (track_count_ == 0) return kHvslNotOpen;
  for (HvslTrackRequest* r = requests; r != nullptr; r = r->next) {
    // Requests that have nothing to send or name a track outside the set are passed over.
    if (r->flags == 0 || r->track >= track_count_) continue;
    if (tracks_[r->track].Merge(r, force) == 0) tracks_[r->track].merged_in_pass = true;
  }
  for (uint32_t i = 0; i < track_count_; ++i) tracks_[i].merged_in_pass = false;
  return 0;
}

// One track's failure does not hold up the others: its command stays pending, and the result here
// is 0 regardless.
int32_t CHvslStreamTrackSet::Flush(bool wait) {
  for (uint32_t i = 0; i < track_count_; ++i) tracks_[i].Flush(wait);
  return 0;
}

uint32_t CHvslStreamTrackSet::GetTrackStatus(uint32_t index, HvslTrackStatus* out, float* level) {
  if (index < track_count_) return tracks_[index].GetStatus(out, level);
  if (out != nullptr) *out = HvslTrackStatus{};
  if (level != nullptr) *level = 0.0f;
  return 0;
}

// ----- Player --------------------------------------------------------------------

CHvslMultiStreamPlayer::~CHvslMultiStreamPlayer() { Shutdown(false); }

// Takes memory for the track set followed by the request array. Creation, request setup and
// registration run in this order, so the device's passes find finished tracks and requests.
int32_t CHvslMultiStreamPlayer::Initialize(const HvslMultiStreamDesc& desc, void* memory) {
  if (desc.trackCount == 0 || desc.trackCount > 4 || memory == nullptr) return kHvslInvalidArgument;
  // Nothing reaches the player before it registers; the voices ask the
  // device for their settings, so the player's lock is not held here.
  int32_t result = tracks_.Create(desc, memory);
  if (result != 0) {
    Guard guard(lock_);
    Reset();
    return result;
  }
  {
    Guard guard(lock_);
    // The requests start right after the track set's WorkSize bytes, the same layout that
    // HvslGetMultiStreamPlayerWorkSize adds up.
    requests_ =
        reinterpret_cast<HvslTrackRequest*>(static_cast<uint8_t*>(memory) + CHvslStreamTrackSet::WorkSize(desc));
    track_count_ = desc.trackCount;
    list_.Clear();
    for (uint32_t i = 0; i < track_count_; ++i) {
      new (&requests_[i]) HvslTrackRequest();
      requests_[i].track = i;
    }
  }
  result = device_->RegisterMultiStreamPlayer(this);
  Guard guard(lock_);
  // A negative result is an error; zero or more is the slot, and device_slot_ keeps it to show
  // that the player is registered.
  if (result < 0) {
    Reset();
    return result;
  }
  device_slot_ = result;
  return 0;
}

// Releases the files of plays that were never merged, then forgets the caller's memory. Expects
// lock_ to be held.
void CHvslMultiStreamPlayer::Reset() {
  tracks_.Destroy();
  for (uint32_t i = 0; i < track_count_; ++i) {
    if ((requests_[i].flags & HvslTrackRequest::kPlay) && requests_[i].file != nullptr) requests_[i].file->Release();
    requests_[i].file = nullptr;
  }
  requests_ = nullptr;
  list_.Clear();
  track_count_ = 0;
}

// Leaves the device before the tracks go, since the device's passes work on them. A second call
// finds slot -1 and no tracks, so the destructor may repeat it.
void CHvslMultiStreamPlayer::Shutdown(bool keep_registration) {
  if (!keep_registration && device_slot_ >= 0) {
    device_->UnregisterMultiStreamPlayer(this);
    device_slot_ = -1;
  }
  Guard guard(lock_);
  Reset();
}

// Chooses the lowest free track in the mask, or else takes over the busy one whose play is oldest.
// Mask 0 means all four; 0x6 allows tracks 1 and 2. Returns null for a file that is not open in
// memory or when no track matches.
HvslTrackRequest* CHvslMultiStreamPlayer::PickTrack(uint32_t mask, CHvslStrFile* file) {
  if (file == nullptr || !file->IsOpen() || !file->IsMemory()) return nullptr;
  if (mask == 0) mask = 0xF;
  for (uint32_t i = 0; i < track_count_; ++i) {
    HvslTrackRequest* r = &requests_[i];
    if (!((mask >> i) & 1) || (r->status & 0x1)) continue;
    // Moving the request to the back keeps list_ ordered by latest play, oldest first, which the
    // search below relies on.
    if (r->inList) list_.Remove(r);
    list_.PushBack(r);
    r->inList = 1;
    return r;
  }
  for (HvslTrackRequest* r = list_.first; r != nullptr; r = r->next) {
    if (!((mask >> r->track) & 1)) continue;
    list_.Remove(r);
    list_.PushBack(r);
    return r;
  }
  return nullptr;
}

HvslTrackRequest* CHvslMultiStreamPlayer::SetPlay(uint32_t mask, CHvslStrFile* file, uint32_t offset, uint32_t flags,
                                                  float volume, float pitch, uint32_t start, uint32_t fade_in,
                                                  uint32_t* out_handle) {
  HvslTrackRequest* r = PickTrack(mask, file);
  if (r == nullptr) return nullptr;
  // A play still waiting in this request is replaced before it reached the track, so its reference
  // is given back.
  if ((r->flags & HvslTrackRequest::kPlay) && r->file != nullptr) r->file->Release();
  file->AddRef();
  r->file = file;
  r->offset = offset;
  r->playFlags = flags;
  r->volume = volume;
  r->pitch = pitch;
  r->start = start;
  r->fadeIn = fade_in;
  // A stop or volume change queued for the previous sound must not reach the new one.
  r->flags = (r->flags | HvslTrackRequest::kPlay) & ~(HvslTrackRequest::kStop | HvslTrackRequest::kVolume);
  r->status |= 0x3;
  // The shift below keeps only the counter's low 24 bits. Skipping values where these are 0 keeps
  // track 0 from getting handle 0, which Lookup rejects.
  do {
    ++g_track_handle_counter;
  } while ((g_track_handle_counter & 0xFFFFFF) == 0);
  // Counter 5 on track 2 gives 0x502. A new play overwrites the handle, so the handle of the sound
  // it replaced stops matching in Lookup.
  r->handle = g_track_handle_counter << 8 | r->track;
  if (out_handle != nullptr) *out_handle = r->handle;
  return r;
}

int32_t CHvslMultiStreamPlayer::Play(uint32_t mask, CHvslStrFile* file, uint32_t offset,
                                     const HvslMultiStreamPlayParams& p, uint32_t* out_handle) {
  Guard guard(lock_);
  if (out_handle != nullptr) *out_handle = 0;
  HvslTrackRequest* r = SetPlay(mask, file, offset, p.flags, p.volume, p.pitch, p.start, p.fadeIn, out_handle);
  if (r == nullptr) return kHvslInvalidArgument;
  r->pan = p.pan;
  r->flags |= HvslTrackRequest::kPan;
  return 0;
}

int32_t CHvslMultiStreamPlayer::Play3D(uint32_t mask, CHvslStrFile* file, uint32_t offset,
                                       const HvslMultiStreamPlayParams3D& p, uint32_t* out_handle) {
  Guard guard(lock_);
  if (out_handle != nullptr) *out_handle = 0;
  HvslTrackRequest* r = SetPlay(mask, file, offset, p.flags, p.volume, p.pitch, p.start, p.fadeIn, out_handle);
  if (r == nullptr) return kHvslInvalidArgument;
  r->flags &= ~HvslTrackRequest::kPan;  // the track keeps its pan
  return 0;
}

// The low byte gives the track, and the full comparison rejects handles from earlier plays on it.
// The test for 0 matters because an unused request holds handle 0.
HvslTrackRequest* CHvslMultiStreamPlayer::Lookup(uint32_t handle) {
  const uint32_t track = handle & 0xFF;
  if (track >= track_count_ || requests_[track].handle != handle || handle == 0) return nullptr;
  return &requests_[track];
}

int32_t CHvslMultiStreamPlayer::StopTrack(uint32_t handle, uint32_t fade_ms) {
  Guard guard(lock_);
  HvslTrackRequest* r = Lookup(handle);
  if (r == nullptr) return kHvslInvalidArgument;
  r->Stop(fade_ms);
  return 0;
}

// Works by mask instead of handle, with 0 meaning all tracks, so it also stops sounds whose
// handles the caller did not keep.
int32_t CHvslMultiStreamPlayer::StopTracks(uint32_t mask, uint32_t fade_ms) {
  Guard guard(lock_);
  if (mask == 0) mask = 0xF;
  for (uint32_t i = 0; i < track_count_; ++i) {
    if ((mask >> i) & 1) requests_[i].Stop(fade_ms);
  }
  return 0;
}

int32_t CHvslMultiStreamPlayer::SetVolume(uint32_t handle, float volume, uint32_t fade_ms) {
  // Written as a negated range test so that NaN is refused too.
  if (!(volume >= 0.0f && volume <= 1.0f)) return kHvslInvalidArgument;
  Guard guard(lock_);
  HvslTrackRequest* r = Lookup(handle);
  if (r == nullptr) return kHvslInvalidArgument;
  // A handle stays valid after its sound ends; the change is then ignored and the call still
  // returns 0.
  if (r->status & 0x1) {
    r->volumeValue = volume;
    r->volumeFade = fade_ms;
    r->flags |= HvslTrackRequest::kVolume;
  }
  return 0;
}

int32_t CHvslMultiStreamPlayer::GetStatus(uint32_t handle, HvslTrackStatus* out, float* level) {
  if (out == nullptr) return kHvslInvalidArgument;
  Guard guard(lock_);
  HvslTrackRequest* r = Lookup(handle);
  if (r == nullptr) {
    *out = HvslTrackStatus{};
    if (level != nullptr) *level = 0.0f;
    return kHvslInvalidArgument;
  }
  const uint32_t state = tracks_.GetTrackStatus(r->track, out, level);
  // Refreshing the request here lets the caller see the end of a sound without waiting for the
  // next UpdatePass.
  r->SetStatus(state);
  out->status = r->status;
  return 0;
}

// Without force, a track whose earlier command is still pending keeps its request for a later pass
// instead of making the device wait.
void CHvslMultiStreamPlayer::ApplyCommands() {
  Guard guard(lock_);
  tracks_.Update(list_.first, false);
}

int32_t CHvslMultiStreamPlayer::Update() {
  Guard guard(lock_);
  const int32_t result = tracks_.Flush(false);
  HvslTrackRequest* r = list_.first;
  while (r != nullptr) {
    // Saved first because Remove clears the node's links.
    HvslTrackRequest* following = r->next;
    r->SetStatus(tracks_.GetTrackStatus(r->track, nullptr, nullptr));
    // Only a request with neither a sound nor a command leaves the list, since ApplyCommands sees
    // listed requests only.
    if (!(r->status & 0x1) && r->flags == 0) {
      list_.Remove(r);
      r->inList = 0;
    }
    r = following;
  }
  return result;
}

size_t HvslGetMultiStreamPlayerWorkSize(const HvslMultiStreamDesc* desc) {
  if (desc == nullptr) return 0;
  return Align16(sizeof(CHvslMultiStreamPlayer)) + CHvslStreamTrackSet::WorkSize(*desc) +
         Align16(sizeof(HvslTrackRequest) * desc->trackCount);
}

// Builds the player at the start of the caller's memory and hands the rest to Initialize. *out is
// set only on success; on failure the player is destroyed again and the memory can be reused.
int32_t HvslCreateMultiStreamPlayer(CHvslMultiStreamPlayer** out, HvslSoundDevice* device,
                                    const HvslMultiStreamDesc* desc, void* memory, size_t size) {
  if (out == nullptr) return kHvslInvalidArgument;
  *out = nullptr;
  if (device == nullptr || desc == nullptr || memory == nullptr || size < HvslGetMultiStreamPlayerWorkSize(desc)) {
    return kHvslInvalidArgument;
  }
  // The parts inside are placed at multiples of 16 from the start, so they are aligned only if the
  // start is.
  if (reinterpret_cast<uintptr_t>(memory) % 16 != 0) return kHvslInvalidArgument;
  auto* player = new (memory) CHvslMultiStreamPlayer(device);
  const int32_t result =
      player->Initialize(*desc, static_cast<uint8_t*>(memory) + Align16(sizeof(CHvslMultiStreamPlayer)));
  if (result != 0) {
    player->Shutdown(false);
    player->~CHvslMultiStreamPlayer();
    return result;
  }
  *out = player;
  return 0;
}

// Runs the destructor but frees nothing: the memory belongs to the caller, who must keep it until
// this returns.
void HvslDestroyMultiStreamPlayer(CHvslMultiStreamPlayer* player) {
  if (player == nullptr) return;
  player->Shutdown(false);
  player->~CHvslMultiStreamPlayer();
}

}  // namespace hvsl
