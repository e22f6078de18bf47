// The settings editor's edit buffer over the settings record, the settings
// store and the sound calls (recorded by the sound double).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "data/gamedata/game_data.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "data/resources/system_data_file.h"
#include "foundation/registry.h"
#include "frontend/config/config_edit.h"
#include "platform/screen.h"
#include "tests/foundation/file_class_test_support.h"
#include "tests/support/doubles/doubles.h"

namespace orvex::test {
namespace {

constexpr char kSaveFolder[] = "documents/Hollowick/OrvexVS/SAVEDATA/";
constexpr char kSettingsFile[] = "documents/Hollowick/OrvexVS/SAVEDATA/sdata.ovx";

// Starts each test from a reset settings record, a newly constructed edit manager and no recorded
// sound calls, on a 1600x900 screen. The record and the game data are global, so TearDown resets
// them again for the next test.
class ConfigEdit : public FileClassTest {
 protected:
  void SetUp() override {
    FileClassTest::SetUp();
    tree_.MakeDir(kSaveFolder);
    ResetDoubles();
    ResetGameConfig();
    ResetSystemData();
    std::memset(g_game_data.header(), 0, 4);
    std::memset(g_game_data.progress(), 0, 4);
    platform::SetScreenSizeForTesting(1600, 900);
    g_config_edit_manager = CConfigEditManager();
  }
  void TearDown() override {
    platform::SetScreenSizeForTesting(0, 0);
    std::memset(g_game_data.header(), 0, 4);
    std::memset(g_game_data.progress(), 0, 4);
    ResetGameConfig();
    ResetSystemData();
    FileClassTest::TearDown();
  }
  // Writes the word lowest byte first whatever the host's byte order: 3u << 8 is 0x300 and is
  // stored as 00 03 00 00.
  static void PutWord(uint8_t* at, uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(word >> (8 * i));
  }
};

// Width is held to 1024..1920 and height to 576..1200. The stored value is compared as unsigned,
// so -1 counts as 4294967295 and ends at the upper bound, not the lower.
TEST_F(ConfigEdit, DisplayModeFromTheStoreIsClampedUnsigned) {
  struct Row {
    std::optional<int> screen_mode, width, height;
    int full, want_w, want_h;
  };
  // Of these rows, only a stored ScreenMode of 1, or none at all, gives full screen; 0, 2 and 7 do
  // not.
  const Row rows[] = {
      {std::nullopt, std::nullopt, std::nullopt, 1, 1600, 900},  // the screen size
      {1, 800, 500, 1, 1024, 576},
      {2, 2560, 1600, 0, 1920, 1200},
      {0, 1280, 720, 0, 1280, 720},
      {7, -1, -1, 0, 1920, 1200},  // -1 compares above every bound
      {std::nullopt, 1024, 576, 1, 1024, 576},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.want_w << "x" << r.want_h << " full " << r.full);
    // An empty column writes nothing, so a value left by the previous row would be read instead:
    // without this the last row would find ScreenMode 7 and get full 0.
    std::filesystem::remove_all(tree_.Path("config"));
    if (r.screen_mode) {
      ASSERT_EQ(WriteSettingDword("ScreenMode", *r.screen_mode), 1);
    }
    if (r.width) {
      ASSERT_EQ(WriteSettingDword("WindowSizeX", *r.width), 1);
    }
    if (r.height) {
      ASSERT_EQ(WriteSettingDword("WindowSizeY", *r.height), 1);
    }
    g_config_edit_manager.Load();
    EXPECT_EQ(g_config_edit_manager.m_full_screen, r.full);
    EXPECT_EQ(g_config_edit_manager.m_window_width, r.want_w);
    EXPECT_EQ(g_config_edit_manager.m_window_height, r.want_h);
    ChosenScreenMode mode;
    EXPECT_EQ(GetChosenDisplayMode(&mode), 0);
    EXPECT_EQ(mode.width, r.want_w);
  }
}

// With nothing stored the screen size is the fallback, and each side is clamped on its own: 3840
// comes down to 1920 while 480 goes up to 576.
TEST_F(ConfigEdit, ScreenSizeOutsideTheBoundsIsClampedToo) {
  platform::SetScreenSizeForTesting(3840, 480);
  g_config_edit_manager.Load();
  EXPECT_EQ(g_config_edit_manager.m_window_width, 1920);
  EXPECT_EQ(g_config_edit_manager.m_window_height, 576);
}

TEST_F(ConfigEdit, BeginForcesTheScenarioLocks) {
  struct Row {
    uint32_t header_word, progress_word;
    int lifespan, historical, locked;
  };
  // The settings start at values the locks don't force, so a forced lifespan of 2 or historical
  // flag of 1 can't be mistaken for the stored value.
  SetLifespanSetting(1);
  SetHistoricalEventSetting(0);
  // Bits 8 to 11 of the header word act as a signed four-bit number, and the positive odd values
  // here (3, 5 and 7) lock historical events on. A value of 2 from bit 19 of the progress word
  // forces lifespan to 2, while 3 leaves the setting of 1 alone.
  const Row rows[] = {
      {0, 0, 1, 0, 0},         {3u << 8, 0, 1, 1, 1},   {7u << 8, 0, 1, 1, 1},
      {2u << 8, 0, 1, 0, 0},   {0xFu << 8, 0, 1, 0, 0},  // -1 in the signed field
      {0xDu << 8, 0, 1, 0, 0},                           // -3: odd, but negative
      {0, 2u << 19, 2, 0, 0},  {0, 3u << 19, 1, 0, 0},  {5u << 8, 2u << 19, 2, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << r.header_word << " " << r.progress_word);
    PutWord(g_game_data.header(), r.header_word);
    PutWord(g_game_data.progress(), r.progress_word);
    EXPECT_EQ(IsHistoricalEventsLocked(), r.locked);
    g_config_edit_manager.Begin();
    EXPECT_EQ(g_config_edit_manager.m_lifespan, r.lifespan);
    EXPECT_EQ(g_config_edit_manager.m_historical_events, r.historical);
  }
  EXPECT_EQ(GetLifespanSetting(), 1) << "Begin writes nothing";
}

TEST_F(ConfigEdit, ApplyWritesRecordMovieSwitchLiveVolumesAndFile) {
  CConfigEditManager& e = g_config_edit_manager;
  e.Begin();
  EXPECT_EQ(e.m_movies_on, 1);
  EXPECT_EQ(e.m_bgm_volume, 100);
  e.m_difficulty = 2;
  e.m_scroll_speed = 0;
  e.m_operation_type = 1;
  e.m_message_speed = 7;  // out of range: passes through
  e.m_movies_on = 0;
  e.m_bgm_volume = 35;
  e.m_se_volume = 0;
  e.m_voice_volume = 80;
  ASSERT_FALSE(tree_.Exists(kSettingsFile));
  e.Apply();

  EXPECT_EQ(GetDifficultySetting(), 2);
  EXPECT_EQ(GetScrollSpeedSetting(), 0);
  EXPECT_EQ(g_operation_type, 1);
  EXPECT_EQ(GetMessageSpeedSetting(), 7);
  EXPECT_EQ(GetBgmVolumeSetting(), 35);
  EXPECT_EQ(GetSeVolumeSetting(), 0);
  EXPECT_EQ(GetVoiceVolumeSetting(), 80);
  // The stored flag is the reverse of the switch: m_movies_on 0 is written as MovieMode 1.
  int movie = -1;
  EXPECT_EQ(ReadSettingDword("MovieMode", &movie), 1);
  EXPECT_EQ(movie, 1);
  // The SetBgmVolume prefix also matches SetBgmVolumeWithFade. An effect volume of 0 is still
  // sent, not skipped.
  EXPECT_EQ(DoubleCallsStartingWith({"SetBgmVolume", "SetSoundEffectVolume", "SetVoiceVolume"}),
            (std::vector<std::string>{"SetBgmVolumeWithFade 0 35", "SetSoundEffectVolume 0", "SetVoiceVolume 80"}));
  EXPECT_TRUE(tree_.Exists(kSettingsFile));
  int screen_mode = 0;
  EXPECT_EQ(ReadSettingDword("ScreenMode", &screen_mode), 0) << "the display mode is the caller's to store";

  e.Load();
  EXPECT_EQ(e.m_message_speed, 7);
  EXPECT_EQ(e.m_movies_on, 0);
  EXPECT_EQ(e.m_saved_bgm_volume, 35);
}

TEST_F(ConfigEdit, RestoreVolumesBringsBackTheLoadedOnesAndTouchesNothingElse) {
  SetBgmVolumeSetting(40);
  // Saving first gives a file to compare byte for byte, and the doubles are reset afterwards so
  // that only calls made from Begin on are counted.
  SaveConfig();
  const std::string file_before = tree_.ReadFile(kSettingsFile);
  ResetDoubles();
  CConfigEditManager& e = g_config_edit_manager;
  e.Begin();
  e.m_bgm_volume = 90;
  e.m_se_volume = 10;
  e.m_voice_volume = 0;
  e.RestoreVolumes();
  EXPECT_EQ(e.m_bgm_volume, 40);
  EXPECT_EQ(e.m_se_volume, 100);
  EXPECT_EQ(e.m_voice_volume, 100);
  EXPECT_EQ(GetBgmVolumeSetting(), 40);
  EXPECT_EQ(tree_.ReadFile(kSettingsFile), file_before);
  EXPECT_TRUE(DoubleCallsStartingWith({"Set"}).empty());
}

}  // namespace
}  // namespace orvex::test
