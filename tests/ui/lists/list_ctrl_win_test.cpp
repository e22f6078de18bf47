// The row drawer (alignment, line placement), the column header (hits,
// sort marks, the fixed part, hover frames) and the list control window
// (what a scroll redraws, sort directions, clicks, select and clear all,
// the column-page slide, fitting columns, the 14-row cap, the page marks
// and the wait for the buttons before a sort).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/window.h"
#include "platform/sj.h"
#include "tests/support/text_recorder.h"
#include "tests/ui/lists/list_fixture.h"
#include "ui/lists/list_header.h"
#include "ui/lists/row_drawer.h"
#include "ui/lists/scroll_bar.h"

namespace orvex::test {
namespace {

// These tests cover the list widgets in three layers: the row drawer on its own, the column header
// over a sample drawer, and the whole list window opened by ListFixture. Header tests call
// MakeHeader before they read any field, and TearDown releases the header's graphics ahead of the
// fixture's own clean-up. Window tests start with Make, which replaces any earlier list and clears
// the drawn-row counts, so drawing done during setup is not counted. They then drive the list with
// events or direct calls and check its public fields and what the counting drawer recorded.
TEST(RowDrawer, TextStartsWhereItsAlignmentPutsIt) {
  struct Row {
    int32_t units, length, align, offset;
  };
  // The offsets come out at 10 pixels per unit: centring 4 in 12 leaves (12 - 4) / 2 = 4 units, or
  // 40 pixels, and right alignment leaves all 8 units, or 80.
  const Row table[] = {
      {12, 4, LIST_ALIGN_CENTRE, 40},
      {12, 4, LIST_ALIGN_RIGHT, 80},
      {12, 4, LIST_ALIGN_LEFT, 0},
      // A text wider than its column starts at the cell start.
      {4, 12, LIST_ALIGN_CENTRE, 0},
      {4, 12, LIST_ALIGN_RIGHT, 0},
  };
  for (const Row& r : table) {
    EXPECT_EQ(AlignedTextOffset(r.units, r.length, r.align), r.offset) << r.units << " " << r.length << " " << r.align;
  }
}

// One column of text "AB" on the lines that IsTextColumn names.
class LineDrawer : public CDrawListLine {
 public:
  int32_t GetColumnCount(int32_t) override { return 1; }
  const ListColumn* GetColumn(int32_t, int32_t, int32_t) override { return &column_; }
  const char* GetCellText(int32_t, int32_t, int32_t* style, int32_t, int32_t) override {
    *style = -1;
    return "AB";
  }
  int32_t IsTextColumn(int32_t, int32_t, int32_t, int32_t line) override { return line < text_lines ? 1 : 0; }
  int32_t text_lines = 2;

 private:
  ListColumn column_{LIST_ALIGN_LEFT, LIST_ALIGN_LEFT, 100, "T", nullptr, nullptr, nullptr, nullptr, nullptr, 0};
};

// Scans from the top for the first non-zero pixel and returns its row, or -1 for a blank surface.
// Rows are stepped by m_pitch, not by the width.
int TopPaintedRow(const COrvexSurface& s) {
  for (int y = 0; y < s.m_height; ++y) {
    for (int x = 0; x < s.m_width; ++x) {
      if (s.m_pixels[y * s.m_pitch + x] != 0) return y;
    }
  }
  return -1;
}

TEST(RowDrawer, OneLineOfTwoIsCentred) {
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  h->Reset();
  // Indexed directly by the line count, 1 or 2; slot 0 stays unused.
  int top[3] = {};
  for (int lines = 1; lines <= 2; ++lines) {
    LineDrawer drawer;
    drawer.text_lines = lines;
    // A new surface for each pass keeps the first pass's text from being found in the second.
    COrvexSurface surface;
    ASSERT_EQ(surface.Create(200, 64, h->allocator()), 1);
    drawer.DrawRowSplit(0, 0, 1, &surface, nullptr, {0, 0, 200, 64}, 0);
    top[lines] = TopPaintedRow(surface);
  }
  // A blank two-line drawing would leave -1 here and make the difference below meaningless.
  ASSERT_GE(top[2], 0);
  // Both passes draw the same "AB", so any blank space above the glyphs cancels out and only the
  // shift of the line remains.
  EXPECT_EQ(top[1] - top[2], 10);
}

class ListHeader : public ListFixture {
 protected:
  void MakeHeader(CDrawListLine* drawer) { header_.Setup(drawer, 0x2000, {0, 0, 800, 32}, h_->allocator(), nullptr); }
  void TearDown() override {
    header_.ReleaseGraphics();
    ListFixture::TearDown();
  }
  CListHeaderView header_;
};

class NoCheckDrawer : public widget_scenes::SampleListDrawer {
 public:
  using SampleListDrawer::SampleListDrawer;
  // Without the check column, column 0 starts at x 57 instead of 87, and the fixed part is 30
  // pixels narrower.
  int32_t HasCheckColumn() override { return 0; }
};

TEST_F(ListHeader, HitsTheCheckColumnAndTheFirstColumn) {
  widget_scenes::SampleListDrawer drawer(10, 1, 3);
  MakeHeader(&drawer);
  const int32_t count = drawer.GetColumnCount(0);
  IntRect rect{0, 0, 0, 0};
  // The check column has no index of its own among the page's columns, so a hit on it reports the
  // column count, one past the last ordinary index.
  EXPECT_EQ(header_.ColumnAtPoint({57 + 5, 10}, &rect), count);
  EXPECT_EQ(rect.x, 57);
  EXPECT_EQ(header_.ColumnAtPoint({57 + 35, 10}, &rect), 0);
  EXPECT_EQ(rect.x, 57 + 30);
  EXPECT_EQ(header_.ColumnAtPoint({57 + 35, 0}, &rect), -1) << "the strip's edge";
  EXPECT_FALSE(header_.IsTitleAt({20, 10}));
}

TEST_F(ListHeader, TitleIsCentredInItsCell) {
  NoCheckDrawer drawer(10, 1, 3);
  // The recorder has to exist before MakeHeader, because the titles are drawn during the header's
  // setup.
  TextRecorder texts;
  MakeHeader(&drawer);
  const DrawnText* title = texts.Find("名前"_sj);
  ASSERT_NE(title, nullptr);
  // Column 0 is 12 units wide; its 4-byte title starts 40 pixels in.
  EXPECT_EQ(title->cursor.x, 57 + 40);
}

TEST_F(ListHeader, FixedPartEndsAfterTheFirstColumn) {
  widget_scenes::SampleListDrawer with_check(10, 1, 3);
  MakeHeader(&with_check);
  EXPECT_EQ(header_.m_first_column_width, 120 + 99 - 57);
  header_.ReleaseGraphics();
  NoCheckDrawer without(10, 1, 3);
  MakeHeader(&without);
  EXPECT_EQ(header_.m_first_column_width, 120 + 69 - 57);
  // The hover frame reaches 10 pixels past the cell on both sides: x 57 - 10 = 47 and width 120 +
  // 20 = 140.
  header_.SetHoverColumn({57, 0, 120, 32}, true, 0, 0);
  EXPECT_EQ(header_.m_hover_rect.x, 47);
  EXPECT_EQ(header_.m_hover_rect.w, 140);
  EXPECT_EQ(header_.m_hover_column, 0);
}

TEST_F(ListHeader, SortMarkFollowsThePage) {
  widget_scenes::SampleListDrawer drawer(10, 1, 3);
  MakeHeader(&drawer);
  struct Row {
    int32_t column, page, layer;
  };
  // Sorted on column 3 of page 1 while page 0 shows: no mark; column 0
  // belongs to every page.
  for (const Row& r : {Row{3, 1, -1}, Row{0, 1, 1}, Row{2, 0, 2}}) {
    // The fields are set directly, so m_mark_layer is only worked out again by the Redraw below.
    header_.m_sort_column = r.column;
    header_.m_sort_page = r.page;
    header_.m_column_page = 0;
    header_.Redraw();
    EXPECT_EQ(header_.m_mark_layer, r.layer) << r.column << " of page " << r.page;
  }
}

using ListCtrlWin = ListFixture;

TEST_F(ListCtrlWin, ScrollingOneRowDrawsOneRow) {
  Make();
  // The rows start at (300, 300), so the cursor is over none of them and hovering adds no redraws.
  MouseAt({5, 5});
  const int ring = list_->m_ring_size;
  // The rows area shows 300 / 32 = 9 whole rows, and the ring holds two more.
  ASSERT_EQ(ring, 11);
  struct Step {
    const char* what;
    std::function<void()> act;
    int drawn;
  };
  // The steps run in order on the same list, each starting from the scroll position and sorting
  // the last one left.
  const Step steps[] = {
      {"wheel",
       [&] {
         list_->OnEvent(Event(kViewEventWheel, kViewEventNoSender, {5, 5}, -1));
       },
       1},
      {"jump", [&] { list_->ScrollToRow(60); }, ring},
      {"sort", [&] { list_->SortByColumn(1); }, ring},
      {"selection",
       [&] {
         ViewEvent e = RowClick(2);
         list_->ToggleRowAt(&e);
       },
       ring},
  };
  for (const Step& s : steps) {
    // Cleared before each step so that Drawn() reports that step alone; it adds up draws, so a row
    // drawn twice counts twice.
    drawer_->split_rows.clear();
    s.act();
    EXPECT_EQ(drawer_->Drawn(), s.drawn) << s.what;
  }
}

TEST_F(ListCtrlWin, SortDirections) {
  Make();
  for (int i = 0; i < 3; ++i) list_->SortByColumn(1);
  EXPECT_EQ(drawer_->sort_directions, (std::vector<int32_t>{0, 1, 0}));
  drawer_->sort_directions.clear();
  drawer_->SetPages(1, 1);  // column 3 of page 1 sorts reversed
  for (int i = 0; i < 3; ++i) list_->SortByColumn(3);
  EXPECT_EQ(drawer_->sort_directions, (std::vector<int32_t>{1, 0, 1}));
}

TEST_F(ListCtrlWin, DisabledRowRefusesButTakesTheFocus) {
  Make();
  ViewEvent e = RowClick(6);
  // The call returns 1 even though the row is refused; the refusal shows in the sound and in the
  // unchanged selection.
  EXPECT_EQ(list_->ToggleRowAt(&e), 1);
  EXPECT_EQ(Sounds(), std::vector<std::string>{"PlaySoundEffect 5"});
  EXPECT_EQ(list_->m_focus_row, 6);
  EXPECT_EQ(drawer_->GetSelectedCount(), 0);
}

TEST_F(ListCtrlWin, SelectAllStopsAtTheMaximum) {
  Make(kListKindMulti, 1, 3);
  drawer_->SortRows(1, 1, nullptr);  // numbers descending: 99, 98, then 97, which is disabled
  std::vector<int32_t> expected;
  // Walks down from the top and collects the first three enabled rows, which is what select all
  // should check.
  for (int32_t row = 0; expected.size() < 3; ++row) {
    if (drawer_->IsRowEnabled(row)) expected.push_back(drawer_->NumberAt(row));
  }
  // At least one of the top three rows must be disabled, or the test would not show that select
  // all skips such rows.
  ASSERT_FALSE(drawer_->IsRowEnabled(1) && drawer_->IsRowEnabled(2) && drawer_->IsRowEnabled(0));
  list_->OnEvent(Event(kViewEventClick, kListSelectAllId));
  std::vector<int32_t> numbers = drawer_->CheckedNumbers();
  std::sort(numbers.begin(), numbers.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(numbers, expected);
  list_->OnEvent(Event(kViewEventClick, kListClearAllId));
  EXPECT_EQ(drawer_->GetSelectedCount(), 0);
  EXPECT_EQ(list_->m_focus_row, 0);
}

TEST_F(ListCtrlWin, SlideRunsOnTheClock) {
  Make();
  CListCallback* slide = list_->m_p_callback;
  ASSERT_NE(slide, nullptr);
  slide->m_from_page = 0;
  slide->m_target_page = 2;
  slide->Start(1);
  h_->clock().Advance(100);
  // The slide takes 200 on the clock, so 100 is half way. Advancing the clock does not move the
  // slide here; the test calls OnTick itself.
  slide->OnTick();
  EXPECT_FLOAT_EQ(slide->m_progress, 0.5f);
  EXPECT_EQ(list_->m_p_header->m_sliding, 1);
  EXPECT_EQ(list_->m_p_header->m_next_column_page, 2);
  h_->clock().Advance(100);
  slide->OnTick();
  EXPECT_EQ(slide->m_mode, 0);
  EXPECT_EQ(list_->m_p_header->m_sliding, 0);
  EXPECT_EQ(list_->m_p_header->m_column_page, 2);
  // Once the slide ends, the target becomes the current page and -1 means that no next page is
  // pending.
  EXPECT_EQ(list_->m_p_header->m_next_column_page, -1);
}

// Columns 100, 200 and 300 pixels wide.
class WideDrawer : public CDrawListLine {
 public:
  int32_t GetColumnCount(int32_t) override { return 3; }
  int32_t GetColumnWidthUnits(int32_t column, int32_t) override { return (column + 1) * 10; }
};

TEST_F(ListCtrlWin, FittingColumnsCountEightPixelsPerUnit) {
  Make();
  WideDrawer wide;
  CDrawListLine* saved = list_->m_p_drawer;
  list_->m_p_drawer = &wide;
  list_->m_columns_origin = 0;
  // At 8 pixels per unit the columns take 80, 160 and 240, so two fit in 280 (80 + 160 = 240). At
  // 10 pixels per unit the first two would need 300 and only one would fit.
  list_->m_p_area->m_w = 280;
  EXPECT_EQ(list_->CountFittingColumns(0, 0), 2);
  EXPECT_EQ(list_->CountFittingColumns(3, 0), 0);
  // The local drawer dies with this test while the list lives until TearDown, so the list must get
  // its own drawer back.
  list_->m_p_drawer = saved;
}

TEST_F(ListCtrlWin, TallRowsAreCutToFourteen) {
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
  Make(kListKindMulti, 1, 3, {300, 100, 1000, 16 * 32});
  // The tap's lambda refers to the local log, so it is removed as soon as Make is done.
  SetErrLogTapForTesting({});
  EXPECT_EQ(list_->m_p_area->m_visible_rows, 14);
  // The ring follows the reduced count: 14 rows plus two, not 16 plus two.
  EXPECT_EQ(list_->m_ring_size, 16);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("list rows cut to 14 (16)"), std::string::npos) << log[0];
}

TEST_F(ListCtrlWin, PageMarksStandBesideTheRows) {
  Make();
  const int fixed = list_->m_p_area->m_first_column_px;
  const int scrolled = list_->m_p_area->m_scrolled_px;
  ASSERT_EQ(fixed, 162);
  ASSERT_EQ(scrolled, 1000 - 162);
  const int top = kRows.y + 35;
  const int l = kRows.x + fixed + 4;
  const int r = kRows.x + fixed + scrolled - 30;
  // The first two marks stand at the left of the scrolled part and the last two at its right; with
  // these numbers l is 466, r is 1270 and top is 335.
  const IntPoint expected[4] = {{l, top + 8}, {l + 5, top}, {r + 5, top + 8}, {r, top}};
  list_->SetColumnPageArrows(1, 2);
  // With arguments 1 and 2, the left side shows one of its two marks and the right side shows
  // both.
  const bool shown[4] = {true, false, true, true};
  for (int i = 0; i < 4; ++i) {
    const COrvexSprite* s = list_->m_p_mark_sprites[i];
    ASSERT_NE(s, nullptr) << i;
    EXPECT_EQ(s->m_x, expected[i].x) << i;
    EXPECT_EQ(s->m_y, expected[i].y) << i;
    EXPECT_EQ((s->m_flags & kSpriteVisible) != 0, shown[i]) << i;
  }
  EXPECT_EQ(list_->m_p_mark_sprites[0]->m_h, 300 - 86);
  EXPECT_EQ(list_->m_p_mark_sprites[1]->m_h, 300 - 70);
}

TEST_F(ListCtrlWin, SortWaitsForTheButtonToComeUp) {
  struct Row {
    int quit_frame;
    int frames;
  };
  // In the first row the loop ends when the button comes up at frame 5; in the second the quit at
  // frame 3 ends it with the button still down.
  for (const Row& r : {Row{-1, 5}, Row{3, 3}}) {
    Make();
    h_->Reset();
    MouseAt({5, 5}, true);
    h_->At(5, [&] { MouseAt({5, 5}); });
    if (r.quit_frame > 0) h_->QuitAt(r.quit_frame);
    list_->SortByColumn(1);
    EXPECT_EQ(h_->frames(), r.frames) << r.quit_frame;
    // The sort is carried out exactly once in both cases, even when a quit ended the wait.
    EXPECT_EQ(drawer_->sort_directions.size(), 1u);
    // After the quit the release planned for frame 5 was never reached, so the button is let go
    // here before the next pass.
    MouseAt({5, 5});
  }
}

}  // namespace
}  // namespace orvex::test
