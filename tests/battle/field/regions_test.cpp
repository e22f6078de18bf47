#include <gtest/gtest.h>

#include <cstring>

#include "battle/field/field_objects.h"
#include "battle/field/map_resources.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "tests/battle/support/field_fixture.h"
#include "tools/battle/regiongen.h"

namespace battle {
namespace {

class BattleFieldRegions : public test::FieldTest {};

// What loads is what the region builder computes from the terrain.
TEST_F(BattleFieldRegions, LoadedTablesMatchTheBuilder) {
  OpenArchives(SampleMaps());
  for (int32_t map : battle_tools::LayoutMaps()) {
    BattleWorld* world = OpenWorld(map);
    ASSERT_NE(nullptr, world);
    const std::string want = battle_tools::BuildRegionTable(*battle_tools::FindLayout(map), map);
    const CBtlTerrainGrid& g = world->grid();
    EXPECT_EQ(0, std::memcmp(want.data(), g.region_anchors, 2048)) << map;
    EXPECT_EQ(0, std::memcmp(want.data() + 2048, g.cell_regions, 32768)) << map;
    EXPECT_EQ(0, std::memcmp(want.data() + 34816, g.region_steps, 1048576)) << map;
    EXPECT_EQ(0, std::memcmp(want.data() + 1083392, g.area_ids, 16384)) << map;
    for (int i = 0; i < kGridCellCount; ++i) {
      const uint16_t word = static_cast<uint8_t>(want[1099776 + 2 * i]) | static_cast<uint8_t>(want[1099777 + 2 * i])
                                                                              << 8;
      ASSERT_EQ(word, g.gate_closure[i]) << map << " cell " << i;
    }
    // Anchor cells follow the anchors; the cells' area pointers the ids.
    for (int r = 0; r < kRegionCount; ++r) {
      if (g.region_anchors[r][0] < 0x80) {
        ASSERT_EQ(&g.cells[g.region_anchors[r][0] * 128 + g.region_anchors[r][1]], g.anchor_cells[r]);
      } else {
        ASSERT_EQ(nullptr, g.anchor_cells[r]);
      }
    }
    EXPECT_EQ(g.area_ids[300], *g.cells[300].m_area);
  }
}

TEST_F(BattleFieldRegions, RouteDistances) {
  OpenArchives(SampleMap(46));
  BattleWorld* world = OpenWorld(46);
  ASSERT_NE(nullptr, world);
  BattleWorldScope scope(world);
  CBtlTerrainGrid& g = world->grid();
  // Plant known steps between the regions of two cells: A (grid 8, 4) is
  // region 1 * 32 + 2, B (grid 40, 100) is 25 * 32 + 10. The table is never
  // read the other way round.
  g.region_steps[34][810] = 7;
  g.region_steps[810][34] = 255;
  const FieldPos a = GridCellCenterPos({8, 4});
  const FieldPos b = GridCellCenterPos({40, 100});
  EXPECT_EQ(7, GetRouteSteps(a, b));
  EXPECT_EQ(7 * 61440, GetRouteDistance(a, b));
  EXPECT_EQ(7 * 61440, GetCellRouteDistance({8, 4}, {40, 100}));
  EXPECT_EQ(255, GetRouteSteps(b, a));
  EXPECT_EQ(15667200, GetRouteDistance(b, a));
  // Positions off the field resolve to the border cells' regions.
  g.region_steps[0][31 * 32 + 31] = 9;
  EXPECT_EQ(9, GetRouteSteps({-99999999, -5}, {2000000000, 2000000000}));
  EXPECT_EQ(9 * 61440, GetCellRouteDistance({-4, -4}, {300, 128}));
  // Every cell pair: distance = steps x 61440, and cells give what their
  // centres give.
  for (int i = 0; i < 128; i += 9) {
    for (int j = 0; j < 128; j += 13) {
      const FieldPos p = GridCellCenterPos({i, j});
      const FieldPos q = GridCellCenterPos({j, 127 - i});
      ASSERT_EQ(GetRouteSteps(p, q) * 61440, GetRouteDistance(p, q));
      ASSERT_EQ(GetRouteDistance(p, q), GetCellRouteDistance({i, j}, {j, 127 - i}));
    }
  }
}

TEST_F(BattleFieldRegions, GateClosureAccumulates) {
  OpenArchives(SampleMap(46));
  BattleWorld* world = OpenWorld(46);
  ASSERT_NE(nullptr, world);
  BattleWorldScope scope(world);
  CBtlTerrainGrid& g = world->grid();
  // Cells marked for g = 5 only, for g = 7 only, and for neither.
  const int c5 = 10 * 128 + 10, c7 = 11 * 128 + 10, c0 = 12 * 128 + 10;
  for (int c : {c5, c7, c0}) g.cells[c].m_flags &= ~static_cast<uint32_t>(CELLF_EXPOSED);
  g.gate_closure[c5] = 1u << 5;
  g.gate_closure[c7] = 1u << 7;
  g.gate_closure[c0] = 0;
  GetGate(0)->m_durability = 0;
  GetGate(2)->m_durability = 0;
  g.ApplyGateClosure();
  EXPECT_TRUE(g.cells[c5].m_flags & CELLF_EXPOSED);
  EXPECT_FALSE(g.cells[c7].m_flags & CELLF_EXPOSED);
  GetGate(1)->m_durability = 0;
  g.ApplyGateClosure();
  EXPECT_TRUE(g.cells[c5].m_flags & CELLF_EXPOSED);  // only ever set
  EXPECT_TRUE(g.cells[c7].m_flags & CELLF_EXPOSED);
  EXPECT_FALSE(g.cells[c0].m_flags & CELLF_EXPOSED);
}

// The castle as built: inside the walls lies open only once a gate breaks.
TEST_F(BattleFieldRegions, CastleInteriorIsShutIn) {
  OpenArchives(SampleMap(46));
  BattleWorld* world = OpenWorld(46);
  ASSERT_NE(nullptr, world);
  BattleWorldScope scope(world);
  CBtlTerrainGrid& g = world->grid();
  const BtlTerrainCell* inside = g.GetCell({120, 100});
  const BtlTerrainCell* outside = g.GetCell({120, 150});
  EXPECT_FALSE(inside->m_flags & CELLF_EXPOSED);
  EXPECT_TRUE(outside->m_flags & CELLF_EXPOSED);
  EXPECT_TRUE(g.GetCell({100, 70})->m_flags & CELLF_EXPOSED);  // walls are impassable: exposed
  GetGate(3)->m_durability = 0;                                // the east gate
  g.ApplyGateClosure();
  EXPECT_TRUE(inside->m_flags & CELLF_EXPOSED);
  EXPECT_EQ(*inside->m_area, *outside->m_area);  // one piece of ground through the gate cells
}

// A map without a region table after one with: nothing of the first stays.
TEST_F(BattleFieldRegions, MissingTableLeavesNothingBehind) {
  std::map<uint32_t, std::string> resources = SampleMaps();
  resources.erase(static_cast<uint32_t>(MapResources(47).region));
  OpenArchives(resources);
  auto owned = std::make_unique<test::OwnedWorld>();
  BattleWorld& world = *owned->world;
  world.state().m_map_no = 46;
  ASSERT_EQ(1, world.OpenField());
  ASSERT_NE(0, world.grid().area_ids[64 * 128 + 64]);
  TakeLog();
  world.CloseField();
  world.state().m_map_no = 47;
  ASSERT_EQ(1, world.OpenField());
  EXPECT_EQ((std::vector<std::string>{"region table 89 missing\n"}), TakeLog());
  BattleWorldScope scope(&world);
  const CBtlTerrainGrid& g = world.grid();
  for (int i = 0; i < kGridCellCount; ++i) {
    ASSERT_EQ(0, g.area_ids[i]);
    ASSERT_EQ(0, g.gate_closure[i]);
    ASSERT_EQ(0, g.cell_regions[i][0]);
  }
  EXPECT_EQ(0, GetRouteSteps({0, 0}, {99999999, 99999999}));
  // Only impassable cells are exposed.
  for (const BtlTerrainCell& c : g.cells)
    ASSERT_EQ((c.m_flags & CELLF_IMPASSABLE) != 0, (c.m_flags & CELLF_EXPOSED) != 0);
}

TEST_F(BattleFieldRegions, ShortOrCorruptTables) {
  std::map<uint32_t, std::string> resources = SampleMap(45);
  const uint32_t id = static_cast<uint32_t>(MapResources(45).region);
  resources[id] = resources[id].substr(0, 600000);
  OpenArchives(resources);
  TakeLog();
  BattleWorld* world = OpenWorld(45);
  ASSERT_NE(nullptr, world);
  EXPECT_EQ((std::vector<std::string>{"region table 87 short\n"}), TakeLog());
  EXPECT_EQ(0, world->grid().region_steps[5][900]);
  // Region rows and columns beyond 31 stay inside the step table.
  std::string rows = SampleMap(45).at(id);
  for (size_t i = 2048; i < 2048 + 32768; ++i) rows[i] = static_cast<char>(0xFF);
  resources[id] = rows;
  OpenArchives(resources);
  world = OpenWorld(45);
  ASSERT_NE(nullptr, world);
  BattleWorldScope scope(world);
  EXPECT_EQ(world->grid().region_steps[1023][1023], GetRouteSteps({0, 0}, {0, 0}));
}

}  // namespace
}  // namespace battle
