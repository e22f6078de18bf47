// The file system seen by one caller: handles, seeks, access rules,
// regions, information and the path model on Linux.
#include "foundation/hvgl/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/foundation/fs_test_support.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace hvgl;
using orvex::test::FsTest;
using orvex::test::Pattern;

// A root that was constructed but not set up through CreateFileSystemRoot must refuse work. The
// calls report this in their own ways: GetState gives -1, Tell can't return an error and gives 0,
// the others give FS_ERR_NOT_READY.
TEST(FileSystemRootTest, UninitialisedRootRefusesEverything) {
  FileSystemRoot root;
  FileHandle h = 0;
  int64_t n = 0;
  char buf[4];
  EXPECT_EQ(-1, root.GetState(0x100000001ull, nullptr));
  EXPECT_EQ(FS_ERR_NOT_READY, root.Open("a", 1, 2, &h, 0, false));
  EXPECT_EQ(FS_ERR_NOT_READY, root.Read(0x100000001ull, buf, 4, &n, false));
  EXPECT_EQ(FS_ERR_NOT_READY, root.Close(&h, false));
  EXPECT_EQ(FS_ERR_NOT_READY, root.ChangeDirectory("C:/"));
  EXPECT_EQ(0, root.Tell(0x100000001ull));
}

TEST(FileSystemRootTest, CreationChecksParametersAndMemory) {
  SystemParams good{kSysFlagHddDevice | kSysFlagMountCwd, 3, 0, 0, 0, 0, nullptr};
  const size_t need = FileSystemWorkSize(&good);
  ASSERT_GT(need, 0u);
  SystemParams more = good;
  more.handle_count = 13;  // ten more handles
  EXPECT_GE(FileSystemWorkSize(&more) - need + 128, 10 * (sizeof(FileObject) + sizeof(FileRequest)));
  SystemParams two_devices = good;
  two_devices.flags |= kSysFlagDiscDevice;
  EXPECT_GE(FileSystemWorkSize(&two_devices) - need, sizeof(FileDevice));

  struct Bad {
    const char* what;
    SystemParams params;
  };
  // Each row breaks one rule of the good parameters. FileSystemWorkSize answers them with 0, and
  // creation must refuse the same rows even though the memory is large enough.
  const Bad bad[] = {
      {"no handles", {kSysFlagHddDevice | kSysFlagMountCwd, 0, 0, 0, 0, 0, nullptr}},
      {"no mounts", {kSysFlagHddDevice, 3, 0, 0, 0, 0, nullptr}},
      {"negative mounts", {kSysFlagHddDevice | kSysFlagMountCwd, 3, -1, 0, 0, 0, nullptr}},
      {"no device", {kSysFlagMountCwd, 3, 0, 0, 0, 0, nullptr}},
      {"priority 3", {kSysFlagHddDevice | kSysFlagMountCwd, 3, 0, 3, 0, 0, nullptr}},
      {"priority -3", {kSysFlagHddDevice | kSysFlagMountCwd, 3, 0, -3, 0, 0, nullptr}},
  };
  auto memory = std::make_unique<unsigned char[]>(need + 64);
  for (const Bad& b : bad) {
    // Starts as a non-null value, so the check below proves that a failed creation clears the
    // output.
    FileSystemRoot* root = reinterpret_cast<FileSystemRoot*>(1);
    EXPECT_EQ(0u, FileSystemWorkSize(&b.params)) << b.what;
    EXPECT_EQ(FS_ERR_ARGUMENT, CreateFileSystemRoot(memory.get(), need + 64, &b.params, &root)) << b.what;
    EXPECT_EQ(nullptr, root);
  }
  FileSystemRoot* root = nullptr;
  EXPECT_EQ(FS_ERR_ARGUMENT, CreateFileSystemRoot(memory.get(), need, nullptr, &root));
  EXPECT_EQ(FS_ERR_ARGUMENT, CreateFileSystemRoot(nullptr, need, &good, &root));
  EXPECT_EQ(FS_ERR_ARGUMENT, CreateFileSystemRoot(memory.get(), need, &good, nullptr));
  EXPECT_EQ(FS_ERR_ARGUMENT, CreateFileSystemRoot(memory.get(), need - 1, &good, &root));
  // The exact size suffices at any alignment of the block.
  for (size_t shift : {0, 1, 8, 63}) {
    // The work size includes the padding needed to bring the root to a 64-byte boundary, so a
    // shifted block must still do with exactly need bytes. The root is destroyed before the next
    // turn because the turns share the memory.
    ASSERT_EQ(0, CreateFileSystemRoot(memory.get() + shift, need, &good, &root)) << shift;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(root) % 64);
    EXPECT_TRUE(root->IsInitialized());
    EXPECT_NE(nullptr, root->device(kFileDeviceHdd));
    EXPECT_EQ(nullptr, root->device(kFileDeviceDisc));
    DestroyFileSystemRoot(root);
  }
}

TEST(FileSystemRootTest, CacheFlagsReserveTheirMemory) {
  SystemParams plain{kSysFlagHddDevice | kSysFlagMountCwd, 2, 0, 0, 0, 0, nullptr};
  SystemParams cached = plain;
  cached.flags |= kSysFlagReadCache | kSysFlagCacheFileTable;
  cached.read_cache_bytes = 100000;
  cached.cache_file_entries = 3;
  // Both areas come on top of the plain size: at least 100000 bytes for the read cache and 1112
  // for each of the three table entries, 103336 in all.
  EXPECT_GE(FileSystemWorkSize(&cached) - FileSystemWorkSize(&plain), 100000u + 3 * 1112u);
  size_t size = FileSystemWorkSize(&cached);
  auto memory = std::make_unique<unsigned char[]>(size);
  FileSystemRoot* root = nullptr;
  ASSERT_EQ(0, CreateFileSystemRoot(memory.get(), size, &cached, &root));
  EXPECT_GE(root->read_cache_area_size(), 100000u);
  EXPECT_GE(root->cache_file_table_area_size(), 3 * 1112u);
  EXPECT_NE(root->read_cache_area(), root->cache_file_table_area());
  DestroyFileSystemRoot(root);
}

// A handle carries its request slot in the low 32 bits and a value in the upper half that changes
// when the slot is reused. That is how an old handle is told apart after a new file takes its
// slot: the low halves of kept and b agree, yet calls with kept must still be refused.
TEST_F(FsTest, StaleHandlesAreRefused) {
  Write("a.bin", "aaaa");
  Write("b.bin", "bbbb");
  FileHandle a = OpenOk("a.bin");
  FileHandle kept = a;
  ASSERT_EQ(0, root_->Close(&a, false));
  EXPECT_EQ(0u, a);
  int64_t n = 0;
  char buf[4];
  EXPECT_EQ(FS_ERR_HANDLE, root_->Read(kept, buf, 4, &n, false));
  // The same request slot now serves another file: the old value still fails.
  FileHandle b = OpenOk("b.bin");
  EXPECT_EQ(kept & 0xFFFFFFFFu, b & 0xFFFFFFFFu);
  EXPECT_NE(kept, b);
  EXPECT_EQ(FS_ERR_HANDLE, root_->Read(kept, buf, 4, &n, false));
  EXPECT_EQ(FS_ERR_HANDLE, root_->Seek(kept, 0, kSeekBegin, nullptr, false));
  EXPECT_EQ(kFileStateIdle, root_->GetState(kept, nullptr));
  // Close writes through its argument and sets it to 0 on success, so the test passes a copy and
  // keeps the old value unchanged.
  FileHandle stale = kept;
  EXPECT_EQ(FS_ERR_HANDLE, root_->Close(&stale, false));
  EXPECT_EQ("bbbb", ReadAll(b, 4));
  // Neither 0 nor the file classes' closed value ever names a file.
  for (FileHandle none : {FileHandle{0}, kFileHandleClosedValue, FileHandle{0x1FFFFFFFFull}}) {
    EXPECT_EQ(FS_ERR_HANDLE, root_->Read(none, buf, 4, &n, false));
    EXPECT_EQ(kFileStateIdle, root_->GetState(none, nullptr));
    FileHandle v = none;
    EXPECT_EQ(FS_ERR_HANDLE, root_->Close(&v, false));
  }
}

// The root has 17 requests, and a region needs one just as a file does, so with 17 files open both
// Open and OpenRegion run out. Closing one makes room for either, and the region takes it.
TEST_F(FsTest, HandlesRunOutAtTheHandleCount) {
  Write("f.bin", std::string(0x100, 'f'));
  std::vector<FileHandle> handles;
  for (int i = 0; i < 17; ++i) handles.push_back(OpenOk("f.bin"));
  FileHandle h = 0;
  EXPECT_EQ(FS_ERR_NO_HANDLE, root_->Open("f.bin", kFileModeRead, 2, &h, 0, false));
  EXPECT_EQ(FS_ERR_NO_HANDLE, root_->OpenRegion(handles[0], 0, 0x10, kFileModeRead, 2, &h));
  ASSERT_EQ(0, root_->Close(&handles[16], false));
  ASSERT_EQ(0, root_->OpenRegion(handles[0], 0, 0x10, kFileModeRead, 2, &h));
  // A region shares the file object: a file object is free, but no request.
  FileHandle more = 0;
  EXPECT_EQ(FS_ERR_NO_HANDLE, root_->Open("f.bin", kFileModeRead, 2, &more, 0, false));
}

// Reaching the end is no error: a read returns 0 with a smaller count. From position 90 in 120
// bytes a request for 100 gives 30 and leaves the position at 120; the next read gives count 0, as
// does one from position 200.
TEST_F(FsTest, ReadsAreCutAtTheEnd) {
  const std::string data = Pattern(120, 1);
  Write("f.bin", data);
  FileHandle h = OpenOk("f.bin");
  ASSERT_EQ(0, root_->Seek(h, 90, kSeekBegin, nullptr, false));
  char buf[100];
  int64_t count = -1;
  ASSERT_EQ(0, root_->Read(h, buf, 100, &count, false));
  EXPECT_EQ(30, count);
  EXPECT_EQ(data.substr(90), std::string(buf, 30));
  EXPECT_EQ(120, root_->Tell(h));
  ASSERT_EQ(0, root_->Read(h, buf, 100, &count, false));
  EXPECT_EQ(0, count);
  ASSERT_EQ(0, root_->Seek(h, 200, kSeekBegin, nullptr, true));
  ASSERT_EQ(0, root_->Read(h, buf, 100, &count, false));
  EXPECT_EQ(0, count);
  EXPECT_EQ(FS_ERR_ARGUMENT, root_->Read(h, buf, 1, nullptr, false));
  EXPECT_EQ(FS_ERR_ARGUMENT, root_->Read(h, nullptr, 1, &count, false));
  EXPECT_EQ(FS_ERR_ARGUMENT, root_->Read(h, buf, -1, &count, false));
}

TEST_F(FsTest, SeekTable) {
  Write("f.bin", std::string(120, 's'));
  FileHandle h = OpenOk("f.bin");
  struct Case {
    int64_t offset;
    int origin;
    bool unclamped;
    int rc;
    int64_t position;
  };
  // The rows run on one handle, so each starts where the one before left the position and their
  // order matters. Position 130 minus 200 falls below zero and stops at 0; 100 plus 5 gives 105; a
  // bad origin leaves 7. Unclamped seeks may pass the end but still stay within 0 and INT64_MAX:
  // INT64_MAX added to the size 120 saturates, and INT64_MIN gives 0.
  const Case cases[] = {
      {10, kSeekEnd, false, 0, 120},     {10, kSeekEnd, true, 0, 130},       {-200, kSeekCurrent, false, 0, 0},
      {-20, kSeekEnd, false, 0, 100},    {5, kSeekCurrent, false, 0, 105},   {7, kSeekBegin, false, 0, 7},
      {0, 3, false, FS_ERR_ARGUMENT, 7}, {0, -1, false, FS_ERR_ARGUMENT, 7}, {INT64_MAX, kSeekEnd, true, 0, INT64_MAX},
      {INT64_MIN, kSeekEnd, true, 0, 0},
  };
  for (const Case& c : cases) {
    int64_t position = -1;
    EXPECT_EQ(c.rc, root_->Seek(h, c.offset, c.origin, &position, c.unclamped)) << c.offset << "/" << c.origin;
    EXPECT_EQ(c.position, root_->Tell(h)) << c.offset << "/" << c.origin;
    if (c.rc == 0) {
      EXPECT_EQ(c.position, position);
    }
  }
}

TEST_F(FsTest, AccessRules) {
  Write("f.bin", "0123456789");
  FileHandle ro = OpenOk("f.bin", kFileModeRead);
  int64_t count = 0;
  EXPECT_EQ(FS_ERR_NO_WRITE, root_->Write(ro, "x", 1, &count, false));
  FileHandle wo = OpenOk("w.bin", kFileModeWrite | kFileModeCreate);
  char buf[4];
  EXPECT_EQ(FS_ERR_NO_READ, root_->Read(wo, buf, 4, &count, false));
  FileHandle h = 0;
  EXPECT_EQ(FS_ERR_ARGUMENT, root_->Open("f.bin", 0, 2, &h, 0, false));
  EXPECT_EQ(FS_ERR_ARGUMENT, root_->Open("f.bin", kFileModeCreate, 2, &h, 0, false));
  EXPECT_EQ(FS_ERR_ARGUMENT, root_->Open("f.bin", kFileModeRead, 2, nullptr, 0, false));
  // The Disc device cannot write: refused before anything reaches the system.
  EXPECT_EQ(FS_ERR_NO_WRITE, root_->Open("D:\\new.bin", kFileModeWrite | kFileModeCreate, 2, &h, 0, false));
  EXPECT_EQ(FS_ERR_NO_WRITE, root_->Open("D:\\new.bin", kFileModeRead | kFileModeWrite, 2, &h, 0, false));
  EXPECT_FALSE(tree_.Exists("disc/new.bin"));
  // A failed read leaves its error in the handle until it is cleared.
  platform::FailNextNativeReadForTesting(EIO);
  // The failure stays with the handle: GetState reports it, and the Seek that follows returns the
  // same error. ClearError makes the handle usable again, which shows as the done state.
  EXPECT_EQ(FS_ERR_SYSTEM, root_->Read(ro, buf, 4, &count, false));
  int error = 0;
  EXPECT_EQ(kFileStateFailed, root_->GetState(ro, &error));
  EXPECT_EQ(FS_ERR_SYSTEM, error);
  EXPECT_EQ(FS_ERR_SYSTEM, root_->Seek(ro, 0, kSeekBegin, nullptr, false));
  EXPECT_EQ(0, root_->ClearError(ro));
  EXPECT_EQ(kFileStateDone, root_->GetState(ro, nullptr));
}

TEST_F(FsTest, OpenModesOnExistingAndMissingFiles) {
  struct Case {
    uint32_t mode;
    bool exists;
    int rc;
    int64_t size;         // as the handle sees it after the open
    const char* content;  // afterwards; null: no file
  };
  // The bits are 1 read, 2 write, 4 create and 8 open always. Create with write access empties an
  // existing file (mode 6 turns "old" into ""), while adding bit 8 keeps it (mode 14 leaves 3
  // bytes). Without bit 4, a missing file is an error.
  const Case cases[] = {
      {1, true, 0, 3, "old"},
      {1 | 4, true, 0, 3, "old"},  // the create bit needs write access: no truncation
      {1, false, FS_ERR_SYSTEM, 0, nullptr},
      {2, false, FS_ERR_SYSTEM, 0, nullptr},
      {3, true, 0, 3, "old"},
      {2 | 4, true, 0, 0, ""},
      {2 | 4, false, 0, 0, ""},
      {2 | 4 | 8, true, 0, 3, "old"},
      {2 | 4 | 8, false, 0, 0, ""},
      {3 | 4 | 8, false, 0, 0, ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string name = "m" + std::to_string(i++) + ".bin";
    SCOPED_TRACE(name);
    if (c.exists) Write(name, "old");
    FileHandle h = 0;
    ASSERT_EQ(c.rc, root_->Open(name.c_str(), c.mode, 2, &h, 0, false));
    if (c.rc == 0) {
      FileInfo info{};
      ASSERT_EQ(0, root_->GetInfo(h, &info));
      EXPECT_EQ(c.size, info.size);
      ASSERT_EQ(0, root_->Close(&h, false));
    } else {
      EXPECT_EQ(0u, h);
    }
    if (c.content) {
      EXPECT_EQ(c.content, tree_.ReadFile(name));
    } else {
      EXPECT_FALSE(tree_.Exists(name));
    }
  }
}

TEST_F(FsTest, WritesExtendTheFile) {
  FileHandle h = OpenOk("w.bin", kFileModeRead | kFileModeWrite | kFileModeCreate | kFileModeOpenAlways);
  const std::string data = Pattern(0x180000, 7);  // three 512 KiB chunks
  int64_t count = 0;
  ASSERT_EQ(0, root_->Write(h, data.data(), static_cast<int64_t>(data.size()), &count, false));
  EXPECT_EQ(static_cast<int64_t>(data.size()), count);
  // A write may start past the end if the seek was unclamped. Moving 10 bytes past the end and
  // writing 4 grows the file by 14, and the gap is read back from the disk as zeros.
  ASSERT_EQ(0, root_->Seek(h, 10, kSeekEnd, nullptr, true));
  ASSERT_EQ(0, root_->Write(h, "tail", 4, &count, false));
  FileInfo info{};
  ASSERT_EQ(0, root_->GetInfo(h, &info));
  EXPECT_EQ(static_cast<int64_t>(data.size()) + 14, info.size);
  ASSERT_EQ(0, root_->Seek(h, 0, kSeekBegin, nullptr, false));
  EXPECT_EQ(data, ReadAll(h, static_cast<int64_t>(data.size())));
  ASSERT_EQ(0, root_->Close(&h, false));
  std::string on_disk = tree_.ReadFile("w.bin");
  EXPECT_EQ(data + std::string(10, '\0') + "tail", on_disk);
}

// A region needs a parent opened for reading alone, and its window has to lie inside that parent.
// In the file of 0x2800 bytes, 0x2000 + 0x1000 passes the end while 0x2000 + 0x800 ends exactly on
// it; in the parent region of 0x400 bytes, 0x3F0 + 0x20 is too much and 0x3F0 + 0x10 fits. An
// offset equal to the size is refused even for an empty window.
TEST_F(FsTest, RegionRules) {
  Write("f.bin", Pattern(0x2800, 3));
  FileHandle ro = OpenOk("f.bin", kFileModeRead);
  FileHandle rw = OpenOk("f.bin", kFileModeRead | kFileModeWrite);
  FileHandle parent_region = 0;
  ASSERT_EQ(0, root_->OpenRegion(ro, 0x100, 0x400, kFileModeRead, 2, &parent_region));
  struct Case {
    const char* what;
    FileHandle parent;
    int64_t offset;
    int64_t size;
    uint32_t mode;
    int rc;
  };
  // Adding offset and size in the huge row would overflow, so the range has to be checked without
  // that sum. The stale row changes the upper half of the handle and keeps its slot.
  const Case cases[] = {
      {"ends past the file", ro, 0x2000, 0x1000, 1, FS_ERR_ARGUMENT},
      {"starts at the end", ro, 0x2800, 0, 1, FS_ERR_ARGUMENT},
      {"negative offset", ro, -1, 0x10, 1, FS_ERR_ARGUMENT},
      {"negative size", ro, 0, -1, 1, FS_ERR_ARGUMENT},
      {"huge size", ro, 0x10, INT64_MAX, 1, FS_ERR_ARGUMENT},
      {"write bit", ro, 0, 0x10, 2, FS_ERR_NO_WRITE},
      {"read and write", ro, 0, 0x10, 3, FS_ERR_NO_WRITE},
      {"no access", ro, 0, 0x10, 0, FS_ERR_ARGUMENT},
      {"parent opened read-write", rw, 0, 0x10, 1, FS_ERR_NO_READ},
      {"outside the parent region", parent_region, 0x3F0, 0x20, 1, FS_ERR_ARGUMENT},
      {"stale parent", ro + (1ull << 40), 0, 0x10, 1, FS_ERR_HANDLE},
      {"fits the file", ro, 0x2000, 0x800, 1, 0},
      {"inside the parent region", parent_region, 0x3F0, 0x10, 1, 0},
  };
  for (const Case& c : cases) {
    FileHandle h = 0;
    EXPECT_EQ(c.rc, root_->OpenRegion(c.parent, c.offset, c.size, c.mode, 2, &h)) << c.what;
    if (h != 0) {
      ASSERT_EQ(0, root_->Close(&h, false));
    }
  }
}

// Offsets add up through nested regions: inner starts at 0x100 + 0x10 = 0x110 in the file and is
// 0x20 bytes long. Regions share the file object of the handle they came from, so the file has to
// stay open until the last of them is closed, in whatever order that happens.
TEST_F(FsTest, RegionsReadTheirWindowAndOutliveOtherHandles) {
  const std::string data = Pattern(0x2800, 4);
  Write("f.bin", data);
  FileHandle file = OpenOk("f.bin");
  FileHandle outer = 0;
  FileHandle inner = 0;
  FileHandle twin = 0;
  ASSERT_EQ(0, root_->OpenRegion(file, 0x100, 0x400, kFileModeRead, 2, &outer));
  ASSERT_EQ(0, root_->OpenRegion(outer, 0x10, 0x20, kFileModeRead, 2, &inner));  // relative to outer
  ASSERT_EQ(0, root_->OpenRegion(file, 0x100, 0x400, kFileModeRead, 2, &twin));
  EXPECT_EQ(data.substr(0x110, 0x20), ReadAll(inner, 0x100));  // cut at the region's end
  FileInfo info{};
  ASSERT_EQ(0, root_->GetInfo(inner, &info));
  EXPECT_EQ(0x20, info.size);
  EXPECT_STREQ("", info.path);
  int64_t position = 0;
  // Positions are counted from the region's start, so its end is 0x400 and not 0x500 as in the
  // file.
  ASSERT_EQ(0, root_->Seek(outer, 0, kSeekEnd, &position, false));
  EXPECT_EQ(0x400, position);
  // Closing the file's own handle and one region keeps the others readable.
  ASSERT_EQ(0, root_->Close(&file, false));
  ASSERT_EQ(0, root_->Close(&twin, false));
  ASSERT_EQ(0, root_->Seek(outer, 0, kSeekBegin, nullptr, false));
  EXPECT_EQ(data.substr(0x100, 0x400), ReadAll(outer, 0x400));
  ASSERT_EQ(0, root_->Close(&outer, false));
  ASSERT_EQ(0, root_->Seek(inner, 0, kSeekBegin, nullptr, false));
  EXPECT_EQ(data.substr(0x110, 0x20), ReadAll(inner, 0x20));
  // The last close releases the shared file object; the 17 opens below can succeed only if no
  // close leaked a request or an object.
  ASSERT_EQ(0, root_->Close(&inner, false));
  // Every request and file object is free again.
  for (int i = 0; i < 17; ++i) OpenOk("f.bin");
}

TEST_F(FsTest, GetInfoPerDevice) {
  // The expected hour assumes UTC, so the zone is fixed for this test.
  orvex::test::ScopedEnv tz("TZ", "UTC");
  Write("h.bin", std::string(100, 'h'));
  Write("disc/x.bin", std::string(200, 'd'));
  Write("net/y.bin", std::string(300, 'n'));
  struct timespec times[2] = {};
  times[0].tv_sec = times[1].tv_sec = 1289567655;  // 2010-11-12 13:14:15 UTC
  // Set after the files are written, because writing would move the modification time. Both
  // entries get the same second and zero nanoseconds, which is why the last date field is 0 in
  // both.
  for (const char* f : {"h.bin", "disc/x.bin", "net/y.bin"}) {
    ASSERT_EQ(0, utimensat(AT_FDCWD, tree_.Path(f).c_str(), times, 0));
  }
  struct Case {
    std::string path;
    int device_code;
    int64_t size;
    std::string info_path;
  };
  // The info path is the mount's own name followed by the path with forward slashes: "e:/y.bin"
  // comes back as "E:/y.bin", and a relative name gets the current folder of C: put in front.
  const Case cases[] = {
      {"h.bin", kDeviceCodeHdd, 100, "C:" + tree_.root() + "/h.bin"},
      {"D:\\x.bin", kDeviceCodeDisc, 200, "D:/x.bin"},
      {"e:/y.bin", kDeviceCodeNw, 300, "E:/y.bin"},
  };
  for (const Case& c : cases) {
    FileHandle h = OpenOk(c.path);
    FileInfo info{};
    ASSERT_EQ(0, root_->GetInfo(h, &info)) << c.path;
    EXPECT_EQ(1, info.kind);
    EXPECT_EQ(c.device_code, info.device_code) << c.path;
    EXPECT_EQ(c.size, info.size);
    EXPECT_EQ(c.info_path, info.path);
    EXPECT_EQ((FileDate{2010, 11, 12, 13, 14, 15, 0}), info.modified) << c.path;
    EXPECT_EQ((FileDate{2010, 11, 12, 13, 14, 15, 0}), info.accessed) << c.path;
    EXPECT_EQ(FS_ERR_ARGUMENT, root_->GetInfo(h, nullptr));
  }
}

// A synchronous open reports the failure itself and leaves no handle. An asynchronous one returns
// 0 with a real handle, and the error shows up in its state once the request has settled; the
// caller still has to close that handle.
TEST_F(FsTest, MissingFile) {
  FileHandle h = 0;
  EXPECT_EQ(FS_ERR_SYSTEM, root_->Open("missing.bin", kFileModeRead, 2, &h, 0, false));
  EXPECT_EQ(0u, h);
  // Asynchronously the handle comes back at once and fails later.
  ASSERT_EQ(0, root_->Open("missing.bin", kFileModeRead, 2, &h, 0, true));
  ASSERT_NE(0u, h);
  int error = 0;
  EXPECT_EQ(kFileStateFailed, WaitSettled(h, &error));
  EXPECT_EQ(FS_ERR_SYSTEM, error);
  ASSERT_EQ(0, root_->Close(&h, false));
  // A folder is not a file.
  tree_.MakeDir("dir");
  EXPECT_EQ(FS_ERR_SYSTEM, root_->Open("dir", kFileModeRead, 2, &h, 0, false));
}

class FsLinuxModelTest : public FsTest {};

TEST_F(FsLinuxModelTest, TheCurrentDirectoryIsDriveC) {
  Write("DATA/a.bin", "in data");
  char old_cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(old_cwd, sizeof(old_cwd)));
  ASSERT_EQ(0, chdir(tree_.Path("DATA").c_str()));
  DestroyRoot();
  CreateRoot(orvex::test::kProgramFlags, 17);  // mounts C: from the process's folder
  char cwd[1024];
  ASSERT_TRUE(platform::GetCurrentDirectoryPath(cwd, sizeof(cwd)));
  // Goes back before anything is resolved, so the relative path below can succeed only through the
  // folder kept by the mount, and later tests find the process where it was.
  ASSERT_EQ(0, chdir(old_cwd));
  ASSERT_EQ(0, root_->ChangeDirectory(cwd));
  FileHandle h = OpenOk("..\\DATA\\a.bin");
  EXPECT_EQ("in data", ReadAll(h, 100));
  FileInfo info{};
  ASSERT_EQ(0, root_->GetInfo(h, &info));
  EXPECT_EQ("C:" + tree_.root() + "/DATA/a.bin", info.path);
}

TEST_F(FsLinuxModelTest, PathsTable) {
  Write("DATA/a.bin", "a");
  Write("a:b/x", "colon");
  Write("disc/x.bin", "disc");
  struct Case {
    std::string path;
    uint32_t mode;
    int rc;
    int device_code;
    std::string info_path;
  };
  // Three routes are mixed here. A path is matched against the mounts; if that fails it may open
  // as a native path, which kFileModeMountedOnly forbids; and kFileModeNative skips the mounts, so
  // "DATA/a.bin" is then looked up in the process's folder and not found. Failing rows leave the
  // device code and info path unused.
  const Case cases[] = {
      {"DATA\\a.bin", 1, 0, kDeviceCodeHdd, "C:" + tree_.root() + "/DATA/a.bin"},
      // A POSIX absolute path resolves through the current mount to itself.
      {tree_.Path("DATA/a.bin"), 1, 0, kDeviceCodeHdd, "C:" + tree_.Path("DATA/a.bin")},
      // A colon inside a folder name: not a mount, so the file opens natively.
      {tree_.Path("a:b/x"), 1, 0, kDeviceCodeHdd, "C:" + tree_.Path("a:b/x")},
      {"a:b/x", 1, FS_ERR_PATH, 0, ""},  // relative, it names drive A:
      {tree_.Path("a:b/x"), 1 | kFileModeMountedOnly, FS_ERR_PATH, 0, ""},
      {"D:\\x.bin", 1, 0, kDeviceCodeDisc, "D:/x.bin"},
      {"DATA/a.bin", 1 | kFileModeNative, FS_ERR_SYSTEM, 0, ""},  // native: relative to the process's folder
      {tree_.Path("DATA/a.bin"), 1 | kFileModeNative, 0, kDeviceCodeHdd, "C:" + tree_.Path("DATA/a.bin")},
      {"Q:\\x.bin", 1, FS_ERR_PATH, 0, ""},  // a drive without a device
      {"\\\\server\\share\\x", 1, FS_ERR_PATH, 0, ""},
      {"C:/" + std::string(1100, 'x'), 1, FS_ERR_TOO_LONG, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 60));
    FileHandle h = 0;
    ASSERT_EQ(c.rc, root_->Open(c.path.c_str(), c.mode, 2, &h, 0, false));
    if (c.rc != 0) continue;
    FileInfo info{};
    ASSERT_EQ(0, root_->GetInfo(h, &info));
    EXPECT_EQ(c.device_code, info.device_code);
    EXPECT_EQ(c.info_path, info.path);
    ASSERT_EQ(0, root_->Close(&h, false));
  }
}

TEST_F(FsLinuxModelTest, WithoutNativePathsOnlyMountsResolve) {
  Write("disc/x.bin", "disc");
  Write("DATA/a.bin", "a");
  DestroyRoot();
  // These flags lack the fallback to native paths: D: isn't mounted, so its path is refused, while
  // the relative path still resolves through the current mount.
  CreateRoot(0x20007, 4);
  FileHandle h = 0;
  EXPECT_EQ(FS_ERR_PATH, root_->Open("D:\\x.bin", kFileModeRead, 2, &h, 0, false));
  EXPECT_EQ(0, root_->Open("DATA\\a.bin", kFileModeRead, 2, &h, 0, false));
  // Mode bit 6 asks for a native path explicitly.
  FileHandle d = 0;
  EXPECT_EQ(0, root_->Open("D:\\x.bin", kFileModeRead | kFileModeNative, 2, &d, 0, false));
}

TEST_F(FsLinuxModelTest, SlashStyleRoot) {
  Write("DATA/a.bin", "slash");
  DestroyRoot();
  CreateRoot(0x70007, 4);  // changes to "/C" + the tree
  FileHandle h = OpenOk("DATA/a.bin");
  EXPECT_EQ("slash", ReadAll(h, 10));
  FileInfo info{};
  ASSERT_EQ(0, root_->GetInfo(h, &info));
  EXPECT_EQ("/C" + tree_.root() + "/DATA/a.bin", info.path);
}

// Creating a root doesn't make it the system's root: the accessor stays null until the root is
// set. Destroying it clears the accessor, so no caller gets a pointer to a dead root.
TEST_F(FsTest, RootAccessorForTheSystem) {
  EXPECT_EQ(nullptr, GetFileSystemRoot());
  SetFileSystemRootForSystem(root_);
  EXPECT_EQ(root_, GetFileSystemRoot());
  DestroyRoot();  // a destroyed root is no longer reachable
  EXPECT_EQ(nullptr, GetFileSystemRoot());
}

}  // namespace

namespace {

// Serves the first `held` bytes of one file and records what it is given.
class FakeReadCache : public hvgl::FileReadCache {
 public:
  FakeReadCache(std::string bytes, int64_t held) : bytes_(std::move(bytes)), held_(held) {}
  // Returns how many bytes could be served from offset on, 0 for a miss. With 100 held, a request
  // for 1000 at offset 0 gets 100, and the file system must fetch the other 900. The file argument
  // is ignored, as the fake knows one file.
  int64_t Lookup(const hvgl::FileObject*, int64_t offset, void* buffer, int64_t size) override {
    ++lookups;
    if (offset >= held_) return 0;
    int64_t n = std::min(size, held_ - offset);
    std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(n));
    return n;
  }
  void Store(const hvgl::FileObject*, int64_t offset, const void*, int64_t size, bool written) override {
    stored_offset = offset;
    stored_size = size;
    stored_written = written;
  }
  void Reset() override { ++resets; }

  int lookups = 0;
  int resets = 0;
  // These start with values a right call can't leave behind: -1 is no offset or size, and
  // stored_written is true while the test expects false, so an absent Store call is noticed.
  int64_t stored_offset = -1;
  int64_t stored_size = -1;
  bool stored_written = true;

 private:
  std::string bytes_;
  int64_t held_;
};

TEST_F(FsTest, ReadCacheSeamServesNativeModeHandlesOnly) {
  const std::string data = Pattern(1000, 90);
  Write("c.bin", data);
  FakeReadCache cache(data, 100);
  root_->SetReadCache(&cache);
  FileHandle plain = OpenOk("c.bin");
  EXPECT_EQ(data, ReadAll(plain, 1000));
  EXPECT_EQ(0, cache.lookups);
  FileHandle cached = OpenOk(tree_.Path("c.bin"), kFileModeRead | kFileModeNative);
  platform::ResetNativeFaultsForTesting();
  EXPECT_EQ(data, ReadAll(cached, 1000));
  EXPECT_EQ(1, cache.lookups);
  EXPECT_EQ(1u, platform::NativeReadCountForTesting());
  EXPECT_EQ(100, cache.stored_offset);  // only what came from the device is stored
  EXPECT_EQ(900, cache.stored_size);
  EXPECT_FALSE(cache.stored_written);
  // The root is destroyed here, while the local cache still exists, because it holds a pointer to
  // the cache and calls Reset on the way out.
  DestroyRoot();
  EXPECT_EQ(1, cache.resets);
}

}  // namespace
