// The settings editor's edit buffer: one working copy of every value the
// editor shows, over the settings record, the settings store ("MovieMode",
// "ScreenMode", "WindowSizeX", "WindowSizeY") and the live volumes. The
// settings dialog fills it when it opens (Begin), the editor view reads it
// when it is created and writes its controls back on OK, and the dialog then
// applies it. Every choice index is the stored value itself; an index out of
// range passes through unchanged.
//
// Window's thread only.
#pragma once

#include <cstdint>

// One display mode: full screen (1) or a window (0) of width x height.
struct ChosenScreenMode {
  int32_t full_screen = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t changed = 0;  // 1 once the chooser returned a mode
};

class CConfigEditManager {
 public:
  CConfigEditManager() = default;
  CConfigEditManager(const CConfigEditManager&) = default;
  CConfigEditManager& operator=(const CConfigEditManager&) = default;
  virtual ~CConfigEditManager() = default;

  // Reads every value. The window size comes from "WindowSizeX"/"Y" or the
  // screen size, clamped (compared unsigned) to 1024..1920 x 576..1200;
  // "ScreenMode" missing or 1 means full screen.
  void Load();
  // Load, then the scenario's two locks: lifespan "なし" and historical
  // events "なし".
  void Begin();
  // Writes the record's values, "MovieMode", the three volumes into the
  // record and the sound manager, then the settings file. The display mode
  // is the dialog's caller's to store.
  void Apply();
  // The volumes as loaded.
  void RestoreVolumes();

  int32_t m_difficulty = 0;
  int32_t m_lifespan = 0;
  int32_t m_female_officers = 0;
  int32_t m_city_appearance = 0;
  int32_t m_historical_events = 0;
  int32_t m_strategy_hints = 0;
  int32_t m_death_in_battle = 0;
  int32_t m_gold_income = 0;
  int32_t m_food_income = 0;
  int32_t m_recruit_amount = 0;
  int32_t m_other_battles = 0;
  int32_t m_operation_type = 0;
  int32_t m_battle_speed = 0;
  int32_t m_scroll_speed = 0;
  int32_t m_pause_on_select = 0;
  int32_t m_message_speed = 0;
  int32_t m_movies_on = 0;
  uint8_t m_bgm_volume = 0;
  uint8_t m_se_volume = 0;
  uint8_t m_voice_volume = 0;
  int32_t m_full_screen = 0;
  int32_t m_window_width = 0;
  int32_t m_window_height = 0;
  int32_t m_display_mode_changed = 0;
  uint8_t m_saved_bgm_volume = 0;
  uint8_t m_saved_se_volume = 0;
  uint8_t m_saved_voice_volume = 0;
};

// Zero until the program's first Load (right after the settings are
// initialised); every opening of the settings dialog runs Begin.
extern CConfigEditManager g_config_edit_manager;

// 1 when the loaded scenario's header holds 1, 3, 5 or 7 in its signed
// 4-bit field at bits 8..11 of its first word.
int IsHistoricalEventsLocked();

// 1 when the loaded scenario's progress block holds 2 ("なし") in bits
// 19..21 of its first word: the lifespan can only be "なし".
int IsLifespanLocked();

// The buffer's display mode into *out; answers m_display_mode_changed.
int GetChosenDisplayMode(ChosenScreenMode* out);
