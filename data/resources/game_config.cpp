/*
 * Keeps the player's settings in the record inside g_game and gives the rest of the program typed
 * access to it. A record starts from zeroes plus defaults, or is adopted from a loaded one and has
 * its login id, volumes and choice values brought into range. After that, accessors read and write
 * the fields in place, many of them as single bits with a range check on the index. The sound and
 * movie switches come from the settings store instead, and the battle hold flag is a separate
 * variable outside the record.
 */
#include "data/resources/game_config.h"

#include <cstring>

#include "foundation/registry.h"

CGame::~CGame() = default;

constinit CGame g_game;
// Resetting or adopting a record assigns into the same object, so this reference stays valid and
// shows the new value at once.
constinit int32_t& g_operation_type = g_game.m_config.operation_type;

namespace {

GameConfigRecord& Config() { return g_game.m_config; }

// The unsigned comparison sends negative values to the maximum too: -1 and 130 both give 100,
// while 40 stays 40.
constexpr uint8_t ClampVolume(int volume) {
  return static_cast<uint8_t>(static_cast<unsigned>(volume) > kMaxVolume ? kMaxVolume : volume);
}

// Bit `index` of a little-endian bit set of `bytes` bytes starting at
// `offset` in the record; the set may span several fields.
int RecordBit(int offset, int bytes, int index) {
  // Indexes outside the set read as 0, which also keeps the byte access below inside the requested
  // range.
  if (index < 0 || index >= bytes * 8) return 0;
  const auto* raw = reinterpret_cast<const unsigned char*>(&Config());
  // Index 10 is bit 2 of the second byte. Because the record is little-endian, this byte view
  // finds the same bit as index / 32 and index % 32 would in 32-bit words.
  return (raw[offset + index / 8] >> (index % 8)) & 1;
}

constexpr int kRevealedOfficerCount = sizeof(GameConfigRecord::revealed_officers) * 8;  // 608
constexpr int kFirstAlwaysRevealed = 1300;
constexpr int kLastAlwaysRevealed = 1349;
constexpr int kFirstRationedOfficer = 1150;
constexpr int kRationedOfficerCount = 15;
constexpr int kGatedContentKind = 8;

}  // namespace

// Pairs each field with its number of options, and AdoptLoadedConfig checks loaded values against
// it. The count constant must match the entries, since a spare entry would hold a null member
// pointer. A new option needs a larger number here, or its stored value falls back to the default
// on loading.
const ConfigChoice kConfigChoices[kConfigChoiceCount] = {
    {&GameConfigRecord::battle_speed, 3},       {&GameConfigRecord::scroll_speed, 3},
    {&GameConfigRecord::message_speed, 4},      {&GameConfigRecord::operation_type, 2},
    {&GameConfigRecord::strategy_hints, 2},     {&GameConfigRecord::difficulty, 3},
    {&GameConfigRecord::lifespan, 3},           {&GameConfigRecord::death_in_battle, 3},
    {&GameConfigRecord::female_officers, 2},    {&GameConfigRecord::city_appearance, 2},
    {&GameConfigRecord::historical_events, 2},  {&GameConfigRecord::gold_income, 4},
    {&GameConfigRecord::food_income, 4},        {&GameConfigRecord::recruit_amount, 4},
    {&GameConfigRecord::other_battles, 3},      {&GameConfigRecord::pause_on_select, 2},
    {&GameConfigRecord::battle_view_option, 2}, {&GameConfigRecord::council_toggle, 2},
};

// Writes only the defaults that are not zero, so the record must be zeroed beforehand; fields not
// named here keep what they held.
void SetConfigDefaults(GameConfigRecord* record) {
  record->scroll_speed = 1;
  record->reserved_028 = 1;
  record->reserved_02c = 1;
  record->reserved_030 = 1;
  record->bgm_volume = kMaxVolume;
  record->se_volume = kMaxVolume;
  record->voice_volume = kMaxVolume;
  record->death_in_battle = 1;
  record->reserved_114 = 1;
  record->reserved_118 = 1;
  record->council_toggle = 1;
}

void ResetGameConfig() {
  // Zeroing comes first, because SetConfigDefaults relies on it for the settings whose default is
  // 0.
  Config() = GameConfigRecord{};
  SetConfigDefaults(&Config());
}

// Copies the record whole and then repairs single fields, so anything not corrected below stays as
// it was read.
void AdoptLoadedConfig(const GameConfigRecord& loaded) {
  GameConfigRecord& config = Config();
  config = loaded;
  // The stored id may fill all 17 bytes without a NUL, and readers of GetSavedLoginId take it as a
  // string.
  config.login_id[kLoginIdSize - 1] = '\0';
  config.bgm_volume = ClampVolume(loaded.bgm_volume);
  config.se_volume = ClampVolume(loaded.se_volume);
  config.voice_volume = ClampVolume(loaded.voice_volume);
  // Every choice the settings offer is an index into its list of options;
  // a stored value outside it (a damaged file) takes the default.
  GameConfigRecord defaults{};
  // A second record is built just to look up fallback values, so the defaults stay defined in one
  // place.
  SetConfigDefaults(&defaults);
  for (const ConfigChoice& choice : kConfigChoices) {
    int32_t& value = config.*choice.field;
    // With 4 options a message speed of 3 is kept and 4 becomes 0; a scroll speed of 7 becomes its
    // default 1.
    if (value < 0 || value >= choice.options) value = defaults.*choice.field;
  }
}

void ReadSoundOnSetting() { g_game.m_sound_on = IsSoundOnSetting() ? 1 : 0; }

// The setters do no range check. A value outside the choices stays in the record until
// AdoptLoadedConfig replaces it on a later load.
#define ORVEX_PLAIN_SETTING(Get, Set, field) \
  int Get() { return Config().field; }       \
  void Set(int value) { Config().field = value; }

ORVEX_PLAIN_SETTING(GetDifficultySetting, SetDifficultySetting, difficulty)
ORVEX_PLAIN_SETTING(GetLifespanSetting, SetLifespanSetting, lifespan)
ORVEX_PLAIN_SETTING(GetFemaleOfficerSetting, SetFemaleOfficerSetting, female_officers)
ORVEX_PLAIN_SETTING(GetCityAppearanceSetting, SetCityAppearanceSetting, city_appearance)
ORVEX_PLAIN_SETTING(GetHistoricalEventSetting, SetHistoricalEventSetting, historical_events)
ORVEX_PLAIN_SETTING(GetStrategyHintSetting, SetStrategyHintSetting, strategy_hints)
ORVEX_PLAIN_SETTING(GetDeathInBattleSetting, SetDeathInBattleSetting, death_in_battle)
ORVEX_PLAIN_SETTING(GetGoldIncomeSetting, SetGoldIncomeSetting, gold_income)
ORVEX_PLAIN_SETTING(GetFoodIncomeSetting, SetFoodIncomeSetting, food_income)
ORVEX_PLAIN_SETTING(GetRecruitAmountSetting, SetRecruitAmountSetting, recruit_amount)
ORVEX_PLAIN_SETTING(GetOtherBattlesSetting, SetOtherBattlesSetting, other_battles)
ORVEX_PLAIN_SETTING(GetBattleSpeedSetting, SetBattleSpeedSetting, battle_speed)
ORVEX_PLAIN_SETTING(GetScrollSpeedSetting, SetScrollSpeedSetting, scroll_speed)
ORVEX_PLAIN_SETTING(GetPauseOnSelectSetting, SetPauseOnSelectSetting, pause_on_select)
ORVEX_PLAIN_SETTING(GetMessageSpeedSetting, SetMessageSpeedSetting, message_speed)
ORVEX_PLAIN_SETTING(GetCouncilToggleSetting, SetCouncilToggleSetting, council_toggle)
ORVEX_PLAIN_SETTING(GetOperationTypeSetting, SetOperationTypeSetting, operation_type)
#undef ORVEX_PLAIN_SETTING

int GetBattleZoomedOutSetting() { return Config().battle_view_option == 0 ? 1 : 0; }
// Any nonzero argument stores 0. A zeroed record therefore reads as zoomed out, which is the
// default after a reset.
void SetBattleZoomedOutSetting(int zoomed_out) { Config().battle_view_option = zoomed_out != 0 ? 0 : 1; }

int GetSavedProgressTotal() { return Config().saved_progress_total; }

int IsFirstNoticeShown() { return Config().first_notice_shown; }
void MarkFirstNoticeShown() { Config().first_notice_shown = 1; }
int IsSecondNoticeShown() { return Config().second_notice_shown; }
// This marker does more than hold back a notice: IsContentAvailable reads it to open content kind
// 8.
void MarkSecondNoticeShown() { Config().second_notice_shown = 1; }
int IsTouchNoticeShown() { return Config().touch_notice_shown; }
void MarkTouchNoticeShown() { Config().touch_notice_shown = 1; }
int IsDeckListHintShown() { return Config().deck_list_hint_shown; }
void MarkDeckListHintShown() { Config().deck_list_hint_shown = 1; }

int GetBgmVolumeSetting() { return Config().bgm_volume; }
void SetBgmVolumeSetting(int volume) { Config().bgm_volume = ClampVolume(volume); }
int GetSeVolumeSetting() { return Config().se_volume; }
void SetSeVolumeSetting(int volume) { Config().se_volume = ClampVolume(volume); }
int GetVoiceVolumeSetting() { return Config().voice_volume; }
void SetVoiceVolumeSetting(int volume) { Config().voice_volume = ClampVolume(volume); }

// The stored value is inverted, 0 for on, so that a missing value written as 0 means movies are
// on.
void SaveMovieSetting(bool movies_on) { WriteSettingDword("MovieMode", movies_on ? 0 : 1); }
bool LoadMovieSetting() { return IsSettingSwitchOn("MovieMode"); }

void SetBattleToggleSetting(int index, int off) {
  if (index < 0 || index > 3) return;
  // The shifted 1 is unsigned, matching the field. A set bit means the toggle is off, so a zeroed
  // record has all four on.
  const uint32_t bit = uint32_t{1} << index;
  if (off)
    Config().battle_toggles |= bit;
  else
    Config().battle_toggles &= ~bit;
}

int GetBattleToggleSetting(int index) {
  if (index < 0 || index > 3) return 0;
  return (Config().battle_toggles >> index) & 1;
}

void SetNoticeFlag(int flag, int value) {
  if (flag < 0 || flag > 31) return;
  // An unsigned 1 is needed here, as flag 31 uses the top bit of the word.
  const uint32_t bit = uint32_t{1} << flag;
  if (value)
    Config().notice_flags |= bit;
  else
    Config().notice_flags &= ~bit;
}

int IsNoticeFlagSet(int flag) {
  if (flag < 0 || flag > 31) return 0;
  return (Config().notice_flags >> flag) & 1;
}

void SetGuideShown(int page) {
  if (page < 0 || page > 63) return;
  // Page 37 is bit 5 of the second word. Marking a page again changes nothing.
  Config().guide_pages[page / 32] |= uint32_t{1} << (page % 32);
}

int IsGuideShown(int page) {
  if (page < 0 || page > 63) return 0;
  return (Config().guide_pages[page / 32] >> (page % 32)) & 1;
}

int IsSavedProgressFlagSet(int index) {
  if (index < 0 || index > 19) return 0;
  return (Config().saved_progress_flags >> index) & 1;
}

int GetSavedProgressValue(int index) {
  if (index < 0 || index > 19) return 0;
  return Config().saved_progress_values[index];
}

// The set runs across several fields: indexes 0..63 are progress_flags, 64 is the first bit of
// officer_availability and 96 the first bit of revealed_officers. Moving any of these fields
// changes what an index means.
int IsProgressFlagSet(int index) { return RecordBit(kProgressFlagOffset, kProgressFlagCount / 8, index); }

void SetSavedLoginId(const char* login_id) {
  if (!login_id) return;
  // Copies all 17 bytes whatever the string's length, so the caller must pass a buffer of at least
  // that size, not just a short string.
  std::memcpy(Config().login_id, login_id, kLoginIdSize);
  Config().login_id[kLoginIdSize - 1] = '\0';
}

// Returns the field itself, not a copy: writing through the pointer changes the record, and a
// reset or load changes the text behind it.
char* GetSavedLoginId() { return Config().login_id; }

bool IsPersonRevealed(int person_id) {
  // Has to come before the range check below, which would turn these ids away as lying past the
  // 608 stored bits.
  if (person_id >= kFirstAlwaysRevealed && person_id <= kLastAlwaysRevealed) return true;
  if (person_id < 0 || person_id >= kRevealedOfficerCount) return false;
  return RecordBit(offsetof(GameConfigRecord, revealed_officers), kRevealedOfficerCount / 8, person_id) != 0;
}

bool IsPersonAvailable(int person_id) {
  // Ids outside the 15 rationed ones are answered before the shift, which keeps the shift count
  // within 0..14. Officer 1153 reads bit 3, and in a zeroed record all 15 are unavailable.
  if (person_id < kFirstRationedOfficer || person_id >= kFirstRationedOfficer + kRationedOfficerCount) return true;
  return (Config().officer_availability >> (person_id - kFirstRationedOfficer)) & 1;
}

bool IsContentAvailable(int kind) { return kind != kGatedContentKind || Config().second_notice_shown != 0; }

namespace {
// Starts at 0 in each run and is not touched by resetting or loading the settings.
int g_battle_hold_flag = 0;
}  // namespace

void SetBattleHoldFlag(int value) { g_battle_hold_flag = value; }
int GetBattleHoldFlag() { return g_battle_hold_flag; }
