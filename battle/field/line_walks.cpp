/*
 * Answers questions about straight lines over the terrain grid by sampling cells along them.
 * Positions are first turned into grid cells, LineWalk steps from the first cell to the last, and
 * the cell flags or IsCellBlockedForUnit decide at the samples. The point searches carry h from
 * sample to sample, so a slope is judged step by step. The crossing tests instead gather flags
 * over the walk and weigh them against the two end cells. Functions without a grid argument take
 * TerrainGrid(), which must be ready.
 */
#include "battle/field/line_walks.h"

#include "battle/field/battle_map_tables.h"
#include "battle/field/terrain_grid.h"

namespace battle {

namespace {

// The samples of a walk from grid cell s to grid cell t: n = k * len.
struct LineWalk {
  CellPos s;
  int32_t dx;
  int32_t dy;
  int32_t len;
  int32_t n = 0;
  LineWalk(CellPos from, CellPos to)
      : s(from), dx(to.x - from.x), dy(to.y - from.y), len(VectorLength(to.x - from.x, to.y - from.y)) {}
  // Call this before At, which divides by n, and only with len above 0. Cell (10, 10) to (14, 13)
  // has len 5; with k = 2, n is 10, sample 3 is (10 + 12 / 10, 10 + 9 / 10) = (11, 10) and sample
  // 10 is the target itself.
  void SetFactor(int32_t k) { n = k * len; }
  BtlTerrainCell* At(CBtlTerrainGrid* g, int32_t i) const { return g->CellAtGrid(s.x + i * dx / n, s.y + i * dy / n); }
};

bool HasDetail(const BtlTerrainCell* c) { return (c->m_flags & CELLF_DETAIL) != 0; }

}  // namespace

int FindBlockedCellOnLine(FieldPos from, CBtlTerrainGrid* grid, FieldPos to, FieldPos* out, const UnitView* unit,
                          uint32_t flags) {
  const CellPos s = PosToGridPos(from);
  BtlTerrainCell* sc = grid->CellAtGrid(s.x, s.y);
  int32_t h = sc->m_height;
  LineWalk walk(s, PosToGridPos(to));
  if (walk.len == 0) return IsCellBlockedForUnit(unit, sc, flags, h);
  walk.SetFactor(HasDetail(sc) ? 3 : 2);
  for (int32_t i = 1; i <= walk.n; ++i) {
    BtlTerrainCell* c = walk.At(grid, i);
    if (IsCellBlockedForUnit(unit, c, flags, h)) {
      *out = c->corner();
      return 1;
    }
    h = c->m_height;
  }
  *out = to;
  // The last sample was already this cell, so h now holds the cell's own height and the test runs
  // with no height difference.
  const CellPos t = PosToGridPos(to);
  return IsCellBlockedForUnit(unit, grid->CellAtGrid(t.x, t.y), flags, h);
}

void FindFreeCellOnLine(CBtlTerrainGrid* grid, FieldPos* out, FieldPos from, FieldPos toward, const UnitView* unit,
                        uint32_t flags) {
  const CellPos s = PosToGridPos(from);
  BtlTerrainCell* sc = grid->CellAtGrid(s.x, s.y);
  int32_t h = sc->m_height;
  LineWalk walk(s, PosToGridPos(toward));
  // A walk inside one cell gives from back even when that cell is blocked.
  if (walk.len == 0 || !IsCellBlockedForUnit(unit, sc, flags, h)) {
    *out = from;
    return;
  }
  walk.SetFactor(HasDetail(sc) ? 3 : 2);
  for (int32_t i = 1; i <= walk.n; ++i) {
    BtlTerrainCell* c = walk.At(grid, i);
    if (!IsCellBlockedForUnit(unit, c, flags, h)) {
      *out = c->corner();
      return;
    }
    h = c->m_height;
  }
  *out = toward;
}

void FindLastFreePointOnLine(FieldPos* out, FieldPos p1, FieldPos p2, const UnitView* unit) {
  CBtlTerrainGrid* grid = TerrainGrid();
  const uint32_t flags = PATHF_GATES | PATHF_HEIGHT_STEP;
  const CellPos s = PosToGridPos(p2);
  const CellPos t = PosToGridPos(p1);
  const BtlTerrainCell* p1c = grid->CellAtGrid(t.x, t.y);
  int32_t h = p1c->m_height;
  LineWalk walk(s, t);
  if (walk.len == 0) {
    *out = p1;
    return;
  }
  // Sample 1 lies in p2's own cell, since neither |dx| nor |dy| exceeds len and n is at least
  // twice len. After it passes, last is that cell's corner and no longer p2.
  FieldPos last = p2;
  walk.SetFactor(HasDetail(p1c) ? 3 : 2);
  for (int32_t i = 1; i <= walk.n; ++i) {
    BtlTerrainCell* c = walk.At(grid, i);
    if (IsCellBlockedForUnit(unit, c, flags, h)) {
      *out = last;
      return;
    }
    last = c->corner();
    h = c->m_height;
  }
  *out = p1;
}

void FindFreeTargetPoint(const UnitView* unit, FieldPos leader, FieldPos* out, FieldPos target) {
  CBtlTerrainGrid* grid = TerrainGrid();
  const uint32_t flags = PATHF_NO_BARRIER | PATHF_HEIGHT_STEP;
  const CellPos c = PosToGridPos(target);
  const BtlTerrainCell* cell = grid->CellAtGrid(c.x, c.y);
  const int32_t h = cell->m_height;
  if (!IsCellBlockedForUnit(unit, cell, flags, h)) {
    *out = target;
    return;
  }
  FieldPos f;
  FindFreeCellOnLine(grid, &f, target, leader, unit, flags);
  const BtlTerrainCell* fc = grid->GetCellAtPos(f);
  // The free cell is turned down when it is 102400 units, two cells, or more from the target. If
  // the leader is in the target's cell, the search returns the target itself and the impassable
  // flag decides.
  if ((fc->m_flags & CELLF_IMPASSABLE) || VectorLength(target.x - f.x, target.y - f.y) >= 102400) {
    static constexpr int32_t kAround[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (const auto& d : kAround) {
      const int32_t x = c.x + d[0];
      const int32_t y = c.y + d[1];
      if (x < 0 || x > 127 || y < 0 || y > 127) continue;
      const BtlTerrainCell* n = grid->CellAtGrid(x, y);
      if (!IsCellBlockedForUnit(unit, n, flags, h)) {
        *out = n->center();
        return;
      }
    }
    *out = {-1, -1};
    return;
  }
  *out = f;
}

int IsStepBlocked(FieldPos from, FieldPos to, const UnitView* unit) {
  CBtlTerrainGrid* grid = TerrainGrid();
  const BtlTerrainCell* a = grid->GetCellAtPos(from);
  const BtlTerrainCell* b = grid->GetCellAtPos(to);
  // Moving within one cell is not blocked, even when the cell itself would be.
  if (a == b) return 0;
  return IsCellBlockedForUnit(unit, b, PATHF_BARRIER_ABILITY | PATHF_GATES | PATHF_HEIGHT_STEP, a->m_height);
}

int IsStepToPosBlocked(FieldPos to, CellPos from_cell, const UnitView* unit, uint32_t flags) {
  CBtlTerrainGrid* grid = TerrainGrid();
  const BtlTerrainCell* from = grid->GetCell(from_cell);
  const BtlTerrainCell* c = grid->GetCellAtPos(to);
  if (c == from) return 0;
  return IsCellBlockedForUnit(unit, c, flags, from->m_height);
}

int IsSoldierInReach(const BtlTerrainCell* a, const BtlTerrainCell* b) {
  CBtlTerrainGrid* grid = TerrainGrid();
  LineWalk walk(a->grid(), b->grid());
  if (a == b || walk.len == 0) return 1;
  walk.SetFactor(HasDetail(a) || HasDetail(b) ? 3 : 2);
  bool restricted = false;
  for (int32_t i = 1; i <= walk.n; ++i) {
    const BtlTerrainCell* c = walk.At(grid, i);
    if (!HasDetail(c)) continue;
    if (c->m_flags & (CELLF_VOID | CELLF_BARRIER)) return 0;
    if (c->m_flags & CELLF_RESTRICTED) restricted = true;
  }
  // Restricted ground may be entered or left but not passed through: one end must lie on it.
  if (restricted && !(a->m_flags & CELLF_RESTRICTED) && !(b->m_flags & CELLF_RESTRICTED)) return 0;
  // Only the heights of the two ends count here: 3 and 4 reach each other, 3 and 5 do not.
  const int32_t dh = a->m_height - b->m_height;
  return (dh >= -1 && dh <= 1) ? 1 : 0;
}

// Direction matters, because the barrier test and extra treat a as the start. extra is written
// only when the line leads from an unrestricted into a restricted cell, so the caller must set it
// beforehand.
int IsLineCrossable(CBtlTerrainGrid* grid, const BtlTerrainCell* a, const BtlTerrainCell* b, int32_t* extra) {
  LineWalk walk(a->grid(), b->grid());
  if (a == b || walk.len == 0) return 1;
  walk.SetFactor(HasDetail(a) || HasDetail(b) ? 3 : 2);
  bool barrier = false;
  bool gate_or_restricted = false;
  for (int32_t i = 0; i <= walk.n; ++i) {
    const BtlTerrainCell* c = walk.At(grid, i);
    if (!HasDetail(c)) continue;
    if (c->m_flags & CELLF_VOID) return 0;
    if (c->m_flags & CELLF_BARRIER) barrier = true;
    if (c->m_flags & (CELLF_GATE | CELLF_RESTRICTED)) gate_or_restricted = true;
  }
  if (barrier) {
    const CBtlMap* map = BattleMap();
    const int32_t ea = map->elevations[(a->m_x + 64) * kMeshSize + a->m_y + 64];
    const int32_t eb = map->elevations[(b->m_x + 64) * kMeshSize + b->m_y + 64];
    // A barrier stops only a line that starts lower than it ends; a level or falling one goes on
    // to the area test.
    if (ea < eb) return 0;
  }
  const bool a_restricted = (a->m_flags & CELLF_RESTRICTED) != 0;
  const bool b_restricted = (b->m_flags & CELLF_RESTRICTED) != 0;
  // m_area is a pointer, so the values behind it are compared. Different areas connect only
  // through a restricted end; within one area, a gate or restricted cell on the way needs an end
  // on such a cell.
  if (*a->m_area != *b->m_area) {
    if (!a_restricted && !b_restricted) return 0;
  } else if (gate_or_restricted && !(a->m_flags & (CELLF_RESTRICTED | CELLF_GATE)) &&
             !(b->m_flags & (CELLF_RESTRICTED | CELLF_GATE))) {
    return 0;
  }
  if (extra != nullptr && !a_restricted && b_restricted) *extra = kRestrictedEntryExtra;
  return 1;
}

// The ends are swapped: b is the start, so extra is set when a is restricted and b is not.
int IsLineCrossableBetweenSoldiers(const BtlTerrainCell* a, const BtlTerrainCell* b, int32_t* extra) {
  return IsLineCrossable(TerrainGrid(), b, a, extra);
}

int IsLineCrossableBetweenPositions(FieldPos a, FieldPos b) {
  CBtlTerrainGrid* grid = TerrainGrid();
  return IsLineCrossable(grid, grid->GetCellAtPos(a), grid->GetCellAtPos(b), nullptr);
}

int IsSoldierRestrictedOnly(const BtlTerrainCell* a, const BtlTerrainCell* b) {
  return ((a->m_flags & CELLF_RESTRICTED) && !(b->m_flags & CELLF_RESTRICTED)) ? 1 : 0;
}

}  // namespace battle
