/*
 * Fills a default duel state from constant hands, with no shuffle or input.
 */
#include "battle/headless/duel_sample.h"

namespace battle::headless {

DuelState DuelStateAtShowHands() {
  DuelState s;
  s.m_online = 1;
  s.m_local_side = 0;
  s.m_other_side = 1;
  s.m_hp[0] = s.m_hp[1] = kDuelStartHitPoints;
  constexpr DuelCard kLocal[] = {{0, 9}, {0, 7}, {1, 8}, {2, 5}, {2, 3}};
  constexpr DuelCard kOther[] = {{0, 6}, {1, 9}, {1, 4}, {2, 7}, {2, 4}};
  s.m_hand_count[0] = s.m_hand_count[1] = kDuelHandMax;
  // Both arrays hold five cards, so a kDuelHandMax above 5 would read past their ends.
  for (int i = 0; i < kDuelHandMax; ++i) {
    s.m_hand[0][i] = kLocal[i];
    s.m_hand[1][i] = kOther[i];
  }
  // Indexed by side, then by special.
  s.m_special[0][0] = s.m_special[1][1] = 1;
  return s;
}

}  // namespace battle::headless
