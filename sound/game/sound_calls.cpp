// The free sound calls over the single manager. This file holds nothing
// else, so a test that links the call-recording double instead never mixes
// the two.
#include "sound/game/sound_calls.h"

#include <cstdlib>
#include <new>

#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/frame_window.h"
#include "sound/game/sound_manager.h"
#include "sound/stream/sound_device.h"

namespace {

CSoundManager* m_p_sound_manager = nullptr;
constexpr hvgl::AllocTag kGameTag{hvgl::kAllocCategoryGame, 0, 0};

}  // namespace

// Builds the manager in pool memory, binds it to the window, then starts music and effects.
// Neither start result is checked, so a manager can exist with only one half working; its methods
// test their own ready flags.
CSoundManager* InitSoundManagerOnWindow(platform::WindowHandle window) {
  // The manager lives until the process ends; its objects, threads and
  // device go at exit, before the pools.
  static const bool shutdown_at_exit = std::atexit(ShutdownSoundManager) == 0;
  (void)shutdown_at_exit;
  void* memory = g_memory_pool10.Alloc(static_cast<int>(sizeof(CSoundManager)), &kGameTag);
  if (memory == nullptr) {
    m_p_sound_manager = nullptr;
    g_err_log.Write("InitSoundManager (m_p_sound_manager == NULL) \n");
    return nullptr;
  }
  m_p_sound_manager = new (memory) CSoundManager();
  if (!m_p_sound_manager->Bind(window)) {
    g_err_log.Write("InitSoundManager Initialize error\n");
    return nullptr;
  }
  m_p_sound_manager->StartBgmSystem();
  m_p_sound_manager->StartEffectSystem();
  return m_p_sound_manager;
}

// Releases the manager's objects first, while the device they were made on still exists. The
// manager was built with placement new, so its destructor is called by hand before the memory goes
// back to the same pool. A second call finds the null pointer and returns.
void ShutdownSoundManager() {
  if (m_p_sound_manager == nullptr) return;
  m_p_sound_manager->ReleaseAll();
  m_p_sound_manager->~CSoundManager();
  g_memory_pool10.Free(m_p_sound_manager);
  m_p_sound_manager = nullptr;
  // The manager's device reference; the device goes with the last one.
  if (hvsl::CSoundDevice* device = hvsl::GetSoundDevice()) hvgl::ReleaseResource(device);
}

CSoundManager* InitSoundManager() { return InitSoundManagerOnWindow(platform::GetFrameWindow()); }

CSoundManager* GetSoundManager() { return m_p_sound_manager; }

// Callers must not release the result: the reference that came with it is given back here.
platform::audio::IDirectSound8* GetSoundOutputDevice() {
  if (m_p_sound_manager == nullptr) return nullptr;
  hvsl::CSoundDevice* device = hvsl::GetSoundDevice();
  if (device == nullptr || device->library_device() == nullptr) return nullptr;
  // A borrowed pointer: the device lives as long as the manager, and a
  // buffer made on it keeps it alive.
  platform::audio::IDirectSound8* direct_sound = device->library_device()->GetDirectSound();
  if (direct_sound != nullptr) direct_sound->Release();
  return direct_sound;
}

// The device is stepped first, then the music. PlayBgm only queues a track, so without this
// regular call a queued track would not start.
void UpdateSound() {
  if (hvsl::CSoundDevice* device = hvsl::GetSoundDevice()) device->library_device()->Update(0);
  if (m_p_sound_manager != nullptr && m_p_sound_manager->bgm_ready()) m_p_sound_manager->UpdateBgm();
}

// ---- Music ----

int PlayBgm(int track) { return m_p_sound_manager ? m_p_sound_manager->PlayBgmTrack(track) : -1; }

// Uses the shortest fade, 1 ms, because StopBgmTrack raises anything lower to 1 as well.
void StopBgm() {
  if (m_p_sound_manager) m_p_sound_manager->StopBgmTrack(1);
}

void FadeOutBgm(int fade_ms) {
  if (m_p_sound_manager) m_p_sound_manager->StopBgmTrack(fade_ms);
}

int GetBgmTrack() { return m_p_sound_manager ? m_p_sound_manager->bgm_track() : -1; }

int GetBgmVolume() {
  if (m_p_sound_manager == nullptr || !m_p_sound_manager->bgm_ready()) return -10000;
  return m_p_sound_manager->bgm_volume();
}

// Turning the music down takes 300 ms, turning it up or leaving it equal 1000 ms: from 80, a
// request for 50 fades in 300 and one for 100 in 1000. The -10000 that stands for "no music" is
// kept out of the comparison.
bool SetBgmVolume(int volume) {
  const int current = GetBgmVolume();
  const int fade = current != -10000 && volume < current ? 300 : 1000;
  return SetBgmVolumeWithFade(fade, volume);
}

bool SetBgmVolumeWithFade(int fade_ms, int volume) {
  return m_p_sound_manager != nullptr && m_p_sound_manager->SetBgmLevel(volume, fade_ms);
}

bool SetBgmSection(int section) { return m_p_sound_manager != nullptr && m_p_sound_manager->SetBgmSection(section); }

// ---- Effects and voices ----

int PlaySoundEffect(int id) { return m_p_sound_manager ? m_p_sound_manager->PlaySound(id) : -1; }

// True says only that a manager exists, not that a channel was playing; idle channels get the stop
// too.
bool StopAllSounds(int fade_ms) {
  if (m_p_sound_manager == nullptr) return false;
  for (int channel = 0; channel < kSoundChannelCount; ++channel) m_p_sound_manager->StopChannel(channel, fade_ms);
  return true;
}

// Channels 14 and up are taken as the positional ones. PlayPositionalSound accepts lower channels
// as well, and a sound placed there is not stopped here.
bool StopPositionalSounds() {
  if (m_p_sound_manager == nullptr) return false;
  for (int channel = 14; channel < kSoundChannelCount; ++channel) m_p_sound_manager->StopChannel(channel, 1000);
  return true;
}

// PlaySound puts voices on channels 10 to 13 only; keep this range in step with its channel pairs.
bool StopVoices() {
  if (m_p_sound_manager == nullptr) return false;
  for (int channel = 10; channel <= 13; ++channel) m_p_sound_manager->StopChannel(channel, 0);
  return true;
}

// The fade comes first here but second in StopChannel. Both are ints, so swapped arguments still
// compile.
void StopSoundChannel(int fade_ms, int channel) {
  if (m_p_sound_manager) m_p_sound_manager->StopChannel(channel, fade_ms);
}

bool IsSoundChannelPlaying(int channel) {
  return m_p_sound_manager != nullptr && m_p_sound_manager->IsChannelPlaying(channel);
}

bool IsVoicePlaying() {
  if (m_p_sound_manager == nullptr) return false;
  for (int channel = 10; channel <= 13; ++channel) {
    if (m_p_sound_manager->IsChannelPlaying(channel)) return true;
  }
  return false;
}

// Skips the voice channels 10 to 13, which SetVoiceVolume sets, so the two volumes stay
// independent.
bool SetSoundEffectVolume(int volume) {
  if (m_p_sound_manager == nullptr) return false;
  for (int channel = 0; channel < kSoundChannelCount; ++channel) {
    if (channel < 10 || channel > 13) m_p_sound_manager->SetChannelVolume(channel, volume);
  }
  return true;
}

bool SetVoiceVolume(int volume) {
  if (m_p_sound_manager == nullptr) return false;
  for (int channel = 10; channel <= 13; ++channel) m_p_sound_manager->SetChannelVolume(channel, volume);
  return true;
}

// ---- Positional sounds and the listener ----

bool PlayPositionalSound(int channel, int id, float x, float y, float z) {
  if (m_p_sound_manager == nullptr || channel < 0 || channel >= kSoundChannelCount || id < 0) return false;
  // A caller may repeat the request every frame: the same id still playing is left alone and
  // answers false, while a different id is cut off without a fade to make room.
  if (m_p_sound_manager->IsChannelPlaying(channel)) {
    if (m_p_sound_manager->channel_id(channel) == id) return false;
    m_p_sound_manager->StopChannel(channel, 0);
  }
  // The order matters: PlayOnChannelAt plays the id that PrepareChannel recorded for the channel.
  return m_p_sound_manager->PrepareChannel(channel, id) && m_p_sound_manager->PlayOnChannelAt(channel, x, y, z);
}

bool SetPositionalSoundPosition(int channel, float x, float y, float z) {
  return m_p_sound_manager != nullptr && m_p_sound_manager->SetPositionalSoundPosition(channel, x, y, z);
}

bool SetListenerPosition(float x, float y, float z) {
  return m_p_sound_manager != nullptr && m_p_sound_manager->SetListenerPosition(x, y, z);
}

// On false the three outputs are left untouched, so callers should set them beforehand.
bool GetListenerPosition(float* x, float* y, float* z) {
  return m_p_sound_manager != nullptr && m_p_sound_manager->GetListenerPosition(x, y, z);
}

bool SetListenerOrientation(float front_x, float front_y, float front_z, float top_x, float top_y, float top_z) {
  return m_p_sound_manager != nullptr &&
         m_p_sound_manager->SetListenerOrientation(front_x, front_y, front_z, top_x, top_y, top_z);
}

// The distance is in game units, like the positions it is compared with.
CSoundManager* SetPositionalCutoffDistance(float distance) {
  if (m_p_sound_manager) m_p_sound_manager->SetPositionalCutoffDistance(distance);
  return m_p_sound_manager;
}
