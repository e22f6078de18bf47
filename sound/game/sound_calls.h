// The game's whole sound interface: free calls over the single sound
// manager. Each fetches the manager and, when there is none (sound off, or
// its start-up failed), only returns its failure value, so a run without
// sound plays nothing and never fails.
//
// Sound ids: 0..167 bank sounds, 168..3272 voice files. Channels 0..65.
// Music tracks 0..41. Volumes 0..100, fades in milliseconds, positions in
// game units. A negative id, channel or track is refused like one above the
// range.
#pragma once

class CPerson;
class CSoundManager;
class CTactics;

// Start-up: creates the manager on the frame window; null when it cannot.
CSoundManager* InitSoundManager();
// The manager, null before InitSoundManager succeeded.
CSoundManager* GetSoundManager();
// The per-frame step (the frame pump calls it).
void UpdateSound();
// The manager's output device (movies play their sound on it); null
// without a manager or device.
namespace platform::audio {
class IDirectSound8;
}
platform::audio::IDirectSound8* GetSoundOutputDevice();

// Music. No manager: PlayBgm and GetBgmTrack -1, GetBgmVolume -10000, the
// bool calls false.
int PlayBgm(int track);
void StopBgm();
void FadeOutBgm(int fade_ms);
int GetBgmTrack();
int GetBgmVolume();
bool SetBgmVolume(int volume);
bool SetBgmVolumeWithFade(int fade_ms, int volume);
bool SetBgmSection(int section);

// What the calls that play on a channel answer when nothing plays.
inline constexpr int kNoSoundChannel = -1;

// Effects and voices. PlaySoundEffect: the channel, or kNoSoundChannel (bad
// id, missing file or bank, no manager). The Stop calls answer true, false without a
// manager.
int PlaySoundEffect(int id);
bool StopAllSounds(int fade_ms);
bool StopPositionalSounds();
bool StopVoices();
void StopSoundChannel(int fade_ms, int channel);
bool IsSoundChannelPlaying(int channel);
bool IsVoicePlaying();
bool SetSoundEffectVolume(int volume);
bool SetVoiceVolume(int volume);

// Positional sounds and the listener.
bool PlayPositionalSound(int channel, int id, float x, float y, float z);
bool SetPositionalSoundPosition(int channel, float x, float y, float z);
bool SetListenerPosition(float x, float y, float z);
bool GetListenerPosition(float* x, float* y, float* z);
bool SetListenerOrientation(float front_x, float front_y, float front_z, float top_x, float top_y, float top_z);
// The manager, or null.
CSoundManager* SetPositionalCutoffDistance(float distance);

// Officer voices: the channel of PlaySoundEffect, or kNoSoundChannel; the
// tactic calls answer 1 when the category has no voices. No manager:
// kNoSoundChannel.
int PlayOfficerBattleVoice(int situation, CPerson* officer);
int PlayOfficerSingleCombatVoice(CPerson* officer, int situation);
int PlayOfficerTacticVoice(CTactics* tactic, CPerson* officer);
int PlayBattleVoiceByType(int voice_type, int column);
int PlaySingleCombatVoiceByType(int voice_type, int column);
int PlayTacticVoiceByType(int voice_type, int category, int value);

// Installed by the shell as the settings record's volume hook: pushes the
// three saved volumes (SetBgmVolumeWithFade(0, bgm), SetSoundEffectVolume,
// SetVoiceVolume, in that order).
void PushConfigVolumes(int bgm, int effects, int voices);
