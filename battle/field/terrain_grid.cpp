#include "battle/field/terrain_grid.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <xxhash.h>
#if defined(__x86_64__)
// The widest vector unit of the machine, picked at run time (same values).
#include <xxh_x86dispatch.h>
#endif

#include "battle/digest.h"
#include "battle/field/battle_map_tables.h"
#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/field/path_search.h"
#include "battle/world.h"
#include "foundation/hvgl/memory_allocator.h"
#include "platform/memory.h"

namespace battle {

namespace {

constexpr uint32_t kImpassableSet = CELLF_IMPASSABLE | CELLF_EXPOSED;

struct KindEntry {
  uint8_t kind;
  TerrainClass cls;
};

// Terrain kinds 1, 2, 3 and 11 take their object index from the footprints
// (Classify).
constexpr KindEntry kKinds[] = {
    {0, {CELLF_IMPASSABLE | CELLF_VOID | CELLF_EXPOSED, 0, 0}},
    {1, {0, 0, 0}},
    {2, {0, 0, 0}},
    {3, {CELLF_FORT, 0, 0}},
    {6, {CELLF_TERRAIN_B, 0, 0}},
    {7, {CELLF_TERRAIN_A, 0, 0}},
    {8, {kImpassableSet, 0, 0}},
    {9, {CELLF_RESTRICTED | CELLF_RAISED, 2, 4}},
    {10, {CELLF_COSTLY, 0, 0}},
    {11, {CELLF_GATE | CELLF_RAISED, 0, 0}},
    {12, {CELLF_GATE | kImpassableSet, 0, 0}},
    {13, {CELLF_RESTRICTED | CELLF_TERRAIN_C | CELLF_RAISED, 1, 3}},
    {14, {CELLF_TERRAIN_C | CELLF_RAISED, 1, 1}},
    {15, {CELLF_TERRAIN_C | CELLF_RAISED, 1, 2}},
    {16, {CELLF_TERRAIN_D | CELLF_RAISED, 2, 1}},
    {17, {CELLF_TERRAIN_D | CELLF_RAISED, 2, 2}},
    {18, {CELLF_BARRIER | CELLF_BARRIER_EXIT, 0, 0}},
    {19, {kImpassableSet, 0, 0}},
    {20, {CELLF_BARRIER | CELLF_BARRIER_ENTRY, 0, 0}},
    {21, {CELLF_TERRAIN_E | CELLF_RAISED, 2, 2}},
    {22, {CELLF_TERRAIN_E | CELLF_RAISED, 2, 1}},
    {23, {CELLF_TERRAIN_B | CELLF_COSTLY, 0, 0}},
    {24, {CELLF_TERRAIN_A | CELLF_COSTLY, 0, 0}},
    {25, {CELLF_BARRIER | kImpassableSet, 0, 0}},
    {26, {kImpassableSet, 0, 0}},
    {27, {CELLF_RESTRICTED | CELLF_RAISED, 2, 4}},
    {28, {0, 0, 3}},
    {29, {0, 0, 2}},
    {30, {0, 0, 1}},
    {31, {CELLF_RESTRICTED | CELLF_COSTLY | CELLF_RAISED, 2, 4}},
};

// The kinds' classes by kind, for the grid's open (one lookup a cell, not
// a walk of the list); kinds the list does not name are plain ground.
struct KindClasses {
  TerrainClass by_kind[256];
  bool has_object[256];  // the footprints give the cell its object
};

constexpr KindClasses MakeKindClasses() {
  KindClasses t{};
  for (const KindEntry& e : kKinds) t.by_kind[e.kind] = e.cls;
  for (const uint8_t kind : {1, 2, 3, 11}) t.has_object[kind] = true;
  return t;
}

constexpr KindClasses kKindClasses = MakeKindClasses();

// The classification's height pass takes a cell's height and the one above
// it as bits of a word.
constexpr bool KindHeightsFitAWord() {
  for (const KindEntry& e : kKinds) {
    if (e.cls.height < 0 || e.cls.height > 30) return false;
  }
  return true;
}
static_assert(KindHeightsFitAWord());

const CBtlObjDoor* GateOfCell(const BtlTerrainCell* cell) { return GetGate(cell->m_object); }

// The gate of a gate cell blocks a side (0 without a unit).
bool GateShuts(const UnitView* unit, const BtlTerrainCell* cell) {
  const CBtlObjDoor* gate = GateOfCell(cell);
  return gate != nullptr && !gate->IsPassableFor(unit != nullptr ? unit->side : 0);
}

uint32_t SideHalf(int side) { return side == 0 ? 0x0000FFFFu : (side == 1 ? 0xFFFF0000u : 0u); }

}  // namespace

TerrainClass ClassifyTerrainKind(uint8_t kind) { return kKindClasses.by_kind[kind]; }

void CBtlTerrainGrid::CopyBattleStateFrom(const CBtlTerrainGrid& other) {
  auto copy = [](auto& to, const auto& from) {
    static_assert(sizeof(to) == sizeof(from));
    std::memcpy(&to, &from, sizeof(to));
  };
  copy(cells, other.cells);
  copy(marks, other.marks);
  copy(region_anchors, other.region_anchors);
  copy(anchor_cells, other.anchor_cells);
  copy(cell_regions, other.cell_regions);
  copy(region_steps, other.region_steps);
  copy(area_ids, other.area_ids);
  copy(gate_closure, other.gate_closure);
  node_pool = other.node_pool;
  copy(route_cache, other.route_cache);
  copy(route_rover, other.route_rover);
  allocator = other.allocator;
  copy(touched, other.touched);
  touched_count = other.touched_count;
  copy(heap, other.heap);
  copy(opened_cells, other.opened_cells);
  copy(path_scratch, other.path_scratch);
  marked_count = other.marked_count;
  copy(marked, other.marked);
  copy(marked_rows, other.marked_rows);
  marks_seen = other.marks_seen;
  expanded_cells = other.expanded_cells;
  dead_ends = other.dead_ends;
  found_routes = other.found_routes;
}

CBtlTerrainGrid::CBtlTerrainGrid() {
  std::memset(cells, 0, sizeof(cells));
  for (BtlTerrainCell& c : cells) c.m_object = 255;
  // Built with the world at start-up: untouched pages are handed back
  // rather than written (see platform::ClearMemory).
  platform::ClearMemory(marks, sizeof(marks));
  ClearRegionTables(true);
  platform::ClearMemory(route_cache, sizeof(route_cache));
  platform::ClearMemory(route_rover, sizeof(route_rover));
  platform::ClearMemory(touched, sizeof(touched));
  platform::ClearMemory(heap, sizeof(heap));
  platform::ClearMemory(path_scratch, sizeof(path_scratch));
}

void CBtlTerrainGrid::ClearRegionTables(bool with_area_and_closure) {
  std::memset(region_anchors, 0, sizeof(region_anchors));
  std::memset(anchor_cells, 0, sizeof(anchor_cells));
  std::memset(cell_regions, 0, sizeof(cell_regions));
  std::memset(region_steps, 0, sizeof(region_steps));
  if (with_area_and_closure) {
    std::memset(area_ids, 0, sizeof(area_ids));
    std::memset(gate_closure, 0, sizeof(gate_closure));
  }
}

int CBtlTerrainGrid::Open() {
  hvgl::IMemoryAllocator* alloc = BattleAllocator();
  if (alloc == nullptr) return 0;
  // A pool still held from an open without a close goes back first.
  Close();
  allocator = alloc;
  std::memset(cells, 0, sizeof(cells));
  ClearUnitMarks();
  // The area ids and gate-closure words are cleared as well, so a map
  // without a region table never inherits the previous map's.
  ClearRegionTables(true);
  std::memset(route_cache, 0, sizeof(route_cache));
  std::memset(route_rover, 0, sizeof(route_rover));
  touched_count = 0;
  found_routes.marked = false;
  node_pool = nullptr;
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  void* header = alloc->Alloc(static_cast<int>(sizeof(BtlPathNodePool)), &tag);
  if (header == nullptr) return 0;
  node_pool = new (header) BtlPathNodePool();
  InitPoolHeader(node_pool);
  if (node_pool->Create(alloc) == 0) {
    alloc->Free(node_pool);
    node_pool = nullptr;
    return 0;
  }
  if (classified_ != nullptr) {
    std::memset(marks, 0, sizeof(marks));
    std::memcpy(cells, classified_.get(), sizeof(cells));
  } else {
    Classify(BattleMap()->attributes);
    if (keep_classified_) {
      classified_ = std::make_unique_for_overwrite<BtlTerrainCell[]>(kGridCellCount);
      std::memcpy(classified_.get(), cells, sizeof(cells));
    }
  }
  LoadRegionTables();
  BuildRegionAnchors();
  ApplyGateClosure();
  return 1;
}

void CBtlTerrainGrid::KeepClassifiedCells(bool keep) {
  keep_classified_ = keep;
  if (!keep) classified_.reset();
}

void CBtlTerrainGrid::Close() {
  if (node_pool != nullptr) {
    node_pool->Release();
    if (allocator != nullptr) allocator->Free(node_pool);
    node_pool = nullptr;
  }
  std::memset(route_cache, 0, sizeof(route_cache));
  allocator = nullptr;
}

void CBtlTerrainGrid::Classify(const uint32_t (*attributes)[256]) {
  std::memset(marks, 0, sizeof(marks));
  const CBtlObjHeadQuarters* hq0 = GetHeadQuarters(0);
  const CBtlObjHeadQuarters* hq1 = GetHeadQuarters(1);
  const CBtlObjManager* objects = ObjManager();
  static_assert(CELLF_EXPOSED == CELLF_IMPASSABLE << 22);
  for (int ix = 0; ix < 128; ++ix) {
    for (int iy = 0; iy < 128; ++iy) {
      BtlTerrainCell& c = cells[ix * 128 + iy];
      c = BtlTerrainCell{};
      c.m_x = ix;
      c.m_y = iy;
      c.m_object = 255;
      c.m_marks = &marks[ix * 128 + iy];
      c.m_area = &area_ids[ix * 128 + iy];
      const uint8_t kind = static_cast<uint8_t>(attributes[ix + 64][iy + 64] >> 16);
      const TerrainClass cls = ClassifyTerrainKind(kind);
      c.m_terrain = kind;
      // An impassable cell is exposed as well.
      c.m_flags = cls.flags | (cls.flags & CELLF_IMPASSABLE) << 22;
      c.m_draw_level = cls.draw_level;
      c.m_height = cls.height;
      if (!kKindClasses.has_object[kind]) continue;
      const CellPos cell{ix + 64, iy + 64};
      if (kind == 1 || kind == 2) {
        if (hq0 != nullptr && hq0->ContainsCell(cell)) {
          c.m_flags |= CELLF_HQ0;
          c.m_object = 0;
        } else if (hq1 != nullptr && hq1->ContainsCell(cell)) {
          c.m_flags |= CELLF_HQ1;
          c.m_object = 1;
        }
      } else if (kind == 3 && objects != nullptr) {
        for (int slot = 0; slot < kFortSlots; ++slot) {
          if (objects->forts[slot] != nullptr && objects->forts[slot]->ContainsCell(cell)) {
            c.m_object = slot;
            break;
          }
        }
      } else if (kind == 11 && objects != nullptr) {
        for (int slot = 0; slot < kGateSlots; ++slot) {
          if (objects->gates[slot] != nullptr && objects->gates[slot]->ContainsCell(cell)) {
            c.m_object = slot;
            break;
          }
        }
      }
    }
  }
  // Pass 1: the neighbourhoods of barrier entries and exits. The pass adds
  // only the near bits, which it never reads.
  constexpr uint32_t kEnds = CELLF_BARRIER_ENTRY | CELLF_BARRIER_EXIT;
  for (int ix = 1; ix <= 126; ++ix) {
    for (int iy = 1; iy <= 126; ++iy) {
      const uint32_t f = cells[ix * 128 + iy].m_flags;
      if (!(f & kEnds)) continue;
      const uint32_t near =
          ((f & CELLF_BARRIER_ENTRY) ? CELLF_NEAR_ENTRY : 0u) | ((f & CELLF_BARRIER_EXIT) ? CELLF_NEAR_EXIT : 0u);
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          BtlTerrainCell& n = cells[(ix + dx) * 128 + iy + dy];
          if (!(n.m_flags & kEnds)) n.m_flags |= near;
        }
      }
    }
  }
  // Pass 2: the detail bits. The pass reads the flags it never writes and
  // the heights, so the cells may be taken in any order. A cell marks a
  // neighbour for a height step of more than one: with the heights as bits
  // (1 << height), the neighbourhood's bits against those out of the cell's
  // reach tell at once whether any neighbour is marked.
  // (Every height is a kind's, 0 to 30: KindHeightsFitAWord.)
  auto height_bit = [](int32_t h) -> uint32_t { return h >= 0 && h < 32 ? 1u << h : 0u; };
  for (int ix = 1; ix <= 126; ++ix) {
    for (int iy = 1; iy <= 126; ++iy) {
      const BtlTerrainCell& c = cells[ix * 128 + iy];
      const uint32_t f = c.m_flags;
      uint32_t all = 0;
      if (f & CELLF_HQ0) {
        all = CELLF_DETAIL1;
      } else if (f & CELLF_HQ1) {
        all = CELLF_DETAIL0;
      } else if (f & (CELLF_IMPASSABLE | CELLF_RAISED | CELLF_GATE | CELLF_BARRIER)) {
        all = CELLF_DETAIL;
      }
      if (all != 0) {
        for (int dx = -1; dx <= 1; ++dx) {
          for (int dy = -1; dy <= 1; ++dy) cells[(ix + dx) * 128 + iy + dy].m_flags |= all;
        }
        continue;
      }
      const int32_t h = c.m_height;
      uint32_t around = 0;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) around |= height_bit(cells[(ix + dx) * 128 + iy + dy].m_height);
      }
      // The bits of heights h - 1, h and h + 1.
      const uint32_t reach = height_bit(h - 1) | height_bit(h) | height_bit(h + 1);
      if ((around & ~reach) == 0) continue;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          BtlTerrainCell& n = cells[(ix + dx) * 128 + iy + dy];
          if (n.m_height - c.m_height > 1 || c.m_height - n.m_height > 1) n.m_flags |= CELLF_DETAIL;
        }
      }
    }
  }
}

void CBtlTerrainGrid::ClearUnitMarks() {
  std::memset(marks, 0, sizeof(marks));
  marked_count = -1;
  marked_rows[0] = marked_rows[1] = 0;
  marks_seen = true;
}

void CBtlTerrainGrid::BeginUnitMarks() {
  if (!marks_seen) {
    ClearUnitMarks();
  } else {
    for (int ix = 0; ix < kGridSize; ++ix)
      if ((marked_rows[ix >> 6] >> (ix & 63) & 1u) != 0)
        std::memset(&marks[ix * kGridSize], 0, sizeof(marks[0]) * kGridSize);
    marked_rows[0] = marked_rows[1] = 0;
#ifndef NDEBUG
    // A row at a time against a clear one; only a row with a mark is
    // looked at cell by cell.
    static const CellUnitMarks kClearRow[kGridSize] = {};
    for (int first = 0; first < kGridCellCount; first += kGridSize) {
      if (std::memcmp(&marks[first], kClearRow, sizeof(kClearRow)) == 0) continue;
      for (int i = first; i < first + kGridSize; ++i) {
        for (uint32_t word : marks[i].words) {
          if (word != 0) {
            std::fprintf(stderr, "unit marks: a mark left at cell %d (written past the grid)\n", i);
            std::abort();
          }
        }
      }
    }
#endif
  }
  marked_count = 0;
}

void CBtlTerrainGrid::MarkUnit(BtlTerrainCell* cell, int word, const UnitView* unit) {
  const CellUnitMarks& m = *cell->m_marks;
  const bool was_clear = (m.words[0] | m.words[1]) == 0;
  if (unit == nullptr || word < 0 || word > 4 || unit->slot < 0 || unit->slot > 31) return;
  cell->m_marks->words[word] |= 1u << unit->slot;
  const int i = IndexOf(cell);
  const int ix = i >> 7;
  NoteMarkedRow(ix);
  if (marked_count < 0 || !was_clear || (m.words[0] | m.words[1]) == 0) return;
  const int iy = i & 127;
  if (ix >= 2 && ix <= 125 && iy >= 2 && iy <= 125) marked[marked_count++] = i;
}

void CBtlTerrainGrid::SpreadUnitMarks() {
  // A cell with a unit in words 0 or 1 adds them to word 2 of the cells of
  // its height within two, and to its own word 3. The spread writes only
  // words 2 and 3, so the cells may be taken in any order.
  auto spread = [this](int i) {
    const uint32_t u = marks[i].words[0] | marks[i].words[1];
    if (u == 0) return;
    const int32_t h = cells[i].m_height;
    for (int dx = -2; dx <= 2; ++dx) {
      for (int dy = -2; dy <= 2; ++dy) {
        const int j = i + dx * 128 + dy;
        if (cells[j].m_height == h) marks[j].words[2] |= u;
      }
    }
    marks[i].words[3] |= u;
    for (int dx = -2; dx <= 2; ++dx) NoteMarkedRow((i >> 7) + dx);
  };
  if (marked_count >= 0) {
#ifndef NDEBUG
    int32_t count = 0;
    for (int ix = 2; ix <= 125; ++ix)
      for (int iy = 2; iy <= 125; ++iy) count += (marks[ix * 128 + iy].words[0] | marks[ix * 128 + iy].words[1]) != 0;
    if (count != marked_count) {
      std::fprintf(stderr, "unit marks: %d cells marked, %d listed (a mark not made through MarkUnit)\n", count,
                   marked_count);
      std::abort();
    }
#endif
    for (int32_t k = 0; k < marked_count; ++k) spread(marked[k]);
    marked_count = -1;
    return;
  }
  // Every cell's marks are marks[its index] (Open): the scan reads the
  // packed marks and touches a cell only where a unit stands.
  for (int ix = 2; ix <= 125; ++ix)
    for (int iy = 2; iy <= 125; ++iy) spread(ix * 128 + iy);
}

void CBtlTerrainGrid::MarkUnitLine(FieldPos from, FieldPos to, int word, const UnitView* unit) {
  const CellPos f = PosToGridPos(from);
  const CellPos t = PosToGridPos(to);
  const int32_t dx = t.x - f.x;
  const int32_t dy = t.y - f.y;
  const int32_t n = 2 * VectorLength(dx, dy);
  if (n == 0) return;
  // Step i marks (f.x + i * dx / n, f.y + i * dy / n), the quotients
  // truncated toward zero: kept as quotient and remainder of i * |d| / n.
  const int32_t ax = dx < 0 ? -dx : dx;
  const int32_t ay = dy < 0 ? -dy : dy;
  int32_t qx = 0, rx = 0, qy = 0, ry = 0;
  for (int32_t i = 1; i <= n; ++i) {
    for (rx += ax; rx >= n; rx -= n) ++qx;
    for (ry += ay; ry >= n; ry -= n) ++qy;
    MarkUnit(CellAtGrid(f.x + (dx < 0 ? -qx : qx), f.y + (dy < 0 ? -qy : qy)), word, unit);
  }
}

int CBtlTerrainGrid::CountUnitsOnLine(FieldPos from, FieldPos to, int side, const UnitView* unit) const {
  const CellPos f = PosToGridPos(from);
  const CellPos t = PosToGridPos(to);
  const int32_t dx = t.x - f.x;
  const int32_t dy = t.y - f.y;
  const int32_t n = 2 * VectorLength(dx, dy);
  if (n == 0) return 0;
  uint32_t mask = SideHalf(side);
  if (unit != nullptr && unit->slot >= 0 && unit->slot < 32) mask &= ~(1u << unit->slot);
  const BtlTerrainCell* last = &cells[0];
  int count = 0;
  for (int32_t i = 0; i <= n; ++i) {
    const BtlTerrainCell* c = CellAtGrid(f.x + i * dx / n, f.y + i * dy / n);
    if (c == last) continue;
    last = c;
    if (c->m_marks->words[1] & mask) ++count;
  }
  return count;
}

void CBtlTerrainGrid::ResetSearchScratch() {
  for (BtlTerrainCell& c : cells) {
    c.m_flags &= ~(CELLF_OPEN | CELLF_CLOSED);
    c.m_step_cost = c.m_cost = c.m_estimate = 0;
    c.m_open_next = nullptr;
    c.m_parent = nullptr;
  }
  touched_count = 0;
  found_routes.marked = false;
}

void CBtlTerrainGrid::ForgetCachedRoute(const UnitRoute* route) {
  for (auto& group : route_cache) {
    for (UnitRoute*& entry : group) {
      if (entry == route) entry = nullptr;
    }
  }
}

void CBtlTerrainGrid::WriteStateRow(int ix, StateRow* out) const {
  const int first = ix * kGridSize;
  if constexpr (std::endian::native == std::endian::little) {
    // Gathered as words (stores the compiler can merge: the row cannot
    // alias the cells).
    for (int k = 0; k < kGridSize; ++k) {
      const int i = first + k;
      const BtlTerrainCell& c = cells[i];
      uint32_t* o = out->words[k];
      o[0] = c.m_flags;
      o[1] = static_cast<uint32_t>(c.m_object);
      o[2] = static_cast<uint32_t>(c.m_height);
      o[3] = c.m_terrain;
      std::memcpy(o + 4, marks[i].words, sizeof(marks[i].words));
      o[9] = area_ids[i];
      o[10] = gate_closure[i];
    }
  } else {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out->words);
    auto put = [&bytes](uint32_t v) {
      for (int b = 0; b < 4; ++b) *bytes++ = static_cast<uint8_t>(v >> (8 * b));
    };
    for (int i = first; i < first + kGridSize; ++i) {
      const BtlTerrainCell& c = cells[i];
      put(c.m_flags);
      put(static_cast<uint32_t>(c.m_object));
      put(static_cast<uint32_t>(c.m_height));
      put(c.m_terrain);
      for (int k = 0; k < 5; ++k) put(marks[i].words[k]);
      put(area_ids[i]);
      put(gate_closure[i]);
    }
  }
}

void CBtlTerrainGrid::WriteState(StateWriter& w) const {
  w.SetSection(StateSection::kSim);
  if (!w.NamesValues()) {
    // The same bytes as the named loop below, a row of cells at a time.
    StateRow row;
    static_assert(sizeof(row) == kGridSize * 11 * 4);
    for (int ix = 0; ix < kGridSize; ++ix) {
      WriteStateRow(ix, &row);
      w.Raw(reinterpret_cast<const uint8_t*>(row.words), sizeof(row));
    }
    return;
  }
  for (int i = 0; i < kGridCellCount; ++i) {
    const BtlTerrainCell& c = cells[i];
    w.U32("grid.cell", i, "flags", c.m_flags);
    w.I32("grid.cell", i, "object", c.m_object);
    w.I32("grid.cell", i, "height", c.m_height);
    w.U32("grid.cell", i, "terrain", c.m_terrain);
    for (int k = 0; k < 5; ++k)
      w.U32("grid.cell", i,
            k == 0   ? "mark0"
            : k == 1 ? "mark1"
            : k == 2 ? "mark2"
            : k == 3 ? "mark3"
                     : "mark4",
            marks[i].words[k]);
    w.U32("grid.cell", i, "area", area_ids[i]);
    w.U32("grid.cell", i, "closure", gate_closure[i]);
  }
}

struct GridRowDigest::Seen {
  // What the last Take saw, as stored.
  BtlTerrainCell cells[kGridCellCount];
  CellUnitMarks marks[kGridCellCount];
  uint8_t area_ids[kGridCellCount];
  uint16_t gate_closure[kGridCellCount];
  uint64_t row_hashes[kGridSize];
  bool any = false;
  CBtlTerrainGrid::StateRow row;
};

GridRowDigest::GridRowDigest() : seen_(std::make_unique<Seen>()) {}
GridRowDigest::~GridRowDigest() = default;

uint64_t GridRowDigest::Take(const CBtlTerrainGrid& grid) {
  Seen& s = *seen_;
  rows_hashed_ = 0;
  for (int ix = 0; ix < kGridSize; ++ix) {
    const int first = ix * kGridSize;
    // Compared and copied a row of each table at a time.
    auto same = [first](const auto* seen, const auto* now) {
      return std::memcmp(seen + first, now + first, sizeof(*now) * kGridSize) == 0;
    };
    if (s.any && same(s.cells, grid.cells) && same(s.marks, grid.marks) && same(s.area_ids, grid.area_ids) &&
        same(s.gate_closure, grid.gate_closure))
      continue;
    auto keep = [first](auto* seen, const auto* now) {
      std::memcpy(static_cast<void*>(seen + first), now + first, sizeof(*now) * kGridSize);
    };
    keep(s.cells, grid.cells);
    keep(s.marks, grid.marks);
    keep(s.area_ids, grid.area_ids);
    keep(s.gate_closure, grid.gate_closure);
    grid.WriteStateRow(ix, &s.row);
    s.row_hashes[ix] = XXH3_64bits(s.row.words, sizeof(s.row));
    ++rows_hashed_;
  }
  s.any = true;
  return XXH3_64bits(s.row_hashes, sizeof(s.row_hashes));
}

CBtlTerrainGrid* TerrainGrid() { return &CurrentWorld()->grid(); }

int IsImpassableAtCell(CellPos c, CBtlTerrainGrid* grid) {
  return (grid->GetCell(c)->m_flags & CELLF_IMPASSABLE) ? 1 : 0;
}

int IsRaisedCellAt(CellPos c) { return (TerrainGrid()->GetCell(c)->m_flags & CELLF_RAISED) ? 1 : 0; }

void MarkUnitInCell(BtlTerrainCell* cell, int word, const UnitView* unit) {
  if (unit == nullptr || word < 0 || word > 4 || unit->slot < 0 || unit->slot > 31) return;
  cell->m_marks->words[word] |= 1u << unit->slot;
  // The current world's grid learns of the written row (BeginUnitMarks).
  if (BattleWorld* world = CurrentWorldOrNull(); world != nullptr) {
    CBtlTerrainGrid& grid = world->grid();
    if (cell >= grid.cells && cell < grid.cells + kGridCellCount) grid.NoteMarkedRow(grid.IndexOf(cell) >> 7);
  }
}

int IsUnitMarkedInCell(const BtlTerrainCell* cell, int word, const UnitView* unit) {
  if (unit == nullptr || word < 0 || word > 4 || unit->slot < 0 || unit->slot > 31) return 0;
  return (cell->m_marks->words[word] >> unit->slot) & 1u;
}

int IsSideMarkedInCell(const BtlTerrainCell* cell, int side, int word) {
  if (word < 0 || word > 4) return 0;
  return (cell->m_marks->words[word] & SideHalf(side)) != 0 ? 1 : 0;
}

int IsOtherOwnUnitNear(int side, const BtlTerrainCell* cell, int slot) {
  uint32_t mask = SideHalf(side);
  if (slot >= 0 && slot < 32) mask &= ~(1u << slot);
  return (cell->m_marks->words[2] & mask) != 0 ? 1 : 0;
}

int IsCellBlockedForUnit(const UnitView* unit, const BtlTerrainCell* cell, uint32_t flags, int32_t from_height) {
  const uint32_t f = cell->m_flags;
  if (f & CELLF_IMPASSABLE) return 1;
  // The enemy-cells test ANDs word 3 with the opposing half and with the own
  // side's slot mask, which holds only own slots: it never fires.
  if ((flags & PATHF_ENEMY_CELLS) && unit != nullptr) {
    const uint32_t opposing = SideHalf(1 - unit->side);
    if (cell->m_marks->words[3] & opposing & SideHalf(unit->side)) return 1;
  }
  if ((flags & PATHF_HINDRANCE_BLOCKS) && IsCellHinderedForUnit(unit, cell, flags)) return 1;
  if (!(f & CELLF_DETAIL)) return 0;
  if ((flags & PATHF_GATES) && (f & CELLF_GATE) && GateShuts(unit, cell)) return 1;
  if ((flags & PATHF_HEIGHT_STEP) && (cell->m_height < from_height - 1 || cell->m_height > from_height + 1)) return 1;
  if (unit == nullptr) return 0;
  if ((f & CELLF_RESTRICTED) && (unit->unit_type == 1 || unit->unit_type == 3 || unit->unit_type == 4)) return 1;
  if ((f & (CELLF_BARRIER | CELLF_BARRIER_ENTRY | CELLF_BARRIER_EXIT)) &&
      ((flags & PATHF_NO_BARRIER) || ((flags & PATHF_BARRIER_ABILITY) && !(unit->flags & kViewCrossesBarriers)))) {
    return 1;
  }
  if ((f & CELLF_HQ0) && unit->side != 0) return 1;
  if ((f & CELLF_HQ1) && unit->side != 1) return 1;
  return 0;
}

int IsCellHinderedForUnit(const UnitView* unit, const BtlTerrainCell* cell, uint32_t flags) {
  const uint32_t f = cell->m_flags;
  if ((flags & PATHF_AVOID_RAISED) && (f & CELLF_RAISED)) return 1;
  if ((flags & PATHF_GATES_HINDER) && (f & CELLF_GATE) && GateShuts(unit, cell)) return 1;
  const uint32_t z = cell->m_marks->words[2];
  if (unit == nullptr || z == 0) return 0;
  // Same as the enemy-cells test: never fires.
  if ((flags & PATHF_ENEMY_ZONE) && (z & SideHalf(1 - unit->side) & SideHalf(unit->side))) return 1;
  const bool linked = (flags & PATHF_LINKED_ZONE) != 0;
  const bool own = (flags & PATHF_OWN_ZONE) != 0;
  if (linked && own) return IsOtherOwnUnitNear(unit->side, cell, unit->slot);
  if (linked) return (z & unit->link_mask) != 0 ? 1 : 0;
  if (own) return (IsOtherOwnUnitNear(unit->side, cell, unit->slot) && (z & unit->link_mask) == 0) ? 1 : 0;
  return 0;
}

int IsCellCostlyForUnit(const UnitView* unit, const BtlTerrainCell* cell, uint32_t flags) {
  if ((flags & PATHF_GATES_COSTLY) && (cell->m_flags & CELLF_GATE) && cell->m_object != 255 && GateShuts(unit, cell)) {
    return 1;
  }
  return (cell->m_flags & CELLF_COSTLY) ? 1 : 0;
}

}  // namespace battle
