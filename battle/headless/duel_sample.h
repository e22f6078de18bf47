// The single-combat cards and the duel's tuning values that the sample
// scenario does not hold yet, laid over the loaded game data: the duel
// tests and the battle demo's duel reel play on them.
#pragma once

#include "battle/presentation/duel_rules/duel_rules.h"

namespace battle::headless {

// Cards 0..2 of classes 0..2 in a cycle (+10 against the next class, -10
// against the previous one, 0 against their own); cards 3..7 of classes
// 3..7 with zero matchups.
void LoadDuelCards();
// The duel's tuning values (acceptance, card values, specials, time limit,
// peer time-out).
void SetDuelTuning();
// An online duel at its first show of hands, side 0 local, 100 hit points
// each: five cards a side (0:9 0:7 1:8 2:5 2:3 against 0:6 1:9 1:4 2:7
// 2:4), special 0 for side 0 and special 1 for side 1.
DuelState DuelStateAtShowHands();

}  // namespace battle::headless
