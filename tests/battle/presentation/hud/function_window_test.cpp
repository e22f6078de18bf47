// The battle's function window run modally over the headless display: each
// caption button's real click gives its answer, a right click closes it
// with 0, and nothing of it stays on the screen afterwards.
#include "battle/presentation/hud/function_window.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "platform/sj.h"
#include "tests/battle/presentation/hud/hud_fixture.h"
#include "tests/support/input/input_script.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/golden_frame.h"

namespace battle::test {
namespace {

class BattlePresentationHudFunctionWindow : public HudWindowTest {
 protected:
  // The window shown by the modal loop, and a point of it.
  CBtlKinouWin* Shown() { return dynamic_cast<CBtlKinouWin*>(static_cast<CView*>(harness_.display()->m_p_modal_root)); }
  static IntPoint Centre(const CView* v) {
    const IntPoint at = v->GetAbsolutePos();
    return {at.x + v->m_w / 2, at.y + v->m_h / 2};
  }
};

TEST_F(BattlePresentationHudFunctionWindow, EachButtonGivesItsAnswerAndARightClickCloses) {
  struct Row {
    int button;  // -1: a right click beside the buttons
    int answer;
  };
  const Row rows[] = {{0, 1}, {1, 2}, {2, 4}, {3, 0}, {-1, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    bool shown = false;
    harness_.WhenModalRoot(kFunctionWindowId, [&] {
      CBtlKinouWin* w = Shown();
      ASSERT_NE(nullptr, w);
      shown = true;
      // Centred on the screen, above the HUD.
      EXPECT_EQ(kFunctionWindowZ, w->m_z);
      const IntRect& pane = w->m_dialog_rect;
      EXPECT_EQ((kW - kFunctionWindowSize.w) / 2, pane.x);
      for (int i = 0; i < kFunctionButtons; ++i) ASSERT_NE(nullptr, w->button(i)) << i;
      if (row.button >= 0) {
        const IntPoint p = Centre(w->button(row.button));
        harness_.script().MoveTo(p.x, p.y).LeftDown().LeftUp();
      } else {
        const IntPoint p{pane.x + 10, pane.y + pane.h - 10};
        harness_.script().MoveTo(p.x, p.y).RightDown().RightUp();
      }
    });
    CBtlKinouWin window;
    EXPECT_EQ(row.answer, window.RunModal(allocator()));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(nullptr, harness_.display()->m_p_modal_root);
    for (int i = 0; i < kFunctionButtons; ++i) EXPECT_EQ(nullptr, window.button(i)) << "let go";
  }
}

constexpr const char* kFunctionWindowGolden = "abf4f913791ea191087d59c40e4b5c0fb1313d6e1443fe9666dc820df86ab485";

// The window in the middle of the screen with its four captions.
TEST_F(BattlePresentationHudFunctionWindow, GoldenFunctionWindow) {
  ScopedSse2Flag portable(0);
  bool shown = false;
  const orvex::test::TextRecorder texts;
  harness_.WhenModalRoot(kFunctionWindowId, [&] {
    shown = true;
    const orvex::test::GoldenFrame g =
        orvex::test::CheckGoldenFrame("hud_function_window", harness_.display(), kW, kH, kFunctionWindowGolden);
    // The four buttons are lettered: suspend, end, screen settings, close.
    for (const std::string caption : {"中断"_sj, "終了"_sj, "画面設定"_sj, "閉"_sj}) {
      const orvex::test::DrawnText* t = texts.Find(caption);
      ASSERT_NE(t, nullptr) << caption;
      EXPECT_GE(orvex::test::TextPixelsShown(g, harness_.display(), *t), 20) << caption;
    }
    const IntPoint p = Centre(Shown()->button(3));
    harness_.script().MoveTo(p.x, p.y).LeftDown().LeftUp();
  });
  CBtlKinouWin window;
  EXPECT_EQ(0, window.RunModal(allocator()));
  EXPECT_TRUE(shown);
}

// Without an allocator nothing is built and no loop runs.
TEST_F(BattlePresentationHudFunctionWindow, NoAllocatorNoWindow) {
  CBtlKinouWin window;
  const int frames = harness_.frames();
  EXPECT_EQ(0, window.RunModal(nullptr));
  EXPECT_EQ(frames, harness_.frames());
}

}  // namespace
}  // namespace battle::test
