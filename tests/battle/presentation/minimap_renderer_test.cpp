// The mini-map's picture: the coordinate conversions as integer tables at
// both zooms, the picture's bounds, the markers' clamps and hot spots, the
// units it marks and their blink, the camera outline's bounds, the picture
// table, and a golden canvas of the sample siege on map 46.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "battle/headless/runner.h"
#include "battle/presentation/camera/battle_camera.h"
#include "battle/presentation/hud/minimap_renderer.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/units/orders.h"
#include "battle/world.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/image_group_table.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view.h"
#include "platform/png.h"
#include "tests/support/sha256.h"
#include "tests/battle/presentation/support/battle_frames.h"
#include "tests/support/ui/golden_frame.h"
#include "tests/support/ui_harness.h"
#include "tools/battle_headless/install_session.h"

namespace battle::test {
namespace {

// A battle the test lays out: screen point = field position / 1024, the
// picture's offset and zoom as set, a camera that records its last move.
class FakeSurroundings final : public MiniMapSurroundings {
 public:
  void ReadFrame(MiniMapFrame* out) override { *out = frame; }
  int32_t Zoom() override { return frame.zoom; }
  MeshPoint MapOffset() override { return frame.map_offset; }
  MeshPoint FieldToScreen(FieldPos at) override { return {at.x >> 10, at.y >> 10}; }
  MeshPoint ProjectToImage(int32_t zoom, int32_t x, int32_t y) override {
    (void)zoom;
    // A turned projection, so that both outline extents are non-zero.
    return {(x + y) / 10, y / 10};
  }
  MeshPoint ImageToField(int32_t zoom, MeshPoint pixel) override {
    last_image_zoom = zoom;
    return {pixel.x * 4, pixel.y * 4};
  }
  CBtlCamera* Camera() override { return camera; }

  MiniMapFrame frame;
  CBtlCamera* camera = nullptr;
  int32_t last_image_zoom = -1;
};

class CameraAround final : public CameraSurroundings {
 public:
  bool KeyHeld(int) override { return false; }
  bool InputBlocked() override { return false; }
  int32_t ScrollSpeed() override { return 1; }
  bool LeaderOf(int32_t, FieldPos*) override { return false; }
  MeshPoint Project(int32_t, FieldPos at) override { return {at.x, at.y}; }
  MeshPoint FieldUnder(int32_t, MeshPoint pixel) override { return pixel; }
  void SetListenerDistances(float, float, float, float) override {}
  void PlaceListener(const float*, const float*, const float*) override {}
};

uint32_t Pixel(const COrvexSurface& s, int32_t x, int32_t y) {
  return s.m_pixels[static_cast<std::ptrdiff_t>(y) * s.m_pitch + x];
}

class BattlePresentationMiniMapRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    harness_ = orvex::test::UiHarness::Shared(&error);
    ASSERT_NE(harness_, nullptr) << error;
    group_ = MiniMapMarkerGroup();
    ASSERT_EQ(1, LoadImageGroup(group_));
  }
  void TearDown() override {
    if (group_ >= 0) ReleaseImageGroup(group_);
  }
  hvgl::IMemoryAllocator* allocator() { return harness_->allocator(); }

  orvex::test::UiHarness* harness_ = nullptr;
  int group_ = -1;
};

TEST_F(BattlePresentationMiniMapRenderer, PictureTableAndOpen) {
  struct Row {
    int32_t map, resource;
  };
  for (const Row& r : std::vector<Row>{{0, 860},
                                       {9, 859},
                                       {13, 895},
                                       {24, 903},
                                       {44, 887},
                                       {45, 81},
                                       {46, 82},
                                       {47, 83},
                                       {48, 0},
                                       {200, 0},
                                       {-1, -1},
                                       {-45, -1}}) {
    EXPECT_EQ(r.resource, MiniMapPictureResource(r.map)) << r.map;
  }
  BtlMiniMapRenderer r;
  EXPECT_EQ(0, r.Open(1, nullptr, nullptr, 0, 0, 46)) << "no allocator";
  EXPECT_EQ(0, r.Open(1, nullptr, allocator(), 0, 0, -1)) << "a negative map number";
  EXPECT_EQ(0, r.Open(1, nullptr, allocator(), 0, 0, 48)) << "resource 0 holds no picture in the sample";
  EXPECT_FALSE(r.is_open());
  // Every map below 48 has its picture in the sample.
  for (int32_t map = 0; map < 48; ++map) {
    ASSERT_EQ(1, r.Open(1, nullptr, allocator(), 10, 20, map)) << map;
    EXPECT_EQ(map, r.map_number());
    EXPECT_EQ(10, r.sprite().m_x);
    EXPECT_EQ(20, r.sprite().m_y);
    EXPECT_EQ(kMiniMapSide, r.sprite().m_w);
    EXPECT_EQ(kMiniMapSide, r.canvas().m_width);
  }
  r.Close();
  EXPECT_FALSE(r.is_open());
}

TEST_F(BattlePresentationMiniMapRenderer, CoordinatesTruncateAtBothZooms) {
  struct ToMini {
    int32_t zoom;
    MeshPoint image, mini;
  };
  // mx = (x - 304) * 192 / 2508, my = (y - 580) * 192 / 1653; zoom 1
  // first scaled by 3072 / 1920 and 2688 / 1680.
  for (const ToMini& r : std::vector<ToMini>{{0, {304, 580}, {0, 0}},
                                             {0, {317, 588}, {0, 0}},
                                             {0, {318, 589}, {1, 1}},
                                             {0, {2812, 2233}, {192, 192}},
                                             {0, {1558, 1406}, {96, 95}},
                                             {0, {0, 0}, {-23, -67}},
                                             {1, {190, 363}, {0, 0}},
                                             {1, {199, 369}, {1, 1}},
                                             {1, {974, 879}, {96, 95}}}) {
    const MeshPoint m = MapImageToMiniMap(r.zoom, r.image);
    EXPECT_EQ(r.mini.x, m.x) << r.zoom << " " << r.image.x;
    EXPECT_EQ(r.mini.y, m.y) << r.zoom << " " << r.image.y;
  }
  EXPECT_EQ(96, ScreenToMiniMap(0, {-100, -200}, {1458, 1206}).x);
  EXPECT_EQ(95, ScreenToMiniMap(0, {-100, -200}, {1458, 1206}).y);

  // A picture at (44, 29) inside a window at (1000, 500).
  CView owner;
  owner.m_x = 1000;
  owner.m_y = 500;
  FakeSurroundings around;
  BtlMiniMapRenderer r;
  r.SetSurroundings(&around);
  ASSERT_EQ(1, r.Open(1, &owner, allocator(), 44, 29, 46));
  struct ToImage {
    int32_t zoom;
    IntPoint screen;
    MeshPoint image;
  };
  for (const ToImage& t : std::vector<ToImage>{{0, {1044, 529}, {304, 580}},
                                               {0, {1045, 530}, {317, 588}},
                                               {0, {1140, 625}, {1558, 1406}},
                                               {0, {1236, 721}, {2812, 2233}},
                                               {0, {900, 400}, {304, 580}},
                                               {0, {5000, 5000}, {2812, 2233}},
                                               {1, {1044, 529}, {190, 362}},
                                               {1, {1140, 625}, {973, 878}}}) {
    around.frame.zoom = t.zoom;
    const MeshPoint m = r.PointToMapImage(t.screen);
    EXPECT_EQ(t.image.x, m.x) << t.zoom << " " << t.screen.x;
    EXPECT_EQ(t.image.y, m.y) << t.zoom << " " << t.screen.y;
  }
  // There and back lands within one mini-map pixel of where it started.
  for (const int32_t zoom : {0, 1}) {
    around.frame.zoom = zoom;
    for (int32_t v = 0; v <= kMiniMapSide; v += 7) {
      const IntPoint screen = {1044 + v, 529 + (kMiniMapSide - v)};
      const MeshPoint back = MapImageToMiniMap(zoom, r.PointToMapImage(screen));
      EXPECT_LE(std::abs(back.x - v), 1) << zoom << " " << v;
      EXPECT_LE(std::abs(back.y - (kMiniMapSide - v)), 1) << zoom << " " << v;
    }
  }
  // The field position: the picture pixel through the inverse, shifted by 10.
  around.frame.zoom = 1;
  const FieldPos p = r.PointToFieldPos({1140, 625});
  EXPECT_EQ(1, around.last_image_zoom);
  EXPECT_EQ((973 * 4) << 10, p.x);
  EXPECT_EQ((878 * 4) << 10, p.y);
  EXPECT_EQ(1044 + 5, r.MiniMapToScreen({5, 7}).x);
  EXPECT_EQ(529 + 7, r.MiniMapToScreen({5, 7}).y);

  // Both ends are on the picture; one pixel past either is not.
  for (const IntPoint in : {IntPoint{1044, 529}, IntPoint{1236, 721}, IntPoint{1044, 721}, IntPoint{1236, 529}})
    EXPECT_EQ(1, r.ContainsPoint(in)) << in.x << "," << in.y;
  for (const IntPoint out : {IntPoint{1043, 529}, IntPoint{1237, 600}, IntPoint{1100, 528}, IntPoint{1100, 722}})
    EXPECT_EQ(0, r.ContainsPoint(out)) << out.x << "," << out.y;
}

TEST_F(BattlePresentationMiniMapRenderer, CameraMovesToThePressedPoint) {
  CameraAround camera_around;
  CBtlCamera camera(&camera_around);
  camera.Reset();
  camera.SetScreenSize(1280, 720);
  camera.CentreOn({1000, 1000});
  FakeSurroundings around;
  around.camera = &camera;
  BtlMiniMapRenderer r;
  r.SetSurroundings(&around);
  ASSERT_EQ(1, r.Open(1, nullptr, allocator(), 0, 0, 46));
  const MeshPoint centre = camera.centre();
  r.MoveCameraTo({96, 96});
  const MeshPoint target = r.PointToMapImage({96, 96});
  EXPECT_EQ(0, camera.move().kind);
  EXPECT_EQ(centre.x, camera.move().start_x);
  EXPECT_EQ(target.x - centre.x, camera.move().delta_x);
  EXPECT_EQ(target.y - centre.y, camera.move().delta_y);
  EXPECT_EQ(1000u, camera.move().duration);
  EXPECT_EQ(0u, camera.move().elapsed);
  // A drag moves it only while pressed and dragging; a locked camera
  // refuses the move.
  camera.StopMove();
  r.DragCamera({10, 10}, 1);
  EXPECT_EQ(-1, camera.move().kind) << "not dragging";
  r.SetDragging(true);
  r.DragCamera({10, 10}, 0);
  EXPECT_EQ(-1, camera.move().kind) << "not pressed";
  r.DragCamera({10, 10}, 1);
  EXPECT_EQ(0, camera.move().kind);
  camera.StopMove();
  camera.SetLocked(true);
  r.MoveCameraTo({50, 50});
  EXPECT_EQ(-1, camera.move().kind);
}

// Markers land at their clamped point less their hot spot, in their style's
// cell of the sheet; hidden units leave the picture as it is; the outline's
// corners frame the visible part.
TEST_F(BattlePresentationMiniMapRenderer, MarkersAndOutlineOnTheCanvas) {
  FakeSurroundings around;
  BtlMiniMapRenderer r;
  r.SetSurroundings(&around);
  ASSERT_EQ(1, r.Open(1, nullptr, allocator(), 0, 0, 46));
  around.frame.skipping = true;  // nothing but the picture
  r.Draw();
  const std::vector<uint32_t> picture(r.canvas().m_pixels,
                                      r.canvas().m_pixels + static_cast<size_t>(r.canvas().m_pitch) * kMiniMapSide);
  const auto at = [&](int32_t x, int32_t y) { return Pixel(r.canvas(), x, y); };
  const auto picture_at = [&](int32_t x, int32_t y) {
    return picture[static_cast<size_t>(y) * r.canvas().m_pitch + x];
  };
  ASSERT_NE(picture_at(96, 96), 0u) << "the map picture is copied in";

  MiniMapFrame& f = around.frame;
  // The blend kernel's result of an opaque marker pixel over the picture.
  const auto over = [&](uint32_t marker, int32_t x, int32_t y) {
    COrvexSurface src, dst;
    EXPECT_EQ(1, src.Create(1, 1, allocator()));
    EXPECT_EQ(1, dst.Create(1, 1, allocator()));
    src.m_pixels[0] = marker;
    dst.m_pixels[0] = picture_at(x, y);
    BlitDescriptor d;
    d.m_p_source = &src;
    d.m_src_w = d.m_src_h = d.m_dst_w = d.m_dst_h = 1;
    d.m_operator = kBlitOpNormal * 4 + kAlphaBlend;
    dst.Blit(d);
    return dst.m_pixels[0];
  };
  // The view: client 640 x 320 at offset (-1280, -640); a screen point is
  // the picture point plus the offset.
  f.skipping = false;
  f.map_offset = {-1280, -640};
  f.client_w = 640;
  f.client_h = 320;
  f.army_colour[0] = 0;
  f.army_colour[2] = 2;
  // Screen points far past the lower right clamp to 191 before the hot spot
  // (10, 14): the headquarters' cell of style 0 at (181, 177).
  f.headquarters[0] = {true, {5000 * 1024, 5000 * 1024}, 0};
  // A fort of the opponent (style 2 / 2 = 1) far up and left: (0, 0) less
  // (11, 15), half outside the canvas.
  f.forts[3] = {true, {-5000 * 1024, -5000 * 1024}, 1};
  // A unit of colour 2 at mini-map (100, 100) (picture (1611, 1441)); one
  // of another side and one in the fog at (60, 60) (picture (1088, 1097))
  // are left out.
  f.unit_count = 3;
  f.units[0].viewing_side = true;
  f.units[0].top_order = 1;
  f.units[0].colour = 2;
  f.units[0].drawn = {1611 - 1280, 1441 - 640};
  f.units[1] = f.units[0];
  f.units[1].viewing_side = false;
  f.units[1].drawn = {1088 - 1280, 1097 - 640};
  f.units[2] = f.units[1];
  f.units[2].viewing_side = true;
  f.units[2].fogged = true;
  r.Draw();
  EXPECT_EQ(over(0xFF3070F0u, 189, 185), at(189, 185)) << "the headquarters' inside";
  EXPECT_EQ(picture_at(181, 177), at(181, 177)) << "the headquarters' transparent corner";
  EXPECT_EQ(over(0xFF901010u, 5, 1), at(5, 1)) << "the fort's ring, opponent style";
  EXPECT_EQ(over(0xFFFF5040u, 100, 100), at(100, 100)) << "the unit's dot of colour 2";
  EXPECT_EQ(over(0xFF000000u, 98, 98), at(98, 98)) << "the dot's rim at its hot spot";
  EXPECT_EQ(picture_at(60, 60), at(60, 60)) << "units of other sides and in the fog are not marked";
  // The outline's corners: P0 = (960, 320), P1 = (1600, 960), so 640
  // picture pixels per 192; the view spans left (1280 - 960) * 192 / 640 =
  // 96, top 96, right 288 -> 191, bottom 192 -> 191.
  for (const IntPoint c : {IntPoint{96, 96}, IntPoint{191, 96}, IntPoint{96, 191}, IntPoint{191, 191}})
    EXPECT_EQ(over(0xFFFFFFFFu, c.x, c.y), at(c.x, c.y)) << c.x << "," << c.y;
  EXPECT_EQ(picture_at(140, 140), at(140, 140)) << "the outline is corners only";

  // While skipping the fogged unit is marked at its leader's field
  // position, and no outline is drawn.
  f.skipping = true;
  f.units[2].leader = {(1088 - 1280) * 1024, (1097 - 640) * 1024};
  r.Draw();
  EXPECT_EQ(over(0xFFFF5040u, 60, 60), at(60, 60));
  EXPECT_EQ(picture_at(96, 96), at(96, 96));
}

TEST(BattlePresentationMiniMapRendererRules, OutlineNeverCollapses) {
  struct Row {
    const char* name;
    MeshPoint p0, p1, offset;
    int32_t w, h;
    MiniMapOutline want;
  };
  // P0 = (0, 0), P1 = (192, 192): one picture pixel per mini-map pixel.
  const std::vector<Row> rows = {
      {"inside", {0, 0}, {192, 192}, {-40, -30}, 100, 80, {40, 30, 140, 110}},
      {"far right and down", {0, 0}, {192, 192}, {-500, -500}, 100, 80, {167, 167, 191, 191}},
      {"far left and up", {0, 0}, {192, 192}, {500, 500}, 100, 80, {0, 0, 25, 25}},
      {"exactly 25 is raised", {0, 0}, {192, 192}, {0, 0}, 25, 20, {0, 0, 25, 25}},
      {"a zero extent counts as 1", {10, 10}, {10, 10}, {-11, -11}, 1, 1, {167, 167, 191, 191}},
      {"twice the scale", {0, 0}, {384, 96}, {-100, -10}, 200, 20, {50, 20, 150, 60}},
  };
  for (const Row& r : rows) {
    const MiniMapOutline o = ComputeMiniMapOutline(r.p0, r.p1, r.offset, r.w, r.h);
    EXPECT_EQ(r.want.left, o.left) << r.name;
    EXPECT_EQ(r.want.top, o.top) << r.name;
    EXPECT_EQ(r.want.right, o.right) << r.name;
    EXPECT_EQ(r.want.bottom, o.bottom) << r.name;
    EXPECT_LE(o.left, 167) << r.name;
    EXPECT_LE(o.top, 167) << r.name;
    EXPECT_GE(o.right, 25) << r.name;
    EXPECT_GE(o.bottom, 25) << r.name;
  }
}

TEST(BattlePresentationMiniMapRendererRules, UnitsShownAndTheirBlink) {
  struct Shown {
    const char* name;
    bool viewing;
    int32_t order;
    bool fogged, skipping, shown;
  };
  for (const Shown& r : std::vector<Shown>{{"seen", true, 1, false, false, true},
                                           {"another side", false, 1, false, false, false},
                                           {"withdrawn", true, kOrderInCamp, false, false, false},
                                           {"withdrawing", true, kOrderWithdrawing, false, true, false},
                                           {"in the fog", true, 1, true, false, false},
                                           {"in the fog while skipping", true, 1, true, true, true}}) {
    MiniMapUnitMark u;
    u.viewing_side = r.viewing;
    u.top_order = r.order;
    u.fogged = r.fogged;
    EXPECT_EQ(r.shown, MiniMapShowsUnit(u, r.skipping)) << r.name;
  }
  struct Tint {
    const char* name;
    bool target;
    int16_t period, phase;
    int32_t rising;
    uint32_t tint;
  };
  // B = max(1, A*A/2); c = B - (p - A/2)^2 rising, (p - A/2)^2 falling;
  // v = (c * 32 / B + 64) mod 256.
  for (const Tint& r : std::vector<Tint>{
           {"no target", false, 20, 0, 1, 0x40404040u},
           {"rising, phase 0", true, 20, 0, 1, 0x40505050u},          // c = 200 - 100 -> 80
           {"rising, phase at half", true, 20, 10, 1, 0x40606060u},   // c = 200 -> 96
           {"falling, phase 0", true, 20, 0, 0, 0x40505050u},         // c = 100 -> 80
           {"falling, phase at half", true, 20, 10, 0, 0x40404040u},  // c = 0 -> 64
           {"period 0", true, 0, 0, 1, 0x40606060u},                  // B = 1, c = 1 -> 96
           {"period 1", true, 1, 1, 0, 0x40606060u},                  // B = 1, c = 1 -> 96
           {"wraps past 255", true, 2, -30, 0, 0x40505050u},          // B = 2, c = 961 -> 15440 mod 256
       }) {
    MiniMapUnitMark u;
    u.order_has_target = r.target;
    u.blink.limit = r.period;
    u.blink.value = r.phase;
    u.blink.rising = r.rising;
    EXPECT_EQ(r.tint, MiniMapUnitTint(u)) << r.name;
  }
}

}  // namespace
}  // namespace battle::test

namespace battle::test {
namespace {

constexpr const char* kMiniMapGolden = "c1906b70dbb7e178a60f10001a4a795d66855f971576dd89ca7733ba87f4e145";

// The sample siege on map 46 at step 10 (watched, at the scene's zoom and
// scroll): the picture of map 46 with both headquarters, the forts, the
// units of the watched side and the camera outline.
TEST(BattlePresentationGoldens, MiniMap46) {
  ScopedSse2Flag portable(0);
  constexpr int kW = BattleFrames::kW, kH = BattleFrames::kH;
  BattleFrames bed;
  ASSERT_TRUE(bed.StartSiege("mini-map golden"));
  headless::Script& script = bed.script;
  BtlSetup& setup = bed.setup;
  script.max_steps = 12;
  const int group = MiniMapMarkerGroup();
  ASSERT_EQ(1, LoadImageGroup(group));

  ReservedArena second(kSecondArenaSize), third(kThirdArenaSize);
  BattleScene scene(&second, &third, kW, kH);
  SceneMiniMapSurroundings around(&scene);
  BtlMiniMapRenderer renderer;
  renderer.SetSurroundings(&around);
  std::vector<uint32_t> canvas;
  int units_marked = 0;
  headless::RunOptions run;
  run.presentation = &scene;
  run.watched = true;
  run.after_frame = [&](BattleWorld& world) {
    if (!canvas.empty() || world.state().m_step < 10) return;
    ASSERT_EQ(1, renderer.Open(1, nullptr, scene.third_allocator(), 1044, 499, world.state().m_map_no));
    renderer.Draw();
    MiniMapFrame f;
    around.ReadFrame(&f);
    for (int32_t i = 0; i < f.unit_count; ++i) units_marked += MiniMapShowsUnit(f.units[i], f.skipping) ? 1 : 0;
    const COrvexSurface& c = renderer.canvas();
    for (int32_t y = 0; y < kMiniMapSide; ++y)
      for (int32_t x = 0; x < kMiniMapSide; ++x) canvas.push_back(Pixel(c, x, y));
    renderer.Close();
  };
  ASSERT_TRUE(headless::RunSingle(script, setup, run).opened);
  ReleaseImageGroup(group);
  ASSERT_EQ(canvas.size(), static_cast<size_t>(kMiniMapSide) * kMiniMapSide);
  EXPECT_GT(units_marked, 0);
  orvex::test::CheckPinnedFrame("minimap46", canvas.data(), kMiniMapSide, kMiniMapSide, kMiniMapSide, kMiniMapGolden);
}

}  // namespace
}  // namespace battle::test
