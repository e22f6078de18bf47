/*
 * Plays a queue of stream-file segments one after another on a small set of stream players, with
 * leads and fades where they meet. Callers queue, replace and stop segments under lock_; a worker
 * thread runs Pass, which gives a due segment a stream, resumes it as its predecessor nears its
 * end, and frees what is over. A node moves between free_nodes_, queue_ and stopping_, and a
 * stream between free_streams_, a node and borrowed_. Shutdown joins the worker before it releases
 * the streams.
 */
#include "sound/stream/at_stream_engine.h"

#include <cmath>
#include <mutex>
#include <new>

#include "foundation/hvgl/system.h"
#include "platform/clock.h"
#include "sound/stream/at_stream_player.h"
#include "sound/stream/sound_device.h"

namespace hvsl {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

constexpr hvgl::AllocTag kSoundTag{kAllocCategorySound, 0, 0};
constexpr uint32_t kPassMs = 3;
// Pass scales this by the pitch: an octave up it counts as 26 ms of music, which is still 13 ms on
// the clock.
constexpr int64_t kEarlyResumeMs = 13;
// A stream is busy while it plays, waits to play or sits paused.
constexpr uint32_t kBusyBits = 0x1 | 0x2 | 0x8;
// Stream files of the segments: read-only regions at the streams' priority.
constexpr uint32_t kRegionMode = 1;
constexpr int kRegionPriority = 4;

// Reads the low two bits, so callers shift their curve field down first: bits 0x3211 give 3 when
// shifted by 8 and 4 when shifted by 12.
int32_t CurveOfFlags(uint32_t bits) {
  switch (bits & 0x3) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

int CSoundATStreamEngine::IndexList::PopFront() {
  if (count == 0) return -1;
  const int first = items[0];
  for (int i = 1; i < count; ++i) items[i - 1] = items[i];
  --count;
  return first;
}

void CSoundATStreamEngine::IndexList::Remove(int v) {
  const int at = IndexOf(v);
  if (at < 0) return;
  for (int i = at + 1; i < count; ++i) items[i - 1] = items[i];
  --count;
}

int CSoundATStreamEngine::IndexList::IndexOf(int v) const {
  for (int i = 0; i < count; ++i) {
    if (items[i] == v) return i;
  }
  return -1;
}

CSoundATStreamEngine::CSoundATStreamEngine(CSoundDevice* device, hvgl::IMemoryAllocator* allocator)
    : device_(device), allocator_(allocator), nodes_{Node(&lock_), Node(&lock_), Node(&lock_), Node(&lock_)} {}

CSoundATStreamEngine* CreateATStreamEngine(hvgl::IMemoryAllocator* allocator, const ATStreamEngineSettings& s) {
  if (s.streams < 2 || s.streams > CSoundATStreamEngine::kMaxStreams || s.device == nullptr) return nullptr;
  if (allocator == nullptr) allocator = s.device->allocator();
  if (allocator == nullptr || hvgl::g_hvgl_system == nullptr) return nullptr;
  void* block = allocator->AllocAlignedZeroed(static_cast<int>(sizeof(CSoundATStreamEngine)), 16, &kSoundTag);
  if (block == nullptr) return nullptr;
  auto* engine = new (block) CSoundATStreamEngine(s.device, allocator);
  if (!engine->Start(s)) {
    engine->Shutdown();
    engine->~CSoundATStreamEngine();
    allocator->Free(block);
    return nullptr;
  }
  hvgl::AddResourceRef(s.device);
  hvgl::AddResourceRef(engine);
  return engine;
}

bool CSoundATStreamEngine::Start(const ATStreamEngineSettings& s) {
  SoundStreamDefaults& defaults = device_->stream_defaults();
  const uint32_t saved_ring = defaults.ring_size;
  look_ahead_ = s.look_ahead < 100 ? 100 : s.look_ahead;
  for (int i = 0; i < s.streams; ++i) {
    // The ring size reaches a new player through the device's shared defaults, so they are changed
    // for each stream and put back on both ways out.
    defaults.ring_size = i == 0 ? s.first_ring : s.ring;
    streams_[i] = CreateSoundStreamPlayer(device_);
    if (streams_[i] == nullptr) {
      defaults.ring_size = saved_ring;
      return false;
    }
    free_streams_.PushBack(i);
    streams_[i]->player()->SetSoundVolume(volume_, 0);
    streams_[i]->player()->SetPitch(pitch_, 0);
  }
  defaults.ring_size = saved_ring;
  stream_count_ = s.streams;
  for (int n = 0; n < s.streams; ++n) free_nodes_.PushBack(n);
  first_ring_ = s.first_ring;
  ring_ = s.ring;
  // Must be set before the thread exists, or Run could find it false and leave at once.
  running_ = true;
  thread_ = hvgl::g_hvgl_system->CreateThread(&CSoundATStreamEngine::ThreadEntry, this, 65536, s.priority, 0,
                                              "ATStreamEngine");
  if (thread_ == nullptr) {
    running_ = false;
    return false;
  }
  thread_->start_event().Set();
  return true;
}

void CSoundATStreamEngine::Destroy() {
  Shutdown();
  CSoundDevice* device = device_;
  hvgl::IMemoryAllocator* allocator = allocator_;
  this->~CSoundATStreamEngine();
  allocator->Free(this);
  hvgl::ReleaseResource(device);
}

void CSoundATStreamEngine::Shutdown() {
  {
    Guard guard(lock_);
    running_ = false;
    wake_.Set();
  }
  if (thread_ != nullptr) {
    // Joined without the lock held: the worker needs it to finish its pass and to drain. A caller
    // that already holds it would wait for ever.
    thread_->WaitForExit();
    hvgl::ReleaseResource(thread_);
    thread_ = nullptr;
  }
  Guard guard(lock_);
  for (Node& node : nodes_) {
    node.file.Close();
    node.key = 0;
    node.stream = -1;
  }
  for (CSoundStreamPlayer*& stream : streams_) {
    hvgl::ReleaseResource(stream);
    stream = nullptr;
  }
  queue_.count = stopping_.count = free_nodes_.count = free_streams_.count = 0;
  borrowed_ = -1;
}

int CSoundATStreamEngine::ThreadEntry(hvgl::CDX9SimpleThread*, void* self) {
  static_cast<CSoundATStreamEngine*>(self)->Run();
  return 0;
}

void CSoundATStreamEngine::Run() {
  lock_.Enter();
  while (running_) {
    Pass();
    ++passes_;
    const bool idle = !HasWork();
    lock_.Leave();
    // A pass over an empty queue has nothing to do: the worker sleeps until
    // a segment is queued or the engine shuts down (wake_ is set after the
    // change, so one that came after this look is not missed).
    if (idle) {
      wake_.Wait();
    } else {
      platform::Clock::SleepMs(kPassMs);
    }
    lock_.Enter();
  }
  Drain();
  lock_.Leave();
}

// Every segment left stops at once and gives its stream back.
void CSoundATStreamEngine::Drain() {
  for (IndexList* list : {&queue_, &stopping_}) {
    while (list->count > 0) {
      const int n = list->PopFront();
      Node& node = nodes_[n];
      if (node.stream >= 0) {
        hvsl::CHvslStreamPlayer* player = Player(node.stream);
        player->Stop(0, 1);
        const uint32_t bit = SlotBit(node.stream);
        UpdateSlots(bit);
        // No pass runs any more, so the loop updates the slot itself. It waits at most 100 times
        // 10 ms, about a second for each segment, and then the node is freed whatever the state.
        for (int i = 0; i < 100 && (player->GetState() & ~0x8000u) != 0; ++i) {
          platform::Clock::SleepMs(10);
          UpdateSlots(bit);
        }
      }
      FreeNode(n);
    }
  }
}

hvsl::CHvslStreamPlayer* CSoundATStreamEngine::Player(int stream) const {
  return stream >= 0 && stream < stream_count_ && streams_[stream] != nullptr ? streams_[stream]->player() : nullptr;
}

uint32_t CSoundATStreamEngine::SlotBit(int stream) {
  hvsl::CHvslStreamPlayer* player = Player(stream);
  if (player == nullptr) return 0;
  const int32_t slot = player->GetDeviceSlot();
  // Slot 2 gives 0x400. A stream without a slot gives 0, which can be combined with other bits and
  // makes UpdateSlots do nothing by itself.
  return slot >= 0 && slot < 4 ? 0x100u << slot : 0;
}

void CSoundATStreamEngine::UpdateSlots(uint32_t bits) {
  if (bits != 0) device_->library_device()->Update(bits);
}

uint32_t CSoundATStreamEngine::NextKey() {
  // 0 stands for failure in the queue calls and marks a free node, so the count goes from
  // 0xFFFFFFFF to 1.
  const uint32_t key = next_key_ == 0 ? 1 : next_key_;
  next_key_ = key == 0xFFFFFFFFu ? 1 : key + 1;
  return key;
}

void CSoundATStreamEngine::SetNextKeyForTesting(uint32_t key) {
  Guard guard(lock_);
  next_key_ = key;
}

int CSoundATStreamEngine::FindQueued(uint32_t key) const {
  if (key == 0) return -1;
  for (int i = 0; i < queue_.count; ++i) {
    if (nodes_[queue_.items[i]].key == key) return queue_.items[i];
  }
  return -1;
}

int CSoundATStreamEngine::FindAny(uint32_t key) const {
  const int n = FindQueued(key);
  if (n >= 0 || key == 0) return n;
  for (int i = 0; i < stopping_.count; ++i) {
    if (nodes_[stopping_.items[i]].key == key) return stopping_.items[i];
  }
  return -1;
}

int CSoundATStreamEngine::TakeNode(hvgl::FileHandle parent, uint64_t offset, uint64_t size) {
  if (free_nodes_.count == 0) return -1;
  const int n = free_nodes_.items[0];
  if (nodes_[n].file.OpenHandle(parent, offset, size, kRegionMode, kRegionPriority) != 0) return -1;
  free_nodes_.PopFront();
  return n;
}

void CSoundATStreamEngine::ReturnNodeStream(int n) {
  Node& node = nodes_[n];
  if (node.stream >= 0) free_streams_.PushBack(node.stream);
  node.stream = -1;
}

void CSoundATStreamEngine::FreeNode(int n) {
  ReturnNodeStream(n);
  // Shortens the list the node was in: a loop over queue_ or stopping_ must go on at the same
  // index afterwards, or it skips a node.
  queue_.Remove(n);
  stopping_.Remove(n);
  Node& node = nodes_[n];
  node.file.Close();
  node.key = 0;
  node.position = node.lead = node.end = node.transition_offset = 0;
  node.play_flags = node.tick = node.tag = node.flags = node.rate = node.loop_start = node.loop_length = 0;
  node.start_position = node.fade_in = node.transition_fade = 0;
  node.loops_done = 0;
  node.started = node.reset_cache = false;
  if (free_nodes_.IndexOf(n) < 0) free_nodes_.PushBack(n);
}

int64_t CSoundATStreamEngine::Remaining(const Node& node) const {
  return node.end > node.position ? node.end - node.position : 0;
}

void CSoundATStreamEngine::Advance(Node* node, uint32_t now) {
  // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10 is
  // 32.
  const uint32_t elapsed = now - node->tick;
  if (pitch_ == 0.0f) {
    node->position += elapsed;
    node->tick = now;
    return;
  }
  const auto music = static_cast<int64_t>(std::floor(elapsed * std::exp2(pitch_)));
  node->position += music;
  // The tick moves by the time that the whole milliseconds of music account for, and the rest
  // carries over. One octave down, 3 ms elapsed give 1 ms of music and move the tick by 2, leaving
  // 1 ms for the next pass.
  node->tick += static_cast<uint32_t>(std::floor(static_cast<double>(music) * std::exp2(-pitch_)));
}

void CSoundATStreamEngine::AdvanceFromStatus(Node* node, const hvsl::HvslStreamStatus& status, uint32_t now) {
  const uint32_t rate = status.info.sampleRate;
  if (rate == 0 || status.frames == 0) {
    Advance(node, now);
    return;
  }
  uint64_t frames = status.frames;
  if (node->flags & kHasStart) frames += uint64_t{node->start_position} * rate / 1000;
  if ((node->flags & kLooping) && node->loop_length != 0 && frames > node->loop_start) {
    // Counted anew while the segment is last of its chain. Once a transition is queued behind it
    // the count is frozen, so the position runs on past the loop's end and can reach an end set in
    // the next round.
    if (node->flags & kLastOfChain) node->loops_done = (frames - node->loop_start) / node->loop_length;
    const uint64_t removed = node->loops_done * node->loop_length;
    // With loop start 48000, length 96000 and 300000 frames, two loops (192000 frames) come off;
    // 108000 are left, or 2250 ms at 48000 Hz.
    frames = removed < frames ? frames - removed : 0;
  }
  node->position = static_cast<int64_t>(frames * 1000 / rate);
  node->tick = now;
}

void CSoundATStreamEngine::Pass() {
  // 1. Stopped segments whose stream has gone quiet.
  for (int i = 0; i < stopping_.count;) {
    const int n = stopping_.items[i];
    hvsl::CHvslStreamPlayer* player = Player(nodes_[n].stream);
    if (player == nullptr || (player->GetState() & kBusyBits) == 0) {
      FreeNode(n);
      continue;
    }
    ++i;
  }
  // 2. The queue, from its head.
  const int64_t early = static_cast<int64_t>(kEarlyResumeMs * std::exp2(pitch_));
  for (int i = 0; i < queue_.count; ++i) {
    const int n = queue_.items[i];
    Node& s = nodes_[n];
    Node* pred = i > 0 ? &nodes_[queue_.items[i - 1]] : nullptr;
    // A segment becomes due when its predecessor has at most the look-ahead plus the segment's own
    // lead left, 1200 ms for 1000 and 200. The walk ends at the first one not yet due. A
    // predecessor without a known end does not hold it back here.
    if (pred != nullptr && !(pred->flags & kNoKnownEnd) && Remaining(*pred) > int64_t{look_ahead_} + s.lead) break;
    const uint32_t now = platform::Clock::NowMs();
    if (s.stream >= 0) {
      hvsl::CHvslStreamPlayer* player = Player(s.stream);
      hvsl::HvslStreamStatus status;
      if (player->GetStatus(&status) != 0) status.state = 0;
      if ((status.state & kBusyBits) == 0) {
        // The stream has finished, but the node can stay queued without stream or file. Later
        // passes then move it by the clock until its end, because its successor is timed against
        // it.
        ReturnNodeStream(n);
        s.file.Close();
        s.started = true;
      } else if (status.state & 0x2) {
        break;
      } else if (status.state & 0x8) {
        int64_t wait = 0;
        if (pred != nullptr) {
          if (pred->flags & kNoKnownEnd) {
            // One more than the lead cannot be met below, so the segment stays paused until the
            // predecessor has given its stream back.
            wait = pred->stream >= 0 ? s.lead + 1 : 0;
          } else {
            // At normal pitch a lead of 200 lets the segment resume once the predecessor has 213
            // ms or less left, as the wait is then 200.
            wait = Remaining(*pred) - early;
            if (wait < 0) wait = 0;
          }
        }
        if (s.lead >= wait && !s.started) {
          if (s.reset_cache) s.file.ResetCache();
          player->Resume(0);
          s.started = true;
          s.tick = now;
          if (pred != nullptr && (pred->flags & kTransitionPending) && pred->transition_offset == 0 &&
              pred->stream >= 0) {
            Player(pred->stream)->Stop(pred->transition_fade, CurveOfFlags(pred->flags >> 8));
            // Both slots go to the device in one update, so the resume and the predecessor's
            // fade-out are passed on together.
            UpdateSlots(SlotBit(s.stream) | SlotBit(pred->stream));
            pred->flags &= ~kTransitionPending;
            continue;
          }
          UpdateSlots(SlotBit(s.stream));
        }
      } else {
        AdvanceFromStatus(&s, status, now);
      }
      if (!(s.flags & kLastOfChain)) {
        // The offset is negative for an early fade: with end 8000 and offset -500 the stop is
        // issued once the position passes 7500. Clearing the flag keeps it from being repeated on
        // later passes.
        if ((s.flags & kTransitionPending) && s.transition_offset != 0 && s.end + s.transition_offset < s.position &&
            s.stream >= 0) {
          Player(s.stream)->Stop(s.transition_fade, CurveOfFlags(s.flags >> 8));
          UpdateSlots(SlotBit(s.stream));
          s.flags &= ~kTransitionPending;
        }
        if (s.end < s.position && s.stream < 0) {
          FreeNode(n);
          // The list has closed up, so the index goes back to meet the node that took this place.
          --i;
          continue;
        }
      }
    } else if (s.file.IsOpen()) {
      if (free_streams_.count == 0) break;
      s.stream = free_streams_.PopFront();
      hvsl::HvslStreamPlayParams params;
      // The engine sets the 0x310 bits itself; the queue calls strip them from what callers pass.
      params.flags = s.play_flags | 0x310;
      params.volume = volume_;
      params.pitch = pitch_;
      if (s.flags & kHasStart) {
        params.flags |= 0x4000;
        params.start = s.start_position;
      }
      params.loops = (s.flags & kLooping) ? -1 : 0;
      params.fadeIn = (s.flags & kHasFadeIn) ? s.fade_in : 0;
      params.curve = (s.flags & kHasFadeIn) ? CurveOfFlags(s.flags >> 12) : 1;
      if (Player(s.stream)->Play(&s.file, 0, params) != 0) {
        // The file stays open, so the next pass can try again.
        ReturnNodeStream(n);
        break;
      }
      UpdateSlots(SlotBit(s.stream));
      s.tick = now;
      break;
    } else {
      Advance(&s, now);
      if (s.position > s.end) {
        FreeNode(n);
        --i;
        continue;
      }
    }
    // A segment that is last of its chain has no end to time a successor by. QueueTransition
    // clears the flag when it adds one behind it.
    if (s.flags & kLastOfChain) break;
  }
}

uint32_t CSoundATStreamEngine::QueueSegment(hvgl::FileHandle parent, uint64_t offset, uint64_t size, uint32_t lead,
                                            uint32_t length, uint32_t play_flags, uint32_t tag) {
  Guard guard(lock_);
  if (!running_ || borrowed_ >= 0) return 0;
  const int n = TakeNode(parent, offset, size);
  if (n < 0) return 0;
  Node& node = nodes_[n];
  node.key = NextKey();
  node.position = 0;
  node.lead = lead;
  // The position starts at 0 with the lead counted in: a lead of 200 and a length of 4000 end at
  // 4200.
  node.end = int64_t{lead} + length;
  node.play_flags = play_flags & ~0x310u;
  node.tag = tag;
  queue_.PushBack(n);
  wake_.Set();
  return node.key;
}

bool CSoundATStreamEngine::ReplaceSegment(uint32_t key, hvgl::FileHandle parent, uint64_t offset, uint64_t size,
                                          uint32_t lead, uint32_t length, uint32_t play_flags, uint32_t tag) {
  Guard guard(lock_);
  if (!running_ || borrowed_ >= 0) return false;
  const int n = FindQueued(key);
  if (n < 0 || nodes_[n].stream >= 0) return false;
  const int at = queue_.IndexOf(n);
  if (at > 0) {
    const Node& pred = nodes_[queue_.items[at - 1]];
    // Refused when the predecessor is so near its end that the new segment would already have been
    // due for a stream.
    if (!(pred.flags & kNoKnownEnd) && Remaining(pred) < int64_t{lead} + look_ahead_) return false;
  }
  for (int i = at + 1; i < queue_.count; ++i) {
    if (nodes_[queue_.items[i]].stream >= 0) return false;
  }
  while (queue_.count > at + 1) FreeNode(queue_.items[queue_.count - 1]);
  Node& node = nodes_[n];
  node.file.Close();
  if (node.file.OpenHandle(parent, offset, size, kRegionMode, kRegionPriority) != 0) {
    // By now the old segment's file is closed and its followers are freed, so after this failure
    // the key no longer names anything.
    FreeNode(n);
    return false;
  }
  node.position = 0;
  node.lead = lead;
  node.end = int64_t{lead} + length;
  node.play_flags = play_flags & ~0x310u;
  node.tag = tag;
  node.tick = 0;
  node.started = false;
  return true;
}

uint32_t CSoundATStreamEngine::QueueTransition(int32_t start, uint32_t bits, hvgl::FileHandle parent, uint64_t offset,
                                               uint64_t size, uint32_t rate, uint32_t loop_start, uint32_t loop_length,
                                               uint32_t fade_in, uint32_t fade, int64_t point, uint32_t play_flags,
                                               uint32_t tag) {
  Guard guard(lock_);
  if (!running_ || borrowed_ >= 0) return 0;
  const int n = TakeNode(parent, offset, size);
  if (n < 0) return 0;
  Node& node = nodes_[n];
  node.key = NextKey();
  node.position = 0;
  // The sign picks the meaning: -120 is a lead of 120 ms, while +120 starts 120 ms into the
  // segment. Widening before the negation covers the lowest int32 value.
  node.lead = start < 0 ? -int64_t{start} : 0;
  node.end = 0;
  node.flags = kLastOfChain;
  node.rate = rate;
  node.play_flags = play_flags & ~0x310u;
  node.tag = tag;
  if (loop_length != 0) {
    node.flags |= kLooping;
    node.loop_start = loop_start;
    node.loop_length = loop_length;
  }
  if (start > 0) {
    node.flags |= kHasStart;
    node.start_position = static_cast<uint32_t>(start);
    node.position = start;
  }
  if (fade_in != 0) {
    node.flags |= kHasFadeIn | (bits & kFadeInCurveMask);
    node.fade_in = fade_in;
  }
  const int pred_index = queue_.count > 0 ? queue_.items[queue_.count - 1] : -1;
  queue_.PushBack(n);
  if (pred_index >= 0) {
    Node& pred = nodes_[pred_index];
    pred.flags &= ~kLastOfChain;
    if (point >= 0) {
      pred.flags &= ~kNoKnownEnd;
      // Bit 0x1 makes the point a distance from the current position, as for a range exit;
      // otherwise it is a time in the segment.
      pred.end = (bits & 0x1) ? pred.position + point : point;
      if (pred.end < pred.position && (pred.flags & kLooping) && pred.rate != 0) {
        // The point has gone by in this round of the loop, so it is taken in the next: point 500
        // at position 1800 with a 2000 ms loop becomes 2500.
        pred.end += static_cast<int64_t>(uint64_t{pred.loop_length} * 1000 / pred.rate);
      }
    } else {
      pred.flags |= kNoKnownEnd;
    }
    pred.flags |= kTransitionPending;
    pred.flags &= ~kFadeCurveMask;
    if (fade != 0) {
      pred.transition_fade = fade;
      const uint32_t mode = (bits >> 4) & 0x3;
      if (mode == 1 || mode == 2) {
        // With fade 800, fade-in 300 and no lead, mode 1 gives -500 and mode 2 gives -800, counted
        // from the predecessor's end.
        pred.transition_offset =
            (mode == 1 && fade_in != 0) ? int64_t{fade_in} - fade - node.lead : -int64_t{fade} - node.lead;
      } else {
        // An offset of 0 makes Pass stop the predecessor in the same step that resumes this
        // segment.
        pred.transition_offset = 0;
      }
      pred.flags |= bits & kFadeCurveMask;
    } else {
      pred.transition_fade = 0;
      pred.transition_offset = 0;
    }
  }
  wake_.Set();
  return node.key;
}

void CSoundATStreamEngine::StopAll() {
  Guard guard(lock_);
  if (!running_) return;
  uint32_t bits = 0;
  for (int i = 0; i < stopping_.count; ++i) {
    Node& node = nodes_[stopping_.items[i]];
    if (node.stream >= 0) {
      Player(node.stream)->Stop(0, 1);
      bits |= SlotBit(node.stream);
    }
  }
  while (queue_.count > 0) {
    const int n = queue_.PopFront();
    Node& node = nodes_[n];
    if (node.stream >= 0) {
      Player(node.stream)->Stop(0, 1);
      bits |= SlotBit(node.stream);
      node.end = node.position = 0;
      // The stream still has to go quiet, so the node keeps it in stopping_ until Pass finds it no
      // longer busy.
      stopping_.PushBack(n);
    } else {
      FreeNode(n);
    }
  }
  UpdateSlots(bits);
  if (stopping_.count != 0) wake_.Set();
}

bool CSoundATStreamEngine::HasSegment(uint32_t key) {
  Guard guard(lock_);
  return running_ && FindQueued(key) >= 0;
}

int64_t CSoundATStreamEngine::GetSegmentPosition(uint32_t key) {
  Guard guard(lock_);
  if (!running_) return -1;
  const int n = FindAny(key);
  return n < 0 ? 0 : nodes_[n].position;
}

bool CSoundATStreamEngine::HasFreeNode() {
  Guard guard(lock_);
  return running_ && free_nodes_.count > 0;
}

bool CSoundATStreamEngine::IsIdle() {
  Guard guard(lock_);
  return queue_.count == 0;
}

uint32_t CSoundATStreamEngine::GetStartedState() {
  Guard guard(lock_);
  if (!running_) return 0;
  // Searched from the tail, so the later segment answers when two overlap.
  for (int i = queue_.count - 1; i >= 0; --i) {
    const Node& node = nodes_[queue_.items[i]];
    if (node.started && node.stream >= 0) return Player(node.stream)->GetState();
  }
  return 0;
}

bool CSoundATStreamEngine::SetSegmentLooping(uint32_t key, bool on) {
  Guard guard(lock_);
  if (!running_) return false;
  const int n = FindQueued(key);
  if (n < 0) return false;
  Node& node = nodes_[n];
  if (on) {
    node.flags |= kLooping;
  } else {
    node.flags &= ~kLooping;
  }
  if (node.stream >= 0) Player(node.stream)->SetLooping(on);
  return true;
}

hvsl::CHvslStreamPlayer* CSoundATStreamEngine::TakeStream() {
  Guard guard(lock_);
  if (!running_ || borrowed_ >= 0 || queue_.count != 0) return nullptr;
  int stream = -1;
  // With equal rings one stream is as good as another. Otherwise stream 0 is the one built with
  // first_ring, so that one is lent or none.
  if (first_ring_ == ring_) {
    stream = free_streams_.PopFront();
  } else if (free_streams_.IndexOf(0) >= 0) {
    free_streams_.Remove(0);
    stream = 0;
  }
  if (stream < 0) return nullptr;
  borrowed_ = stream;
  return Player(stream);
}

void CSoundATStreamEngine::ReturnStream() {
  Guard guard(lock_);
  if (borrowed_ < 0) return;
  free_streams_.PushBack(borrowed_);
  borrowed_ = -1;
}

bool CSoundATStreamEngine::SetPlayerVolume(float value, uint32_t fade_ms) {
  Guard guard(lock_);
  if (!running_) return false;
  bool ok = true;
  // The call stands before ok in the condition, so a failure does not keep the remaining players
  // from being set.
  for (int i = 0; i < stream_count_; ++i) ok = Player(i)->SetPlayerVolume(value, fade_ms) == 0 && ok;
  return ok;
}

bool CSoundATStreamEngine::SetVolume(float main, float side) {
  Guard guard(lock_);
  if (!running_) return false;
  main = main < 0.0f ? 0.0f : main > 1.0f ? 1.0f : main;
  side = side < 0.0f ? 0.0f : side > 1.0f ? 1.0f : side;
  if (borrowed_ >= 0) Player(borrowed_)->SetSoundVolume(main, 0);
  for (int i = 0; i < queue_.count; ++i) {
    const Node& node = nodes_[queue_.items[i]];
    if (node.stream >= 0) Player(node.stream)->SetSoundVolume(main, 0);
  }
  for (int i = 0; i < stopping_.count; ++i) {
    const Node& node = nodes_[stopping_.items[i]];
    if (node.stream >= 0) Player(node.stream)->SetSoundVolume(side, 0);
  }
  // Segments played later start at the main value; the side value goes to stopping streams and is
  // not kept.
  volume_ = main;
  return true;
}

bool CSoundATStreamEngine::SetPitch(float octaves) {
  Guard guard(lock_);
  // Written as a negated range so that NaN, which fails both comparisons, is refused.
  if (!running_ || !(octaves >= -2.0f && octaves <= 1.0f)) return false;
  for (int i = 0; i < stream_count_; ++i) Player(i)->SetPitch(octaves, 0);
  pitch_ = octaves;
  return true;
}

bool CSoundATStreamEngine::SetLookAhead(uint32_t ms) {
  Guard guard(lock_);
  if (!running_ || ms < 100) return false;
  look_ahead_ = ms;
  return true;
}

uint32_t CSoundATStreamEngine::look_ahead() {
  Guard guard(lock_);
  return look_ahead_;
}

void CSoundATStreamEngine::UpdateDevice() {
  Guard guard(lock_);
  if (!running_) return;
  uint32_t bits = 0;
  if (borrowed_ >= 0) {
    bits = SlotBit(borrowed_);
  } else {
    for (const IndexList* list : {&queue_, &stopping_}) {
      // A node without a stream adds 0 here. While a stream is lent out nothing can be queued,
      // hence the separate case above.
      for (int i = 0; i < list->count; ++i) bits |= SlotBit(nodes_[list->items[i]].stream);
    }
  }
  UpdateSlots(bits);
}

int CSoundATStreamEngine::free_stream_count() {
  Guard guard(lock_);
  return free_streams_.count;
}

hvsl::CHvslStreamPlayer* CSoundATStreamEngine::stream_player(int slot) {
  Guard guard(lock_);
  return Player(slot);
}

uint64_t CSoundATStreamEngine::pass_count() {
  Guard guard(lock_);
  return passes_;
}

int CSoundATStreamEngine::SegmentStream(uint32_t key) {
  Guard guard(lock_);
  const int n = FindAny(key);
  return n < 0 ? -1 : nodes_[n].stream;
}

}  // namespace hvsl
