/*
 * Builds routes over the terrain grid as linked lists of cells and legs, taken from one node pool
 * per world. BuildUnitPath empties a route, then runs one leg per waypoint and a last one to the
 * target, each by a straight walk or a grid search; a walk that meets a block hands the rest to
 * the grid search. The searches share scratch kept in the grid itself: open and closed bits,
 * costs, parents, the heap and the list of touched cells. Memos of failed and found searches put
 * that scratch back without searching, as long as a fingerprint of the terrain around them still
 * matches. Scratch must be reset before a new search or a full mark; a remark instead works from
 * the differences to the mark already there.
 */
#include "battle/field/path_search.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "battle/field/field_objects.h"
#include "battle/field/line_walks.h"
#include "battle/field/obj_manager.h"
#include "battle/field/path_search_core.h"
#include "battle/field/terrain_grid.h"
#include "battle/world.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle {

namespace {

// Paths keep no pointer to a pool, so each new node comes from the world current at that moment.
// Without a world the result is null and the appending methods do nothing.
BtlPathNodePool* CurrentPool() {
  BattleWorld* world = CurrentWorldOrNull();
  return world != nullptr ? world->grid().node_pool : nullptr;
}

// A node counts as free while its m_cell is null, which is what TakeNode and InUse test, so this
// reset is the whole release. It also wipes the links, so a caller must read or unhook them first.
void FreeNode(BtlPathNode* n) { *n = BtlPathNode(); }

// The open list as a 4-ary heap on (sum ascending, opening order
// descending), one 64-bit key a cell: the same cell the plain list's
// front-to-back scan for the smallest sum finds. Each cell is opened at
// most once a search, so the opening order indexes the grid's
// opened_cells. Only the cells the last search opened have their scratch
// reset.
class HeapOpenList {
 public:
  // Clears just the cells listed in touched, so whatever sets scratch on a cell must list it
  // there, or the leftovers leak into the next search. The heap and opened_cells arrays need no
  // clearing, because size_ and seq_ bound what is read of them.
  void Reset(CBtlTerrainGrid& g) {
    for (int32_t i = 0; i < g.touched_count; ++i) {
      BtlTerrainCell& c = g.cells[g.touched[i]];
      c.m_flags &= ~static_cast<uint32_t>(CELLF_OPEN | CELLF_CLOSED);
      c.m_step_cost = c.m_cost = c.m_estimate = 0;
      c.m_open_next = nullptr;
      c.m_parent = nullptr;
    }
    g.touched_count = 0;
    // The scratch no longer holds a found route, so a later recall must not work from differences
    // to it as RemarkFoundRoute does.
    g.found_routes.marked = false;
    size_ = 0;
    seq_ = 0;
  }
  void Open(CBtlTerrainGrid& g, BtlTerrainCell* c) {
    const int32_t index = g.IndexOf(c);
    g.touched[g.touched_count++] = index;
    g.opened_cells[seq_] = index;
    // The sum fills the high half and the reversed opening number the low half, so the smaller key
    // wins on sum first and on later opening second. With equal sums, opening 0 gets low half
    // 0xFFFFFFFF and opening 1 gets 0xFFFFFFFE, so the second cell is taken first.
    const uint64_t key = (uint64_t{c->m_cost + c->m_estimate} << 32) | (0xFFFFFFFFu - seq_);
    ++seq_;
    int32_t i = size_++;
    // Larger parents move down into the hole and the key is written once at the end. From slot 6
    // the parents tried are 1, then 0.
    while (i > 0) {
      const int32_t parent = (i - 1) / 4;
      if (g.heap[parent] <= key) break;
      g.heap[i] = g.heap[parent];
      i = parent;
    }
    g.heap[i] = key;
  }
  // Removes the root and refills the hole from below: the smallest child moves up until no child
  // is smaller than the heap's last key, which then goes into the hole. Null means the open list
  // is empty.
  BtlTerrainCell* TakeMin(CBtlTerrainGrid& g) {
    if (size_ == 0) return nullptr;
    const uint64_t top = g.heap[0];
    const uint64_t last = g.heap[--size_];
    int32_t i = 0;
    for (;;) {
      // The children of slot i are 4i+1 to 4i+4. With 5 keys left the root has all four, in slots
      // 1 to 4; with 4 left it has three and takes the loop below.
      const int32_t first = 4 * i + 1;
      if (first >= size_) break;
      int32_t best = first;
      uint64_t best_key = g.heap[first];
      if (first + 4 <= size_) {
        // All four children: the smallest picked without branches.
        const uint64_t* k = &g.heap[first];
        const uint64_t low01 = k[1] < k[0] ? k[1] : k[0];
        const int32_t at01 = k[1] < k[0] ? 1 : 0;
        const uint64_t low23 = k[3] < k[2] ? k[3] : k[2];
        const int32_t at23 = k[3] < k[2] ? 3 : 2;
        best_key = low23 < low01 ? low23 : low01;
        best = first + (low23 < low01 ? at23 : at01);
      } else {
        for (int32_t k = first + 1; k < size_; ++k) {
          if (g.heap[k] < best_key) {
            best_key = g.heap[k];
            best = k;
          }
        }
      }
      if (best_key >= last) break;
      g.heap[i] = best_key;
      i = best;
    }
    // When the last key was the root itself the heap is now empty and there is nothing to put
    // back.
    if (size_ > 0) g.heap[i] = last;
    // Undoes the reversal in Open: a low half of 0xFFFFFFFE gives opening number 1, and
    // opened_cells[1] names the cell.
    return &g.cells[g.opened_cells[0xFFFFFFFFu - static_cast<uint32_t>(top)]];
  }

 private:
  int32_t size_ = 0;
  // Counts the openings since the reset and does not drop when a cell is taken, so each key's low
  // half stays unique within a search.
  uint32_t seq_ = 0;
};

}  // namespace

// Returns 0 without an allocator, when the pool already exists, or when the allocation fails; in
// each case the pool stays as it was.
int BtlPathNodePool::Create(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr || m_nodes != nullptr) return 0;
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  void* block = allocator->Alloc(static_cast<int>(sizeof(BtlPathNode) * kPathNodeCount), &tag);
  if (block == nullptr) return 0;
  m_nodes = static_cast<BtlPathNode*>(block);
  // One free node, then the filled part copied onto the rest in doubling
  // blocks: a map open makes the whole pool, and a loop a node was a
  // visible part of it.
  static_assert(std::is_trivially_copyable_v<BtlPathNode>);
  new (&m_nodes[0]) BtlPathNode();
  for (int filled = 1; filled < kPathNodeCount;) {
    // Copies 1, 2, 4, 8 nodes and so on, the last block cut to what remains. Since n is at most
    // `filled`, source and destination do not overlap, as memcpy requires.
    const int n = std::min(filled, kPathNodeCount - filled);
    std::memcpy(static_cast<void*>(&m_nodes[filled]), &m_nodes[0], sizeof(BtlPathNode) * static_cast<size_t>(n));
    filled += n;
  }
  m_rover = 0;
  m_allocator = allocator;
  return 1;
}

// Paths that still hold nodes must be cleared before this, since clearing writes into the nodes.
// Setting m_nodes to null makes a second call harmless and lets Create run again.
void BtlPathNodePool::Destroy() {
  if (m_nodes == nullptr || m_allocator == nullptr) return;
  m_allocator->Free(m_nodes);
  m_nodes = nullptr;
}

// Searches from the last node handed out and wraps round, so a mostly free pool answers quickly; a
// full one costs a complete scan and gives null. The node stays free until the caller sets its
// m_cell, so two takes without that return the same node.
BtlPathNode* BtlPathNodePool::TakeNode() {
  if (m_nodes == nullptr) return nullptr;
  for (int n = 0; n < kPathNodeCount; ++n) {
    const int i = (m_rover + n) % kPathNodeCount;
    if (m_nodes[i].m_cell == nullptr) {
      m_rover = i;
      return &m_nodes[i];
    }
  }
  return nullptr;
}

// Scans the whole pool instead of keeping a counter; without a pool the count is 0.
int32_t BtlPathNodePool::InUse() const {
  int32_t n = 0;
  for (int i = 0; m_nodes != nullptr && i < kPathNodeCount; ++i) n += m_nodes[i].m_cell != nullptr ? 1 : 0;
  return n;
}

void BtlPath::Clear() {
  BtlPathNode* n = m_head.m_next;
  while (n != nullptr) {
    // Read before FreeNode, which wipes the link.
    BtlPathNode* next = n->m_next;
    FreeNode(n);
    n = next;
  }
  m_head.m_next = nullptr;
  m_tail = &m_head;
  m_count = 0;
}

// m_head is a sentinel and m_tail points to it while the list is empty, so the first node needs no
// special case.
void BtlPath::Link(BtlPathNode* node) {
  node->m_prev = m_tail;
  node->m_next = nullptr;
  m_tail->m_next = node;
  m_tail = node;
  ++m_count;
}

// Drops the segment silently when there is no pool or no free node, so m_count may not have grown
// afterwards. The cell under `from` is stored because a node without a cell would count as free.
void BtlPath::AppendSegment(FieldPos from, FieldPos to) {
  BtlPathNodePool* pool = CurrentPool();
  BtlPathNode* node = pool != nullptr ? pool->TakeNode() : nullptr;
  if (node == nullptr) return;
  node->m_from = from;
  node->m_to = to;
  node->m_cell = TerrainGrid()->GetCellAtPos(from);
  Link(node);
}

// A null cell is refused, as its node would still look free to the pool. m_from gets {-1, -1},
// since a cell node carries no start position.
void BtlPath::AppendCell(BtlTerrainCell* cell, FieldPos to) {
  if (cell == nullptr) return;
  BtlPathNodePool* pool = CurrentPool();
  BtlPathNode* node = pool != nullptr ? pool->TakeNode() : nullptr;
  if (node == nullptr) return;
  node->m_from = {-1, -1};
  node->m_to = to;
  node->m_cell = cell;
  Link(node);
}

void BtlPath::PushFront(BtlTerrainCell* cell, FieldPos to) {
  if (cell == nullptr) return;
  BtlPathNodePool* pool = CurrentPool();
  BtlPathNode* node = pool != nullptr ? pool->TakeNode() : nullptr;
  if (node == nullptr) return;
  node->m_from = {-1, -1};
  node->m_to = to;
  node->m_cell = cell;
  // The first node points back to the sentinel, which lets RemoveCell unhook it like one in the
  // middle. In an empty list the new node is also the last, so m_tail has to move too.
  node->m_prev = &m_head;
  node->m_next = m_head.m_next;
  if (m_head.m_next != nullptr) {
    m_head.m_next->m_prev = node;
  } else {
    m_tail = node;
  }
  m_head.m_next = node;
  ++m_count;
}

// Copies the cell and m_to of each node; m_from becomes {-1, -1} through AppendCell. If the pool
// runs out, the copy ends up shorter than the source.
void BtlPath::AppendCopy(BtlPath* destination, const BtlPath& source) {
  // Copying a list onto itself would never end: take the count first.
  int32_t left = source.m_count;
  for (BtlPathNode* n = source.m_head.m_next; n != nullptr && left > 0; n = n->m_next, --left) {
    destination->AppendCell(n->m_cell, n->m_to);
  }
}

// Removes the first node with this cell and leaves later duplicates in place. Returns 0 when the
// cell is not in the list.
int BtlPath::RemoveCell(const BtlTerrainCell* cell) {
  for (BtlPathNode* n = m_head.m_next; n != nullptr; n = n->m_next) {
    if (n->m_cell != cell) continue;
    n->m_prev->m_next = n->m_next;
    if (n->m_next != nullptr) {
      n->m_next->m_prev = n->m_prev;
    } else {
      m_tail = n->m_prev;
    }
    // Freed after the unhooking, which needs the node's own links.
    FreeNode(n);
    --m_count;
    return 1;
  }
  return 0;
}

// The grid's route cache holds plain pointers to routes, so a route has to be taken out of it
// before its memory goes.
UnitRoute::~UnitRoute() {
  BattleWorld* world = CurrentWorldOrNull();
  if (world != nullptr) world->grid().ForgetCachedRoute(this);
}

// Does not take the route out of the grid's cache; the null m_current makes FindCachedRoute pass
// over it. The leg ends point at nodes of m_cells, so they are cleared along with that list.
void ResetUnitRoute(UnitRoute* route) {
  route->m_cells.Clear();
  route->m_legs.Clear();
  std::memset(route->m_leg_ends, 0, sizeof(route->m_leg_ends));
  for (FieldPos& p : route->m_leg_targets) p = {};
  route->m_current = nullptr;
  route->m_progress = 0;
  route->m_end = {};
  route->m_search_flags = 0;
}

namespace {

// VectorLength of (dx, dy), from a table for the steps between the centres
// of neighbouring cells (the search's every step).
int32_t StepLength(int32_t dx, int32_t dy) {
  // Worked out on the first call and kept for the rest of the program, so the spacing of cell
  // centres has to stay constant.
  static const int32_t span = GridCellCenterPos({1, 0}).x - GridCellCenterPos({0, 0}).x;
  static const int32_t lengths[2][2] = {{0, VectorLength(0, span)}, {VectorLength(span, 0), VectorLength(span, span)}};
  const int32_t ax = dx < 0 ? -dx : dx;
  const int32_t ay = dy < 0 ? -dy : dy;
  // The sign is dropped and each axis picks one index: a step of (-span, 0) reads lengths[1][0], a
  // diagonal one lengths[1][1].
  if ((ax == 0 || ax == span) && (ay == 0 || ay == span)) return lengths[ax != 0][ay != 0];
  return VectorLength(dx, dy);
}

}  // namespace

// Weights the step by the cell entered, not the one left. Costly is tested first, so a cell that
// is both costly and hindered takes the larger weight: a length of 100 costs 25600 if costly, 800
// if merely hindered, 100 otherwise.
int32_t GetStepCost(const BtlTerrainCell* from, const BtlTerrainCell* to, const UnitView* unit, uint32_t flags) {
  const FieldPos a = from->center();
  const FieldPos b = to->center();
  const int32_t len = StepLength(b.x - a.x, b.y - a.y);
  if (IsCellCostlyForUnit(unit, to, flags)) return len * 256;
  if (IsCellHinderedForUnit(unit, to, flags)) return len * 8;
  return len;
}

// The plain straight length to the goal, with none of the weights GetStepCost applies.
int32_t EstimateRemainingCost(FieldPos goal, FieldPos p) { return VectorLength(goal.x - p.x, goal.y - p.y); }

// The leg's cells must already be in m_cells, because the leg end is taken from the last cell
// there. `asked` is the position requested and `goal` the one the leg really ends at.
void AddLeg(UnitRoute* route, FieldPos asked, FieldPos goal) {
  route->m_legs.AppendSegment(asked, goal);
  const int32_t k = route->m_legs.m_count - 1;
  // A full pool or more legs than a route holds leave the leg tables alone.
  if (k >= 0 && k < kRouteLegs) {
    route->m_leg_ends[k] = route->m_cells.Last();
    route->m_leg_targets[k] = asked;
  }
  route->m_end = goal;
}

namespace {

// The search loop's cell tests with what they read of the unit and the
// flags worked out once per search: the same answers as the generic
// functions (GenericCellTests), which the cells they cannot answer alone
// (gates) and the flags whose tests read unit marks still go to.
class FastCellTests {
 public:
  // Turns the unit and flags into bit masks, so the tests in the search loop come down to a few
  // ANDs. Without a unit detail_blocks_ stays 0, leaving just the impassable and height tests to
  // block ordinary cells.
  FastCellTests(UnitView* unit, uint32_t flags, FieldPos goal) : generic_(unit, flags, goal), goal_(goal) {
    marks_ = (flags & (PATHF_ENEMY_CELLS | PATHF_HINDRANCE_BLOCKS | PATHF_LINKED_ZONE | PATHF_OWN_ZONE)) != 0;
    if (unit != nullptr) {
      if (unit->unit_type == 1 || unit->unit_type == 3 || unit->unit_type == 4) detail_blocks_ |= CELLF_RESTRICTED;
      // PATHF_NO_BARRIER shuts barrier cells to every unit, PATHF_BARRIER_ABILITY just to units
      // lacking kViewCrossesBarriers.
      if ((flags & PATHF_NO_BARRIER) || ((flags & PATHF_BARRIER_ABILITY) && !(unit->flags & kViewCrossesBarriers))) {
        detail_blocks_ |= CELLF_BARRIER | CELLF_BARRIER_ENTRY | CELLF_BARRIER_EXIT;
      }
      // A side 0 unit is kept out of CELLF_HQ1 cells and a side 1 unit out of CELLF_HQ0 cells; a
      // unit of neither side is kept out of both.
      if (unit->side != 0) detail_blocks_ |= CELLF_HQ0;
      if (unit->side != 1) detail_blocks_ |= CELLF_HQ1;
    }
    hinders_ = (flags & PATHF_AVOID_RAISED) ? static_cast<uint32_t>(CELLF_RAISED) : 0u;
    const int32_t span = GridCellCenterPos({1, 0}).x - GridCellCenterPos({0, 0}).x;
    // Index 0 is a step along one axis, index 1 a diagonal one, matching the low bit of the
    // direction in StepCost.
    lengths_[0] = VectorLength(0, span);
    lengths_[1] = VectorLength(span, span);
  }
  // The order matters: cells without CELLF_DETAIL pass before height or masks are looked at. On
  // detail cells a height difference of one is allowed, so from height 3 the heights 2 to 4 can be
  // entered.
  bool Blocked(const BtlTerrainCell* n, int32_t from_height) const {
    const uint32_t f = n->m_flags;
    if (marks_ || (f & CELLF_GATE)) return generic_.Blocked(n, from_height);
    if (f & CELLF_IMPASSABLE) return true;
    if (!(f & CELLF_DETAIL)) return false;
    if (n->m_height < from_height - 1 || n->m_height > from_height + 1) return true;
    return (f & detail_blocks_) != 0;
  }
  // `direction` indexes kDirections: odd directions are the diagonal steps.
  int32_t StepCost(const BtlTerrainCell* from, const BtlTerrainCell* n, int direction) const {
    const uint32_t f = n->m_flags;
    if (marks_ || (f & CELLF_GATE)) return generic_.StepCost(from, n, direction);
    const int32_t len = lengths_[direction & 1];
    // Costly goes before hindered, as in GetStepCost; the two must keep the same weights and order
    // or the routes would differ.
    if (f & CELLF_COSTLY) return len * 256;
    if (f & hinders_) return len * 8;
    return len;
  }
  uint32_t Estimate(const BtlTerrainCell* n) const {
    const FieldPos c = n->center();
    return static_cast<uint32_t>(VectorLength(goal_.x - c.x, goal_.y - c.y));
  }

 private:
  GenericCellTests generic_;
  FieldPos goal_;
  // Set when a flag makes the tests depend on unit marks; each block and cost question then goes
  // to generic_.
  bool marks_ = false;
  // Cell bits that shut a CELLF_DETAIL cell to this unit; on other cells they have no effect.
  uint32_t detail_blocks_ = 0;
  uint32_t hinders_ = 0;
  int32_t lengths_[2] = {};
};

}  // namespace

// The heap object is local, but its keys and opened cells live in the grid's arrays, so two
// searches on one grid must not overlap.
int SearchGridPath(FieldPos start, CBtlTerrainGrid* grid, UnitRoute* route, FieldPos target, UnitView* unit,
                   uint32_t flags, int keep, int group) {
  HeapOpenList open;
  return SearchGridPathWith<HeapOpenList, FastCellTests>(open, start, grid, route, target, unit, flags, keep, group,
                                                         true);
}

// Walks the cells on the line from start to target. If none blocks, the whole walk becomes one
// leg; otherwise the cells before the block are kept and grid searches finish the way. Returns 0
// with the route unchanged when both positions lie in the same cell.
int SearchStraightPath(CBtlTerrainGrid* grid, UnitRoute* route, FieldPos start, FieldPos* target, UnitView* unit,
                       uint32_t flags) {
  const CellPos s = PosToGridPos(start);
  BtlTerrainCell* prev = grid->CellAtGrid(s.x, s.y);
  int32_t h = prev->m_height;
  CellPos t = PosToGridPos(*target);
  int32_t dx = t.x - s.x;
  int32_t dy = t.y - s.y;
  int32_t len = VectorLength(dx, dy);
  if (len == 0) return 0;
  FieldPos goal = *target;
  if (flags & PATHF_OVERSHOOT) {
    // Moves the goal past the target along the line of march, by 10240 for each row up to four: 2
    // rows give 20480, 6 rows give 40960. The farther goal is used just when the stretch beyond
    // the target is free; otherwise the target stands.
    const int32_t rows = unit != nullptr ? (unit->row_count < 4 ? unit->row_count : 4) : 0;
    FieldPos o;
    ScaleVectorTo({dx, dy}, &o, rows * 10240);
    const FieldPos p{target->x + o.x, target->y + o.y};
    FieldPos blocked_at;
    if (!FindBlockedCellOnLine(*target, grid, p, &blocked_at, unit, flags | PATHF_HEIGHT_STEP)) {
      goal = p;
      t = PosToGridPos(p);
      dx = t.x - s.x;
      dy = t.y - s.y;
      len = VectorLength(dx, dy);
    }
  }
  BtlPath walked;
  walked.AppendCell(prev, goal);
  // Samples the line two or three times per unit of length, so that cells are not skipped. With dx
  // = 4, dy = 0 and n = 8, sample 1 still falls in the start cell, sample 2 one cell on, and
  // sample 8 exactly on the target cell.
  const int32_t n = ((prev->m_flags & CELLF_DETAIL) ? 3 : 2) * len;
  bool blocked = false;
  for (int32_t i = 1; n > 0 && i <= n; ++i) {
    BtlTerrainCell* c = grid->CellAtGrid(s.x + i * dx / n, s.y + i * dy / n);
    // Several samples can fall in one cell; it must be tested and appended once.
    if (c == prev) continue;
    // An entry cell may be entered only from a cell marked near the entry, and an exit cell only
    // from an entry cell. The height test compares with the cell just left, so h has to follow
    // prev.
    if (((c->m_flags & CELLF_BARRIER_ENTRY) && !(prev->m_flags & CELLF_NEAR_ENTRY)) ||
        ((c->m_flags & CELLF_BARRIER_EXIT) && !(prev->m_flags & CELLF_BARRIER_ENTRY)) ||
        IsCellBlockedForUnit(unit, c, flags | PATHF_HEIGHT_STEP, h)) {
      blocked = true;
      break;
    }
    walked.AppendCell(c, goal);
    prev = c;
    h = c->m_height;
  }
  if (!blocked) {
    // The goal is written back to the caller, who thus sees the overshoot when it was used.
    BtlPath::AppendCopy(&route->m_cells, walked);
    walked.Clear();
    AddLeg(route, goal, goal);
    *target = goal;
    return 1;
  }
  // The detour aims at the target as asked, not at the overshoot goal, and *target stays
  // unchanged. It starts from the centre of the last cell in the route, or from `start` if the
  // route got no cells.
  BtlPath::AppendCopy(&route->m_cells, walked);
  walked.Clear();
  const BtlPathNode* last = route->m_cells.Last();
  const FieldPos r = last != nullptr ? last->m_cell->center() : start;
  FieldPos b;
  // The line is traced from the target back towards the route. If it meets a blocked cell that is
  // not impassable, the route goes there first and then on to the target; otherwise one search
  // covers the rest.
  if (FindBlockedCellOnLine(*target, grid, r, &b, unit, flags | PATHF_HEIGHT_STEP) &&
      !(grid->GetCellAtPos(b)->m_flags & CELLF_IMPASSABLE)) {
    if (!SearchGridPath(r, grid, route, b, unit, flags, 1, -1)) return 0;
  }
  last = route->m_cells.Last();
  return SearchGridPath(last != nullptr ? last->m_cell->center() : start, grid, route, *target, unit, flags, 1, -1);
}

// Each leg starts at the centre of the last cell reached, so the legs join up. A failed leg
// returns 0 and leaves the route partly built with m_search_flags at 0. `waypoints` must not be a
// list of this same route, which is emptied before they are read.
int BuildUnitPath(FieldPos start, UnitRoute* route, FieldPos* target, UnitView* unit, uint32_t flags,
                  const BtlPath* waypoints) {
  CBtlTerrainGrid* grid = TerrainGrid();
  ResetUnitRoute(route);
  FieldPos cur = start;
  if (waypoints != nullptr) {
    for (const BtlPathNode* w = waypoints->First(); w != nullptr; w = w->m_next) {
      // A copy, because SearchStraightPath may write its goal back and the waypoint list has to
      // stay as it is.
      FieldPos leg_target = w->m_from;
      const int ok = (flags & PATHF_STRAIGHT_FIRST) ? SearchStraightPath(grid, route, cur, &leg_target, unit, flags)
                                                    : SearchGridPath(cur, grid, route, leg_target, unit, flags, 1, -1);
      if (!ok) return 0;
      if (route->m_cells.Last() != nullptr) cur = route->m_cells.Last()->m_cell->center();
    }
  }
  // PATHF_OVERSHOOT is added for the last leg alone, so the legs to waypoints do not gain it here.
  // The flags stored below are the caller's, without that addition.
  const int ok = (flags & PATHF_STRAIGHT_FIRST)
                     ? SearchStraightPath(grid, route, cur, target, unit, flags | PATHF_OVERSHOOT)
                     : SearchGridPath(cur, grid, route, *target, unit, flags, 0, -1);
  if (!ok) return 0;
  route->m_search_flags = static_cast<int32_t>(flags);
  return 1;
}

namespace {

// The flags, heights and objects of the entry's rectangle, one more cell
// all round (every cell a step from the reached set), and whatever the
// search's tests read of them, the scratch bits left out.
template <class Entry>
uint64_t DeadEndFingerprint(const CBtlTerrainGrid& grid, const Entry& e) {
  // The extra ring takes in the cells that stopped the search, since a change there could open a
  // new way. At the grid's edge it is clamped: an x0 of 0 stays 0.
  const int32_t x0 = std::max(e.x0 - 1, 0), x1 = std::min(e.x1 + 1, kGridSize - 1);
  const int32_t y0 = std::max(e.y0 - 1, 0), y1 = std::min(e.y1 + 1, kGridSize - 1);
  uint64_t h = 0;
  uint32_t column[kGridSize * 3];
  for (int32_t x = x0; x <= x1; ++x) {
    uint32_t* out = column;
    for (int32_t y = y0; y <= y1; ++y) {
      const BtlTerrainCell& c = grid.cells[x * kGridSize + y];
      *out++ = c.m_flags & ~static_cast<uint32_t>(CELLF_OPEN | CELLF_CLOSED);
      *out++ = static_cast<uint32_t>(c.m_height);
      *out++ = static_cast<uint32_t>(c.m_object);
    }
    // The previous column's hash seeds the next, so the result depends on the order of the columns
    // as well as their content.
    h = XXH3_64bits_withSeed(column, static_cast<size_t>(out - column) * sizeof(uint32_t), h);
  }
  return h;
}

}  // namespace

// Gathers what the search's tests read besides the terrain, which the fingerprint covers. Returns
// false for flags whose block tests depend on unit marks, as neither the key nor the fingerprint
// records those.
bool DeadEndKeyFor(const BtlTerrainCell& start, const UnitView* unit, uint32_t flags, SearchDeadEnds::Key* key) {
  if (flags & (PATHF_ENEMY_CELLS | PATHF_HINDRANCE_BLOCKS)) return false;
  key->start = start.m_x * kGridSize + start.m_y;
  key->flags = flags;
  // 0 stands for no unit, 1 for side 0 and 2 for side 1, so a search without a unit does not match
  // one for side 0.
  key->unit = unit != nullptr ? 1 + unit->side : 0;
  key->unit_type = unit != nullptr ? unit->unit_type : 0;
  key->unit_flags = unit != nullptr ? unit->flags & kViewCrossesBarriers : 0;
  // Whether a gate lets a side through is asked of the gate object, so it goes into the key: gates
  // 0 and 2 shut give binary 101, which is 5. An empty slot counts as open, and without a unit
  // side 0 is asked.
  key->shut_gates = 0;
  const int side = unit != nullptr ? unit->side : 0;
  for (int i = 0; i < kGateSlots; ++i) {
    const CBtlObjDoor* gate = GetGate(i);
    if (gate != nullptr && !gate->IsPassableFor(side)) key->shut_gates |= 1u << i;
  }
  return true;
}

// The goal is not part of the key: a failed search opened all it could reach, so one entry answers
// for each goal outside that set. Null means the search has to run.
const SearchDeadEnds::Entry* FindDeadEnd(CBtlTerrainGrid& grid, const SearchDeadEnds::Key& key,
                                         const BtlTerrainCell* goal) {
  const int32_t g = grid.IndexOf(goal);
  for (SearchDeadEnds::Entry& e : grid.dead_ends.entries) {
    if (e.key.start < 0 || !(e.key == key)) continue;
    if ((e.reached[g / 64] >> (g % 64)) & 1u) return nullptr;  // reachable: the search finds it
    // The terrain has changed since the entry was made; a start of -1 frees the slot so that it is
    // not compared again.
    if (DeadEndFingerprint(grid, e) != e.fingerprint) {
      e.key.start = -1;
      return nullptr;
    }
    ++grid.dead_ends.recalls;
    return &e;
  }
  return nullptr;
}

// Leaves the open and closed bits of a failed search without running it. The scratch must have
// been reset before, or cells would be listed twice in touched; listing them lets the next reset
// clear them.
void MarkDeadEnd(CBtlTerrainGrid& grid, const SearchDeadEnds::Entry& entry) {
  grid.found_routes.marked = false;
  for (int32_t w = 0; w < kGridCellCount / 64; ++w) {
    // Visits the set bits from the lowest up: 1100 in binary gives bit 2, becomes 1000, gives bit
    // 3 and ends.
    for (uint64_t bits = entry.reached[w]; bits != 0; bits &= bits - 1) {
      const int32_t i = w * 64 + std::countr_zero(bits);
      grid.cells[i].m_flags |= CELLF_OPEN | CELLF_CLOSED;
      grid.touched[grid.touched_count++] = i;
    }
  }
}

// Must run straight after the failed search, while touched still lists the opened cells. An entry
// with the same key is overwritten, which keeps keys unique for FindDeadEnd; otherwise the slots
// are replaced in turn.
void RememberDeadEnd(CBtlTerrainGrid& grid, const SearchDeadEnds::Key& key) {
  SearchDeadEnds& memo = grid.dead_ends;
  SearchDeadEnds::Entry* e = nullptr;
  for (SearchDeadEnds::Entry& old : memo.entries) {
    if (old.key.start >= 0 && old.key == key) e = &old;
  }
  if (e == nullptr) {
    e = &memo.entries[memo.rover];
    memo.rover = (memo.rover + 1) % SearchDeadEnds::kEntries;
  }
  e->key = key;
  // An inverted rectangle, so the first cell sets both its low and high edges.
  e->x0 = e->y0 = kGridSize;
  e->x1 = e->y1 = -1;
  std::memset(e->reached, 0, sizeof(e->reached));
  for (int32_t k = 0; k < grid.touched_count; ++k) {
    const int32_t i = grid.touched[k];
    const BtlTerrainCell& c = grid.cells[i];
    e->reached[i / 64] |= uint64_t{1} << (i % 64);
    e->x0 = std::min(e->x0, c.m_x);
    e->x1 = std::max(e->x1, c.m_x);
    e->y0 = std::min(e->y0, c.m_y);
    e->y1 = std::max(e->y1, c.m_y);
  }
  e->fingerprint = DeadEndFingerprint(grid, *e);
}

// Step costs decide which route is found but not whether the goal can be reached, so this test is
// stricter than the one in DeadEndKeyFor.
bool RouteMemoFlags(uint32_t flags) {
  // The linked and own zone flags make the step costs read the unit marks;
  // the enemy zone's test never fires (IsCellHinderedForUnit), so it reads
  // nothing that could change.
  return (flags & (PATHF_LINKED_ZONE | PATHF_OWN_ZONE)) == 0;
}

// Matches the exact goal position as well as its cell, because the estimate is measured to the
// position and two goals in one cell may lead to different routes. An outdated entry is dropped
// and gives null.
const SearchRoutes::Entry* FindFoundRoute(CBtlTerrainGrid& grid, const SearchDeadEnds::Key& key,
                                          const BtlTerrainCell* goal_cell, FieldPos goal) {
  const int32_t g = grid.IndexOf(goal_cell);
  for (SearchRoutes::Entry& e : grid.found_routes.entries) {
    if (e.key.start < 0 || e.goal != g || e.goal_pos.x != goal.x || e.goal_pos.y != goal.y || !(e.key == key)) {
      continue;
    }
    if (DeadEndFingerprint(grid, e) != e.fingerprint) {
      e.key.start = -1;
      return nullptr;
    }
    ++grid.found_routes.recalls;
    return &e;
  }
  return nullptr;
}

namespace {

// Links the path's parents (goal first, start last) and notes the entry's
// mark as the one the scratch holds.
void LinkMarkedPath(CBtlTerrainGrid& grid, const SearchRoutes::Entry& entry) {
  // Every path cell was opened, so the next search's reset unlinks it.
  for (std::size_t k = 0; k + 1 < entry.path.size(); ++k) {
    grid.cells[entry.path[k]].m_parent = &grid.cells[entry.path[k + 1]];
  }
  SearchRoutes& memo = grid.found_routes;
  // Copied rather than pointed to, because RememberFoundRoute may reuse the entry's slot before
  // the next remark needs the old mark.
  std::memcpy(memo.marked_opened, entry.opened, sizeof(memo.marked_opened));
  std::memcpy(memo.marked_closed, entry.closed, sizeof(memo.marked_closed));
  memo.marked_path = entry.path;
  memo.marked = true;
}

}  // namespace

// Needs reset scratch, like MarkDeadEnd. Just the opened cells go into touched, since closed cells
// are among them. Costs and estimates stay zero, so what remains of the search is the bits and the
// path's parents.
void MarkFoundRoute(CBtlTerrainGrid& grid, const SearchRoutes::Entry& entry) {
  for (int32_t w = 0; w < kGridCellCount / 64; ++w) {
    for (uint64_t bits = entry.opened[w]; bits != 0; bits &= bits - 1) {
      const int32_t i = w * 64 + std::countr_zero(bits);
      grid.cells[i].m_flags |= CELLF_OPEN;
      grid.touched[grid.touched_count++] = i;
    }
    for (uint64_t bits = entry.closed[w]; bits != 0; bits &= bits - 1) {
      grid.cells[w * 64 + std::countr_zero(bits)].m_flags |= CELLF_CLOSED;
    }
  }
  LinkMarkedPath(grid, entry);
}

namespace {

// A Debug build checks that a remark left every cell's scratch as the reset
// and the full mark would have: the entry's open and closed bits, its
// path's links, nothing else linked or costed, and the opened cells touched.
void CheckRemark(const CBtlTerrainGrid& grid, const SearchRoutes::Entry& entry) {
#ifndef NDEBUG
  // Bit sets on the stack (the route recalls come every step of a battle;
  // a heap vector a call was a large part of the check).
  uint64_t linked[kGridCellCount / 64] = {};
  for (std::size_t k = 0; k + 1 < entry.path.size(); ++k) {
    const int32_t i = entry.path[k];
    linked[i / 64] |= uint64_t{1} << (i % 64);
  }
  uint64_t touched[kGridCellCount / 64] = {};
  for (int32_t k = 0; k < grid.touched_count; ++k) {
    const int32_t i = grid.touched[k];
    touched[i / 64] |= uint64_t{1} << (i % 64);
  }
  auto fail = [](int32_t i) {
    std::fprintf(stderr, "found-route memo: cell %d differs from a full mark after a remark\n", i);
    std::abort();
  };
  // A path cell links to the cell after it (the path was read along the
  // parents, so a cell listed twice has the same one after it).
  for (std::size_t k = 0; k + 1 < entry.path.size(); ++k) {
    if (grid.cells[entry.path[k]].m_parent != &grid.cells[entry.path[k + 1]]) fail(entry.path[k]);
  }
  int32_t opened_count = 0;
  for (int32_t w = 0; w < kGridCellCount / 64; ++w) {
    const uint64_t opened = entry.opened[w], closed = entry.closed[w];
    opened_count += std::popcount(opened);
    // The lowest bit set in the exclusive or is the first cell on which the two sets disagree.
    if (touched[w] != opened) fail(w * 64 + std::countr_zero(touched[w] ^ opened));
    // The differences of a word's cells gathered without a test a cell;
    // the cell is looked for only when there is one.
    uint64_t differs = 0;
    for (int32_t b = 0; b < 64; ++b) {
      const BtlTerrainCell& c = grid.cells[w * 64 + b];
      const uint32_t want = static_cast<uint32_t>((opened >> b) & 1u) * CELLF_OPEN |
                            static_cast<uint32_t>((closed >> b) & 1u) * CELLF_CLOSED;
      // 1 for a cell that should have no parent. Multiplying the pointer by it makes a stray link
      // count as a difference while a path cell adds nothing.
      const uint64_t unlinked = ((linked[w] >> b) & 1u) ^ 1u;
      differs |= ((c.m_flags & (CELLF_OPEN | CELLF_CLOSED)) ^ want) | c.m_step_cost | c.m_cost | c.m_estimate |
                 reinterpret_cast<uintptr_t>(c.m_open_next) | reinterpret_cast<uintptr_t>(c.m_parent) * unlinked;
    }
    if (differs != 0) {
      for (int32_t b = 0; b < 64; ++b) {
        const BtlTerrainCell& c = grid.cells[w * 64 + b];
        const bool ok = ((c.m_flags & CELLF_OPEN) != 0) == (((opened >> b) & 1u) != 0) &&
                        ((c.m_flags & CELLF_CLOSED) != 0) == (((closed >> b) & 1u) != 0) &&
                        (((linked[w] >> b) & 1u) != 0 || c.m_parent == nullptr) && c.m_step_cost == 0 &&
                        c.m_cost == 0 && c.m_estimate == 0 && c.m_open_next == nullptr;
        if (!ok) fail(w * 64 + b);
      }
    }
  }
  // Catches a cell listed twice in touched, which the bit set above cannot show.
  if (opened_count != grid.touched_count) {
    std::fprintf(stderr, "found-route memo: %d cells touched after a remark, %d opened\n", grid.touched_count,
                 opened_count);
    std::abort();
  }
#else
  (void)grid;
  (void)entry;
#endif
}

}  // namespace

// Requires memo.marked, that is, scratch still holding the last marked route. It rewrites just the
// cells that differ, which saves a full reset and mark when similar routes are recalled one after
// another.
void RemarkFoundRoute(CBtlTerrainGrid& grid, const SearchRoutes::Entry& entry) {
  SearchRoutes& memo = grid.found_routes;
  // The scratch holds the earlier mark: its cells' costs, estimates and
  // open links are zero (reset before it was marked), so a reset would
  // change only their open and closed bits and the old path's parents.
  for (std::size_t k = 0; k + 1 < memo.marked_path.size(); ++k) grid.cells[memo.marked_path[k]].m_parent = nullptr;
  bool same_cells = true;
  for (int32_t w = 0; w < kGridCellCount / 64; ++w) {
    const uint64_t opened = entry.opened[w], closed = entry.closed[w];
    // Closed bits do not count here, because touched lists opened cells and stays right when only
    // the closed set differs.
    same_cells = same_cells && opened == memo.marked_opened[w];
    // Closed cells are opened cells, so a cell outside both marks is
    // untouched by either.
    for (uint64_t bits = (opened ^ memo.marked_opened[w]) | (closed ^ memo.marked_closed[w]); bits != 0;
         bits &= bits - 1) {
      const int b = std::countr_zero(bits);
      uint32_t& f = grid.cells[w * 64 + b].m_flags;
      f = (f & ~static_cast<uint32_t>(CELLF_OPEN | CELLF_CLOSED)) |
          (((opened >> b) & 1u) != 0 ? static_cast<uint32_t>(CELLF_OPEN) : 0u) |
          (((closed >> b) & 1u) != 0 ? static_cast<uint32_t>(CELLF_CLOSED) : 0u);
    }
  }
  // The touched cells are the opened ones (the reset's order does not
  // matter).
  if (!same_cells) {
    grid.touched_count = 0;
    for (int32_t w = 0; w < kGridCellCount / 64; ++w) {
      for (uint64_t bits = entry.opened[w]; bits != 0; bits &= bits - 1) {
        grid.touched[grid.touched_count++] = w * 64 + std::countr_zero(bits);
      }
    }
  }
  LinkMarkedPath(grid, entry);
  CheckRemark(grid, entry);
}

// Must run after a successful search and before the next reset, because it reads the touched
// cells, their closed bits and the parents. Replacement works as in RememberDeadEnd.
void RememberFoundRoute(CBtlTerrainGrid& grid, const SearchDeadEnds::Key& key, const BtlTerrainCell* start_cell,
                        const BtlTerrainCell* goal_cell, FieldPos goal) {
  SearchRoutes& memo = grid.found_routes;
  const int32_t g = grid.IndexOf(goal_cell);
  SearchRoutes::Entry* e = nullptr;
  for (SearchRoutes::Entry& old : memo.entries) {
    if (old.key.start >= 0 && old.key == key && old.goal == g && old.goal_pos.x == goal.x && old.goal_pos.y == goal.y) {
      e = &old;
    }
  }
  if (e == nullptr) {
    e = &memo.entries[memo.rover];
    memo.rover = (memo.rover + 1) % SearchRoutes::kEntries;
  }
  e->key = key;
  e->goal = g;
  e->goal_pos = goal;
  e->x0 = e->y0 = kGridSize;
  e->x1 = e->y1 = -1;
  std::memset(e->opened, 0, sizeof(e->opened));
  std::memset(e->closed, 0, sizeof(e->closed));
  for (int32_t k = 0; k < grid.touched_count; ++k) {
    const int32_t i = grid.touched[k];
    const BtlTerrainCell& c = grid.cells[i];
    e->opened[i / 64] |= uint64_t{1} << (i % 64);
    if (c.m_flags & CELLF_CLOSED) e->closed[i / 64] |= uint64_t{1} << (i % 64);
    e->x0 = std::min(e->x0, c.m_x);
    e->x1 = std::max(e->x1, c.m_x);
    e->y0 = std::min(e->y0, c.m_y);
    e->y1 = std::max(e->y1, c.m_y);
  }
  e->path.clear();
  // Follows the parents from goal to start, so a route S, A, G is stored as G, A, S, the order
  // LinkMarkedPath expects. The size limit ends the walk even if the parents formed a loop.
  for (const BtlTerrainCell* c = goal_cell; c != nullptr && e->path.size() < kGridCellCount;
       c = c == start_cell ? nullptr : c->m_parent) {
    e->path.push_back(grid.IndexOf(c));
  }
  e->fingerprint = DeadEndFingerprint(grid, *e);
}

// Within a group, routes match by their first and last cells alone. Groups other than 0 and 1 skip
// the cache, as the -1 passed by BuildUnitPath does. The route's lists should be empty on entry,
// because the copies are appended.
int FindCachedRoute(int group, CBtlTerrainGrid* grid, UnitRoute* route, const BtlTerrainCell* start,
                    const BtlTerrainCell* goal) {
  if (group < 0 || group > 1) return 0;
  for (UnitRoute* q : grid->route_cache[group]) {
    if (q == nullptr || q == route || q->m_current == nullptr) continue;
    const BtlPathNode* first = q->m_cells.First();
    const BtlPathNode* last = q->m_cells.Last();
    if (first == nullptr || last == nullptr || first->m_cell != start || last->m_cell != goal) continue;
    BtlPath::AppendCopy(&route->m_cells, q->m_cells);
    BtlPath::AppendCopy(&route->m_legs, q->m_legs);
    route->m_current = route->m_cells.First();
    for (int k = 0; k < kRouteLegs; ++k) route->m_leg_targets[k] = q->m_leg_targets[k];
    // The other route's leg ends point at its own nodes, which go back to the pool when it is
    // cleared, so they are not copied; slot 0 gets this route's first node.
    route->m_leg_ends[0] = route->m_current;
    route->m_end = goal->center();
    return 1;
  }
  return 0;
}

// Stores the bare pointer without taking ownership, and overwrites the group's slots in turn. The
// route must stay at its address while cached; its destructor has the grid forget it.
void CacheRoute(int group, CBtlTerrainGrid* grid, UnitRoute* route) {
  if (group < 0 || group > 1) return;
  grid->route_cache[group][grid->route_rover[group]] = route;
  grid->route_rover[group] = (grid->route_rover[group] + 1) % kRouteCacheSize;
}

}  // namespace battle
