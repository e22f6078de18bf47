// The streamed-sound voice: a Vorbis loader, a spooler and a streaming
// buffer driven by a worker thread of its own. The owner submits commands
// (play, stop, pause, resume, volumes, pitch, pan, loops, each with its
// fade); the worker applies them and keeps the fades running.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "platform/event.h"
#include "platform/recursive_lock.h"
#include "platform/thread.h"
#include "platform/thread_queue.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/fade_curves.h"
#include "sound/hvsl/spooler.h"
#include "sound/hvsl/stream_buffer.h"
#include "sound/hvsl/vorbis_loader.h"

namespace hvsl {

struct HvslStreamPlay {
  CHvslStrFile* file = nullptr;  // holds one reference for the command
  uint32_t offset = 0;
  // 0x10 start paused; 0x40 no pan or 3-D control; 0x80 option bit 2;
  // 0x100 volume; 0x200 pitch; 0xC00 duck mode; 0xC000 unit of start.
  uint32_t flags = 0;
  float volume = 1.0f;
  float pitch = 0.0f;
  uint32_t start = 0;  // frames, ms, or a float fraction's bits (unit 0x8000)
  int32_t loops = 0;
  uint32_t fadeIn = 0;
  int32_t curve = 1;
};

struct HvslStreamCommand {
  enum : uint32_t {
    kPlay = 0x1,
    kStop = 0x2,
    kPause = 0x4,
    kResume = 0x8,
    kPlayerVolume = 0x10,
    kSoundVolume = 0x20,
    kPitch = 0x40,
    kPan = 0x80,
    kLoops = 0x100,
    kForceVolume = 0x4000,
  };
  struct Fade {
    uint32_t fade = 0;
    int32_t curve = 1;
  };
  struct Level {
    float value = 1.0f;
    uint32_t fade = 0;
  };
  uint32_t flags = 0;
  HvslStreamPlay play;
  Fade stop;
  uint32_t pauseFade = 0;
  uint32_t resumeFade = 0;
  Level playerVolume;
  Level soundVolume;
  Level pitch{0.0f, 0};
  float pan = 0.0f;
  int32_t loops = 0;
};

struct HvslStreamStatus {
  uint32_t state = 0;
  float playerVolume = 0.0f;
  float soundVolume = 0.0f;
  float pitch = 0.0f;
  int32_t loops = 0;
  float spoolerFill = 0.0f;
  float progress = 0.0f;
  HvslStreamInfo info;
  uint64_t frames = 0;
};

struct HvslStreamVoiceSetup {
  uint32_t ringBytes = 0;
  uint8_t* ring = nullptr;
  uint32_t blockCount = 0;
};

class CHvslStreamVoice {
 public:
  enum : uint32_t {
    kPlaying = 0x1,
    kPlayPending = 0x2,
    kLooping = 0x4,
    kPaused = 0x8,
    kFadingIn = 0x100,
    kFadingOut = 0x200,
    kVolumeFade = 0x400,
    kPitchFade = 0x800,
    kPausing = 0x1000,
    kResuming = 0x2000,
    kFailed = 0x8000,
  };

  explicit CHvslStreamVoice(HvslSoundDevice* device);
  ~CHvslStreamVoice();
  CHvslStreamVoice(const CHvslStreamVoice&) = delete;
  CHvslStreamVoice& operator=(const CHvslStreamVoice&) = delete;

  int32_t Create(const HvslStreamVoiceSetup& setup);
  int32_t Destroy();
  int32_t Submit(const HvslStreamCommand& command, bool wait);
  int32_t WaitIdle(bool wait);
  uint32_t GetState();
  // An end of the stream that has just played is reported to the worker,
  // which stops the voice at once, not when the feeder next wakes (up to a
  // block of 200 ms later). The voice tracks ask before their status.
  void NoticeEnd();
  int32_t GetStatus(HvslStreamStatus* out, float* level);

  // Inspection (tests).
  float main_fade_duration();
  CHvslStreamBuffer& stream_buffer() { return buffer_; }
  // Times the worker has woken (a command, a buffer event or a fade tick).
  uint64_t worker_turns();

 private:
  static int WorkerEntry(void* self);
  void Worker();
  static void OnBufferEvent(uint32_t event, uint32_t value, void* user);
  void ApplyCommand(HvslStreamCommand* command);
  HRESULT Play(const HvslStreamPlay& play, float pan, uint32_t now);
  int32_t Stop(uint32_t fade, int32_t curve, uint32_t now);
  void StopNow();
  void Pause(uint32_t fade, uint32_t now);
  void PauseNow(uint32_t now);
  void Resume(uint32_t fade, uint32_t now);
  void SetPlayerVolume(float value, uint32_t fade, uint32_t now);
  void SetSoundVolume(float value, uint32_t fade, uint32_t now);
  void SetPitch(float value, uint32_t fade, uint32_t now);
  bool Tick(uint32_t now, bool force);
  void LeaveDucking();
  int32_t ComputeVolume();
  void ApplyVolume();
  void ApplyPitch();
  void ResumeMain(uint32_t now);

  HvslSoundDevice* device_;
  CHvslSpooler spooler_;
  CHvslVorbisStrLoader loader_;
  CHvslStreamBuffer buffer_;
  platform::audio::IDirectSound8* direct_sound_ = nullptr;
  platform::RecursiveLock lock_;
  std::optional<platform::Event> command_event_;
  std::optional<platform::ThreadQueue> queue_;
  std::optional<platform::Thread> thread_;
  uint64_t turns_ = 0;
  platform::audio::GUID algorithm3d_{};
  uint32_t base_caps_ = 0x8060;
  uint32_t software_caps_ = 0;
  HvslStreamCommand pending_;
  // Ticked while the voice plays; a silent voice's fade is brought up to
  // date when it is read or the voice starts.
  HvslFade player_volume_;
  HvslCurveFade main_;
  HvslFade pause_gain_;
  HvslFade sound_volume_;
  HvslFade pitch_;
  uint32_t duck_mode_ = 0;
  float duck_gain_ = 1.0f;
  bool duck_gain_changed_ = false;
  uint32_t state_ = 0;
  uint32_t pending_state_ = 0;
  // The open stream's summary, kept under the lock: the worker opens and
  // closes the loader without holding it.
  HvslStreamInfo info_;
};

}  // namespace hvsl
