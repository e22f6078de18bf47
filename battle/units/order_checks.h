// The tests and unit resets the move and attack command handlers run for
// every unit they order; the battle AI asks the same tests before it
// issues a command.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"

namespace battle {

class CUnitFormation;
class IBtlFocusableObj;

// 1 when the unit may be sent to the position. A withdrawn unit sent into
// its own camp hands its troops to the headquarters instead (answer 0).
int CanUnitMoveTo(FieldPos position, CUnitFormation* unit);
// The same tests as a pure question (the battle AI's): a withdrawn unit
// sent into its own camp is accepted, and the command's handler hands its
// troops over on every machine alike.
int CanUnitMoveToQuery(FieldPos position, const CUnitFormation* unit);
// 1 when the unit may be sent against the target.
int CanUnitAttack(CUnitFormation* unit, IBtlFocusableObj* target);
// 1 when CanUnitAttack holds for any unit of the slot mask.
int CanAnyUnitAttack(uint32_t mask, IBtlFocusableObj* target);

// The resets of a unit that has just been given a move or an attack: its
// waypoints, markers, chase and meeting state, and its order stack rebuilt.
// `ai` 0 marks the unit as ordered by its player.
void PrepareMoveOrder(CUnitFormation* unit, int ai);
void PrepareAttackOrder(CUnitFormation* unit, int ai);

// The waypoint markers shown before their command runs.
void ClearUnitWaypointMarkers(CUnitFormation* unit);

}  // namespace battle
