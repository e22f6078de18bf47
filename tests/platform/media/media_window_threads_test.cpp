// The FFmpeg media window with its decoder thread and its sound on a
// device whose output the test renders by hand: the sound's play cursor is
// the movie's clock, so positions move exactly with the rendered sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/direct_sound.h"
#include "platform/audio/sink.h"
#include "platform/clock.h"
#include "platform/media/media_window.h"
#include "platform/present/presenter.h"
#include "tests/platform/media/shown_code.h"
#include "tests/support/temp_tree.h"
#include "tools/mkmovie/frame_code.h"
#include "tools/mkmovie/movie_writer.h"

namespace {

using platform::kMediaModePause;
using platform::kMediaModePlay;
using platform::kMediaModeStop;

// Presents until the decoder thread has delivered the picture `code`.
bool PresentsCode(int code) {
  for (int i = 0; i < 400; ++i) {
    if (ShownCode() == code) return true;
    platform::Clock::SleepMs(5);
  }
  return false;
}

struct Rendered {
  double rms = 0;
  int crossings = 0;  // sign changes of the left channel
};

class MediaWindowThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ORVEX_MEDIA_SYNC");
    platform::SetMediaBackendForTesting(platform::MediaBackend::kFfmpeg);
    mkmovie::MovieSpec spec;
    spec.length_ms = 3000;
    std::string bytes;
    std::string error;
    ASSERT_TRUE(mkmovie::EncodeMovie(spec, &bytes, &error)) << error;
    path_ = tree_.WriteFile("tone.wmv", bytes);
    platform::audio::SetSinkForTesting(&sink_);
    ASSERT_EQ(platform::audio::S_OK, platform::audio::CreateDirectSound8(&device_));
    ASSERT_EQ(platform::audio::S_OK, device_->Initialize(nullptr));
    platform::audio::SetSinkForTesting(nullptr);
  }
  void TearDown() override {
    if (device_) device_->Release();
  }

  Rendered Render(int ms) {
    std::vector<int16_t> out(480 * 2);
    double sum = 0;
    Rendered r;
    int16_t last = 0;
    for (int chunk = 0; chunk < ms / 10; ++chunk) {
      sink_.Render(480, out.data());
      for (size_t i = 0; i < out.size(); i += 2) {
        sum += static_cast<double>(out[i]) * out[i];
        if ((out[i] < 0) != (last < 0)) ++r.crossings;
        last = out[i];
      }
    }
    r.rms = std::sqrt(sum / (ms * 48.0));
    return r;
  }

  orvex::test::TempTree tree_;
  std::string path_;
  platform::audio::ManualSink sink_;
  platform::audio::IDirectSound8* device_ = nullptr;
};

// The sound plays the movie's 440 Hz tone at its level from the seek
// target, its cursor is the position, volume 0 silences it and 1000 brings
// it back; pause holds both.
TEST_F(MediaWindowThreads, SoundIsTheClock) {
  auto window = platform::CreateMediaWindow(path_, device_);
  ASSERT_NE(nullptr, window);
  window->Move(0, 0, 320, 180);
  window->Show(true);
  window->SetVolume(1000);
  ASSERT_EQ(0, window->PlayFrom(1000));
  EXPECT_EQ(1000, window->PositionMs());
  // The mono tone is 0.5 of full scale (an RMS of 0.5 / sqrt(2)), spread
  // over both channels at -3 dB each.
  const double level = 0.5 / 2 * 32767;
  Rendered r = Render(200);
  EXPECT_NEAR(level, r.rms, level * 0.15);
  EXPECT_NEAR(2 * 440 / 5, r.crossings, 6);
  EXPECT_EQ(1200, window->PositionMs());
  EXPECT_TRUE(PresentsCode(18));
  window->SetVolume(0);
  EXPECT_LT(Render(20).rms, 1.0);
  EXPECT_EQ(1220, window->PositionMs());
  window->Pause();
  EXPECT_EQ(kMediaModePause, window->Mode());
  EXPECT_EQ(0.0, Render(100).rms);
  EXPECT_EQ(1220, window->PositionMs());
  window->SetVolume(1000);
  ASSERT_EQ(0, window->PlayFrom(2000));
  EXPECT_NEAR(level, Render(200).rms, level * 0.15);
  EXPECT_EQ(2200, window->PositionMs());
  EXPECT_TRUE(PresentsCode(33));
  // To the end, read at least every half second of sound.
  for (int i = 0; i < 20 && window->Mode() == kMediaModePlay; ++i) Render(100);
  EXPECT_EQ(kMediaModeStop, window->Mode());
  EXPECT_EQ(window->LengthMs(), window->PositionMs());
  EXPECT_EQ(0.0, Render(100).rms);
}

// Commands in quick succession while pictures are taken: no picture comes
// after Stop, and Close ends the thread (the sanitizer trees check the
// rest).
TEST_F(MediaWindowThreads, QuickCommandsAndStop) {
  for (auto* device : {static_cast<platform::audio::IDirectSound8*>(nullptr), device_}) {
    auto window = platform::CreateMediaWindow(path_, device);
    ASSERT_NE(nullptr, window);
    window->Move(0, 0, 320, 180);
    window->Show(true);
    for (int round = 0; round < 20; ++round) {
      ASSERT_EQ(0, window->Play());
      ShownCode();
      window->Pause();
      ShownCode();
      ASSERT_EQ(0, window->PlayFrom(round * 137 % 3000));
      ShownCode();
      Render(10);
      window->Resume();
      window->Stop();
      const int stopped = ShownCode();
      platform::Clock::SleepMs(2);
      Render(10);
      EXPECT_EQ(stopped, ShownCode()) << round;
      EXPECT_EQ(kMediaModeStop, window->Mode());
    }
    // With sound the clock stands until the sound is rendered; without, it
    // runs on.
    ASSERT_EQ(0, window->PlayFrom(500));
    int code = -1;
    for (int i = 0; i < 400 && code < 0; ++i, platform::Clock::SleepMs(5)) code = ShownCode();
    if (device) {
      EXPECT_EQ(7, code);
    } else {
      EXPECT_GE(code, 7);
    }
    window->Close();
    EXPECT_EQ(nullptr, platform::GetPresentOverlay());
    window.reset();
  }
}

}  // namespace
