// The scroll view over the UI harness with a counting renderer: ring sizes,
// what a scroll repaints, fine offsets and cuts, hover, press and
// selection, pans, the behaviour flags and the row bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui_harness.h"
#include "ui/lists/scroll_bar.h"
#include "ui/lists/scroll_view.h"
#include "ui/sprites/sprite_kinds.h"

namespace orvex::test {
namespace {

// Creates a scroll view over numbered items, with a renderer that fills each data row with a
// colour of its own and logs the call. Make clears the log after Create, so a test counts just the
// painting caused by what it does next: an event, scripted mouse input or a direct Redraw. The
// colour lets SpriteOf find a row's sprite and lets a pixel of a presented frame tell which row is
// shown. In a long list the view's ring of sprites reaches from one row above the first visible
// row to one past the visible ones, and the paint counts of a scroll follow from that.
constexpr uint32_t RowColour(int32_t index) { return 0xFF000000u | static_cast<uint32_t>(index + 1) * 0x010203u; }

// Paints a data row in a colour naming its index and records every call.
struct CountingRenderer : CRenderScrollSpriteBase {
  struct Call {
    int32_t row;  // -1: an empty row
    int32_t hover, pressed, selected;
  };
  // The fill does not depend on hover, press or selection. Marks therefore show in the log alone
  // and leave the colour that SpriteOf and the pixel check compare unchanged.
  void RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) override {
    calls.push_back({item.item->index, item.hover, item.pressed, item.selected});
    sprite->m_p_own_surface->FillRect({0, 0, sprite->m_p_own_surface->m_width, sprite->m_p_own_surface->m_height},
                                      RowColour(item.item->index));
  }
  // Logs row -1, by which Items and Backgrounds tell the two kinds of call apart, and leaves the
  // sprite's pixels as they were.
  void RenderBackground(CImageSprite*) override { calls.push_back({-1, 0, 0, 0}); }
  int Items() const {
    int n = 0;
    for (const Call& c : calls) n += c.row >= 0 ? 1 : 0;
    return n;
  }
  int Backgrounds() const { return static_cast<int>(calls.size()) - Items(); }
  std::vector<Call> calls;
};

class ScrollView : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    window_.Setup(h_->allocator(), 1, {0, 0, 800, 700}, 0x2000, nullptr);
  }
  void TearDown() override {
    if (h_ == nullptr) return;
    window_.Close();
    DetachChildView(&window_, &view_);
    view_.ReleaseGraphics();
    window_.ReleaseGraphics();
  }
  // Rows of 300 x 36 in a view of the given height at (50, 100).
  void Make(uint32_t rows, int height = 300, uint32_t behaviour = 0) {
    // The source gets a pointer into items_, so the vector takes its final size before Create and
    // must keep it while the view is in use.
    items_.resize(rows);
    for (uint32_t i = 0; i < rows; ++i) items_[i].index = static_cast<int32_t>(i);
    ScrollSource source;
    source.row_count = rows;
    source.row_width = 300;
    source.row_height = 36;
    source.items = items_.data();
    // Set before Create so that the flags hold while the view is built, and again after it so that
    // they stand whatever Create left in the field.
    view_.m_behaviour = behaviour;
    // The width of 316 leaves 16 pixels beside the 300-pixel rows. 77 is the id that the view's
    // click event carries to its parent.
    view_.Create(h_->allocator(), 77, 0x2100, &renderer_, &window_, {50, 100, 316, height}, source);
    view_.m_behaviour = behaviour;
    AttachChildView(&view_, &window_);
    renderer_.calls.clear();
  }
  // The sprite that shows `row` now, or null.
  const CImageSprite* SpriteOf(int32_t row) const {
    // Empty slots and hidden sprites are passed over. Pixel 0 of the sprite's own surface is
    // compared: a cut at the view's edge changes what is blitted and not this surface, so a partly
    // shown row is still found.
    for (const CImageSprite* s : view_.m_p_row_sprites) {
      if (s != nullptr && (s->m_flags & kSpriteVisible) && s->m_p_own_surface->m_pixels[0] == RowColour(row)) return s;
    }
    return nullptr;
  }
  ViewEvent Wheel(int notches) {
    ViewEvent e;
    e.m_type = kViewEventWheel;
    e.m_id = kViewEventNoSender;
    e.m_value = notches;
    return e;
  }

  CWindow window_;
  CScrollView view_;
  CountingRenderer renderer_;
  std::vector<ScrollItem> items_;
};

// Visible rows are the whole rows that fit: 300 / 36 gives 8, while 2400 / 36 gives 66 and is held
// at 63. The ring adds one row on each side and is limited by the row count and by 64: 100 rows
// give 8 + 2 = 10, 5 rows give 5, and 63 + 2 is cut to 64.
TEST_F(ScrollView, VisibleRowsAndRingSize) {
  struct Row {
    uint32_t rows;
    int height;
    uint32_t visible, ring;
  };
  const Row table[] = {{100, 300, 8, 10}, {5, 300, 8, 5}, {100, 2400, 63, 64}, {3, 300, 8, 3}};
  for (const Row& r : table) {
    CScrollView view;
    ScrollSource source;
    source.row_count = r.rows;
    source.row_height = 36;
    source.row_width = 300;
    // The visible rows come from the view's height, so it has to be set before SetSource. The
    // arithmetic needs no Create.
    view.m_h = r.height;
    view.SetSource(source);
    EXPECT_EQ(view.m_visible_rows, r.visible) << r.height;
    EXPECT_EQ(view.m_ring_size, r.ring) << r.rows << " rows, " << r.height;
  }
}

TEST_F(ScrollView, ShortListPaintsBackgroundsAndLeavesTheBarInactive) {
  items_.resize(3);
  for (int i = 0; i < 3; ++i) items_[static_cast<size_t>(i)].index = i;
  // Make is not used, because it clears the log and this test counts what Create itself paints.
  // The braces give the row count, two fields left at 0, the width, the height and the items.
  ScrollSource source{3, 0, 0, 300, 36, items_.data()};
  view_.Create(h_->allocator(), 77, 0x2100, &renderer_, &window_, {50, 100, 316, 300}, source);
  EXPECT_EQ(view_.m_ring_size, 3u);
  ASSERT_NE(view_.m_p_scroll_bar, nullptr);
  EXPECT_FALSE(view_.m_p_scroll_bar->IsActive());
  EXPECT_EQ(renderer_.Items(), 3);
  EXPECT_EQ(renderer_.Backgrounds(), 5) << "rows 3..7: up to visible rows + 1 positions";
}

TEST_F(ScrollView, ScrollingRepaintsOnlyTheRowsThatEnter) {
  Make(40);
  h_->script().MoveTo(5, 2);  // above the view: no hover
  // The ring of 10 covers rows -1..8 at first row 0 and rows 0..9 at first row 1, so row 9 is the
  // one that enters.
  view_.OnEvent(Wheel(-1));
  EXPECT_EQ(view_.m_first_row, 1);
  EXPECT_EQ(renderer_.Items(), 1) << "one row down: one row painted";
  EXPECT_EQ(renderer_.calls.back().row, 9);
  renderer_.calls.clear();
  view_.OnEvent(Wheel(1));
  EXPECT_EQ(view_.m_first_row, 0);
  EXPECT_EQ(renderer_.calls.size(), 0u) << "back to the top: the row above the list is not painted";
  view_.OnEvent(Wheel(-3));
  renderer_.calls.clear();
  // The three notches down led to first row 3 and rows 2..11. One notch up makes that 1..10, so
  // row 1 enters.
  view_.OnEvent(Wheel(1));
  ASSERT_EQ(renderer_.Items(), 1) << "one row up: one row painted";
  EXPECT_EQ(renderer_.calls.back().row, 1);
  renderer_.calls.clear();
  view_.m_p_scroll_bar->m_position = view_.m_first_row = 20;
  // From first row 2 to 20 is a jump of 18, more than the ring of 10, so no painted sprite can be
  // kept and rows 19..28 are all painted anew.
  view_.Redraw(false);
  EXPECT_EQ(renderer_.Items(), 10) << "a jump of the ring size or more: full rebuild";
  for (int32_t row = 20; row < 28; ++row) EXPECT_NE(SpriteOf(row), nullptr) << row;
}

TEST_F(ScrollView, FineOffsetMovesAndCutsWithoutPainting) {
  Make(40);
  view_.m_p_scroll_bar->m_position = view_.m_first_row = 3;
  view_.Redraw(false);
  renderer_.calls.clear();
  view_.m_p_scroll_bar->m_fraction = 10;
  view_.Redraw(false);
  EXPECT_TRUE(renderer_.calls.empty());
  const CImageSprite* top = SpriteOf(3);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->m_y, 0);
  EXPECT_EQ(top->m_h, 26) << "cut at the view's top";
  EXPECT_EQ(top->m_blit.m_src_y, 10);
  const CImageSprite* bottom = SpriteOf(11);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom->m_y, 8 * 36 - 10);
  EXPECT_EQ(bottom->m_h, 300 - (8 * 36 - 10)) << "cut at the view's bottom";
  EXPECT_EQ(SpriteOf(2), nullptr) << "the row above is out of sight";
  // At the end of the list a positive offset is dropped.
  view_.m_p_scroll_bar->m_position = view_.m_first_row = 32;
  // 32 is the last position, 40 rows less the 8 visible, and 10 more pixels would show space past
  // the list. The bar's own leftover has to be cleared too, since Redraw takes the offset from it.
  view_.m_p_scroll_bar->m_fraction = 10;
  view_.Redraw(false);
  EXPECT_EQ(view_.m_pixel_offset, 0);
  EXPECT_EQ(view_.m_p_scroll_bar->m_fraction, 0);
}

TEST_F(ScrollView, HoverPressAndSelection) {
  Make(40);
  window_.Open();
  const IntPoint origin = view_.GetAbsolutePos();
  InputScript& s = h_->script();
  s.MoveTo(origin.x + 20, origin.y - 1);
  view_.UpdateHover();
  EXPECT_EQ(view_.m_hover_row, 0) << "1 pixel above the top still hovers the top row";

  const auto row_y = [&](int row) { return origin.y + row * 36 + 10; };
  // The press is on row 5 and the release on row 6. A row is selected when both fall on it.
  s.MoveTo(origin.x + 20, row_y(5)).LeftDown().MoveTo(origin.x + 20, row_y(6)).LeftUp();
  EXPECT_EQ(view_.m_selected_row, -1) << "released on another row";
  // Drops the calls recorded so far, so that the list compared below holds the sounds of one
  // click.
  ResetDoubles();
  s.MoveTo(origin.x + 20, row_y(5)).LeftDown().LeftUp();
  EXPECT_EQ(view_.m_selected_row, 5);
  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect"}), (std::vector<std::string>{"PlaySoundEffect 1"}));
  view_.m_behaviour |= kScrollNoClickSound;
  ResetDoubles();
  s.MoveTo(origin.x + 20, row_y(4)).LeftDown().LeftUp();
  EXPECT_EQ(view_.m_selected_row, 4);
  EXPECT_TRUE(DoubleCallsStartingWith({"PlaySoundEffect"}).empty());
}

TEST_F(ScrollView, ReleaseSendsOneClickEvent) {
  struct Parent : CWindow {
    int OnEvent(const ViewEvent& e) override {
      // Other events that reach the parent are not counted, so the total is the number of clicks
      // sent under the view's id.
      if (e.m_type == kViewEventClick && e.m_id == 77) ++clicks;
      return 0;
    }
    int clicks = 0;
  } parent;
  parent.Setup(h_->allocator(), 1, {0, 0, 800, 700}, 0x2000, nullptr);
  items_.resize(40);
  for (int i = 0; i < 40; ++i) items_[static_cast<size_t>(i)].index = i;
  CScrollView view;
  view.Create(h_->allocator(), 77, 0x2100, &renderer_, &parent, {50, 100, 316, 300},
              ScrollSource{40, 0, 0, 300, 36, items_.data()});
  AttachChildView(&view, &parent);
  parent.Open();
  // The view starts at (50, 100): x 70 is 20 pixels inside it, and y 290 is 10 pixels into row 5,
  // which starts at 100 + 180.
  h_->script().MoveTo(70, 100 + 5 * 36 + 10).LeftDown().LeftUp();
  EXPECT_EQ(view.m_selected_row, 5);
  EXPECT_EQ(parent.clicks, 1);
  // TearDown handles the fixture's own window and view, so this local pair is taken apart here,
  // the child before its parent, while both still exist.
  parent.Close();
  DetachChildView(&parent, &view);
  view.ReleaseGraphics();
  parent.ReleaseGraphics();
}

TEST_F(ScrollView, PanSuppressesMarksAndHidesTheCursor) {
  Make(40, 300, kScrollCursorFrame);
  window_.Open();
  const IntPoint origin = view_.GetAbsolutePos();
  h_->script().MoveTo(origin.x + 20, origin.y + 2 * 36 + 5);
  EXPECT_EQ(view_.m_hover_row, 2);
  ASSERT_NE(view_.m_p_cursor_sprite, nullptr);
  EXPECT_TRUE(view_.m_p_cursor_sprite->m_flags & kSpriteVisible);
  ViewEvent pan;
  pan.m_type = kViewEventPan;
  pan.m_y = -10;
  view_.OnEvent(pan);
  EXPECT_EQ(view_.m_panning, 1);
  EXPECT_FALSE(view_.m_p_cursor_sprite->m_flags & kSpriteVisible);
  renderer_.calls.clear();
  // Repaints the rows although nothing moved, which puts the marks now in force into the log: none
  // during a pan.
  view_.Redraw(true);
  for (const auto& c : renderer_.calls) EXPECT_EQ(c.hover + c.pressed + c.selected, 0) << c.row;
  // 4 is the end flag. It ends the pan without further movement, and the cursor, still resting
  // over the list, marks one row again.
  pan.m_id = 4;
  pan.m_y = 0;
  view_.OnEvent(pan);
  EXPECT_EQ(view_.m_panning, 0);
  renderer_.calls.clear();
  view_.Redraw(true);
  int hovered = 0;
  for (const auto& c : renderer_.calls) hovered += c.hover;
  EXPECT_EQ(hovered, 1);
}

TEST_F(ScrollView, BehaviourFlags) {
  struct Row {
    uint32_t flags;
    int hover_paints;   // rows painted when the hover moves from none to a row
    int select_paints;  // rows painted by a press and a release on that row
    bool cursor_shown;
    bool bar_shown;
  };
  // The press paints the row once and the release paints it again, hence 2. Each of the two flags
  // takes away one reason to paint but not the other, so it needs both to reach 0.
  const Row table[] = {
      {0, 1, 2, false, true},
      {kScrollNoHoverRedraw, 0, 2, false, true},
      {kScrollNoSelectionRedraw, 1, 2, false, true},  // the press state still redraws
      {kScrollNoPressRedraw, 1, 2, false, true},      // the pressed row still redraws
      {kScrollNoSelectionRedraw | kScrollNoPressRedraw, 1, 0, false, true},
      {kScrollCursorFrame, 1, 2, true, true},
      {kScrollHideBar, 1, 2, false, false},
  };
  for (const Row& r : table) {
    Make(40, 300, r.flags);
    view_.SetVisible(true);
    window_.Open();
    view_.SetHoverRow(2);
    // Counted since Make cleared the log, so the 0 expected for kScrollNoHoverRedraw also shows
    // that SetVisible and Open paint no data rows.
    EXPECT_EQ(renderer_.Items(), r.hover_paints) << r.flags;
    renderer_.calls.clear();
    view_.SetPressed(true);
    view_.SetPressed(false);
    EXPECT_EQ(view_.m_selected_row, 2) << r.flags;
    EXPECT_EQ(renderer_.Items(), r.select_paints) << r.flags;
    EXPECT_EQ((view_.m_p_cursor_sprite->m_flags & kSpriteVisible) != 0, r.cursor_shown) << r.flags;
    EXPECT_EQ((view_.m_p_scroll_bar->m_flags & kViewVisible) != 0, r.bar_shown) << r.flags;
    window_.Close();
    DetachChildView(&window_, &view_);
    view_.ReleaseGraphics();
    // The same view serves the next pass. Left at 2, the hover would no longer move from none to a
    // row there, and the first count would not mean what the table says.
    view_.m_hover_row = view_.m_selected_row = view_.m_pressed_row = -1;
  }
}

TEST_F(ScrollView, RowsAreBoundTo1024) {
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
  Make(1500);
  // The tap writes to the local log, so it is removed before the checks: a failing ASSERT_EQ
  // returns from the test at once.
  SetErrLogTapForTesting({});
  EXPECT_EQ(view_.m_row_count, 1024u);
  EXPECT_EQ(view_.m_p_scroll_bar->m_maximum, 1024);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("scroll view rows cut to 1024 (1500)"), std::string::npos) << log[0];
}

// A wheel notch routed during frame N shows the list moved by one row in the
// frame presented by frame N + 1.
TEST_F(ScrollView, WheelShowsInTheNextPresentedFrame) {
  Make(40);
  window_.Open();
  const COrvexSurface& back = h_->display()->m_back_buffer;
  const IntPoint origin = view_.GetAbsolutePos();
  // Five pixels into the view both ways lies inside the top row, so this pixel has the colour of
  // whichever row is first.
  const auto shown = [&] { return back.m_pixels[(origin.y + 5) * back.m_pitch + origin.x + 5]; };
  h_->At(1, [&] { h_->script().MoveTo(origin.x + 5, origin.y + 5).Wheel(-1); });
  h_->PumpFrame();
  EXPECT_EQ(shown(), RowColour(0)) << "frame 1 was presented before the wheel";
  h_->PumpFrame();
  // Row 1 is now the first row, and the pixel has gone from 0xFF010203 to 0xFF020406.
  EXPECT_EQ(shown(), RowColour(1));
}

}  // namespace
}  // namespace orvex::test
