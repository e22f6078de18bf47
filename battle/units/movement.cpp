// Unit movement: placement, routes, the anchor and its rows, soldier slots,
// the two push-aside moves, contacts, cell marks and the route rings.
#include <algorithm>
#include <climits>
#include <vector>

#include "battle/field/line_walks.h"
#include "battle/field/obj_manager.h"
#include "battle/units/formation_tables.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/units/unit_math.h"
#include "battle/world.h"
#include "battle/wrap.h"

namespace battle {

namespace {

// Terrain speed table: 32 kinds x 11 columns, 10 unless listed.
struct TerrainSpeedTable {
  int8_t v[32][11];
  // Column 10 is 0 for all kinds, so a unit using that column gets no speed from the terrain.
  // Kinds 6 and 23, 7 and 24, and 21 and 22 share their rows.
  constexpr TerrainSpeedTable() : v{} {
    for (auto& row : v)
      for (int c = 0; c < 11; ++c) row[c] = c == 10 ? 0 : 10;
    const int8_t k6[10] = {10, 5, 5, 5, 5, 10, 5, 5, 5, 5};
    const int8_t k7[10] = {5, 5, 8, 5, 5, 10, 10, 12, 10, 10};
    const int8_t k21[10] = {7, 5, 7, 5, 5, 7, 5, 7, 5, 5};
    for (int c = 0; c < 10; ++c) {
      v[6][c] = v[23][c] = k6[c];
      v[7][c] = v[24][c] = k7[c];
      v[21][c] = v[22][c] = k21[c];
    }
  }
};
constexpr TerrainSpeedTable kTerrainSpeeds;

CBtlTerrainGrid& Grid() { return CurrentWorld()->grid(); }

FieldPos Add(FieldPos a, FieldPos b) { return {wrap::Add(a.x, b.x), wrap::Add(a.y, b.y)}; }
FieldPos Sub(FieldPos a, FieldPos b) { return {wrap::Sub(a.x, b.x), wrap::Sub(a.y, b.y)}; }
bool IsZero(FieldPos p) { return p.x == 0 && p.y == 0; }

FieldPos NodePos(const BtlPathNode* n) { return n->m_cell->center(); }

// Turns a row and column into an offset for heading h, whose length is taken as 32768. Rows run
// backwards and columns sideways: h = (32768, 0), row 2, column 3 and spacing 100 give (-200,
// 300). The products are built in 64 bits because a heading part times a distance can pass 32
// bits.
FieldPos CellOffset(FieldPos h, int32_t row, int32_t column, int32_t e) {
  const int64_t re = -static_cast<int64_t>(row) * e;
  const int64_t ce = static_cast<int64_t>(column) * e;
  return {static_cast<int32_t>((h.x * re - h.y * ce) / 32768), static_cast<int32_t>((h.x * ce + h.y * re) / 32768)};
}

}  // namespace

// An index outside the table yields 0, which stops the unit instead of reading past the array.
int32_t TerrainSpeedValue(int kind, int column) {
  if (kind < 0 || kind >= 32 || column < 0 || column >= 11) return 0;
  return kTerrainSpeeds.v[kind][column];
}

int32_t CUnitFormation::TerrainSpeedAt(FieldPos p) {
  const BtlTerrainCell* c = Grid().GetCellAtPos(p);
  // The division by 20 makes the common table value 10 mean half of m_speed: a speed of 1000 gives
  // 500, and a value of 12 gives 600.
  return wrap::Mul(TerrainSpeedValue(c->m_terrain, m_speed_column), m_speed) / 20;
}

void CUnitFormation::UpdateTerrainSpeed() { m_terrain_speed = TerrainSpeedAt(LeaderPos()); }

// Gives the wanted cell when the line to it from the anchor is open, and otherwise a free point on
// that same line, so a soldier is not sent to the far side of an obstacle.
FieldPos CUnitFormation::CellPosition(int32_t row, int32_t column, FieldPos anchor, FieldPos heading) {
  const FieldPos target = Add(anchor, CellOffset(heading, row, column, RowSpacing()));
  FieldPos out;
  SyncView();
  if (FindBlockedCellOnLine(anchor, &Grid(), target, &out, this, 4416) != 0) {
    FindFreeCellOnLine(&Grid(), &out, anchor, target, this, 4416);
    return out;
  }
  return target;
}

// Puts the unit down at once: present and previous positions and goals are set together, leaving
// no movement to carry out. The rows have to be rebuilt before the soldiers are placed, since each
// front soldier starts from the point of its row.
void CUnitFormation::PlaceAt(FieldPos at, FieldPos heading) {
  m_anchor = m_anchor_prev = m_move_goal = at;
  ScaleVectorTo(heading, &m_heading, 32768);
  RebuildRows();
  m_return_point = m_placed_anchor = at;
  m_placed_heading = m_heading;
  m_facing_index = 0;
  // Every soldier is put at its place: the front at its formation cell,
  // the reserve at the anchor.
  for (KeyedListNode* n = m_front.m_head.m_next; n != nullptr; n = n->m_next) {
    auto* s = static_cast<CUnitSoldier*>(n->m_ptr);
    const FieldPos r = m_rows_pos[std::clamp(s->m_row, 0, kFormationRowCount - 1)];
    // Row 0 is passed because the row's own point already lies the right distance behind the
    // anchor; only the column is still to be added.
    s->PlaceAt(CellPosition(0, s->m_column, r, m_heading), m_heading);
  }
  for (KeyedListNode* n = m_reserve.m_head.m_next; n != nullptr; n = n->m_next)
    static_cast<CUnitSoldier*>(n->m_ptr)->PlaceAt(at, m_heading);
}

// Tests the anchor and the front soldiers, not the reserve. Types 0 and 2 may stand on restricted
// cells, the other types may not.
int CUnitFormation::IsPlacementBlocked() {
  const uint32_t mask = static_cast<uint32_t>(CELLF_IMPASSABLE) |
                        (m_unit_type != 0 && m_unit_type != 2 ? static_cast<uint32_t>(CELLF_RESTRICTED) : 0u);
  if ((Grid().GetCellAtPos(m_anchor_prev)->m_flags & mask) != 0) return 1;
  for (KeyedListNode* n = m_front.m_head.m_next; n != nullptr; n = n->m_next) {
    if ((Grid().GetCellAtPos(static_cast<CUnitSoldier*>(n->m_ptr)->m_current)->m_flags & mask) != 0) return 1;
  }
  return 0;
}

// Lays the rows out straight behind the anchor, row i at i + 1 spacings. Does nothing while
// another unit engages this one, so callers cannot count on new row points then.
void CUnitFormation::RebuildRows() {
  if (m_contacts[kEngagedBy].count() != 0) return;
  FieldPos s;
  ScaleVectorTo(m_heading, &s, RowSpacing());
  SyncView();
  FieldPos previous = m_anchor;
  for (int i = 0; i < kFormationRowCount; ++i) {
    FieldPos p{wrap::Sub(m_anchor.x, wrap::Mul(i + 1, s.x)), wrap::Sub(m_anchor.y, wrap::Mul(i + 1, s.y))};
    const BtlTerrainCell* cell = Grid().GetCellAtPos(p);
    // A blocked row is drawn in towards the row before it. As previous takes the corrected point,
    // the next blocked row is drawn towards a place that has already been cleared of obstacles.
    if (IsCellBlockedForUnit(this, cell, 4416, cell->m_height) != 0) {
      FieldPos free;
      FindFreeCellOnLine(&Grid(), &free, p, previous, this, 4416);
      p = free;
    }
    // All four arrays get the same point, so neither the next step nor the drawing between steps
    // sees a row in motion.
    m_rows_draw[i] = m_rows_prev[i] = m_rows_pos[i] = m_rows_goal[i] = p;
    m_rows_heading[i] = m_heading;
    previous = p;
  }
}

// Turns the unit along its new route and moves the anchor onto it. The rows and soldier slots
// still match the old heading afterwards, so IssueMoveTo rebuilds both right after this call.
void CUnitFormation::FaceRoute() {
  BtlPathNode* last = m_route.m_cells.Last();
  if (last == nullptr) return;
  SyncView();
  BtlPathNode* n0 = nullptr;
  // Searches back from the end for the furthest route cell that carries this unit's mark and none
  // of the enemy's. A gate cell counts only when the gate lets this side through.
  for (BtlPathNode* n = last; n != nullptr && n->m_cell != nullptr; n = n->m_prev) {
    const BtlTerrainCell* c = n->m_cell;
    if (IsUnitMarkedInCell(c, 0, this) == 0 || IsSideMarkedInCell(c, 1 - GetSide(), 0) != 0) continue;
    if ((c->m_flags & CELLF_GATE) != 0) {
      CBtlObjDoor* gate = GetGate(c->m_object);
      if (gate == nullptr || gate->IsPassableFor(GetSide()) == 0) continue;
    }
    n0 = n;
    break;
  }
  FieldPos p;
  if (n0 != nullptr) {
    p = NodePos(n0);
  } else {
    n0 = m_route.m_cells.First();
    p = m_anchor;
  }
  // The direction is taken to the mean of up to five nodes, which smooths the corners of a cell
  // path. From p at x = 100 with nodes at 100, 200, 300, 400 and 500 the mean is 300 and d.x is
  // 200. The sums are 64 bits wide to hold five positions.
  int64_t sx = 0, sy = 0;
  int count = 0;
  for (BtlPathNode* n = n0; n != nullptr && count < 5; n = n->m_next, ++count) {
    sx += NodePos(n).x;
    sy += NodePos(n).y;
  }
  if (count == 0) return;
  const FieldPos d{static_cast<int32_t>(sx / count) - p.x, static_cast<int32_t>(sy / count) - p.y};
  if (!IsZero(d)) {
    m_anchor_prev = m_anchor = m_move_goal = p;
    ScaleVectorTo(d, &m_heading, 32768);
  }
}

// Gives each soldier a slot in the grid of this variant and size. The leader and the ranged
// soldier have cells of their own; the others each take the nearest free cell, in the order of
// their old slots, which keeps the walking short when the shape changes. m_rows_used ends as the
// number of rows in use.
void CUnitFormation::PlaceFormation(int32_t variant, int32_t size) {
  const FormationTables* t = m_tables;
  m_formation_size = size;
  m_routed_variant = variant;
  m_rows_used = 0;
  bool taken[kFormationRows][kFormationColumns] = {};
  const auto& grid = t->grid[variant * 5 + std::clamp(m_unit_type, 0, 4)][std::clamp(size, 0, 9)];
  // 2.
  for (int r = 0; r < kFormationRows; ++r) {
    for (int c = 0; c < kFormationColumns; ++c) {
      // Cells of 0 or less are closed to ordinary soldiers, and a negative one is the leader's
      // place. Columns are stored around the middle: grid column 8 is 0 and column 0 is -8.
      if (grid[r][c] > 0) continue;
      taken[r][c] = true;
      if (grid[r][c] < 0 && m_leader != nullptr) {
        m_leader->m_row = r;
        m_leader->m_column = c - 8;
        m_rows_used = std::max(m_rows_used, r);
      }
    }
  }
  // 3.
  CUnitSoldier* special = nullptr;
  for (int i = 0; i < m_soldier_count; ++i) {
    if ((m_soldiers[i].m_flags & kSoldierRanged) != 0) {
      special = &m_soldiers[i];
      break;
    }
  }
  // The cell with the special code is closed only when a ranged soldier exists; without one an
  // ordinary soldier may fill it.
  if (special != nullptr) {
    for (int r = 0; r < kFormationRows; ++r) {
      for (int c = 0; c < kFormationColumns; ++c) {
        if (grid[r][c] != kCellSpecial) continue;
        taken[r][c] = true;
        m_rows_used = std::max(m_rows_used, r);
        special->m_row = r;
        special->m_column = c - 8;
      }
    }
  }
  // 4.
  CUnitSoldier* at[kFormationRows][kFormationColumns] = {};
  for (int i = 0; i < m_soldier_count; ++i) {
    CUnitSoldier& s = m_soldiers[i];
    if ((s.m_flags & (kSoldierFalling | kSoldierDown | kSoldierBannerBearer | kSoldierRanged)) != 0) continue;
    const int r = s.m_row, c = s.m_column + 8;
    if (r < 0 || r >= kFormationRows || c < 0 || c >= kFormationColumns) continue;
    at[r][c] = &s;
  }
  // 5.
  FieldPos cell_pos[kFormationRows][kFormationColumns];
  // Positions are worked out once before the matching, because each needs a walk over the terrain
  // and the matching compares every soldier with every free cell.
  for (int r = 0; r < kFormationRows; ++r)
    for (int c = 0; c < kFormationColumns; ++c)
      if (!taken[r][c]) cell_pos[r][c] = CellPosition(r, c - 8, m_anchor, m_heading);
  int last_r = 0, last_c = 0;
  for (int r = 0; r < kFormationRows; ++r) {
    for (int c = 0; c < kFormationColumns; ++c) {
      CUnitSoldier* s = at[r][c];
      if (s == nullptr) continue;
      int best_r = -1, best_c = -1;
      int32_t best = INT_MAX;
      for (int rr = 0; rr < kFormationRows; ++rr) {
        for (int cc = 0; cc < kFormationColumns; ++cc) {
          if (taken[rr][cc]) continue;
          const int32_t d = VectorLength(Sub(cell_pos[rr][cc], s->m_next));
          // A strict comparison, so of two equally near cells the one found first, further forward
          // or further left in the grid, is kept.
          if (best_r < 0 || d < best) {
            best = d;
            best_r = rr;
            best_c = cc;
          }
        }
      }
      // When the grid has fewer cells than there are soldiers, those left over share the slot that
      // was given out last.
      if (best_r >= 0) {
        taken[best_r][best_c] = true;
        last_r = best_r;
        last_c = best_c;
        m_rows_used = std::max(m_rows_used, best_r);
        s->m_row = best_r;
        s->m_column = best_c - 8;
        if (grid[best_r][best_c] == kCellHeldBack) {
          s->m_flags = (s->m_flags | kSoldierHeldBack) & ~0x800u;
        } else {
          s->m_flags &= ~0xc00u;
        }
      } else {
        s->m_row = last_r;
        s->m_column = last_c - 8;
      }
    }
  }
  // 6.
  m_rows_used += 1;
  // Bit 0x4000 marks the soldiers on the front mask. RouteStep tries only these on the cells
  // ahead, so the bit has to be renewed whenever slots change.
  const auto& front = t->front[variant * 5 + std::clamp(m_unit_type, 0, 4)][std::clamp(size, 0, 9)];
  for (KeyedListNode* n = m_front.m_head.m_next; n != nullptr; n = n->m_next) {
    auto* s = static_cast<CUnitSoldier*>(n->m_ptr);
    s->m_flags &= ~0x4000u;
    const int r = s->m_row, c = s->m_column + 8;
    if (r >= 0 && r < kFormationRows && c >= 0 && c < kFormationColumns && front[r][c] != 0) s->m_flags |= 0x4000u;
  }
}

// Tries up to three searches, from strict to loose: with hindrances blocking if asked for, with
// the given flags, and with none. Returns non-zero at the first success. The goal is copied afresh
// for each try because the search gets a pointer to it and may alter it.
int CUnitFormation::PlanRoute(FieldPos from, FieldPos to, uint32_t flags, bool first_with_hindrance,
                              const BtlPath* waypoints) {
  SyncView();
  CurrentWorld()->units().CountEvent(UnitEvent::kRouteSearch);
  FieldPos target = to;
  if (first_with_hindrance && (flags & PATHF_HINDRANCE_BLOCKS) == 0) {
    if (BuildUnitPath(from, &m_route, &target, this, flags | PATHF_HINDRANCE_BLOCKS, waypoints) != 0) return 1;
    target = to;
  }
  if (BuildUnitPath(from, &m_route, &target, this, flags, waypoints) != 0) return 1;
  if (flags != 0) {
    target = to;
    return BuildUnitPath(from, &m_route, &target, this, 0, waypoints);
  }
  return 0;
}

// A unit on the march that is not engaged, and has no opponent unless in ranged mode, only swaps
// its route and keeps its ranks. Any other unit is turned to the route and formed up anew, except
// when the leader stands on a raised cell.
int CUnitFormation::IssueMoveTo(uint32_t flags, FieldPos point) {
  const FieldPos f = LeaderPos();
  if ((m_flags & kUnitMoved) != 0 && (m_orders.TopOpponent() == nullptr || (m_flags & kUnitRangedMode) != 0) &&
      m_contacts[kEngagedBy].count() == 0) {
    return PlanRoute(f, point, flags, false, &m_waypoints);
  }
  if (PlanRoute(f, point, flags, false, &m_waypoints) == 0) return 0;
  if ((GetLeaderCellFlags() & CELLF_RAISED) != 0) return 1;
  FaceRoute();
  RebuildRows();
  PlaceFormation(m_routed_variant, m_formation_size);
  return 1;
}

// The slowest marching member of the speed group sets the pace: own speed 500 with others at 400
// and 300 gives 300. As soon as a member on this side has an opponent the unit goes at its own
// speed. Callers take a result equal to m_terrain_speed to mean that no group limit applies.
int32_t CUnitFormation::GroupSpeed() {
  int32_t g = m_terrain_speed;
  CUnitManager& units = CurrentWorld()->units();
  for (int s = 0; s < 32; ++s) {
    if ((m_speed_group_mask >> s & 1u) == 0) continue;
    CUnitFormation* u = units.GetUnit(s);
    if (u == nullptr || u->GetSide() != GetSide()) continue;
    if (u->m_orders.TopOpponent() != nullptr) return m_terrain_speed;
    if ((u->m_flags & kUnitHarmfulEffect) != 0) continue;
    const int32_t top = u->TopOrder();
    if (top == kOrderWalk || top == kOrderChase || top == kOrderFallBack || top == 18)
      g = std::min(g, u->m_terrain_speed);
  }
  return g;
}

// Carries the anchor and each row one step towards the goals that RouteStep has set, then sends
// the front soldiers to their slots beside the row points.
void CUnitFormation::MoveStep() {
  // 1.
  const int32_t g = GroupSpeed();
  m_anchor_prev = m_anchor;
  // Without a group limit the speed is read from the terrain under the anchor; with one, the pace
  // holds whatever the terrain.
  const int32_t v = g == m_terrain_speed ? TerrainSpeedAt(m_anchor_prev) : g;
  // 2.
  const FieldPos to_goal = Sub(m_move_goal, m_anchor_prev);
  const int32_t d = VectorLength(to_goal);
  // The last stretch shorter than a step is covered at once, so the goal is hit exactly: 250 at a
  // speed of 100 leaves 150, then 50, then 0. The test d > 0 keeps the ratio from dividing by zero
  // at speed 0.
  if (d >= v && d > 0) {
    FieldPos step;
    ScaleVectorByRatio(&step, to_goal, v, d);
    m_anchor = Add(m_anchor_prev, step);
    // The heading follows the movement only while there is a route, so a unit pushed aside keeps
    // the direction it was given.
    if (m_route.m_cells.First() != nullptr) ScaleVectorByRatio(&m_heading, to_goal, 32768, d);
  } else {
    m_anchor = m_move_goal;
  }
  // 3.
  for (int i = 0; i < m_row_count && i < kFormationRowCount; ++i) {
    m_rows_prev[i] = m_rows_pos[i];
    const int32_t vi = g == m_terrain_speed ? TerrainSpeedAt(m_rows_prev[i]) : g;
    const FieldPos r = Sub(m_rows_goal[i], m_rows_prev[i]);
    const int32_t dr = VectorLength(r);
    if (dr >= vi && dr > 0) {
      FieldPos step;
      ScaleVectorByRatio(&step, r, vi, dr);
      m_rows_pos[i] = Add(m_rows_prev[i], step);
    } else {
      m_rows_pos[i] = m_rows_goal[i];
    }
  }
  // 4.
  const bool moved = !(m_anchor == m_anchor_prev);
  m_flags = moved ? (m_flags | kUnitMoved) : (m_flags & ~kUnitMoved);
  if (moved) {
    bool raised = false;
    for (int i = 0; i < m_row_count && i < kFormationRowCount && !raised; ++i)
      raised = (Grid().GetCellAtPos(m_rows_pos[i])->m_flags & CELLF_RAISED) != 0;
    // Variant 1 is used while any row stands on a raised cell and variant 0 otherwise. Slots are
    // dealt out again only when that changes, and only while the unit moves.
    if (raised && m_routed_variant != 1) {
      PlaceFormation(1, m_formation_size);
    } else if (!raised && m_routed_variant != 0) {
      PlaceFormation(0, m_formation_size);
    }
  }
  // 5.
  m_facing_index = DirectionOfVector(m_heading.x, m_heading.y);
  // An opponent overrides the marching direction, but for the facing index only; the heading and
  // with it the ranks stay as they are.
  if (IBtlFocusableObj* t = m_orders.TopOpponent(); t != nullptr) {
    const FieldPos to = Sub(t->GetPosition(nullptr), LeaderPos());
    if (!IsZero(to)) m_facing_index = DirectionOfVector(to.x, to.y);
  }
  // 6.
  SyncView();
  // INT_MAX means no group limit is passed on to the soldiers.
  const int32_t limit = g != m_terrain_speed ? g : INT_MAX;
  for (KeyedListNode* n = m_front.m_head.m_next; n != nullptr; n = n->m_next) {
    auto* s = static_cast<CUnitSoldier*>(n->m_ptr);
    const int row = std::clamp(s->m_row, 0, kFormationRowCount - 1);
    const FieldPos r = m_rows_pos[row];
    // Each row uses its own heading, so in a turn the front ranks swing round before the rear
    // ones.
    FieldPos slot = Add(r, CellOffset(m_rows_heading[row], 0, s->m_column, RowSpacing()));
    FieldPos out;
    if (FindBlockedCellOnLine(r, &Grid(), slot, &out, this, 4416) != 0)
      FindFreeCellOnLine(&Grid(), &slot, r, m_anchor, this, 4416);
    s->Move(limit, slot);
  }
}

// Used while the unit has an opponent. Puts the current node at the last route cell the unit
// already stands on and the goal at the anchor, so the march halts but can be taken up from the
// right place. With no marked cell a node chosen earlier is kept.
void CUnitFormation::ReaimAtRoute() {
  if (m_route.m_cells.First() == nullptr) return;
  SyncView();
  BtlPathNode* choice = nullptr;
  BtlPathNode* start =
      m_route.m_progress >= 0 && m_route.m_progress < kRouteLegs ? m_route.m_leg_ends[m_route.m_progress] : nullptr;
  for (BtlPathNode* n = start; n != nullptr && n->m_cell != nullptr; n = n->m_prev) {
    if (IsUnitMarkedInCell(n->m_cell, 0, this) != 0) {
      choice = n;
      break;
    }
  }
  if (choice == nullptr) {
    if (m_route.m_current != nullptr) return;
    choice = m_route.m_cells.First();
  }
  if (choice != m_route.m_current) {
    m_move_goal = m_anchor;
    m_route.m_current = choice;
  }
}

// Sets the goals for the next MoveStep. It finds where on the route the unit stands, walks ahead
// as far as the formation fits, shortens the result to one step and strings the rows out behind
// it. An opponent that is not a broken unit stops this and leads to ReaimAtRoute instead.
void CUnitFormation::RouteStep() {
  IBtlFocusableObj* opp = m_orders.TopOpponent();
  if (opp != nullptr && !(opp->GetKind() == kKindUnit && (static_cast<CUnitFormation*>(opp)->m_flags & kUnitBroken))) {
    ReaimAtRoute();
    return;
  }
  SyncView();
  BattleWorld* world = CurrentWorld();
  const int side = GetSide();
  // 1.
  const int32_t g = GroupSpeed();
  const int32_t v = g == m_terrain_speed ? TerrainSpeedAt(m_anchor) : g;
  UnitRoute& route = m_route;
  if (route.m_cells.First() != nullptr) {
    // 2. The start node.
    BtlPathNode* S = route.m_leg_ends[std::clamp(route.m_progress, 0, kRouteLegs - 1)];
    if (S == nullptr) S = route.m_cells.Last();
    FieldPos P0 = NodePos(S);
    BtlPathNode* start = nullptr;
    BtlPathNode* n = S;
    // Walks back from the end of the current leg to a cell with the unit's mark. If the leg's end
    // itself is marked, the leg is done and the search goes on from just before the next leg's
    // end; with no leg left the start becomes the route's last node.
    while (true) {
      if (n == nullptr || n->m_cell == nullptr) {
        start = route.m_current != nullptr ? route.m_current : S;
        break;
      }
      if (IsUnitMarkedInCell(n->m_cell, 0, this) != 0) {
        if (n != S) {
          start = n;
          P0 = NodePos(n);
          break;
        }
        // The current leg is reached.
        if (BtlPathNode* leg = route.m_legs.First(); leg != nullptr) route.m_legs.RemoveCell(leg->m_cell);
        if (route.m_legs.First() != nullptr) {
          route.m_progress = std::min(route.m_progress + 1, 10);
          BtlPathNode* end = route.m_leg_ends[route.m_progress];
          n = end != nullptr ? end->m_prev : nullptr;
          // S stays what it was for the comparisons.
          continue;
        }
        start = route.m_cells.Last();
        break;
      }
      n = n->m_prev;
    }
    if (start == route.m_cells.Last()) {
      // 3.
      FieldPos out;
      // On the last node the unit leaves the cell path and heads for the exact end point, provided
      // the straight line is open. The route is then dropped, which the steps below have to check
      // for.
      if (FindBlockedCellOnLine(m_anchor, &world->grid(), route.m_end, &out, this, 320) == 0) {
        m_move_goal = route.m_end;
        ResetUnitRoute(&route);
      }
    } else {
      // 4. The walk.
      const int32_t L = std::max(102400, wrap::Mul(5, v));
      const int32_t h0 = start->m_cell->m_height;
      const uint32_t detail_bit = side == 0 ? CELLF_DETAIL0 : CELLF_DETAIL1;
      int D = (start->m_cell->m_flags & detail_bit) != 0 ? 1 : 0;
      BtlPathNode* G = start;
      CBtlObjHeadQuarters* own_hq = GetHeadQuarters(side);
      for (BtlPathNode* N = start; N != nullptr; N = N->m_next) {
        const FieldPos p = NodePos(N);
        int32_t f = VectorLength(Sub(p, P0));
        // The walk ends at a height more than one level from the start, so from height 3 it
        // accepts 2 to 4, or beyond L from P0. P0 moves along with cells the unit already holds,
        // so the distance counts from the last of these.
        if (N->m_cell->m_height < h0 - 1 || N->m_cell->m_height > h0 + 1 || f > L) break;
        if (f == 0) {
          G = N;
          continue;
        }
        // Cells of the own headquarters are taken without trying the formation on them. The
        // enemy's plan 19 shuts them to a unit whose start cell is in neither headquarters.
        if (own_hq != nullptr && own_hq->ContainsCell(N->m_cell->cell()) != 0) {
          if (world->state().m_plans[1 - side].m_plan_active == 19 &&
              (start->m_cell->m_flags & (CELLF_HQ0 | CELLF_HQ1)) == 0)
            break;
          world->grid().MarkUnit(N->m_cell, 4, this);
          G = N;
          continue;
        }
        if (IsUnitMarkedInCell(N->m_cell, 0, this) != 0) {
          P0 = p;
          G = N;
          continue;
        }
        // e. The formation is tried on N.
        FieldPos d;
        if (N->m_prev != nullptr && N->m_prev->m_cell != nullptr) {
          const FieldPos back = Sub(p, NodePos(N->m_prev));
          f = ScaleVectorTo(back, &d, 32768);
        } else {
          d = Sub(p, P0);
        }
        if (f == 0) continue;
        bool gate_found = false;
        // Only front-mask soldiers in the middle column look for a closed gate or the enemy
        // headquarters. A find is left in m_gate_target and ends the walk before G reaches this
        // node, so the unit stops short of the structure.
        for (KeyedListNode* k = m_front.m_head.m_next; k != nullptr && !gate_found; k = k->m_next) {
          auto* s = static_cast<CUnitSoldier*>(k->m_ptr);
          if ((s->m_flags & 0x4000u) == 0 || s->m_column != 0) continue;
          m_gate_target = nullptr;
          const CellPos c = PosToCell(CellPosition(s->m_row, 0, p, d));
          for (int gi = 0; gi < 4; ++gi) {
            CBtlObjDoor* gate = GetGate(gi);
            if (gate != nullptr && gate->IsPassableFor(side) == 0 && gate->ContainsCell(c) != 0) {
              m_gate_target = gate;
              break;
            }
          }
          if (m_gate_target == nullptr) {
            CBtlObjHeadQuarters* their = GetHeadQuarters(1 - side);
            if (their != nullptr && their->ContainsCell(c) != 0) m_gate_target = their;
          }
          gate_found = m_gate_target != nullptr;
        }
        bool ambushed = false;
        // Places the front rank as it would stand on this node and reads the marks there. Every
        // other unit met goes into m_met_mask, friends too, but only enemy marks end the walk.
        for (KeyedListNode* k = m_front.m_head.m_next; k != nullptr; k = k->m_next) {
          auto* s = static_cast<CUnitSoldier*>(k->m_ptr);
          if ((s->m_flags & 0x4000u) == 0) continue;
          const BtlTerrainCell* c = world->grid().GetCellAtPos(CellPosition(s->m_row, s->m_column, p, d));
          const uint32_t units = c->m_marks != nullptr ? c->m_marks->words[3] & ~(1u << m_slot) : 0;
          m_met_mask |= units;
          if (IsSideMarkedInCell(c, 1 - side, 3) != 0) {
            CUnitManager& mgr = world->units();
            // Side 0 owns slots 0 to 15 and side 1 slots 16 to 31. The first concealed enemy found
            // gets its chance to confuse this unit and then loses its kind 28 effects.
            for (int slot = (1 - side) * 16; slot < (1 - side) * 16 + 16; ++slot) {
              CUnitFormation* a = mgr.GetUnit(slot);
              if (a == nullptr || (units >> slot & 1u) == 0 || (a->m_flags & kUnitConcealed) == 0) continue;
              if (mgr.IsUnitOnViewingSide(m_slot)) {
                world->presentation()->PlayPositionalSound(this, 130, LeaderPos(), false);
                world->presentation()->PlayEffect(this, 6, LeaderPos(), -2, -1);
              }
              extern int ConfuseByIntelligence(CUnitFormation*, CUnitFormation*);
              if (ConfuseByIntelligence(a, this) != 0) world->advice_if_on()->ShowAdviceUnitTarget(this);
              a->RemoveKind28Effects();
              break;
            }
            ambushed = true;
            break;
          }
        }
        if (ambushed || gate_found) break;
        G = N;
        // The walk does not pass the end of the current leg; the next leg starts in a later step,
        // once the unit's mark has reached S.
        if (N == S) break;
        if (D == 1 || (N->m_cell->m_flags & detail_bit) != 0) {
          D = 1;
          break;
        }
      }
      FieldPos t = NodePos(G);
      const FieldPos r = Sub(t, m_anchor);
      const int32_t rl = VectorLength(r);
      // The goal is at most one step away, so later obstacles are met with fresh marks on the next
      // call.
      if (rl > v) {
        FieldPos step;
        ScaleVectorByRatio(&step, r, v, rl);
        t = Add(m_anchor, step);
      }
      // On detail cells x and y are tested apart, which lets the unit slide along an obstacle.
      // From (100, 50) to (150, 80) with x blocked it goes to (100, 80). Both parts can be open
      // while the corner is not, so the joined point is tested too, and the anchor is the last
      // resort.
      if (D == 1) {
        const CellPos from = PosToCell(m_anchor);
        const int32_t x = IsStepToPosBlocked({t.x, m_anchor.y}, from, this, 256) != 0 ? m_anchor.x : t.x;
        const int32_t y = IsStepToPosBlocked({m_anchor.x, t.y}, from, this, 256) != 0 ? m_anchor.y : t.y;
        t = IsStepToPosBlocked({x, y}, from, this, 256) != 0 ? m_anchor : FieldPos{x, y};
      }
      m_move_goal = t;
      route.m_current = G;
    }
    // 5.
    if (route.m_cells.First() != nullptr) m_flags &= ~kUnitPassBarriers;
  }
  // 6. Rows.
  BtlPathNode* B = route.m_current;
  // Looks at up to 21 nodes, starting ten before the current one or at the route's first node if
  // there are fewer. Only if one of them has a bit of 0x20300 can the rows below set
  // kUnitPassBarriers again.
  for (int i = 0; i < 10 && B != nullptr; ++i) B = B->m_prev;
  if (route.m_current == nullptr || B == nullptr) B = route.m_cells.First();
  if (B != nullptr && B->m_cell == nullptr) B = B->m_next;
  bool W = false;
  {
    int i = 0;
    for (BtlPathNode* n = B; n != nullptr && i < 21; n = n->m_next, ++i)
      if (n->m_cell != nullptr && (n->m_cell->m_flags & 0x20300u) != 0) W = true;
  }
  // Each row aims one spacing behind the goal of the row ahead, so the ranks follow the anchor
  // round corners like a chain. The order from front to rear matters because row k reads the goal
  // and heading of row k - 1.
  for (int k = 0; k < m_row_count && k < kFormationRowCount; ++k) {
    const FieldPos R = k == 0 ? m_move_goal : m_rows_goal[k - 1];
    const FieldPos H = k == 0 ? m_heading : m_rows_heading[k - 1];
    FieldPos s;
    ScaleVectorTo(H, &s, RowSpacing());
    FindLastFreePointOnLine(&m_rows_goal[k], Sub(R, s), R, this);
    if (route.m_cells.First() != nullptr) {
      const FieldPos r = Sub(m_rows_goal[k], m_rows_prev[k]);
      const int32_t speed = g == m_terrain_speed ? TerrainSpeedAt(m_rows_pos[k]) : g;
      const int32_t rl = VectorLength(r);
      // A row within one step of its goal keeps its heading, as so short a way says little about
      // the direction of march.
      if (rl > speed) ScaleVectorByRatio(&m_rows_heading[k], r, 32768, rl);
    }
    if (W && (world->grid().GetCellAtPos(m_rows_goal[k])->m_flags & 0x20300u) != 0) m_flags |= kUnitPassBarriers;
  }
}

// Adds to the contact mask and the two counters without resetting them. Each soldier counts once,
// and an enemy outweighs a friend: for a side 0 unit, bits 5 and 16 together count as one enemy
// contact.
void CUnitFormation::CountContacts() {
  for (KeyedListNode* n = m_front.m_head.m_next; n != nullptr; n = n->m_next) {
    const BtlTerrainCell* c = Grid().GetCellAtPos(static_cast<CUnitSoldier*>(n->m_ptr)->m_current);
    const uint32_t units = c->m_marks != nullptr ? c->m_marks->words[1] & ~(1u << m_slot) : 0;
    m_contact_mask |= units;
    if (units != 0) {
      const uint32_t enemy_half = GetSide() == 0 ? 0xFFFF0000u : 0x0000FFFFu;
      if ((units & enemy_half) != 0) {
        ++m_enemy_contacts;
      } else {
        ++m_friend_contacts;
      }
    }
  }
}

// Shifts a standing unit back when at least four fifths of its front touch enemies, for example 9
// of 12 soldiers. Every refusal returns before the first member is written, so a 0 leaves the unit
// as it was.
int CUnitFormation::BackAwayFromEnemy() {
  const uint32_t enemy_half = GetSide() == 0 ? 0xFFFF0000u : 0x0000FFFFu;
  if (m_routed_variant != 0 || (m_contact_mask & enemy_half) == 0) return 0;
  if (m_enemy_contacts < std::max(1, 4 * m_front.count() / 5)) return 0;
  if ((m_flags & (kUnitMoved | kUnitPushedAside)) != 0) return 0;
  CUnitManager& units = CurrentWorld()->units();
  CUnitFormation* nearest = nullptr;
  int32_t best = 0;
  for (int s = (1 - GetSide()) * 16; s < (1 - GetSide()) * 16 + 16; ++s) {
    if ((m_contact_mask >> s & 1u) == 0) continue;
    CUnitFormation* u = units.GetUnit(s);
    if (u == nullptr) continue;
    const int32_t d = VectorLength(Sub(u->LeaderPos(), LeaderPos()));
    if (nearest == nullptr || d < best) {
      nearest = u;
      best = d;
    }
  }
  if (nearest == nullptr) return 0;
  FieldPos d = Sub(nearest->LeaderPos(), LeaderPos());
  int32_t c = ScaleVectorTo(d, &d, 32768);
  // Two leaders on the same point give no direction, so the reverse of the enemy's heading is
  // used.
  if (c == 0) {
    d = {-nearest->m_heading.x, -nearest->m_heading.y};
    c = 32768;
  }
  // The unit steps back 51200, but only if 256000 behind it is clear. With c = 32768 and d =
  // (32768, 0), a is (-51200, 0) and b is (-256000, 0).
  FieldPos a, b;
  ScaleVectorByRatio(&a, d, -51200, c);
  ScaleVectorByRatio(&b, d, -256000, c);
  SyncView();
  FieldPos out;
  if (FindBlockedCellOnLine(LeaderPos(), &Grid(), Add(LeaderPos(), b), &out, this, 320) != 0) return 0;
  m_heading = d;
  FindFreeCellOnLine(&Grid(), &m_anchor, Add(m_anchor, a), m_anchor, this, 320);
  m_move_goal = m_anchor;
  for (int j = 0; j < m_row_count && j < kFormationRowCount; ++j) {
    m_rows_heading[j] = d;
    FindFreeCellOnLine(&Grid(), &m_rows_pos[j], Add(m_rows_pos[j], a), m_rows_pos[j], this, 320);
    // Row goals are set to the new places, otherwise the next step would pull the rows forward
    // again.
    m_rows_goal[j] = m_rows_pos[j];
  }
  // While this flag is set neither push-aside move starts again.
  m_flags |= kUnitPushedAside;
  return 1;
}

// Moves a unit with a target sideways when friends crowd at least four fifths of its front. It
// measures both sides, takes the emptier one if it is open enough, and turns the unit to the
// target. As in the move away from an enemy, nothing is changed until all tests have passed.
int CUnitFormation::SidestepFriend(int strict) {
  IBtlFocusableObj* target = m_orders.TopOpponent();
  if (target == nullptr || m_orders.HasTypeBelowTop(kOrderEngageNearest) != 0) return 0;
  if (m_orders.HasTypeBelowTop(kOrderAttackUnit) == 0 && m_orders.HasTypeBelowTop(kOrderAttackStructure) == 0 &&
      m_orders.HasTypeBelowTop(kOrderFightBlocker) == 0) {
    if (m_target == nullptr || m_target->GetKind() != kKindUnit) return 0;
  }
  const uint32_t own_half = GetSide() == 0 ? 0x0000FFFFu : 0xFFFF0000u;
  if (m_routed_variant != 0 || (m_contact_mask & own_half) == 0) return 0;
  if (m_friend_contacts < std::max(1, 4 * m_front.count() / 5)) return 0;
  if ((m_flags & (kUnitMoved | kUnitPushedAside)) != 0) return 0;
  // 2.
  FieldPos d = Sub(target->GetPosition(nullptr), LeaderPos());
  const int32_t c = ScaleVectorTo(d, &d, 32768);
  if (c == 0) return 0;
  const FieldPos n{-d.y, d.x};
  // 3.
  SyncView();
  int32_t minimum = INT_MAX;
  int chosen = -1;
  for (int i = 0; i < 2; ++i) {
    const int64_t k = i == 0 ? 409600 : -409600;
    const FieldPos q{static_cast<int32_t>(LeaderPos().x + n.x * k / c),
                     static_cast<int32_t>(LeaderPos().y + n.y * k / c)};
    const int32_t b = Grid().CountUnitsOnLine(LeaderPos(), q, GetSide(), this);
    // Decides ties between the two sides: with equal counts, strict keeps the first side and
    // otherwise the second is taken. A count of 4 or more rules a side out.
    const bool replaced = strict != 0 ? b < minimum : b <= minimum;
    if (replaced) {
      minimum = b;
      if (b < 4) chosen = i;
    }
  }
  if (chosen < 0) return 0;
  // 4.
  const int64_t sign = chosen == 0 ? 1 : -1;
  const FieldPos e{static_cast<int32_t>(n.x * sign * 256000 / c), static_cast<int32_t>(n.y * sign * 256000 / c)};
  FieldPos out;
  const FieldPos last_row = m_rows_prev[std::clamp(m_rows_used - 1, 0, kFormationRowCount - 1)];
  // The room is tested over 256000 for the anchor, the leader and the last row in use, although
  // the shift itself is 102400, so the whole depth of the unit has space.
  if (FindBlockedCellOnLine(Add(m_anchor, e), &Grid(), m_anchor, &out, this, 832) != 0 ||
      FindBlockedCellOnLine(Add(LeaderPos(), e), &Grid(), LeaderPos(), &out, this, 832) != 0 ||
      FindBlockedCellOnLine(Add(last_row, e), &Grid(), last_row, &out, this, 832) != 0)
    return 0;
  // 5.
  const FieldPos s{static_cast<int32_t>(n.x * sign * 102400 / c), static_cast<int32_t>(n.y * sign * 102400 / c)};
  FieldPos t = Sub(target->GetPosition(nullptr), m_anchor);
  ScaleVectorTo(t, &t, 32768);
  if (IsZero(t)) return 0;
  // 6.
  FindFreeCellOnLine(&Grid(), &m_anchor, Add(m_anchor, s), m_anchor, this, 832);
  m_move_goal = m_anchor;
  m_heading = t;
  FieldPos q;
  ScaleVectorByRatio(&q, t, RowSpacing(), 32768);
  // The rows are set straight behind the new anchor, facing the target, at k + 1 spacings and
  // without a search for free cells. All four arrays change together, so the rows show no motion
  // between steps.
  for (int k = 0; k < kFormationRowCount; ++k) {
    const FieldPos r{m_anchor.x - (k + 1) * q.x, m_anchor.y - (k + 1) * q.y};
    m_rows_draw[k] = m_rows_goal[k] = m_rows_prev[k] = m_rows_pos[k] = r;
    m_rows_heading[k] = t;
  }
  m_flags |= kUnitPushedAside;
  return 1;
}

// Places the drawn rows between their previous and present points in parts of 256: from 1000 to
// 1100 a fraction of 128 gives 1050. The 64-bit product keeps long distances from overflowing. On
// a due step the anchor's cell is marked as well.
void CUnitFormation::InterpolateRows(bool step_due) {
  const int32_t f = CurrentWorld()->state().m_step_fraction;
  for (int i = 0; i < m_row_count && i < kFormationRowCount; ++i) {
    m_rows_draw[i] = {
        m_rows_prev[i].x + static_cast<int32_t>(static_cast<int64_t>(f) * (m_rows_pos[i].x - m_rows_prev[i].x) / 256),
        m_rows_prev[i].y + static_cast<int32_t>(static_cast<int64_t>(f) * (m_rows_pos[i].y - m_rows_prev[i].y) / 256)};
  }
  if (step_due) {
    SyncView();
    CBtlTerrainGrid& grid = Grid();
    BtlTerrainCell* c = grid.GetCellAtPos(m_anchor);
    grid.MarkUnit(c, 0, this);
    grid.MarkUnit(c, 1, this);
  }
  for (KeyedListNode* n = m_front.m_head.m_next; n != nullptr; n = n->m_next)
    static_cast<CUnitSoldier*>(n->m_ptr)->Interpolate(f);
  for (KeyedListNode* n = m_reserve.m_head.m_next; n != nullptr; n = n->m_next)
    static_cast<CUnitSoldier*>(n->m_ptr)->Interpolate(f);
}

// Marks the cells the front stands on in layer 0 and those it steps to in layer 1. Lines from the
// leader to both ends of the front close the gaps between soldiers.
void CUnitFormation::MarkSoldierCells() {
  SyncView();
  CBtlTerrainGrid& grid = Grid();
  // The lines run to the ends of the front ordered by column, then row (the
  // first soldier of the lowest key and the last of the highest, as a stable
  // sort would place them).
  auto key = [](const CUnitSoldier* s) {
    // Left columns count rows upwards and the others downwards, so lowest and highest key are both
    // front corners. Column -2, row 3 gives 6 * 256 + 3 = 1539; column 2, row 3 gives 10 * 256 +
    // 14 = 2574, above the 2573 of row 4 behind it.
    return (s->m_column + 8) * 256 + (s->m_column < 0 ? s->m_row : 17 - s->m_row);
  };
  CUnitSoldier* first = nullptr;
  CUnitSoldier* last = nullptr;
  int32_t count = 0;
  for (KeyedListNode* n = m_front.m_head.m_next; n != nullptr; n = n->m_next) {
    auto* s = static_cast<CUnitSoldier*>(n->m_ptr);
    grid.MarkUnit(grid.GetCellAtPos(s->m_current), 0, this);
    grid.MarkUnit(grid.GetCellAtPos(s->m_step_goal), 1, this);
    if (first == nullptr || key(s) < key(first)) first = s;
    if (last == nullptr || key(s) >= key(last)) last = s;
    ++count;
  }
  if (count <= 2 || m_leader == nullptr) return;
  for (CUnitSoldier* s : {first, last}) {
    grid.MarkUnitLine(m_leader->m_step_goal, s->m_step_goal, 1, this);
    grid.MarkUnitLine(m_leader->m_current, s->m_current, 0, this);
  }
}

// Reports this side's presence at the first fort a front soldier stands on, one fort per call.
// Broken units claim nothing.
void CUnitFormation::ClaimForts() {
  if ((m_flags & kUnitBroken) != 0) return;
  BattleWorld* world = CurrentWorld();
  for (KeyedListNode* n = m_front.m_head.m_next; n != nullptr; n = n->m_next) {
    const BtlTerrainCell* c = world->grid().GetCellAtPos(static_cast<CUnitSoldier*>(n->m_ptr)->m_current);
    if ((c->m_flags & CELLF_FORT) == 0 || c->m_object < 0 || c->m_object > 5) continue;
    CBtlObjFort* fort = world->objects().forts[c->m_object];
    if (fort == nullptr) continue;
    const int owner = fort->m_side;
    // Side 2 has no plan entry, so it has to be tested before the index is used. A fort whose
    // owner has plan 13 active is passed over and the search goes on.
    if (owner == 2 || world->state().m_plans[owner].m_plan_active != 13) {
      fort->MarkPresence(GetSide());
      return;
    }
  }
}

// Keeps the last 32 routes of each group, the newest replacing the oldest. Only the pointer is
// stored, so a route has to outlive its place in the ring.
void CUnitFormation::StoreRoute(int group, UnitRoute* route) {
  if (group < 0 || group > 1) return;
  m_route_rings[group][m_route_ring_index[group]] = route;
  m_route_ring_index[group] = (m_route_ring_index[group] + 1) % 32;
}

// Spares a search by copying a stored route that joins the same two cells. The caller's own route
// and those without a current node are skipped.
int CUnitFormation::FindStoredRoute(int group, UnitRoute* route, BtlTerrainCell* start, BtlTerrainCell* goal) {
  if (group < 0 || group > 1) return 0;
  for (UnitRoute* q : m_route_rings[group]) {
    if (q == nullptr || q == route || q->m_current == nullptr) continue;
    const BtlPathNode* first = q->m_cells.First();
    const BtlPathNode* last = q->m_cells.Last();
    if (first == nullptr || last == nullptr || first->m_cell != start || last->m_cell != goal) continue;
    BtlPath::AppendCopy(&route->m_cells, q->m_cells);
    BtlPath::AppendCopy(&route->m_legs, q->m_legs);
    // The copy starts from its first node, whatever progress the stored route had made. Its end is
    // the centre of the goal cell, not the stored route's own end point.
    route->m_current = route->m_cells.First();
    route->m_leg_ends[0] = route->m_current;
    for (int k = 0; k < kRouteLegs; ++k) route->m_leg_targets[k] = q->m_leg_targets[k];
    route->m_end = goal->center();
    return 1;
  }
  return 0;
}

}  // namespace battle
