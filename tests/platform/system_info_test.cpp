// The environment answers the start-up log reports: language ids, groups,
// the temporary folder and the memory figures.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/locale_ids.h"
#include "platform/memory_status.h"
#include "platform/temp_folder.h"
#include "platform/user_groups.h"
#include "tests/support/scoped_env.h"

namespace {

using orvex::test::ScopedEnv;

// The three getters give one answer. A non-empty LC_ALL decides alone, so C.UTF-8 hides LANG's
// ja_JP (1033), while an empty LC_ALL falls through to LANG (1041). The match is on the leading
// letters ja, not on a whole language code, which is why jam gives 1041 too.
TEST(LocaleIdsTest, JapaneseOnlyWhenTheLocaleSaysSo) {
  struct Case {
    const char* lc_all;
    const char* lang;
    uint32_t id;
  } cases[] = {
      {nullptr, "ja_JP.UTF-8", 1041}, {nullptr, "C", 1033}, {nullptr, nullptr, 1033}, {"ja_JP.eucJP", "C", 1041},
      {"C.UTF-8", "ja_JP", 1033},     {"", "ja_JP", 1041},  {nullptr, "jam", 1041},   {nullptr, "en_US.UTF-8", 1033},
  };
  for (const Case& c : cases) {
    ScopedEnv lc_all("LC_ALL", c.lc_all);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(platform::GetUserDefaultLcid(), c.id) << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
    EXPECT_EQ(platform::GetSystemDefaultLangId(), c.id);
    EXPECT_EQ(platform::GetSystemDefaultUiLanguage(), c.id);
  }
}

TEST(UserGroupsTest, AdministratorsAreRootUsersAlwaysOthersNever) {
  // The expected value comes from the effective user id, so the test holds whether or not it runs
  // as root.
  EXPECT_EQ(platform::IsUserInBuiltinGroup(platform::kGroupAdmins), geteuid() == 0);
  EXPECT_TRUE(platform::IsUserInBuiltinGroup(platform::kGroupUsers));
  EXPECT_FALSE(platform::IsUserInBuiltinGroup(platform::kGroupGuests));
  EXPECT_FALSE(platform::IsUserInBuiltinGroup(platform::kGroupPowerUsers));
  EXPECT_FALSE(platform::IsUserInBuiltinGroup(500));
}

TEST(TempFolderTest, TmpdirOrTmpWithOneTrailingSlash) {
  struct Case {
    const char* tmpdir;
    const char* path;
  } cases[] = {{nullptr, "/tmp/"}, {"", "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/scratch/", "/scratch/"}};
  for (const Case& c : cases) {
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    // A null or empty TMPDIR gives /tmp/. The slash is added to /var/tmp but not doubled on
    // /scratch/, so a file name can be appended directly.
    EXPECT_EQ(platform::TempFolderPath(), c.path);
  }
}

TEST(MemoryStatusTest, FiguresFromMeminfoAndTheAddressSpace) {
  const char* meminfo =
      "MemTotal:        8000000 kB\n"
      "MemFree:         1000000 kB\n"
      "MemAvailable:    2000000 kB\n"
      "SwapTotal:       1000000 kB\n"
      "SwapFree:         500000 kB\n";
  platform::MemoryStatus s;
  ASSERT_TRUE(platform::ParseMemoryStatus(meminfo, "Name:\tx\nVmSize:\t  1024 kB\n", 0, &s));
  // (8000000 - 2000000) / 8000000 = 75 percent. The load is based on MemAvailable; MemFree would
  // give 87.
  EXPECT_EQ(s.memory_load, 75u);
  EXPECT_EQ(s.total_phys, 8000000ull << 10);
  EXPECT_EQ(s.avail_phys, 2000000ull << 10);
  // The page file figures are memory plus swap: 8000000 + 1000000 in total and 2000000 + 500000
  // available, shifted from kB to bytes.
  EXPECT_EQ(s.total_page_file, 9000000ull << 10);
  EXPECT_EQ(s.avail_page_file, 2500000ull << 10);
  // With a limit of 0 the address space is taken as 2^47 bytes.
  EXPECT_EQ(s.total_virtual, 1ull << 47);
  EXPECT_EQ(s.avail_virtual, (1ull << 47) - (1024ull << 10));
  EXPECT_EQ(s.avail_extended_virtual, 0u);

  // About 9 TB in use against a 4 GiB limit: the difference must stop at 0, where a plain unsigned
  // subtraction would wrap to a huge figure.
  ASSERT_TRUE(platform::ParseMemoryStatus(meminfo, "VmSize:\t9000000000 kB\n", 1ull << 32, &s));
  EXPECT_EQ(s.total_virtual, 1ull << 32);
  EXPECT_EQ(s.avail_virtual, 0u) << "a process larger than its limit has nothing left";

  EXPECT_FALSE(platform::ParseMemoryStatus("MemTotal: 100 kB\n", "", 0, &s)) << "no MemAvailable";
  EXPECT_FALSE(platform::ParseMemoryStatus("MemTotal: x kB\nMemAvailable: 1 kB\n", "", 0, &s));
  // A zero total is refused; it would be the divisor of the load.
  EXPECT_FALSE(platform::ParseMemoryStatus("MemTotal: 0 kB\nMemAvailable: 0 kB\n", "", 0, &s));
  EXPECT_TRUE(platform::GetMemoryStatus(&s)) << "this machine's figures can be read";
  EXPECT_GT(s.total_phys, 0u);
}

}  // namespace
