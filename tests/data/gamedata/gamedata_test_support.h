// Shared pieces of the game data tests: a fixture that returns the game
// data object and the tuning constants to their constructed state and
// links them, helpers that put built records into the live tables, and a
// file fixture with the pools the chunk and save files take memory from.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/person_rules.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/lnk_file.h"
#include "tests/foundation/file_class_test_support.h"
#include "tests/support/doubles/doubles.h"
#include "tools/gamedata/record_builders.h"

namespace orvex::test {

// What the message window double was asked to show, in order
// ("ShowMessageAndWait <text> <wait> <time>").
inline std::vector<std::string> ShownMessages() { return DoubleCallsStartingWith({"ShowMessageAndWait"}); }

inline void ResetGameData() {
  g_game_data.ResetToConstructedState();
  g_adjust_param.ResetTable();
  g_adjust_param.LinkWrappers();
  g_game_data.LinkAll();
  SetOfficerBiographySource(nullptr);
  ResetDoubles();
}

// Copies a built record over record `index` of a table.
template <class Table>
void Put(Table& table, int index, const gamedata_tools::RecordBuilder& record) {
  ASSERT_TRUE(record.ok()) << record.error();
  ASSERT_EQ(record.size(), static_cast<size_t>(Table::kRecordBytes));
  ASSERT_NE(table.Item(index), nullptr);
  std::memcpy(table.Record(index), record.bytes().data(), record.size());
}

inline void SetConstant(int number, int32_t value) {
  gamedata::adjust_param::Value::Set(g_adjust_param.Record(number), value);
}

inline void SetRecordWord(uint8_t* record, int offset, uint32_t word) { gamedata::StoreLe32(record + offset, word); }

class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGameData(); }
  void TearDown() override { ResetGameData(); }
};

// Files: a file-system root over a temp tree with an install folder, pool 5
// for the block tables and pool 3 for the save blocks.
class GameDataFileTest : public FileClassTest {
 protected:
  static constexpr int kPool5Size = kMemoryPoolSizes[4];
  static constexpr int kPool3Size = 1 << 20;
  struct alignas(64) PoolBuffer {
    unsigned char pool5[kPool5Size];
    unsigned char pool3[kPool3Size];
  };

  void SetUp() override {
    FileClassTest::SetUp();
    ResetGameData();
    ASSERT_TRUE(g_memory_pool5.Initialize(pools_->pool5, kPool5Size, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                          kMemoryPoolBucketCount));
    ASSERT_TRUE(g_memory_pool3.Initialize(pools_->pool3, kPool3Size, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                          kMemoryPoolBucketCount));
    g_data_file_allocator = &g_memory_pool5;
  }
  void TearDown() override {
    g_data_file_allocator = nullptr;
    EXPECT_EQ(g_memory_pool5.GetUsedSize(), 0);
    EXPECT_EQ(g_memory_pool3.GetUsedSize(), 0);
    g_memory_pool5.Detach();
    g_memory_pool3.Detach();
    ResetGameData();
    FileClassTest::TearDown();
  }

  std::string InstallPath(const std::string& relative) { return tree_.Path(std::string(kInstallFolder) + relative); }
  void WriteInstallFile(const std::string& relative, const std::string& bytes) {
    tree_.WriteFile(std::string(kInstallFolder) + relative, bytes);
  }

  std::unique_ptr<PoolBuffer> pools_ = std::make_unique<PoolBuffer>();
};

}  // namespace orvex::test
