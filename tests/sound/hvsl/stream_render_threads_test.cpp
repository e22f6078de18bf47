// Streamed sounds judged by their rendered output: a seamless loop over
// three passes (the curved fade-in in wall-clock time is in
// tests/sound/slow/stream_fade_render_test.cpp).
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

TEST_F(StreamRenderTest, SeamlessLoopHoldsItsToneAcrossEveryLoopPoint) {
  pa::ManualSink& sink = manual_sink_;
  Open(&sink);
  const std::string stream = mkdata::FixtureLoopHvs();
  CHvslStrFile file;
  // The player goes (its voice thread joined) before the file leaves
  // scope, on every way out of the test: the voice thread's last Release
  // of the file must come before the file's memory is used again.
  struct PlayerGoesFirst {
    CHvslStreamPlayer*& player;
    ~PlayerGoesFirst() {
      HvslDestroyStreamPlayer(player);
      player = nullptr;
    }
  } player_goes_first{player_};
  ASSERT_EQ(file.OpenMemory(stream.data(), static_cast<uint32_t>(stream.size())), 0);
  HvslStreamPlayParams p;
  p.loops = 3;
  ASSERT_EQ(player_->Play(&file, 0, p), 0);
  device_->Update(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while ((player_->GetState() & 0x3) != 0x1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_EQ(player_->GetState() & 0x3, 0x1u);
  // 2.5 s, then three loops of 2 s, then a little silence; about five
  // times real time.
  std::vector<float> left;
  std::vector<int16_t> chunk(480 * 2);
  for (int i = 0; i < 880; ++i) {
    sink.Render(480, chunk.data());
    for (size_t s = 0; s < chunk.size(); s += 2) left.push_back(chunk[s] / 32768.0f);
    device_->Update(0);
    std::this_thread::sleep_for(milliseconds(2));
  }
  size_t start = 0;
  while (start < left.size() && left[start] == 0.0f) ++start;
  const size_t end = start + 120000 + 3 * 96000;
  ASSERT_LT(end + 4800, left.size());
  EXPECT_LT(an::PeakDb(std::vector<float>(left.begin() + static_cast<std::ptrdiff_t>(end) + 2400, left.end())), -80.0);
#ifndef __SANITIZE_THREAD__
  const double hz = mkdata::SeamlessFrequency(48000, 96000, 440.0);
  const std::vector<float> sound(left.begin() + static_cast<std::ptrdiff_t>(start),
                                 left.begin() + static_cast<std::ptrdiff_t>(end - 480));
  EXPECT_TRUE(an::FindClicks(sound).empty());
  for (int k = 0; k < 3; ++k) {
    const size_t seam = 120000 + 96000 * static_cast<size_t>(k);
    const std::vector<float> before(sound.begin() + static_cast<std::ptrdiff_t>(seam - 4800),
                                    sound.begin() + static_cast<std::ptrdiff_t>(seam));
    const std::vector<float> after(sound.begin() + static_cast<std::ptrdiff_t>(seam),
                                   sound.begin() + static_cast<std::ptrdiff_t>(seam + 4800));
    EXPECT_NEAR(an::ToneDb(before, 48000, hz), an::ToneDb(after, 48000, hz), 0.2) << "loop point " << k;
  }
#endif
}

}  // namespace
}  // namespace hvsl
