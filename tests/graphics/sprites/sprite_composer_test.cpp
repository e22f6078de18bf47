// The sprite composer against whole redraws: one scene built twice over the
// same source surfaces, one copy drawn whole every frame (DrawScreenSprites)
// and the other by a SpriteComposer; after every frame both back buffers
// must be equal byte for byte, and the composer must have drawn no more
// than the scene's change needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/display/sprite_screen.h"
#include "graphics/sprites/sprite.h"
#include "graphics/sprites/sprite_composer.h"
#include "graphics/surface/sse2.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_allocator.h"

namespace {

using orvex::test::TestAllocator;

constexpr int kBackW = 128;
constexpr int kBackH = 96;
constexpr int kOpBlend = kAlphaBlend;  // operator 2: blend by the source's alpha
constexpr int kPulseArea = 16 * 8;
constexpr int kPictureArea = 48 * 32;

// The pictures both copies of a scene show.
struct ComposerSources {
  COrvexSurface backdrop;  // opaque, the whole screen
  COrvexSurface picture;   // half transparent, 48 x 32
  COrvexSurface overlap;   // a quarter transparent, 48 x 32
  COrvexSurface pulse;     // nearly opaque, 16 x 8
  COrvexSurface small;     // 24 x 16, drawn scaled up

  void Make(TestAllocator* allocator) {
    ASSERT_EQ(1, backdrop.Create(kBackW, kBackH, allocator));
    ASSERT_EQ(1, picture.Create(48, 32, allocator));
    ASSERT_EQ(1, overlap.Create(48, 32, allocator));
    ASSERT_EQ(1, pulse.Create(16, 8, allocator));
    ASSERT_EQ(1, small.Create(24, 16, allocator));
    Paint(&backdrop, 0xFF000000u, 0x00030507u);
    Paint(&picture, 0x80000000u, 0x00112131u);
    Paint(&overlap, 0x40000000u, 0x00312111u);
    Paint(&pulse, 0xF0000000u, 0x00C0A080u);
    Paint(&small, 0xC0000000u, 0x00071309u);
  }

  // Rows of varied colours with one alpha; written as the screens do,
  // straight into the plane, and marked.
  static void Paint(COrvexSurface* s, uint32_t alpha, uint32_t step) {
    for (int y = 0; y < s->m_height; ++y) {
      for (int x = 0; x < s->m_width; ++x) {
        s->m_pixels[y * s->m_pitch + x] = alpha | ((step * static_cast<uint32_t>(x + 3 * y + 1)) & 0x00FFFFFFu);
      }
    }
    s->MarkWritten();
  }
};

struct ComposerScene {
  COrvexSpriteScreen screen;
  COrvexSprite backdrop, picture, overlap, pulse;

  static void Put(COrvexSprite* s, COrvexSurface* source, uint32_t z, int op, IntPoint at, COrvexSpriteScreen* screen) {
    ASSERT_TRUE(SetupSprite(source, s, z, nullptr, op));
    s->SetPosValues(at.x, at.y);
    s->SetVisible(true);
    s->m_p_screen = screen;
    ASSERT_TRUE(AddSpriteToScreen(s, screen));
  }

  void Build(ComposerSources* src, bool with_backdrop) {
    if (with_backdrop) Put(&backdrop, &src->backdrop, 1, kBlitOpSpriteDefault, {0, 0}, &screen);
    Put(&picture, &src->picture, 10, kOpBlend, {10, 10}, &screen);
    Put(&overlap, &src->overlap, 20, kOpBlend, {40, 30}, &screen);
    Put(&pulse, &src->pulse, 30, kOpBlend, {20, 20}, &screen);
  }
};

// One scene: what changes at each frame, and what the composer may draw
// once the first frames are past.
struct ComposerCase {
  const char* name;
  bool backdrop;
  int frames;
  // Called for both copies of the scene (and once for the sources).
  void (*step)(ComposerScene& scene, int frame);
  void (*sources_step)(ComposerSources& sources, int frame);
  int steady_from;       // frames from here on are partial ...
  int64_t max_redrawn;   // ... and redraw at most this many pixels
  int max_whole_frames;  // whole redraws in the whole run
  void (*back_step)(COrvexSurface* back, int frame) = nullptr;
  void (*setup)(ComposerScene& scene, ComposerSources& sources) = nullptr;
};

void PrintTo(const ComposerCase& c, std::ostream* os) { *os << c.name; }

void Pulse(ComposerScene& s, int frame) { s.pulse.SetOpacity((frame * 37) % 256); }

// The sources and two back buffers of one width: one drawn whole, one by
// the composer.
struct ComposerTargets {
  TestAllocator allocator;
  ComposerSources sources;
  COrvexSurface whole_back, partial_back;

  void Make(int width) {
    sources.Make(&allocator);
    ASSERT_EQ(1, whole_back.Create(width, kBackH, &allocator));
    ASSERT_EQ(1, partial_back.Create(width, kBackH, &allocator));
  }
};

const ComposerCase kComposerCases[] = {
    {"APulsingSpriteOverBlendedPictures", true, 12, Pulse, nullptr, 1, kPulseArea, 1},
    // Nothing opaque below: each whole frame blends over the last one, and
    // the pictures settle only after some frames.
    {"APulsingSpriteOverBlendedPicturesWithoutBackdrop", false, 40, Pulse, nullptr, 30, kPulseArea, 1},
    // Its old and new places, and the place that changed the frame before
    // (drawn once more to see it settled).
    {"AMovingSprite", true, 12, [](ComposerScene& s, int frame) { s.pulse.SetPosValues(20 + 3 * frame, 20); }, nullptr,
     1, (16 + 2 * 3) * 8, 1},
    {"ASpriteWhoseSurfaceWasRewrittenInPlace", true, 10, [](ComposerScene&, int) {},
     [](ComposerSources& src, int frame) {
       if (frame > 0) src.pulse.FillRect({0, 0, 16, 8}, 0xF0000000u | static_cast<uint32_t>(frame * 0x010203));
     },
     1, kPulseArea, 1},
    {"ASpriteHidden", true, 8,
     [](ComposerScene& s, int frame) {
       if (frame == 3) s.overlap.SetVisible(false);
     },
     nullptr, 1, kPictureArea, 1},
    {"ZOrderChanged", true, 8,
     [](ComposerScene& s, int frame) {
       if (frame != 3) return;
       s.picture.m_z = 25;
       ASSERT_TRUE(ResortSprite(&s.picture, &s.screen));
     },
     nullptr, 1, (30 + 48) * (20 + 32), 1},
    {"ARemovedSprite", true, 8,
     [](ComposerScene& s, int frame) {
       if (frame != 3) return;
       s.overlap.m_p_screen = nullptr;
       ASSERT_TRUE(RemoveSpriteFromScreen(&s.overlap, &s.screen));
     },
     nullptr, 1, kPictureArea, 1},
    // A scaled picture cannot be drawn in parts: the pulse over it redraws
    // all of it.
    {"APulseOverAScaledPicture", true, 10, Pulse, nullptr, 1, kPictureArea, 1, nullptr,
     [](ComposerScene& s, ComposerSources& src) {
       // 24 x 16 drawn over 48 x 32.
       s.picture.m_blit.m_p_source = &src.small;
       s.picture.m_blit.m_src_w = 24;
       s.picture.m_blit.m_src_h = 16;
       s.picture.m_blit.m_geometry = kGeomBilinear;
     }},
    // Something else drew into the back buffer: that frame is whole.
    {"ABackBufferWrittenBetweenFrames", true, 10, Pulse, nullptr, 5, kPulseArea, 2,
     [](COrvexSurface* back, int frame) {
       if (frame == 4) back->FillRect({0, 0, 8, 8}, 0xFF445566u);
     }},
};

class SpriteComposerSettling : public ::testing::TestWithParam<ComposerCase> {
 protected:
  void SetUp() override {
    sources_.Make(&allocator_);
    ASSERT_EQ(1, whole_back_.Create(kBackW, kBackH, &allocator_));
    ASSERT_EQ(1, partial_back_.Create(kBackW, kBackH, &allocator_));
  }
  void TearDown() override { g_sprite_target = {}; }

  TestAllocator allocator_;
  ComposerSources sources_;
  COrvexSurface whole_back_;
  COrvexSurface partial_back_;
};

TEST_P(SpriteComposerSettling, EveryFrameEqualsAWholeRedrawAndDrawsOnlyWhatChanged) {
  const ComposerCase& c = GetParam();
  for (uint32_t sse2 : {0u, 0x200u}) {
    SCOPED_TRACE(sse2 ? "SSE2 kernels" : "portable kernels");
    ScopedSse2Flag flag(sse2);
    orvex::test::FakeClock clock(0);
    whole_back_.Clear();
    partial_back_.Clear();
    ComposerScene whole, partial;
    whole.Build(&sources_, c.backdrop);
    partial.Build(&sources_, c.backdrop);
    if (c.setup != nullptr) {
      c.setup(whole, sources_);
      c.setup(partial, sources_);
    }
    SpriteComposer composer;
    int whole_frames = 0;
    for (int frame = 0; frame < c.frames; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      if (c.sources_step != nullptr) c.sources_step(sources_, frame);
      c.step(whole, frame);
      c.step(partial, frame);
      if (c.back_step != nullptr) {
        c.back_step(&whole_back_, frame);
        c.back_step(&partial_back_, frame);
      }
      g_sprite_target = {&whole_back_, 0};
      DrawScreenSprites(&whole.screen);
      g_sprite_target = {&partial_back_, 0};
      const ComposedFrame& f = composer.Compose(&partial.screen);
      ASSERT_EQ(0, std::memcmp(whole_back_.m_pixels, partial_back_.m_pixels,
                               sizeof(uint32_t) * static_cast<size_t>(kBackW) * kBackH));
      if (f.whole) ++whole_frames;
      if (frame >= c.steady_from) {
        EXPECT_FALSE(f.whole);
        EXPECT_LE(f.redrawn_pixels, c.max_redrawn);
      }
    }
    EXPECT_LE(whole_frames, c.max_whole_frames);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SpriteComposerSettling, ::testing::ValuesIn(kComposerCases),
                         [](const ::testing::TestParamInfo<ComposerCase>& info) { return info.param.name; });

// A screen effect filters the whole picture while it runs: every such
// frame, and the one after it, is drawn whole; then the composer goes back
// to the pulse alone. Both copies run their own effect on one clock.
TEST(SpriteComposerEffects, AScreenEffectStartingAndEndingRedrawsWholeOnlyWhileItShows) {
  ComposerTargets targets;
  ASSERT_NO_FATAL_FAILURE(targets.Make(kBackW));
  ComposerSources& sources = targets.sources;
  COrvexSurface& whole_back = targets.whole_back;
  COrvexSurface& partial_back = targets.partial_back;
  orvex::test::FakeClock clock(0);
  ComposerScene whole, partial;
  whole.Build(&sources, true);
  partial.Build(&sources, true);
  for (ComposerScene* s : {&whole, &partial}) {
    COrvexScreenEffect& e = s->screen.m_effects[0];
    ASSERT_TRUE(SetupSprite(s == &whole ? &whole_back : &partial_back, &e, 25, nullptr, 4));
    e.m_p_screen = &s->screen;
    ASSERT_TRUE(AddSpriteToScreen(&e, &s->screen));
  }
  SpriteComposer composer;
  std::vector<bool> whole_frames;
  for (int frame = 0; frame < 16; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    clock.Advance(16);
    for (ComposerScene* s : {&whole, &partial}) {
      Pulse(*s, frame);
      if (frame == 3) s->screen.m_effects[0].Start(48, 25, 160, 0);
      if (frame == 7) s->screen.m_effects[0].Stop(32, false);
    }
    g_sprite_target = {&whole_back, 0};
    DrawScreenSprites(&whole.screen);
    g_sprite_target = {&partial_back, 0};
    const ComposedFrame& f = composer.Compose(&partial.screen);
    ASSERT_EQ(0, std::memcmp(whole_back.m_pixels, partial_back.m_pixels,
                             sizeof(uint32_t) * static_cast<size_t>(kBackW) * kBackH));
    whole_frames.push_back(f.whole);
    if (!f.whole) {
      EXPECT_LE(f.redrawn_pixels, kPulseArea);
    }
  }
  g_sprite_target = {};
  // The first frame; the effect's frames (it hides itself at the end of its
  // fade out) and the one after them; then the pulse alone.
  EXPECT_TRUE(whole_frames[0]);
  for (int frame = 3; frame <= 9; ++frame) {
    EXPECT_TRUE(whole_frames[frame]) << frame;
  }
  for (int frame = 13; frame < 16; ++frame) {
    EXPECT_FALSE(whole_frames[frame]) << frame;
  }
}

// A ground under the sprites against a clear before every whole redraw:
// blended pictures over a black ground (a fade, then a hold), the ground's
// colour changed, then taken away (the sprites blend over the last frame
// again). A held frame over the ground draws nothing but the spare columns
// beyond the width, which neither the clear nor the ground reaches; the
// overlap reaches into them where the width leaves any.
TEST(SpriteComposerGround, EveryFrameEqualsAClearAndAWholeRedrawAndAHoldDrawsNothing) {
  struct Frame {
    int from;
    bool pulse;                      // the pulse's opacity changes
    std::optional<uint32_t> ground;  // the ground from this frame on
  };
  constexpr uint32_t kBlack = 0;
  constexpr uint32_t kGrey = 0xFF202020u;
  // Frames 0..5 fade, 6..11 hold, 12 changes the ground, 13..15 hold,
  // 16 takes the ground away, 17..21 fade over the last frame.
  const Frame kScript[] = {
      {0, true, kBlack}, {6, false, kBlack}, {12, false, kGrey}, {16, false, std::nullopt}, {17, true, std::nullopt}};
  constexpr int kFrames = 22;
  const auto at = [&](int frame) {
    const Frame* f = &kScript[0];
    for (const Frame& row : kScript) {
      if (row.from <= frame) f = &row;
    }
    return *f;
  };
  for (const int width : {kBackW, kBackW - 2}) {
    for (uint32_t sse2 : {0u, 0x200u}) {
      SCOPED_TRACE(std::string(sse2 ? "SSE2 kernels" : "portable kernels") + ", width " + std::to_string(width));
      ScopedSse2Flag flag(sse2);
      orvex::test::FakeClock clock(0);
      ComposerTargets targets;
      ASSERT_NO_FATAL_FAILURE(targets.Make(width));
      ComposerSources& sources = targets.sources;
      COrvexSurface& whole_back = targets.whole_back;
      COrvexSurface& partial_back = targets.partial_back;
      const size_t plane = static_cast<size_t>(whole_back.m_pitch) * kBackH;
      const int64_t spare = int64_t{whole_back.m_pitch - width} * kBackH;
      ComposerScene whole, partial;
      whole.Build(&sources, false);
      partial.Build(&sources, false);
      whole.overlap.SetPosValues(width - 40, 30);
      partial.overlap.SetPosValues(width - 40, 30);
      SpriteComposer composer;
      for (int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Frame f = at(frame);
        if (f.pulse) {
          Pulse(whole, frame);
          Pulse(partial, frame);
        }
        if (f.ground) {
          whole_back.FillRect({0, 0, width, kBackH}, *f.ground);
          composer.SetGround(*f.ground);
        } else {
          composer.ClearGround();
        }
        g_sprite_target = {&whole_back, 0};
        DrawScreenSprites(&whole.screen);
        g_sprite_target = {&partial_back, 0};
        const ComposedFrame& c = composer.Compose(&partial.screen);
        ASSERT_EQ(0, std::memcmp(whole_back.m_pixels, partial_back.m_pixels, sizeof(uint32_t) * plane));
        const bool ground_changed = frame == 0 || frame == 12 || frame == 16;
        EXPECT_EQ(c.whole, ground_changed);
        if (frame >= 1 && frame < 16 && !ground_changed && f.pulse) {
          EXPECT_LE(c.redrawn_pixels, kPulseArea + spare) << "a fade over the ground draws the pulse";
        }
        // Held frames (the first one after a fade or a change too): at
        // most the spare columns, settling.
        if (!f.pulse && !ground_changed && f.ground) {
          EXPECT_LE(c.redrawn_pixels, spare);
          if (spare == 0) {
            EXPECT_TRUE(c.changed.empty());
          }
        }
      }
      g_sprite_target = {};
    }
  }
}

// A sprite whose Draw is its own, counting its draws (it writes nothing).
struct CountingSprite : COrvexSprite {
  void Draw() override { ++draws; }
  int draws = 0;
};

// An opaque copy over the whole target hides what lies below it: sprites
// that move there, a screen effect running there and a sprite with a Draw
// of its own there neither force whole frames nor are drawn, while every
// frame still equals a whole redraw. A blit above the copy that tests depth
// reads what the sprites below it wrote: they are drawn again then.
TEST(SpriteComposerCover, WhatLiesBelowAWholeOpaqueCopyIsNotDrawn) {
  for (const bool depth_above : {false, true}) {
    SCOPED_TRACE(depth_above ? "a depth test above the copy" : "blits above the copy");
    TestAllocator allocator;
    ComposerSources sources;
    ASSERT_NO_FATAL_FAILURE(sources.Make(&allocator));
    COrvexSurface cover_picture, whole_back, partial_back;
    ASSERT_EQ(1, cover_picture.Create(kBackW, kBackH, &allocator));
    ComposerSources::Paint(&cover_picture, 0xFF000000u, 0x00050301u);
    ASSERT_EQ(1, whole_back.CreateDib(kBackW, kBackH, true, &allocator));
    ASSERT_EQ(1, partial_back.CreateDib(kBackW, kBackH, true, &allocator));
    orvex::test::FakeClock clock(0);
    ComposerScene whole, partial;
    COrvexSprite whole_cover, partial_cover;
    CountingSprite whole_own, partial_own;
    for (ComposerScene* s : {&whole, &partial}) {
      const bool w = s == &whole;
      s->Build(&sources, true);
      ComposerScene::Put(w ? &whole_cover : &partial_cover, &cover_picture, 25, kBlitOpNormal * 4 + kAlphaOpaque,
                         {0, 0}, &s->screen);
      CountingSprite& own = w ? whole_own : partial_own;
      own.m_z = 12;
      own.SetVisible(true);
      own.m_p_screen = &s->screen;
      ASSERT_TRUE(AddSpriteToScreen(&own, &s->screen));
      COrvexScreenEffect& e = s->screen.m_effects[0];
      ASSERT_TRUE(SetupSprite(w ? &whole_back : &partial_back, &e, 15, nullptr, 4));
      e.m_p_screen = &s->screen;
      ASSERT_TRUE(AddSpriteToScreen(&e, &s->screen));
      e.Start(1000, 15, 160, 0);
      if (depth_above) {
        s->pulse.m_blit.m_depth_test = 1;
        s->pulse.m_blit.m_const_depth = 5;
      }
    }
    SpriteComposer composer;
    for (int frame = 0; frame < 10; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      clock.Advance(16);
      for (ComposerScene* s : {&whole, &partial}) {
        Pulse(*s, frame);
        s->overlap.SetPosValues(40 + frame, 30);
      }
      g_sprite_target = {&whole_back, 0};
      DrawScreenSprites(&whole.screen);
      g_sprite_target = {&partial_back, 0};
      const ComposedFrame& f = composer.Compose(&partial.screen);
      ASSERT_EQ(0, std::memcmp(whole_back.m_pixels, partial_back.m_pixels,
                               sizeof(uint32_t) * static_cast<size_t>(whole_back.m_pitch) * kBackH));
      // The copy is known from its first draw on; the frame after it draws
      // whole once more (the sprites below it went from the list).
      if (frame >= 2) {
        EXPECT_EQ(depth_above, f.whole);
        if (!depth_above) {
          EXPECT_LE(f.redrawn_pixels, kPulseArea);
        }
      }
    }
    g_sprite_target = {};
    EXPECT_EQ(10, whole_own.draws);
    EXPECT_EQ(depth_above ? 10 : 1, partial_own.draws);
  }
}

}  // namespace
