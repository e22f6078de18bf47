// Provisional sound: there is no sound manager, so every operation does what
// it does without one.
#include "app/not_yet_present/sound.h"

#include "app/not_yet_present.h"
#include "data/resources/game_config_services.h"

void CSoundManager::SetOutputEnabled(bool) { NOT_YET_PRESENT("sound"); }

CSoundManager* InitSoundManager() {
  NOT_YET_PRESENT("sound");
  return nullptr;
}

CSoundManager* GetSoundManager() {
  NOT_YET_PRESENT("sound");
  return nullptr;
}

void UpdateSound() { NOT_YET_PRESENT("sound"); }

void FadeOutBgm(int) { NOT_YET_PRESENT("sound"); }

void StopAllSounds(int) { NOT_YET_PRESENT("sound"); }

bool SetBgmVolumeWithFade(int, int) {
  NOT_YET_PRESENT("sound");
  return false;
}

bool SetSoundEffectVolume(int) {
  NOT_YET_PRESENT("sound");
  return false;
}

bool SetVoiceVolume(int) {
  NOT_YET_PRESENT("sound");
  return false;
}
