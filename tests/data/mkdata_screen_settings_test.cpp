// mkdata presets the program's settings store when it creates a tree's
// config folder, and leaves an existing one alone.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/registry.h"
#include "platform/settings_store.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace {

using orvex::test::TempTree;

// The preset is made by the driver whatever kinds run; the user folders
// alone keep each run short.
int RunMkdata(const std::string& arguments) {
  const std::string command =
      std::string(ORVEX_BINARY_DIR) + "/tools/mkdata/mkdata --only user-folders " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ScreenValues {
  uint32_t mode = 99;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const ScreenValues&) const = default;
};

ScreenValues Read(const std::string& out) {
  platform::SettingsStore store(platform::RegistryStorePathIn(out + "/config"));
  ScreenValues v;
  EXPECT_TRUE(store.ReadDword(kSettingsKeyPath, "ScreenMode", &v.mode));
  EXPECT_TRUE(store.ReadDword(kSettingsKeyPath, "WindowSizeX", &v.width));
  EXPECT_TRUE(store.ReadDword(kSettingsKeyPath, "WindowSizeY", &v.height));
  return v;
}

TEST(MkdataScreenSettings, NewTreesGetTheChosenModeAndRebuildsKeepTheirs) {
  TempTree tree;
  struct Case {
    const char* flags;
    ScreenValues expected;
  };
  const Case cases[] = {
      {"", {0, 1280, 720}},
      {"--screen windowed", {0, 1280, 720}},
      {"--screen full", {1, 1280, 720}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const std::string out = tree.Path("tree" + std::to_string(n++));
    ASSERT_EQ(RunMkdata("--out " + out + " " + c.flags), 0);
    EXPECT_EQ(Read(out), c.expected);

    // A rebuild, with the other mode, keeps what the tree has: the
    // program's own changes included.
    platform::SettingsStore store(platform::RegistryStorePathIn(out + "/config"));
    ASSERT_EQ(store.WriteDword(kSettingsKeyPath, "WindowSizeX", 1600), 0);
    const std::string other = c.expected.mode == 1 ? "--screen windowed" : "--screen full";
    ASSERT_EQ(RunMkdata("--out " + out + " " + other), 0);
    ScreenValues kept = c.expected;
    kept.width = 1600;
    EXPECT_EQ(Read(out), kept);
  }

  // A config folder made before the first run is the user's: no preset.
  const std::string out = tree.Path("own-config");
  tree.MakeDir("own-config/config");
  ASSERT_EQ(RunMkdata("--out " + out + " --screen full"), 0);
  uint32_t mode = 0;
  EXPECT_FALSE(platform::SettingsStore(platform::RegistryStorePathIn(out + "/config"))
                   .ReadDword(kSettingsKeyPath, "ScreenMode", &mode));

  EXPECT_EQ(RunMkdata("--out " + tree.Path("bad") + " --screen tv"), 2);
  EXPECT_EQ(RunMkdata("--out " + tree.Path("bad") + " --screen"), 2);
}

}  // namespace
