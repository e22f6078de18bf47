// The records the manager builds: the after-battle summary from hand-built
// battle results, the fame change from the end-match bytes, and the
// createUserData request's cut.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "foundation/byte_order.h"
#include "online/scenes/scene_records.h"

namespace online {
namespace {

// Side 0 user 2002 with two units and one empty slot; side 1 the player
// (1001) with one unit. Units: start troops, end troops, officers taken.
battle::BtlResult SampleResult() {
  battle::BtlResult r{};
  for (battle::BtlResultSide& s : r.m_sides) {
    for (battle::BtlResultUnit& u : s.m_units) u.m_card_index = -1;
  }
  battle::BtlResultSide& a = r.m_sides[0];
  a.m_user_id = 2002;
  a.m_units[0] = {0, 5, 1000, 0, 1, 0, 0, 400};
  a.m_units[3] = {0, 7, 2000, 0, 0, 0, 0, 0};
  a.m_hq_start = 300;
  a.m_hq_end = 120;
  a.m_hq_officers_taken = 1;
  a.m_plan_used = -1;
  battle::BtlResultSide& b = r.m_sides[1];
  b.m_user_id = 1001;
  b.m_units[1] = {0, 9, static_cast<int16_t>(40000 - 65536), 0, 2, 0, 0, 35000};  // 40000 troops
  b.m_hq_start = 50;
  b.m_hq_end = 10;
  b.m_plan_used = 12;
  r.m_winner_user_id = 1001;
  r.m_seconds_left = 250;
  return r;
}

TEST(AfterBattleSummary, ThePlayerOnSideOne) {
  // Through the codec, as the manager reads it.
  uint8_t bytes[battle::kBtlResultBytes];
  battle::WriteBtlResult(SampleResult(), bytes);
  battle::BtlResult read{};
  ASSERT_TRUE(battle::ReadBtlResult(bytes, sizeof(bytes), &read));
  const AfterBattleSummary s = BuildAfterBattleSummary(read, 1001);
  EXPECT_EQ(s.own_won, 1);
  EXPECT_EQ(s.other_won, 0);
  EXPECT_EQ(s.own_start_troops, 40000 + 50) << "start troops are read unsigned";
  EXPECT_EQ(s.own_troops_left, 35000 + 10) << "reserves join the troops left";
  EXPECT_EQ(s.own_reserves_left, 10);
  EXPECT_EQ(s.other_start_troops, 1000 + 2000 + 300);
  EXPECT_EQ(s.other_troops_left, 400 + 0 + 120);
  EXPECT_EQ(s.other_reserves_left, 120);
  EXPECT_EQ(s.own_units, 1);
  EXPECT_EQ(s.other_units, 2) << "0xFFFF slots are skipped";
  // Officers left = units - the other side's tally (units and HQ).
  EXPECT_EQ(s.own_officers_left, 1 - (1 + 0 + 1));
  EXPECT_EQ(s.other_officers_left, 2 - 2);
  EXPECT_EQ(s.own_plan_used, 12);
  EXPECT_EQ(s.other_plan_used, -1);
  EXPECT_EQ(s.battle_length, 250);
  // Seen from the other player, the sides swap.
  const AfterBattleSummary t = BuildAfterBattleSummary(read, 2002);
  EXPECT_EQ(t.own_won, 0);
  EXPECT_EQ(t.other_won, 1);
  EXPECT_EQ(t.own_units, 2);
}

// A past battle's figures come from the service: sums past the int range
// stay at its end instead of wrapping.
TEST(AfterBattleSummary, HistoryFiguresPastTheIntRange) {
  OnlineUserRecord record{};
  std::memset(record.battle_detail, 0x7F, sizeof(record.battle_detail));
  const AfterBattleSummary s = BuildHistorySummary(record, 0);
  EXPECT_EQ(s.own_start_troops, 6 * 0x7F7F + 0x7F7F7F7F) << "six units' start troops and the reserves";
  EXPECT_EQ(s.own_troops_left, INT32_MAX);
  EXPECT_EQ(s.other_troops_left, INT32_MAX);
  EXPECT_EQ(s.own_units, 6);
}

TEST(BraveChange, ReadFromTheEndMatchBytes) {
  OnlineUserRecord record{};
  auto* r = reinterpret_cast<uint8_t*>(&record);
  BraveChangeInfo info{7, 7, 7, {7, 7, 7}};
  EXPECT_EQ(ReadBraveChange(record, &info), 0);
  EXPECT_EQ(info.value_a, 7) << "untouched without a change";
  r[2405] = 1;
  byte_order::StoreLe32(r + 2380, static_cast<uint32_t>(-35));
  byte_order::StoreLe32(r + 2384, 1200);
  r[2403] = 5;
  struct Row {
    int16_t place;
    uint16_t present;
    int32_t has_place;
  };
  for (const Row& row : {Row{19, 1, 1}, Row{20, 1, 0}, Row{19, 0, 0}, Row{-1, 1, 0}, Row{0, 2, 1}}) {
    byte_order::StoreLe16(r + 2398, static_cast<uint16_t>(row.place));
    byte_order::StoreLe16(r + 2400, row.present);
    ASSERT_EQ(ReadBraveChange(record, &info), 1);
    EXPECT_EQ(info.has_place, row.has_place) << row.place << " " << row.present;
  }
  EXPECT_EQ(info.value_b, -35);
  EXPECT_EQ(info.value_a, 1200);
  EXPECT_EQ(info.flags[0], 0);
  EXPECT_EQ(info.flags[1], 1);
  EXPECT_EQ(info.flags[2], 0);
}

TEST(CreateUserDataRequest, NameIsCutAndTerminated) {
  EnvironmentInfo info{};
  InitEnvironmentInfo(&info);
  std::memset(info.cpu_name, 'x', sizeof(info.cpu_name));  // no terminator at all
  info.os_kind = 3;
  info.wow64_state = 2;
  info.total_memory_mib = 4096;
  const CreateUserDataRequest request = BuildCreateUserDataRequest(info);
  EXPECT_EQ(std::string(request.machine), std::string(sizeof(info.cpu_name), 'x'))
      << "the report's whole text, never past its end";
  uint8_t bytes[272];
  WriteCreateUserDataRequest(request, bytes);
  EXPECT_EQ(bytes[sizeof(info.cpu_name)], 0);
  EXPECT_EQ(byte_order::LoadLeI32(bytes + 260), 3);
  EXPECT_EQ(byte_order::LoadLeI32(bytes + 264), 2);
  EXPECT_EQ(byte_order::LoadLeI32(bytes + 268), 4096);
}

}  // namespace
}  // namespace online
