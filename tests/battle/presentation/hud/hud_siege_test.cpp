// The HUD over the sample siege on map 46 with every window open: on a
// changed screen each window stands at its anchor, the mini-map's picture
// with it.
#include <gtest/gtest.h>

#include "battle/presentation/hud/hud_coordination.h"
#include "tests/battle/presentation/hud/siege_at_step.h"

namespace battle::test {
namespace {

TEST(BattlePresentationHudSiege, EveryWindowFollowsItsAnchorOnAChangedScreen) {
  AtStep(10, [](BattleScene& scene, BattleWorld&, BattleFrames&) {
    BattleHud& hud = scene.hud();
    CBtlMiniMapWindow& minimap = hud.minimap();
    ASSERT_TRUE(minimap.opened());
    ASSERT_TRUE(minimap.renderer().is_open());
    ASSERT_TRUE(hud.total_info().opened());
    ASSERT_NE(nullptr, hud.local_command_window());
    struct Placed {
      const char* name;
      const CView* window;
      int kind;
    };
    const int local = hud.local_command_window()->side();
    const Placed windows[] = {
        {"player's command window", &hud.command_window(local), kAnchorLowerCommand},
        {"other command window", &hud.command_window(local ^ 1), kAnchorUpperCommand},
        {"delegation menu", &hud.delegation_menu(), kAnchorDelegation},
        {"totals", &hud.total_info(), kAnchorTotalInfo},
        {"mini-map", &minimap, kAnchorMiniMap},
    };
    for (const IntSize screen : {IntSize{1024, 768}, IntSize{1920, 1080}, IntSize{1280, 720}}) {
      SCOPED_TRACE(::testing::Message() << screen.w << "x" << screen.h);
      hud.LayoutHudWindows(screen);
      EXPECT_EQ(screen.w, hud.view().m_w);
      EXPECT_EQ(screen.h, hud.view().m_h);
      for (const Placed& p : windows) {
        const IntPoint at = GetHudAnchor(p.kind, screen);
        EXPECT_EQ(at.x, p.window->m_x) << p.name;
        EXPECT_EQ(at.y, p.window->m_y) << p.name;
      }
      // The picture's top-left corner is on the screen where the window
      // now stands; a point left of it clamps to the same map column.
      const IntPoint mini = GetHudAnchor(kAnchorMiniMap, screen);
      const IntPoint corner{mini.x + kMiniMapPictureAt.x, mini.y + kMiniMapPictureAt.y};
      EXPECT_TRUE(minimap.renderer().ContainsPoint(corner));
      EXPECT_FALSE(minimap.renderer().ContainsPoint({corner.x - 1, corner.y}));
      EXPECT_EQ(minimap.renderer().PointToMapImage(corner).x,
                minimap.renderer().PointToMapImage({corner.x - 40, corner.y}).x);
      EXPECT_EQ(corner.x, minimap.renderer().sprite().GetAbsoluteRect().x);
      EXPECT_EQ(corner.y, minimap.renderer().sprite().GetAbsoluteRect().y);
    }
  });
}

}  // namespace
}  // namespace battle::test
