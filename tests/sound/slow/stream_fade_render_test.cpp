// A streamed sound's curved fade-in judged by its output rendered in wall-clock
// time: it needs real time, so it runs with the slow sound tests.
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/sink.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/stream_player.h"
#include "tests/sound/hvsl/stream_render_fixture.h"
#include "tests/support/audio/audio_analysis.h"
#include "tests/support/temp_tree.h"
#include "tools/mkdata/writers/sound/sound_fixtures.h"
#include "tools/mkdata/writers/sound/tone.h"

namespace hvsl {
namespace {

namespace pa = platform::audio;
namespace an = orvex::test::audio;
using std::chrono::milliseconds;

using test::StreamRenderTest;

TEST_F(StreamRenderTest, SquareFadeInFollowsItsCurveInWallClockTime) {
  orvex::test::TempTree tree;
  const std::string wav = tree.Path("fade.wav");
  {
    pa::PacedSink sink(wav);
    Open(&sink);
    const std::string stream = mkdata::FixtureOgg();
    CHvslStrFile file;
    ASSERT_EQ(file.OpenMemory(stream.data(), static_cast<uint32_t>(stream.size())), 0);
    HvslStreamPlayParams p;
    p.fadeIn = 2000;
    p.curve = 3;
    ASSERT_EQ(player_->Play(&file, 0, p), 0);
    const auto until = std::chrono::steady_clock::now() + milliseconds(2300);
    while (std::chrono::steady_clock::now() < until) {
      device_->Update(0);
      std::this_thread::sleep_for(milliseconds(10));
    }
    HvslDestroyStreamPlayer(player_);
    player_ = nullptr;
    HvslDestroyDevice(device_);
    device_ = nullptr;
    sink.Stop();
  }
  an::WavData data;
  std::string error;
  ASSERT_TRUE(an::ReadWav(wav, &data, &error)) << error;
  const std::vector<float> left = an::Channel(data.samples, 2, 0);
  size_t start = 0;
  while (start < left.size() && left[start] == 0.0f) ++start;
  ASSERT_LT(start + 96000, left.size());
#ifndef __SANITIZE_THREAD__
  // 20 ms windows over the fade: its gain against the full level after it.
  const std::vector<float> full(
      left.begin() + static_cast<std::ptrdiff_t>(start + 96000 + 2400),
      left.begin() + static_cast<std::ptrdiff_t>(std::min(left.size(), start + 96000 + 7200)));
  const double full_db = an::ToneDb(full, 48000, 440);
  std::vector<double> gains;
  for (size_t at = start + 960; at + 960 <= start + 96000; at += 960 * 4) {
    const std::vector<float> w(left.begin() + static_cast<std::ptrdiff_t>(at - 960),
                               left.begin() + static_cast<std::ptrdiff_t>(at + 960));
    gains.push_back(an::DbToGain(an::ToneDb(w, 48000, 440) - full_db));
  }
  // Within 1 dB of the square curve from a quarter of the way on, allowing
  // the output's ±30 ms of wall-clock timing and the worker's 30 ms steps.
  size_t checked = 0;
  for (size_t i = 0; i < gains.size(); ++i) {
    const double x = static_cast<double>(i) * 80.0 / 2000.0 + 0.01;
    if (x < 0.25) continue;
    const double lo = an::CurveValue(3, std::max(0.0, x - 0.03));
    const double hi = an::CurveValue(3, std::min(1.0, x + 0.03));
    EXPECT_GE(an::GainToDb(gains[i]), an::GainToDb(lo) - 1.0) << i;
    EXPECT_LE(an::GainToDb(gains[i]), an::GainToDb(hi) + 1.0) << i;
    ++checked;
  }
  EXPECT_GT(checked, 12u);
#endif
}

}  // namespace
}  // namespace hvsl
