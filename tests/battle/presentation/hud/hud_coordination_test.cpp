// The HUD's placement rules: the anchors of the five windows at two screen
// sizes, the unit focus window's choice between its two candidates, and
// the secret-plan glow's levels.
#include <gtest/gtest.h>

#include <vector>

#include "battle/presentation/hud/hud_coordination.h"

namespace battle::test {
namespace {

TEST(BattlePresentationHudCoordination, AnchorsAtBothScreenSizes) {
  struct Row {
    IntSize screen;
    int kind;
    IntPoint at;
  };
  const Row rows[] = {
      {{1280, 720}, kAnchorTotalInfo, {32, 18}},     {{1280, 720}, kAnchorLowerCommand, {32, 538}},
      {{1280, 720}, kAnchorUpperCommand, {716, 18}}, {{1280, 720}, kAnchorMiniMap, {988, 422}},
      {{1280, 720}, kAnchorDelegation, {540, 440}},  {{1024, 768}, kAnchorTotalInfo, {0, 0}},
      {{1024, 768}, kAnchorLowerCommand, {0, 604}},  {{1024, 768}, kAnchorUpperCommand, {492, 0}},
      {{1024, 768}, kAnchorMiniMap, {764, 488}},     {{1024, 768}, kAnchorDelegation, {508, 506}},
      {{1920, 1080}, kAnchorMiniMap, {1612, 773}},   {{1280, 720}, 5, {0, 0}},
  };
  for (const Row& r : rows) {
    const IntPoint p = GetHudAnchor(r.kind, r.screen);
    EXPECT_EQ(r.at.x, p.x) << r.screen.w << " kind " << r.kind;
    EXPECT_EQ(r.at.y, p.y) << r.screen.w << " kind " << r.kind;
  }
}

// The focus window's size and the screen of these cases.
constexpr IntSize kFocus{196, 150};
constexpr IntSize kScreen{1280, 720};

TEST(BattlePresentationHudCoordination, FocusWindowPlacement) {
  struct Row {
    const char* name;
    IntSize screen;
    IntPoint cursor;
    std::vector<IntRect> panels;
    IntPoint at;
  };
  const std::vector<Row> rows = {
      // Free screen: A beside the cursor is the nearer and clear.
      {"free", kScreen, {500, 300}, {}, {520, 300}},
      // A panel pushes A right to 540, as far from the first place as B:
      // the tie takes A.
      {"tie", kScreen, {500, 300}, {{540, 340, 29, 30}}, {540, 300}},
      // A is the nearer and fits but is not clear of the top: B.
      {"nearer not clear", kScreen, {500, 120}, {}, {304, 120}},
      // Neither candidate fits a small screen: the first place, though B
      // is the nearer.
      {"neither fits", {300, 240}, {290, 50}, {}, {104, 100}},
      // Without its filter, a panel left of the screen would push B down to
      // (0, 301), then chosen; off the screen it is ignored.
      {"off screen", kScreen, {80, 120}, {{-170, 90, 199, 200}}, {100, 120}},
      // The cursor unreadable: clamped into the screen's bands.
      {"no cursor", kScreen, {-1, -1}, {}, {19, 100}},
  };
  for (const Row& r : rows) {
    const IntPoint p = PlaceUnitFocusWindow(kFocus, r.screen, r.cursor, r.panels);
    EXPECT_EQ(r.at.x, p.x) << r.name;
    EXPECT_EQ(r.at.y, p.y) << r.name;
  }
  // The same panel one pixel wider reaches into the screen: it pushes B
  // down, and B is taken.
  const IntPoint pushed = PlaceUnitFocusWindow(kFocus, kScreen, {80, 120}, {{-170, 90, 200, 200}});
  EXPECT_EQ(0, pushed.x);
  EXPECT_EQ(301, pushed.y);
}

TEST(BattlePresentationHudCoordination, PlanGlowLevels) {
  struct Row {
    int32_t progress;
    int32_t player, enemy;
  };
  const Row rows[] = {
      {0, 64, 32}, {6552, 64, 32}, {6553, 64, 32}, {16383, 40, 24}, {26212, 16, 16}, {26213, 16, 16}, {32767, 128, 96},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.player, PlanGlowLevel(r.progress, false)) << r.progress;
    EXPECT_EQ(r.enemy, PlanGlowLevel(r.progress, true)) << r.progress;
  }
  EXPECT_EQ(0x40404040u, PlanGlowTint(64));
  EXPECT_EQ(0x40101010u, PlanGlowTint(16));
  EXPECT_EQ(0, PlanGlowExtraMs(26212, 100));
  EXPECT_EQ(100, PlanGlowExtraMs(32767, 100));
}

}  // namespace
}  // namespace battle::test
