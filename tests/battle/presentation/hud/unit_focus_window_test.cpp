// The unit focus window over the sample siege on map 46 (the sample tree's
// parts and fonts): the values, icons, tactic, skills and target of a unit,
// the two frames' layouts, what is redrawn when, and when the HUD shows it
// beside the pointer; its golden frames, full and compact.
#include <gtest/gtest.h>

#include <functional>

#include "battle/field/obj_manager.h"
#include "battle/presentation/figures/action_icon.h"
#include "battle/headless/runner.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/state.h"
#include "battle/units/tactic_fields.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "graphics/surface/sse2.h"
#include "graphics/images/image_atlas.h"
#include "tests/battle/presentation/hud/siege_at_step.h"
#include "tests/support/ui/golden_frame.h"
#include "tests/support/ui_harness.h"
#include "tools/battle_headless/install_session.h"

namespace battle::test {
namespace {

int32_t LitPixels(const COrvexSurface* s) {
  if (s == nullptr || s->m_pixels == nullptr) return -1;
  int32_t n = 0;
  for (int32_t y = 0; y < s->m_height; ++y)
    for (int32_t x = 0; x < s->m_width; ++x) n += s->m_pixels[static_cast<size_t>(y) * s->m_pitch + x] != 0 ? 1 : 0;
  return n;
}

bool Shown(const COrvexSprite& s) { return (s.m_flags & kSpriteVisible) != 0; }

// The sprite shows `part` (its sheet and rectangle).
bool ShowsPart(const COrvexSprite& s, int32_t part) {
  IntRect r{};
  const COrvexSurface* sheet = GetImagePart(part, &r);
  return sheet != nullptr && s.m_blit.m_p_source == sheet && s.m_blit.m_src_x == r.x && s.m_blit.m_src_y == r.y;
}

// A tactic of the sample whose cost field reads `cost`; -1 when none.
int32_t TacticOfCost(int32_t cost) {
  for (int32_t id = 0; id <= kFocusTacticLast; ++id)
    if (const CTactics* t = GetTactics(id); t != nullptr && (TacticCost(t) & 0x1FF) == cost) return id;
  return -1;
}

TEST(BattlePresentationHudFocus, ShowsTheUnitItsValuesTargetAndSkills) {
  AtStep(10, [](BattleScene& scene, BattleWorld& world, BattleFrames&) {
    CBtlUnitFocusWindow& w = scene.hud().unit_focus();
    ASSERT_TRUE(w.opened());
    CUnitFormation* u = world.units().GetUnit(0);
    CUnitFormation* v = world.units().GetUnit(1);
    ASSERT_NE(nullptr, u);
    ASSERT_NE(nullptr, v);
    ASSERT_NE(nullptr, u->m_officer);
    // The unit's officer entry is the test's own from here on.
    const BtlSetupOfficer* const setup_officer = u->m_officer;
    BtlSetupOfficer officer = *setup_officer;
    u->m_officer = &officer;

    // Values: at most 999; the attack's tint follows it against its base
    // even while the ranged value shows.
    u->m_attack = 1500;
    u->m_base_attack = 100;
    u->m_defence = 50;
    u->m_base_defence = 80;
    u->m_ranged_attack = 321;
    u->m_flags |= kUnitRangedMode;
    const int32_t cost40 = TacticOfCost(40);
    ASSERT_GE(cost40, 0) << "the sample has a tactic of cost 40";
    officer.m_tactic_id = cost40;
    w.ShowForUnit(u, {300, 200}, true);
    EXPECT_NE(0u, w.m_flags & kViewVisible);
    EXPECT_EQ(321, w.shown_value(3));
    EXPECT_EQ(kFocusTintUp, w.shown_tint(3));
    EXPECT_EQ(50, w.shown_value(4));
    EXPECT_EQ(kFocusTintDown, w.shown_tint(4));
    EXPECT_EQ(4, w.shown_value(6)) << "cost 40 shows 4";
    EXPECT_TRUE(w.cost_shown());
    u->m_flags &= ~kUnitRangedMode;
    w.ShowForUnit(u, {300, 200}, true);
    EXPECT_EQ(999, w.shown_value(3));

    // The compact frame: skills at y 87 and 105, the target at 124, no
    // picture; the full one: 123, 141, 160 and the 168 x 32 picture.
    int32_t fw = 0, fh = 0;
    ASSERT_EQ(1, w.GetSpriteSize(&fw, &fh));
    EXPECT_EQ(kFocusCompactSize.w, fw);
    EXPECT_EQ(kFocusCompactSize.h, fh);
    EXPECT_EQ(300, w.m_x);
    EXPECT_EQ(200, w.m_y);
    EXPECT_EQ(87, w.panel(2).m_y);
    EXPECT_EQ(105, w.panel(7).m_y);
    EXPECT_EQ(124, w.target_sprite().m_y);
    EXPECT_EQ(0, w.panel(1).m_w);
    EXPECT_EQ(0, w.panel(1).m_h);
    w.ShowForUnit(u, {310, 210}, false);
    ASSERT_EQ(1, w.GetSpriteSize(&fw, &fh));
    EXPECT_EQ(kFocusFullSize.h, fh);
    EXPECT_EQ(123, w.panel(2).m_y);
    EXPECT_EQ(141, w.panel(7).m_y);
    EXPECT_EQ(160, w.target_sprite().m_y);
    EXPECT_EQ(168, w.panel(1).m_w);
    EXPECT_EQ(32, w.panel(1).m_h);
    EXPECT_TRUE(ShowsPart(w.panel(0), kFocusTacticNameFirst + cost40));
    EXPECT_TRUE(ShowsPart(w.panel(1), kFocusTacticPictureFirst + cost40));

    // The same unit again draws no name; another unit does.
    const int32_t draws = w.name_draws();
    w.ShowForUnit(u, {310, 210}, false);
    EXPECT_EQ(draws, w.name_draws());
    w.ShowForUnit(v, {310, 210}, false);
    EXPECT_EQ(draws + 1, w.name_draws());

    // Icons: the action icon at 166, then kinds 0 (concealed), 2 (confused)
    // and 4 (helped) at 144, 122, 100; harmed is not shown while confused.
    u->m_flags |= kUnitConcealed | kUnitConfused | kUnitHelpfulEffect | kUnitHarmfulEffect;
    u->m_link_mask = 0;
    w.ShowForUnit(u, {310, 210}, false);
    const BattleState& s = world.state();
    const bool action = UnitActionIconPart(ActionViewOf(s, *u, IsSideViewed(s, u->GetSide()))) >= 0;
    const int32_t parts[3] = {2073, 2084, 2083};
    const int first = action ? 1 : 0;
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(166 - 22 * k, w.icon(k).m_x);
      const bool active = k < first + 3;
      EXPECT_EQ(active, w.icon_active(k));
      EXPECT_EQ(active, Shown(w.icon(k)));
      if (k >= first && active) {
        EXPECT_TRUE(ShowsPart(w.icon(k), parts[k - first]));
      }
    }
    // Confused: attack, defence and headquarters attack take the loss tint.
    for (int k = 3; k < 6; ++k) EXPECT_EQ(kFocusTintDown, w.shown_tint(k)) << k;
    u->m_flags &= ~(kUnitConcealed | kUnitConfused | kUnitHelpfulEffect | kUnitHarmfulEffect);

    // The order target's text by its kind, cleared without one.
    UnitOrderEntry& top = u->m_orders.Top();
    IBtlFocusableObj* const old_target = top.target;
    const CBtlObjManager& objects = world.objects();
    ASSERT_NE(nullptr, objects.hq_created[1]);
    struct Target {
      const char* name;
      IBtlFocusableObj* obj;
      bool text;
    };
    std::vector<Target> targets = {{"headquarters", objects.hq_created[1], true}, {"unit", v, true}};
    if (objects.gates[0] != nullptr) targets.push_back({"gate", objects.gates[0], true});
    if (objects.forts[0] != nullptr) targets.push_back({"fort", objects.forts[0], false});
    targets.push_back({"none", nullptr, false});
    int32_t previous = -1;
    for (const Target& t : targets) {
      top.target = t.obj;
      w.ShowForUnit(u, {310, 210}, false);
      const int32_t lit = LitPixels(w.target_sprite().m_p_own_surface);
      EXPECT_EQ(t.text, lit > 0) << t.name;
      if (t.text) {
        EXPECT_NE(previous, lit) << t.name << ": a text of its own";
      }
      previous = lit;
    }
    top.target = old_target;

    // No tactic, or one beyond the pictures: name, picture and cost hidden,
    // the skills drawn all the same.
    for (const int32_t id : {-1, 67, 68}) {
      SCOPED_TRACE(id);
      officer.m_tactic_id = id;
      w.ShowForUnit(v, {310, 210}, false);
      w.ShowForUnit(u, {310, 210}, false);
      EXPECT_FALSE(Shown(w.panel(0)));
      EXPECT_FALSE(Shown(w.panel(1)));
      EXPECT_FALSE(w.cost_shown());
      int skills = 0;
      for (int k = 2; k < 12; ++k) skills += Shown(w.panel(k)) ? 1 : 0;
      EXPECT_EQ(10, skills);
    }

    // A missing person leaves the window as it was.
    w.ShowForUnit(v, {310, 210}, true);
    const uint32_t flags = w.m_flags;
    officer.m_officer_id = -5;
    w.ShowForUnit(u, {500, 400}, false);
    EXPECT_EQ(310, w.m_x);
    EXPECT_EQ(210, w.m_y);
    EXPECT_EQ(flags, w.m_flags);
    EXPECT_EQ(v, w.shown_unit());
    EXPECT_TRUE(w.compact());
    u->m_officer = setup_officer;

    // The HUD shows it beside the pointer for the focused unit, and hides
    // it while a card is dragged, the touch timer runs or the pointer is
    // off the screen.
    BattleHud& hud = scene.hud();
    UnitFocusInputs in;
    in.unit = u;
    in.cursor = {600, 300};
    in.panels = {{640, 330, 105, 39}};
    hud.UpdateUnitFocusWindow(in);
    ASSERT_NE(0u, w.m_flags & kViewVisible);
    ASSERT_EQ(1, w.GetSpriteSize(&fw, &fh));
    const IntPoint at = PlaceUnitFocusWindow({fw, fh}, {1280, 720}, in.cursor, in.panels);
    EXPECT_EQ(at.x, w.m_x);
    EXPECT_EQ(at.y, w.m_y);
    EXPECT_TRUE(w.compact()) << "no card hovered";
    struct Hidden {
      const char* name;
      std::function<void(UnitFocusInputs*)> change;
    };
    const Hidden hidden[] = {
        {"no unit", [](UnitFocusInputs* i) { i->unit = nullptr; }},
        {"held", [](UnitFocusInputs* i) { i->held = true; }},
        {"no cursor",
         [](UnitFocusInputs* i) {
           i->cursor = {-1, -1};
         }},
        {"right of the screen",
         [](UnitFocusInputs* i) {
           i->cursor = {1280, 300};
         }},
    };
    for (const Hidden& h : hidden) {
      UnitFocusInputs changed = in;
      h.change(&changed);
      hud.UpdateUnitFocusWindow(in);
      ASSERT_NE(0u, w.m_flags & kViewVisible) << h.name;
      hud.UpdateUnitFocusWindow(changed);
      EXPECT_EQ(0u, w.m_flags & kViewVisible) << h.name;
    }
    hud.UpdateUnitFocusWindow(in);
    hud.SetDragState(3, {0, 0}, false);
    hud.UpdateUnitFocusWindow(in);
    EXPECT_EQ(0u, w.m_flags & kViewVisible) << "a card dragged";
    hud.ResetDragState();
    hud.UpdateUnitFocusWindow(in);
    hud.HideMiniMap();
    EXPECT_EQ(0u, w.m_flags & kViewVisible) << "hidden with the mini-map";
  });
}

constexpr const char* kFocusFullGolden = "3c56bec709621cf0e07a7eead4572f877a6ddd56c837dd86fd78a2f1445ce603";
constexpr const char* kFocusCompactGolden = "28c926336f457eabd03523bf94447707c2711a71d72f9d0e57ce436b75e5c8cd";

// The focus window full (a card hovered) and compact at the screen's top
// left over the siege, the other HUD windows hidden.
TEST(BattlePresentationGoldens, UnitFocusFullAndCompact) {
  ScopedSse2Flag portable(0);
  AtStep(10, [](BattleScene& scene, BattleWorld& world, BattleFrames& bed) {
    const orvex::test::OwnDraws fog = SceneFog(scene);
    scene.hud().ShowHud(false);
    CBtlUnitFocusWindow& w = scene.hud().unit_focus();
    CUnitFormation* u = world.units().GetUnit(0);
    ASSERT_NE(nullptr, u);
    u->m_orders.Top().target = world.objects().hq_created[1];
    w.ShowForUnit(u, {0, 0}, false);
    const orvex::test::GoldenFrame full = orvex::test::CheckGoldenFrame(
        "hud_unit_focus_full", bed.harness.display(), kFocusFullSize.w, kFocusFullSize.h, kFocusFullGolden, fog);
    w.ShowForUnit(u, {0, 0}, true);
    const orvex::test::GoldenFrame compact = orvex::test::CheckGoldenFrame(
        "hud_unit_focus_compact", bed.harness.display(), kFocusFullSize.w, kFocusFullSize.h, kFocusCompactGolden, fog);
    // The compact window keeps the full one's top rows (the name and the
    // figures) and ends kFocusCompactRise rows higher: the battle shows in
    // the full window's last rows.
    const auto unlike = [&](int y0, int y1) {
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = 0; x < kFocusFullSize.w; ++x) n += full.At(x, y) != compact.At(x, y);
      return n;
    };
    EXPECT_EQ(unlike(0, 40), 0) << "the name and the first figures";
    EXPECT_GT(unlike(kFocusCompactSize.h, kFocusFullSize.h), kFocusFullSize.w * kFocusCompactRise / 2)
        << "the full window's last rows";
  });
}

}  // namespace
}  // namespace battle::test
