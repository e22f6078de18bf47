// The title screen over the UI harness at 1920 x 1080 (the large design at
// (0, -60)): acceptance by every click kind, the pulsing prompt, and the
// slide and fade that end the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frontend/title/title_screen.h"
#include "graphics/view/view_event.h"
#include "tests/support/doubles/doubles.h"
#include "tests/frontend/frontend_dialog_test.h"
#include "tests/support/ui/harness_test.h"
#include "ui/sprites/sprite_kinds.h"

namespace orvex::test {
namespace {

// Drives the startup title dialog through scripted input and checks how it accepts a click, slides
// and fades. Callbacks are registered against a base frame before Run plays them, and what they
// store in locals is checked once it returns. The first test quits mid-slide; the second lets the
// dialog finish and finds each phase by searching per-frame samples.
class TitleScreen : public FrontendDialogTest {
 protected:
  void Create(CStartupTitleDialog* d) {
    d->Create(FullWindow(16, 0x10000));
    d->SetWaitForInput();
  }
  // Matches the whole call text, so other sound effects do not count.
  static int AcceptSounds() {
    const std::vector<std::string> calls = DoubleCallsStartingWith({"PlaySoundEffect"});
    return static_cast<int>(std::count(calls.begin(), calls.end(), "PlaySoundEffect 0"));
  }
};

TEST_F(TitleScreen, EachClickKindAcceptsOnceAndLaterClicksChangeNothing) {
  enum Kind { kLeft, kRight, kDouble };
  for (Kind kind : {kLeft, kRight, kDouble}) {
    SCOPED_TRACE(kind);
    // The accept count is read from the recorded calls, so each click kind has to start from an
    // empty record.
    ResetDoubles();
    CStartupTitleDialog d;
    Create(&d);
    const int f = F(0);
    h_->QuitAt(f + 12);  // mid-slide: the whole slide is the next test's
    int32_t state_after_deactivate = 0, state_after_move = 0, state_after_accept = 0, sounds_after_accept = -1;
    h_->At(f + 2, [&] {
      ViewEvent e;
      e.m_type = kViewEventDeactivate;
      d.OnEvent(e);
      state_after_deactivate = d.m_p_title_view->m_state;
      h_->script().MoveTo(900, 500).KeyDown('A').KeyUp('A');
    });
    h_->At(f + 3, [&] {
      state_after_move = d.m_p_title_view->m_state;
      if (kind == kLeft) h_->script().Click(900, 500);
      if (kind == kRight) h_->script().RightDown().RightUp();
      // The second click lands when the first has already started the slide, so the sound count
      // must still be 1.
      if (kind == kDouble) h_->script().Click(900, 500).Click(900, 500);
      state_after_accept = d.m_p_title_view->m_state;
      sounds_after_accept = AcceptSounds();
    });
    h_->At(f + 10, [&] { h_->script().Click(900, 500).RightDown().RightUp(); });
    d.Run();
    EXPECT_EQ(state_after_deactivate, kTitleWaiting);
    EXPECT_EQ(state_after_move, kTitleWaiting);
    EXPECT_EQ(state_after_accept, kTitleSliding);
    EXPECT_EQ(sounds_after_accept, 1);
    EXPECT_EQ(AcceptSounds(), 1) << "clicks during the slide change nothing";
  }
}

TEST_F(TitleScreen, PromptPulsesBetween15And255AndTheSlideEndsTheDialog) {
  CStartupTitleDialog d;
  Create(&d);
  const int f = F(0);
  h_->QuitAt(f + 400);
  std::vector<int> prompt, states, done, title_opacity;
  int background_y = -1, distance = -1, accepted_at = -1;
  h_->EveryFrame([&] {
    CStartupTitleView* v = d.m_p_title_view;
    // Frames without a view add no sample, so positions in the vectors are not frame numbers;
    // accepted_at is therefore taken from the vector's size.
    if (v == nullptr) return;
    if (h_->frames() <= f + 61) prompt.push_back(v->m_p_prompt->m_blit.m_opacity);
    states.push_back(v->m_state);
    done.push_back(v->m_slide_done);
    // -1 stands for a missing or hidden title, which keeps it apart from a visible one at opacity
    // 0.
    title_opacity.push_back(v->m_p_title && (v->m_p_title->m_flags & kSpriteVisible) ? v->m_p_title->m_blit.m_opacity
                                                                                     : -1);
  });
  h_->At(f + 1, [&] {
    background_y = d.m_p_title_view->m_p_menu_background->m_y;
    distance = d.m_p_title_view->m_slide_distance;
  });
  h_->At(f + 62, [&] {
    h_->script().Click(900, 500);
    accepted_at = static_cast<int>(states.size());
  });
  EXPECT_EQ(d.Run(), 1);
  // The sampler holds references to this body's locals, so an empty callback takes its place
  // before they go.
  h_->EveryFrame([] {});

  EXPECT_EQ(background_y, 1320);
  // Climbing 1380 from 1320 leaves the background at -60, the large design's top.
  EXPECT_EQ(distance, 1320 + 60);
  ASSERT_GE(prompt.size(), 60u);
  EXPECT_EQ(*std::min_element(prompt.begin() + 1, prompt.end()), 15);
  EXPECT_EQ(*std::max_element(prompt.begin(), prompt.end()), 255);

  // The slide: nothing moves in the two ticks after acceptance, then the
  // menu background climbs for 1250 ms (16 ms frames) to the distance.
  ASSERT_GT(accepted_at, 0);
  // A state that never occurs gives the vector's size, so the asserts below must come before any
  // indexing.
  const auto first_fade = std::find(states.begin(), states.end(), kTitleFading) - states.begin();
  const auto finished = std::find(states.begin(), states.end(), kTitleFinished) - states.begin();
  ASSERT_LT(first_fade, static_cast<long>(states.size()));
  ASSERT_LT(finished, static_cast<long>(states.size()));
  EXPECT_EQ(done[accepted_at + 1], 0);
  EXPECT_EQ(done[accepted_at + 2], 0);
  EXPECT_GT(done[accepted_at + 3], 0);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(done[first_fade], distance);
  const long slide_frames = first_fade - accepted_at;
  // With 1250 ms and 16 ms frames the two bounds admit 79 to 82 frames: 78 * 16 = 1248 is too
  // short, and (83 - 4) * 16 = 1264 too long.
  EXPECT_GE(slide_frames * 16, static_cast<long>(kTitleSlideMs));
  EXPECT_LE((slide_frames - 4) * 16, static_cast<long>(kTitleSlideMs));
  // 32 fade frames, 255 down by 8, then the title is hidden.
  EXPECT_EQ(finished - first_fade, 33);
  // Sample n after first_fade shows 255 - 8n: 247 at 1, 7 at 31, and 0 at 32, where the step would
  // pass below zero.
  EXPECT_EQ(title_opacity[first_fade + 1], 247);
  EXPECT_EQ(title_opacity[finished - 1], 0);
  EXPECT_EQ(title_opacity[finished], -1);
}

}  // namespace
}  // namespace orvex::test
