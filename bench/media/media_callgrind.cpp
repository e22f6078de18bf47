// Instruction count under callgrind of the movie window's frame (the band,
// the caption and the movie over the darkened placeholder battle at
// 1920 x 1080, movie_window_frame.h): the frame presented headless 10 times
// with collection on and dumped under its name. Run through
// tools/bench/callgrind-media.sh, which prints instructions per frame;
// ORVEX_PORTABLE_KERNELS=1 counts the portable kernels.
#include <cstdio>
#include <string>

#include "bench/callgrind_case.h"
#include "bench/media/movie_window_frame.h"

int main() {
  const std::string error = movie_bench::RunMovieWindowFrame([](COrvexDisplayManager* display) {
    orvex::bench::MeasureCallgrindCase("MovieWindowFrame", 10, [display] {
      display->m_composer.Invalidate();
      PresentFrame(display);
    });
  });
  if (!error.empty()) {
    std::fprintf(stderr, "MovieWindowFrame: %s\n", error.c_str());
    return 1;
  }
  std::printf("10 runs per case, %s kernels\n", g_sse2Flag != 0 ? "SSE2" : "portable");
  return 0;
}
