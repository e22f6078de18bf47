// Every test over the shared UI harness gets a settings store of its own:
// what a test writes never reaches the user's folder under $HOME.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "foundation/registry.h"
#include "platform/settings_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/ui/harness_test.h"

namespace orvex::test {
namespace {

// A home folder of the test's own that leaves XDG_CONFIG_HOME as the
// fixture set it.
class FakeHome {
 public:
  FakeHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~FakeHome() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

class UiHarnessSettings : public UiHarnessTest {};

TEST_F(UiHarnessSettings, ASettingWrittenInATestStaysOutOfHome) {
  FakeHome fake;
  ASSERT_FALSE(fake.root().empty());
  ScopedEnv home("HOME", fake.root());
  ASSERT_EQ(1, WriteSettingDword("ScreenMode", 0));
  int value = -1;
  EXPECT_EQ(1, ReadSettingDword("ScreenMode", &value));
  EXPECT_EQ(0, value);
  EXPECT_FALSE(std::filesystem::exists(fake.root() + "/.config"));
  const std::string store = platform::RegistryStorePath();
  EXPECT_TRUE(std::filesystem::exists(store)) << store;
  EXPECT_NE(0u, store.rfind(fake.root(), 0)) << store;
}

// A test that takes the shared harness itself, without the fixture, is
// covered as well; a reset within the test keeps what the test wrote, and
// the next test starts from an empty store (the two tests below, in either
// order).
TEST(UiHarnessSharedSettings, TheSharedHarnessGivesEachTestAStoreOfItsOwn) {
  FakeHome fake;
  ASSERT_FALSE(fake.root().empty());
  ScopedEnv home("HOME", fake.root());
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  int value = -1;
  EXPECT_EQ(0, ReadSettingDword("MovieMode", &value)) << "an earlier test's value: " << value;
  ASSERT_EQ(1, WriteSettingDword("MovieMode", 1));
  EXPECT_FALSE(std::filesystem::exists(fake.root() + "/.config"));
  EXPECT_NE(0u, platform::RegistryStorePath().rfind(fake.root(), 0)) << platform::RegistryStorePath();
  h->Reset();
  EXPECT_EQ(1, ReadSettingDword("MovieMode", &value)) << "a reset within the test keeps its store";
}

TEST(UiHarnessSharedSettings, TheNextTestStartsEmpty) {
  std::string error;
  ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
  int value = -1;
  EXPECT_EQ(0, ReadSettingDword("MovieMode", &value)) << "an earlier test's value: " << value;
  ASSERT_EQ(1, WriteSettingDword("MovieMode", 1));
}

}  // namespace
}  // namespace orvex::test
