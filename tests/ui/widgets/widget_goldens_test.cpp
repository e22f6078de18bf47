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
#include "tools/widget_demo/scenes/scenes.h"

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

}  // namespace
}  // namespace orvex::test
