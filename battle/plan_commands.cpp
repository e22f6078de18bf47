/*
 * Checks whether a tactic or secret plan may be triggered and hands it to IssueBattleCommand with
 * the paused state as last argument. The unit and the plan slot are only read here; the command
 * carries the request.
 */
#include "battle/plan_commands.h"

#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"

namespace battle {

BtlCommand* IssueTacticCommand(CUnitFormation* unit) {
  if (unit == nullptr) return nullptr;
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  const int32_t slot = unit->m_slot;
  BtlCommand* c = IssueBattleCommand(kBtlCmdTactic, &slot, 1, unit->GetSide(), s.m_paused != 0 ? 1 : 0);
  s.m_state_flags = (s.m_state_flags & ~kStateFlagTacticReady) | kStateFlagTacticIssued;
  if (IsAdvicePending(s, 6)) world->advice_if_on()->ShowAdviceOnce(6);
  return c;
}

BtlCommand* IssueSecretPlanCommand() {
  BattleWorld* world = CurrentWorld();
  const BattleState& s = world->state();
  const int side = GetPlayerSide(s);
  // The side must be 0 or 1 before 1 - side can index the opponent's plan.
  if (side < 0 || side > 1) return nullptr;
  const SecretPlanSlot& own = s.m_plans[side];
  if (own.m_plan_used != 0 || own.m_plan == -1) return nullptr;
  if (s.m_plans[1 - side].m_plan_active == kPlanBlocksOpponent) return nullptr;
  const int32_t params[2] = {side, own.m_plan};
  return IssueBattleCommand(kBtlCmdSecretPlan, params, 2, side, s.m_paused != 0 ? 1 : 0);
}

}  // namespace battle
