// Straight-line questions over the terrain grid: the first blocked or free
// cell between two points, single steps, and whether two cells can reach
// or see each other across the ground.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"

namespace battle {

class CBtlTerrainGrid;
class UnitView;
struct BtlTerrainCell;

// 1 and out = corner of the first blocked cell from `from` toward `to`; 0
// and out = to when none. From and to in one cell: whether that cell is
// blocked, out untouched.
int FindBlockedCellOnLine(FieldPos from, CBtlTerrainGrid* grid, FieldPos to, FieldPos* out, const UnitView* unit,
                          uint32_t flags);
// out = from when its cell is free; else the corner of the first free cell
// toward `toward`; toward when there is none.
void FindFreeCellOnLine(CBtlTerrainGrid* grid, FieldPos* out, FieldPos from, FieldPos toward, const UnitView* unit,
                        uint32_t flags);
// Walking from p2 toward p1: the corner of the last free cell before the
// first blocked one (p2 when the first step is blocked), p1 when all free.
void FindLastFreePointOnLine(FieldPos* out, FieldPos p1, FieldPos p2, const UnitView* unit);
// A free point at or next to the target, or (-1, -1). `leader` is the
// position of the unit's leader soldier.
void FindFreeTargetPoint(const UnitView* unit, FieldPos leader, FieldPos* out, FieldPos target);
int IsStepBlocked(FieldPos from, FieldPos to, const UnitView* unit);
int IsStepToPosBlocked(FieldPos to, CellPos from_cell, const UnitView* unit, uint32_t flags);
// Soldier questions on the soldiers' cells.
int IsSoldierInReach(const BtlTerrainCell* a, const BtlTerrainCell* b);
int IsLineCrossable(CBtlTerrainGrid* grid, const BtlTerrainCell* a, const BtlTerrainCell* b, int32_t* extra);
int IsLineCrossableBetweenSoldiers(const BtlTerrainCell* a, const BtlTerrainCell* b, int32_t* extra);
int IsLineCrossableBetweenPositions(FieldPos a, FieldPos b);
int IsSoldierRestrictedOnly(const BtlTerrainCell* a, const BtlTerrainCell* b);

inline constexpr int32_t kRestrictedEntryExtra = 307200;

}  // namespace battle
