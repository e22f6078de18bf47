/*
 * Validates caller requests and merges them into one pending command, so that later calls override
 * or fold into earlier ones. Update offers that command to the voice without waiting; while the
 * voice still holds an earlier one, this command stays and goes on collecting changes. A queued
 * play owns one reference on its file, which passes to the voice with the command or is released
 * when the play is dropped. The create and destroy functions at the end build the player in memory
 * that the caller supplies and keeps.
 */
#include "sound/hvsl/stream_player.h"

#include <mutex>
#include <new>

#include "sound/hvsl/result.h"

namespace hvsl {

using Guard = std::lock_guard<platform::RecursiveLock>;

namespace {

constexpr uint32_t kMaxFade = 30000;

// A NaN fails both comparisons, so the range checks reject it as well.
bool Gain(float v) { return v >= 0.0f && v <= 1.0f; }
bool Pitch(float v) { return v >= -2.0f && v <= 1.0f; }

HvslStreamCommand Empty() {
  HvslStreamCommand c;
  c.flags = 0;
  return c;
}

}  // namespace

CHvslStreamPlayer::CHvslStreamPlayer(HvslSoundDevice* device) : device_(device), voice_(device), command_(Empty()) {}

CHvslStreamPlayer::~CHvslStreamPlayer() { Shutdown(false); }

int32_t CHvslStreamPlayer::Initialize(const HvslStreamVoiceSetup& setup) {
  // Nothing reaches the player before it registers; the voice asks the
  // device for its settings, so the player's lock is not held here.
  const int32_t result = voice_.Create(setup);
  if (result != 0) {
    voice_.Destroy();
    return result;
  }
  {
    Guard guard(lock_);
    command_ = Empty();
  }
  // Registered outside the player's lock: the device's update takes its own
  // lock, then this player's.
  const int32_t slot = device_->RegisterStreamPlayer(this);
  Guard guard(lock_);
  // A negative slot is the device's error code and is returned as it is; device_slot_ stays -1, so
  // a later Shutdown does not unregister.
  if (slot < 0) {
    command_ = Empty();
    voice_.Destroy();
    return slot;
  }
  device_slot_ = slot;
  return 0;
}

void CHvslStreamPlayer::Shutdown(bool keep_registration) {
  // Runs twice in a normal teardown, from HvslDestroyStreamPlayer and again from the destructor;
  // resetting the slot keeps the second pass from unregistering again. It comes before the guard
  // to keep the lock order of device first, player second.
  if (!keep_registration && device_slot_ >= 0) {
    device_->UnregisterStreamPlayer(this);
    device_slot_ = -1;
  }
  Guard guard(lock_);
  DropPendingPlay();
  command_ = Empty();
  voice_.Destroy();
}

int32_t CHvslStreamPlayer::GetDeviceSlot() {
  Guard guard(lock_);
  return device_slot_;
}

// Call with lock_ held. It gives back the reference that Play took, so it must not see a play the
// voice has accepted; Update clears the flag and pointer for that reason.
void CHvslStreamPlayer::DropPendingPlay() {
  if ((command_.flags & HvslStreamCommand::kPlay) && command_.play.file != nullptr) command_.play.file->Release();
  command_.play.file = nullptr;
  command_.flags &= ~HvslStreamCommand::kPlay;
}

int32_t CHvslStreamPlayer::Play(CHvslStrFile* file, uint32_t offset, const HvslStreamPlayParams& p) {
  if (file == nullptr) return kHvslInvalidArgument;
  if (((p.flags & 0x100) && !Gain(p.volume)) || ((p.flags & 0x200) && !Pitch(p.pitch)) || p.fadeIn > kMaxFade) {
    return kHvslInvalidArgument;
  }
  Guard guard(lock_);
  DropPendingPlay();
  file->AddRef();
  HvslStreamPlay& play = command_.play;
  play.file = file;
  play.offset = offset;
  play.flags = p.flags;
  play.volume = p.volume;
  play.pitch = p.pitch;
  play.start = p.start;
  play.loops = p.loops;
  play.fadeIn = p.fadeIn;
  play.curve = p.curve;
  command_.flags = (command_.flags | HvslStreamCommand::kPlay) & ~HvslStreamCommand::kStop;
  // A pending level change without a fade becomes the play's start level.
  if ((command_.flags & HvslStreamCommand::kSoundVolume) && command_.soundVolume.fade == 0) {
    if (!(play.flags & 0x100)) {
      play.volume = command_.soundVolume.value;
      play.flags |= 0x100;
    }
    command_.flags &= ~HvslStreamCommand::kSoundVolume;
  }
  if ((command_.flags & HvslStreamCommand::kPitch) && command_.pitch.fade == 0) {
    if (!(play.flags & 0x200)) {
      play.pitch = command_.pitch.value;
      play.flags |= 0x200;
    }
    command_.flags &= ~HvslStreamCommand::kPitch;
  }
  return 0;
}

int32_t CHvslStreamPlayer::Stop(uint32_t fade_ms, int32_t curve) {
  if (fade_ms > kMaxFade) return kHvslInvalidArgument;
  Guard guard(lock_);
  command_.stop = {fade_ms, curve};
  // A stop cancels a play that has not reached the voice, while Play clears kStop, so the later
  // call of the two wins.
  DropPendingPlay();
  command_.flags |= HvslStreamCommand::kStop;
  return 0;
}

int32_t CHvslStreamPlayer::Pause(uint32_t fade_ms) {
  if (fade_ms > kMaxFade) return kHvslInvalidArgument;
  Guard guard(lock_);
  command_.pauseFade = fade_ms;
  command_.flags = (command_.flags | HvslStreamCommand::kPause) & ~HvslStreamCommand::kResume;
  return 0;
}

int32_t CHvslStreamPlayer::Resume(uint32_t fade_ms) {
  if (fade_ms > kMaxFade) return kHvslInvalidArgument;
  Guard guard(lock_);
  command_.resumeFade = fade_ms;
  command_.flags = (command_.flags | HvslStreamCommand::kResume) & ~HvslStreamCommand::kPause;
  return 0;
}

int32_t CHvslStreamPlayer::SetPlayerVolume(float volume, uint32_t fade_ms) {
  if (!Gain(volume) || fade_ms > kMaxFade) return kHvslInvalidArgument;
  Guard guard(lock_);
  command_.playerVolume = {volume, fade_ms};
  command_.flags |= HvslStreamCommand::kPlayerVolume;
  return 0;
}

int32_t CHvslStreamPlayer::SetSoundVolume(float volume, uint32_t fade_ms) {
  if (!Gain(volume) || fade_ms > kMaxFade) return kHvslInvalidArgument;
  Guard guard(lock_);
  command_.soundVolume = {volume, fade_ms};
  command_.flags |= HvslStreamCommand::kSoundVolume;
  // kSoundVolume stays set too, so the voice applies the level after starting the play even if the
  // play lacks 0x100.
  if (fade_ms == 0 && (command_.flags & HvslStreamCommand::kPlay)) command_.play.volume = volume;
  return 0;
}

int32_t CHvslStreamPlayer::SetPitch(float octaves, uint32_t fade_ms) {
  if (!Pitch(octaves) || fade_ms > kMaxFade) return kHvslInvalidArgument;
  Guard guard(lock_);
  command_.pitch = {octaves, fade_ms};
  command_.flags |= HvslStreamCommand::kPitch;
  if (fade_ms == 0 && (command_.flags & HvslStreamCommand::kPlay)) command_.play.pitch = octaves;
  return 0;
}

int32_t CHvslStreamPlayer::SetLoopCount(int32_t count) {
  Guard guard(lock_);
  if (command_.flags & HvslStreamCommand::kPlay) {
    command_.play.loops = count;
  } else {
    command_.loops = count;
    command_.flags |= HvslStreamCommand::kLoops;
  }
  return 0;
}

uint32_t CHvslStreamPlayer::GetState() {
  Guard guard(lock_);
  uint32_t state = voice_.GetState();
  // 0x3 is kPlaying with kPlayPending: a queued play counts as playing before the voice has seen
  // it.
  if (command_.flags & HvslStreamCommand::kPlay) state |= 0x3;
  return state;
}

int32_t CHvslStreamPlayer::GetStatus(HvslStreamStatus* out) {
  Guard guard(lock_);
  const int32_t result = voice_.GetStatus(out, nullptr);
  if (result == 0 && (command_.flags & HvslStreamCommand::kPlay)) out->state |= 0x3;
  return result;
}

HvslStreamCommand CHvslStreamPlayer::pending() {
  Guard guard(lock_);
  return command_;
}

void CHvslStreamPlayer::Update() {
  Guard guard(lock_);
  // Submitted even when empty: the voice takes a new ducking gain there.
  if (voice_.Submit(command_, false) == 0) {
    command_.flags = 0;
    command_.play.file = nullptr;
  }
}

size_t HvslGetStreamPlayerWorkSize(const HvslStreamVoiceSetup*) {
  // Rounds up to a multiple of 16: a size of 1000 would give 1015 & ~15 = 1008.
  return (sizeof(CHvslStreamPlayer) + 15) & ~size_t{15};
}

int32_t HvslCreateStreamPlayer(CHvslStreamPlayer** out, HvslSoundDevice* device, const HvslStreamVoiceSetup* setup,
                               void* memory, size_t size) {
  if (out == nullptr) return kHvslInvalidArgument;
  *out = nullptr;
  if (device == nullptr || setup == nullptr || memory == nullptr || size < HvslGetStreamPlayerWorkSize(setup)) {
    return kHvslInvalidArgument;
  }
  if (reinterpret_cast<uintptr_t>(memory) % alignof(CHvslStreamPlayer) != 0) return kHvslInvalidArgument;
  // The object lives in the caller's memory, so failure and destruction run the destructor by hand
  // and free nothing.
  auto* player = new (memory) CHvslStreamPlayer(device);
  const int32_t result = player->Initialize(*setup);
  if (result != 0) {
    player->Shutdown(false);
    player->~CHvslStreamPlayer();
    return result;
  }
  *out = player;
  return 0;
}

void HvslDestroyStreamPlayer(CHvslStreamPlayer* player) {
  if (player == nullptr) return;
  player->Shutdown(false);
  player->~CHvslStreamPlayer();
}

}  // namespace hvsl
