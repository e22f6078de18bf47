// The settings record's life over the settings file, with the sound
// services as recording doubles and the tuning constants and scenario data
// loaded from small files of the game-data writers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/resources/game_config_services.h"
#include "data/resources/system_data_file.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/lnk_file.h"
#include "foundation/registry.h"
#include "foundation/user_paths.h"
#include "tests/foundation/file_class_test_support.h"
#include "tests/support/doubles/doubles.h"
#include "tools/datafiles/datafile_writers.h"
#include "tools/gamedata/gamedata_writers.h"

namespace {

using orvex::test::DoubleCalls;
using orvex::test::DoubleCallsStartingWith;

constexpr char kSaveFolder[] = "documents/Hollowick/OrvexVS/SAVEDATA/";

// Compares records by their raw bytes, so a difference in a reserved field counts as much as one
// in a named field.
std::string Bytes(const GameConfigRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

// Runs each test over an empty save folder with a hook that records the volumes. The hook, the
// settings record and the system data are globals, so SetUp and TearDown reset them to keep one
// test's values out of the next.
class GameConfigLifeTest : public orvex::test::FileClassTest {
 protected:
  struct alignas(64) PoolBuffer {
    unsigned char bytes[kMemoryPoolSizes[4]];
  };
  void SetUp() override {
    FileClassTest::SetUp();
    tree_.MakeDir(kSaveFolder);
    orvex::test::ResetDoubles();
    ResetGameConfig();
    Pushed().clear();
    // Installed last, after the resets and the clearing of the list, so a test sees only the
    // volumes pushed by its own calls.
    SetConfigVolumeHook(RecordVolumes);
  }
  void TearDown() override {
    SetConfigVolumeHook(nullptr);
    ResetSystemData();
    FileClassTest::TearDown();
  }
  // What the volume hook received, in the sound calls' words.
  static std::vector<std::string>& Pushed() {
    // The hook is a plain function without a context argument, so the list is static rather than a
    // fixture member. It therefore survives from test to test and SetUp has to clear it.
    static std::vector<std::string> pushed;
    return pushed;
  }
  // Each call appends three lines in a fixed order. Comparing the whole list thus checks the
  // values and also that the hook ran exactly once.
  static void RecordVolumes(int bgm, int effects, int voices) {
    Pushed().push_back("SetBgmVolumeWithFade 0 " + std::to_string(bgm));
    Pushed().push_back("SetSoundEffectVolume " + std::to_string(effects));
    Pushed().push_back("SetVoiceVolume " + std::to_string(voices));
  }
  std::vector<std::string> VolumeCalls() const { return Pushed(); }
};

TEST_F(GameConfigLifeTest, SavedRecordComesBackWholeAndPushesItsVolumes) {
  GameConfigRecord& config = g_game.m_config;
  // Ten characters and the terminating null.
  std::memcpy(config.login_id, "player-one", 11);
  config.bgm_volume = 35;
  config.se_volume = 0;
  config.voice_volume = 80;
  // Nonzero marks in the reserved fields would be lost if saving or loading copied only the named
  // ones.
  config.reserved_011[1] = 0xA5;
  config.reserved_138[39] = 0x5A;
  config.battle_view_option = 1;
  const std::string saved = Bytes(config);
  SaveConfig();

  // Both in-memory copies are cleared so that the record can only come back from the file. The
  // assertion below confirms that the reset changed something; without it the later comparison
  // could pass with nothing loaded.
  ResetSystemData();
  ResetGameConfig();
  ASSERT_NE(Bytes(g_game.m_config), saved);
  EXPECT_EQ(LoadConfig(), 1);
  EXPECT_EQ(Bytes(g_game.m_config), saved) << "all 352 bytes, reserved ones too";
  EXPECT_EQ(VolumeCalls(),
            (std::vector<std::string>{"SetBgmVolumeWithFade 0 35", "SetSoundEffectVolume 0", "SetVoiceVolume 80"}));
}

TEST_F(GameConfigLifeTest, VolumesAboveOneHundredArePushedAsOneHundred) {
  GameConfigRecord record = datafiles::DefaultSettingsRecord();
  record.bgm_volume = 250;
  record.voice_volume = 101;
  // Written with the data-file tool rather than SaveConfig, which puts the out-of-range values
  // into the file unchanged.
  ASSERT_TRUE(datafiles::WriteSettingsFile(tree_.Path(std::string(kSaveFolder) + kSystemDataFileName), record));
  EXPECT_EQ(LoadConfig(), 1);
  // The limit is applied to the record itself and not just to the pushed values: 250 becomes 100,
  // and so does 101, the first value above the range. The effects volume keeps the writer's
  // default and arrives as 100.
  EXPECT_EQ(g_game.m_config.bgm_volume, 100);
  EXPECT_EQ(VolumeCalls(),
            (std::vector<std::string>{"SetBgmVolumeWithFade 0 100", "SetSoundEffectVolume 100", "SetVoiceVolume 100"}));
}

TEST_F(GameConfigLifeTest, WithoutAHookNothingIsPushed) {
  GameConfigRecord record = datafiles::DefaultSettingsRecord();
  record.bgm_volume = 30;
  ASSERT_TRUE(datafiles::WriteSettingsFile(tree_.Path(std::string(kSaveFolder) + kSystemDataFileName), record));
  // Takes away the hook that SetUp installed; loading must still succeed and fill the record.
  SetConfigVolumeHook(nullptr);
  EXPECT_EQ(LoadConfig(), 1);
  EXPECT_EQ(g_game.m_config.bgm_volume, 30);
  EXPECT_TRUE(VolumeCalls().empty());
}

TEST_F(GameConfigLifeTest, MissingFileKeepsTheDefaultsAndPushesNothing) {
  g_game.m_config.difficulty = 7;
  const GameConfigRecord before = g_game.m_config;
  // The result 0 says that no file was read, although the call creates one. The record in memory
  // stays as it was, including the difficulty set above.
  EXPECT_EQ(LoadConfig(), 0);
  EXPECT_EQ(Bytes(g_game.m_config), Bytes(before));
  EXPECT_TRUE(VolumeCalls().empty());
  EXPECT_TRUE(tree_.Exists(std::string(kSaveFolder) + kSystemDataFileName)) << "the defaults are written";
}

TEST_F(GameConfigLifeTest, InitGameConfigResetsLoadsLinksAndResetsTheScenario) {
  // Scenario 0 with one officer and three tactics; constant 206 is 15.
  gamedata_tools::ScenarioWriter scenario;
  scenario.SetRecord(149, 0, gamedata_tools::HeaderBuilder().ScenarioNumber(0).StartYear(300));
  scenario.SetRecord(146, 4, gamedata_tools::PersonBuilder::Blank(4).GivenName("A"));
  for (int i = 0; i < 3; ++i) scenario.SetRecord(152, i, gamedata_tools::TacticBuilder().Id(i));
  // Checked once after the last record, before the bytes are written, so a rejected record stops
  // the test here and not as a puzzling load failure later.
  ASSERT_EQ(scenario.error(), "");
  tree_.WriteFile(std::string(orvex::test::kInstallFolder) + "Scenario/Scenario0.dat", scenario.Bytes());
  gamedata_tools::AdjustParamValues values{};
  values[206] = 15;
  tree_.WriteFile(std::string(orvex::test::kInstallFolder) + "AdjustParam/AdjustParam.dat",
                  gamedata_tools::AdjustParamFileBytes(values));
  // The fixture declares the buffer type but sets up no pool, so this test, which loads chunk
  // files, attaches and detaches pool 5 itself.
  auto pool = std::make_unique<PoolBuffer>();
  ASSERT_TRUE(g_memory_pool5.Initialize(pool->bytes, sizeof(pool->bytes), kMemoryPoolAlignmentShift,
                                        kMemoryPoolBucketShift, kMemoryPoolBucketCount));
  g_data_file_allocator = &g_memory_pool5;

  g_game.m_config.difficulty = 7;
  // Starts from no scenario, so the 0 expected below has to come from InitGameConfig.
  g_game.m_current_scenario = CGame::kNoScenario;
  // With 1 stored under SoundMode, m_sound_on is expected to be 0 afterwards; the two values do
  // not run in the same direction.
  ASSERT_EQ(WriteSettingDword("SoundMode", 1), 1);
  InitGameConfig();
  // Zeroed before the defaults are filled in, because the comparison covers every byte, including
  // those SetConfigDefaults might not set.
  GameConfigRecord defaults{};
  SetConfigDefaults(&defaults);
  EXPECT_EQ(Bytes(g_game.m_config), Bytes(defaults)) << "no file yet: the defaults";
  EXPECT_EQ(g_game.m_sound_on, 0);
  EXPECT_EQ(g_game.m_current_scenario, 0);
  EXPECT_EQ(GetAdjustParamValue(206), 15);
  EXPECT_EQ(g_game_data.m_tactics.count(), 3);
  ASSERT_NE(GetPerson(4), nullptr);
  EXPECT_TRUE(GetPerson(4)->IsValid()) << "loaded and linked";

  g_data_file_allocator = nullptr;
  // The loaded tables are still in place at this point, so a used size of 0 shows that they do not
  // live in pool 5 and that the files opened during loading gave their memory back.
  EXPECT_EQ(g_memory_pool5.GetUsedSize(), 0);
  g_memory_pool5.Detach();
  // The loaded data is global and outside the fixture's own cleanup, so it is cleared here for the
  // tests that follow.
  g_game_data.ResetToConstructedState();
  g_adjust_param.ResetTable();
}

}  // namespace
