// The grid search's loop, generic over its open list. The battle uses the
// heap list (path_search.cpp); the tests run the same loop over the plain
// list scanned for its minimum, as the oracle of the heap's order.
//
// An open-list policy provides:
//   void Reset(CBtlTerrainGrid&)            clears the search scratch
//   void Open(CBtlTerrainGrid&, BtlTerrainCell*)  the cell was just opened
//   BtlTerrainCell* TakeMin(CBtlTerrainGrid&)     smallest m_cost + m_estimate
//       (unsigned); on equal sums the most recently opened; null when empty
#pragma once

#include "battle/field/line_walks.h"
#include "battle/field/path_search.h"
#include "battle/field/terrain_grid.h"

namespace battle {

inline constexpr int32_t kDirections[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};

// The tests the search loop makes of a cell, as a policy constructed per
// search from (unit, flags, goal):
//   bool Blocked(const BtlTerrainCell* n, int32_t from_height)  a step onto n refused
//   int32_t StepCost(const BtlTerrainCell* from, const BtlTerrainCell* n, int direction)
//   uint32_t Estimate(const BtlTerrainCell* n)                   remaining cost from n
// GenericCellTests asks the passability functions each time (the tests'
// reference); the battle's search answers the same from the flags it
// worked out once (path_search.cpp).
class GenericCellTests {
 public:
  GenericCellTests(UnitView* unit, uint32_t flags, FieldPos goal) : unit_(unit), flags_(flags), goal_(goal) {}
  bool Blocked(const BtlTerrainCell* n, int32_t from_height) const {
    return IsCellBlockedForUnit(unit_, n, flags_ | PATHF_HEIGHT_STEP, from_height) != 0;
  }
  int32_t StepCost(const BtlTerrainCell* from, const BtlTerrainCell* n, int /*direction*/) const {
    return GetStepCost(from, n, unit_, flags_);
  }
  uint32_t Estimate(const BtlTerrainCell* n) const {
    return static_cast<uint32_t>(EstimateRemainingCost(goal_, n->center()));
  }

 private:
  UnitView* unit_;
  uint32_t flags_;
  FieldPos goal_;
};

// Steps 5 to 7 of the grid search: 1 with the goal reached (its parents
// lead back to the start), 0 when the open list runs dry.
template <class OpenList, class CellTests = GenericCellTests>
int RunGridSearch(OpenList& open, CBtlTerrainGrid& grid, BtlTerrainCell* start_cell, BtlTerrainCell* goal_cell,
                  FieldPos goal, UnitView* unit, uint32_t flags) {
  const CellTests tests(unit, flags, goal);
  open.Reset(grid);
  grid.found_routes.marked = false;
  start_cell->m_flags |= CELLF_OPEN;
  open.Open(grid, start_cell);
  for (;;) {
    BtlTerrainCell* cur = open.TakeMin(grid);
    if (cur == nullptr) return 0;
    if (cur == goal_cell) return 1;
    ++grid.expanded_cells;
    cur->m_flags |= CELLF_CLOSED;
    const int32_t h = cur->m_height;
    BtlTerrainCell* neighbour[8];
    bool blocked[8];
    bool any_blocked = false;
    // Orthogonal steps only: the diagonal neighbours are never looked at.
    const int scan_stride = (flags & PATHF_ORTHOGONAL) ? 2 : 1;
    for (int d = 0; d < 8; d += scan_stride) {
      const int32_t x = cur->m_x + kDirections[d][0];
      const int32_t y = cur->m_y + kDirections[d][1];
      if (x < 0 || x > 127 || y < 0 || y > 127) {
        neighbour[d] = nullptr;
        blocked[d] = false;
        continue;
      }
      neighbour[d] = &grid.cells[x * 128 + y];
      blocked[d] = tests.Blocked(neighbour[d], h);
      any_blocked = any_blocked || blocked[d];
    }
    const int stride = (any_blocked || (flags & PATHF_ORTHOGONAL) || (cur->m_flags & CELLF_RAISED)) ? 2 : 1;
    for (int d = 0; d < 8; d += stride) {
      BtlTerrainCell* n = neighbour[d];
      if (n == nullptr || blocked[d]) continue;
      if ((n->m_flags & CELLF_BARRIER_ENTRY) && !(cur->m_flags & CELLF_NEAR_ENTRY)) continue;
      if ((n->m_flags & CELLF_BARRIER_EXIT) && !(cur->m_flags & CELLF_BARRIER_ENTRY)) continue;
      if (n->m_flags & (CELLF_OPEN | CELLF_CLOSED)) continue;
      const int32_t c = tests.StepCost(cur, n, d);
      n->m_step_cost = static_cast<uint32_t>(c);
      n->m_estimate = tests.Estimate(n);
      n->m_cost = cur->m_cost + static_cast<uint32_t>(c);
      n->m_parent = cur;
      n->m_flags |= CELLF_OPEN;
      open.Open(grid, n);
    }
  }
}

// The dead-end memo (SearchDeadEnds). The key of a search from `start`;
// false for flags whose tests read the unit marks (they change every step),
// which are never remembered.
bool DeadEndKeyFor(const BtlTerrainCell& start, const UnitView* unit, uint32_t flags, SearchDeadEnds::Key* key);
// The entry that shows `goal` unreachable under `key`, its cells unchanged;
// null when there is none (a stale entry is dropped).
const SearchDeadEnds::Entry* FindDeadEnd(CBtlTerrainGrid& grid, const SearchDeadEnds::Key& key,
                                         const BtlTerrainCell* goal);
// Marks the entry's cells opened and closed, and touched, as the failed
// search left them (the scratch reset first).
void MarkDeadEnd(CBtlTerrainGrid& grid, const SearchDeadEnds::Entry& entry);
// Remembers the cells the failed search just touched under `key`.
void RememberDeadEnd(CBtlTerrainGrid& grid, const SearchDeadEnds::Key& key);

// The found-route memo (SearchRoutes): whether searches with `flags` are
// remembered (under a dead-end key), the entry that answers a search from
// the key's start to `goal_cell` at `goal` (null: none; a stale entry is
// dropped), marking its cells and path as the full search left them, and
// remembering the search that just found `goal_cell`.
bool RouteMemoFlags(uint32_t flags);
const SearchRoutes::Entry* FindFoundRoute(CBtlTerrainGrid& grid, const SearchDeadEnds::Key& key,
                                          const BtlTerrainCell* goal_cell, FieldPos goal);
void MarkFoundRoute(CBtlTerrainGrid& grid, const SearchRoutes::Entry& entry);
// The same, when the scratch holds an entry's mark (SearchRoutes::marked)
// and has not been reset: only what differs from that mark is written.
void RemarkFoundRoute(CBtlTerrainGrid& grid, const SearchRoutes::Entry& entry);
void RememberFoundRoute(CBtlTerrainGrid& grid, const SearchDeadEnds::Key& key, const BtlTerrainCell* start_cell,
                        const BtlTerrainCell* goal_cell, FieldPos goal);

// RunGridSearch, answered from the grid's dead-end memo when it knows the
// goal unreachable and from its found-route memo when it knows the route
// (`remember` false: always the full search).
template <class OpenList, class CellTests = GenericCellTests>
int RunGridSearchRemembering(OpenList& open, bool remember, CBtlTerrainGrid& grid, BtlTerrainCell* start_cell,
                             BtlTerrainCell* goal_cell, FieldPos goal, UnitView* unit, uint32_t flags) {
  SearchDeadEnds::Key key;
  const bool keyed = remember && DeadEndKeyFor(*start_cell, unit, flags, &key);
  const bool routes = keyed && RouteMemoFlags(flags);
  if (keyed) {
    if (const SearchDeadEnds::Entry* entry = FindDeadEnd(grid, key, goal_cell)) {
      open.Reset(grid);
      MarkDeadEnd(grid, *entry);
      return 0;
    }
    if (routes) {
      if (const SearchRoutes::Entry* entry = FindFoundRoute(grid, key, goal_cell, goal)) {
        if (grid.found_routes.marked) {
          RemarkFoundRoute(grid, *entry);
        } else {
          open.Reset(grid);
          MarkFoundRoute(grid, *entry);
        }
        return 1;
      }
    }
  }
  const int found = RunGridSearch<OpenList, CellTests>(open, grid, start_cell, goal_cell, goal, unit, flags);
  if (!found && keyed) RememberDeadEnd(grid, key);
  if (found && routes) RememberFoundRoute(grid, key, start_cell, goal_cell, goal);
  return found;
}

// Records the leg that ends at `goal` (asked for: `asked`): the legs list,
// the leg end and target, the route's end.
void AddLeg(UnitRoute* route, FieldPos asked, FieldPos goal);

// The grid search with a given open list and cell tests (the whole of
// SearchGridPath; `remember`: with the grid's dead-end memo).
template <class OpenList, class CellTests = GenericCellTests>
int SearchGridPathWith(OpenList& open, FieldPos start, CBtlTerrainGrid* grid, UnitRoute* route, FieldPos target,
                       UnitView* unit, uint32_t flags, int keep, int group, bool remember) {
  FieldPos goal;
  FindFreeCellOnLine(grid, &goal, target, start, unit, flags & ~static_cast<uint32_t>(PATHF_HINDRANCE_BLOCKS));
  const CellPos s = PosToCell(start);
  const CellPos g = PosToCell(goal);
  if (s == g) return 1;
  auto outside = [](CellPos c) { return c.x < 64 || c.x > 191 || c.y < 64 || c.y > 191; };
  if (IsCellBlockedForUnit(unit, grid->GetCell(g), flags & ~static_cast<uint32_t>(PATHF_HEIGHT_STEP), 0) ||
      outside(s) || outside(g)) {
    if (keep == 0) ResetUnitRoute(route);
    return 0;
  }
  BtlTerrainCell* start_cell = grid->GetCell(s);
  BtlTerrainCell* goal_cell = grid->GetCell(g);
  if (group != -1) {
    if (FindCachedRoute(group, grid, route, start_cell, goal_cell)) return 1;
    if (unit != nullptr && unit->FindStoredRoute(group, route, start_cell, goal_cell)) return 1;
  }
  if (!RunGridSearchRemembering<OpenList, CellTests>(open, remember, *grid, start_cell, goal_cell, goal, unit, flags)) {
    return 0;
  }
  int32_t n = 0;
  for (BtlTerrainCell* c = goal_cell; c != nullptr && n < kGridCellCount; c = c == start_cell ? nullptr : c->m_parent) {
    grid->path_scratch[n++] = c;
  }
  for (int32_t i = n - 1; i >= 0; --i) route->m_cells.AppendCell(grid->path_scratch[i], goal);
  AddLeg(route, target, goal);
  route->m_current = route->m_cells.First();
  if (group != -1) {
    CacheRoute(group, grid, route);
    if (unit != nullptr) unit->StoreRoute(group, route);
  }
  return 1;
}

}  // namespace battle
