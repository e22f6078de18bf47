// The player's settings record and the game object that holds it.
//
// GameConfigRecord is stored whole as the body of the settings file
// "sdata.ovx", so its layout is a file format: 352 bytes, little-endian, no
// padding (every offset is asserted below). Other code reads and writes it
// only through the accessors of this header, which act on g_game.
//
// Display, sound and movie switches and the monitor are not in the record:
// they live in the settings store (foundation/registry.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "the settings record is stored as it lies in memory");

inline constexpr int kLoginIdSize = 17;
inline constexpr int kMaxVolume = 100;

struct GameConfigRecord {
  char login_id[kLoginIdSize];  // remembered account id, NUL-terminated
  uint8_t reserved_011[3];
  int32_t battle_speed;  // also the battle's speed level
  int32_t scroll_speed;  // default 1
  int32_t message_speed;
  int32_t operation_type;  // 1 = touch operation
  int32_t touch_notice_shown;
  int32_t reserved_028;  // default 1
  int32_t reserved_02c;  // default 1
  int32_t reserved_030;  // default 1
  int32_t reserved_034;
  uint8_t bgm_volume;    // 0..100, default 100
  uint8_t se_volume;     // 0..100, default 100
  uint8_t voice_volume;  // 0..100, default 100
  uint8_t reserved_03b;
  int32_t reserved_03c;
  uint32_t progress_flags[2];         // bits 1..7 of word 0 drive the one-time notices
  uint32_t officer_availability;      // bit k: officer 1150 + k may appear
  uint8_t revealed_officers[76];      // officer i: bit i % 32 of word i / 32
  uint32_t saved_progress_flags;      // flags 0..19
  uint8_t saved_progress_values[20];  // values 0..19
  uint8_t reserved_0b0[8];
  int32_t strategy_hints;
  int32_t second_notice_shown;
  int32_t difficulty;
  int32_t lifespan;
  int32_t death_in_battle;  // default 1
  int32_t female_officers;
  int32_t reserved_0d0[4];
  int32_t city_appearance;
  int32_t historical_events;
  int32_t gold_income;
  int32_t food_income;
  int32_t recruit_amount;
  int32_t other_battles;
  int32_t pause_on_select;     // also the battle's auto-pause
  uint32_t battle_toggles;     // bit t (0..3) set = command-window toggle t off
  int32_t battle_view_option;  // stored inverted: the zoomed-out view is on while 0
  uint8_t reserved_104[12];
  int32_t first_notice_shown;
  int32_t reserved_114;  // default 1
  int32_t reserved_118;  // default 1
  int32_t reserved_11c;
  uint32_t guide_pages[2];  // page p (0..63): bit p % 32 of word p / 32
  uint32_t notice_flags;    // flags 0..31
  int32_t deck_list_hint_shown;
  int32_t council_toggle;  // default 1
  int32_t saved_progress_total;
  uint8_t reserved_138[40];
};

static_assert(sizeof(GameConfigRecord) == 352);
static_assert(std::is_trivially_copyable_v<GameConfigRecord> && std::is_standard_layout_v<GameConfigRecord>);
static_assert(std::has_unique_object_representations_v<GameConfigRecord>, "no padding bytes");
static_assert(offsetof(GameConfigRecord, login_id) == 0x000);
static_assert(offsetof(GameConfigRecord, reserved_011) == 0x011);
static_assert(offsetof(GameConfigRecord, battle_speed) == 0x014);
static_assert(offsetof(GameConfigRecord, scroll_speed) == 0x018);
static_assert(offsetof(GameConfigRecord, message_speed) == 0x01C);
static_assert(offsetof(GameConfigRecord, operation_type) == 0x020);
static_assert(offsetof(GameConfigRecord, touch_notice_shown) == 0x024);
static_assert(offsetof(GameConfigRecord, reserved_028) == 0x028);
static_assert(offsetof(GameConfigRecord, reserved_02c) == 0x02C);
static_assert(offsetof(GameConfigRecord, reserved_030) == 0x030);
static_assert(offsetof(GameConfigRecord, reserved_034) == 0x034);
static_assert(offsetof(GameConfigRecord, bgm_volume) == 0x038);
static_assert(offsetof(GameConfigRecord, se_volume) == 0x039);
static_assert(offsetof(GameConfigRecord, voice_volume) == 0x03A);
static_assert(offsetof(GameConfigRecord, reserved_03b) == 0x03B);
static_assert(offsetof(GameConfigRecord, reserved_03c) == 0x03C);
static_assert(offsetof(GameConfigRecord, progress_flags) == 0x040);
static_assert(offsetof(GameConfigRecord, officer_availability) == 0x048);
static_assert(offsetof(GameConfigRecord, revealed_officers) == 0x04C);
static_assert(offsetof(GameConfigRecord, saved_progress_flags) == 0x098);
static_assert(offsetof(GameConfigRecord, saved_progress_values) == 0x09C);
static_assert(offsetof(GameConfigRecord, reserved_0b0) == 0x0B0);
static_assert(offsetof(GameConfigRecord, strategy_hints) == 0x0B8);
static_assert(offsetof(GameConfigRecord, second_notice_shown) == 0x0BC);
static_assert(offsetof(GameConfigRecord, difficulty) == 0x0C0);
static_assert(offsetof(GameConfigRecord, lifespan) == 0x0C4);
static_assert(offsetof(GameConfigRecord, death_in_battle) == 0x0C8);
static_assert(offsetof(GameConfigRecord, female_officers) == 0x0CC);
static_assert(offsetof(GameConfigRecord, reserved_0d0) == 0x0D0);
static_assert(offsetof(GameConfigRecord, city_appearance) == 0x0E0);
static_assert(offsetof(GameConfigRecord, historical_events) == 0x0E4);
static_assert(offsetof(GameConfigRecord, gold_income) == 0x0E8);
static_assert(offsetof(GameConfigRecord, food_income) == 0x0EC);
static_assert(offsetof(GameConfigRecord, recruit_amount) == 0x0F0);
static_assert(offsetof(GameConfigRecord, other_battles) == 0x0F4);
static_assert(offsetof(GameConfigRecord, pause_on_select) == 0x0F8);
static_assert(offsetof(GameConfigRecord, battle_toggles) == 0x0FC);
static_assert(offsetof(GameConfigRecord, battle_view_option) == 0x100);
static_assert(offsetof(GameConfigRecord, reserved_104) == 0x104);
static_assert(offsetof(GameConfigRecord, first_notice_shown) == 0x110);
static_assert(offsetof(GameConfigRecord, reserved_114) == 0x114);
static_assert(offsetof(GameConfigRecord, reserved_118) == 0x118);
static_assert(offsetof(GameConfigRecord, reserved_11c) == 0x11C);
static_assert(offsetof(GameConfigRecord, guide_pages) == 0x120);
static_assert(offsetof(GameConfigRecord, notice_flags) == 0x128);
static_assert(offsetof(GameConfigRecord, deck_list_hint_shown) == 0x12C);
static_assert(offsetof(GameConfigRecord, council_toggle) == 0x130);
static_assert(offsetof(GameConfigRecord, saved_progress_total) == 0x134);
static_assert(offsetof(GameConfigRecord, reserved_138) == 0x138);

// The progress flag set: the 960 bits of the 30 words from the progress flag
// words up to the strategy explanations.
inline constexpr int kProgressFlagOffset = 0x040;
inline constexpr int kProgressFlagCount = 960;
static_assert(kProgressFlagOffset + kProgressFlagCount / 8 == offsetof(GameConfigRecord, strategy_hints));

// The game object: the current scenario, the settings record and the sound
// switch. One static instance, g_game, constant-initialised so that it is
// ready before any other static constructor runs.
class CGame {
 public:
  constexpr CGame() = default;
  virtual ~CGame();
  CGame(const CGame&) = delete;
  CGame& operator=(const CGame&) = delete;

  static constexpr uint8_t kNoScenario = 255;

  uint8_t m_current_scenario = kNoScenario;  // 0 after the first reset to the initial scenario
  GameConfigRecord m_config{};               // zero until the settings are initialised
  int m_sound_on = 1;                        // from "SoundMode"; read by the sound system
  int m_start_menu_value = 0;                // read by the start menu
};

extern constinit CGame g_game;

// The operation type in use (0 mouse, 1 touch): the record's field itself.
extern int32_t& g_operation_type;

// Writes the defaults into a zeroed record.
// A setting stored as the index of one of `options` choices (0..options-1);
// a loaded record's value outside that range takes the default.
struct ConfigChoice {
  int32_t GameConfigRecord::*field;
  int32_t options;
};
inline constexpr int kConfigChoiceCount = 18;
extern const ConfigChoice kConfigChoices[kConfigChoiceCount];

void SetConfigDefaults(GameConfigRecord* record);

// Steps of the record's life that touch only the record and the settings
// store; the settings file, the sound volumes, the tuning constants and the
// scenario data are reached by InitGameConfig, LoadConfig, SaveConfig and
// ResetToInitialScenario (game_config_services.h).
//   ResetGameConfig: zero g_game's record, then SetConfigDefaults.
//   AdoptLoadedConfig: store a record read from the settings file; the
//     login id is cut to 16 bytes and its NUL forced, volumes above 100 are
//     stored as 100, every other byte (reserved ones too) is kept as read.
//   ReadSoundOnSetting: the sound switch from "SoundMode" (on unless 1; a
//     missing value is written as 0).
void ResetGameConfig();
void AdoptLoadedConfig(const GameConfigRecord& loaded);
void ReadSoundOnSetting();

// Plain settings: get returns the field, set stores the value unchanged.
int GetDifficultySetting();
void SetDifficultySetting(int value);
int GetLifespanSetting();
void SetLifespanSetting(int value);
int GetFemaleOfficerSetting();
void SetFemaleOfficerSetting(int value);
int GetCityAppearanceSetting();
void SetCityAppearanceSetting(int value);
int GetHistoricalEventSetting();
void SetHistoricalEventSetting(int value);
int GetStrategyHintSetting();
void SetStrategyHintSetting(int value);
int GetDeathInBattleSetting();
void SetDeathInBattleSetting(int value);
int GetGoldIncomeSetting();
void SetGoldIncomeSetting(int value);
int GetFoodIncomeSetting();
void SetFoodIncomeSetting(int value);
int GetRecruitAmountSetting();
void SetRecruitAmountSetting(int value);
int GetOtherBattlesSetting();
void SetOtherBattlesSetting(int value);
int GetBattleSpeedSetting();
void SetBattleSpeedSetting(int value);
int GetScrollSpeedSetting();
void SetScrollSpeedSetting(int value);
int GetPauseOnSelectSetting();
void SetPauseOnSelectSetting(int value);
int GetMessageSpeedSetting();
void SetMessageSpeedSetting(int value);
int GetCouncilToggleSetting();
void SetCouncilToggleSetting(int value);
// The operation type: 0 mouse, 1 touch.
int GetOperationTypeSetting();
void SetOperationTypeSetting(int value);
// The battle's zoomed-out view: 1 when on. The record stores it inverted
// (battle_view_option 0 while the view is zoomed out).
int GetBattleZoomedOutSetting();
void SetBattleZoomedOutSetting(int zoomed_out);
int GetSavedProgressTotal();

// One-time markers: Mark sets the field to 1.
int IsFirstNoticeShown();
void MarkFirstNoticeShown();
int IsSecondNoticeShown();
void MarkSecondNoticeShown();
int IsTouchNoticeShown();
void MarkTouchNoticeShown();
int IsDeckListHintShown();
void MarkDeckListHintShown();

// Volumes 0..100; a value above 100 (compared unsigned, so negative values
// too) is stored as 100.
int GetBgmVolumeSetting();
void SetBgmVolumeSetting(int volume);
int GetSeVolumeSetting();
void SetSeVolumeSetting(int volume);
int GetVoiceVolumeSetting();
void SetVoiceVolumeSetting(int volume);

// "MovieMode" in the settings store: 0 when movies are on, 1 when off. Load
// answers on unless the value is 1 and writes 0 when it is missing.
void SaveMovieSetting(bool movies_on);
bool LoadMovieSetting();

// Battle command-window toggles 0..3 (1 = off); other indexes read 0 and
// change nothing.
void SetBattleToggleSetting(int index, int off);
int GetBattleToggleSetting(int index);

// Notice flags 0..31; other flags read 0 and change nothing.
void SetNoticeFlag(int flag, int value);
int IsNoticeFlagSet(int flag);

// Online guide pages 0..63 (set only, never cleared); other pages read 0.
void SetGuideShown(int page);
int IsGuideShown(int page);

// Saved progress flags and values 0..19; others read 0.
int IsSavedProgressFlagSet(int index);
int GetSavedProgressValue(int index);

// Bit `index` (0..959) of the progress flag set; others read 0.
int IsProgressFlagSet(int index);

// Copies a 17-byte login id buffer into the record (nothing for null); byte
// 16 is always stored as NUL. Get returns the record's field.
void SetSavedLoginId(const char* login_id);
char* GetSavedLoginId();

// Officers 0..607 answer their revealed bit, 1300..1349 are always
// revealed, every other id (608..899 included: their bits would fall on
// the fields after the set) is not.
bool IsPersonRevealed(int person_id);
// Officers 1150..1164 answer their availability bit; every other officer is
// available.
bool IsPersonAvailable(int person_id);
// Content kind 8 is available once the second progress notice was shown;
// every other kind is available.
bool IsContentAvailable(int kind);

// Process-wide, not in the record: cleared by battle prompts while a
// question or the battle menu is open.
void SetBattleHoldFlag(int value);
int GetBattleHoldFlag();
