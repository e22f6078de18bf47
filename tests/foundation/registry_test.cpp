/*
 * Checks the settings functions against a store file inside a temporary tree. Tests seed values
 * through the platform store or the functions under test, then compare results, file text and
 * captured log lines. Screen size, log tap and store fault are process-wide hooks, so the fixture
 * resets them after each test. Values that are absent are covered separately from values that are
 * out of range, because each setting has its own fallback.
 */
#include "foundation/registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "platform/screen.h"
#include "platform/settings_store.h"
#include "platform/system_error.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace {

using orvex::test::ScopedEnv;
using orvex::test::TempTree;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetScreenSizeForTesting(1600, 900);
    // The tap captures this fixture, so TearDown has to remove it before log_ is destroyed.
    SetErrLogTapForTesting([this](const char* text) { log_.push_back(text); });
  }
  void TearDown() override {
    SetErrLogTapForTesting({});
    platform::SetScreenSizeForTesting(0, 0);
    platform::SetSettingsStoreFaultForTesting({});
  }

  std::string StoreText() const { return tree_.ReadFile("config/Hollowick/OrvexVS/registry.ini"); }
  // A failed ASSERT here returns from this helper only; the calling test carries on, with the
  // failure recorded.
  void Store(const char* name, uint32_t value) {
    platform::SettingsStore store(platform::RegistryStorePath());
    ASSERT_EQ(store.CreateFolder(), 0);
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, name, value), 0);
  }

  TempTree tree_;
  // Members initialise in declaration order, so tree_ must stay above install_, whose initialiser
  // calls tree_.Path.
  ScopedEnv install_{"ORVEX_INSTALL_DIR", tree_.Path("install")};
  std::vector<std::string> log_;
};

TEST_F(RegistryTest, DwordsRoundTripAndAbsenceLeavesTheOutputAlone) {
  int value = 1234;
  EXPECT_EQ(ReadSettingDword("WindowSizeX", &value), 0);  // no store file yet
  EXPECT_EQ(value, 1234);

  // Writes and reads return 1 on success and 0 on failure, the reverse of the store's own calls,
  // which return 0 on success.
  EXPECT_EQ(WriteSettingDword("WindowSizeX", -1), 1);
  EXPECT_EQ(WriteSettingDword("NoDispSizeCheck", 1), 1);
  // Lookup ignores letter case, while the file keeps the spelling used by the write, as the text
  // comparison below shows.
  EXPECT_EQ(ReadSettingDword("windowsizex", &value), 1);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(ReadSettingDword("Missing", &value), 0);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(StoreText(),
            "[Software\\Hollowick\\OrvexVS]\nWindowSizeX=dword:FFFFFFFF\nNoDispSizeCheck=dword:00000001\n");
  EXPECT_TRUE(log_.empty());
}

TEST_F(RegistryTest, CreateRegistryKeyReportsNewOrExisting) {
  RegistryKey key;
  uint32_t disposition = 0;
  ASSERT_EQ(CreateRegistryKey(&key, kSettingsKeyPath, &disposition), 0);
  EXPECT_TRUE(key.IsOpen());
  EXPECT_EQ(disposition, kRegistryCreatedNewKey);
  EXPECT_EQ(key.store().WriteDword(key.path(), "ScreenMode", 0), 0);
  // Creating again closes the held key and opens the now existing one.
  ASSERT_EQ(CreateRegistryKey(&key, "SOFTWARE\\Hollowick\\OrvexVS", &disposition), 0);
  // The second path spells SOFTWARE in capitals and still finds the first key, so key paths ignore
  // case too.
  EXPECT_EQ(disposition, kRegistryOpenedExistingKey);
}

TEST_F(RegistryTest, KeyThatCannotBeCreatedIsLoggedAndWritesFail) {
  // The config home is a file, so the store's folder cannot be made.
  tree_.WriteFile("not-a-folder", "x");
  ScopedEnv config("XDG_CONFIG_HOME", tree_.Path("not-a-folder"));
  RegistryKey key;
  uint32_t disposition = 77;
  EXPECT_EQ(CreateRegistryKey(&key, kSettingsKeyPath, &disposition), ENOTDIR);
  EXPECT_FALSE(key.IsOpen());
  // The preset 77 shows that a failed create leaves the output untouched.
  EXPECT_EQ(disposition, 77u);
  EXPECT_EQ(WriteSettingDword("SoundMode", 0), 0);
  // Each failed create logs two entries, the system's error text and then the call with its code
  // in hex: ENOTDIR is 20 on Linux, printed as 14. The direct call and the one behind
  // WriteSettingDword therefore give four.
  const std::vector<std::string> once = {platform::SystemErrorText(ENOTDIR),
                                         "RegCreateKeyEx(Software\\Hollowick\\OrvexVS) err[14]\n"};
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log_.begin(), log_.begin() + 2), once);
  EXPECT_EQ(std::vector<std::string>(log_.begin() + 2, log_.end()), once);
}

TEST_F(RegistryTest, ValueThatCannotBeSetFailsWithoutALogLine) {
  Store("SoundMode", 1);
  const std::string before = StoreText();
  // The fault goes in after the seeding, since Store would otherwise fail as well. Here the key
  // opens and only the value write fails, which logs nothing.
  platform::SetSettingsStoreFaultForTesting([](const std::string&) { return ENOSPC; });
  EXPECT_EQ(WriteSettingDword("SoundMode", 0), 0);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(StoreText(), before);
}

TEST_F(RegistryTest, WindowSizesAreClampedUnsigned) {
  struct Case {
    const char* name;
    uint32_t stored;
    int expected;
  };
  // Width is held to 1024..1920 and height to 576..1200. The stored value is compared as unsigned:
  // 0xFFFFFFFF gives 1920, whereas read as -1 it would give 1024.
  const Case cases[] = {
      {"WindowSizeX", 800, 1024},  {"WindowSizeX", 1024, 1024},        {"WindowSizeX", 1280, 1280},
      {"WindowSizeX", 1920, 1920}, {"WindowSizeX", 2560, 1920},        {"WindowSizeX", 0xFFFFFFFFu, 1920},
      {"WindowSizeX", 0, 1024},    {"WindowSizeY", 500, 576},          {"WindowSizeY", 720, 720},
      {"WindowSizeY", 1300, 1200}, {"WindowSizeY", 0x80000000u, 1200},
  };
  for (const Case& c : cases) {
    Store(c.name, c.stored);
    int got = std::strcmp(c.name, "WindowSizeX") == 0 ? GetWindowWidthSetting() : GetWindowHeightSetting();
    EXPECT_EQ(got, c.expected) << c.name << " " << c.stored;
  }
}

TEST_F(RegistryTest, MissingWindowSizeIsTheScreenSizeClamped) {
  EXPECT_EQ(GetWindowWidthSetting(), 1600);
  EXPECT_EQ(GetWindowHeightSetting(), 900);
  // Each axis is clamped by itself: 800 rises to 1024, while 600 already lies within the height
  // range and stays.
  platform::SetScreenSizeForTesting(800, 600);
  EXPECT_EQ(GetWindowWidthSetting(), 1024);
  EXPECT_EQ(GetWindowHeightSetting(), 600);
  platform::SetScreenSizeForTesting(3840, 2160);
  EXPECT_EQ(GetWindowWidthSetting(), 1920);
  EXPECT_EQ(GetWindowHeightSetting(), 1200);
  // Reading never writes.
  EXPECT_FALSE(tree_.Exists("config/Hollowick/OrvexVS/registry.ini"));
}

TEST_F(RegistryTest, ScreenModeMissingMeansFullScreen) {
  EXPECT_TRUE(IsFullScreenSetting());
  // Only a stored 1 means full screen; other nonzero values such as 2 do not count as true.
  const std::pair<uint32_t, bool> cases[] = {{1, true}, {0, false}, {2, false}, {0xFFFFFFFFu, false}};
  for (auto [stored, full] : cases) {
    Store("ScreenMode", stored);
    EXPECT_EQ(IsFullScreenSetting(), full) << stored;
  }
}

// The sense is inverted: a stored 1 turns the switch off, and 0 or 2 leave it on. Unlike the
// window sizes, reading a missing switch writes a 0 to the store.
TEST_F(RegistryTest, MissingSwitchIsWrittenAsZeroAndReadsOn) {
  EXPECT_TRUE(IsSoundOnSetting());
  EXPECT_NE(StoreText().find("SoundMode=dword:00000000\n"), std::string::npos);
  EXPECT_TRUE(IsSettingSwitchOn("MovieMode"));
  int value = -5;
  ASSERT_EQ(ReadSettingDword("MovieMode", &value), 1);
  EXPECT_EQ(value, 0);

  const std::pair<uint32_t, bool> cases[] = {{1, false}, {0, true}, {2, true}};
  for (auto [stored, on] : cases) {
    Store("SoundMode", stored);
    EXPECT_EQ(IsSoundOnSetting(), on) << stored;
    ASSERT_EQ(ReadSettingDword("SoundMode", &value), 1);
    EXPECT_EQ(static_cast<uint32_t>(value), stored);  // a present value is never rewritten
  }
}

TEST_F(RegistryTest, DisplayNameIsCutAndAlwaysTerminated) {
  char buffer[kDisplayNameSize];
  // The filler makes an untouched buffer recognisable when no name is stored.
  std::memset(buffer, 'z', sizeof(buffer));
  EXPECT_EQ(ReadDisplayNameSetting(buffer), 0);
  EXPECT_EQ(buffer[0], 'z');

  platform::SettingsStore store(platform::RegistryStorePath());
  ASSERT_EQ(store.CreateFolder(), 0);
  ASSERT_EQ(store.WriteString(kSettingsKeyPath, "DisplayName", "\\\\.\\DISPLAY2"), 0);
  ASSERT_EQ(ReadDisplayNameSetting(buffer), 1);
  EXPECT_STREQ(buffer, "\\\\.\\DISPLAY2");

  std::string long_name(300, 'n');
  ASSERT_EQ(store.WriteString(kSettingsKeyPath, "DisplayName", long_name), 0);
  // Filling again removes the earlier short name, so the terminator at offset 259 must come from
  // this read. Of the 300 characters, 259 are kept.
  std::memset(buffer, 'z', sizeof(buffer));
  ASSERT_EQ(ReadDisplayNameSetting(buffer), 1);
  EXPECT_EQ(std::string(buffer), long_name.substr(0, 259));
  EXPECT_EQ(buffer[259], '\0');
}

}  // namespace
