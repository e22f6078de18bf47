// The AI's attack assignments (CBtlAlgoCommon's attack operations, defined
// in attacks.cpp): the operations with which a strategy gives the cycle's
// free units a target (fall back when outnumbered, attack or assault the
// enemy headquarters, capture forts, man the approach points before gates,
// pick the enemy unit, headquarters or gate to fight). Each takes the units
// it assigns out of the list it is given; the cycle's order pass later
// turns the targets into commands.
//
// Nothing here changes the battle: the operations read the world and write
// only the AI unit table of the driver. Every scratch list takes its nodes
// from the AI's own pool. This header holds the unit readings they share
// with the tactic conditions.
#pragma once

#include <cstdint>

namespace battle {
class CUnitFormation;
}  // namespace battle

namespace battle::ai {

// Unit fields the engine keeps under other names: the range value in map
// units, the approach radius in position units, the target preference mode
// (the engine records none: every unit plays mode 0) and the occupancy of
// a unit's leader cell (enemy soldiers standing on it).
int32_t AiRangeValue(const CUnitFormation* unit);
int32_t AiApproachRadius(const CUnitFormation* unit);
int32_t AiTargetPreference(const CUnitFormation* unit);
bool AiLeaderCellOccupied(const CUnitFormation* unit);

// The unit types avoided by `unit` when it picks a target (bit i: type i),
// at AI level `level`.
uint32_t AiAvoidedTypes(const CUnitFormation* unit, int32_t level);

}  // namespace battle::ai
