// The total-info window over the headless display: what it reads every
// frame, its captions, its clamps, the headquarters blink and its state
// buttons, which show the pause and speed state and take no click.
#include <gtest/gtest.h>

#include <string>

#include "battle/presentation/hud/total_info_window.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "tests/battle/presentation/hud/hud_fixture.h"
#include "tests/support/ui/golden_frame.h"

namespace battle::test {
namespace {

TEST(BattlePresentationHudTotalsRules, ShownSecondsAndTheBlinksTint) {
  struct Row {
    int32_t ms, seconds;
  } const rows[] = {{-5, 0}, {0, 0}, {59'999, 59}, {60'000, 60}, {999'999, 999}, {1'000'000, 999}};
  for (const Row& r : rows) EXPECT_EQ(r.seconds, ShownSeconds(r.ms)) << r.ms;
  // Rising: 40 at the ends, 64 in the middle; falling: 40 at the ends, 16
  // in the middle. The high bytes stay 0x40 0x40.
  EXPECT_EQ(0x40402828u, HqAttackTint({0, 500, 1}));
  EXPECT_EQ(0x40402828u, HqAttackTint({500, 500, 1}));
  EXPECT_EQ(0x40404040u, HqAttackTint({250, 500, 1}));
  EXPECT_EQ(0x40402828u, HqAttackTint({0, 500, 0}));
  EXPECT_EQ(0x40401010u, HqAttackTint({250, 500, 0}));
}

class BattlePresentationHudTotals : public HudWindowTest {
 protected:
  void SetUp() override {
    HudWindowTest::SetUp();
    root_.Open();
    values_.hq[0] = &hq_[0];
    values_.hq[1] = &hq_[1];
    values_.total[0] = &total_[0];
    values_.total[1] = &total_[1];
    values_.remaining_ms = &remaining_;
    const std::string names[2] = {"Player", "ABCDEFGHIJKLMNOP"};
    ASSERT_EQ(1, window_.Open(allocator(), {20, 20}, &stack_, values_, names));
    window_.SetZ(1280);
    window_.SetVisible(true);
    harness_.PumpFrame();
  }
  void TearDown() override {
    window_.ReleaseSprite();
    HudWindowTest::TearDown();
  }
  bool StateShown(int k) { return (window_.state_button(k)->m_flags & kViewVisible) != 0; }

  int32_t hq_[2] = {1500, 900};
  int32_t total_[2] = {9000, 6000};
  int32_t remaining_ = 300'000;
  TotalInfoValues values_;
  CBtlTotalInfoWindow window_;
  HudWindowStack stack_;
};

TEST_F(BattlePresentationHudTotals, OpeningNeedsEveryValue) {
  CBtlTotalInfoWindow other;
  const std::string names[2];
  for (int missing = 0; missing < 5; ++missing) {
    TotalInfoValues v = values_;
    const int32_t** slots[5] = {&v.hq[0], &v.hq[1], &v.total[0], &v.total[1], &v.remaining_ms};
    *slots[missing] = nullptr;
    EXPECT_EQ(0, other.Open(allocator(), {0, 0}, &stack_, v, names)) << missing;
    EXPECT_FALSE(other.opened());
  }
  EXPECT_EQ(0, other.Open(nullptr, {0, 0}, &stack_, values_, names));
}

TEST_F(BattlePresentationHudTotals, ValuesAreReadEveryFrameAndKeptInBounds) {
  EXPECT_EQ(9000, window_.total_max());
  EXPECT_EQ(9000, window_.bar(0).m_value);
  EXPECT_EQ(6000, window_.bar(1).m_value);
  // Totals past the maximum fixed at open fill the bar and no more.
  total_[0] = 20'000;
  remaining_ = 59'999;
  hq_[1] = 12;
  window_.Update();
  EXPECT_EQ(9000, window_.bar(0).m_value);
  EXPECT_EQ(9000, window_.bar(0).m_gauge.m_target);
  EXPECT_EQ(12, hq_[1]);
  EXPECT_EQ(59, ShownSeconds(remaining_));
}

TEST_F(BattlePresentationHudTotals, StateButtonsFollowPauseAndSpeedAndTakeNoClick) {
  struct Row {
    int32_t state;
    int shown;
  } const rows[] = {{0, 1}, {-1, 0}, {2, 3}, {7, 3}, {1, 2}};
  for (const Row& r : rows) {
    window_.SetSpeedState(r.state);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(k == r.shown, StateShown(k)) << r.state << " " << k;
  }
  window_.SetVisible(false);
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(StateShown(k));
  window_.SetVisible(true);
  EXPECT_TRUE(StateShown(2));
  // The shown button takes no click.
  EXPECT_EQ(0u, window_.state_button(2)->m_flags & kButtonClickable);
  EXPECT_EQ(0u, window_.state_button(2)->m_flags & kViewEnabled);
}

TEST_F(BattlePresentationHudTotals, AttackedHeadquartersBlinkUntilTheAttacksStop) {
  EXPECT_EQ(kTotalNeutralTint, window_.hq_tint(0));
  window_.MarkHqAttacked(1, 250);
  window_.Update();
  EXPECT_EQ(0x40404040u, window_.hq_tint(1)) << "half the period in: the reddest";
  EXPECT_EQ(kTotalNeutralTint, window_.hq_tint(0));
  window_.MarkHqAttacked(1, 250);
  window_.Update();
  EXPECT_EQ(0x40402828u, window_.hq_tint(1)) << "the period's end, turning";
  window_.Update();
  EXPECT_EQ(kTotalNeutralTint, window_.hq_tint(1)) << "no attack this frame";
}

constexpr const char* kTotalsGolden = "7292c494d0bf20050573c2449e01aca20897f9b04f2454fd2f0a839dc6ca022f";

TEST_F(BattlePresentationHudTotals, Golden) {
  ScopedSse2Flag portable(0);
  window_.SetSpeedState(1);
  window_.MarkHqAttacked(0, 250);
  window_.Update();
  harness_.PumpFrame();
  const orvex::test::GoldenFrame g =
      orvex::test::CheckGoldenFrame("hud_total_info", harness_.display(), 460, 160, kTotalsGolden);
  // Each side's bar is filled in proportion to its total against the
  // largest (9000 of 9000, 6000 of 9000): its part's pixels stand whole in
  // the last 8 columns of the fill and none in the 8 after it.
  const IntPoint window = window_.GetAbsolutePos();
  for (int row = 0; row < 2; ++row) {
    const int filled = kTotalBarLength * total_[row] / 9000;
    const IntPoint at{window.x + kTotalBarAt[row].x, window.y + kTotalBarAt[row].y};
    int opaque = 0;
    const int end =
        orvex::test::PartPixelsShown(g, kTotalBarPart[row], at, &opaque, {at.x + filled - 8, at.y, 8, kTotalBarHeight});
    EXPECT_EQ(end, opaque) << "row " << row << ": the fill's end";
    EXPECT_GT(opaque, 8 * kTotalBarHeight / 2) << "row " << row;
    if (filled < kTotalBarLength) {
      EXPECT_EQ(
          orvex::test::PartPixelsShown(g, kTotalBarPart[row], at, &opaque, {at.x + filled, at.y, 8, kTotalBarHeight}),
          0)
          << "row " << row << ": past the fill";
      EXPECT_GT(opaque, 0);
    }
  }
}

}  // namespace
}  // namespace battle::test
