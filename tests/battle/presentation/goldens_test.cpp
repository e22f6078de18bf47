// Golden frames of the battle's presentation at the portable kernels: a
// small fog frame over a plain picture, and the sample siege on map 46
// presented headless at 1280 x 720 over the sample tree at two steps, each
// equal to the reference composition of its draw list and to its pinned
// SHA-256. A mismatch writes the actual, expected and diff PNGs to
// $ORVEX_SAMPLE_DIR/../golden/ (tests/support/ui/golden_frame.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "battle/field/obj_manager.h"
#include "battle/headless/runner.h"
#include "battle/presentation/banners/senpou_banners.h"
#include "battle/presentation/fog/fog_of_war.h"
#include "battle/presentation/input/scene_input.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/presentation/steps/officer_panel.h"
#include "battle/presentation/steps/scene_directions.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "platform/window_state.h"
#include "platform/png.h"
#include "platform/sj.h"
#include "tests/battle/presentation/support/battle_frames.h"
#include "tests/battle/presentation/support/sample_messages.h"
#include "tests/battle/presentation/support/sample_tactics.h"
#include "tests/battle/presentation/support/scoped_effects.h"
#include "tests/battle/presentation/support/siege_frames.h"
#include "tests/support/sha256.h"
#include "tests/support/ui/golden_frame.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "tools/battle_headless/install_session.h"

namespace battle::test {
namespace {

using orvex::test::CheckGoldenFrame;
using orvex::test::GoldenFrame;

constexpr const char* kFogGolden = "d6ae7df86d96f21abd61613258570796a311a72f8f9ee4e376005ab143c289ae";
constexpr const char* kSiegeStep10Golden = "bd259e3e12d6e2e616e1edd38b517b80c7fd8d0e9639436a5357698e7ac07482";
constexpr const char* kOpeningBandGolden = "d7c583e45dbcef5d84353bad284e6c8b28398a91a74faf77f9030035b59951f6";
// The frame is goldens/tactic_banner.png beside this file.
constexpr const char* kTacticBannerGolden = "830253f66081686e76dc4c95265f25d1e4fd6bfd685cfff7d003399210f8293d";
// The cut-ins drawn (one block: the officer panel, texts, strokes and the
// shifted paint).
constexpr const char* kOpeningTitlesGolden = "8611eaf0ef2c58e6f4e054bc6ff93a77bb4f95f5274f08839e87712a81b2bf9b";
constexpr const char* kCaptureGolden = "e5ac9ab8170bd9df36bdb4bbab99f9097e3ea224466a58a5c9209bc05080fa5c";
constexpr const char* kRetreatGolden = "4113c8def8f4e1159e97146f1b233b34858c93080a3eeb94011afaabd4893a56";
constexpr const char* kVictoryStrokesGolden = "54a954a3ba3861e2cc1a12237e6dfef9e79d0e517ddd9906bc583b88cc5d412f";
constexpr const char* kVictoryTitleGolden = "3112755db178e404ffc2deb3a3c86d1cb20652c65317626de2eeb74af7766396";
constexpr const char* kDefeatGolden = "c146641125bb404a40c44ebba98acda790bd11baf14e744dd62accde53bb447a";
constexpr const char* kInputFrameGolden = "1100ecb4f0d79535a68fa5aceaf801f3ffee0bf9976f4882c19bc335e2cb941c";
constexpr const char* kSiegeStep400Golden = "59b882bd4a54249e25056a356209d8cc7661695b1eade882f305cbbd434cc9f6";
constexpr const char* kAdviceGolden = "1b08aeae3eb76c04456c8a6c1911663bf13d7a78a729b12d90f0373a95873ce2";
// "{name}、今日の練習はここまでにしましょう。"
constexpr int32_t kAdviceMessage = 6353;
constexpr const char* kStatIconGolden = "5b021974f5c7d8e882527f246626984aed5d43464b9ed9566a05096726735a96";

// The fog over a grey picture: one unit of sight 80 at field (60, 50) and
// the headquarters' circle at (250, 150) with sight 30; each picture pixel
// shows the field position of its own coordinates.
TEST(BattlePresentationGoldens, Fog320x200) {
  ScopedSse2Flag portable(0);
  constexpr int32_t kW = 320, kH = 200;
  std::vector<uint32_t> field(static_cast<size_t>(kW) * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      field[static_cast<size_t>(y) * kW + x] = static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 16);
  FogInputs in;
  in.view_sides = 1;
  in.commander_code = 0;
  in.units[0].in_use = true;
  in.units[0].top_order = 1;
  in.units[0].leader = {60 << 10, 50 << 10};
  in.units[0].sight_range = 80;
  in.units[0].alpha = 255;
  in.headquarters[0] = {true, 0, {250 << 10, 150 << 10}};
  in.headquarters_sight = 30;
  COrvexViewSprite fog;
  ASSERT_EQ(1, fog.OpenFogOfWar(kW, kH));
  fog.SetZoom(0);
  fog.UpdateFogOfWar({0, 0}, FogSurface{kW, kH, field.data()}, in);
  std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH, 0xFF808080u);
  fog.Draw(frame.data(), kW, kH);
  // Inside the unit's sight the picture is untouched, far outside it is
  // darkened.
  EXPECT_EQ(frame[static_cast<size_t>(52) * kW + 60], 0xFF808080u);
  EXPECT_EQ(frame[static_cast<size_t>(150) * kW + 250], 0xFF808080u);
  EXPECT_NE(frame[static_cast<size_t>(196) * kW + 20], 0xFF808080u);
  orvex::test::CheckPinnedFrame("fog320x200", frame.data(), kW, kH, kW, kFogGolden);
}

// The map picture's sprite and the part sprites on the battle's screen, at
// the map scroll; a zoom there and back keeps every part's visibility.
// Returns the number of parts shown.
int CheckSprites(BattleScene& scene, BattleWorld& world) {
  const MeshPoint scroll = scene.map_view().scroll();
  const int32_t zoom = scene.map_view().zoom();
  const COrvexSprite& map = scene.map_pictures().sprite();
  EXPECT_NE(map.m_p_screen, nullptr);
  EXPECT_EQ(map.m_z, 16u);
  EXPECT_EQ(map.m_blit.m_p_source, &scene.map_pictures().picture(zoom));
  EXPECT_EQ(map.m_x, scroll.x);
  EXPECT_EQ(map.m_y, scroll.y);
  EXPECT_EQ(map.m_w, BattleMapView::ImageWidth(zoom));
  EXPECT_EQ(scene.fog_sprite().m_z, 48u);
  EXPECT_NE(scene.fog_sprite().m_p_screen, nullptr);
  const CBtlObjManager& m = world.objects();
  std::vector<bool> shown;
  int count = 0;
  for (int i = 0; i < m.m_partCount; ++i) {
    const COrvexSprite& s = scene.parts().sprite(i);
    shown.push_back(scene.parts().visible(i));
    count += scene.parts().visible(i) ? 1 : 0;
    if (s.m_p_screen == nullptr) continue;
    EXPECT_EQ(s.m_z, kPartDepth);
    EXPECT_EQ(s.m_x, scroll.x + m.parts[i].image_pos[zoom][0]) << i;
    EXPECT_EQ(s.m_y, scroll.y + m.parts[i].image_pos[zoom][1]) << i;
    EXPECT_EQ((s.m_flags & kSpriteVisible) != 0, scene.parts().visible(i)) << i;
  }
  for (const int32_t z : {1 - zoom, zoom}) {
    scene.ApplyMapZoom(z);
    EXPECT_EQ(scene.map_pictures().sprite().m_blit.m_p_source, &scene.map_pictures().picture(z));
    for (int i = 0; i < m.m_partCount; ++i) {
      EXPECT_EQ(scene.parts().visible(i), shown[static_cast<size_t>(i)]) << i;
      const COrvexSprite& s = scene.parts().sprite(i);
      if (s.m_p_screen != nullptr) {
        EXPECT_EQ(s.m_blit.m_p_source, &scene.parts().surface(i, z)) << i;
      }
    }
  }
  return count;
}

// The sample siege presented as the demo presents it: the map picture,
// its buildings, the units' figures, banners and overhead panels and the
// fog at steps 10 and 400.
TEST(BattlePresentationGoldens, Siege46) {
  ScopedSse2Flag portable(0);
  constexpr int kW = BattleFrames::kW, kH = BattleFrames::kH;
  BattleFrames bed;
  ASSERT_TRUE(bed.StartSiege("battle goldens"));
  orvex::test::UiHarness& harness = bed.harness;
  headless::Script& script = bed.script;
  BtlSetup& setup = bed.setup;

  ReservedArena second(kSecondArenaSize), third(kThirdArenaSize);
  BattleScene scene(&second, &third, kW, kH);
  const orvex::test::OwnDraws fog = {{&scene.fog_sprite(), [&scene](COrvexSurface& ref) {
                                        scene.fog().Draw(ref.m_pixels, static_cast<size_t>(ref.m_pitch), ref.m_height);
                                      }}};
  struct Shot {
    int32_t step;
    const char* name;
    const char* pin;
  };
  const std::vector<Shot> shots = {{10, "siege46_step10", kSiegeStep10Golden},
                                   {400, "siege46_step400", kSiegeStep400Golden}};
  // Nothing after the last shot is read: the battle stops there.
  script.max_steps = shots.back().step;
  size_t next = 0;
  std::vector<GoldenFrame> frames;
  headless::RunOptions run;
  run.presentation = &scene;
  // Watched, as the demo's window plays it: the units are drawn.
  run.watched = true;
  int parts_shown = 0;
  run.after_frame = [&](BattleWorld& world) {
    if (next < shots.size() && world.state().m_step >= shots[next].step) {
      frames.push_back(CheckGoldenFrame(shots[next].name, harness.display(), kW, kH, shots[next].pin, fog));
      ++next;
      if (next == 1) parts_shown = CheckSprites(scene, world);
    }
  };
  const headless::RunResult r = headless::RunSingle(script, setup, run);
  ASSERT_TRUE(r.opened);
  // The headquarters, the forts and the gates have their looks shown.
  EXPECT_GE(parts_shown, 2);
  ASSERT_EQ(frames.size(), shots.size());
  for (const GoldenFrame& f : frames) {
    ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
    // Not one colour: the map's picture is there.
    std::set<uint32_t> colours(f.actual.begin(), f.actual.end());
    EXPECT_GT(colours.size(), 16u);
  }
}

// The opening's band on the battle's sprite screen while it opens from its
// middle: the frame shows the packed picture's rows the band cuts, at the
// band's place, pixel for pixel.
TEST(BattlePresentationGoldens, OpeningBandOpening) {
  SiegeFrames siege;
  ASSERT_TRUE(siege.Start(5));
  BattleScene& scene = siege.scene();
  GoldenFrame frame;
  SceneDirectionScene::Picture band;
  bool shot = false;
  const auto after_frame = [&](BattleWorld&) {
    const CBtlDirectionBase* playing = scene.direction_stage().playing();
    if (shot || playing == nullptr || playing->kind() != kDirOpening || playing->clock() < 750) return;
    shot = true;
    for (const SceneDirectionScene::Picture& p : scene.direction_scene().pictures())
      if (p.shown && p.kind == PictureKind::kPacked && p.part == 446) {
        band.at = p.at;
        band.source = p.source;
        band.visible = p.visible;
      }
    frame = siege.Shot("opening_band", kOpeningBandGolden);
  };
  ASSERT_TRUE(siege.Run(after_frame));
  ASSERT_TRUE(shot);
  ASSERT_TRUE(band.visible);
  // Half open: fewer rows than the picture's 448, centred on its middle.
  EXPECT_EQ(band.source.x, 0);
  EXPECT_EQ(band.source.w, 1280);
  EXPECT_GT(band.source.h, 40);
  EXPECT_LT(band.source.h, 448);
  EXPECT_EQ(band.source.y + band.source.h / 2, 224);
  const COrvexSurface* packed = LoadPackedImageToScratch({1280, 448}, 446);
  ASSERT_NE(packed, nullptr);
  int compared = 0;
  for (int32_t y = 0; y < band.source.h; y += 5) {
    for (int32_t x = 0; x < band.source.w; x += 7) {
      const uint32_t want =
          packed->m_pixels[static_cast<size_t>(band.source.y + y) * packed->m_pitch + x] | 0xFF000000u;
      ASSERT_EQ(frame.At(band.at.x + x, band.at.y + y) | 0xFF000000u, want) << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
}

// The same frame where no frame pump draws (the opening starts in the
// battle's first frame, before anything drew the battle): the opening's
// screen freezes the battle all the same, not a black back buffer.
TEST(BattlePresentationGoldens, OpeningBandWithoutFramePump) {
  SiegeFrames siege;
  ASSERT_TRUE(siege.Start(5));
  siege.WithoutFramePump();
  BattleScene& scene = siege.scene();
  bool shot = false;
  GoldenFrame frame;
  int32_t band_top = -1;
  const auto after_frame = [&](BattleWorld&) {
    const CBtlDirectionBase* playing = scene.direction_stage().playing();
    if (shot || playing == nullptr || playing->kind() != kDirOpening || playing->clock() < 750) return;
    shot = true;
    for (const SceneDirectionScene::Picture& p : scene.direction_scene().pictures())
      if (p.shown && p.visible && p.kind == PictureKind::kPacked && p.part == 446) band_top = p.at.y;
    frame = siege.Shot("opening_band_without_pump", kOpeningBandGolden);
  };
  ASSERT_TRUE(siege.Run(after_frame));
  EXPECT_TRUE(shot);
  // Above the band the frozen battle shows: the map's many colours, not
  // the black of a back buffer nothing drew.
  ASSERT_GT(band_top, 20);
  std::set<uint32_t> colours;
  for (int32_t y = 0; y < band_top; ++y)
    for (int32_t x = 0; x < SiegeFrames::kW; ++x) colours.insert(frame.At(x, y) & 0xFFFFFFu);
  EXPECT_GT(colours.size(), 16u);
}

// A tactic banner of the player's commander held in place after its
// 500 ms slide: its frame with the tactic's name, the commander's card from
// the command window in the card's frame and the tactic's icon (group 135),
// the card and the icon drawn at their places in the banner, pixel for
// pixel where they are opaque.
TEST(BattlePresentationGoldens, TacticBannerIcon) {
  SiegeFrames siege;
  ASSERT_TRUE(siege.Start(3));
  BattleScene& scene = siege.scene();
  constexpr int kW = SiegeFrames::kW, kH = SiegeFrames::kH;
  GoldenFrame frame;
  IntRect banner{};
  IntRect icon{};
  int32_t icon_part = -1;
  std::vector<IntRect> frames;
  IntRect card{};
  bool card_shown = false;
  // The commander's card as the command window held it at the shot.
  std::vector<uint32_t> card_pixels;
  IntSize card_size{};
  bool shot = false;
  const auto after_frame = [&](BattleWorld& world) {
    if (shot || scene.direction_stage().playing() != nullptr || world.state().m_step < 1) return;
    shot = true;
    SenpouBannerQueue& q = scene.tactic_banners();
    q.Open({kW, kH});
    const int side = GetPlayerSide(world.state());
    ShowTacticBanner(&q, side * 16);
    if (q.count(side) != 1) return;
    q.Update(0);
    q.Update(500);
    const CBtlSimpleSenpouDirection& b = *q.at(side, 0);
    banner = b.rect();
    icon_part = b.icon_part();
    const COrvexSprite& s = b.icon_sprite();
    if (s.m_p_screen != nullptr) icon = {s.m_x, s.m_y, s.m_w, s.m_h};
    for (const COrvexSprite* f : {&b.frame_sprite(), &b.card_frame_sprite()})
      if (f->m_p_screen != nullptr && (f->m_flags & kSpriteVisible) != 0)
        frames.push_back({f->m_x, f->m_y, f->m_w, f->m_h});
    const COrvexSprite& c = b.card_sprite();
    card = {c.m_x, c.m_y, c.m_w, c.m_h};
    card_shown = c.m_p_screen != nullptr && (c.m_flags & kSpriteVisible) != 0;
    if (const COrvexSurface* portrait = scene.hud().GetUnitCard(side * 16); portrait != nullptr) {
      card_size = {portrait->m_width, portrait->m_height};
      for (int32_t y = 0; y < portrait->m_height; ++y)
        for (int32_t x = 0; x < portrait->m_width; ++x)
          card_pixels.push_back(portrait->m_pixels[static_cast<size_t>(y) * portrait->m_pitch + x]);
    }
    frame = siege.Shot("tactic_banner", kTacticBannerGolden);
    q.Close();
  };
  ASSERT_TRUE(siege.Run(after_frame));
  ASSERT_TRUE(shot);
  ASSERT_GE(icon_part, CBtlSimpleSenpouDirection::kIconBase);
  // Slid in from the left edge; the icon at its place in the banner.
  EXPECT_EQ(0, banner.x);
  EXPECT_EQ((IntPoint{banner.x + 102, banner.y + 36}), (IntPoint{icon.x, icon.y}));
  // The frame over the whole banner and the card's frame, both shown.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (IntRect{banner.x, banner.y, 300, 77}));
  EXPECT_EQ(frames[1], (IntRect{banner.x + 43, banner.y + 7, 50, 62}));
  ASSERT_EQ(1, LoadImageGroup(CBtlSimpleSenpouDirection::kIconGroup));
  IntRect part{};
  const COrvexSurface* sheet = GetImagePart(icon_part, &part);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(part.w, icon.w);
  EXPECT_EQ(part.h, icon.h);
  int opaque = 0;
  for (int32_t y = 0; y < part.h; ++y) {
    for (int32_t x = 0; x < part.w; ++x) {
      const uint32_t want = sheet->m_pixels[static_cast<size_t>(part.y + y) * sheet->m_pitch + part.x + x];
      if ((want >> 24) != 0xFF) continue;
      ++opaque;
      ASSERT_EQ(frame.At(icon.x + x, icon.y + y) | 0xFF000000u, want) << x << "," << y;
    }
  }
  ReleaseImageGroup(CBtlSimpleSenpouDirection::kIconGroup);
  EXPECT_GT(opaque, part.w * part.h / 4);
  // The commander's card, 48 x 60 inside its frame, shown as its command
  // window holds it: a picture, not the banner's plain background.
  EXPECT_TRUE(card_shown);
  EXPECT_EQ(card, (IntRect{banner.x + 44, banner.y + 8, 48, 60}));
  ASSERT_EQ(card_size, (IntSize{48, 60})) << "no card for the commander";
  int card_opaque = 0;
  std::set<uint32_t> colours;
  for (int32_t y = 0; y < card_size.h; ++y) {
    for (int32_t x = 0; x < card_size.w; ++x) {
      const uint32_t want = card_pixels[static_cast<size_t>(y) * card_size.w + x];
      if ((want >> 24) != 0xFF) continue;
      ++card_opaque;
      colours.insert(want);
      ASSERT_EQ(frame.At(card.x + x, card.y + y) | 0xFF000000u, want) << x << "," << y;
    }
  }
  EXPECT_GT(card_opaque, card_size.w * card_size.h * 3 / 4);
  EXPECT_GT(colours.size(), 16u) << "a flat card";
}

// The cut-ins of the sample siege as they play, each on its pushed sprite
// screen over the frozen battle: the opening's titles over the commander's
// portrait and nameplate (its names drawn), the capture's band and title,
// the retreat's banner painted at its shift, and the victory's title
// stroke by stroke and whole (the battle's 100 ms frames draw one stroke
// each, so the whole title comes at 4700, not 4100). Each equals its reference composition and
// its pin; the pictures' own surfaces are checked where they show.
// A moment of a cut-in: the first frame on which a direction of `kind`
// plays at `at_ms` or later, shot as `name` against `pin`.
struct CutInMoment {
  int32_t kind;
  uint32_t at_ms;
  const char* name;
  const char* pin;
};

// Plays the siege; once its opening is over `request` asks for directions.
// Each moment is shot in turn and `on_shot` called with its index and its
// frame; returns how many were shot.
size_t PlayMoments(SiegeFrames& siege, const std::function<void(BattleWorld&)>& request,
                   const std::vector<CutInMoment>& moments,
                   const std::function<void(size_t, const GoldenFrame&)>& on_shot) {
  size_t next = 0;
  bool requested = false;
  const auto after_frame = [&](BattleWorld& world) {
    const CBtlDirectionBase* playing = siege.scene().direction_stage().playing();
    if (!requested && playing == nullptr && world.state().m_step >= 1) {
      requested = true;
      request(world);
    }
    if (next >= moments.size() || playing == nullptr || playing->kind() != moments[next].kind ||
        playing->clock() < moments[next].at_ms)
      return;
    const GoldenFrame frame = siege.Shot(moments[next].name, moments[next].pin);
    on_shot(next, frame);
    ++next;
  };
  EXPECT_TRUE(siege.Run(after_frame));
  return next;
}

TEST(BattlePresentationGoldens, CutIns) {
  SiegeFrames siege;
  ASSERT_TRUE(siege.Start(3));
  BattleScene& scene = siege.scene();
  const std::vector<CutInMoment> moments = {{kDirOpening, 7000, "cut_in_opening_7000", kOpeningTitlesGolden},
                                            {kDirCapture, 1500, "cut_in_capture_1500", kCaptureGolden},
                                            {kDirRetreat, 1800, "cut_in_retreat_1800", kRetreatGolden},
                                            {kDirWin, 3000, "cut_in_victory_3000", kVictoryStrokesGolden},
                                            {kDirWin, 4800, "cut_in_victory_4800", kVictoryTitleGolden}};
  const auto request = [](BattleWorld& world) {
    const int32_t side = GetPlayerSide(world.state());
    world.directions().RequestBattleDirection(kDirCapture, side * 16 + 1, 0, 0);
    world.directions().RequestBattleDirection(kDirRetreat, side * 16 + 2, 0, 0);
    world.directions().RequestWinDirectionOfUnit(world.units().GetUnit(side * 16));
  };
  int screens_during = 0;
  int panel = 0;
  int battle_sprites = 0, on_cut_in = 0;
  const auto on_shot = [&](size_t i, const GoldenFrame&) {
    screens_during = std::max(screens_during, static_cast<int>(g_p_display_manager->m_screen_count));
    if (i != 0) return;
    // The panels, built when first drawn (during the opening's hold), and
    // the figures are on the battle's screen, never over the cut-in.
    const COrvexSpriteScreen* cut_in = g_p_display_manager->TopmostScreen();
    for (int slot = 0; slot < 32; ++slot) {
      const PanelSprites& p = scene.panel_sprites(slot);
      for (const COrvexSprite* s : {&p.sprite(0), &p.sprite(1), &p.portrait(), &p.dot(0)}) {
        battle_sprites += s->m_p_screen != nullptr;
        on_cut_in += s->m_p_screen == cut_in;
      }
      if (p.troops().m_created != 0) on_cut_in += p.troops().m_p_digit_sprites[0].m_p_screen == cut_in;
      for (int32_t k = 0; scene.figures(slot, k) != nullptr; ++k) {
        battle_sprites += scene.figures(slot, k)->body(0).m_p_screen != nullptr;
        on_cut_in += scene.figures(slot, k)->body(0).m_p_screen == cut_in;
      }
    }
    // At 7000 the opening shows its panel: the portrait and the nameplate.
    for (const SceneDirectionScene::Picture& p : scene.direction_scene().pictures())
      panel += p.shown && p.visible && p.z == OfficerPanel::kZ && (p.kind == PictureKind::kPortrait || p.part == 2286);
  };
  EXPECT_EQ(PlayMoments(siege, request, moments, on_shot), moments.size());
  EXPECT_EQ(panel, 2);
  EXPECT_GT(battle_sprites, 0);
  EXPECT_EQ(on_cut_in, 0);
  // The cut-ins played on a screen of their own, popped after them.
  EXPECT_EQ(screens_during, 2);
  EXPECT_EQ(g_p_display_manager->m_screen_count, 1u);
}

// The defeat's title at 1170 ms, dropped to its centre and opaque over the
// faded-in background; the defeat's End finishes the battle.
TEST(BattlePresentationGoldens, DefeatTitle) {
  SiegeFrames siege;
  ASSERT_TRUE(siege.Start(3));
  BattleScene& scene = siege.scene();
  const std::vector<CutInMoment> moments = {{kDirLose, 1170, "cut_in_defeat_1170", kDefeatGolden}};
  IntPoint title_at{-1, -1};
  int32_t title_opacity = -1;
  int title_opaque = 0, title_shown = -1;
  const auto on_shot = [&](size_t, const GoldenFrame& frame) {
    for (const SceneDirectionScene::Picture& p : scene.direction_scene().pictures()) {
      if (!p.shown || p.part != 1897) continue;
      title_at = p.at;
      title_opacity = p.opacity;
    }
    // The title's own pixels, read from its image group, at the centre.
    title_shown = orvex::test::PartPixelsShown(frame, 1897, {(SiegeFrames::kW - 640) / 2, (SiegeFrames::kH - 160) / 2},
                                               &title_opaque);
  };
  const auto request = [](BattleWorld& world) { world.directions().RequestBattleDirection(kDirLose, 0, 0, 0); };
  EXPECT_EQ(PlayMoments(siege, request, moments, on_shot), moments.size());
  EXPECT_EQ(title_at, (IntPoint{(SiegeFrames::kW - 640) / 2, (SiegeFrames::kH - 160) / 2}));
  EXPECT_EQ(title_opacity, 255);
  EXPECT_GT(title_opaque, 640 * 160 / 16);
  EXPECT_EQ(title_shown, title_opaque) << "the defeat's title, part 1897";
}

// A tactic of the other side applied to the player's commander early in
// the siege: its stat icons wait on the commander's tactic queue and show
// one after another at its panel (+ (18, 12)) in the other side's army
// colour; the frame 600 ms after the application shows the first, faded
// in.
TEST(BattlePresentationGoldens, StatIconAtThePanel) {
  SiegeFrames siege;
  ASSERT_TRUE(siege.Start(12));
  // The pop-ups are effects.
  ScopedEffects effects;
  ASSERT_TRUE(effects.created);
  BattleScene& scene = siege.scene();
  int frames_after = -1;
  int32_t slot = -1;
  bool shot = false;
  const auto after_frame = [&](BattleWorld& world) {
    if (shot) return;
    if (frames_after < 0) {
      if (scene.direction_stage().playing() != nullptr || world.state().m_step < 1) return;
      const int side = GetPlayerSide(world.state());
      slot = side * 16;
      CUnitFormation* commander = world.units().GetUnit(slot);
      CUnitFormation* other = world.units().GetUnit((1 - side) * 16);
      const CTactics* tactic = TacticChangingStats();
      ASSERT_TRUE(commander != nullptr && other != nullptr && tactic != nullptr);
      ASSERT_GE(commander->AddTacticEffect(other, tactic), 0);
      ASSERT_GE(scene.popup_queue(slot, 0).write, 2);
      frames_after = 0;
      return;
    }
    if (++frames_after < 6) return;
    shot = true;
    const auto* icon = static_cast<const CEffectAnime*>(scene.popup_queue(slot, 0).current);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->IsVisible());
    const MeshPoint panel = scene.unit_presentation().panel(slot).pos();
    EXPECT_EQ((IntPoint{icon->m_x, icon->m_y}), (IntPoint{panel.x + 18, panel.y + 12}));
    // Its sprite is drawn on the screen, at the panel.
    const COrvexSprite& sprite = icon->m_sprite;
    EXPECT_GT(sprite.m_blit.m_opacity, 0);
    EXPECT_TRUE(sprite.m_x >= 0 && sprite.m_y >= 0 && sprite.m_x + sprite.m_w <= SiegeFrames::kW &&
                sprite.m_y + sprite.m_h <= SiegeFrames::kH)
        << sprite.m_x << "," << sprite.m_y;
    siege.Shot("stat_icon_at_the_panel", kStatIconGolden);
  };
  ASSERT_TRUE(siege.Run(after_frame));
  ASSERT_TRUE(shot);
}

// The advisor's advice (message 6353, naming the player) in the message
// window over the siege as its dim begins, once the window waits on its page and
// takes input: the frame, the text naming the player, the advisor's face
// behind the panel and his name plate. The click that ends the advice
// comes whatever the frame's check says; should it not end the advice,
// the test fails and lets the window go.
TEST(BattlePresentationGoldens, AdviceInTheMessageWindow) {
  SiegeFrames siege;
  ASSERT_TRUE(siege.Start(3));
  orvex::test::UiHarness& harness = siege.harness();
  const ScopedSampleMessages messages(harness.allocator());
  ASSERT_TRUE(messages.ok());
  CMesWin::CreateParts(harness.allocator());
  std::vector<std::string> texts;
  SetMessageWindowTapForTesting([&](const char* kind, const char* text) {
    if (std::string(kind) == "person") texts.emplace_back(text);
  });
  bool requested = false, face = false;
  int clicked_at = 0, forced = 0;
  IntRect window{};
  COrvexDisplayManager* display = harness.display();
  harness.EveryFrame([&] {
    const bool waiting = display->m_p_modal_root == &g_mesWin && (g_mesWin.m_flags & kViewCheckedOrCatchAll) != 0;
    if (!waiting) return;
    if (clicked_at != 0) {
      // Bounded: a click that did not end the advice fails the test.
      if (harness.frames() - clicked_at > 10 && forced++ == 0) g_modalResult = 1;
      return;
    }
    if ((display->m_input_flags & kInputFlagDiscard) != 0) return;
    clicked_at = harness.frames();
    window = g_mesWin.GetAbsoluteRect();
    const COrvexSprite* portrait = g_mesWin.portrait_sprite();
    face = portrait != nullptr && (portrait->m_flags & kSpriteVisible) != 0;
    struct ClickAfter {
      orvex::test::UiHarness& h;
      IntRect at;
      ~ClickAfter() { h.script().Click(at.x + at.w / 2, at.y + at.h / 2); }
    } click{harness, window};
    siege.Shot("advice_message", kAdviceGolden);
  });
  const auto after_frame = [&](BattleWorld& world) {
    if (requested || siege.scene().direction_stage().playing() != nullptr || world.state().m_step < 1) return;
    requested = true;
    world.directions().RequestBattleDirection(kDirAdvice, kAdviceMessage, 1, 0);
  };
  EXPECT_TRUE(siege.Run(after_frame));
  SetMessageWindowTapForTesting(nullptr);
  const bool open_after = g_mesWin.IsShownOpen();
  if (open_after) g_mesWin.Close();
  g_mesWin.ReleaseSprite();
  ASSERT_NE(0, clicked_at) << "the advice never waited for input";
  EXPECT_EQ(0, forced) << "the click ended the advice";
  EXPECT_FALSE(open_after);
  ASSERT_EQ(1u, texts.size());
  EXPECT_NE(std::string::npos, texts[0].find("今日の練習はここまでにしましょう。"_sj)) << texts[0];
  EXPECT_EQ((IntPoint{window.w, window.h}), (IntPoint{kMessagePanelW, kMessagePanelH}));
  EXPECT_TRUE(face) << "the advisor's face";
}

// The route arrows' effects (their kinds play in the effects' last pool)
// shown on `screen`: all of them, and those reaching into the frame.
struct ArrowEffects {
  int shown = 0;
  int in_frame = 0;
};
ArrowEffects RouteArrowsDrawn(const COrvexSpriteScreen* screen) {
  ArrowEffects out;
  const EffectManagerState* effects = CurrentEffectManager();
  if (effects == nullptr || effects->m_pools[kEffectPoolCount - 1] == nullptr) return out;
  for (int i = 0; i < kEffectPoolSizes[kEffectPoolCount - 1]; ++i) {
    const CEffectAnime& e = effects->m_pools[kEffectPoolCount - 1][i];
    const COrvexSprite& s = e.m_sprite;
    if (e.m_active == 0 || !e.IsVisible() || s.m_p_screen != screen || s.m_blit.m_opacity == 0) continue;
    ++out.shown;
    out.in_frame +=
        s.m_x + s.m_w > 0 && s.m_y + s.m_h > 0 && s.m_x < SiegeFrames::kW && s.m_y < SiegeFrames::kH ? 1 : 0;
  }
  return out;
}

// The battle's input drawn over the sample siege: one of the player's
// units clicked and selected (its route's volley launched a second later,
// in the arrows' pool), a drag under way from the top left (the selection
// frame, the units it spans pending), and the pause marker at the top of
// its blink.
TEST(BattlePresentationGoldens, InputFrame) {
  SiegeFrames siege;
  ASSERT_TRUE(siege.Start(400));
  // The route's markers are effect animations.
  ScopedEffects effects;
  ASSERT_TRUE(effects.created);
  BattleScene& scene = siege.scene();
  const int saved_active = g_app_active;
  g_app_active = 1;
  enum Phase { kSelect, kWait, kDone } phase = kSelect;
  int frames = 0;
  int32_t selected_slot = -1;
  int arrows = 0;
  ArrowEffects arrows_drawn;
  std::vector<GoldenFrame> shots;
  const auto send = [&scene](int32_t type, IntPoint at) {
    ViewEvent e;
    e.m_type = type;
    e.m_x = at.x;
    e.m_y = at.y;
    scene.input().OnEvent(e);
  };
  ASSERT_TRUE(siege.Run([&](BattleWorld& world) {
    BattleInput* input = scene.input().input();
    if (phase == kDone || input == nullptr || input->IsPointerInputBlocked()) return;
    switch (phase) {
      case kSelect:
        for (int slot = 0; slot < 16 && selected_slot < 0; ++slot) {
          const CUnitFormation* u = world.units().GetUnit(slot);
          IntPoint at{};
          if (u == nullptr || u->m_route.m_current == nullptr || !scene.input().LeaderOnScreen(*u, &at)) continue;
          send(kBattleEventMove, at);
          send(kBattleEventLeftDown, at);
          send(kBattleEventLeftUp, at);
          if (input->pointer().SelectedMask() == 1u << slot) selected_slot = slot;
        }
        if (selected_slot >= 0) phase = kWait;
        break;
      case kWait: {
        // A second after the click the route's first volley is in flight.
        if (++frames < 12) break;
        // The drag is shot in the frame it starts: the next frame's follow-up
        // ends a press whose button is not held.
        send(kBattleEventMove, {40, 40});
        send(kBattleEventLeftDown, {40, 40});
        send(kBattleEventMove, {700, 520});
        scene.input().DrawSelectionFrame();
        BattleState& s = world.state();
        const int32_t saved_time = s.m_last_step_time;
        s.m_pause_requested = 1;
        s.m_last_step_time = 500;
        scene.input().UpdatePauseMarker();
        arrows = scene.missiles().ActiveCount(1);
        shots.push_back(siege.Shot("battle_input_frame", kInputFrameGolden));
        arrows_drawn = RouteArrowsDrawn(g_p_display_manager->TopmostScreen());
        s.m_pause_requested = 0;
        s.m_last_step_time = saved_time;
        scene.input().UpdatePauseMarker();
        send(kBattleEventLeftUp, {700, 520});
        phase = kDone;
        break;
      }
      case kDone:
        break;
    }
  }));
  g_app_active = saved_active;
  EXPECT_GE(selected_slot, 0) << "a unit was clicked and selected";
  ASSERT_EQ(shots.size(), 1u) << "the drag was shot";
  EXPECT_GT(arrows, 0) << "the route's arrows in flight";
  // Each arrow in flight is an effect of its own on the shot screen, and
  // the frame shows those over the view.
  EXPECT_EQ(arrows_drawn.shown, arrows) << "an arrow in flight without its effect";
  EXPECT_GT(arrows_drawn.in_frame, 0) << "the route's arrows drawn in the frame";
}

}  // namespace
}  // namespace battle::test
