// The duel slot of a replay's re-run: the recorded duel results (command
// type 12) are not injected as commands; the slot hands them out in order
// when a challenge executes.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "battle/commands.h"
#include "battle/duel_slot.h"

namespace battle::headless {

class ReplayDuelCouncil final : public DuelCouncil {
 public:
  explicit ReplayDuelCouncil(std::vector<BtlCommand> results) : results_(std::move(results)) {}
  // The duel screen and its exchange are not yet present in the battle (no
  // challenge is taken up by the program either), so the re-run declines
  // as the program does; the recorded results wait for it.
  int CheckDuelChallenge(CUnitFormation*, CUnitFormation*) override { return 0; }
  // The next recorded result, or null when none is left.
  const BtlCommand* NextResult() { return next_ < results_.size() ? &results_[next_++] : nullptr; }
  std::size_t remaining() const { return results_.size() - next_; }

 private:
  std::vector<BtlCommand> results_;
  std::size_t next_ = 0;
};

}  // namespace battle::headless
