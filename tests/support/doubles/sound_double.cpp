// The call-recording double of the game's sound calls. Every call records
// its name and arguments and answers what it answers without a manager,
// unless Doubles().sound_manager is set (then its success value) or
// Doubles().results names it. Linked as an OBJECT library, so a test that
// also pulls a real call out of the sound library fails to link.
#include <cstdio>
#include <string>

#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::Doubles;
using orvex::test::RecordDoubleCall;

namespace {

// An entry in results wins over both defaults, even when its value is 0; without one,
// sound_manager picks the default. PlaySoundEffect, for instance, gives -1 without a manager, 0
// with one, and 7 if results says 7.
int Answer(const char* name, int without_manager, int with_manager) {
  const auto it = Doubles().results.find(name);
  if (it != Doubles().results.end()) return it->second;
  return Doubles().sound_manager ? with_manager : without_manager;
}

// Any nonzero entry in results counts as true, -1 included.
bool AnswerBool(const char* name) { return Answer(name, 0, 1) != 0; }

// Each value brings its own leading space, so the text can be joined straight onto a name: {3, 7}
// gives " 3 7".
std::string Args(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += " " + std::to_string(v);
  return s;
}

// %g drops trailing zeros and keeps six significant digits, so 1.5f gives " 1.5", 0.0f gives " 0"
// and 1234567.0f gives " 1.23457e+06". Expected texts must be written that way.
std::string Floats(std::initializer_list<float> values) {
  std::string s;
  for (float v : values) {
    char text[32];
    std::snprintf(text, sizeof text, " %g", static_cast<double>(v));
    s += text;
  }
  return s;
}

void Record(const char* name, const std::string& args = "") { RecordDoubleCall(name + args); }

}  // namespace

// The member really changes as well. The manager from GetSoundManager is one static object, so its
// value outlasts ResetDoubles.
void CSoundManager::SetOutputEnabled(bool enabled) {
  output_enabled_ = enabled;
  RecordDoubleCall(std::string("CSoundManager::SetOutputEnabled ") + (enabled ? "1" : "0"));
}

// Sets nothing up: it returns null unless sound_manager is set, and an entry in results has no
// effect on it.
CSoundManager* InitSoundManager() {
  Record("InitSoundManager");
  return GetSoundManager();
}

// Not recorded, so code that keeps asking for the manager doesn't fill the call log.
CSoundManager* GetSoundManager() {
  static CSoundManager manager;
  return Doubles().sound_manager ? &manager : nullptr;
}

void UpdateSound() { Record("UpdateSound"); }

// The double has no device: movies play without sound.
platform::audio::IDirectSound8* GetSoundOutputDevice() { return nullptr; }

// Gives -1 with or without a manager; a test that needs another answer must list PlayBgm in
// results. GetBgmTrack works the same way and doesn't remember the track played here.
int PlayBgm(int track) {
  Record("PlayBgm", Args({track}));
  return Answer("PlayBgm", -1, -1);
}
void StopBgm() { Record("StopBgm"); }
void FadeOutBgm(int fade_ms) { Record("FadeOutBgm", Args({fade_ms})); }
int GetBgmTrack() {
  Record("GetBgmTrack");
  return Answer("GetBgmTrack", -1, -1);
}
// The answer is fixed at -10000 without a manager and 100 with one; a volume passed to
// SetBgmVolume isn't kept.
int GetBgmVolume() {
  Record("GetBgmVolume");
  return Answer("GetBgmVolume", -10000, 100);
}
bool SetBgmVolume(int volume) {
  Record("SetBgmVolume", Args({volume}));
  return AnswerBool("SetBgmVolume");
}
bool SetBgmVolumeWithFade(int fade_ms, int volume) {
  Record("SetBgmVolumeWithFade", Args({fade_ms, volume}));
  return AnswerBool("SetBgmVolumeWithFade");
}
bool SetBgmSection(int section) {
  Record("SetBgmSection", Args({section}));
  return AnswerBool("SetBgmSection");
}

// With a manager the success value is 0, so callers must test for -1 and not for zero.
int PlaySoundEffect(int id) {
  Record("PlaySoundEffect", Args({id}));
  return Answer("PlaySoundEffect", -1, 0);
}
bool StopAllSounds(int fade_ms) {
  Record("StopAllSounds", Args({fade_ms}));
  return AnswerBool("StopAllSounds");
}
bool StopPositionalSounds() {
  Record("StopPositionalSounds");
  return AnswerBool("StopPositionalSounds");
}
bool StopVoices() {
  Record("StopVoices");
  return AnswerBool("StopVoices");
}
void StopSoundChannel(int fade_ms, int channel) { Record("StopSoundChannel", Args({fade_ms, channel})); }
// Nothing plays here, so the answer is false even with a manager. To test code that waits for a
// channel, set the entry in results to 1, and back to 0 to let the wait end.
bool IsSoundChannelPlaying(int channel) {
  Record("IsSoundChannelPlaying", Args({channel}));
  return Answer("IsSoundChannelPlaying", 0, 0) != 0;
}
bool IsVoicePlaying() {
  Record("IsVoicePlaying");
  return Answer("IsVoicePlaying", 0, 0) != 0;
}
bool SetSoundEffectVolume(int volume) {
  Record("SetSoundEffectVolume", Args({volume}));
  return AnswerBool("SetSoundEffectVolume");
}
bool SetVoiceVolume(int volume) {
  Record("SetVoiceVolume", Args({volume}));
  return AnswerBool("SetVoiceVolume");
}

// Integers come before the floats, as in "PlayPositionalSound 2 40 1.5 0 -3".
bool PlayPositionalSound(int channel, int id, float x, float y, float z) {
  Record("PlayPositionalSound", Args({channel, id}) + Floats({x, y, z}));
  return AnswerBool("PlayPositionalSound");
}
bool SetPositionalSoundPosition(int channel, float x, float y, float z) {
  Record("SetPositionalSoundPosition", Args({channel}) + Floats({x, y, z}));
  return AnswerBool("SetPositionalSoundPosition");
}
bool SetListenerPosition(float x, float y, float z) {
  Record("SetListenerPosition", Floats({x, y, z}));
  return AnswerBool("SetListenerPosition");
}
// The outputs are zeroed whatever the answer, so a caller that ignores a false result still reads
// defined values. Null pointers are skipped, and a position set earlier isn't given back.
bool GetListenerPosition(float* x, float* y, float* z) {
  Record("GetListenerPosition");
  for (float* p : {x, y, z}) {
    if (p != nullptr) *p = 0.0f;
  }
  return AnswerBool("GetListenerPosition");
}
bool SetListenerOrientation(float front_x, float front_y, float front_z, float top_x, float top_y, float top_z) {
  Record("SetListenerOrientation", Floats({front_x, front_y, front_z, top_x, top_y, top_z}));
  return AnswerBool("SetListenerOrientation");
}
// Returns the manager pointer, so only sound_manager decides the answer and results isn't looked
// at.
CSoundManager* SetPositionalCutoffDistance(float distance) {
  Record("SetPositionalCutoffDistance", Floats({distance}));
  return GetSoundManager();
}
bool CSoundManager::SetListenerDistanceFactor(float factor) {
  Record("CSoundManager::SetListenerDistanceFactor", Floats({factor}));
  return AnswerBool("CSoundManager::SetListenerDistanceFactor");
}

// The person isn't recorded, so two officers in the same situation leave equal entries. With a
// manager, 10 is the answer for every voice call from here on.
int PlayOfficerBattleVoice(int situation, CPerson*) {
  Record("PlayOfficerBattleVoice", Args({situation}));
  return Answer("PlayOfficerBattleVoice", -1, 10);
}
int PlayOfficerSingleCombatVoice(CPerson*, int situation) {
  Record("PlayOfficerSingleCombatVoice", Args({situation}));
  return Answer("PlayOfficerSingleCombatVoice", -1, 10);
}
// Both arguments are pointers, so the entry is the bare name.
int PlayOfficerTacticVoice(CTactics*, CPerson*) {
  Record("PlayOfficerTacticVoice");
  return Answer("PlayOfficerTacticVoice", -1, 10);
}
int PlayBattleVoiceByType(int voice_type, int column) {
  Record("PlayBattleVoiceByType", Args({voice_type, column}));
  return Answer("PlayBattleVoiceByType", -1, 10);
}
int PlaySingleCombatVoiceByType(int voice_type, int column) {
  Record("PlaySingleCombatVoiceByType", Args({voice_type, column}));
  return Answer("PlaySingleCombatVoiceByType", -1, 10);
}
// Recorded in parameter order: type, category, value.
int PlayTacticVoiceByType(int voice_type, int category, int value) {
  Record("PlayTacticVoiceByType", Args({voice_type, category, value}));
  return Answer("PlayTacticVoiceByType", -1, 10);
}
