// Effect animations over the sample tree's 56 kinds: timing and frames,
// pools running full, suppression, depth, scrolling and following, fades,
// view changes, premultiplied kinds, refused kind files, and no allocation
// while effects play.
#include "ui/sprites/effect_anime.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_pools.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/sprites/sprite_fixtures.h"
#include "tools/mkdata/gen/sprite_art.h"
#include "tools/mkdata/writers/aimg_writer.h"
#include "tools/mkdata/writers/effect_kind_writer.h"
#include "tools/mkdata/writers/unit_sheet_writer.h"

namespace orvex::test {
namespace {

// Sample kinds by flag: kind % 8 picks none, bit 0, 1, 2, 3, 4, 6, 7.
constexpr int kPlainKind = 0;
constexpr int kScreenFixedKind = 3;
constexpr int kAddKind = 4;
// The list of flags above passes over bit 5, so kind 6 carries bit 6.
constexpr int kDeepKind = 6;

// The manager is created once for the whole suite and its state is static, so effects and the
// current view would carry over from one test to the next. SetUp therefore stops all effects and
// returns to view 0 before each test.
class EffectAnime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // Leaving here keeps created_ at 0, and the check in SetUp then fails every test of the suite.
    if (UiHarness::Shared(&error) == nullptr) return;
    EffectManagerState::Init(&state_);
    created_ = CreateEffectManager();
  }
  static void TearDownTestSuite() { DestroyEffectManager(); }
  void SetUp() override {
    ASSERT_EQ(created_, 1);
    StopAllEffects();
    state_.m_view = 0;
  }

  // A 10-frame strip of 32 x 32 cells at 20 fps (room for 16, so that the
  // fractions are exact).
  void MakeKind(EffectKindDef* def, std::vector<EffectFrameDef>* frames, COrvexSurface* image, uint32_t flags) {
    // 512 pixels are 16 cells of 32, and sixteenths are exact in binary floating point, so frame f
    // starts at exactly 32 x f. The pivot is 512 / 32 = 16 pixels across and half of the height,
    // 16, down.
    ASSERT_EQ(image->Create(512, 32, &allocator_), 1);
    for (int f = 0; f < 10; ++f) frames->push_back({f / 16.0f, 0, 1 / 16.0f, 1, 1 / 32.0f, 0.5f});
    def->m_header = {10, 20, 1, flags};
    // The definition only points into the caller's vector. The vector must outlive every effect
    // bound to the definition and must not grow after this line.
    def->m_p_frames = frames->data();
  }

  static EffectManagerState state_;
  static int created_;
  TestAllocator allocator_;
};
EffectManagerState EffectAnime::state_;
int EffectAnime::created_ = 0;

TEST_F(EffectAnime, FramesFollowTheClockAndAOneShotStopsAtItsEnd) {
  EffectKindDef def;
  std::vector<EffectFrameDef> frames;
  COrvexSurface image;
  MakeKind(&def, &frames, &image, 0);
  CEffectAnime e;
  ASSERT_EQ(e.Bind(&image, &def), 1);
  EXPECT_EQ(e.Bind(&image, &def), 0) << "bound once";
  // Ten frames at 20 per second last 500 ms.
  EXPECT_EQ(e.m_duration_ms, 500);
  ASSERT_EQ(e.Start(&def, &image, 3, 0, 0, 1, nullptr), 1);
  e.SetPos({100, 50});
  e.Tick({0, 0}, 250);
  // 250 ms at 20 frames per second is frame 5, and at 499 ms the fraction is dropped, 9.98
  // becoming frame 9.
  EXPECT_EQ(e.m_sprite.m_blit.m_src_x, 5 * 32);
  EXPECT_EQ(e.m_sprite.m_x, 100 - 16) << "pivot";
  EXPECT_EQ(e.m_sprite.m_y, 50 - 16);
  e.Tick({0, 0}, 249);
  EXPECT_EQ(e.m_active, 1);
  EXPECT_EQ(e.m_sprite.m_blit.m_src_x, 9 * 32);
  EXPECT_EQ(e.Tick({0, 0}, 1), -1);
  EXPECT_EQ(e.m_active, 0) << "stops on the tick that reaches 500";
  EXPECT_FALSE(e.IsVisible());
  ASSERT_EQ(e.Start(&def, &image, 3, 0, 1, 1, nullptr), 1);
  e.Tick({0, 0}, 500);
  EXPECT_EQ(e.m_active, 1) << "a loop starts again";
  EXPECT_EQ(e.m_elapsed_ms, 0);
  def.m_header.m_fps = 0;
  // A fresh effect is needed because Bind accepts an object only once. Ten frames at the
  // substituted rate of 1 per second last 10000 ms.
  CEffectAnime zero_rate;
  ASSERT_EQ(zero_rate.Bind(&image, &def), 1);
  EXPECT_EQ(zero_rate.m_duration_ms, 10000) << "fps 0 counts as 1";
}

TEST_F(EffectAnime, PoolsSuppressionAndKindRange) {
  std::vector<CEffectAnime*> played;
  // Kinds 44 to 51 draw on the same pool, and these 64 plays use up all its places. Nothing is
  // ticked in between, so no place comes free.
  for (int i = 0; i < 64; ++i) played.push_back(PlayEffectAnime(44 + i % 8, {i, i}, 0, 1, 0));
  for (CEffectAnime* e : played) ASSERT_NE(e, nullptr);
  EXPECT_EQ(PlayEffectAnime(44, {0, 0}, 0, 1, 0), nullptr) << "pool 3 full";
  CEffectAnime* plain = PlayEffectAnime(kPlainKind, {0, 0}, 0, 1, 0);
  ASSERT_NE(plain, nullptr);
  StopSpecialEffects();
  EXPECT_EQ(plain->m_active, 1) << "only pool 3 stops";
  // Stopping the effects of pool 3 gives their places back, so the kind that was refused above can
  // be played again.
  EXPECT_NE(PlayEffectAnime(44, {0, 0}, 0, 1, 0), nullptr);
  // Kinds run from 0 to 55, so 56 and -1 are the nearest numbers outside the range.
  EXPECT_EQ(PlayEffectAnime(56, {0, 0}, 0, 0, 0), nullptr);
  EXPECT_EQ(PlayEffectAnime(-1, {0, 0}, 0, 0, 0), nullptr);
  FakeBattleView view;
  // While the view reports suppression, both ways of starting an effect return null, although the
  // kind is valid and places are free.
  view.suppressed = true;
  ScopedBattleView scope(&view);
  EXPECT_EQ(PlayEffectAnime(kPlainKind, {0, 0}, 0, 0, 0), nullptr);
  EffectFade fade;
  EXPECT_EQ(PlayCustomEffect(&state_.m_p_images[0], &state_.m_p_kinds[0], &fade, {0, 0}, 0), nullptr);
}

TEST_F(EffectAnime, DepthBiasAndTheDeepKinds) {
  CEffectAnime* e = PlayEffectAnime(kPlainKind, {0, 0}, 100, 0, 200);
  ASSERT_NE(e, nullptr);
  // The bias is subtracted from the depth: 100 - 200 would be negative and is held at 0, because
  // the stored depth is unsigned.
  EXPECT_EQ(e->m_sprite.m_blit.m_const_depth, 0u);
  CEffectAnime* deep = PlayEffectAnime(kDeepKind, {0, 0}, 5000, 0, 0);
  ASSERT_NE(deep, nullptr);
  // Deep kinds have 4096 taken off their depth: 5000 - 4096 = 904, and a depth of exactly 4096
  // gives 0.
  EXPECT_EQ(deep->m_sprite.m_blit.m_const_depth, 904u);
  EXPECT_EQ(deep->SetDepth(4096), 0u);
  EXPECT_EQ(deep->m_sprite.m_blit.m_const_depth, 0u);
  EXPECT_EQ(e->SetDepth(7), 0u);
  // The bias of 200 belonged to the play call only; a later SetDepth stores 7 as it is.
  EXPECT_EQ(e->m_sprite.m_blit.m_const_depth, 7u);
}

TEST_F(EffectAnime, ScrollingFollowingAndADeadTarget) {
  CEffectAnime* moving = PlayEffectAnime(kPlainKind, {100, 100}, 0, 1, 0);
  CEffectAnime* fixed = PlayEffectAnime(kScreenFixedKind, {100, 100}, 0, 1, 0);
  CEffectAnime* follower = PlayEffectAnime(kPlainKind, {5, 6}, 0, 1, 0);
  ASSERT_TRUE(moving && fixed && follower);
  follower->SetFollowTarget(moving);
  // Scrolls by 10 across and 4 down with no time passing, so positions change while the frames
  // stand still. Scrolling is subtracted from the position: 100 becomes 90 and 96.
  TickEffects(10, 0, 4);
  EXPECT_EQ(moving->m_x, 90);
  EXPECT_EQ(moving->m_y, 96);
  EXPECT_EQ(fixed->m_x, 100);
  EXPECT_EQ(follower->m_x, 5) << "a follower ignores the scroll";
  // Both effects are of the same kind and so have the same pivot, which can be read off the moving
  // one. The follower's own 5 is an offset from its target's 90.
  const int pivot = moving->m_x - moving->m_sprite.m_x;
  EXPECT_EQ(follower->m_sprite.m_x, 90 + 5 - pivot) << "drawn relative to its target";
  moving->m_alive = 0;
  moving->Stop();
  // A follower whose target is no longer alive ends on its next tick and becomes fully
  // transparent.
  EXPECT_EQ(follower->Tick({0, 0}, 0), -1);
  EXPECT_EQ(follower->m_sprite.m_blit.m_opacity, 0);
}

TEST_F(EffectAnime, CustomEffectsFadeAndDrift) {
  EffectKindDef def;
  std::vector<EffectFrameDef> frames;
  COrvexSurface image;
  MakeKind(&def, &frames, &image, 0);
  // Drifts 100 pixels per second right and 50 up, with both the drift and the fade-in lasting 200
  // ms. The fade-out runs from 400 ms to the end of the animation at 500.
  EffectFade fade{100, -50, 200, 200, 400};
  CEffectAnime* e = PlayCustomEffect(&image, &def, &fade, {300, 300}, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_kind, kEffectCustom);
  e->Tick({0, 0}, 100);
  // Halfway through the fade-in, 255 x 100 / 200 is 127.5, cut to 127.
  EXPECT_EQ(e->m_sprite.m_blit.m_opacity, 127);
  EXPECT_EQ(e->m_sprite.m_x, 300 + 10 - 16) << "drift 100 px/s for 100 ms";
  e->Tick({0, 0}, 200);
  EXPECT_EQ(e->m_sprite.m_blit.m_opacity, 255);
  EXPECT_EQ(e->m_sprite.m_x, 300 + 20 - 16) << "drift stops after 200 ms";
  // The drift is capped at 200 ms although 300 have passed: -50 pixels per second for 0.2 seconds
  // is -10, and the pivot takes another 16.
  EXPECT_EQ(e->m_sprite.m_y, 300 - 10 - 16);
  e->Tick({0, 0}, 150);
  EXPECT_EQ(e->m_sprite.m_blit.m_opacity, (500 - 450) * 255 / 100) << "fading out";
  StopAllEffects();
}

TEST_F(EffectAnime, RebindScalesPositionsByTheMapSizes) {
  CEffectAnime* e = PlayEffectAnime(kPlainKind, {300, 100}, 0, 1, 0);
  ASSERT_NE(e, nullptr);
  RebindEffectsForView(1);
  EXPECT_EQ(state_.m_view, 0) << "no provider: sizes 0, nothing happens";
  EXPECT_EQ(e->m_x, 300);
  FakeBattleView view;
  view.sizes[0] = {1000, 500};
  view.sizes[1] = {2000, 1000};
  view.origin = {100, 0};
  ScopedBattleView scope(&view);
  RebindEffectsForView(1);
  EXPECT_EQ(state_.m_view, 1);
  // The map doubles in size, and the origin is taken off before scaling: (300 - 100) x 2 = 400.
  // With origin 0 down the page, 100 simply becomes 200.
  EXPECT_EQ(e->m_x, 400);
  EXPECT_EQ(e->m_y, 200);
  // The images of view 1 follow those of view 0 in the same array, so a kind's second image lies
  // kEffectKindCount further on.
  EXPECT_EQ(e->m_p_image, &state_.m_p_images[kEffectKindCount + kPlainKind]);
  ScrollEffects();
  // Scrolling to the origin moves the effect by 100 from where the rebind left it.
  EXPECT_EQ(e->m_x, 500);
}

TEST_F(EffectAnime, AddAndSubtractKindsArePremultiplied) {
  // ORs the alpha of all pixels together, so the result is 0 only if every pixel has alpha 0.
  auto alpha_bits = [](const COrvexSurface& s) {
    uint32_t any = 0;
    for (int y = 0; y < s.m_height; ++y) {
      for (int x = 0; x < s.m_width; ++x) any |= PixelAt(&s, x, y) & 0xFF000000u;
    }
    return any;
  };
  // The plain kind serves as the control: its alpha survives loading, so the zeros below belong to
  // the add and subtract kinds and not to loading in general.
  EXPECT_NE(alpha_bits(state_.m_p_images[kPlainKind]), 0u);
  EXPECT_EQ(alpha_bits(state_.m_p_images[kAddKind]), 0u);
  EXPECT_EQ(alpha_bits(state_.m_p_images[kEffectKindCount + kAddKind]), 0u);
  EXPECT_EQ(alpha_bits(state_.m_p_images[5]), 0u) << "subtract";
  EXPECT_EQ(state_.m_p_images[kEffectKindCount + 7].m_pixels, nullptr) << "bit 7: one image";
  // Kind 1: five 32-pixel frames, scale 0.6.
  EXPECT_EQ(state_.m_p_images[kEffectKindCount + 1].m_width, 96);
}

TEST_F(EffectAnime, RefusedKindFiles) {
  const std::string good = mkdata::EffectKindResource(2);
  // The frames come from allocator_ and are freed here whatever the result, and the image is
  // released when it leaves scope. Any block still live afterwards was lost by the reader itself.
  auto load = [&](const std::string& bytes, EffectKindDef* def) {
    hvgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<int>(bytes.size()));
    COrvexSurface image;
    const int ok = ReadEffectKind(&stream, def, &image, &allocator_);
    if (def->m_p_frames != nullptr) allocator_.Free(def->m_p_frames);
    def->m_p_frames = nullptr;
    return ok;
  };
  auto with = [](auto set) {
    // A valid file of one frame and 4 x 4 pixels, which each case changes in one respect. The 16
    // pixels match the size exactly, so 15 are already too few.
    mkdata::EffectKindFile f;
    f.frames = {{0, 0, 1, 1, 0.5f, 0.5f}};
    f.width = 4;
    f.height = 4;
    f.pixels.assign(16, 0xFF00FF00u);
    set(f);
    return mkdata::WriteEffectKind(f);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::string bytes;
  } refused[] = {
      {"0 frames", with([](mkdata::EffectKindFile& f) { f.frame_count = 0u; })},
      {"4097 frames", with([](mkdata::EffectKindFile& f) { f.frame_count = 4097u; })},
      {"width 0", with([](mkdata::EffectKindFile& f) { f.width = 0; })},
      {"height 4097", with([](mkdata::EffectKindFile& f) { f.height = 4097; })},
      {"negative width", with([](mkdata::EffectKindFile& f) { f.width = -4; })},
      {"NaN frame", with([&](mkdata::EffectKindFile& f) { f.frames[0].u = nan; })},
      {"short pixels", with([](mkdata::EffectKindFile& f) { f.pixels.resize(15); })},
      {"short header", good.substr(0, 10)},
      {"short frames", good.substr(0, 30)},
  };
  for (const Case& c : refused) {
    EffectKindDef def;
    EXPECT_EQ(load(c.bytes, &def), 0) << c.what;
    EXPECT_EQ(allocator_.LiveBlocks(), 0) << c.what;
  }
  // A rate or scale of zero, below zero or NaN does not refuse the file; both fields fall back to
  // 1. NaN compares false with everything, so a test for "not above 0" catches it where "0 or
  // less" would not.
  for (float rate : {0.0f, -3.0f, nan}) {
    EffectKindDef def;
    ASSERT_EQ(load(with([&](mkdata::EffectKindFile& f) {
                     f.fps = rate;
                     f.scale = rate;
                   }),
                   &def),
              1);
    EXPECT_EQ(def.m_header.m_fps, 1.0f);
    EXPECT_EQ(def.m_header.m_view1_scale, 1.0f);
  }
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

TEST_F(EffectAnime, PlayingAndTickingAllocateNothing) {
  const int used = g_memory_pool9.GetUsedSize();
  const int blocks = g_memory_pool9.CountUsedBlocks();
  // More plays than there is room for: kinds 44 to 51 alone come up 140 times for the 64 places of
  // their pool. Refused plays must leave the memory pool untouched as well.
  for (int i = 0; i < 1000; ++i) PlayEffectAnime(i % kEffectKindCount, {i % 640, i % 480}, i, i % 3 == 0, 0);
  // 10000 ticks of 16 ms are 160 seconds on the effects' clock, so looping and stopping are
  // covered along with starting.
  for (int i = 0; i < 10000; ++i) TickEffects(1, 16, 1);
  EXPECT_EQ(g_memory_pool9.GetUsedSize(), used);
  EXPECT_EQ(g_memory_pool9.CountUsedBlocks(), blocks);
}

}  // namespace
}  // namespace orvex::test
