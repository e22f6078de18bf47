// The battle the after-battle tests and its golden frame show: the figures
// of a won battle, a named secret plan 7, and the four player panels of the
// user record (the end-match result's two sides and the history detail's
// two, each named so a panel says whose it is).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "data/gamedata/game_data.h"
#include "foundation/byte_order.h"
#include "online/client/online_user_record.h"
#include "online/scenes/scene_records.h"
#include "tests/support/player_record.h"

namespace orvex::test {

inline online::AfterBattleSummary FoughtSummary() {
  online::AfterBattleSummary s{};
  s.own_won = 1;
  s.own_start_troops = 12000;
  s.own_troops_left = 7450;
  s.other_start_troops = 11800;
  s.other_troops_left = 0;
  s.own_reserves_left = 900;
  s.other_reserves_left = 0;
  s.own_units = 6;
  s.own_officers_left = 4;
  s.other_units = 6;
  s.other_officers_left = 0;
  s.own_plan_used = 7;
  s.other_plan_used = -1;
  s.battle_length = 95;
  return s;
}

// Twenty secret plans, plan 7 named "Plan7".
inline void NameSamplePlan() {
  g_game_data.m_hisaku.set_count(20);
  std::memcpy(GetHisaku(7)->record() + 4, "Plan7", 6);
}

// The end-match result's sides and the history detail's sides (at byte 128
// of each 288-byte side); the history's first side is `history_first_user`.
inline void WriteAfterBattleRecords(online::OnlineUserRecord& record, int32_t history_first_user) {
  const auto put = [](uint8_t* at, const std::string& name) {
    PlayerRecordFields f;
    f.name = name;
    f.rank_points = 3200;
    f.battles = 40;
    f.wins = 25;
    f.losses = 15;
    const auto bytes = WritePlayerRecord(f);
    std::memcpy(at, bytes.data(), 160);
  };
  put(record.battle_result, "Fought0");
  put(record.battle_result + 160, "Fought1");
  put(record.battle_detail + 128, "History0");
  put(record.battle_detail + 288 + 128, "History1");
  byte_order::StoreLe32(record.battle_detail + 96, static_cast<uint32_t>(history_first_user));
}

}  // namespace orvex::test
