/*
 * Moves the settings between their stores and one global edit buffer. Begin calls Load to fill the
 * buffer and then overrides the choices a scenario has locked; Apply sends the buffer to the
 * record and the sound manager and ends with SaveConfig. The display mode travels one way here:
 * Load reads it, Apply leaves it alone, and GetChosenDisplayMode hands it to a caller. Load keeps
 * each volume twice, so RestoreVolumes can drop the edited copy.
 */
#include "frontend/config/config_edit.h"

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "foundation/registry.h"
#include "platform/screen.h"
#include "sound/game/sound_calls.h"

CConfigEditManager g_config_edit_manager;

namespace {

// The lifespan lock: 2 in bits 19..21 of the progress block's first word.
using LifespanLock = gamedata::Bits<0, 19, 21, false>;
// The historical-events lock: bits 8..11 of the header's first word.
using HistoricalEventsLock = gamedata::Bits<0, 8, 11, true>;

constexpr int32_t kLifespanNone = 2;
constexpr int32_t kHistoricalEventsNone = 1;

// The comparison is unsigned, so a negative stored value counts as huge and gives the upper bound:
// for a width, 800 becomes 1024 but -1 becomes 1920.
int32_t ClampUnsigned(int32_t value, uint32_t low, uint32_t high) {
  const uint32_t v = static_cast<uint32_t>(value);
  if (v <= low) return static_cast<int32_t>(low);
  if (v >= high) return static_cast<int32_t>(high);
  return value;
}

}  // namespace

void CConfigEditManager::Load() {
  m_difficulty = GetDifficultySetting();
  m_lifespan = GetLifespanSetting();
  m_female_officers = GetFemaleOfficerSetting();
  m_city_appearance = GetCityAppearanceSetting();
  m_historical_events = GetHistoricalEventSetting();
  m_strategy_hints = GetStrategyHintSetting();
  m_death_in_battle = GetDeathInBattleSetting();
  m_gold_income = GetGoldIncomeSetting();
  m_food_income = GetFoodIncomeSetting();
  m_recruit_amount = GetRecruitAmountSetting();
  m_other_battles = GetOtherBattlesSetting();
  m_operation_type = g_operation_type;
  m_battle_speed = GetBattleSpeedSetting();
  m_scroll_speed = GetScrollSpeedSetting();
  m_pause_on_select = GetPauseOnSelectSetting();
  m_message_speed = GetMessageSpeedSetting();
  m_movies_on = LoadMovieSetting() ? 1 : 0;
  // The same narrowed byte fills the working and the saved copy, so both start equal.
  m_bgm_volume = m_saved_bgm_volume = static_cast<uint8_t>(GetBgmVolumeSetting());
  m_se_volume = m_saved_se_volume = static_cast<uint8_t>(GetSeVolumeSetting());
  m_voice_volume = m_saved_voice_volume = static_cast<uint8_t>(GetVoiceVolumeSetting());
  m_display_mode_changed = 0;

  int screen_mode = 0;
  // A stored value other than 1, such as 0 or 2, means a window.
  m_full_screen = (ReadSettingDword("ScreenMode", &screen_mode) == 0 || screen_mode == 1) ? 1 : 0;
  const platform::ScreenSize screen = platform::GetScreenSize();
  // The screen size goes in first and the result of the read is not tested, so the fallback relies
  // on a failed read leaving the variable as it was.
  int width = screen.width;
  ReadSettingDword("WindowSizeX", &width);
  m_window_width = ClampUnsigned(width, 1024, 1920);
  int height = screen.height;
  ReadSettingDword("WindowSizeY", &height);
  m_window_height = ClampUnsigned(height, 576, 1200);
}

void CConfigEditManager::Begin() {
  Load();
  // The locks change only the buffer, but a later Apply writes the forced choice into the record
  // like any other value.
  if (IsLifespanLocked() == 1) m_lifespan = kLifespanNone;
  if (IsHistoricalEventsLocked() == 1) m_historical_events = kHistoricalEventsNone;
}

void CConfigEditManager::Apply() {
  SetDifficultySetting(m_difficulty);
  SetLifespanSetting(m_lifespan);
  SetFemaleOfficerSetting(m_female_officers);
  SetCityAppearanceSetting(m_city_appearance);
  SetHistoricalEventSetting(m_historical_events);
  SetStrategyHintSetting(m_strategy_hints);
  SetDeathInBattleSetting(m_death_in_battle);
  SetGoldIncomeSetting(m_gold_income);
  SetFoodIncomeSetting(m_food_income);
  SetRecruitAmountSetting(m_recruit_amount);
  SetOtherBattlesSetting(m_other_battles);
  g_operation_type = m_operation_type;
  SetBattleSpeedSetting(m_battle_speed);
  SetScrollSpeedSetting(m_scroll_speed);
  SetPauseOnSelectSetting(m_pause_on_select);
  SetMessageSpeedSetting(m_message_speed);
  SaveMovieSetting(m_movies_on != 0);
  SetBgmVolumeSetting(m_bgm_volume);
  SetSeVolumeSetting(m_se_volume);
  SetVoiceVolumeSetting(m_voice_volume);
  SetBgmVolumeWithFade(0, m_bgm_volume);
  SetSoundEffectVolume(m_se_volume);
  SetVoiceVolume(m_voice_volume);
  SaveConfig();
}

// Only the buffer goes back. No sound call is made, so a level already sent to the sound manager
// stays until a volume is set again.
void CConfigEditManager::RestoreVolumes() {
  m_bgm_volume = m_saved_bgm_volume;
  m_se_volume = m_saved_se_volume;
  m_voice_volume = m_saved_voice_volume;
}

int IsLifespanLocked() { return LifespanLock::Get(g_game_data.progress()) == kLifespanNone ? 1 : 0; }

int IsHistoricalEventsLocked() {
  // The field is signed and runs from -8 to 7. Only the positive odd values lock: bits 0101 give 5
  // and lock, while bits 1111 give -1 and do not.
  const int32_t value = HistoricalEventsLock::Get(g_game_data.header());
  return value == 1 || value == 3 || value == 5 || value == 7 ? 1 : 0;
}

int GetChosenDisplayMode(ChosenScreenMode* out) {
  out->full_screen = g_config_edit_manager.m_full_screen;
  out->width = g_config_edit_manager.m_window_width;
  out->height = g_config_edit_manager.m_window_height;
  out->changed = g_config_edit_manager.m_display_mode_changed;
  return g_config_edit_manager.m_display_mode_changed;
}
