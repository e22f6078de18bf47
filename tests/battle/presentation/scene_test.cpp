// The battle scene in a headless world: its life with the battle's, the
// widgets' answers, the camera on the player's headquarters, and a battle
// played with the scene ending on the same state as one played without.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/digest.h"
#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/headless/runner.h"
#include "battle/presentation/hud/hud_window_base.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/presentation/scene/display_helpers.h"
#include "battle/run.h"
#include "battle/scene_state.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"
#include "graphics/images/image_atlas.h"
#include "tests/battle/presentation/support/sample_tactics.h"
#include "tests/battle/presentation/support/shown_battle.h"
#include "ui/sprites/battle_view.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/effect_anime.h"
#include "tests/battle/presentation/picture_resources.h"
#include "tests/battle/presentation/support/hand_made_effects.h"
#include "tests/battle/support/sample_battle.h"

namespace battle::test {
namespace {

using headless::StepClock;

class BattlePresentationScene : public ShownBattleTest {
 protected:
  // The archives of `map` with the battle data, its pictures when the
  // sample has them, and the units' images, in place of the fixture's;
  // the part cache made anew.
  void ReopenWithMap(int32_t map, uint32_t without = 0) {
    std::map<uint32_t, std::string> resources = SampleMap(map);
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    for (auto& [id, bytes] : SampleAiResources()) resources[id] = bytes;
    if (map != 14)
      for (const auto& [id, bytes] : PictureResources(map)) resources[id] = bytes;
    for (const auto& [id, bytes] : UnitImageResources()) resources[id] = bytes;
    if (without != 0) resources.erase(without);
    OpenArchives(resources);
    ASSERT_TRUE(unit_parts_.Restart());
    TakeLog();
  }
  // The practice battle shown by a scene of 1280 x 720, its world current
  // while this lives.
  struct Shown {
    explicit Shown(BattlePresentationScene* test)
        : scene(&test->second_, &test->third_, 1280, 720), world(test->Open(&scene, &owned, &clock)), scope(world) {}
    // `n` frames of 100 ms.
    void Frames(int n) {
      for (int frame = 0; frame < n; ++frame) {
        clock.Advance(100);
        RunFrame(0);
      }
    }
    BattleScene scene;
    OwnedWorld owned;
    StepClock clock;
    BattleWorld* world;
    BattleWorldScope scope;
  };
};

// The scene opens with the battle (its arenas reserved, the camera on the
// player's headquarters, the map view scrolled there) and closes with it;
// the widgets hear of the map only while it is open.
TEST_F(BattlePresentationScene, LivesWithTheBattle) {
  BattleScene scene(&second_, &third_, 1280, 720);
  EXPECT_EQ(scene.MapImageSize(0), (IntSize{0, 0}));
  // Nothing runs at a frame point while no battle is open.
  scene.OnFramePoint(BattleHooks::kBeforeStep);
  EXPECT_EQ(scene.camera().centre().x, 0);

  OwnedWorld owned;
  StepClock clock;
  BattleWorld* world = Open(&scene, &owned, &clock);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  EXPECT_TRUE(second_.attached());
  EXPECT_TRUE(third_.attached());
  EXPECT_NE(scene.second_allocator(), nullptr);
  const int32_t zoom = world->state().m_zoom;
  EXPECT_EQ(scene.MapImageSize(0), (IntSize{3072, 2688}));
  EXPECT_EQ(scene.MapImageSize(1), (IntSize{1920, 1680}));
  EXPECT_EQ(scene.Allocator(), world->allocator());
  EXPECT_FALSE(scene.EffectsSuppressed());

  const CBtlObjHeadQuarters* hq = GetHeadQuarters(0);
  ASSERT_NE(hq, nullptr);
  MeshPoint p{};
  world->map().ProjectToImage(&p, zoom, 2, hq->m_centerPos.x >> 10, hq->m_centerPos.y >> 10);
  const int32_t w = BattleMapView::ImageWidth(zoom), h = BattleMapView::ImageHeight(zoom);
  EXPECT_EQ(scene.camera().centre().x, std::max(640, std::min(p.x, w - 641)));
  EXPECT_EQ(scene.camera().centre().y, std::max(360, std::min(p.y, h - 361)));
  EXPECT_EQ(scene.MapScrollOrigin(), (IntPoint{scene.map_view().scroll().x, scene.map_view().scroll().y}));
  EXPECT_NE(scene.MapScrollOrigin(), (IntPoint{0, 0}));

  // A look shows the object's parts of that look and hides the others.
  const CBtlObjManager& m = world->objects();
  CBtlObjDoor* gate = m.gates[0];
  ASSERT_NE(gate, nullptr);
  for (int look = 0; look < 3; ++look) {
    scene.ShowLook(gate, look);
    int shown = 0, owned = 0;
    for (int i = 0; i < m.m_partCount; ++i) {
      if (m.part_owners[i] != gate) continue;
      ++owned;
      if (scene.parts().visible(i)) {
        ++shown;
        EXPECT_EQ(ClassifyPartKind(m.parts[i].kind).look, look);
      }
    }
    EXPECT_EQ(owned, 3);
    EXPECT_EQ(shown, 1) << look;
  }

  world->state().m_silent = 1;
  EXPECT_TRUE(scene.EffectsSuppressed());
  world->state().m_silent = 0;

  ReleaseSprite(*world);
  EXPECT_FALSE(scene.is_open());
  EXPECT_FALSE(second_.attached());
  EXPECT_FALSE(third_.attached());
  EXPECT_EQ(scene.MapImageSize(0), (IntSize{0, 0}));
}

// The HUD's scene half opens and closes with the battle; a shown direction
// disables the HUD's windows until it finishes shown, a silent one leaves
// them alone.
TEST_F(BattlePresentationScene, HudLivesWithTheBattleAndYieldsToDirections) {
  class Window final : public CBtlMoveWindow {
   public:
    void SetZ(int32_t z) override { CView::SetZ(static_cast<uint32_t>(z)); }
  };
  Window window;
  {
    Shown shown(this);
    BattleHud& hud = shown.scene.hud();
    ASSERT_TRUE(hud.is_open());
    EXPECT_EQ(&hud, &CurrentHudScene());
    EXPECT_EQ(&hud.view(), hud.HudParent());
    EXPECT_EQ((IntSize{1280, 720}), (IntSize{hud.view().m_w, hud.view().m_h}));
    EXPECT_EQ(-1, hud.drag_slot());
    ASSERT_EQ(1, hud.stack().Add(&window));
    const int32_t values[8] = {};
    const auto enabled = [&] { return (window.m_flags & kViewEnabled) != 0; };
    shown.scene.DirectionStarted(kDirEndReason, values, 1);
    EXPECT_TRUE(enabled()) << "a silent direction leaves the HUD alone";
    shown.scene.DirectionFinished(0);
    EXPECT_TRUE(enabled());
    shown.scene.DirectionStarted(kDirEndReason, values, 0);
    EXPECT_FALSE(enabled()) << "a shown direction takes the HUD's buttons";
    shown.scene.DirectionFinished(1);
    EXPECT_TRUE(enabled()) << "and gives them back when it finishes";
    // The HUD hides and shows its windows together.
    hud.ShowHud(false);
    EXPECT_EQ(0u, window.m_flags & kViewVisible);
    hud.ShowHud(true);
    EXPECT_NE(0u, window.m_flags & kViewVisible);
    ReleaseSprite(*shown.world);
    EXPECT_FALSE(hud.is_open());
    EXPECT_EQ(nullptr, hud.stack().window(0)) << "the closed HUD forgets its windows";
    EXPECT_NE(&hud, &CurrentHudScene());
    EXPECT_EQ(nullptr, CurrentHudScene().HudParent());
  }
}

// A map without pictures (map 14 in the default tree) fails the open with
// its log line, and nothing stays open; on map 46 the pictures load with
// the battle and go with it.
TEST_F(BattlePresentationScene, PicturesOpenAndCloseWithTheBattle) {
  BattleScene scene(&second_, &third_, 1280, 720);
  {
    OwnedWorld owned;
    StepClock clock;
    BattleWorld* world = Open(&scene, &owned, &clock);
    ASSERT_TRUE(scene.map_pictures().loaded());
    EXPECT_EQ(scene.map_pictures().picture(1).m_width, 1920);
    const int hq_part = world->objects().parts[0].colour_image;
    EXPECT_FALSE(scene.parts().picture(hq_part, 0).empty());
    EXPECT_FALSE(scene.parts().mask(hq_part, 1).empty());
    ReleaseSprite(*world);
    EXPECT_FALSE(scene.map_pictures().loaded());
    EXPECT_TRUE(scene.parts().picture(hq_part, 0).empty());
  }
  ReopenWithMap(14);
  OwnedWorld owned;
  StepClock clock;
  EXPECT_EQ(0, Begin(&scene, &owned, &clock, 14));
  const BattleWorld* world = owned.world.get();
  const std::vector<std::string> log = TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "map 14 has no pictures\n"), log.end());
  EXPECT_FALSE(world->field_open());
  EXPECT_FALSE(scene.is_open());
  EXPECT_FALSE(second_.attached());
  EXPECT_FALSE(third_.attached());
}

// A scene whose arena cannot be had fails the battle's open, and nothing
// stays open.
TEST_F(BattlePresentationScene, ArenaRefusedFailsTheOpen) {
  ReservedArena huge(std::size_t{1} << 62);
  BattleScene scene(&huge, &third_, 1280, 720);
  OwnedWorld owned;
  StepClock clock;
  EXPECT_EQ(0, Begin(&scene, &owned, &clock));
  EXPECT_FALSE(owned.world->field_open());
  EXPECT_FALSE(scene.is_open());
  EXPECT_FALSE(third_.attached());
}

// A battle left open closes safely whichever of its world and its scene
// goes first (as when a test stops on a failed assertion): a world let go
// closes its scene while the arena of the scene's surfaces still stands,
// and a scene let go leaves its world's slot empty.
TEST_F(BattlePresentationScene, ClosesWhicheverGoesFirst) {
  for (const bool world_first : {true, false}) {
    SCOPED_TRACE(world_first ? "the world first" : "the scene first");
    auto scene = std::make_unique<BattleScene>(&second_, &third_, 1280, 720);
    auto owned = std::make_unique<OwnedWorld>();
    StepClock clock;
    BattleWorld* world = Open(scene.get(), owned.get(), &clock);
    {
      BattleWorldScope scope(world);
      ASSERT_TRUE(scene->is_open());
      for (int frame = 0; frame < 4; ++frame) {
        clock.Advance(100);
        RunFrame(0);
      }
      ASSERT_NE(scene->panel_sprites(0).portrait().m_p_screen, nullptr);
    }
    if (world_first) {
      owned.reset();
      EXPECT_FALSE(scene->is_open());
      EXPECT_FALSE(second_.attached());
      EXPECT_FALSE(third_.attached());
      scene.reset();
    } else {
      scene.reset();
      EXPECT_FALSE(second_.attached());
      EXPECT_EQ(world->links().presentation, nullptr);
      owned.reset();
    }
  }
}

// The projectiles and the fog open with the scene, the projectiles fly on
// battle time after each step (not while no step ran), the fog and the
// panels follow the units, and all close with the scene.
TEST_F(BattlePresentationScene, ProjectilesFlyAfterTheStep) {
  BattleScene scene(&second_, &third_, 1280, 720);
  OwnedWorld owned;
  StepClock clock;
  BattleWorld* world = Open(&scene, &owned, &clock);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.missiles().is_open());
  const CBtlObjHeadQuarters* ours = GetHeadQuarters(0);
  const CBtlObjHeadQuarters* theirs = GetHeadQuarters(1);
  ASSERT_EQ(1, scene.missiles().LaunchProjectileKind(7, ours->m_centerPos, theirs->m_centerPos, 0, true));
  const CBtlProjectile& p = scene.missiles().projectile(0, 0);
  world->state().m_battle_ms_delta = 100;
  world->state().m_frame_delta = 16;
  scene.OnFramePoint(BattleHooks::kBeforeStep);
  EXPECT_EQ(p.elapsed, 0);
  scene.OnFramePoint(BattleHooks::kAfterStep);
  EXPECT_EQ(p.elapsed, 100);
  EXPECT_TRUE(p.active);
  // The fog opened with the battle and collects the viewing side's circles
  // after each step.
  ASSERT_TRUE(scene.fog().is_open());
  EXPECT_TRUE(scene.fog().visible());
  EXPECT_GT(scene.fog().circle_count(), 0);
  // The units of the player's side are in sight and keep their panels.
  const CUnitFormation* mine = world->units().GetUnit(0);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(scene.unit_presentation().panel(0).unit(), mine);
  ReleaseSprite(*world);
  EXPECT_FALSE(scene.missiles().is_open());
  EXPECT_FALSE(scene.fog().is_open());
}

// The unit manager's marker images open with the battle (image group 136
// held, the five markers of resource 4 read), each unit's overhead panel
// is made with the unit, before any frame, showing its kind in its army's
// colour, and each unit has its banner; all go with the battle. Without resource 4 the battle does not
// open, and says why.
TEST_F(BattlePresentationScene, UnitPartsComeWithTheUnits) {
  BattleScene scene(&second_, &third_, 1280, 720);
  {
    OwnedWorld owned;
    StepClock clock;
    BattleWorld* world = Open(&scene, &owned, &clock);
    BattleWorldScope scope(world);
    ASSERT_TRUE(scene.is_open());
    EXPECT_EQ(g_image_part_atlas->ref_count[136], 1);
    EXPECT_EQ(scene.marker_images().frame(0).width, 106);
    for (int32_t i = 0; i < kMarkerImageCount; ++i) EXPECT_FALSE(scene.marker_images().marker(i).empty()) << i;
    int units = 0;
    for (int slot = 0; slot < 32; ++slot) {
      const CUnitFormation* u = world->units().GetUnit(slot);
      if (u == nullptr || !u->in_use()) {
        EXPECT_EQ(scene.unit_presentation().panel(slot).unit(), nullptr) << slot;
        continue;
      }
      ++units;
      const UnitOverheadPanel& panel = scene.unit_presentation().panel(slot);
      EXPECT_EQ(panel.unit(), u) << slot;
      EXPECT_EQ(panel.icon.value, GetUnitKindIconPart(u->m_unit_type, UnitColourIndex(world->state(), *u), 1)) << slot;
    }
    EXPECT_EQ(units, 12);
    // A banner per unit, hidden until its bearer shows it, at the battle's
    // zoom, waving with the 12 directions of resources 215..217.
    ASSERT_EQ(scene.banners().count(), 12);
    EXPECT_EQ(scene.banners().zoom(), world->state().m_zoom);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(scene.banners().sprite(i).opacity, 0) << i;
    EXPECT_EQ(scene.banners().wave(world->state().m_zoom, 0).m_columns, 12u);
    EXPECT_EQ(scene.banners().image(0, 0).width, 48);
    ReleaseSprite(*world);
    EXPECT_EQ(scene.banners().count(), 0);
    EXPECT_EQ(scene.unit_presentation().panel(0).unit(), nullptr);
    EXPECT_TRUE(scene.marker_images().marker(0).empty());
    EXPECT_EQ(g_image_part_atlas->sheets[136], nullptr);
  }
  ReopenWithMap(46, kMarkerImagesResource);
  OwnedWorld owned;
  StepClock clock;
  EXPECT_EQ(0, Begin(&scene, &owned, &clock));
  const BattleWorld* world = owned.world.get();
  const std::vector<std::string> log = TakeLog();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& line) { return line.rfind("unit markers: resource 4 ", 0) == 0; }),
            log.end())
      << ::testing::PrintToString(log);
  EXPECT_FALSE(world->field_open());
  EXPECT_FALSE(scene.is_open());
  EXPECT_EQ(g_image_part_atlas->sheets[136], nullptr);
}

// Each soldier in use shows its figures after the step: body sprites cut
// from the bank's image of its set, zoom and colour at key 512, markers at
// key 256 centred on the figures' feet, each on screen at its figure's
// screen point; the soldiers beyond the unit's count show nothing. Each
// banner follows its bearer: shown at the bearer's opacity once the unit is
// in sight, standing on the bearer's first figure, turned to the figure's
// facing and waving. The hit tests find the units by their figures and
// panels.
TEST_F(BattlePresentationScene, FiguresAndBannersFollowTheirSoldiers) {
  BattleScene scene(&second_, &third_, 1280, 720);
  // The scene answers for the battle's views, as in the program (the
  // numeral fonts load with its allocator).
  struct ProviderScope {
    BattleViewProvider* previous;
    ~ProviderScope() { SetBattleViewProvider(previous); }
  } provider{SetBattleViewProvider(&scene)};
  OwnedWorld owned;
  StepClock clock;
  BattleWorld* world = Open(&scene, &owned, &clock);
  BattleWorldScope scope(world);
  ASSERT_TRUE(scene.is_open());
  ASSERT_NE(scene.unit_animes().m_p_animes, nullptr);
  // Before the first frame places them (the still frame, a cut-in's frozen
  // background) no figure, marker or banner shows at the screen's corner.
  for (int32_t i = 0; i < world->units().GetUnit(0)->m_soldier_capacity; ++i) {
    const SoldierSprites* f = scene.figures(0, i);
    ASSERT_NE(f, nullptr) << i;
    for (int k = 0; k < f->figures(); ++k) {
      EXPECT_EQ(f->body(k).m_flags & kSpriteVisible, 0u) << i;
      EXPECT_EQ(f->marker(k).m_flags & kSpriteVisible, 0u) << i;
    }
  }
  for (int b = 0; b < scene.banners().count(); ++b) EXPECT_EQ(scene.banners().drawn(b).m_flags & kSpriteVisible, 0u);
  for (int frame = 0; frame < 12; ++frame) {
    clock.Advance(100);
    RunFrame(0);
  }
  const BattleState& s = world->state();
  const CUnitFormation* mine = world->units().GetUnit(0);
  ASSERT_NE(mine, nullptr);
  const int32_t colour = s.m_army_colour[0];
  const CUnitSoldier* bearer = nullptr;
  const SoldierSprites* bearer_figures = nullptr;
  int shown = 0;
  for (int32_t i = 0; i < mine->m_soldier_capacity; ++i) {
    const CUnitSoldier& soldier = mine->m_soldiers[static_cast<std::size_t>(i)];
    const SoldierSprites* f = scene.figures(0, i);
    ASSERT_NE(f, nullptr) << i;
    ASSERT_EQ(f->figures(), soldier.m_figure_count) << i;
    EXPECT_EQ(f->anime_index(), soldier.m_animation_set * 8 + s.m_zoom * 4 + colour) << i;
    for (int k = 0; k < f->figures(); ++k) {
      const COrvexSprite& body = f->body(k);
      const COrvexSprite& marker = f->marker(k);
      EXPECT_EQ(body.m_z, kFigureBodyKey);
      EXPECT_EQ(marker.m_z, kFigureMarkerKey);
      EXPECT_NE(body.m_p_screen, nullptr);
      if (i >= mine->m_soldier_count) {
        EXPECT_EQ(body.m_flags & kSpriteVisible, 0u) << i;
        EXPECT_EQ(marker.m_flags & kSpriteVisible, 0u) << i;
        continue;
      }
      EXPECT_EQ(body.m_blit.m_p_source, scene.unit_animes().m_p_images[f->anime_index()]) << i;
      if (body.m_blit.m_opacity == 0) continue;
      ++shown;
      // The frame's rectangle stands on the figure's feet, the marker is
      // centred there.
      const IntRect r = f->screen_rect(k);
      EXPECT_EQ((IntRect{body.m_x, body.m_y, body.m_w, body.m_h}), r) << i;
      EXPECT_EQ(body.m_blit.m_src_w, r.w);
      EXPECT_EQ(marker.m_x + marker.m_w / 2, f->anchor(k).x) << i;
      EXPECT_EQ(marker.m_y + marker.m_h / 2, f->anchor(k).y) << i;
      EXPECT_EQ(marker.m_blit.m_const_depth, f->depth(k));
      EXPECT_EQ(body.m_blit.m_const_depth, f->depth(k) >= 2 ? f->depth(k) - 2 : 0u);
      EXPECT_LE(marker.m_blit.m_opacity, 127);
    }
    if ((soldier.m_flags & kSoldierBannerBearer) != 0) {
      bearer = &soldier;
      bearer_figures = f;
    }
  }
  EXPECT_GT(shown, 0);
  ASSERT_NE(bearer, nullptr);
  // The figure's screen point is its field point on the map's view.
  int32_t height = 0;
  const MeshPoint feet = FieldToScreenWithHeight(
      world->map(), scene.map_view(), bearer->m_cell_record != nullptr ? bearer->m_cell_record->m_draw_level : 3,
      bearer->m_figure_draw[0], &height);
  EXPECT_EQ(bearer_figures->anchor(0).x, feet.x);
  EXPECT_EQ(bearer_figures->anchor(0).y, feet.y);
  const int banner = mine->m_entry_index;
  const BannerSprite& sprite = scene.banners().sprite(banner);
  EXPECT_GT(sprite.opacity, 0);
  EXPECT_EQ(sprite.opacity, std::min<int32_t>(mine->m_alpha, std::min(bearer->m_opacity_now, bearer->m_opacity_cap)));
  EXPECT_EQ(scene.banners().state(banner).direction, BannerDirection(bearer->m_figure_facing[0]));
  EXPECT_EQ(scene.banners().state(banner).x, feet.x);
  EXPECT_EQ(scene.banners().state(banner).y, feet.y);
  EXPECT_GT(scene.banners().state(banner).time, 0);
  // The unit under a point: a soldier's figure hits its unit, nothing
  // where no figure stands; a rectangle over the whole view meets every
  // unit of the viewing side and no other.
  const IntRect leader_rect = bearer_figures->screen_rect(0);
  const MeshPoint on_leader{leader_rect.x + leader_rect.w / 2, leader_rect.y + leader_rect.h / 2};
  CUnitFormation* hit = scene.UnitAt(on_leader, false);
  ASSERT_NE(hit, nullptr);
  EXPECT_NE(hit->m_ui_flags & kUnitHitFlag, 0u);
  EXPECT_NE(mine->m_ui_flags & kUnitHitFlag, 0u) << "the unit under the point is hit";
  EXPECT_EQ(scene.UnitAt({-500, -500}, false), nullptr);
  EXPECT_EQ(mine->m_ui_flags & kUnitHitFlag, 0u);
  const UnitOverheadPanel& panel = scene.unit_presentation().panel(0);
  // The panel's frame and kind icon on the battle screen where the panel
  // puts them.
  const COrvexSprite& frame = scene.panel_sprites(0).sprite(0);
  EXPECT_NE(frame.m_p_screen, nullptr);
  EXPECT_EQ(frame.m_z, kPanelKey);
  EXPECT_EQ(frame.m_x, panel.frame.x);
  EXPECT_EQ(frame.m_y, panel.frame.y);
  EXPECT_EQ((frame.m_flags & kSpriteVisible) != 0, panel.frame.visible);
  EXPECT_EQ(scene.panel_sprites(0).sprite(1).m_x, panel.icon.x);
  // The portrait, the troop digits and the line dots follow the panel too.
  const PanelSprites& drawn = scene.panel_sprites(0);
  ASSERT_NE(drawn.portrait().m_p_screen, nullptr);
  EXPECT_EQ(drawn.portrait().m_z, kPanelKey);
  EXPECT_EQ(drawn.portrait().m_x, panel.portrait.x);
  EXPECT_EQ(drawn.portrait().m_y, panel.portrait.y);
  EXPECT_EQ(drawn.portrait().m_blit.m_p_source, &drawn.portrait_surface(panel.portrait.value));
  EXPECT_EQ((drawn.portrait().m_flags & kSpriteVisible) != 0, panel.portrait.visible);
  ASSERT_NE(drawn.troops().m_created, 0) << "the numeral fonts are loaded with the scene";
  EXPECT_EQ(drawn.troops().m_count, 5);
  EXPECT_EQ(drawn.vitality().m_count, 3);
  int shown_dots = 0;
  for (int k = 0; k < kPanelDots; ++k) {
    const COrvexSprite& dot = drawn.dot(k);
    ASSERT_NE(dot.m_p_screen, nullptr) << k;
    EXPECT_EQ((dot.m_flags & kSpriteVisible) != 0, panel.dots[k].visible) << k;
    if (!panel.dots[k].visible) continue;
    ++shown_dots;
    EXPECT_EQ(dot.m_x, panel.dots[k].x) << k;
    EXPECT_EQ(dot.m_y, panel.dots[k].y) << k;
    EXPECT_EQ(dot.m_blit.m_tint, panel.dots[k].tint) << k;
  }
  EXPECT_EQ(shown_dots > 0, panel.IsVisible(1280) && panel.direction().x != -panel.direction().y);
  {
    // A panel's values by hand: the troop digits show its number (glyphs
    // of the font, no leading zeros), the portrait its surface, the dots
    // their places and the army's tint; hidden, nothing stays on show.
    UnitOverheadPanel hand = panel;
    hand.troops = {100, 200, true, 255, 0x40402D2Du, 1234};
    hand.portrait = {90, 190, true, 200, 0x40404040u, 2};
    hand.broken_mark.visible = true;
    for (int k = 0; k < kPanelDots; ++k) hand.dots[k] = {10 + k, 20 + 2 * k, k < 7, 255, 0x403F1112u, -1};
    PanelSprites extra;
    extra.Sync(hand, world->allocator());
    const DigitSprites& troops = extra.troops();
    ASSERT_EQ(troops.m_created, 1);
    const NumeralFont* font = GetNumeralFont(0);
    ASSERT_NE(font, nullptr);
    const int expected[5] = {-1, 1, 2, 3, 4};
    for (int c = 0; c < 5; ++c) {
      const COrvexSprite& digit = troops.m_p_digit_sprites[c];
      ASSERT_EQ((digit.m_flags & kSpriteVisible) != 0, expected[c] >= 0) << c;
      if (expected[c] < 0) continue;
      EXPECT_EQ(digit.m_blit.m_tint, 0x40402D2Du);
      const COrvexSurface& glyph = *digit.m_blit.m_p_source;
      int differing = 0;
      for (int32_t y = 0; y < font->m_digit_h; ++y)
        for (int32_t x = 0; x < font->m_digit_w; ++x)
          differing += glyph.m_pixels[y * glyph.m_pitch + x] !=
                       font->m_p_image->m_pixels[y * font->m_p_image->m_pitch + expected[c] * font->m_digit_w + x];
      EXPECT_EQ(differing, 0) << "digit " << c;
    }
    EXPECT_EQ(troops.m_p_digit_sprites[1].m_x, 100) << "left-aligned at the panel's place";
    // The broken mark is the 20 x 16 corner of its part (a digit strip of
    // the damage numbers): the digits 0 and 1.
    // Both digit strips hold ten different glyphs, one per 10 x 16 cell.
    for (const int32_t part : {2125, 2126}) {
      IntRect strip{};
      const COrvexSurface* sheet = GetImagePart(part, &strip);
      ASSERT_NE(sheet, nullptr) << part;
      ASSERT_EQ(strip.w, 100) << part;
      ASSERT_EQ(strip.h, 16) << part;
      std::set<std::vector<uint32_t>> cells;
      for (int d = 0; d < 10; ++d) {
        std::vector<uint32_t> cell;
        int opaque = 0;
        for (int32_t y = 0; y < 16; ++y) {
          for (int32_t x = 0; x < 10; ++x) {
            const uint32_t px = sheet->m_pixels[(strip.y + y) * sheet->m_pitch + strip.x + 10 * d + x];
            cell.push_back(px);
            opaque += (px >> 24) == 0xFF;
          }
        }
        EXPECT_GT(opaque, 10) << part << " digit " << d;
        cells.insert(cell);
      }
      EXPECT_EQ(cells.size(), 10u) << part;
    }
    const COrvexSprite& broken = extra.sprite(4);
    ASSERT_NE(broken.m_p_screen, nullptr);
    EXPECT_EQ(broken.m_w, 20);
    EXPECT_EQ(broken.m_h, 16);
    EXPECT_NE(broken.m_flags & kSpriteVisible, 0u);
    EXPECT_EQ(extra.portrait().m_blit.m_p_source, &extra.portrait_surface(2));
    EXPECT_EQ(extra.portrait().m_x, 90);
    EXPECT_EQ(extra.portrait().m_blit.m_opacity, 200);
    for (int k = 0; k < kPanelDots; ++k) {
      EXPECT_EQ((extra.dot(k).m_flags & kSpriteVisible) != 0, k < 7) << k;
      if (k >= 7) continue;
      EXPECT_EQ(extra.dot(k).m_x, 10 + k);
      EXPECT_EQ(extra.dot(k).m_y, 20 + 2 * k);
      EXPECT_EQ(extra.dot(k).m_blit.m_tint, 0x403F1112u);
    }
    // The three portrait surfaces differ: plain, lightened, halved.
    int lighter = 0, darker = 0;
    for (int32_t y = 0; y < 32; ++y) {
      for (int32_t x = 0; x < 32; ++x) {
        const uint32_t plain = extra.portrait_surface(0).m_pixels[y * extra.portrait_surface(0).m_pitch + x];
        lighter +=
            (extra.portrait_surface(1).m_pixels[y * extra.portrait_surface(1).m_pitch + x] & 0xFF) > (plain & 0xFF);
        darker +=
            (extra.portrait_surface(2).m_pixels[y * extra.portrait_surface(2).m_pitch + x] & 0xFF) < (plain & 0xFF);
      }
    }
    EXPECT_GT(lighter, 0);
    EXPECT_GT(darker, 0);
    hand.troops.value = 7;
    extra.Sync(hand, world->allocator());
    for (int c = 0; c < 4; ++c) EXPECT_EQ(troops.m_p_digit_sprites[c].m_flags & kSpriteVisible, 0u) << c;
    EXPECT_NE(troops.m_p_digit_sprites[4].m_flags & kSpriteVisible, 0u);
    hand.troops.visible = hand.portrait.visible = false;
    for (PanelSprite& d : hand.dots) d.visible = false;
    extra.Sync(hand, world->allocator());
    for (int c = 0; c < 5; ++c) EXPECT_EQ(troops.m_p_digit_sprites[c].m_flags & kSpriteVisible, 0u) << c;
    EXPECT_EQ(extra.portrait().m_flags & kSpriteVisible, 0u);
    for (int k = 0; k < kPanelDots; ++k) EXPECT_EQ(extra.dot(k).m_flags & kSpriteVisible, 0u) << k;
    extra.Release();
  }
  if (panel.IsVisible(1280)) {
    EXPECT_EQ(scene.UnitAt({panel.pos().x, panel.pos().y + 20}, true), mine) << "the panel wins";
  }
  const std::vector<CUnitFormation*> all = scene.UnitsInRect({0, 0, 1280, 720});
  EXPECT_NE(std::find(all.begin(), all.end(), mine), all.end());
  for (int slot = 0; slot < 32; ++slot) {
    CUnitFormation* u = world->units().GetUnit(slot);
    if (u == nullptr || !u->in_use()) continue;
    if (world->units().IsUnitOnViewingSide(slot) == 0) {
      EXPECT_EQ(std::find(all.begin(), all.end(), u), all.end()) << slot;
    }
  }
  // A routed unit hides the soldiers beyond its new count.
  CUnitFormation* unit = world->units().GetUnit(0);
  const int32_t count = unit->m_soldier_count;
  unit->m_soldier_count = 1;
  scene.UnitRouted(unit);
  for (int32_t i = 1; i < count; ++i) EXPECT_EQ(scene.figures(0, i)->body(0).m_flags & kSpriteVisible, 0u) << i;
  // Its soldiers back in use show again.
  unit->m_soldier_count = count;
  scene.UpdateUnitFigures();
  for (int32_t i = 1; i < count; ++i) EXPECT_NE(scene.figures(0, i)->body(0).m_flags & kSpriteVisible, 0u) << i;
  ReleaseSprite(*world);
  EXPECT_EQ(scene.figures(0, 0), nullptr);
  EXPECT_EQ(scene.unit_animes().m_p_animes, nullptr);
}

// The fort banners and the units' effects start at their screen points
// (where their sprites are drawn, whatever the map's scroll): a capture
// banner 40 pixels above the fort, a unit's own effect in its army's tint
// at its leader, a unit's status pop-up at its panel.
TEST_F(BattlePresentationScene, PopupsAndEffectsStartAtTheirPoints) {
  HandMadeEffects effects;
  Shown shown(this);
  BattleScene& scene = shown.scene;
  BattleWorld* world = shown.world;
  ASSERT_TRUE(scene.is_open());
  ASSERT_NE(scene.popup_sets().fort_captured.sheet, nullptr);
  ASSERT_NE(scene.popup_sets().unit_effect_a.sheet, nullptr);
  ASSERT_NE(world->units().GetUnit(0), nullptr);
  shown.Frames(4);
  StopAllEffects();
  // The view is scrolled to the player's headquarters: a point of the map's
  // picture is not a point of the screen.
  ASSERT_NE(scene.map_view().scroll().x, 0);
  const CBtlObjFort* fort = nullptr;
  for (const CBtlObjFort* f : world->objects().forts)
    if (f != nullptr && fort == nullptr) fort = f;
  ASSERT_NE(fort, nullptr);
  EXPECT_EQ(scene.ShowPopup(fort, 0, 40), 1);
  std::vector<const CEffectAnime*> active = effects.Active();
  ASSERT_EQ(active.size(), 1u);
  int32_t height = 0;
  const MeshPoint at = FieldToScreenWithHeight(world->map(), scene.map_view(), 3, fort->m_centerPos, &height);
  EXPECT_EQ(active[0]->m_kind, kEffectCustom);
  EXPECT_EQ(active[0]->m_x, at.x);
  EXPECT_EQ(active[0]->m_y, at.y - 40);
  StopAllEffects();

  const CUnitFormation* mine = world->units().GetUnit(0);
  scene.PlayEffect(mine, 18, mine->LeaderPos(), -3, -1);
  active = effects.Active();
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]->m_kind, 18);
  const MeshPoint leader = FieldToScreen(world->map(), scene.map_view(), mine->LeaderPos());
  EXPECT_EQ(active[0]->m_x, leader.x);
  EXPECT_EQ(active[0]->m_sprite.m_blit.m_tint, 0x40253E40u) << "the player's army colour";
  StopAllEffects();

  scene.PlayEffect(mine, 1, mine->LeaderPos(), 0, -1);
  active = effects.Active();
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]->m_kind, kEffectCustom);
  const MeshPoint panel = scene.unit_presentation().panel(0).pos();
  EXPECT_EQ(active[0]->m_x, panel.x + 18);
  EXPECT_EQ(active[0]->m_y, panel.y + 12);
  StopAllEffects();
  // Nothing while the battle runs silent.
  world->state().m_silent = 1;
  EXPECT_EQ(scene.ShowPopup(fort, 1, 72), 1);
  EXPECT_TRUE(effects.Active().empty());
  world->state().m_silent = 0;
  ReleaseSprite(*world);
}

// A struck unit's damage numbers wait in its damage queue and show one
// after another at its panel (+ (84, 32)), in the digits of the first set
// tinted with its army's colour; nothing while the battle runs silent, and
// nothing stays queued once the battle closes.
TEST_F(BattlePresentationScene, DamageNumbersQueueAtThePanel) {
  HandMadeEffects effects;
  Shown shown(this);
  BattleScene& scene = shown.scene;
  BattleWorld* world = shown.world;
  ASSERT_TRUE(scene.is_open());
  ASSERT_NE(scene.popup_sets().digits[0][0].sheet, nullptr);
  shown.Frames(4);
  StopAllEffects();
  CUnitFormation* mine = world->units().GetUnit(0);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(world->units().IsUnitOnViewingSide(0), 0);
  scene.ShowDamage(mine, 1234);
  scene.ShowDamage(mine, 56);
  const PopupQueue& q = scene.popup_queue(0, 1);
  EXPECT_EQ(q.write, 2);
  EXPECT_EQ(q.owner, mine);
  EXPECT_EQ(effects.Active().size(), 6u) << "four digits and two";
  for (const CEffectAnime* e : effects.Active()) EXPECT_FALSE(e->IsVisible());
  scene.UpdatePopupQueues(16);
  ASSERT_NE(q.current, nullptr);
  const auto* anchor = static_cast<const CEffectAnime*>(q.current);
  const MeshPoint panel = scene.unit_presentation().panel(0).pos();
  EXPECT_EQ(anchor->m_x, panel.x + 84);
  EXPECT_EQ(anchor->m_y, panel.y + 32);
  const PopupDefinition& two = scene.popup_sets().digits[0][2];
  EXPECT_EQ(anchor->m_sprite.m_blit.m_src_x,
            static_cast<int32_t>(static_cast<double>(two.u) * anchor->m_p_image->m_width))
      << "the anchor of 1234 is its 2";
  EXPECT_EQ(anchor->m_sprite.m_blit.m_tint, 0x40253E40u) << "the player's army colour";
  EXPECT_TRUE(anchor->IsVisible());
  int visible = 0;
  for (const CEffectAnime* e : effects.Active()) {
    visible += e->IsVisible();
    EXPECT_EQ(e->m_sprite.m_blit.m_tint, anchor->m_sprite.m_blit.m_tint);
  }
  EXPECT_EQ(visible, 4) << "the first number shows, the second waits";
  world->state().m_silent = 1;
  scene.ShowDamage(mine, 9);
  EXPECT_EQ(q.write, 2);
  world->state().m_silent = 0;
  ReleaseSprite(*world);
  EXPECT_EQ(scene.popup_queue(0, 1).current, nullptr);
  EXPECT_EQ(scene.popup_queue(0, 1).waiting[1], nullptr);
  EXPECT_TRUE(effects.Active().empty());
}

// A tactic applied to a unit of the shown side queues the icons of the
// stats it changes on the unit's tactic queue: hidden at first, then each
// alone at the panel (+ (18, 12)) for its 1400 ms, in the source side's
// army colour, one after another, and none left afterwards. A unit of the
// other side gets none, and nothing is queued while the battle runs silent.
TEST_F(BattlePresentationScene, StatIconsShowOneAfterAnotherAndLeave) {
  HandMadeEffects effects;
  Shown shown(this);
  BattleScene& scene = shown.scene;
  BattleWorld* world = shown.world;
  ASSERT_NE(scene.popup_sets().stat_icons[0].sheet, nullptr);
  shown.Frames(4);
  StopAllEffects();
  CUnitFormation* mine = world->units().GetUnit(0);
  CUnitFormation* theirs = world->units().GetUnit(16);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  ASSERT_NE(world->units().IsUnitOnViewingSide(0), 0);
  ASSERT_EQ(world->units().IsUnitOnViewingSide(16), 0);
  const CTactics* tactic = TacticChangingStats();
  ASSERT_NE(tactic, nullptr);
  // The engine's path: the effect applied by a unit of the other side.
  ASSERT_GE(mine->AddTacticEffect(theirs, tactic), 0);
  const PopupQueue& q = scene.popup_queue(0, 0);
  const int icons = q.write;
  ASSERT_GE(icons, 2);
  // The icons waiting, hidden (the status pop-up and a damage number the
  // tactic may have dealt are pop-ups of their own).
  std::set<const CEffectAnime*> waiting;
  for (int i = 0; i < icons; ++i) {
    const auto* e = static_cast<const CEffectAnime*>(q.waiting[i]);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->IsVisible());
    EXPECT_NE(e->m_active, 0);
    waiting.insert(e);
  }
  ASSERT_EQ(waiting.size(), static_cast<size_t>(icons));
  const MeshPoint panel = scene.unit_presentation().panel(0).pos();
  // The source's side's army colour in the sample (the struck unit's side
  // shows 0x40253E40).
  const uint32_t tint = 0x40401C16u;
  std::vector<const void*> order;
  std::vector<int> frames_shown, first_frame;
  for (int frame = 0; frame < icons * 14 + 4; ++frame) {
    scene.UpdatePopupQueues(100);
    int visible = 0;
    for (const CEffectAnime* e : effects.Active()) {
      if (waiting.count(e) == 0 || !e->IsVisible()) continue;
      ++visible;
      EXPECT_EQ(e, q.current);
      EXPECT_EQ(e->m_x, panel.x + 18);
      EXPECT_EQ(e->m_y, panel.y + 12);
      EXPECT_EQ(e->m_sprite.m_blit.m_tint, tint);
    }
    EXPECT_LE(visible, 1) << "frame " << frame;
    if (visible == 0) continue;
    if (order.empty() || order.back() != q.current) {
      order.push_back(q.current);
      frames_shown.push_back(0);
      first_frame.push_back(frame);
    }
    ++frames_shown.back();
  }
  // Each shows after 13 updates of 100 ms and goes in the update that
  // reaches its 1400 ms; the next shows in the update after.
  EXPECT_EQ(order.size(), static_cast<size_t>(icons));
  for (const int n : frames_shown) EXPECT_EQ(n, 13);
  for (size_t i = 0; i < first_frame.size(); ++i) EXPECT_EQ(first_frame[i], static_cast<int>(i) * 14);
  EXPECT_EQ(q.current, nullptr);
  for (const CEffectAnime* e : effects.Active()) EXPECT_EQ(waiting.count(e), 0u) << "an icon still plays";
  // Over a unit of the side not shown, and while silent: nothing.
  ASSERT_GE(theirs->AddTacticEffect(mine, tactic), 0);
  EXPECT_EQ(scene.popup_queue(16, 0).write, 0);
  world->state().m_silent = 1;
  scene.ShowStatChange(mine, theirs, tactic);
  EXPECT_EQ(q.write, icons);
  world->state().m_silent = 0;
  ReleaseSprite(*world);
}

// A selected unit of the player's side shows its goal flag and one marker
// per waypoint 27 x 74 pixels up and left of their screen points; a hiding
// mark hides them all and an enemy's stay hidden. A status aura follows the
// unit's flags.
TEST_F(BattlePresentationScene, MarkersAndAurasFollowTheUnits) {
  HandMadeEffects effects;
  Shown shown(this);
  BattleScene& scene = shown.scene;
  BattleWorld* world = shown.world;
  ASSERT_TRUE(scene.is_open());
  CUnitFormation* mine = world->units().GetUnit(0);
  ASSERT_NE(mine, nullptr);
  const UnitMarkers& markers = scene.unit_markers(0);
  ASSERT_NE(markers.sprite(0).m_p_screen, nullptr);
  for (int i = 0; i < kUnitMarkerSprites; ++i) EXPECT_FALSE(markers.shown(i)) << i;
  const FieldPos goal = mine->LeaderPos();
  mine->m_ui_flags |= 0x10u;
  mine->m_flags |= 0x10000000u | 0x20000000u;
  mine->m_goal_object = nullptr;
  mine->m_goal_point = goal;
  for (int k = 0; k < 3; ++k)
    mine->m_local_waypoints.AppendSegment({goal.x + k * 51200, goal.y}, {goal.x + (k + 1) * 51200, goal.y});
  scene.UpdateMarkersAndAuras();
  int32_t height = 0;
  const MeshPoint flag = FieldToScreenWithHeight(world->map(), scene.map_view(), 3, goal, &height);
  EXPECT_TRUE(markers.shown(0));
  EXPECT_EQ(markers.sprite(0).m_x, flag.x - 27);
  EXPECT_EQ(markers.sprite(0).m_y, flag.y - 74);
  for (int i = 1; i <= kRouteMarkers; ++i) EXPECT_EQ(markers.shown(i), i <= 3) << i;
  const MeshPoint second =
      FieldToScreenWithHeight(world->map(), scene.map_view(), 3, {goal.x + 51200, goal.y}, &height);
  EXPECT_EQ(markers.sprite(2).m_x, second.x - 27);
  mine->m_flags |= 0x4000000u;
  scene.UpdateMarkersAndAuras();
  for (int i = 0; i <= kRouteMarkers; ++i) EXPECT_FALSE(markers.shown(i)) << i;
  mine->m_flags &= ~(0x4000000u | 0x10000000u | 0x20000000u);
  mine->m_local_waypoints.Clear();
  // The enemy's markers stay hidden whatever it is given.
  CUnitFormation* theirs = world->units().GetUnit(16);
  ASSERT_NE(theirs, nullptr);
  theirs->m_ui_flags |= 0x10u;
  theirs->m_flags |= 0x10000000u;
  theirs->m_goal_point = theirs->LeaderPos();
  scene.UpdateMarkersAndAuras();
  EXPECT_FALSE(scene.unit_markers(16).shown(0));
  // Confused: the aura of kind 7 starts, looping, and goes with the flag.
  StopAllEffects();
  mine->m_flags |= kUnitConfused;
  scene.UpdateMarkersAndAuras();
  ASSERT_NE(scene.status_aura(0), nullptr);
  EXPECT_EQ(scene.status_aura(0)->m_kind, 7);
  EXPECT_EQ(scene.status_aura(0)->m_loop, 1);
  const CEffectAnime* aura = scene.status_aura(0);
  mine->m_flags &= ~kUnitConfused;
  scene.UpdateMarkersAndAuras();
  EXPECT_EQ(scene.status_aura(0), nullptr);
  EXPECT_EQ(aura->m_active, 0);
  ReleaseSprite(*world);
}

// The presentation never changes the battle: the same battle played frame
// by frame with and without the scene has the same `sim` digest throughout.
TEST_F(BattlePresentationScene, BattleStateUnchangedByTheScene) {
  BattleScene scene(&second_, &third_, 1280, 720);
  OwnedWorld plain_owned, shown_owned;
  StepClock plain_clock, shown_clock;
  BattleWorld* plain = Open(nullptr, &plain_owned, &plain_clock);
  BattleWorld* shown = Open(&scene, &shown_owned, &shown_clock);
  ASSERT_TRUE(scene.is_open());
  for (int frame = 1; frame <= 240; ++frame) {
    for (auto [world, clock] : {std::pair{plain, &plain_clock}, std::pair{shown, &shown_clock}}) {
      BattleWorldScope scope(world);
      clock->Advance(100);
      RunFrame(0);
    }
    if (frame % 60 != 0) continue;
    DigestWriter a, b;
    {
      BattleWorldScope scope(plain);
      plain->WriteState(a);
    }
    {
      BattleWorldScope scope(shown);
      shown->WriteState(b);
    }
    ASSERT_EQ(a.Digest(StateSection::kSim), b.Digest(StateSection::kSim)) << "frame " << frame;
  }
  EXPECT_GT(shown->state().m_step, 200);
  ReleaseSprite(*shown);
  ReleaseSprite(*plain);
}

}  // namespace
}  // namespace battle::test
