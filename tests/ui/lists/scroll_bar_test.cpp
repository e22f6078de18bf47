// Scroll bars over the UI harness: the position arithmetic, the layout of
// the thumb, clicks on the parts, wheel and pan, auto-repeat and sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "platform/window_state.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui_harness.h"
#include "ui/lists/scroll_bar.h"

namespace orvex::test {
namespace {

// Builds a real bar on a window of the UI harness and checks its position, leftover pixels and
// child buttons after each input. Input comes in two ways: an event made by this helper and handed
// straight to OnEvent, or scripted mouse moves and presses, for which the tests open the window
// first. MakeBar writes the range into the bar's fields and then calls Refresh; a test that
// changes the position and looks at the thumb calls Refresh again. The largest position is maximum
// - page.
ViewEvent Event(int32_t type, int32_t id, int32_t x = 0, int32_t y = 0, int32_t value = 0) {
  ViewEvent e;
  e.m_type = type;
  e.m_id = id;
  e.m_x = x;
  e.m_y = y;
  e.m_value = value;
  return e;
}

class ScrollBar : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A harness that failed to start can leave h_ null, so set-up stops here before using it and
    // TearDown returns at once.
    if (HasFatalFailure()) return;
    window_.Setup(h_->allocator(), 1, {0, 0, 400, 300}, 0x2000, nullptr);
  }
  void TearDown() override {
    if (h_ == nullptr) return;
    window_.Close();
    DetachChildView(&window_, &bar_);
    // The bar has left the window before either gives up its graphics. hbar_ is released even in
    // the tests that do not set it up.
    bar_.ReleaseGraphics();
    hbar_.ReleaseGraphics();
    window_.ReleaseGraphics();
    // A global that the held-arrow test switches off; restoring it here keeps a test that ends
    // early from affecting later ones.
    g_app_active = 1;
  }
  // A vertical bar at (100, 50) with a track `track` pixels long.
  void MakeBar(int track, int32_t maximum, int32_t page, int32_t position, int32_t step = 1) {
    // The two 16-pixel arrows are added to the track: a track of 100 gives a bar of 132, with the
    // track starting at y 16.
    SetupVScrollBar(h_->allocator(), 0x2010, &bar_, false, {100, 50, 16, track + 32}, &window_);
    AttachChildView(&bar_, &window_);
    bar_.m_maximum = maximum;
    bar_.m_page = page;
    bar_.m_position = position;
    bar_.m_step = step;
    bar_.Refresh();
  }
  void OpenWindow() { window_.Open(); }

  CWindow window_;
  CVScrollBar bar_;
  CHScrollBar hbar_;
};

// With a minimum of 0 the result is value * length / maximum, rounded to the nearest pixel with
// halves going up: 5 of 1000 on 100 pixels is 0.5 and gives 1, 4 gives 0, and 15 is 1.5 and gives
// 2. Values past the maximum give the full length.
TEST_F(ScrollBar, PositionToPixels) {
  CScroller s;
  s.m_minimum = 0;
  s.m_maximum = 1000;
  struct Row {
    int32_t value, length, pixels;
  };
  const Row rows[] = {
      {0, 100, 0},      {-5, 100, 100} /* unsigned: past the end */,
      {1000, 100, 100}, {1200, 100, 100},
      {500, 100, 50},   {5, 100, 1},
      {4, 100, 0},      {15, 100, 2},
      {500, 0, 0},      {999, 7, 7},
  };
  for (const Row& r : rows) EXPECT_EQ(s.ScrollPosToPixels(r.value, r.length), r.pixels) << r.value << "/" << r.length;
  s.m_minimum = 10;
  EXPECT_EQ(s.ScrollPosToPixels(10, 100), 0) << "at the minimum";
  // Minimum and maximum are now both 10. A range of 0 cannot be divided by, so the answer has to
  // be 0 without dividing.
  s.m_maximum = 10;
  EXPECT_EQ(s.ScrollPosToPixels(50, 100), 0) << "an empty range";
}

TEST_F(ScrollBar, LongListThumbIsSixteenPixelsCentredAndDragsToTheEnd) {
  MakeBar(100, 1000, 10, 0);
  ASSERT_NE(bar_.m_p_thumb, nullptr);
  ASSERT_NE(bar_.m_p_track, nullptr);
  // A reference, so the checks after each Refresh see the thumb's new place.
  const CTmbButton& thumb = *bar_.m_p_thumb;
  EXPECT_EQ(bar_.m_w, 16);
  EXPECT_EQ(bar_.m_h, 132);
  EXPECT_EQ(bar_.m_p_track->m_y, 16);
  EXPECT_EQ(bar_.m_p_track->m_h, 100);
  EXPECT_EQ(thumb.m_h, 16);
  EXPECT_EQ(thumb.m_y, 16) << "at the top: clamped to the track's start";
  bar_.m_position = 500;
  bar_.Refresh();
  // True extent 66..67; grown by 15, moved back by 7.
  EXPECT_EQ(thumb.m_y, 59);
  // The true start is 16 + 99 = 115; moved back by 7 the thumb would cover 108..124, so the clamp
  // puts it at 100..116.
  bar_.m_position = 990;
  bar_.Refresh();
  EXPECT_EQ(thumb.m_y + thumb.m_h, 116) << "at the end: clamped to the track's end";

  bar_.m_position = 0;
  bar_.Refresh();
  OpenWindow();
  // A copy of the thumb's place at position 0. The press is in its middle and the last move goes
  // far past the 100-pixel track, so the drag has to stop at 1000 - 10 = 990.
  const IntRect t = thumb.GetAbsoluteRect();
  h_->script().MoveTo(t.x + 8, t.y + 8).LeftDown().MoveTo(t.x + 8, t.y + 40).MoveTo(t.x + 8, t.y + 400).LeftUp();
  EXPECT_EQ(bar_.m_position, 990);
  EXPECT_EQ(thumb.m_y, 100);
}

TEST_F(ScrollBar, ClicksOnArrowsTrackAndThumb) {
  // A thumb of its true size: 20 of 100 on a 100-pixel track.
  MakeBar(100, 100, 20, 40);
  // Taken once at position 40, so the y values built from it fit the rows that start at 40. The
  // other rows name a part that needs no y and pass 0.
  const IntRect thumb = bar_.m_p_thumb->GetAbsoluteRect();
  ASSERT_EQ(thumb.h, 20);
  struct Row {
    int32_t start;
    int32_t id;
    int32_t y;
    int32_t expected;
    const char* what;
  };
  // The end is 100 - 20 = 80: a page forward from 75 would reach 95 and is cut to 80, and a page
  // back from 5 would reach -15 and is cut to 0.
  const Row rows[] = {
      {40, kScrollTrack, thumb.y - 1, 20, "track above the thumb: page up"},
      {40, kScrollTrack, thumb.y + thumb.h + 1, 60, "track below the thumb: page down"},
      {40, kScrollTrack, thumb.y + 5, 40, "track on the thumb: from the thumb"},
      {40, kScrollThumb, thumb.y + 5, 40, "thumb click without movement"},
      {0, kScrollUpArrow, 0, 0, "back arrow at the minimum"},
      {79, kScrollDownArrow, 0, 80, "forward arrow"},
      {80, kScrollDownArrow, 0, 80, "forward arrow at the end"},
      {75, kScrollPageDown, 0, 80, "page forward stops at maximum - page"},
      {5, kScrollPageUp, 0, 0, "page back stops at the minimum"},
  };
  for (const Row& r : rows) {
    bar_.m_position = r.start;
    bar_.Refresh();
    // A leftover as a pan would leave it. Each click has to clear it, even one that does not
    // change the position.
    bar_.m_fraction = 3;
    bar_.OnEvent(Event(kViewEventClick, r.id, 108, r.y));
    EXPECT_EQ(bar_.m_position, r.expected) << r.what;
    EXPECT_EQ(bar_.m_fraction, 0) << r.what;
  }
  // Page forward from 985 of 1000 with page 10.
  bar_.m_maximum = 1000;
  bar_.m_page = 10;
  bar_.m_position = 985;
  bar_.OnEvent(Event(kViewEventClick, kScrollPageDown));
  EXPECT_EQ(bar_.m_position, 990);
}

TEST_F(ScrollBar, PanKeepsTheRemainderAndWheelStepsOneUnit) {
  MakeBar(100, 1000, 10, 10, 20);
  // A step of 20 means 20 pixels of pan for one unit. 45 pixels down give 2 units back, 10 to 8,
  // and the 5 left over are kept with a minus sign, since the position moves against the pan.
  bar_.OnEvent(Event(kViewEventPan, 0, 0, 45));
  EXPECT_EQ(bar_.m_position, 8);
  EXPECT_EQ(bar_.m_pending, -5);
  EXPECT_EQ(bar_.m_fraction, -5);
  // These 15 pixels and the 5 kept before make a full 20: one more unit back and nothing left.
  bar_.OnEvent(Event(kViewEventPan, 0, 3, 15));
  EXPECT_EQ(bar_.m_position, 7);
  EXPECT_EQ(bar_.m_pending, 0);
  EXPECT_EQ(bar_.m_fraction, 0);
  bar_.OnEvent(Event(kViewEventPan, 0, 0, 13));
  EXPECT_EQ(bar_.m_pending, -13);
  bar_.OnEvent(Event(kViewEventPan, 4, 0, 0));
  EXPECT_EQ(bar_.m_pending, 0) << "the end flag drops what is left";
  EXPECT_EQ(bar_.m_position, 7);

  // The wheel does not use the step of 20: a notch is one unit.
  bar_.OnEvent(Event(kViewEventWheel, kViewEventNoSender, 0, 0, 1));
  EXPECT_EQ(bar_.m_position, 6) << "one notch up: one unit back";
  bar_.OnEvent(Event(kViewEventWheel, kViewEventNoSender, 0, 0, -2));
  EXPECT_EQ(bar_.m_position, 8);
  EXPECT_EQ(bar_.m_fraction, 0);

  // An owner-written step of 0 counts as 1.
  bar_.m_step = 0;
  bar_.OnEvent(Event(kViewEventWheel, kViewEventNoSender, 0, 0, -1));
  EXPECT_EQ(bar_.m_position, 9);
  bar_.m_step = -4;
  // A negative step counts as 1 too: 3 pixels up move 3 units, 9 to 12. Taken as 4 pixels for a
  // unit, they would move none.
  bar_.OnEvent(Event(kViewEventPan, 0, 0, -3));
  EXPECT_EQ(bar_.m_position, 12);
}

TEST_F(ScrollBar, HorizontalIgnoresTheWheelAndDropsAMinorPan) {
  SetupHScrollBar(h_->allocator(), 0x2010, &hbar_, {10, 200, 200, 16}, &window_);
  EXPECT_EQ(hbar_.m_w, 200);
  EXPECT_EQ(hbar_.m_h, 16);
  hbar_.m_maximum = 100;
  hbar_.m_page = 10;
  hbar_.m_position = 50;
  hbar_.OnEvent(Event(kViewEventWheel, kViewEventNoSender, 0, 0, 3));
  EXPECT_EQ(hbar_.m_position, 50);
  // The limit is ten times the horizontal part: 30 is more than 2 * 10 and is dropped, while 30
  // against 3 * 10 is equal and passes, moving 50 to 47.
  hbar_.OnEvent(Event(kViewEventPan, 0, 2, 30));
  EXPECT_EQ(hbar_.m_position, 50) << "vertical more than ten times larger: dropped";
  hbar_.OnEvent(Event(kViewEventPan, 0, 3, 30));
  EXPECT_EQ(hbar_.m_position, 47);
  hbar_.OnEvent(Event(kViewEventClick, kScrollRightArrow));
  EXPECT_EQ(hbar_.m_position, 48);
}

TEST_F(ScrollBar, InactiveBarIgnoresTheWheel) {
  MakeBar(100, 10, 10, 0);
  bar_.SetActive(false);
  EXPECT_FALSE(bar_.m_p_thumb->m_flags & kViewVisible);
  EXPECT_FALSE(bar_.m_p_forward_arrow->m_flags & kButtonClickable);
  bar_.OnEvent(Event(kViewEventWheel, kViewEventNoSender, 0, 0, -1));
  EXPECT_EQ(bar_.m_position, 0);
  bar_.m_p_thumb->SetVisible(true);
  EXPECT_FALSE(bar_.m_p_thumb->m_flags & kViewVisible) << "the thumb shows only on an active bar";
}

TEST_F(ScrollBar, HeldArrowRepeatsWhileHoveredHeldAndActive) {
  MakeBar(100, 1000, 10, 100);
  OpenWindow();
  const IntRect down = bar_.m_p_forward_arrow->GetAbsoluteRect();
  InputScript& s = h_->script();
  s.MoveTo(down.x + 8, down.y + 8).LeftDown();
  EXPECT_EQ(bar_.m_position, 100) << "the press itself does not step";
  // Counted from the press, the checks fall at 320, 350, 450, 480, 560 and 590 ms, just before and
  // just after the steps due at 333, 453 and 573.
  s.Wait(320);
  EXPECT_EQ(bar_.m_position, 100);
  s.Wait(30);
  EXPECT_EQ(bar_.m_position, 101) << "first repeat 333 ms after the press";
  // Then at 453, 573, ... ms: every 120 ms.
  s.Wait(100);
  EXPECT_EQ(bar_.m_position, 101);
  s.Wait(30);
  EXPECT_EQ(bar_.m_position, 102);
  s.Wait(80);
  EXPECT_EQ(bar_.m_position, 102);
  s.Wait(30);
  EXPECT_EQ(bar_.m_position, 103);
  // The held arrow keeps the capture, so the hover stays on it while the
  // cursor is on the screen; another hover view stops the repeats.
  h_->display()->m_p_hover = &window_;
  const int32_t left_at = bar_.m_position;
  // Four more steps would fall due in this time if the repeats went on.
  s.Wait(500);
  EXPECT_EQ(bar_.m_position, left_at);
  s.LeftUp();

  // The application losing the focus stops them too.
  s.MoveTo(down.x + 8, down.y + 8).LeftDown();
  // Past the first repeat at 333 ms, so the repeats are running when the focus goes. The next 480
  // ms would hold four more.
  s.Wait(350);
  const int32_t before = bar_.m_position;
  g_app_active = 0;
  s.Wait(480);
  EXPECT_EQ(bar_.m_position, before);
  g_app_active = 1;
  s.LeftUp();
  // Read after LeftUp, because a release over the arrow completes a click and can itself move the
  // bar by one.
  const int32_t released = bar_.m_position;
  s.Wait(480);
  EXPECT_EQ(bar_.m_position, released) << "released: no more steps";
}

TEST_F(ScrollBar, PressAndRefusalSoundsReachTheSoundCalls) {
  MakeBar(100, 1000, 10, 100);
  OpenWindow();
  const IntRect up = bar_.m_p_back_arrow->GetAbsoluteRect();
  h_->script().MoveTo(up.x + 8, up.y + 8).LeftDown().LeftUp();
  EXPECT_EQ(bar_.m_position, 99);
  bar_.SetActive(false);
  bar_.SetEnabled(true);
  // The cursor still rests on the back arrow, so this press meets the same button on a bar that is
  // no longer active. It gives effect 5 in place of 1, and the exact list shows one sound for each
  // press and release.
  h_->script().LeftDown().LeftUp();
  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect"}),
            (std::vector<std::string>{"PlaySoundEffect 1", "PlaySoundEffect 5"}));
}

}  // namespace
}  // namespace orvex::test
