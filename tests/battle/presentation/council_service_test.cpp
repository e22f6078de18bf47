// The war council's calls to the game service through the battle's online
// slot: the confirmation's 8 bytes, the empty slot's refusals and the
// scripted service's answers the council tests run against.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "battle/headless/scripted_online.h"
#include "battle/online_slot.h"

namespace battle::test {
namespace {

TEST(BattlePresentationCouncilService, ConfirmationIsEightBytesWithZeroPadding) {
  // Only the id and the plan are set here, so the last two zero bytes must come from the struct's
  // own initialisation. 1002 is 0x3EA, stored low byte first as EA 03 00 00, and -2 as a 16-bit
  // value is FE FF.
  CouncilConfirmation c;
  c.opponent_user_id = 1002;
  c.plan = -2;
  uint8_t bytes[8];
  std::memcpy(bytes, &c, sizeof bytes);
  const std::vector<uint8_t> want = {0xEA, 0x03, 0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00};
  EXPECT_EQ(want, std::vector<uint8_t>(bytes, bytes + 8));
}

TEST(BattlePresentationCouncilService, EmptySlotRefusesAndScriptAnswers) {
  NullBattleOnline none;
  EXPECT_FALSE(none.RunStartUserMatch(CouncilConfirmation{}));
  EXPECT_FALSE(none.RunStartUserMatchConfirm());
  EXPECT_FALSE(none.HasMatchKey());
  // An id of 0 stands for no opponent; the council tests expect a report and no confirmation for
  // it.
  EXPECT_EQ(0, none.GetOpponentUserId());

  struct Row {
    const char* name;
    bool start_ok;
    // 0 brings the key with an accepted confirmation, 2 with the second successful poll, and -1
    // never.
    int key_after_polls;
    bool poll_ok;
    // The key after the confirmation, then after each of three polls.
    std::vector<bool> keys;
    std::vector<bool> polls;
  };
  const std::vector<Row> rows = {
      {"key with the confirmation", true, 0, true, {true, true, true, true}, {true, true, true}},
      {"key at the second poll", true, 2, true, {false, false, true, true}, {true, true, true}},
      {"never a key", true, -1, true, {false, false, false, false}, {true, true, true}},
      {"polls fail", true, 1, false, {false, false, false, false}, {false, false, false}},
      {"the confirmation fails", false, 0, true, {false, false, false, false}, {true, true, true}},
  };
  for (const Row& r : rows) {
    // A new service for each row, so that the call log, the kept request and the count of polls
    // start afresh.
    headless::ScriptedBattleOnline online;
    online.start_match_ok = r.start_ok;
    online.match_key_after_polls = r.key_after_polls;
    online.match_confirm_ok = r.poll_ok;
    online.opponent_user_id = 77;
    EXPECT_EQ(77, online.GetOpponentUserId()) << r.name;
    CouncilConfirmation c;
    c.opponent_user_id = 77;
    c.plan = 17;
    EXPECT_EQ(r.start_ok, online.RunStartUserMatch(c)) << r.name;
    EXPECT_EQ(r.keys[0], online.HasMatchKey()) << r.name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r.polls[static_cast<size_t>(i)], online.RunStartUserMatchConfirm()) << r.name << " poll " << i;
      // keys has one entry more than polls: entry 0 is the state before any poll, so poll i is
      // checked against entry i + 1.
      EXPECT_EQ(r.keys[static_cast<size_t>(i) + 1], online.HasMatchKey()) << r.name << " poll " << i;
    }
    // Refused calls are logged too, so the list is the same for every row; reading the key or the
    // opponent's id adds no entry.
    EXPECT_EQ(
        (std::vector<std::string>{"start-match", "start-match-confirm", "start-match-confirm", "start-match-confirm"}),
        online.calls)
        << r.name;
    // The request is kept even in the row where the confirmation fails.
    EXPECT_EQ((std::vector<uint8_t>{77, 0, 0, 0, 17, 0, 0, 0}), online.start_request) << r.name;
  }
}

}  // namespace
}  // namespace battle::test
