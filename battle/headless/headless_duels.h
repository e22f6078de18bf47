// The duel slot of headless worlds: the duel rules with no window, every
// duel automatic. Both machines of a pair compute the same duel,
// exchanging only each bout's play.
#pragma once

#include "battle/duel_slot.h"

namespace battle::headless {

class HeadlessDuels final : public DuelCouncil {
 public:
  int CheckDuelChallenge(CUnitFormation* a, CUnitFormation* b, int roll) override;
  // a and b by side; the world's player side is the local one.
  DuelOutcome RunDuel(CUnitFormation* a, CUnitFormation* b, DuelResult* result) override;
  int duels_run() const { return duels_run_; }

 private:
  int duels_run_ = 0;
};

}  // namespace battle::headless
