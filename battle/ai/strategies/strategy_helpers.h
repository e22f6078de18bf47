// Small look-ups the strategies share: the unit behind a list entry, the
// other side, where a unit or object stands, and map facts the AI reads.
#pragma once

#include <cstdint>

#include "battle/ai/map_info.h"
#include "battle/ai/strategies/strategy_common.h"
#include "battle/field/field_objects.h"
#include "battle/field/terrain_grid.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"

namespace battle::ai {

// The unit an entry points at, or null for any other object.
inline CUnitFormation* AsUnit(IBtlFocusableObj* obj) {
  return obj != nullptr && obj->GetKind() == kKindUnit ? static_cast<CUnitFormation*>(obj) : nullptr;
}

inline int Enemy(int side) { return side == 0 ? 1 : 0; }

// A unit stands at its leader; any other object at its position.
inline FieldPos PosOf(const IBtlFocusableObj* obj) {
  if (obj->GetKind() == kKindUnit) return static_cast<const CUnitFormation*>(obj)->LeaderPos();
  return obj->GetPosition(nullptr);
}

inline bool HasAttackers(const CBtlObjHeadQuarters* hq) { return hq != nullptr && hq->m_watchList.count() > 0; }

inline uint32_t LeaderCellFlags(const CUnitFormation* u) {
  const BtlTerrainCell* c = u->GetLeaderCell();
  return c != nullptr ? c->m_flags : 0;
}

// The region of the cell at `p` (the first of the cell's regions).
inline int32_t RegionAt(FieldPos p) {
  CBtlTerrainGrid& grid = CurrentWorld()->grid();
  return grid.cell_regions[grid.IndexOf(grid.GetCellAtPos(p))][0];
}

// Without map information every gate line counts as open.
inline bool GateLineOpen(int side) {
  CBtlAlgoMapInfo* m = CBtlAlgoCommon::MapInfo();
  return m == nullptr || m->IsGateLineOpen(side) != 0;
}

}  // namespace battle::ai
