/*
 * Checks the file wrapper against real files in a temporary tree: opening, reads and writes at an
 * offset, dates and the reporting of errors. Operations return a NativeError kind, and last_errno
 * keeps the system's own code behind it. Transferred byte counts come back through a separate
 * argument, so a short read is a success with a smaller count. Fault hooks stand in for disk
 * errors that are hard to cause; they are shared by the whole process, so the fixture resets them
 * after each test.
 */
#include "platform/native_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace {

using platform::NativeAccess;
using platform::NativeDisposition;
using platform::NativeError;
using platform::NativeFile;

class NativeFileTest : public ::testing::Test {
 protected:
  // A fault that was armed but not used up would otherwise strike the next test's first open, read
  // or write.
  void TearDown() override { platform::ResetNativeFaultsForTesting(); }
  orvex::test::TempTree tree_;
};

struct OpenCase {
  NativeAccess access;
  NativeDisposition disposition;
  // When true, the file is created with the content "old" before the open.
  bool exists;
  NativeError expected;
  const char* content_after;  // null: the file must not exist afterwards
};

// The content left behind shows what the open did to the file: with write access kCreateAlways
// empties "old", while kOpenAlways keeps it and creates an empty file only if none is there.
// Access kNone is an argument error and leaves the file alone.
TEST_F(NativeFileTest, OpenFollowsAccessAndDisposition) {
  using A = NativeAccess;
  using D = NativeDisposition;
  using E = NativeError;
  const OpenCase cases[] = {
      {A::kRead, D::kOpenExisting, true, E::kNone, "old"},
      {A::kRead, D::kOpenExisting, false, E::kSystem, nullptr},
      // Creation applies only with write access.
      {A::kRead, D::kCreateAlways, true, E::kNone, "old"},
      {A::kRead, D::kCreateAlways, false, E::kSystem, nullptr},
      {A::kRead, D::kOpenAlways, false, E::kSystem, nullptr},
      {A::kWrite, D::kOpenExisting, true, E::kNone, "old"},
      {A::kWrite, D::kOpenExisting, false, E::kSystem, nullptr},
      {A::kWrite, D::kCreateAlways, true, E::kNone, ""},
      {A::kWrite, D::kCreateAlways, false, E::kNone, ""},
      {A::kWrite, D::kOpenAlways, true, E::kNone, "old"},
      {A::kWrite, D::kOpenAlways, false, E::kNone, ""},
      {A::kReadWrite, D::kOpenExisting, true, E::kNone, "old"},
      {A::kReadWrite, D::kOpenExisting, false, E::kSystem, nullptr},
      {A::kReadWrite, D::kCreateAlways, true, E::kNone, ""},
      {A::kReadWrite, D::kOpenAlways, false, E::kNone, ""},
      {A::kNone, D::kOpenExisting, true, E::kArgument, "old"},
  };
  int i = 0;
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(i);
    // A new name for each row, so that a file made by one row cannot be found by the next.
    std::string name = "f" + std::to_string(i++);
    std::string path = tree_.Path(name);
    if (c.exists) tree_.WriteFile(name, "old");
    NativeFile f;
    EXPECT_EQ(c.expected, f.Open(path.c_str(), c.access, c.disposition));
    EXPECT_EQ(c.expected == E::kNone, f.IsOpen());
    if (c.expected == E::kSystem) {
      // Each system error in the table comes from a missing file.
      EXPECT_EQ(ENOENT, f.last_errno());
    }
    // Also runs after a failed open, where there is nothing to close.
    f.Close();
    if (c.content_after) {
      EXPECT_EQ(c.content_after, tree_.ReadFile(name));
    } else {
      EXPECT_FALSE(tree_.Exists(name));
    }
  }
}

TEST_F(NativeFileTest, NewFilesAreReadableByOthersAndDescriptorsCloseOnExec) {
  std::string path = tree_.Path("new.bin");
  NativeFile f;
  // With the mask at 0 the mode on disk is just what Open asked for. Under a common mask of 022 a
  // request for 0666 would also end up as 0644 and go unnoticed.
  mode_t old_mask = umask(0);
  NativeError opened = f.Open(path.c_str(), NativeAccess::kWrite, NativeDisposition::kCreateAlways);
  // Restored before the assertion, which may leave the test early.
  umask(old_mask);
  ASSERT_EQ(NativeError::kNone, opened);
  struct stat st {};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777) << std::oct << st.st_mode;
  // Find our descriptor and check its flags.
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(entry.path(), ec);
    // The links in /proc/self/fd lead to the open files, so the one that names our path is our
    // descriptor. A link that cannot be read is passed over.
    if (ec || target.string() != path) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    std::string flags;
    while (info >> key) {
      if (key == "flags:") {
        info >> flags;
        break;
      }
    }
    // The kernel prints these flags in octal, hence base 8.
    EXPECT_NE(0L, std::strtol(flags.c_str(), nullptr, 8) & O_CLOEXEC) << flags;
    found = true;
  }
  EXPECT_TRUE(found);
}

// On Linux a plain read-only open of a folder succeeds, so the refusal with EISDIR needs a check
// of its own in Open.
TEST_F(NativeFileTest, FolderIsRefused) {
  tree_.MakeDir("dir");
  NativeFile f;
  EXPECT_EQ(NativeError::kSystem,
            f.Open(tree_.Path("dir").c_str(), NativeAccess::kRead, NativeDisposition::kOpenExisting));
  EXPECT_EQ(EISDIR, f.last_errno());
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(NativeFileTest, PositionedReadsAndWrites) {
  std::string path = tree_.Path("rw.bin");
  NativeFile f;
  ASSERT_EQ(NativeError::kNone, f.Open(path.c_str(), NativeAccess::kReadWrite, NativeDisposition::kCreateAlways));
  size_t done = 0;
  // Writing at offset 10 of an empty file leaves a gap that reads as zeros. With "XY" at 0 the
  // file is 2 + 8 + 3 = 13 bytes long.
  ASSERT_EQ(NativeError::kNone, f.WriteAt("abc", 3, 10, &done));
  EXPECT_EQ(3u, done);
  ASSERT_EQ(NativeError::kNone, f.WriteAt("XY", 2, 0, &done));
  char buf[16] = {};
  ASSERT_EQ(NativeError::kNone, f.ReadAt(buf, sizeof(buf), 0, &done));
  ASSERT_EQ(13u, done);  // fewer than asked only at the end of the file
  // The length is given because the zeros inside would otherwise end the expected string after
  // "XY".
  EXPECT_EQ(std::string("XY\0\0\0\0\0\0\0\0abc", 13), std::string(buf, 13));
  ASSERT_EQ(NativeError::kNone, f.ReadAt(buf, 2, 11, &done));
  EXPECT_EQ("bc", std::string(buf, done));
  EXPECT_EQ(NativeError::kArgument, f.ReadAt(buf, 2, -1, &done));

  NativeFile ro;
  ASSERT_EQ(NativeError::kNone, ro.Open(path.c_str(), NativeAccess::kRead, NativeDisposition::kOpenExisting));
  // The system refuses a write through a read-only descriptor with EBADF.
  EXPECT_EQ(NativeError::kSystem, ro.WriteAt("z", 1, 0, &done));
  EXPECT_EQ(EBADF, ro.last_errno());
}

// The file shrinks from 100 to 40 bytes while it is open. A read across the new end gives the 40
// bytes that remain, and one that starts beyond it gives 0 bytes; neither is an error.
TEST_F(NativeFileTest, ReadAfterTruncationComesBackShort) {
  std::string path = tree_.WriteFile("t.bin", std::string(100, 'q'));
  NativeFile f;
  ASSERT_EQ(NativeError::kNone, f.Open(path.c_str(), NativeAccess::kRead, NativeDisposition::kOpenExisting));
  std::filesystem::resize_file(path, 40);
  char buf[100];
  size_t done = 0;
  EXPECT_EQ(NativeError::kNone, f.ReadAt(buf, 100, 0, &done));
  EXPECT_EQ(40u, done);
  EXPECT_EQ(NativeError::kNone, f.ReadAt(buf, 10, 50, &done));
  EXPECT_EQ(0u, done);
}

TEST_F(NativeFileTest, StatGivesSizeAndLocalDates) {
  std::string path = tree_.WriteFile("d.bin", std::string(1234, 'x'));
  struct timespec times[2] = {};
  times[0].tv_sec = 981173106;   // 2001-02-03 04:05:06 UTC (access)
  times[1].tv_sec = 1289567655;  // 2010-11-12 13:14:15 UTC (modification)
  // Set after the file was written, since writing would move the modification date again.
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
  struct Zone {
    const char* tz;
    int hour_shift;
  };
  // In POSIX notation the sign is reversed: "JST-9" is nine hours ahead of UTC. The hours become
  // 13 + 9 = 22 and 4 + 9 = 13, so neither date crosses midnight and the day checks hold for both
  // zones.
  for (const Zone& zone : {Zone{"UTC", 0}, Zone{"JST-9", 9}}) {
    SCOPED_TRACE(zone.tz);
    orvex::test::ScopedEnv tz("TZ", zone.tz);
    NativeFile f;
    ASSERT_EQ(NativeError::kNone, f.Open(path.c_str(), NativeAccess::kRead, NativeDisposition::kOpenExisting));
    platform::NativeFileStat st{};
    ASSERT_EQ(NativeError::kNone, f.Stat(&st));
    EXPECT_EQ(1234, st.size);
    EXPECT_EQ(2010, st.modified.year);
    EXPECT_EQ(11, st.modified.month);
    EXPECT_EQ(12, st.modified.day);
    EXPECT_EQ(13 + zone.hour_shift, st.modified.hour);
    EXPECT_EQ(14, st.modified.minute);
    EXPECT_EQ(15, st.modified.second);
    EXPECT_EQ(2001, st.accessed.year);
    EXPECT_EQ(2, st.accessed.month);
    EXPECT_EQ(3, st.accessed.day);
    EXPECT_EQ(4 + zone.hour_shift, st.accessed.hour);
    EXPECT_EQ(6, st.accessed.second);
    EXPECT_GE(st.created.year, 2020);  // birth or change time: just now
  }
  // ScopedEnv has put TZ back by now; this makes the C library read it again, so later tests do
  // not keep the last zone.
  tzset();
}

TEST_F(NativeFileTest, FaultHooksFailOnceThenGetOutOfTheWay) {
  std::string path = tree_.WriteFile("h.bin", "0123456789");
  NativeFile f;
  platform::FailNextNativeOpenForTesting(EACCES);
  EXPECT_EQ(NativeError::kSystem, f.Open(path.c_str(), NativeAccess::kRead, NativeDisposition::kOpenExisting));
  EXPECT_EQ(EACCES, f.last_errno());
  // EEXIST has a kind of its own, unlike EACCES. The same object can be opened normally after both
  // failures.
  platform::FailNextNativeOpenForTesting(EEXIST);
  EXPECT_EQ(NativeError::kExists, f.Open(path.c_str(), NativeAccess::kRead, NativeDisposition::kOpenExisting));
  ASSERT_EQ(NativeError::kNone, f.Open(path.c_str(), NativeAccess::kReadWrite, NativeDisposition::kOpenExisting));

  platform::ResetNativeFaultsForTesting();
  char buf[10];
  size_t done = 0;
  platform::FailNextNativeReadForTesting(EIO);
  EXPECT_EQ(NativeError::kSystem, f.ReadAt(buf, 10, 0, &done));
  EXPECT_EQ(EIO, f.last_errno());
  platform::ShortenNextNativeReadForTesting(3);
  EXPECT_EQ(NativeError::kNone, f.ReadAt(buf, 10, 0, &done));
  // The shortened read is passed on as it is: ReadAt does not fetch the other seven bytes, so a
  // caller has to look at the count.
  EXPECT_EQ(3u, done);
  EXPECT_EQ(NativeError::kNone, f.ReadAt(buf, 10, 0, &done));
  EXPECT_EQ(10u, done);
  // The failed, the shortened and the full read each count, which makes three.
  EXPECT_EQ(3u, platform::NativeReadCountForTesting());

  platform::FailNextNativeWriteForTesting(ENOSPC);
  EXPECT_EQ(NativeError::kSystem, f.WriteAt("a", 1, 0, &done));
  EXPECT_EQ(ENOSPC, f.last_errno());
  EXPECT_EQ(NativeError::kNone, f.WriteAt("a", 1, 0, &done));
  EXPECT_EQ(1u, done);
}

// EINVAL and EEXIST have their own kinds and 0 means no error; the other codes listed fall under
// kSystem, where last_errno tells them apart.
TEST(NativeErrorTest, ErrnoKinds) {
  struct Case {
    int error;
    NativeError kind;
  };
  const Case cases[] = {{0, NativeError::kNone},        {EINVAL, NativeError::kArgument},
                        {EEXIST, NativeError::kExists}, {ENOENT, NativeError::kSystem},
                        {EACCES, NativeError::kSystem}, {EIO, NativeError::kSystem},
                        {EISDIR, NativeError::kSystem}, {ENOSPC, NativeError::kSystem}};
  for (const Case& c : cases) EXPECT_EQ(c.kind, platform::NativeErrorFromErrno(c.error)) << c.error;
}

}  // namespace
