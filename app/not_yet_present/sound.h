// The game's sound manager. While none exists every sound operation does
// nothing. The volume setters are declared with the settings record
// (data/resources/game_config_services.h).
#pragma once

class CSoundManager {
 public:
  // Switches all output on or off.
  void SetOutputEnabled(bool enabled);
};

// Creates and initialises the sound manager on the frame window; null when
// it cannot.
CSoundManager* InitSoundManager();
// The sound manager, null when there is none.
CSoundManager* GetSoundManager();
// The per-frame sound step.
void UpdateSound();
void FadeOutBgm(int fade_ms);
void StopAllSounds(int fade_ms);
