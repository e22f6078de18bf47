// The versus start menu over the UI harness at 1920 x 1080 (the large
// design, origin (0, -60)): the built menu, the fade, the highlight, the
// description, pixel-exact hits and the mapping of clicks to flow values.
#include <gtest/gtest.h>

#include "frontend/menu/versus_menu.h"
#include "graphics/view/view_event.h"
#include "tests/frontend/frontend_dialog_test.h"
#include "tests/support/ui/harness_test.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"

namespace orvex::test {
namespace {

// Button k's rectangle: the group at (381 - 270, 791 - 60), steps of 180.
IntRect ButtonRect(int k) { return {111 + k * 180, 731, 256, 168}; }
// Neighbouring button rectangles overlap, being 256 wide at steps of 180, but a centre lies in
// just one. Button 4 starts at 111 + 720 = 831 and its centre is (959, 815); button 3 ends at 907
// and button 5 starts at 1011.
IntPoint Centre(const IntRect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

class StartMenus : public FrontendDialogTest {
 protected:
  void Create(CStartupVSOnlineDialog* d, int32_t code) { d->CreateWithResumeCode(FullWindow(15, 4096), code); }
  CStartupVSOnlineView* View(CStartupVSOnlineDialog* d) { return static_cast<CStartupVSOnlineView*>(d->m_p_menu_view); }
  // A sprite that was never created counts as hidden, so callers may pass null.
  static bool Shown(const COrvexSprite* s) { return s != nullptr && (s->m_flags & kSpriteVisible); }
};

// The callbacks follow one showing: its first frame, the end of the fade, a hover over button 4, a
// move off all buttons, and a click on button 5 that ends the run.
TEST_F(StartMenus, BuiltMenuFadesInWithItsHighlightAndDescription) {
  CStartupVSOnlineDialog d;
  Create(&d, -1);
  const int f = F(0);
  h_->QuitAt(f + 200);
  struct Seen {
    bool buttons_shown[6] = {};
    int shift = -1;
    IntPoint highlight{-1, -1};
    bool highlight_shown = false;
    int front = -1, back = -1, highlight_opacity = -1;
  } first, faded;
  const auto see = [&](Seen* s) {
    CStartupVSOnlineView* v = View(&d);
    ASSERT_NE(v, nullptr);
    // A button that was not built and one that is built but hidden both count as not shown.
    for (int k = 0; k < 6; ++k) s->buttons_shown[k] = v->m_buttons[k] && (v->m_buttons[k]->m_flags & kViewVisible);
    s->shift = v->m_button_shift;
    s->highlight = {v->m_p_highlight->m_x, v->m_p_highlight->m_y};
    s->highlight_shown = Shown(v->m_p_highlight);
    s->front = v->m_p_front_panel->m_blit.m_opacity;
    s->back = v->m_p_back_panel->m_blit.m_opacity;
    s->highlight_opacity = v->m_p_highlight->m_blit.m_opacity;
  };
  h_->At(f + 1, [&] {
    see(&first);
    View(&d)->SetVisible(true);  // never shows buttons 0..2
  });
  // Hover over "options" after the fade, then off every button.
  h_->At(f + 27, [&] { h_->script().MoveTo(Centre(ButtonRect(4)).x, Centre(ButtonRect(4)).y); });
  IntPoint hovered{-1, -1};
  // Both flags start at the value their check rejects, so a callback that never ran cannot pass.
  bool hover_shown = false, left_shown = true;
  h_->At(f + 28, [&] {
    hovered = {View(&d)->m_p_highlight->m_x, View(&d)->m_p_highlight->m_y};
    hover_shown = Shown(View(&d)->m_p_highlight);
    h_->script().MoveTo(100, 100);
  });
  h_->At(f + 29, [&] { left_shown = Shown(View(&d)->m_p_highlight); });
  // The fade ends after 250 ms (16 ms frames); the description appears in
  // the ticks after it, first at opacity 0, then at 255.
  std::vector<int> description_opacity;
  h_->EveryFrame([&] {
    // 250 ms at 16 ms a frame is just under 16 frames, so sampling frames 14 to 24 covers the last
    // hidden ticks and the first shown ones. The null test covers a view not yet built or already
    // torn down.
    if (h_->frames() < f + 14 || h_->frames() > f + 24 || d.m_p_menu_view == nullptr) return;
    CImageSprite* s = View(&d)->m_descriptions[3];
    // -1 marks a hidden description, keeping it apart from one that is shown at opacity 0.
    description_opacity.push_back(Shown(s) ? s->m_blit.m_opacity : -1);
  });
  IntPoint description_at{-1, -1};
  h_->At(f + 26, [&] {
    see(&faded);
    for (int k : {0, 1, 2, 4, 5}) EXPECT_EQ(View(&d)->m_descriptions[k], nullptr);
    description_at = {View(&d)->m_descriptions[3]->m_x, View(&d)->m_descriptions[3]->m_y};
  });
  h_->At(f + 30, [&] { h_->script().Click(Centre(ButtonRect(5)).x, Centre(ButtonRect(5)).y); });
  EXPECT_EQ(d.Run(), 1);
  // The sampling callback refers to this test's locals, so it is replaced before they go out of
  // scope.
  h_->EveryFrame([] {});

  EXPECT_EQ(first.shift, 270);
  EXPECT_EQ((std::vector<bool>(first.buttons_shown, first.buttons_shown + 6)),
            (std::vector<bool>{false, false, false, true, true, true}));
  EXPECT_EQ(first.highlight.x, 381) << "the first highlight sits at placement 30, unshifted";
  EXPECT_EQ(first.highlight.y, 607);
  EXPECT_TRUE(first.highlight_shown);
  EXPECT_LT(first.front, 255);
  EXPECT_EQ(first.back, 255);
  EXPECT_EQ(first.highlight_opacity, first.front);
  // 381 + 720 - 270 = 831, the left edge of button 4: after the fade the highlight takes the
  // buttons' shift, which its first placement lacks.
  EXPECT_EQ(hovered.x, 381 + 4 * 180 - 270);
  EXPECT_EQ(hovered.y, 607);
  EXPECT_TRUE(hover_shown);
  EXPECT_FALSE(left_shown);
  EXPECT_EQ((std::vector<bool>(faded.buttons_shown, faded.buttons_shown + 6)),
            (std::vector<bool>{false, false, false, true, true, true}));
  EXPECT_EQ(faded.front, 255);
  EXPECT_EQ(faded.back, 255);
  EXPECT_EQ(description_at.x, 0);
  EXPECT_EQ(description_at.y, -60);
  // Hidden while the fade runs, then 0, then 255.
  ASSERT_FALSE(description_opacity.empty());
  const auto first_shown =
      std::find_if(description_opacity.begin(), description_opacity.end(), [](int o) { return o != -1; });
  ASSERT_NE(first_shown, description_opacity.end());
  // Two samples are needed from the first shown one on, since the next lines read both.
  ASSERT_NE(first_shown + 1, description_opacity.end());
  EXPECT_EQ(*first_shown, 0);
  EXPECT_EQ(*(first_shown + 1), 255);
  EXPECT_EQ(d.m_menu_result, kMenuResultQuit);
  EXPECT_EQ(d.GetFlowResult(), kFlowQuit);
}

// Each row opens a new dialog, because the click on its item closes it.
TEST_F(StartMenus, ItemsMapToFlowValuesAndOnlyOpaquePixelsHit) {
  const struct {
    int k;
    int32_t flow;
  } rows[] = {{3, kFlowOnline}, {4, kFlowOptions}, {5, kFlowQuit}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.k);
    CStartupVSOnlineDialog d;
    Create(&d, -1);
    const int f = F(0);
    h_->QuitAt(f + 200);
    const IntRect b = ButtonRect(r.k);
    int32_t after_corner = -1, after_right = -1;
    bool selection_after_click = false;
    IntPoint hovered{-1, -1};
    h_->At(f + 1, [&] { h_->script().MoveTo(Centre(b).x, Centre(b).y); });
    h_->At(f + 2, [&] {
      hovered = {View(&d)->m_p_highlight->m_x, View(&d)->m_p_highlight->m_y};
      // For button 4 this is (834, 734), which also lies inside button 3's rectangle, so a hit
      // test by rectangles alone would pick an item here.
      h_->script().Click(b.x + 3, b.y + 3);  // the transparent margin
    });
    h_->At(f + 3, [&] {
      after_corner = d.m_menu_result;
      EXPECT_EQ(View(&d)->m_p_group->m_p_current, nullptr);
      h_->script().MoveTo(Centre(b).x, Centre(b).y).RightDown().RightUp();
    });
    h_->At(f + 4, [&] {
      after_right = d.m_menu_result;
      h_->script().Click(Centre(b).x, Centre(b).y);
      // Read in the same callback as the click, since closing tears the view down and a later
      // frame might find none.
      selection_after_click = View(&d)->m_p_group->m_p_current != nullptr;
    });
    EXPECT_EQ(d.Run(), 1);
    EXPECT_EQ(after_corner, kMenuResultNone);
    EXPECT_EQ(after_right, kMenuResultNone) << "a right click does nothing";
    EXPECT_EQ(d.GetFlowResult(), r.flow);
    EXPECT_EQ(hovered.x, 381 + r.k * 180 - 270) << "the highlight follows the pointer during the fade";
    if (r.k == 4) {
      EXPECT_FALSE(selection_after_click) << "the option item clears the group's selection";
    } else if (r.k == 3) {
      EXPECT_TRUE(selection_after_click);
    }
    EXPECT_EQ(d.m_p_menu_view, nullptr) << "closing tore the view down";
  }
}

TEST(StartMenuFlow, MenuResultsMapToFlowValues) {
  const int32_t want[] = {5, 5, 1, 5, 0, 2, 3, 5};
  // Runs one past each end of the table; the bounds test comes first, so want[r] is read only for
  // 0 to 7 and the values outside expect 5.
  for (int32_t r = -1; r <= 8; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(VersusFlowResult(r), r >= 0 && r < 8 ? want[r] : 5);
  }
  // This dialog is created but never run, so only its stored codes and the early Close are
  // checked.
  CStartupVSOnlineDialog d;
  StartupDialogCreateParams p;
  d.CreateWithResumeCode(p, 6);
  EXPECT_EQ(d.m_resume_code, 5);
  d.CreateWithResumeCode(p, 4);
  EXPECT_EQ(d.m_resume_code, 4);
  EXPECT_EQ(d.m_menu_result, kMenuResultNone);
  EXPECT_EQ(d.Close(), 0) << "a menu never opened closes nothing";
}

}  // namespace
}  // namespace orvex::test
