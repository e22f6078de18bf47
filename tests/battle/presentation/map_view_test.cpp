// The battle map's view: colour conversion, scrolling and zoom, and the
// conversions between field positions and screen points.
#include <gtest/gtest.h>

#include <cstdint>

#include "battle/field/terrain_grid.h"
#include "battle/presentation/map_view/battle_map_view.h"
#include "battle/world.h"
#include "tests/battle/support/field_fixture.h"

namespace battle {
namespace {

TEST(BattlePresentationMapView, ColourFrom565) {
  struct Case {
    uint16_t v;
    uint32_t argb;
  };
  const Case kCases[] = {
      {0x0000, 0xFF000000u}, {0xFFFF, 0xFFFFFFFFu}, {0xF800, 0xFFFF0000u},
      {0x07E0, 0xFF00FF00u}, {0x001F, 0xFF0000FFu}, {0x8410, 0xFF838183u},  // 16 x 255 / 31 = 131, 32 x 255 / 63 = 129
  };
  for (const Case& c : kCases) EXPECT_EQ(ColourFrom565(c.v), c.argb) << std::hex << c.v;
}

// The view origin stays inside the picture; a zoom change carries the
// centre (1536, 1344) to (960, 840).
TEST(BattlePresentationMapView, ScrollAndZoom) {
  BattleMapView view;
  view.SetViewSize(1280, 720);
  view.ScrollTo({100, 50});
  EXPECT_EQ(view.scroll().x, 0);
  EXPECT_EQ(view.scroll().y, 0);
  view.ScrollTo({3000, 2600});
  EXPECT_EQ(view.scroll().x, -(3072 - 1280));
  EXPECT_EQ(view.scroll().y, -(2688 - 720));
  view.ScrollTo({1536, 1344});
  EXPECT_EQ(view.scroll().x, -(1536 - 640));
  view.SetZoom(1);
  EXPECT_EQ(view.view_centre().x, 960);
  EXPECT_EQ(view.view_centre().y, 840);
  EXPECT_EQ(view.scroll().x, -(960 - 640));
  EXPECT_EQ(view.scroll().y, -(840 - 360));
  view.SetZoom(0);
  EXPECT_EQ(view.view_centre().x, 1536);
  // A view wider than the picture shows it from its origin.
  view.SetViewSize(4000, 3000);
  view.ScrollTo({1536, 1344});
  EXPECT_EQ(view.scroll().x, 0);
  EXPECT_EQ(view.scroll().y, 0);
}

using BattlePresentationFieldToScreen = test::FieldTest;

// Field to screen goes through the cell's draw level and adds the scroll;
// with height the caller's level gives way to the cell's when it is 3 or
// one apart; screen to field inverts through the inverse grid.
TEST_F(BattlePresentationFieldToScreen, ThroughTheCellsLevelAndTheScroll) {
  OpenArchives(SampleMap(46));
  BattleWorld* world = OpenWorld(46);
  ASSERT_NE(world, nullptr);
  BattleWorldScope scope(world);
  const CBtlMap& map = world->map();
  BattleMapView view;
  view.SetViewSize(1280, 720);
  view.ScrollTo({1500, 1400});
  const FieldPos at = {6400 << 10, 5200 << 10};
  BtlTerrainCell* cell = world->grid().GetCell({6400 / 50, 5200 / 50});
  for (int32_t layer = 0; layer < 3; ++layer) {
    cell->m_draw_level = layer;
    MeshPoint want{};
    map.ProjectToImage(&want, 0, layer, 6400, 5200);
    const MeshPoint got = FieldToScreen(map, view, at);
    EXPECT_EQ(got.x, want.x + view.scroll().x) << layer;
    EXPECT_EQ(got.y, want.y + view.scroll().y) << layer;
  }
  struct Case {
    int32_t level;
    int32_t cell_level;
    int32_t used;
  };
  const Case kCases[] = {{2, 0, 2}, {0, 1, 1}, {0, 2, 0}, {3, 1, 1}, {1, 1, 1}, {2, 1, 1}};
  for (const Case& c : kCases) {
    cell->m_draw_level = c.cell_level;
    MeshPoint want{};
    int32_t want_height = 0;
    map.ProjectWithHeight({6400, 5200}, 0, c.used, &want, &want_height);
    int32_t height = -1;
    const MeshPoint got = FieldToScreenWithHeight(map, view, c.level, at, &height);
    EXPECT_EQ(got.x, want.x + view.scroll().x) << c.level << " over " << c.cell_level;
    EXPECT_EQ(got.y, want.y + view.scroll().y) << c.level << " over " << c.cell_level;
    EXPECT_EQ(height, want_height);
  }
  const MeshPoint screen = {400, 300};
  MeshPoint field{};
  map.ImageToField({400 - view.scroll().x, 300 - view.scroll().y}, 0, &field);
  const FieldPos back = ScreenToField(map, view, screen);
  EXPECT_EQ(back.x, field.x * 1024);
  EXPECT_EQ(back.y, field.y * 1024);
  EXPECT_NE(back.x, 0);
}

}  // namespace
}  // namespace battle
