// The audio analysis toolkit's own checks, on signals built here.
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/audio/audio_analysis.h"

namespace orvex::test::audio {
namespace {

// The amplitude is the peak, not the RMS level; the phase starts at 0.
std::vector<float> Sine(size_t n, double hz, double amplitude, double rate = 48000) {
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
  return s;
}

TEST(AudioAnalysis, PeakAndRmsOfASine) {
  // -6.0206 dB is a gain of 0.5. A sine's RMS lies 3.01 dB below its peak, hence -9.03. Silence
  // has no finite level in dB.
  const auto s = Sine(48000, 1000, DbToGain(-6.0206));
  EXPECT_NEAR(PeakDb(s), -6.02, 0.01);
  EXPECT_NEAR(RmsDb(s), -9.03, 0.01);
  EXPECT_TRUE(std::isinf(RmsDb(std::vector<float>(100, 0.0f))));
}

TEST(AudioAnalysis, GoertzelFindsAToneInNoise) {
  // The fixed seed makes the noise the same on each run.
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 0.1f);  // -20 dBFS
  auto s = Sine(48000, 880, 0.01);                    // 40 dB below full scale
  for (float& v : s) v += noise(rng);
  // ToneDb reports the RMS level of the tone, 0.01 / sqrt(2) or about -43 dB, although the noise
  // around it is at -20.
  EXPECT_NEAR(ToneDb(s, 48000, 880), GainToDb(0.01 / std::numbers::sqrt2), 1.0);
  EXPECT_LT(ToneDb(s, 48000, 900), ToneDb(s, 48000, 880) - 12);
}

TEST(AudioAnalysis, GapsLongerThanTheMinimum) {
  auto s = Sine(48000, 440, 0.5);
  for (size_t i = 10000; i < 10000 + 240; ++i) s[i] = 0;  // 5 ms
  for (size_t i = 30000; i < 30000 + 144; ++i) s[i] = 0;  // 3 ms
  // At 48 kHz the minimum of 4 ms is 192 samples: the gap of 240 is reported, the one of 144 is
  // not.
  const auto gaps = FindGaps(s, 48000, -60, 4);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].start, 10000u);
  EXPECT_EQ(gaps[0].length, 240u);
}

TEST(AudioAnalysis, ClicksAreSecondDifferenceOutliers) {
  const auto clean = Sine(48000, 440, 0.5);
  EXPECT_TRUE(FindClicks(clean).empty());
  auto stepped = clean;
  // A lasting offset of about 0.061 from sample 20000 on. The sine's own second difference stays
  // below 0.002, so the jump stands out.
  for (size_t i = 20000; i < stepped.size(); ++i) stepped[i] += 2000.0f / 32768.0f;
  const auto clicks = FindClicks(stepped);
  ASSERT_FALSE(clicks.empty());
  EXPECT_EQ(clicks.front(), 20000u);
}

TEST(AudioAnalysis, FadesFitTheirOwnCurve) {
  // 500 ms of a 1 kHz tone faded out linearly or along the square curve,
  // enveloped in 5 ms windows.
  for (int curve : {1, 3}) {
    auto s = Sine(24000, 1000, 1.0);
    for (size_t i = 0; i < s.size(); ++i) s[i] *= static_cast<float>(CurveValue(curve, 1.0 - double(i) / s.size()));
    const auto env = Envelope(s, 48000, 5);
    std::vector<double> gains;
    // A window of 5 ms holds five whole cycles of the tone, so its RMS is steady; the factor
    // sqrt(2) turns it back into the peak gain that the curve describes.
    for (double db : env) gains.push_back(DbToGain(db) * std::numbers::sqrt2);
    const int other = curve == 1 ? 3 : 1;
    EXPECT_TRUE(FitsCurve(gains, 1.0, 0.0, curve, 0.02)) << CurveFitError(gains, 1.0, 0.0, curve);
    // The wrong curve must fail at the same tolerance, or the check above would prove little.
    EXPECT_FALSE(FitsCurve(gains, 1.0, 0.0, other, 0.02)) << CurveFitError(gains, 1.0, 0.0, other);
  }
}

TEST(AudioAnalysis, WavRoundTripAndRefusals) {
  WavData d;
  d.rate = 22050;
  d.channels = 2;
  // These values are exact multiples of 1/32768, so they survive 16 bits unchanged and can be
  // compared for equality.
  d.samples = {0.5f, -0.5f, 0.25f, -1.0f};
  WavData back;
  std::string error;
  ASSERT_TRUE(ParseWav(MakeWav16(d), &back, &error)) << error;
  EXPECT_EQ(back.rate, 22050u);
  EXPECT_EQ(back.samples, d.samples);
  ASSERT_TRUE(ParseWav(MakeWavFloat(d), &back, &error)) << error;
  EXPECT_EQ(back.samples, d.samples);
  EXPECT_FALSE(ParseWav("RIFF", &back, &error));
  // 30 bytes end inside the usual 44-byte header.
  std::string truncated = MakeWav16(d).substr(0, 30);
  EXPECT_FALSE(ParseWav(truncated, &back, &error));
}

}  // namespace
}  // namespace orvex::test::audio
