// Framed boxes on the coded atlas: every drawn pixel names the part and the
// source pixel it came from, so each region is checked for where it came
// from without restating the layout.
#include "graphics/skin/framed_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/images/image_atlas.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/surface/sse2.h"
#include "tests/support/coded_atlas.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui_harness.h"

namespace orvex::test {
namespace {

// Group 0 holds parts 0..268.
constexpr int kGroup = 0;

class FramedBox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
  }
  void TearDown() override {
    for (COrvexSurface* s : made_) DeleteSurface(s);
  }
  // Horizontal parts 10, 11, 12 (caps 16 wide, middle 32, all 20 high);
  // 20..28 a 9-slice of 8 x 6 corners, 8 x 6 edges and centre; 30..32 the
  // vertical strip.
  void LoadHorizontal(std::vector<CodedPartSpec> extra = {}) {
    std::vector<CodedPartSpec> parts = {{10, 16, 20}, {11, 32, 20}, {12, 16, 20}};
    for (int p = 20; p <= 28; ++p) parts.push_back({p, 8, 6});
    parts.insert(parts.end(), extra.begin(), extra.end());
    std::string error;
    ASSERT_TRUE(atlas_.Load(kGroup, parts, false, &error)) << error;
  }
  COrvexSurface* Box(int first, int last, int w, int h) {
    COrvexSurface* holder = nullptr;
    EXPECT_EQ(DrawFramedBox(first, last, &holder, {0, 0, w, h}, &allocator_, 0), 1);
    if (holder != nullptr) made_.push_back(holder);
    return holder;
  }
  static uint32_t At(const COrvexSurface* s, int x, int y) { return s->m_pixels[y * s->m_pitch + x]; }
  // Pixel (x, y) comes from part `part` at its local (px, py).
  static void ExpectFrom(const COrvexSurface* s, int x, int y, int part, int px, int py) {
    EXPECT_EQ(At(s, x, y), CodedPixel(part, px, py)) << "at " << x << "," << y;
  }

  ScopedSse2Flag portable_{0};
  TestAllocator allocator_;
  CodedAtlas atlas_;
  std::vector<COrvexSurface*> made_;
};

TEST_F(FramedBox, HorizontalThreeSliceTilesTheMiddleAndCutsTheLast) {
  LoadHorizontal();
  COrvexSurface* s = Box(10, 12, 100, 30);
  ASSERT_NE(s, nullptr);
  ExpectFrom(s, 0, 0, 10, 0, 0);
  ExpectFrom(s, 15, 19, 10, 15, 19);
  ExpectFrom(s, 16, 5, 11, 0, 5);
  ExpectFrom(s, 47, 5, 11, 31, 5);
  ExpectFrom(s, 48, 5, 11, 0, 5);
  ExpectFrom(s, 80, 5, 11, 0, 5);  // the third tile, 4 wide
  ExpectFrom(s, 83, 5, 11, 3, 5);
  ExpectFrom(s, 84, 5, 12, 0, 5);
  ExpectFrom(s, 99, 19, 12, 15, 19);
  EXPECT_EQ(At(s, 50, 20), 0u) << "nothing below the band";
  // Lower than the caps: cut to the box height, not scaled.
  COrvexSurface* low = Box(10, 12, 100, 10);
  ExpectFrom(low, 0, 9, 10, 0, 9);
  ExpectFrom(low, 99, 9, 12, 15, 9);
  // Narrower than both caps: the end cap overdraws the start, no middle.
  COrvexSurface* narrow = Box(10, 12, 20, 20);
  ExpectFrom(narrow, 3, 0, 10, 3, 0);
  ExpectFrom(narrow, 4, 0, 12, 0, 0);
  ExpectFrom(narrow, 19, 0, 12, 15, 0);
}

TEST_F(FramedBox, VerticalThreeSliceTilesDownAtThePartsWidths) {
  std::string error;
  ASSERT_TRUE(atlas_.Load(kGroup, {{30, 12, 8}, {31, 12, 16}, {32, 12, 8}}, true, &error)) << error;
  COrvexSurface* s = Box(30, 32, 8, 50);
  ExpectFrom(s, 0, 0, 30, 0, 0);
  ExpectFrom(s, 7, 7, 30, 7, 7);
  ExpectFrom(s, 0, 8, 31, 0, 0);
  ExpectFrom(s, 0, 24, 31, 0, 0);
  ExpectFrom(s, 0, 41, 31, 0, 1);  // the third tile, cut to 2 rows
  ExpectFrom(s, 0, 42, 32, 0, 0);
}

TEST_F(FramedBox, SixAndNinePartsDrawBandsAndTheMiddle) {
  LoadHorizontal();
  COrvexSurface* nine = Box(20, 28, 40, 30);
  ExpectFrom(nine, 0, 0, 20, 0, 0);
  ExpectFrom(nine, 39, 0, 22, 7, 0);
  ExpectFrom(nine, 0, 6, 23, 0, 0);
  ExpectFrom(nine, 20, 12, 24, 4, 0);
  ExpectFrom(nine, 0, 29, 26, 0, 5);
  ExpectFrom(nine, 39, 29, 28, 7, 5);
  // Lower than both corners: no middle row, the bottom band overdraws.
  COrvexSurface* flat = Box(20, 28, 40, 8);
  ExpectFrom(flat, 0, 1, 20, 0, 1);
  ExpectFrom(flat, 0, 2, 26, 0, 0);
  // Six parts: top and bottom bands, nothing between.
  COrvexSurface* six = Box(20, 25, 40, 30);
  ExpectFrom(six, 0, 0, 20, 0, 0);
  EXPECT_EQ(At(six, 20, 15), 0u);
  ExpectFrom(six, 0, 24, 23, 0, 0);
}

TEST_F(FramedBox, OnePartIsStretchedAsTheReferenceStretchesIt) {
  LoadHorizontal();
  COrvexSurface* s = Box(11, 11, 100, 50);
  ASSERT_NE(s, nullptr);
  COrvexSurface expected;
  ASSERT_EQ(expected.Create(100, 50, &allocator_), 1);
  IntRect rect;
  BlitDescriptor d;
  d.m_p_source = GetImagePart(11, &rect);
  d.m_src_x = rect.x;
  d.m_src_y = rect.y;
  d.m_src_w = rect.w;
  d.m_src_h = rect.h;
  d.m_dst_w = 100;
  d.m_dst_h = 50;
  d.m_geometry = kGeomBilinear;
  ASSERT_TRUE(blit_reference::ReferenceDispatch(expected, d, 0).has_value());
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) ASSERT_EQ(At(s, x, y), At(&expected, x, y)) << x << "," << y;
  }
}

TEST_F(FramedBox, OtherCountsAndBadRangesDrawNothing) {
  LoadHorizontal();
  for (int count : {2, 4, 5, 7, 8, 10}) {
    SCOPED_TRACE(count);
    COrvexSurface* s = Box(20, 20 + count - 1, 30, 20);
    ASSERT_NE(s, nullptr) << "the surface is still made";
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 30; ++x) ASSERT_EQ(At(s, x, y), 0u);
    }
  }
  COrvexSurface* untouched = nullptr;
  EXPECT_EQ(DrawFramedBox(12, 10, &untouched, {0, 0, 10, 10}, &allocator_, 0), 0);
  EXPECT_EQ(untouched, nullptr);
  allocator_.FailAfter(0);
  EXPECT_EQ(DrawFramedBox(10, 12, &untouched, {0, 0, 10, 10}, &allocator_, 0), 0);
  EXPECT_EQ(untouched, nullptr);
}

// A middle that would tile by zero (zero width, or an unloaded part) is
// skipped instead of looping for ever.
TEST_F(FramedBox, EmptyOrUnloadedMiddleIsSkipped) {
  LoadHorizontal({{40, 16, 20}, {41, 0, 20}, {42, 16, 20}});
  COrvexSurface* s = Box(40, 42, 100, 20);
  ExpectFrom(s, 0, 0, 40, 0, 0);
  EXPECT_EQ(At(s, 50, 5), 0u);
  ExpectFrom(s, 99, 0, 42, 15, 0);
  // Parts of group 1 (269..) are not loaded: nothing drawn, no hang.
  COrvexSurface* none = Box(269, 277, 100, 50);
  EXPECT_EQ(At(none, 0, 0), 0u);
}

TEST_F(FramedBox, AccumulateLayerAddsAndCopiesBack) {
  COrvexSurface target, layer;
  ASSERT_EQ(target.Create(8, 4, &allocator_), 1);
  ASSERT_EQ(layer.Create(8, 4, &allocator_), 1);
  target.FillRect({0, 0, 8, 4}, 0xFF102030);
  layer.FillRect({0, 0, 8, 4}, 0xFFF01010);
  AccumulateLayer(&target, {0, 0, 8, 4}, &layer, {0, 0});
  EXPECT_EQ(At(&target, 3, 2) & 0x00FFFFFFu, 0x00FF3040u) << "red saturates";
  EXPECT_EQ(At(&layer, 3, 2), At(&target, 3, 2)) << "the layer holds the sum";
}

}  // namespace
}  // namespace orvex::test
