/*
 * Answers duel challenges through the shared duel rules and plays each accepted pair to its end
 * inside one call, seating the two formations by side before the rules see them.
 */
#include "battle/headless/headless_duels.h"

#include "battle/presentation/duel_rules/duel_rules.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"

namespace battle::headless {

int HeadlessDuels::CheckDuelChallenge(CUnitFormation* a, CUnitFormation* b, int roll) {
  return CheckDuelChallengeOf(a, b, roll);
}

DuelOutcome HeadlessDuels::RunDuel(CUnitFormation* a, CUnitFormation* b, DuelResult* result) {
  // Without both formations no duel is counted and result is left as the caller had it.
  if (a == nullptr || b == nullptr) return DuelOutcome::Finished;
  const BattleState& st = CurrentWorld()->state();
  const int local = GetPlayerSide(st) == 1 ? 1 : 0;
  CUnitFormation* by_side[2] = {a, b};
  // Only a's side is looked at: with a on side 1 and b on side 0, by_side becomes {b, a}, so
  // indexing it with local gives this machine's formation.
  if (a->GetSide() != 0) std::swap(by_side[0], by_side[1]);
  CUnitFormation* mine = by_side[local];
  CUnitFormation* theirs = by_side[1 - local];
  ++duels_run_;
  DuelRules rules(nullptr);
  rules.BeginDuel(local, mine->m_officer, theirs->m_officer, nullptr, IsOnlineBattle(st) ? 1 : 0, 1,
                  st.m_skip != 0 ? 1 : 0, mine, theirs);
  const DuelOutcome outcome = rules.RunDuel();
  rules.CloseIfShown();
  rules.GetResult(result);
  return outcome;
}

}  // namespace battle::headless
