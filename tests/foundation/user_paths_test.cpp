/*
 * Checks the functions that build file paths under the install and documents folders, and the one
 * that makes the save folders. The fixture points the install folder into a temporary tree and
 * collects error log lines in log_, so a test can compare both the folders on disk and the exact
 * log text. Tests then override environment variables to try other roots, roots too long for the
 * buffer and a documents folder that can't be found.
 */
#include "foundation/user_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "platform/user_folders.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace {

using orvex::test::ScopedEnv;
using orvex::test::TempTree;

class UserPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrLogTapForTesting([this](const char* text) { log_.push_back(text); });
  }
  // The tap's lambda holds this fixture's address, so it has to be removed before the fixture is
  // destroyed.
  void TearDown() override {
    SetErrLogTapForTesting({});
    platform::SetUserDatabaseHomeForTesting(std::nullopt);
  }

  // Every folder below the documents folder, relative, sorted.
  std::vector<std::string> DocumentFolders() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree_.documents_dir())) {
      found.push_back(std::filesystem::relative(entry.path(), tree_.documents_dir()).string());
    }
    // Directory iteration has no fixed order, so the list is sorted before it is compared whole.
    std::sort(found.begin(), found.end());
    return found;
  }

  TempTree tree_;
  // Declared after tree_ because its initializer calls tree_.Path, and members are built in
  // declaration order.
  ScopedEnv install_{"ORVEX_INSTALL_DIR", tree_.Path("install")};
  std::vector<std::string> log_;
};

TEST_F(UserPathsTest, EveryFolderOfTheTable) {
  ScopedEnv install("ORVEX_INSTALL_DIR", "/opt/orvex");
  for (const char* documents : {"/home/u/Documents", "/home/u/Documents/"}) {
    ScopedEnv docs("ORVEX_DOCUMENTS_DIR", documents);
    const std::string d = documents;
    // The expected root gains a backslash only when it lacks a final slash: "/home/u/Documents"
    // gets one, "/home/u/Documents/" does not.
    const std::string root = d.back() == '/' ? d : d + "\\";
    const std::pair<const char* (*)(const char*), std::string> cases[] = {
        {GetInstallPath, "/opt/orvex/resfiles_00.bin"},
        {GetInstallDataPath, "/opt/orvex/DATA\\resfiles_00.bin"},
        {GetSaveDataPath, root + "Hollowick\\OrvexVS\\SAVEDATA\\resfiles_00.bin"},
        {GetUserFolderPath, root + "Hollowick\\OrvexVS\\resfiles_00.bin"},
        {GetLogPath, root + "Hollowick\\OrvexVS\\LOG\\resfiles_00.bin"},
        {GetEarlierTitleOfficerPath, root + "Brin\\Lumra\\TPrsn\\resfiles_00.bin"},
        {GetScenarioPath, root + "Hollowick\\OrvexVS\\SCENARIO\\resfiles_00.bin"},
    };
    for (const auto& [fn, expected] : cases) EXPECT_EQ(std::string(fn("resfiles_00.bin")), expected);
  }
}

TEST_F(UserPathsTest, EachFunctionReusesItsOwnBuffer) {
  const char* first = GetSaveDataPath("a.bin");
  const char* log = GetLogPath("Orvex.log");
  const char* second = GetSaveDataPath("second.bin");
  // The second call overwrites the text behind first, so a caller that needs an earlier path must
  // copy it before calling the same function again.
  EXPECT_EQ(first, second);
  EXPECT_NE(first, log);
  EXPECT_EQ(std::string(first), tree_.documents_dir() + "\\Hollowick\\OrvexVS\\SAVEDATA\\second.bin");
  EXPECT_EQ(std::string(log), tree_.documents_dir() + "\\Hollowick\\OrvexVS\\LOG\\Orvex.log");
}

TEST_F(UserPathsTest, PathsThatDoNotFitAreEmpty) {
  // "\Hollowick\OrvexVS\" is 19 bytes: with a 1000-byte root, a 4-byte name
  // fills the buffer to 1023 bytes plus NUL, and a 5-byte one does not fit.
  const std::string root = "/" + std::string(999, 'r');
  ScopedEnv docs("ORVEX_DOCUMENTS_DIR", root);
  EXPECT_EQ(std::string(GetUserFolderPath("abcd")).size(), 1023u);
  EXPECT_STREQ(GetUserFolderPath("abcde"), "");

  // Both roots are 1,100 bytes, so no name, however short, can fit in 1,023.
  ScopedEnv long_docs("ORVEX_DOCUMENTS_DIR", "/" + std::string(1099, 'd'));
  ScopedEnv long_install("ORVEX_INSTALL_DIR", "/" + std::string(1099, 'i'));
  for (auto fn : {GetInstallPath, GetInstallDataPath, GetSaveDataPath, GetUserFolderPath, GetLogPath,
                  GetEarlierTitleOfficerPath, GetScenarioPath}) {
    EXPECT_STREQ(fn("x"), "");
  }
  // No folder is made from a cut path.
  EXPECT_EQ(CreateSaveFolders(), 0);
  // Comparing the whole log also shows that the path functions above added no line of their own.
  EXPECT_EQ(log_, std::vector<std::string>{"SHGetPathFromIDList err FALSE\n"});
}

TEST_F(UserPathsTest, CreateSaveFoldersMakesExactlyTheSaveChain) {
  EXPECT_EQ(CreateSaveFolders(), 1);
  const std::vector<std::string> expected = {"Hollowick", "Hollowick/OrvexVS", "Hollowick/OrvexVS/SAVEDATA"};
  EXPECT_EQ(DocumentFolders(), expected);
  // Again with everything in place.
  EXPECT_EQ(CreateSaveFolders(), 1);
  EXPECT_EQ(DocumentFolders(), expected);
  EXPECT_TRUE(log_.empty());
}

TEST_F(UserPathsTest, UnresolvableDocumentsFolder) {
  // A documents folder found through any one of these would let the lookup succeed, so all three
  // variables and the user database home are overridden together.
  ScopedEnv a("ORVEX_DOCUMENTS_DIR", nullptr);
  ScopedEnv b("XDG_DOCUMENTS_DIR", nullptr);
  ScopedEnv h("HOME", nullptr);
  platform::SetUserDatabaseHomeForTesting("");
  EXPECT_EQ(CreateSaveFolders(), 0);
  EXPECT_EQ(log_, std::vector<std::string>{"SHGetSpecialFolderLocation err[2]\n"});
  EXPECT_STREQ(GetSaveDataPath("x"), "");
  EXPECT_STREQ(GetLogPath("x"), "");
  // The install folder does not depend on it.
  EXPECT_EQ(std::string(GetInstallPath("x")), tree_.Path("install") + "/x");
  EXPECT_TRUE(DocumentFolders().empty());
}

}  // namespace
