/*
 * Decides whether a unit may be sent to a position or against a target, and resets its order state
 * before a new order. The checks refuse units that cannot act and destinations whose route step
 * count is 255, then apply their own rules. CanUnitMoveTo is more than a test: it can move a
 * unit's troops into headquarters strength.
 */
#include "battle/units/order_checks.h"

#include "battle/field/terrain_grid.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"

namespace battle {

namespace {

// Route nodes from the one the anchor heads for to the end of the route.
int32_t NodesLeft(const CUnitFormation* unit) {
  int32_t n = 0;
  // Counting stops at 2 because the caller only separates "at most one" from "more"; a route with
  // five nodes left also gives 2.
  for (const BtlPathNode* node = unit->m_route.m_current; node != nullptr && n < 2; node = node->m_next) ++n;
  return n;
}

// The unit's route is about to end: no waypoints ahead and at most one
// route node left.
bool RouteNearlyDone(const CUnitFormation* unit) { return unit->m_waypoints.m_count == 0 && NodesLeft(unit) <= 1; }

// Null is refused here, so the checks can pass a unit pointer on untested.
bool UnitCanAct(const CUnitFormation* unit) {
  return unit != nullptr && unit->in_use() && (unit->m_flags & (kUnitBroken | kUnitOut)) == 0;
}

void PrepareOrder(CUnitFormation* unit, int ai) {
  unit->m_waypoints.Clear();
  ClearUnitWaypointMarkers(unit);
  unit->m_flags &= ~kUnitChasing;
  unit->m_met_mask = 0;
  unit->m_gate_target = nullptr;
  // Only a zero cooldown is set; one at 1200 stays at 1200, so repeated orders do not restart it.
  if (unit->m_attack_cooldown == 0) unit->m_attack_cooldown = 5000;
  unit->m_orders.Clear();
  unit->m_orders.Run(unit);
  if (ai == 0) unit->m_ui_flags |= 0x20u;
}

}  // namespace

void ClearUnitWaypointMarkers(CUnitFormation* unit) {
  unit->m_local_waypoints.Clear();
  unit->m_flags &= ~0x20000000u;
}

int CanUnitMoveTo(FieldPos position, CUnitFormation* unit) {
  if (!UnitCanAct(unit)) return 0;
  if (GetRouteSteps(unit->LeaderPos(), position) == 255) return 0;
  const BtlTerrainCell* cell = CurrentWorld()->grid().GetCellAtPos(position);
  const uint32_t own_camp = unit->GetSide() == 0 ? CELLF_HQ0 : CELLF_HQ1;
  // Tested before the anchor comparison, so an own camp cell is accepted even where the unit is
  // already anchored.
  if (cell != nullptr && (cell->m_flags & own_camp) != 0) {
    if (!IsUnitWithdrawn(unit)) return 1;
    // Credit the troops before zeroing them; a repeated call then has 0 left to add.
    AddHeadquartersStrength(&CurrentWorld()->state(), unit->GetSide(), unit->m_troops);
    unit->m_troops = 0;
    return 0;
  }
  if (RouteNearlyDone(unit) && (unit->m_flags & kUnitReturning) != 0 && unit->m_return_point == position) return 0;
  return position == unit->m_anchor ? 0 : 1;
}

// Variant without side effects: for an own camp cell it returns 1 even if the unit is withdrawn,
// where CanUnitMoveTo returns 0.
int CanUnitMoveToQuery(FieldPos position, const CUnitFormation* unit) {
  const CUnitFormation* u = unit;
  if (!UnitCanAct(u)) return 0;
  if (GetRouteSteps(u->LeaderPos(), position) == 255) return 0;
  const BtlTerrainCell* cell = CurrentWorld()->grid().GetCellAtPos(position);
  const uint32_t own_camp = u->GetSide() == 0 ? CELLF_HQ0 : CELLF_HQ1;
  if (cell != nullptr && (cell->m_flags & own_camp) != 0) return 1;
  if (RouteNearlyDone(u) && (u->m_flags & kUnitReturning) != 0 && u->m_return_point == position) return 0;
  return position == u->m_anchor ? 0 : 1;
}

int CanUnitAttack(CUnitFormation* unit, IBtlFocusableObj* target) {
  if (target == nullptr || !UnitCanAct(unit)) return 0;
  const FieldPos at = target->GetPosition(nullptr);
  if (GetRouteSteps(unit->LeaderPos(), at) == 255) return 0;
  // The same target is refused only near the route's end; with waypoints or two nodes left it can
  // be ordered again.
  if (unit->m_target == target && RouteNearlyDone(unit)) return 0;
  if (target->GetSide() == unit->GetSide()) return 0;
  // Must precede the cast below, which is valid only for units.
  if (target->GetKind() != kKindUnit) return 1;
  // A unit can be attacked until it has left the battle or withdraws.
  const auto* other = static_cast<const CUnitFormation*>(target);
  return (other->m_flags & (kUnitOut | kUnitLeftBattle)) == 0 && !IsUnitWithdrawing(other) ? 1 : 0;
}

// Bit n of the mask selects slot n, so mask 5 tries slots 0 and 2, stopping at the first that can
// attack.
int CanAnyUnitAttack(uint32_t mask, IBtlFocusableObj* target) {
  const CUnitManager& units = CurrentWorld()->units();
  for (int slot = 0; slot < kUnitSlots; ++slot)
    if ((mask >> slot & 1u) != 0 && CanUnitAttack(units.GetUnit(slot), target) != 0) return 1;
  return 0;
}

// Leaves kUnitReturning as it is, unlike PrepareAttackOrder.
void PrepareMoveOrder(CUnitFormation* unit, int ai) {
  unit->m_target = nullptr;
  unit->m_goal_object = nullptr;
  PrepareOrder(unit, ai);
}

// Keeps m_target and m_goal_object, which PrepareMoveOrder clears.
void PrepareAttackOrder(CUnitFormation* unit, int ai) {
  unit->m_flags &= ~kUnitReturning;
  PrepareOrder(unit, ai);
}

}  // namespace battle
