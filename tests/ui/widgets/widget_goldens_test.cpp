// Golden frames of the widget gallery's scenes: each scene of
// widget_scenes presented headless at 1920 x 1080 over the sample tree at
// the portable kernels, equal to the reference composition of its draw
// list, pinned by the SHA-256 of its colour planes and checked by hand at
// marked points (tests/support/ui/golden_frame.h). A mismatch writes the
// actual, expected and diff PNGs to $ORVEX_SAMPLE_DIR/../golden/. A
// deliberate change to the sample tree's parts or to a scene updates the
// pin with it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "platform/png.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tests/support/ui/golden_frame.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/widgets/message_ui_support.h"
#include "tools/widget_demo/scenes/sample_list.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "platform/frame_window.h"
#include "ui/lists/list_area.h"
#include "ui/lists/list_header.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

constexpr int kW = 1920, kH = 1080;

uint32_t SheetPixel(int part, int dx, int dy) {
  IntRect r{};
  const COrvexSurface* sheet = GetImagePart(part, &r);
  if (sheet == nullptr) return 0;
  const int x = dx >= 0 ? r.x + dx : r.x + r.w + dx;
  const int y = dy >= 0 ? r.y + dy : r.y + r.h + dy;
  return sheet->m_pixels[y * sheet->m_pitch + x];
}

TEST(WidgetGoldens, Buttons) {
  ScopedSse2Flag portable(0);
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  auto scene = widget_scenes::OpenScene("buttons", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  const GoldenFrame f = CheckGoldenFrame("buttons", h->display(), kW, kH,
                                         "b1b8976ca0f5a7a86fdb4f025a46a5311c1efeb7c6ff0a7f4c36021d09f1f3c3");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // The 9-slice box at (560, 20, 240, 96): its four corners are the corner
  // parts' own corner pixels.
  EXPECT_EQ(f.At(560, 20), SheetPixel(783, 0, 0));
  EXPECT_EQ(f.At(799, 20), SheetPixel(785, -1, 0));
  EXPECT_EQ(f.At(560, 115), SheetPixel(789, 0, -1));
  EXPECT_EQ(f.At(799, 115), SheetPixel(791, -1, -1));
  // The image buttons' transparent margin shows the background.
  EXPECT_EQ(f.At(20 + 1, 170 + 1), 0xFF283038u);
  scene.reset();
}

// Only the pin is wrong: one failure, and beside the sample tree the actual
// and the expected frame (equal here) and a diff with no red pixel.
TEST(WidgetGoldens, MismatchWritesActualExpectedAndDiff) {
  ScopedSse2Flag portable(0);
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  auto scene = widget_scenes::OpenScene("buttons", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  TempTree tree;
  tree.WriteFile("sample/.keep", "");
  ScopedEnv sample("ORVEX_SAMPLE_DIR", tree.Path("sample"));
  testing::TestPartResultArray failures;
  GoldenFrame f;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    f = CheckGoldenFrame("mismatch", h->display(), kW, kH, std::string(64, '0'));
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("pinned"), std::string::npos);
  EXPECT_EQ(f.differing, 0);
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  for (const char* kind : {"actual", "expected", "diff"}) {
    platform::PngImage png;
    ASSERT_TRUE(platform::ReadPng(tree.Path(std::string("golden/mismatch.") + kind + ".png"), &png, &error))
        << kind << ": " << error;
    ASSERT_EQ(png.width, kW);
    ASSERT_EQ(png.height, kH);
    size_t unlike = 0;
    for (size_t i = 0; i < png.pixels.size(); ++i) {
      const uint32_t want = std::string(kind) == "diff" ? 0u : f.actual[i] & 0xFFFFFFu;
      if ((png.pixels[i] & 0xFFFFFFu) != want) ++unlike;
    }
    EXPECT_EQ(unlike, 0u) << kind;
  }
  scene.reset();
}

// The painters scene: labels, fitted portraits, digit rows, title pictures
// and parameter bars.
TEST(WidgetGoldens, Painters) {
  ScopedSse2Flag portable(0);
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  auto scene = widget_scenes::OpenScene("painters", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  const GoldenFrame f = CheckGoldenFrame("painters", h->display(), kW, kH,
                                         "2f404b4955749f033ebef07a9a6dcf8fc20510788a1284711ff116aeb42579f0");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // An opaque pixel of a part, found in its sheet.
  const auto opaque = [](int part, int* dx, int* dy) {
    IntRect r{};
    const COrvexSurface* sheet = GetImagePart(part, &r);
    for (int y = 0; sheet != nullptr && y < r.h; ++y) {
      for (int x = 0; x < r.w; ++x) {
        if ((sheet->m_pixels[(r.y + y) * sheet->m_pitch + r.x + x] >> 24) == 0xFF) {
          *dx = x;
          *dy = y;
          return true;
        }
      }
    }
    return false;
  };
  // Digit rows at (580, 110): 7 in three places is one step from the right
  // end (x + 12) and, centred, at x + 6; 1234 shows 999.
  int dx = 0, dy = 0;
  ASSERT_TRUE(opaque(1827, &dx, &dy));
  const int seven_x = 580 + 8 + 48;
  EXPECT_EQ(f.At(seven_x + 12 + dx, 110 + 4 + dy), SheetPixel(1827, dx, dy));
  EXPECT_EQ(f.At(seven_x + 6 + dx, 110 + 22 + dy), SheetPixel(1827, dx, dy));
  EXPECT_NE(f.At(seven_x + dx, 110 + 4 + dy), SheetPixel(1827, dx, dy)) << "leading zeros stay blank";
  ASSERT_TRUE(opaque(1829, &dx, &dy));
  for (int place = 0; place < 3; ++place) {
    EXPECT_EQ(f.At(580 + 8 + 3 * 48 + place * 6 + dx, 110 + 4 + dy), SheetPixel(1829, dx, dy)) << place;
  }
  // The split bar at (840, 230): the change arrow of extra cell 0 sits 20
  // pixels before the cell (part 893), and the arrow cell shows "→".
  EXPECT_EQ(f.At(840 + 280 - 20 + 5, 230 + 5), SheetPixel(893, 5, 5));
  int ink = 0;
  for (int y = 230; y < 266; ++y) {
    for (int x = 840 + 165; x < 840 + 185; ++x) ink += f.At(x, y) != f.At(840 + 165, 230) ? 1 : 0;
  }
  EXPECT_GT(ink, 10) << "the arrow cell holds its arrow";
  scene.reset();
}

// ---- the balloons scene ----

// Markers, one balloon of each content kind at the screen's edges, the
// pull-down, the card in four classes and the record panel.
TEST(WidgetGoldens, Balloons) {
  ScopedSse2Flag portable(0);
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  auto scene = widget_scenes::OpenScene("balloons", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  const GoldenFrame f = CheckGoldenFrame("balloons", h->display(), kW, kH,
                                         "740f3f610461de7e6dd4aadc84c8d953270c1936d2a00c15f6e040fe9a45f253");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // The officer balloon (376 x 128) above an anchor at the top edge: pushed
  // down to y 0 at x 900 + (60 - 376) / 2; its frame corners are the corner
  // parts' corner pixels.
  EXPECT_EQ(f.At(742, 0), SheetPixel(774, 0, 0));
  EXPECT_EQ(f.At(742 + 375, 0), SheetPixel(776, -1, 0));
  EXPECT_EQ(f.At(742, 127), SheetPixel(780, 0, -1));
  EXPECT_EQ(f.At(742 + 375, 127), SheetPixel(782, -1, -1));
  // The technology balloon left of an anchor at the left edge: clamped to x 0.
  EXPECT_EQ(f.At(0, 300 + (40 - 120) / 2), SheetPixel(774, 0, 0));
  // The card's rarity frame (rarity 3) at the top-left of class 0.
  EXPECT_EQ(f.At(300, 640), SheetPixel(1697, 0, 0));
  scene.reset();
}

// The message scene frozen on its first page's wait: the dimmed screen,
// sample officer 0's portrait behind the panel, the name plate, the first
// page and the page cursor.
TEST(WidgetGoldens, Message) {
  ScopedSse2Flag portable(0);
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  MessageUiTest::ClearDim(h);
  h->QuitAt(2000);
  const std::string pinned = "cda477eb39e3fc76d36b3eb46063253c0e80566e21851f641f9eff3c77e2ca5c";
  bool frozen = false;
  IntPoint panel{-1, -1};
  uint32_t cursor_pixel = 0, text_row = 0;
  h->EveryFrame([&] {
    COrvexDisplayManager* dm = h->display();
    const bool waiting =
        (g_mesWin.m_flags & kViewCheckedOrCatchAll) && !(dm->m_input_flags & kInputFlagDiscard) && g_modalResult == -1;
    if (waiting && !frozen) {
      frozen = true;
      const GoldenFrame f = CheckGoldenFrame("message", dm, kW, kH, pinned);
      panel = g_mesWin.GetAbsolutePos();
      cursor_pixel = f.At(panel.x + 474 + 12, panel.y + 162 + 10);
      // Some ink in the first glyph cell at panel + (246, 66).
      for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 12; ++x) {
          if (f.At(panel.x + 246 + x, panel.y + 66 + y) != f.At(panel.x + 246 + 500, panel.y + 66 + 30)) ++text_row;
        }
      }
    }
    // Then every wait is answered: pages, the question (no) and the notice.
    if (waiting) g_mesWin.OnEvent(ViewEvent{kViewEventKeyDown, platform::VK_RETURN});
    CView* root = dm->m_p_modal_root;
    if (root != nullptr && root->m_id == 768 && !(dm->m_input_flags & kInputFlagDiscard)) g_modalCancel = 1;
    if (root != nullptr && root->m_id == 3841 && !(dm->m_input_flags & kInputFlagDiscard)) g_modalResult = 1;
  });
  auto scene = widget_scenes::OpenScene("message", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(RunModalLoop(1), 0) << "the question was answered no";
  ASSERT_TRUE(frozen);
  EXPECT_EQ(panel, (IntPoint{474, 668}));
  EXPECT_GT(text_row, 0u) << "the first glyph cell has ink";
  EXPECT_NE(cursor_pixel, 0u);
  scene.reset();
  MessageUiTest::ClearDim(h);
}

// ---- the list box scene ----

// The sample list box with row 3 selected, the second title hovered, the
// cursor on row 5 and the right page marks shown.
TEST(WidgetGoldens, Listbox) {
  ScopedSse2Flag portable(0);
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  h->Reset();
  auto scene = widget_scenes::OpenListboxScene(kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  widget_scenes::SampleList* list = scene->list();
  scene->drawer()->SetRowSelected(3, 1);
  list->Redraw(1);
  CListHeaderView* header = list->m_p_header;
  IntRect title{0, 0, 0, 0};
  const IntPoint hx = header->GetAbsolutePos();
  const int32_t column = header->ColumnAtPoint({hx.x + 300, hx.y + 10}, &title);
  ASSERT_EQ(column, 1);
  header->SetHoverColumn(title, true, column, 0);
  const IntPoint area = list->m_p_area->GetAbsolutePos();
  platform::Point cursor{area.x + 40, area.y + 5 * 32 + 16};
  platform::ClientToScreen(platform::GetFrameWindow(), &cursor);
  h->fake_display().SetMouse(cursor.x, cursor.y, 0);
  list->UpdateHover(0);
  list->UpdateHover(0);
  ASSERT_EQ(list->m_p_area->m_highlight_row, 5);
  const GoldenFrame f = CheckGoldenFrame("listbox", h->display(), kW, kH,
                                         "49aa3a6cda0b5b9ec1d6f86a0bd4addf8f5ec7ec90a5c172071a7f1d67d9012a");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // The header's fixed part ends at the first column's width + 99 (a
  // check column): the last pixel of part 662, then the first of 663.
  const int b = 120 + 99;
  LoadImageGroup(54);
  LoadImageGroup(55);
  EXPECT_EQ(f.At(hx.x + b - 1, hx.y + 2), SheetPixel(662, -1, 2));
  EXPECT_EQ(f.At(hx.x + b, hx.y + 2), SheetPixel(663, 0, 2));
  ReleaseImageGroup(55);
  ReleaseImageGroup(54);
  // The highlight bar's corner, 43 pixels left of the rows and 6 above
  // row 5.
  EXPECT_EQ(f.At(area.x - 43, area.y + 5 * 32 - 6), SheetPixel(455, 0, 0));
  scene.reset();
  h->fake_display().SetMouse(0, 0, 0);
}

}  // namespace
}  // namespace orvex::test
