// The help browser over the UI harness and the sample tree's help pages:
// the index and its scrolling, the back row, links, the history, the
// buttons, closing, and the dialog help button's way in.
#include "ui/help/help_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui_harness.h"
#include "tests/support/ui/harness_test.h"
#include "data/messages/message_manager.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "ui/help/help_content.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

// Opens a CHelpDlg without its modal loop, feeds it view events or scripted input, and checks the
// folder, topic, index rows, history and links it ends up with. One test runs the real loop
// through another dialog's help button. Topics are looked up by title with FindTopic, which gives
// the first match at or after its start index, or -1. The fixture starts the message manager
// before a dialog opens, and a dialog that was opened goes through Finish before it leaves scope.
int32_t FindTopic(const char* title, int32_t from = 0) {
  for (int32_t t = from; t < kHelpTopicCount; ++t) {
    if (std::string(GetHelpTopic(t)->m_p_title) == title) return t;
  }
  return -1;
}

class HelpBrowser : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A fatal failure in the base SetUp returns from that function and not from this one, so
    // without this check the lines below would go on with a harness that is not ready.
    if (HasFatalFailure()) return;
    // The help pages: the sample tree's message files.
    owns_messages_ = widget_scenes::StartSceneMessages(h_->allocator());
    ASSERT_NE(GetMessageManager(), nullptr);
  }
  void TearDown() override {
    // The hook outlives the test that sets it, so it is cleared here for whichever test runs next.
    SetHelpBrowserHook(nullptr);
    if (owns_messages_) DestroyMessageManager();
  }

  // Opens a browser at the topic (as OpenHelpBrowser does, without its loop).
  void OpenAt(CHelpDlg* d) {
    d->Prepare(h_->allocator(), 0);
    d->Open();
  }
  static void Finish(CHelpDlg* d) {
    d->Close();
    d->DestroyButtons();
  }
  // Hands the dialog a click event directly, with no hit test, so the event arrives even when the
  // button is not clickable. Child ids are offsets from the content id.
  static void Click(CHelpDlg* d, int32_t id) {
    ViewEvent e;
    e.m_type = kViewEventClick;
    e.m_id = d->m_params.content_id + id;
    d->OnEvent(e);
  }
  // The click event names no row: the dialog takes it from the index view's hover, which has to be
  // set first. The row counts from the top of the whole list, as RowOf returns it, not from the
  // first visible row.
  static void ChooseRow(CHelpDlg* d, int32_t row) {
    d->m_p_index_view->m_hover_row = row;
    Click(d, kHelpIndexViewId);
  }
  // Segment positions are relative to the page's text, so the pane's origin is added and the
  // scroll taken off. A segment at y 240 with a scroll of 120 is hit 121 below the pane's top.
  static void MoveTo(CHelpDlg* d, const LinkSegment& s) {
    const IntPoint origin = d->m_p_page_view->GetAbsolutePos();
    ViewEvent e;
    e.m_type = kViewEventMouseMove;
    e.m_x = origin.x + s.m_x + 1;
    e.m_y = origin.y + s.m_y - d->m_link_text.m_scroll_y + 1;
    d->OnEvent(e);
  }
  // Gives -1 when the open folder has no row for the topic. The back row is found the same way,
  // through its own topic value.
  static int32_t RowOf(const CHelpDlg& d, int32_t topic) {
    for (int32_t i = 0; i < d.m_index_row_count; ++i) {
      if (d.m_index_rows[i].topic == topic) return i;
    }
    return -1;
  }
  static bool Clickable(const COrvexStrButton* b) { return b != nullptr && (b->m_flags & kButtonClickable); }

  bool owns_messages_ = false;
};

TEST(HelpBrowserRules, IndexScrollRule) {
  const struct {
    int32_t rows, current, first;
  } cases[] = {{9, 8, 0}, {10, 0, 0}, {10, 9, 0}, {25, 3, 3}, {25, 15, 15}, {25, 16, 15}, {25, 24, 15}};
  // Ten rows fit, so the first row is the current one, capped at rows - 10 and never below 0: of
  // 25 rows, current 3 gives 3 and current 16 gives 15.
  for (const auto& c : cases) {
    EXPECT_EQ(CHelpDlg::IndexScrollRow(c.rows, c.current), c.first) << c.rows << " " << c.current;
  }
}

TEST_F(HelpBrowser, OpensAtAPageInItsSyllableWithTheRowInView) {
  // The last page of the largest syllable of the first tree.
  int32_t best = -1, best_count = 0;
  for (int32_t s = 1; s < kHelpBrowsableCount; ++s) {
    int count = 0;
    for (int32_t t = 0; t < kHelpBrowsableCount; ++t) count += GetHelpTopic(t)->m_parent == s;
    if (count > best_count && GetHelpTopic(s)->m_message_id == -1) {
      best = s;
      best_count = count;
    }
  }
  // Ten pages and the back row make 11 rows, one more than fits, so the last page cannot be in
  // view unless the index scrolls.
  ASSERT_GE(best_count, 10);
  int32_t page = -1;
  // There is no break, so the last child found is the one kept.
  for (int32_t t = 0; t < kHelpBrowsableCount; ++t) {
    if (GetHelpTopic(t)->m_parent == best) page = t;
  }
  // The recorder has to exist before the dialog opens, or the drawing done while opening would be
  // missed.
  TextRecorder recorder;
  CHelpDlg d(page);
  OpenAt(&d);
  EXPECT_EQ(d.m_folder, best);
  EXPECT_EQ(d.m_topic, page);
  ASSERT_EQ(d.m_index_row_count, best_count + 1);
  EXPECT_EQ(d.m_index_rows[0].topic, kHelpBackRowTopic);
  const int32_t row = RowOf(d, page);
  EXPECT_EQ(row, best_count);
  // With 12 pages, for example, there are 13 rows, the page is row 12 and the first row is 3, so
  // rows 3 to 12 are in view.
  EXPECT_EQ(d.m_p_index_view->m_first_row, d.m_index_row_count - 10);
  // The title and the page are drawn; the back row is out of view.
  EXPECT_NE(recorder.Find(GetHelpTopic(page)->m_p_title), nullptr);
  EXPECT_GT(d.m_link_text.m_segment_count, 0);
  EXPECT_EQ(recorder.Find("\xF0\xE8\xF0\xE9"), nullptr);
  Finish(&d);
}

TEST_F(HelpBrowser, BackRowClimbsToTheKanaRowThenTheRoot) {
  const int32_t page = FindTopic("騎兵"_sj);
  ASSERT_GT(page, 0);
  const int32_t syllable = GetHelpTopic(page)->m_parent;
  const int32_t row = GetHelpTopic(syllable)->m_parent;
  CHelpDlg d(page);
  OpenAt(&d);
  TextRecorder recorder;
  ChooseRow(&d, 0);
  // The back row shows its two user-defined characters.
  EXPECT_NE(recorder.Find("\xF0\xE8\xF0\xE9"), nullptr);
  EXPECT_EQ(d.m_folder, row);
  EXPECT_EQ(d.m_topic, row);
  EXPECT_EQ(d.m_index_rows[0].topic, kHelpBackRowTopic);
  EXPECT_GE(RowOf(d, syllable), 1);
  ChooseRow(&d, 0);
  EXPECT_EQ(d.m_folder, 0);
  EXPECT_EQ(d.m_topic, 0);
  EXPECT_EQ(RowOf(d, kHelpBackRowTopic), -1);
  // The root has no back row, so its rows are just the nine kana rows.
  EXPECT_EQ(d.m_index_row_count, 9);
  // Down again: a kana row, a syllable, a page.
  ChooseRow(&d, RowOf(d, row));
  ChooseRow(&d, RowOf(d, syllable));
  EXPECT_EQ(d.m_folder, syllable);
  ChooseRow(&d, RowOf(d, page));
  EXPECT_EQ(d.m_folder, syllable);
  EXPECT_EQ(d.m_topic, page);
  // The opening, two climbs and three steps down each record a place: 1 + 2 + 3 = 6.
  EXPECT_EQ(d.m_history.m_count, 6);
  Finish(&d);
}

TEST_F(HelpBrowser, HistoryKeeps200PlacesAndDropsTheForwardOnes) {
  CHelpDlg d(0);
  OpenAt(&d);
  // Going to the index again is recorded even though the place stays the same, so the opening and
  // 200 clicks run past the 200 places kept.
  for (int i = 0; i < 200; ++i) Click(&d, kHelpIndexButtonId);
  EXPECT_EQ(d.m_history.m_count, 200);
  int backs = 0;
  // The bound of 300 ends the loop if the back button never turns off.
  while (Clickable(d.m_p_buttons[1]) && backs < 300) {
    Click(&d, kHelpBackButtonId);
    ++backs;
  }
  // From the last of 200 places to the first there are 199 steps.
  EXPECT_EQ(backs, 199);
  EXPECT_TRUE(Clickable(d.m_p_buttons[2]));

  // A fresh walk: root, kana row, syllable; back twice; a new kana row.
  d.m_history.Clear();
  // Clear empties the history, so the current place is put back by hand; otherwise the walk would
  // have no root to return to.
  d.PushHistory();
  ChooseRow(&d, 0);
  // Row 0 is now the back row, so the first syllable is row 1.
  ChooseRow(&d, 1);
  EXPECT_EQ(d.m_history.m_count, 3);
  Click(&d, kHelpBackButtonId);
  Click(&d, kHelpBackButtonId);
  EXPECT_EQ(d.m_folder, 0);
  EXPECT_TRUE(Clickable(d.m_p_buttons[2]));
  ChooseRow(&d, 2);
  // The cursor was at the first of three places. The new choice drops the two after it and adds
  // its own, which leaves two.
  EXPECT_EQ(d.m_history.m_count, 2);
  EXPECT_EQ(d.m_history.m_cursor, 1);
  EXPECT_FALSE(Clickable(d.m_p_buttons[2]));
  // The click reaches the dialog although the button is off, so the dialog itself has to stop at
  // the end of the history.
  Click(&d, kHelpForwardButtonId);
  EXPECT_EQ(d.m_history.m_cursor, 1);
  Finish(&d);
}

TEST_F(HelpBrowser, ButtonsFollowThePlace) {
  CHelpDlg d(0);
  OpenAt(&d);
  EXPECT_FALSE(Clickable(d.m_p_buttons[0]));
  EXPECT_FALSE(Clickable(d.m_p_buttons[1]));
  EXPECT_FALSE(Clickable(d.m_p_buttons[2]));
  ChooseRow(&d, 0);
  EXPECT_TRUE(Clickable(d.m_p_buttons[0]));
  EXPECT_TRUE(Clickable(d.m_p_buttons[1]));
  EXPECT_FALSE(Clickable(d.m_p_buttons[2]));
  // Back at the root, the index and back buttons have nowhere to go, but the place just left still
  // lies ahead.
  Click(&d, kHelpBackButtonId);
  EXPECT_FALSE(Clickable(d.m_p_buttons[0]));
  EXPECT_FALSE(Clickable(d.m_p_buttons[1]));
  EXPECT_TRUE(Clickable(d.m_p_buttons[2]));
  Finish(&d);
}

// The index, back and forward buttons sit above the content pane (at y
// -38): real clicks routed through the view tree must reach them.
TEST_F(HelpBrowser, RoutedClicksReachTheButtonsAboveThePane) {
  // Starting away from the root makes the index button clickable and gives the back button a topic
  // to return to.
  CHelpDlg d(40);
  OpenAt(&d);
  h_->script().Wait(1100);  // the opening's darkening
  const auto press = [&](const COrvexStrButton* b) {
    ASSERT_NE(b, nullptr);
    const IntPoint at = b->GetAbsolutePos();
    h_->script().Click(at.x + b->m_w / 2, at.y + b->m_h / 2).Wait(100);
  };
  press(d.m_p_buttons[0]);
  EXPECT_EQ(d.m_folder, 0);
  EXPECT_EQ(d.m_topic, 0);
  press(d.m_p_buttons[1]);
  EXPECT_EQ(d.m_topic, 40);
  press(d.m_p_buttons[2]);
  EXPECT_EQ(d.m_topic, 0);
  h_->script().MoveTo(-1000, -1000);
  Finish(&d);
}

TEST_F(HelpBrowser, LinkIntoTheSecondTreeKeepsTheIndex) {
  CHelpDlg d(FindTopic("騎兵"_sj));
  OpenAt(&d);
  const LinkSegment* link = nullptr;
  for (int i = 0; i < d.m_link_text.m_segment_count && link == nullptr; ++i) {
    const LinkSegment& s = d.m_link_text.m_p_segments[i];
    if (s.m_kind == kLinkSegmentLink && GetHelpLinkTarget(s.m_link_id) >= kHelpBrowsableCount) link = &s;
  }
  ASSERT_NE(link, nullptr);
  // The link points into the dialog's segment table, which the next page overwrites, so its target
  // is read before the click.
  const int32_t target = GetHelpLinkTarget(link->m_link_id);
  const int32_t folder = d.m_folder;
  const int32_t rows = d.m_index_row_count;
  const int32_t first = d.m_p_index_view->m_first_row;
  {
    TextRecorder recorder;
    MoveTo(&d, *link);
    EXPECT_EQ(d.m_p_hovered_link, link);
    const std::string words(d.m_link_text.m_p_text + link->m_start, static_cast<size_t>(link->m_length));
    ASSERT_NE(recorder.Find(words), nullptr);
    EXPECT_EQ(recorder.Find(words)->colour, StyleColour(kLinkHoverTextStyle));
  }
  TextRecorder recorder;
  // The click has no position of its own; it follows the link that the last pointer move left
  // hovered.
  Click(&d, kHelpPageViewId);
  EXPECT_EQ(d.m_topic, target);
  EXPECT_EQ(d.m_folder, folder);
  EXPECT_EQ(d.m_index_row_count, rows);
  EXPECT_EQ(d.m_p_index_view->m_first_row, first);
  EXPECT_EQ(d.m_p_hovered_link, nullptr);
  EXPECT_NE(recorder.Find(GetHelpTopic(target)->m_p_title), nullptr);
  EXPECT_GT(d.m_link_text.m_segment_count, 0);
  // A click where no link is hovered does nothing.
  Click(&d, kHelpPageViewId);
  EXPECT_EQ(d.m_topic, target);
  Finish(&d);
}

TEST_F(HelpBrowser, OutOfRangeLinkAndStartTopicFallBack) {
  // Topic 300 is in the second tree, which the index does not show, so the dialog starts at the
  // root. It is not opened, so it needs no Finish.
  CHelpDlg far(300);
  EXPECT_EQ(far.m_topic, 0);
  EXPECT_EQ(far.m_folder, 0);
  CHelpDlg d(5);
  OpenAt(&d);
  LinkSegment odd;
  odd.Set(kLinkSegmentLink, 1, 0, 1, {0, 0, 10, 24}, 600);
  // The hover is planted by hand with link id 600, beyond the 573 in the table, so the lookup
  // falls back to topic 693.
  d.m_p_hovered_link = &odd;
  Click(&d, kHelpPageViewId);
  EXPECT_EQ(d.m_topic, 693);
  Finish(&d);
}

TEST_F(HelpBrowser, LongPageScrollsOverItsFirst100Lines) {
  const int32_t list = FindTopic("用語一覧"_sj);
  ASSERT_GT(list, 0);
  CHelpDlg d(list);
  OpenAt(&d);
  EXPECT_EQ(d.m_page_line_count, 100);
  EXPECT_GT(d.m_link_text.m_text_height, 100 * 24);
  d.m_p_page_view->SetScrollPos(100, 5, true);
  // The scroll position counts lines, so 5 lines of 24 give 120.
  EXPECT_EQ(d.m_link_text.m_scroll_y, 120);
  Finish(&d);
}

TEST_F(HelpBrowser, RightClickCancelsAndCloseRestoresTouchInput) {
  COrvexDisplayManager* dm = h_->display();
  // The flag is set beforehand so that both its clearing on open and its return on close can be
  // seen.
  dm->m_input_flags |= kInputFlagRawTouch;
  CHelpDlg d(40);
  OpenAt(&d);
  EXPECT_FALSE(dm->m_input_flags & kInputFlagRawTouch);
  // No modal loop runs here to consume the cancel request, so the test resets it before and after.
  g_modalCancel = 0;
  ViewEvent e;
  e.m_type = kViewEventRightClick;
  d.OnEvent(e);
  EXPECT_EQ(g_modalCancel, 1);
  EXPECT_FALSE(DoubleCallsStartingWith({"PlaySoundEffect 3"}).empty());
  Finish(&d);
  EXPECT_TRUE(dm->m_input_flags & kInputFlagRawTouch);
  dm->m_input_flags &= ~kInputFlagRawTouch;
  g_modalCancel = 0;
}

TEST_F(HelpBrowser, DialogHelpButtonOpensTheBrowserAtItsTopic) {
  SetHelpBrowserHook(OpenHelpBrowser);
  CStrategyBaseCmdDialog2 owner_dialog;
  DialogParams p;
  p.owner_allocator = h_->allocator();
  p.view_id = 5;
  owner_dialog.SetParams(p);
  owner_dialog.m_style = kDialogOkButton | kDialogCancelButton;
  owner_dialog.m_help_topic = 40;
  owner_dialog.Create();
  owner_dialog.CreateButtons();
  ASSERT_NE(owner_dialog.m_p_help, nullptr);
  int32_t seen_topic = -1;
  bool owner_hidden = false;
  bool back_visible = false;
  // The click runs the browser's loop inside this callback, so the frame 2 callback runs before
  // the lines that follow the click.
  h_->At(1, [&] {
    ViewEvent e;
    e.m_type = kViewEventClick;
    e.m_id = owner_dialog.m_p_help->m_id;
    owner_dialog.OnEvent(e);  // runs the browser's own loop
    back_visible = (owner_dialog.m_flags & kViewVisible) != 0;
    owner_dialog.OnOK();
  });
  h_->At(2, [&] {
    // If another view is the modal root the cast gives null, and the topic stays at -1 and fails
    // the check below.
    auto* browser = dynamic_cast<CHelpDlg*>(h_->display()->m_p_modal_root);
    if (browser != nullptr) seen_topic = browser->m_topic;
    owner_hidden = !(owner_dialog.m_flags & kViewVisible);
    // This ends the browser's loop; the owner's loop goes on until OnOK ends it with 1.
    g_modalCancel = 1;
  });
  EXPECT_EQ(owner_dialog.RunModal(nullptr), 1);
  EXPECT_EQ(seen_topic, 40);
  EXPECT_TRUE(owner_hidden);
  EXPECT_TRUE(back_visible);
  owner_dialog.DestroyButtons();
}

// A pointer move onto a link routed during frame N shows the link in the
// hover style in the frame presented by frame N + 1.
TEST_F(HelpBrowser, HoverShowsInTheNextPresentedFrame) {
  ScopedSse2Flag portable(0);
  CHelpDlg d(40);
  OpenAt(&d);
  const LinkSegment* link = nullptr;
  for (int i = 0; i < d.m_link_text.m_segment_count && link == nullptr; ++i) {
    if (d.m_link_text.m_p_segments[i].m_kind == kLinkSegmentLink) link = &d.m_link_text.m_p_segments[i];
  }
  ASSERT_NE(link, nullptr);
  const IntPoint page = d.m_p_page_view->GetAbsolutePos();
  // The page has just opened at scroll 0, so the segment's y needs no correction.
  const IntRect words{page.x + link->m_x, page.y + link->m_y, link->m_w, kLinkLineHeight};
  const COrvexSurface& back = h_->display()->m_back_buffer;
  const auto hovered_pixels = [&] {
    int n = 0;
    for (int y = words.y; y < words.y + words.h; ++y) {
      for (int x = words.x; x < words.x + words.w; ++x) {
        n += back.m_pixels[y * back.m_pitch + x] == StyleColour(kLinkHoverTextStyle);
      }
    }
    return n;
  };
  h_->At(h_->frames() + 1, [&] { h_->script().MoveTo(words.x + 2, words.y + 2); });
  h_->PumpFrame();
  EXPECT_EQ(hovered_pixels(), 0) << "frame N presented before the move was routed";
  h_->PumpFrame();
  EXPECT_GT(hovered_pixels(), 10) << "frame N + 1 presents the hovered link";
  EXPECT_EQ(d.m_p_hovered_link, link);
  h_->script().MoveTo(-1000, -1000);
  Finish(&d);
}

}  // namespace
}  // namespace orvex::test
