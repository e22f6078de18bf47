// MovieWindowFrame/ours: one frame of the battle's secret-plan movie window
// at 1920 x 1080, presented headless: the darkened placeholder battle, the
// band, the caption "北軍 秘策発動" and the movie's picture (plan 12's
// variant, movie 6 of the sample tree, 1024 x 576 in the band) composited
// by the presenter. The frame is taken once the movie shows; the clock
// stands still while it is timed, so nothing is decoded in the loop.
// MovieWindowFrame/anchor:busy-frame: the graphics benchmarks' busy frame
// (bench/graphics/busy_frame.h) in the same binary.
// The window's set-up is bench/media/movie_window_frame.h's.
#include <benchmark/benchmark.h>

#include <string>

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
