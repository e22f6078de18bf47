// The music player of the game. The game hands it play, stop, volume,
// pitch, loop and section requests; its thread, "ATStreamPlayer", turns
// them into work for the adaptive-track engine: an ordinary stream plays on
// one borrowed engine stream, an adaptive file ("ATSP" section graph or
// "ATSL" section list at the track's start) is cut into segments that the
// engine joins without gaps. The thread also runs the player's three fades:
// master (fade-in and stop fade), volume and pitch.
//
// An adaptive header that fails its checks is refused as a whole: the
// player goes back to idle and the music stays silent.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/hvgl/resource.h"
#include "platform/recursive_lock.h"
#include "sound/hvsl/stream_player.h"
#include "sound/stream/adaptive_header.h"

namespace hvgl {
class CDX9SimpleThread;
}  // namespace hvgl

namespace hvsl {

class CSoundATStreamEngine;
class CSoundDevice;
class CSoundStreamset;

class CSoundATStreamPlayer final : public hvgl::CSafeResource {
 public:
  enum State : int { kClosed = 0, kIdle = 1, kPreparing = 2, kPlaying = 3, kStopping = 4 };
  enum Command : uint32_t {
    kCommandPlay = 0x1,
    kCommandStop = 0x2,
    kCommandVolume = 0x4,
    kCommandPitch = 0x8,
    kCommandLoop = 0x10,
    kCommandUnused = 0x200 | 0x400,
  };
  static constexpr uint32_t kMaxFadeMs = 30000;

  // Closes the player, waits for its thread and lets everything go.
  void Destroy() override;

  // Replaces a waiting request; the set gains a reference while the
  // request waits or plays. False only for a null set.
  bool Play(CSoundStreamset* set, uint32_t track, const hvsl::HvslStreamPlayParams& params, int section);
  // Drops a waiting request and stops the music over the fade. False for a
  // fade above 30000 ms.
  bool Stop(uint32_t fade_ms);
  // False for a fade above 30000 ms or a closed player.
  bool SetVolume(float volume, uint32_t fade_ms);
  bool SetPitch(float pitch, uint32_t fade_ms);
  // Passed straight to the engine's streams.
  bool SetPlayerVolume(float volume, uint32_t fade_ms);
  bool SetLoopCount(int32_t count);
  bool SetLooping(bool on) { return SetLoopCount(on ? -1 : 0); }
  // 0 closed or idle; 3 with a waiting request or while preparing; while
  // playing or stopping the borrowed stream's state (ordinary stream) or 1.
  uint32_t GetStatus();
  // The section asked for (and the waiting request's start section);
  // true unless closed.
  bool SetSection(int section);
  int section();
  bool SetLookAhead(uint32_t ms);

  // Inspection (tests).
  int state();
  int mode();
  uint32_t header_buffer_bytes() const { return header_bytes_; }
  CSoundATStreamEngine* engine() const { return engine_; }
  // Of the last section-list change queued: the exit chosen (point index,
  // -1 none) and the chosen time on the leaving segment's clock.
  adaptive::ExitChoice last_exit();

 private:
  friend CSoundATStreamPlayer* CreateATStreamPlayer(CSoundDevice* device, uint32_t header_bytes, int streams,
                                                    uint32_t first_ring, uint32_t ring, int priority);

  struct Fade {
    bool active = false;
    bool pending = false;
    uint32_t duration = 0;
    uint32_t start_tick = 0;
    float from = 1.0f;
    float to = 1.0f;
    float current = 1.0f;
    void Set(float v) {
      active = pending = false;
      from = to = current = v;
    }
    void Start(uint32_t ms, float target);
    // False while the fade waits for its start.
    void Tick(uint32_t now, bool may_start);
  };

  struct Request {
    CSoundStreamset* set = nullptr;
    uint32_t track = 0;
    hvsl::HvslStreamPlayParams params;
    int section = 0;
  };

  struct TrackSlot {
    uint32_t key = 0;
    int kind = 0;  // 1 graph segment, 2 list section
    int source = -1;
    int target = -1;
    int region = -1;
  };

  CSoundATStreamPlayer(CSoundDevice* device, uint8_t* header_buffer, uint32_t header_bytes)
      : device_(device), header_(header_buffer), header_bytes_(header_bytes) {}
  ~CSoundATStreamPlayer() override = default;

  static int ThreadEntry(hvgl::CDX9SimpleThread* thread, void* self);
  void Run();
  void PlayRequest(Request* request);
  bool ReadHeader(const Request& request, uint32_t stream_start, int* mode, uint32_t* header_size);
  bool StartPlay(Request* request, int mode, uint32_t stream_start, hvsl::CHvslStreamPlayer** stream);
  void PlayOrdinary(hvsl::CHvslStreamPlayer* stream);
  void PlayGraph(const Request& request, uint32_t stream_start, const adaptive::Graph& graph);
  void PlayList(const Request& request, uint32_t stream_start, const adaptive::List& list);
  // Under the lock: false when the loop must end (stopped, closed or a new
  // request); a new request while playing stops every segment at once.
  bool CheckPlaying(int* section);
  void DropLostSlots();
  int FreeSlot() const;
  // The command pass and the fades, then the pass's sleep.
  void CommandPass(hvsl::CHvslStreamPlayer* stream);
  void WaitForEngineIdle();
  void Fail();

  CSoundDevice* device_;
  CSoundATStreamEngine* engine_ = nullptr;
  hvgl::CDX9SimpleThread* thread_ = nullptr;
  platform::RecursiveLock lock_;
  uint8_t* header_;
  uint32_t header_bytes_;
  int mode_ = adaptive::kModeNone;
  int requested_section_ = 0;
  int state_ = kIdle;
  uint32_t command_ = 0;
  Request request_;
  hvsl::CHvslStreamPlayer* borrowed_ = nullptr;
  uint32_t stop_fade_ = 0;
  float volume_target_ = 1.0f;
  uint32_t volume_fade_ = 0;
  float pitch_target_ = 0.0f;
  uint32_t pitch_fade_ = 0;
  int32_t loop_count_ = 0;
  Fade master_;
  Fade volume_;
  Fade pitch_;
  float sent_main_ = -1.0f;
  float sent_volume_ = -1.0f;
  float sent_pitch_ = 0.0f;
  // Thread-side play state.
  std::array<TrackSlot, 4> slots_{};
  std::array<int, 4> order_{};
  int order_count_ = 0;
  int slot_count_ = 0;
  adaptive::ExitChoice last_exit_;
};

// The stream player wrapper: the spooler ring, the wrapper and the
// player's work memory in one block.
class CSoundStreamPlayer final : public hvgl::CResource {
 public:
  void Destroy() override;
  hvsl::CHvslStreamPlayer* player() const { return player_; }

 private:
  friend class CSoundDevice;
  friend CSoundStreamPlayer* CreateSoundStreamPlayer(CSoundDevice* device);
  CSoundStreamPlayer(CSoundDevice* device, void* block) : device_(device), block_(block) {}
  CSoundDevice* device_;
  hvsl::CHvslStreamPlayer* player_ = nullptr;
  void* block_;
};

// A stream player with the device's current ring size (count 1), or null.
CSoundStreamPlayer* CreateSoundStreamPlayer(CSoundDevice* device);

// The music player (count 1), or null. Stream count 2..4; the header
// buffer is `header_bytes` rounded up to 2048.
CSoundATStreamPlayer* CreateATStreamPlayer(CSoundDevice* device, uint32_t header_bytes, int streams,
                                           uint32_t first_ring, uint32_t ring, int priority);

}  // namespace hvsl
