// The gauge and fort panel: its rules (pips, fort counts and levels, the
// shine's speed and the change animation's timeline) and the panel's
// sprites in a command window as the animation runs, with a golden frame
// of the panel mid-gain.
#include <gtest/gtest.h>

#include "battle/presentation/hud/gauge_panel.h"
#include "graphics/surface/sse2.h"
#include "tests/battle/presentation/hud/hud_fixture.h"
#include "tests/support/ui/golden_frame.h"

namespace battle::test {
namespace {

TEST(BattlePresentationHudGauge, PipsFortsAndLevels) {
  EXPECT_EQ(19, GaugePipCount(199));
  EXPECT_EQ(20, GaugePipCount(200));
  EXPECT_EQ(0, GaugePipCount(-3));
  EXPECT_EQ(33, GaugePipPosition(0).x);
  EXPECT_EQ(33 + 14 * 5 + 6, GaugePipPosition(5).x) << "a 6-pixel gap after each five";
  EXPECT_EQ(33 + 14 * 19 + 18, GaugePipPosition(19).x);
  EXPECT_EQ(0, ClampFortCount(-1));
  EXPECT_EQ(6, ClampFortCount(7));
  const int32_t levels[] = {-1, 1920, 1920, 1921, 1921, 1922, 1922, 1922};
  for (int32_t n = 0; n <= 7; ++n) EXPECT_EQ(levels[n], FortLevelPart(n)) << n;
}

TEST(BattlePresentationHudGauge, ShineCrossesOnceOrTwicePerCycle) {
  constexpr int32_t w = 180;
  // Count the wraps of the offset over one 2.4 s cycle in 10 ms frames.
  for (int32_t forts : {3, 4}) {
    int wraps = 0;
    int32_t last = ShineOffset(forts, 0, w);
    for (uint32_t t = 10; t <= 2400; t += 10) {
      const int32_t e = ShineOffset(forts, t, w);
      ASSERT_GE(e, 0);
      ASSERT_LT(e, w);
      if (e < last) ++wraps;
      last = e;
    }
    EXPECT_EQ(forts == 3 ? 1 : 2, wraps) << forts;
  }
  EXPECT_EQ(90, ShineOffset(3, 1200, w));
  EXPECT_EQ(0, ShineOffset(4, 1200, w));
}

TEST(BattlePresentationHudGauge, ChangeAnimationTimeline) {
  struct Pip {
    int32_t t, gain, loss;
  };
  for (const Pip& p : {Pip{0, 1928, 1923}, Pip{500, 1928, 1923}, Pip{501, 1929, 1924}, Pip{700, 1930, 1925},
                       Pip{800, 1931, 1926}, Pip{801, 1919, 1919}}) {
    EXPECT_EQ(p.gain, ChangePipPart(p.t, true)) << p.t;
    EXPECT_EQ(p.loss, ChangePipPart(p.t, false)) << p.t;
  }
  struct Flash {
    int row, k;
    int32_t t, frame;
  };
  const Flash flashes[] = {
      {0, 0, 499, -1}, {0, 0, 500, 0},   {0, 0, 600, 0},  {0, 0, 601, 1},   {0, 0, 1100, 5}, {0, 0, 1101, -1},
      {0, 3, 799, -1}, {0, 3, 800, 0},   {0, 3, 1400, 5}, {0, 3, 1401, -1}, {1, 0, 599, -1}, {1, 0, 600, 0},
      {1, 0, 1600, 9}, {1, 0, 1601, -1}, {1, 3, 1900, 9}, {1, 3, 1901, -1},
  };
  for (const Flash& f : flashes)
    EXPECT_EQ(f.frame, FlashRowFrame(f.row, f.k, f.t)) << f.row << " " << f.k << " " << f.t;
  EXPECT_EQ(2134 + 16 + 5, FlashRowPart(0, 5, true));
  EXPECT_EQ(2140 + 9, FlashRowPart(1, 9, false));
  const IntRect gain = FlashRect(1, 0, 2, true);
  EXPECT_EQ((IntRect{54 + 162, 120, 80, 32}), gain);
  EXPECT_EQ((IntRect{70 + 243, 70, 72, 28}), FlashRect(0, 1, 3, false));
}

// The part a sprite shows: its source rectangle is the part's.
bool ShowsPart(const COrvexSprite& s, int32_t part) {
  IntRect r{};
  const COrvexSurface* sheet = GetImagePart(part, &r);
  return sheet != nullptr && s.m_blit.m_p_source == sheet && s.m_blit.m_src_x == r.x && s.m_blit.m_src_y == r.y &&
         s.m_w == r.w && s.m_h == r.h;
}

class BattlePresentationHudGaugePanel : public HudWindowTest {
 protected:
  void SetUp() override {
    HudWindowTest::SetUp();
    ASSERT_EQ(1, window_.Create(2110, {0, 0}, allocator(), &stack_));
    ASSERT_EQ(1, panel_.Create(allocator(), &window_, 1));
    panel_.SetVisible(true);
  }
  void TearDown() override {
    panel_.Release();
    window_.ReleaseSprite();
    HudWindowTest::TearDown();
  }
  int LitPips() const {
    int n = 0;
    for (int l = 0; l < kGaugePips; ++l) n += Visible(panel_.pip(l)) ? 1 : 0;
    return n;
  }
  int ShownFlashes(int row) const {
    int n = 0;
    for (int k = 0; k < kFlashSprites; ++k) n += Visible(panel_.flash(row, k)) ? 1 : 0;
    return n;
  }
  // Ticks the change animation to time t in 100 ms frames.
  void TickTo(int32_t t) {
    while (panel_.change_clock() < t && panel_.change() != BtlGaugePanel::kNoChange) panel_.Tick(100);
  }

  PlainHudWindow window_;
  BtlGaugePanel panel_;
};

TEST_F(BattlePresentationHudGaugePanel, GaugeFortsAndPlaces) {
  EXPECT_EQ(31, panel_.background().m_x);
  EXPECT_EQ(123, panel_.background().m_y);
  EXPECT_EQ(31 + 33 + 14 * 5 + 6, panel_.pip(5).m_x);
  EXPECT_EQ(125, panel_.pip(5).m_y);
  EXPECT_EQ(&window_, panel_.pip(5).m_p_parent) << "the sprites follow the window";
  panel_.SetGaugePips(19);
  EXPECT_EQ(19, LitPips());
  int digits = 0;
  for (int c = 0; c < panel_.number().m_count; ++c) digits += Visible(panel_.number().m_p_digit_sprites[c]) ? 1 : 0;
  EXPECT_EQ(2, digits) << "\"19\"";
  // Forts clamp to 0..6; the local window shows the marker part's left
  // half, the other window its right half.
  panel_.SetFortCount(7, false);
  EXPECT_EQ(6, panel_.forts());
  panel_.SetFortCount(-1, false);
  EXPECT_EQ(0, panel_.forts());
  IntRect marker{};
  ASSERT_NE(nullptr, GetImagePart(kFortMarkerPart, &marker));
  EXPECT_EQ(marker.x, panel_.fort_marker(0).m_blit.m_src_x);
  EXPECT_EQ(marker.w / 2, panel_.fort_marker(0).m_w);
  EXPECT_EQ(31 + 7 + 9 * 2, panel_.fort_marker(2).m_x);
  BtlGaugePanel other;
  ASSERT_EQ(1, other.Create(allocator(), &window_, 0));
  EXPECT_EQ(39, other.background().m_x);
  EXPECT_EQ(marker.x + marker.w / 2, other.fort_marker(0).m_blit.m_src_x);
  EXPECT_FALSE(Visible(other.background())) << "hidden until shown";
  // Hidden: nothing of the panel shows.
  panel_.SetFortCount(3, true);
  panel_.Tick(16);
  EXPECT_EQ(1921, panel_.level_part());
  panel_.SetVisible(false);
  EXPECT_EQ(0, LitPips());
  EXPECT_FALSE(Visible(panel_.level_image()));
  EXPECT_FALSE(Visible(panel_.fort_marker(0)));
  BtlGaugePanel none;
  EXPECT_EQ(0, none.Create(nullptr, &window_, 1)) << "no allocator";
}

TEST_F(BattlePresentationHudGaugePanel, GainAndLossAnimations) {
  panel_.SetGaugePips(5);
  panel_.SetFortCount(1, true);
  EXPECT_EQ(BtlGaugePanel::kGain, panel_.change());
  EXPECT_TRUE(Visible(panel_.fort_marker(0))) << "the marker shows at once";
  EXPECT_FALSE(Visible(panel_.fort_marker(1)));
  struct Row {
    int32_t t;
    int32_t pip_part;
    int lit;
    int row0, row1;  // flash sprites shown
  };
  // Row 0's sprite k shows from 500 + 100k to 1100 + 100k, row 1's from
  // 600 + 100k to 1600 + 100k.
  const Row rows[] = {{100, 1928, 20, 0, 0}, {500, 1928, 20, 1, 0}, {600, 1929, 20, 2, 1}, {800, 1931, 20, 4, 3},
                      {900, 1919, 5, 4, 4},  {1200, 1919, 5, 3, 4}, {1500, 1919, 5, 0, 4}, {1700, 1919, 5, 0, 3},
                      {1900, 1919, 5, 0, 1}, {2000, 1919, 5, 0, 0}};
  for (const Row& r : rows) {
    TickTo(r.t);
    ASSERT_EQ(r.t, panel_.change_clock());
    EXPECT_TRUE(ShowsPart(panel_.pip(0), r.pip_part)) << r.t;
    EXPECT_EQ(r.lit, LitPips()) << r.t;
    EXPECT_EQ(r.row0, ShownFlashes(0)) << r.t;
    EXPECT_EQ(r.row1, ShownFlashes(1)) << r.t;
  }
  EXPECT_EQ(IntPoint({54, 120}), IntPoint({panel_.flash(0, 0).m_x, panel_.flash(0, 0).m_y})) << "a gain's place";
  // Past 2000 ms everything is reset.
  panel_.Tick(100);
  EXPECT_EQ(BtlGaugePanel::kNoChange, panel_.change());
  EXPECT_EQ(0, panel_.change_clock());
  EXPECT_EQ(5, LitPips());
  // A loss of the last fort: the marker goes at once, the level image on
  // the next frame; the loss's pips and places.
  EXPECT_TRUE(Visible(panel_.level_image()));
  panel_.SetFortCount(0, true);
  EXPECT_EQ(BtlGaugePanel::kLoss, panel_.change());
  EXPECT_FALSE(Visible(panel_.fort_marker(0)));
  EXPECT_TRUE(Visible(panel_.level_image()));
  EXPECT_EQ(108, panel_.flash(0, 0).m_y);
  panel_.Tick(100);
  EXPECT_FALSE(Visible(panel_.level_image()));
  EXPECT_TRUE(ShowsPart(panel_.pip(0), 1923));
  TickTo(550);
  EXPECT_TRUE(ShowsPart(panel_.pip(0), 1924));
  EXPECT_TRUE(ShowsPart(panel_.flash(0, 0), 2134)) << "a loss's flash parts";
}

TEST_F(BattlePresentationHudGaugePanel, ShineMovesTheLevelImage) {
  panel_.SetFortCount(3, false);
  panel_.Tick(600);
  EXPECT_EQ(1921, panel_.level_part());
  EXPECT_EQ(180 * 600 / 2400, panel_.shine_offset());
  EXPECT_EQ(panel_.shine_offset(), panel_.level_image().m_x);
  EXPECT_EQ(122, panel_.level_image().m_y);
  panel_.SetFortCount(4, false);
  panel_.Tick(0);
  EXPECT_EQ(180 * 2 * 600 / 2400, panel_.shine_offset()) << "twice as fast with an even count";
}

constexpr const char* kGaugeGainGolden = "9630e072c62d82f1e717af36330982cfcc0be5f5a549b477a567ab5ae0d3f207";

// The local command window's panel mid-gain: 15 pips and "15" flashing
// with the gain's parts, four forts, both flash rows running.
TEST_F(BattlePresentationHudGaugePanel, GoldenMidGain) {
  ScopedSse2Flag portable(0);
  root_.Open();
  panel_.SetGaugePips(15);
  panel_.SetFortCount(3, false);
  panel_.SetFortCount(4, true);
  panel_.Tick(700);
  const orvex::test::GoldenFrame g =
      orvex::test::CheckGoldenFrame("hud_gauge_mid_gain", harness_.display(), 536, 160, kGaugeGainGolden);
  // 700 ms into a gain the whole gauge is lit in the gain's pip part: the
  // last four pips, clear of the flash rows, show it whole at their places
  // on the panel's background (31, 123 in the window).
  const int32_t part = ChangePipPart(700, true);
  const IntPoint window = window_.GetAbsolutePos();
  for (int l = 16; l < kGaugePips; ++l) {
    const IntPoint pip = GaugePipPosition(l);
    int opaque = 0;
    EXPECT_EQ(orvex::test::PartPixelsShown(g, part, {window.x + 31 + pip.x, window.y + 123 + pip.y}, &opaque), opaque)
        << "pip " << l;
    EXPECT_GT(opaque, 20) << "pip " << l;
  }
}

}  // namespace
}  // namespace battle::test
