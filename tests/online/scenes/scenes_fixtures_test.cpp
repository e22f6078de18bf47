// The records orvex-scenes is given after a won battle, checked in under
// tools/scenes/fixtures/ and made here with the record builders:
//
//   win.btl  the 288-byte battle result: test1 (1001) beat test2 (1002)
//   win.end  the 376-byte end-match block the service answers after it:
//            both players' record panels, fame 1200 -> 1230, place 12,
//            progress 3 -> 5, 36 cards held (room for the reward card)
//   rankup.end the same after a win worth 700 points: fame 2500 -> 3200,
//            over the next rank's line at 3000
//
// UpToDate rebuilds both in memory and compares the bytes; with
// ORVEX_UPDATE_GOLDEN set it writes them first.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battle/result_record.h"
#include "foundation/byte_order.h"
#include "online/client/online_user_record.h"
#include "platform/sj.h"
#include "tests/support/player_record.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

constexpr int32_t kTest1 = 1001;
constexpr int32_t kTest2 = 1002;

// The end-match block's fields (offsets inside the 376 bytes).
constexpr int kEndSide0 = 0;
constexpr int kEndSide1 = 160;
constexpr int kEndFameNew = 344;
constexpr int kEndFameOld = 348;
constexpr int kEndProgressNew = 352;
constexpr int kEndProgressOld = 356;
constexpr int kEndCardsHeld = 360;
constexpr int kEndPlace = 362;
constexpr int kEndPlacePresent = 364;
constexpr int kEndChangePresent = 369;

std::vector<uint8_t> WinBattleResult() {
  battle::BtlResult r{};
  const int16_t start[2][6] = {{2000, 1800, 1800, 1500, 1500, 1200}, {2000, 2000, 1600, 1600, 1400, 1000}};
  const int32_t end[2][6] = {{1450, 900, 1210, 0, 760, 480}, {0, 0, 320, 0, 0, 0}};
  const uint8_t taken[2][6] = {{1, 1, 0, 1, 1, 0}, {0, 0, 0, 1, 0, 0}};
  for (int side = 0; side < 2; ++side) {
    battle::BtlResultSide& s = r.m_sides[side];
    for (int u = 0; u < 6; ++u) {
      s.m_units[u].m_card_index = static_cast<int16_t>(side * 10 + u);
      s.m_units[u].m_start_troops = start[side][u];
      s.m_units[u].m_end_troops = end[side][u];
      s.m_units[u].m_officers_taken = taken[side][u];
      s.m_units[u].m_damage_dealt = 500 + 100 * u;
    }
    s.m_user_id = side == 0 ? kTest1 : kTest2;
    s.m_hq_start = 1000;
    s.m_hq_end = side == 0 ? 600 : 0;
    s.m_plan_used = side == 0 ? 7 : -1;
  }
  // The other side's last unit was never fielded.
  r.m_sides[1].m_units[5].m_card_index = -1;
  r.m_sides[1].m_units[5].m_start_troops = 0;
  r.m_winner_user_id = kTest1;
  r.m_map = 3;
  r.m_seconds_left = 95;
  std::vector<uint8_t> out(battle::kBtlResultBytes);
  battle::WriteBtlResult(r, out.data());
  return out;
}

std::vector<uint8_t> WinEndMatchBlock(int32_t fame_old, int32_t fame_new) {
  std::vector<uint8_t> out(sizeof(online::OnlineUserRecord::battle_result));
  const auto panel = [&out](int at, const char* name, int32_t fame, int32_t wins, int32_t losses) {
    PlayerRecordFields f;
    f.name = name;
    f.rank_points = fame;
    f.battles = wins + losses;
    f.wins = wins;
    f.losses = losses;
    const std::array<uint8_t, 268> bytes = WritePlayerRecord(f);
    std::memcpy(out.data() + at, bytes.data(), 160);
  };
  panel(kEndSide0, "蒼天"_sj, fame_new, 15, 9);
  panel(kEndSide1, "紅月"_sj, 1470, 20, 11);
  uint8_t* b = out.data();
  byte_order::StoreLe32(b + kEndFameNew, fame_new);
  byte_order::StoreLe32(b + kEndFameOld, fame_old);
  byte_order::StoreLe32(b + kEndProgressNew, 5);
  byte_order::StoreLe32(b + kEndProgressOld, 3);
  byte_order::StoreLe16(b + kEndCardsHeld, 36);
  byte_order::StoreLe16(b + kEndPlace, 12);
  byte_order::StoreLe16(b + kEndPlacePresent, 1);
  b[kEndChangePresent] = 1;
  return out;
}

std::string FixturePath(const char* name) { return std::string(ORVEX_SOURCE_DIR) + "/tools/scenes/fixtures/" + name; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScenesFixtures, UpToDate) {
  struct Fixture {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Fixture fixtures[] = {{"win.btl", WinBattleResult()},
                              {"win.end", WinEndMatchBlock(1200, 1230)},
                              {"rankup.end", WinEndMatchBlock(2500, 3200)}};
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    if (std::getenv("ORVEX_UPDATE_GOLDEN") != nullptr) {
      std::ofstream(FixturePath(f.name), std::ios::binary)
          .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    }
    EXPECT_EQ(ReadBytes(FixturePath(f.name)), f.bytes)
        << "rebuild with ORVEX_UPDATE_GOLDEN=1 online_scenes_tests --gtest_filter=ScenesFixtures.*";
  }
  // The battle result reads back as the manager reads it: test1 won.
  const std::vector<uint8_t> btl = ReadBytes(FixturePath("win.btl"));
  battle::BtlResult r{};
  ASSERT_TRUE(battle::ReadBtlResult(btl.data(), btl.size(), &r));
  EXPECT_EQ(r.m_winner_user_id, kTest1);
}

}  // namespace
}  // namespace orvex::test
