// The parameter bar over the UI harness: its cells, texts (drawn as they
// stand, in the plus and minus colours), the composite skin on the coded
// atlas (every pixel names the part and column it came from), the baking
// of a bar into a picture and a new value reaching the presented frame.
#include "graphics/widgets/param_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/sse2.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "platform/sj.h"
#include "tests/support/coded_atlas.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui_harness.h"
#include "ui/lists/columns/list_column.h"

namespace orvex::test {
namespace {

// The tests share one harness, while allocator_ and the bars are new for each test. allocator_ is
// declared before bars_ and so outlives the bars that were created with it.
class ParamBar : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    h_ = UiHarness::Shared(&error);
    ASSERT_NE(h_, nullptr) << error;
  }
  void TearDown() override {
    for (auto& bar : bars_) bar->ReleaseGraphics();
  }
  // The bar stays owned by bars_ and the caller gets a plain pointer. It remains valid when more
  // bars are added, because the vector moves only the unique_ptrs. The key 0x3000 passed here is
  // the one the sprite checks expect.
  CParamView2* Bar(const IntRect& rect, const ParamViewLayout& layout) {
    bars_.push_back(std::make_unique<CParamView2>());
    bars_.back()->Create(rect, &allocator_, 7, 0x3000, layout, nullptr);
    return bars_.back().get();
  }
  // The pitch counts pixels, not bytes, as it indexes an array of 32-bit values.
  static uint32_t At(const COrvexSurface* s, int x, int y) { return s->m_pixels[y * s->m_pitch + x]; }
  // The whole 32-bit value must be 0, so a pixel with no alpha but some colour left still counts
  // as drawn.
  static bool Blank(const COrvexSurface* s) {
    for (int y = 0; y < s->m_height; ++y) {
      for (int x = 0; x < s->m_width; ++x) {
        if (At(s, x, y) != 0) return false;
      }
    }
    return true;
  }
  static bool SamePixels(const COrvexSurface* a, const COrvexSurface* b) {
    if (a->m_width != b->m_width || a->m_height != b->m_height) return false;
    for (int y = 0; y < a->m_height; ++y) {
      for (int x = 0; x < a->m_width; ++x) {
        if (At(a, x, y) != At(b, x, y)) return false;
      }
    }
    return true;
  }
  // The top byte is masked out on both sides, so only the colour has to match. Edge pixels blended
  // to another colour are not counted.
  static int CountRgb(const COrvexSurface* s, uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < s->m_height; ++y) {
      for (int x = 0; x < s->m_width; ++x) n += (At(s, x, y) & 0xFFFFFFu) == (rgb & 0xFFFFFFu) ? 1 : 0;
    }
    return n;
  }

  UiHarness* h_ = nullptr;
  ScopedSse2Flag portable_{0};
  TestAllocator allocator_;
  std::vector<std::unique_ptr<CParamView2>> bars_;
};

TEST_F(ParamBar, WithoutTitleAndValueOnlyTheBackgroundExists) {
  CParamView2* bar = Bar({0, 0, 140, 36}, {0, 0, 2, 0, 0, 2, kParamLookFramed});
  ASSERT_NE(bar->CellSurface(0), nullptr);
  for (int n = 1; n < CParamView2::kCellCount; ++n) {
    EXPECT_EQ(bar->CellSurface(n), nullptr) << n;
    EXPECT_EQ(bar->CellSprite(n), nullptr) << n;
  }
  // With no title or value cell every text setter must do nothing, and above all must not create
  // the missing cells on demand.
  bar->SetTitle("武力"_sj);
  bar->SetValueText("80");
  bar->SetValueNumber(5);
  bar->SetValuePair("1", "2");
  // Runs one step past both ends of the extra cells, since -1 and 16 are already out of range.
  for (int i = -1; i <= 16; ++i) bar->SetCellText(i, "x");
  bar->SetTitleFromColumn(nullptr);
  for (int n = 1; n < CParamView2::kCellCount; ++n) EXPECT_EQ(bar->CellSurface(n), nullptr) << n;
}

TEST_F(ParamBar, SplitLookCellsAndExtraCells) {
  CParamView2* bar = Bar({0, 0, 276, 36}, {20, 70, 2, 110, 100, 1, kParamLookSplit});
  struct Cell {
    int n, x, w;
  };
  // The value's 100 columns from 110 on are split into 40, 20 for the arrow and 40, so the cells
  // start at 110, 150 and 170.
  for (const Cell& c : {Cell{1, 20, 70}, Cell{2, 110, 40}, Cell{3, 150, 20}, Cell{4, 170, 40}}) {
    ASSERT_NE(bar->CellSurface(c.n), nullptr) << c.n;
    EXPECT_EQ(bar->CellX(c.n), c.x) << c.n;
    EXPECT_EQ(bar->CellWidth(c.n), c.w) << c.n;
    EXPECT_EQ(bar->CellSurface(c.n)->m_height, 36);
    EXPECT_EQ(bar->CellSprite(c.n)->m_x, c.x);
    // One above the background's key, so the cells are drawn over it.
    EXPECT_EQ(bar->CellSprite(c.n)->m_z, 0x3001u);
  }
  EXPECT_EQ(bar->CellSprite(0)->m_z, 0x3000u);
  EXPECT_FALSE(Blank(bar->CellSurface(3))) << "the arrow is drawn at creation";
  EXPECT_TRUE(Blank(bar->CellSurface(2)));

  // Extra cells are numbered from 5 by their place in the array. The skipped entry keeps its
  // number, so the third definition becomes cell 7, not 6.
  const ParamCellDef defs[3] = {{30, 40, 1, 1}, {80, 0, 1, 1}, {120, 40, 1, 0}};
  bar->CreateValueCells(defs, 3);
  EXPECT_NE(bar->CellSurface(5), nullptr);
  EXPECT_EQ(bar->CellSurface(6), nullptr) << "width 0 makes no cell";
  EXPECT_NE(bar->CellSurface(7), nullptr);
  ParamCellDef many[17] = {};
  // The entries have a real width, so the missing cells below can only be due to the count. The
  // whole call is refused, not cut to the allowed number.
  for (ParamCellDef& d : many) d = {0, 10, 0, 0};
  CParamView2* other = Bar({0, 0, 140, 36}, {0, 0, 2, 0, 0, 2, kParamLookFramed});
  other->CreateValueCells(many, 17);
  for (int n = 5; n < CParamView2::kCellCount; ++n) EXPECT_EQ(other->CellSurface(n), nullptr) << "17 are refused";

  // Out-of-range extra cells change nothing.
  bar->SetCellText(0, "12");
  std::vector<uint32_t> before(bar->CellSurface(5)->m_pixels,
                               bar->CellSurface(5)->m_pixels + bar->CellSurface(5)->m_pitch * 36);
  bar->SetCellText(16, "99");
  bar->SetCellText(-1, "99");
  EXPECT_TRUE(std::equal(before.begin(), before.end(), bar->CellSurface(5)->m_pixels));
}

TEST_F(ParamBar, SignedTextsInThePlusAndMinusColours) {
  for (int32_t look : {kParamLookPlus | kParamLookMinus, 0}) {
    CParamView2* bar = Bar({0, 0, 200, 36}, {0, 60, 0, 60, 140, 0, kParamLookCompact | look});
    bar->m_text_styles[2] = 0;
    bar->SetValueText("+3");
    // Counted at once, because the next text replaces this one in the same cell.
    const int plus = CountRgb(bar->CellSurface(2), kParamPlusColour.colour);
    bar->SetValueText("-2");
    const int minus = CountRgb(bar->CellSurface(2), kParamMinusColour.colour);
    if (look != 0) {
      EXPECT_GT(plus, 0);
      EXPECT_GT(minus, 0);
    } else {
      EXPECT_EQ(plus, 0) << "without the look bits the cell's style";
      EXPECT_EQ(minus, 0);
    }
  }
  // The colour record's effect kind maps to the text effect bits.
  struct Row {
    int kind;
    uint8_t bits;
  };
  // The bits build on each other for kinds 1 to 3: 2, then 2 + 4 = 6, then 2 + 4 + 16 = 22. Kinds
  // without an effect, such as 0 and 5, give 0.
  for (const Row& r : {Row{1, 2}, Row{2, 6}, Row{3, 22}, Row{4, 8}, Row{8, 1}, Row{5, 0}, Row{0, 0}}) {
    EXPECT_EQ(TextEffectOfKind(r.kind), r.bits) << r.kind;
  }
}

TEST_F(ParamBar, TextsAreDrawnAsTheyStand) {
  CParamView2* bar = Bar({0, 0, 200, 36}, {0, 80, 0, 80, 120, 0, kParamLookCompact});
  // Were this text used as a format, it would ask for arguments that nobody passed; it must appear
  // literally.
  bar->SetValueText("%s%d");
  // The expected picture is drawn directly with CTextArea, using the cell's size, surface flags,
  // font size and style, so that an exact pixel comparison is possible.
  COrvexSurface expected;
  ASSERT_EQ(expected.Create(120, 36, &allocator_), 1);
  expected.m_flags = bar->CellSurface(2)->m_flags;
  CTextArea area(&expected);
  area.SetFontSize(0);
  SetTextAreaStyle(bar->m_text_styles[2], &area);
  area.DrawStringAt(0, 5, 0, "%s%d");
  EXPECT_TRUE(SamePixels(bar->CellSurface(2), &expected));
  // Guards the comparison above, which two empty surfaces would pass as well.
  EXPECT_FALSE(Blank(&expected));
  // A number goes through the literal "%d".
  bar->SetValueNumber(-42);
  // The expected surface still holds the previous text and has to be emptied before the next one
  // is drawn.
  expected.FillRect({0, 0, 120, 36}, 0);
  area.DrawStringAt(0, 5, 0, "-42");
  EXPECT_TRUE(SamePixels(bar->CellSurface(2), &expected));
}

TEST_F(ParamBar, TitleFromAColumnRow) {
  const ListColumn rows[] = {
      {0, 0, 40, "武力"_sj, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
      {0, 0, 40, "知力"_sj, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
      {0, 0, -1, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0},
  };
  CParamView2* bar = Bar({0, 0, 276, 36}, {20, 70, 2, 110, 60, 2, 0});
  // A twin with the same layout, so the title taken from the row can be compared with one set
  // directly, pixel by pixel.
  CParamView2* plain = Bar({0, 0, 276, 36}, {20, 70, 2, 110, 60, 2, 0});
  bar->SetTitleFromColumn(&rows[1]);
  plain->SetTitle("知力"_sj);
  EXPECT_FALSE(Blank(bar->CellSurface(1)));
  EXPECT_TRUE(SamePixels(bar->CellSurface(1), plain->CellSurface(1)));
  bar->SetTitleFromColumn(nullptr);
  EXPECT_TRUE(Blank(bar->CellSurface(1))) << "a null row only clears";
}

// The composite skin: reading row 10 of the background from the left, the
// pieces follow each other without gap or overlap, each from its first
// column on (the filler's tiles from its eleventh).
class ParamBarSkin : public ParamBar {
 protected:
  // A stretch of bar columns that shows consecutive columns of one atlas part, beginning with that
  // part's column first_x.
  struct Run {
    int part;
    int x;        // first bar column
    int width;    // columns
    int first_x;  // the part's first column
  };
  // Runs of consecutive columns of one part.
  // The filler's second ten columns start a run of their own.
  static std::vector<Run> Runs(const COrvexSurface* s, int y, int filler) {
    std::vector<Run> runs;
    for (int x = 0; x < s->m_width; ++x) {
      const uint32_t p = At(s, x, y);
      // An empty pixel becomes a run of its own with part 0, so a gap shows up as an unexpected
      // part.
      if (p == 0) {
        runs.push_back({0, x, 1, 0});
        continue;
      }
      const int part = CodedPart(p);
      const int px = CodedX(p);
      // The first filler tile shows columns 0 to 19. Without this break it would be one run of 20,
      // while the later tiles, which repeat columns 10 to 19, have 10. The mask makes the expected
      // column wrap from 63 to 0.
      if (!runs.empty() && runs.back().part == part && !(part == filler && px == 10) &&
          ((runs.back().first_x + runs.back().width) & 0x3F) == px) {
        ++runs.back().width;
        continue;
      }
      runs.push_back({part, x, 1, px});
    }
    return runs;
  }
  // A skin is five parts numbered from e: left piece, title tile, join, filler and right end, with
  // widths 20, 16, 24, 20 and 20.
  void LoadSkin(int group, int e) {
    std::string error;
    ASSERT_TRUE(atlas_.Load(group, {{e, 20, 36}, {e + 1, 16, 36}, {e + 2, 24, 36}, {e + 3, 20, 36}, {e + 4, 20, 36}},
                            false, &error))
        << error;
  }
  CodedAtlas atlas_;
};

TEST_F(ParamBarSkin, CompositePiecesMeetWithoutGapOrOverlap) {
  // Both skins are loaded, so a bar that picks the wrong one still draws something and is caught
  // by its part numbers.
  LoadSkin(46, 614);
  LoadSkin(48, 628);
  struct Case {
    int w;
    ParamViewLayout layout;
    int e;
  };
  const Case cases[] = {
      {276, {20, 70, 2, 110, 60, 2, kParamLookAltSkin}, 628},
      {270, {10, 60, 2, 90, 160, 0, kParamLookAltSkin}, 628},
      {276, {20, 70, 2, 110, 60, 2, 0}, 614},
      {270, {10, 60, 2, 90, 160, 0, kParamLookSplit}, 614},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bar " << c.w << " look " << c.layout.look);
    CParamView2* bar = Bar({0, 0, c.w, 36}, c.layout);
    const std::vector<Run> runs = Runs(bar->CellSurface(0), 10, c.e + 3);
    // For the first layout this is 20 + 70 = 90: the left piece fills 0 to 19, four whole tiles
    // reach 83 and a fifth is cut to 6 columns.
    const int title_end = c.layout.title_x + c.layout.title_width;
    ASSERT_GE(runs.size(), 4u);
    size_t i = 0;
    EXPECT_EQ(runs[i].part, c.e);
    EXPECT_EQ(runs[i].first_x, 0);
    // Every tile begins a new run, because its column 0 does not continue column 15 of the tile
    // before. The widths are left unchecked, as the last tile may be cut.
    for (++i; i < runs.size() && runs[i].part == c.e + 1; ++i) EXPECT_EQ(runs[i].first_x, 0) << "tile at " << runs[i].x;
    ASSERT_LT(i, runs.size());
    EXPECT_EQ(runs[i].part, c.e + 2) << "the join";
    EXPECT_EQ(runs[i].x, title_end) << "the left piece and tiles end at the title's end";
    EXPECT_EQ(runs[i].width, 24);
    ++i;
    ASSERT_LT(i, runs.size());
    EXPECT_EQ(runs[i].part, c.e + 3);
    EXPECT_EQ(runs[i].first_x, 0);
    EXPECT_EQ(runs[i].width, 10) << "the filler's first ten columns once";
    for (++i; i < runs.size() && runs[i].part == c.e + 3; ++i) {
      EXPECT_EQ(runs[i].first_x, 10) << "filler tile at " << runs[i].x;
      EXPECT_EQ(runs[i].width, 10);
    }
    ASSERT_LT(i, runs.size());
    EXPECT_EQ(runs[i].part, c.e + 4) << "the right end";
    EXPECT_EQ(runs[i].first_x, 0);
    EXPECT_EQ(runs[i].x + runs[i].width, c.w) << "cut by the bar's end";
    // The right end must be the last run, so nothing empty or repeated follows it.
    EXPECT_EQ(i + 1, runs.size());
  }
}

TEST_F(ParamBarSkin, WithoutValueTheJoinIsSqueezedToTenPixels) {
  LoadSkin(46, 614);
  CParamView2* bar = Bar({0, 0, 140, 36}, {20, 70, 2, 0, 0, 2, 0});
  const COrvexSurface* s = bar->CellSurface(0);
  EXPECT_EQ(CodedPart(At(s, 89, 10)), 615);
  // The title ends at 20 + 70 = 90, so the join's 24 columns are pressed into 90 to 99. The loop
  // leaves out both edge columns; from 100 on the bar stays empty, with no filler or right end.
  for (int x = 91; x < 99; ++x) EXPECT_EQ(CodedPart(At(s, x, 10)), 616) << x;
  EXPECT_EQ(At(s, 100, 10), 0u);
  EXPECT_EQ(At(s, 139, 10), 0u);
}

TEST_F(ParamBar, BlitCellImagesPlacesEveryCell) {
  CParamView2* bar = Bar({30, 40, 276, 36}, {20, 70, 2, 110, 100, 1, kParamLookSplit | kParamLookFramed});
  bar->SetTitle("兵力"_sj);
  bar->SetValuePair("100", "120");
  COrvexSurface picture;
  ASSERT_EQ(picture.Create(400, 200, &allocator_), 1);
  // The offset 5, 7 is added to the bar's own position 30, 40, so the picture receives the bar
  // from (35, 47) on.
  bar->BlitCellImages(&picture, 0, 5, 7);
  // Cells 1..4 are copied over the background (opaque copy), side by
  // side; the background shows outside them.
  for (int n : {0, 1, 2, 3, 4}) {
    const COrvexSurface* cell = bar->CellSurface(n);
    const int x0 = 30 + 5 + bar->CellX(n);
    const int y0 = 40 + 7;
    for (int y = 0; y < 36; ++y) {
      for (int x = 0; x < cell->m_width; ++x) {
        // Columns 20 to 209 reach from the title's start to the value's end, 110 + 100. The cells
        // lie over the background there, so it is compared only outside them.
        if (n == 0 && x >= 20 && x < 210) continue;
        ASSERT_EQ(At(&picture, x0 + x, y0 + y), At(cell, x, y)) << "cell " << n << " at " << x << "," << y;
      }
    }
  }
  // The pixel diagonally before the first copied one must be untouched.
  EXPECT_EQ(At(&picture, 34, 46), 0u);
}

TEST_F(ParamBar, ANewValueIsInTheNextPresentedFrame) {
  ASSERT_NE(h_->display()->TopmostScreen(), nullptr);
  CParamView2* bar = Bar({300, 200, 200, 36}, {0, 60, 0, 60, 140, 0, kParamLookCompact});
  ASSERT_NE(bar->CellSprite(2)->m_p_screen, nullptr) << "cells register with the topmost screen";
  bar->SetValueNumber(1);
  const COrvexSurface& back = h_->display()->m_back_buffer;
  // Copies the value cell's area out of the back buffer: columns 300 + 60 to 300 + 199 and rows
  // 200 to 235. It returns a copy because the next frame draws over the buffer.
  const auto region = [&back] {
    std::vector<uint32_t> px;
    for (int y = 200; y < 236; ++y) {
      for (int x = 360; x < 500; ++x) px.push_back(back.m_pixels[y * back.m_pitch + x]);
    }
    return px;
  };
  h_->PumpFrame();
  const std::vector<uint32_t> one = region();
  bar->SetValueNumber(8888);
  h_->PumpFrame();
  EXPECT_NE(region(), one) << "the value set between frames is presented in the next";
  // Hiding the bar has to reach the sprites of its cells, since each has its own visible bit.
  bar->SetVisible(false);
  EXPECT_FALSE(bar->CellSprite(2)->m_flags & kSpriteVisible);
  bar->SetVisible(true);
  EXPECT_TRUE(bar->CellSprite(2)->m_flags & kSpriteVisible);
}

}  // namespace
}  // namespace orvex::test
