// The gauge and fort panel's rules: pips, fort counts and levels, the
// shine's speed and the change animation's timeline.
#include <gtest/gtest.h>

#include "battle/presentation/hud/gauge_panel.h"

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

}  // namespace
}  // namespace battle::test
