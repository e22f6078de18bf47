// The delegation table the battle AI reads: 20 commander groups (side x 10
// + page) x 4 duties (0 movement and attack, 1 tactics, 2 secret plan,
// 3 duels), 1 manual and 0 automatic. It is the battle state's
// m_delegation, which battle open fills from the player's saved toggles.
//
// It is per-machine state: the AI reads it only for the sides this machine
// plays, and no machine runs a remote side's AI.
#pragma once

#include <cstdint>

#include "battle/state.h"

namespace battle {

class DelegationTable {
 public:
  explicit DelegationTable(const BattleState& state) : rows_(state.m_delegation) {}
  // The entry, 0 for a group or row outside the table.
  int32_t Get(int32_t group, int32_t row) const {
    if (group < 0 || group >= kCommanderCodes || row < 0 || row >= 4) return 0;
    return rows_[group][row];
  }

 private:
  const int32_t (*rows_)[4];
};

}  // namespace battle
