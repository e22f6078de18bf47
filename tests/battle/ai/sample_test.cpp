// The battle AI's resources in the sample tree, as the program finds them
// through ORVEX_SAMPLE_DIR.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "battle/ai/function_sets.h"
#include "battle/ai/map_info.h"
#include "battle/ai/symbols.h"
#include "battle/field/field_objects.h"
#include "battle/field/terrain_grid.h"
#include "data/resources/resource_archives.h"
#include "foundation/err_log.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/support/scoped_env.h"

namespace battle {
namespace {

class BattleAiSample : public test::FieldTest {
 protected:
  static std::string SampleInstall() {
    const char* dir = std::getenv("ORVEX_SAMPLE_DIR");
    return dir != nullptr ? std::string(dir) + "/install/" : std::string();
  }
  orvex::test::ScopedEnv sample_install_{"ORVEX_INSTALL_DIR", SampleInstall()};
};

TEST_F(BattleAiSample, ResourcesOpenWithTheirSizes) {
  ASSERT_FALSE(SampleInstall().empty()) << "ORVEX_SAMPLE_DIR is not set";
  ASSERT_EQ(1, OpenResourceArchives());
  struct Want {
    int id;
    uint64_t size;  // 0: any non-zero size
  };
  for (const Want& w :
       {Want{35, 0}, Want{36, 0}, Want{37, 340}, Want{46, 18000}, Want{47, 1800}, Want{48, 552}, Want{49, 19044}}) {
    CResManFileInputStream stream;
    ASSERT_TRUE(stream.OpenResource(w.id)) << w.id;
    const uint64_t size = stream.view().GetSize();
    std::printf("resource %d: %llu bytes\n", w.id, static_cast<unsigned long long>(size));
    if (w.size != 0)
      EXPECT_EQ(w.size, size) << w.id;
    else
      EXPECT_GT(size, 0u) << w.id;
    stream.Close();
  }
}

// Every on-map record of maps 14 and 45..47 sits on the object it names:
// record 0 on side 1's headquarters, record 9 on side 0's, gates on gates.
TEST_F(BattleAiSample, RecordsSitOnTheirObjects) {
  ASSERT_FALSE(SampleInstall().empty()) << "ORVEX_SAMPLE_DIR is not set";
  ASSERT_EQ(1, OpenResourceArchives());
  struct Want {
    int32_t map;
    int kinds[10];  // -1: off the map
  };
  const Want wants[] = {
      {14, {1, 3, 3, 2, 2, 2, 4, 4, -1, 1}},
      {45, {1, 2, 2, 2, 4, 4, 4, 4, -1, 1}},
      {46, {1, 3, 3, 3, 2, 2, 2, 4, 4, 1}},
      {47, {1, 3, 3, 2, 2, 4, 4, 4, 4, 1}},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.map);
    BattleWorld* world = OpenWorld(w.map, 5);
    ASSERT_NE(nullptr, world);
    BattleWorldScope scope(world);
    KeyedListNodePool pool;
    ASSERT_EQ(1, pool.Create(world->allocator()));
    {
      ai::CBtlAlgoMapInfo info(&pool);
      std::string log;
      SetErrLogTapForTesting([&log](const char* text) { log += text; });
      ASSERT_EQ(1, info.Load(world->allocator(), w.map));
      SetErrLogTapForTesting(nullptr);
      EXPECT_EQ("", log) << "no record of the sample is malformed";
      for (int i = 0; i < 10; ++i) {
        const IBtlFocusableObj* o = info.LinkedObject(i);
        if (w.kinds[i] < 0) {
          EXPECT_EQ(nullptr, o) << i;
          continue;
        }
        ASSERT_NE(nullptr, o) << i;
        EXPECT_EQ(w.kinds[i], o->GetKind()) << i;
        if (i == 0 || i == 9) {
          EXPECT_EQ(i == 0 ? 1 : 0, o->GetSide()) << i;
        }
      }
      EXPECT_EQ(w.map == 14 ? 1 : 0, info.m_has_marked_gate) << "only map 14 has a main gate";
      EXPECT_GE(info.m_route_count, 3);
      EXPECT_NE(0u, info.m_map_flags);
      info.Release();
    }
    pool.Destroy();
  }
}

// Map 14's key points: gate 0 (the side gate, west wall) and gate 1 (the
// main gate, south wall) on the gate line, each turned by its record to
// point out of the walls and given approach points on restricted ground
// beside it; a route through each gate and one around the walls, so the
// defender has a route that avoids the main gate.
TEST_F(BattleAiSample, MapFourteenHasItsGatesRoutesAndApproachPoints) {
  ASSERT_FALSE(SampleInstall().empty()) << "ORVEX_SAMPLE_DIR is not set";
  ASSERT_EQ(1, OpenResourceArchives());
  BattleWorld* world = OpenWorld(14, 5);
  ASSERT_NE(nullptr, world);
  BattleWorldScope scope(world);
  KeyedListNodePool pool;
  ASSERT_EQ(1, pool.Create(world->allocator()));
  {
    ai::CBtlAlgoMapInfo info(&pool);
    ASSERT_EQ(1, info.Load(world->allocator(), 14));
    EXPECT_EQ(13, info.record_index());
    EXPECT_EQ(0x1u | 0x2u, info.m_map_flags);
    EXPECT_EQ(1, info.m_gate_line);
    // The walls enclose x 100..155, y 72..117; a gate's direction (0 +x,
    // 1 -x, 2 +y, 3 -y) leads out of them, and stays in the pair its part
    // kind gave it.
    struct GateWant {
      int record, index, main, orientation;
    };
    for (const GateWant& g : {GateWant{1, 0, 0, 1}, GateWant{2, 1, 1, 2}}) {
      SCOPED_TRACE(g.record);
      const IBtlFocusableObj* o = info.LinkedObject(g.record);
      ASSERT_NE(nullptr, o);
      ASSERT_EQ(kKindGate, o->GetKind());
      const auto* gate = static_cast<const CBtlObjDoor*>(o);
      EXPECT_EQ(g.index, gate->m_index);
      EXPECT_EQ(g.main, gate->m_isMainGate);
      EXPECT_EQ(g.orientation, gate->m_orientation);
      const int32_t step[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      const int32_t x = gate->m_centerCell.x + 4 * step[gate->m_orientation][0];
      const int32_t y = gate->m_centerCell.y + 4 * step[gate->m_orientation][1];
      EXPECT_FALSE(x >= 100 && x <= 155 && y >= 72 && y <= 117) << x << "," << y;
    }
    // Both approach bits on both gates: three points a side a gate, all on
    // passable restricted ground.
    EXPECT_EQ(12, info.m_approach_count);
    for (int32_t n = 0; n < info.m_approach_count; ++n) {
      const BtlTerrainCell* cell = world->grid().GetCellAtPos(info.m_approach_points[n].m_pos);
      EXPECT_NE(0u, cell->m_flags & CELLF_RESTRICTED) << n;
      EXPECT_EQ(0u, cell->m_flags & CELLF_IMPASSABLE) << n;
    }
    // Route 1 through the main gate, 2 through the side gate, 3 around.
    EXPECT_EQ(3, info.m_route_count);
    EXPECT_EQ(1, info.m_route_via_gate);
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(1, info.m_routes[side][0].m_marked_gate);
      EXPECT_EQ(0, info.m_routes[side][1].m_marked_gate);
      EXPECT_EQ(0, info.m_routes[side][2].m_marked_gate);
      for (int r = 0; r < 3; ++r) EXPECT_EQ(4, info.m_routes[side][r].m_count) << side << " " << r;
    }
    // Flag 0x1000 on the north-east point (a point object of its own).
    ASSERT_NE(nullptr, info.LinkedObject(7));
    EXPECT_EQ(kKindPoint, info.LinkedObject(7)->GetKind());
    EXPECT_NE(0u, info.m_records[7].flags & 0x1000u);
    info.Release();
  }
  pool.Destroy();
}

TEST_F(BattleAiSample, FunctionSetsLoadIntoOnePoolWithoutTruncation) {
  ASSERT_FALSE(SampleInstall().empty()) << "ORVEX_SAMPLE_DIR is not set";
  ASSERT_EQ(1, OpenResourceArchives());
  test::OwnedWorld owned;
  hvgl::IMemoryAllocator* allocator = owned.arena.allocator();
  uint64_t codes = 0;
  for (int id = 35; id <= 37; ++id) {
    CResManFileInputStream stream;
    ASSERT_TRUE(stream.OpenResource(id));
    codes += stream.view().GetSize() / 4;
    stream.Close();
  }
  ai::SymbolPool pool;
  ASSERT_EQ(1, ai::CreateSymbolPool(&pool, allocator));
  std::string log;
  SetErrLogTapForTesting([&log](const char* text) { log += text; });
  {
    ai::CBtlAlgoFunctionSetManager manager;
    ASSERT_EQ(1, manager.Load(allocator, &pool));
    EXPECT_EQ(static_cast<int32_t>(codes), pool.in_use) << "one node per code";
    for (int s = 0; s < 3; ++s) ASSERT_NE(nullptr, manager.GetSet(s)) << s;
    EXPECT_EQ(0, manager.GetSet(2)->Evaluate(0, nullptr)) << "set 2 is empty expressions";
  }
  SetErrLogTapForTesting(nullptr);
  EXPECT_EQ("", log);
  std::printf("function sets 35..37: %llu codes\n", static_cast<unsigned long long>(codes));
  ai::ReleaseSymbolPool(&pool);
}

}  // namespace
}  // namespace battle
