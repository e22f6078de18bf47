// The FFmpeg media window over the sample tree's fixture movies, on a fake
// clock: every frame carries its number, so the frame shown at a position
// can be read back from the overlay's picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/media/media_window.h"
#include "platform/present/presenter.h"
#include "tests/support/fake_clock.h"
#include "tests/platform/media/shown_code.h"
#include "tests/support/temp_tree.h"
#include "tools/mkmovie/frame_code.h"
#include "tools/mkmovie/movie_writer.h"

namespace {

using platform::kMediaModePause;
using platform::kMediaModePlay;
using platform::kMediaModeStop;

// Takes the fixture tree from ORVEX_SAMPLE_DIR. Without that variable the path is relative to the
// working directory, so the tests must then be started beside the "sample" folder.
std::string MoviePath(const std::string& relative) {
  const char* dir = std::getenv("ORVEX_SAMPLE_DIR");
  return std::string(dir ? dir : "sample") + "/install/movie/" + relative;
}

// The fixtures run at 15 frames a second. The division rounds down, so a time maps to the frame
// that contains it: 999 ms gives 14985 / 1000 = 14, and 1000 ms gives 15.
int FrameAt(int64_t ms) { return static_cast<int>(ms * 15 / 1000); }

class MediaWindow : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetMediaBackendForTesting(platform::MediaBackend::kFfmpeg); }
  // The backend choice outlives a test. NullBackendOpensNothing changes it, so it is put back here
  // as well as in SetUp.
  void TearDown() override { platform::SetMediaBackendForTesting(platform::MediaBackend::kFfmpeg); }
  // Returns a window that is already placed and shown, since ShownCode reads the overlay and gives
  // -1 while nothing is shown. On failure the caller gets null and must check it before use,
  // because EXPECT_NE does not end the test.
  std::unique_ptr<platform::MediaWindow> Open(const std::string& relative) {
    auto window = platform::CreateMediaWindow(MoviePath(relative), nullptr);
    EXPECT_NE(nullptr, window) << relative;
    if (window) {
      window->Move(0, 0, 320, 180);
      window->Show(true);
    }
    return window;
  }
  // The windows in these tests get no sound device, so positions move only when a test advances
  // this clock.
  orvex::test::FakeClock clock_{1000};
};

TEST_F(MediaWindow, LengthsMatchTheGeneratedMovies) {
  const struct {
    const char* path;
    int64_t length_ms;
  } movies[] = {{"Common/op_Low.wmv", 6000},      {"Strategy/MVS_01_High.wmv", 90000},
                {"Battle/MVS_00_Low.wmv", 84000}, {"Battle/MVS_02_High.wmv", 76000},
                {"Battle/MVJ_00_High.wmv", 8000}, {"Battle/MVI_FF.wmv", 109000}};
  for (const auto& movie : movies) {
    auto window = platform::CreateMediaWindow(MoviePath(movie.path), nullptr);
    ASSERT_NE(nullptr, window) << movie.path;
    // One frame lasts 1000 / 15 = 66.7 ms, so the length may be off by about one frame.
    EXPECT_NEAR(movie.length_ms, window->LengthMs(), 67) << movie.path;
    EXPECT_EQ(kMediaModeStop, window->Mode());
    EXPECT_EQ(0, window->PositionMs());
  }
}

// PlayFrom lands on the frame that contains the time: the start, the last
// millisecond, both sides of keyframes (every 15 frames, 1 s) and random
// times.
TEST_F(MediaWindow, PlayFromShowsTheFrameContainingTheTime) {
  auto window = Open("Battle/MVI_MM.wmv");
  ASSERT_NE(nullptr, window);
  const int64_t length = window->LengthMs();
  std::vector<int64_t> targets = {0, length - 1, 999, 1000, 1001, 14999, 15000, 15001, 33532, 107283 - 300};
  // The fixed seed gives the same ten extra targets on each run for a given movie length, so a
  // failure can be repeated.
  std::mt19937 random(65);
  while (targets.size() < 20) targets.push_back(random() % length);
  for (const int64_t target : targets) {
    ASSERT_EQ(0, window->PlayFrom(target)) << target;
    EXPECT_EQ(kMediaModePlay, window->Mode());
    // The position is the time asked for, not the start of the frame shown: 1001 ms stays 1001
    // although frame 15 began at 1000.
    EXPECT_EQ(target, window->PositionMs());
    EXPECT_EQ(std::min(FrameAt(target), 1634), ShownCode()) << target;
  }
  // Backwards too, and the picture follows the clock.
  ASSERT_EQ(0, window->PlayFrom(2000));
  // 2000 + 500 = 2500 ms, and 2500 * 15 / 1000 is 37.5, so frame 37 is expected without another
  // command to the window.
  clock_.Advance(500);
  EXPECT_EQ(FrameAt(2500), ShownCode());
}

// Follows one movie of 6000 ms through play, pause, resume, its end and Close. Time that passes
// during the pause must not count: 1200 ms played, 3000 ms paused and 300 ms played make 1500 ms,
// which is frame 22.
TEST_F(MediaWindow, PauseHoldsThePositionAndTheEndStops) {
  auto window = Open("Common/op_Low.wmv");
  ASSERT_NE(nullptr, window);
  ASSERT_EQ(0, window->Play());
  clock_.Advance(1200);
  EXPECT_EQ(1200, window->PositionMs());
  window->Pause();
  // A second Pause must leave the window paused; it is not a toggle.
  window->Pause();
  EXPECT_EQ(kMediaModePause, window->Mode());
  clock_.Advance(3000);
  EXPECT_EQ(1200, window->PositionMs());
  EXPECT_EQ(FrameAt(1200), ShownCode());
  window->Resume();
  clock_.Advance(300);
  EXPECT_EQ(1500, window->PositionMs());
  EXPECT_EQ(FrameAt(1500), ShownCode());
  // Runs far past the end. The movie has 6000 * 15 / 1000 = 90 frames, numbered 0 to 89, so 89 is
  // the last picture.
  clock_.Advance(60000);
  EXPECT_EQ(kMediaModeStop, window->Mode());
  EXPECT_LE(window->PositionMs(), window->LengthMs());
  EXPECT_EQ(89, ShownCode());  // the last frame stays
  window->Stop();
  window->Close();
  // Closing twice is allowed. Afterwards the overlay is gone and Play reports failure with a value
  // other than 0.
  window->Close();
  EXPECT_EQ(kMediaModeStop, window->Mode());
  EXPECT_EQ(nullptr, platform::GetPresentOverlay());
  EXPECT_NE(0, window->Play());
}

// Movie 0's high-quality file is 4:3: a source cut to 16:9 keeping the top
// shows the top rows, the code intact.
TEST_F(MediaWindow, CropKeepsTheTopRows) {
  auto window = Open("Common/LOGO_company_High.wmv");
  ASSERT_NE(nullptr, window);
  platform::Rect source{};
  ASSERT_TRUE(window->GetSource(&source));
  EXPECT_EQ((platform::Rect{0, 0, 320, 240}), source);
  ASSERT_TRUE(window->PutSource({0, 0, 320, 180}));
  ASSERT_TRUE(window->GetSource(&source));
  EXPECT_EQ((platform::Rect{0, 0, 320, 180}), source);
  // One column wider than the 320 pixel picture, so the rectangle is refused.
  EXPECT_FALSE(window->PutSource({0, 0, 321, 180}));
  ASSERT_EQ(0, window->PlayFrom(2000));
  // Move takes a position and a size, while the rectangle read back holds edges: 10 + 1280 = 1290
  // and 20 + 720 = 740.
  window->Move(10, 20, 1280, 720);
  auto* overlay = platform::GetPresentOverlay();
  platform::OverlayPicture picture;
  platform::Rect rect{};
  ASSERT_TRUE(overlay->CurrentPicture(&picture, &rect));
  EXPECT_EQ((platform::Rect{10, 20, 1290, 740}), rect);
  // The overlay counts its pitch in pixels of four bytes, but the reader wants bytes, hence the
  // factor 4.
  EXPECT_EQ(FrameAt(2000), mkmovie::ReadFrameCode(reinterpret_cast<const uint8_t*>(picture.pixels), picture.width,
                                                  picture.height, picture.pitch_px * 4));
  // The bottom row shows the background, not the code strip's black.
  EXPECT_NE(0u, picture.pixels[static_cast<size_t>(719) * 1280 + 640] & 0xFFFFFF);
  window->Show(false);
  EXPECT_EQ(nullptr, platform::GetPresentOverlay());
}

// A file that cannot be opened gives null at once. A file cut short may be refused too, or it may
// open; then it has to play without showing a frame number beyond the movie and still reach the
// stop mode.
TEST_F(MediaWindow, BrokenFilesGiveNullOrStopWhereTheyBreak) {
  orvex::test::TempTree tree;
  mkmovie::MovieSpec spec;
  spec.length_ms = 3000;
  std::string bytes;
  std::string error;
  ASSERT_TRUE(mkmovie::EncodeMovie(spec, &bytes, &error)) << error;
  tree.WriteFile("empty.wmv", "");
  tree.WriteFile("text.wmv", "This is not a movie.\n");
  EXPECT_EQ(nullptr, platform::CreateMediaWindow(tree.Path("missing.wmv"), nullptr));
  EXPECT_EQ(nullptr, platform::CreateMediaWindow(tree.Path("empty.wmv"), nullptr));
  EXPECT_EQ(nullptr, platform::CreateMediaWindow(tree.Path("text.wmv"), nullptr));
  for (const size_t cut : {bytes.size() / 2, bytes.size() - 1000, size_t{6000}}) {
    const std::string path = tree.WriteFile("cut.wmv", bytes.substr(0, cut));
    auto window = platform::CreateMediaWindow(path, nullptr);
    if (window == nullptr) continue;  // refused at open: also fine
    window->Move(0, 0, 320, 180);
    window->Show(true);
    ASSERT_EQ(0, window->Play());
    // Sixty steps of 100 ms cover 6 s, twice the 3 s movie. At step 20 the jump to 2900 ms aims
    // near the end, which a cut file may no longer hold, so its result is not checked. The 39
    // steps left are enough to run out.
    for (int step = 0; step < 60; ++step) {
      clock_.Advance(100);
      const int code = ShownCode();
      EXPECT_LE(code, 45) << cut;
      if (step == 20) window->PlayFrom(2900);
    }
    EXPECT_EQ(kMediaModeStop, window->Mode());
  }
}

TEST_F(MediaWindow, OneStreamFilesPlay) {
  orvex::test::TempTree tree;
  std::string error;
  // With sound alone there is no source rectangle and no picture, so ShownCode gives -1, yet the
  // length, the seek and the stop at the end work as with video.
  for (const bool video : {true, false}) {
    mkmovie::MovieSpec spec;
    spec.length_ms = 2000;
    spec.video = video;
    spec.audio = !video;
    std::string bytes;
    ASSERT_TRUE(mkmovie::EncodeMovie(spec, &bytes, &error)) << error;
    auto window = platform::CreateMediaWindow(tree.WriteFile("one.wmv", bytes), nullptr);
    ASSERT_NE(nullptr, window) << video;
    EXPECT_NEAR(2000, window->LengthMs(), 67);
    platform::Rect source{};
    EXPECT_EQ(video, window->GetSource(&source));
    window->Move(0, 0, 320, 180);
    window->Show(true);
    ASSERT_EQ(0, window->PlayFrom(1000));
    EXPECT_EQ(video ? 15 : -1, ShownCode());
    clock_.Advance(5000);
    EXPECT_EQ(kMediaModeStop, window->Mode());
  }
}

TEST_F(MediaWindow, NullBackendOpensNothing) {
  platform::SetMediaBackendForTesting(platform::MediaBackend::kNull);
  // Other tests here open both of these movies, so null comes from the backend and not from the
  // files.
  EXPECT_EQ(nullptr, platform::CreateMediaWindow(MoviePath("Common/op_Low.wmv"), nullptr));
  EXPECT_EQ(nullptr, platform::CreateMediaWindow(MoviePath("Battle/MVI_MM.wmv"), nullptr));
}

// The scale is 2000 * log10(volume / 1000): 500 gives -602 and 100 gives -2000. Zero and negative
// volumes become -10000, the silent end of the DirectSound range, and values above 1000 are held
// at 0.
TEST(MediaVolume, HundredthsOfADecibel) {
  const struct {
    int volume;
    int32_t buffer;
  } cases[] = {{0, -10000}, {-5, -10000}, {1, -6000}, {100, -2000}, {500, -602}, {800, -194}, {1000, 0}, {1200, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.buffer, platform::MediaVolumeToBufferVolume(c.volume)) << c.volume;
}

}  // namespace
