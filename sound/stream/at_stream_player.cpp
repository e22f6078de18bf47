/*
 * Plays one music request at a time on a worker thread. Calls from the game's thread mostly leave
 * a request or a command bit under lock_. Run takes the request, ReadHeader classifies the stream,
 * and StartPlay commits the play unless a newer request or a close has come in. An ordinary stream
 * then plays on one stream borrowed from the engine, while a graph or a list is fed to the
 * engine's queue segment by segment. CommandPass paces each of these loops: it applies pending
 * commands, advances the fades, sends changed values and sleeps.
 */
#include "sound/stream/at_stream_player.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <span>

#include "foundation/hvgl/system.h"
#include "platform/clock.h"
#include "sound/stream/at_stream_engine.h"
#include "sound/stream/sound_device.h"
#include "sound/stream/sound_stream_set.h"

namespace hvsl {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

constexpr hvgl::AllocTag kSoundTag{kAllocCategorySound, 0, 0};
// Rounds up to the next multiple of 16, so 17 becomes 32 and 16 stays 16.
constexpr size_t RoundUp16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }
constexpr uint32_t kHeaderGranule = 2048;
// How long the end of a play waits for the engine's streams to go quiet.
constexpr int kIdleWaitSteps = 3000;

}  // namespace

// Puts three things in one 16-byte aligned block: the ring, this wrapper object and the library's
// work memory. Ring and wrapper sizes are rounded to 16, so each part starts aligned. One Free of
// the block therefore gives back everything. Returns null on any failure.
CSoundStreamPlayer* CreateSoundStreamPlayer(CSoundDevice* device) {
  if (device == nullptr || device->allocator() == nullptr) return nullptr;
  SoundStreamDefaults& defaults = device->stream_defaults();
  hvsl::HvslStreamVoiceSetup setup;
  setup.ringBytes = static_cast<uint32_t>(RoundUp16(defaults.ring_size));
  setup.blockCount = defaults.block_count;
  const size_t work = hvsl::HvslGetStreamPlayerWorkSize(&setup);
  const size_t wrapper = RoundUp16(sizeof(CSoundStreamPlayer));
  const size_t total = setup.ringBytes + wrapper + work;
  // The allocator takes the size as an int, so a total near INT_MAX is refused before the cast. A
  // work size of 0 also counts as failure.
  if (work == 0 || total > static_cast<size_t>(INT_MAX) - 64) return nullptr;
  void* block = device->allocator()->AllocAligned(static_cast<int>(total), 16, &kSoundTag);
  if (block == nullptr) return nullptr;
  defaults.ring_memory = block;
  setup.ring = static_cast<uint8_t*>(block);
  auto* object = new (static_cast<uint8_t*>(block) + setup.ringBytes) CSoundStreamPlayer(device, block);
  if (hvsl::HvslCreateStreamPlayer(&object->player_, device->library_device(), &setup,
                                   static_cast<uint8_t*>(block) + setup.ringBytes + wrapper, work) != 0 ||
      object->player_ == nullptr) {
    // The object was built by placement new inside the block, so its destructor is called by hand
    // and only the block is freed.
    object->~CSoundStreamPlayer();
    device->allocator()->Free(block);
    return nullptr;
  }
  hvgl::AddResourceRef(object);
  return object;
}

// The library player goes first because its ring and work memory lie in the block. Allocator and
// block pointer are copied to locals, since the members are gone once the destructor has run.
void CSoundStreamPlayer::Destroy() {
  if (player_ != nullptr) {
    player_->Stop(0, 0);
    hvsl::HvslDestroyStreamPlayer(player_);
  }
  player_ = nullptr;
  hvgl::IMemoryAllocator* allocator = device_->allocator();
  void* block = block_;
  this->~CSoundStreamPlayer();
  allocator->Free(block);
}

// Allocates the object with its header buffer behind it, then makes the engine and the thread. The
// caller gets one reference, and the player holds one on the device, whose allocator it needs
// until the very end.
CSoundATStreamPlayer* CreateATStreamPlayer(CSoundDevice* device, uint32_t header_bytes, int streams,
                                           uint32_t first_ring, uint32_t ring, int priority) {
  if (device == nullptr || device->allocator() == nullptr || hvgl::g_hvgl_system == nullptr) return nullptr;
  // The limit of 16 MB on the header keeps the rounding below from wrapping and the block size
  // within an int.
  if (streams < 2 || streams > 4 || header_bytes > (1u << 24)) return nullptr;
  // Rounds up to whole granules of 2048: 5000 bytes give 6144, and 0 gives no buffer at all.
  const uint32_t buffer = (header_bytes + kHeaderGranule - 1) / kHeaderGranule * kHeaderGranule;
  const size_t object = RoundUp16(sizeof(CSoundATStreamPlayer));
  hvgl::IMemoryAllocator* allocator = device->allocator();
  void* block = allocator->AllocAlignedZeroed(static_cast<int>(object + buffer), 16, &kSoundTag);
  if (block == nullptr) return nullptr;
  auto* player =
      new (block) CSoundATStreamPlayer(device, buffer != 0 ? static_cast<uint8_t*>(block) + object : nullptr, buffer);
  ATStreamEngineSettings settings;
  settings.device = device;
  settings.streams = streams;
  settings.look_ahead = adaptive::kDefaultLookAheadMs;
  settings.first_ring = first_ring;
  settings.ring = ring;
  settings.priority = priority;
  player->engine_ = CreateATStreamEngine(allocator, settings);
  if (player->engine_ != nullptr) {
    player->thread_ = hvgl::g_hvgl_system->CreateThread(&CSoundATStreamPlayer::ThreadEntry, player, 65536, priority, 0,
                                                        "ATStreamPlayer");
  }
  // Thread creation is skipped when the engine could not be made, so this one test covers both
  // failures.
  if (player->thread_ == nullptr) {
    hvgl::ReleaseResource(player->engine_);
    player->~CSoundATStreamPlayer();
    allocator->Free(block);
    return nullptr;
  }
  player->slot_count_ = streams;
  player->pitch_.Set(0.0f);
  player->sent_pitch_ = 0.0f;
  hvgl::AddResourceRef(device);
  hvgl::AddResourceRef(player);
  // Set last, when the slot count, the pitch and the references are all in place.
  player->thread_->start_event().Set();
  return player;
}

// Teardown order matters. Closing the state under the lock makes the running play and Run leave,
// and the lock must be free again before the wait because the thread needs it to get out. Engine
// and request are released only after the thread has ended, since it uses both.
void CSoundATStreamPlayer::Destroy() {
  {
    Guard guard(lock_);
    state_ = kClosed;
  }
  if (thread_ != nullptr) {
    thread_->start_event().Set();
    thread_->WaitForExit();
    hvgl::ReleaseResource(thread_);
    thread_ = nullptr;
  }
  hvgl::ReleaseResource(engine_);
  engine_ = nullptr;
  hvgl::ReleaseResource(request_.set);
  request_.set = nullptr;
  // The device is kept in a local and released last: its allocator frees this object, whose
  // members no longer exist by then.
  CSoundDevice* device = device_;
  hvgl::IMemoryAllocator* allocator = device->allocator();
  this->~CSoundATStreamPlayer();
  allocator->Free(this);
  hvgl::ReleaseResource(device);
}

// ---- Requests (the game's thread) ----

bool CSoundATStreamPlayer::Play(CSoundStreamset* set, uint32_t track, const hvsl::HvslStreamPlayParams& params,
                                int section) {
  // Only one request is held, so a newer one replaces one the thread has not taken yet. A play
  // already running sees the command bit, ends, and Run picks the request up.
  if (set == nullptr) return false;
  Guard guard(lock_);
  // The new reference is taken before the old one is dropped, so asking for the same set twice
  // cannot release it in between.
  hvgl::AddResourceRef(set);
  hvgl::ReleaseResource(request_.set);
  request_ = Request{set, track, params, section};
  // Stop and loop commands given earlier were meant for the previous play and are dropped. A loop
  // count set before Play is therefore lost, whereas volume and pitch carry over below.
  command_ &= ~(kCommandStop | kCommandLoop | kCommandUnused);
  command_ |= kCommandPlay;
  // A volume set without a fade is folded into the request, unless the request brings its own (bit
  // 0x100). SetVolume(0.5, 0) followed by a Play without that bit starts at 0.5. A volume with a
  // fade stays pending and fades once the play runs.
  if ((command_ & kCommandVolume) && volume_fade_ == 0) {
    command_ &= ~kCommandVolume;
    if (!(request_.params.flags & 0x100)) {
      request_.params.volume = volume_target_;
      request_.params.flags |= 0x100;
    }
  }
  if ((command_ & kCommandPitch) && pitch_fade_ == 0) {
    command_ &= ~kCommandPitch;
    if (!(request_.params.flags & 0x200)) {
      request_.params.pitch = pitch_target_;
      request_.params.flags |= 0x200;
    }
  }
  // Only an idle thread needs waking. During a play the bit is polled, and PlayRequest sets the
  // event again at its end.
  if (state_ == kIdle && thread_ != nullptr) thread_->start_event().Set();
  return true;
}

bool CSoundATStreamPlayer::Stop(uint32_t fade_ms) {
  if (fade_ms > kMaxFadeMs) return false;
  Guard guard(lock_);
  // A request not yet taken is cancelled with its reference, so it never starts. The stop command
  // is still recorded for whatever is playing; if nothing is, it stays until the next Play clears
  // it.
  if (command_ & kCommandPlay) {
    hvgl::ReleaseResource(request_.set);
    request_.set = nullptr;
    command_ &= ~kCommandPlay;
  }
  command_ |= kCommandStop;
  stop_fade_ = fade_ms;
  return true;
}

bool CSoundATStreamPlayer::SetVolume(float volume, uint32_t fade_ms) {
  // Written as a negated range test so that a NaN is refused too.
  if (fade_ms > kMaxFadeMs || !(volume >= 0.0f && volume <= 1.0f)) return false;
  Guard guard(lock_);
  if (state_ == kClosed) return false;
  // StartPlay lets a flagged volume in the request override the pending command, so the request is
  // updated as well. A request made with 0.8 and then set to 0.3 starts at 0.3.
  if (fade_ms == 0 && (command_ & kCommandPlay)) request_.params.volume = volume;
  command_ |= kCommandVolume;
  volume_target_ = volume;
  volume_fade_ = fade_ms;
  return true;
}

bool CSoundATStreamPlayer::SetPitch(float pitch, uint32_t fade_ms) {
  // Pitch is in octaves, so -2 to 1 means a quarter of normal speed up to double speed.
  if (fade_ms > kMaxFadeMs || !(pitch >= -2.0f && pitch <= 1.0f)) return false;
  Guard guard(lock_);
  if (state_ == kClosed) return false;
  if (fade_ms == 0 && (command_ & kCommandPlay)) request_.params.pitch = pitch;
  command_ |= kCommandPitch;
  pitch_target_ = pitch;
  pitch_fade_ = fade_ms;
  return true;
}

bool CSoundATStreamPlayer::SetPlayerVolume(float volume, uint32_t fade_ms) {
  // Goes straight to the engine and is not part of the fades kept here.
  if (fade_ms > kMaxFadeMs) return false;
  {
    Guard guard(lock_);
    if (state_ == kClosed) return false;
  }
  return engine_->SetPlayerVolume(volume, fade_ms);
}

bool CSoundATStreamPlayer::SetLoopCount(int32_t count) {
  Guard guard(lock_);
  if (state_ == kClosed) return false;
  // A waiting request takes the count in its own parameters. Otherwise the command waits for
  // StartPlay, CommandPass or PlayList, depending on how far the play has got.
  if (command_ & kCommandPlay) {
    request_.params.loops = count;
  } else {
    command_ |= kCommandLoop;
    loop_count_ = count;
  }
  return true;
}

uint32_t CSoundATStreamPlayer::GetStatus() {
  Guard guard(lock_);
  if (state_ == kClosed) return 0;
  // A request not yet taken already reports 3, so a caller polling right after Play does not
  // mistake the gap before the start for the end.
  if ((command_ & kCommandPlay) || state_ == kPreparing) return 3;
  if (state_ == kPlaying || state_ == kStopping) {
    if (mode_ == adaptive::kModeOrdinary) {
      return borrowed_ != nullptr ? borrowed_->GetState() : 0;
    }
    // Graph and list plays report 1 for their whole length, a stop in progress included.
    return 1;
  }
  return 0;
}

bool CSoundATStreamPlayer::SetSection(int section) {
  Guard guard(lock_);
  if (state_ == kClosed) return false;
  requested_section_ = section;
  // Run copies the request's section over requested_section_ when it takes the request, so a
  // section set before that has to go into both.
  if (command_ & kCommandPlay) request_.section = section;
  return true;
}

int CSoundATStreamPlayer::section() {
  Guard guard(lock_);
  return requested_section_;
}

// Holds until the next graph or list play, which sets the look-ahead from its own header.
bool CSoundATStreamPlayer::SetLookAhead(uint32_t ms) { return engine_->SetLookAhead(ms); }

int CSoundATStreamPlayer::state() {
  Guard guard(lock_);
  return state_;
}

int CSoundATStreamPlayer::mode() {
  Guard guard(lock_);
  return mode_;
}

adaptive::ExitChoice CSoundATStreamPlayer::last_exit() {
  Guard guard(lock_);
  return last_exit_;
}

// ---- Fades ----

void CSoundATStreamPlayer::Fade::Start(uint32_t ms, float target) {
  // A fade starts from the current value, so a new target in the middle of a fade causes no jump.
  if (ms == 0) {
    Set(target);
    return;
  }
  active = true;
  pending = true;
  duration = ms;
  from = current;
  to = target;
}

// A fade stays pending until may_start is true and counts its time from that tick. Fading from 1
// to 0 over 200 ms gives 0.75 after 50 ms.
void CSoundATStreamPlayer::Fade::Tick(uint32_t now, bool may_start) {
  if (!active) return;
  if (pending) {
    if (!may_start) return;
    pending = false;
    start_tick = now;
  }
  // Unsigned subtraction stays right when the tick counter wraps: a start at 0xFFFFFFF0 and a now
  // of 0x10 give 32.
  const uint32_t elapsed = now - start_tick;
  if (elapsed >= duration) {
    current = to;
    active = false;
    return;
  }
  current = from + (to - from) * static_cast<float>(elapsed) / static_cast<float>(duration);
}

// ---- The thread ----

int CSoundATStreamPlayer::ThreadEntry(hvgl::CDX9SimpleThread*, void* self) {
  static_cast<CSoundATStreamPlayer*>(self)->Run();
  return 0;
}

void CSoundATStreamPlayer::Run() {
  for (;;) {
    Request request;
    {
      Guard guard(lock_);
      if (state_ == kClosed) return;
      if (command_ & kCommandPlay) {
        // The request's reference moves to the local copy. Clearing the member keeps Play, Stop
        // and Destroy from releasing it while the play uses it; Run drops it after PlayRequest.
        request = request_;
        request_.set = nullptr;
        command_ &= ~kCommandPlay;
        state_ = kPreparing;
        requested_section_ = request.section;
      } else {
        state_ = kIdle;
      }
    }
    // Play refuses a null set, so null here means there was no request. A wake without one just
    // goes round and waits again.
    if (request.set == nullptr) {
      thread_->start_event().Wait();
      continue;
    }
    PlayRequest(&request);
    hvgl::ReleaseResource(request.set);
  }
}

void CSoundATStreamPlayer::Fail() {
  Guard guard(lock_);
  // Only a preparing player becomes idle; a closed one must stay closed or Run would not end.
  if (state_ == kPreparing) state_ = kIdle;
  mode_ = adaptive::kModeNone;
}

// Reads a short probe first, enough to classify the stream, and the rest of the header only when
// it is longer than the probe. False means a failed read, an unknown kind, or a play no longer
// wanted.
bool CSoundATStreamPlayer::ReadHeader(const Request& request, uint32_t stream_start, int* mode, uint32_t* header_size) {
  CSoundStreamFile* file = request.set->file();
  uint8_t probe[adaptive::kProbeBytes];
  if (file->Read(probe, sizeof probe, stream_start) != 0) return false;
  *header_size = 0;
  *mode = adaptive::ClassifyHeader(probe, header_bytes_, header_size);
  if (*mode == adaptive::kModeNone) return false;
  if (*mode == adaptive::kModeOrdinary) return true;
  std::memcpy(header_, probe, std::min<uint32_t>(*header_size, adaptive::kProbeBytes));
  if (*header_size <= adaptive::kProbeBytes) return true;
  {
    Guard guard(lock_);
    // Checked between the two reads so that a closed or replaced play does not wait for the longer
    // one.
    if (state_ != kPreparing || (command_ & kCommandPlay)) return false;
  }
  return file->Read(header_ + adaptive::kProbeBytes, *header_size - adaptive::kProbeBytes,
                    uint64_t{stream_start} + adaptive::kProbeBytes) == 0;
}

void CSoundATStreamPlayer::PlayRequest(Request* request) {
  const uint32_t stream_start = request->set->TrackOffset(request->track);
  int mode = adaptive::kModeNone;
  uint32_t header_size = 0;
  adaptive::Graph graph;
  adaptive::List list;
  bool ok = ReadHeader(*request, stream_start, &mode, &header_size);
  if (ok && mode != adaptive::kModeOrdinary) {
    const uint64_t file_size = request->set->file()->GetSize();
    // A start at or past the end of the file gives 0 bytes instead of wrapping to a huge size.
    const uint64_t stream_bytes = file_size > stream_start ? file_size - stream_start : 0;
    const std::span<const uint8_t> header(header_, header_size);
    ok = mode == adaptive::kModeGraph ? adaptive::ParseGraph(header, stream_bytes, &graph)
                                      : adaptive::ParseList(header, stream_bytes, &list);
  }
  if (!ok) {
    Fail();
    return;
  }
  hvsl::CHvslStreamPlayer* stream = nullptr;
  // When this fails because of a newer request, the state stays preparing and Run takes that
  // request next.
  if (!StartPlay(request, mode, stream_start, &stream)) return;
  // order_ holds slot indices in playing order and slots_ describes the queued segments. Only this
  // thread uses them, so they need no lock.
  order_count_ = 0;
  slots_.fill(TrackSlot{});
  switch (mode) {
    case adaptive::kModeOrdinary:
      PlayOrdinary(stream);
      engine_->ReturnStream();
      break;
    case adaptive::kModeGraph:
      PlayGraph(*request, stream_start, graph);
      WaitForEngineIdle();
      break;
    default:
      PlayList(*request, stream_start, list);
      WaitForEngineIdle();
      break;
  }
  Guard guard(lock_);
  // A state of closed is left alone, so that Run sees it and returns.
  if (state_ == kPlaying || state_ == kStopping) state_ = kIdle;
  mode_ = adaptive::kModeNone;
  borrowed_ = nullptr;
  // A request that came in meanwhile starts at once.
  if ((command_ & kCommandPlay) && thread_ != nullptr) thread_->start_event().Set();
}

bool CSoundATStreamPlayer::StartPlay(Request* request, int mode, uint32_t stream_start,
                                     hvsl::CHvslStreamPlayer** stream) {
  std::unique_lock<platform::RecursiveLock> hold(lock_);
  // Last check before the play counts as started; from here on the playing loops watch for a new
  // request.
  if (state_ != kPreparing || (command_ & kCommandPlay)) return false;
  hvsl::HvslStreamPlayParams& params = request->params;
  // Changes without a fade take effect before the first sound; those with a fade stay pending for
  // CommandPass. Values flagged in the request are applied afterwards and win.
  if ((command_ & kCommandVolume) && volume_fade_ == 0) {
    volume_.Set(volume_target_);
    command_ &= ~kCommandVolume;
  }
  if ((command_ & kCommandPitch) && pitch_fade_ == 0) {
    pitch_.Set(pitch_target_);
    command_ &= ~kCommandPitch;
  }
  if (command_ & kCommandLoop) {
    params.loops = loop_count_;
    command_ &= ~kCommandLoop;
  }
  if (params.flags & 0x100) volume_.Set(params.volume);
  if (params.flags & 0x200) pitch_.Set(params.pitch);
  // The fade-in only becomes pending here. CommandPass lets its clock run once the engine reports
  // sound, so time spent filling buffers does not eat into it.
  if (params.fadeIn == 0) {
    master_.Set(1.0f);
  } else {
    master_.Set(0.0f);
    master_.Start(params.fadeIn, 1.0f);
  }
  // Values outside the 0 to 1 range make the first CommandPass send the volumes whatever they are.
  sent_main_ = sent_volume_ = -1.0f;
  sent_pitch_ = pitch_.current;
  if (mode == adaptive::kModeOrdinary) {
    // The engine lends a stream only while its queue is empty, so the tail of an earlier play may
    // have to finish first.
    hvsl::CHvslStreamPlayer* taken = engine_->TakeStream();
    while (taken == nullptr) {
      // The lock is released while waiting so that the game's thread can still post a request, a
      // stop or a close, each of which ends the wait.
      hold.unlock();
      engine_->UpdateDevice();
      platform::Clock::SleepMs(10);
      hold.lock();
      if ((command_ & (kCommandPlay | kCommandStop)) || state_ != kPreparing) {
        if (state_ == kPreparing) state_ = kIdle;
        mode_ = adaptive::kModeNone;
        return false;
      }
      taken = engine_->TakeStream();
    }
    hvsl::HvslStreamPlayParams p = params;
    // Values the request does not bring come from the current state, and both flag bits are then
    // set, so the stream starts at the right volume and pitch from its first sample.
    if (!(p.flags & 0x100)) p.volume = volume_.current;
    if (!(p.flags & 0x200)) p.pitch = pitch_.current;
    p.flags |= 0x300;
    if (taken->Play(request->set->file(), stream_start, p) != 0) {
      engine_->ReturnStream();
      state_ = kIdle;
      mode_ = adaptive::kModeNone;
      return false;
    }
    borrowed_ = taken;
    *stream = taken;
  }
  state_ = kPlaying;
  mode_ = mode;
  return true;
}

// Runs until the low two bits of the stream's state are 0. After a stop it keeps polling, so the
// stream goes back to the engine only when it has finished.
void CSoundATStreamPlayer::PlayOrdinary(hvsl::CHvslStreamPlayer* stream) {
  bool stopped = false;
  for (;;) {
    {
      Guard guard(lock_);
      // A new request or a close cuts the stream without a fade; the flag makes sure this is done
      // once.
      if (!stopped && ((command_ & kCommandPlay) || (state_ != kPlaying && state_ != kStopping))) {
        stream->Stop(0, 1);
        stopped = true;
      }
    }
    engine_->UpdateDevice();
    if ((stream->GetState() & 0x3) == 0) break;
    CommandPass(stream);
  }
}

// Gives the section now asked for, or stops the engine and returns false when the play must end. A
// new request is left in command_ for Run to take.
bool CSoundATStreamPlayer::CheckPlaying(int* section) {
  std::unique_lock<platform::RecursiveLock> hold(lock_);
  if (state_ == kStopping || state_ == kClosed) {
    hold.unlock();
    engine_->StopAll();
    return false;
  }
  if (state_ == kPlaying && (command_ & kCommandPlay)) {
    master_.Set(0.0f);
    state_ = kStopping;
    hold.unlock();
    engine_->StopAll();
    return false;
  }
  *section = requested_section_;
  return true;
}

// Frees the slots whose segments the engine no longer holds and closes the gaps in order_ in
// place: with order 2, 0, 1 and slot 2 finished, 0, 1 remains.
void CSoundATStreamPlayer::DropLostSlots() {
  int kept = 0;
  for (int i = 0; i < order_count_; ++i) {
    TrackSlot& slot = slots_[order_[i]];
    if (engine_->HasSegment(slot.key)) {
      order_[kept++] = order_[i];
    } else {
      slot = TrackSlot{};
    }
  }
  order_count_ = kept;
}

int CSoundATStreamPlayer::FreeSlot() const {
  for (int i = 0; i < slot_count_; ++i) {
    // Key 0 marks a free slot, which works because the engine returns 0 only for a failure.
    if (slots_[i].key == 0) return i;
  }
  return -1;
}

void CSoundATStreamPlayer::PlayGraph(const Request& request, uint32_t stream_start, const adaptive::Graph& graph) {
  // Keeps the engine's queue filled along a route through the graph. Each pass first redirects
  // queued segments if the section asked for has changed, then adds at most one at the end. When
  // the route has no next entry the loop goes on until the engine is idle, so the last segments
  // play out.
  engine_->SetLookAhead(graph.look_ahead);
  const hvgl::FileHandle file = request.set->file()->handle();
  // The mask includes the volume and pitch bits 0x100 and 0x200, which StartPlay has already used
  // up.
  const uint32_t play_flags = request.params.flags & ~0x310u;
  bool route_continues = true;
  bool route_started = false;
  int route_end = -1;
  while (route_continues || !engine_->IsIdle()) {
    int r = 0;
    if (!CheckPlaying(&r)) return;
    DropLostSlots();
    // Re-plan: a queued segment that does not lead towards the section
    // asked for moves onto the entry that does, while it has no stream.
    for (int i = 0; i < order_count_; ++i) {
      TrackSlot& slot = slots_[order_[i]];
      if (graph.entries[slot.target].section == r) continue;
      // The walk starts again from the entry this segment was reached from; a negative source
      // marks the first segment, which has none.
      const int w =
          slot.source < 0 ? adaptive::FirstSoundEntry(graph, r) : adaptive::WalkToSound(graph, slot.source, r);
      if (w < 0 || w == slot.target) continue;
      const adaptive::Region& region = graph.regions[graph.entries[w].region];
      // The engine refuses once the segment has a stream or its predecessor is near its end. That
      // segment then plays as planned and the next one is tried.
      if (!engine_->ReplaceSegment(slot.key, file, uint64_t{stream_start} + region.offset, region.size, region.lead,
                                   region.length, play_flags, static_cast<uint32_t>(order_[i] + 1))) {
        continue;
      }
      slot.target = w;
      slot.region = graph.entries[w].region;
      // A successful replacement also dropped the later segments in the engine, so their slots are
      // cleared to match. Replacing the second of four leaves an order of two.
      for (int j = i + 1; j < order_count_; ++j) slots_[order_[j]] = TrackSlot{};
      order_count_ = i + 1;
      route_end = w;
      // The old route may already have ended, but the new entry can lead on.
      route_continues = true;
      break;
    }
    // Extend: at most one segment a pass.
    const int free_slot = FreeSlot();
    if (route_continues && free_slot >= 0 && engine_->HasFreeNode()) {
      const int w = route_started ? adaptive::WalkToSound(graph, route_end, r) : adaptive::FirstSoundEntry(graph, r);
      if (w < 0) {
        route_continues = false;
      } else {
        const adaptive::Region& region = graph.regions[graph.entries[w].region];
        const uint32_t key =
            engine_->QueueSegment(file, uint64_t{stream_start} + region.offset, region.size, region.lead, region.length,
                                  play_flags, static_cast<uint32_t>(free_slot + 1));
        if (key != 0) {
          // The source entry is kept so that a later re-plan can walk again from the same place.
          slots_[free_slot] = {key, 1, route_started ? route_end : -1, w, graph.entries[w].region};
          order_[order_count_++] = free_slot;
          route_end = w;
          route_started = true;
        } else if (engine_->IsIdle()) {
          route_continues = false;  // the region does not open: nothing can play
        }
      }
    }
    CommandPass(nullptr);
  }
}

void CSoundATStreamPlayer::PlayList(const Request& request, uint32_t stream_start, const adaptive::List& list) {
  // Plays one section until another is asked for, then queues the new one with a timed transition
  // from the current. A section that is not in the list changes nothing: the current one plays on,
  // or nothing is queued yet.
  engine_->SetLookAhead(list.look_ahead);
  const hvgl::FileHandle file = request.set->file()->handle();
  const uint32_t play_flags = request.params.flags & ~0x310u;
  bool queued_before = false;
  for (;;) {
    int r = 0;
    if (!CheckPlaying(&r)) return;
    DropLostSlots();
    if (order_count_ == 0 && queued_before) return;  // the music has ended
    // The newest queued section counts as current, even while the one before it still sounds.
    const int current = order_count_ > 0 ? slots_[order_[order_count_ - 1]].source : -1;
    const uint32_t current_key = order_count_ > 0 ? slots_[order_[order_count_ - 1]].key : 0;
    const int target = list.IndexOf(r);
    const int free_slot = FreeSlot();
    if (free_slot >= 0 && target >= 0 && target != current) {
      const adaptive::Section& to = list.sections[target];
      adaptive::ExitChoice choice;
      int64_t point = -1;
      if (current < 0) {
        // The first section has no predecessor to leave, so point stays -1 and only the lead is
        // passed, as a negative start: a lead of 500 gives -500. The mask keeps the cast from
        // going negative.
        choice.point = 0;
        choice.start = -static_cast<int32_t>(to.lead & 0x7FFFFFFF);
      } else {
        const int64_t position = engine_->GetSegmentPosition(current_key);
        choice = adaptive::ChooseExitPoint(list, current, target, position, engine_->look_ahead());
        // A point exit hands over the occurrence chosen, so a window that
        // reaches past the loop's end still joins where it was chosen.
        point = (choice.bits & 0x1) ? choice.transition_point : choice.time;
      }
      // With no usable exit, or when the engine returns no key, nothing is recorded and the next
      // pass tries again.
      if (choice.point >= 0) {
        const uint32_t key = engine_->QueueTransition(
            choice.start, choice.bits, file, uint64_t{stream_start} + to.offset, to.size, to.rate, to.loop_start,
            to.loop_length, choice.fade_in, choice.fade, point, play_flags, static_cast<uint32_t>(target));
        if (key != 0) {
          slots_[free_slot] = {key, 2, target, target, -1};
          order_[order_count_++] = free_slot;
          queued_before = true;
          if (current >= 0) {
            // The lock is for last_exit(), which other threads may call.
            Guard guard(lock_);
            last_exit_ = choice;
          }
        }
      }
    }
    {
      Guard guard(lock_);
      // Waits until a single section is left, so the command does not hit a transition halfway.
      // Looping is just on or off here: 0 and 1 turn it off, while 3 or -1 turn it on.
      if ((command_ & kCommandLoop) && order_count_ == 1) {
        command_ &= ~kCommandLoop;
        const bool looping = loop_count_ != 0 && loop_count_ != 1;
        engine_->SetSegmentLooping(slots_[order_[0]].key, looping);
      }
    }
    CommandPass(nullptr);
  }
}

// A stop never turns a player that Destroy has closed back into a running
// one: its thread would then wait for a start that never comes, and Destroy
// for the thread.
void CSoundATStreamPlayer::CommandPass(hvsl::CHvslStreamPlayer* stream) {
  // Set under the lock but acted on after it is released, like the other engine calls further
  // down.
  bool stop_all = false;
  {
    Guard guard(lock_);
    if (command_ & kCommandStop) {
      command_ &= ~kCommandStop;
      if (stream != nullptr) {
        // An ordinary stream runs its own stop fade. The other modes fade master_ and stay in the
        // playing state until it reaches zero.
        stream->Stop(stop_fade_, 1);
        if (state_ != kClosed) state_ = kStopping;
      } else if (stop_fade_ > 0) {
        master_.Start(stop_fade_, 0.0f);
      } else {
        master_.Set(0.0f);
        stop_all = true;
        if (state_ != kClosed) state_ = kStopping;
      }
    }
    if (command_ & kCommandVolume) {
      command_ &= ~kCommandVolume;
      volume_.Start(volume_fade_, volume_target_);
    }
    if (command_ & kCommandPitch) {
      command_ &= ~kCommandPitch;
      pitch_.Start(pitch_fade_, pitch_target_);
    }
    // An ordinary stream takes the count at once and a graph discards it. In list mode the bit is
    // left for PlayList.
    if ((command_ & kCommandLoop) && stream != nullptr) {
      command_ &= ~kCommandLoop;
      stream->SetLoopCount(loop_count_);
    } else if ((command_ & kCommandLoop) && mode_ == adaptive::kModeGraph) {
      command_ &= ~kCommandLoop;
    }
  }
  if (stop_all) engine_->StopAll();
  const uint32_t now = platform::Clock::NowMs();
  const uint32_t started = stream != nullptr ? stream->GetState() : engine_->GetStartedState();
  const bool sounding = (started & 0x3) == 0x1;
  bool fading;
  float main, volume, pitch;
  {
    Guard guard(lock_);
    const bool master_was_active = master_.active;
    master_.Tick(now, sounding);
    volume_.Tick(now, true);
    pitch_.Tick(now, true);
    // True only on the pass in which a fade-out ends, as a fade-in finishes at 1. This completes
    // the stop begun with a fade.
    if (master_was_active && !master_.active && master_.current <= 0.0f && stream == nullptr) {
      stop_all = true;
      if (state_ != kClosed) state_ = kStopping;
    }
    fading = master_.active || volume_.active || pitch_.active;
    // master_ is left out for an ordinary stream, which got its fade-in through its play
    // parameters. Otherwise the two multiply: a master of 0.5 and a volume of 0.8 send 0.4.
    main = stream != nullptr ? volume_.current : master_.current * volume_.current;
    volume = volume_.current;
    pitch = pitch_.current;
  }
  if (stop_all) engine_->StopAll();
  if (main != sent_main_ || volume != sent_volume_) {
    engine_->SetVolume(main, volume);
    sent_main_ = main;
    sent_volume_ = volume;
  }
  if (pitch != sent_pitch_) {
    engine_->SetPitch(pitch);
    sent_pitch_ = pitch;
  }
  engine_->UpdateDevice();
  // Short steps keep a fade smooth; otherwise a command may wait about 50 ms to be noticed.
  platform::Clock::SleepMs(fading ? 10 : 50);
}

void CSoundATStreamPlayer::WaitForEngineIdle() {
  // Gives up after 3000 steps of 10 ms, roughly 30 seconds, so a stream that never goes quiet
  // cannot hold the thread for good.
  for (int i = 0; i < kIdleWaitSteps && !engine_->IsIdle(); ++i) {
    engine_->UpdateDevice();
    platform::Clock::SleepMs(10);
  }
}

}  // namespace hvsl
