// The stream file over memory blocks and system files.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/native_path.h"
#include "sound/hvsl/result.h"
#include "sound/hvsl/str_file.h"
#include "tests/support/temp_tree.h"

namespace hvsl {
namespace {

// Checks one stream object over two kinds of backing, a caller's memory block and a file on disk,
// and pins the exact code each open and read returns. GetKind tells the backing apart: 0 before
// any open, 2 for memory, and 1, 3 or 4 for files by their drive. A stream that is open refuses
// another open, so a case closes it before the next begins. The subclass counts reference hooks
// for the last test.
class HookedFile : public CHvslStrFile {
 public:
  void OnFirstReference() override { ++first; }
  void OnLastRelease() override { ++last; }
  int first = 0;
  int last = 0;
};

TEST(StrFileTest, MemoryStreamTable) {
  const std::string data = "0123456789";
  char out[16] = {};
  CHvslStrFile f;
  EXPECT_EQ(f.GetKind(), 0);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.GetSize(), 0u);
  EXPECT_EQ(f.Read(out, 1, 0), -3);
  EXPECT_EQ(f.OpenMemory(nullptr, 4), -5);

  // An empty block still opens and holds the stream: one byte at offset 0 is already past the end,
  // while a read of zero bytes succeeds.
  ASSERT_EQ(f.OpenMemory(data.data(), 0), 0);
  EXPECT_EQ(f.GetKind(), 2);
  EXPECT_EQ(f.Read(out, 1, 0), -5);
  EXPECT_EQ(f.Read(out, 0, 0), 0);
  EXPECT_EQ(f.OpenMemory(data.data(), 10), -8);
  f.Close();

  ASSERT_EQ(f.OpenMemory(data.data(), 10), 0);
  // A read must end at or before size 10, so 4 at 6 passes and 5 at 6 fails. A count of zero
  // passes even at offset 11. For 2 at UINT64_MAX the 64-bit sum wraps to 1, so a plain offset +
  // count check would let it through.
  struct Case {
    uint32_t count;
    uint64_t offset;
    int32_t result;
  } cases[] = {
      {4, 6, 0},                                                          // end == size
      {5, 6, -5},                                                         // one past
      {10, 0, 0},          {1, 10, -5}, {0, 11, 0}, {2, UINT64_MAX, -5},  // the end would wrap
      {UINT32_MAX, 1, -5},
  };
  for (const Case& c : cases) EXPECT_EQ(f.Read(out, c.count, c.offset), c.result) << c.count << "@" << c.offset;
  ASSERT_EQ(f.Read(out, 3, 7), 0);
  EXPECT_EQ(std::string(out, 3), "789");
  EXPECT_EQ(f.Read(nullptr, 3, 0), -5);
  EXPECT_EQ(f.GetMemory(2), reinterpret_cast<const uint8_t*>(data.data()) + 2);
  f.Close();
  EXPECT_EQ(f.GetMemory(0), nullptr);
  EXPECT_EQ(f.Close(), 0);
}

TEST(StrFileTest, FileStreamsAndTheirDriveKinds) {
  orvex::test::TempTree tree;
  const std::string path = tree.WriteFile("a.bin", "abcdefgh");
  CHvslStrFile f;
  ASSERT_EQ(f.OpenFile(path.c_str()), 0);
  EXPECT_EQ(f.GetKind(), 3);
  EXPECT_EQ(f.GetSize(), 8u);
  char out[8];
  EXPECT_EQ(f.Read(out, 4, 4), 0);
  EXPECT_EQ(std::string(out, 4), "efgh");
  // Only bytes 5 to 7 exist. A short file read gives -10, where memory gives -5, and leaves the
  // system error at 0.
  EXPECT_EQ(f.Read(out, 4, 5), -10);  // short
  EXPECT_EQ(f.GetLastError(), 0u);
  EXPECT_EQ(f.OpenFile(path.c_str()), kHvslAlreadyOpen);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(f.GetLastError(), 0u);

  EXPECT_EQ(f.OpenFile(tree.Path("missing.bin").c_str()), kHvslOpenFailed);
  EXPECT_EQ(f.GetLastError(), 2u);
  EXPECT_FALSE(f.IsOpen());
  // A path that goes through a regular file gives 3, unlike the plain missing name above, which
  // gives 2.
  EXPECT_EQ(f.OpenFile(tree.Path("a.bin/x").c_str()), kHvslOpenFailed);
  EXPECT_EQ(f.GetLastError(), 3u);
  EXPECT_EQ(f.OpenFile(nullptr), kHvslInvalidArgument);

  // Both letters map to the same directory, so only the drive kind can change what GetKind
  // returns.
  platform::SetDriveForTesting('Q', tree.root().c_str(), platform::DriveKind::kDisc);
  EXPECT_EQ(f.OpenFile("Q:\\a.bin"), 0);
  EXPECT_EQ(f.GetKind(), 1);
  f.Close();
  platform::SetDriveForTesting('R', tree.root().c_str(), platform::DriveKind::kNw);
  EXPECT_EQ(f.OpenFile("R:/a.bin"), 0);
  EXPECT_EQ(f.GetKind(), 4);
  f.Close();
  platform::ResetDrivesForTesting();
  EXPECT_EQ(HvslDriveKindOfPath("relative/x.bin"), 3);
  EXPECT_EQ(HvslDriveKindOfPath("\\\\server\\x"), 4);
}

TEST(StrFileTest, ErrnoMapsToWindowsCodes) {
  struct Case {
    int error;
    uint32_t code;
  } cases[] = {{0, 0}, {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EIO, 31}, {EISDIR, 31}};
  for (const Case& c : cases) EXPECT_EQ(HvslWindowsErrorFromErrno(c.error), c.code) << c.error;
}

TEST(StrFileTest, ReferenceHooksFireOnTheFirstAndLastReference) {
  HookedFile f;
  f.AddRef();
  f.AddRef();
  EXPECT_TRUE(f.IsReferenced());
  f.Release();
  f.Release();
  EXPECT_FALSE(f.IsReferenced());
  EXPECT_EQ(f.first, 1);
  EXPECT_EQ(f.last, 1);
}

}  // namespace
}  // namespace hvsl
