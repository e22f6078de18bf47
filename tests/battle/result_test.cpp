// The battle result: the record's bytes as the service receives them, and
// the report of the match's end with its confirmation waits on the
// world's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/headless/runner.h"
#include "battle/headless/scripted_online.h"
#include "battle/result.h"
#include "battle/tallies.h"
#include "battle/world.h"
#include "foundation/byte_order.h"
#include "tests/battle/support/recording_ui.h"

namespace battle {
namespace {

// Loads a signed value, so that a stored -1 can be compared directly.
int32_t Le32(const std::vector<uint8_t>& b, std::size_t at) { return byte_order::LoadLeI32(b.data() + at); }
int16_t Le16(const std::vector<uint8_t>& b, std::size_t at) { return byte_order::LoadLeI16(b.data() + at); }

// The end request, n confirmation polls, then `last` when given.
std::vector<std::string> Polls(int n, const char* last = nullptr) {
  std::vector<std::string> calls = {"end-user"};
  calls.insert(calls.end(), static_cast<std::size_t>(n), "confirm");
  if (last != nullptr) calls.push_back(last);
  return calls;
}

// Sets up a finished match that side 0 has won, with a scripted service and a recording interface
// in place of the real ones. Tests change the world's state, call the report, and then look at the
// service's request and call log. The clock is the world's own, so waits can be measured without
// real time passing.
class BattleResult : public ::testing::Test {
 protected:
  BattleResult() : world_(arena_.allocator(), &tallies_) {
    ResetBattleTallies(&tallies_);
    world_.SetClock(&clock_);
    world_.links().online = &service_;
    world_.links().ui = &ui_;
    BattleState& s = world_.state();
    s.m_battle_mode = 1;
    s.m_map_no = 46;
    // 200.4 seconds in milliseconds; the record holds whole seconds, 200.
    s.m_remaining_ms = 200400;
    s.m_hq_strength[0] = 3100;
    s.m_hq_strength[1] = 0;
    s.m_winner[0] = 1;
    s.m_plans[0].m_plan = 12;
    s.m_plans[0].m_plan_used = 1;
    s.m_plans[1].m_plan = 5;  // held but never used
    // The ids, the card index and the starting troops are put in before the report runs, which has
    // to keep them while it fills in the rest.
    result_.m_sides[0].m_user_id = 1111;
    result_.m_sides[1].m_user_id = 2222;
    result_.m_sides[0].m_units[0].m_card_index = 42;
    result_.m_sides[0].m_units[0].m_start_troops = 3000;
  }
  // The request the service received.
  std::vector<uint8_t> Sent() const { return service_.end_request; }

  // The arena and the tallies are declared before the world because its constructor takes both,
  // and members are built in the order of declaration.
  HeadlessArena arena_;
  BattleTallies tallies_;
  BattleWorld world_;
  headless::StepClock clock_;
  headless::ScriptedBattleOnline service_;
  test::RecordingBattleUi ui_;
  BtlResult result_{};
};

TEST_F(BattleResult, RecordBytesAsSent) {
  // Side 0 held two forts for 10 s, side 1 one fort for 30 s.
  tallies_.fort_points[0][0] = tallies_.fort_points[1][0] = 10000;
  // The first index is the fort and the second the side. Side 0 has 10000 + 10000 of 50000 points,
  // which is 40 percent, and side 1 has 30000, which is 60.
  tallies_.fort_points[2][1] = 30000;
  TallyRecord* unit = GetTallySlot(&tallies_, 0, 0);
  unit->officer = 612;
  unit->damage_dealt = 777;
  unit->units_broken = 2;
  unit->officers_taken = 1;
  unit->tactics_used = 3;
  // This slot has damage but no officer, so unit 1 of side 1 must stay zero in the record.
  TallyRecord* unnamed = GetTallySlot(&tallies_, 1, 1);
  unnamed->damage_dealt = 999;  // no officer: not written
  tallies_.headquarters[1].damage_dealt = 450;
  tallies_.headquarters[1].units_broken = 4;
  ASSERT_EQ(1, ReportBattleResult(world_, &result_));
  const std::vector<uint8_t> b = Sent();
  ASSERT_EQ(kEndMatchRequestBytes, b.size());
  EXPECT_EQ(1111, Le32(b, 0)) << "winner's user id first";
  EXPECT_EQ(0, Le32(b, 4));
  // The winner's id and a zero word take the first eight bytes; all offsets below count from here.
  const std::size_t r = 8;  // the record follows
  EXPECT_EQ(777, Le32(b, r + 0));
  EXPECT_EQ(42, Le16(b, r + 4)) << "the match flow's values are kept";
  EXPECT_EQ(3000, Le16(b, r + 6));
  EXPECT_EQ(2, b[r + 8]);
  EXPECT_EQ(1, b[r + 9]);
  EXPECT_EQ(3, b[r + 10]);
  // 128 skips side 0 and 16 skips unit 0 of side 1.
  EXPECT_EQ(0, Le32(b, r + 128 + 16 + 0)) << "a slot without an officer";
  EXPECT_EQ(1111, Le32(b, r + 96));
  EXPECT_EQ(3100, Le32(b, r + 104));
  EXPECT_EQ(0, Le32(b, r + 128 + 104));
  EXPECT_EQ(450, Le32(b, r + 128 + 108));
  EXPECT_EQ(4, b[r + 128 + 114]);
  EXPECT_EQ(12, Le16(b, r + 112));
  // Side 1 held plan 5, but the record gives only a plan that was used.
  EXPECT_EQ(-1, Le16(b, r + 128 + 112)) << "a plan never used";
  EXPECT_EQ(40, b[r + 116]);
  EXPECT_EQ(60, b[r + 128 + 116]);
  // The winner stands in the record too, with the same id as at the start of the request.
  EXPECT_EQ(1111, Le32(b, r + 256));
  EXPECT_EQ(46, b[r + 281]);
  EXPECT_EQ(200, Le16(b, r + 282)) << "200.4 s left";
  for (std::size_t i = r + 260; i < r + 281; ++i) EXPECT_EQ(0, b[i]) << i;
  for (std::size_t i = r + 284; i < r + 288; ++i) EXPECT_EQ(0, b[i]) << i;
}

TEST_F(BattleResult, DrawAndNoWinnerGiveZero) {
  // Both flags set is a draw and both clear means nobody won; neither may name a user.
  for (const auto& winners : {std::pair{1, 1}, std::pair{0, 0}}) {
    world_.state().m_winner[0] = winners.first;
    world_.state().m_winner[1] = winners.second;
    FillResultRecord(world_, &result_);
    EXPECT_EQ(0, result_.m_winner_user_id);
  }
  world_.state().m_winner[0] = 0;
  world_.state().m_winner[1] = 1;
  FillResultRecord(world_, &result_);
  EXPECT_EQ(2222, result_.m_winner_user_id);
}

// How the service answers, and what the report gives.
TEST_F(BattleResult, ConfirmationOnTheWorldsClock) {
  struct Row {
    const char* name;
    int confirm_after;  // -1 never
    bool end_ok, confirm_ok;
    int expect;
    std::vector<std::string> calls;
    uint32_t min_ms, max_ms;  // the world's time the report took
  };
  // A refused confirmation ends the report at the first poll, after 3000 ms, although the service
  // would have confirmed only after three. Silence is the one case that sends a further report to
  // the service.
  const std::vector<Row> rows = {
      {"confirmed at once", 0, true, true, 1, {"end-user"}, 0, 0},
      {"after 3 polls", 3, true, true, 1, {"end-user", "confirm", "confirm", "confirm"}, 9000, 9100},
      {"end refused", 0, false, true, 0, {"end-user"}, 0, 0},
      {"confirmation refused", 3, true, false, 0, {"end-user", "confirm"}, 3000, 3100},
      {"60 s silent", -1, true, true, 0, Polls(20, "report 2"), 60000, 60100},
  };
  for (const Row& row : rows) {
    // A new service for each row, so its call log holds this row's calls alone.
    headless::ScriptedBattleOnline service;
    service.confirm_after_polls = row.confirm_after;
    service.end_user_ok = row.end_ok;
    service.confirm_ok = row.confirm_ok;
    world_.links().online = &service;
    // Cleared so that the first event checked below belongs to this row.
    ui_.events.clear();
    const uint32_t start = clock_.NowMs();
    EXPECT_EQ(row.expect, ReportBattleResult(world_, &result_)) << row.name;
    EXPECT_EQ(row.calls, service.calls) << row.name;
    // Measured as a difference, because the clock keeps running from one row to the next.
    const uint32_t took = clock_.NowMs() - start;
    EXPECT_GE(took, row.min_ms) << row.name;
    EXPECT_LE(took, row.max_ms) << row.name;
    // The waiting message is expected only when the report had to wait at all.
    if (row.min_ms > 0) {
      EXPECT_EQ("msg 6127 0", ui_.events.at(0)) << row.name;
    }
    if (std::string(row.name) == "60 s silent") {
      EXPECT_EQ("msg 6120 1", ui_.events.back());
    }
  }
}

TEST_F(BattleResult, ComputerMatchAndModes) {
  world_.state().m_battle_mode = 3;
  service_.has_cpu_match = true;
  EXPECT_EQ(1, ReportBattleResult(world_, &result_));
  // The second report on the same service is refused, yet its call is logged like the first, which
  // is why two entries are expected.
  service_.end_cpu_ok = false;
  EXPECT_EQ(0, ReportBattleResult(world_, &result_));
  EXPECT_EQ((std::vector<std::string>{"end-cpu", "end-cpu"}), service_.calls);
  // Without a computer-match id the user match is ended.
  service_.has_cpu_match = false;
  service_.calls.clear();
  EXPECT_EQ(1, ReportBattleResult(world_, &result_));
  EXPECT_EQ((std::vector<std::string>{"end-user"}), service_.calls);
  // A failed battle writes and reports nothing.
  service_.calls.clear();
  // A blank record shows whether anything was written: the world's headquarters strength is 3100,
  // so a filled record would not have 0 there.
  BtlResult untouched{};
  world_.state().m_battle_mode = 1;
  EXPECT_EQ(1, FillBattleResult(world_, &untouched, 1));
  EXPECT_TRUE(service_.calls.empty());
  EXPECT_EQ(0, untouched.m_sides[0].m_hq_end);
  // Mode 0 settles instead of reporting, and the report itself refuses it.
  world_.state().m_battle_mode = 0;
  // Returns 1 without any call to the service, while the report called directly in this mode gives
  // 0.
  EXPECT_EQ(1, FillBattleResult(world_, &result_, 0));
  EXPECT_EQ(0, ReportBattleResult(world_, &result_));
  EXPECT_EQ(0, ReportBattleResult(world_, nullptr));
  EXPECT_TRUE(service_.calls.empty());
}

}  // namespace
}  // namespace battle
