// The row area (hit test, highlight bar, bar pictures) and the list window
// (scrolling to a row, wheel, drag, pan, the linked image list, cancel,
// the image-list cursor and the frame a hover shows in), over the sample
// list box on the UI harness.
#include <gtest/gtest.h>

#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/window.h"
#include "platform/win_constants.h"
#include "tests/ui/lists/list_fixture.h"
#include "ui/lists/scroll_bar.h"
#include "tests/support/ui/harness_test.h"

namespace orvex::test {
namespace {

class ListArea : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    window_.Setup(h_->allocator(), 1, {0, 0, 800, 700}, 0x2000, nullptr);
  }
  void TearDown() override {
    DetachChildView(&window_, &area_);
    area_.ReleaseGraphics();
    window_.ReleaseGraphics();
  }
  void Make(int h) {
    area_.Setup(0x2100, {100, 50, 500, h}, &window_, 120, 300);
    AttachChildView(&area_, &window_);
  }

  CWindow window_;
  CListArea area_{32};
};

TEST_F(ListArea, RowAtPoint) {
  Make(300);
  EXPECT_EQ(area_.m_visible_rows, 9);
  struct Row {
    IntPoint point;
    int32_t offset;
    int32_t row;
  };
  const Row table[] = {
      {{110, 50}, 0, 0},        {{110, 50 + 290}, 0, 9},  // the partly shown row
      {{110, 50 + 31}, 0, 0},   {{110, 50 + 32}, 0, 1},
      {{110, 50 + 22}, 10, 1},  {{100 + 468, 60}, 0, -1},  // the rightmost 32 pixels
      {{100 + 467, 60}, 0, 0},  {{99, 60}, 0, -1},
      {{110, 50 + 300}, 0, -1}, {{110, 49}, 0, -1},
  };
  for (const Row& r : table) {
    EXPECT_EQ(area_.RowAtPoint(r.point, r.offset), r.row) << r.point.x << "," << r.point.y << " offset " << r.offset;
  }
  area_.m_row_pitch = 0;
  EXPECT_EQ(area_.RowAtPoint({110, 60}, 0), -1);
}

TEST_F(ListArea, HighlightBarStandsUnderTheRow) {
  Make(300);
  area_.ShowHighlightAt(2, 10);
  ASSERT_NE(area_.m_p_highlight, nullptr);
  EXPECT_EQ(area_.m_p_highlight->m_y, 48);
  EXPECT_EQ(area_.m_p_highlight->m_x, -43);
  EXPECT_EQ(area_.m_p_highlight->m_w, 500 + 32);
  EXPECT_EQ(area_.m_p_highlight->m_h, 32 + 12);
  EXPECT_TRUE(area_.m_p_highlight->m_flags & kSpriteVisible);
  EXPECT_EQ(area_.RowUnderHighlight(10), 2);
  area_.HideHighlight();
  EXPECT_EQ(area_.m_highlight_row, -1);
  EXPECT_FALSE(area_.m_p_highlight->m_flags & kSpriteVisible);
}

TEST_F(ListArea, DisabledHighlightOnlyRecordsTheRow) {
  Make(300);
  area_.m_highlight_enabled = 0;
  area_.ShowHighlightAt(3, 0);
  EXPECT_EQ(area_.m_highlight_row, 3);
  EXPECT_EQ(area_.m_highlight_shown, 0);
  EXPECT_EQ(area_.RowUnderHighlight(0), -1);
}

TEST_F(ListArea, BarPicturesOfShortListsAreEmpty) {
  struct Row {
    int h;
    int bar0, bar1;
  };
  for (const Row& r : {Row{300, 214, 230}, Row{80, 0, 10}, Row{60, 0, 0}}) {
    EXPECT_EQ(ListMarkSize(0, r.h).h, r.bar0) << r.h;
    EXPECT_EQ(ListMarkSize(1, r.h).h, r.bar1) << r.h;
  }
  Make(60);
  EXPECT_EQ(area_.m_p_marks[0], nullptr);
  EXPECT_EQ(area_.m_p_marks[1], nullptr);
}

using ListWindow = ListFixture;

TEST_F(ListWindow, ScrollToRow) {
  Make();
  ASSERT_EQ(list_->m_p_area->m_visible_rows, 9);
  MouseAt(RowPoint(0));
  struct Step {
    int32_t row, top, visible;
  };
  for (const Step& s : {Step{20, 12, 8}, Step{5, 5, 0}, Step{99, 91, 8}}) {
    list_->ScrollToRow(s.row);
    EXPECT_EQ(list_->m_top_row, s.top) << s.row;
    EXPECT_EQ(list_->m_p_scroll_bar->m_position, s.top) << s.row;
    EXPECT_EQ(list_->m_p_area->m_highlight_row, s.visible) << s.row;
  }
}

TEST_F(ListWindow, WheelKeepsTheHighlightOnItsItem) {
  Make();
  MouseAt(RowPoint(4));
  list_->UpdateHover(0);  // the first update after set-up only ends the suppression
  list_->UpdateHover(0);
  ASSERT_EQ(list_->m_hover_row, 4);
  list_->OnEvent(Event(kViewEventWheel, kViewEventNoSender, RowPoint(4), -1));
  EXPECT_EQ(list_->m_top_row, 1);
  EXPECT_EQ(list_->m_hover_row, 3);
}

// Moves over rows 2..4 with the button down by the time they are handled:
// only a mouse move that carries the held button extends the selection. A
// move made with the button up (handled after the next press, as under a
// slow frame) and a touch move do not.
TEST_F(ListWindow, OnlyMouseDragsExtendTheSelection) {
  struct Case {
    const char* what;
    uint32_t flags, wparam;
    int drags;
  };
  const Case cases[] = {{"touch", 1, platform::MK_LBUTTON, 0},
                        {"mouse with the button held", 0, platform::MK_LBUTTON, 3},
                        {"mouse moved with the button up", 0, 0, 0}};
  for (const Case& c : cases) {
    Make();
    g_cursor_in_list = 1;
    MouseAt(RowPoint(1));
    list_->UpdateHover(0);
    list_->UpdateHover(0);
    for (int32_t r = 2; r <= 4; ++r) {
      MouseAt(RowPoint(r), true);
      RoutedInput input;
      input.m_flags = c.flags;
      input.m_wparam = c.wparam;
      input.m_x = RowPoint(r).x;
      input.m_y = RowPoint(r).y;
      list_->OnMouseMove(input);
    }
    EXPECT_EQ(list_->drags, c.drags) << c.what;
    MouseAt(RowPoint(4));
  }
}

TEST_F(ListWindow, PanMovesOnlyPastTenPixels) {
  Make();
  ViewEvent pan = Event(kViewEventPan, 0, {0, 8});
  list_->OnEvent(pan);
  EXPECT_EQ(list_->m_panning, 0);
  pan.m_y = 12;
  list_->OnEvent(pan);
  EXPECT_EQ(list_->m_panning, 1);
  pan.m_id = 0x4;
  list_->OnEvent(pan);
  EXPECT_EQ(list_->m_panning, 0);
}

// A finger's drag hides the highlight (the pointer counts as off the rows);
// once the drag lets go, with its inertia or its end, the highlight comes
// back under a pointer resting on a row, and a linked strip's cursor is on
// that row, as the strip marks it from then on.
TEST_F(ListWindow, HighlightReturnsWhenADragLetsGo) {
  for (const int32_t release : {0x2, 0x4}) {  // inertia, end
    SCOPED_TRACE(release);
    Make();
    RecordingImageList strip;
    strip.SetRect({0, 0, 1, 1});
    list_->m_p_linked_list = &strip;
    MouseAt(RowPoint(3));
    list_->UpdateHover(0);  // the first update after set-up only ends the suppression
    list_->UpdateHover(0);
    ASSERT_EQ(list_->m_p_area->m_highlight_row, 3);
    list_->OnEvent(Event(kViewEventPan, 0, RowPoint(3), 0));
    ViewEvent drag = Event(kViewEventPan, 0, RowPoint(3));
    drag.m_x = -40;
    list_->OnEvent(drag);
    ASSERT_EQ(list_->m_panning, 1);
    EXPECT_EQ(list_->m_p_area->m_highlight_shown, 0) << "hidden while the finger drags";
    strip.m_cursor_entry = -1;
    drag.m_id = release;
    drag.m_x = -30;
    list_->OnEvent(drag);
    EXPECT_NE(list_->m_p_area->m_highlight_shown, 0) << "the pointer rests on row 3";
    EXPECT_EQ(list_->m_p_area->m_highlight_row, 3);
    EXPECT_EQ(strip.m_cursor_entry, 3);
    list_->m_p_linked_list = nullptr;
  }
}

TEST_F(ListWindow, InputOverTheLinkedListIsIgnored) {
  Make();
  RecordingImageList images;
  images.SetRect({0, 0, 200, 200});
  list_->m_p_linked_list = &images;
  MouseAt({50, 50});
  list_->OnEvent(Event(kViewEventWheel, kViewEventNoSender, {50, 50}, -1));
  list_->OnEvent(Event(kViewEventClick, list_->m_p_scroll_bar->m_id + kScrollDownArrow, {50, 50}));
  EXPECT_EQ(list_->m_top_row, 0);
  EXPECT_EQ(images.redraws, 0);
  MouseAt({1000, 1000});
  list_->OnEvent(Event(kViewEventWheel, kViewEventNoSender, {1000, 1000}, -1));
  EXPECT_EQ(list_->m_top_row, 1);
  list_->m_p_linked_list = nullptr;
}

TEST_F(ListWindow, CancelEndsOnce) {
  Make();
  EXPECT_EQ(list_->Cancel(), 1);
  EXPECT_EQ(list_->Cancel(), 1);
  EXPECT_EQ(flow_.m_command, kSelectionEndWithoutResult);
  EXPECT_EQ(g_modalResult, -1);
  EXPECT_EQ(g_modalCancel, 1);
  EXPECT_EQ(list_->m_focus_row, -1);
}

TEST(ListRowCursor, MovesByTheItemStep) {
  struct Row {
    int32_t cursor, following, centre, row;
    int32_t target;  // pending offset after the move
  };
  const Row table[] = {
      {0, 0, 5, 2, (5 - 2) * 40},  // before the first move: from the base item
      {4, 1, 5, 2, (4 - 2) * 40},  // later: from the cursor item
      {3, 1, 5, 3, 0},             // the same row: nothing
  };
  for (const Row& r : table) {
    RecordingImageList list;
    list.m_cursor_entry = r.cursor;
    list.m_following = r.following;
    list.m_centre_entry = r.centre;
    list.m_pitch = 40;
    MoveListRowCursor(&list, r.row);
    EXPECT_EQ(list.m_target, r.target) << r.row;
    EXPECT_EQ(list.m_cursor_entry, r.row);
  }
  MoveListRowCursor(nullptr, 3);
}

// A mouse move onto a row routed during frame N shows the highlight bar
// there in the frame presented by frame N + 1.
TEST_F(ListWindow, HoverShowsInTheNextPresentedFrame) {
  Make();
  const COrvexSurface& back = h_->display()->m_back_buffer;
  const IntPoint p = RowPoint(3);
  // The bar reaches 43 pixels left of the rows, where no row picture lies.
  const int bx = list_->m_p_area->GetAbsolutePos().x - 30;
  const auto pixel = [&] { return back.m_pixels[p.y * back.m_pitch + bx]; };
  h_->PumpFrame();
  const uint32_t before = pixel();
  h_->At(2, [&] { h_->script().MoveTo(p.x, p.y).MoveTo(p.x, p.y + 1); });
  h_->PumpFrame();
  EXPECT_EQ(pixel(), before) << "frame 2 was presented before the move";
  EXPECT_EQ(list_->m_p_area->m_highlight_row, 3);
  h_->PumpFrame();
  EXPECT_NE(pixel(), before);
}

}  // namespace
}  // namespace orvex::test
