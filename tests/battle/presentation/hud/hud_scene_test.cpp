// The HUD in a shown practice battle on sample map 46: the scene's window
// parents the HUD windows on the display while the battle is open, presses
// over a window's card reach the card and presses beside the windows reach
// the battle map, the strength bars follow the battle, and
// everything goes with the scene.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "battle/field/field_objects.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/presentation/map_view/battle_map_view.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/run.h"
#include "battle/units/orders.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "graphics/display/display_manager.h"
#include "tests/battle/presentation/support/hand_made_effects.h"
#include "tests/battle/presentation/support/shown_battle.h"
#include "ui/sprites/battle_view.h"
#include "ui/sprites/effect_anime.h"
#include "ui/widgets/balloon.h"

namespace battle::test {
namespace {

class BattlePresentationHudScene : public ShownBattleTest {
 protected:
  BattleWorld* Open(BattleScene* scene) { return ShownBattleTest::Open(scene, &owned_, &clock_); }
  static RoutedInput At(IntPoint p) {
    RoutedInput in;
    in.m_x = p.x;
    in.m_y = p.y;
    return in;
  }

  ScopedAppActive active_;
  OwnedWorld owned_;
  headless::StepClock clock_;
};

bool InSubtreeOf(const CView* v, const CView* root) {
  for (; v != nullptr; v = v->m_p_parent)
    if (v == root) return true;
  return false;
}

TEST_F(BattlePresentationHudScene, TheScenesWindowParentsTheHudWhileTheBattleIsOpen) {
  COrvexDisplayManager& display = *g_p_display_manager;
  display.m_screen_w = 1280;
  display.m_screen_h = 720;
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = Open(&scene);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  BattleHud& hud = scene.hud();
  CWindow& view = hud.view();
  EXPECT_TRUE(view.IsOpen());
  EXPECT_EQ(&view, display.m_p_active_window) << "the battle's window takes the input";
  EXPECT_NE(nullptr, dynamic_cast<BattleSceneWindow*>(&view)) << "its slots are the battle input's";

  // Both command windows and the delegation menu stand in the HUD's stack
  // under the view, hidden until a direction shows them.
  CBtlCommandWindow* local = hud.local_command_window();
  ASSERT_NE(nullptr, local);
  EXPECT_EQ(&view, local->m_p_parent);
  EXPECT_EQ(&view, hud.command_window(1).m_p_parent);
  EXPECT_EQ(&view, hud.delegation_menu().m_p_parent);
  EXPECT_EQ(0, local->side());
  EXPECT_EQ(0u, local->m_flags & kViewVisible);
  EXPECT_EQ(0u, hud.delegation_menu().m_flags & kViewVisible);

  // Shown: a press on a card's portrait finds the card, a press on the
  // field beside the windows finds the scene's window.
  hud.ShowHud(true);
  EXPECT_NE(0u, local->m_flags & kViewVisible);
  EXPECT_NE(0u, hud.command_window(1).m_flags & kViewVisible);
  const CView* portrait = local->card(local->current_page(), 0).portrait_button();
  ASSERT_NE(nullptr, portrait);
  const IntPoint at = portrait->GetAbsolutePos();
  const CView* on_card = display.FindInputTarget(At({at.x + portrait->m_w / 2, at.y + portrait->m_h / 2}), true);
  EXPECT_TRUE(InSubtreeOf(on_card, local)) << "a card press stays in the command window";
  EXPECT_EQ(&view, display.FindInputTarget(At({640, 300}), true)) << "a field press reaches the battle";

  // The directions' HUD calls reach the windows: hidden, then the command
  // windows alone shown again.
  hud.ShowHud(false);
  EXPECT_EQ(0u, local->m_flags & kViewVisible);
  hud.ShowCommandWindows(true);
  EXPECT_NE(0u, local->m_flags & kViewVisible);

  ReleaseSprite(*world);
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(nullptr, display.m_p_active_window);
  EXPECT_EQ(nullptr, hud.local_command_window());
  EXPECT_EQ(nullptr, hud.stack().window(0));
}

// After the council the player's window shows the plan the player's side
// carries; a plan without an icon leaves the button blank and unclickable.
TEST_F(BattlePresentationHudScene, PreparedWindowsShowThePlayersPlan) {
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = Open(&scene);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  world->state().m_plans[0].m_plan = 13;
  world->state().m_plans[1].m_plan = 11;
  scene.PrepareCommandWindows();
  CBtlCommandWindow& local = scene.hud().command_window(0);
  EXPECT_EQ(2195 + 4 * 3, local.plan_icon_base()) << "the player's plan";
  EXPECT_NE(0u, local.plan_button()->m_flags & kButtonClickable);
  world->state().m_plans[0].m_plan = 4;
  scene.PrepareCommandWindows();
  EXPECT_EQ(-1, local.plan_icon_base());
  EXPECT_EQ(0u, local.plan_button()->m_flags & kButtonClickable);
  ReleaseSprite(*world);
}

// Whoever starts the battle (the program, the battle tool, a test), the
// panels' digits come from the open scene: the gauge panel of each command
// window is made with its number and level image, and the scene's place as
// the widgets' battle view ends with it.
TEST_F(BattlePresentationHudScene, TheGaugePanelsAreMadeWithoutTheProgramsProvider) {
  ASSERT_EQ(nullptr, BattleViewAllocator()) << "nothing installed the scene";
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = Open(&scene);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  EXPECT_EQ(world->allocator(), BattleViewAllocator());
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    BtlGaugePanel& panel = scene.hud().command_window(side).gauge_panel();
    ASSERT_EQ(1, panel.number().m_created);
    EXPECT_NE(nullptr, panel.level_image().m_p_own_surface);
  }
  scene.PrepareCommandWindows();
  scene.hud().ShowHud(true);
  BtlGaugePanel& local = scene.hud().command_window(0).gauge_panel();
  EXPECT_TRUE(local.shown());
  EXPECT_NE(
      0u, (local.number().m_p_digit_sprites[0].m_flags | local.number().m_p_digit_sprites[1].m_flags) & kSpriteVisible)
      << "the gauge's number shows";
  EXPECT_THAT(TakeLog(), ::testing::Not(::testing::Contains(::testing::HasSubstr("numeral fonts"))));
  ReleaseSprite(*world);
  EXPECT_EQ(nullptr, BattleViewAllocator()) << "the provider found at open comes back";
}

// The HUD lays itself out on a changed screen (the display settings), and
// the input's hold, enable and card look-ups reach the right windows.
TEST_F(BattlePresentationHudScene, LayoutVisibilityAndCardsFollowTheBattle) {
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = Open(&scene);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  BattleHud& hud = scene.hud();
  CBtlCommandWindow& local = hud.command_window(0);
  CBtlCommandWindow& other = hud.command_window(1);
  CBtlIninMenu& menu = hud.delegation_menu();
  for (const IntSize screen : {IntSize{1024, 768}, IntSize{1920, 1080}, IntSize{1280, 720}}) {
    SCOPED_TRACE(::testing::Message() << screen.w << "x" << screen.h);
    hud.LayoutHudWindows(screen);
    EXPECT_EQ(screen.w, hud.view().m_w);
    EXPECT_EQ(screen.h, hud.view().m_h);
    const IntPoint lower = GetHudAnchor(kAnchorLowerCommand, screen);
    const IntPoint upper = GetHudAnchor(kAnchorUpperCommand, screen);
    const IntPoint delegation = GetHudAnchor(kAnchorDelegation, screen);
    EXPECT_EQ(lower.x, local.m_x);
    EXPECT_EQ(lower.y, local.m_y);
    EXPECT_EQ(upper.x, other.m_x);
    EXPECT_EQ(upper.y, other.m_y);
    EXPECT_EQ(delegation.x, menu.m_x);
    EXPECT_EQ(delegation.y, menu.m_y);
    const IntPoint totals = GetHudAnchor(kAnchorTotalInfo, screen);
    EXPECT_EQ(totals.x, hud.total_info().m_x);
    EXPECT_EQ(totals.y, hud.total_info().m_y);
  }

  // The opening holds the command windows back; released, they show, and
  // the menu stays hidden while the toggle is off.
  ASSERT_TRUE(hud.opening_hold());
  hud.UpdateCommandWindowVisibility(true);
  EXPECT_EQ(0u, local.m_flags & kViewVisible);
  EXPECT_EQ(0u, hud.total_info().m_flags & kViewVisible);
  hud.SetOpeningHold(false);
  hud.UpdateCommandWindowVisibility(true);
  EXPECT_NE(0u, local.m_flags & kViewVisible);
  EXPECT_NE(0u, other.m_flags & kViewVisible);
  EXPECT_EQ(0u, menu.m_flags & kViewVisible);
  EXPECT_NE(0u, hud.total_info().m_flags & kViewVisible);
  hud.UpdateCommandWindowVisibility(false);
  EXPECT_EQ(0u, local.m_flags & kViewVisible);
  EXPECT_EQ(0u, other.m_flags & kViewVisible);
  EXPECT_NE(0u, hud.total_info().m_flags & kViewVisible) << "the totals stay once the opening is over";

  // Disabled and enabled again: the windows forget the card under the
  // pointer.
  hud.UpdateCommandWindowVisibility(true);
  hud.EnableHudButtons(false);
  EXPECT_EQ(0u, local.m_flags & kViewEnabled);
  EXPECT_EQ(0u, other.m_flags & kViewEnabled);
  const CUnitFormation* unit = local.card(local.current_page(), 0).unit();
  ASSERT_NE(nullptr, unit);
  world->units().card_hovered = const_cast<CUnitFormation*>(unit);
  hud.EnableHudButtons(true);
  EXPECT_NE(0u, local.m_flags & kViewEnabled);
  EXPECT_EQ(nullptr, world->units().card_hovered);

  // A unit's card picture from its side's window; none for a missing unit.
  EXPECT_EQ(&local.card(local.current_page(), 0).portrait(), hud.GetUnitCard(unit->m_slot));
  const CUnitFormation* enemy = other.card(other.current_page(), 0).unit();
  ASSERT_NE(nullptr, enemy);
  EXPECT_EQ(&other.card(other.current_page(), 0).portrait(), hud.GetUnitCard(enemy->m_slot));
  EXPECT_EQ(nullptr, hud.GetUnitCard(-1));
  EXPECT_EQ(nullptr, hud.GetUnitCard(31)) << "no unit in that slot";
  const int32_t slot = unit->m_slot;
  ReleaseSprite(*world);
  EXPECT_EQ(nullptr, hud.GetUnitCard(slot)) << "the windows are gone";
}

// The strength bars stand over both headquarters and every gate of the
// walled castle, follow the view, keep their values inside their maxima,
// drop a broken gate's bar and make room when a unit entering its camp
// raises the headquarters' strength above the bar's maximum.
TEST_F(BattlePresentationHudScene, StrengthBarsStandOverTheHeadquartersAndGates) {
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = Open(&scene);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  BattleHud& hud = scene.hud();
  HudStrengthBars& bars = hud.strength_bars();
  ASSERT_TRUE(bars.opened());
  BattleState& s = world->state();
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(s.m_hq_strength[side], bars.headquarters_maximum(side)) << "side " << side;
    EXPECT_EQ(0u, bars.headquarters(side).m_flags & kViewVisible) << "hidden until placed";
  }
  std::vector<int> gates;
  for (int k = 0; k < kGateSlots; ++k) {
    const CBtlObjDoor* g = world->objects().gates[k];
    if (g == nullptr) {
      EXPECT_EQ(nullptr, bars.gate(k));
      continue;
    }
    gates.push_back(k);
    ASSERT_NE(nullptr, bars.gate(k));
    EXPECT_EQ(g->m_isMainGate != 0 ? 1200 : 800, bars.gate(k)->m_params.m_maximum) << "gate " << k;
  }
  ASSERT_GE(gates.size(), 2u) << "the walled castle has gates";

  // Shown: each bar at its object's screen point, moved; a scrolled view
  // moves them.
  const auto expect_placed = [&](const char* what) {
    SCOPED_TRACE(what);
    for (int side = 0; side < 2; ++side) {
      const MeshPoint p = FieldToScreen(world->map(), scene.map_view(), GetHeadQuarters(side)->m_centerPos);
      EXPECT_EQ(p.x - 60, bars.headquarters(side).m_x);
      EXPECT_EQ(p.y - 146, bars.headquarters(side).m_y);
    }
    for (int k : gates) {
      const MeshPoint p = FieldToScreen(world->map(), scene.map_view(), world->objects().gates[k]->m_centerPos);
      EXPECT_EQ(p.x - 60, bars.gate(k)->m_x);
      EXPECT_EQ(p.y - 90, bars.gate(k)->m_y);
    }
  };
  hud.ShowHud(true);
  EXPECT_EQ(0u, bars.headquarters(0).m_flags & kViewVisible) << "not before its first place";
  hud.UpdateHudAfterStep(16);
  expect_placed("at the start");
  for (int side = 0; side < 2; ++side) {
    EXPECT_NE(0u, bars.headquarters(side).m_flags & kViewVisible);
    EXPECT_EQ(s.m_hq_strength[side], bars.headquarters(side).m_value);
  }
  scene.map_view().ScrollTo({scene.map_view().scroll().x + 40, scene.map_view().scroll().y + 24});
  hud.UpdateHudAfterStep(16);
  expect_placed("scrolled");

  // A gate falling to 0 loses its bar; the others stay; shown again, the
  // broken gate's bar stays hidden.
  CBtlObjDoor* broken = world->objects().gates[gates[0]];
  CBtlObjDoor* standing = world->objects().gates[gates[1]];
  broken->m_durability = 0;
  standing->m_durability = 5000;
  hud.UpdateHudAfterStep(16);
  EXPECT_EQ(0u, bars.gate(gates[0])->m_flags & kViewVisible);
  EXPECT_NE(0u, bars.gate(gates[1])->m_flags & kViewVisible);
  EXPECT_EQ(bars.gate(gates[1])->m_params.m_maximum, bars.gate(gates[1])->m_value) << "kept inside its maximum";
  hud.ShowHud(false);
  hud.UpdateHudAfterStep(16);
  EXPECT_EQ(0u, bars.gate(gates[1])->m_flags & kViewVisible);
  EXPECT_EQ(0u, bars.headquarters(1).m_flags & kViewVisible) << "hidden with the HUD";
  hud.ShowHud(true);
  EXPECT_EQ(0u, bars.gate(gates[0])->m_flags & kViewVisible);
  EXPECT_NE(0u, bars.gate(gates[1])->m_flags & kViewVisible);

  // Strength gained elsewhere shows no more than the bar's maximum; a unit
  // entering its camp with more makes room for it; a lower strength never
  // lowers the maximum.
  const int32_t first = bars.headquarters_maximum(0);
  s.m_hq_strength[0] = first + 500;
  hud.UpdateHudAfterStep(16);
  EXPECT_EQ(first, bars.headquarters_maximum(0));
  EXPECT_EQ(first, bars.headquarters(0).m_value);
  // A unit of the battle walking back into its camp brings 400 troops past
  // the maximum: the bar makes room for them.
  CUnitFormation* returning = nullptr;
  for (int slot = 0; slot < 32 && returning == nullptr; ++slot)
    if (CUnitFormation* u = world->units().GetUnit(slot); u != nullptr && u->GetSide() == 0 && u->m_commander % 2 == 0)
      returning = u;
  ASSERT_NE(nullptr, returning);
  const CBtlObjHeadQuarters* camp = GetHeadQuarters(0);
  returning->PlaceAt(camp->m_centerPos, camp->m_deployFacing[0]);
  returning->m_target = nullptr;
  returning->m_troops = 400;
  returning->m_return_point = {camp->m_centerPos.x + 2048, camp->m_centerPos.y};
  ASSERT_NE(0, camp->ContainsPosition(returning->m_return_point));
  returning->m_flags |= kUnitReturning;
  returning->m_orders.Clear();
  returning->m_orders.Run(returning);
  ASSERT_EQ(kOrderInCamp, returning->TopOrder());
  ASSERT_EQ(first + 900, s.m_hq_strength[0]) << "the troops joined the headquarters";
  EXPECT_EQ(s.m_hq_strength[0], bars.headquarters_maximum(0)) << "raised at the camp entry";
  hud.UpdateHudAfterStep(16);
  EXPECT_EQ(s.m_hq_strength[0], bars.headquarters(0).m_value);
  const int32_t raised = bars.headquarters_maximum(0);
  s.m_hq_strength[0] = 10;
  hud.UpdateHudAfterStep(16);
  EXPECT_EQ(raised, bars.headquarters_maximum(0));
  EXPECT_EQ(10, bars.headquarters(0).m_value);

  // Closed, the HUD leaves nothing in the second arena it drew on.
  EXPECT_EQ(0, hud.Close());
  EXPECT_FALSE(bars.opened());
  EXPECT_EQ(0, hud.Close()) << "closed once";
  ReleaseSprite(*world);
}

// The HUD opens in the battle's order: the command windows, the totals and
// the mini-map stacked as they opened and the delegation menu brought over
// them all (it covers the right end of the player's window); the unit
// focus window stands above every HUD window, the menu's buttons included.
// The tooltip balloon, the card drag sprite and the tactic banners open
// with the HUD and go with it.
TEST_F(BattlePresentationHudScene, TheMenuStandsOverTheWindowsAndUnderTheFocusWindow) {
  ASSERT_EQ(nullptr, GetBalloonInfo());
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = Open(&scene);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  BattleHud& hud = scene.hud();
  CBtlIninMenu& menu = hud.delegation_menu();
  CBtlCommandWindow& local = hud.command_window(0);
  // (This fixture's archives hold no overview picture: no mini-map, and its
  // place in the stack stays free.)
  ASSERT_FALSE(hud.minimap().opened());
  const std::pair<const CView*, uint32_t> stacked[] = {
      {&local, 1280}, {&hud.command_window(1), 1536}, {&hud.total_info(), 1792}, {&menu, 2304}};
  for (const auto& [window, z] : stacked) EXPECT_EQ(z, window->m_z);
  const uint32_t focus = hud.unit_focus().m_z;
  EXPECT_EQ(kFocusWindowZ, focus);
  for (int row = 0; row < kDelegationRows; ++row)
    for (int mode = 0; mode < kDelegationModes; ++mode) {
      const CBtlStrButton& b = menu.mode_button(row, mode);
      EXPECT_EQ(2306u, b.m_z);
      ASSERT_NE(nullptr, b.m_p_sprite);
      EXPECT_LT(b.m_p_sprite->m_z, focus) << "row " << row << " mode " << mode;
    }
  EXPECT_LT(menu.close_button().m_z, focus);
  // The card drag sprite: a blank picture of the portrait's size, hidden,
  // above every window.
  const CImageSprite& drag = hud.drag_sprite();
  ASSERT_NE(nullptr, drag.m_p_own_surface);
  EXPECT_EQ(kDragSpriteSize.w, drag.m_w);
  EXPECT_EQ(kDragSpriteSize.h, drag.m_h);
  EXPECT_EQ(kDragSpriteZ, drag.m_z);
  EXPECT_GT(drag.m_z, focus);
  EXPECT_EQ(0u, drag.m_flags & kSpriteVisible);

  EXPECT_NE(nullptr, GetBalloonInfo());
  EXPECT_TRUE(scene.tactic_banners().is_open());
  ReleaseSprite(*world);
  EXPECT_EQ(nullptr, GetBalloonInfo());
  EXPECT_FALSE(scene.tactic_banners().is_open());
  EXPECT_EQ(nullptr, drag.m_p_own_surface);
}

// The secret-plan glow: effect kind 0 repeating at each command window's
// effect point while its side's plan runs, 64 over the player's window and
// 32 over the enemy's at the start, 16 at 80% and faster after; held while a
// direction plays; let go to play out when the plan ends; dropped with a
// window hidden. Hiding the command windows or the whole HUD stops every
// effect; the opening's hold drops only the glows.
TEST_F(BattlePresentationHudScene, PlanGlowFollowsThePlanAndGoesWithTheWindows) {
  HandMadeEffects effects;
  BattleScene scene(&second_, &third_, 1280, 720);
  BattleWorld* world = Open(&scene);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  BattleHud& hud = scene.hud();
  BattleState& s = world->state();
  hud.SetOpeningHold(false);
  hud.ShowCommandWindows(true);
  ASSERT_EQ(1, GetEnemySide(s));
  for (SecretPlanSlot& plan : s.m_plans) {
    plan.m_plan_active = 12;
    plan.m_plan_duration = 10000;
    plan.m_plan_left = 10000;
  }
  hud.UpdateHudAfterStep(16);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const CEffectAnime* glow = hud.plan_glow(side);
    ASSERT_NE(nullptr, glow);
    EXPECT_EQ(0, glow->m_kind);
    EXPECT_NE(0, glow->m_loop);
    const IntPoint at = hud.command_window(side).GetEffectPoint();
    EXPECT_EQ(at.x, glow->m_x);
    EXPECT_EQ(at.y, glow->m_y);
    EXPECT_EQ(PlanGlowTint(side == 0 ? 64 : 32), glow->m_sprite.m_blit.m_tint);
  }
  CEffectAnime* const player = hud.plan_glow(0);

  // At 80% the glow is at its dimmest; beyond, it brightens and runs half
  // a frame ahead at 90%.
  s.m_plans[0].m_plan_left = 2000;
  hud.UpdateHudAfterStep(16);
  EXPECT_EQ(PlanGlowTint(16), player->m_sprite.m_blit.m_tint);
  const int32_t before = player->m_elapsed_ms;
  s.m_plans[0].m_plan_left = 1000;
  hud.UpdateHudAfterStep(16);
  EXPECT_EQ(PlanGlowTint(PlanGlowLevel(29490, false)), player->m_sprite.m_blit.m_tint);
  EXPECT_EQ(before + 8, player->m_elapsed_ms) << "the last fifth runs faster";
  // While a direction plays the glow is left as it is.
  s.m_plans[0].m_plan_left = 9000;
  hud.UpdateHudAfterStep(16, true);
  EXPECT_EQ(PlanGlowTint(PlanGlowLevel(29490, false)), player->m_sprite.m_blit.m_tint);

  // The plan over: the glow repeats no more and plays out.
  s.m_plans[0].m_plan_active = -1;
  hud.UpdateHudAfterStep(16);
  EXPECT_EQ(player, hud.plan_glow(0));
  EXPECT_EQ(0, player->m_loop);

  // The opening's hold hides the windows: the glows go, other effects stay.
  const CEffectAnime* other = PlayEffectAnime(5, {300, 300}, 0, 1, 0);
  ASSERT_NE(nullptr, other);
  const CEffectAnime* enemy = hud.plan_glow(1);
  hud.SetOpeningHold(true);
  hud.UpdateCommandWindowVisibility(true);
  EXPECT_EQ(nullptr, hud.plan_glow(0));
  EXPECT_EQ(nullptr, hud.plan_glow(1));
  EXPECT_EQ(0, enemy->m_active);
  EXPECT_NE(0, other->m_active);
  // Shown again, the running plan's glow comes back; hidden for a
  // direction, every effect stops.
  hud.SetOpeningHold(false);
  hud.UpdateCommandWindowVisibility(true);
  hud.UpdateHudAfterStep(16);
  ASSERT_NE(nullptr, hud.plan_glow(1));
  hud.ShowCommandWindows(false);
  EXPECT_EQ(nullptr, hud.plan_glow(1));
  EXPECT_TRUE(effects.Active().empty());
  hud.UpdateHudAfterStep(16);
  EXPECT_EQ(nullptr, hud.plan_glow(1)) << "no glow over a hidden window";
  // The whole HUD hidden (for a duel's screen) stops them as well.
  hud.ShowHud(true);
  const CEffectAnime* again = PlayEffectAnime(5, {300, 300}, 0, 1, 0);
  ASSERT_NE(nullptr, again);
  hud.ShowHud(false);
  EXPECT_EQ(0, again->m_active);
  ReleaseSprite(*world);
}

}  // namespace
}  // namespace battle::test
