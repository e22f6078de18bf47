// The slider over the UI harness: layout, the value and pixel arithmetic,
// the buttons' clickable states, pressing and dragging on the track, the
// change events and the arrows' repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "platform/sj.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui_harness.h"
#include "tests/support/ui/harness_test.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/slider_view.h"

namespace orvex::test {
namespace {

// Builds a real slider inside a recording parent window, drives it with scripted mouse input and
// waits, then reads its fields and the positions the parent received. Each test goes through Make,
// which attaches the slider, sets its range, opens the window and only then empties the record, so
// what a test counts comes from its own actions. Expected numbers rest on one geometry: width 400,
// a thumb 20 wide and 124 pixels of thumb travel.
bool Same(const IntRect& a, const IntRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

constexpr int32_t kSliderId = 0x55;
constexpr IntPoint kOrigin{100, 200};

// Records the slider's change events (its own id) that reach it.
struct Parent : CWindow {
  // Checks type and id together, so other events arriving here are not counted. The recorded m_x
  // is the thumb's pixel on the track, not the slider's value.
  int OnEvent(const ViewEvent& e) override {
    if (e.m_type == kViewEventClick && e.m_id == kSliderId) xs.push_back(e.m_x);
    return 0;
  }
  std::vector<int32_t> xs;
};

class SliderView : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the next line could use a null h_.
    if (HasFatalFailure()) return;
    // The window sits at 0, 0, so the slider's position in it is also its screen position, which
    // TrackPoint relies on.
    parent_.Setup(h_->allocator(), 1, {0, 0, 1200, 700}, 0x2000, nullptr);
  }
  void TearDown() override {
    // Without a harness the window was never set up, so there is nothing to undo.
    if (h_ == nullptr) return;
    parent_.Close();
    // The slider is unlinked before its graphics go, and the child is released before its parent.
    DetachChildView(&parent_, &slider_);
    slider_.ReleaseGraphics();
    parent_.ReleaseGraphics();
  }
  // A slider of width 400 at kOrigin with the range, the window open.
  void Make(uint32_t maximum, uint32_t minimum, uint32_t value) {
    // Attaching comes before Open because the slider's parts are registered when the window opens.
    slider_.Create(h_->allocator(), kSliderId, 0x2100, &parent_, {kOrigin.x, kOrigin.y, 400, 36});
    AttachChildView(&slider_, &parent_);
    slider_.SetRange(maximum, minimum, value);
    parent_.Open();
    parent_.xs.clear();
  }
  static bool Clickable(const CView* v) { return v != nullptr && (v->m_flags & kButtonClickable) != 0; }
  static bool Shown(const CImageSprite* s) { return s != nullptr && (s->m_flags & kSpriteVisible) != 0; }
  // A point on the track at the thumb's pixel p.
  static IntPoint TrackPoint(int32_t p) {
    // Adding half the thumb's width aims at its centre, so a press here puts the thumb's left edge
    // at p. For p = 31, x is 100 + 128 + 31 + 10 = 269.
    return {kOrigin.x + kSliderFillX + p + kSliderThumbWidth / 2, kOrigin.y + 18};
  }
  // Where a button's centre is.
  static IntPoint Centre(const CView* v) {
    const IntPoint at = v->GetAbsolutePos();
    return {at.x + v->m_w / 2, at.y + v->m_h / 2};
  }

  Parent parent_;
  CSliderView slider_;
};

TEST_F(SliderView, DefaultsAndLayoutAtWidth400) {
  CSliderView fresh;
  EXPECT_EQ(fresh.m_minimum, 0u);
  EXPECT_EQ(fresh.m_maximum, 1u);
  EXPECT_EQ(fresh.m_step, 1);
  EXPECT_EQ(fresh.m_quantum, 1);
  EXPECT_EQ(fresh.m_track_length, 1);

  Make(100, 0, 0);
  // The travel is the track's 144 pixels less the thumb's 20, since positions refer to the thumb's
  // left edge.
  EXPECT_EQ(slider_.m_track_length, 124);
  EXPECT_EQ(slider_.m_part_rects[kSliderFill].x, 128);
  EXPECT_TRUE(Same(slider_.m_button_rects[kSliderMinimum], {0, 0, 90, 36}));
  EXPECT_TRUE(Same(slider_.m_button_rects[kSliderMaximum], {310, 0, 90, 36}));
  EXPECT_EQ(slider_.m_button_rects[kSliderStepDown].x, 95);
  EXPECT_EQ(slider_.m_button_rects[kSliderStepUp].x, 273);
  EXPECT_EQ(slider_.m_part_rects[kSliderLeftCap].x, 90);
  EXPECT_EQ(slider_.m_part_rects[kSliderRightCap].x, 268);
  EXPECT_TRUE(Same(slider_.m_part_rects[kSliderTrack], {128, 0, 144, 36}));
  for (const CImageSprite* part : slider_.m_p_parts) {
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->m_z, 0x2101u);
    EXPECT_EQ(part->m_blit.m_operator, 2);
    EXPECT_NE(part->m_p_screen, nullptr) << "registered when the window opened";
  }
  EXPECT_EQ(slider_.m_p_parts[kSliderFill]->m_blit.m_geometry, 2) << "the fill stretches with nearest geometry";
  ASSERT_NE(slider_.m_p_minimum_button, nullptr);
  EXPECT_STREQ(slider_.m_p_minimum_button->m_caption, "最小"_sj);
  EXPECT_STREQ(slider_.m_p_maximum_button->m_caption, "最大"_sj);
  EXPECT_NE(slider_.m_p_step_up->m_flags & kButtonAutoRepeat, 0u);
}

TEST_F(SliderView, ValueAndPixelArithmetic) {
  Make(100, 0, 50);
  // 50 * 124 / 100 = 62.
  EXPECT_EQ(slider_.ValueToPixel(50), 62);
  EXPECT_EQ(slider_.m_p_parts[kSliderThumb]->m_x, 128 + 62);
  EXPECT_EQ(slider_.m_p_parts[kSliderFill]->m_w, 62 + 10) << "the fill reaches the thumb's centre";

  slider_.SetRange(5000, 0, 0);
  EXPECT_EQ(slider_.m_step, 100);
  EXPECT_EQ(slider_.m_quantum, 100);
  // Runs past both ends of 0..124. The result is unsigned, so a negative pixel that was not
  // clamped would wrap to a huge value and break the upper bound.
  for (int32_t p = -3; p <= 130; ++p) {
    const uint32_t v = slider_.PixelToValue(p);
    EXPECT_EQ(v % 100, 0u) << "pixel " << p;
    EXPECT_LE(v, 5000u);
  }
  EXPECT_EQ(slider_.PixelToValue(124), 5000u);

  // A full 32-bit range keeps its proportions (64-bit intermediates).
  slider_.SetRange(0xFFFFFFFFu, 0, 0);
  // 0x80000000 * 124 is a multiple of 2^32, so a 32-bit product would be 0 and the thumb would
  // land at pixel 0 instead of 62.
  EXPECT_EQ(slider_.ValueToPixel(0x80000000u), 62);
  EXPECT_EQ(slider_.ValueToPixel(0x40000000u), 31);
  // Compared in units of 100000000 (both sides give 21), because the value for a pixel is rounded
  // and need not be exactly 0x80000000.
  EXPECT_EQ(slider_.PixelToValue(62) / 100000000u, 0x80000000u / 100000000u);
}

TEST_F(SliderView, ButtonsFollowTheValue) {
  struct Case {
    uint32_t maximum, minimum, value;
    bool down, up, thumb_shown;
  };
  // At either end only the buttons leading away from it stay clickable. An empty range (7..7)
  // disables all four and hides thumb and fill.
  const Case table[] = {
      {100, 0, 100, true, false, true}, {100, 0, 0, false, true, true},   {100, 0, 40, true, true, true},
      {7, 7, 7, false, false, false},   {100, 0, 250, true, false, true},  // clamped to the maximum
  };
  Make(100, 0, 50);
  // The rows share one slider, so buttons and parts must also recover from the previous row, as
  // when 7..7 is followed by 0..100.
  for (const Case& c : table) {
    slider_.SetRange(c.maximum, c.minimum, c.value);
    const std::string at =
        std::to_string(c.minimum) + ".." + std::to_string(c.maximum) + " @" + std::to_string(c.value);
    EXPECT_EQ(Clickable(slider_.m_p_step_down), c.down) << at;
    EXPECT_EQ(Clickable(slider_.m_p_minimum_button), c.down) << at;
    EXPECT_EQ(Clickable(slider_.m_p_step_up), c.up) << at;
    EXPECT_EQ(Clickable(slider_.m_p_maximum_button), c.up) << at;
    EXPECT_EQ(Shown(slider_.m_p_parts[kSliderThumb]), c.thumb_shown) << at;
    EXPECT_EQ(Shown(slider_.m_p_parts[kSliderFill]), c.thumb_shown) << at;
  }
}

TEST_F(SliderView, ArrowsAndEndButtonsStep) {
  struct Case {
    uint32_t maximum, value;
    const char* button;
    uint32_t expected;
  };
  // In 0..5000 a step is 100: 30 down must stop at 0 rather than wrap below zero, and 4950 up
  // stops at 5000, not 5050.
  const Case table[] = {
      {100, 100, "down", 99}, {100, 0, "down", 0}, {5000, 30, "down", 0}, {5000, 4950, "up", 5000},
      {5000, 300, "up", 400}, {100, 60, "min", 0}, {100, 60, "max", 100},
  };
  Make(100, 0, 50);
  for (const Case& c : table) {
    slider_.SetRange(c.maximum, 0, c.value);
    const std::string b = c.button;
    CView* button = b == "down"  ? static_cast<CView*>(slider_.m_p_step_down)
                    : b == "up"  ? static_cast<CView*>(slider_.m_p_step_up)
                    : b == "min" ? static_cast<CView*>(slider_.m_p_minimum_button)
                                 : static_cast<CView*>(slider_.m_p_maximum_button);
    // Emptied after SetRange, so only the click's own event is counted.
    parent_.xs.clear();
    const IntPoint at = Centre(button);
    h_->script().MoveTo(at.x, at.y).LeftDown().LeftUp();
    EXPECT_EQ(slider_.m_value, c.expected) << b << " from " << c.value << " in 0.." << c.maximum;
    // The row already at its minimum changes nothing, so no event is expected from it.
    if (c.expected != c.value) {
      ASSERT_EQ(parent_.xs.size(), 1u) << b << " from " << c.value;
      EXPECT_EQ(parent_.xs[0], slider_.ValueToPixel(c.expected));
    }
  }
}

TEST_F(SliderView, PressJumpsAndDragFollowsOnlyOnTheSlider) {
  Make(100, 0, 50);
  InputScript& s = h_->script();
  const IntPoint p31 = TrackPoint(31);
  s.MoveTo(p31.x, p31.y).LeftDown();
  // 31 * 100 / 124 = 25, and 25 converts back to pixel 31 exactly. Pixel 93 and value 75 pair up
  // the same way.
  EXPECT_EQ(slider_.m_value, 25u);
  EXPECT_EQ(slider_.m_p_parts[kSliderThumb]->m_x, 128 + slider_.ValueToPixel(25));
  ASSERT_EQ(parent_.xs.size(), 1u) << "one change event, no event for the press itself";
  EXPECT_EQ(parent_.xs[0], slider_.ValueToPixel(25));

  const IntPoint p93 = TrackPoint(93);
  s.MoveTo(p93.x, p93.y);
  EXPECT_EQ(slider_.m_value, 75u);
  EXPECT_EQ(parent_.xs.back(), 93);
  // Off the slider the thumb stays.
  s.MoveTo(p93.x, kOrigin.y + 80);
  // Had the drag still followed, track pixel 10 would have brought the value down to about 8.
  s.MoveTo(TrackPoint(10).x, kOrigin.y + 80);
  EXPECT_EQ(slider_.m_value, 75u);
  // Released off the slider, yet the drag must end: otherwise the next move, over track pixel 31,
  // would set 25 again.
  s.LeftUp();
  // Moves without the button send nothing.
  parent_.xs.clear();
  s.MoveTo(p31.x, p31.y);
  EXPECT_EQ(slider_.m_value, 75u);
  EXPECT_TRUE(parent_.xs.empty());
}

TEST_F(SliderView, HiddenSliderReportsNothing) {
  Make(100, 0, 50);
  slider_.SetVisible(false);
  // Hiding suppresses the report but not the change: the new value is stored at once.
  slider_.SetRange(100, 0, 10);
  EXPECT_EQ(slider_.m_value, 10u);
  EXPECT_TRUE(parent_.xs.empty());
  EXPECT_FALSE(Shown(slider_.m_p_parts[kSliderTrack]));
  slider_.SetVisible(true);
  EXPECT_TRUE(Shown(slider_.m_p_parts[kSliderTrack]));
}

TEST_F(SliderView, HeldArrowRepeatsAfter333ThenEvery120Ms) {
  Make(100, 0, 10);
  const IntPoint at = Centre(slider_.m_p_step_up);
  InputScript& s = h_->script();
  s.MoveTo(at.x, at.y).LeftDown();
  EXPECT_EQ(slider_.m_value, 10u) << "a press alone does not step";
  // The waits add up from the press: 320 and 340 ms lie either side of the first repeat at 333,
  // 450 and 455 either side of the second at 453.
  s.Wait(320, 1);
  EXPECT_EQ(slider_.m_value, 10u);
  s.Wait(20, 1);
  EXPECT_EQ(slider_.m_value, 11u) << "first repeat at 333 ms";
  s.Wait(110, 1);
  EXPECT_EQ(slider_.m_value, 11u);
  s.Wait(5, 1);
  EXPECT_EQ(slider_.m_value, 12u) << "then every 120 ms";
  // Now 695 ms after the press, past the repeats at 573 and 693, hence two more steps.
  s.Wait(240, 1);
  EXPECT_EQ(slider_.m_value, 14u);
  s.LeftUp();
  EXPECT_EQ(slider_.m_value, 15u) << "the release clicks once";
  // Long enough for several more repeats (the next was due at 813 ms), so a timer surviving the
  // release would show.
  s.Wait(500, 1);
  EXPECT_EQ(slider_.m_value, 15u);
}

TEST_F(SliderView, DetachingReleasesTheParts) {
  Make(100, 0, 50);
  // TearDown closes this window again, so Close has to tolerate a second call. The pointers
  // checked below must be null rather than left pointing at released parts.
  parent_.Close();
  EXPECT_EQ(slider_.m_created, 0);
  for (const CImageSprite* part : slider_.m_p_parts) EXPECT_EQ(part, nullptr);
  EXPECT_EQ(slider_.m_p_step_up, nullptr);
  EXPECT_EQ(slider_.m_p_first_child, nullptr);
}

}  // namespace
}  // namespace orvex::test
