#include "battle/field/battle_map_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "battle/digest.h"
#include "battle/field/map_resources.h"
#include "tests/battle/support/field_fixture.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace battle {
namespace {

class BattleFieldMapTables : public test::FieldTest {};

// A map whose mesh is flat and known: corner (c, r) at (100 c, 10000 r + 7)
// on every layer and zoom; heights 3 c.
struct ProjectionFixture {
  ProjectionFixture() {
    for (auto& layer : map->mesh) {
      for (auto& zoom : layer) {
        for (int c = 0; c < kMeshSize; ++c) {
          for (int r = 0; r < kMeshSize; ++r) zoom[c][r] = {100 * c, 10000 * r + 7};
        }
      }
    }
    for (int r = 0; r < 256; ++r) {
      for (int c = 0; c < 256; ++c) map->heights[r][c] = 3 * c;
    }
  }
  std::unique_ptr<CBtlMap> map = std::make_unique<CBtlMap>();
};

TEST(BattleFieldProjection, Table) {
  ProjectionFixture f;
  f.map->attributes[10][10] = 0x10000000u;  // split cell
  struct Case {
    int32_t x, y;
    int32_t px, py;
  };
  // Without the split bit and fx >= fy the triangle is B (cx+1, cy), A
  // (cx, cy), C (cx+1, cy+1): linear on an affine mesh either way.
  const Case cases[] = {
      {0, 0, 0, 7},
      {-40, -1, 0, 7},  // clamped to 0
      {12800, 12800, 25600, 2560007},
      {20000, 99999, 25600, 2560007},  // clamped to 12800
      {25, 25, 50, 5007},
      {510, 520, 1020, 104007},  // split cell, both halves
      {26, 24, 52, 4807},
      {24, 26, 48, 5207},  // fx > fy, fx < fy
      {30, 30, 60, 6007},
  };
  for (const Case& c : cases) {
    MeshPoint p{};
    f.map->ProjectToImage(&p, 0, 1, c.x, c.y);
    EXPECT_EQ(c.px, p.x) << c.x << "," << c.y;
    EXPECT_EQ(c.py, p.y) << c.x << "," << c.y;
  }
}

TEST(BattleFieldProjection, RoundingAndTriangles) {
  ProjectionFixture f;
  // Cell (0, 0) of layer 0: every corner at 0 but (1, 0) at (125, -125), so
  // a point one map unit along x is 2.5 and -2.5 pixels away.
  for (auto [c, r] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 1}}) f.map->mesh[0][0][c][r] = {0, 0};
  f.map->mesh[0][0][1][0] = {125, -125};
  for (uint32_t split : {0u, 0x10000000u}) {
    f.map->attributes[0][0] = split;
    MeshPoint p{};
    f.map->ProjectToImage(&p, 0, 0, 1, 0);
    EXPECT_EQ(3, p.x) << split;   // 2.5 rounds up
    EXPECT_EQ(-2, p.y) << split;  // -2.5 rounds toward zero
  }
  // fx = fy lies on the diagonal both triangles share.
  f.map->attributes[0][0] = 0;
  MeshPoint diagonal{};
  f.map->ProjectToImage(&diagonal, 0, 0, 10, 10);
  EXPECT_EQ((MeshPoint{0, 0}.x), diagonal.x);
  // Split clear, fx < fy: B (1, 1), A (2, 1), C (1, 0), u 25, v 20; the
  // heights (3 per column) give 4.5, rounded to 5.
  MeshPoint out{};
  int32_t h = 0;
  f.map->ProjectWithHeight({75, 30}, 0, 1, &out, &h);
  EXPECT_EQ(5, h);
  EXPECT_EQ(150, out.x);
  // Split set: fx + fy >= 50 takes the far triangle, B (2, 1).
  f.map->attributes[1][0] = 0x10000000u;
  f.map->ProjectWithHeight({75, 30}, 0, 1, &out, &h);
  EXPECT_EQ(5, h);
  // Heights are read with each corner clamped to 0..255.
  f.map->ProjectWithHeight({12800, 12800}, 0, 1, &out, &h);
  EXPECT_EQ(3 * 255, h);
}

TEST(BattleFieldProjection, InverseGrid) {
  auto map = std::make_unique<CBtlMap>();
  for (int c = 0; c < kInverseColumns; ++c) {
    for (int r = 0; r < kInverseRows; ++r) {
      map->inverse[c][r] = {static_cast<int16_t>(c * 10 - 1000), static_cast<int16_t>(r * 7 + 1)};
    }
  }
  struct Case {
    int32_t x, y, zoom;
    int32_t col, row;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {7, 7, 0, 0, 0},
      {8, 15, 0, 1, 1},
      {3071, 2687, 0, 383, 335},
      {1919, 1679, 1, 383, 335},
      {960, 840, 1, 192, 168},
      {-50, -9, 0, 0, 0},
      {99999, 99999, 0, 383, 335},
      {-2147483647, 2147483647, 1, 0, 335},
  };
  for (const Case& c : cases) {
    MeshPoint out{};
    map->ImageToField({c.x, c.y}, c.zoom, &out);
    EXPECT_EQ(c.col * 10 - 1000, out.x) << c.x << "," << c.y;
    EXPECT_EQ(c.row * 7 + 1, out.y) << c.x << "," << c.y;
  }
}

TEST(BattleFieldProjection, Recode1002) {
  for (int k = 0; k < 256; ++k) {
    uint8_t want = static_cast<uint8_t>(k);
    if (k == 0 || k == 2 || k == 5) want = 4;
    if (k == 3 || k == 4) want = 6;
    if (k == 6 || k == 7) want = 0;
    if (k == 8 || k == 10 || k == 13) want = 7;
    if (k == 12 || k == 14) want = 16;
    if (k == 15) want = 19;
    if (k == 16) want = 11;
    if (k == 1 || k == 9 || k == 11 || k == 17) want = 8;
    EXPECT_EQ(want, RecodeTerrainKind1002(static_cast<uint8_t>(k))) << k;
  }
}

TEST_F(BattleFieldMapTables, LoadsTheAffineMap) {
  OpenArchives(SampleMap(45));
  BattleWorld* world = OpenWorld(45);
  ASSERT_NE(nullptr, world);
  BattleWorldScope scope(world);
  const CBtlMap& map = world->map();
  EXPECT_EQ((MeshPoint{12 * 256, 21 * 256 / 2 - 6 * 2}.x), map.mesh[2][0][256][256].x);
  EXPECT_EQ(21 * 10 / 2 - 6, map.mesh[1][0][3][10].y);
  EXPECT_EQ(12 * 200 * 1920 / 3072, map.mesh[0][1][200][5].x);  // zoom 1 derived
  EXPECT_EQ((21 * 255 / 2) * 1680 / 2688, map.mesh[0][1][7][255].y);
  // The inverse grid against the exact inverse of the mesh (layer 0).
  for (int32_t x = 0; x < 12800; x += 397) {
    for (int32_t y = 0; y < 12800; y += 411) {
      MeshPoint px{};
      map.ProjectToImage(&px, 0, 0, x, y);
      MeshPoint back{};
      map.ImageToField(px, 0, &back);
      // One inverse entry per 8 x 8 pixels: within 8 pixels' worth.
      EXPECT_LE(std::abs(back.x - x), 8 * 50 / 12 + 1) << x << "," << y;
      EXPECT_LE(std::abs(back.y - y), 8 * 100 / 21 + 1) << x << "," << y;
    }
  }
  // Elevations truncated to integers (the writer adds 0.25), column-major.
  const uint32_t kind = (map.attributes[72][140] >> 16) & 0xFF;  // sampler: kind 9, height 4
  EXPECT_EQ(9u, kind);
  EXPECT_EQ(400, map.elevations[72 * kMeshSize + 140]);
  EXPECT_EQ(0, map.elevations[100 * kMeshSize + 100]);
  EXPECT_EQ(2, GetCellLayer(72, 140));
}

// Each fault of a header or a resource: LoadMap answers 0 and says why.
TEST_F(BattleFieldMapTables, HeaderFaults) {
  const MapResourceIds ids = MapResources(45);
  const std::map<uint32_t, std::string>& good = SampleMap(45);
  auto with = [&good](int32_t id, std::string bytes) {
    std::map<uint32_t, std::string> m = good;
    m[static_cast<uint32_t>(id)] = std::move(bytes);
    return m;
  };
  auto set32 = [](std::string s, size_t at, uint32_t v) {
    mkdata::SetLe32(s, at, v);
    return s;
  };
  const std::string mesh = good.at(ids.mesh[0]);
  const std::string terrain = good.at(ids.terrain);
  const size_t cd = 16 + 257 * 257 * 4;
  std::string nan_terrain = terrain;
  const uint32_t nan = 0x7FC00000u, inf = 0x7F800000u, big = 0x4F000000u;  // 2^31
  std::memcpy(&nan_terrain[16 + 4 * 1000], &nan, 4);
  std::string inf_terrain = terrain;
  std::memcpy(&inf_terrain[16 + 4 * 5], &inf, 4);
  std::string big_terrain = terrain;
  std::memcpy(&big_terrain[16 + 4 * 60000], &big, 4);
  struct Case {
    const char* name;
    std::map<uint32_t, std::string> resources;
    const char* log;  // null: no log line expected (a missing resource)
  };
  const Case cases[] = {
      {"mesh W 258", with(ids.mesh[0], set32(mesh, 0, 258)), "bad map data 45: mesh size\n"},
      {"mesh H 258", with(ids.mesh[1], set32(mesh, 4, 258)), "bad map data 45: mesh size\n"},
      {"mesh short", with(ids.mesh[2], mesh.substr(0, mesh.size() - 1)), "bad map data 45: mesh short\n"},
      {"mesh of 4 bytes", with(ids.mesh[0], "abcd"), "bad map data 45: mesh header\n"},
      {"height short", with(ids.height, good.at(ids.height).substr(0, 1000)), "bad map data 45: height short\n"},
      {"inverse magic", with(ids.inverse_grid, "OVXG" + good.at(ids.inverse_grid).substr(4)),
       "bad map data 45: inverse grid magic\n"},
      {"inverse short", with(ids.inverse_grid, good.at(ids.inverse_grid).substr(0, 5000)),
       "bad map data 45: inverse grid short\n"},
      {"terrain version", with(ids.terrain, "OVXF3002" + terrain.substr(8)), "bad map data 45: terrain version\n"},
      {"terrain A 258", with(ids.terrain, set32(terrain, 8, 258)), "bad map data 45: elevation size\n"},
      {"terrain B 258", with(ids.terrain, set32(terrain, 12, 258)), "bad map data 45: elevation size\n"},
      {"terrain C 257", with(ids.terrain, set32(terrain, cd, 257)), "bad map data 45: cell table size\n"},
      {"terrain D 257", with(ids.terrain, set32(terrain, cd + 4, 257)), "bad map data 45: cell table size\n"},
      {"terrain words short", with(ids.terrain, terrain.substr(0, terrain.size() - 4)),
       "bad map data 45: terrain short\n"},
      {"terrain elevations short", with(ids.terrain, terrain.substr(0, 5000)), "bad map data 45: terrain short\n"},
      {"elevation NaN", with(ids.terrain, nan_terrain), "bad map data 45: elevation out of range\n"},
      {"elevation infinite", with(ids.terrain, inf_terrain), "bad map data 45: elevation out of range\n"},
      {"elevation 2^31", with(ids.terrain, big_terrain), "bad map data 45: elevation out of range\n"},
  };
  for (const Case& c : cases) {
    OpenArchives(c.resources);
    TakeLog();
    auto map = std::make_unique<CBtlMap>();
    EXPECT_EQ(0, map->LoadMap(nullptr, 45, 0)) << c.name;
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(1u, log.size()) << c.name;
    EXPECT_EQ(c.log, log[0]) << c.name;
  }
  // A resource that is not there at all.
  std::map<uint32_t, std::string> missing = good;
  missing.erase(static_cast<uint32_t>(ids.height));
  OpenArchives(missing);
  auto map = std::make_unique<CBtlMap>();
  EXPECT_EQ(0, map->LoadMap(nullptr, 45, 0));
  // Smaller tables than the maximum load, the rest stays 0.
  std::string small = set32(set32(terrain, 8, 3), 12, 2);
  small = set32(set32(small, cd, 2), cd + 4, 3);
  // The file keeps the columns 257 elevations apart whatever A and B say.
  const float inside = 123.5f;
  std::memcpy(&small[16 + 4 * (2 * kMeshSize + 1)], &inside, 4);
  OpenArchives(with(ids.terrain, small.substr(0, cd + 8 + 2 * 3 * 4)));
  ASSERT_EQ(1, map->LoadMap(nullptr, 45, 0));
  EXPECT_EQ(123, map->elevations[2 * kMeshSize + 1]);
  EXPECT_EQ(0, map->elevations[3 * kMeshSize]);
  EXPECT_EQ(0u, map->attributes[2][0]);
  EXPECT_EQ(0u, map->attributes[0][3]);
  EXPECT_EQ(4u, (map->attributes[1][2] >> 16) & 0xFF);
}

TEST_F(BattleFieldMapTables, Version1002IsRecoded) {
  battle_tools::MapLayout old = *battle_tools::FindLayout(45);
  old.terrain_1002 = true;
  std::map<uint32_t, std::string> resources = SampleMap(45);
  resources[static_cast<uint32_t>(MapResources(45).terrain)] = battle_tools::TerrainFile(old);
  OpenArchives(resources);
  auto map = std::make_unique<CBtlMap>();
  ASSERT_EQ(1, map->LoadMap(nullptr, 45, 0));
  EXPECT_EQ(RecodeTerrainKind1002(9), (map->attributes[72][140] >> 16) & 0xFF);
  EXPECT_EQ(RecodeTerrainKind1002(4), (map->attributes[110][90] >> 16) & 0xFF);
  EXPECT_EQ(RecodeTerrainKind1002(25), (map->attributes[110][100] >> 16) & 0xFF);
  EXPECT_EQ(0x10000000u, map->attributes[110][91] & 0xFF000000u);  // the split bit is kept
}

// One table read again after its resource changed leaves the map as a whole
// load of the changed resources does; a table that fails to read leaves the
// tables not whole until it reads again, and a world does not open over
// them.
TEST_F(BattleFieldMapTables, ReloadingOneTableEqualsAWholeLoad) {
  const MapResourceIds ids = MapResources(45);
  const MapResourceIds other = MapResources(46);
  const auto same_tables = [](const CBtlMap& a, const CBtlMap& b) {
    return std::memcmp(a.mesh, b.mesh, sizeof(a.mesh)) == 0 &&
           std::memcmp(a.heights, b.heights, sizeof(a.heights)) == 0 &&
           std::memcmp(a.attributes, b.attributes, sizeof(a.attributes)) == 0 &&
           std::memcmp(a.elevations, b.elevations, sizeof(a.elevations)) == 0 &&
           std::memcmp(a.inverse, b.inverse, sizeof(a.inverse)) == 0;
  };
  const auto from_46 = [](int id) { return SampleMap(46).at(static_cast<uint32_t>(id)); };
  // The sample maps share their mesh and inverse grid: points and an
  // inverse entry moved.
  const auto changed_at = [](int id, size_t at, uint32_t v) {
    std::string bytes = SampleMap(45).at(static_cast<uint32_t>(id));
    mkdata::SetLe32(bytes, at, v);
    return bytes;
  };
  struct Case {
    CBtlMap::Table table;
    std::map<int, std::string> changes;  // by map 45's resource id
  };
  const Case cases[] = {
      {CBtlMap::Table::kMesh,
       {{ids.mesh[0], changed_at(ids.mesh[0], 8 + 8 * 600, 4321)},
        {ids.mesh[2], changed_at(ids.mesh[2], 8 + 8 * 60000, 98765)}}},
      {CBtlMap::Table::kHeight, {{ids.height, from_46(other.height)}}},
      {CBtlMap::Table::kInverseGrid, {{ids.inverse_grid, changed_at(ids.inverse_grid, 16 + 4 * 1000, 0x00200010u)}}},
      {CBtlMap::Table::kTerrain, {{ids.terrain, from_46(other.terrain)}}},
  };
  auto kept = std::make_unique<CBtlMap>();
  auto whole = std::make_unique<CBtlMap>();
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.table);
    OpenArchives(SampleMap(45));
    ASSERT_EQ(1, kept->LoadMap(nullptr, 45, 0)) << n;
    std::map<uint32_t, std::string> changed = SampleMap(45);
    for (const auto& [id, bytes] : c.changes) changed[static_cast<uint32_t>(id)] = bytes;
    OpenArchives(changed);
    ASSERT_EQ(1, whole->LoadMap(nullptr, 45, 0)) << n;
    EXPECT_FALSE(same_tables(*kept, *whole)) << n;  // the change shows
    EXPECT_EQ(1, kept->ReloadTable(c.table)) << n;
    EXPECT_TRUE(kept->TablesWhole(45)) << n;
    EXPECT_FALSE(kept->TablesWhole(46)) << n;
    EXPECT_TRUE(same_tables(*kept, *whole)) << n;
  }
  // A table that fails: not whole, no reuse, until it reads again.
  std::map<uint32_t, std::string> broken = SampleMap(45);
  broken[static_cast<uint32_t>(ids.height)] = "short";
  OpenArchives(broken);
  EXPECT_EQ(0, kept->ReloadTable(CBtlMap::Table::kHeight));
  EXPECT_FALSE(kept->TablesWhole(45));
  EXPECT_EQ(0, kept->ReuseTables(nullptr, 45));
  EXPECT_EQ(1, kept->ReloadTable(CBtlMap::Table::kMesh));  // another table does not mend it
  EXPECT_FALSE(kept->TablesWhole(45));
  OpenArchives(SampleMap(45));
  EXPECT_EQ(1, kept->ReloadTable(CBtlMap::Table::kHeight));
  EXPECT_EQ(1, kept->ReuseTables(nullptr, 45));
  EXPECT_EQ(45, kept->m_mapNumber);
  // A map never loaded has no tables to read again.
  EXPECT_EQ(0, std::make_unique<CBtlMap>()->ReloadTable(CBtlMap::Table::kTerrain));
}

// A world opened over the tables it loaded before is the world a whole open
// makes; without whole tables of its map it does not open.
TEST_F(BattleFieldMapTables, AWorldOpensOverItsLoadedTables) {
  OpenArchives(SampleMap(45));
  BattleWorld* fresh = OpenWorld(45);
  BattleWorld* reused = OpenWorld(45);
  ASSERT_NE(nullptr, fresh);
  ASSERT_NE(nullptr, reused);
  const auto digest = [](BattleWorld* world) {
    DigestWriter w;
    world->WriteState(w);
    return w.Digest(StateSection::kSim);
  };
  reused->CloseField();
  EXPECT_EQ(1, reused->OpenFieldOverLoadedTables());
  EXPECT_TRUE(reused->field_open());
  EXPECT_EQ(digest(fresh), digest(reused));
  reused->CloseField();
  reused->state().m_map_no = 46;  // its tables are map 45's
  EXPECT_EQ(0, reused->OpenFieldOverLoadedTables());
  EXPECT_FALSE(reused->field_open());
  test::OwnedWorld never_loaded;
  never_loaded.world->state().m_map_no = 45;
  never_loaded.world->state().m_battle_mode = 4;
  EXPECT_EQ(0, never_loaded.world->OpenFieldOverLoadedTables());
}

// Kept classified cells: an open that copies them back is an open that
// classifies; they are the cells of the open that kept them, whatever the
// attributes are since, until the grid drops them.
TEST_F(BattleFieldMapTables, KeptClassifiedCellsOpenAsClassified) {
  OpenArchives(SampleMap(45));
  BattleWorld* world = OpenWorld(45);
  ASSERT_NE(nullptr, world);
  const auto digest = [world] {
    DigestWriter w;
    world->WriteState(w);
    return w.Digest(StateSection::kSim);
  };
  const auto fresh = digest();
  world->grid().KeepClassifiedCells(true);
  for (int open = 0; open < 2; ++open) {  // the open that keeps, then one that copies
    world->CloseField();
    ASSERT_EQ(1, world->OpenFieldOverLoadedTables()) << open;
    EXPECT_EQ(fresh, digest()) << open;
  }
  // Impassable ground over a stretch of the field: not classified while
  // the cells are kept, classified once they are dropped.
  for (int c = 100; c < 140; ++c)
    for (int r = 100; r < 140; ++r) world->map().attributes[c][r] = (world->map().attributes[c][r] & 0xFF00FFFFu);
  world->CloseField();
  ASSERT_EQ(1, world->OpenFieldOverLoadedTables());
  EXPECT_EQ(fresh, digest());
  world->grid().KeepClassifiedCells(false);
  world->CloseField();
  ASSERT_EQ(1, world->OpenFieldOverLoadedTables());
  EXPECT_NE(fresh, digest());
}

}  // namespace
}  // namespace battle
