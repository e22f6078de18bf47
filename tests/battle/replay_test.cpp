/*
 * Tests how a battle's replay is built, read back and stored on disk. The fixture opens a world on
 * map 46, issues one delayed and two immediate commands, and gives each test a folder of its own.
 * The layout test then finds those commands at fixed offsets and checks that a refused file leaves
 * the reader's target as it was. The other tests cover the ten file numbers in rotation and writes
 * that fail. Native file faults are shared state, so teardown resets them.
 */
#include "battle/replay.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "battle/run.h"
#include "battle/world.h"
#include "foundation/byte_order.h"
#include "platform/native_file.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/tree_paths.h"

namespace battle::test {
namespace {

uint32_t Le32At(const std::vector<uint8_t>& b, std::size_t at) { return byte_order::LoadLe32(b.data() + at); }

// A file that cannot be opened comes back as an empty vector, so callers compare the size or the
// contents.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class ReplayWorld : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    OpenArchives(SampleMap(46));
    world_ = OpenWorld(46, 5);
    ASSERT_NE(nullptr, world_);
    scope_ = std::make_unique<BattleWorldScope>(world_);
    setup_.Init();
    setup_.m_map_no = 46;
    setup_.m_battle_mode = 5;
    setup_.m_match_seed = 77;
    // The world keeps a pointer to the fixture's own record, so setup_ has to stay in place while
    // the world is in use.
    world_->setup = &setup_;
    world_->state().m_step = 1234;
    const int32_t p[3] = {0x3, 100, 200};
    // The turn is set before the commands are issued because they are stamped with it: the move is
    // read back with tick 5.
    world_->state().m_turn = 5;
    // The move goes to the delayed store of side 0 and the two stops to the immediate store of
    // side 1. The other two stores stay empty.
    IssueBattleCommand(kBtlCmdMove, p, 3, 0, 0);
    IssueBattleCommand(kBtlCmdStop, p, 1, 1, 1);
    IssueBattleCommand(kBtlCmdStop, p, 1, 1, 1);
    // The folder carries the test's name, so tests running side by side do not remove each other's
    // files.
    folder_ = std::filesystem::path(ORVEX_BINARY_DIR) / "replay_test" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    world_->replay_folder = folder_.string();
  }
  void TearDown() override {
    // Comes first so that a fault which was set but not used up cannot hit the next test.
    platform::ResetNativeFaultsForTesting();
    // The field is closed while the world's scope is still in place. The null check covers a setup
    // that stopped before a world was opened.
    if (world_ != nullptr) world_->CloseField();
    scope_.reset();
    std::filesystem::remove_all(folder_);
    ResetBattleData();
    FieldTest::TearDown();
  }
  BattleWorld* world_ = nullptr;
  std::unique_ptr<BattleWorldScope> scope_;
  BtlSetup setup_;
  std::filesystem::path folder_;
};

using BattleReplay = ReplayWorld;

TEST_F(BattleReplay, LayoutByLiteralOffsetsAndReadBack) {
  const std::vector<uint8_t> b = BuildReplayBytes(*world_);
  // The setup takes 20792 bytes, each of the four stores 4 + 8192 * 20 = 163844, and the final
  // step 4, which adds up to 676172.
  ASSERT_EQ(676172u, b.size());
  // The seed has 16 bits and shares this word with the progress months, which the mask removes.
  EXPECT_EQ(77u, Le32At(b, 212) & 0xFFFF);
  EXPECT_EQ(1u, Le32At(b, 20792)) << "delayed store, side 0: write index";
  EXPECT_EQ(1u, Le32At(b, 20796)) << "its first command's type";
  EXPECT_EQ(5u, Le32At(b, 20800));
  // A command is type, tick and three parameters in four-byte words, so the third parameter is at
  // 20796 + 16.
  EXPECT_EQ(200u, Le32At(b, 20812));
  EXPECT_EQ(0u, Le32At(b, 184636)) << "delayed store, side 1";
  EXPECT_EQ(0u, Le32At(b, 348480)) << "immediate store, side 0";
  EXPECT_EQ(2u, Le32At(b, 512324)) << "immediate store, side 1";
  EXPECT_EQ(4u, Le32At(b, 512328));
  EXPECT_EQ(1234u, Le32At(b, 676168));
  // Entries never used are zero.
  for (std::size_t at = 20796 + 20; at < 184636; ++at) ASSERT_EQ(0, b[at]) << at;
  ReplayData d;
  ASSERT_TRUE(ReadReplayFile(b.data(), b.size(), &d));
  EXPECT_EQ(1234, d.final_step);
  EXPECT_EQ(2, d.write_index[1][1]);
  EXPECT_EQ(kBtlCmdMove, d.rings[0][0][0].m_type);
  EXPECT_EQ(77, d.setup.m_match_seed);
  // Every record of every ring reads as the command reader reads it, with
  // bytes in each of its words.
  std::vector<uint8_t> varied = b;
  for (int ring = 0; ring < 4; ++ring) {
    // The 4 skips the write index, which has to stay in range for the file to be accepted.
    const std::size_t first = ReplayRingOffset(ring) + 4;
    for (std::size_t k = 0; k < std::size_t{kCommandRingSize} * kBtlCommandBytes; ++k)
      varied[first + k] = static_cast<uint8_t>(k * 131 + ring * 7 + (k >> 9));
  }
  ReplayData v;
  ASSERT_TRUE(ReadReplayFile(varied.data(), varied.size(), &v));
  for (int ring = 0; ring < 4; ++ring) {
    const std::vector<BtlCommand>& read = v.rings[ring / 2][ring % 2];
    ASSERT_EQ(std::size_t{kCommandRingSize}, read.size());
    for (int i = 0; i < kCommandRingSize; ++i) {
      // The single-record reader serves as the reference for what the whole-file reader stored.
      const BtlCommand c =
          ReadBtlCommand(varied.data() + ReplayRingOffset(ring) + 4 + static_cast<std::size_t>(i) * kBtlCommandBytes);
      const BtlCommand& r = read[static_cast<std::size_t>(i)];
      ASSERT_TRUE(c.m_type == r.m_type && c.m_tick == r.m_tick && c.m_param[0] == r.m_param[0] &&
                  c.m_param[1] == r.m_param[1] && c.m_param[2] == r.m_param[2])
          << ring << " " << i;
    }
  }
  // A record read into again holds the new file whole; a refused file
  // leaves it as it was.
  const auto same = [](const ReplayData& x, const ReplayData& y) {
    for (int ring = 0; ring < 4; ++ring) {
      const std::vector<BtlCommand>&xr = x.rings[ring / 2][ring % 2], &yr = y.rings[ring / 2][ring % 2];
      if (xr.size() != yr.size() || std::memcmp(xr.data(), yr.data(), xr.size() * sizeof(BtlCommand)) != 0 ||
          x.write_index[ring / 2][ring % 2] != y.write_index[ring / 2][ring % 2])
        return false;
    }
    return x.final_step == y.final_step && x.setup.m_match_seed == y.setup.m_match_seed;
  };
  // The two must differ beforehand, or the equality after the next read would prove nothing.
  ASSERT_FALSE(same(v, d));
  ASSERT_TRUE(ReadReplayFile(b.data(), b.size(), &v));
  EXPECT_TRUE(same(v, d));
  std::vector<uint8_t> refused = varied;
  // Only the second byte changes, so the low byte keeps its 2 and the index reads 0x2002, beyond
  // the 8192 entries. Spoiling the last ring shows that the earlier rings are not stored before
  // the whole file is accepted.
  refused[512324 + 1] = 0x20;  // the last ring's write index 8192
  EXPECT_FALSE(ReadReplayFile(refused.data(), refused.size(), &v));
  EXPECT_TRUE(same(v, d));
  // Refusals: other sizes and write indexes past the ring.
  EXPECT_FALSE(ReadReplayFile(b.data(), b.size() - 1, &d));
  std::vector<uint8_t> longer = b;
  longer.push_back(0);
  EXPECT_FALSE(ReadReplayFile(longer.data(), longer.size(), &d));
  for (std::size_t at : {std::size_t{20792}, std::size_t{184636}, std::size_t{348480}, std::size_t{512324}}) {
    std::vector<uint8_t> bad = b;
    // Both bytes are set to get exactly 8192, the first index out of range; 8191 is the last one
    // allowed.
    bad[at] = 0x00;
    bad[at + 1] = 0x20;  // 8192
    EXPECT_FALSE(ReadReplayFile(bad.data(), bad.size(), &d)) << at;
  }
}

TEST_F(BattleReplay, EleventhBattleWritesFileZeroAgain) {
  for (int battle = 0; battle < 11; ++battle) {
    // The step marks which battle wrote a file: 100 for the first and 110 for the eleventh.
    world_->state().m_step = 100 + battle;
    WriteNextReplay(*world_);
  }
  for (int n = 0; n < 10; ++n) EXPECT_TRUE(std::filesystem::exists(folder_ / ("Replay" + std::to_string(n) + ".OVX")));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Replay10.OVX"));
  const std::vector<uint8_t> zero = ReadFile((folder_ / "Replay0.OVX").string());
  ASSERT_EQ(kReplayBytes, zero.size());
  EXPECT_EQ(110u, Le32At(zero, kReplayStepOffset)) << "the eleventh battle's file";
  // The eleventh battle used number 0, so the counter already points at 1.
  EXPECT_EQ(1, world_->state().m_replay_counter);
  // A counter above 9 goes back to 0 without a file.
  world_->state().m_replay_counter = 12;
  WriteNextReplay(*world_);
  EXPECT_EQ(0, world_->state().m_replay_counter);
}

TEST_F(BattleReplay, FailedWriteKeepsTheOldFile) {
  ASSERT_EQ(1, WriteReplayFile(*world_, 3));
  const std::vector<uint8_t> before = ReadFile((folder_ / "Replay3.OVX").string());
  // A different step makes the new contents differ from the old, so an overwritten file could not
  // compare equal.
  world_->state().m_step = 999;
  platform::FailNextNativeWriteForTesting(ENOSPC);
  EXPECT_EQ(0, WriteReplayFile(*world_, 3));
  EXPECT_EQ(before, ReadFile((folder_ / "Replay3.OVX").string()));
  // The failed write must not leave its temporary file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Replay3.OVX.tmp"));
  // The second failure comes at the open instead of the write; the result and the old file must be
  // the same as before.
  platform::FailNextNativeOpenForTesting(EACCES);
  EXPECT_EQ(0, WriteReplayFile(*world_, 3));
  EXPECT_EQ(before, ReadFile((folder_ / "Replay3.OVX").string()));
}

}  // namespace
}  // namespace battle::test
