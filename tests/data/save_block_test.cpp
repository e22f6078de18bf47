// Save files: scrambled blocks with a running byte count and byte sum, read
// back through the same code, and the refusals of the wrong mode and of an
// exhausted working pool.
#include "data/resources/save_data_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_pools.h"
#include "tests/foundation/file_class_test_support.h"
#include "tools/datafiles/datafile_writers.h"

namespace {

using orvex::test::FileClassTest;
using orvex::test::Pattern;

constexpr char kSaveFolder[] = "documents/Hollowick/OrvexVS/SAVEDATA/";
constexpr char kSaveName[] = "save.dat";

class SaveBlockTest : public FileClassTest {
 protected:
  static constexpr int kPoolSize = 1 << 20;
  struct alignas(64) PoolBuffer {
    unsigned char bytes[kPoolSize];
  };

  void SetUp() override {
    FileClassTest::SetUp();
    tree_.MakeDir(kSaveFolder);
    ASSERT_TRUE(g_memory_pool3.Initialize(pool_->bytes, kPoolSize, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                          kMemoryPoolBucketCount));
  }
  void TearDown() override {
    EXPECT_EQ(g_memory_pool3.GetUsedSize(), 0);
    g_memory_pool3.Detach();
    FileClassTest::TearDown();
  }

  std::string OnDisk() const { return tree_.ReadFile(std::string(kSaveFolder) + kSaveName); }

  std::unique_ptr<PoolBuffer> pool_ = std::make_unique<PoolBuffer>();
};
using SaveBlock = SaveBlockTest;

TEST_F(SaveBlock, WrittenBlocksReadBackWithTheSameCountAndSum) {
  // Sizes of real save blocks, odd sizes for the scrambler's last step, and
  // an empty block (a table with no records).
  const std::vector<std::string> blocks = {Pattern(668, 1), Pattern(536, 2), Pattern(1, 3),
                                           std::string(),   Pattern(3, 4),   Pattern(78000, 5)};
  uint32_t count = 0;
  uint32_t sum = 0;
  {
    CSaveDataFile file;
    EXPECT_EQ(file.GetMode(), kSaveModeIdle);
    ASSERT_EQ(file.OpenWrite(kSaveName, 0, FILE_LOC_SAVEDATA), 1);
    file.SetMode(kSaveModeWrite);
    for (const std::string& block : blocks) {
      EXPECT_TRUE(file.WriteBlock(block.data(), static_cast<uint32_t>(block.size())));
    }
    count = file.GetByteCount();
    sum = file.GetByteSum();
  }
  // Stored scrambled, exactly as the writer of the sample data lays out a
  // stream, and summed as stored.
  datafiles::SaveChecksum expected;
  EXPECT_EQ(OnDisk(), datafiles::SaveStreamBytes(blocks, &expected));
  EXPECT_EQ(count, expected.count);
  EXPECT_EQ(sum, expected.sum);
  EXPECT_EQ(count, 668u + 536 + 1 + 3 + 78000);

  CSaveDataFile file;
  ASSERT_EQ(file.OpenRead(kSaveName, 0, FILE_LOC_SAVEDATA), 1);
  file.SetMode(kSaveModeRead);
  for (const std::string& block : blocks) {
    std::string read(block.size(), '\0');
    EXPECT_TRUE(file.ReadBlock(read.data(), static_cast<uint32_t>(read.size())));
    EXPECT_EQ(read, block);
  }
  EXPECT_EQ(file.GetByteCount(), count);
  EXPECT_EQ(file.GetByteSum(), sum);

  // Past the end: a short block is a failure, and still counts what came.
  std::string more(10, '\0');
  EXPECT_FALSE(file.ReadBlock(more.data(), 10));
  EXPECT_EQ(file.GetByteCount(), count);
}

TEST_F(SaveBlock, RefusedOutsideItsModeOrWithoutWorkingMemory) {
  const std::string block = Pattern(100, 7);
  std::string buffer = block;
  CSaveDataFile file;
  ASSERT_EQ(file.OpenWrite(kSaveName, 0, FILE_LOC_SAVEDATA), 1);
  for (int mode : {kSaveModeIdle, kSaveModeRead, 2, -1}) {
    SCOPED_TRACE(mode);
    file.SetMode(mode);
    EXPECT_FALSE(file.WriteBlock(block.data(), 100));
  }
  for (int mode : {kSaveModeIdle, kSaveModeWrite, 2}) {
    SCOPED_TRACE(mode);
    file.SetMode(mode);
    EXPECT_FALSE(file.ReadBlock(buffer.data(), 100));
    EXPECT_EQ(buffer, block);
  }

  // Pool 3 without memory: nothing is written or counted.
  g_memory_pool3.Detach();
  file.SetMode(kSaveModeWrite);
  EXPECT_FALSE(file.WriteBlock(block.data(), 100));
  EXPECT_EQ(file.GetByteCount(), 0u);
  EXPECT_EQ(file.GetByteSum(), 0u);
  file.Close();
  EXPECT_EQ(OnDisk(), "");
  ASSERT_TRUE(g_memory_pool3.Initialize(pool_->bytes, kPoolSize, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                        kMemoryPoolBucketCount));

  // A block larger than the pool can lend.
  ASSERT_EQ(file.OpenWrite(kSaveName, 0, FILE_LOC_SAVEDATA), 1);
  const std::string huge(kPoolSize, 'x');
  EXPECT_FALSE(file.WriteBlock(huge.data(), kPoolSize));
  // A closed file writes nothing.
  file.Close();
  EXPECT_FALSE(file.WriteBlock(block.data(), 100));
  EXPECT_EQ(file.GetByteCount(), 0u);
}

// Count and sum as a file that has already seen almost 4 GiB.
class NearlyFullSaveFile : public CSaveDataFile {
 public:
  NearlyFullSaveFile(uint32_t count, uint32_t sum) {
    m_byte_count = count;
    m_byte_sum = sum;
  }
};

TEST(SaveBlockChecksum, CountAndSumWrapModulo2To32) {
  const std::string ff(20, '\xFF');
  NearlyFullSaveFile file(0xFFFFFFF0u, 0xFFFFFF00u);
  file.AddToChecksum(ff.data(), 20);
  EXPECT_EQ(file.GetByteCount(), 4u);     // 0xFFFFFFF0 + 20
  EXPECT_EQ(file.GetByteSum(), 0x12ECu);  // 0xFFFFFF00 + 20 * 255

  uint32_t count = 0;
  uint32_t sum = 0;
  AddSaveChecksum(&count, &sum, "\x01\x80\xFF", 3);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(sum, 0x180u);  // bytes are unsigned
}

TEST(SaveBlockStream, ReaderSplitsAndUnscramblesBlocks) {
  const std::vector<std::string> blocks = {Pattern(5, 1), Pattern(64, 2), std::string(), Pattern(7, 3)};
  datafiles::SaveChecksum written;
  const std::string stream = datafiles::SaveStreamBytes(blocks, &written);
  std::vector<std::string> read;
  datafiles::SaveChecksum checksum;
  std::string error;
  ASSERT_TRUE(datafiles::ReadSaveStream(stream, {5, 64, 0, 7}, &read, &checksum, &error));
  EXPECT_EQ(read, blocks);
  EXPECT_EQ(checksum.count, written.count);
  EXPECT_EQ(checksum.sum, written.sum);
  EXPECT_FALSE(datafiles::ReadSaveStream(stream, {5, 64, 8}, &read, &checksum, &error));
  EXPECT_EQ(read.size(), 2u);
  EXPECT_FALSE(error.empty());
}

}  // namespace
