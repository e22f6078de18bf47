// The duel slot of a replay's re-run. The recorded duel results (command
// type 12) are not appended as commands: each machine issues its own result
// when a challenge's duel has been played, so the re-run plays every duel
// by handing out the recorded results in ring order.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "battle/commands.h"
#include "battle/duel_slot.h"

namespace battle::headless {

class ReplayDuelCouncil final : public DuelCouncil {
 public:
  // `rolls_by_rules`: the battle played the duel rules, whose acceptance
  // roll the re-run draws again (state and chance being the battle's).
  explicit ReplayDuelCouncil(std::vector<BtlCommand> results, bool rolls_by_rules = false)
      : results_(std::move(results)), rolls_by_rules_(rolls_by_rules) {}
  // A challenge's command runs its duel when the next recorded result is of
  // the same two units (or names none: a duel that gave no result). A
  // striking unit's roll is the duel rules' acceptance when the battle
  // played them (its challenge issued again, not appended); otherwise
  // striking units propose no challenge and the recorded challenges are
  // appended as they were issued.
  int CheckDuelChallenge(CUnitFormation* a, CUnitFormation* b, int roll) override;
  // The next recorded result (finished), or none left: a duel that gave no
  // result.
  DuelOutcome RunDuel(CUnitFormation* a, CUnitFormation* b, DuelResult* result) override;
  std::size_t remaining() const { return results_.size() - next_; }

 private:
  std::vector<BtlCommand> results_;
  std::size_t next_ = 0;
  bool rolls_by_rules_ = false;
};

}  // namespace battle::headless
