// The streaming buffer: one sound-layer buffer used as a ring of equal
// blocks, each block end notifying a feeder thread that refills what has
// played from the spooler, counts loops and finds the end of the sound.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/audio/direct_sound.h"
#include "platform/event.h"
#include "platform/recursive_lock.h"
#include "platform/thread.h"
#include "sound/hvsl/spooler.h"

namespace hvsl {

class CHvslStreamBuffer {
 public:
  // event 0: the state changed (value: the new state); 2: the play position
  // looped back; 4: the writing side began another loop pass.
  using Callback = void (*)(uint32_t event, uint32_t value, void* user);
  enum State : uint32_t { kStopped = 0, kPlaying = 1, kPaused = 2, kFailed = 3 };

  CHvslStreamBuffer() = default;
  ~CHvslStreamBuffer();
  CHvslStreamBuffer(const CHvslStreamBuffer&) = delete;
  CHvslStreamBuffer& operator=(const CHvslStreamBuffer&) = delete;

  HRESULT Attach(platform::audio::IDirectSound8* device, uint32_t block_count);
  void Detach();
  void SetCallback(Callback callback, void* user);
  // options bit 0: start paused; bit 1: a mono stream on the centre speaker.
  HRESULT Start(CHvslSpooler* spooler, int32_t volume, float pan, int32_t loops, uint32_t options, uint32_t caps,
                const platform::audio::GUID* algorithm3D);
  HRESULT StartOrStop(CHvslSpooler* spooler, int32_t volume, float pan, int32_t loops, uint32_t options, uint32_t caps,
                      const platform::audio::GUID* algorithm3D);
  HRESULT Stop();
  HRESULT Pause(bool pause);
  HRESULT SetVolume(int32_t volume);
  HRESULT SetPan(float pan);
  HRESULT SetFrequency(uint32_t hz);
  HRESULT SetLoopCount(int32_t count);
  // On the last pass, when the cursor has passed the data's last byte:
  // stops the buffer and reports the end at once (true), instead of when
  // the feeder wakes at the end of that block.
  bool NoticeEnd();
  // Returns the state; progress in hundredths of a percent, level 0..1.
  uint32_t GetStatus(int32_t* loops, uint32_t* progress, uint64_t* frames, float* level);

  // Inspection (tests).
  uint32_t block_bytes() const { return block_bytes_; }
  uint32_t buffer_bytes() const { return buffer_bytes_; }
  uint32_t block_count() const { return block_count_; }
  platform::audio::IDirectSoundBuffer8* buffer() const { return buffer_; }
  // The lock the feeder holds for each step: while a test holds it, the
  // feeder neither refills nor restores the buffer.
  platform::RecursiveLock& lock_for_testing() { return lock_; }

  // How long Start waits for the spooler before it gives up, on the
  // program's clock (platform::Clock).
  static constexpr uint32_t kStartWaitMs = 2000;

 private:
  HRESULT StartSteps(CHvslSpooler* spooler, int32_t volume, float pan, int32_t loops, uint32_t options, uint32_t caps,
                     const platform::audio::GUID* algorithm3D);
  // Waits until the spooler's ring is full or it can give no more; false
  // after kStartWaitMs.
  bool WaitForSpooler(CHvslSpooler* spooler);
  HRESULT Prime();
  void SetState(uint32_t state);
  void Notify(uint32_t event);
  HRESULT Feed();
  bool FeederStep();
  static int FeederEntry(void* self);
  uint32_t Moved(uint32_t* cursor_out);
  // Stream bytes the play cursor passes going from `from` to `to`: blocks
  // of underrun silence hold none. With `consume`, blocks passed whole are
  // emptied (a block left unwritten a ring later is not counted again).
  uint32_t DataBetween(uint32_t from, uint32_t to, bool consume);
  // Moves the data position by bytes that played (or were lost); true when
  // the final pass reached the end of the data.
  bool Advance(uint32_t bytes, bool played);
  // Writes the block at write_offset_ from the spooler: 0 written, 1 the
  // spooler had nothing and silence was not wanted, else an error.
  HRESULT WriteBlock(bool silence_on_underrun);
  // A lost buffer: restored, refilled from the data that comes next, and
  // played again from its start (unless paused).
  HRESULT Recover();
  void StopBufferAndFail();
  // The data's last byte has played: stops the buffer and reports the end.
  void EndOfData();

  platform::RecursiveLock lock_;
  platform::audio::IDirectSound8* device_ = nullptr;
  platform::audio::IDirectSoundBuffer8* buffer_ = nullptr;
  std::optional<platform::Event> quit_event_;
  std::optional<platform::Event> block_event_;
  std::optional<platform::Event> stop_event_;
  std::optional<platform::Thread> thread_;
  CHvslSpooler* spooler_ = nullptr;
  Callback callback_ = nullptr;
  void* user_ = nullptr;
  uint32_t state_ = kStopped;
  bool draining_ = false;
  int32_t volume_ = 0;
  int32_t pan_attenuation_ = 0;
  uint32_t block_align_ = 0;
  uint32_t data_size_ = 0;
  uint32_t loop_start_bytes_ = 0;
  uint32_t play_flags_ = platform::audio::DSBPLAY_LOOPING;
  uint32_t caps_ = 0;
  uint32_t buffer_bytes_ = 0;
  uint32_t block_bytes_ = 0;
  uint32_t block_count_ = 8;
  uint32_t meter_bytes_ = 0;
  int32_t loops_left_ = 0;
  bool has_loop_ = false;
  bool final_pass_ = false;
  uint32_t source_pos_ = 0;
  uint32_t queued_ = 0;
  uint64_t played_frames_ = 0;
  uint32_t last_cursor_ = 0;
  uint32_t data_pos_ = 0;
  uint32_t write_offset_ = 0;
  uint32_t block_data_[20] = {};  // stream bytes at the start of each block
  platform::audio::WAVEFORMATEXTENSIBLE format_{};
};

}  // namespace hvsl
