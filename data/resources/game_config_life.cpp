// The settings record's life: start-up, loading from and saving to the
// settings file, and the reset to the initial scenario.
#include "data/resources/game_config_services.h"

void InitGameConfig() {
  ResetGameConfig();
  LoadConfig();
  ReadSoundOnSetting();
  LinkAdjustParamTable();
  ResetToInitialScenario();
}

int LoadConfig() {
  if (!ReadSystemDataFile()) return 0;
  GameConfigRecord loaded;
  GetSavedConfigRecord(&loaded);
  AdoptLoadedConfig(loaded);
  // The volumes as stored, after the clamp to 100.
  SetBgmVolumeWithFade(0, g_game.m_config.bgm_volume);
  SetSoundEffectVolume(g_game.m_config.se_volume);
  SetVoiceVolume(g_game.m_config.voice_volume);
  return 1;
}

void SaveConfig() {
  SetSavedConfigRecord(&g_game.m_config);
  WriteSystemDataFile();
}

int ResetToInitialScenario() {
  LoadScenario(0);
  g_game.m_current_scenario = 0;
  LinkAllGameData();
  return 1;
}
