// The update-progress window over the UI harness at 1920 x 1080: the bar
// and share for the figures, the abort button's state and press, the
// unknown size, and the head-window swap of the shell's operations.
#include "online/scenes/patch_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/text/text_area.h"
#include "tests/online/scenes/support/pressed_frame.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/ui_trace.h"

namespace orvex::test {
namespace {

TEST(PatchDialogFigures, FillAndShare) {
  const struct {
    int64_t done, total;
    int32_t fill, share;
  } rows[] = {
      {0, 1000, 0, 0},
      {500, 1000, 132, 50},
      {995, 1000, 262, 99},  // not yet complete: never 100
      {999'999, 1'000'000, 263, 99},
      {1000, 1000, 264, 100},
      {1200, 1000, 264, 100},                         // past the total: the fill stays inside the frame
      {4096, 0, 0, -1},                               // unknown size: neither bar nor share
      {int64_t{1} << 40, int64_t{1} << 41, 132, 50},  // figures past 32 bits
      {-5, 1000, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.done) + "/" + std::to_string(r.total));
    EXPECT_EQ(CPatchDialogView::FillWidth(r.done, r.total), r.fill);
    EXPECT_EQ(CPatchDialogView::SharePercent(r.done, r.total), r.share);
  }
}

std::vector<std::string>* g_texts = nullptr;
void RecordText(const CTextArea&, const char* text) {
  if (g_texts != nullptr) g_texts->emplace_back(text);
}

class PatchDialog : public OnlineSceneTest {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    baseline_ = h_->allocator()->GetUsedSize();
    g_texts = &texts_;
    SetTextDrawObserver(&RecordText);
  }
  void TearDown() override {
    SetTextDrawObserver(nullptr);
    g_texts = nullptr;
    ClosePatchWindow();
    OnlineSceneTest::TearDown();
  }
  bool AbortClickable(const CPatchDialogView& w) const { return (w.m_abort.m_flags & kButtonClickable) != 0; }
  // The last count and share texts drawn.
  std::string LastText(size_t back) const {
    return texts_.size() > back ? texts_[texts_.size() - 1 - back] : std::string();
  }
  void ClickAbort(const CPatchDialogView& w) {
    const IntPoint at = w.m_abort.GetAbsolutePos();
    h_->script().Click(at.x + 55, at.y + 18);
    for (int i = 0; i < 4; ++i) h_->PumpFrame();
  }

  int baseline_ = 0;
  std::vector<std::string> texts_;
};

TEST_F(PatchDialog, ProgressToTheEnd) {
  CPatchDialogView w(h_->allocator());
  w.Open();
  ASSERT_TRUE(w.IsOpen());
  EXPECT_EQ(w.GetAbsoluteRect(), (IntRect{730, 436, 460, 208})) << "centred in the game window";
  EXPECT_EQ(w.m_z, kPatchDialogZ);
  ASSERT_NE(w.m_p_bar_fill, nullptr);

  w.SetTotal(1000);
  w.SetProgress(995);
  EXPECT_EQ(LastText(1), "            995/           1000");
  EXPECT_EQ(LastText(0), "99%");
  EXPECT_EQ(w.m_p_bar_fill->m_w, 262);
  EXPECT_TRUE(AbortClickable(w));

  w.SetProgress(1000);
  EXPECT_EQ(LastText(0), "100%");
  EXPECT_EQ(w.m_p_bar_fill->m_w, kPatchBarW);
  EXPECT_FALSE(AbortClickable(w)) << "a complete download cannot be aborted";
  ClickAbort(w);
  EXPECT_EQ(w.m_abort_requests, 0) << "the unclickable button answers no press";

  w.SetProgress(1200);
  EXPECT_EQ(w.m_p_bar_fill->m_w, kPatchBarW) << "more than the total stays inside the frame";

  EXPECT_EQ(w.Close(), 1);
  EXPECT_EQ(w.Close(), 0);
  EXPECT_EQ(h_->allocator()->GetUsedSize(), baseline_) << "closing gives back every part";
}

// A second download in the same window: everything the first left behind
// is redrawn (the full bar is cleared past the new fill, the abort can be
// pressed again, the texts follow).
TEST_F(PatchDialog, SecondDownloadRedrawsWhatChanged) {
  CPatchDialogView w(h_->allocator());
  w.Open();
  w.SetTotal(1000);
  w.SetProgress(1000);
  ASSERT_FALSE(AbortClickable(w));
  w.SetTotal(2000);
  w.SetProgress(500);
  EXPECT_EQ(LastText(1), "            500/           2000");
  EXPECT_EQ(LastText(0), "25%");
  EXPECT_EQ(w.m_p_bar_fill->m_w, kPatchBarW / 4);
  EXPECT_TRUE(AbortClickable(w));
  const COrvexSurface* fill = w.m_p_bar_fill->m_p_own_surface;
  ASSERT_NE(fill, nullptr);
  const int y = fill->m_height / 2;
  EXPECT_NE(fill->m_pixels[static_cast<size_t>(y) * fill->m_pitch + kPatchBarW / 8], 0u);
  EXPECT_EQ(fill->m_pixels[static_cast<size_t>(y) * fill->m_pitch + kPatchBarW - 2], 0u) << "the old fill is gone";
  w.Close();
}

// With no total (the runner reported size 0) the first progress is not a
// complete download: bytes only, no share, no bar, abort still possible.
// A press on abort shows its pressed picture in the next presented frame.
TEST_F(PatchDialog, PressOnAbortShowsInTheNextPresentedFrame) {
  CPatchDialogView w(h_->allocator());
  w.Open();
  w.SetTotal(1000);
  w.SetProgress(500);
  ExpectPressShowsInTheNextFrame(h_, &w.m_abort);
  EXPECT_EQ(w.m_abort_requests, 0) << "released away: no abort";
  w.Close();
}

TEST_F(PatchDialog, UnknownSizeShowsBytesOnly) {
  CPatchDialogView w(h_->allocator());
  w.Open();
  w.SetProgress(4096);
  EXPECT_EQ(LastText(1), "           4096");
  EXPECT_EQ(LastText(0), "");
  EXPECT_EQ(w.m_p_bar_fill->m_w, 0);
  EXPECT_TRUE(AbortClickable(w));
  w.Close();
}

TEST_F(PatchDialog, AbortAsksOnceAndTheWindowStays) {
  CPatchDialogView w(h_->allocator());
  w.Open();
  w.SetTotal(1000);
  w.SetProgress(300);
  ClickAbort(w);
  EXPECT_EQ(w.m_abort_requests, 1);
  EXPECT_TRUE(w.IsOpen()) << "only the runner's end closes the window";
  // A click beside the button changes nothing.
  const IntPoint at = w.GetAbsolutePos();
  h_->script().Click(at.x + 30, at.y + 30);
  for (int i = 0; i < 4; ++i) h_->PumpFrame();
  EXPECT_EQ(w.m_abort_requests, 1);
  EXPECT_TRUE(w.IsOpen());
  w.Close();
}

// The shell's operations: one window for two downloads, the head window
// while open, the previous head back after. With the UI trace on, each
// opening, report and closing is a patch line, the opening with the abort
// button's place (the window runs no modal loop that would list it).
TEST_F(PatchDialog, ShellOperationsSwapTheHeadWindow) {
  TempTree tree;
  const std::string trace = tree.Path("trace.txt");
  ScopedEnv env("ORVEX_UI_TRACE", trace);
  ResetUiTraceForTesting();
  COrvexDisplayManager* dm = h_->display();
  CView* before = dm->m_p_modal_root;
  OpenPatchWindow();
  CPatchDialogView* w = GetPatchWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(dm->m_p_modal_root, w);
  const IntRect abort_at = w->m_abort.GetAbsoluteRect();
  SetPatchWindowTotal(5000);
  SetPatchWindowProgress(2500);
  OpenPatchWindow();
  EXPECT_EQ(GetPatchWindow(), w) << "a reopen reuses the window";
  EXPECT_EQ(w->m_total, 5000);
  EXPECT_EQ(w->m_done, 2500);
  EXPECT_EQ(dm->m_p_modal_root, w);
  ClosePatchWindow();
  EXPECT_EQ(GetPatchWindow(), nullptr);
  EXPECT_EQ(dm->m_p_modal_root, before);
  ClosePatchWindow();  // none open: nothing
  SetPatchWindowProgress(10);
  EXPECT_EQ(dm->m_p_modal_root, before);
  ResetUiTraceForTesting();
  std::vector<std::string> lines;
  std::ifstream in(trace);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  const std::string abort = "ctl 2 " + std::to_string(abort_at.x) + " " + std::to_string(abort_at.y) + " " +
                            std::to_string(abort_at.w) + " " + std::to_string(abort_at.h) +
                            " vis=1 en=1 click=1 kind=button";
  // 460 x 208 centred in 1920 x 1080; the button in its lower middle.
  EXPECT_EQ(abort_at.x, 730 + 175);
  EXPECT_EQ(abort_at.y, 436 + 152);
  // The reopen of the open window is no new opening.
  EXPECT_EQ(lines, (std::vector<std::string>{"patch open 0", abort, "patch progress 2500", "patch closed 0"}));
}

}  // namespace
}  // namespace orvex::test
