// Adaptive battle music rendered in wall-clock time through the sound
// manager: a section change of a section list joins at the exit point the
// player chose, with a linear cross-fade. It needs real time (the fades run
// on the clock), so it runs with the slow sound tests.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sound/stream/at_stream_player.h"
#include "tests/sound/game/sound_test_support.h"
#include "tools/mkdata/writers/sound/adaptive_writer.h"

namespace orvex::test {
namespace {

constexpr int kRate = 48000;
constexpr int kOldNumber = mkdata::kTwoSectionOldNumber;  // section 0
constexpr int kNewNumber = mkdata::kTwoSectionNewNumber;  // section 3

// The delay before the change: a change within the first pass, and one
// whose exit comes round after the loop has jumped back.
class AdaptiveRenderTest : public SoundManagerFixture, public testing::WithParamInterface<int> {};

TEST_P(AdaptiveRenderTest, SectionChangeCrossFadesAtTheChosenExit) {
  tree_.WriteFile(TreePath(g_bgm_tracks[14].path), mkdata::TwoSectionSampleList());
  ASSERT_NE(Start(), nullptr);
  PlayBgm(14);
  // Until section 0 sounds, then the delay.
  for (int i = 0; i < 300 && (out_.size() < 960 || audio::RmsDb(Slice(out_.size() - 960)) < -40); ++i) Frame(1, true);
  Frame(GetParam() / 10, true);
  ASSERT_TRUE(SetBgmSection(3));
  Frame(300, true);
  const hvsl::adaptive::ExitChoice choice = GetSoundManager()->bgm().player->last_exit();
  ASSERT_GE(choice.point, 0) << "no exit was queued";
#ifndef __SANITIZE_THREAD__
  const std::vector<float> left = audio::Channel(out_, 2, 0);
  size_t onset = 0;
  while (onset < left.size() && std::fabs(left[onset]) < 0.02f) ++onset;
  ASSERT_LT(onset, left.size());
  const double old_hz = mkdata::MusicToneHz(kOldNumber);
  const double new_hz = mkdata::MusicToneHz(kNewNumber);
  auto level = [&](double hz, double from_ms, double len_ms) {
    const auto first = static_cast<size_t>(static_cast<double>(onset) + from_ms * kRate / 1000.0);
    const auto count = static_cast<size_t>(len_ms * kRate / 1000.0);
    if (first + count > left.size()) return -200.0;
    return audio::ToneDb(std::span(left).subspan(first, count), kRate, hz);
  };
  const double expected = static_cast<double>(choice.time);  // ms after the onset
  ASSERT_LT((expected + 800) * kRate / 1000 + static_cast<double>(onset), static_cast<double>(left.size()));
  const double old_full = level(old_hz, expected - 300, 200);
  const double new_full = level(new_hz, expected + 500, 200);
  // Where the new section crosses half its level: the middle of the fade-in.
  double mid = -1;
  for (double t = expected - 200; t < expected + 600; t += 2) {
    if (level(new_hz, t - 10, 20) >= new_full - 6.02) {
      mid = t;
      break;
    }
  }
  ASSERT_GE(mid, 0) << "the target section never rose";
  const double start = mid - 200;
  EXPECT_NEAR(start, expected, 30) << "the cross-fade starts at the chosen exit time";
  if (GetParam() >= 2000) {
    // The exit comes round a loop length later (the stream jumped back to
    // its loop start on the way).
    EXPECT_EQ(choice.time, 3500) << "point 1000 one loop length (2500 ms) on";
  }
  // Both tones mid-way, each near -6 dB (linear curves).
  if (GetParam() < 2000) {
    EXPECT_NEAR(level(old_hz, start + 190, 20) - old_full, -6.02, 1.5);
  }
  EXPECT_NEAR(level(new_hz, start + 190, 20) - new_full, -6.02, 1.5);
  // Over the 400 ms the old level falls and the new one rises.
  std::string trace;
  double last_old = 10, last_new = -200;
  for (double t = start + 25; t < start + 400; t += 50) {
    const double o = level(old_hz, t - 10, 20) - old_full;
    const double n = level(new_hz, t - 10, 20) - new_full;
    trace += " (" + std::to_string(static_cast<int>(o)) + "," + std::to_string(static_cast<int>(n)) + ")";
    EXPECT_LE(o, last_old + 0.5) << trace;
    EXPECT_GE(n, last_new - 0.5) << trace;
    last_old = o;
    last_new = n;
  }
  EXPECT_LT(level(old_hz, start + 450, 50) - old_full, -30) << "the old section has gone after the fade";
  std::printf("adaptive change: exit point %d at %.0f ms, cross-fade from %.0f ms; mid-way old %.2f dB, new %.2f dB\n",
              choice.point, expected, start, level(old_hz, start + 190, 20) - old_full,
              level(new_hz, start + 190, 20) - new_full);
#endif
}

INSTANTIATE_TEST_SUITE_P(Delays, AdaptiveRenderTest, testing::Values(700, 2350));

// Two sections of a section graph: an intro of 1 s and a 2 s entry that is
// its own successor each, a start link and links between the sections.
std::string TwoSectionGraph() {
  mkdata::AdaptiveGraphSpec spec;
  spec.look_ahead = 1000;
  for (int number : {kOldNumber, kNewNumber}) {
    spec.regions.push_back(mkdata::RegionOf(mkdata::BuildAdaptiveStream(number, 1000, 0, false), 0, 1000));
    spec.regions.push_back(mkdata::RegionOf(mkdata::BuildAdaptiveStream(number, 2000, 0, false), 0, 2000));
  }
  spec.entries = {{0, 4, 1, 5}, {0, 0, 2, 5}, {0, 1, 2, 5}, {1, 2, 4, 6}, {1, 3, 4, 6}, {1, 4, 3, -1}, {0, 4, 1, -1}};
  return mkdata::BuildAdaptiveGraph(spec);
}

class AdaptiveGraphRenderTest : public SoundManagerFixture {};

// Asked for section 1 in the middle of section 0's first loop, the music
// moves at the next join that was not yet prepared: the end of that loop,
// 3 s after the start, without a gap.
TEST_F(AdaptiveGraphRenderTest, SectionChangeFollowsTheGraphAtTheNextJoin) {
  tree_.WriteFile(TreePath(g_bgm_tracks[27].path), TwoSectionGraph());
  ASSERT_NE(Start(), nullptr);
  PlayBgm(27);
  for (int i = 0; i < 300 && (out_.size() < 960 || audio::RmsDb(Slice(out_.size() - 960)) < -40); ++i) Frame(1, true);
  Frame(150, true);
  ASSERT_TRUE(SetBgmSection(1));
  Frame(250, true);
#ifndef __SANITIZE_THREAD__
  const std::vector<float> left = audio::Channel(out_, 2, 0);
  size_t onset = 0;
  while (onset < left.size() && std::fabs(left[onset]) < 0.02f) ++onset;
  auto at = [&](double ms) { return onset + static_cast<size_t>(ms * kRate / 1000.0); };
  ASSERT_LT(at(3600), left.size());
  const double new_hz = mkdata::MusicToneHz(kNewNumber);
  const double old_hz = mkdata::MusicToneHz(kOldNumber);
  const double new_full = audio::ToneDb(std::span(left).subspan(at(3300), 9600), kRate, new_hz);
  double rise = -1;
  for (double t = 1500; t < 3600; t += 2) {
    if (audio::ToneDb(std::span(left).subspan(at(t - 10), 960), kRate, new_hz) >= new_full - 6.02) {
      rise = t;
      break;
    }
  }
  ASSERT_GE(rise, 0) << "section 1 never started";
  EXPECT_NEAR(rise, 3000, 30) << "the change comes at the join after the change was asked for";
  EXPECT_LT(audio::ToneDb(std::span(left).subspan(at(3200), 9600), kRate, old_hz), new_full - 30);
  EXPECT_TRUE(audio::FindGaps(std::span(left).subspan(at(2800), 19200), kRate, -40, 5).empty()) << "a gap at the join";
  std::printf("graph change: section 1 from %.0f ms after the start\n", rise);
#endif
}

// Twenty regions of one section graph continue one phase-continuous 440 Hz
// sine (lead 0): the joins leave no hole and no doubled overlap.
TEST_F(AdaptiveGraphRenderTest, TwentyRegionsJoinWithoutGaps) {
  mkdata::AdaptiveGraphSpec spec;
  spec.look_ahead = 1000;
  constexpr int kRegions = 20;
  // 440 Hz is tone number 42.5: the stream writer takes whole numbers, so
  // the regions carry number 42 (436 Hz), 0.5 s each, 218 whole periods.
  const std::string region = mkdata::BuildAdaptiveStream(42, 500, 0, false);
  for (int i = 0; i < kRegions; ++i) {
    spec.regions.push_back(mkdata::RegionOf(region, 0, 500));
    spec.entries.push_back({0, static_cast<uint16_t>(i), i + 1 < kRegions ? i + 1 : -1, -1});
  }
  tree_.WriteFile(TreePath(g_bgm_tracks[27].path), mkdata::BuildAdaptiveGraph(spec));
  ASSERT_NE(Start(), nullptr);
  PlayBgm(27);
  for (int i = 0; i < 300 && (out_.size() < 960 || audio::RmsDb(Slice(out_.size() - 960)) < -40); ++i) Frame(1, true);
  Frame(kRegions * 50 + 20, true);
#ifndef __SANITIZE_THREAD__
  const std::vector<float> left = audio::Channel(out_, 2, 0);
  size_t onset = 0;
  while (onset < left.size() && std::fabs(left[onset]) < 0.02f) ++onset;
  size_t last = left.size();
  while (last > onset && std::fabs(left[last - 1]) < 0.02f) --last;
  // Each join is exact to a render chunk plus scheduling (25 ms).
  const double played_ms = static_cast<double>(last - onset) * 1000.0 / kRate;
  EXPECT_NEAR(played_ms, kRegions * 500.0, kRegions * 25.0);
  const auto music = std::span(left).subspan(onset + 480, last - onset - 960);
  EXPECT_TRUE(audio::FindGaps(music, kRate, -40, 5).empty()) << "a hole between regions";
  // Neighbouring 20 ms windows (the player volume slides slowly meanwhile).
  const std::vector<double> env = audio::Envelope(music, kRate, 20);
  double worst = 0;
  for (size_t w = 1; w + 1 < env.size(); ++w) worst = std::max(worst, std::fabs(env[w] - env[w - 1]));
  EXPECT_LE(worst, 1.5) << "the level steps at a join";
  std::printf("twenty regions: %.0f ms played for %d ms, largest step between 20 ms windows %.2f dB\n", played_ms,
              kRegions * 500, worst);
#endif
}

}  // namespace
}  // namespace orvex::test
