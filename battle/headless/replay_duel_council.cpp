/*
 * Stands in for live duels during a re-run by answering from recorded commands. CheckDuelChallenge
 * compares the pair with the result at next_ without moving on; RunDuel hands that result out and
 * advances, so results are used strictly in order. Strike rolls, when recorded challenges were
 * given, are matched separately by turn and slots.
 */
#include "battle/headless/replay_duel_council.h"

#include "battle/presentation/duel_rules/duel_rules.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"

namespace battle::headless {

namespace {

// The result is of the duel of a and b (or of a duel that gave none).
bool Names(const BtlCommand& c, const CUnitFormation* a, const CUnitFormation* b) {
  const int32_t w = c.m_param[0], l = c.m_param[1];
  if (w < 0 && l < 0) return true;
  // Either order fits, since the challenger may have won or lost.
  return (w == a->m_slot && l == b->m_slot) || (w == b->m_slot && l == a->m_slot);
}

}  // namespace

int ReplayDuelCouncil::TakeRecordedChallenge(const CUnitFormation* a, const CUnitFormation* b) {
  if (a == nullptr || b == nullptr) return 0;
  const int32_t turn = CurrentWorld()->state().m_turn;
  for (std::size_t i = 0; i < challenges_.size(); ++i) {
    const BtlCommand& c = challenges_[i];
    // The paused bit is masked off, so a challenge issued during a pause still matches its turn.
    // Striker and target must match in this order.
    if (challenge_used_[i] || (c.m_tick & ~kCommandPausedBit) != turn || c.m_param[0] != a->m_slot ||
        c.m_param[1] != b->m_slot)
      continue;
    // Marked as used, so a second roll by the same pair in this turn needs a record of its own.
    challenge_used_[i] = true;
    return 1;
  }
  return 0;
}

int ReplayDuelCouncil::CheckDuelChallenge(CUnitFormation* a, CUnitFormation* b, int roll) {
  if (roll != 0 && rolls_from_file_) {
    const int recorded = TakeRecordedChallenge(a, b);
    // The file's answer decides; the rules are asked on every such roll, also when nothing was
    // recorded, and a difference is only counted.
    if (CheckDuelChallengeOf(a, b, roll) != recorded) ++roll_mismatches_;
    if (recorded != 0 && before_reissue) before_reissue();
    return recorded;
  }
  if (roll != 0) return rolls_by_rules_ ? CheckDuelChallengeOf(a, b, roll) : 0;
  if (a == nullptr || b == nullptr || next_ >= results_.size()) return 0;
  if (rolls_by_rules_ && CheckDuelChallengeOf(a, b, 0) == 0) return 0;
  return Names(results_[next_], a, b) ? 1 : 0;
}

DuelOutcome ReplayDuelCouncil::RunDuel(CUnitFormation*, CUnitFormation*, DuelResult* result) {
  // With no results left, result stays untouched.
  if (next_ >= results_.size()) return DuelOutcome::Finished;
  const BtlCommand& c = results_[next_++];
  if (result != nullptr) *result = DuelResult{c.m_param[0], c.m_param[1], c.m_param[2]};
  return DuelOutcome::Finished;
}

}  // namespace battle::headless
