// The movie window's golden frames as the headless presenter shows them:
// the back buffer with the movie composited over it, at 1920 x 1080 (the
// low-end layout at 1280 x 720), over the placeholder battle, with the
// sample tree's movies decoded synchronously on the fake clock and the
// portable kernels. The movie frames are also read back by their code
// strip, so a wrong frame shows as a wrong number beside the hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "data/gamedata/game_data.h"
#include "data/resources/game_config.h"
#include "frontend/movie/movie_hisaku_gate_window.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/surface/sse2.h"
#include "graphics/testing/placeholder_battle.h"
#include "platform/present/presenter.h"
#include "platform/sj.h"
#include "tests/support/ui/callback_doubles.h"
#include "tests/support/ui/golden_frame.h"
#include "tests/support/ui/movie_fixture.h"
#include "tests/support/ui_harness.h"
#include "tools/mkmovie/overlay_code.h"

namespace {

using orvex::test::StorePlan;

// Plan 12's variant movie read back through the presented frames: the
// first frame shown is the segment's start (21150 ms, frame 317), and the
// frame kept 1.5 s later shows the frame of 1.5 s further on, give or
// take the 100 ms pass of the window's wait.
struct SegmentCodes {
  bool Pick(const platform::CapturedFrame& frame, uint32_t now) {
    const int code = mkmovie::ReadOverlayFrameCode(frame);
    if (code < 0) return false;
    if (first < 0) {
      first = code;
      start = now;
    }
    kept = code;
    return now - start >= 1500;
  }
  void Expect() const {
    EXPECT_EQ(317, first);
    EXPECT_GE(kept, 317 + 1500 * 15 / 1000 - 2);
    EXPECT_LE(kept, 317 + 1600 * 15 / 1000 + 1);
  }
  int first = -1;
  int kept = -1;
  uint32_t start = 0;
};

// A presented frame as a checked frame, for the pixel counts of the
// golden helpers.
orvex::test::GoldenFrame AsChecked(const platform::CapturedFrame& frame, const char* name) {
  orvex::test::GoldenFrame g;
  g.actual = frame.pixels;
  g.width = frame.width;
  g.name = name;
  return g;
}

// The band's window on a 1920 x 1080 screen (the normal layout's row):
// the whole width, centred in height.
IntRect BandWindow() {
  const MovieBandLayout& layout = GetMovieBandLayout(false);
  return {(1920 - layout.window_width) / 2, (1080 - layout.window_height) / 2, layout.window_width,
          layout.window_height};
}

class MovieGoldens : public ::testing::Test {
 protected:
  static constexpr uint32_t kAfterPickFrameMs = 500;
  void TearDown() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }

  // A harness of the test's own at w x h, the placeholder battle on its
  // screen and room for the secret-plan records.
  void Start(int w, int h) {
    orvex::test::UiHarness::Options options;
    options.width = w;
    options.height = h;
    std::string error;
    ASSERT_TRUE(harness_.Start(options, &error)) << error;
    harness_.Reset();
    ASSERT_TRUE(battle_.Show(harness_.display(), w, h));
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    g_game_data.m_hisaku.set_count(20);
  }

  // Runs the window; `pick` sees each presented frame and answers true for
  // the one to keep (the first such frame is kept).
  platform::CapturedFrame RunAndPick(CMovieHisakuGateWindow* window,
                                     const std::function<bool(const platform::CapturedFrame&)>& pick) {
    platform::CapturedFrame kept;
    auto* presenter = dynamic_cast<platform::HeadlessPresenter*>(platform::ActivePresenter());
    EXPECT_NE(presenter, nullptr);
    if (presenter == nullptr) return kept;
    harness_.EveryFrame([&] {
      if (kept.pixels.empty() && pick(presenter->LastFrame())) {
        kept = presenter->LastFrame();
        // The rest of the window (the movie or the still to its end, the
        // close) still runs, in a few frames: each 1920 x 1080 frame costs
        // tens of milliseconds under the sanitizers.
        harness_.SetFrameStep(kAfterPickFrameMs);
      }
    });
    window->SetParams({harness_.allocator(), 0x10000000});
    EXPECT_EQ(1, window->Run());
    harness_.Reset();
    return kept;
  }

  ScopedSse2Flag portable_{0};
  orvex::test::UiHarness harness_;
  graphics_bringup::PlaceholderBattle battle_;
  orvex::test::ScopedCallbackRegistry registry_;
  SegmentCodes codes_;
};

// Plan 12's variant (movie 6, from its segment at 21150 ms) in a battle of
// mode 1: the band and its caption over the darkened battle as the movie
// starts, and the movie 1.5 s into the segment.
TEST_F(MovieGoldens, BandCaptionAndMovie) {
  Start(1920, 1080);
  SaveMovieSetting(true);
  ASSERT_TRUE(StorePlan(12, false, 12));
  CMovieHisakuGateWindow window(12, "北"_sj, 0, 0, 1, {true, 1, nullptr, nullptr});
  platform::CapturedFrame band;
  const platform::CapturedFrame movie = RunAndPick(&window, [&](const platform::CapturedFrame& frame) {
    if (mkmovie::ReadOverlayFrameCode(frame) < 0 && band.pixels.empty() && window.IsOpen() &&
        (window.m_caption.m_flags & kSpriteVisible))
      band = frame;
    return codes_.Pick(frame, harness_.clock().NowMs());
  });
  ASSERT_FALSE(band.pixels.empty());
  orvex::test::CheckPresentedFrame("MovieBandAndCaption", band,
                                   "2276526e042dc5cf33129ec15aa65edb095bfa3f6653b4149564fce78a3bbeb1");
  {
    // The band stands open to its full height: its frame's top-left corner
    // (part 798 of group 81) whole at the window's corner; and the caption
    // is lettered in its place (552 x 48): pixels there stand out lighter
    // than any of the band's inside just above it.
    const orvex::test::GoldenFrame g = AsChecked(band, "MovieBandAndCaption");
    const IntRect window = BandWindow();
    ASSERT_EQ(1, LoadImageGroup(81));
    int opaque = 0;
    EXPECT_EQ(orvex::test::PartPixelsShown(g, 798, {window.x, window.y}, &opaque), opaque);
    EXPECT_GT(opaque, 100);
    ReleaseImageGroup(81);
    const MovieBandLayout& layout = GetMovieBandLayout(false);
    const IntRect caption{window.x + layout.caption_x, window.y + layout.caption_y, 552, 48};
    const auto light = [](uint32_t p) { return static_cast<int>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)); };
    int inside = 0;
    for (int y = caption.y - 58; y < caption.y - 10; ++y) {
      for (int x = caption.x; x < caption.x + caption.w; ++x) inside = std::max(inside, light(g.At(x, y)));
    }
    int lettered = 0;
    for (int y = caption.y; y < caption.y + caption.h; ++y) {
      for (int x = caption.x; x < caption.x + caption.w; ++x) lettered += light(g.At(x, y)) > inside + 60;
    }
    EXPECT_GT(lettered, 200) << "the caption's text";
  }
  ASSERT_FALSE(movie.pixels.empty());
  codes_.Expect();
  orvex::test::CheckPresentedFrame("MovieInTheBand", movie,
                                   "9cd109007009aa15d6fedb7031386a1e74feae47b60d964d0a8d2a61e81afcc6");
}

// Movies off: the plan still at the end of its fade (long form), the plan
// picture alone in the movie's place.
TEST_F(MovieGoldens, PlanStillAfterItsFade) {
  Start(1920, 1080);
  // The kept frame is the still's state after the fade, not a moment of it:
  // the window's seconds pass in frames of 100 ms.
  harness_.SetFrameStep(100);
  SaveMovieSetting(false);
  ASSERT_TRUE(StorePlan(12, false, 12));
  CMovieHisakuGateWindow window(12, "北"_sj, 0, 0, 1, {true, 1, nullptr, nullptr});
  const platform::CapturedFrame still = RunAndPick(&window, [&](const platform::CapturedFrame&) {
    const CImageSprite& plan = window.m_stills[1];
    return plan.m_blit.m_p_source != nullptr && plan.m_blit.m_opacity == 255 &&
           !(window.m_stills[0].m_flags & kSpriteVisible);
  });
  ASSERT_FALSE(still.pixels.empty());
  orvex::test::CheckPresentedFrame("MoviePlanStill", still,
                                   "60b3937e9eae61661ad0533b9fd3cf1a4521e3ee0e8cda2fa46c95bd13a9fc2d");
  // Plan 12's own picture, read from the packed images, fills the movie's
  // place pixel for pixel.
  const int32_t picture = ChooseHisakuGateStills(12, 0).plan;
  ASSERT_GE(picture, 0);
  const COrvexSurface* scratch = LoadPackedImageToScratch({1024, 576}, picture);
  ASSERT_NE(scratch, nullptr);
  ASSERT_NE(scratch->m_pixels, nullptr);
  const MovieBandLayout& layout = GetMovieBandLayout(false);
  const IntPoint at{BandWindow().x + layout.movie_x, BandWindow().y + layout.movie_y};
  const orvex::test::GoldenFrame g = AsChecked(still, "MoviePlanStill");
  int opaque = 0, shown = 0;
  for (int y = 0; y < 576; ++y) {
    for (int x = 0; x < 1024; ++x) {
      const uint32_t p = scratch->m_pixels[static_cast<ptrdiff_t>(y) * scratch->m_pitch + x];
      if ((p >> 24) != 0xFF) continue;
      ++opaque;
      shown += ((g.At(at.x + x, at.y + y) ^ p) & 0xFFFFFFu) == 0;
    }
  }
  EXPECT_GT(opaque, 1024 * 576 / 2);
  EXPECT_EQ(shown, opaque) << "picture " << picture;
}

// A 1280 x 720 screen takes the low-end row: the 664-high band and the
// _Low movie at 832 x 468.
TEST_F(MovieGoldens, LowEndLayout) {
  Start(1280, 720);
  SaveMovieSetting(true);
  ASSERT_TRUE(StorePlan(12, false, 12));
  CMovieHisakuGateWindow window(12, "北"_sj, 0, 0, 1, {true, 1, nullptr, nullptr});
  const platform::CapturedFrame movie = RunAndPick(
      &window, [&](const platform::CapturedFrame& frame) { return codes_.Pick(frame, harness_.clock().NowMs()); });
  ASSERT_FALSE(movie.pixels.empty());
  codes_.Expect();
  orvex::test::CheckPresentedFrame("MovieLowEndLayout", movie,
                                   "45bb096202ca7d3d01ec9b72d3d06b3434f822ac4854eeec819188812b112fb3");
}

}  // namespace
