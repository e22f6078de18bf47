// The read cache: its layout, lookups and stores with merging and eviction,
// and reads through the file system with the cache switched on.
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "foundation/hvgl/file_read_cache.h"
#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/system.h"
#include "platform/native_file.h"
#include "tests/foundation/fs_test_support.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/temp_tree.h"

namespace {

using namespace hvgl;
using orvex::test::kProgramSystemParams;
using orvex::test::Pattern;
using orvex::test::ReservedBlock;
using orvex::test::ScopedSystem;
using orvex::test::TempTree;

constexpr size_t kBlock = 0x8000;
constexpr size_t kDescriptor = sizeof(ReadCacheDescriptor);

// Rounds v up to a multiple of a, which must be a power of two because the mask ~(a - 1) clears
// the low bits: with a = 64, 65 becomes 128 and 64 stays 64.
uintptr_t AlignUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }

// The key packs the path four bytes at a time, first byte lowest, and XORs the words. Equal words
// cancel, so "abcdabcd" gets the key of the empty path, and a key match alone can't identify a
// file. The 0xFF row fails if path bytes are widened with their sign, since that would set the
// upper bits of the word.
TEST(ReadCachePathKeyTest, LittleEndianWordsExclusiveOred) {
  struct Case {
    const char* path;
    uint32_t key;
  };
  const Case cases[] = {
      {"", 0},
      {"ab", 0x6261},
      {"abcd", 0x64636261},
      {"abcde", 0x64636261 ^ 0x65},
      {"abcdabcd", 0},
      {"\xFF\x01\x02\x03\x04", 0x0302'01FFu ^ 0x04},
  };
  for (const Case& c : cases) EXPECT_EQ(c.key, ReadCachePathKey(c.path)) << c.path;
}

TEST(ReadCacheSetupTest, CountsAndLayoutForSeveralSizes) {
  struct Case {
    size_t size;
    size_t misalign;
    int count;  // -1: check the layout rules only
    int scan;
  };
  // The expected scan lengths fit a fifth of the descriptor count, held between 1 and 128: 9 / 5
  // gives 1, 20 / 5 gives 4, and 700 / 5 = 140 is cut to 128. The first row is one byte short of a
  // block with its descriptor, so Setup has to refuse it. The last row starts one byte off, where
  // the count depends on the alignment loss.
  const Case cases[] = {
      {kBlock + kDescriptor - 1, 0, 0, 0},
      {kBlock + kDescriptor + 63, 0, 1, 1},
      {9 * (kBlock + kDescriptor) + 64, 0, 9, 1},
      {20 * (kBlock + kDescriptor) + 64, 0, 20, 4},
      {700 * (kBlock + kDescriptor) + 64, 0, 700, 128},
      {20 * (kBlock + kDescriptor) + 64, 1, -1, -1},
  };
  ReservedBlock block(701 * (kBlock + kDescriptor) + 128);
  for (const Case& c : cases) {
    FileSystemReadCache cache;
    unsigned char* m = block.data() + c.misalign;
    bool ok = cache.Setup(m, c.size);
    EXPECT_EQ(c.count != 0, ok) << c.size;
    EXPECT_EQ(ok, cache.IsSetUp());
    if (!ok) continue;
    EXPECT_EQ(static_cast<int>(kBlock), cache.block_size());
    if (c.count > 0) {
      EXPECT_EQ(c.count, cache.descriptor_count()) << c.size;
    }
    if (c.scan > 0) {
      EXPECT_EQ(c.scan, cache.scan_length()) << c.size;
    }
    auto n = static_cast<size_t>(cache.descriptor_count());
    auto begin = reinterpret_cast<uintptr_t>(cache.memory());
    auto blocks = reinterpret_cast<uintptr_t>(cache.block_area());
    auto end = reinterpret_cast<uintptr_t>(m) + c.size;
    EXPECT_GE(begin, reinterpret_cast<uintptr_t>(m));
    EXPECT_EQ(0u, blocks % 64);
    EXPECT_GE(blocks, begin + n * kDescriptor);
    EXPECT_LE(blocks + n * kBlock, end);
    // Repeats the layout with n + 1 descriptors and blocks: if that still ended inside the memory,
    // Setup would have wasted a block.
    EXPECT_GT(AlignUp(begin + (n + 1) * kDescriptor, 64) + (n + 1) * kBlock, end);  // one more would not fit
    EXPECT_EQ(0, cache.CountUsedForTesting());
  }
  FileSystemReadCache none;
  EXPECT_FALSE(none.Setup(nullptr, 1u << 20));
}

// Drives the cache by path and offset, with no file behind it. Twenty descriptors are more than
// the tests here fill, so nothing is evicted and the used count shows merging alone. The memory
// block is declared before the cache that points into it, so it is destroyed after it.
class ReadCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cache_.Setup(block_.data(), block_.size())); }

  void Put(int64_t offset, const std::string& bytes, bool written = false, const char* path = kPath) {
    cache_.StorePath(path, offset, bytes.data(), static_cast<int64_t>(bytes.size()), written);
  }
  // Returns what the cache holds from offset on without a gap, cut to the count LookupPath
  // reports. An empty string is a miss, and a short one means the run ended early.
  std::string Get(int64_t offset, size_t size, const char* path = kPath) {
    std::string out(size, '\0');
    int64_t n = cache_.LookupPath(path, offset, out.data(), static_cast<int64_t>(size));
    out.resize(static_cast<size_t>(n));
    return out;
  }

  static constexpr const char* kPath = "C:/data/f.bin";
  ReservedBlock block_{20 * (kBlock + kDescriptor) + 64};
  FileSystemReadCache cache_;
};

// The first two pieces are [100, 200) and [300, 400); the third fills the gap exactly, and
// touching without overlap has to be enough to join them. The used count falls from 2 to 1, so the
// merge also gives a descriptor back.
TEST_F(ReadCacheTest, TouchingPiecesMergeIntoOneDescriptor) {
  const std::string a(100, 'a'), b(100, 'b'), c(100, 'c');
  Put(100, a);
  Put(300, c);
  EXPECT_EQ(2, cache_.CountUsedForTesting());
  EXPECT_EQ(a, Get(100, 300));  // the run stops at the gap
  Put(200, b);
  EXPECT_EQ(1, cache_.CountUsedForTesting());
  EXPECT_EQ(a + b + c, Get(100, 300));
  EXPECT_EQ("", Get(99, 10));
  EXPECT_EQ(std::string(50, 'c'), Get(350, 100));
}

TEST_F(ReadCacheTest, ReadDataKeepsHeldBytesWrittenDataReplacesThem) {
  Put(0, std::string(100, 'a'));
  Put(50, std::string(100, 'b'));  // only [100, 150) is new
  EXPECT_EQ(1, cache_.CountUsedForTesting());
  EXPECT_EQ(std::string(100, 'a') + std::string(50, 'b'), Get(0, 150));
  Put(10, std::string(20, 'w'), true);
  EXPECT_EQ(std::string(10, 'a') + std::string(20, 'w') + std::string(70, 'a') + std::string(50, 'b'), Get(0, 150));
}

// The write covers [5, 25), overlapping [0, 10) and [20, 30). Its own bytes win, and the merged
// run gets 5 bytes from the left piece and 5 from the right, 30 in total; the lookup of 40 stops
// there.
TEST_F(ReadCacheTest, AWriteBridgingTwoRunsTakesTheMissingBytesOfBoth) {
  Put(0, std::string(10, 'a'));
  Put(20, std::string(10, 'c'));
  Put(5, std::string(20, 'b'), true);
  EXPECT_EQ(1, cache_.CountUsedForTesting());
  EXPECT_EQ(std::string(5, 'a') + std::string(20, 'b') + std::string(5, 'c'), Get(0, 40));
}

// A descriptor holds data of one window of kBlock bytes. The first piece has 50 bytes on either
// side of the edge at kBlock, so it takes two descriptors, and one lookup has to carry on from the
// first into the second.
TEST_F(ReadCacheTest, PiecesSplitAtWindowsAndLookupsCrossThem) {
  const std::string bytes = Pattern(3 * kBlock, 3);
  Put(kBlock - 50, bytes.substr(0, 100));
  EXPECT_EQ(2, cache_.CountUsedForTesting());
  EXPECT_EQ(bytes.substr(0, 100), Get(kBlock - 50, 200));
  Put(0, bytes.substr(0, 3 * kBlock));  // three windows, merged with what is held
  EXPECT_EQ(3, cache_.CountUsedForTesting());
  // Read data never replaces bytes already held.
  EXPECT_EQ(bytes.substr(0, kBlock - 50) + bytes.substr(0, 100) + bytes.substr(kBlock + 50), Get(0, 3 * kBlock + 10));
}

// Both paths consist of the same four-byte words in another order, so their keys are equal. The
// cache must therefore compare the path itself, or a read of one file would return the other's
// bytes.
TEST_F(ReadCacheTest, PathsWithTheSameKeyStayApart) {
  const char* other = "C:/data/efghC:/data/f.bin";
  const char* mine = "C:/data/C:/data/efghf.bin";
  ASSERT_EQ(ReadCachePathKey(other), ReadCachePathKey(mine));
  Put(0, "first", false, mine);
  Put(0, "second", false, other);
  EXPECT_EQ("first", Get(0, 10, mine));
  EXPECT_EQ("second", Get(0, 10, other));
  EXPECT_EQ("", Get(0, 10));
  cache_.Reset();
  EXPECT_EQ("", Get(0, 10, mine));
}

TEST(ReadCacheEvictionTest, TakesTheLowestUseCountInTheScanWindow) {
  struct Case {
    int uses0;  // least recently used
    int uses1;  // next
    int evicted;
  };
  // Ten descriptors: the scan looks at two. Window 2 (one use) lies beyond
  // the scan and stays even when it has the lowest count.
  const Case cases[] = {{3, 5, 0}, {5, 3, 1}, {3, 3, 0}, {1, 1, 0}, {1, 4, 0}};
  ReservedBlock block(10 * (kBlock + kDescriptor) + 64);
  for (const Case& c : cases) {
    FileSystemReadCache cache;
    ASSERT_TRUE(cache.Setup(block.data(), block.size()));
    ASSERT_EQ(10, cache.descriptor_count());
    ASSERT_EQ(2, cache.scan_length());
    const char* path = "C:/e.bin";
    char byte = 'x';
    auto put = [&](int window) { cache.StorePath(path, window * int64_t{kBlock}, &byte, 1, false); };
    auto has = [&](int window) { return cache.LookupPath(path, window * int64_t{kBlock}, &byte, 1) == 1; };
    // The store counts as the first use, so the loops start at 1. Window 0 gets its uses before
    // window 1 is stored, which keeps it the least recently used.
    put(0);
    for (int i = 1; i < c.uses0; ++i) ASSERT_TRUE(has(0));
    put(1);
    for (int i = 1; i < c.uses1; ++i) ASSERT_TRUE(has(1));
    for (int w = 2; w < 10; ++w) put(w);
    // The eleventh window finds the ten descriptors taken and forces one eviction. With uses 5 and
    // 3, window 1 goes; with 3 and 3, the tie goes to window 0, the older one.
    put(10);
    EXPECT_EQ(10, cache.CountUsedForTesting());
    for (int w = 0; w <= 10; ++w) {
      EXPECT_EQ(w != c.evicted, has(w)) << "uses " << c.uses0 << "/" << c.uses1 << " window " << w;
    }
  }
}

// Reads through the file system of a system created with the cache flag.
class CachedReadTest : public ::testing::Test {
 protected:
  // 256 KiB can't hold eight blocks of 32 KiB plus their descriptors, so the cache has at most
  // seven windows. The 300000-byte file of the random test spans ten, which brings eviction into
  // play.
  static constexpr SystemParams kCachedParams{0x60007 | kSysFlagReadCache, 17, 0, 1, 256 * 1024, 0, nullptr};

  void SetUp() override {
    ASSERT_NE(nullptr, system_.root());
    ASSERT_NE(nullptr, system_->read_cache());
    platform::ResetNativeFaultsForTesting();
  }
  void TearDown() override { platform::ResetNativeFaultsForTesting(); }

  FileHandle Open(const std::string& path, uint32_t mode) {
    FileHandle h = 0;
    EXPECT_EQ(0, system_.root()->Open(path.c_str(), mode, 2, &h, 0, false)) << path;
    return h;
  }
  // Seeks first, since the handles keep a position. The seek is clamped, so an offset past the end
  // reads from the end and yields an empty string.
  std::string ReadAt(FileHandle h, int64_t offset, int64_t size) {
    FileSystemRoot* root = system_.root();
    int64_t at = -1;
    EXPECT_EQ(0, root->Seek(h, offset, kSeekBegin, &at, false));
    std::string out(static_cast<size_t>(size), '\0');
    int64_t count = -1;
    EXPECT_EQ(0, root->Read(h, out.data(), size, &count, false));
    out.resize(static_cast<size_t>(count < 0 ? 0 : count));
    return out;
  }

  TempTree tree_;
  ScopedSystem system_{&kCachedParams};
};

TEST_F(CachedReadTest, CachedReadsMatchUncachedOnes) {
  const std::string bytes = Pattern(300000, 11);
  std::string path = tree_.WriteFile("r.bin", bytes);
  FileHandle cached = Open(path, kFileModeRead | kFileModeNative);
  FileHandle plain = Open(path, kFileModeRead);
  // A fixed seed keeps a failure repeatable. Offsets reach up to 9 bytes past the end, and sizes
  // up to 69999 bytes can touch four windows.
  std::mt19937 rng(1234);
  for (int i = 0; i < 2000; ++i) {
    auto offset = static_cast<int64_t>(rng() % (bytes.size() + 10));
    auto size = static_cast<int64_t>(rng() % 70000);
    std::string got = ReadAt(cached, offset, size);
    ASSERT_EQ(ReadAt(plain, offset, size), got) << offset << "+" << size;
    size_t from = std::min(bytes.size(), static_cast<size_t>(offset));
    ASSERT_EQ(bytes.substr(from, static_cast<size_t>(size)), got);
  }
}

TEST_F(CachedReadTest, ARepeatedReadMakesNoNativeRead) {
  const std::string bytes = Pattern(100000, 12);
  std::string path = tree_.WriteFile("r.bin", bytes);
  FileHandle cached = Open(path, kFileModeRead | kFileModeNative);
  FileHandle plain = Open(path, kFileModeRead);
  EXPECT_EQ(bytes.substr(1000, 40000), ReadAt(cached, 1000, 40000));
  uint64_t after_first = platform::NativeReadCountForTesting();
  EXPECT_GT(after_first, 0u);
  EXPECT_EQ(bytes.substr(1000, 40000), ReadAt(cached, 1000, 40000));
  EXPECT_EQ(bytes.substr(5000, 100), ReadAt(cached, 5000, 100));
  EXPECT_EQ(after_first, platform::NativeReadCountForTesting());
  // Handles without the native bit do not use the cache.
  EXPECT_EQ(bytes.substr(1000, 100), ReadAt(plain, 1000, 100));
  EXPECT_EQ(after_first + 1, platform::NativeReadCountForTesting());
}

TEST_F(CachedReadTest, WrittenBytesAreReadBackFromTheCache) {
  const std::string bytes = Pattern(1000, 13);
  std::string path = tree_.WriteFile("w.bin", bytes);
  FileHandle h = Open(path, kFileModeRead | kFileModeWrite | kFileModeNative);
  EXPECT_EQ(bytes.substr(0, 200), ReadAt(h, 0, 200));
  const std::string patch(50, 'X');
  int64_t at = 0;
  ASSERT_EQ(0, system_.root()->Seek(h, 20, kSeekBegin, &at, false));
  int64_t count = 0;
  ASSERT_EQ(0, system_.root()->Write(h, patch.data(), 50, &count, false));
  uint64_t reads = platform::NativeReadCountForTesting();
  EXPECT_EQ(bytes.substr(0, 20) + patch + bytes.substr(70, 130), ReadAt(h, 0, 200));
  EXPECT_EQ(reads, platform::NativeReadCountForTesting());
  ASSERT_EQ(0, system_.root()->Close(&h, false));
  EXPECT_EQ(bytes.substr(0, 20) + patch + bytes.substr(70), tree_.ReadFile("w.bin"));
}

// The cache exists when its flag is set and its bytes hold at least one block. Neither half is
// enough alone, and the flag for the file table doesn't stand in for it.
TEST(ReadCacheFlagsTest, TheCacheNeedsItsFlagAndASize) {
  struct Case {
    uint32_t flags;
    uint32_t bytes;
    uint32_t cache_files;
    bool cache;
  };
  const Case cases[] = {
      {0x60007, 256 * 1024, 0, false},
      {0x60007 | kSysFlagReadCache, 0, 0, false},
      {0x60007 | kSysFlagReadCache, 1000, 0, false},  // not one block
      {0x60007 | kSysFlagCacheFileTable, 256 * 1024, 4, false},
      {0x60007 | kSysFlagReadCache | kSysFlagCacheFileTable, 256 * 1024, 4, true},
  };
  for (const Case& c : cases) {
    SystemParams params{c.flags, 17, 0, 1, c.bytes, c.cache_files, nullptr};
    ScopedSystem system(&params);
    ASSERT_NE(nullptr, system.get()) << std::hex << c.flags;
    EXPECT_EQ(c.cache, system->read_cache() != nullptr) << std::hex << c.flags << " " << c.bytes;
  }
}

}  // namespace
