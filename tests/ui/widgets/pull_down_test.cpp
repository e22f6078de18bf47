// The pull-down button over the UI harness with scripted input: the row
// limit, choices and cancels, disabled entries, opening above, the row
// colours and the first frame that shows the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "tests/support/coded_atlas.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/pull_down.h"

namespace orvex::test {
namespace {

constexpr IntRect kButtonRect{100, 100, 200, 30};

// The cast is unchecked: the result is meaningful only while the modal root is a pull-down list.
// It is null when nothing is open.
CPullDownWindow* OpenList() {
  return g_p_display_manager != nullptr ? static_cast<CPullDownWindow*>(g_p_display_manager->m_p_modal_root) : nullptr;
}

// Sends the click event by row id, the list's own id plus 1 plus the row, without a mouse
// position. That reaches rows below the screen: row 62 would have its centre at y 2009, on a
// screen 1080 high.
void ClickRowById(int row) {
  CPullDownWindow* list = OpenList();
  ASSERT_NE(list, nullptr);
  ViewEvent e;
  e.m_type = kViewEventClick;
  e.m_id = list->m_id + 1 + row;
  list->OnEvent(e);
}

class PullDown : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // An ASSERT in the base SetUp leaves just that function, so the failure has to be asked for
    // before h_ is used.
    if (HasFatalFailure()) return;
    std::string error;
    std::vector<CodedPartSpec> nine;
    // Parts 759 to 767 form a 3 x 3 frame, row by row. The middle column is 16 wide and the middle
    // row 16 high, the rest 12: part 760 is 16 x 12 and part 763 is 16 x 16.
    for (int k = 0; k < 9; ++k) nine.push_back({759 + k, k % 3 == 1 ? 16 : 12, k / 3 == 1 ? 16 : 12});
    ASSERT_TRUE(atlas_.Load(76, nine, false, &error)) << error;
    ASSERT_TRUE(atlas_.Load(77, {{768, 8, 32}, {769, 16, 32}, {770, 8, 32}}, false, &error)) << error;
    ASSERT_TRUE(atlas_.Load(78, {{771, 8, 32}, {772, 16, 32}, {773, 8, 32}}, false, &error)) << error;
    host_.Setup(h_->allocator(), 1, {0, 0, 1920, 1080}, 0x2000, nullptr);
    button_.Create(&host_, 0x3000, kButtonRect, 7, h_->allocator(), 1);
    AttachChildView(&button_, &host_);
    // A caption that no test offers as a choice, so a change of caption can be told from none.
    button_.SetCaption("-", nullptr, 2);
    host_.Open();
  }
  void TearDown() override {
    // Ends a press that a test may have left open before the windows are taken apart.
    h_->script().LeftUp();
    host_.Close();
    DetachChildView(&host_, &button_);
    button_.ReleaseGraphics();
    host_.ReleaseGraphics();
  }
  // Absolute centre of row i of a list opened below the button.
  static IntPoint RowCentre(int i) { return {kButtonRect.x + 100, kButtonRect.y + 3 + 30 + 30 * i + 16}; }

  CodedAtlas atlas_;
  CWindow host_;
  CPullDownButton button_;
};

TEST_F(PullDown, SixtyFourTextsShowSixtyThreeRowsAndTheLastCanBeChosen) {
  std::vector<std::string> owned;
  for (int i = 0; i < 64; ++i) owned.push_back("row" + std::to_string(i));
  // The pointers are collected once owned is complete. A growing vector moves its strings, and a
  // short string keeps its characters inside the object, so earlier pointers would dangle.
  std::vector<const char*> texts;
  for (const std::string& s : owned) texts.push_back(s.c_str());
  int rows = -1;
  h_->At(1, [&] {
    // Read while the list is open, as it is no longer the modal root after the choice. 64 texts
    // give rows 0 to 62, so the last text has no row.
    rows = OpenList()->m_row_count;
    ClickRowById(62);
  });
  EXPECT_EQ(button_.ChooseText(texts.data(), 64), 62);
  EXPECT_EQ(rows, 63);
  EXPECT_STREQ(button_.m_caption, "row62");
  EXPECT_EQ(g_p_display_manager->m_p_modal_root, nullptr);
}

TEST_F(PullDown, ClicksChooseRightClicksAndOutsideClicksCancel) {
  const char* texts[] = {"a", "b", "c"};
  // RowCentre(2) is (200, 209), from 100 + 3 + 30 + 60 + 16 for y.
  h_->At(2, [&] { h_->script().MoveTo(RowCentre(2).x, RowCentre(2).y).LeftDown().LeftUp(); });
  EXPECT_EQ(button_.ChooseText(texts, 3), 2);
  EXPECT_STREQ(button_.m_caption, "c");

  h_->Reset();
  // The right click is on a valid row and still cancels. The caption keeps the "c" of the first
  // choice.
  h_->At(2, [&] { h_->script().MoveTo(RowCentre(0).x, RowCentre(0).y).RightDown().RightUp(); });
  EXPECT_EQ(button_.ChooseText(texts, 3), -1);
  EXPECT_STREQ(button_.m_caption, "c");

  h_->Reset();
  h_->At(2, [&] { h_->script().MoveTo(1500, 900).LeftDown().LeftUp(); });
  EXPECT_EQ(button_.ChooseText(texts, 3), -1);
  EXPECT_STREQ(button_.m_caption, "c");
}

TEST_F(PullDown, DisabledEntryCannotBeChosenAndNarratesItsSecondText) {
  PullDownEntry entries[3];
  const char* texts[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    entries[i].text = texts[i];
    std::snprintf(entries[i].narration_enabled, 81, "on%d", i);
    std::snprintf(entries[i].narration_disabled, 81, "off%d", i);
  }
  entries[1].enabled = 0;
  std::string narration;
  bool still_open = false;
  h_->At(2, [&] {
    narration = OpenList()->m_row_buttons[1]->GetNarration();
    h_->script().MoveTo(RowCentre(1).x, RowCentre(1).y).LeftDown().LeftUp();
  });
  // Looks again two and three frames after the click on the disabled row, so a list that closes
  // with a delay is noticed too. Row 0 then ends the loop.
  h_->At(4, [&] { still_open = OpenList() != nullptr; });
  h_->At(5, [&] {
    still_open = still_open && OpenList() != nullptr;
    ClickRowById(0);
  });
  EXPECT_EQ(button_.ChooseEntry(entries, 3), 0);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(narration, "off1");
  EXPECT_STREQ(button_.m_caption, "-");  // entries never change the caption
}

TEST_F(PullDown, OpensAboveWhenAsked) {
  const char* texts[] = {"a", "b", "c", "d"};
  button_.m_open_below = 0;
  IntRect list_rect{0, 0, 0, 0};
  IntRect first_row{0, 0, 0, 0};
  // The rectangles are copied inside the callback because the list is closed by the time
  // ChooseText returns.
  h_->At(1, [&] {
    CPullDownWindow* list = OpenList();
    list_rect = {list->m_x, list->m_y, list->m_w, list->m_h};
    first_row = {list->m_row_buttons[0]->m_x, list->m_row_buttons[0]->m_y, 0, 0};
    g_modalCancel = 1;
  });
  EXPECT_EQ(button_.ChooseText(texts, 4), -1);
  // Four rows give a y of 1 - 120 = -119 and a height of 120 + 32 = 152.
  EXPECT_EQ(list_rect.y, 1 - 30 * 4);
  EXPECT_EQ(list_rect.h, 30 * 4 + 32);
  EXPECT_EQ(list_rect.w, kButtonRect.w);
  EXPECT_EQ(first_row.y, 0);
}

TEST_F(PullDown, RowStatesTakeTheirColours) {
  const char* texts[] = {"a"};
  // Created before the list opens, so it records the texts drawn while the rows are built.
  TextRecorder recorder;
  h_->At(1, [] { g_modalCancel = 1; });
  button_.ChooseText(texts, 1);
  std::vector<DrawnText> rows;
  for (const DrawnText& d : recorder.texts()) {
    // Other texts, such as the button's own "-", are left out. One row leaves six drawings, one
    // for each state in table order, without the pointer ever visiting it.
    if (d.text == "a") rows.push_back(d);
  }
  // Fatal, because the loop below indexes six entries.
  ASSERT_EQ(rows.size(), 6u);
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(rows[s].colour, kPullDownRowLooks[s].colour) << s;
    EXPECT_EQ(rows[s].edge, kPullDownRowLooks[s].edge) << s;
    EXPECT_EQ(rows[s].edge2, kPullDownRowLooks[s].edge2) << s;
    EXPECT_EQ(rows[s].cursor.x, 15) << s;
    EXPECT_EQ(rows[s].cursor.y, 6) << s;
  }
  EXPECT_EQ(rows[2].effect, 6);  // effect kind 2
  EXPECT_EQ(rows[0].effect, 0);
}

// The click that opens the list (routed in frame N) shows the list in the
// frame presented next.
TEST_F(PullDown, ListShowsInTheFirstFramePresentedAfterTheClick) {
  const char* texts[] = {"a", "b"};
  COrvexSurface& back = h_->display()->m_back_buffer;
  // Nothing of an earlier list stays on the screen.
  back.Clear();
  // Samples (100, 103), the top left pixel of a list opened below the button.
  const auto corner = [&back] { return back.m_pixels[(kButtonRect.y + 3) * back.m_pitch + kButtonRect.x]; };
  uint32_t before = 0;
  uint32_t first = 0;
  int result = 0;
  button_.m_p_allocator = h_->allocator();
  h_->At(1, [&] {
    before = corner();
    // The click's handler opens the list; its loop presents the next frame.
    h_->At(2, [&] {
      first = corner();
      g_modalCancel = 1;
    });
    // Blocks inside the callback of frame 1 while the list's own loop pumps frame 2, so the one
    // PumpFrame call below covers both frames.
    result = button_.ChooseText(texts, 2);
  });
  h_->PumpFrame();
  EXPECT_EQ(result, -1);
  // Shows that the corner did not already hold the list's top left part, so the match in the next
  // check comes from this opening.
  EXPECT_NE(CodedPart(before), 759);
  EXPECT_EQ(first, CodedPixel(759, 0, 0));
}

}  // namespace
}  // namespace orvex::test
