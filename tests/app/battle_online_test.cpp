// The program's online binding of the battle: the setup writer under the
// online match's filler, and the service readers over the user records.
#include "app/battle_online.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battle/result_record.h"
#include "battle/setup.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "online/client/online_client.h"
#include "online/manager/online_manager.h"
#include "online/match/match_session.h"
#include "tools/gamedata/record_builders.h"

namespace orvex::test {
namespace {

using gamedata_tools::NetCardBuilder;

// Gives each test zeroed user records and thirty card masters. The game data, adjust parameters
// and online client are process-wide, so TearDown has to put them back for the tests that follow.
class ShellBattleOnlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_game_data.LinkAll();
    online::ResetOnlineClientForTesting();
    user_ = std::make_unique<online::OnlineUserRecord>();
    std::memset(user_.get(), 0, sizeof *user_);
    online::GetOrvexNet().m_user = user_.get();
    std::memset(g_game_data.m_net_user.data(), 0, CNetUser::kRecordBytes);
    // Must be read before SetHq overwrites it, since TearDown writes this value back.
    saved_hq_ = GetAdjustParamValue(461);
    SetHq(3000);
    // Card masters 0..29: master m is officer 100 + m with 1000 + 10 m troops.
    std::string cards;
    for (int m = 0; m < 30; ++m) {
      NetCardBuilder c;
      c.OfficerId(100 + m).Troops(1000 + 10 * m).Leadership(50).War(60).Intelligence(70);
      ASSERT_TRUE(c.ok()) << c.error();
      cards += c.bytes();
    }
    ASSERT_TRUE(ImportNetCards(GetNetCardElement(), cards.data(), cards.size(), 30));
  }
  void TearDown() override {
    SetHq(saved_hq_);
    g_game_data.ResetToConstructedState();
    // The global pointer is dropped here because user_ frees the record when the fixture is
    // destroyed.
    online::GetOrvexNet().m_user = nullptr;
    online::ResetOnlineClientForTesting();
  }
  // Writes the value in place, as the four bytes that start at byte 4 of record 461.
  static void SetHq(int32_t v) { std::memcpy(g_adjust_param.Record(461) + 4, &v, 4); }
  // The records are plain byte arrays, so values go in by memcpy, which needs no alignment at the
  // target.
  void Put32(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }
  void Put16(uint8_t* at, int16_t v) { std::memcpy(at, &v, 2); }

  std::unique_ptr<online::OnlineUserRecord> user_;
  int32_t saved_hq_ = 0;
};

// The match result of a guest (side 1) whose opponent's deck holds an
// unknown master and an empty slot: the record the battle opens from.
TEST_F(ShellBattleOnlineTest, SetupWriterFillsTheRecordTheMatchDescribes) {
  uint8_t* match = user_->match_result;
  match[369] = 0;  // guest: own side 1
  match[370] = 1;  // map 46
  // Eight bytes leave out the terminator; the zeroes from SetUp supply it.
  std::memcpy(g_game_data.m_net_user.data(), "own name", 8);
  std::memcpy(match + 240, "them", 4);
  // The seed check below expects 5 + 7 = 0xC from these two ids; their high words, 1 and 2, must
  // leave no trace in it.
  Put32(g_game_data.m_net_user.data() + 160, 0x10005);
  Put32(match + 388, 0x20007);
  const int16_t own[6] = {3, 4, 5, 6, 7, 8};
  const int16_t theirs[6] = {10, 500, -1, 11, 12, 13};  // 500: no such master; -1: empty
  for (int j = 0; j < 6; ++j) {
    // Each side has six 16-bit master ids followed directly by six 32-bit values: 408 + 12 = 420
    // for the own deck and 448 + 12 = 460 for the opponent's. The 32-bit values stay zero here.
    Put16(match + 408 + 2 * j, own[j]);
    Put32(match + 420 + 4 * j, 0);
    Put16(match + 448 + 2 * j, theirs[j]);
    Put32(match + 460 + 4 * j, 0);
  }
  battle::BtlSetup setup;
  setup.Init();
  ShellBattleSetupWriter writer(&setup);
  battle::BtlResult result{};
  // Starts at a value that is no side, so the 1 checked below must come from the call.
  int own_side = -1;
  ASSERT_EQ(online::FillOnlineBattleSetup(&own_side, &writer, &result), 1);
  ASSERT_EQ(own_side, 1);

  for (int side = 0; side < 2; ++side) {
    for (int t = 0; t < battle::kTechnologies; ++t) EXPECT_EQ(setup.m_technology_level[side][t], 2);
  }
  EXPECT_EQ(setup.m_battle_mode, 1);
  EXPECT_EQ(setup.m_map_no, 46);
  EXPECT_EQ(setup.m_match_seed, 0x000C) << "the low words of both ids added";
  EXPECT_STREQ(setup.m_side_name[1], "own name");
  EXPECT_STREQ(setup.m_side_name[0], "them");
  struct Entry {
    int side, slot, master;  // -1: left empty
  };
  // A sample of both decks. Slot 1 of side 0 held the unknown master 500 and is expected to be as
  // empty as slot 2, which held -1, while slots 3 and 5 show that the later cards keep their
  // places.
  const Entry entries[] = {{1, 0, 3}, {1, 5, 8}, {0, 0, 10}, {0, 1, -1}, {0, 2, -1}, {0, 3, 11}, {0, 5, 13}};
  for (const Entry& e : entries) {
    const battle::BtlSetupOfficer& got = setup.m_officers[e.side][0][e.slot];
    battle::BtlSetupOfficer want;
    // The expected entry starts from Init and is filled by the battle's own function, so memcmp
    // covers the whole entry. For an empty slot it must equal what Init alone leaves.
    want.Init();
    if (e.master >= 0) {
      ASSERT_EQ(battle::FillSetupOfficerEntry(&want, e.master, 0), 1);
    }
    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << "side " << e.side << " slot " << e.slot;
    // Master 13 in slot 5 of side 0 gives 1000 + 10 * 13 = 1130 troops; a slot left empty gives 0.
    EXPECT_EQ(result.m_sides[e.side].m_units[e.slot].m_start_troops, e.master >= 0 ? 1000 + 10 * e.master : 0)
        << "side " << e.side << " slot " << e.slot;
  }
  EXPECT_EQ(setup.m_officers[1][0][0].m_officer_id, 103);
  // The commander is the officer in slot 0 of each deck: master 3 is officer 103 and master 10 is
  // officer 110.
  EXPECT_EQ(setup.m_commander_officer[1], 103);
  EXPECT_EQ(setup.m_commander_officer[0], 110);
  EXPECT_EQ(setup.m_hq_strength[0], 3000);
  EXPECT_EQ(setup.m_hq_strength[1], 3000);
  EXPECT_EQ(setup.m_officers[1][1][0].m_in_use, 0) << "only the first block is filled";
}

TEST_F(ShellBattleOnlineTest, WriterIgnoresPlacesOutsideTheRecord) {
  battle::BtlSetup setup;
  setup.Init();
  // A refused call that still wrote something would show up when the whole setup is compared with
  // this copy.
  const battle::BtlSetup before = setup;
  ShellBattleSetupWriter writer(&setup);
  int32_t troops = 77;
  // Sides run from 0 to 1 and slots from 0 to 5. Each refusal must also leave the troops output at
  // 77.
  EXPECT_FALSE(writer.FillOfficerEntry(2, 0, 3, 0, &troops));
  EXPECT_FALSE(writer.FillOfficerEntry(0, 6, 3, 0, &troops));
  EXPECT_FALSE(writer.FillOfficerEntry(0, -1, 3, 0, &troops));
  EXPECT_FALSE(writer.FillOfficerEntry(0, 0, 500, 0, &troops)) << "no such master";
  EXPECT_EQ(troops, 77);
  writer.SetCommonWord(44, 9);
  writer.SetCommonWord(-1, 9);
  // Place 10 belongs to side 1 and place 9 to side 0, so both calls pair a side with the other
  // side's place and must change nothing.
  writer.SetPlayerName(0, 10, "side 1's slot");
  writer.SetPlayerName(1, 9, "side 0's slot");
  writer.SetHeadquartersStrength(2, 5);
  EXPECT_EQ(std::memcmp(&setup, &before, sizeof setup), 0);

  // A name of 19 bytes whose last character would be cut stops before it.
  writer.SetPlayerName(1, 12, "abcdefghijklmnopq\x93\x8c");
  // Names take 20 bytes each and side 1 starts at place 10, so place 12 lies at (12 - 10) * 20 =
  // 40. The 17 letters and the two-byte character make 19 bytes, which fit with the terminator.
  EXPECT_STREQ(setup.m_side_name[1] + 40, "abcdefghijklmnopq\x93\x8c");
  // Here 18 letters and the two-byte character make 20 bytes, leaving no room for the terminator.
  // Keeping 19 would store half a character, so the name ends after the 18 letters.
  writer.SetPlayerName(1, 13, "abcdefghijklmnopqr\x93\x8c");
  EXPECT_STREQ(setup.m_side_name[1] + 60, "abcdefghijklmnopqr");
}

TEST_F(ShellBattleOnlineTest, ServiceReadersTakeTheUserRecords) {
  uint8_t* profile = g_game_data.m_net_user.data();
  std::memcpy(profile, "abcdefghijklmnopqrstuvwxyz", 26);  // no NUL within 20 bytes
  Put32(profile + 140, 25999);
  // The card id is the low 32 bits of an entry: the third one carries 5 in its high half and must
  // read as 3, while -1 stays -1.
  const int64_t deck[6] = {7, -1, (int64_t{5} << 32) | 3, 999, 1000, 0};
  std::memcpy(user_->deck_for_edit, deck, sizeof deck);
  // Owned plans 4, 12 and 19, the user's choice 12.
  uint8_t plans[3 * 8] = {};
  const uint16_t ids[3] = {4, 12, 19};
  for (int i = 0; i < 3; ++i) std::memcpy(plans + 8 * i, &ids[i], 2);
  ASSERT_TRUE(ImportNetUserHisaku(GetNetUserHisakuElement(), plans, sizeof plans, 3, 12));

  ShellBattleOnline online;
  EXPECT_EQ(online.GetUserRankPoints(), 25999);
  // The reader has to stop at the field's 20 bytes by itself, so 26 letters come back as a to t.
  EXPECT_EQ(online.GetUserDisplayName(), "abcdefghijklmnopqrst");
  // The seventh value is for slot 6, past the deck's end, which reads as -1. Ids 999 and 1000 come
  // back unchanged although only masters 0 to 29 are loaded.
  const int32_t want_deck[7] = {7, -1, 3, 999, 1000, 0, -1};
  for (int slot = 0; slot < 7; ++slot) EXPECT_EQ(online.GetDeckCardId(slot), want_deck[slot]) << slot;
  EXPECT_EQ(online.GetChosenSecretPlan(), 12);
  ASSERT_EQ(online.GetOwnedSecretPlanCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(online.GetOwnedSecretPlan(i), ids[i]);
  EXPECT_EQ(online.GetOwnedSecretPlan(3), -1);
  EXPECT_FALSE(online.HasCpuMatchId());
  EXPECT_FALSE(online.IsEndConfirmed()) << "no end call made";
  EXPECT_EQ(online.Transport(), nullptr) << "no connection is open";
}

}  // namespace
}  // namespace orvex::test
