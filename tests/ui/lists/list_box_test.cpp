// The modal list box: the kinds, right clicks, drag and two-finger
// selection, the narration, the buttons the flow asks for, what release
// gives back, the frame's plates and the answers without a flow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/resources/game_config.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "platform/win_constants.h"
#include "tests/ui/lists/list_fixture.h"
#include "ui/lists/scroll_bar.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"

namespace orvex::test {
namespace {

using ListBox = ListFixture;

// Exercises the modal list box through events and mouse movement, and reads the outcome from the
// modal result, the flow's command and the checked rows. Most tests first set up the fixture's
// flow and then call Make, because the list chooses its buttons, texts and plates while it is
// built; a changed flow needs a new Make. The drag tests cover the same gesture twice, once
// through direct hover updates and once as routed input.
bool Clickable(const COrvexNarButton* b) { return b != nullptr && (b->m_flags & kButtonClickable) != 0; }

TEST_F(ListBox, KindsThatPickARow) {
  struct Row {
    int32_t kind;
    int32_t command;
    bool ok_shown;
  };
  for (const Row& r :
       {Row{kListKindPick, kSelectionEndWithResult, false}, Row{kListKindPickWithOk, kSelectionEndWithResult, true},
        Row{kListKindPickRemember, kSelectionUncheckChosen, false}}) {
    Make(r.kind, 0, 1);
    // The command and the modal state are set back after each Make, so that a refused click can be
    // told from one that ended the list: both values must still be -1.
    flow_.m_command = -1;
    InitModalState();
    EXPECT_EQ(list_->m_p_ok_button != nullptr, r.ok_shown) << r.kind;
    // A disabled row: refused, nothing ends.
    list_->OnEvent(RowClick(6));
    EXPECT_EQ(g_modalResult, -1) << r.kind;
    EXPECT_EQ(flow_.m_command, -1) << r.kind;
    EXPECT_EQ(Sounds().back(), "PlaySoundEffect 5") << r.kind;
    list_->OnEvent(RowClick(2));
    // The result is the row itself. The two plain pick kinds also order the flow to end, while the
    // remembering kind asks it to uncheck the chosen row and keeps the row number at its level.
    EXPECT_EQ(g_modalResult, 2) << r.kind;
    EXPECT_EQ(flow_.m_command, r.command) << r.kind;
    EXPECT_EQ(list_->m_closing, 1) << r.kind;
    if (r.kind == kListKindPickRemember) {
      EXPECT_EQ(flow_.m_level_value[1], 2);
    }
  }
}

TEST_F(ListBox, MultipleSelectionEnablesOkWithinItsLimits) {
  Make(kListKindMulti, 2, 3);
  ASSERT_NE(list_->m_p_ok_button, nullptr);
  // With limits of 2 to 3, the fourth click is still accepted and takes OK away again; the maximum
  // restricts the confirmation, not the selecting.
  const bool clickable_after[] = {false, true, true, false};  // 1, 2, 3, 4 rows
  for (int i = 0; i < 4; ++i) {
    list_->OnEvent(RowClick(i));
    EXPECT_EQ(Clickable(list_->m_p_ok_button), clickable_after[i]) << i + 1 << " selected";
  }
  EXPECT_EQ(list_->m_closing, 0);
  EXPECT_EQ(g_modalResult, -1);
}

TEST_F(ListBox, DisplayOnlyRowsDoNotReact) {
  Make(kListKindDisplay, 0, 1);
  // With the highlight off, the rows do not even suggest that they can be chosen.
  EXPECT_EQ(list_->m_p_area->m_highlight_enabled, 0);
  list_->OnEvent(RowClick(2));
  EXPECT_EQ(drawer_->GetSelectedCount(), 0);
  EXPECT_EQ(g_modalResult, -1);
  EXPECT_EQ(list_->m_closing, 0);
}

// Stands for a flow that forbids cancelling by answering 0.
int Refuse(CListBox*) { return 0; }

TEST_F(ListBox, RightClickBacksOutOrCancels) {
  struct Row {
    int32_t depth;
    SelectionEnableFn cancel;
    int32_t command;
    int32_t cancelled;
  };
  // At depth 2 a right click goes back one level, at depth 1 it ends the selection without a
  // result. When the flow refuses, the command stays -1 and no cancel is recorded.
  const Row table[] = {
      {2, nullptr, kSelectionBack, 1}, {1, nullptr, kSelectionEndWithoutResult, 1}, {1, Refuse, -1, 0}};
  for (const Row& r : table) {
    flow_.m_depth = r.depth;
    flow_.m_cancel_enable_fn = r.cancel;
    Make();
    flow_.m_command = -1;
    InitModalState();
    list_->OnEvent(Event(kViewEventRightClick, 0, {5, 5}));
    EXPECT_EQ(flow_.m_command, r.command) << r.depth;
    EXPECT_EQ(g_modalCancel, r.cancelled) << r.depth;
    // A cancel is told through its own flag, so the modal result stays untouched in all three
    // cases.
    EXPECT_EQ(g_modalResult, -1) << r.depth;
  }
}

TEST_F(ListBox, DragTogglesTheRowsPassed) {
  Make(kListKindMulti, 1, 5);
  MouseAt(RowPoint(2));
  // The hover must have settled on row 2 before the drag starts, as that row is the drag's
  // starting point.
  list_->UpdateHover(0);
  list_->UpdateHover(0);
  ASSERT_EQ(list_->m_hover_row, 2);
  MouseAt(RowPoint(5), true);
  list_->UpdateHover(0);
  MouseAt(RowPoint(5));
  // A row toggles when the drag moves on from it to another row, so row 5, where the pointer
  // stops, stays unchecked.
  EXPECT_EQ(drawer_->CheckedNumbers(), (std::vector<int32_t>{2, 3, 4}));
}

// The same drag as routed input: press on row 2, move over rows 3, 4 and 5,
// release off the rows.
TEST_F(ListBox, RoutedDragTogglesTheRowsPassed) {
  Make(kListKindMulti, 1, 5);
  InputScript& in = h_->script();
  const IntPoint r2 = RowPoint(2);
  in.MoveTo(r2.x, r2.y).MoveTo(r2.x, r2.y + 1).LeftDown();
  for (int32_t r = 3; r <= 5; ++r) in.MoveTo(RowPoint(r).x, RowPoint(r).y);
  in.MoveTo(1800, 1000).LeftUp();
  EXPECT_EQ(drawer_->CheckedNumbers(), (std::vector<int32_t>{2, 3, 4}));
}

// The platform's cursor query can lag routed moves (under X it answers
// where the pointer was at the press until the server reports more): the
// moves over rows 4 and 5 and off the rows reach the list while the query
// still answers row 3. Leaving the rows enters the list's own window, and
// that toggles nothing.
TEST_F(ListBox, RoutedDragOffTheRowsWithALaggingCursorTogglesNoMore) {
  Make(kListKindMulti, 1, 5);
  InputScript& in = h_->script();
  const IntPoint r2 = RowPoint(2);
  in.MoveTo(r2.x, r2.y).LeftDown().MoveTo(RowPoint(3).x, RowPoint(3).y);
  // Posts the move as a bare message with y in the upper 16 bits and x in the lower 16, which
  // leaves the answer of the cursor query where it was.
  const auto lagging_move = [&](IntPoint p) {
    in.Post(platform::WM_MOUSEMOVE, platform::MK_LBUTTON, static_cast<intptr_t>((p.y << 16) | p.x));
  };
  lagging_move(RowPoint(4));
  lagging_move(RowPoint(5));
  lagging_move({1800, 1000});
  // Checked once before the real pointer catches up and once after the release, so neither step
  // may toggle row 5.
  EXPECT_EQ(drawer_->CheckedNumbers(), (std::vector<int32_t>{2, 3, 4}));
  in.MoveTo(1800, 1000).LeftUp();
  EXPECT_EQ(drawer_->CheckedNumbers(), (std::vector<int32_t>{2, 3, 4}));
}

TEST_F(ListBox, TwoFingerRangeTogglesAbsoluteRows) {
  Make(kListKindMulti, 1, 10);
  // Parks the mouse away from the rows, so that hovering does not mix with the touch.
  MouseAt({5, 5});
  list_->ScrollToRow(18);
  ASSERT_EQ(list_->m_top_row, 10);
  // The first finger is on the lower row and the second on the upper one, so the list has to put
  // the range in order. With top row 10, the visible rows 3 and 6 become 13 and 16.
  ViewEvent touch = Event(kViewEventTwoFingerTouch, 0, RowPoint(6));
  touch.m_x2 = RowPoint(3).x;
  touch.m_y2 = RowPoint(3).y;
  list_->OnEvent(touch);
  EXPECT_EQ(list_->m_range_first, 13);
  EXPECT_EQ(list_->m_range_last, 16);
  EXPECT_EQ(drawer_->GetSelectedCount(), 0) << "nothing toggles before the gesture ends";
  // The same event with 0x4 ends the gesture, and only then are the rows of the range toggled.
  touch.m_id = 0x4;
  list_->OnEvent(touch);
  // Row 13 is disabled.
  EXPECT_EQ(drawer_->CheckedNumbers(), (std::vector<int32_t>{14, 15, 16}));
  EXPECT_EQ(list_->m_drag_select_off, 0);
}

TEST_F(ListBox, NarrationShowsTheHintAtTheMaximum) {
  flow_.SetCaption("hint");
  Make(kListKindMulti, 1, 2);
  ASSERT_NE(list_->m_p_narration_text, nullptr);
  list_->OnEvent(RowClick(0));
  // With a maximum of 2, one selected row leaves the hint hidden and the second one brings it up
  // together with its backing.
  EXPECT_FALSE(list_->m_p_narration_text->m_flags & kSpriteVisible);
  list_->OnEvent(RowClick(1));
  EXPECT_TRUE(list_->m_p_narration_text->m_flags & kSpriteVisible);
  EXPECT_TRUE(list_->m_p_narration_back->m_flags & kSpriteVisible);
}

TEST_F(ListBox, ButtonsFollowTheFlow) {
  EXPECT_EQ(ListExtraButtonBase(0), 925);
  EXPECT_EQ(ListExtraButtonBase(1), 937);
  EXPECT_EQ(ListExtraButtonBase(4), 828);
  struct Row {
    int32_t extra, max, hidden, switch_flag;
    bool has_extra, has_select_all, has_switch;
  };
  // Selecting all needs a maximum above 1 and a flow that does not hide it: the third case fails
  // on the maximum, the fourth on the flow. An extra button of -1 means none, while 0 is a real
  // one.
  const Row table[] = {
      {-1, 3, 0, 0, false, true, false},
      {0, 3, 0, 1, true, true, true},
      {2, 1, 0, 0, true, false, false},
      {1, 3, 1, 0, true, false, false},
  };
  for (const Row& r : table) {
    flow_.m_extra_button = r.extra;
    flow_.m_no_select_all = r.hidden;
    flow_.m_button_flag = r.switch_flag;
    Make(kListKindMulti, 0, r.max);
    EXPECT_EQ(list_->m_p_extra_button != nullptr, r.has_extra) << r.extra;
    EXPECT_EQ(list_->m_p_select_all_button != nullptr, r.has_select_all) << r.max << " " << r.hidden;
    EXPECT_EQ(list_->m_p_clear_all_button != nullptr, r.has_select_all) << r.max << " " << r.hidden;
    EXPECT_EQ(list_->m_p_switch_button != nullptr, r.has_switch) << r.switch_flag;
    ASSERT_NE(list_->m_p_cancel_button, nullptr);
    EXPECT_EQ(list_->m_p_cancel_button->m_id, kListCancelId);
  }
}

TEST_F(ListBox, ReleaseGivesBackOperationTypeAndTouchInput) {
  const int32_t saved = g_operation_type;
  // Cleared first, so that the flag seen after Make must come from the list and its absence after
  // Release must be the list's doing.
  g_p_display_manager->m_input_flags &= ~kInputFlagRawTouch;
  Make();
  EXPECT_TRUE(g_p_display_manager->m_input_flags & kInputFlagRawTouch);
  // Changes the type while the list is open; release has to bring back the value from before Make,
  // not the current one.
  g_operation_type = saved + 1;
  Release();
  EXPECT_EQ(g_operation_type, saved);
  EXPECT_FALSE(g_p_display_manager->m_input_flags & kInputFlagRawTouch);
}

// Reads one pixel of the frame in the frame's own coordinates. The pitch counts pixels, and the
// point must lie inside the surface, since it is not checked.
uint32_t FramePixel(const CListBox& list, IntPoint p) {
  const COrvexSurface* frame = list.m_p_frame;
  return frame->m_pixels[p.y * frame->m_pitch + p.x];
}

TEST_F(ListBox, HelpTitleAndPlates) {
  Make();
  const IntRect help = list_->m_help_title_rect;
  const IntPoint help_mid{help.x + help.w / 2, help.y + help.h / 2};
  const IntPoint title_mid{list_->m_title_rect.x + 20, list_->m_title_rect.y + 20};
  // The colour without the help title serves as the reference, so the test needs no fixed colour
  // for the picture.
  const uint32_t plain = FramePixel(*list_, help_mid);
  flow_.m_kind[1] = kListHelpTitleKind;
  Make();
  EXPECT_NE(FramePixel(*list_, help_mid), plain) << "part 1031 of group 84";
  EXPECT_NE(FramePixel(*list_, title_mid), 0u);
  // The help title kind is still set from the step before, so the empty pixel at its place shows
  // that hiding the plate removes the title as well.
  flow_.m_overlay = 1;
  flow_.m_hide_overlay_plate = 1;
  Make();
  EXPECT_EQ(FramePixel(*list_, title_mid), 0u) << "no plate in overlay mode with the plate hidden";
  EXPECT_EQ(FramePixel(*list_, help_mid), 0u);
}

TEST_F(ListBox, ResetFocusRow) {
  Make(kListKindMulti, 0, 3);
  // Nothing selected: the first enabled row.
  drawer_->SortRows(1, 1, nullptr);  // 99, 98, 97 ...
  drawer_->SetRowSelected(0, 0);
  list_->ResetFocusRow();
  EXPECT_EQ(list_->m_focus_row, 0);
  // Rows selected: the first of them.
  drawer_->SetRowSelected(4, 1);
  drawer_->SetRowSelected(7, 1);
  list_->ResetFocusRow();
  // Of the two selected rows 4 and 7 the upper one gets the focus, counted in the sorted order on
  // the screen.
  EXPECT_EQ(list_->m_focus_row, 4);
  // No rows at all: none.
  Make(kListKindMulti, 0, 3, kRows, 0);
  list_->ResetFocusRow();
  EXPECT_EQ(list_->m_focus_row, -1);
}

TEST_F(ListBox, WithoutAFlow) {
  // The fixture's own flow has to go first; the empty scope then makes sure that no flow is
  // running, and the getters answer their defaults.
  flow_scope_.reset();
  ScopedSelectionFlow none(nullptr);
  EXPECT_EQ(GetSelectionDepth(), 0);
  EXPECT_EQ(GetSelectionBackdropId(), 300);
  EXPECT_STREQ(GetSelectionCaption(), "");
  EXPECT_EQ(GetSelectionExtraButton(), -1);
  EXPECT_EQ(GetSelectionKindOrNone(), -1);
  Make(kListKindMulti, 1, 3);
  ASSERT_NE(list_->m_p_cancel_button, nullptr);
  EXPECT_EQ(list_->m_p_cancel_button->m_id, kListCancelId) << "no back button";
  EXPECT_EQ(list_->m_p_extra_button, nullptr);
  list_->OnEvent(RowClick(0));
  list_->OnEvent(RowClick(1));
  // The third click reaches the maximum of 3, the point at which a flow with a caption would show
  // its hint.
  list_->OnEvent(RowClick(2));
  EXPECT_FALSE(list_->m_p_narration_text->m_flags & kSpriteVisible) << "no hint without a flow";
  list_->OnEvent(Event(kViewEventClick, kListOkId));
  // Without a flow, OK still ends the list, and the focus row becomes the result.
  EXPECT_EQ(g_modalResult, list_->m_focus_row);
}

}  // namespace
}  // namespace orvex::test
