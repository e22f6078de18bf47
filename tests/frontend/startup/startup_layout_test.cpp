// The start-up layout for every screen size the program allows: the design
// rectangle, the bars of a dialog and the layout table's edges.
#include <gtest/gtest.h>

#include "frontend/startup/startup_layout.h"
#include "graphics/blit_interface/surface.h"
#include "tests/support/ui/harness_test.h"
#include "ui/widgets/dialog.h"

namespace orvex::test {
namespace {

struct ScreenRow {
  IntSize screen;
  IntRect design;
  IntPoint top;          // top bar of a 1024 x 464 dialog
  IntPoint bottom;       // its bottom bar
  IntPoint full_bottom;  // bottom bar of a full-screen dialog
};

IntPoint Bar(IntSize screen, int n, IntSize dialog) {
  const IntRect d{(screen.w - dialog.w) / 2, (screen.h - dialog.h) / 2, dialog.w, dialog.h};
  IntRect r{-1, -1, -1, -1};
  IntSize size{0, 0};
  GetStartupDialogRectFor(screen, &r, &size, n, &d);
  EXPECT_EQ(size, (IntSize{360, 88}));
  EXPECT_EQ((IntSize{r.w, r.h}), (IntSize{360, 88}));
  return {r.x, r.y};
}

TEST(StartupLayout, DesignRectAndBarsForEveryScreen) {
  const ScreenRow rows[] = {
      {{1024, 576}, {-128, -112, 1280, 800}, {332, -5}, {332, 510}, {332, 510}},
      {{1280, 720}, {0, -40, 1280, 800}, {460, 50}, {460, 590}, {460, 590}},
      {{1366, 768}, {-117, -116, 1600, 1000}, {503, 74}, {503, 614}, {503, 655}},
      {{1600, 900}, {0, -50, 1600, 1000}, {620, 140}, {620, 680}, {620, 728}},
      {{1920, 1080}, {0, -60, 1920, 1200}, {780, 230}, {780, 770}, {780, 908}},
      {{1920, 1200}, {0, 0, 1920, 1200}, {780, 290}, {780, 830}, {780, 1028}},
  };
  for (const ScreenRow& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.screen.w << "x" << r.screen.h);
    EXPECT_EQ(GetStartupDesignRectFor(r.screen), r.design);
    EXPECT_EQ(Bar(r.screen, 0, {1024, 464}), r.top);
    EXPECT_EQ(Bar(r.screen, 1, {1024, 464}), r.bottom);
    EXPECT_EQ(Bar(r.screen, 1, r.screen), r.full_bottom);
  }
}

TEST(StartupLayout, TallBarAndTableEdges) {
  EXPECT_EQ(GetStartupTallBarY(1200), 1028);
  EXPECT_EQ(GetStartupTallBarY(900), 728);
  EXPECT_EQ(GetStartupTallBarY(899), 89 + 631);
  EXPECT_EQ(GetStartupTallBarY(720), 631);
  EXPECT_EQ(GetStartupTallBarY(719), 640);
  EXPECT_EQ(GetStartupLayoutRect(0), (IntRect{460, 590, 360, 88}));
  EXPECT_EQ(GetStartupLayoutRect(11), (IntRect{212, 7, 76, 56}));
  EXPECT_EQ(GetStartupLayoutRect(12), (IntRect{0, 0, 0, 0}));
  EXPECT_EQ(GetStartupLayoutRect(-1), (IntRect{0, 0, 0, 0}));
  // Without a dialog rectangle the entry is not moved.
  IntRect r{};
  GetStartupDialogRectFor({1920, 1080}, &r, nullptr, 1, nullptr);
  EXPECT_EQ(r, (IntRect{460, 590, 360, 88}));
}

class StartupLayoutOnScreen : public UiHarnessTest {};

// The harness screen is 1920 x 1080: design 1920 x 1200 at (0, -60).
// A picture is read from its authored rectangle at the top-left of its
// image, or whole when the image is smaller in either direction.
TEST(StartupLayout, PictureSourceIsTheAuthoredRectOrTheWholeImage) {
  const struct {
    int iw, ih;
    IntRect want;
  } rows[] = {{2048, 2048, {0, 0, 1920, 1200}},
              {1920, 1200, {0, 0, 1920, 1200}},
              {512, 256, {0, 0, 512, 256}},
              {2048, 1024, {0, 0, 2048, 1024}},
              {1024, 2048, {0, 0, 1024, 2048}}};
  for (const auto& r : rows) {
    COrvexSurface image;
    image.m_width = r.iw;
    image.m_height = r.ih;
    EXPECT_EQ(GetStartupPictureSource(image, 1920, 1200), r.want) << r.iw << "x" << r.ih;
  }
}

TEST_F(StartupLayoutOnScreen, ChoosesTheVariantOfTheDesignSize) {
  const IntRect small{1, 2, 30, 40}, medium{5, 6, 70, 80}, large{9, 10, 110, 120};
  IntRect out{}, chosen{-7, -7, -7, -7};
  CalcStartupLayout(&large, &medium, &small, &out, &chosen, false);
  EXPECT_EQ(out, (IntRect{0, 0, 110, 120}));
  EXPECT_EQ(chosen, large);
  CalcStartupLayout(&large, &medium, &small, nullptr, &chosen, true);
  EXPECT_EQ(chosen, (IntRect{9, -50, 110, 120}));
  // Without a large variant a large design takes the medium one, then the
  // small one.
  CalcStartupLayoutFor(&chosen, &small, &medium, nullptr, false);
  EXPECT_EQ(chosen, medium);
  CalcStartupLayoutFor(&chosen, &small, nullptr, nullptr, false);
  EXPECT_EQ(chosen, small);
  // Nothing given: chosen stays; out is untouched.
  chosen = {3, 3, 3, 3};
  out = {4, 4, 4, 4};
  CalcStartupLayout(nullptr, nullptr, nullptr, &out, &chosen, false);
  EXPECT_EQ(chosen, (IntRect{3, 3, 3, 3}));
  EXPECT_EQ(out, (IntRect{4, 4, 4, 4}));
  EXPECT_EQ(GetStartupTitleBarRect(), (IntRect{780, 230, 360, 88}));
  EXPECT_EQ(GetStartupTitleTextRect(), (IntRect{842, 247, 232, 40}));
}

// The in-game dialog's frame style 3 takes its bars from the start-up
// layout once the hook is installed (the program installs it at start).
TEST_F(StartupLayoutOnScreen, InGameDialogOfStyle3TakesTheStartupBars) {
  SetStartupDialogRectHook(GetStartupDialogRect);
  COrvexDialog d;
  DialogParams p;
  p.owner_allocator = h_->allocator();
  p.view_id = 5;
  d.SetParams(p);
  d.m_style = kDialogOkButton;
  d.m_frame_style = kDialogFrameStartup;
  d.Create();
  d.CreateButtons();
  // Dialog 1024 x 576 in the area at y 90: the bottom bar at (780, 770)
  // on the screen, 680 in the area; the dialog's own bar would be at 751.
  EXPECT_EQ(d.m_narration_rect, (IntRect{780 + 242, 680 + 15, 484, 40}));
  d.Close();
  d.DestroyButtons();
  SetStartupDialogRectHook(nullptr);
}

}  // namespace
}  // namespace orvex::test
