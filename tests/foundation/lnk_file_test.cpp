/*
 * Builds small container files byte by byte and has CLnkFile read their block tables. The fixture
 * gives the table memory a pool of its own with one foreign block in it, and records the pool's
 * usage as a baseline. A test writes a file, opens it and calls ReadBlockTable, which reads from
 * the current file position and takes the table from g_data_file_allocator. After a refusal or a
 * release the pool must be back at the baseline, so a leaked table shows at once.
 */
#include "foundation/lnk_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_pools.h"
#include "tests/foundation/file_class_test_support.h"

namespace {

using orvex::test::FileClassTest;

// Lowest byte first: 0x12345678 becomes 78 56 34 12.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// A container head with count N and the given offsets, padded with 0xEE to
// `file_size` bytes (or cut to it).
std::string Container(uint32_t count, const std::vector<uint32_t>& offsets, size_t file_size) {
  // The head is two words, so the offsets start at byte 8. The count is written as given and not
  // taken from offsets.size(), which lets a case claim more entries than it holds.
  std::string s = Le32(0x12345678) + Le32(count);
  for (uint32_t offset : offsets) s += Le32(offset);
  s.resize(file_size, '\xEE');
  return s;
}

class LnkFileTest : public FileClassTest {
 protected:
  static constexpr int kPool5Size = kMemoryPoolSizes[4];
  struct alignas(64) PoolBuffer {
    unsigned char bytes[kPool5Size];
  };

  // The base fixture comes up first. The allocator pointer is set last, once the pool is ready and
  // its baseline taken.
  void SetUp() override {
    FileClassTest::SetUp();
    ASSERT_TRUE(g_memory_pool5.Initialize(pool_buffer_->bytes, kPool5Size, kMemoryPoolAlignmentShift,
                                          kMemoryPoolBucketShift, kMemoryPoolBucketCount));
    // Something else already lives in the pool.
    other_ = g_memory_pool5.Alloc(100, &kGame);
    ASSERT_NE(other_, nullptr);
    // Measured with the foreign block in place, so the expected state is "as before" and not
    // "empty".
    baseline_used_ = g_memory_pool5.GetUsedSize();
    baseline_blocks_ = g_memory_pool5.CountUsedBlocks();
    g_data_file_allocator = &g_memory_pool5;
  }
  // Undoes SetUp in reverse. The heap check needs the pool still attached, and the pool is
  // detached before the fixture frees pool_buffer_.
  void TearDown() override {
    g_data_file_allocator = nullptr;
    g_memory_pool5.Free(other_);
    EXPECT_EQ(g_memory_pool5.CheckHeapForTesting(), "");
    g_memory_pool5.Detach();
    FileClassTest::TearDown();
  }

  void ExpectPoolAtBaseline() {
    EXPECT_EQ(g_memory_pool5.GetUsedSize(), baseline_used_);
    EXPECT_EQ(g_memory_pool5.CountUsedBlocks(), baseline_blocks_);
  }

  static constexpr hvgl::AllocTag kGame{hvgl::kAllocCategoryGame, 0, 0};
  std::unique_ptr<PoolBuffer> pool_buffer_ = std::make_unique<PoolBuffer>();
  void* other_ = nullptr;
  int baseline_used_ = 0;
  int baseline_blocks_ = 0;
};

TEST_F(LnkFileTest, ReadsAValidTable) {
  // Head 8 + 4 offsets = 24 bytes; entry 0 holds the two block ids; entry 2
  // is empty and the last offset is the end of the file.
  const std::vector<uint32_t> offsets = {24, 32, 32, 50};
  Write("chunks.dat", Container(3, offsets, 50));
  CLnkFile file;
  ASSERT_EQ(file.OpenRead("chunks.dat", 0, FILE_LOC_SCENARIO), 1);
  ASSERT_EQ(file.ReadBlockTable(), 1);
  EXPECT_EQ(file.entry_count(), 3);
  ASSERT_NE(file.block_offsets(), nullptr);
  EXPECT_EQ(std::vector<uint32_t>(file.block_offsets(), file.block_offsets() + 4), offsets);
  // Three entries have four offsets, one more than the count, so the table takes 4 * 4 = 16 bytes.
  EXPECT_EQ(g_memory_pool5.GetBlockSize(file.block_offsets()), 16);
  // The foreign block carries the same tag, so the tag's total is the baseline plus the table.
  EXPECT_EQ(g_memory_pool5.GetUsedSizeByTag(hvgl::kAllocCategoryGame), baseline_used_ + 16);
  // The file is left after the table.
  EXPECT_EQ(file.Seek(0, 1), 24u);

  // Reading again replaces the table; a refused read frees it.
  file.Seek(0, 0);
  ASSERT_EQ(file.ReadBlockTable(), 1);
  // One block above the baseline and not two: the second read gave the first table back.
  EXPECT_EQ(g_memory_pool5.CountUsedBlocks(), baseline_blocks_ + 1);
  // From byte 24 on there is only 0xEE filler, so the count read is 0xEEEEEEEE and the table is
  // refused.
  file.Seek(24, 0);
  EXPECT_EQ(file.ReadBlockTable(), 0);
  EXPECT_EQ(file.block_offsets(), nullptr);
  ExpectPoolAtBaseline();

  file.Seek(0, 0);
  ASSERT_EQ(file.ReadBlockTable(), 1);
  file.FreeBlockTable();
  EXPECT_EQ(file.entry_count(), 0);
  ExpectPoolAtBaseline();
}

TEST_F(LnkFileTest, RefusesBadTablesAndGivesTheMemoryBack) {
  // 258 entries need 259 offsets, which end at byte 8 + 259 * 4 = 1044. The offsets rise from
  // there and stay within the 2000 bytes, so the count alone is at fault.
  std::vector<uint32_t> full_table(259);
  for (size_t i = 0; i < full_table.size(); ++i) full_table[i] = 1044 + static_cast<uint32_t>(i);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case breaks one rule. With 0x40000000 entries the table size, 0x40000001 * 4, would wrap
  // to 4 in 32 bits. The two cuts end at byte 20 of a 24-byte table and at byte 6 of the 8-byte
  // head.
  const Case cases[] = {
      {"no entries", Container(0, {8, 12}, 12)},
      {"258 entries", Container(258, full_table, 2000)},
      {"0x40000000 entries", Container(0x40000000, {24, 32, 40, 50}, 50)},
      {"a negative count", Container(0xFFFFFFFF, {24, 32, 40, 50}, 50)},
      {"decreasing offsets", Container(3, {24, 40, 32, 50}, 50)},
      {"an offset past the end", Container(3, {24, 32, 40, 51}, 50)},
      {"a file cut inside the table", Container(3, {24, 32, 40, 50}, 20)},
      {"a file cut inside the head", Container(3, {}, 6)},
      {"an empty file", std::string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("bad.dat", c.bytes);
    // A new object for each case, so the count and the pointer cannot be left over from an earlier
    // one.
    CLnkFile file;
    ASSERT_EQ(file.OpenRead("bad.dat", 0, FILE_LOC_SCENARIO), 1);
    EXPECT_EQ(file.ReadBlockTable(), 0);
    EXPECT_EQ(file.entry_count(), 0);
    EXPECT_EQ(file.block_offsets(), nullptr);
    ExpectPoolAtBaseline();
  }
}

TEST_F(LnkFileTest, LargestTableAndNoAllocator) {
  std::vector<uint32_t> offsets(258);
  // The largest count accepted, 257, has 258 offsets ending at byte 8 + 1032 = 1040. The last
  // offset is 1040 + 257 = 1297, exactly the file size.
  for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = 1040 + static_cast<uint32_t>(i);
  Write("big.dat", Container(257, offsets, 1297));
  CLnkFile file;
  ASSERT_EQ(file.OpenRead("big.dat", 0, FILE_LOC_SCENARIO), 1);
  ASSERT_EQ(file.ReadBlockTable(), 1);
  EXPECT_EQ(file.entry_count(), 257);
  EXPECT_EQ(file.block_offsets()[257], 1297u);

  // With no allocator the read is refused, and the table from the read before must still be given
  // back.
  g_data_file_allocator = nullptr;
  file.Seek(0, 0);
  EXPECT_EQ(file.ReadBlockTable(), 0);
  ExpectPoolAtBaseline();
  // A closed file has no table to read.
  file.Close();
  // Set again so that the closed file is the only reason left for a refusal.
  g_data_file_allocator = &g_memory_pool5;
  EXPECT_EQ(file.ReadBlockTable(), 0);
  ExpectPoolAtBaseline();
}

}  // namespace
