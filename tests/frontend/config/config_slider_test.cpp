// The settings editor's volume slider previews its sound at the new volume:
// on a press, on a release on the track at another value, and on its
// buttons; never on a release elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/config/config_slider.h"
#include "graphics/view/window.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui/harness_test.h"
#include "ui/widgets/caption_button.h"

namespace orvex::test {
namespace {

constexpr IntPoint kOrigin{100, 200};

// Hosts one slider in a parent window and drives it with scripted mouse input; the calls recorded
// by the sound double are what each test checks.
class ConfigSlider : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so this check keeps h_
    // from being used when the harness didn't start.
    if (HasFatalFailure()) return;
    parent_.Setup(h_->allocator(), 1, {0, 0, 1200, 700}, 0x2000, nullptr);
  }
  void TearDown() override {
    parent_.Close();
    DetachChildView(&parent_, &slider_);
    slider_.ReleaseGraphics();
    parent_.ReleaseGraphics();
  }
  // A negative sound leaves the preview unset. The doubles are reset last, so calls made while
  // building the slider don't count in the test.
  void Make(int sound) {
    slider_.Create(h_->allocator(), 5648, 0x2100, &parent_, {kOrigin.x, kOrigin.y, 680, 36});
    AttachChildView(&slider_, &parent_);
    slider_.SetRange(100, 0, 40);
    if (sound >= 0) slider_.SetPreviewSound(sound);
    parent_.Open();
    ResetDoubles();
  }
  // Turns an offset along the track into a screen point at the middle of the thumb there; y is 18
  // down, half of the slider's height of 36.
  static IntPoint TrackPoint(int32_t p) {
    return {kOrigin.x + kSliderFillX + p + kSliderThumbWidth / 2, kOrigin.y + 18};
  }
  static std::vector<std::string> SoundCalls() {
    return DoubleCallsStartingWith(
        {"PlaySoundEffect", "StopAllSounds", "StopVoices", "SetSoundEffectVolume", "SetVoiceVolume"});
  }

  CWindow parent_;
  CConfigSliderView slider_;
};

TEST_F(ConfigSlider, ThumbPressPlaysOnceAndOnlyATrackReleaseAtAnotherValuePlaysAgain) {
  Make(1);
  InputScript& s = h_->script();
  const IntPoint thumb = TrackPoint(slider_.ValueToPixel(40));
  s.MoveTo(thumb.x, thumb.y).LeftDown();
  // The press puts the thumb under the pointer (a pixel may round the value).
  const std::string at_press = std::to_string(slider_.m_value);
  EXPECT_EQ(SoundCalls(),
            (std::vector<std::string>{"StopAllSounds 0", "SetSoundEffectVolume " + at_press, "PlaySoundEffect 1"}));
  ResetDoubles();
  // y is 320 here, below the slider's 200 to 236, so the release falls outside it.
  s.MoveTo(thumb.x, kOrigin.y + 120).LeftUp();  // released off the slider
  EXPECT_TRUE(SoundCalls().empty());

  ResetDoubles();
  s.MoveTo(thumb.x, thumb.y).LeftDown();
  ResetDoubles();
  const IntPoint later = TrackPoint(slider_.ValueToPixel(70));
  // The move drags the thumb before the release. The list below holds just one preview, so the
  // drag itself played nothing.
  s.MoveTo(later.x, later.y).LeftUp();
  const uint32_t moved = slider_.m_value;
  // A release at an unchanged value is silent, so the value must have moved for the next check to
  // hold.
  ASSERT_NE(std::to_string(moved), at_press);
  EXPECT_EQ(SoundCalls(), (std::vector<std::string>{"StopAllSounds 0", "SetSoundEffectVolume " + std::to_string(moved),
                                                    "PlaySoundEffect 1"}));

  // Released on the track without a change: nothing.
  s.MoveTo(later.x, later.y).LeftDown();
  ResetDoubles();
  s.LeftUp();
  EXPECT_TRUE(SoundCalls().empty());
}

TEST_F(ConfigSlider, VoicePreviewStopsVoicesAndButtonsPreviewSilently) {
  Make(845);
  InputScript& s = h_->script();
  const IntPoint thumb = TrackPoint(slider_.ValueToPixel(40));
  // The release comes at the value already previewed by the press, so one set of calls is
  // expected, not two. Sound 845 goes through the voice calls, where sound 1 used the effect
  // calls.
  s.MoveTo(thumb.x, thumb.y).LeftDown().LeftUp();
  EXPECT_EQ(SoundCalls(), (std::vector<std::string>{"StopVoices", "SetVoiceVolume " + std::to_string(slider_.m_value),
                                                    "PlaySoundEffect 845"}));

  ResetDoubles();
  const IntPoint at = slider_.m_p_maximum_button->GetAbsolutePos();
  s.MoveTo(at.x + 5, at.y + 5).LeftDown().LeftUp();
  EXPECT_EQ(slider_.m_value, 100u);
  EXPECT_EQ(SoundCalls(), (std::vector<std::string>{"StopVoices", "SetVoiceVolume 100", "PlaySoundEffect 845"}))
      << "the button itself makes no sound";
}

TEST_F(ConfigSlider, WithoutPreviewNothingPlays) {
  Make(-1);
  InputScript& s = h_->script();
  const IntPoint thumb = TrackPoint(slider_.ValueToPixel(40));
  const IntPoint later = TrackPoint(slider_.ValueToPixel(80));
  s.MoveTo(thumb.x, thumb.y).LeftDown().MoveTo(later.x, later.y).LeftUp();
  // The slider still moves; only the preview is absent.
  EXPECT_NE(slider_.m_value, 40u);
  EXPECT_TRUE(SoundCalls().empty());
}

}  // namespace
}  // namespace orvex::test
