// The map information's set-up: records and their links, lines, approach
// points, routes and their planned paths, and malformed records.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/digest.h"
#include "battle/field/path_search.h"
#include "battle/field/terrain_grid.h"
#include "foundation/err_log.h"
#include "tests/battle/ai/map_info_fixture.h"

namespace battle::ai::test {
namespace {

// Record indexes of the map numbers the load tests borrow for their
// battlefields (the world stays on the sample map).
constexpr int32_t kNormalMap = 14;    // not special: gate line from the lines
constexpr int32_t kNormalMap2 = 15;   // not special, no line >= 2 with a non-gate member
constexpr int32_t kRoutesMap = 0;     // route numbering cases
constexpr int32_t kEmptyMap = 1;      // no records (all off the map)
constexpr int32_t kMalformedMap = 2;  // bad fields
constexpr int32_t kMarkedMap = 4;     // routes through a marked gate
constexpr int32_t kApproachMaps[4] = {5, 6, 7, 8};

std::vector<int32_t> Members(const BtlAlgoRoute& route, const BtlAlgoKeyPoint* records) {
  std::vector<int32_t> out;
  for (int32_t k = 0; k < route.m_count; ++k) out.push_back(static_cast<int32_t>(route.m_points[k] - records));
  return out;
}

TEST_F(BattleAiMapInfo, RecordIndexesFollowTheStagesAndRefuseOtherMaps) {
  EXPECT_EQ(27, KeyPointRecordIndex(45));
  EXPECT_EQ(28, KeyPointRecordIndex(46));
  EXPECT_EQ(29, KeyPointRecordIndex(47));
  EXPECT_EQ(0, KeyPointRecordIndex(9));  // map 9 is battlefield 1
  EXPECT_EQ(kNoRecordIndex, KeyPointRecordIndex(48));
  EXPECT_EQ(kNoRecordIndex, KeyPointRecordIndex(-1));
  // The borrowed map numbers use distinct records.
  std::vector<int32_t> seen;
  for (int32_t m : {kNormalMap, kNormalMap2, kRoutesMap, kEmptyMap, kMalformedMap, kMarkedMap, kApproachMaps[0],
                    kApproachMaps[1], kApproachMaps[2], kApproachMaps[3], 39, 46}) {
    const int32_t index = KeyPointRecordIndex(m);
    for (int32_t s : seen) EXPECT_NE(s, index) << "map " << m;
    seen.push_back(index);
  }
}

TEST_F(BattleAiMapInfo, DecodesRecordsFieldByField) {
  BtlAlgoKeyPoint k = KeyPoint(-3, 70000, {{0, 1}, {7, 200}}, {{1, 4}, {8, 9}}, 0x80000801u, 2);
  k.line_rank[3] = 5;
  k.line_mark[6] = 250;
  k.linked_point = 7;
  k.fallback_point = 255;
  k.object = 1234;  // the file's word is ignored
  const std::string bytes = EncodeKeyPoint(k);
  ASSERT_EQ(60u, bytes.size());
  const BtlAlgoKeyPoint d = DecodeKeyPoint(reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_EQ(-3, d.x);
  EXPECT_EQ(70000, d.y);
  EXPECT_EQ(1, d.line_weight[0]);
  EXPECT_EQ(200, d.line_weight[7]);
  EXPECT_EQ(5, d.line_rank[3]);
  EXPECT_EQ(250, d.line_mark[6]);
  EXPECT_EQ(4, d.route_order[0]);
  EXPECT_EQ(9, d.route_order[7]);
  EXPECT_EQ(0x80000801u, d.flags);
  EXPECT_EQ(7, d.linked_point);
  EXPECT_EQ(255, d.fallback_point);
  EXPECT_EQ(2, d.gate_dir);
  EXPECT_EQ(0, d.object);
}

TEST_F(BattleAiMapInfo, LinksKeyPointsToTheObjectsCoveringThem) {
  OpenBattle(46, {{28, CastleBlock()}}, {{28, 0x5}});
  CBtlObjManager& objs = world_->objects();
  ASSERT_EQ(2, Gate(0)->m_orientation);  // south gate, lying
  ASSERT_EQ(0, Gate(2)->m_orientation);  // west gate, upright
  CBtlAlgoMapInfo* info = Load(46);
  EXPECT_EQ(28, info->record_index());
  EXPECT_EQ(0x5u, info->m_map_flags);

  const int kinds[kKeyPointCount] = {kKindHeadQuarters, kKindGate,  kKindGate, kKindPoint, kKindFort,
                                     kKindFort,         kKindPoint, -1,        kKindFort,  kKindHeadQuarters};
  for (int i = 0; i < kKeyPointCount; ++i) {
    IBtlFocusableObj* obj = info->LinkedObject(i);
    if (kinds[i] < 0) {
      EXPECT_EQ(nullptr, obj) << "record " << i;
      EXPECT_EQ(0, info->m_records[i].object);
      continue;
    }
    ASSERT_NE(nullptr, obj) << "record " << i;
    EXPECT_EQ(kinds[i], obj->GetKind()) << "record " << i;
  }
  EXPECT_EQ(Hq(1), info->LinkedObject(0));
  EXPECT_EQ(Hq(0), info->LinkedObject(9));
  EXPECT_EQ(Gate(0), info->LinkedObject(1));
  EXPECT_EQ(Gate(2), info->LinkedObject(2));
  // The stand-in points sit on their record's cell (196 is still on the map).
  EXPECT_EQ(&info->m_point_objs[3], info->LinkedObject(3));
  EXPECT_EQ(CellPosOf(128, 122), info->LinkedObject(3)->GetPosition(nullptr));
  EXPECT_EQ(CellPosOf(196, 150), info->LinkedObject(6)->GetPosition(nullptr));
  EXPECT_EQ(kLinkedOwnPointBase + 3, info->m_records[3].object);
  EXPECT_EQ(objs.objects[info->m_records[1].object - kLinkedFieldObjectBase], Gate(0));

  // m_points runs from the highest index down; m_objects has the links in
  // front of every field object.
  std::vector<int32_t> keys;
  for (KeyedListNode* n = info->m_points->m_head.m_next; n != nullptr; n = n->m_next) keys.push_back(n->m_key);
  EXPECT_EQ((std::vector<int32_t>{9, 8, 6, 5, 4, 3, 2, 1, 0}), keys);
  int32_t field_objects = 0;
  for (IBtlFocusableObj* o : objs.objects) field_objects += o != nullptr ? 1 : 0;
  EXPECT_EQ(field_objects + 9, info->m_objects->count());
  EXPECT_EQ(9, info->m_objects->NodeAt(0)->m_key);
  EXPECT_EQ(255, info->m_objects->NodeAt(9)->m_key);
  // Lists come from the AI's pool.
  EXPECT_EQ(info->m_objects->count() + info->m_points->count(), ai_pool_.CountInUse());

  // Gates take gate_dir; the two other gates keep theirs.
  EXPECT_EQ(1, Gate(0)->m_orientation);
  EXPECT_EQ(3, Gate(2)->m_orientation);
  EXPECT_EQ(2, Gate(1)->m_orientation);
  EXPECT_EQ(0, Gate(3)->m_orientation);
  EXPECT_EQ(0, info->m_has_marked_gate);

  // Lines: 0..4; a special map puts the gate line at 1 and waits on 2.
  EXPECT_EQ(5, info->m_line_count);
  EXPECT_EQ(1, info->m_gate_line);
  EXPECT_EQ(2, info->m_wait_line);
}

TEST_F(BattleAiMapInfo, RoutesListTheirMembersAndPlanPaths) {
  OpenBattle(46, {{28, CastleBlock()}});
  const int32_t pool_before = world_->grid().node_pool->InUse();
  CBtlAlgoMapInfo* info = Load(46);
  EXPECT_EQ(3, info->m_route_count);
  EXPECT_EQ(1, info->m_route_via_gate);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 5, 9}), Members(info->m_routes[1][0], info->m_records));
  EXPECT_EQ((std::vector<int32_t>{9, 5, 3, 1, 0}), Members(info->m_routes[0][0], info->m_records));
  EXPECT_EQ(0, info->m_routes[0][1].m_count);
  EXPECT_EQ(0, info->m_routes[1][1].m_count);
  EXPECT_EQ((std::vector<int32_t>{0, 2, 4, 9}), Members(info->m_routes[1][2], info->m_records));
  EXPECT_EQ((std::vector<int32_t>{9, 4, 2, 0}), Members(info->m_routes[0][2], info->m_records));
  for (int r = 3; r < kMapRoutes; ++r) EXPECT_EQ(0, info->m_routes[0][r].m_count);
  EXPECT_EQ(0, info->m_routes[0][0].m_marked_gate);

  // The planned paths run from the first member's cell to the last's, and
  // keep their nodes of the grid's path pool.
  int32_t kept = 0;
  for (int side = 0; side < 2; ++side) {
    for (int r : {0, 2}) {
      const BtlAlgoRoute& route = info->m_routes[side][r];
      ASSERT_GT(route.m_path.m_cells.m_count, 0) << "side " << side << " route " << r;
      const BtlAlgoKeyPoint* last = route.m_points[route.m_count - 1];
      EXPECT_EQ((CellPos{last->x, last->y}), route.m_path.m_cells.Last()->m_cell->cell());
      kept += route.m_path.m_cells.m_count + route.m_path.m_legs.m_count;
    }
    EXPECT_EQ(0, info->m_routes[side][1].m_path.m_cells.m_count);
  }
  EXPECT_EQ(pool_before + kept, world_->grid().node_pool->InUse());
  info->Release();
  EXPECT_EQ(pool_before, world_->grid().node_pool->InUse());
  EXPECT_EQ(0, ai_pool_.CountInUse());
}

TEST_F(BattleAiMapInfo, RouteNumberingStopsAtTheFirstMissingPosition) {
  Block b{};
  b[0] = KeyPoint(128, 78, {{0, 1}}, {{1, 1}, {2, 1}, {5, 1}});
  b[1] = KeyPoint(128, 112, {{1, 1}}, {{1, 2}, {2, 2}});
  b[3] = KeyPoint(128, 122, {{2, 1}}, {{1, 3}, {2, 4}, {4, 1}});
  b[4] = KeyPoint(78, 148, {{3, 1}}, {{5, 2}, {6, 1}});
  b[5] = KeyPoint(172, 148, {{3, 1}}, {{5, 2}, {6, 1}});  // a tie: the lower index wins
  OpenBattle(46, {{KeyPointRecordIndex(kRoutesMap), b}});
  CBtlAlgoMapInfo* info = Load(kRoutesMap);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 3}), Members(info->m_routes[1][0], info->m_records));  // 1, 2, 3
  EXPECT_EQ((std::vector<int32_t>{0, 1}), Members(info->m_routes[1][1], info->m_records));     // 1, 2, 4
  EXPECT_EQ(0, info->m_routes[1][2].m_count);                                                  // route 3 absent
  EXPECT_EQ((std::vector<int32_t>{3}), Members(info->m_routes[1][3], info->m_records));
  EXPECT_EQ((std::vector<int32_t>{0, 4}), Members(info->m_routes[1][4], info->m_records));
  EXPECT_EQ((std::vector<int32_t>{4}), Members(info->m_routes[1][5], info->m_records));
  EXPECT_EQ((std::vector<int32_t>{4, 0}), Members(info->m_routes[0][4], info->m_records));
  EXPECT_EQ(6, info->m_route_count);
}

// Off-map records keep their places on routes; the path of a route whose
// members lie far outside the field (malformed cells) is planned between
// their cells clamped into 0..255, without overflow (UBSan watches).
TEST_F(BattleAiMapInfo, FarOffMapRouteMembersAreClamped) {
  Block b{};
  b[0] = KeyPoint(128, 78, {{0, 1}}, {{1, 1}});
  b[4] = KeyPoint(65536, -70000, {}, {{1, 2}});
  b[9] = KeyPoint(INT32_MAX, INT32_MIN, {{1, 1}}, {{1, 3}});
  OpenBattle(46, {{KeyPointRecordIndex(kRoutesMap), b}});
  CBtlAlgoMapInfo* info = Load(kRoutesMap);
  EXPECT_EQ((std::vector<int32_t>{0, 4, 9}), Members(info->m_routes[1][0], info->m_records));
  EXPECT_EQ((std::vector<int32_t>{9, 4, 0}), Members(info->m_routes[0][0], info->m_records));
  EXPECT_EQ(nullptr, info->LinkedObject(4));
  EXPECT_EQ(nullptr, info->LinkedObject(9));
  const int32_t strategy[2] = {8, 8};
  info->Update(strategy);
  info->Release();
  EXPECT_EQ(0, ai_pool_.CountInUse());
}

TEST_F(BattleAiMapInfo, NoRecordsGiveNoLinesNoRoutesAndTheEmptyRouteZero) {
  OpenBattle(46, {});
  CBtlAlgoMapInfo* info = Load(kEmptyMap);
  EXPECT_EQ(0, info->m_line_count);
  EXPECT_EQ(0, info->m_route_count);
  EXPECT_EQ(0, info->m_points->count());
  EXPECT_EQ(0, info->m_approach_count);
  for (int side = 0; side < 2; ++side) {
    BtlAlgoRoute* r = info->ChooseRoute(side);
    EXPECT_EQ(&info->m_routes[side][0], r);
    EXPECT_EQ(0, r->m_count);
  }
  // An update on nothing changes nothing and does not fail.
  const int32_t strategy[2] = {9, 3};
  info->Update(strategy);
  EXPECT_EQ(0, info->m_gate_hold_percent);
  EXPECT_EQ(0x7FFFFFFF, info->m_weakest_gate_durability);
}

TEST_F(BattleAiMapInfo, MapsOutsideTheTableAndMissingResourcesReadAsZero) {
  OpenBattle(46, {{28, CastleBlock()}});
  std::vector<std::string> lines;
  SetErrLogTapForTesting([&](const char* text) { lines.emplace_back(text); });
  for (int32_t map : {48, -1, 1000}) {
    CBtlAlgoMapInfo* info = Load(map);
    EXPECT_EQ(kNoRecordIndex, info->record_index());
    EXPECT_EQ(0, info->m_line_count);
    EXPECT_EQ(0u, info->m_map_flags);
    EXPECT_EQ(0, info->m_points->count());
  }
  SetErrLogTapForTesting(nullptr);
  EXPECT_EQ((std::vector<std::string>{"ai: map 48 has no key points\n", "ai: map -1 has no key points\n",
                                      "ai: map 1000 has no key points\n"}),
            lines);
  // No allocator: nothing is built.
  CBtlAlgoMapInfo bare(&ai_pool_);
  EXPECT_EQ(0, bare.Load(nullptr, 46));
  EXPECT_EQ(nullptr, bare.m_records);
}

TEST_F(BattleAiMapInfo, MalformedFieldsAreMendedAndLoggedOncePerRecord) {
  Block b{};
  b[0] = KeyPoint(128, 78, {{0, 1}}, {});
  b[0].linked_point = 10;
  b[0].fallback_point = -1;
  b[1] = KeyPoint(128, 112, {{1, 1}}, {}, 0x40 | 0x80, 7);  // gate_dir outside 0..3
  b[2] = KeyPoint(128, 122, {{2, 1}}, {{1, 11}});           // a route position never reached
  b[3] = KeyPoint(100, 88, {{1, 1}}, {}, 0x40, -5);
  b[3].fallback_point = 9;
  b[9] = KeyPoint(128, 162, {{3, 1}}, {});
  b[9].linked_point = 255;
  OpenBattle(46, {{KeyPointRecordIndex(kMalformedMap), b}});
  std::vector<std::string> lines;
  SetErrLogTapForTesting([&](const char* text) { lines.emplace_back(text); });
  CBtlAlgoMapInfo* info = Load(kMalformedMap);
  SetErrLogTapForTesting(nullptr);
  const int32_t bf = KeyPointRecordIndex(kMalformedMap);
  const std::string prefix = "ai: key point ";
  const std::string of = " of battlefield " + std::to_string(bf) + ": bad field ";
  EXPECT_EQ((std::vector<std::string>{prefix + "0" + of + "linked_point\n", prefix + "1" + of + "gate_dir\n",
                                      prefix + "2" + of + "route_order\n", prefix + "3" + of + "gate_dir\n"}),
            lines);
  EXPECT_EQ(255, info->m_records[0].linked_point);
  EXPECT_EQ(255, info->m_records[0].fallback_point);
  EXPECT_EQ(9, info->m_records[3].fallback_point);
  EXPECT_EQ(255, info->m_records[9].linked_point);
  // The gates keep their own direction and get no approach points.
  EXPECT_EQ(Gate(0), info->LinkedObject(1));
  EXPECT_EQ(2, Gate(0)->m_orientation);
  EXPECT_EQ(0, Gate(2)->m_orientation);
  EXPECT_EQ(0, info->m_approach_count);
  EXPECT_EQ(0, info->m_route_count);
}

TEST_F(BattleAiMapInfo, GateLineAndWaitLineOnNormalAndSpecialMaps) {
  Block normal{};
  normal[0] = KeyPoint(128, 78, {{0, 1}}, {});   // keep
  normal[1] = KeyPoint(128, 112, {{1, 1}}, {});  // south gate
  normal[2] = KeyPoint(128, 66, {{2, 1}}, {});   // north gate: a gate does not count
  normal[3] = KeyPoint(110, 96, {{3, 1}}, {});   // inner fort
  normal[9] = KeyPoint(128, 162, {{4, 1}}, {});  // siege camp
  Block gates_only{};
  gates_only[0] = KeyPoint(128, 78, {{0, 1}}, {});
  gates_only[1] = KeyPoint(128, 112, {{1, 1}}, {});
  gates_only[2] = KeyPoint(128, 66, {{2, 1}}, {});
  Block map39{};
  map39[0] = KeyPoint(128, 78, {{0, 1}}, {});
  map39[1] = KeyPoint(128, 112, {{1, 1}}, {});
  map39[3] = KeyPoint(110, 96, {{2, 1}}, {});
  map39[9] = KeyPoint(128, 162, {{3, 1}}, {});
  Block tiny{};  // a special map with one line
  tiny[0] = KeyPoint(128, 78, {{0, 1}}, {});
  OpenBattle(46, {{KeyPointRecordIndex(kNormalMap), normal},
                  {KeyPointRecordIndex(kNormalMap2), gates_only},
                  {KeyPointRecordIndex(39), map39},
                  {KeyPointRecordIndex(45), tiny}});
  struct Case {
    int32_t map, lines, gate_line, wait_line;
  };
  for (const Case& c : {Case{kNormalMap, 5, 2, 3}, Case{kNormalMap2, 3, 0, 1}, Case{39, 4, 2, 2}, Case{45, 1, 0, 0}}) {
    CBtlAlgoMapInfo* info = Load(c.map);
    EXPECT_EQ(c.lines, info->m_line_count) << "map " << c.map;
    EXPECT_EQ(c.gate_line, info->m_gate_line) << "map " << c.map;
    EXPECT_EQ(c.wait_line, info->m_wait_line) << "map " << c.map;
  }
}

TEST_F(BattleAiMapInfo, TheTerrainNoteClearsFourCellsAtTheFirstLinesObjects) {
  Block normal{};
  normal[0] = KeyPoint(128, 78, {{0, 1}}, {});   // keep: centre cell (130, 80)
  normal[1] = KeyPoint(128, 112, {{0, 1}}, {});  // a gate on the same line is left out
  normal[3] = KeyPoint(110, 96, {{2, 1}}, {});   // inner fort on a later line is left out
  normal[9] = KeyPoint(128, 162, {{3, 1}}, {});
  OpenBattle(46, {{KeyPointRecordIndex(kNormalMap), normal}, {KeyPointRecordIndex(46), normal}});
  auto paint = [&] {
    for (int32_t x = 100; x <= 140; ++x) {
      for (int32_t y = 76; y <= 120; ++y) *Cell(x, y)->m_area = 9;
    }
  };
  paint();
  Load(kNormalMap);
  for (int32_t x = 100; x <= 140; ++x) {
    for (int32_t y = 76; y <= 120; ++y) {
      const bool cleared = (x == 129 || x == 130) && (y == 79 || y == 80);
      EXPECT_EQ(cleared ? 0 : 9, *Cell(x, y)->m_area) << x << "," << y;
    }
  }
  // Not on the special maps.
  paint();
  Load(46);
  EXPECT_EQ(9, *Cell(129, 79)->m_area);
  EXPECT_EQ(9, *Cell(130, 80)->m_area);
}

TEST_F(BattleAiMapInfo, MarkedGatesMarkTheirRoutes) {
  Block b{};
  b[0] = KeyPoint(128, 78, {{0, 1}}, {{1, 1}, {2, 1}, {3, 1}});
  b[1] = KeyPoint(128, 112, {{1, 1}}, {{1, 2}, {3, 2}});  // south gate, marked below
  b[2] = KeyPoint(100, 88, {{1, 1}}, {{2, 2}}, 0, 2);     // west gate
  b[9] = KeyPoint(128, 162, {{2, 1}}, {{1, 3}, {2, 3}, {3, 3}});
  OpenBattle(46, {{KeyPointRecordIndex(kMarkedMap), b}, {KeyPointRecordIndex(kRoutesMap), CastleBlock()}});
  // A marked gate nobody links to still counts once the scan passes it.
  Gate(1)->m_isMainGate = 1;
  CBtlAlgoMapInfo* passed = Load(kRoutesMap);
  EXPECT_EQ(1, passed->m_has_marked_gate);
  for (int r = 0; r < kMapRoutes; ++r) EXPECT_EQ(0, passed->m_routes[0][r].m_marked_gate);
  Gate(1)->m_isMainGate = 0;

  Gate(0)->m_isMainGate = 1;
  CBtlAlgoMapInfo* info = Load(kMarkedMap);
  EXPECT_EQ(1, info->m_has_marked_gate);
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(1, info->m_routes[side][0].m_marked_gate);
    EXPECT_EQ(0, info->m_routes[side][1].m_marked_gate);
    EXPECT_EQ(1, info->m_routes[side][2].m_marked_gate);
  }
}

// Approach points: per gate direction, the first side's candidate at step
// w is (start1 + w * step1), the second side's (start2 + w * step2). The
// cells are painted: first side rejected at step 0 (so the acceptable
// second-side cell of step 0 is not tried), second side rejected at step 1.
TEST_F(BattleAiMapInfo, ApproachPointsWalkOutFromTheGateByDirection) {
  struct Walk {
    CellPos first[3];
    CellPos second[3];
  };
  // Gate record on the south gate (128, 112).
  const Walk walks[4] = {
      {{{128, 118}, {128, 123}, {128, 128}}, {{128, 106}, {128, 101}, {128, 96}}},
      {{{128, 106}, {128, 101}, {128, 96}}, {{128, 118}, {128, 123}, {128, 128}}},
      {{{123, 113}, {118, 113}, {113, 113}}, {{134, 113}, {139, 113}, {144, 113}}},
      {{{133, 113}, {138, 113}, {143, 113}}, {{122, 113}, {117, 113}, {112, 113}}},
  };
  std::map<int32_t, Block> blocks;
  for (int d = 0; d < 4; ++d) {
    Block b{};
    b[4] = KeyPoint(128, 112, {{1, 1}}, {}, 0x40 | 0x80, d);
    blocks[KeyPointRecordIndex(kApproachMaps[d])] = b;
  }
  Block first_only{};
  first_only[4] = KeyPoint(128, 112, {{1, 1}}, {}, 0x40, 0);
  blocks[KeyPointRecordIndex(kNormalMap)] = first_only;
  OpenBattle(46, blocks);
  auto set = [&](CellPos c, bool accept, bool by_impassable) {
    uint32_t& f = Cell(c.x, c.y)->m_flags;
    if (accept) {
      f = (f & ~CELLF_IMPASSABLE) | CELLF_RESTRICTED;
    } else if (by_impassable) {
      f |= CELLF_IMPASSABLE | CELLF_RESTRICTED;
    } else {
      f &= ~(CELLF_IMPASSABLE | CELLF_RESTRICTED);
    }
  };
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("direction " + std::to_string(d));
    const Walk& w = walks[d];
    set(w.first[0], false, d % 2 == 0);
    set(w.first[1], true, false);
    set(w.first[2], true, false);
    set(w.second[0], true, false);
    set(w.second[1], false, d % 2 != 0);
    set(w.second[2], true, false);
    CBtlAlgoMapInfo* info = Load(kApproachMaps[d]);
    EXPECT_EQ(d, Gate(0)->m_orientation);
    EXPECT_EQ(6, info->approach_capacity());
    ASSERT_EQ(3, info->m_approach_count);
    const CellPos expected[3] = {w.first[1], w.first[2], w.second[2]};
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(4, info->m_approach[n].m_point);
      EXPECT_EQ(CellPosOf(expected[n].x, expected[n].y), info->m_approach_points[n].m_pos) << "entry " << n;
    }
  }
  // With bit 0x40 alone only the first side is walked.
  const Walk& w0 = walks[0];
  for (const CellPos& c : w0.first) set(c, true, false);
  CBtlAlgoMapInfo* info = Load(kNormalMap);
  EXPECT_EQ(3, info->approach_capacity());
  ASSERT_EQ(3, info->m_approach_count);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(CellPosOf(w0.first[n].x, w0.first[n].y), info->m_approach_points[n].m_pos);
}

}  // namespace
}  // namespace battle::ai::test

namespace battle::ai::test {
namespace {

// Each sample map with records on its own objects: side 1's headquarters
// at index 0, side 0's at 9, line 1 the gates (valley) or a fort (open
// field), a route through the first gate and one round it.
TEST_F(BattleAiMapInfo, SampleMapsLinkPlanAndUpdate) {
  struct Sample {
    int32_t map;
    Block block;
    int kinds[kKeyPointCount];
  };
  const Sample samples[] = {
      {45,
       Block{KeyPoint(126, 70, {{0, 1}}, {{1, 1}, {3, 1}}), KeyPoint(126, 126, {{1, 1}}, {{1, 2}}),
             KeyPoint(82, 118, {{2, 1}}, {{3, 2}}), KeyPoint(168, 118, {{2, 1}}, {}),
             KeyPoint(128, 150, {{3, 1}}, {{1, 3}, {3, 3}}), OffMap(), OffMap(), OffMap(), OffMap(),
             KeyPoint(126, 178, {{4, 1}}, {{1, 4}, {3, 4}})},
       {kKindHeadQuarters, kKindFort, kKindFort, kKindFort, kKindPoint, -1, -1, -1, -1, kKindHeadQuarters}},
      {47,
       Block{KeyPoint(126, 72, {{0, 1}}, {{1, 1}, {3, 1}}), KeyPoint(110, 120, {{1, 1}}, {{1, 3}}, 0x40, 1),
             KeyPoint(144, 120, {{1, 1}}, {{3, 2}}, 0x80, 0), KeyPoint(102, 88, {{0, 1}}, {{1, 2}}),
             KeyPoint(150, 150, {{2, 1}}, {{1, 4}, {3, 3}}), KeyPoint(128, 140, {{3, 1}}, {}), OffMap(), OffMap(),
             OffMap(), KeyPoint(126, 172, {{4, 1}}, {{1, 5}, {3, 4}})},
       {kKindHeadQuarters, kKindGate, kKindGate, kKindFort, kKindFort, kKindPoint, -1, -1, -1, kKindHeadQuarters}},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE("map " + std::to_string(s.map));
    infos_.clear();
    ai_pool_.Destroy();
    if (world_ != nullptr) world_->CloseField();
    scope_.reset();
    OpenBattle(s.map, {{KeyPointRecordIndex(s.map), s.block}});
    CBtlAlgoMapInfo* info = Load(s.map);
    for (int i = 0; i < kKeyPointCount; ++i) {
      IBtlFocusableObj* obj = info->LinkedObject(i);
      EXPECT_EQ(s.kinds[i], obj != nullptr ? obj->GetKind() : -1) << "record " << i;
    }
    EXPECT_EQ(Hq(1), info->LinkedObject(0));
    EXPECT_EQ(Hq(0), info->LinkedObject(9));
    EXPECT_EQ(5, info->m_line_count);
    EXPECT_EQ(1, info->m_gate_line);
    EXPECT_EQ(2, info->m_wait_line);
    EXPECT_EQ(3, info->m_route_count);
    EXPECT_EQ(0, info->m_has_marked_gate) << "no main gate on the sample maps";
    for (int side = 0; side < 2; ++side) {
      for (int r : {0, 2}) EXPECT_GT(info->m_routes[side][r].m_path.m_cells.m_count, 0) << side << "/" << r;
    }
    // Twelve units, six a side, at their headquarters; every unit gets a
    // key point.
    for (int k = 0; k < 6; ++k) {
      Make(k, Hq(0)->m_deployPos[k]);
      Make(16 + k, Hq(1)->m_deployPos[k]);
    }
    const int32_t strategy[2] = {8, 8};
    for (int tick = 0; tick < 3; ++tick) info->Update(strategy);
    for (int slot : {0, 5, 16, 21}) {
      const int32_t index = world_->units().GetUnit(slot)->m_reserved_a;
      EXPECT_TRUE(index >= 0 && index < kKeyPointCount) << "slot " << slot << ": " << index;
      EXPECT_NE(nullptr, table_.nearest[slot]);
    }
    EXPECT_NE(0u, info->m_records[9].flags & kPointHeldBy0);
    EXPECT_NE(0u, info->m_records[0].flags & kPointHeldBy1);
    for (int i = 0; i < 32; ++i) table_.nearest[i] = nullptr;
  }
}

}  // namespace
}  // namespace battle::ai::test

namespace battle::ai::test {
namespace {

TEST_F(BattleAiMapInfo, TheDigestNamesEveryValueAndRepeats) {
  OpenCastle();
  const int32_t strategy[2] = {8, 8};
  CUnitFormation* a = Make(0, Hq(0)->m_centerPos);
  a->m_flags |= kUnitSpotted;
  info_->Update(strategy);
  DumpWriter first;
  first.SetSection(StateSection::kLocal);
  info_->WriteState(first);
  CBtlAlgoMapInfo* again = Load(46);
  again->Update(strategy);
  DumpWriter second;
  second.SetSection(StateSection::kLocal);
  again->WriteState(second);
  EXPECT_EQ(first.text(), second.text());
  for (const char* name : {"ai.point[9].flags", "ai.route[2].count", "ai.route_member[20].point", "gate_hold_percent",
                           "front1", "spotted0"}) {
    EXPECT_NE(std::string::npos, first.text().find(name)) << name;
  }
  DigestWriter d1, d2;
  d1.SetSection(StateSection::kLocal);
  d2.SetSection(StateSection::kLocal);
  info_->WriteState(d1);
  again->WriteState(d2);
  EXPECT_EQ(d1.Digest(StateSection::kLocal), d2.Digest(StateSection::kLocal));
  again->m_records[3].flags ^= kPointClaimed;
  DigestWriter d3;
  d3.SetSection(StateSection::kLocal);
  again->WriteState(d3);
  EXPECT_NE(d1.Digest(StateSection::kLocal), d3.Digest(StateSection::kLocal));
}

}  // namespace
}  // namespace battle::ai::test
