// The terrain grid: 128 x 128 cells of 50 map units with the attributes
// that decide passability, step cost and height steps, the per-step unit
// marks, the search scratch of the path search, and the region tables.
#pragma once

#include <vector>

#include <cstdint>
#include <memory>

#include "battle/field/geometry.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

class StateWriter;
struct BtlPathNodePool;
struct UnitRoute;

enum CellFlag : uint32_t {
  CELLF_OPEN = 0x1,
  CELLF_CLOSED = 0x2,
  CELLF_IMPASSABLE = 0x4,
  CELLF_COSTLY = 0x8,
  CELLF_RAISED = 0x20,
  CELLF_HQ0 = 0x40,
  CELLF_HQ1 = 0x80,
  CELLF_BARRIER_ENTRY = 0x100,
  CELLF_BARRIER_EXIT = 0x200,
  CELLF_NEAR_ENTRY = 0x400,
  CELLF_NEAR_EXIT = 0x800,
  CELLF_TERRAIN_A = 0x1000,
  CELLF_TERRAIN_B = 0x2000,
  CELLF_RESTRICTED = 0x4000,
  CELLF_GATE = 0x8000,
  CELLF_TERRAIN_C = 0x10000,
  CELLF_BARRIER = 0x20000,
  CELLF_TERRAIN_D = 0x40000,
  CELLF_TERRAIN_E = 0x80000,
  CELLF_FORT = 0x100000,
  CELLF_DETAIL0 = 0x200000,
  CELLF_DETAIL1 = 0x400000,
  CELLF_VOID = 0x800000,
  CELLF_EXPOSED = 0x1000000,
  CELLF_DETAIL = 0x600000,
};

enum PathFlag : uint32_t {
  PATHF_AVOID_RAISED = 0x0001,
  PATHF_ENEMY_ZONE = 0x0002,
  PATHF_LINKED_ZONE = 0x0004,
  PATHF_OWN_ZONE = 0x0008,
  PATHF_HINDRANCE_BLOCKS = 0x0010,
  PATHF_STRAIGHT_FIRST = 0x0020,
  PATHF_HEIGHT_STEP = 0x0040,
  PATHF_ORTHOGONAL = 0x0080,
  PATHF_GATES = 0x0100,
  PATHF_ENEMY_CELLS = 0x0200,
  PATHF_OVERSHOOT = 0x0400,
  PATHF_NO_BARRIER = 0x0800,
  PATHF_BARRIER_ABILITY = 0x1000,
  PATHF_GATES_HINDER = 0x2000,
  PATHF_GATES_COSTLY = 0x4000,
};

// Flags, draw level and height a terrain kind gives (kinds without an entry
// give nothing).
struct TerrainClass {
  uint32_t flags;
  int32_t draw_level;
  int32_t height;
};
TerrainClass ClassifyTerrainKind(uint8_t kind);

struct CellUnitMarks {
  uint32_t words[5];
};

struct BtlTerrainCell {
  int32_t m_x;
  int32_t m_y;
  uint32_t m_flags;
  int32_t m_object;
  int32_t m_draw_level;
  int32_t m_height;
  uint32_t m_step_cost;
  uint32_t m_cost;
  uint32_t m_estimate;
  CellUnitMarks* m_marks;
  uint8_t* m_area;
  uint8_t m_terrain;
  BtlTerrainCell* m_open_next;
  BtlTerrainCell* m_parent;

  CellPos grid() const { return {m_x, m_y}; }
  CellPos cell() const { return {m_x + 64, m_y + 64}; }
  FieldPos center() const { return GridCellCenterPos(grid()); }
  FieldPos corner() const { return {GridIndexCorner(m_x), GridIndexCorner(m_y)}; }
};

// UnitView::flags: the unit may cross barriers.
inline constexpr uint32_t kViewCrossesBarriers = 0x20000;

// What the passability tests and the path search read of a unit.
class UnitView {
 public:
  virtual ~UnitView() = default;
  int32_t side = 0;
  int32_t slot = 0;
  int32_t unit_type = 0;
  uint32_t flags = 0;      // state bit kViewCrossesBarriers
  uint32_t link_mask = 0;  // slots of linked units
  int32_t row_count = 0;   // formation rows (the overshoot of straight routes)
  // The unit's own route rings (none here; the units supply theirs).
  virtual int FindStoredRoute(int /*group*/, UnitRoute* /*route*/, BtlTerrainCell* /*start*/,
                              BtlTerrainCell* /*goal*/) {
    return 0;
  }
  virtual void StoreRoute(int /*group*/, UnitRoute* /*route*/) {}
};

inline constexpr int kRegionCount = 1024;
inline constexpr uint32_t kRegionResourceSize = 1132544;
inline constexpr int kRouteCacheSize = 32;

// The start cells a grid search last found its goal unreachable from: the
// set of cells such a search reaches (and leaves opened and closed) depends
// only on the start, the passability flags, what the tests read of the unit,
// the gates' state and the cells around the set, so a later search from the
// same start under the same conditions reaches the same set, and fails when
// its goal lies outside it. The search then marks the set as the full search
// would have and skips it. The cells around the set are checked by a
// fingerprint of their flags, heights and objects taken when the set was
// found.
struct SearchDeadEnds {
  static constexpr int kEntries = 8;
  struct Key {
    int32_t start = -1;  // grid index of the start cell; -1 unused entry
    uint32_t flags = 0;
    int32_t unit = 0;  // 0 no unit, else 1 + side
    int32_t unit_type = 0;
    uint32_t unit_flags = 0;  // the bits the passability tests read
    uint32_t shut_gates = 0;  // gate slots shut for the unit's side
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key;
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // the fingerprinted rectangle (grid x, y)
    uint64_t fingerprint = 0;
    uint64_t reached[kGridCellCount / 64] = {};
  };
  Entry entries[kEntries];
  int32_t rover = 0;
  // Searches answered from an entry (a benchmark counter; not battle state).
  int64_t recalls = 0;
};

// The successful grid searches, remembered as the dead ends are: under the
// same key, the same goal position (the remaining-cost estimate reads it)
// and the same cells around the set the search touched, a search opens
// and closes the same cells in the same order and finds the same path. A
// later such search marks the cells opened and closed as the full search
// left them and links the path's parents, instead of searching. Only flags
// whose tests read no unit marks (the dead ends' rule, and neither zone
// flag of the step costs) are remembered.
struct SearchRoutes {
  static constexpr int kEntries = 64;
  struct Entry {
    SearchDeadEnds::Key key;
    int32_t goal = -1;  // grid index of the goal cell
    FieldPos goal_pos{};
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // the fingerprinted rectangle (grid x, y)
    uint64_t fingerprint = 0;
    uint64_t opened[kGridCellCount / 64] = {};
    uint64_t closed[kGridCellCount / 64] = {};
    std::vector<int32_t> path;  // grid indexes, goal first, start last
  };
  Entry entries[kEntries];
  int32_t rover = 0;
  // Searches answered from an entry (a benchmark counter; not battle state).
  int64_t recalls = 0;
  // The mark the search scratch holds when the last thing written to it was
  // an entry's mark (MarkFoundRoute): its cells and path, so that the next
  // recall changes only the cells whose bits differ and relinks the path,
  // which leaves the scratch as a reset and a full mark would. Anything else
  // that writes the scratch (a reset, a search, a dead end's mark) drops it.
  bool marked = false;
  uint64_t marked_opened[kGridCellCount / 64] = {};
  uint64_t marked_closed[kGridCellCount / 64] = {};
  std::vector<int32_t> marked_path;
};

class CBtlTerrainGrid {
 public:
  CBtlTerrainGrid();
  CBtlTerrainGrid(const CBtlTerrainGrid&) = delete;
  CBtlTerrainGrid& operator=(const CBtlTerrainGrid&) = delete;

  // Fills the grid for the battle being opened (map tables and field
  // objects of the current world loaded). 1, or 0 without an allocator or
  // path-node pool.
  int Open();
  void Close();
  // For a process that opens one map many times over the same cell
  // attributes and field objects (the field's fuzz targets): while on, the
  // first open classifies and keeps the cells, and later opens copy the
  // kept cells back instead of classifying again. Off drops them.
  void KeepClassifiedCells(bool keep);

  BtlTerrainCell* CellAtGrid(int32_t ix, int32_t iy) { return &cells[ClampGridIndex(ix) * 128 + ClampGridIndex(iy)]; }
  const BtlTerrainCell* CellAtGrid(int32_t ix, int32_t iy) const {
    return &cells[ClampGridIndex(ix) * 128 + ClampGridIndex(iy)];
  }
  // Cell coordinates clamped to 64..191.
  BtlTerrainCell* GetCell(CellPos c) { return CellAtGrid(CellToGridIndex(c.x), CellToGridIndex(c.y)); }
  BtlTerrainCell* GetCellAtPos(FieldPos p) { return GetCell(PosToCell(p)); }
  int32_t IndexOf(const BtlTerrainCell* c) const { return static_cast<int32_t>(c - cells); }

  // Classification of every cell and the two neighbourhood passes (Open
  // steps 4 to 7), from a cell attribute table [column][row] of 256 words.
  void Classify(const uint32_t (*attributes)[256]);

  // Unit marks.
  void ClearUnitMarks();
  // ClearUnitMarks for the unit update: until the next SpreadUnitMarks the
  // grid lists the cells MarkUnit and MarkUnitLine mark in words 0 and 1,
  // and the spread visits only those. Nothing else may mark words 0 and 1
  // in between (a Debug build checks the list against every cell). When
  // every mark since the last clear was made through the grid (MarkUnit,
  // MarkUnitLine, the spread, or MarkUnitInCell on the current world's
  // grid) only the rows of cells written are cleared (a Debug build checks
  // that no mark is left).
  void BeginUnitMarks();
  void SpreadUnitMarks();
  // MarkUnitInCell, listing the cell as BeginUnitMarks says.
  void MarkUnit(BtlTerrainCell* cell, int word, const UnitView* unit);
  // A mark written in the cells of grid x `ix` (0..127).
  void NoteMarkedRow(int ix) { marked_rows[ix >> 6] |= uint64_t{1} << (ix & 63); }
  void MarkUnitLine(FieldPos from, FieldPos to, int word, const UnitView* unit);
  int CountUnitsOnLine(FieldPos from, FieldPos to, int side, const UnitView* unit) const;

  // Regions.
  void LoadRegionTables();
  void BuildRegionAnchors();
  void ApplyGateClosure();
  uint8_t LookupRegionSteps(CellPos a, CellPos b) const;
  // The region (0..1023) of the cell with grid index `index`.
  int RegionOfCellIndex(int index) const;
  void ClearRegionTables(bool with_area_and_closure);

  // Resets the search scratch of every cell (the slow way) and forgets the
  // cells the fast search touched.
  void ResetSearchScratch();
  // Drops a route from the route cache (its owner goes away).
  void ForgetCachedRoute(const UnitRoute* route);

  void WriteState(StateWriter& w) const;
  // The bytes WriteState writes of the cells of grid x `ix` (0..127), in
  // its order: 11 little-endian words a cell.
  struct StateRow {
    uint32_t words[kGridSize][11];
  };
  void WriteStateRow(int ix, StateRow* out) const;

  // Every field of the battle's grid as `other` holds it (a world's saved
  // point): the cells, marks, region tables, the search's bookkeeping and
  // scratch, and the memos. The kept classified cells stay this grid's.
  void CopyBattleStateFrom(const CBtlTerrainGrid& other);

  BtlTerrainCell cells[kGridCellCount];
  CellUnitMarks marks[kGridCellCount];
  // Region tables.
  uint8_t region_anchors[kRegionCount][2];
  BtlTerrainCell* anchor_cells[kRegionCount];
  uint8_t cell_regions[kGridCellCount][2];
  uint8_t region_steps[kRegionCount][kRegionCount];
  uint8_t area_ids[kGridCellCount];
  uint16_t gate_closure[kGridCellCount];

  BtlPathNodePool* node_pool = nullptr;
  UnitRoute* route_cache[2][kRouteCacheSize];
  int32_t route_rover[2];
  hvgl::IMemoryAllocator* allocator = nullptr;

  // The fast search's bookkeeping: the cells it opened last time (their
  // scratch is reset at the next search) and its open heap.
  int32_t touched[kGridCellCount];
  int32_t touched_count = 0;
  // Heap keys (sum << 32 | ~opening order) and the cell of each opening.
  uint64_t heap[kGridCellCount];
  int32_t opened_cells[kGridCellCount];
  BtlTerrainCell* path_scratch[kGridCellCount];
  // The cells marked in words 0 and 1 since BeginUnitMarks, within the
  // spread's bounds (grid x and y 2..125), in marking order; -1 when not
  // listing.
  int32_t marked_count = -1;
  int32_t marked[kGridCellCount];
  // The rows of cells (grid x) with marks written since the last clear, and
  // whether the grid saw every such write (see BeginUnitMarks).
  uint64_t marked_rows[2] = {};
  bool marks_seen = false;
  // Cells the searches expanded (a benchmark counter; not battle state).
  int64_t expanded_cells = 0;
  SearchDeadEnds dead_ends;
  SearchRoutes found_routes;

 private:
  bool keep_classified_ = false;
  std::unique_ptr<BtlTerrainCell[]> classified_;  // the kept cells, once classified
};

// The grid's part of the battle state (what WriteState writes of it) as
// one value, for a run that takes it after every step: a hash of the rows'
// hashes, each row hashed from the bytes WriteState writes of it. A row is
// hashed again only when its cells, marks, area ids or gate closures, as
// stored (search scratch included), differ from those the last Take saw,
// so the value depends on the written fields alone, whatever grid or state
// came before: equal grids give equal values, and grids that differ in a
// written field give different ones (as far as a 64-bit hash tells). It is
// not the value WriteState gives: the battle's own digests keep that.
class GridRowDigest {
 public:
  GridRowDigest();
  ~GridRowDigest();
  GridRowDigest(const GridRowDigest&) = delete;
  GridRowDigest& operator=(const GridRowDigest&) = delete;
  uint64_t Take(const CBtlTerrainGrid& grid);
  // The rows the last Take hashed again.
  int rows_hashed() const { return rows_hashed_; }

 private:
  struct Seen;
  std::unique_ptr<Seen> seen_;
  int rows_hashed_ = 0;
};

// The current world's grid.
CBtlTerrainGrid* TerrainGrid();

int IsImpassableAtCell(CellPos c, CBtlTerrainGrid* grid);
int IsRaisedCellAt(CellPos c);

void MarkUnitInCell(BtlTerrainCell* cell, int word, const UnitView* unit);
int IsUnitMarkedInCell(const BtlTerrainCell* cell, int word, const UnitView* unit);
int IsSideMarkedInCell(const BtlTerrainCell* cell, int side, int word);
int IsOtherOwnUnitNear(int side, const BtlTerrainCell* cell, int slot);

// Passability (unit may be null).
int IsCellBlockedForUnit(const UnitView* unit, const BtlTerrainCell* cell, uint32_t flags, int32_t from_height);
int IsCellHinderedForUnit(const UnitView* unit, const BtlTerrainCell* cell, uint32_t flags);
int IsCellCostlyForUnit(const UnitView* unit, const BtlTerrainCell* cell, uint32_t flags);

// Region route questions over the current world's grid.
uint8_t GetRouteSteps(FieldPos a, FieldPos b);
int32_t GetRouteDistance(FieldPos a, FieldPos b);
int32_t GetCellRouteDistance(CellPos grid_a, CellPos grid_b);
inline constexpr int32_t kRouteStepDistance = 61440;

}  // namespace battle
