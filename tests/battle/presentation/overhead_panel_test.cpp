// The units' fade and their overhead panels: the fade in step frames, the
// panel's box, what it shows (troops, vitality, marks, the dotted line),
// its aim and placement, and the overlap of two panels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "battle/presentation/figures/overhead_panel.h"
#include "battle/presentation/figures/presentation_pass.h"
#include "battle/units/unit_formation.h"

namespace battle {
namespace {

// A unit entering the fog fades 255, 223, ..., 31, 0 over eight steps;
// between steps the opacity follows the step's fraction; back in sight it
// rises again, reaching 255 from 224 and above.
TEST(BattlePresentationPanels, FadeFollowsTheSteps) {
  CUnitFormation u;
  std::vector<int> seen;
  for (int step = 0; step < 8; ++step) {
    UpdateUnitAlpha(&u, true, false, 0);
    UpdateUnitAlpha(&u, false, false, 256);
    seen.push_back(u.m_alpha);
  }
  EXPECT_EQ(seen, (std::vector<int>{223, 191, 159, 127, 95, 63, 31, 0}));
  UpdateUnitAlpha(&u, true, true, 0);
  EXPECT_EQ(u.m_alpha, 0);
  UpdateUnitAlpha(&u, false, true, 128);
  EXPECT_EQ(u.m_alpha, 16);
  u.m_alpha_goal = 230;
  UpdateUnitAlpha(&u, true, true, 256);
  EXPECT_EQ(u.m_alpha, 255);
}

class BattlePresentationPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    unit_.m_troops_max = 1000;
    unit_.m_troops = 600;
    ASSERT_EQ(1, panel_.Setup(&unit_, 1));
    blinks_.Reset();
    frame_.view_width = 1280;
    frame_.frame_ms = 16;
    frame_.leader = {516, 600};
    frame_.colour_index = 1;
    // Aimed (not placed at the leader, which shows no line).
    panel_.AimFrom({32768, 0}, frame_.leader);
    panel_.set_pos({500, 500});
    panel_.Refresh(frame_, blinks_);
  }
  CUnitFormation unit_;
  UnitOverheadPanel panel_;
  PanelBlinks blinks_;
  PanelFrame frame_;
};

// The box spans (x - 30, y + 10) to (x + 75, y + 49) inclusive; a panel
// whose left edge lies right of the view is not drawn, nor its dots.
TEST_F(BattlePresentationPanel, BoxAndVisibility) {
  EXPECT_EQ(panel_.frame.value, 2183);
  EXPECT_TRUE(panel_.ContainsPoint({470, 510}, 1280));
  EXPECT_TRUE(panel_.ContainsPoint({575, 549}, 1280));
  EXPECT_FALSE(panel_.ContainsPoint({576, 549}, 1280));
  EXPECT_FALSE(panel_.ContainsPoint({575, 550}, 1280));
  EXPECT_TRUE(panel_.IntersectsRect(560, 540, 50, 50, 1280));
  EXPECT_FALSE(panel_.IntersectsRect(576, 540, 50, 50, 1280));
  EXPECT_TRUE(panel_.frame.visible);
  EXPECT_TRUE(panel_.dots[0].visible);

  panel_.set_pos({1309, 500});
  EXPECT_TRUE(panel_.IsVisible(1280));
  panel_.set_pos({1310, 500});
  EXPECT_FALSE(panel_.IsVisible(1280));
  panel_.Refresh(frame_, blinks_);
  EXPECT_FALSE(panel_.frame.visible);
  EXPECT_FALSE(panel_.portrait.visible);
  for (const PanelSprite& d : panel_.dots) EXPECT_FALSE(d.visible);
  // Mode 0 hides it wherever it is.
  panel_.set_pos({500, 500});
  panel_.SetMode(0, frame_, blinks_);
  EXPECT_FALSE(panel_.frame.visible);
}

// Troops turn reddish below a quarter of the troops at creation; a broken
// unit shows its vitality, at least 1.
TEST_F(BattlePresentationPanel, TroopsAndVitality) {
  EXPECT_TRUE(panel_.troops.visible);
  EXPECT_EQ(panel_.troops.value, 600);
  EXPECT_EQ(panel_.troops.tint, 0x40404040u);
  EXPECT_EQ(panel_.troops.x, 528);
  unit_.m_troops = 249;
  panel_.Refresh(frame_, blinks_);
  EXPECT_EQ(panel_.troops.tint, 0x40402D2Du);
  unit_.m_troops = 250;
  panel_.Refresh(frame_, blinks_);
  EXPECT_EQ(panel_.troops.tint, 0x40404040u);

  unit_.m_flags |= kUnitBroken;
  for (auto [vitality, shown] : {std::pair{9, 1}, std::pair{0, 1}, std::pair{10, 1}, std::pair{257, 25}}) {
    unit_.m_vitality = vitality;
    panel_.Refresh(frame_, blinks_);
    EXPECT_FALSE(panel_.troops.visible);
    EXPECT_TRUE(panel_.vitality.visible);
    EXPECT_EQ(panel_.vitality.value, shown) << vitality;
  }
  EXPECT_EQ(panel_.portrait.value, 2);
}

// The dotted line runs from the panel's edge to the leader, one dot per two
// pixels, in the army colour.
TEST_F(BattlePresentationPanel, LineToTheLeader) {
  // Leader below the panel: from (leader x, y + 26) down 74 pixels.
  int shown = 0;
  for (const PanelSprite& d : panel_.dots) shown += d.visible ? 1 : 0;
  EXPECT_EQ(shown, 37);
  EXPECT_EQ(panel_.dots[1].x, 516);
  EXPECT_EQ(panel_.dots[1].y, 528);
  EXPECT_EQ(panel_.dots[1].tint, 0x40143419u);
  // Leader far right: from the right edge, at most 96 dots.
  frame_.leader = {1200, 526};
  panel_.Refresh(frame_, blinks_);
  shown = 0;
  for (const PanelSprite& d : panel_.dots) shown += d.visible ? 1 : 0;
  EXPECT_EQ(shown, 96);
  EXPECT_EQ(panel_.dots[0].x, 576);
}

// The marks blink with the shared phases; the alert and target marks show
// only while their conditions hold.
TEST_F(BattlePresentationPanel, MarksAndBlinks) {
  EXPECT_FALSE(panel_.alert_mark.visible);
  EXPECT_FALSE(panel_.target_mark.visible);
  unit_.m_flags |= 0x800000u;
  frame_.targeted = true;
  panel_.Refresh(frame_, blinks_);
  EXPECT_TRUE(panel_.alert_mark.visible);
  EXPECT_TRUE(panel_.target_mark.visible);
  // Value 0 rising: b = w - (L/2)^2 = w/2.
  EXPECT_EQ(panel_.target_mark.opacity, 127 / 2 + 128);
  blinks_.Step(100);
  EXPECT_EQ(blinks_.Level(1, 127), 127);
  // Endangered: the portrait's red level from the 1000 ms phase.
  unit_.m_endangered = 1;
  panel_.Refresh(frame_, blinks_);
  EXPECT_EQ(panel_.portrait.tint, 0x40002020u + static_cast<uint32_t>(blinks_.Level(0, 96) + 32) * 0x10000u);
}

// Placement: at the leader with the trail's y, or aimed away from an
// opponent (64-bit products).
TEST_F(BattlePresentationPanel, PlaceAndAim) {
  panel_.PlaceAtLeader({400, 300}, 0, {-100, -50});
  EXPECT_EQ(panel_.pos().x, 384);
  EXPECT_EQ(panel_.pos().y, 222);
  EXPECT_EQ(panel_.direction().x, -23170);
  EXPECT_EQ(panel_.direction().y, 23170);
  panel_.PlaceAtLeader({400, 300}, 1, {-100, -50});
  EXPECT_EQ(panel_.pos().y, 202);

  panel_.AimFrom({1 << 30, 1 << 30}, {400, 300});
  const int64_t d = panel_.direction().x;
  EXPECT_EQ(d, 23170);
  EXPECT_EQ(panel_.target().x, 400 + static_cast<int32_t>(-80 * (2 * d) / 32768) - 30);
  EXPECT_EQ(panel_.target().y, 300 - 40);
  panel_.AimFrom({-2000000000, 1500000000}, {400, 300});
  const int64_t dx = panel_.direction().x, dy = panel_.direction().y;
  EXPECT_EQ(panel_.target().y, 300 + static_cast<int32_t>((80 * (dx - dy) / 32768) * 2 / 3) - 40);
}

// Smoothing moves the panel part of the way to its target; a scroll moves
// panel and target with the picture.
TEST_F(BattlePresentationPanel, SmoothAndScroll) {
  unit_.m_alpha = 255;
  panel_.Smooth({0, 0}, 16, frame_);  // just became visible: jumps
  panel_.PlaceAtLeader({400, 300}, 0, {0, 0});
  panel_.set_pos({500, 500});
  panel_.AimFrom(panel_.direction(), {400, 300});
  const MeshPoint t = panel_.target();
  panel_.Smooth({0, 0}, 50, frame_);
  EXPECT_EQ(panel_.pos().x, 500 + (t.x - 500) * 50 / 100);
  panel_.Smooth({0, 0}, 200, frame_);
  const MeshPoint before = panel_.pos();
  panel_.Smooth({8, -4}, 16, frame_);
  EXPECT_EQ(panel_.pos().x, before.x - 8);
  EXPECT_EQ(panel_.pos().y, before.y + 4);
}

// Two overlapping panels: the one whose trail lies higher moves above the
// other, once.
TEST(BattlePresentationPanels, OverlapMovesTheHigherAbove) {
  CUnitFormation a, b;
  a.m_alpha = b.m_alpha = 255;
  UnitOverheadPanel pa, pb;
  pa.Setup(&a, 0);
  pb.Setup(&b, 0);
  PanelBlinks blinks;
  blinks.Reset();
  PanelFrame f;
  f.view_width = 1280;
  f.step_due = true;
  pa.set_pos({500, 300});
  pb.set_pos({520, 310});
  // Seen once, then a scroll refills the trails with the panels' centres.
  pa.Smooth({0, 0}, 0, f);
  pb.Smooth({0, 0}, 0, f);
  pa.set_pos({500, 300});
  pb.set_pos({520, 310});
  pa.Smooth({1, 0}, 0, f);
  pb.Smooth({1, 0}, 0, f);
  pa.set_pos({500, 300});
  pb.set_pos({520, 310});
  pa.Refresh(f, blinks);
  pb.Refresh(f, blinks);
  ASSERT_LT(pa.trail_mean_y(), pb.trail_mean_y());
  const std::vector<UnitOverheadPanel*> list = {&pa, &pb};
  EXPECT_TRUE(pa.ResolveOverlap(list, 1280));
  EXPECT_EQ(pa.pos().y, 310 - 42);
  EXPECT_FALSE(pa.ResolveOverlap(list, 1280));
  // The lower one stays below the moved one.
  EXPECT_FALSE(pb.ResolveOverlap(list, 1280));
}

}  // namespace
}  // namespace battle
