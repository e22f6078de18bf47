#include "battle/field/line_walks.h"

#include <gtest/gtest.h>

#include "battle/field/battle_map_tables.h"
#include "battle/field/terrain_grid.h"
#include "tests/battle/support/field_fixture.h"

namespace battle {
namespace {

using test::CodeGrid;

FieldPos Centre(int32_t cx, int32_t cy) { return GridCellCenterPos({cx - 64, cy - 64}); }
FieldPos Corner(int32_t cx, int32_t cy) { return {cx * 51200, cy * 51200}; }

TEST(BattleFieldLineWalks, BlockedAndFreeCells) {
  CodeGrid g;
  g.Paint(8, 110, 100, 110, 120);  // a wall across x = 110
  g.Paint(8, 90, 90, 92, 92);      // a block around (91, 91)
  g.Open();
  CBtlTerrainGrid* grid = &g.grid();
  FieldPos out{7, 7};
  // One cell: whether it is blocked; out untouched.
  const FieldPos from = Centre(100, 100);
  EXPECT_EQ(0, FindBlockedCellOnLine(from, grid, FieldPos{from.x + 10, from.y}, &out, nullptr, 0));
  EXPECT_EQ((FieldPos{7, 7}), out);
  EXPECT_EQ(1, FindBlockedCellOnLine(Centre(110, 105), grid, Centre(110, 105), &out, nullptr, 0));
  EXPECT_EQ((FieldPos{7, 7}), out);
  // Along +x: the wall's corner.
  EXPECT_EQ(1, FindBlockedCellOnLine(Centre(100, 105), grid, Centre(120, 105), &out, nullptr, 0));
  EXPECT_EQ(Corner(110, 105), out);
  // Free: out = to.
  EXPECT_EQ(0, FindBlockedCellOnLine(Centre(100, 130), grid, Centre(120, 130), &out, nullptr, 0));
  EXPECT_EQ(Centre(120, 130), out);
  // FindFreeCellOnLine: from a free cell, `from` exactly.
  const FieldPos exact{Centre(100, 100).x + 3, Centre(100, 100).y - 7};
  FindFreeCellOnLine(grid, &out, exact, Centre(80, 80), nullptr, 0);
  EXPECT_EQ(exact, out);
  // From a blocked cell: the first free cell's corner toward the other end.
  FindFreeCellOnLine(grid, &out, Centre(91, 91), Centre(80, 91), nullptr, 0);
  EXPECT_EQ(Corner(89, 91), out);
  // No free cell: toward.
  FindFreeCellOnLine(grid, &out, Centre(91, 91), Centre(90, 92), nullptr, 0);
  EXPECT_EQ(Centre(90, 92), out);
}

TEST(BattleFieldLineWalks, LastFreePointAndTargets) {
  CodeGrid g;
  g.Paint(8, 110, 100, 110, 120);
  g.Paint(8, 140, 140, 150, 150);  // a block; (145, 145) deep inside
  g.Open();
  FieldPos out;
  // From P2 toward P1: the corner of the last free cell before the wall.
  FindLastFreePointOnLine(&out, Centre(120, 105), Centre(100, 105), nullptr);
  EXPECT_EQ(Corner(109, 105), out);
  // The first sample lands on P2's own cell, so its corner is the answer.
  FindLastFreePointOnLine(&out, Centre(120, 105), Centre(109, 105), nullptr);
  EXPECT_EQ(Corner(109, 105), out);
  // From inside the wall the first step is blocked: P2 itself.
  const FieldPos p2{Centre(110, 105).x + 5, Centre(110, 105).y};
  FindLastFreePointOnLine(&out, Centre(120, 105), p2, nullptr);
  EXPECT_EQ(p2, out);
  FindLastFreePointOnLine(&out, Centre(100, 130), Centre(120, 130), nullptr);
  EXPECT_EQ(Centre(100, 130), out);  // all free: P1
  // FindFreeTargetPoint: a free target is kept.
  FindFreeTargetPoint(nullptr, Centre(100, 100), &out, Centre(120, 130));
  EXPECT_EQ(Centre(120, 130), out);
  // Next to a block: the first free cell toward the leader.
  FindFreeTargetPoint(nullptr, Centre(130, 145), &out, Centre(140, 145));
  EXPECT_EQ(Corner(139, 145), out);
  // Deep inside: the first free neighbour of the target, else (-1, -1).
  FindFreeTargetPoint(nullptr, Centre(130, 145), &out, Centre(145, 145));
  EXPECT_EQ((FieldPos{-1, -1}), out);
  g.Paint(4, 146, 146, 146, 146);
  g.Paint(4, 144, 146, 144, 146);
  g.Open();
  FindFreeTargetPoint(nullptr, Centre(130, 145), &out, Centre(145, 145));
  EXPECT_EQ(Centre(146, 146), out);  // (+1, +1) comes before (-1, +1)
}

TEST(BattleFieldLineWalks, Steps) {
  CodeGrid g;
  g.Paint(28, 120, 120, 120, 120);  // height 3
  g.Paint(29, 121, 120, 121, 120);  // height 2
  g.Open();
  const FieldPos in_cell{Centre(119, 120).x + 1000, Centre(119, 120).y};
  EXPECT_EQ(0, IsStepBlocked(Centre(119, 120), in_cell, nullptr));
  EXPECT_EQ(1, IsStepBlocked(Centre(119, 120), Centre(120, 120), nullptr));  // 0 to 3
  EXPECT_EQ(0, IsStepBlocked(Centre(121, 120), Centre(120, 120), nullptr));  // 2 to 3
  EXPECT_EQ(0, IsStepToPosBlocked(in_cell, {119, 120}, nullptr, PATHF_HEIGHT_STEP));
  EXPECT_EQ(1, IsStepToPosBlocked(Centre(120, 120), {119, 120}, nullptr, PATHF_HEIGHT_STEP));
  EXPECT_EQ(0, IsStepToPosBlocked(Centre(120, 120), {119, 120}, nullptr, 0));
}

TEST(BattleFieldLineWalks, CrossingAndReach) {
  CodeGrid g;
  g.Paint(18, 120, 100, 120, 140);  // a barrier band (exit kind)
  g.Paint(9, 140, 100, 145, 105);   // restricted ground
  g.Paint(0, 100, 150, 100, 150);   // void
  g.Paint(28, 130, 130, 130, 130);  // height 3
  g.Open();
  CBtlTerrainGrid& grid = g.grid();
  CBtlMap& map = g.world().map();
  // One area for the whole open ground (the barrier band is passable).
  for (BtlTerrainCell& c : grid.cells) *c.m_area = (c.m_flags & CELLF_IMPASSABLE) ? 0 : 1;
  map.elevations[110 * kMeshSize + 110] = 50;  // the west end is higher
  BtlTerrainCell* west = g.Cell(110, 110);
  BtlTerrainCell* east = g.Cell(130, 110);
  EXPECT_EQ(1, IsLineCrossable(&grid, west, east, nullptr));          // downhill across the barrier
  EXPECT_EQ(0, IsLineCrossable(&grid, east, west, nullptr));          // uphill
  EXPECT_EQ(1, IsLineCrossableBetweenSoldiers(east, west, nullptr));  // from B's cell to A's
  EXPECT_EQ(0, IsSoldierInReach(west, east));                         // a barrier cell is crossed
  EXPECT_EQ(1, IsSoldierInReach(west, west));
  // Void ends a line.
  EXPECT_EQ(0, IsLineCrossable(&grid, g.Cell(100, 145), g.Cell(100, 155), nullptr));
  // Entering restricted ground from outside reports the extra distance.
  int32_t extra = 0;
  EXPECT_EQ(1, IsLineCrossable(&grid, g.Cell(135, 102), g.Cell(142, 102), &extra));
  EXPECT_EQ(307200, extra);
  extra = 0;
  EXPECT_EQ(1, IsLineCrossable(&grid, g.Cell(142, 102), g.Cell(135, 102), &extra));
  EXPECT_EQ(0, extra);
  // Through restricted ground between two plain cells of one area: no.
  EXPECT_EQ(0, IsLineCrossable(&grid, g.Cell(135, 102), g.Cell(150, 102), nullptr));
  EXPECT_EQ(1, IsSoldierRestrictedOnly(g.Cell(142, 102), g.Cell(135, 102)));
  EXPECT_EQ(0, IsSoldierRestrictedOnly(g.Cell(135, 102), g.Cell(142, 102)));
  // Different areas: only with a restricted end.
  *g.Cell(160, 160)->m_area = 2;
  EXPECT_EQ(0, IsLineCrossable(&grid, g.Cell(155, 160), g.Cell(160, 160), nullptr));
  // Reach across a height step of more than one.
  EXPECT_EQ(0, IsSoldierInReach(g.Cell(128, 130), g.Cell(130, 130)));
  EXPECT_EQ(1, IsSoldierInReach(g.Cell(160, 170), g.Cell(170, 170)));
  EXPECT_EQ(1, IsLineCrossableBetweenPositions(Centre(160, 170), Centre(170, 175)));
}

}  // namespace
}  // namespace battle
