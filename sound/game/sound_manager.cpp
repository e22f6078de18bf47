/*
 * Runs the game's sound on one output device: a streamed music track, and numbered channels that
 * play either a cue from a sound bank or a voice file. Bind must come first, since the device is
 * created on its window when a system first starts. An effect is prepared on a channel, then
 * played; the handle kept for the channel and its from_bank_ flag tell later stop, volume and
 * status calls which player to ask. Music is only queued by a play request, and UpdateBgm starts
 * it once the old track is silent. Positions arrive in game units and are scaled for the device.
 */
#include "sound/game/sound_manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/resources/game_config.h"
#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/user_paths.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_tables.h"
#include "sound/stream/at_stream_player.h"
#include "sound/stream/sound_device.h"
#include "sound/stream/sound_stream_set.h"

namespace {

constexpr int kFirstVoiceChannel = 10;
constexpr int kLastChannel = kSoundChannelCount - 1;
constexpr int kMaxFadeMs = 30000;
// Either of the two low status bits counts as audible; the mask is shared by music, bank sounds
// and voices.
constexpr uint32_t kStatusAudible = 0x3;

bool ValidChannel(int channel) { return channel >= 0 && channel <= kLastChannel; }

// A file of the program's folder through the library's file system.
bool OpenProgramFile(hvgl::CSimpleFileInputStream* in, const char* relative) {
  const char* path = GetInstallPath(relative);
  return path[0] != '\0' && in->Open(path, hvgl::kFileModeNative, 2, 0);
}

// The stream-set header of a music file: one track, the whole file.
void BuildMusicHeader(uint8_t out[28]) {
  // The 8-byte tag and five 4-byte fields fill the 28 bytes exactly. Fields are written low byte
  // first whatever the machine's order: the second one, 28, lands in bytes 12 to 15 as 1C 00 00
  // 00.
  const uint32_t fields[5] = {28, 28, 0, 1, 0};
  std::memcpy(out, "_LVH0000", 8);
  for (int i = 0; i < 5; ++i) {
    for (int b = 0; b < 4; ++b) out[8 + 4 * i + b] = static_cast<uint8_t>(fields[i] >> (8 * b));
  }
}

}  // namespace

// Touches no device; it only resets the state and reports whether the window is a real one. The
// device follows in AcquireDevice.
bool CSoundManager::Bind(platform::WindowHandle window) {
  window_ = window;
  bgm_ready_ = false;
  effects_ready_ = false;
  listener_ = hvsl::SoundListener{};
  // Every send carries the distance factor, and the device refuses one of
  // 0: the factor starts at 1 so the listener can be placed from the start.
  listener_.distanceFactor = 1.0f;
  listener_.rolloffFactor = 0.0f;
  listener_.dopplerFactor = 0.0f;
  listener_flags_ = 0x3D;
  return window != platform::WindowHandle::kNone;
}

// Music and effects share this one device, created on first need. A failure is not remembered, so
// the next start call tries again.
hvsl::CSoundDevice* CSoundManager::AcquireDevice() {
  if (window_ == platform::WindowHandle::kNone) return nullptr;
  if (device_ != nullptr) return device_;
  hvsl::SoundDeviceSettings settings;
  settings.desc.flags = 0x100;
  settings.desc.window = window_;
  settings.desc.deviceGuid = nullptr;
  settings.desc.cooperativeLevel = 2;
  settings.desc.sampleRate = 48000;
  settings.desc.channels = 2;
  settings.desc.bitsPerSample = 16;
  device_ = hvsl::CreateSoundDevice(&settings, &g_memory_pool10);
  if (device_ != nullptr) device_->library_device()->SetDucking(0.8f, 100, 500);
  return device_;
}

// A repeated call does nothing once the music runs. bgm_ready_ is set last, so a failed start
// leaves the other music methods refusing and can be tried again.
bool CSoundManager::StartBgmSystem() {
  if (bgm_ready_) return true;
  if (AcquireDevice() == nullptr) return false;
  bgm_ = BgmPlayer{};
  bgm_.player = hvsl::CreateATStreamPlayer(device_, 131072, 4, 524288, 524288, 6);
  if (bgm_.player == nullptr) return false;
  bgm_.player->SetLookAhead(5000);
  // The player's own volume is set once, to 35 percent of the stored level: a level of 1.0 gives
  // 0.35. SetBgmLevel later changes only the separate volume set on the next line.
  bgm_.player->SetPlayerVolume(bgm_.volume * 35.0f / 100.0f, 15000);
  bgm_.player->SetVolume(1.0f, 15000);
  bgm_.player->SetPitch(0.0f, 0);
  bgm_ready_ = true;
  return true;
}

// The channel rotation restarts even when the system already runs. The ready flag is set whether
// or not both players were created, so the methods below test each player for null; the result
// tells whether both exist.
bool CSoundManager::StartEffectSystem() {
  next_bank_channel_ = 0;
  next_voice_channel_[0] = 10;
  next_voice_channel_[1] = 12;
  if (effects_ready_) return true;
  if (AcquireDevice() == nullptr) return false;
  hvsl::HvslEffectPlayerDesc desc;
  desc.reserved = 0;
  desc.bankSetCount = 1;
  desc.banksPerSet = kSoundBankCount;
  desc.voiceCount = kSoundChannelCount;
  // The 14 flat and 52 positional requests add up to the 66 channels.
  desc.requestCount2D = 14;
  desc.requestCount3D = 52;
  effect_manager_ = device_->CreateEffectManager(desc);
  voice_player_ = device_->CreateInMemoryStreamPlayer();
  effects_ready_ = true;
  voice_files_.fill(nullptr);
  for (int bank = 0; bank < kSoundBankCount; ++bank) LoadBank(bank);
  return effect_manager_ != nullptr && voice_player_ != nullptr;
}

// Called for each bank at start-up and again before a bank sound plays, so a bank that failed gets
// another chance then. A loaded bank returns at once.
bool CSoundManager::LoadBank(int bank) {
  if (bank < 0 || bank >= kSoundBankCount) return false;
  if (bank_loaded_[bank]) return true;
  if (effect_manager_ == nullptr) return false;
  char name[128];
  hvgl::CSimpleFileInputStream in;
  std::snprintf(name, sizeof name, "%s.whd", g_sound_banks[bank].stem);
  hvsl::CSoundBankHeaderData* header = OpenProgramFile(&in, name) ? device_->LoadBankHeader(&in) : nullptr;
  in.Close();
  std::snprintf(name, sizeof name, "%s.wbd", g_sound_banks[bank].stem);
  hvsl::CSoundBankData* data = OpenProgramFile(&in, name) ? device_->LoadBankData(&in) : nullptr;
  in.Close();
  // A bank counts as loaded only when both of its files were read and the effect manager took
  // them; one file alone is of no use.
  if (header != nullptr && data != nullptr && effect_manager_->SetBank(header, data, static_cast<uint32_t>(bank))) {
    bank_loaded_[bank] = true;
  }
  // This function's own references are dropped on success and failure alike.
  hvgl::ReleaseResource(header);
  hvgl::ReleaseResource(data);
  return bank_loaded_[bank];
}

// Players go before the stream sets they read from. Ids and handles are reset so that no channel
// refers to a released object. The device is left to ShutdownSoundManager, which drops it after
// this.
void CSoundManager::ReleaseAll() {
  if (bgm_.player != nullptr) hvgl::ReleaseResource(bgm_.player);
  bgm_.player = nullptr;
  hvgl::ReleaseResource(bgm_.stream_set);
  bgm_.stream_set = nullptr;
  bgm_ready_ = false;
  hvgl::ReleaseResource(voice_player_);
  voice_player_ = nullptr;
  for (hvsl::CSoundStreamset*& set : voice_files_) {
    hvgl::ReleaseResource(set);
    set = nullptr;
  }
  hvgl::ReleaseResource(effect_manager_);
  effect_manager_ = nullptr;
  effects_ready_ = false;
  for (bool& loaded : bank_loaded_) loaded = false;
  channel_ids_.fill(-1);
  handles_.fill(0);
}

// ---- Channels ----

bool CSoundManager::PrepareChannel(int channel, int id) {
  if (!effects_ready_ || !ValidChannel(channel)) return false;
  const SoundIdRow* row = GetSoundIdRow(id);
  if (row == nullptr) return false;
  // The sound is already in place, so replaying the same voice does not read its file again.
  if (channel_ids_[channel] == id) return true;
  // A row without a path is a bank sound: its data lives in the bank, so recording the id is
  // enough.
  if (row->path == nullptr) {
    channel_ids_[channel] = id;
    return true;
  }
  hvgl::CSimpleFileInputStream in;
  if (!OpenProgramFile(&in, row->path)) return false;
  if (device_ != nullptr) {
    // The channel's old file is let go here, so whatever plays from it must be stopped first, as
    // PlaySound and PlayPositionalSound do.
    hvgl::ReleaseResource(voice_files_[channel]);
    voice_files_[channel] = device_->LoadStreamSet(&in);
  }
  in.Close();
  // The id is recorded only for a loaded file, so a later play tries again.
  channel_ids_[channel] = voice_files_[channel] != nullptr ? id : -1;
  return true;
}

// Plays what PrepareChannel left on the channel, at the channel's stored volume. With output off
// nothing starts, so a sound requested meanwhile is not heard later when output returns.
bool CSoundManager::PlayOnChannel(int channel) {
  if (!effects_ready_ || !output_enabled_ || !ValidChannel(channel)) return false;
  const int id = channel_ids_[channel];
  const SoundIdRow* row = GetSoundIdRow(id);
  if (row == nullptr) return false;
  const float volume = static_cast<float>(channel_volumes_[channel]) / 100.0f;
  if (row->path == nullptr) {
    if (effect_manager_ == nullptr || !LoadBank(row->bank)) return false;
    hvsl::CHvslEffectPlayer* player = effect_manager_->player();
    const uint32_t flags = (id == 15 || id == 17) ? 0x800 : id == 110 ? 0x400 : 0;
    from_bank_[channel] = true;
    hvsl::HvslPlayParams params;
    params.set = 0;
    params.bankSlot = static_cast<uint8_t>(row->bank);
    params.cue = static_cast<uint8_t>(row->cue);
    params.tag = 60;
    params.volume = volume;
    if (IsChannelPlaying(channel)) player->Stop(handles_[channel], 0, 0);
    player->ReleaseHandle(handles_[channel]);
    // Cleared before the new start, so that after a failed Play the channel counts as idle instead
    // of keeping a handle already given back.
    handles_[channel] = 0;
    uint32_t handle = 0;
    if (player->Play(flags, params, &handle) != 0) return false;
    handles_[channel] = handle;
    return true;
  }
  hvsl::CSoundStreamset* set = voice_files_[channel];
  if (voice_player_ == nullptr || set == nullptr) return false;
  // Sends later stop, volume and status calls for this channel to the voice player.
  from_bank_[channel] = false;
  hvsl::HvslMultiStreamPlayParams params;
  params.flags = 0x800;
  params.volume = volume;
  uint32_t handle = 0;
  if (voice_player_->player()->Play(15, set->file(), set->TrackOffset(0), params, &handle) != 0) return false;
  handles_[channel] = handle;
  return true;
}

// Only bank sounds not marked plain get a position; voice files and plain rows fall back to
// PlayOnChannel and ignore the coordinates.
bool CSoundManager::PlayOnChannelAt(int channel, float x, float y, float z) {
  if (!effects_ready_ || !output_enabled_ || !ValidChannel(channel)) return false;
  const SoundIdRow* row = GetSoundIdRow(channel_ids_[channel]);
  if (row == nullptr) return false;
  if (row->path != nullptr || row->plain) return PlayOnChannel(channel);
  if (effect_manager_ == nullptr || !LoadBank(row->bank)) return false;
  hvsl::CHvslEffectPlayer* player = effect_manager_->player();
  const float scale = distance_scale_;
  hvsl::HvslPlayParams3D params;
  params.set = 0;
  params.bankSlot = static_cast<uint8_t>(row->bank);
  params.cue = static_cast<uint8_t>(row->cue);
  params.tag = 60;
  params.volume = static_cast<float>(channel_volumes_[channel]) / 100.0f;
  // Game units become device units here: with a scale of 0.5, an x of 40 is sent as 20. The
  // distances are scaled alike so that the proportions hold.
  params.position = {x * scale, y * scale, z * scale, 1.0f};
  params.minDistance = min_distance_ * scale;
  params.maxDistance = max_distance_ * scale;
  from_bank_[channel] = true;
  if (IsChannelPlaying(channel)) player->Stop(handles_[channel], 0, 0);
  player->ReleaseHandle(handles_[channel]);
  handles_[channel] = 0;
  float lx = 0.0f, ly = 0.0f, lz = 0.0f;
  GetListenerPosition(&lx, &ly, &lz);
  const double dx = x - lx, dy = y - ly, dz = z - lz;
  // Measured in game units, since GetListenerPosition undoes the scale; if that read fails, the
  // listener counts as being at the origin. A sound at (30, 40, 0) from there is 50 away: it plays
  // with a cutoff of 50 but not 49. The channel's earlier sound has been stopped by now either
  // way.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > cutoff_distance_) return false;
  const uint32_t flags = (channel_ids_[channel] == 15 || channel_ids_[channel] == 17) ? 0x800 : 0;
  uint32_t handle = 0;
  if (player->Play3D(flags, params, &handle) != 0) return false;
  handles_[channel] = handle;
  return true;
}

// A bank sound gives up its handle at once, so the channel counts as idle even while the fade
// runs. A voice keeps its handle, and IsChannelPlaying goes on asking the player about it. A
// negative fade becomes 0.
bool CSoundManager::StopChannel(int channel, int fade_ms) {
  if (!effects_ready_ || !ValidChannel(channel)) return false;
  const uint32_t fade = static_cast<uint32_t>(fade_ms < 0 ? 0 : fade_ms);
  if (from_bank_[channel]) {
    if (effect_manager_ == nullptr) return false;
    effect_manager_->player()->Stop(handles_[channel], 0, fade);
    effect_manager_->player()->ReleaseHandle(handles_[channel]);
    handles_[channel] = 0;
    return true;
  }
  if (voice_player_ == nullptr) return false;
  voice_player_->player()->StopTrack(handles_[channel], fade);
  return true;
}

// Handle 0 means nothing was started. Otherwise the player that owns the handle is asked, and a
// failed query counts as not playing.
bool CSoundManager::IsChannelPlaying(int channel) {
  if (!effects_ready_ || !ValidChannel(channel) || handles_[channel] == 0) return false;
  if (from_bank_[channel]) {
    int32_t status = 0;
    return effect_manager_ != nullptr && effect_manager_->player()->GetStatus(handles_[channel], &status) == 0 &&
           (static_cast<uint32_t>(status) & kStatusAudible) != 0;
  }
  hvsl::HvslTrackStatus status;
  return voice_player_ != nullptr && voice_player_->player()->GetStatus(handles_[channel], &status, nullptr) == 0 &&
         (status.status & kStatusAudible) != 0;
}

// Changes the running sound only, not the stored volume. The channel must already be checked,
// since it indexes the arrays directly.
void CSoundManager::ApplyChannelVolume(int channel, int volume) {
  if (!effects_ready_ || handles_[channel] == 0) return;
  if (from_bank_[channel]) {
    if (effect_manager_ != nullptr) {
      effect_manager_->player()->SetVolume(handles_[channel], 0.75f * static_cast<float>(volume) / 100.0f);
    }
  } else if (voice_player_ != nullptr) {
    voice_player_->player()->SetVolume(handles_[channel], static_cast<float>(volume) / 100.0f, 0);
  }
}

// The volume is limited to 0..100, so 130 becomes 100, and is stored even when the channel is idle
// or output is off; the next play on the channel reads it.
bool CSoundManager::SetChannelVolume(int channel, int volume) {
  if (!ValidChannel(channel)) return false;
  volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
  if (IsChannelPlaying(channel)) ApplyChannelVolume(channel, output_enabled_ ? volume : 0);
  channel_volumes_[channel] = volume;
  return true;
}

void CSoundManager::SetOutputEnabled(bool enabled) {
  if (enabled == output_enabled_) return;
  // Must change before SetBgmLevel, which reads it: off sends level 0 but keeps bgm_volume_, so on
  // can restore it. Music at 70 drops to 0 and comes back at 70, both without a fade.
  output_enabled_ = enabled;
  SetBgmLevel(bgm_volume_, 0);
  for (int channel = 0; channel < kSoundChannelCount; ++channel) {
    if (IsChannelPlaying(channel)) ApplyChannelVolume(channel, enabled ? channel_volumes_[channel] : 0);
  }
}

// Bank sounds take channels 0 to 5 in turn, and the seventh reuses the first. Voices alternate
// within a pair, 10 and 11, or 12 and 13 for ids 920 to 925: id 922 plays on 12, the next of its
// kind on 13, then 12 again.
int CSoundManager::PlaySound(int id) {
  if (id < 0 || id > kLastSoundId) return kNoSoundChannel;
  int channel;
  int pair = -1;
  if (id < kFirstVoiceId) {
    channel = next_bank_channel_;
  } else {
    pair = (id >= 920 && id <= 925) ? 1 : 0;
    channel = next_voice_channel_[pair];
  }
  if (IsChannelPlaying(channel)) StopChannel(channel, 0);
  if (!PrepareChannel(channel, id) || !PlayOnChannel(channel)) return kNoSoundChannel;
  if (pair < 0) {
    // The turn moves on only after a successful start, so a failed request leaves the same channel
    // for the next one.
    next_bank_channel_ = (next_bank_channel_ + 1) % 6;
    return channel;
  }
  const int first = kFirstVoiceChannel + 2 * pair;
  // The pair's other voice fades out over 300 ms under the new one. That overlap is why each kind
  // of voice needs two channels.
  for (int other = first; other < first + 2; ++other) {
    if (other != channel && IsChannelPlaying(other)) StopChannel(other, 300);
  }
  next_voice_channel_[pair] = channel + 1 < first + 2 ? channel + 1 : first;
  return channel;
}

// ---- Music ----

bool CSoundManager::BgmAudible() const {
  // With the sound setting off this is false whatever the player does, so UpdateBgm does not wait
  // for a fade then.
  return g_game.m_sound_on != 0 && bgm_.player != nullptr && (bgm_.player->GetStatus() & kStatusAudible) != 0;
}

// Queues the track and returns the one before it; a track already current is left running and
// returned itself. The previous number is read first because StopBgmTrack resets it to -1.
int CSoundManager::PlayBgmTrack(int track) {
  if (track == bgm_track_ && bgm_started_) return bgm_track_;
  const int previous = bgm_track_;
  StopBgmTrack(2000);
  if (track >= 0 && track < kBgmTrackCount && bgm_ready_) {
    int fade = 2000;
    if (BgmAudible()) {
      // Music that is still audible gets a second, shorter stop: 1000 ms in place of the 2000 just
      // requested.
      fade /= 2;
      bgm_.player->Stop(static_cast<uint32_t>(fade));
    }
    const char* path = GetInstallPath(g_bgm_tracks[track].path);
    const size_t length = std::strlen(path);
    // A path that does not fit is never cut: the request fails.
    if (length > 0 && length < sizeof bgm_.pending_path) {
      std::memcpy(bgm_.pending_path, path, length + 1);
    } else {
      bgm_.pending_path[0] = '\0';
    }
    bgm_.fade_ms = fade;
    bgm_.loop_setting = 10000;
  }
  bgm_track_ = track;
  bgm_requested_ = track;
  bgm_started_ = true;
  return previous;
}

// Only begins the stop. The stopping flag makes UpdateBgm wait for silence before it releases the
// stream set, which the player still needs during the fade.
void CSoundManager::StopBgmTrack(int fade_ms) {
  if (!bgm_ready_) return;
  bgm_track_ = -1;
  bgm_requested_ = -1;
  // Capped, so the player never refuses the stop and leaves the flag set.
  int fade = fade_ms > kMaxFadeMs ? kMaxFadeMs : fade_ms;
  // The fade ends up within 1..30000 ms: 0 becomes 1 and 45000 becomes 30000.
  if (fade <= 0) fade = 1;
  if (bgm_.player != nullptr) bgm_.player->Stop(static_cast<uint32_t>(fade));
  bgm_.stopping = true;
  bgm_.current_path[0] = '\0';
}

// Turns 0..100 into a level of 0 to 1, so 55 gives 0.55. While output is off the player gets 0 and
// bgm_volume_ keeps its earlier value. StartPendingBgm uses the stored level for the next track.
bool CSoundManager::SetBgmLevel(int volume, int fade_ms) {
  if (!bgm_ready_) return false;
  volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
  int applied = 0;
  if (output_enabled_) {
    bgm_volume_ = volume;
    applied = volume;
  }
  const int fade = fade_ms < 0 ? 0 : fade_ms > kMaxFadeMs ? kMaxFadeMs : fade_ms;
  float level = static_cast<float>(applied) / 100.0f;
  level = level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level;
  bgm_.volume = level;
  if (bgm_.player != nullptr) bgm_.player->SetVolume(level, static_cast<uint32_t>(fade));
  return true;
}

bool CSoundManager::SetBgmSection(int section) {
  if (!bgm_ready_ || bgm_.player == nullptr) return false;
  return bgm_.player->SetSection(section);
}

void CSoundManager::StartPendingBgm() {
  std::memcpy(bgm_.current_path, bgm_.pending_path, sizeof bgm_.current_path);
  // Emptied before the file is opened, so a track that cannot be opened is tried once and not on
  // every update.
  bgm_.pending_path[0] = '\0';
  // A set still held from an earlier track is let go, and the new track
  // starts in the same step.
  hvgl::ReleaseResource(bgm_.stream_set);
  bgm_.stream_set = nullptr;
  if (device_ == nullptr || bgm_.player == nullptr) return;
  uint8_t header[28];
  BuildMusicHeader(header);
  hvgl::CByteArrayInputStream in;
  in.Open(header, 0, sizeof header);
  // The header built in memory describes the stream, while the path names the file that holds the
  // music.
  bgm_.stream_set = device_->OpenStreamSet(&in, bgm_.current_path);
  if (bgm_.stream_set == nullptr) return;
  hvsl::HvslStreamPlayParams params;
  params.flags = 0x500;
  params.volume = bgm_.volume;
  params.pitch = 0.0f;
  params.start = 0;
  params.loops = bgm_.loop_setting > 0 ? -1 : 0;
  params.fadeIn = 0;
  params.curve = 0;
  // The start section is looked up by bgm_track_, so that must still be the queued track's number.
  bgm_.player->Play(bgm_.stream_set, 0, params, BgmStartSection(bgm_track_));
  bgm_.player->SetLoopCount(-1);
}

// A stop in progress holds everything back until the music is silent; only then are its stream set
// released and the flag cleared. A waiting track can start in that same call.
void CSoundManager::UpdateBgm() {
  if (!bgm_ready_) return;
  if (bgm_.stopping) {
    if (BgmAudible()) return;
    if (bgm_.player != nullptr) bgm_.player->Stop(1);
    hvgl::ReleaseResource(bgm_.stream_set);
    bgm_.stream_set = nullptr;
    bgm_.stopping = false;
  }
  if (!BgmAudible() && bgm_.pending_path[0] != '\0') StartPendingBgm();
}

// ---- Positional sounds and the listener ----

bool CSoundManager::SendListener() {
  if (!effects_ready_ || device_ == nullptr) return false;
  return device_->library_device()->SetListener(listener_, listener_flags_) == 0;
}

bool CSoundManager::SetListenerPosition(float x, float y, float z) {
  if (!effects_ready_ || device_ == nullptr) return false;
  listener_.position = {x * distance_scale_, y * distance_scale_, z * distance_scale_, 1.0f};
  return SendListener();
}

bool CSoundManager::GetListenerPosition(float* x, float* y, float* z) {
  if (!effects_ready_ || device_ == nullptr) return false;
  hvsl::SoundListener listener;
  if (device_->library_device()->GetListener(&listener) != 0) return false;
  const float scale = Scale();
  // Undoes the scaling of SetListenerPosition. Nothing is written unless the device read
  // succeeded, and a null pointer skips its coordinate.
  if (x != nullptr) *x = listener.position.x / scale;
  if (y != nullptr) *y = listener.position.y / scale;
  if (z != nullptr) *z = listener.position.z / scale;
  return true;
}

bool CSoundManager::SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz) {
  if (!effects_ready_ || device_ == nullptr) return false;
  listener_.front = {fx, fy, fz, 0.0f};
  listener_.top = {tx, ty, tz, 0.0f};
  return SendListener();
}

bool CSoundManager::SetListenerDistanceFactor(float factor) {
  if (!effects_ready_ || device_ == nullptr) return false;
  const float before = listener_.distanceFactor;
  listener_.distanceFactor = factor;
  if (SendListener()) return true;
  // Without putting the old factor back, every later position or orientation update would carry
  // the refused value again.
  listener_.distanceFactor = before;
  return false;
}

bool CSoundManager::SetPositionalSoundPosition(int channel, float x, float y, float z) {
  if (!effects_ready_ || !ValidChannel(channel)) return false;
  // A voice file has no position to move, so this counts as success.
  if (!from_bank_[channel]) return true;
  if (effect_manager_ == nullptr) return false;
  hvsl::Hvsl3DParams params;
  params.position = {x * distance_scale_, y * distance_scale_, z * distance_scale_, 1.0f};
  params.minDistance = min_distance_;
  params.maxDistance = max_distance_;
  return effect_manager_->player()->Set3DParams(handles_[channel], params, 1) == 0;
}
