// The duel slot of a replay's re-run. The recorded duel results (command
// type 12) are not appended as commands: each machine issues its own result
// when a challenge's duel has been played, so the re-run plays every duel
// by handing out the recorded results in ring order.
//
// With the duel rules, a striking unit's roll is answered from the file: 1
// when it holds a challenge of that striker and target stamped with the
// current turn (each recorded challenge answers once). The striking unit
// then issues that challenge again at the point of the battle where it was
// issued, with the duel lock, so the re-run's rings hold it where the
// battle's did; appended at the start of its frame, an immediate challenge
// would run a turn early. The rules' own acceptance is drawn beside it and
// must agree (roll_mismatches()).
#pragma once

#include <cstddef>
#include <functional>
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
  // The same with the recorded challenges (command type 11) that answer the
  // strikes' rolls.
  ReplayDuelCouncil(std::vector<BtlCommand> results, std::vector<BtlCommand> challenges)
      : results_(std::move(results)),
        rolls_by_rules_(true),
        challenges_(std::move(challenges)),
        challenge_used_(challenges_.size(), false),
        rolls_from_file_(true) {}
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
  // Called when a strike's roll is answered from the file, before the
  // striking unit issues the challenge again.
  std::function<void()> before_reissue;
  // Rolls where the rules' acceptance differed from the file's answer.
  int roll_mismatches() const { return roll_mismatches_; }

 private:
  std::vector<BtlCommand> results_;
  std::size_t next_ = 0;
  bool rolls_by_rules_ = false;
  std::vector<BtlCommand> challenges_;
  std::vector<bool> challenge_used_;
  bool rolls_from_file_ = false;
  int roll_mismatches_ = 0;
  // 1 when an unused recorded challenge of striker a and target b carries
  // the current turn (it is then used).
  int TakeRecordedChallenge(const CUnitFormation* a, const CUnitFormation* b);
};

}  // namespace battle::headless
