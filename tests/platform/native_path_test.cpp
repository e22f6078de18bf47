/*
 * Checks three things with small tables and direct calls: folding a path into an absolute drive
 * path, turning a drive path into a native one, and measuring one character in UTF-8 or code page
 * 932 text. In the tables a null expected value means the call must return false, and the output
 * buffer is then not read. The drive tests share a drive table that outlives a single test, so the
 * fixture puts it back after each one. The folder test also moves the working directory of the
 * whole process and has to move it back.
 */
#include "platform/native_path.h"

#include <unistd.h>

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "platform/char_step.h"
#include "tests/support/temp_tree.h"

namespace {

class NativePathTest : public ::testing::Test {
 protected:
  // Without this reset the D: drive mapped by one test would still be there when DriveTable
  // expects kNone for it.
  void TearDown() override { platform::ResetDrivesForTesting(); }
};

TEST_F(NativePathTest, FullPathFoldsLexically) {
  struct Case {
    const char* path;
    const char* expected;  // null: refused
  };
  // For "a/./b/../c" from /x/y the dot is dropped and ".." takes b away, leaving C:/x/y/a/c.
  // Surplus ".." steps stop at the root, a trailing slash survives, and a colon later in the path
  // is an ordinary character.
  const Case cases[] = {
      {"a/./b/../c", "C:/x/y/a/c"},
      {"/../a", "C:/a"},
      {"D:\\p\\..\\q", "D:/q"},
      {"d:/p/q", "D:/p/q"},
      {".", "C:/x/y"},
      {"..", "C:/x"},
      {"../../../..", "C:/"},
      {"a\\b", "C:/x/y/a/b"},
      {"a//b", "C:/x/y/a/b"},
      {"a/", "C:/x/y/a/"},
      {"/", "C:/"},
      {"/home/u/f.bin", "C:/home/u/f.bin"},
      {"c:rel", "C:/x/y/rel"},  // only C: has a current directory
      {"e:rel", "E:/rel"},
      {"C:/tmp/a:b/x", "C:/tmp/a:b/x"},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    char out[1024];
    bool ok = platform::FullPathFrom("/x/y", c.path, out, sizeof(out));
    ASSERT_EQ(c.expected != nullptr, ok) << c.path;
    if (ok) {
      EXPECT_STREQ(c.expected, out) << c.path;
    }
  }
  // The limit counts the ending NUL: C:/x/y/abcdef needs 14 bytes and is refused, while C:/abcd
  // needs exactly 8 and fits.
  char small[8];
  EXPECT_FALSE(platform::FullPathFrom("/x/y", "abcdef", small, sizeof(small)));
  EXPECT_TRUE(platform::FullPathFrom("/x/y", "/abcd", small, sizeof(small)));
  EXPECT_STREQ("C:/abcd", small);
}

TEST_F(NativePathTest, FullPathAndCurrentDirectoryUseTheProcessFolder) {
  orvex::test::TempTree tree;
  char old_cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(old_cwd, sizeof(old_cwd)));
  ASSERT_EQ(0, chdir(tree.root().c_str()));
  char cwd[1024];
  char full[1024];
  // Both results are kept and checked after the chdir back, because a failing ASSERT returns at
  // once and would leave later tests running in the temporary folder.
  bool got_cwd = platform::GetCurrentDirectoryPath(cwd, sizeof(cwd));
  bool got_full = platform::FullPath("sub/../f.bin", full, sizeof(full));
  ASSERT_EQ(0, chdir(old_cwd));
  ASSERT_TRUE(got_cwd);
  ASSERT_TRUE(got_full);
  EXPECT_EQ("C:" + tree.root(), cwd);
  EXPECT_EQ("C:" + tree.root() + "/f.bin", full);
}

TEST_F(NativePathTest, ToNativePathMapsDrivesToTheirFolders) {
  // The folder is given with a trailing slash on purpose: D:/x.bin must not get a double slash,
  // and a bare D: must come out without one.
  platform::SetDriveForTesting('D', "/tmp/disc/", platform::DriveKind::kDisc);
  struct Case {
    const char* path;
    const char* expected;  // null: refused
  };
  const Case cases[] = {
      {"C:/home/u/x", "/home/u/x"},
      {"c:\\a\\b", "/a/b"},
      {"C:", "/"},
      {"D:/x.bin", "/tmp/disc/x.bin"},
      {"d:\\x.bin", "/tmp/disc/x.bin"},
      {"D:x.bin", "/tmp/disc/x.bin"},
      {"D:", "/tmp/disc"},
      {"Q:/x", nullptr},  // no such drive
      {"rel\\x", "rel/x"},
      {"/abs/x", "/abs/x"},
  };
  for (const Case& c : cases) {
    char out[1024];
    bool ok = platform::ToNativePath(c.path, out, sizeof(out));
    ASSERT_EQ(c.expected != nullptr, ok) << c.path;
    if (ok) {
      EXPECT_STREQ(c.expected, out) << c.path;
    }
  }
  // The input with its NUL takes 9 bytes and would fit, but the result /tmp/disc/x.bin needs 16,
  // so it is the mapped path that must fit.
  char small[10];
  EXPECT_FALSE(platform::ToNativePath("D:/x.bin", small, sizeof(small)));
}

TEST_F(NativePathTest, DriveTable) {
  using platform::DriveKind;
  EXPECT_EQ(DriveKind::kHdd, platform::GetDriveKind('C'));
  EXPECT_EQ(DriveKind::kHdd, platform::GetDriveKind('c'));
  EXPECT_EQ(DriveKind::kNone, platform::GetDriveKind('D'));
  EXPECT_EQ(DriveKind::kNone, platform::GetDriveKind('1'));
  // Set in lower case and read in upper case here, the other way round for E:, so both calls must
  // fold the letter.
  platform::SetDriveForTesting('d', "/tmp/d", DriveKind::kDisc);
  platform::SetDriveForTesting('E', "/tmp/e", DriveKind::kNw);
  EXPECT_EQ(DriveKind::kDisc, platform::GetDriveKind('D'));
  EXPECT_EQ(DriveKind::kNw, platform::GetDriveKind('e'));
  platform::SetDriveForTesting('E', nullptr, DriveKind::kNone);
  EXPECT_EQ(DriveKind::kNone, platform::GetDriveKind('E'));
  platform::ResetDrivesForTesting();
  EXPECT_EQ(DriveKind::kNone, platform::GetDriveKind('D'));
  EXPECT_EQ(DriveKind::kHdd, platform::GetDriveKind('C'));
}

TEST(CharStepTest, LengthOfOneCharacter) {
  using platform::CharStep;
  struct Case {
    const char* text;
    CharStep step;
    size_t length;
  };
  // A malformed UTF-8 sequence counts as one byte, so a caller stepping through "\xC3(" still sees
  // the bracket. In code page 932 the lead byte takes its trail byte along, even one that looks
  // like a path separator.
  const Case cases[] = {
      {"", CharStep::kUtf8, 0},
      {"a", CharStep::kUtf8, 1},
      {"\xC3\xA9", CharStep::kUtf8, 2},
      {"\xE3\x83\x88/", CharStep::kUtf8, 3},
      {"\xF0\x9F\x98\x80", CharStep::kUtf8, 4},
      {"\xC3(", CharStep::kUtf8, 1},     // continuation missing
      {"\xE3\x83", CharStep::kUtf8, 1},  // cut short by the end
      {"\x80\x80", CharStep::kUtf8, 1},  // a stray continuation byte
      {"\xC0\x80", CharStep::kUtf8, 1},  // overlong lead
      {"\xF5\x80\x80\x80", CharStep::kUtf8, 1},
      {"\x95\x5C", CharStep::kCp932, 2},  // trail byte 0x5C stays inside
      {"\x83/", CharStep::kCp932, 2},     // ... and so does '/'
      {"\xE0\x40", CharStep::kCp932, 2},
      {"\xFC\xFC", CharStep::kCp932, 2},
      {"\x81", CharStep::kCp932, 1},  // lead byte before the end
      {"\xA6", CharStep::kCp932, 1},  // half-width katakana
      {"\xFD\x40", CharStep::kCp932, 1},
      {"\\", CharStep::kCp932, 1},
  };
  for (const Case& c : cases) {
    // PrintToString escapes bytes that are not valid text, which keeps a failure message readable.
    EXPECT_EQ(c.length, platform::CharLength(c.text, c.step))
        << (c.step == CharStep::kUtf8 ? "utf8 " : "cp932 ") << ::testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
