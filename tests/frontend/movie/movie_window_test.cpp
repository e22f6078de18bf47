// The secret-plan and gate-breach window on the UI harness (1920 x 1080,
// fake clock) with FakeMediaWindow: each pumped frame records the
// darkening, the band, the still sprites and the sounds, so the sequence
// can be checked frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "data/resources/game_config.h"
#include "foundation/err_log.h"
#include "frontend/movie/movie_hisaku_gate_window.h"
#include "frontend/movie/movie_player.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "platform/media/testing/fake_media_window.h"
#include "platform/processors.h"
#include "platform/sj.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tests/support/ui/callback_doubles.h"
#include "tests/support/ui/movie_fixture.h"
#include "tests/support/ui_harness.h"
#include "tools/gamedata/record_builders.h"
#include "ui/widgets/ui_trace.h"

namespace {

using orvex::test::StorePlan;
using platform::FakeMediaWindow;

struct Frame {
  uint32_t now;
  int32_t darkening;
  int32_t band;  // the frame sprite's height; -1 before the window opens
  int32_t plan_opacity;
  bool background_shown;
};

struct Recording {
  std::vector<Frame> frames;
  std::vector<std::pair<uint32_t, std::string>> sounds;
  uint32_t start = 0;
  uint32_t end = 0;
  int clears = 0;
};

class MovieWindow : public orvex::test::MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    if (HasFatalFailure()) return;
    FakeMediaWindow::Options movies;
    movies.length_ms = 90000;
    library_.AddAny(movies);
    h_->script().MoveTo(960, 540);
    SaveMovieSetting(false);
  }
  void TearDown() override {
    SaveMovieSetting(true);
    MovieTest::TearDown();
  }

  // Runs the window, recording every frame; `on_frame` may click.
  Recording RunWindow(CMovieHisakuGateWindow* window, const std::function<void(const Recording&)>& on_frame = {}) {
    Recording run;
    size_t calls_seen = orvex::test::DoubleCalls().size();
    h_->EveryFrame([&] {
      COrvexSpriteScreen* screen = g_p_display_manager->TopmostScreen();
      const uint32_t now = h_->clock().NowMs();
      run.frames.push_back(
          {now, screen ? screen->m_effects[0].m_amount : -1,
           window->IsOpen() && window->m_p_sprite ? window->m_p_sprite->m_h : -1,
           window->m_stills[1].m_blit.m_p_source ? window->m_stills[1].m_blit.m_opacity : -1,
           window->m_stills[0].m_blit.m_p_source != nullptr && (window->m_stills[0].m_flags & kSpriteVisible) != 0});
      auto& calls = orvex::test::DoubleCalls();
      for (; calls_seen < calls.size(); ++calls_seen) {
        if (calls[calls_seen].rfind("PlaySoundEffect", 0) == 0) run.sounds.emplace_back(now, calls[calls_seen]);
      }
      if (on_frame) on_frame(run);
    });
    MovieWindowParams params;
    params.allocator = h_->allocator();
    window->SetParams(params);
    root_before_ = g_p_display_manager->m_p_modal_root;
    screens_before_ = g_p_display_manager->m_screen_count;
    run.start = h_->clock().NowMs();
    EXPECT_EQ(1, window->Run());
    run.end = h_->clock().NowMs();
    h_->Reset();
    return run;
  }
  // The first frame at which the band is open at all.
  static size_t BandStart(const Recording& run) {
    for (size_t i = 0; i < run.frames.size(); ++i)
      if (run.frames[i].band >= 0) return i;
    return run.frames.size();
  }
  void ExpectClosedAgain(const Recording& run, const CMovieHisakuGateWindow& window) {
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(root_before_, g_p_display_manager->m_p_modal_root);
    EXPECT_EQ(screens_before_, g_p_display_manager->m_screen_count);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(0, run.frames.back().darkening);
  }
  void Click() { h_->script().Click(960, 540); }

  CView* root_before_ = nullptr;
  uint32_t screens_before_ = 0;
};

// The cases that click or read the still sprites (a suite of their own,
// so that each suite stays well within its time limit).
class MovieWindowInput : public MovieWindow {};

void CountClear(void* context) { ++*static_cast<int*>(context); }

// A gate breach with movies off: darkening to 178 first, the band opening
// over 500 ms, the gate picture with sounds 149 at once and 118 a second
// later, the end at 3000 ms, the darkening undone.
TEST_F(MovieWindow, GateStillsBetweenTheDarkeningAndItsUndoing) {
  CMovieHisakuGateWindow window(-1, nullptr, 1, 1, 0);
  const Recording run = RunWindow(&window);
  const size_t band = BandStart(run);
  ASSERT_LT(band, run.frames.size());
  EXPECT_EQ(178, run.frames[band].darkening);
  for (size_t i = 0; i < band; ++i) EXPECT_LE(run.frames[i].darkening, 178);
  // Band height = elapsed x 748 / 500 from the band's first frame.
  const uint32_t t0 = run.frames[band].now;
  EXPECT_EQ(0, run.frames[band].band);
  size_t i = band;
  for (; i < run.frames.size() && run.frames[i].now - t0 < 500; ++i)
    EXPECT_EQ(static_cast<int32_t>((run.frames[i].now - t0) * 748 / 500), run.frames[i].band) << i;
  ASSERT_LT(i, run.frames.size());
  EXPECT_EQ(748, run.frames[i].band);
  ASSERT_EQ(2u, run.sounds.size());
  EXPECT_EQ("PlaySoundEffect 149", run.sounds[0].second);
  EXPECT_EQ("PlaySoundEffect 118", run.sounds[1].second);
  EXPECT_GE(run.sounds[1].first - run.sounds[0].first, 1000u);
  EXPECT_LE(run.sounds[1].first - run.sounds[0].first, 1000u + 17);
  EXPECT_TRUE(library_.opened().empty());
  ExpectClosedAgain(run, window);
}

// The plan stills: sprite 1 fades in between F0 and F1 of the long form
// (a battle open in mode 1) or the short form (no battle), sound 149 at F1;
// the first click fast-forwards the fade and silences 149, the second ends
// the sequence. Each pumped frame shows the opacity the click caused.
TEST_F(MovieWindowInput, PlanStillsFadeAndClicksFastForward) {
  ASSERT_TRUE(StorePlan(12, false, 12));
  const struct {
    bool battle;
    uint32_t f0, f1, end;
  } forms[] = {{true, 2000, 3000, 6500}, {false, 1000, 1300, 3000}};
  for (const auto& form : forms) {
    int clears = 0;
    MovieBattleValues battle;
    if (form.battle) battle = {true, 1, &CountClear, &clears};
    CMovieHisakuGateWindow window(12, "北"_sj, 0, 1, 1, battle);
    const Recording run = RunWindow(&window);
    const uint32_t still_start = [&] {
      for (const Frame& f : run.frames)
        if (f.plan_opacity >= 0) return f.now;
      return 0u;
    }();
    ASSERT_NE(0u, still_start);
    for (const Frame& f : run.frames) {
      if (f.plan_opacity < 0) continue;
      const uint32_t t = f.now - still_start;
      // The frame that saw the sprites first ran its loop pass a frame
      // later, so the fade is at most one frame ahead of `t`.
      if (t + 17 <= form.f0) {
        EXPECT_EQ(0, f.plan_opacity) << t;
      }
      if (t > form.f1 + 17) {
        EXPECT_EQ(255, f.plan_opacity) << t;
        EXPECT_FALSE(f.background_shown) << t;
      }
    }
    EXPECT_NEAR(form.end, run.end - still_start, 1100) << form.battle;
    ASSERT_EQ(1u, run.sounds.size());
    EXPECT_NEAR(form.f1, run.sounds[0].first - still_start, 34);
    EXPECT_EQ(form.battle ? 1 : 0, clears);
    ExpectClosedAgain(run, window);
  }

  // A click before F0 moves the fade to start now; a second one ends it.
  CMovieHisakuGateWindow window(12, "北"_sj, 0, 1, 1, {true, 1, nullptr, nullptr});
  uint32_t first_click = 0;
  uint32_t second_click = 0;
  const Recording run = RunWindow(&window, [&](const Recording& r) {
    const Frame& f = r.frames.back();
    if (f.plan_opacity < 0) return;
    if (first_click == 0) {
      first_click = f.now;
      Click();
    } else if (second_click == 0 && f.now - first_click >= 400) {
      second_click = f.now;
      Click();
    }
  });
  ASSERT_NE(0u, second_click);
  // Fast-forwarded: the fade runs 1000 ms from the first click, so 400 ms
  // later it is part of the way up, and the second click ended it at once.
  int32_t before_second = -1;
  for (const Frame& f : run.frames)
    if (f.now < second_click && f.plan_opacity >= 0) before_second = f.plan_opacity;
  EXPECT_GT(before_second, 60);
  EXPECT_LT(before_second, 140);
  EXPECT_LT(run.end - second_click, 1100u);  // only the undarkening after it
  EXPECT_TRUE(run.sounds.empty());
  ExpectClosedAgain(run, window);
}

// Movies on: the choice by plan flag and variant, the movie placed in the
// band, and the wait's end when the movie finishes or does not start.
TEST_F(MovieWindow, MoviesPlayInTheBand) {
  SaveMovieSetting(true);
  ASSERT_TRUE(StorePlan(3, true, 3));
  ASSERT_TRUE(StorePlan(12, false, 12));
  g_game_data.m_hisaku.set_count(13);  // plan 15 has no record
  // Short movies (past the half second that counts as started): each case
  // runs to the movie's end.
  FakeMediaWindow::Options short_movies;
  short_movies.length_ms = 1000;
  platform::FakeMediaLibrary library;
  library.AddAny(short_movies);
  const struct {
    int plan;
    int gate;
    int variant;
    const char* file;
  } cases[] = {{3, 0, 1, "MVS_01_High"},  {12, 0, 1, "MVS_02_High"}, {12, 0, 0, "MVS_00_High"},
               {-1, 1, 0, "MVJ_00_High"}, {-1, 0, 0, "MVJ_01_High"}, {15, 1, 0, "MVJ_00_High"}};
  for (const auto& c : cases) {
    CMovieHisakuGateWindow window(c.plan, nullptr, c.gate, 0, c.variant);
    const size_t opened = library.opened().size();
    platform::Rect place{};
    const Recording run = RunWindow(&window, [&](const Recording&) {
      if (FakeMediaWindow* movie = library.last()) place = movie->place();
    });
    // The band centred on 1920 x 1080 at y 166, the movie at 448, 52
    // inside it.
    EXPECT_EQ((platform::Rect{448, 218, 1472, 794}), place) << c.plan;
    ASSERT_EQ(opened + 1, library.opened().size()) << c.plan;
    EXPECT_NE(std::string::npos, library.opened().back().find(c.file)) << library.opened().back();
    EXPECT_LT(run.end - run.start, 1000u + 500u + 1000u + 1000u + 300u) << c.plan;
    ExpectClosedAgain(run, window);
  }
}

// A low-end machine (one processor, or a screen below 1366 x 768) gets
// the low row: a band 664 high, the movie at 544, 56 in it at 832 x 468,
// from the movie's _Low file.
TEST_F(MovieWindow, LowEndMachineLayout) {
  SaveMovieSetting(true);
  FakeMediaWindow::Options short_movies;
  short_movies.length_ms = 1000;
  platform::FakeMediaLibrary library;
  library.AddAny(short_movies);
  COrvexDisplayManager* dm = h_->display();
  const int32_t screen_w = dm->m_screen_w, screen_h = dm->m_screen_h;
  const struct {
    int processors;
    int32_t w, h;
  } machines[] = {{1, screen_w, screen_h}, {4, 1280, 720}};
  for (const auto& m : machines) {
    platform::SetProcessorCountForTesting(m.processors);
    dm->m_screen_w = m.w;
    dm->m_screen_h = m.h;
    CMovieHisakuGateWindow window(-1, nullptr, 1, 0, 0);
    platform::Rect place{};
    IntRect at{};
    // The band's height where it stands, the movie's place and file: 48 ms
    // frames do.
    h_->SetFrameStep(48);
    const Recording run = RunWindow(&window, [&](const Recording&) {
      if (FakeMediaWindow* movie = library.last()) place = movie->place();
      if (window.IsOpen()) at = window.GetAbsoluteRect();
    });
    dm->m_screen_w = screen_w;
    dm->m_screen_h = screen_h;
    platform::SetProcessorCountForTesting(0);
    int32_t band = 0;
    for (const Frame& f : run.frames) band = std::max(band, f.band);
    EXPECT_EQ(664, band) << m.processors;
    EXPECT_EQ((platform::Rect{at.x + 544, at.y + 56, at.x + 544 + 832, at.y + 56 + 468}), place) << m.processors;
    ASSERT_FALSE(library.opened().empty());
    EXPECT_NE(std::string::npos, library.opened().back().find("MVJ_00_Low")) << library.opened().back();
    ExpectClosedAgain(run, window);
  }
}

TEST_F(MovieWindow, AMovieThatDoesNotStartIsAbandonedAfterThreeSeconds) {
  SaveMovieSetting(true);
  CMovieHisakuGateWindow window(-1, nullptr, 0, 0, 0);
  // The movie is held at its start, as one that never gets going.
  uint32_t movie_start = 0;
  const Recording run = RunWindow(&window, [&](const Recording& r) {
    if (FakeMediaWindow* movie = library_.last()) {
      movie->Pause();
      if (movie_start == 0) movie_start = r.frames.back().now;
    }
  });
  ASSERT_NE(0u, movie_start);
  // 3000 ms, one more pass of 100 ms and the undarkening.
  EXPECT_GE(run.end - movie_start, 3000u);
  EXPECT_LT(run.end - movie_start, 3000u + 150u + 1000u + 100u);
  ExpectClosedAgain(run, window);
}

// A movie that does not play (no movie window for its file, one that
// refuses to play, one that stops before it gets going) leaves its time to
// the stills, as with movies off, and the log names its file.
TEST_F(MovieWindow, AMovieThatDoesNotPlayShowsTheStills) {
  SaveMovieSetting(true);
  ASSERT_TRUE(StorePlan(12, false, 12));
  FakeMediaWindow::Options refusing;
  refusing.play_result = 1;
  FakeMediaWindow::Options cut;
  cut.length_ms = 200;
  const struct {
    const char* what;
    int plan;
    std::optional<FakeMediaWindow::Options> movie;  // none: no window for the file
    const char* file;
  } cases[] = {{"no window", -1, std::nullopt, "MVJ_00_High.wmv"},
               {"refusing", -1, refusing, "MVJ_00_High.wmv"},
               {"cut short", -1, cut, "MVJ_00_High.wmv"},
               {"no window, a plan", 12, std::nullopt, "MVS_00_High.wmv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FakeMediaLibrary library;
    if (c.movie) {
      library.AddAny(*c.movie);
    } else {
      library.Add("/nothing-such.wmv", {});
    }
    std::vector<std::string> log;
    SetErrLogTapForTesting([&log](const char* text) { log.push_back(text); });
    CMovieHisakuGateWindow window(c.plan, nullptr, 1, 0, 0);
    // The log line, the sounds, a still shown whole and the least length:
    // none needs every 16 ms drawn.
    h_->SetFrameStep(48);
    const Recording run = RunWindow(&window);
    SetErrLogTapForTesting({});
    const std::string line = c.plan >= 0 ? "movie 5 did not play: " : "movie 7 did not play: ";
    const auto named = std::find_if(log.begin(), log.end(), [&](const std::string& l) {
      return l.rfind(line, 0) == 0 && l.size() > line.size() + std::strlen(c.file) &&
             l.compare(l.size() - std::strlen(c.file) - 1, std::string::npos, std::string(c.file) + "\n") == 0;
    });
    EXPECT_NE(named, log.end()) << ::testing::PrintToString(log);
    std::vector<std::string> sounds;
    for (const auto& sound : run.sounds) sounds.push_back(sound.second);
    if (c.plan >= 0) {
      EXPECT_TRUE(
          std::any_of(run.frames.begin(), run.frames.end(), [](const Frame& f) { return f.plan_opacity == 255; }));
      EXPECT_EQ(sounds, std::vector<std::string>{"PlaySoundEffect 149"});
    } else {
      EXPECT_TRUE(std::any_of(run.frames.begin(), run.frames.end(), [](const Frame& f) { return f.background_shown; }));
      EXPECT_EQ(sounds, (std::vector<std::string>{"PlaySoundEffect 149", "PlaySoundEffect 118"}));
    }
    // The darkening, the band, the stills' time (3000 ms in the short form)
    // and the undarkening.
    EXPECT_GE(run.end - run.start, 1000u + 500u + 3000u + 1000u);
    ExpectClosedAgain(run, window);
  }
}

// A click during the band ends a skippable sequence there; an online
// battle's (not skippable) runs on to the stills.
TEST_F(MovieWindowInput, ClickDuringTheBand) {
  for (const int skippable : {1, 0}) {
    CMovieHisakuGateWindow window(-1, nullptr, 0, skippable, 0);
    // A click while the band opens and the sounds after it: 48 ms frames
    // still click inside the band's 500 ms.
    h_->SetFrameStep(48);
    bool clicked = false;
    const Recording run = RunWindow(&window, [&](const Recording& r) {
      if (!clicked && r.frames.back().band > 100) {
        clicked = true;
        Click();
      }
    });
    EXPECT_EQ(skippable ? 0u : 2u, run.sounds.size()) << skippable;
    ExpectClosedAgain(run, window);
  }
}

// What one sprite draws by itself: its pixels over a cleared screen.
void DrawAlone(COrvexSprite* sprite, COrvexSurface* screen) {
  screen->Clear();
  COrvexSurface* const back_buffer = g_sprite_target.back_buffer;
  g_sprite_target.back_buffer = screen;
  sprite->Draw();
  g_sprite_target.back_buffer = back_buffer;
}

uint32_t PixelAt(const COrvexSurface& s, int32_t x, int32_t y) { return s.m_pixels[y * s.m_pitch + x]; }

int ChannelSum(uint32_t p) { return static_cast<int>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)); }

// The bounding box of the pixels for which `lit` holds; w < 0 for none.
template <typename Lit>
IntRect LitBox(const COrvexSurface& s, Lit lit) {
  int32_t left = s.m_width, top = s.m_height, right = -1, bottom = -1;
  for (int32_t y = 0; y < s.m_height; ++y) {
    for (int32_t x = 0; x < s.m_width; ++x) {
      if (!lit(PixelAt(s, x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return {left, top, right - left, bottom - top};
}

// The still and the caption are scaled into their places, not cut. The
// gate picture's light one-pixel border lines all four edges of the movie
// place in both layouts (the low-end row shows the 1024 x 576 picture at
// 832 x 468) and nothing lands outside it; the caption's text comes out at
// 3/4 of the size it has on its surface.
TEST_F(MovieWindowInput, StillAndCaptionScaleIntoTheirPlaces) {
  COrvexSurface alone;
  ASSERT_EQ(1, alone.Create(h_->display()->m_screen_w, h_->display()->m_screen_h, h_->allocator()));
  const struct {
    int processors;
    IntRect place;  // window coordinates
    int32_t caption_y;
  } layouts[] = {{4, {448, 52, 1024, 576}, 652}, {1, {544, 56, 832, 468}, 550}};
  for (const auto& l : layouts) {
    platform::SetProcessorCountForTesting(l.processors);
    CMovieHisakuGateWindow window(-1, nullptr, 1, 0, 0);
    // The still and the caption are drawn by themselves on the first frame
    // that shows them: 48 ms frames get there.
    h_->SetFrameStep(48);
    bool seen = false;
    IntRect place{}, caption{}, text{}, drawn_text{};
    std::vector<int> edge_contrast;  // left, right, top, bottom
    std::vector<uint32_t> outside;
    RunWindow(&window, [&](const Recording&) {
      CImageSprite& still = window.m_stills[0];
      if (seen || still.m_blit.m_p_source == nullptr || !(still.m_flags & kSpriteVisible)) return;
      seen = true;
      const IntRect at = window.GetAbsoluteRect();
      place = {at.x + l.place.x, at.y + l.place.y, l.place.w, l.place.h};
      DrawAlone(&still, &alone);
      const int32_t mx = place.x + place.w / 2, my = place.y + place.h / 2;
      const int32_t r = place.x + place.w - 1, b = place.y + place.h - 1;
      auto contrast = [&](int32_t x, int32_t y, int32_t in_x, int32_t in_y) {
        return ChannelSum(PixelAt(alone, x, y)) - ChannelSum(PixelAt(alone, in_x, in_y));
      };
      edge_contrast = {contrast(place.x, my, place.x + 4, my), contrast(r, my, r - 4, my),
                       contrast(mx, place.y, mx, place.y + 4), contrast(mx, b, mx, b - 4)};
      outside = {PixelAt(alone, place.x - 1, my), PixelAt(alone, r + 1, my), PixelAt(alone, mx, place.y - 1),
                 PixelAt(alone, mx, b + 1)};
      caption = window.m_caption.GetAbsoluteRect();
      text = LitBox(*window.m_caption.m_p_own_surface, [](uint32_t p) { return (p >> 24) != 0; });
      DrawAlone(&window.m_caption, &alone);
      drawn_text = LitBox(alone, [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
    });
    platform::SetProcessorCountForTesting(0);
    ASSERT_TRUE(seen) << l.processors;
    ASSERT_EQ(4u, edge_contrast.size());
    for (int e = 0; e < 4; ++e) {
      EXPECT_GE(edge_contrast[e], 48) << l.processors << " processors, edge " << e;
      EXPECT_EQ(0u, outside[e]) << l.processors << " processors, edge " << e;
    }
    EXPECT_EQ(l.caption_y, caption.y - (place.y - l.place.y)) << l.processors;
    EXPECT_EQ((IntSize{552, 48}), (IntSize{caption.w, caption.h}));
    ASSERT_GT(text.w, 0);
    ASSERT_GT(drawn_text.w, 0) << l.processors;
    EXPECT_NEAR(caption.x + text.x * 3 / 4, drawn_text.x, 2) << l.processors;
    EXPECT_NEAR(text.w * 3 / 4, drawn_text.w, 2) << l.processors;
    EXPECT_NEAR(caption.y + text.y * 3 / 4, drawn_text.y, 2) << l.processors;
    EXPECT_NEAR(text.h * 3 / 4, drawn_text.h, 2) << l.processors;
  }
}

// The caption: centred in its surface, and a 300-byte name is cut safely;
// a plan code outside the table shows the background alone.
TEST_F(MovieWindowInput, CaptionAndBadPlanCode) {
  ASSERT_TRUE(StorePlan(5, false, 25));
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "北"_sj;
  CMovieHisakuGateWindow window(5, long_name.c_str(), 0, 0, 0);
  // The caption's surface, the stills seen and the sound: 48 ms frames do.
  h_->SetFrameStep(48);
  int32_t left = -1, right = -1;
  bool background_only = true;
  const Recording run = RunWindow(&window, [&](const Recording& r) {
    COrvexSurface* surface = window.m_caption.m_p_own_surface;
    if (surface != nullptr && left < 0) {
      for (int x = 0; x < surface->m_width; ++x) {
        for (int y = 0; y < surface->m_height; ++y) {
          if ((surface->m_pixels[y * surface->m_pitch + x] >> 24) == 0) continue;
          if (left < 0) left = x;
          right = x;
        }
      }
    }
    if (r.frames.back().plan_opacity >= 0) background_only = false;
  });
  ASSERT_GE(left, 0);
  EXPECT_LE(std::abs((left + right) / 2 - 368), 32);
  EXPECT_TRUE(background_only);
  ASSERT_EQ(1u, run.sounds.size());  // the fade's end keeps its sound
  EXPECT_EQ("PlaySoundEffect 149", run.sounds[0].second);
  ExpectClosedAgain(run, window);
}

// The UI trace's movie lines, which a window-system run waits on: the
// band, the movie's first presented frame and every 500 ms of it, how it
// stopped (played out, or skipped by a click in a skippable sequence), the
// stills and the plan picture at full opacity, and the darkening undone.
TEST_F(MovieWindowInput, TraceSaysWhereTheSequenceIs) {
  ASSERT_TRUE(StorePlan(12, false, 12));
  FakeMediaWindow::Options movies;
  movies.length_ms = 3000;
  platform::FakeMediaLibrary library;
  library.AddAny(movies);
  orvex::test::TempTree tree;
  const std::string path = tree.root() + "/trace.txt";
  orvex::test::ScopedEnv env("ORVEX_UI_TRACE", path);
  const struct {
    int plan, gate, skippable;
    bool movie, click;
    const char* states;
  } cases[] = {
      {-1, 1, 0, true, true, "band playing at ended closed"},
      {-1, 1, 1, true, true, "band playing at skipped closed"},
      {12, 0, 1, false, false, "band stills still-shown closed"},
  };
  for (const auto& c : cases) {
    std::remove(path.c_str());
    ResetUiTraceForTesting();
    SaveMovieSetting(c.movie);
    CMovieHisakuGateWindow window(c.plan, c.plan >= 0 ? "北"_sj : nullptr, c.gate, c.skippable, 0);
    // The lines come from the sequence's states and the movie's position,
    // not from how often frames are drawn: a third of them will do.
    h_->SetFrameStep(48);
    bool clicked = false;
    RunWindow(&window, [&](const Recording&) {
      FakeMediaWindow* movie = library.last();
      if (c.click && !clicked && movie != nullptr && movie->PositionMs() >= 1000) {
        clicked = true;
        Click();
      }
    });
    ResetUiTraceForTesting();
    std::ifstream in(path);
    std::string states, line;
    int64_t last_at = -1;
    bool seen_at = false;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string kind, state;
      int64_t ms = -1;
      words >> kind >> state >> ms;
      if (kind != "movie") continue;
      if (state == "at") {
        EXPECT_GE(ms, last_at + 500) << line;
        last_at = ms;
        if (seen_at) continue;
        seen_at = true;
      }
      if (state == "playing") last_at = ms;
      states += (states.empty() ? "" : " ") + state;
    }
    EXPECT_EQ(c.states, states) << c.plan << " " << c.skippable;
  }
  SaveMovieSetting(false);
}

}  // namespace
