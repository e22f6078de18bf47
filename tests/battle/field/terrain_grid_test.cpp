#include "battle/field/terrain_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "battle/digest.h"
#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "tests/battle/support/field_fixture.h"

namespace battle {
namespace {

using test::CodeGrid;

TEST(BattleFieldTerrain, ClassificationPerKind) {
  struct Row {
    uint8_t kind;
    uint32_t flags;
    int32_t draw_level;
    int32_t height;
  };
  const uint32_t imp = CELLF_IMPASSABLE | CELLF_EXPOSED;
  const Row rows[] = {
      {0, imp | CELLF_VOID, 0, 0},
      {1, 0, 0, 0},
      {2, 0, 0, 0},
      {3, CELLF_FORT, 0, 0},
      {4, 0, 0, 0},
      {5, 0, 0, 0},
      {6, CELLF_TERRAIN_B, 0, 0},
      {7, CELLF_TERRAIN_A, 0, 0},
      {8, imp, 0, 0},
      {9, CELLF_RESTRICTED | CELLF_RAISED, 2, 4},
      {10, CELLF_COSTLY, 0, 0},
      {11, CELLF_GATE | CELLF_RAISED, 0, 0},
      {12, CELLF_GATE | imp, 0, 0},
      {13, CELLF_RESTRICTED | CELLF_TERRAIN_C | CELLF_RAISED, 1, 3},
      {14, CELLF_TERRAIN_C | CELLF_RAISED, 1, 1},
      {15, CELLF_TERRAIN_C | CELLF_RAISED, 1, 2},
      {16, CELLF_TERRAIN_D | CELLF_RAISED, 2, 1},
      {17, CELLF_TERRAIN_D | CELLF_RAISED, 2, 2},
      {18, CELLF_BARRIER | CELLF_BARRIER_EXIT, 0, 0},
      {19, imp, 0, 0},
      {20, CELLF_BARRIER | CELLF_BARRIER_ENTRY, 0, 0},
      {21, CELLF_TERRAIN_E | CELLF_RAISED, 2, 2},
      {22, CELLF_TERRAIN_E | CELLF_RAISED, 2, 1},
      {23, CELLF_TERRAIN_B | CELLF_COSTLY, 0, 0},
      {24, CELLF_TERRAIN_A | CELLF_COSTLY, 0, 0},
      {25, CELLF_BARRIER | imp, 0, 0},
      {26, imp, 0, 0},
      {27, CELLF_RESTRICTED | CELLF_RAISED, 2, 4},
      {28, 0, 0, 3},
      {29, 0, 0, 2},
      {30, 0, 0, 1},
      {31, CELLF_RESTRICTED | CELLF_COSTLY | CELLF_RAISED, 2, 4},
      {32, 0, 0, 0},
      {255, 0, 0, 0},
  };
  for (const Row& r : rows) {
    // One cell of the kind in the middle of plain ground, so the passes
    // add nothing to it but its own detail bits.
    CodeGrid g;
    g.Paint(r.kind, 120, 120, 120, 120);
    g.Open();
    const BtlTerrainCell* c = g.Cell(120, 120);
    EXPECT_EQ(r.flags, c->m_flags & ~static_cast<uint32_t>(CELLF_DETAIL)) << int(r.kind);
    EXPECT_EQ(r.draw_level, c->m_draw_level) << int(r.kind);
    EXPECT_EQ(r.height, c->m_height) << int(r.kind);
    EXPECT_EQ(r.kind, c->m_terrain);
    EXPECT_EQ(255, c->m_object) << int(r.kind);
    EXPECT_EQ(56, c->m_x);
    EXPECT_EQ(c->m_marks, &g.grid().marks[56 * 128 + 56]);
  }
}

TEST(BattleFieldTerrain, ObjectIndexesFromFootprints) {
  CodeGrid g;
  CBtlObjHeadQuarters hq0, hq1;
  hq0.Place({100, 100});
  hq1.Place({104, 100});  // overlaps hq0 on x 104..107
  CBtlObjFort fort_a, fort_b;
  fort_a.Place({}, {130, 130});
  fort_b.Place({}, {133, 130});
  CBtlObjDoor gate;
  gate.Place({150, 150});
  CBtlObjManager& m = g.world().objects();
  m.hq_by_side[0] = &hq0;
  m.hq_by_side[1] = &hq1;
  m.forts[2] = &fort_a;
  m.forts[4] = &fort_b;
  m.gates[1] = &gate;
  m.m_gateCount = 2;
  g.Paint(1, 100, 100, 111, 107);
  g.Paint(2, 112, 100, 112, 100);
  g.Paint(3, 130, 130, 140, 135);
  g.Paint(11, 150, 150, 152, 151);
  g.Open();
  struct Want {
    int32_t cx, cy;
    uint32_t bit;
    int32_t object;
  };
  const Want wants[] = {
      {100, 100, CELLF_HQ0, 0},  {105, 100, CELLF_HQ0, 0},   // side 0 first where both hold it
      {109, 100, CELLF_HQ1, 1},  {112, 100, 0, 255},         // outside both
      {131, 130, CELLF_FORT, 2}, {134, 130, CELLF_FORT, 2},  // first slot that holds it
      {137, 130, CELLF_FORT, 4}, {140, 130, CELLF_FORT, 255}, {151, 151, CELLF_GATE, 1}, {152, 151, CELLF_GATE, 255},
  };
  for (const Want& w : wants) {
    const BtlTerrainCell* c = g.Cell(w.cx, w.cy);
    if (w.bit != 0) {
      EXPECT_TRUE(c->m_flags & w.bit) << w.cx << "," << w.cy;
    }
    EXPECT_FALSE(c->m_flags & (w.bit == CELLF_HQ0 ? CELLF_HQ1 : (w.bit == CELLF_HQ1 ? CELLF_HQ0 : 0u)));
    EXPECT_EQ(w.object, c->m_object) << w.cx << "," << w.cy;
  }
  for (auto*& s : m.forts) s = nullptr;
  for (auto*& s : m.gates) s = nullptr;
  m.hq_by_side[0] = m.hq_by_side[1] = nullptr;
}

TEST(BattleFieldTerrain, NeighbourhoodPasses) {
  CodeGrid g;
  CBtlObjHeadQuarters hq0, hq1;
  hq0.Place({100, 100});
  hq1.Place({100, 109});
  g.world().objects().hq_by_side[0] = &hq0;
  g.world().objects().hq_by_side[1] = &hq1;
  g.Paint(1, 100, 100, 107, 107);
  g.Paint(2, 100, 109, 107, 116);
  g.Paint(20, 130, 130, 130, 130);  // barrier entry
  g.Paint(18, 130, 131, 130, 131);  // barrier exit
  g.Paint(28, 150, 150, 150, 150);  // height 3 among height 0
  g.Paint(30, 160, 150, 160, 150);  // height 1: no detail from height
  g.Paint(8, 64, 64, 64, 64);       // outer ring: spreads nothing itself
  g.Open();
  auto flags = [&g](int32_t x, int32_t y) { return g.Cell(x, y)->m_flags; };
  // Pass 1.
  EXPECT_TRUE(flags(129, 129) & CELLF_NEAR_ENTRY);
  EXPECT_TRUE(flags(131, 130) & CELLF_NEAR_ENTRY);
  EXPECT_FALSE(flags(130, 131) & CELLF_NEAR_ENTRY);  // the exit itself
  EXPECT_TRUE(flags(129, 132) & CELLF_NEAR_EXIT);
  EXPECT_FALSE(flags(130, 130) & CELLF_NEAR_EXIT);  // the entry itself
  EXPECT_FALSE(flags(129, 128) & (CELLF_NEAR_ENTRY | CELLF_NEAR_EXIT));
  // Pass 2: headquarters give only the other side's bit.
  EXPECT_EQ(CELLF_DETAIL1, flags(99, 100) & CELLF_DETAIL);
  EXPECT_EQ(CELLF_DETAIL0, flags(99, 116) & CELLF_DETAIL);
  EXPECT_EQ(CELLF_DETAIL, flags(99, 108) & CELLF_DETAIL);  // next to both
  EXPECT_EQ(CELLF_DETAIL1, flags(103, 103) & CELLF_DETAIL);
  // Obstacles and height steps of more than one give both.
  EXPECT_EQ(CELLF_DETAIL, flags(129, 129) & CELLF_DETAIL);
  EXPECT_EQ(CELLF_DETAIL, flags(151, 151) & CELLF_DETAIL);
  EXPECT_EQ(CELLF_DETAIL, flags(150, 150) & CELLF_DETAIL);
  EXPECT_EQ(0u, flags(152, 150) & CELLF_DETAIL);
  EXPECT_EQ(0u, flags(161, 150) & CELLF_DETAIL);
  EXPECT_EQ(0u, flags(65, 65) & CELLF_DETAIL);
  g.world().objects().hq_by_side[0] = g.world().objects().hq_by_side[1] = nullptr;
}

// The three tests over flags, height step, unit and gate state.
TEST(BattleFieldTerrain, Passability) {
  CodeGrid g;
  CBtlObjHeadQuarters hq0, hq1;
  hq0.Place({100, 100});
  hq1.Place({140, 100});
  CBtlObjDoor gate;
  gate.Place({120, 120});
  gate.m_side = 1;
  CBtlObjManager& m = g.world().objects();
  m.hq_by_side[0] = &hq0;
  m.hq_by_side[1] = &hq1;
  m.gates[0] = &gate;
  m.m_gateCount = 1;
  g.Paint(1, 100, 100, 107, 107);
  g.Paint(2, 140, 100, 147, 107);
  g.Paint(11, 120, 120, 121, 121);
  g.Paint(8, 90, 90, 90, 90);
  g.Paint(13, 80, 80, 80, 80);      // restricted, raised, height 3
  g.Paint(20, 80, 150, 80, 150);    // barrier entry
  g.Paint(10, 170, 170, 170, 170);  // costly
  g.Paint(29, 110, 150, 110, 150);  // height 2 (detail from the 3 next to it)
  g.Paint(28, 111, 150, 111, 150);
  g.Paint(4, 170, 120, 170, 120);  // plain, no detail
  g.Open();
  UnitView side0, side1, type3, flyer;
  side0.side = 0;
  side1.side = 1;
  side1.slot = 17;
  type3.unit_type = 3;
  flyer.flags = 0x20000;
  struct Case {
    const char* name;
    const UnitView* unit;
    int32_t cx, cy;
    uint32_t flags;
    int32_t from_height;
    int32_t durability;
    int blocked, hindered, costly;
  };
  const Case cases[] = {
      {"impassable", nullptr, 90, 90, 0, 0, 1, 1, 0, 0},
      {"plain", &side0, 170, 120, 0xFFFF & ~PATHF_ENEMY_CELLS & ~PATHF_HINDRANCE_BLOCKS, 4, 1, 0, 0, 0},
      {"other side's gate", &side0, 120, 120, PATHF_GATES, 0, 1, 1, 0, 0},
      {"own gate", &side1, 120, 120, PATHF_GATES, 0, 1, 0, 0, 0},
      {"broken gate", &side0, 120, 120, PATHF_GATES, 0, 0, 0, 0, 0},
      {"gate without the flag", &side0, 120, 120, 0, 0, 1, 0, 0, 0},
      {"null unit counts as side 0", nullptr, 120, 120, PATHF_GATES, 0, 1, 1, 0, 0},
      {"closed gate hinders", &side0, 120, 120, PATHF_GATES_HINDER, 0, 1, 0, 1, 0},
      {"hindrance blocks", &side0, 120, 120, PATHF_GATES_HINDER | PATHF_HINDRANCE_BLOCKS, 0, 1, 1, 1, 0},
      {"closed gate costly", &side0, 120, 120, PATHF_GATES_COSTLY, 0, 1, 0, 0, 1},
      {"own gate not costly", &side1, 120, 120, PATHF_GATES_COSTLY, 0, 1, 0, 0, 0},
      {"costly ground", nullptr, 170, 170, 0, 0, 1, 0, 0, 1},
      {"height 2 to 3", &side0, 111, 150, PATHF_HEIGHT_STEP, 2, 1, 0, 0, 0},
      {"height 2 to 1 ok", &side0, 110, 150, PATHF_HEIGHT_STEP, 1, 1, 0, 0, 0},
      {"height 0 to 2", &side0, 110, 150, PATHF_HEIGHT_STEP, 0, 1, 1, 0, 0},
      {"height 4 to 2", &side0, 110, 150, PATHF_HEIGHT_STEP, 4, 1, 1, 0, 0},
      {"height without the flag", &side0, 110, 150, 0, 0, 1, 0, 0, 0},
      {"restricted for type 3", &type3, 80, 80, 0, 3, 1, 1, 0, 0},
      {"restricted for type 0", &side0, 80, 80, 0, 3, 1, 0, 0, 0},
      {"restricted, null unit", nullptr, 80, 80, 0, 3, 1, 0, 0, 0},
      {"raised avoided", &side0, 80, 80, PATHF_AVOID_RAISED, 3, 1, 0, 1, 0},
      {"barrier with no-barrier", &side0, 80, 150, PATHF_NO_BARRIER, 0, 1, 1, 0, 0},
      {"barrier, ability missing", &side0, 80, 150, PATHF_BARRIER_ABILITY, 0, 1, 1, 0, 0},
      {"barrier, ability present", &flyer, 80, 150, PATHF_BARRIER_ABILITY, 0, 1, 0, 0, 0},
      {"barrier, null unit", nullptr, 80, 150, PATHF_NO_BARRIER, 0, 1, 0, 0, 0},
      {"side 1 in side 0 camp", &side1, 101, 101, 0, 0, 1, 1, 0, 0},
      {"side 0 in own camp", &side0, 101, 101, 0, 0, 1, 0, 0, 0},
      {"side 0 in side 1 camp", &side0, 141, 101, 0, 0, 1, 1, 0, 0},
      {"null unit in a camp", nullptr, 141, 101, 0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    gate.m_durability = c.durability;
    const BtlTerrainCell* cell = g.Cell(c.cx, c.cy);
    EXPECT_EQ(c.blocked, IsCellBlockedForUnit(c.unit, cell, c.flags, c.from_height)) << c.name;
    EXPECT_EQ(c.hindered, IsCellHinderedForUnit(c.unit, cell, c.flags)) << c.name;
    EXPECT_EQ(c.costly, IsCellCostlyForUnit(c.unit, cell, c.flags)) << c.name;
  }
  m.hq_by_side[0] = m.hq_by_side[1] = nullptr;
  m.gates[0] = nullptr;
}

TEST(BattleFieldTerrain, ZoneHindrances) {
  CodeGrid g;
  g.Open();
  BtlTerrainCell* c = g.Cell(120, 120);
  UnitView u;
  u.side = 0;
  u.slot = 3;
  u.link_mask = 1u << 5;
  struct Case {
    uint32_t zone;
    uint32_t flags;
    int want;
  };
  const Case cases[] = {
      {0, PATHF_LINKED_ZONE | PATHF_OWN_ZONE, 0},
      {1u << 3, PATHF_LINKED_ZONE | PATHF_OWN_ZONE, 0},  // only itself
      {1u << 4, PATHF_LINKED_ZONE | PATHF_OWN_ZONE, 1},
      {1u << 20, PATHF_LINKED_ZONE | PATHF_OWN_ZONE, 0},  // the other side
      {1u << 5, PATHF_LINKED_ZONE, 1},
      {1u << 4, PATHF_LINKED_ZONE, 0},
      {1u << 4, PATHF_OWN_ZONE, 1},
      {(1u << 4) | (1u << 5), PATHF_OWN_ZONE, 0},  // a linked unit is there
      {1u << 20, PATHF_ENEMY_ZONE, 0},             // never fires
      {1u << 4, 0, 0},
  };
  for (const Case& k : cases) {
    c->m_marks->words[2] = k.zone;
    c->m_marks->words[3] = k.zone;
    EXPECT_EQ(k.want, IsCellHinderedForUnit(&u, c, k.flags)) << std::hex << k.zone << " " << k.flags;
    EXPECT_EQ(0, IsCellHinderedForUnit(nullptr, c, k.flags));
  }
  c->m_marks->words[3] = 1u << 20;
  EXPECT_EQ(0, IsCellBlockedForUnit(&u, c, PATHF_ENEMY_CELLS, 0));  // never fires
}

TEST(BattleFieldTerrain, CoordinatesAndLookups) {
  CodeGrid g;
  g.Open();
  const BtlTerrainCell* c = g.grid().GetCellAtPos({-5000, 20000000});
  EXPECT_EQ(0, c->m_x);
  EXPECT_EQ(127, c->m_y);
  EXPECT_EQ((CellPos{64, 191}), c->cell());
  const int32_t pairs[][2] = {{190, 126}, {191, 127}, {250, 127}, {63, 0}, {64, 0}, {-5, 0}};
  for (const auto& p : pairs) EXPECT_EQ(p[1], CellToGridIndex(p[0])) << p[0];
  EXPECT_EQ((CellPos{-1, 0}), PosToCell({-51200, 51199}));  // shift, then truncate toward zero
  EXPECT_EQ((CellPos{1, 2}), PosToCell({51200, 102400}));
  EXPECT_EQ(64, GridIndexToCell(-3));
  EXPECT_EQ(191, GridIndexToCell(300));
  EXPECT_EQ(((64 * 50 + 25) * 1024), GridCellCenterPos({0, 0}).x);
  EXPECT_EQ(((191 * 50 + 25) * 1024), GridCellCenterPos({127, 500}).y);
  EXPECT_EQ(0, IsImpassableAtCell({10, 10}, &g.grid()));  // the border cell (64, 64), plain
}

// The unit update's marks (BeginUnitMarks, MarkUnit, the spread over the
// listed cells, the clear of the written rows) against the plain ones
// (ClearUnitMarks, MarkUnitInCell, the spread over every cell), round after
// round on the same grid: every word of every cell equal, outer rows and
// cells of other heights included.
TEST(BattleFieldTerrain, ListedMarksMatchTheScan) {
  CodeGrid g;
  g.Paint(30, 70, 70, 90, 80);    // height 1
  g.Paint(30, 150, 64, 191, 70);  // height 1 at the edge
  g.Open();
  CBtlTerrainGrid& grid = g.grid();
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  struct Mark {
    CellPos cell;
    int word;
    int slot;
  };
  for (int round = 0; round < 6; ++round) {
    std::vector<Mark> plan;
    const int count = round == 3 ? 0 : 40 + static_cast<int>(next(200));
    for (int k = 0; k < count; ++k) {
      // Mostly near the painted patches, some on the outer rows.
      const int32_t x = next(4) == 0
                            ? (next(2) == 0 ? 64 + static_cast<int32_t>(next(3)) : 189 + static_cast<int32_t>(next(3)))
                            : 64 + static_cast<int32_t>(next(128));
      plan.push_back(
          {{x, 64 + static_cast<int32_t>(next(128))}, static_cast<int>(next(5)), static_cast<int>(next(32))});
    }
    const FieldPos from = GridCellCenterPos({static_cast<int32_t>(next(128)), static_cast<int32_t>(next(128))});
    const FieldPos to = GridCellCenterPos({static_cast<int32_t>(next(128)), static_cast<int32_t>(next(128))});
    UnitView line_unit;
    line_unit.slot = 17;

    grid.ClearUnitMarks();
    for (const Mark& m : plan) {
      UnitView u;
      u.slot = m.slot;
      MarkUnitInCell(g.Cell(m.cell.x, m.cell.y), m.word, &u);
    }
    grid.MarkUnitLine(from, to, 0, &line_unit);
    grid.SpreadUnitMarks();
    std::vector<CellUnitMarks> expected(std::begin(grid.marks), std::end(grid.marks));

    grid.BeginUnitMarks();
    for (const Mark& m : plan) {
      UnitView u;
      u.slot = m.slot;
      grid.MarkUnit(g.Cell(m.cell.x, m.cell.y), m.word, &u);
    }
    grid.MarkUnitLine(from, to, 0, &line_unit);
    grid.SpreadUnitMarks();
    int differing = 0;
    for (int i = 0; i < kGridCellCount; ++i)
      for (int w = 0; w < 5; ++w) differing += grid.marks[i].words[w] != expected[i].words[w];
    EXPECT_EQ(0, differing) << "round " << round;
    // The next round's BeginUnitMarks clears these through the written rows.
  }
}

// The grid's row digest tells grids apart as WriteState's bytes do: a
// change of one written field of one cell changes both, a change of a field
// WriteState leaves out (the draw level, the search scratch) neither, and
// put back, the row digest is its value before again (a value of the grid,
// not of its changes). Each change hashes one row again; a digest that saw
// other grids before agrees with a new one.
TEST(BattleFieldTerrain, RowDigestTellsWhatWriteStateTells) {
  CodeGrid g;
  g.Paint(30, 70, 70, 90, 80);
  g.Open();
  CBtlTerrainGrid& grid = g.grid();
  const auto whole = [&grid] {
    DigestWriter w;
    grid.WriteState(w);
    return w.Digest(StateSection::kSim);
  };
  GridRowDigest rows;
  const uint64_t base_rows = rows.Take(grid);
  const uint64_t base_whole = whole();
  EXPECT_EQ(kGridSize, rows.rows_hashed());
  EXPECT_EQ(base_rows, rows.Take(grid));
  EXPECT_EQ(0, rows.rows_hashed());
  struct Field {
    const char* name;
    bool written;  // by WriteState
    uint8_t* (*at)(CBtlTerrainGrid&, int);
  };
  const Field fields[] = {
      {"flags", true, [](CBtlTerrainGrid& t, int i) { return reinterpret_cast<uint8_t*>(&t.cells[i].m_flags); }},
      {"object", true, [](CBtlTerrainGrid& t, int i) { return reinterpret_cast<uint8_t*>(&t.cells[i].m_object) + 1; }},
      {"height", true, [](CBtlTerrainGrid& t, int i) { return reinterpret_cast<uint8_t*>(&t.cells[i].m_height); }},
      {"terrain", true, [](CBtlTerrainGrid& t, int i) { return &t.cells[i].m_terrain; }},
      {"mark0", true, [](CBtlTerrainGrid& t, int i) { return reinterpret_cast<uint8_t*>(&t.marks[i].words[0]); }},
      {"mark4", true, [](CBtlTerrainGrid& t, int i) { return reinterpret_cast<uint8_t*>(&t.marks[i].words[4]) + 3; }},
      {"area", true, [](CBtlTerrainGrid& t, int i) { return &t.area_ids[i]; }},
      {"closure", true, [](CBtlTerrainGrid& t, int i) { return reinterpret_cast<uint8_t*>(&t.gate_closure[i]) + 1; }},
      {"draw level", false,
       [](CBtlTerrainGrid& t, int i) { return reinterpret_cast<uint8_t*>(&t.cells[i].m_draw_level); }},
      {"search cost", false, [](CBtlTerrainGrid& t, int i) { return reinterpret_cast<uint8_t*>(&t.cells[i].m_cost); }},
      {"search parent", false,
       [](CBtlTerrainGrid& t, int i) { return reinterpret_cast<uint8_t*>(&t.cells[i].m_parent); }},
  };
  for (const int cell : {0, 75 * kGridSize + 9, kGridCellCount - 1}) {
    for (const Field& f : fields) {
      SCOPED_TRACE(std::string(f.name) + " of cell " + std::to_string(cell));
      uint8_t* byte = f.at(grid, cell);
      *byte ^= 0x10;
      const uint64_t changed = rows.Take(grid);
      EXPECT_EQ(1, rows.rows_hashed());
      EXPECT_EQ(f.written, changed != base_rows);
      EXPECT_EQ(f.written, whole() != base_whole);
      *byte ^= 0x10;
      EXPECT_EQ(base_rows, rows.Take(grid)) << "put back";
    }
  }
  // Closures across the field: the digest that saw every grid above gives
  // what one that sees only this grid gives.
  for (int i = 0; i < kGridCellCount; i += 301) grid.gate_closure[i] = static_cast<uint16_t>(i);
  const uint64_t after = rows.Take(grid);
  EXPECT_NE(base_rows, after);
  EXPECT_EQ(after, GridRowDigest().Take(grid));
}

#ifndef NDEBUG
// Once the grid has seen every mark, a mark written into the table past
// it (in a row it did not note) stops the next BeginUnitMarks, whichever
// row and word it lies in; marks made through the grid do not.
TEST(BattleFieldTerrainDeathTest, AMarkWrittenPastTheGridStopsTheNextBegin) {
  for (const int cell : {0, 70 * kGridSize + 9, kGridCellCount - 1}) {
    EXPECT_DEATH(
        {
          CodeGrid g;
          g.Open();
          CBtlTerrainGrid& grid = g.grid();
          grid.ClearUnitMarks();
          UnitView u;
          u.slot = 3;
          grid.BeginUnitMarks();
          grid.MarkUnit(&grid.cells[64 * kGridSize + 64], 0, &u);
          grid.BeginUnitMarks();
          grid.marks[cell].words[cell % 5] = 1u << 7;
          grid.BeginUnitMarks();
        },
        "a mark left at cell " + std::to_string(cell) + " ");
  }
}
#endif

TEST(BattleFieldTerrain, MarksAndLines) {
  CodeGrid g;
  g.Paint(30, 74, 74, 74, 74);  // (10, 10) has height 1
  g.Paint(30, 73, 72, 73, 72);  // (9, 8): height 1 as well
  g.Open();
  UnitView u;
  u.slot = 6;
  g.grid().ClearUnitMarks();
  MarkUnitInCell(g.Cell(74, 74), 0, &u);
  g.grid().SpreadUnitMarks();
  EXPECT_EQ(1, IsUnitMarkedInCell(g.Cell(74, 74), 2, &u));
  EXPECT_EQ(1, IsUnitMarkedInCell(g.Cell(73, 72), 2, &u));  // in the 5 x 5, same height
  EXPECT_EQ(0, IsUnitMarkedInCell(g.Cell(75, 75), 2, &u));  // height 0
  EXPECT_EQ(0, IsUnitMarkedInCell(g.Cell(74, 77), 2, &u));  // outside
  EXPECT_EQ(1, IsUnitMarkedInCell(g.Cell(74, 74), 3, &u));
  EXPECT_EQ(0, IsUnitMarkedInCell(g.Cell(73, 72), 3, &u));
  EXPECT_EQ(1, IsSideMarkedInCell(g.Cell(74, 74), 0, 3));
  EXPECT_EQ(0, IsSideMarkedInCell(g.Cell(74, 74), 1, 3));
  EXPECT_EQ(0, IsOtherOwnUnitNear(0, g.Cell(74, 74), 6));
  EXPECT_EQ(1, IsOtherOwnUnitNear(0, g.Cell(74, 74), 2));
  // Marks in the two outer rows are not spread.
  g.grid().ClearUnitMarks();
  MarkUnitInCell(g.Cell(65, 100), 1, &u);
  g.grid().SpreadUnitMarks();
  EXPECT_EQ(0u, g.Cell(65, 100)->m_marks->words[2]);
  EXPECT_EQ(0u, g.Cell(65, 100)->m_marks->words[3]);

  // A line of 6 x 3 cells: n = 12 steps, the first of which lands on the
  // start cell; each cell counts once however many steps land on it.
  g.grid().ClearUnitMarks();
  const FieldPos a = GridCellCenterPos({20, 20});
  const FieldPos b = GridCellCenterPos({26, 23});
  g.grid().MarkUnitLine(a, b, 1, &u);
  EXPECT_EQ(1, IsUnitMarkedInCell(g.Cell(84, 84), 1, &u));
  EXPECT_EQ(1, IsUnitMarkedInCell(g.Cell(90, 87), 1, &u));
  EXPECT_EQ(1, IsUnitMarkedInCell(g.Cell(86, 85), 1, &u));  // step 4: (2, 1)
  EXPECT_EQ(0, IsUnitMarkedInCell(g.Cell(85, 86), 1, &u));
  int marked = 0;
  for (const BtlTerrainCell& c : g.grid().cells) marked += c.m_marks->words[1] != 0;
  UnitView other;
  other.slot = 2;
  EXPECT_EQ(marked, g.grid().CountUnitsOnLine(a, b, 0, &other));
  EXPECT_EQ(0, g.grid().CountUnitsOnLine(a, b, 0, &u));  // its own bit is left out
  EXPECT_EQ(0, g.grid().CountUnitsOnLine(a, b, 1, &other));
  EXPECT_EQ(0, g.grid().CountUnitsOnLine(a, a, 0, &other));
}

TEST(BattleFieldTerrain, VectorLength) {
  EXPECT_EQ(5, VectorLength(3, 4));
  EXPECT_EQ(65536, VectorLength(65536, 0));
  EXPECT_EQ(0, VectorLength(0, 0));
  EXPECT_EQ(72406, VectorLength(51200, 51200));
  for (int32_t x = -511; x <= 511; ++x) {
    for (int32_t y = -511; y <= 511; ++y) {
      const int64_t s = int64_t{x} * x + int64_t{y} * y;
      const int32_t r = VectorLength(x, y);
      ASSERT_TRUE(int64_t{r} * r <= s && int64_t{r + 1} * (r + 1) > s) << x << "," << y;
    }
  }
  // Large vectors (up to 2^30 per component): below the exact 64-bit floor
  // square root by no more than the halvings lose, (1 + sqrt 2) per
  // halving step's unit.
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    const int32_t x = static_cast<int32_t>(rng() % (1u << 31)) - (1 << 30);
    const int32_t y = static_cast<int32_t>(rng() % (1u << 31)) - (1 << 30);
    const int64_t sum = int64_t{x} * x + int64_t{y} * y;
    int64_t exact = static_cast<int64_t>(std::sqrt(static_cast<double>(sum)));
    while (exact * exact > sum) --exact;
    while ((exact + 1) * (exact + 1) <= sum) ++exact;
    int s = 0;
    for (int64_t m = std::max(std::llabs(int64_t{x}), std::llabs(int64_t{y})); m >= 32767; m >>= 1) ++s;
    const int64_t got = VectorLength(x, y);
    ASSERT_LE(got, exact) << x << "," << y;
    ASSERT_LT(exact - got, int64_t{3} << s) << x << "," << y;
  }
  // Beyond the i32 range the length saturates.
  EXPECT_EQ(INT32_MAX, VectorLength(-2147483647 - 1, 0));
  EXPECT_EQ(INT32_MAX, VectorLength(2147483647, 2147483647));
}

}  // namespace
}  // namespace battle
