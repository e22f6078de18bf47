// Keyed chunk files written by the sample-data writer and opened as the
// program opens scenario and tuning-constant files: lookups by id, the
// largest container, and the tables the program refuses.
#include "data/resources/scenario_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_pools.h"
#include "foundation/user_paths.h"
#include "tests/foundation/file_class_test_support.h"
#include "tools/datafiles/datafile_writers.h"

namespace {

using datafiles::Chunk;
using orvex::test::FileClassTest;
using orvex::test::LoggedPath;
using orvex::test::Pattern;

// Stores the low byte first, so 258 (0x102) becomes 02 01 00 00. It overwrites bytes in place and
// never grows the string, so at + 4 must not exceed its size.
void PutLe32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// Gives each test an empty pool 5 as the data-file allocator, so a test can read the pool's
// counters to see what an open file holds. The test body's CScenarioFile objects are destroyed
// before TearDown runs, which is why a used size other than 0 there means a block table was not
// given back.
class ChunkFileTest : public FileClassTest {
 protected:
  static constexpr int kPool5Size = kMemoryPoolSizes[4];
  struct alignas(64) PoolBuffer {
    unsigned char bytes[kPool5Size];
  };

  void SetUp() override {
    FileClassTest::SetUp();
    ASSERT_TRUE(g_memory_pool5.Initialize(pool_->bytes, kPool5Size, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                          kMemoryPoolBucketCount));
    // Set only after Initialize has succeeded, so that files never allocate from a pool without
    // memory behind it.
    g_data_file_allocator = &g_memory_pool5;
  }
  void TearDown() override {
    g_data_file_allocator = nullptr;
    EXPECT_EQ(g_memory_pool5.GetUsedSize(), 0);
    EXPECT_EQ(g_memory_pool5.CheckHeapForTesting(), "");
    // The pool is a global that outlives the fixture, so it must let go of the buffer before pool_
    // is destroyed with the fixture.
    g_memory_pool5.Detach();
    FileClassTest::TearDown();
  }

  void WriteScenario(int n, const std::string& bytes) {
    tree_.WriteFile(std::string(orvex::test::kInstallFolder) + "Scenario/Scenario" + std::to_string(n) + ".dat", bytes);
  }

  std::unique_ptr<PoolBuffer> pool_ = std::make_unique<PoolBuffer>();
};
using ChunkFile = ChunkFileTest;

TEST_F(ChunkFile, FullContainerOf256BlocksRoundTrips) {
  // Ids 400 down to 145, sizes 0..255 (block 0 empty).
  std::vector<Chunk> chunks;
  // Descending ids keep id and position apart: position 0 holds id 400 and position 255 holds id
  // 145. A lookup that mixed the two up, or relied on ascending ids, would fail.
  for (uint32_t i = 0; i < 256; ++i) chunks.push_back({400 - i, Pattern(i, i)});
  WriteScenario(3, datafiles::ChunkContainerBytes(chunks));

  CScenarioFile file;
  EXPECT_EQ(file.scenario_number(), -1);
  ASSERT_EQ(file.OpenScenario(3), 1);
  EXPECT_EQ(file.scenario_number(), 3);
  // The id table takes entry 0, so 256 blocks make 257 entries and the block at position p is
  // entry p + 1, the number FindBlock returns.
  EXPECT_EQ(file.entry_count(), 257);
  EXPECT_EQ(g_memory_pool5.CountUsedBlocks(), 1);
  // Each entry ends where the next begins, so 257 entries need 258 offsets of 4 bytes, 1032 in
  // total. The allocator may round a block up, hence the lower bound rather than an exact size.
  EXPECT_GE(g_memory_pool5.GetBlockSize(file.block_offsets()), 258 * 4);
  for (int position = 0; position < 256; ++position) {
    SCOPED_TRACE(position);
    const Chunk& c = chunks[static_cast<size_t>(position)];
    const int id = static_cast<int>(c.id);
    EXPECT_EQ(file.GetBlockId(position), id);
    EXPECT_EQ(file.FindBlock(id), position + 1);
    ASSERT_EQ(file.GetBlockSize(id), c.bytes.size());
    std::string read(c.bytes.size(), '\0');
    EXPECT_EQ(file.ReadBlock(id, read.data()), 1);
    EXPECT_EQ(read, c.bytes);
  }
  // N - 1 and beyond are no positions; an absent id has no block.
  EXPECT_EQ(file.GetBlockId(256), -1);
  EXPECT_EQ(file.GetBlockId(-1), -1);
  EXPECT_EQ(file.FindBlock(401), -1);
  EXPECT_EQ(file.GetBlockSize(401), 0u);
  std::string untouched = "keep";
  // An absent id returns 0 and leaves the caller's buffer alone; as the empty log below shows, it
  // is an ordinary answer and not a reported error.
  EXPECT_EQ(file.ReadBlock(401, untouched.data()), 0);
  EXPECT_EQ(untouched, "keep");
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ChunkFile, RepeatedIdFindsTheFirstEntryAndEmptyBlocksRead) {
  WriteScenario(0, datafiles::ChunkContainerBytes({{149, "first"}, {9, ""}, {149, "second!"}}));
  CScenarioFile file;
  ASSERT_EQ(file.OpenScenario(0), 1);
  EXPECT_EQ(file.entry_count(), 4);
  EXPECT_EQ(file.FindBlock(149), 1);
  // The second 149 is hidden from lookups by id but still has its position. With N = 4, position 2
  // is the last one and position 3 is already out of range.
  EXPECT_EQ(file.GetBlockId(2), 149);
  EXPECT_EQ(file.GetBlockId(3), -1);
  ASSERT_EQ(file.GetBlockSize(149), 5u);
  std::string read(5, '\0');
  EXPECT_EQ(file.ReadBlock(149, read.data()), 1);
  EXPECT_EQ(read, "first");

  EXPECT_EQ(file.FindBlock(9), 2);
  EXPECT_EQ(file.GetBlockSize(9), 0u);
  char nothing = 'z';
  // An empty block reads successfully without writing a byte. GetBlockSize gives 0 for an absent
  // id too, so only FindBlock or the result of ReadBlock tells the two cases apart.
  EXPECT_EQ(file.ReadBlock(9, &nothing), 1);
  EXPECT_EQ(nothing, 'z');

  // No block at all: only the id table, which is empty.
  WriteScenario(1, datafiles::ChunkContainerBytes({}));
  // The same object is opened again without a close in between. The single used block at the end
  // shows that the first table was released and not kept beside the new one.
  ASSERT_EQ(file.OpenScenario(1), 1);
  EXPECT_EQ(file.entry_count(), 1);
  EXPECT_EQ(file.GetBlockId(0), -1);
  EXPECT_EQ(file.FindBlock(149), -1);
  EXPECT_EQ(g_memory_pool5.CountUsedBlocks(), 1);
}

TEST_F(ChunkFile, TuningConstantFileHasNoScenarioNumber) {
  const std::string constants = Pattern(3744, 127);
  tree_.WriteFile(std::string(orvex::test::kInstallFolder) + "AdjustParam/AdjustParam.dat",
                  datafiles::ChunkContainerBytes({{127, constants}}));
  CScenarioFile file;
  // The failed open comes first to show that the object remains usable and that no scenario number
  // sticks to it when the constants are opened next.
  ASSERT_EQ(file.OpenScenario(5), 0);  // no such scenario
  ASSERT_EQ(file.OpenAdjustParam(), 1);
  EXPECT_EQ(file.scenario_number(), -1);
  std::string read(file.GetBlockSize(127), '\0');
  EXPECT_EQ(file.ReadBlock(127, read.data()), 1);
  EXPECT_EQ(read, constants);
}

TEST_F(ChunkFile, RefusedTablesAreReportedAndHoldNothing) {
  // Three blocks, N = 4: head 8, five offsets (28, 40, 44, 50, 53), three
  // ids, then 4 + 6 + 3 bytes.
  const std::string good = datafiles::ChunkContainerBytes({{128, "abcd"}, {129, "efghij"}, {130, "klm"}});
  ASSERT_EQ(good.size(), 53u);
  // Each case changes its own copy of the good file, so it carries one defect and no case affects
  // another.
  auto with = [&](auto change) {
    std::string bytes = good;
    change(&bytes);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool table_allocated;  // refused only after the offsets were read
  };
  // N is at byte 4 and the offsets start at byte 8. Writing 30 at byte 16 replaces the third
  // offset, 44, and falls below the 40 before it. Dropping the last byte leaves 52 bytes under a
  // final offset of 53. N = 258 would mean 257 blocks, one above the limit, and 2^32 - 1 would
  // wrap to 0 in 32 bits if one were added for the offset count.
  const Case cases[] = {
      {"N = 0", with([](std::string* b) { PutLe32(b, 4, 0); }), false},
      {"N = 258", with([](std::string* b) { PutLe32(b, 4, 258); }), false},
      {"N = 2^32 - 1", with([](std::string* b) { PutLe32(b, 4, 0xFFFFFFFFu); }), false},
      {"decreasing offsets", with([](std::string* b) { PutLe32(b, 16, 30); }), true},
      {"an offset past the end", with([](std::string* b) { b->pop_back(); }), true},
      {"an id table past the end", with([](std::string* b) {
         // With all five offsets at 53 the order and the file's end are both respected, so only
         // the check that three ids (12 bytes) fit at that place can refuse the table.
         for (size_t at = 8; at < 28; at += 4) PutLe32(b, at, 53);
       }),
       true},
      {"a file cut in its head", good.substr(0, 6), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteScenario(7, c.bytes);
    // The peak would otherwise still show tables allocated by earlier cases.
    g_memory_pool5.ResetPeakUsedSize();
    CScenarioFile file;
    EXPECT_EQ(file.OpenScenario(7), 0);
    EXPECT_EQ(file.scenario_number(), -1);
    EXPECT_EQ(file.entry_count(), 0);
    EXPECT_EQ(file.block_offsets(), nullptr);
    EXPECT_EQ(file.FindBlock(128), -1);
    // Checked while the file object is still alive, so the failed open itself must have freed the
    // table, not the destructor.
    EXPECT_EQ(g_memory_pool5.GetUsedSize(), 0);
    if (!c.table_allocated) {
      EXPECT_EQ(g_memory_pool5.GetPeakUsedSize(), 0);
    }
    const auto log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], std::string("bad block table in ") + GetInstallPath("Scenario\\Scenario7.dat") + "\n");
  }

  // A file that is not there is an open failure, with its own line.
  CScenarioFile file;
  EXPECT_EQ(file.OpenScenario(42), 0);
  EXPECT_EQ(file.scenario_number(), -1);
  const auto log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  // Only the end of the line is compared, because the text before it is not fixed here.
  EXPECT_TRUE(log[0].ends_with(std::string("]) to open ") + LoggedPath(GetInstallPath("Scenario\\Scenario42.dat")) +
                               " to read\n"))
      << log[0];
}

TEST_F(ChunkFile, FailedReopenDropsTheEarlierTables) {
  WriteScenario(0, datafiles::ChunkContainerBytes({{149, "header"}}));
  WriteScenario(1, "bad");
  CScenarioFile file;
  ASSERT_EQ(file.OpenScenario(0), 1);
  EXPECT_EQ(file.FindBlock(149), 1);
  // Three bytes do not even fill the 8-byte head. The refusal must still drop scenario 0's table,
  // or id 149 would go on answering from a file that is no longer open.
  EXPECT_EQ(file.OpenScenario(1), 0);
  EXPECT_EQ(file.FindBlock(149), -1);
  EXPECT_EQ(file.GetBlockSize(149), 0u);
  EXPECT_EQ(g_memory_pool5.GetUsedSize(), 0);
}

TEST(ChunkFileWriter, RefusesMoreThan256Blocks) {
  // The chunks share one id, which the format allows, so the count alone causes the refusal; with
  // one chunk fewer the same data is accepted.
  std::vector<Chunk> chunks(257, Chunk{1, "x"});
  std::string error;
  EXPECT_EQ(datafiles::ChunkContainerBytes(chunks, &error), "");
  EXPECT_NE(error.find("257"), std::string::npos);
  chunks.pop_back();
  error.clear();
  EXPECT_NE(datafiles::ChunkContainerBytes(chunks, &error), "");
  EXPECT_EQ(error, "");
}

}  // namespace
