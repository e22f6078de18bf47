// Movable, yes/no and notice windows over the UI harness: placement and
// the remembered position, dragging and its clamps, the answers with their
// sounds, pixel-exact buttons and the notice's confirmation rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/view/view_event.h"
#include "platform/cursors.h"
#include "platform/win_constants.h"
#include "tests/support/test_allocator.h"
#include "tests/ui/widgets/message_ui_support.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/notice_window.h"
#include "ui/widgets/yes_no_window.h"

namespace orvex::test {
namespace {

using PopupWindows = MessageUiTest;
using YesNoWindow = MessageUiTest;
using NoticeWindow = MessageUiTest;

TEST_F(PopupWindows, ClampPopupCoordinateTable) {
  // The largest coordinate is 1024 - 284 = 740. Exactly -1 asks for the centre, 740 / 2 = 370,
  // while another negative value such as -5 is clamped to 0 and 900 to 740.
  const struct { int v, result; } rows[] = {{-1, 370}, {0, 0}, {-5, 0}, {740, 740}, {900, 740}};
  for (const auto& r : rows) EXPECT_EQ(ClampPopupCoordinate(r.v, 1024, 284), r.result) << r.v;
}

TEST_F(PopupWindows, PlacementBesideTheMessageWindowCentredOrRemembered) {
  g_mesWin.SetPos(IntPoint{26, 364});
  g_mesWin.m_flags |= kViewVisible;
  // With the message window visible the popup is placed relative to it: 26 + 306 = 332 and 364 +
  // 146 = 510.
  EXPECT_EQ(PopupPlacement(), (IntPoint{332, 510}));
  g_mesWin.m_flags &= ~kViewVisible;
  COrvexDisplayManager* dm = h_->display();
  const int w = dm->m_screen_w, hgt = dm->m_screen_h;
  // A fixed screen size gives the centred case fixed numbers. They fit a popup of 360 x 88: (1024
  // - 360) / 2 = 332 and (576 - 88) / 2 = 244. The real size is put back below because the manager
  // belongs to the shared harness.
  dm->m_screen_w = 1024;
  dm->m_screen_h = 576;
  EXPECT_EQ(PopupPlacement(), (IntPoint{332, 244}));
  dm->m_screen_w = w;
  dm->m_screen_h = hgt;
  // Only both coordinates -1 count as none.
  RememberPopupPosition({-1, 5});
  // An x of -1 on its own is an ordinary remembered position and comes back as it is, neither
  // centred nor clamped.
  EXPECT_EQ(PopupPlacement(), (IntPoint{-1, 5}));
  ResetPopupPosition();
  g_mesWin.m_flags |= kViewVisible;
  EXPECT_EQ(PopupPlacement(), (IntPoint{332, 510}));
}

TEST_F(PopupWindows, DragClampsRestoresTheDraggedWindowAndTheCursor) {
  COrvexDisplayManager* dm = h_->display();
  CView previous;
  // Stands for a window that already holds the drag role, so the test can see the role handed back
  // after the release.
  dm->m_p_dragged_window = &previous;
  g_mesWin.SetPos(IntPoint{474, 668});
  // RunYesNoWindow does not return until the question is answered or the harness quits, so the
  // input has to be queued before the call.
  WhenRoot(kYesNoWindowId, [this, dm, &previous] {
    CView* w = dm->m_p_modal_root;
    const IntPoint at = w->GetAbsolutePos();
    InputScript& s = h_->script();
    // The press grabs the window 20 right of and 80 below its corner. That offset outlives both
    // clamps: with the pointer at (300, 300) the corner is at (280, 220).
    s.MoveTo(at.x + 20, at.y + 80).LeftDown();
    EXPECT_EQ(dm->m_p_dragged_window, w);
    s.MoveTo(at.x + 20 - 1500, at.y + 80);
    EXPECT_EQ(w->m_x, -64) << "drag clamp on the left";
    s.MoveTo(at.x + 20, at.y + 3000);
    EXPECT_EQ(w->m_y, dm->m_screen_h - 66) << "drag clamp at the bottom";
    s.MoveTo(299, 299).MoveTo(300, 300);
    EXPECT_EQ(w->GetAbsolutePos(), (IntPoint{280, 220}));
    EXPECT_EQ(platform::CurrentCursorId(), platform::kCursorSizeAll) << "the move cursor during the drag";
    s.LeftUp();
    EXPECT_EQ(dm->m_p_dragged_window, &previous) << "the previous dragged window is back";
    s.KeyDown('Y').KeyUp('Y');
  });
  EXPECT_EQ(RunYesNoWindow(), 1);
  EXPECT_EQ(platform::CurrentCursorId(), platform::kCursorArrow);
  EXPECT_EQ(RememberedPopupPosition(), (IntPoint{280, 220}));
  // The next question opens where this one was left.
  WhenRoot(kYesNoWindowId, [this, dm] {
    EXPECT_EQ(dm->m_p_modal_root->GetAbsolutePos(), (IntPoint{280, 220}));
    h_->script().KeyDown('N').KeyUp('N');
  });
  EXPECT_EQ(RunYesNoWindow(), 0);
  // The manager must not keep a pointer to the local view once the test returns.
  dm->m_p_dragged_window = nullptr;
}

TEST_F(PopupWindows, WindowDestroyedWhileDraggingGivesTheRoleBack) {
  COrvexDisplayManager* dm = h_->display();
  CView previous;
  dm->m_p_dragged_window = &previous;
  {
    CYNWindow window(h_->allocator());
    window.OpenAt({100, 100}, &g_mesWin);
    // The press goes straight to the window's handler without the harness's routing. The point
    // (150, 180) lies inside a window opened at (100, 100).
    RoutedInput press;
    press.m_x = 150;
    press.m_y = 180;
    window.OnLButtonDown(press);
    ASSERT_EQ(dm->m_p_dragged_window, &window);
    // No button release comes first, so the role has to be given back by closing or destroying the
    // window and not by the normal end of a drag.
    window.Close();
  }
  EXPECT_EQ(dm->m_p_dragged_window, &previous);
  dm->m_p_dragged_window = nullptr;
}

TEST_F(PopupWindows, OutsideClickMovesTheWindowThere) {
  COrvexDisplayManager* dm = h_->display();
  // Opens the window at a known place, so that the first press at (150, 180) falls inside it and
  // the later ones outside.
  RememberPopupPosition({100, 100});
  WhenRoot(kYesNoWindowId, [this, dm] {
    CView* w = dm->m_p_modal_root;
    InputScript& s = h_->script();
    s.MoveTo(150, 180).LeftDown().LeftUp();  // a release: grab offset -1, -1
    s.MoveTo(500, 300).LeftDown().LeftUp();
    // The window is centred on the click and the grab offset of -1 is taken off: 500 - 180 + 1 =
    // 321 and 300 - 44 + 1 = 257, with 180 x 44 being half the popup.
    EXPECT_EQ(w->GetAbsolutePos(), (IntPoint{321, 257}));
    s.MoveTo(5, 5).LeftDown().LeftUp();
    // The same sum for (5, 5) gives -174 and -38, which the clamp turns into -64 and 0.
    EXPECT_EQ(w->GetAbsolutePos(), (IntPoint{-64, 0})) << "then the drag clamp";
    s.KeyDown('Y').KeyUp('Y');
  });
  EXPECT_EQ(RunYesNoWindow(), 1);
}

struct AnswerRow {
  const char* name;
  // The position is passed in when the window is already open, so a row can give its points
  // relative to the window's corner.
  std::function<void(InputScript&, IntPoint)> input;  // window position
  int answer;
  // The complete list in order; an empty one means that the input must stay silent.
  std::vector<std::string> sounds;
};

TEST_F(YesNoWindow, AnswersAndSounds) {
  const AnswerRow rows[] = {
      {"Y", [](InputScript& s, IntPoint) { s.KeyDown('Y').KeyUp('Y'); }, 1, {"PlaySoundEffect 1"}},
      {"N", [](InputScript& s, IntPoint) { s.KeyDown('N').KeyUp('N'); }, 0, {"PlaySoundEffect 3"}},
      {"RightClick",
       [](InputScript& s, IntPoint p) { s.MoveTo(p.x + 20, p.y + 40).RightDown().RightUp(); },
       0,
       {"PlaySoundEffect 3"}},
      {"YesButton",
       [](InputScript& s, IntPoint p) { s.Click(p.x + 107 + 30, p.y + 7 + 28); },
       1,
       {"PlaySoundEffect 1"}},
      {"NoButton", [](InputScript& s, IntPoint p) { s.Click(p.x + 177 + 40, p.y + 7 + 28); }, 0, {"PlaySoundEffect 3"}},
      // Another key changes nothing: the harness's quit ends the wait.
      {"OtherKey", [](InputScript& s, IntPoint) { s.KeyDown('X').KeyUp('X'); }, 0, {}},
  };
  for (const AnswerRow& row : rows) {
    SCOPED_TRACE(row.name);
    ResetDoubles();
    h_->Reset();
    // Set after Reset, which starts the row on a new frame count. The quit keeps a row that gets
    // no answer from waiting for ever.
    h_->QuitAt(60);
    COrvexDisplayManager* dm = h_->display();
    WhenRoot(kYesNoWindowId, [this, dm, &row] { row.input(h_->script(), dm->m_p_modal_root->GetAbsolutePos()); });
    EXPECT_EQ(RunYesNoWindow(), row.answer);
    EXPECT_EQ(Sounds(), row.sounds);
    // A quit returns 0, the same as a "no", so the answer alone cannot show that the key was
    // ignored. Reaching frame 60 does.
    if (row.sounds.empty()) {
      EXPECT_EQ(h_->frames(), 60) << "still waiting after the key";
    }
    EXPECT_EQ(dm->m_p_modal_root, nullptr) << "the input root is given back";
  }
}

TEST_F(YesNoWindow, ButtonsTakeClicksOnlyOnTheirOpaquePixels) {
  // The buttons overlap by 6 pixels (yes 107..182, no 177..252): the margin
  // of 3 transparent pixels of each gives the overlap to the other.
  const struct {
    int x;
    int answer;
  } rows[] = {{178, 1}, {181, 0}};
  // At 178 the click is on one of the transparent columns 177 to 179 of "no", so "yes" takes it.
  // At 181 it is on one of the columns 180 to 182 of "yes", so "no" takes it.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.x);
    h_->Reset();
    h_->QuitAt(60);
    COrvexDisplayManager* dm = h_->display();
    WhenRoot(kYesNoWindowId, [this, dm, row] {
      const IntPoint p = dm->m_p_modal_root->GetAbsolutePos();
      h_->script().Click(p.x + row.x, p.y + 30);
    });
    EXPECT_EQ(RunYesNoWindow(), row.answer);
    // Needed for the 0 row above all, since running into the quit would also return 0.
    EXPECT_LT(h_->frames(), 60);
  }
}

// Holds pool 3 (where a group's unpacked resource goes) down to blocks
// smaller than `room` while it lives.
class Pool3Held {
 public:
  // Takes nearly the whole largest free block again and again until no free block reaches room.
  // The size asked for is at least room - 64, so room must be larger than 64.
  explicit Pool3Held(int room) {
    while (g_memory_pool3.GetMaxFreeBlockSize() >= room) {
      void* block = g_memory_pool3.Alloc(g_memory_pool3.GetMaxFreeBlockSize() - 64, &kTag);
      // A refused allocation ends the loop early and may leave a larger block free, so a caller
      // has to check that the shortage it wants is really there.
      if (block == nullptr) break;
      blocks_.push_back(block);
    }
  }
  ~Pool3Held() {
    for (void* block : blocks_) g_memory_pool3.Free(block);
  }

 private:
  static constexpr hvgl::AllocTag kTag{hvgl::kAllocCategoryGame, 0, 0};
  std::vector<void*> blocks_;
};

// The popups' group (83) cannot be loaded: the window opens without its
// frame and buttons, and its keys and the places of its buttons still
// answer.
TEST_F(YesNoWindow, AnswersWhenItsPicturesCouldNotBeLoaded) {
  const AnswerRow rows[] = {
      {"Y", [](InputScript& s, IntPoint) { s.KeyDown('Y').KeyUp('Y'); }, 1, {"PlaySoundEffect 1"}},
      {"N", [](InputScript& s, IntPoint) { s.KeyDown('N').KeyUp('N'); }, 0, {"PlaySoundEffect 3"}},
      {"YesButton",
       [](InputScript& s, IntPoint p) { s.Click(p.x + 107 + 30, p.y + 7 + 28); },
       1,
       {"PlaySoundEffect 1"}},
      {"NoButton", [](InputScript& s, IntPoint p) { s.Click(p.x + 177 + 40, p.y + 7 + 28); }, 0, {"PlaySoundEffect 3"}},
  };
  // The atlas goes before the pool is filled, so whatever its release returns to pool 3 is taken
  // as well.
  atlas_.reset();
  Pool3Held held(4096);
  // These two checks prove the shortage: without them the rows could pass with the pictures loaded
  // and show nothing new.
  ASSERT_EQ(LoadImageGroup(83), 0);
  ASSERT_EQ(GetImagePart(912, nullptr), nullptr);
  for (const AnswerRow& row : rows) {
    SCOPED_TRACE(row.name);
    ResetDoubles();
    h_->Reset();
    h_->QuitAt(60);
    COrvexDisplayManager* dm = h_->display();
    WhenRoot(kYesNoWindowId, [this, dm, &row] { row.input(h_->script(), dm->m_p_modal_root->GetAbsolutePos()); });
    EXPECT_EQ(RunYesNoWindow(), row.answer);
    EXPECT_EQ(Sounds(), row.sounds);
    EXPECT_LT(h_->frames(), 60) << "no answer";
  }
}

TEST_F(NoticeWindow, OkClickAndEnterConfirmEscapeAndRightClickDoNot) {
  // OK click.
  {
    CNoticeWindow window(h_->allocator());
    window.OpenAt({100, 100});
    // The OK button's corner is at (142, 7) in the window, so the click lands at (280, 135),
    // inside the button.
    WhenRoot(kNoticeWindowId, [this] { h_->script().Click(100 + 142 + 38, 100 + 7 + 28); });
    EXPECT_EQ(RunModalLoop(1), 1);
    EXPECT_EQ(window.m_confirmed, 1);
    window.Close();
  }
  // Escape and a right click do nothing, Enter confirms with sound 1.
  ResetDoubles();
  h_->Reset();
  h_->QuitAt(200);
  WhenRoot(kNoticeWindowId, [this] {
    h_->script().KeyDown(platform::VK_ESCAPE).KeyUp(platform::VK_ESCAPE);
    h_->script().MoveTo(150, 150).RightDown().RightUp();
    // Checked inside the callback, between the inputs that must do nothing and the Enter that ends
    // the loop. After the loop the globals have been restored and would tell nothing.
    EXPECT_EQ(g_modalResult, -1);
    EXPECT_EQ(g_modalCancel, 0);
    h_->script().KeyDown(platform::VK_RETURN).KeyUp(platform::VK_RETURN);
  });
  // ShowNotice takes no position, so the remembered one puts the window under the right click at
  // (150, 150).
  RememberPopupPosition({100, 100});
  ShowNotice(h_->allocator(), nullptr);
  EXPECT_LT(h_->frames(), 200);
  // One sound in all: Enter played it, and neither Escape nor the right click added another.
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySoundEffect 1"}));
}

TEST_F(NoticeWindow, UnclickableOkOrRefusedEnterCannotConfirm) {
  const struct {
    const char* name;
    bool clickable;
    int enter_accepted;
  } rows[] = {{"OkNotClickable", false, 1}, {"EnterNotAccepted", true, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    h_->Reset();
    h_->QuitAt(20);
    CNoticeWindow window(h_->allocator());
    window.m_enter_accepted = row.enter_accepted;
    window.OpenAt({100, 100});
    ASSERT_NE(window.m_p_ok, nullptr);
    // The button exists only once the window is open, so its flag is cleared here and not along
    // with m_enter_accepted above.
    if (!row.clickable) window.m_p_ok->m_flags &= ~kButtonClickable;
    WhenRoot(kNoticeWindowId, [this, &row] {
      // The first row tries both the click and Enter, as an OK that cannot be clicked blocks the
      // key too, even with Enter accepted. The second row leaves the click out because its button
      // is clickable and would confirm.
      if (!row.clickable) h_->script().Click(100 + 142 + 38, 100 + 7 + 28);
      h_->script().KeyDown(platform::VK_RETURN).KeyUp(platform::VK_RETURN);
    });
    EXPECT_EQ(RunModalLoop(1), -1) << "the harness ends the loop after 20 frames";
    EXPECT_EQ(h_->frames(), 20);
    EXPECT_EQ(window.m_confirmed, 0);
    window.Close();
  }
}

TEST_F(NoticeWindow, WithoutAnOkButtonEnterAndAClickConfirm) {
  for (int by_click = 0; by_click < 2; ++by_click) {
    SCOPED_TRACE(by_click);
    ResetDoubles();
    h_->Reset();
    h_->QuitAt(60);
    // Declared before the window, so it is destroyed after it and is still there for whatever the
    // window frees.
    TestAllocator failing;
    CNoticeWindow window(&failing);
    // The skin (object and plane) and the window's sprite come first; the
    // OK button's allocation fails.
    failing.FailAfter(3);
    window.OpenAt({100, 100});
    ASSERT_EQ(window.m_p_ok, nullptr);
    WhenRoot(kNoticeWindowId, [this, by_click] {
      if (by_click != 0) {
        // The point is (20, 20) inside the window, away from where the OK button would be, so the
        // confirmation comes from the window itself.
        h_->script().Click(120, 120);
      } else {
        h_->script().KeyDown(platform::VK_RETURN).KeyUp(platform::VK_RETURN);
      }
    });
    EXPECT_EQ(RunModalLoop(1), 1);
    EXPECT_EQ(window.m_confirmed, 1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlaySoundEffect 1"}));
    window.Close();
  }
}

TEST_F(NoticeWindow, OkImageBaseComparesUnsigned) {
  // As an unsigned number -1 is larger than any limit, so it falls back to 913 like 2549 does. A
  // signed comparison would let it through as a small value, as it does 0 and 905.
  EXPECT_EQ(NoticeOkImageBase(-1), 913);
  EXPECT_EQ(NoticeOkImageBase(2549), 913);
  EXPECT_EQ(NoticeOkImageBase(905), 905);
  EXPECT_EQ(NoticeOkImageBase(0), 0);
}

}  // namespace
}  // namespace orvex::test
