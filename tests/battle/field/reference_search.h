// The grid search as first written, the oracle of the battle's faster one:
// the open list is the plain list of the cells' m_open_next links, opened
// cells in front, scanned in full for the smallest sum; every search clears
// the scratch of all 16384 cells.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"

namespace battle {

class CBtlTerrainGrid;
class UnitView;
struct UnitRoute;

int ReferenceSearchGridPath(FieldPos start, CBtlTerrainGrid* grid, UnitRoute* route, FieldPos target, UnitView* unit,
                            uint32_t flags, int keep, int group);

}  // namespace battle
