#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/gamedata/game_data.h"
#include "frontend/movie/movie_player.h"
#include "frontend/movie/movie_window_rules.h"
#include "platform/sj.h"
#include "tests/support/ui/movie_fixture.h"

namespace {

class MovieWindowRules : public ::testing::Test {
 protected:
  void SetUp() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    g_game_data.m_hisaku.set_count(20);
  }
  void TearDown() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
};

TEST_F(MovieWindowRules, MovieChoice) {
  ASSERT_TRUE(orvex::test::StorePlan(4, true, 4));
  ASSERT_TRUE(orvex::test::StorePlan(12, false, 12));
  g_game_data.m_hisaku.set_count(13);
  const struct {
    int plan, gate, variant, movie;
  } cases[] = {{4, 0, 0, 4},  {4, 0, 1, 4},  {12, 0, 0, 5}, {12, 0, 1, 6},
               {-1, 1, 0, 7}, {-1, 0, 0, 8}, {15, 1, 1, 7}, {15, 0, 1, 8}};
  for (const auto& c : cases) EXPECT_EQ(c.movie, ChooseHisakuGateMovie(c.plan, c.gate, c.variant)) << c.plan;
}

// Codes outside 0..19 (or below 0 as a signed 7-bit value) show the
// background only, never a picture id outside the two ranges.
TEST_F(MovieWindowRules, StillPictures) {
  const struct {
    int code;
    bool flag;
    int background, plan;
  } cases[] = {{0, true, 1293, 1294}, {9, false, 468, 1303}, {10, false, 468, 469}, {19, true, 1293, 478},
               {25, false, 468, -1},  {-1, true, 1293, -1},  {63, false, 468, -1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(orvex::test::StorePlan(2, c.flag, c.code));
    const MovieStillPictures stills = ChooseHisakuGateStills(2, 0);
    EXPECT_EQ(c.background, stills.background) << c.code;
    EXPECT_EQ(c.plan, stills.plan) << c.code;
  }
  EXPECT_EQ(479, ChooseHisakuGateStills(-1, 1).background);
  EXPECT_EQ(480, ChooseHisakuGateStills(-1, 0).background);
  EXPECT_EQ(-1, ChooseHisakuGateStills(-1, 0).plan);
}

TEST_F(MovieWindowRules, LayoutsAndEffectBytes) {
  const MovieBandLayout& normal = GetMovieBandLayout(false);
  const MovieBandLayout& low = GetMovieBandLayout(true);
  EXPECT_EQ(748, normal.window_height);
  EXPECT_EQ(1024, normal.movie_width);
  EXPECT_EQ(652, normal.caption_y);
  EXPECT_EQ(664, low.window_height);
  EXPECT_EQ(544, low.movie_x);
  EXPECT_EQ(468, low.movie_height);
  EXPECT_EQ(550, low.caption_y);
  const int types[][2] = {{1, 2}, {2, 6}, {3, 22}, {4, 8}, {8, 1}, {0, 0}, {5, 0}, {-3, 0}};
  for (const auto& t : types) EXPECT_EQ(t[1], CaptionEffectByte(t[0])) << t[0];
}

// The name may come from the opponent: it is cut at 64 bytes, never inside
// a double-byte character.
TEST_F(MovieWindowRules, CaptionTexts) {
  char out[256];
  FormatHisakuGateCaption("北"_sj, out);
  EXPECT_STREQ("北軍 秘策発動"_sj, out);
  FormatHisakuGateCaption(nullptr, out);
  EXPECT_STREQ("城門突破"_sj, out);
  FormatHisakuGateCaption("", out);
  EXPECT_STREQ("城門突破"_sj, out);
  const std::string suffix = "軍 秘策発動"_sj;
  std::string long_name;
  while (long_name.size() < 300) long_name += "北"_sj;
  FormatHisakuGateCaption(long_name.c_str(), out);
  EXPECT_EQ(long_name.substr(0, 64) + suffix, out);
  // Odd offset: one single-byte character first, so the 64th byte would
  // be a lead byte.
  const std::string odd = "A" + long_name;
  FormatHisakuGateCaption(odd.c_str(), out);
  EXPECT_EQ(odd.substr(0, 63) + suffix, out);
  // A lone lead byte at the end is kept as one byte.
  FormatHisakuGateCaption("AB\x96", out);
  EXPECT_EQ(std::string("AB\x96") + suffix, out);
}

TEST_F(MovieWindowRules, StillTimingAndFastForward) {
  for (const bool long_form : {true, false}) {
    const uint32_t t0 = 1000;
    HisakuStillTiming timing(t0, long_form);
    const uint32_t f0 = t0 + (long_form ? 2000 : 1000);
    const uint32_t f1 = t0 + (long_form ? 3000 : 1300);
    EXPECT_EQ(0, timing.Opacity(f0));
    EXPECT_EQ(static_cast<int>(uint64_t{(f1 - f0) / 2} * 255 / (f1 - f0)), timing.Opacity(f0 + (f1 - f0) / 2));
    EXPECT_EQ(255, timing.Opacity(f1));
    EXPECT_FALSE(timing.TakeFadeEndSound(f1 - 1));
    EXPECT_TRUE(timing.TakeFadeEndSound(f1));
    EXPECT_FALSE(timing.TakeFadeEndSound(f1 + 16));
    EXPECT_FALSE(timing.Ended(t0 + (long_form ? 6499 : 2999)));
    EXPECT_TRUE(timing.Ended(t0 + (long_form ? 6500 : 3000)));
    // A click after F1 ends the sequence.
    EXPECT_TRUE(timing.Click(f1 + 1));
  }
  // The first click before F1 moves the fade to start now; the second ends.
  HisakuStillTiming timing(0, true);
  EXPECT_FALSE(timing.Click(500));
  EXPECT_EQ(500u, timing.fade_start());
  EXPECT_EQ(3000u + 500 - 2000, timing.fade_end());
  EXPECT_EQ(0, timing.Opacity(500));
  EXPECT_EQ(255, timing.Opacity(1500));
  EXPECT_FALSE(timing.TakeFadeEndSound(1600));  // no sound after a fast-forward
  EXPECT_TRUE(timing.Click(600));
}

}  // namespace
