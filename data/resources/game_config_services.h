// What the settings record's life reaches outside the record: the settings
// file image, the sound volumes' hook, the tuning constants and the scenario data.
// Declared here so that data/ needs nothing from the layers above; each is
// defined by the code that owns it (or, until that lands, by the program's
// stand-in for it).
#pragma once

#include "data/resources/game_config.h"

// The record's life, run on the window's thread:
//   InitGameConfig: ResetGameConfig, LoadConfig, ReadSoundOnSetting, load the
//     tuning constants (the table's Link), ResetToInitialScenario.
//   LoadConfig: 0 when ReadSystemDataFile fails (the defaults stay and no
//     volume is pushed); else GetSavedConfigRecord, AdoptLoadedConfig, then
//     the volume hook with the music, effect and voice volumes, and 1.
//   SaveConfig: SetSavedConfigRecord(&g_game.m_config), WriteSystemDataFile.
//   ResetToInitialScenario: LoadScenario(0), current scenario := 0, link the
//     game data tables; returns 1.
void InitGameConfig();
// After InitGameConfig (or ResetToInitialScenario): the log line of a data
// file the program cannot run without that did not load (the tuning
// constants, scenario 0), or null.
const char* GameDataLoadFailure();
int LoadConfig();
void SaveConfig();
int ResetToInitialScenario();

// The settings file "sdata.ovx": a 16-byte header and the record.
bool ReadSystemDataFile();
void WriteSystemDataFile();
void SetSavedConfigRecord(const GameConfigRecord* record);
void GetSavedConfigRecord(GameConfigRecord* record);

// Where LoadConfig pushes the loaded volumes (0..100). The sound system sits
// above data/, so the shell installs its pusher at start-up; null removes
// it, and without one nothing is pushed.
using ConfigVolumeHook = void (*)(int bgm, int effects, int voices);
void SetConfigVolumeHook(ConfigVolumeHook hook);

// Loads scenario n into the game data tables without linking them; 1 or 0.
int LoadScenario(int scenario);

// Loads the tuning constants (the tuning table's Link); 1 or 0.
int LinkAdjustParamTable();
// Links the game data tables to the loaded records.
void LinkAllGameData();
