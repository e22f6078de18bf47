// The adaptive-track engine: plays a queue of segments (regions of one
// stream file) back to back without gaps on two to four stream players.
// Each segment is started paused on a free stream ahead of time and resumed
// when its predecessor reaches its end; the predecessor can be faded out at
// that moment. A worker thread, "ATStreamEngine", walks the queue every
// 3 ms while it holds a segment, playing or stopping; with none it waits
// until one is queued. For an ordinary stream the music player borrows one
// stream instead.
//
// Times are milliseconds of music time: a segment's clock runs at
// 2^pitch times the wall clock.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/resource.h"
#include "platform/event.h"
#include "platform/recursive_lock.h"
#include "sound/hvsl/stream_player.h"
#include "sound/stream/sound_stream_file.h"

namespace hvgl {
class CDX9SimpleThread;
}  // namespace hvgl

namespace hvsl {

class CSoundDevice;
class CSoundStreamPlayer;

struct ATStreamEngineSettings {
  CSoundDevice* device = nullptr;
  int streams = 4;  // 2..4
  uint32_t look_ahead = 1000;
  uint32_t first_ring = 524288;
  uint32_t ring = 524288;
  int priority = 6;
};

class CSoundATStreamEngine final : public hvgl::CSafeResource {
 public:
  static constexpr int kMaxStreams = 4;

  // Segment node flags.
  enum : uint32_t {
    kLastOfChain = 0x1,
    kNoKnownEnd = 0x2,
    kLooping = 0x4,
    kHasStart = 0x8,
    kHasFadeIn = 0x10,
    kTransitionPending = 0x20,
    kFadeCurveMask = 0x300,
    kFadeInCurveMask = 0x3000,
  };

  // Stops the worker (which drains every stream) and gives everything back.
  void Destroy() override;

  // A region of `parent` queued at the tail: position 0, end = lead +
  // length. The new key, or 0 when no node is free or the open fails.
  uint32_t QueueSegment(hvgl::FileHandle parent, uint64_t offset, uint64_t size, uint32_t lead, uint32_t length,
                        uint32_t play_flags, uint32_t tag);
  // Moves a queued segment that has no stream yet onto another region and
  // drops the segments after it. False when it has a stream, a later one
  // has, or its predecessor is too close to its end.
  bool ReplaceSegment(uint32_t key, hvgl::FileHandle parent, uint64_t offset, uint64_t size, uint32_t lead,
                      uint32_t length, uint32_t play_flags, uint32_t tag);
  // A section queued after the tail with a timed change from it.
  // `start` < 0 is a lead; `point` < 0: no transition point (the
  // predecessor plays to its own end).
  uint32_t QueueTransition(int32_t start, uint32_t bits, hvgl::FileHandle parent, uint64_t offset, uint64_t size,
                           uint32_t rate, uint32_t loop_start, uint32_t loop_length, uint32_t fade_in, uint32_t fade,
                           int64_t point, uint32_t play_flags, uint32_t tag);
  void StopAll();

  bool HasSegment(uint32_t key);
  // ms; -1 when not running, 0 when not found.
  int64_t GetSegmentPosition(uint32_t key);
  bool HasFreeNode();
  bool IsIdle();
  // The stream state of the last started segment with a stream, else 0.
  uint32_t GetStartedState();
  bool SetSegmentLooping(uint32_t key, bool on);

  // The stream lent for an ordinary stream (the queue must be empty), or
  // null.
  hvsl::CHvslStreamPlayer* TakeStream();
  void ReturnStream();

  bool SetPlayerVolume(float value, uint32_t fade_ms);
  bool SetVolume(float main, float side);
  bool SetPitch(float octaves);
  // Refused below 100 ms.
  bool SetLookAhead(uint32_t ms);
  uint32_t look_ahead();
  // The device update for the borrowed stream, or for every queued and
  // stopping segment's stream.
  void UpdateDevice();

  // Inspection (tests).
  void SetNextKeyForTesting(uint32_t key);
  int free_stream_count();
  hvsl::CHvslStreamPlayer* stream_player(int slot);
  // The slot a segment plays on, or -1.
  int SegmentStream(uint32_t key);
  // Passes the worker has made over the queue.
  uint64_t pass_count();

 private:
  friend CSoundATStreamEngine* CreateATStreamEngine(hvgl::IMemoryAllocator* allocator, const ATStreamEngineSettings& s);

  struct Node {
    explicit Node(platform::RecursiveLock* lock) : file(lock) {}
    uint32_t key = 0;
    CCachedSoundStreamFile file;
    int stream = -1;
    int64_t position = 0;
    uint32_t play_flags = 0;
    int64_t lead = 0;
    int64_t end = 0;
    uint32_t tick = 0;
    uint32_t tag = 0;
    bool started = false;
    bool reset_cache = false;
    uint32_t flags = 0;
    uint32_t rate = 0;
    uint32_t loop_start = 0;
    uint32_t loop_length = 0;
    uint32_t start_position = 0;
    uint32_t fade_in = 0;
    uint32_t transition_fade = 0;
    int64_t transition_offset = 0;
    uint64_t loops_done = 0;
  };

  // A small ordered list of node or stream indices.
  struct IndexList {
    std::array<int, kMaxStreams> items{};
    int count = 0;
    void PushBack(int i) { items[count++] = i; }
    int PopFront();
    void Remove(int i);
    void Truncate(int n) { count = n; }
    int IndexOf(int i) const;
  };

  CSoundATStreamEngine(CSoundDevice* device, hvgl::IMemoryAllocator* allocator);
  ~CSoundATStreamEngine() override = default;
  bool Start(const ATStreamEngineSettings& s);
  void Shutdown();
  static int ThreadEntry(hvgl::CDX9SimpleThread* thread, void* self);
  void Run();
  void Pass();
  void Drain();
  // True while a pass has something to look at: a queued or a stopping
  // segment (under the lock).
  bool HasWork() const { return queue_.count != 0 || stopping_.count != 0; }

  uint32_t NextKey();
  int FindQueued(uint32_t key) const;
  int FindAny(uint32_t key) const;
  int TakeNode(hvgl::FileHandle parent, uint64_t offset, uint64_t size);
  void FreeNode(int n);
  void ReturnNodeStream(int n);
  int64_t Remaining(const Node& node) const;
  void Advance(Node* node, uint32_t now);
  void AdvanceFromStatus(Node* node, const hvsl::HvslStreamStatus& status, uint32_t now);
  uint32_t SlotBit(int stream);
  void UpdateSlots(uint32_t bits);
  hvsl::CHvslStreamPlayer* Player(int stream) const;

  CSoundDevice* device_;
  hvgl::IMemoryAllocator* allocator_;
  platform::RecursiveLock lock_;
  hvgl::CDX9SimpleThread* thread_ = nullptr;
  // Set when the worker has work again (a segment queued, the queue
  // stopped) or must end; the idle worker waits on it.
  platform::Event wake_{platform::Event::Reset::Auto};
  uint64_t passes_ = 0;
  int stream_count_ = 0;
  uint32_t first_ring_ = 0;
  uint32_t ring_ = 0;
  uint32_t look_ahead_ = 1000;
  bool running_ = false;
  std::array<CSoundStreamPlayer*, kMaxStreams> streams_{};
  IndexList free_streams_;
  int borrowed_ = -1;
  std::array<Node, kMaxStreams> nodes_;
  IndexList queue_;
  IndexList stopping_;
  IndexList free_nodes_;
  uint32_t next_key_ = 1;
  float volume_ = 1.0f;
  float pitch_ = 0.0f;
};

// The engine with one reference, or null (stream count outside 2..4, no
// device, a stream that cannot be made, no thread).
CSoundATStreamEngine* CreateATStreamEngine(hvgl::IMemoryAllocator* allocator, const ATStreamEngineSettings& settings);

}  // namespace hvsl
