#include "battle/headless/replay_duel_council.h"

#include "battle/presentation/duel_rules/duel_rules.h"
#include "battle/units/unit_formation.h"

namespace battle::headless {

namespace {

// The result is of the duel of a and b (or of a duel that gave none).
bool Names(const BtlCommand& c, const CUnitFormation* a, const CUnitFormation* b) {
  const int32_t w = c.m_param[0], l = c.m_param[1];
  if (w < 0 && l < 0) return true;
  return (w == a->m_slot && l == b->m_slot) || (w == b->m_slot && l == a->m_slot);
}

}  // namespace

int ReplayDuelCouncil::CheckDuelChallenge(CUnitFormation* a, CUnitFormation* b, int roll) {
  if (roll != 0) return rolls_by_rules_ ? CheckDuelChallengeOf(a, b, roll) : 0;
  if (a == nullptr || b == nullptr || next_ >= results_.size()) return 0;
  if (rolls_by_rules_ && CheckDuelChallengeOf(a, b, 0) == 0) return 0;
  return Names(results_[next_], a, b) ? 1 : 0;
}

DuelOutcome ReplayDuelCouncil::RunDuel(CUnitFormation*, CUnitFormation*, DuelResult* result) {
  if (next_ >= results_.size()) return DuelOutcome::Finished;
  const BtlCommand& c = results_[next_++];
  if (result != nullptr) *result = DuelResult{c.m_param[0], c.m_param[1], c.m_param[2]};
  return DuelOutcome::Finished;
}

}  // namespace battle::headless
