#include "app/not_yet_present/sound.h"

#include <string>

#include "data/resources/game_config_services.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::Doubles;
using orvex::test::RecordDoubleCall;

void CSoundManager::SetOutputEnabled(bool enabled) {
  RecordDoubleCall(std::string("CSoundManager::SetOutputEnabled ") + (enabled ? "1" : "0"));
}

CSoundManager* InitSoundManager() {
  RecordDoubleCall("InitSoundManager");
  return GetSoundManager();
}

CSoundManager* GetSoundManager() {
  static CSoundManager manager;
  return Doubles().sound_manager ? &manager : nullptr;
}

void UpdateSound() { RecordDoubleCall("UpdateSound"); }

void FadeOutBgm(int fade_ms) { RecordDoubleCall("FadeOutBgm " + std::to_string(fade_ms)); }

void StopAllSounds(int fade_ms) { RecordDoubleCall("StopAllSounds " + std::to_string(fade_ms)); }

bool SetBgmVolumeWithFade(int fade_ms, int volume) {
  RecordDoubleCall("SetBgmVolumeWithFade " + std::to_string(fade_ms) + " " + std::to_string(volume));
  return true;
}

bool SetSoundEffectVolume(int volume) {
  RecordDoubleCall("SetSoundEffectVolume " + std::to_string(volume));
  return true;
}

bool SetVoiceVolume(int volume) {
  RecordDoubleCall("SetVoiceVolume " + std::to_string(volume));
  return true;
}
