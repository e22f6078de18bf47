// MovieWindowFrame/ours: one frame of the battle's secret-plan movie window
// at 1920 x 1080, presented headless: the darkened placeholder battle, the
// band, the caption "北軍 秘策発動" and the movie's picture (plan 12's
// variant, movie 6 of the sample tree, 1024 x 576 in the band) composited
// by the presenter. The frame is taken once the movie shows; the clock
// stands still while it is timed, so nothing is decoded in the loop.
// MovieWindowFrame/anchor:busy-frame: the graphics benchmarks' busy frame
// (bench/graphics/busy_frame.h) in the same binary.
// MovieWindowFrame/anchor:screen-copy: one copy of a whole 1920 x 1080
// back buffer, the present's own copy: a frame's floor.
// The window's set-up is bench/media/movie_window_frame.h's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/graphics/busy_frame.h"
#include "bench/media/movie_window_frame.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"

namespace {

void MovieWindowFrameOurs(benchmark::State& state) {
  const std::string error = movie_bench::RunMovieWindowFrame([&state](COrvexDisplayManager* display) {
    for (auto _ : state) {
      // Whole, as a busy screen's frame (a still one draws nothing again).
      display->m_composer.Invalidate();
      PresentFrame(display);
      benchmark::ClobberMemory();
    }
  });
  if (!error.empty()) state.SkipWithError(error.c_str());
  state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable");
}

// One memcpy of a whole 1920 x 1080 back buffer into another: a frame's
// floor.
void ScreenCopyAnchor(benchmark::State& state) {
  const size_t pixels = static_cast<size_t>(movie_bench::kW) * movie_bench::kH;
  const std::vector<uint32_t> back(pixels, 0xFF406080u);
  std::vector<uint32_t> shown(pixels);
  for (auto _ : state) {
    std::memcpy(shown.data(), back.data(), pixels * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
}

void BusyFrameAnchor(benchmark::State& state) {
  const graphics_bench::BusyFrame frame;
  for (auto _ : state) {
    frame.Draw();
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(MovieWindowFrameOurs)->Name("MovieWindowFrame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BusyFrameAnchor)->Name("MovieWindowFrame/anchor:busy-frame")->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenCopyAnchor)->Name("MovieWindowFrame/anchor:screen-copy")->Unit(benchmark::kMillisecond);
