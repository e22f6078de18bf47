// The start-up dialog base over the UI harness at 1920 x 1080: button places
// for every flag combination, parked buttons, events, the modal-root chain
// and the frame's loaders.
#include <gtest/gtest.h>

#include "frontend/startup/startup_dialog.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui/surface_pixels.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

class StartupDialog : public UiHarnessTest {
 protected:
  void Build(CStartupBaseDialog* d, uint32_t flags, int32_t help = -1) {
    StartupDialogCreateParams p;
    p.allocator = h_->allocator();
    p.view_id = 7;
    p.width = 1024;
    p.height = 464;
    p.context_help_id = help;
    d->Create(p);
    d->m_dialog_flags = flags;
    d->BuildLayout();
    d->CreateButtons();
  }
  static void Finish(CStartupBaseDialog* d) {
    d->DestroyButtons();
    d->Close();
  }
  static ViewEvent Event(int32_t type, int32_t id) {
    ViewEvent e;
    e.m_type = type;
    e.m_id = id;
    return e;
  }
};

bool Shown(const CView* b) { return b != nullptr && (b->m_flags & kViewVisible) && (b->m_flags & kViewEnabled); }

// The bottom bar of a 1024 x 464 dialog on 1920 x 1080 is at (780, 770);
// buttons sit at y 777. A button not wanted is hidden, disabled and parked
// at (1920, -1080).
TEST_F(StartupDialog, ButtonPlacesForEveryFlagCombination) {
  constexpr int kParked = -1;
  struct Row {
    uint32_t flags;
    int ok_x, cancel_x, extra_x;  // relative to the bar, or kParked
  };
  const Row rows[] = {
      {0, kParked, kParked, kParked},
      {kStartupOkButton, 142, kParked, kParked},
      {kStartupCancelButton, kParked, 142, kParked},
      {kStartupOkButton | kStartupCancelButton, 107, 177, kParked},
      {kStartupExtraButton, kParked, kParked, 142},
      {kStartupOkButton | kStartupExtraButton, 72, kParked, 142},
      {kStartupCancelButton | kStartupExtraButton, kParked, 212, 142},
      {kStartupOkButton | kStartupCancelButton | kStartupExtraButton, 72, 212, 142},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.flags);
    CStartupBaseDialog d;
    Build(&d, r.flags | kStartupHelpButton);
    const std::pair<COrvexNarButton*, int> buttons[] = {
        {d.m_p_ok, r.ok_x}, {d.m_p_cancel, r.cancel_x}, {d.m_p_extra, r.extra_x}};
    for (const auto& [b, x] : buttons) {
      ASSERT_NE(b, nullptr) << "all three exist";
      if (x == kParked) {
        EXPECT_FALSE(b->m_flags & (kViewVisible | kViewEnabled));
        EXPECT_EQ(b->m_flags & kButtonClickable, 0u);
        EXPECT_EQ((IntPoint{b->m_x, b->m_y}), (IntPoint{1920, -1080}));
      } else {
        EXPECT_TRUE(Shown(b));
        EXPECT_EQ((IntPoint{b->m_x, b->m_y}), (IntPoint{780 + x, 777}));
      }
    }
    ASSERT_NE(d.m_p_bottom_bar, nullptr);
    EXPECT_EQ((d.m_p_bottom_bar->m_flags & kSpriteVisible) != 0, r.flags != 0) << "no button, no bottom bar";
    EXPECT_EQ(d.m_p_ok->m_id, 1024 + kStartupOkId);
    EXPECT_EQ(d.m_p_cancel->m_id, 1024 + kStartupCancelId);
    EXPECT_EQ(d.m_p_extra->m_id, 1024 + kStartupExtraId);
    EXPECT_EQ(d.m_p_ok->m_z, 0x50000u + kStartupButtonZ);
    Finish(&d);
  }
}

TEST_F(StartupDialog, LayoutOfTheFurniture) {
  CStartupBaseDialog d;
  Build(&d, kStartupOkButton | kStartupCancelButton | kStartupHelpButton);
  EXPECT_EQ(d.m_visible_area, (IntRect{0, 0, 1920, 1080}));
  EXPECT_EQ(d.m_dialog_rect, (IntRect{448, 308, 1024, 464}));
  EXPECT_EQ(d.m_bar_rects[0], (IntRect{780, 230, 360, 88}));
  EXPECT_EQ(d.m_bar_rects[1], (IntRect{780, 770, 360, 88}));
  EXPECT_EQ(d.m_narration_rect, (IntRect{780 + 242, 770 + 15, 484, 40}));
  ASSERT_NE(d.m_p_help, nullptr);
  EXPECT_EQ(d.m_p_help->m_x, 1920 - 68);
  EXPECT_EQ(d.m_p_help->m_y, 19);
  EXPECT_EQ(d.m_p_help->m_id, 1024 + kStartupHelpId);
  ASSERT_NE(d.m_p_content, nullptr);
  EXPECT_EQ(d.m_p_content->m_id, 1024);
  ASSERT_NE(d.m_p_plate, nullptr);
  EXPECT_EQ(d.m_p_plate->m_z, 0x50000u + kStartupPlateZ);
  EXPECT_EQ(h_->display()->m_p_modal_root, &d);
  Finish(&d);
}

// SetButtons(-1, -1, -1): the three still exist, disabled and parked, and
// the bottom bar is hidden; a later SetButtons brings one back.
TEST_F(StartupDialog, NoCommandButtonsHidesTheBottomBar) {
  CStartupBaseDialog d;
  Build(&d, kStartupOkButton | kStartupCancelButton);
  d.SetButtons(-1, -1, -1);
  for (COrvexNarButton* b : {d.m_p_ok, d.m_p_cancel, d.m_p_extra}) {
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->m_flags & (kViewVisible | kViewEnabled));
    EXPECT_EQ((IntPoint{b->m_x, b->m_y}), (IntPoint{1920, -1080}));
  }
  EXPECT_FALSE(d.m_p_bottom_bar->m_flags & kSpriteVisible);
  d.SetButtons(0, -1, -1);
  EXPECT_TRUE(Shown(d.m_p_ok));
  EXPECT_EQ((IntPoint{d.m_p_ok->m_x, d.m_p_ok->m_y}), (IntPoint{780 + 142, 777}));
  EXPECT_TRUE(d.m_p_bottom_bar->m_flags & kSpriteVisible);
  Finish(&d);
}

TEST_F(StartupDialog, EventsReachTheirHandlersOnlyThroughUsableButtons) {
  CStartupBaseDialog d;
  Build(&d, kStartupOkButton);
  g_modalResult = -1;
  g_modalCancel = 0;
  // No Cancel button: a right click does nothing, nor a click on its id.
  d.OnEvent(Event(kViewEventRightClick, 0));
  d.OnEvent(Event(kViewEventClick, 1024 + kStartupCancelId));
  EXPECT_EQ(g_modalCancel, 0);
  EXPECT_TRUE(DoubleCallsStartingWith({"PlaySoundEffect"}).empty());
  // Help topic -1: the help button is there, pressing it opens nothing.
  d.OnEvent(Event(kViewEventClick, 1024 + kStartupHelpId));
  EXPECT_EQ(h_->display()->m_p_modal_root, &d);
  d.m_result = 5;
  d.OnEvent(Event(kViewEventClick, 1024 + kStartupOkId));
  EXPECT_EQ(d.m_result, 1);
  EXPECT_EQ(g_modalResult, 0);
  d.SetButtons(-1, 0, -1);
  d.OnEvent(Event(kViewEventRightClick, 0));
  EXPECT_EQ(d.m_result, 0);
  EXPECT_EQ(g_modalCancel, 1);
  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect"}).size(), 1u);
  d.OnTimer(1, 1);
  d.OnTimer(1, 1);
  EXPECT_EQ(d.m_timer_count, 2);
  g_modalCancel = 0;
  g_modalResult = -1;
  Finish(&d);
}

TEST_F(StartupDialog, NestedDialogsRestoreTheModalRootChain) {
  CView* before = h_->display()->m_p_modal_root;
  CStartupBaseDialog outer, inner;
  Build(&outer, kStartupOkButton);
  outer.Open();
  Build(&inner, kStartupOkButton);
  inner.Open();
  EXPECT_EQ(h_->display()->m_p_modal_root, &inner);
  EXPECT_EQ(inner.m_p_prev_modal_root, &outer);
  Finish(&inner);
  EXPECT_EQ(h_->display()->m_p_modal_root, &outer);
  Finish(&outer);
  EXPECT_EQ(h_->display()->m_p_modal_root, before);
  // Close of a closed dialog changes nothing.
  EXPECT_EQ(outer.Close(), 0);
  EXPECT_EQ(h_->display()->m_p_modal_root, before);
}

TEST_F(StartupDialog, NegativeTitleLeavesOnlyTheBar) {
  CStartupBaseDialog d;
  Build(&d, kStartupOkButton);
  ASSERT_NE(d.m_p_top_bar, nullptr);
  COrvexSurface* s = d.m_p_top_bar->m_p_own_surface;
  ASSERT_NE(s, nullptr);
  const std::vector<uint32_t> bar = SurfacePixels(*s);
  d.DrawTitle(3);
  EXPECT_NE(SurfacePixels(*s), bar) << "a title is drawn over the bar";
  d.DrawTitle(-1);
  EXPECT_EQ(SurfacePixels(*s), bar);
  Finish(&d);
}

// The frame's pictures cover what they are authored for: the background
// the whole screen, the bottom decoration the whole width of its band
// (y 816..1139 at 1920 x 1080). The sample's pictures are smaller than
// their authored rectangles and are drawn whole, scaled up.
TEST_F(StartupDialog, PicturesCoverTheirAuthoredPlaces) {
  CStartupBaseDialog plain;
  Build(&plain, kStartupOkButton);
  plain.DrawBackground();
  CStartupBaseDialog decorated;
  Build(&decorated, kStartupOkButton | kStartupDecorationDrawn);
  decorated.DrawBackground();
  ASSERT_NE(plain.m_p_background, nullptr);
  ASSERT_NE(decorated.m_p_background, nullptr);
  const COrvexSurface& a = *plain.m_p_background;
  const COrvexSurface& b = *decorated.m_p_background;
  auto at = [](const COrvexSurface& s, int x, int y) { return s.m_pixels[y * s.m_pitch + x]; };
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1919, 0}, std::pair{0, 1079}, std::pair{1919, 1079}}) {
    EXPECT_NE(at(a, x, y) & 0xFFFFFFu, 0u) << "background at " << x << "," << y;
  }
  for (const int x : {4, 960, 1915}) {
    EXPECT_NE(at(a, x, 1000), at(b, x, 1000)) << "decoration at x " << x;
    EXPECT_EQ(at(a, x, 700), at(b, x, 700)) << "above the band at x " << x;
  }
  Finish(&decorated);
  Finish(&plain);
}

TEST_F(StartupDialog, MissingResourceLoadsNoSurfaces) {
  COrvexSurface* array = reinterpret_cast<COrvexSurface*>(0x1);
  EXPECT_EQ(LoadResourceSurfaces(99999, &array, h_->allocator()), 0);
  EXPECT_EQ(array, nullptr);
}

}  // namespace
}  // namespace orvex::test
