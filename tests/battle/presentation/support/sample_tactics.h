// A tactic of the sample's table for the tests of the tactics' pop-ups.
#pragma once

#include "battle/units/tactic_fields.h"
#include "data/gamedata/game_data.h"

namespace battle::test {

// The first tactic of ids 0..66 whose bonus values differ from their
// neutral values (10 for F, R and W, 0 for the others) in at least two
// places: its stat icons come more than one; null when none does.
inline const CTactics* TacticChangingStats() {
  for (int id = 0; id <= 66; ++id) {
    const CTactics* t = GetTactics(id);
    if (t == nullptr) continue;
    int changed = 0;
    for (int k = 0; k < 11; ++k) changed += TacticBonus(t, k) != (k == 6 || k == 8 || k == 9 ? 10 : 0) ? 1 : 0;
    if (changed >= 2) return t;
  }
  return nullptr;
}

}  // namespace battle::test
