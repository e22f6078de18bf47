// Join and Resolve over a mount table, without threads or files.
#include "foundation/hvgl/file_path.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/hvgl/file_device.h"
#include "platform/native_path.h"
#include "platform/sj.h"

namespace {

using hvgl::JoinPath;
using hvgl::MountEntry;
using hvgl::MountTable;
using platform::CharStep;

std::string Join(const std::string& base, const std::string& relative, char sep, CharStep step, int* rc,
                 size_t capacity = hvgl::kFilePathCapacity) {
  char out[hvgl::kFilePathCapacity + 8];
  *rc = JoinPath(base.c_str(), relative.c_str(), out, capacity, sep, step);
  return *rc == 0 ? std::string(out) : std::string();
}

// A table with unstarted devices, so every drive kind can be mounted.
class MountTableTest : public ::testing::Test {
 protected:
  void Init(bool slash, int entries = 4, CharStep step = CharStep::kUtf8) {
    table_.Init(entries_, entries, slash, step);
    table_.SetDevice(hvgl::kFileDeviceDisc, &disc_);
    table_.SetDevice(hvgl::kFileDeviceHdd, &hdd_);
  }
  void TearDown() override { platform::ResetDrivesForTesting(); }

  // Resolves with '/' and returns "mount|path", or the error code as text.
  std::string Resolve(const std::string& path, char sep = '/') {
    MountEntry* mount = nullptr;
    char out[hvgl::kFilePathCapacity];
    int rc = table_.Resolve(path.c_str(), &mount, out, sizeof(out), sep);
    if (rc != 0) return std::to_string(rc);
    return std::string(mount ? mount->name : "(none)") + "|" + out;
  }

  MountEntry entries_[4];
  hvgl::FileDevice disc_{nullptr, hvgl::kFileDeviceDisc};
  hvgl::FileDevice hdd_{nullptr, hvgl::kFileDeviceHdd};
  MountTable table_;
};

TEST_F(MountTableTest, DriveStyleResolve) {
  Init(false);
  ASSERT_EQ(0, table_.Mount("C:", "C:", 0));
  ASSERT_EQ(0, table_.ChangeDirectory("C:\\Games\\App"));
  const std::string too_long(1100, 'a');
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"DATA\\a.bin", "C:|/Games/App/DATA/a.bin"},
      {"c:\\Games\\App\\..\\b.bin", "C:|/Games/b.bin"},
      {"C:DATA/a.bin", "C:|/Games/App/DATA/a.bin"},
      {"./x/./y", "C:|/Games/App/x/y"},
      {"..\\..\\top.bin", "C:|/top.bin"},
      {"..\\..\\..\\x", "-6"},                     // above the top of the mount
      {"DATA\\\\a.bin", "-6"},                     // two separators in a row
      {"DATA\\sub\\", "C:|/Games/App/DATA/sub/"},  // a trailing separator stays
      {"/abs/x", "C:|/abs/x"},
      {"C:", "C:|/Games/App"},
      {"", "C:|/Games/App"},
      {"Q:\\x", "-6"},  // no such mount
      {"\\\\server\\share\\x", "-6"},
      {too_long, "-15"},
      {"C:/" + std::string(1019, 'b'), "C:|/" + std::string(1019, 'b')},
      {"C:/" + std::string(1023, 'b'), "-15"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Resolve(c.path)) << c.path.substr(0, 40);
  EXPECT_EQ("C:|\\Games\\App\\DATA\\a.bin", Resolve("DATA/a.bin", '\\'));
}

TEST_F(MountTableTest, ChangeDirectoryFollowsRelativePaths) {
  Init(false);
  ASSERT_EQ(0, table_.Mount("C:", "C:", 0));
  EXPECT_EQ(-6, table_.ChangeDirectory("Q:/x"));
  ASSERT_EQ(0, table_.ChangeDirectory("C:/one/two/"));  // one trailing separator is dropped
  EXPECT_STREQ("/one/two", entries_[0].working_folder);
  ASSERT_EQ(0, table_.ChangeDirectory(".."));
  EXPECT_EQ("C:|/one/f", Resolve("f"));
  ASSERT_EQ(0, table_.ChangeDirectory("C:/"));
  EXPECT_STREQ("", entries_[0].working_folder);
  EXPECT_EQ("C:|/f", Resolve("f"));
  EXPECT_EQ(-1, table_.ChangeDirectory(nullptr));
}

TEST_F(MountTableTest, NoCurrentMountWithoutAMount) {
  Init(false);
  EXPECT_EQ("-6", Resolve("DATA\\a.bin"));
  EXPECT_EQ("-6", Resolve("C:\\a.bin"));
}

TEST_F(MountTableTest, DriveStyleMountRules) {
  platform::SetDriveForTesting('D', "/tmp/d", platform::DriveKind::kDisc);
  platform::SetDriveForTesting('E', "/tmp/e", platform::DriveKind::kNw);  // no Nw device in this table
  Init(false, 3);
  ASSERT_EQ(0, table_.Mount("C:", "C:", 0));
  struct Case {
    const char* native;
    const char* name;
    int expected;
  };
  const Case cases[] = {
      {"C:", "C", hvgl::FS_ERR_ARGUMENT},     // too short
      {"C:", "c:", hvgl::FS_ERR_MOUNT_NAME},  // the same name in another case
      {"C:", "A-B", hvgl::FS_ERR_ARGUMENT},
      {"C:", "ab:c", hvgl::FS_ERR_ARGUMENT},  // a colon only at the end
      {"Cx", "ZZ", hvgl::FS_ERR_PATH},        // no colon after the first character
      {":x", "ZZ", hvgl::FS_ERR_PATH},
      {"CD:", "ZZ", hvgl::FS_ERR_NO_MOUNT},  // more than a drive letter
      {"Q:", "Q:", hvgl::FS_ERR_NO_MOUNT},   // a drive without a device kind
      {"E:", "E:", hvgl::FS_ERR_NO_DEVICE},  // its kind of device was not created
      {"D:", "DISC_1:", 0},
      {"C:/games", "GAMES:", 0},
      {"C:", "LAST:", hvgl::FS_ERR_NO_MOUNT},  // no free entry left
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, table_.Mount(c.native, c.name, 0)) << c.native << " " << c.name;
  EXPECT_EQ("DISC_1:|/x.bin", Resolve("disc_1:\\x.bin"));
  EXPECT_EQ("GAMES:|/a/b", Resolve("GAMES:/a/b"));
  EXPECT_EQ("C:|/a", Resolve("a"));  // the first mount stays current
  EXPECT_EQ(&disc_, entries_[1].device);
}

TEST_F(MountTableTest, SlashStyle) {
  Init(true);
  struct MountCase {
    const char* name;
    int expected;
  };
  const MountCase mounts[] = {
      {"/C", 0},
      {"/C/", hvgl::FS_ERR_ARGUMENT},
      {"//C", hvgl::FS_ERR_ARGUMENT},
      {"C", hvgl::FS_ERR_ARGUMENT},
      {"C:", hvgl::FS_ERR_ARGUMENT},
      {"/C", hvgl::FS_ERR_MOUNT_NAME},
      {"/c", 0},
      {"/data/sub_1", 0},
  };
  for (const MountCase& m : mounts) EXPECT_EQ(m.expected, table_.Mount("C:", m.name, 0)) << m.name;
  EXPECT_EQ("-6", Resolve("DATA/a.bin"));  // no current mount until ChangeDirectory
  ASSERT_EQ(0, table_.ChangeDirectory("/C/Games/App"));
  EXPECT_EQ(table_.current(), &entries_[0]);
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"DATA/a.bin", "/C|/Games/App/DATA/a.bin"},
      {"/C/x", "/C|/x"},
      {"/C", "/C|"},
      {"/c/x", "/c|/x"},
      {"/data/sub_1/y", "/data/sub_1|/y"},
      {"/data/y", "-6"},
      {"/D/x", "-6"},
      {"/", "(none)|/"},
      {"../../..", "(none)|"},
      {"../../../..", "-6"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Resolve(c.path)) << c.path;
  EXPECT_EQ("/C|\\Games\\App\\x", Resolve("x", '\\'));
}

TEST(JoinPathTest, CharacterStepsKeepCharactersWhole) {
  int rc = 0;
  // This kanji is 0x95 0x5C in CP932: its trailing byte is the backslash code.
  const std::string folder = std::string("DIR") + "表"_sj;
  EXPECT_EQ("/" + folder + "/x.bin", Join("", folder + "\\x.bin", '/', CharStep::kCp932, &rc));
  EXPECT_EQ(0, rc);
  Join("", folder + "\\x.bin", '/', CharStep::kUtf8, &rc);
  EXPECT_EQ(hvgl::FS_ERR_PATH, rc);  // read as UTF-8 the 0x5C splits the name
  // ".." cuts at the last real separator, not at a trailing byte.
  EXPECT_EQ("\\A", Join("", "A\\B" + std::string("表"_sj) + "\\..", '\\', CharStep::kCp932, &rc));
  EXPECT_EQ("\\A\\" + folder, Join("\\A\\" + folder + "\\sub", "..", '\\', CharStep::kCp932, &rc));

  // Katakana TO is E3 83 88 in UTF-8; a CP932 scan would take 0x88 0x2F as one
  // character and swallow the '/'.
  const std::string to = reinterpret_cast<const char*>(u8"ト");
  EXPECT_EQ("\\" + to + "\\x", Join("", to + "/x", '\\', CharStep::kUtf8, &rc));
  EXPECT_EQ("\\" + to + "/x", Join("", to + "/x", '\\', CharStep::kCp932, &rc));
}

TEST(JoinPathTest, Rules) {
  struct Case {
    const char* base;
    const char* relative;
    size_t capacity;
    int rc;
    const char* out;
  };
  const Case cases[] = {
      {"/a\\b", "", 1024, 0, "/a/b"},
      {"/a", "b/c", 1024, 0, "/a/b/c"},
      {"/a", "b/./c/..", 1024, 0, "/a/b"},
      {"/a", "../..", 1024, hvgl::FS_ERR_PATH, ""},
      {"/a", "/b", 1024, hvgl::FS_ERR_PATH, ""},  // a leading separator is an empty component
      {"/a", "b//c", 1024, hvgl::FS_ERR_PATH, ""},
      {"/a", "b/", 1024, 0, "/a/b/"},
      {"/a\x01", "b", 1024, hvgl::FS_ERR_PATH, ""},  // a control character inside the base
      {"/a", "b\x01/c", 1024, 0, "/a/b"},            // ... ends the relative path
      {"/a", "bc", 6, 0, "/a/bc"},
      {"/a", "bcd", 6, hvgl::FS_ERR_TOO_LONG, ""},
      {"/a", "bc/", 6, hvgl::FS_ERR_TOO_LONG, ""},
      {"/abcdef", "", 6, hvgl::FS_ERR_TOO_LONG, ""},
  };
  for (const Case& c : cases) {
    int rc = 0;
    std::string out = Join(c.base, c.relative, '/', CharStep::kUtf8, &rc, c.capacity);
    EXPECT_EQ(c.rc, rc) << c.base << " + " << c.relative;
    EXPECT_EQ(c.out, out) << c.base << " + " << c.relative;
  }
}

}  // namespace
