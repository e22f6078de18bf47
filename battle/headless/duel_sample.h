// The single-combat cards and the duel's tuning values that the sample
// scenario does not hold yet, laid over the loaded game data: the duel
// tests and the battle demo's duel reel play on them.
#pragma once

namespace battle::headless {

// Cards 0..2 of classes 0..2 in a cycle (+10 against the next class, -10
// against the previous one, 0 against their own); cards 3..7 of classes
// 3..7 with zero matchups.
void LoadDuelCards();
// The duel's tuning values (acceptance, card values, specials, time limit,
// peer time-out).
void SetDuelTuning();

}  // namespace battle::headless
