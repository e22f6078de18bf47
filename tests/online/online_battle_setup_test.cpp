// Both sides of the battle setup and the result record from the match
// result, through a recording writer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battle/result_record.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/calendar.h"
#include "data/gamedata/game_data.h"
#include "online/client/online_client.h"
#include "online/match/match_session.h"
#include "tests/online/support/fake_transport.h"
#include "tests/online/support/match_test_world.h"

namespace online {
namespace {

using orvex::test::RecordingSetupWriter;
using Calls = std::vector<std::string>;

// Fills a battle setup from a hand-built match result and checks both outputs: the calls a
// recording writer receives, in order, and the result record. The fixture writes raw values at
// fixed byte offsets into the own user record and the match result, then Fill() runs the function
// under test on them. Each test changes a few of those bytes and compares the recorded text lines,
// the record's fields or the match seed. The user record, the tuning value and the seed are
// reached through globals, so the fixture sets them before each test and puts the tuning value and
// the user pointer back afterwards.
class OnlineBattleSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOnlineClientForTesting();
    user_ = std::make_unique<OnlineUserRecord>();
    // Zeroing both records also ends the names, which are copied in below without a terminator.
    std::memset(user_.get(), 0, sizeof *user_);
    GetOrvexNet().m_user = user_.get();
    std::memset(g_game_data.m_net_user.data(), 0, CNetUser::kRecordBytes);
    // The old value has to be read before SetHq overwrites the global table, or TearDown could not
    // restore it.
    saved_hq_ = GetAdjustParamValue(461);
    SetHq(3000);
    SetIds(1001, 1002);
    std::memcpy(g_game_data.m_net_user.data(), "own", 3);
    std::memcpy(user_->match_result + 240, "them", 4);
    // Own deck: masters 10..15 with experience 1..6; the opponent's 20..25
    // with 11..16.
    for (int j = 0; j < 6; ++j) {
      SetOfficers(j, static_cast<int16_t>(10 + j), static_cast<int16_t>(20 + j));
      SetValue(420 + 4 * j, 1 + j);
      SetValue(460 + 4 * j, 11 + j);
    }
    SetMatchSeed(0);
  }
  void TearDown() override {
    SetHq(saved_hq_);
    // The client holds a plain pointer to the record that user_ owns, so it is cleared before the
    // fixture frees that record.
    GetOrvexNet().m_user = nullptr;
    ResetOnlineClientForTesting();
  }
  static void SetHq(int32_t v) { std::memcpy(g_adjust_param.Record(461) + 4, &v, 4); }
  void SetIds(int32_t own, int32_t opponent) {
    std::memcpy(g_game_data.m_net_user.data() + 160, &own, 4);
    std::memcpy(user_->match_result + 388, &opponent, 4);
  }
  // Six 16-bit ids fill 12 bytes, so the own ids at 408 end where the own experience values begin
  // at 420, and the opponent's at 448 end at 460.
  void SetOfficers(int j, int16_t own, int16_t opponent) {
    std::memcpy(user_->match_result + 408 + 2 * j, &own, 2);
    std::memcpy(user_->match_result + 448 + 2 * j, &opponent, 2);
  }
  void SetValue(int at, int32_t v) { std::memcpy(user_->match_result + at, &v, 4); }
  int Fill() { return FillOnlineBattleSetup(&own_side_, &writer_, &result_); }
  // Matches on the start of the text, so a prefix must be long enough to be unambiguous: "entry 0
  // 1" would also match a slot 10.
  Calls Only(const std::string& prefix) const {
    Calls out;
    for (const auto& c : writer_.calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }

  orvex::test::FakeTransportScope transports_;
  std::unique_ptr<OnlineUserRecord> user_;
  int32_t saved_hq_ = 0;
  RecordingSetupWriter writer_;
  battle::BtlResult result_{};
  int own_side_ = -1;
};

TEST_F(OnlineBattleSetup, HostAndGuestSides) {
  struct Case {
    // Any nonzero flag makes the own player the host on side 0, hence the row with 7; zero puts
    // the own player on side 1.
    uint8_t host_flag;
    int own, opponent;
  } cases[] = {{1, 0, 1}, {0, 1, 0}, {7, 0, 1}};
  for (const Case& c : cases) {
    writer_.calls.clear();
    result_ = {};
    user_->match_result[369] = c.host_flag;
    user_->match_result[370] = 1;
    ASSERT_EQ(Fill(), 1);
    EXPECT_EQ(own_side_, c.own);
    const std::string a = std::to_string(c.own), b = std::to_string(c.opponent);
    // The own side is written first, whichever index it has, so a guest's calls start with side 1.
    // The number after the side in a name call is the side times 10, and the name follows as hex:
    // 6f776e is "own".
    Calls want;
    for (int i = 0; i < 44; ++i) want.push_back("word " + std::to_string(i) + " 2");
    for (int j = 0; j < 6; ++j) {
      want.push_back("entry " + a + " " + std::to_string(j) + " " + std::to_string(10 + j) + " " +
                     std::to_string(1 + j));
    }
    want.push_back("name " + a + " " + std::to_string(c.own * 10) + " 6f776e");
    want.push_back("commander " + a);
    want.push_back("hq " + a + " 3000");
    for (int j = 0; j < 6; ++j) {
      want.push_back("entry " + b + " " + std::to_string(j) + " " + std::to_string(20 + j) + " " +
                     std::to_string(11 + j));
    }
    want.push_back("name " + b + " " + std::to_string(c.opponent * 10) + " 7468656d");
    want.push_back("commander " + b);
    want.push_back("hq " + b + " 3000");
    // The seed is the sum of the two user ids, 1001 + 1002, and the same value must reach the
    // match seed.
    want.push_back("seed 2003");
    want.push_back("mode 1");
    want.push_back("map 46");
    EXPECT_EQ(writer_.calls, want) << int(c.host_flag);
    EXPECT_EQ(GetMatchSeed(), 2003);
  }
}

// The record's bytes: side s at 128 s, unit j at 16 j with the officer at
// +4 and the troops at +6, the user id at 96 and the headquarters at 100.
TEST_F(OnlineBattleSetup, ResultRecordBytes) {
  user_->match_result[369] = 1;  // host: own side 0
  writer_.missing_master = 12;   // the own slot 2 master is missing
  ASSERT_EQ(Fill(), 1);
  uint8_t bytes[battle::kBtlResultBytes];
  battle::WriteBtlResult(result_, bytes);
  auto i16 = [&](int at) {
    int16_t v;
    std::memcpy(&v, bytes + at, 2);
    return v;
  };
  auto i32 = [&](int at) {
    int32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  // Start troops come out as ten times the experience value: own slot 5 has 6 and gets 60,
  // opponent slot 5 has 16 and gets 160. Own slot 2 keeps its officer id 12 although the master is
  // missing, but starts with 0 troops.
  const struct {
    int at, size, value;
  } table[] = {
      {4, 2, 10},           {6, 2, 10},        {16 + 4, 2, 11},       {16 + 6, 2, 20},        {32 + 4, 2, 12},
      {32 + 6, 2, 0},       {80 + 4, 2, 15},   {80 + 6, 2, 60},       {96, 4, 1001},          {100, 4, 3000},
      {128 + 4, 2, 20},     {128 + 6, 2, 110}, {128 + 80 + 4, 2, 25}, {128 + 80 + 6, 2, 160}, {128 + 96, 4, 1002},
      {128 + 100, 4, 3000},
  };
  for (const auto& t : table) {
    EXPECT_EQ(t.size == 2 ? i16(t.at) : i32(t.at), t.value) << t.at;
  }
}

TEST_F(OnlineBattleSetup, OfficerIdsOutsideTheMastersAreEmptyOnBothSides) {
  // 999 is the highest id accepted; -1 and 1000 lie just outside the range on either side. A
  // rejected id is stored as -1 with no troops, and the writer gets no entry for that slot.
  const int16_t ids[] = {-1, 999, 1000};
  for (int j = 0; j < 3; ++j) SetOfficers(j, ids[j], ids[j]);
  user_->match_result[369] = 1;
  ASSERT_EQ(Fill(), 1);
  for (int side = 0; side < 2; ++side) {
    const auto& u = result_.m_sides[side].m_units;
    EXPECT_EQ(u[0].m_card_index, -1);
    EXPECT_EQ(u[0].m_start_troops, 0);
    EXPECT_EQ(u[1].m_card_index, 999);
    EXPECT_GT(u[1].m_start_troops, 0);
    EXPECT_EQ(u[2].m_card_index, -1);
    EXPECT_EQ(u[2].m_start_troops, 0);
    EXPECT_EQ(Only("entry " + std::to_string(side) + " 0").size(), 0u);
    EXPECT_EQ(Only("entry " + std::to_string(side) + " 1 999").size(), 1u);
    EXPECT_EQ(Only("entry " + std::to_string(side) + " 2").size(), 0u);
  }
}

// A 20-byte name whose bytes 18-19 are one double-byte character keeps 18
// bytes; the character is never split.
TEST_F(OnlineBattleSetup, NamesStopBeforeASplitCharacter) {
  uint8_t name[24];
  std::memset(name, 'A', 18);
  name[18] = 0x82;
  name[19] = 0xA0;
  // The letters after the pair show that copying stops at the character that does not fit, instead
  // of skipping it and going on with the next one.
  name[20] = 'Z';
  name[21] = 'Z';
  std::memcpy(g_game_data.m_net_user.data(), name, 22);
  std::memcpy(user_->match_result + 240, name, 22);
  user_->match_result[369] = 1;
  ASSERT_EQ(Fill(), 1);
  std::string hex;
  for (int i = 0; i < 18; ++i) hex += "41";
  EXPECT_EQ(Only("name"), (Calls{"name 0 0 " + hex, "name 1 10 " + hex}));
}

TEST_F(OnlineBattleSetup, SeedIsTheSixteenBitSumClampedForTheProgressWord) {
  // The seed word keeps the low 16 bits of the sum: 0xFFFF + 1 gives 0, and 0x12345 + 0x10 gives
  // 0x2355. The sum 0x8000 is passed to the writer as 32768, but it is negative as a signed 16-bit
  // number, so the match seed becomes 0.
  const struct {
    int32_t own, opponent;
    int seed_word, progress;
  } cases[] = {{0xFFFF, 1, 0, 0}, {0x7FFF, 1, 0x8000, 0}, {0x12345, 0x10, 0x2355, 0x2355}, {300, 700, 1000, 1000}};
  for (const auto& c : cases) {
    writer_.calls.clear();
    SetIds(c.own, c.opponent);
    // A value that no row expects, so the rows expecting 0 fail if the seed is left unwritten.
    SetMatchSeed(1234);
    ASSERT_EQ(Fill(), 1);
    EXPECT_EQ(Only("seed"), (Calls{"seed " + std::to_string(c.seed_word)})) << c.own;
    EXPECT_EQ(GetMatchSeed(), c.progress) << c.own;
  }
}

TEST_F(OnlineBattleSetup, HeadquartersFromTuning461) {
  SetHq(0);
  ASSERT_EQ(Fill(), 1);
  // The host flag is still 0 here, so the own side is 1 and comes first. A tuning value of 0 is
  // passed on as it is, with no default in its place.
  EXPECT_EQ(Only("hq"), (Calls{"hq 1 0", "hq 0 0"}));
  EXPECT_EQ(result_.m_sides[0].m_hq_start, 0);
}

TEST_F(OnlineBattleSetup, MapOffsets) {
  user_->match_result[370] = 2;
  ASSERT_EQ(Fill(), 1);
  EXPECT_EQ(Only("map"), (Calls{"map 47"}));
  writer_.calls.clear();
  // The values 1 and 2 give maps 46 and 47. A 3 is refused before the first writer call, so a
  // failed fill leaves no half-written setup.
  user_->match_result[370] = 3;
  EXPECT_EQ(Fill(), 0);
  EXPECT_TRUE(writer_.calls.empty());
}

TEST_F(OnlineBattleSetup, MissingArgumentsOrRecord) {
  EXPECT_EQ(FillOnlineBattleSetup(nullptr, &writer_, &result_), 0);
  EXPECT_EQ(FillOnlineBattleSetup(&own_side_, nullptr, &result_), 0);
  EXPECT_EQ(FillOnlineBattleSetup(&own_side_, &writer_, nullptr), 0);
  GetOrvexNet().m_user = nullptr;
  EXPECT_EQ(Fill(), 0);
  EXPECT_TRUE(writer_.calls.empty());
  // The fixture starts this at -1, which is neither side, so a failed call that still set the side
  // would show.
  EXPECT_EQ(own_side_, -1);
}

}  // namespace
}  // namespace online
