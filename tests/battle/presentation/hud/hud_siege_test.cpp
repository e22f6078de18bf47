// The HUD over the sample siege on map 46 with every window open: on a
// changed screen each window stands at its anchor, the mini-map's picture
// with it, and the tutorial arrows' anchors too; the plan plate beside the
// plan button; the whole HUD's golden frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "battle/advice/tutorial_advice.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/units/unit_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "tests/battle/presentation/hud/siege_at_step.h"
#include "tests/support/ui/golden_frame.h"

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
      // The tutorial arrows' anchors stand where the windows now stand; the
      // other side's window has no rows.
      const IntPoint lower = GetHudAnchor(kAnchorLowerCommand, screen);
      const struct {
        int32_t id;
        IntPoint at;
      } anchors[] = {
          {kAdviceAnchorTotalInfo, GetHudAnchor(kAnchorTotalInfo, screen)},
          {kAdviceAnchorMiniMap, GetHudAnchor(kAnchorMiniMap, screen)},
          {CommandWindowAnchorId(local, kCommandAnchorPoint), {lower.x + 160, lower.y + 40}},
          {CommandWindowAnchorId(local, kCommandAnchorRow1), hud.command_window(local).GetAnchorRow1()},
          {CommandWindowAnchorId(local ^ 1, kCommandAnchorRow1), {-1, -1}},
          {CommandWindowAnchorId(1, kCommandAnchorPoint) + 1, {-1, -1}},
          {-1, {-1, -1}},
      };
      for (const auto& a : anchors) EXPECT_EQ(a.at, hud.AdviceAnchorPoint(a.id)) << "anchor " << a.id;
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

bool Visible(const COrvexSprite& s) { return (s.m_flags & kSpriteVisible) != 0; }

// A sum over the pixels of `r` (clipped to the surface).
uint64_t PixelSum(const COrvexSurface* s, IntRect r) {
  uint64_t n = 0;
  for (int32_t y = r.y; y < std::min(r.y + r.h, s->m_height); ++y)
    for (int32_t x = r.x; x < std::min(r.x + r.w, s->m_width); ++x)
      n = n * 31 + s->m_pixels[static_cast<size_t>(y) * s->m_pitch + x];
  return n;
}

ViewEvent PlanButtonEvent(int32_t type) {
  ViewEvent e;
  e.m_type = type;
  e.m_id = kPlanButtonId;
  return e;
}

TEST(BattlePresentationHudSiege, ThePlanPlateShowsWhileThePointerIsOverThePlanButton) {
  AtStep(10, [](BattleScene& scene, BattleWorld&, BattleFrames&) {
    BattleHud& hud = scene.hud();
    CBtlCommandWindow* local = hud.local_command_window();
    ASSERT_NE(nullptr, local);
    hud.SetOpeningHold(false);
    hud.UpdateCommandWindowVisibility(true);
    const CImageSprite& plate = local->plan_plate();
    // A plan without a record makes no plate.
    local->ShowSecretPlanPlate(25);
    EXPECT_EQ(nullptr, plate.m_p_own_surface);
    local->ShowSecretPlanPlate(12);
    ASSERT_NE(nullptr, plate.m_p_own_surface);
    EXPECT_EQ(kPlanPlateSize.w, plate.m_w);
    EXPECT_EQ(kPlanPlateSize.h, plate.m_h);
    EXPECT_EQ(kPlanPlateZ, plate.m_z);
    EXPECT_FALSE(Visible(plate)) << "hidden until the pointer is over the button";
    local->OnEvent(PlanButtonEvent(kViewEventMouseMove));
    EXPECT_TRUE(Visible(plate));
    const IntRect button = local->plan_button()->GetAbsoluteRect();
    EXPECT_EQ(button.x, plate.m_x);
    EXPECT_EQ(button.y - 80, plate.m_y);
    local->OnEvent(PlanButtonEvent(kViewEventMouseLeave));
    EXPECT_FALSE(Visible(plate));
    // The icon: plans 10..19 only.
    IntRect icon{};
    ASSERT_NE(nullptr, GetImagePart(kPlanPlateIconFirst + 12, &icon));
    const IntRect icon_at{kPlanPlateIconAt.x, kPlanPlateIconAt.y, icon.w, icon.h};
    const uint64_t with_icon = PixelSum(plate.m_p_own_surface, icon_at);
    local->ShowSecretPlanPlate(5);
    ASSERT_NE(nullptr, plate.m_p_own_surface);
    EXPECT_NE(with_icon, PixelSum(plate.m_p_own_surface, icon_at)) << "plan 5: a plate without icon";
    // Enter (the plan fired) and a hidden window hide it.
    local->OnEvent(PlanButtonEvent(kViewEventMouseMove));
    EXPECT_TRUE(Visible(plate));
    local->HandleEnterKey();
    EXPECT_FALSE(Visible(plate));
    local->ShowPlanPlate(true);
    EXPECT_TRUE(Visible(plate)) << "the local plate shows over an unclickable button too";
    hud.UpdateCommandWindowVisibility(false);
    EXPECT_FALSE(Visible(plate));
    local->ShowPlanPlate(true);
    EXPECT_FALSE(Visible(plate)) << "not while the window is hidden";
  });
}

constexpr const char* kWholeHudGolden = "c61caf547872507e6b83fb74045ea5322de1981304a7dbf5ae81cbedf34025f3";

// The whole HUD over the siege at step 400: both command windows, the
// delegation menu, the totals, the mini-map, the unit
// focus window beside a unit and the plan plate.
TEST(BattlePresentationGoldens, WholeHud) {
  ScopedSse2Flag portable(0);
  AtStep(400, [](BattleScene& scene, BattleWorld& world, BattleFrames& bed) {
    const orvex::test::OwnDraws fog = SceneFog(scene);
    BattleHud& hud = scene.hud();
    hud.SetOpeningHold(false);
    hud.UpdateCommandWindowVisibility(true);
    hud.ShowMiniMap();
    CBtlCommandWindow* local = hud.local_command_window();
    ASSERT_NE(nullptr, local);
    if (CBtlButton* toggle = local->delegate_toggle(); toggle != nullptr) {
      toggle->m_flags |= kViewCheckedOrCatchAll;
      hud.UpdateDelegationMenu();
    }
    local->ShowSecretPlanPlate(12);
    local->ShowPlanPlate(true);
    CUnitFormation* u = world.units().GetUnit(2);
    ASSERT_NE(nullptr, u);
    UnitFocusInputs in;
    in.unit = u;
    in.cursor = {300, 200};
    hud.UpdateUnitFocusWindow(in);
    orvex::test::CheckGoldenFrame("hud_whole", bed.harness.display(), BattleFrames::kW, BattleFrames::kH,
                                  kWholeHudGolden, fog);
  });
}

}  // namespace
}  // namespace battle::test
