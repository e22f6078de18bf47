// The settings record's life: start-up, loading from and saving to the
// settings file, and the reset to the initial scenario.
#include "data/resources/game_config_services.h"
#include "foundation/err_log.h"

namespace {

const char* g_game_data_failure = nullptr;
ConfigVolumeHook g_config_volume_hook = nullptr;

void GameDataFailed(const char* line) {
  g_game_data_failure = line;
  g_err_log.Write(line);
}

}  // namespace

void SetConfigVolumeHook(ConfigVolumeHook hook) { g_config_volume_hook = hook; }

const char* GameDataLoadFailure() { return g_game_data_failure; }

void InitGameConfig() {
  g_game_data_failure = nullptr;
  ResetGameConfig();
  LoadConfig();
  ReadSoundOnSetting();
  if (!LinkAdjustParamTable()) GameDataFailed("failed to load the tuning constants (AdjustParam/AdjustParam.dat)\n");
  ResetToInitialScenario();
}

int LoadConfig() {
  if (!ReadSystemDataFile()) return 0;
  GameConfigRecord loaded;
  GetSavedConfigRecord(&loaded);
  AdoptLoadedConfig(loaded);
  // The volumes as stored, after the clamp to 100.
  if (g_config_volume_hook != nullptr) {
    g_config_volume_hook(g_game.m_config.bgm_volume, g_game.m_config.se_volume, g_game.m_config.voice_volume);
  }
  return 1;
}

void SaveConfig() {
  SetSavedConfigRecord(&g_game.m_config);
  WriteSystemDataFile();
}

int ResetToInitialScenario() {
  if (!LoadScenario(0)) GameDataFailed("failed to load scenario 0 (Scenario/Scenario0.dat)\n");
  g_game.m_current_scenario = 0;
  LinkAllGameData();
  return 1;
}
