/*
 * Runs one streamed sound on a worker thread: the spooler reads from the loader, and the buffer
 * plays from the spooler. Submit leaves a command in pending_ and sets the event; the worker takes
 * it, applies it and then ticks the fades, every 30 ms while one runs. Buffer events arrive as
 * messages on the worker's queue, so the voice reacts to them on that same thread. lock_ guards
 * the state shared with callers, and the worker drops it around opening, starting and stopping the
 * stream. Create must come before Submit, and Destroy joins the worker before it takes the parts
 * down.
 */
#include "sound/hvsl/stream_voice.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/clock.h"
#include "platform/win_constants.h"
#include "sound/hvsl/result.h"

namespace hvsl {

namespace audio = platform::audio;
using Guard = std::lock_guard<platform::RecursiveLock>;

namespace {

constexpr uint32_t kBufferMessage = platform::WM_APP + 1;
constexpr int kPriorityAboveNormal = 1;
// The gain at which the volume formula reaches its floor: 2000 * log10(0.00001) = -10000.
constexpr float kSilence = 0.00001f;

HvslFade FadeAt(float value) {
  HvslFade f;
  f.from = f.to = f.current = value;
  return f;
}

// A running fade jumps to its target and waits for a new start.
void Finish(HvslFade* f) {
  if (f->duration != 0) {
    f->current = f->to;
    f->duration = 0;
  }
  f->start_pending = true;
}

void Finish(HvslCurveFade* f) {
  if (f->duration > 0.0f) {
    f->current = f->to;
    f->duration = 0.0f;
  }
  f->start_pending = true;
}

void StartAt(HvslFade* f, uint32_t now) {
  f->start = now;
  f->start_pending = false;
}

}  // namespace

CHvslStreamVoice::CHvslStreamVoice(HvslSoundDevice* device) : device_(device) { pitch_ = FadeAt(0.0f); }

CHvslStreamVoice::~CHvslStreamVoice() { Destroy(); }

int32_t CHvslStreamVoice::Create(const HvslStreamVoiceSetup& setup) {
  if (device_ == nullptr) return kHvslNoResource;
  // The device is asked before the voice's lock is taken: the device's
  // update takes its own lock first, then a player's, then this one.
  const audio::GUID* algorithm = device_->Get3DAlgorithm();
  const audio::GUID algorithm3d = algorithm != nullptr ? *algorithm : audio::GUID_NULL;
  const uint32_t device_flags = device_->GetFlags();
  const float duck_gain = device_->GetDuckGain();
  audio::IDirectSound8* direct_sound = device_->GetDirectSound();
  {
    Guard guard(lock_);
    state_ = pending_state_ = 0;
    pending_ = HvslStreamCommand{};
    pending_.flags = 0;
    algorithm3d_ = algorithm3d;
    base_caps_ = 0x8060;
    software_caps_ = (device_flags & 1) ? audio::DSBCAPS_LOCSOFTWARE : 0;
    player_volume_ = FadeAt(1.0f);
    main_ = HvslCurveFade{};
    pause_gain_ = FadeAt(1.0f);
    sound_volume_ = FadeAt(1.0f);
    pitch_ = FadeAt(0.0f);
    duck_mode_ = 0;
    duck_gain_ = duck_gain;
    duck_gain_changed_ = false;
    command_event_.emplace(platform::Event::Reset::Auto, false);
    // The worker's queue exists from here on, before the worker runs.
    queue_.emplace();
    direct_sound_ = direct_sound;
  }
  thread_.emplace();
  bool ok = thread_->Create(&CHvslStreamVoice::WorkerEntry, this, CHvslSpooler::kStack);
  if (ok) {
    thread_->SetName("HvslVoice");
    thread_->SetPriority(kPriorityAboveNormal);
    thread_->Resume();
  } else {
    thread_.reset();
  }
  ok = ok && spooler_.SetBuffer(setup.ring, setup.ringBytes) == 0;
  ok = ok && direct_sound != nullptr;
  ok = ok && buffer_.Attach(direct_sound_, setup.blockCount) == 0;
  if (!ok) {
    Destroy();
    return kHvslNoResource;
  }
  buffer_.SetCallback(&CHvslStreamVoice::OnBufferEvent, this);
  return 0;
}

int32_t CHvslStreamVoice::Destroy() {
  if (thread_) {
    {
      // The worker needs this lock to handle the message, so it must be released before Join.
      Guard guard(lock_);
      queue_->Post(platform::WM_QUIT);
    }
    thread_->Join();
    thread_.reset();
  }
  // The buffer goes before the queue, because its callback posts to the queue.
  buffer_.Detach();
  spooler_.ReleaseBuffer();
  Guard guard(lock_);
  queue_.reset();
  command_event_.reset();
  if (direct_sound_ != nullptr) {
    direct_sound_->Release();
    direct_sound_ = nullptr;
  }
  state_ = pending_state_ = 0;
  return 0;
}

void CHvslStreamVoice::OnBufferEvent(uint32_t event, uint32_t value, void* user) {
  auto* voice = static_cast<CHvslStreamVoice*>(user);
  // Only posts: the state change is left to the worker, which handles the message under the lock.
  // Without a queue the event is dropped.
  if (voice->queue_) voice->queue_->Post(kBufferMessage, event, static_cast<intptr_t>(value));
}

// Returns 0 when the command is taken or there is nothing to do, 1 if wait is false and an earlier
// command is still untaken, and an error if the voice is not open. On 0 the play's file reference
// passes to the voice; otherwise it stays with the caller.
int32_t CHvslStreamVoice::Submit(const HvslStreamCommand& command, bool wait) {
  if (direct_sound_ == nullptr) return kHvslNotOpen;
  if (device_->GetDuckGainChanged()) {
    Guard guard(lock_);
    // Latched, because the voice may be busy below; the flag then survives until a submission gets
    // through.
    duck_gain_changed_ = true;
  } else if (command.flags == 0) {
    return 0;
  }
  const int32_t idle = WaitIdle(wait);
  if (idle != 0) return idle;
  const float duck_gain = device_->GetDuckGain();
  Guard guard(lock_);
  state_ &= ~kFailed;
  if (command.flags & HvslStreamCommand::kPlay) pending_state_ = kPlaying | kPlayPending;
  pending_ = command;
  if (duck_gain_changed_) {
    duck_gain_changed_ = false;
    duck_gain_ = duck_gain;
    // Makes the flags non-zero even for an empty command, so the worker does not pass over it;
    // there the flag becomes a forced ApplyVolume in Tick.
    pending_.flags |= HvslStreamCommand::kForceVolume;
  }
  command_event_->Set();
  return 0;
}

// Idle means taken, not finished: the worker clears the flags before it applies the command, and
// may still be opening the file when this returns 0. The lock is released around each yield so
// that the worker can get in.
int32_t CHvslStreamVoice::WaitIdle(bool wait) {
  if (direct_sound_ == nullptr) return kHvslNotOpen;
  lock_.Enter();
  while (pending_.flags != 0) {
    if (!wait) {
      lock_.Leave();
      return 1;
    }
    lock_.Leave();
    platform::Clock::Yield();
    lock_.Enter();
  }
  lock_.Leave();
  return 0;
}

uint32_t CHvslStreamVoice::GetState() {
  Guard guard(lock_);
  return state_ | pending_state_;
}

void CHvslStreamVoice::NoticeEnd() {
  Guard guard(lock_);
  if (state_ & kPlaying) buffer_.NoticeEnd();
}

int32_t CHvslStreamVoice::GetStatus(HvslStreamStatus* out, float* level) {
  if (out == nullptr) return kHvslInvalidArgument;
  if (direct_sound_ == nullptr) return kHvslNotOpen;
  Guard guard(lock_);
  out->state = state_ | pending_state_;
  // A playing voice's worker ticks the fade (and applies what it reaches).
  if (!(state_ & kPlaying)) player_volume_.Tick(platform::Clock::NowMs());
  out->playerVolume = player_volume_.current;
  out->soundVolume = sound_volume_.current;
  out->pitch = pitch_.current;
  out->spoolerFill = static_cast<float>(spooler_.GetFillLevel()) * 0.0001f;
  uint32_t progress = 0;
  uint64_t frames = 0;
  float meter = 0.0f;
  buffer_.GetStatus(&out->loops, &progress, &frames, &meter);
  out->progress = static_cast<float>(progress) * 0.0001f;
  out->frames = frames;
  if (level != nullptr) *level = meter;
  out->info = info_;
  return 0;
}

uint64_t CHvslStreamVoice::worker_turns() {
  Guard guard(lock_);
  return turns_;
}

float CHvslStreamVoice::main_fade_duration() {
  Guard guard(lock_);
  return main_.duration;
}

int CHvslStreamVoice::WorkerEntry(void* self) {
  static_cast<CHvslStreamVoice*>(self)->Worker();
  return 0;
}

void CHvslStreamVoice::Worker() {
  uint32_t timeout = platform::kWaitInfinite;
  for (;;) {
    const platform::ThreadQueue::Wake wake = queue_->WaitEventOrMessage(&*command_event_, timeout);
    Guard guard(lock_);
    ++turns_;
    bool force = false;
    bool quit = false;
    if (wake == platform::ThreadQueue::Wake::kEvent) {
      // A loop, because ApplyCommand drops the lock while it opens or stops a stream, and a
      // further command can arrive then. Clearing the flags first is what lets Submit accept it.
      while (pending_.flags != 0) {
        HvslStreamCommand command = pending_;
        pending_.flags = 0;
        pending_.play.file = nullptr;
        if (command.flags & HvslStreamCommand::kForceVolume) {
          command.flags &= ~HvslStreamCommand::kForceVolume;
          force = true;
        }
        ApplyCommand(&command);
        pending_state_ = 0;
      }
    }
    platform::ThreadMessage m;
    while (queue_->Take(&m)) {
      if (m.message == kBufferMessage) {
        int32_t loops = 0;
        const uint32_t s = buffer_.GetStatus(&loops, nullptr, nullptr, nullptr);
        if (loops != 0 && (state_ & kPlaying)) {
          state_ |= kLooping;
        } else {
          state_ &= ~kLooping;
        }
        // Where Stop has left kPlaying set, this is also what clears it; everything but kFailed is
        // wiped. A voice that was not playing only gets the failure mark.
        if (s == CHvslStreamBuffer::kStopped || s == CHvslStreamBuffer::kFailed) {
          if (state_ & kPlaying) {
            LeaveDucking();
            StopNow();
            state_ &= kFailed;
          }
          if (s == CHvslStreamBuffer::kFailed) state_ |= kFailed;
        }
      } else if (m.message == platform::WM_QUIT) {
        LeaveDucking();
        StopNow();
        state_ = 0;
        // A play submitted but not taken still owns its file, and no later turn will release it.
        if ((pending_.flags & HvslStreamCommand::kPlay) && pending_.play.file != nullptr) {
          pending_.play.file->Release();
        }
        pending_ = HvslStreamCommand{};
        pending_.flags = 0;
        pending_state_ = 0;
        quit = true;
      }
    }
    if (quit) return;
    const bool busy = Tick(platform::Clock::NowMs(), force);
    timeout = busy ? 30 : platform::kWaitInfinite;
  }
}

// The order matters when one command carries several changes: the play runs first, so a stop,
// pause or level in the same command acts on the new sound, not on the one it replaces.
void CHvslStreamVoice::ApplyCommand(HvslStreamCommand* c) {
  const uint32_t now = platform::Clock::NowMs();
  // A silent voice's player fade was not ticked: a sound starts at the
  // level the fade has reached.
  if (!(state_ & kPlaying)) player_volume_.Tick(now);
  if (c->flags & HvslStreamCommand::kPlay) {
    float pan = 0.0f;
    if (c->flags & HvslStreamCommand::kPan) {
      pan = c->pan;
      c->flags &= ~HvslStreamCommand::kPan;
    }
    Play(c->play, pan, now);
  }
  if (c->flags & HvslStreamCommand::kStop) Stop(c->stop.fade, c->stop.curve, now);
  if (c->flags & HvslStreamCommand::kPause) Pause(c->pauseFade, now);
  if (c->flags & HvslStreamCommand::kResume) Resume(c->resumeFade, now);
  if (c->flags & HvslStreamCommand::kPlayerVolume) SetPlayerVolume(c->playerVolume.value, c->playerVolume.fade, now);
  if (c->flags & HvslStreamCommand::kSoundVolume) SetSoundVolume(c->soundVolume.value, c->soundVolume.fade, now);
  if (c->flags & HvslStreamCommand::kPitch) SetPitch(c->pitch.value, c->pitch.fade, now);
  if (c->flags & HvslStreamCommand::kPan) buffer_.SetPan(c->pan);
  if (c->flags & HvslStreamCommand::kLoops) buffer_.SetLoopCount(c->loops);
}

// Mode 2 holds one request at the device. Resetting the mode makes repeated calls give it back
// just once, and Play does reach this several times in a row.
void CHvslStreamVoice::LeaveDucking() {
  if (duck_mode_ == 2) device_->AddDuckRequest(-1);
  duck_mode_ = 0;
}

// Consumes the file reference on every path, success or not. The worker must hold the lock exactly
// once here, as Leave gives up a single level of a recursive lock.
HRESULT CHvslStreamVoice::Play(const HvslStreamPlay& play, float pan, uint32_t now) {
  LeaveDucking();
  StopNow();
  uint32_t unit;
  uint32_t position = play.start;
  switch (play.flags & 0xC000) {
    case 0:
      unit = CHvslSpooler::kFrames;
      break;
    case 0x4000:
      unit = CHvslSpooler::kMilliseconds;
      break;
    case 0x8000: {
      unit = CHvslSpooler::kHundredthsOfAPercent;
      const float fraction = std::bit_cast<float>(play.start);
      // The bits hold a float: 0.5 gives 0.5 * 9999 = 4999 after truncation, and anything above 1
      // gives 9999. Negative values and NaN fail the comparison and start at 0.
      position = fraction > 0.0f ? static_cast<uint32_t>(std::min(fraction, 1.0f) * 9999.0f) : 0;
      break;
    }
    default:
      if (play.file != nullptr) play.file->Release();
      state_ = kFailed;
      pending_state_ = 0;
      return audio::E_INVALIDARG;
  }
  lock_.Leave();
  HRESULT hr = loader_.Open(play.file, play.offset);
  if (play.file != nullptr) play.file->Release();
  if (hr == 0) hr = spooler_.Start(&loader_, position, unit, 0xFFFFFFFFu);
  HvslStreamInfo info;
  if (hr == 0) loader_.GetInfo(&info);
  lock_.Enter();
  if (hr == 0) info_ = info;
  if (hr == 0) {
    main_.Start(play.fadeIn, 0.0f, 1.0f, play.curve);
    // Ends a fade left from the last sound at its target; without 0x100 the new sound keeps that
    // level, and likewise for pitch without 0x200.
    Finish(&sound_volume_);
    if (play.flags & 0x100) sound_volume_ = FadeAt(play.volume);
    Finish(&pitch_);
    if (play.flags & 0x200) pitch_ = FadeAt(play.pitch);
    state_ &= ~(kFadingIn | kFadingOut | kVolumeFade | kPitchFade | kPausing | kResuming);
    if (play.fadeIn != 0) state_ |= kFadingIn;
    if (play.loops != 0) state_ |= kLooping;
    // A sound started paused has gain 0, so a resume with a fade rises from silence.
    pause_gain_ = FadeAt((play.flags & 0x10) ? 0.0f : 1.0f);
    const uint32_t duck = play.flags & 0xC00;
    // Mode 1 lowers this voice by the duck gain, mode 2 asks the device to duck; both bits
    // together select neither.
    duck_mode_ = duck == 0x400 ? 1 : duck == 0x800 ? 2 : 0;
    if (duck_mode_ == 2) device_->AddDuckRequest(1);
    const int32_t volume = ComputeVolume();
    uint32_t options = (play.flags & 0x10) ? 1u : 0u;
    if (play.flags & 0x80) options |= 4;
    uint32_t caps = base_caps_ | software_caps_;
    if (play.flags & 0x40) caps &= ~0x50u;
    lock_.Leave();
    hr = buffer_.StartOrStop(&spooler_, volume, pan, play.loops, options, caps, &algorithm3d_);
    lock_.Enter();
  }
  if (hr == 0) {
    state_ |= kPlaying;
    if (play.flags & 0x10) {
      state_ |= kPaused;
    } else {
      if (main_.start_pending) {
        main_.start = now - main_.elapsed;
        main_.start_pending = false;
      }
      StartAt(&pause_gain_, now);
      StartAt(&sound_volume_, now);
      StartAt(&pitch_, now);
      ApplyVolume();
      ApplyPitch();
    }
    pending_state_ = 0;
    return 0;
  }
  // Gives back the duck request and closes what was opened, leaving only kFailed for callers to
  // see until the next accepted submission clears it.
  LeaveDucking();
  spooler_.Stop();
  loader_.Close();
  info_ = HvslStreamInfo{};
  state_ = kFailed;
  pending_state_ = 0;
  return hr;
}

int32_t CHvslStreamVoice::Stop(uint32_t fade, int32_t curve, uint32_t now) {
  if (fade != 0) {
    if (!(state_ & kPlaying)) return 1;
    fade = std::min<uint32_t>(fade, 30000);
    // Fades from the level reached, so a stop in the middle of a fade-in does not jump. Tick makes
    // the real stop once the level is silent; a paused voice waits for Resume to start the clock.
    main_.Start(fade, main_.current, 0.0f, curve);
    if (!(state_ & kPaused)) {
      main_.start = now - main_.elapsed;
      main_.start_pending = false;
      ApplyVolume();
    }
    state_ = (state_ | kFadingOut) & ~kFadingIn;
    return 0;
  }
  LeaveDucking();
  lock_.Leave();
  // From the consumer back to the source: the buffer reads the spooler, which reads the loader.
  buffer_.Stop();
  spooler_.Stop();
  loader_.Close();
  lock_.Enter();
  info_ = HvslStreamInfo{};
  Finish(&main_);
  Finish(&sound_volume_);
  Finish(&pitch_);
  state_ &= ~(kFadingIn | kFadingOut | kPausing | kResuming);
  return 0;
}

void CHvslStreamVoice::StopNow() {
  LeaveDucking();
  Stop(0, 1, 0);
}

void CHvslStreamVoice::Pause(uint32_t fade, uint32_t now) {
  if ((state_ & (kPlaying | kPlayPending | kPaused)) != kPlaying) return;
  if (fade != 0) {
    pause_gain_.Start(fade, pause_gain_.current, 0.0f);
    StartAt(&pause_gain_, now);
    state_ = (state_ & ~kResuming) | kPausing;
    return;
  }
  pause_gain_ = FadeAt(0.0f);
  PauseNow(now);
}

void CHvslStreamVoice::PauseNow(uint32_t now) {
  // Holds the main fade at its elapsed time, which ResumeMain subtracts from the new clock.
  main_.start_pending = true;
  sound_volume_.Hold(now);
  pitch_.Hold(now);
  if (buffer_.Pause(true) == 0) state_ = (state_ & ~(kPausing | kResuming)) | kPaused;
}

void CHvslStreamVoice::ResumeMain(uint32_t now) {
  if (main_.start_pending) {
    // Moves the start so that the pause is not counted: a fade 400 ms in and resumed at 10000 gets
    // start 9600.
    main_.start = now - main_.elapsed;
    main_.start_pending = false;
  }
}

void CHvslStreamVoice::Resume(uint32_t fade, uint32_t now) {
  if ((state_ & (kPlaying | kPlayPending)) != kPlaying) return;
  if (fade != 0) {
    // Starts from the present gain, so a resume during a pause fade turns round at, say, 0.4
    // instead of jumping.
    pause_gain_.Start(fade, pause_gain_.current, 1.0f);
    StartAt(&pause_gain_, now);
    state_ |= kResuming;
  } else {
    // Applied at once, also when a pause fade was still running: the sound
    // must not stay silent until the next level change.
    pause_gain_ = FadeAt(1.0f);
    state_ &= ~kResuming;
    ApplyVolume();
  }
  state_ &= ~kPausing;
  if (state_ & kPaused) {
    ResumeMain(now);
    if (sound_volume_.start_pending) StartAt(&sound_volume_, now);
    if (pitch_.start_pending) StartAt(&pitch_, now);
    // Levels are set before the buffer runs again, so it does not restart with old ones.
    ApplyVolume();
    ApplyPitch();
    if (buffer_.Pause(false) == 0) state_ &= ~kPaused;
  }
}

void CHvslStreamVoice::SetPlayerVolume(float value, uint32_t fade, uint32_t now) {
  if (fade != 0) {
    // The clock starts at once even when the voice is paused or silent, unlike that of the sound's
    // own volume, which waits for Resume while paused.
    player_volume_.Start(fade, player_volume_.current, value);
    StartAt(&player_volume_, now);
  } else {
    player_volume_ = FadeAt(value);
  }
  ApplyVolume();
}

void CHvslStreamVoice::SetSoundVolume(float value, uint32_t fade, uint32_t now) {
  if (fade == 0) {
    sound_volume_ = FadeAt(value);
    ApplyVolume();
    state_ &= ~kVolumeFade;
    return;
  }
  sound_volume_.Start(fade, sound_volume_.current, value);
  if (!(state_ & (kPaused | kPlayPending))) {
    StartAt(&sound_volume_, now);
    ApplyVolume();
  }
  state_ |= kVolumeFade;
}

void CHvslStreamVoice::SetPitch(float value, uint32_t fade, uint32_t now) {
  if (fade == 0) {
    pitch_ = FadeAt(value);
    ApplyPitch();
    state_ &= ~kPitchFade;
    return;
  }
  pitch_.Start(fade, pitch_.current, value);
  if (!(state_ & (kPaused | kPlayPending))) {
    StartAt(&pitch_, now);
    ApplyPitch();
  }
  state_ |= kPitchFade;
}

bool CHvslStreamVoice::Tick(uint32_t now, bool force) {
  bool changed = player_volume_.duration != 0 && player_volume_.Tick(now);
  // With nothing playing, the sound's fades jump to their targets, so they do not keep the worker
  // awake.
  if (!(state_ & kPlaying)) {
    Finish(&main_);
    Finish(&pause_gain_);
    Finish(&sound_volume_);
    Finish(&pitch_);
  } else if (!(state_ & kPaused)) {
    if (main_.duration > 0.0f) changed |= main_.Tick(now);
    // The main fade has run out. A silent level means a fade-out, so the voice stops; otherwise a
    // fade-in is complete and only the fade flags go.
    if ((state_ & (kFadingIn | kFadingOut)) && !(main_.duration > 0.0f)) {
      if (main_.current < kSilence) {
        StopNow();
        state_ &= kFailed;
        return false;
      }
      state_ &= ~(kFadingIn | kFadingOut);
    }
    if (pause_gain_.duration != 0) changed |= pause_gain_.Tick(now);
    if (pause_gain_.duration == 0) {
      if (state_ & kPausing) {
        PauseNow(now);
        state_ = (state_ & ~kPausing) | kPaused;
      } else {
        state_ &= ~kResuming;
      }
    }
    if (sound_volume_.duration != 0) changed |= sound_volume_.Tick(now);
    if (pitch_.duration != 0 && pitch_.Tick(now)) ApplyPitch();
  }
  if (changed || force) ApplyVolume();
  // The player fade of a voice that plays nothing changes nothing heard:
  // no ticks for it until the voice plays again.
  bool busy =
      ((state_ & kPlaying) && player_volume_.duration != 0) || main_.duration > 0.0f || pause_gain_.duration != 0;
  if (sound_volume_.duration != 0) {
    busy = true;
  } else {
    state_ &= ~kVolumeFade;
  }
  if (pitch_.duration != 0) {
    busy = true;
  } else {
    state_ &= ~kPitchFade;
  }
  return busy;
}

int32_t CHvslStreamVoice::ComputeVolume() {
  // The gains multiply, then turn into hundredths of a decibel: 0.5 * 0.5 = 0.25 gives 2000 *
  // log10(0.25) = -1204.
  float gain = sound_volume_.current * pause_gain_.current * main_.current * player_volume_.current;
  if (duck_mode_ == 1) gain *= duck_gain_;
  // Written as a negation so that NaN, like 0, gives the floor and does not reach log10.
  if (!(gain > kSilence)) return -10000;
  return std::clamp(static_cast<int32_t>(2000.0 * std::log10(gain)), -10000, 0);
}

void CHvslStreamVoice::ApplyVolume() { buffer_.SetVolume(ComputeVolume()); }

void CHvslStreamVoice::ApplyPitch() {
  // One octave is a factor of two: a 44100 Hz stream plays at 22050 for -1 and at 88200 for 1.
  const uint32_t rate = loader_.GetFormat()->Format.nSamplesPerSec;
  buffer_.SetFrequency(static_cast<uint32_t>(std::pow(2.0, static_cast<double>(pitch_.current)) * rate));
}

}  // namespace hvsl
