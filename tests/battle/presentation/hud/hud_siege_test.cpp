// The HUD over the sample siege on map 46 with every window open: on a
// changed screen each window stands at its anchor, the mini-map's picture
// with it, and the tutorial arrows' anchors too; the plan plate beside the
// plan button; the whole HUD's golden frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "battle/advice/tutorial_advice.h"
#include "battle/presentation/banners/senpou_banners.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/presentation/input/scene_input.h"
#include "battle/units/unit_manager.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "tests/battle/presentation/hud/siege_at_step.h"
#include "tests/support/text_recorder.h"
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

// The view a press at p goes to.
const CView* InputTargetAt(IntPoint p) {
  RoutedInput in;
  in.m_x = p.x;
  in.m_y = p.y;
  return g_p_display_manager->FindInputTarget(in, true);
}

// Whether `target` is `window` or lies inside it.
bool LandsIn(const CView* target, const CView* window) {
  for (const CView* v = target; v != nullptr; v = v->m_p_parent)
    if (v == window) return true;
  return false;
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

constexpr const char* kWholeHudGolden = "a30dd525f5b31106c476797c3e988d8bfce8a2584a7cd076f4de00c280f0cb67";

// The whole HUD over the siege at step 400: both command windows, the
// delegation menu, the totals, the mini-map, the unit
// focus window beside a unit and the plan plate.
// Where the delegation menu covers the right end of the player's command
// window, a press on a point the menu takes (its picture or a button)
// reaches the menu, never the window under it; while the menu is hidden,
// also once the HUD's buttons are enabled again after a direction, a press
// where it stands reaches the field.
TEST(BattlePresentationHudSiege, APressWhereTheMenuCoversThePlayersWindowReachesTheMenu) {
  AtStep(10, [](BattleScene& scene, BattleWorld&, BattleFrames&) {
    BattleHud& hud = scene.hud();
    CBtlCommandWindow* local = hud.local_command_window();
    ASSERT_NE(nullptr, local);
    ASSERT_NE(nullptr, local->delegate_toggle());
    hud.SetOpeningHold(false);
    hud.ShowHud(true);
    CBtlIninMenu& menu = hud.delegation_menu();
    const IntRect m = menu.GetAbsoluteRect(), w = local->GetAbsoluteRect();
    // Hidden, the menu takes no press, also after the HUD's buttons were
    // disabled and enabled again around a direction: the field under it
    // gets it.
    hud.EnableHudButtons(false);
    hud.EnableHudButtons(true);
    ASSERT_EQ(0u, menu.m_flags & kViewVisible);
    const IntPoint field{m.x + m.w - 10, m.y + 5};
    ASSERT_NE(nullptr, FindViewAtPoint(&menu, field));
    EXPECT_EQ(&hud.view(), InputTargetAt(field)) << "a press where the hidden menu stands";
    local->delegate_toggle()->m_flags |= kViewCheckedOrCatchAll;
    hud.UpdateDelegationMenu();
    ASSERT_NE(0u, menu.m_flags & kViewVisible);
    EXPECT_EQ(&menu, InputTargetAt(field));
    const int32_t left = std::max(m.x, w.x), right = std::min(m.x + m.w, w.x + w.w);
    const int32_t top = std::max(m.y, w.y), bottom = std::min(m.y + m.h, w.y + w.h);
    ASSERT_LT(left, right) << "the menu covers the window's right end";
    ASSERT_LT(top, bottom);
    int covered = 0, lost = 0;
    IntPoint first_lost{-1, -1};
    const CView* first_target = nullptr;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x) {
        if (FindViewAtPoint(&menu, {x, y}) == nullptr) continue;
        ++covered;
        const CView* target = InputTargetAt({x, y});
        if (!LandsIn(target, &menu) && lost++ == 0) {
          first_lost = {x, y};
          first_target = target;
        }
      }
    EXPECT_GT(covered, 0);
    EXPECT_EQ(0, lost) << "first at " << first_lost.x << "," << first_lost.y << " went to view id "
                       << (first_target != nullptr ? first_target->m_id : -1);
  });
}

// While a direction holds the HUD's buttons, a shown delegation menu takes no
// press, also when the direction shows the HUD or the command windows again
// (and with them the menu); once the buttons are on again, it takes them.
TEST(BattlePresentationHudSiege, TheDelegationMenuTakesNoPressWhileTheHudsButtonsAreOff) {
  AtStep(10, [](BattleScene& scene, BattleWorld&, BattleFrames&) {
    BattleHud& hud = scene.hud();
    CBtlCommandWindow* local = hud.local_command_window();
    ASSERT_NE(nullptr, local);
    ASSERT_NE(nullptr, local->delegate_toggle());
    CBtlIninMenu& menu = hud.delegation_menu();
    const auto in_menu_at = [&menu](IntPoint p) { return LandsIn(InputTargetAt(p), &menu); };
    const struct {
      const char* how;
      std::function<void()> show_again;
    } cases[] = {
        {"nothing shown again", [] {}},
        {"the whole HUD hidden and shown (a direction's end)", [&] { hud.ShowHud(false), hud.ShowHud(true); }},
        {"the command windows hidden and shown (the arrow step)",
         [&] { hud.ShowCommandWindows(false), hud.ShowCommandWindows(true); }},
        {"a touch scroll hides the command windows and shows them",
         [&] { hud.UpdateCommandWindowVisibility(false), hud.UpdateCommandWindowVisibility(true); }},
        {"the menu's state set again", [&] { hud.UpdateDelegationMenu(true); }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.how);
      hud.SetOpeningHold(false);
      hud.ShowHud(true);
      hud.EnableHudButtons(true);
      local->delegate_toggle()->m_flags |= kViewCheckedOrCatchAll;
      hud.UpdateDelegationMenu();
      ASSERT_NE(0u, menu.m_flags & kViewVisible);
      const IntRect m = menu.GetAbsoluteRect();
      const IntPoint press{m.x + m.w - 10, m.y + 5};
      ASSERT_NE(nullptr, FindViewAtPoint(&menu, press));
      ASSERT_TRUE(in_menu_at(press)) << "shown, with the HUD's buttons on";
      hud.EnableHudButtons(false);
      c.show_again();
      EXPECT_NE(0u, menu.m_flags & kViewVisible) << "the menu stays on the screen";
      EXPECT_FALSE(in_menu_at(press)) << "a press during the direction";
      hud.EnableHudButtons(true);
      EXPECT_TRUE(in_menu_at(press)) << "the direction over";
    }
  });
}

// Every way the HUD hides its windows (a direction's enabling of the HUD's
// buttons between, or not): a press where a hidden window stands never lands
// in it (its picture, a card, a button), and shown again, the window takes
// presses again.
TEST(BattlePresentationHudSiege, APressWhereAHiddenWindowStandsNeverLandsInIt) {
  AtStep(10, [](BattleScene& scene, BattleWorld&, BattleFrames&) {
    BattleHud& hud = scene.hud();
    ASSERT_NE(nullptr, hud.local_command_window());
    ASSERT_TRUE(hud.minimap().opened());
    ASSERT_TRUE(hud.total_info().opened());
    const int local = hud.local_command_window()->side();
    struct Window {
      const char* name;
      CView* view;
    };
    const Window windows[] = {
        {"player's command window", &hud.command_window(local)},
        {"other command window", &hud.command_window(local ^ 1)},
        {"totals", &hud.total_info()},
        {"mini-map", &hud.minimap()},
        {"unit focus", &hud.unit_focus()},
    };
    // The presses a window would take: a grid over its rectangle, where its
    // picture or one of its children is hit.
    const auto press_in = [&](CView* w) {
      const IntRect r = w->GetAbsoluteRect();
      std::vector<IntPoint> points;
      for (int32_t y = r.y + 1; y < r.y + r.h; y += 5)
        for (int32_t x = r.x + 1; x < r.x + r.w; x += 5)
          if (FindViewAtPoint(w, {x, y}) != nullptr) points.push_back({x, y});
      return points;
    };
    const auto direction = [&hud] {
      hud.EnableHudButtons(false);
      hud.EnableHudButtons(true);
    };
    const struct {
      const char* how;
      std::function<void()> hide;
    } cases[] = {
        {"the whole HUD hidden (a duel)", [&] { hud.ShowHud(false); }},
        {"the whole HUD hidden, then a direction", [&] { hud.ShowHud(false), direction(); }},
        {"the command windows hidden", [&] { hud.ShowCommandWindows(false); }},
        {"the command windows hidden, then a direction", [&] { hud.ShowCommandWindows(false), direction(); }},
        {"the opening holds the command windows",
         [&] { hud.SetOpeningHold(true), hud.UpdateCommandWindowVisibility(true); }},
        {"a touch scroll hides the command windows, then a direction",
         [&] { hud.UpdateCommandWindowVisibility(false), direction(); }},
        {"the mini-map hidden after the council, then a direction", [&] { hud.HideMiniMap(), direction(); }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.how);
      hud.SetOpeningHold(false);
      hud.ShowHud(true);
      hud.EnableHudButtons(true);
      std::vector<std::vector<IntPoint>> shown_presses;
      for (const Window& w : windows) shown_presses.push_back(press_in(w.view));
      c.hide();
      int hidden = 0;
      for (size_t k = 0; k < std::size(windows); ++k) {
        const Window& w = windows[k];
        if ((w.view->m_flags & kViewVisible) != 0) continue;
        ++hidden;
        int lost = 0;
        IntPoint first{-1, -1};
        for (const IntPoint p : shown_presses[k])
          if (LandsIn(InputTargetAt(p), w.view) && lost++ == 0) first = p;
        EXPECT_EQ(0, lost) << w.name << " hidden took " << lost << " of " << shown_presses[k].size()
                           << " presses, first at " << first.x << "," << first.y;
      }
      EXPECT_GE(hidden, 1);
      // Shown again, each window with a press of its own takes it.
      hud.SetOpeningHold(false);
      hud.ShowHud(true);
      direction();
      for (size_t k = 0; k < std::size(windows); ++k) {
        const Window& w = windows[k];
        if ((w.view->m_flags & kViewVisible) == 0 || shown_presses[k].empty()) continue;
        int taken = 0;
        for (const IntPoint p : shown_presses[k]) taken += LandsIn(InputTargetAt(p), w.view) ? 1 : 0;
        EXPECT_GT(taken, 0) << w.name << " shown again";
      }
    }
  });
}

bool Enabled(const CView& v) { return (v.m_flags & kViewEnabled) != 0; }
bool Shown(const CView& v) { return (v.m_flags & kViewVisible) != 0; }

// The command windows shown and hidden together: enabled with them, the
// totals and the front tactic banner (with the unit's card) following; either way the mini-map
// window stays on the screen, not in its council state, and the field's
// selection frame goes.
TEST(BattlePresentationHudSiege, ShowingTheCommandWindowsKeepsTheMiniMapAndDropsTheSelectionFrame) {
  AtStep(10, [](BattleScene& scene, BattleWorld& world, BattleFrames&) {
    BattleHud& hud = scene.hud();
    ASSERT_TRUE(hud.minimap().opened());
    ASSERT_TRUE(scene.tactic_banners().is_open());
    hud.SetOpeningHold(false);
    const int local = hud.local_command_window()->side();
    scene.tactic_banners().PushTactic(local, world.units().GetUnit(0) != nullptr ? 0 : 8);
    ASSERT_EQ(1, scene.tactic_banners().count(local));
    const CBtlSimpleSenpouDirection& banner = *scene.tactic_banners().at(local, 0);
    // A rectangle selection under way: its four lines on the screen.
    const auto show_selection_frame = [&scene] {
      for (int i = 0; i < 4; ++i) const_cast<COrvexSprite&>(scene.input().frame_line(i)).SetVisible(true);
    };
    for (const bool show : {false, true, false}) {
      SCOPED_TRACE(show ? "shown" : "hidden");
      hud.ShowHud(!show);
      show_selection_frame();
      hud.ShowCommandWindows(show);
      for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(show, Shown(hud.command_window(side))) << "side " << side;
        EXPECT_EQ(show, Enabled(hud.command_window(side))) << "side " << side;
      }
      EXPECT_EQ(show, Shown(hud.total_info()));
      EXPECT_EQ(show, banner.visible());
      EXPECT_EQ(show, Visible(banner.card_sprite())) << "the unit's card on the banner";
      EXPECT_TRUE(Shown(hud.minimap()));
      EXPECT_FALSE(hud.IsMiniMapShown()) << "not the council's shown state";
      for (int i = 0; i < 4; ++i) EXPECT_FALSE(Visible(scene.input().frame_line(i))) << "line " << i;
    }
  });
}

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
    const orvex::test::TextRecorder texts;
    local->ShowSecretPlanPlate(12);
    local->ShowPlanPlate(true);
    // The second card dropped on the first card's right half: one key
    // group of two under one frame.
    const int32_t page = local->current_page();
    int32_t by_column[kCardSlots] = {-1, -1, -1, -1, -1, -1};
    for (int32_t slot = 0; slot < kCardSlots; ++slot)
      if (const int32_t c = local->place(page, slot).column; c >= 0) by_column[c] = slot;
    ASSERT_GE(by_column[1], 0);
    const CView* first = local->card(page, by_column[0]).portrait_button();
    const IntPoint at = first->GetAbsolutePos();
    local->DropUnitCard(by_column[1], local->card(page, by_column[1]).portrait_button(), at.x + first->m_w / 2 + 10,
                        at.y + first->m_h / 2);
    const int32_t key = local->place(page, by_column[0]).key;
    ASSERT_EQ(key, local->place(page, by_column[1]).key);
    ASSERT_NE(nullptr, local->key_frame(key));
    EXPECT_EQ(KeyFrameWidth(2), local->key_frame(key)->m_w);
    CUnitFormation* u = world.units().GetUnit(2);
    ASSERT_NE(nullptr, u);
    UnitFocusInputs in;
    in.unit = u;
    in.cursor = {300, 200};
    hud.UpdateUnitFocusWindow(in);
    const orvex::test::GoldenFrame g = orvex::test::CheckGoldenFrame(
        "hud_whole", bed.harness.display(), BattleFrames::kW, BattleFrames::kH, kWholeHudGolden, fog);
    // The plan plate names plan 12 as its record gives the name.
    ASSERT_NE(GetHisaku(12), nullptr);
    const std::string plan = gamedata::ReadText<gamedata::hisaku::Name>(GetHisaku(12)->record());
    const orvex::test::DrawnText* t = texts.Find(plan);
    ASSERT_NE(t, nullptr) << plan;
    EXPECT_GE(orvex::test::TextPixelsShown(g, bed.harness.display(), *t), 20) << plan;
  });
}

}  // namespace
}  // namespace battle::test
