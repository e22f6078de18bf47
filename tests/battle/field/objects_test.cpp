/*
 * Checks how a battle map's part file becomes headquarters, forts and gates, and how those objects
 * then answer geometry questions and change from step to step. The first group writes a layout to
 * archives, opens a world from them and reads the manager's tables, so it covers parsing, side
 * assignment and the per-stage rules together. The geometry and update groups skip the archives:
 * they place single objects on a bare CodeGrid and call them directly. Update tests set the due
 * flag in the shared battle state before each Update, since an object acts only when a step is
 * due.
 */
#include "battle/field/obj_manager.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "battle/field/battle_map_tables.h"
#include "battle/field/field_objects.h"
#include "battle/field/map_resources.h"
#include "battle/field/terrain_grid.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/recording_advice.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace battle {
namespace {

using battle_tools::FindLayout;
using battle_tools::MapLayout;

class BattleFieldObjects : public test::FieldTest {
 protected:
  // Map resources of a layout at `map`'s ids, with the sample maps.
  void OpenWithLayout(int32_t map, const MapLayout& layout) {
    // The id and the layout are independent, so a test can open the layout of one map under the id
    // of another and change the stage rules while the geometry stays the same.
    OpenArchives(battle_tools::WriteMapResources(map, layout));
  }
};

TEST_F(BattleFieldObjects, SampleMapsLoad) {
  OpenArchives(SampleMaps());
  struct Want {
    int32_t map;
    CellPos hq0, hq1;
    int forts, gates;
  };
  // In each row the headquarters with the greater y is expected on side 0, for example y 176
  // against 68 on map 45.
  const Want wants[] = {
      {45, {124, 176}, {124, 68}, 3, 0}, {46, {126, 160}, {126, 76}, 3, 4}, {47, {124, 170}, {124, 70}, 2, 2}};
  for (const Want& w : wants) {
    BattleWorld* world = OpenWorld(w.map);
    ASSERT_NE(nullptr, world);
    BattleWorldScope scope(world);
    EXPECT_EQ(w.hq0, GetHeadQuarters(0)->m_origin) << w.map;
    EXPECT_EQ(w.hq1, GetHeadQuarters(1)->m_origin) << w.map;
    EXPECT_EQ(0, GetHeadQuarters(0)->GetSide());
    EXPECT_EQ(1, GetHeadQuarters(1)->GetSide());
    int forts = 0;
    for (const CBtlObjFort* f : world->objects().forts) {
      // Fort slots can be empty, so the forts are counted by their non-null entries.
      if (f == nullptr) continue;
      ++forts;
      EXPECT_EQ(1, f->GetSide());  // offline: side 1
    }
    EXPECT_EQ(w.forts, forts);
    EXPECT_EQ(w.gates, world->objects().m_gateCount);
    for (int i = 0; i < w.gates; ++i) EXPECT_EQ(1, GetGate(i)->GetSide());
    EXPECT_EQ(nullptr, GetHeadQuarters(2));
    EXPECT_EQ(nullptr, GetHeadQuarters(-1));
    // Map 46 fills gates 0 to 3, so index 4 is out of range even on the fullest of these maps and
    // must give null.
    EXPECT_EQ(nullptr, GetGate(4));
    EXPECT_EQ(nullptr, GetGate(-1));
    // Facing up for side 0 (index 6): the first slot 300 map units ahead.
    const CBtlObjHeadQuarters* hq = GetHeadQuarters(0);
    EXPECT_EQ((FieldPos{hq->m_centerPos.x, hq->m_centerPos.y - 307200}), hq->m_deployPos[0]);
  }
  // Online the forts are neutral.
  BattleWorld* online = OpenWorld(46, 1);
  ASSERT_NE(nullptr, online);
  // Read through the world itself, because the scopes opened in the loop above have ended.
  for (const CBtlObjFort* f : online->objects().forts) {
    if (f != nullptr) {
      EXPECT_EQ(2, f->GetSide());
    }
  }
}

// Every gate of the writer's maps lies across its wall as the engine turns
// it: an upright gate (orientation 0/1) in a wall along y, a lying one in a
// wall along x. Three cells on from the gate along its wall are wall (kind
// 8, post 12 or rampart 27); the cells in front of and behind it are not.
TEST_F(BattleFieldObjects, GatesLieAcrossTheirWalls) {
  // The kinds are stored column by column, x * 256 + y. There is no bounds check, so a gate must
  // lie far enough from the map edge for the offsets used below.
  auto walled = [](const std::vector<uint8_t>& kinds, int32_t x, int32_t y) {
    const uint8_t k = kinds[static_cast<size_t>(x) * 256 + static_cast<size_t>(y)];
    return k == 8 || k == 12 || k == 27;
  };
  for (int32_t map : battle_tools::LayoutMaps()) {
    const MapLayout& layout = *FindLayout(map);
    if (layout.gates.empty()) continue;
    const std::vector<uint8_t> kinds = battle_tools::PaintKinds(layout);
    OpenWithLayout(map, layout);
    BattleWorld* world = OpenWorld(map);
    ASSERT_NE(nullptr, world) << map;
    BattleWorldScope scope(world);
    // The messages below index layout.gates by the engine's gate number, so the two lists must
    // have the same length before the loop starts.
    ASSERT_EQ(static_cast<int32_t>(layout.gates.size()), world->objects().m_gateCount) << map;
    for (int i = 0; i < world->objects().m_gateCount; ++i) {
      const CBtlObjDoor* gate = GetGate(i);
      const CellPos o = gate->m_origin;
      const bool upright = gate->m_orientation == 0 || gate->m_orientation == 1;
      // Along the wall: d = (0, 1) for an upright gate, (1, 0) for a lying one.
      const int32_t dx = upright ? 0 : 1, dy = upright ? 1 : 0;
      for (int32_t k = 0; k < 2; ++k) {
        const int32_t ax = o.x + k * dy, ay = o.y + k * dx;  // the gate's two cells across the wall
        // The gate is two cells deep along the wall, so -3 is three cells before its first cell
        // and +4 three cells after its second. An upright gate at (130, 130) is tested at y 127
        // and y 134, for x 130 and 131.
        EXPECT_TRUE(walled(kinds, ax - 3 * dx, ay - 3 * dy) && walled(kinds, ax + 4 * dx, ay + 4 * dy))
            << "map " << map << " " << layout.gates[static_cast<size_t>(i)].name << ": no wall along it";
        // The cells directly before and behind the gate. For the same upright gate at (130, 130)
        // these are x 129 and x 132, for y 130 and 131.
        EXPECT_FALSE(walled(kinds, o.x + k * dx - dy, o.y + k * dy - dx) ||
                     walled(kinds, o.x + k * dx + 2 * dy, o.y + k * dy + 2 * dx))
            << "map " << map << " " << layout.gates[static_cast<size_t>(i)].name << ": a wall across its passage";
      }
    }
  }
}

TEST_F(BattleFieldObjects, SidesByPicture) {
  // Map 36 (stage 22) reverses; equal heights go to the first created.
  MapLayout layout = *FindLayout(45);
  // Under its own id 45 this layout gives side 0 to the headquarters at (124, 176). Only the map
  // id differs here, so the swap must come from the stage.
  OpenWithLayout(36, layout);
  BattleWorld* w36 = OpenWorld(36);
  ASSERT_NE(nullptr, w36);
  EXPECT_EQ((CellPos{124, 68}), w36->objects().hq_by_side[0]->m_origin);  // the upper one
  MapLayout tie = *FindLayout(45);
  // Both lie at y 120, so height cannot decide and the order in the file does.
  tie.headquarters = {{"first", 80, 120}, {"second", 160, 120}};
  OpenWithLayout(45, tie);
  BattleWorld* w45 = OpenWorld(45);
  ASSERT_NE(nullptr, w45);
  EXPECT_EQ((CellPos{80, 120}), w45->objects().hq_by_side[0]->m_origin);
  EXPECT_EQ((CellPos{160, 120}), w45->objects().hq_by_side[1]->m_origin);
}

TEST_F(BattleFieldObjects, BadPartFiles) {
  const uint32_t id = static_cast<uint32_t>(MapResources(45).part_file);
  std::string good = battle_tools::PartFile(*FindLayout(45));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string many = good;
  // The header is 12 bytes: four of magic, four of version, then the part count at offset 8.
  // Records of 64 bytes follow.
  mkdata::SetLe32(many, 8, 481);
  // Keeps the header and the first two records. The count is set to 2 to match, so the length is
  // consistent and the refusal has to come from the missing second headquarters.
  std::string one = battle_tools::PartFile(*FindLayout(45)).substr(0, 12 + 2 * 64);
  mkdata::SetLe32(one, 8, 2);  // one headquarters
  std::string short_file = good.substr(0, good.size() - 1);
  std::string far_cell = good;
  mkdata::SetLe32(far_cell, 12 + 8, 0x0C000000);  // first part's cell x: its position would overflow
  const Case cases[] = {{"481 parts", many},
                        {"cell off the map", far_cell},
                        {"magic", "OVXG" + good.substr(4)},
                        {"version", "OVXF2002" + good.substr(8)},
                        {"one headquarters", one},
                        {"short", short_file},
                        {"missing", ""}};
  for (const Case& c : cases) {
    std::map<uint32_t, std::string> all = SampleMap(45);
    // An empty string stands for an absent file: its id is taken out of the archive instead of
    // being stored with no bytes.
    if (c.bytes.empty()) {
      all.erase(id);
    } else {
      all[id] = c.bytes;
    }
    OpenArchives(all);
    // Starts at -1 so that the 0 expected below must have been written by the call. The world is
    // still returned after a refusal, and it must hold no partly loaded objects.
    int result = -1;
    BattleWorld* world = TryOpenWorld(45, 4, &result);
    EXPECT_EQ(0, result) << c.name;
    EXPECT_EQ(0, world->objects().object_count) << c.name;
  }
}

TEST_F(BattleFieldObjects, LargeMapsAreRefused) {
  OpenArchives(SampleMap(45));
  auto objects = std::make_unique<CBtlObjManager>();
  test::OwnedWorld owned;
  BattleWorldScope scope(owned.world.get());
  EXPECT_EQ(0, objects->LoadBattleObjects(48, owned.arena.allocator(), 0));
  // The archive holds map 45 only, so a return of 0 could also mean missing files. The flag shows
  // that map 48 was recognised as large.
  EXPECT_EQ(1, objects->m_isLargeMap);
  EXPECT_EQ(0, objects->object_count);
}

// Fort image positions by stage and kind, main gates by stage and number.
TEST_F(BattleFieldObjects, StageRules) {
  struct FortCase {
    int32_t map;  // its stage in brackets
    int32_t kind_base;
    int32_t dy0[3];  // zoom-0 y change of looks 0, 1, 2
    int32_t dy1[3];
  };
  // Map 9 is stage 1, 25 stage 8, 0 stage 2, 4 stage 4, 45 stage 28.
  const FortCase forts[] = {
      {4, 2, {-7, -7, 0}, {-2, -2, 0}}, {4, 5, {-1, -1, 0}, {0, 0, 0}},    {9, 2, {-6, -6, 0}, {-2, -2, 0}},
      {9, 5, {0, 0, 0}, {0, 0, 0}},     {25, 2, {-6, -6, 0}, {-2, -2, 0}}, {25, 5, {-1, -1, 0}, {0, 0, 0}},
      {45, 5, {0, 0, 0}, {0, 0, 0}},    {0, 2, {-6, -6, 0}, {-2, -2, 0}},
  };
  for (const FortCase& f : forts) {
    MapLayout layout = *FindLayout(45);
    layout.forts.clear();
    // Three parts of consecutive kinds on one cell make a single fort, with one part for each of
    // its three looks. The layout's own forts are cleared first so that this one is forts[0].
    for (int k = 0; k < 3; ++k) layout.extra_parts.push_back({f.kind_base + k, {"fort", 100, 100}});
    OpenWithLayout(f.map, layout);
    BattleWorld* world = OpenWorld(f.map);
    ASSERT_NE(nullptr, world);
    const CBtlObjManager& m = world->objects();
    ASSERT_NE(nullptr, m.forts[0]);
    for (int look = 0; look < 3; ++look) {
      const PartRecord& r = m.parts[m.forts[0]->m_parts[look]];
      // The undisturbed zoom-0 y is 21 * 100 / 2 = 1050, and zoom 1 scales it to 1050 * 1680 /
      // 2688 = 656 after truncation. For map 4, kind 2, the changes of -7 and -2 give 1043 and
      // 654.
      EXPECT_EQ(21 * 100 / 2 + f.dy0[look], r.image_pos[0][1]) << f.map << " kind " << f.kind_base + look;
      EXPECT_EQ(21 * 100 / 2 * 1680 / 2688 + f.dy1[look], r.image_pos[1][1]) << f.map << " kind " << f.kind_base + look;
      EXPECT_EQ(12 * 100 * 1920 / 3072, r.image_pos[1][0]);
    }
  }
  struct GateCase {
    int32_t map;
    int32_t main_gate;  // -1 none
  };
  // Stages 14 (map 14), 22 (36), 15 (15), 18 (38), 21 (35), 13 (19).
  const GateCase gates[] = {{14, 1}, {36, 1}, {15, 3}, {38, 0}, {35, 2}, {19, -1}};
  for (const GateCase& g : gates) {
    MapLayout layout = *FindLayout(46);
    OpenWithLayout(g.map, layout);
    BattleWorld* world = OpenWorld(g.map);
    ASSERT_NE(nullptr, world);
    for (int i = 0; i < 4; ++i) {
      // A main_gate of -1 matches no index, so that row expects all four gates to be ordinary
      // ones.
      EXPECT_EQ(i == g.main_gate ? 1 : 0, world->objects().gates[i]->m_isMainGate) << g.map << " gate " << i;
      EXPECT_EQ(i < 2 ? 2 : 0, world->objects().gates[i]->m_orientation) << "map 46: south and north gates lie";
    }
  }
}

TEST_F(BattleFieldObjects, SurplusPartsAreDecorations) {
  MapLayout layout = *FindLayout(46);
  layout.gates.push_back({"fifth", 70, 70});
  layout.extra_parts.push_back({0, {"third camp", 70, 170}});
  layout.extra_parts.push_back({40, {"statue", 80, 80}});
  OpenWithLayout(46, layout);
  BattleWorld* world = OpenWorld(46);
  ASSERT_NE(nullptr, world);
  const CBtlObjManager& m = world->objects();
  EXPECT_EQ(4, m.m_gateCount);
  // Map 46 already has its two headquarters, three forts and four gates. The three parts added
  // above raise the part count but not the object count, and being last in the list they are the
  // ones checked for a null owner.
  EXPECT_EQ(2 + 3 + 4, m.object_count);
  EXPECT_EQ(nullptr, m.part_owners[m.m_partCount - 1]);
  EXPECT_EQ(nullptr, m.part_owners[m.m_partCount - 2]);
  EXPECT_EQ(nullptr, m.part_owners[m.m_partCount - 3]);
}

TEST(BattleFieldObjectGeometry, DeploymentSlots) {
  test::CodeGrid g;
  CBtlObjHeadQuarters hq;
  hq.Place({100, 100});
  const FieldPos c = hq.m_centerPos;
  // The origin cell is 50 map units per cell, and 200 is half of the eight-cell width. The shift
  // by 10 turns map units into field positions: 5200 becomes 5324800.
  ASSERT_EQ((FieldPos{(100 * 50 + 200) << 10, (100 * 50 + 200) << 10}), c);
  struct Case {
    int facing;
    FieldPos slot[3];  // slots 0, 2 (lateral 1, forward 1), 6 (lateral -2, forward 1)
    FieldPos f;
  };
  // Index 5: (-32768, -32768) normalises to (-23170, -23170).
  const int32_t b5 = static_cast<int32_t>(int64_t{-23170} * 307200 / 32768);
  // Forward runs along the facing, lateral along the facing turned a quarter, (-fy, fx). The
  // products need 64 bits: 409600 * 32768 is already about 13.4 billion. With l and fw 204800 and
  // facing (-23170, -23170), x cancels to 0 and y is -289625.
  auto off = [](int64_t l, int64_t fw, int64_t fx, int64_t fy) {
    return FieldPos{static_cast<int32_t>((fw * fx - l * fy) / 32768), static_cast<int32_t>((fw * fy + l * fx) / 32768)};
  };
  const Case cases[] = {
      {0,
       {{c.x + 307200, c.y}, {c.x + 307200 + 204800, c.y + 204800}, {c.x + 307200 + 204800, c.y - 409600}},
       {32768, 0}},
      {2,
       {{c.x, c.y + 307200}, {c.x - 204800, c.y + 307200 + 204800}, {c.x + 409600, c.y + 307200 + 204800}},
       {0, 32768}},
      {5,
       {{c.x + b5, c.y + b5},
        {c.x + b5 + off(204800, 204800, -23170, -23170).x, c.y + b5 + off(204800, 204800, -23170, -23170).y},
        {c.x + b5 + off(-409600, 204800, -23170, -23170).x, c.y + b5 + off(-409600, 204800, -23170, -23170).y}},
       {-23170, -23170}},
      {8, {{0, 0}, {0, 0}, {0, 0}}, {0, 0}},  // checked against its own normalised facing below
  };
  for (const Case& k : cases) {
    hq.SetDeployment(kFacings[k.facing]);
    // The zero slots in this row are never compared; only the normalised facing is.
    if (k.facing == 8) {
      // (-163840, 65536): length 176458; normalised (-30425, 12170).
      EXPECT_EQ((FieldPos{-30425, 12170}), hq.m_deployFacing[9]);
      continue;
    }
    EXPECT_EQ(k.slot[0], hq.m_deployPos[0]) << k.facing;
    EXPECT_EQ(k.slot[1], hq.m_deployPos[2]) << k.facing;
    EXPECT_EQ(k.slot[2], hq.m_deployPos[6]) << k.facing;
    EXPECT_EQ(k.f, hq.m_deployFacing[4]) << k.facing;
  }
  // A zero facing changes nothing.
  const FieldPos before = hq.m_deployPos[3];
  // A zero vector has no length to normalise by, so the earlier deployment has to stay.
  hq.SetDeployment({0, 0});
  EXPECT_EQ(before, hq.m_deployPos[3]);
}

// The range test against its rule, the 64 corner distances one by one:
// positions around the box at gaps on both sides of the far shortcut's
// bound, with ranges up to beyond the halving, and far outside the field.
TEST(BattleFieldObjectGeometry, WithinRangeMatchesEveryCorner) {
  test::CodeGrid g;
  CBtlObjHeadQuarters hq;
  hq.Place({100, 100});
  // Measures to the low corner of each of the 8 by 8 cells, not to the box's outer edge. The
  // comparison is strict, so a range of 0 or less contains nothing.
  auto reference = [&hq](FieldPos p, int32_t range) {
    for (int32_t i = 0; i < 8; ++i)
      for (int32_t j = 0; j < 8; ++j)
        if (VectorLength(p.x - (hq.m_origin.x + i) * kCellSize, p.y - (hq.m_origin.y + j) * kCellSize) < range)
          return 1;
    return 0;
  };
  const int32_t x0 = hq.m_origin.x * kCellSize;
  // The corner of the last cell, origin + 7, because the far edge at origin + 8 is not one of the
  // measured points.
  const int32_t x1 = (hq.m_origin.x + 7) * kCellSize;
  const int32_t y0 = hq.m_origin.y * kCellSize;
  int checked = 0, inside = 0;
  for (int32_t range : {-5, 0, 1, 1000, 32766, 32767, 40000, 65535, 65536, 102400, 819200, 4000000, INT32_MAX}) {
    // The gaps are 64-bit because twice INT32_MAX does not fit in 32 bits. For range 102400 the
    // shift adds 12, so gaps 102412 to 102414 straddle the shortcut's bound.
    for (int64_t gap : {int64_t{0}, int64_t{1}, int64_t{range} - 9, int64_t{range} - 1, int64_t{range},
                        int64_t{range} + 1, int64_t{range} + (range >> 13), int64_t{range} + (range >> 13) + 1,
                        int64_t{range} + (range >> 13) + 2, int64_t{range} + 9, int64_t{range} * 2}) {
      // The upper limit keeps the sums with x1 and y0 below inside 32 bits.
      if (gap < 0 || gap > 400000000) continue;
      const auto d = static_cast<int32_t>(gap);
      // One point straight out to the left, one diagonally off a corner, one above and slightly
      // off a corner's column, and one to the lower right. The first lies exactly d from a corner,
      // which tests the strict comparison at its edge.
      for (FieldPos p : {FieldPos{x0 - d, y0 + 3 * kCellSize}, FieldPos{x1 + d, y0 - d}, FieldPos{x0 + 17, y0 - d},
                         FieldPos{x1 + d, y0 + 7 * kCellSize + d / 2}}) {
        EXPECT_EQ(reference(p, range), hq.IsWithinRange(p, range)) << p.x << "," << p.y << " range " << range;
        inside += reference(p, range);
        ++checked;
      }
    }
  }
  // Guards against a sweep that passes only because nearly every point was skipped or out of
  // range.
  EXPECT_GT(inside, 20);
  EXPECT_GT(checked, 400);
  // Beyond the shortcut's limits the corners are still measured one by one.
  EXPECT_EQ(reference({INT32_MAX / 2 + 5, y0}, INT32_MAX), hq.IsWithinRange({INT32_MAX / 2 + 5, y0}, INT32_MAX));
}

TEST(BattleFieldObjectGeometry, RangesAndPoints) {
  test::CodeGrid g;
  CBtlObjHeadQuarters hq;
  hq.Place({100, 100});
  FieldPos tower;
  // Equally near (-185, -185) and (-185, +185): the first in order stays.
  hq.GetNearestTower({hq.m_centerPos.x - 185 * 1024, hq.m_centerPos.y}, &tower);
  EXPECT_EQ((FieldPos{hq.m_centerPos.x - 185 * 1024, hq.m_centerPos.y - 185 * 1024}), tower);
  hq.GetNearestTower({hq.m_centerPos.x + 20000, hq.m_centerPos.y + 50}, &tower);
  // The offset of 20000 picks the right-hand towers, and the 50 in y is enough to decide for the
  // lower one.
  EXPECT_EQ((FieldPos{hq.m_centerPos.x + 185 * 1024, hq.m_centerPos.y + 185 * 1024}), tower);
  // Far away the halved lengths tie, and the earlier tower stays.
  hq.GetNearestTower({hq.m_centerPos.x + 999999, hq.m_centerPos.y + 5}, &tower);
  EXPECT_EQ((FieldPos{hq.m_centerPos.x + 185 * 1024, hq.m_centerPos.y - 185 * 1024}), tower);
  EXPECT_EQ(0, hq.IsWithinRange(hq.m_centerPos, 0));
  // The point is 10 from the nearest cell corner, so range 11 contains it and range 10 does not.
  EXPECT_EQ(1, hq.IsWithinRange({100 * 51200 - 10, 100 * 51200}, 11));
  EXPECT_EQ(0, hq.IsWithinRange({100 * 51200 - 10, 100 * 51200}, 10));
  EXPECT_EQ(1, hq.ContainsPosition({100 * 51200, 108 * 51200 - 1}));
  EXPECT_EQ(0, hq.ContainsPosition({100 * 51200, 108 * 51200}));
  EXPECT_EQ(1, hq.ContainsCell({107, 107}));
  EXPECT_EQ(0, hq.ContainsCell({108, 100}));

  CBtlObjFort fort;
  fort.Place({}, {120, 120});
  EXPECT_EQ(1, fort.ContainsCell({125, 120}));
  EXPECT_EQ(0, fort.ContainsCell({126, 120}));
  // A fort is six cells wide and 6 * 51200 = 307200, so 307199 is the last position inside. Its
  // centre offset below is half of that width, 150 map units.
  EXPECT_EQ(1, fort.ContainsPosition({120 * 51200 + 307199, 120 * 51200}));
  EXPECT_EQ(0, fort.ContainsPosition({120 * 51200 + 307200, 120 * 51200}));
  EXPECT_EQ((FieldPos{(120 * 50 + 150) << 10, (120 * 50 + 150) << 10}), fort.GetPosition(nullptr));

  CBtlObjDoor gate;
  gate.Place({130, 130});
  gate.m_orientation = 0;
  FieldPos attack;
  gate.GetAttackPoint(&attack);
  EXPECT_EQ((FieldPos{130 * 51200, 131 * 51200}), attack);
  gate.m_orientation = 2;
  gate.GetAttackPoint(&attack);
  EXPECT_EQ((FieldPos{131 * 51200, 132 * 51200}), attack);
  // Approach points: orientation 0 spans x 129..130, y 128..133; 2 spans
  // x 128..133, y 129..130.
  struct Approach {
    int32_t orientation;
    FieldPos p;
    int32_t range;
    int want;
  };
  const Approach approaches[] = {
      {0, {129 * 51200, 133 * 51200}, 1, 1},     {0, {128 * 51200, 133 * 51200}, 51200, 0},
      {0, {128 * 51200, 133 * 51200}, 51201, 1}, {2, {133 * 51200, 129 * 51200}, 1, 1},
      {2, {129 * 51200, 133 * 51200}, 1, 0},     {0, {0, 0}, 0, 0},
  };
  // The spans in the table follow from the origin 130. At x 128 the nearest spanned corner is at x
  // 129, exactly 51200 away, so range 51200 fails and 51201 passes.
  for (const Approach& a : approaches) {
    gate.m_orientation = a.orientation;
    EXPECT_EQ(a.want, gate.IsWithinApproach(a.p, a.range)) << a.orientation << " " << a.p.x << "," << a.p.y;
  }
  gate.m_side = 1;
  gate.m_durability = 5;
  // A standing gate lets only its own side through; at durability 0 the other side passes too.
  EXPECT_EQ(1, gate.IsPassableFor(1));
  EXPECT_EQ(0, gate.IsPassableFor(0));
  gate.m_durability = 0;
  EXPECT_EQ(1, gate.IsPassableFor(0));
}

// The gate over ten steps: own units open it in two steps and their
// leaving closes it in two; a break applies the closure once and the gate
// never closes again.
TEST(BattleFieldObjectUpdates, GateMachine) {
  test::CodeGrid g;
  CBtlObjDoor gate;
  gate.Place({120, 120});
  gate.m_side = 1;
  gate.m_durability = 100;
  gate.m_lastDurability = 100;
  CBtlObjManager& m = g.world().objects();
  // The manager holds a plain pointer to this local gate. It is cleared at the end of the test,
  // because the grid's world is destroyed after the gate.
  m.gates[0] = &gate;
  m.m_gateCount = 1;
  g.Open();
  // Cell (5, 5) opens only while gate 0 is broken.
  g.grid().gate_closure[5 * 128 + 5] = 0x2;
  test::RecordingHooks hooks;
  g.world().links().presentation = &hooks;
  BattleState& s = g.world().state();
  UnitView unit;
  unit.slot = 20;  // side 1
  struct Step {
    bool on_gate;
    int32_t durability;
    int32_t want_state;
  };
  // State 0 is closed, 1 half way and 2 open. Steps 0 to 2 open it for the unit and hold it open,
  // 3 and 4 close it again, and from step 6 the break opens it. Step 9 shows that it stays open
  // with no unit on it.
  const Step steps[] = {{true, 100, 1},  {true, 100, 2}, {true, 100, 2}, {false, 100, 1}, {false, 100, 0},
                        {false, 100, 0}, {false, 0, 1},  {false, 0, 2},  {true, 0, 2},    {false, 0, 2}};
  int closures_seen = 0;
  for (int i = 0; i < 10; ++i) {
    s.m_step = i;
    s.m_step_due = 1;
    // Clearing the marks makes a unit count only in the step that marks it. Without this the gate
    // would never see the unit leave.
    g.grid().ClearUnitMarks();
    if (steps[i].on_gate) MarkUnitInCell(g.Cell(121, 120), 1, &unit);
    gate.m_durability = steps[i].durability;
    // Cleared before each Update, so a set flag afterwards proves that this very Update applied
    // the closure. The sum over ten steps then counts how often it was applied.
    g.grid().cells[5 * 128 + 5].m_flags &= ~static_cast<uint32_t>(CELLF_EXPOSED);
    gate.Update();
    EXPECT_EQ(steps[i].want_state, gate.m_state) << "step " << i;
    EXPECT_EQ(steps[i].on_gate ? 1 : 0, gate.m_ownUnitsOnGate) << "step " << i;
    closures_seen += (g.grid().cells[5 * 128 + 5].m_flags & CELLF_EXPOSED) ? 1 : 0;
  }
  EXPECT_EQ(1, closures_seen);
  EXPECT_EQ(2, static_cast<int>(std::count(hooks.effects.begin(), hooks.effects.end(), 15)) +
                   static_cast<int>(std::count(hooks.sounds.begin(), hooks.sounds.end(), 149)));
  // A frame without a step changes nothing.
  s.m_step_due = 0;
  gate.m_durability = 50;
  gate.Update();
  // Still 0 from the last broken step: without a due step the new durability of 50 is not taken
  // over.
  EXPECT_EQ(0, gate.m_lastDurability);
  m.gates[0] = nullptr;
}

TEST(BattleFieldObjectUpdates, FortOwnership) {
  test::CodeGrid g;
  g.Open();
  test::RecordingHooks hooks;
  test::RecordingAdvice advice;
  g.world().links().presentation = &hooks;
  g.world().links().advice = &advice;
  BattleState& s = g.world().state();
  s.m_local_sides = 1;
  s.m_step_due = 1;
  struct Case {
    int owner;
    uint8_t presence;
    int want;
  };
  // Bit n of presence means side n is there. The fort changes hands only when side 0 or side 1
  // stands alone: 1 goes to side 0 and 2 to side 1, while 3 and 5 are contested and leave the
  // owner. Side 2 alone, presence 4, takes nothing.
  const Case cases[] = {{1, 0, 1}, {1, 3, 1}, {1, 1, 0}, {0, 2, 1}, {0, 4, 0},
                        {1, 5, 1}, {2, 1, 0}, {2, 2, 1}, {0, 1, 0}};
  for (const Case& c : cases) {
    CBtlObjFort fort;
    fort.SetSide(c.owner);
    for (int side = 0; side < 3; ++side) {
      if (c.presence & (1u << side)) fort.MarkPresence(side);
    }
    fort.Update();
    EXPECT_EQ(c.want, fort.GetSide()) << c.owner << " " << int(c.presence);
    // Presence is used up by the Update, so units must be marked again for every step.
    EXPECT_EQ(0, fort.m_presence);
    EXPECT_EQ(0, fort.m_dirty);
  }
  // Advice only in a tutorial with advice on, for a local capture.
  EXPECT_TRUE(advice.calls.empty());
  // The table above already included captures by side 0 without any advice; these two flags are
  // what now allows it.
  s.m_tutorial = 1;
  s.m_advice_on = 1;
  s.m_step = 77;
  CBtlObjFort fort;
  fort.SetSide(1);
  fort.MarkPresence(0);
  fort.Update();
  ASSERT_EQ(1u, advice.calls.size());
  EXPECT_EQ(&fort, advice.calls[0].fort);
  EXPECT_EQ(77, advice.calls[0].step);
  fort.MarkPresence(1);
  fort.Update();  // lost, not taken: no advice
  EXPECT_EQ(1u, advice.calls.size());
  // The tutorial and advice flags stay set and side 0 takes the fort back from side 1, so only the
  // mode can hold the advice back.
  s.m_battle_mode = 1;  // online: never a tutorial
  fort.MarkPresence(0);
  fort.Update();
  EXPECT_EQ(1u, advice.calls.size());
  // Rows: one more for the new owner, one fewer for the old unless neutral.
  hooks.rows.clear();
  // A new fort starts neutral, so its capture reports a single row change, side 0 by +1, with no
  // matching loss.
  CBtlObjFort neutral;
  neutral.MarkPresence(0);
  neutral.Update();
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}}), hooks.rows);
}

}  // namespace
}  // namespace battle
