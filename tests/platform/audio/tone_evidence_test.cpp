// The evidence sequence of tools/audio_tone rendered on a hand-driven
// output: the levels of each second, per side, and the doubled tone.
#include <gtest/gtest.h>

#include "tests/platform/audio/audio_test_support.h"
#include "tools/audio_tone/tone_sequence.h"

namespace orvex::test {
namespace {

namespace an = orvex::test::audio;

TEST(AudioToneEvidence, EachSecondHasItsLevels) {
  ManualDevice dev;
  std::vector<pa::IDirectSoundBuffer8*> buffers;
  ASSERT_EQ(audio_tone::StartToneSequence(dev.ds(), &buffers), pa::S_OK);
  std::vector<float> l, r;
  dev.RenderSides(48000 * audio_tone::kSegments, &l, &r);
  for (int s = 0; s < audio_tone::kSegments; ++s) {
    const audio_tone::Expected& e = audio_tone::kExpected[s];
    SCOPED_TRACE(e.setting);
    const auto left = std::span<const float>(l).subspan(48000 * s, 48000);
    const auto right = std::span<const float>(r).subspan(48000 * s, 48000);
    for (auto [want, side] : {std::pair{e.left_db, left}, std::pair{e.right_db, right}}) {
      if (want < -90) {
        EXPECT_LT(an::RmsDb(side), -90);
      } else {
        EXPECT_NEAR(an::RmsDb(side), want, 0.1);
        EXPECT_NEAR(an::ToneDb(side, 48000, e.tone_hz), want, 0.1);
      }
    }
  }
  // Segment 3 holds its tone at 2000 Hz, not at 1000.
  const auto third = std::span<const float>(l).subspan(48000 * 3, 48000);
  EXPECT_LT(an::ToneDb(third, 48000, 1000), -60);
  for (auto* b : buffers) b->Release();
}

}  // namespace
}  // namespace orvex::test
