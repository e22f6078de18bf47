// The sample tree's battle maps, as the program finds them through
// ORVEX_SAMPLE_DIR.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/field/path_search.h"
#include "battle/field/terrain_grid.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/support/scoped_env.h"

namespace battle {
namespace {

class BattleFieldSample : public test::FieldTest {
 protected:
  // An unset variable gives an empty string, not a bare "/install/", so MapsLoad can tell it apart
  // and stop with a clear message.
  static std::string SampleInstall() {
    const char* dir = std::getenv("ORVEX_SAMPLE_DIR");
    return dir != nullptr ? std::string(dir) + "/install/" : std::string();
  }
  // Initialised with the fixture object, so the variable is set before the test body opens the
  // archives.
  orvex::test::ScopedEnv sample_install_{"ORVEX_INSTALL_DIR", SampleInstall()};
};

TEST_F(BattleFieldSample, MapsLoad) {
  ASSERT_FALSE(SampleInstall().empty()) << "ORVEX_SAMPLE_DIR is not set";
  ASSERT_EQ(1, OpenResourceArchives());
  for (int32_t map : {45, 46, 47}) {
    BattleWorld* world = OpenWorld(map);
    ASSERT_NE(nullptr, world) << map;
    // GetHeadQuarters takes only a side, so the map's world has to be the current one for the rest
    // of this pass.
    BattleWorldScope scope(world);
    const CBtlObjManager& m = world->objects();
    int forts = 0;
    // Fort slots may be null; only the filled ones count.
    for (const CBtlObjFort* f : m.forts) forts += f != nullptr ? 1 : 0;
    int impassable = 0, raised = 0, restricted = 0, exposed = 0;
    // The tallies overlap: a restricted cell that is also raised counts in both.
    for (const BtlTerrainCell& c : world->grid().cells) {
      impassable += (c.m_flags & CELLF_IMPASSABLE) ? 1 : 0;
      raised += (c.m_flags & CELLF_RAISED) ? 1 : 0;
      restricted += (c.m_flags & CELLF_RESTRICTED) ? 1 : 0;
      exposed += (c.m_flags & CELLF_EXPOSED) ? 1 : 0;
    }
    // From in front of side 0's headquarters to in front of side 1's.
    const CBtlObjHeadQuarters* hq0 = GetHeadQuarters(0);
    const CBtlObjHeadQuarters* hq1 = GetHeadQuarters(1);
    ASSERT_TRUE(hq0 != nullptr && hq1 != nullptr);
    UnitView unit;
    unit.side = 0;
    UnitRoute route;
    // A local copy, because the search takes the target by pointer and hq1 is const.
    FieldPos target = hq1->m_deployPos[1];
    const int ok = BuildUnitPath(hq0->m_deployPos[1], &route, &target, &unit, PATHF_HEIGHT_STEP, nullptr);
    // Printed ahead of the checks, so a failing map still shows its figures.
    std::printf(
        "map %d: headquarters side 0 at (%d,%d) side %d, side 1 at (%d,%d) side %d; %d forts, %d gates; cells: %d "
        "impassable, %d raised, %d restricted, %d exposed; route between the camps: %d, %d cells\n",
        map, hq0->m_origin.x, hq0->m_origin.y, hq0->GetSide(), hq1->m_origin.x, hq1->m_origin.y, hq1->GetSide(), forts,
        m.m_gateCount, impassable, raised, restricted, exposed, ok, route.m_cells.m_count);
    EXPECT_EQ(1, ok) << map;
    EXPECT_GT(route.m_cells.m_count, 50) << map;
    EXPECT_GT(hq0->m_origin.y, hq1->m_origin.y) << map;  // side 0 drawn lower
    EXPECT_GE(forts, 2);
    EXPECT_LE(forts, 6);
    EXPECT_GT(impassable, 0);
    EXPECT_GT(raised, 0);
    EXPECT_GT(restricted, 0);
    // Impassable cells are exposed too, and without a region table they are the only ones.
    // Strictly more exposed cells means that some passable ground is exposed as well.
    EXPECT_GT(exposed, impassable);
    // The checks since the search are all EXPECTs, so a failed one still reaches this reset.
    ResetUnitRoute(&route);
  }
}

}  // namespace
}  // namespace battle
