/*
 * Checks how the documents, configuration and install folders are found, then the directory, error
 * text and screen helpers. The folder functions read process-wide state: environment variables, a
 * user-dirs.dirs file and the home from the user database. A test therefore sets all the sources
 * that matter before it asks, and keeps its files in a temporary tree. The fixture points the
 * install folder into that tree and lifts the database override afterwards.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/screen.h"
#include "platform/settings_store.h"
#include "platform/system_error.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace {

using orvex::test::ScopedEnv;
using orvex::test::TempTree;

class UserFoldersTest : public ::testing::Test {
 protected:
  // The override is global and would leak into later tests. nullopt lifts it, while an empty
  // string keeps it in force and stands for a user without a home.
  void TearDown() override { platform::SetUserDatabaseHomeForTesting(std::nullopt); }

  TempTree tree_;
  // Its initializer calls tree_.Path, so it must stay declared after tree_: members are built in
  // declaration order.
  ScopedEnv install_{"ORVEX_INSTALL_DIR", tree_.Path("install")};
};

TEST_F(UserFoldersTest, DocumentsFolderFollowsTheEnvironment) {
  struct Case {
    const char* label;
    const char* orvex_documents;
    const char* xdg_documents;
    const char* home;
    const char* user_dirs;  // contents of <config>/user-dirs.dirs, or nullptr
    std::optional<std::string> database_home;
    std::string expected;
  };
  // The rows fix the order of the sources: ORVEX_DOCUMENTS_DIR, XDG_DOCUMENTS_DIR, the entry in
  // user-dirs.dirs, Documents under HOME, Documents under the database home, and at last an empty
  // string. An empty variable or a relative entry passes the choice on to the next source.
  const Case cases[] = {
      {"only ORVEX_DOCUMENTS_DIR", "/o/docs", nullptr, nullptr, nullptr, "", "/o/docs"},
      {"ORVEX_DOCUMENTS_DIR first", "/o/docs", "/x/docs", "/h", "XDG_DOCUMENTS_DIR=\"/u/docs\"\n", "/pw", "/o/docs"},
      {"only XDG_DOCUMENTS_DIR", nullptr, "/x/docs", nullptr, nullptr, "", "/x/docs"},
      {"user-dirs.dirs with $HOME", nullptr, nullptr, "/h",
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "", "/h/Dokumente"},
      {"user-dirs.dirs absolute", nullptr, nullptr, "/h", "  XDG_DOCUMENTS_DIR=\"/data/Docs\"\n", "", "/data/Docs"},
      {"user-dirs.dirs relative is ignored", nullptr, nullptr, "/h", "XDG_DOCUMENTS_DIR=\"Docs\"\n", "",
       "/h/Documents"},
      {"empty variables count as unset", "", "", "/h", nullptr, "", "/h/Documents"},
      {"only HOME", nullptr, nullptr, "/h", nullptr, "", "/h/Documents"},
      {"only the user database", nullptr, nullptr, nullptr, nullptr, "/pw", "/pw/Documents"},
      {"nothing", nullptr, nullptr, nullptr, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    // The row's index names its own folder (cfg-0, cfg-1 and so on), so a user-dirs.dirs written
    // for one row is not seen by the next.
    std::string config = tree_.Path(std::string("cfg-") + std::to_string(&c - cases));
    // The tree's helpers take paths relative to its root; the substr cuts off the root and one
    // separator, leaving cfg-3 for the fourth row.
    tree_.MakeDir(config.substr(tree_.root().size() + 1));
    if (c.user_dirs) tree_.WriteFile(config.substr(tree_.root().size() + 1) + "/user-dirs.dirs", c.user_dirs);
    ScopedEnv a("ORVEX_DOCUMENTS_DIR", c.orvex_documents);
    ScopedEnv b("XDG_DOCUMENTS_DIR", c.xdg_documents);
    ScopedEnv h("HOME", c.home);
    // Set even for rows without a file, so that the real user's configuration is not read.
    ScopedEnv x("XDG_CONFIG_HOME", config);
    platform::SetUserDatabaseHomeForTesting(c.database_home);
    EXPECT_EQ(platform::DocumentsFolder(), c.expected) << c.label;
  }
}

TEST_F(UserFoldersTest, ConfigHomeAndRegistryFile) {
  platform::SetUserDatabaseHomeForTesting("/pw");
  {
    ScopedEnv x("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(platform::ConfigHome(), "/cfg");
    EXPECT_EQ(platform::RegistryStorePath(), "/cfg/Hollowick/OrvexVS/registry.ini");
  }
  {
    ScopedEnv x("XDG_CONFIG_HOME", nullptr);
    ScopedEnv h("HOME", "/h");
    // HOME wins over the database home /pw that is set above.
    EXPECT_EQ(platform::RegistryStorePath(), "/h/.config/Hollowick/OrvexVS/registry.ini");
  }
  {
    ScopedEnv x("XDG_CONFIG_HOME", nullptr);
    ScopedEnv h("HOME", nullptr);
    EXPECT_EQ(platform::ConfigHome(), "/pw/.config");
    platform::SetUserDatabaseHomeForTesting("");
    // With no home at all the result stays empty instead of becoming /.config, and the registry
    // path built on it is empty as well.
    EXPECT_EQ(platform::ConfigHome(), "");
    EXPECT_EQ(platform::RegistryStorePath(), "");
  }
}

TEST_F(UserFoldersTest, InstallFolder) {
  {
    ScopedEnv dir("ORVEX_INSTALL_DIR", "/opt/orvex");
    EXPECT_EQ(platform::InstallFolder(), "/opt/orvex/");
  }
  {
    ScopedEnv dir("ORVEX_INSTALL_DIR", "/opt/orvex/");
    EXPECT_EQ(platform::InstallFolder(), "/opt/orvex/");
  }
  {
    // Hides the fixture's value, so the folder of the running executable is the answer.
    ScopedEnv dir("ORVEX_INSTALL_DIR", nullptr);
    std::string exe_folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(platform::InstallFolder(), exe_folder);
  }
}

TEST_F(UserFoldersTest, DirectoryHelpers) {
  tree_.WriteFile("file", "x");
  EXPECT_TRUE(platform::IsDirectory(tree_.root()));
  EXPECT_FALSE(platform::IsDirectory(tree_.Path("file")));
  EXPECT_FALSE(platform::IsDirectory(tree_.Path("missing")));

  // The program's paths use backslashes.
  EXPECT_EQ(platform::MakeDirectory(tree_.root() + "\\one"), 0);
  EXPECT_TRUE(tree_.Exists("one"));
  EXPECT_EQ(platform::MakeDirectory(tree_.Path("one")), EEXIST);
  // MakeDirectory creates one level and reports the missing parent a; MakeDirectories below
  // creates the levels between.
  EXPECT_EQ(platform::MakeDirectory(tree_.Path("a/b")), ENOENT);

  // Backslashes, slashes and a trailing separator may be mixed in one path.
  EXPECT_EQ(platform::MakeDirectories(tree_.root() + "\\a\\b/c/"), 0);
  EXPECT_TRUE(platform::IsDirectory(tree_.Path("a/b/c")));
  // An existing folder counts as success here, unlike the EEXIST from MakeDirectory.
  EXPECT_EQ(platform::MakeDirectories(tree_.Path("a/b/c")), 0);
  EXPECT_EQ(platform::MakeDirectories(tree_.Path("file/sub")), ENOTDIR);
}

TEST(SystemErrorTextTest, TextOfACodeOrOfTheCurrentErrno) {
  EXPECT_EQ(platform::SystemErrorText(ENOENT), std::string(std::strerror(ENOENT)) + "\n");
  // Code 0 asks for the text of the current errno, so errno is set directly before the call.
  errno = EACCES;
  EXPECT_EQ(platform::SystemErrorText(0), std::string(std::strerror(EACCES)) + "\n");
  EXPECT_EQ(platform::SystemErrorText(123456), std::string(std::strerror(123456)) + "\n");
}

TEST(ScreenSizeTest, OverrideAndDesktop) {
  platform::SetScreenSizeForTesting(1600, 900);
  platform::ScreenSize size = platform::GetScreenSize();
  EXPECT_EQ(size.width, 1600);
  EXPECT_EQ(size.height, 900);
  // A size of 0 by 0 lifts the override, so the next call asks for the real size.
  platform::SetScreenSizeForTesting(0, 0);
  // Headless runs use SDL's dummy driver or the fallback; either way a real
  // size comes back.
  size = platform::GetScreenSize();
  EXPECT_GT(size.width, 0);
  EXPECT_GT(size.height, 0);
}

}  // namespace
