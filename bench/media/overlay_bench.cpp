// OverlayPresent/ours: one re-present of the headless presenter at
// 1920 x 1080 with the movie's picture (1024 x 576, the normal band's
// place) composited over the kept back buffer: what the movie window's
// waits do between frames (platform::RepresentOverlay). The picture does
// not change between iterations, so no decoding is timed.
// OverlayPresent/anchor:memcpy: the least such a present can do, one
// 1920 x 1080 copy of the back buffer and the 576 picture rows copied over
// it. The SDL presenter's whole present is the landed Present1080 row of
// bench/graphics/present_bench, quoted beside these in
// docs/benchmarks/media.md.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/media/media_bench_support.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kMovieX = 448, kMovieY = 218, kMovieW = 1024, kMovieH = 576;

void OverlayPresentOurs(benchmark::State& state) {
  media_bench::SteppedMovie movie(media_bench::SampleMovie(), kMovieW, kMovieH);
  if (!movie.ok() || !movie.PlayFromAndTake(33532)) {
    state.SkipWithError("the sample movie does not open (build the sample_data target)");
    return;
  }
  movie.window()->Move(kMovieX, kMovieY, kMovieW, kMovieH);
  std::vector<uint32_t> back(static_cast<size_t>(kW) * kH, 0xFF2E5A2Eu);
  platform::HeadlessPresenter presenter;
  presenter.Present(back.data(), kW, kW, kH, kW, kH);
  for (auto _ : state) {
    presenter.Represent();
    benchmark::DoNotOptimize(presenter.LastFrame().pixels.data());
  }
  if (presenter.LastFrame().pixels[static_cast<size_t>(kMovieY + kMovieH / 2) * kW + kMovieX + kMovieW / 2] ==
      0xFF2E5A2Eu)
    state.SkipWithError("the movie was not composited");
}

void OverlayPresentAnchor(benchmark::State& state) {
  const std::vector<uint32_t> back(static_cast<size_t>(kW) * kH, 0xFF2E5A2Eu);
  const std::vector<uint32_t> picture(static_cast<size_t>(kMovieW) * kMovieH, 0xFF8A6E3Cu);
  std::vector<uint32_t> frame(back.size());
  for (auto _ : state) {
    std::memcpy(frame.data(), back.data(), back.size() * 4);
    for (int y = 0; y < kMovieH; ++y) {
      std::memcpy(&frame[static_cast<size_t>(kMovieY + y) * kW + kMovieX], &picture[static_cast<size_t>(y) * kMovieW],
                  kMovieW * 4);
    }
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(OverlayPresentOurs)->Name("OverlayPresent/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(OverlayPresentAnchor)->Name("OverlayPresent/anchor:memcpy")->Unit(benchmark::kMicrosecond);
