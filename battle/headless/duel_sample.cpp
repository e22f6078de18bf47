#include "battle/headless/duel_sample.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "foundation/byte_order.h"

namespace battle::headless {

namespace {

constexpr int kCards = 8;
constexpr int kCardBytes = 68;
constexpr int kMatchupAt = 16;
constexpr int32_t kMatchup = 10;

}  // namespace

void LoadDuelCards() {
  auto& table = g_game_data.m_single_combat_card;
  for (int i = 0; i < kCards; ++i) {
    uint8_t* r = table.Record(i);
    std::fill(r, r + kCardBytes, uint8_t{0});
    byte_order::StoreLe32(r, static_cast<uint32_t>(i));
    if (i < 3) {
      byte_order::StoreLe32(r + kMatchupAt + 4 * ((i + 1) % 3), static_cast<uint32_t>(kMatchup));
      byte_order::StoreLe32(r + kMatchupAt + 4 * ((i + 2) % 3), static_cast<uint32_t>(-kMatchup));
    }
  }
  g_game_data.LinkAll();
}

void SetDuelTuning() {
  constexpr std::pair<int, int32_t> kValues[] = {{229, 10},  {230, 10},    {233, 20}, {234, 99}, {235, 10},
                                                 {236, 100}, {237, 10},    {238, 20}, {239, 5},  {241, 2},
                                                 {242, 99},  {247, 15000}, {385, 10}};
  for (const auto& [n, v] : kValues) gamedata::adjust_param::Value::Set(g_adjust_param.Record(n), v);
}

DuelState DuelStateAtShowHands() {
  DuelState s;
  s.m_online = 1;
  s.m_local_side = 0;
  s.m_other_side = 1;
  s.m_hp[0] = s.m_hp[1] = kDuelStartHitPoints;
  constexpr DuelCard kLocal[] = {{0, 9}, {0, 7}, {1, 8}, {2, 5}, {2, 3}};
  constexpr DuelCard kOther[] = {{0, 6}, {1, 9}, {1, 4}, {2, 7}, {2, 4}};
  s.m_hand_count[0] = s.m_hand_count[1] = kDuelHandMax;
  for (int i = 0; i < kDuelHandMax; ++i) {
    s.m_hand[0][i] = kLocal[i];
    s.m_hand[1][i] = kOther[i];
  }
  s.m_special[0][0] = s.m_special[1][1] = 1;
  return s;
}

}  // namespace battle::headless
