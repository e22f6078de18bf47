// The tone-code identifier behind `sndtool identify`: music numbers and
// adaptive sections, voice ids and bank sounds, alone and mixed.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/mkdata/writers/sound/tone_code.h"
#include "tools/mkdata/writers/sound/tone_identify.h"

namespace orvex::test {
namespace {

// Builds sums of sine tones at the frequencies the tone-code functions give for a number, runs
// them through the identifier and compares the names that come back. Mix makes the samples and
// Names reduces the findings to their names. Both use this one sample rate; if they differed, the
// pitches would read shifted and no code would match.
constexpr double kRate = 48000;

// Every frequency gets the full amplitude, not a share of it, so a two-tone voice peaks at up to
// 0.5. An empty list leaves zeros, which is the silence case.
std::vector<float> Mix(const std::vector<double>& hz, double seconds, double amplitude = 0.25) {
  std::vector<float> s(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < s.size(); ++i) {
    double v = 0;
    for (double f : hz) v += amplitude * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / kRate);
    s[i] = static_cast<float>(v);
  }
  return s;
}

std::vector<std::string> Names(const std::vector<float>& s) {
  std::vector<std::string> names;
  for (const mkdata::ToneFinding& f : mkdata::IdentifyTones(s, kRate)) names.push_back(f.name);
  return names;
}

TEST(ToneIdentify, NamesWhatEachBandCarries) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::vector<double> hz;
    double seconds;
    V names;
  } cases[] = {
      {"music 2", {mkdata::MusicToneHz(2)}, 0.5, V{"BGM02"}},
      {"music 3", {mkdata::MusicToneHz(3)}, 0.5, V{"BGM03"}},
      {"battle section 0", {mkdata::MusicToneHz(40)}, 0.5, V{"battle section 0"}},
      {"battle section 3", {mkdata::MusicToneHz(43)}, 0.5, V{"battle section 3"}},
      {"BGM30 section 1", {mkdata::MusicToneHz(53)}, 0.5, V{"BGM30 section 1"}},
      {"voice 963", {mkdata::VoiceLowHz(963), mkdata::VoiceHighHz(963)}, 0.15, V{"voice 963"}},
      {"voice 3272", {mkdata::VoiceLowHz(3272), mkdata::VoiceHighHz(3272)}, 0.15, V{"voice 3272"}},
      {"bank sound 12", {mkdata::BankToneHz(12)}, 0.2, V{"bank sound 12"}},
      {"bank sound 130", {mkdata::BankToneHz(130)}, 0.3, V{"bank sound 130"}},
      {"silence", {}, 0.3, V{}},
  };
  // The whole vector is compared, so an extra finding fails a case just as a missing one does.
  for (const Case& c : cases) EXPECT_EQ(Names(Mix(c.hz, c.seconds)), c.names) << c.what;
}

TEST(ToneIdentify, AVoiceOverMusicIsFoundWithTheMusic) {
  std::vector<float> music = Mix({mkdata::MusicToneHz(43)}, 0.15, 0.2);
  const std::vector<float> voice = Mix({mkdata::VoiceLowHz(963), mkdata::VoiceHighHz(963)}, 0.15, 0.25);
  // Both signals last 0.15 s and so have equal lengths; the sum stays within 0.2 + 2 * 0.25 = 0.7.
  for (size_t i = 0; i < music.size(); ++i) music[i] += voice[i];
  const std::vector<std::string> names = Names(music);
  // Looks for each name separately, which leaves the order of the findings open.
  EXPECT_NE(std::find(names.begin(), names.end(), "voice 963"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "battle section 3"), names.end());
}

}  // namespace
}  // namespace orvex::test
