// Golden frames of the widget gallery's scenes: each scene of
// widget_scenes presented headless at 1920 x 1080 over the sample tree at
// the portable kernels, pinned by the SHA-256 of its colour planes and
// checked by hand at marked points. A mismatch writes the actual frame to
// $ORVEX_SAMPLE_DIR/../golden/. A deliberate change to the sample tree's
// parts or to a scene updates the pin with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "platform/png.h"
#include "tests/support/sha256.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/widgets/message_ui_support.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

constexpr int kW = 1920, kH = 1080;

std::string FrameSha(const COrvexSurface& b) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint32_t p = b.m_pixels[y * b.m_pitch + x];
      rgb.push_back(static_cast<uint8_t>(p >> 16));
      rgb.push_back(static_cast<uint8_t>(p >> 8));
      rgb.push_back(static_cast<uint8_t>(p));
    }
  }
  return Sha256Hex(rgb.data(), rgb.size());
}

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
  PresentFrame(h->display());
  const COrvexSurface& b = h->display()->m_back_buffer;
  ASSERT_GE(b.m_width, kW);
  ASSERT_GE(b.m_height, kH);
  const auto at = [&b](int x, int y) { return b.m_pixels[y * b.m_pitch + x]; };
  // The 9-slice box at (560, 20, 240, 96): its four corners are the corner
  // parts' own corner pixels.
  EXPECT_EQ(at(560, 20), SheetPixel(783, 0, 0));
  EXPECT_EQ(at(799, 20), SheetPixel(785, -1, 0));
  EXPECT_EQ(at(560, 115), SheetPixel(789, 0, -1));
  EXPECT_EQ(at(799, 115), SheetPixel(791, -1, -1));
  // The image buttons' transparent margin shows the background.
  EXPECT_EQ(at(20 + 1, 170 + 1), 0xFF283038u);
  const std::string sha = FrameSha(b);
  const std::string pinned = "b1b8976ca0f5a7a86fdb4f025a46a5311c1efeb7c6ff0a7f4c36021d09f1f3c3";
  std::printf("golden buttons: sha256 %s\n", sha.c_str());
  EXPECT_EQ(sha, pinned);
  if (sha != pinned) {
    const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
    const std::string dir = sample != nullptr ? std::string(sample) + "/../golden" : testing::TempDir() + "/golden";
    std::filesystem::create_directories(dir);
    platform::WritePng(dir + "/buttons.actual.png", b.m_pixels, kW, kH, b.m_pitch, platform::PngAlpha::kDrop);
  }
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
  std::string sha;
  bool frozen = false;
  IntPoint panel{-1, -1};
  uint32_t cursor_pixel = 0, text_row = 0;
  h->EveryFrame([&] {
    COrvexDisplayManager* dm = h->display();
    const bool waiting =
        (g_mesWin.m_flags & kViewCheckedOrCatchAll) && !(dm->m_input_flags & kInputFlagDiscard) && g_modalResult == -1;
    if (waiting && !frozen) {
      frozen = true;
      const COrvexSurface& b = dm->m_back_buffer;
      sha = FrameSha(b);
      panel = g_mesWin.GetAbsolutePos();
      cursor_pixel = b.m_pixels[(panel.y + 162 + 10) * b.m_pitch + panel.x + 474 + 12];
      // Some ink in the first glyph cell at panel + (246, 66).
      for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 12; ++x) {
          if (b.m_pixels[(panel.y + 66 + y) * b.m_pitch + panel.x + 246 + x] !=
              b.m_pixels[(panel.y + 66 + 30) * b.m_pitch + panel.x + 246 + 500]) {
            ++text_row;
          }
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
  std::printf("golden message: sha256 %s\n", sha.c_str());
  const std::string pinned = "ee585242d6af19445ae394bc68bcddf0e1c3c5581995eb726579f87527b7ad23";
  EXPECT_EQ(sha, pinned);
  scene.reset();
  MessageUiTest::ClearDim(h);
}

}  // namespace
}  // namespace orvex::test
