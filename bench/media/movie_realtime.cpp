// One real-time play of the sample tree's duel movie (109 s, 15 fps) with
// sound through the audio layer (SDL's dummy driver unless SDL_AUDIODRIVER
// names another), waiting as the movie window does: 100 ms waits through
// frontend::SleepWhilePlaying, which re-presents the overlay at most every
// 16 ms, headless at 1920 x 1080 with the picture at the normal band's
// place. After each re-present the shown picture's frame code is read
// back. Prints the largest gap between the shown picture's time (code /
// 15 fps) and the sound clock (the layer's position), and the distinct
// pictures presented a second. Not a Google Benchmark binary: the figures
// are reported in docs/benchmarks/media.md, never asserted.
//
//   build/release/bench/media/movie_realtime [MOVIE]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontend/movie/sleep_while_playing.h"
#include "platform/audio/direct_sound.h"
#include "platform/clock.h"
#include "platform/media/media_window.h"
#include "platform/present/presenter.h"
#include "tools/mkmovie/overlay_code.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kFps = 15;

// The headless presenter, watched: each re-present's picture is sampled.
class WatchedPresenter final : public platform::Presenter {
 public:
  void Present(const uint32_t* pixels, int pitch_px, int buf_w, int buf_h, int client_w, int client_h) override {
    inner_.Present(pixels, pitch_px, buf_w, buf_h, client_w, client_h);
  }
  void Represent() override {
    inner_.Represent();
    if (window == nullptr) return;
    const int code = mkmovie::ReadOverlayFrameCode(inner_.LastFrame());
    if (code < 0) return;
    const int64_t clock = window->PositionMs();
    const int64_t gap = clock - int64_t{code} * 1000 / kFps;
    if (gap < min_gap) min_gap = gap;
    if (gap > max_gap) max_gap = gap;
    if (code != last_code) {
      ++pictures;
      last_code = code;
    }
    ++represents;
  }
  const char* Name() const override { return "watched headless"; }

  platform::MediaWindow* window = nullptr;
  int64_t min_gap = INT64_MAX, max_gap = INT64_MIN;
  int last_code = -1;
  int pictures = 0;
  int represents = 0;

 private:
  platform::HeadlessPresenter inner_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  const std::string movie =
      argc > 1 ? argv[1]
               : std::string(sample != nullptr ? sample : ORVEX_BENCH_SAMPLE_DIR) + "/install/movie/Battle/MVI_MM.wmv";
  platform::audio::IDirectSound8* device = nullptr;
  if (platform::audio::CreateDirectSound8(&device) != 0 || device->Initialize(nullptr) != 0) {
    std::fprintf(stderr, "movie_realtime: no sound device\n");
    return 1;
  }
  WatchedPresenter presenter;
  platform::SetActivePresenter(&presenter);
  const std::vector<uint32_t> back(static_cast<size_t>(kW) * kH, 0xFF2E5A2Eu);
  presenter.Present(back.data(), kW, kW, kH, kW, kH);
  std::unique_ptr<platform::MediaWindow> window = platform::CreateMediaWindow(movie, device);
  if (window == nullptr) {
    std::fprintf(stderr, "movie_realtime: %s does not open\n", movie.c_str());
    return 1;
  }
  window->Move(448, 218, 1024, 576);
  window->Show(true);
  presenter.window = window.get();
  const uint32_t start = platform::Clock::NowMs();
  if (window->Play() != 0) {
    std::fprintf(stderr, "movie_realtime: the movie does not play\n");
    return 1;
  }
  while (window->Mode() == platform::kMediaModePlay) frontend::SleepWhilePlaying(100);
  const uint32_t elapsed = platform::Clock::NowMs() - start;
  presenter.window = nullptr;
  window->Close();
  platform::SetActivePresenter(nullptr);
  device->Release();
  std::printf("movie %s: %lld ms long, played in %u ms\n", movie.c_str(), static_cast<long long>(window->LengthMs()),
              elapsed);
  std::printf("re-presents %d, distinct pictures %d: %.2f pictures a second\n", presenter.represents,
              presenter.pictures, presenter.pictures * 1000.0 / elapsed);
  std::printf("sound clock minus picture time: %lld .. %lld ms\n", static_cast<long long>(presenter.min_gap),
              static_cast<long long>(presenter.max_gap));
  return 0;
}
