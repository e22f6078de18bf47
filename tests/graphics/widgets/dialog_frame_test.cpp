// The standard dialog area and the bar plates of dialogs and list windows.
#include "graphics/widgets/dialog_frame.h"

#include <gtest/gtest.h>

namespace {

bool Same(const IntRect& a, const IntRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// In every row y is half of the height left over, rounded down: 1080 - 899 = 181 gives 90. The
// heights between fit 886 plus half of the excess: for 899 that is 886 + 13 / 2 = 892, with y = 7
// / 2 = 3.
TEST(DialogArea, FullHeightUpTo886ThenABandOf899) {
  struct Row {
    int h;
    IntRect area;
  };
  // 887..911 get a little less than the screen (the band's formula, not a
  // full height).
  const Row rows[] = {
      {576, {0, 0, 1024, 576}}, {720, {0, 0, 1024, 720}}, {886, {0, 0, 1024, 886}},   {887, {0, 0, 1024, 886}},
      {899, {0, 3, 1024, 892}}, {912, {0, 6, 1024, 899}}, {1080, {0, 90, 1024, 899}}, {1200, {0, 150, 1024, 899}},
  };
  for (const Row& r : rows) {
    const IntRect got = GetStandardDialogArea({1024, r.h});
    EXPECT_TRUE(Same(got, r.area)) << r.h << ": " << got.x << "," << got.y << "," << got.w << "," << got.h;
  }
}

TEST(DialogArea, BarPlatesByKindAndScreenHeight) {
  struct Row {
    int screen_h;
    int kind;
    IntRect rect;
    int top_y;
    int bottom_y;
  };
  // From a screen height of 720 on, the top distance is 102 and the bottom gap 14; below that they
  // are 90 and 2, which the rows for 719 and 720 pin down. A negative top y becomes 0.
  const Row rows[] = {
      {1080, kDialogBars, {448, 161, 1024, 576}, 161 - 102 + 5, 161 + 576 + 14},
      {1080, kListBars, {448, 161, 1024, 576}, 161 - 102 - 16, 161 + 576 + 14},
      {1080, kListBarsAlternative, {448, 161, 1024, 576}, 0, 161 + 576 + 14 - 6},  // 161 - 102 - 66 < 0
      {576, kDialogBars, {0, 100, 1024, 300}, 100 - 90 + 5, 100 + 300 + 2},
      {576, kListBars, {0, 100, 1024, 300}, 0, 100 + 300 + 2},  // 100 - 90 - 16 < 0
      {576, kListBarsAlternative, {0, 100, 1024, 300}, 0, 100 + 300 + 2 - 6},
      {719, kDialogBars, {0, 0, 1024, 576}, 0, 576 + 2},
      {720, kDialogBars, {0, 0, 1024, 576}, 0, 576 + 14},
  };
  for (const Row& r : rows) {
    const IntSize screen{1920, r.screen_h};
    const IntRect top = GetDialogTopBarRect(r.rect, r.kind, screen);
    const IntRect bottom = GetDialogBottomBarRect(r.rect, r.kind, screen);
    // Both bars are centred on the screen, not on the dialog: (1920 - 360) / 2 = 780, also for the
    // rows whose dialog starts at x 0.
    EXPECT_TRUE(Same(top, {780, r.top_y, 360, 88})) << r.screen_h << "/" << r.kind << ": top y " << top.y;
    EXPECT_TRUE(Same(bottom, {780, r.bottom_y, 360, 88})) << r.screen_h << "/" << r.kind << ": bottom y " << bottom.y;
  }
}

}  // namespace
