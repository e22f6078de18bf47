// Digit displays and gauges: the numeral fonts from the sample tree through
// a fake battle view, hidden leading zeros and the three alignments,
// refused parameters, segment counts and the cropped last segment, value
// clamping, and memory given back.
#include <gtest/gtest.h>

#include <string>

#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/sprites/sprite_fixtures.h"
#include "ui/sprites/bar_with_number.h"
#include "ui/sprites/digit_sprites.h"

namespace orvex::test {
namespace {

constexpr int kSegmentPart = 1323;  // a 64 x 48 tile of group 89

// Two allocators keep the accounts apart: fonts come from battle_ through the view, while the
// displays and gauges under test come from allocator_. A test can therefore demand zero live
// blocks in allocator_ while the fonts are still loaded.
class DigitSpritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
    // LoadNumeralFonts takes no table argument; it fills the one handed to Init here, which is why
    // the tests can read the image count from table_.
    NumeralFontTable::Init(&table_);
    view_.allocator = &battle_;
  }
  void TearDown() override {
    // Fonts must go before the count below is taken. A test may already have released them, so
    // this call also has to cope with having nothing left to release.
    ReleaseNumeralFonts();
    EXPECT_EQ(battle_.LiveBlocks(), 0);
    EXPECT_TRUE(allocator_.GuardsIntact());
  }
  // The view is only in scope for the load itself. The fonts stay usable afterwards, so displays
  // can be created with no battle view set.
  void LoadFonts() {
    ScopedBattleView scope(&view_);
    ASSERT_EQ(LoadNumeralFonts(), 1);
  }
  // Visible digits, left to right, as their glyph's first column in the
  // font strip cannot tell; their positions instead.
  static std::vector<int> VisibleXs(const DigitSprites& d) {
    std::vector<int> xs;
    for (int c = 0; c < d.m_count; ++c) {
      if (d.m_p_digit_sprites[c].m_flags & kSpriteVisible) xs.push_back(d.m_p_digit_sprites[c].m_x);
    }
    return xs;
  }
  // The digit a visible sprite shows: the strip glyph its surface equals.
  int ShownDigit(const DigitSprites& d, int c) {
    const COrvexSurface* s = d.m_p_digit_sprites[c].m_blit.m_p_source;
    // Compares the sprite's surface with each glyph of the strip, where digit n starts n glyph
    // widths from the left. The first mismatching pixel ends both inner loops; -1 means that no
    // glyph matches.
    for (int digit = 0; digit < 10; ++digit) {
      bool same = true;
      for (int y = 0; y < d.m_digit_h && same; ++y) {
        for (int x = 0; x < d.m_digit_w && same; ++x) {
          same = PixelAt(s, x, y) == PixelAt(d.m_p_font_image, digit * d.m_digit_w + x, y);
        }
      }
      if (same) return digit;
    }
    return -1;
  }
  // The expected positions in the tests are worked out from these values: x 50, y 20 and a gap of
  // 2 pixels between digits.
  DigitSpritesParams Params(int font, int count) {
    DigitSpritesParams p;
    p.m_font = font;
    p.m_spacing = 2;
    p.m_digit_count = count;
    p.m_z = 100;
    p.m_x = 50;
    p.m_y = 20;
    return p;
  }

  ScopedSse2Flag portable_{0};
  NumeralFontTable table_;
  TestAllocator battle_;
  TestAllocator allocator_;
  FakeBattleView view_;
};

TEST_F(DigitSpritesTest, FontsLoadOnlyWithABattleAllocatorAndOnce) {
  EXPECT_EQ(LoadNumeralFonts(), 0) << "no provider";
  FakeBattleView none;
  {
    // The inner block ends this scope before view_ is set, so the two providers never overlap.
    ScopedBattleView scope(&none);
    EXPECT_EQ(LoadNumeralFonts(), 0) << "a provider without an allocator";
  }
  ScopedBattleView scope(&view_);
  ASSERT_EQ(LoadNumeralFonts(), 1);
  EXPECT_EQ(table_.m_image_count, 10);
  EXPECT_EQ(GetNumeralFont(8)->m_digit_w, 32);
  EXPECT_EQ(GetNumeralFont(0)->m_digit_h, 16);
  // The table holds ten fonts, numbered 0 to 9, so 10 and -1 are the nearest numbers outside it.
  EXPECT_EQ(GetNumeralFont(10), nullptr);
  EXPECT_EQ(GetNumeralFont(-1), nullptr);
  EXPECT_EQ(LoadNumeralFonts(), 0) << "second call";
  ReleaseNumeralFonts();
  EXPECT_EQ(battle_.LiveBlocks(), 0);
}

TEST_F(DigitSpritesTest, ValueShowsWithoutLeadingZerosInEachAlignment) {
  LoadFonts();
  DigitSprites d;
  ASSERT_EQ(d.Create(Params(1, 3), 1, &allocator_), 1);
  // Font 1 is 10 pixels wide, so with the gap of 2 the three places lie at 50, 62 and 74.
  // Alignment 1 puts a single digit in the last one.
  const int pitch = 10 + 2;
  d.SetValue(0);
  EXPECT_EQ(VisibleXs(d), (std::vector<int>{50 + 2 * pitch}));
  EXPECT_EQ(ShownDigit(d, 2), 0);
  d.SetValue(1234);
  // Four digits do not fit three places: the lowest three stay, and 1234 shows as 234.
  EXPECT_EQ(VisibleXs(d).size(), 3u);
  EXPECT_EQ(ShownDigit(d, 0), 2);
  EXPECT_EQ(ShownDigit(d, 1), 3);
  EXPECT_EQ(ShownDigit(d, 2), 4);
  d.SetValue(-7);
  EXPECT_EQ(VisibleXs(d), (std::vector<int>{50 + 2 * pitch})) << "a negative value shows 0";
  EXPECT_EQ(ShownDigit(d, 2), 0);
  d.Release();
  // Where the single digit 5 lands among three places: alignment 0 puts it in the first, 1 in the
  // last and 2 in the middle.
  const int expected[3] = {50, 50 + 2 * pitch, 50 + pitch};
  for (int align = 0; align < 3; ++align) {
    DigitSprites a;
    ASSERT_EQ(a.Create(Params(1, 3), align, &allocator_), 1);
    a.SetValue(5);
    EXPECT_EQ(VisibleXs(a), (std::vector<int>{expected[align]})) << "alignment " << align;
    a.MoveTo(80, 30);
    EXPECT_EQ(VisibleXs(a), (std::vector<int>{expected[align] + 30})) << "moved, alignment " << align;
    EXPECT_EQ(a.m_p_digit_sprites[2].m_y, 30);
    // The flag has no effect on the sprites by itself here; the SetValue that follows must honour
    // it and hide the digits.
    a.m_shown = 0;
    a.SetValue(5);
    EXPECT_TRUE(VisibleXs(a).empty()) << "not shown";
  }
  EXPECT_EQ(allocator_.LiveBlocks(), 0) << "each display gave its memory back";
}

TEST_F(DigitSpritesTest, RefusedParametersCreateNothingThatLeaks) {
  LoadFonts();
  struct Case {
    const char* what;
    int font;
    int count;
    int align;
  } cases[] = {{"font 10", 10, 3, 0},   {"font -1", -1, 3, 0},    {"0 places", 1, 0, 0},
               {"16 places", 1, 16, 0}, {"alignment 3", 1, 3, 3}, {"alignment -1", 1, 3, -1}};
  for (const Case& c : cases) {
    DigitSprites d;
    EXPECT_EQ(d.Create(Params(c.font, c.count), c.align, &allocator_), 0) << c.what;
    // Release follows a refused Create as well, and must accept a display that was never set up.
    d.Release();
    EXPECT_EQ(allocator_.LiveBlocks(), 0) << c.what;
  }
  DigitSprites none;
  EXPECT_EQ(none.Create(Params(1, 3), 0, nullptr), 0);
  // The allocator gives out at a different point in each round. Create has to fail in all six, so
  // it needs more than five allocations, and Release must return whatever the earlier ones
  // obtained.
  for (int n = 0; n < 6; ++n) {
    TestAllocator failing;
    failing.FailAfter(n);
    DigitSprites d;
    EXPECT_EQ(d.Create(Params(2, 4), 0, &failing), 0) << "allocation " << n;
    d.Release();
    EXPECT_EQ(failing.LiveBlocks(), 0) << "allocation " << n;
  }
}

class SegmentedGaugeTest : public DigitSpritesTest {
 protected:
  void SetUp() override {
    DigitSpritesTest::SetUp();
    ASSERT_EQ(LoadImageGroup(89), 1);
  }
  // Runs in the reverse order of SetUp: the image group goes first, then the base class releases
  // the fonts and checks the allocators.
  void TearDown() override {
    ReleaseImageGroup(89);
    DigitSpritesTest::TearDown();
  }
  static int Visible(const SegmentedGauge& g) {
    int n = 0;
    for (uint32_t i = 0; i < g.m_segment_count; ++i) n += (g.m_p_segments[i].m_flags & kSpriteVisible) ? 1 : 0;
    return n;
  }
};

TEST_F(SegmentedGaugeTest, SegmentsAndTheCroppedLastOne) {
  SegmentedGauge g;
  SegmentedGauge::Reset(&g);
  ASSERT_EQ(SegmentedGauge::Create(10, 5, &g, kSegmentPart, 16, 100, 100, 50, nullptr, &allocator_), 1);
  // 100 pixels in segments of 16 make six whole ones, 96 pixels, and a seventh for the remaining
  // 4.
  ASSERT_EQ(g.m_segment_count, 7u);
  EXPECT_EQ(g.m_shown_value, 100.0f) << "drawn value starts at the maximum";
  // A factor of 1 moves the drawn value all the way to the new one in a single call, so the
  // segments can be checked at once.
  SegmentedGauge::SetValue(100, &g, 1.0f);
  EXPECT_EQ(Visible(g), 7);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(g.m_p_segments[i].m_w, 16);
    // Whole segments share one image. Only the last visible one is drawn from the gauge's partial
    // surface, which holds the cropped copy.
    EXPECT_EQ(g.m_p_segments[i].m_blit.m_p_source, g.m_p_segment_image);
    EXPECT_EQ(g.m_p_segments[i].m_x, 10 + 16 * i);
  }
  EXPECT_EQ(g.m_p_segments[6].m_w, 4);
  EXPECT_EQ(g.m_p_segments[6].m_blit.m_p_source, g.m_p_partial_surface);
  EXPECT_EQ(g.m_p_segments[6].m_blit.m_src_w, 4);
  SegmentedGauge::SetValue(48, &g, 1.0f);
  EXPECT_EQ(Visible(g), 3);
  EXPECT_EQ(g.m_p_segments[2].m_blit.m_p_source, g.m_p_partial_surface) << "exactly full: from the partial surface";
  EXPECT_EQ(g.m_p_segments[2].m_w, 16);
  // Values are clamped to 0 and the maximum: -5 shows nothing and 250 shows the full seven
  // segments. A value of 1 is one pixel, which still takes a segment.
  for (const auto& [value, shown] : std::vector<std::pair<int, int>>{{-5, 0}, {250, 7}, {0, 0}, {1, 1}}) {
    SegmentedGauge::SetValue(value, &g, 1.0f);
    EXPECT_EQ(Visible(g), shown) << value;
  }
  // Growing left, x 10 becomes the gauge's right edge. The value 40 fills two whole segments and 8
  // pixels of a third, which moves right by 16 - 8 so that it touches its neighbour: it covers -30
  // to -22, where segment 1 begins.
  g.m_grow_right = 0;
  SegmentedGauge::SetValue(40, &g, 1.0f);
  EXPECT_EQ(g.m_p_segments[0].m_x, 10 - 16);
  EXPECT_EQ(g.m_p_segments[2].m_x, 10 - 48 + (16 - 8)) << "the cropped one at its right edge";
  SegmentedGauge::SetVisible(&g, 0);
  SegmentedGauge::SetValue(100, &g, 1.0f);
  EXPECT_EQ(Visible(g), 0) << "hidden stays hidden";
  SegmentedGauge::SetVisible(&g, 1);
  // The drawn value is put back to 100 by hand, so the step has a known start: 100 + (0 - 100) x
  // 0.5 = 50.
  g.m_shown_value = 100;
  SegmentedGauge::SetValue(0, &g, 0.5f);
  EXPECT_EQ(g.m_shown_value, 50.0f) << "k 0.5 eases down from the full gauge";
  SegmentedGauge::Release(&g);
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

TEST_F(SegmentedGaugeTest, DegenerateSizesAndMaximum) {
  SegmentedGauge g;
  SegmentedGauge::Reset(&g);
  EXPECT_EQ(SegmentedGauge::Create(0, 0, &g, kSegmentPart, 16, 0, 100, 1, nullptr, &allocator_), 0) << "length 0";
  EXPECT_EQ(SegmentedGauge::Create(0, 0, &g, kSegmentPart, 16, -3, 100, 1, nullptr, &allocator_), 0);
  EXPECT_EQ(SegmentedGauge::Create(0, 0, &g, kSegmentPart, 0, 100, 100, 1, nullptr, &allocator_), 0);
  EXPECT_EQ(SegmentedGauge::Create(0, 0, &g, kSegmentPart, 16, 100, -1, 1, nullptr, &allocator_), 0);
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
  // A maximum of 0 is accepted, unlike a negative one, so turning a value into pixels must not
  // divide by it and yields 0.
  ASSERT_EQ(SegmentedGauge::Create(0, 0, &g, kSegmentPart, 16, 100, 0, 1, nullptr, &allocator_), 1);
  SegmentedGauge::SetValue(50, &g, 1.0f);
  EXPECT_EQ(Visible(g), 0) << "maximum 0";
  EXPECT_EQ(SegmentedGauge::ValueToPixels(&g, 50), 0u);
  SegmentedGauge::Release(&g);
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

using BarWithNumber = SegmentedGaugeTest;

TEST_F(BarWithNumber, SetsUpShowsAndHides) {
  LoadFonts();
  BarWithNumberParams p;
  p.m_gauge_part = kSegmentPart;
  p.m_segment_w = 16;
  p.m_length = 100;
  p.m_maximum = 100;
  p.m_digit_font = 2;
  p.m_digit_count = 4;
  p.m_rect_w = 200;
  p.m_rect_h = 40;
  p.m_z = 10;
  {
    CBarWithNumber bar;
    EXPECT_EQ(bar.Setup(p), 0) << "no allocator";
  }
  p.m_p_allocator = &allocator_;
  {
    CBarWithNumber bar;
    ASSERT_EQ(bar.Setup(p), 1);
    EXPECT_EQ(bar.m_value, 0);
    // The maximum changes first, so that 25 is measured against 50: half of the 100 pixels, or 3 x
    // 16 + 2.
    bar.SetMaximum(50);
    bar.SetValue(25);
    EXPECT_EQ(Visible(bar.m_gauge), 4) << "half of 100 pixels: three whole and a 2-pixel segment";
    EXPECT_EQ(bar.m_gauge.m_p_segments[3].m_w, 2);
    EXPECT_EQ(bar.m_params.m_maximum, 50);
    // Create refuses a negative maximum, but changing it later on a living bar clamps it to 0.
    bar.SetMaximum(-4);
    EXPECT_EQ(bar.m_gauge.m_maximum, 0);
    bar.SetMaximum(100);
    bar.SetVisible(false);
    // A value set while the bar is hidden is kept, not dropped: when the bar is shown again it has
    // the two digits of 80.
    bar.SetValue(80);
    EXPECT_EQ(Visible(bar.m_gauge), 0);
    EXPECT_TRUE(VisibleXs(bar.m_digits).empty());
    bar.SetVisible(true);
    EXPECT_EQ(VisibleXs(bar.m_digits).size(), 2u);
    bar.SetZ(40);
    // The gauge takes the bar's z plus 1 and the digits take it plus 2, so a new z has to reach
    // both parts and keep them in this order.
    EXPECT_EQ(bar.m_gauge.m_p_segments[0].m_z, 41u);
    EXPECT_EQ(bar.m_digits.m_p_digit_sprites[0].m_z, 42u);
    bar.ReleaseGraphics();
    EXPECT_EQ(allocator_.LiveBlocks(), 0);
  }
  // The destructor has now run on a bar whose graphics were already released, and the account must
  // still be at zero.
  EXPECT_EQ(allocator_.LiveBlocks(), 0);
}

}  // namespace
}  // namespace orvex::test
