// Instruction counts under callgrind of the front end's busy frames (the
// screens of frontend_screens.h at their measured moment): each screen's
// frame presented headless 10 times with collection on and dumped under
// its name. Run through tools/bench/callgrind-frontend.sh, which prints
// instructions per frame; ORVEX_PORTABLE_KERNELS=1 counts the portable
// kernels.
#include <cstdio>

#include "bench/callgrind_case.h"
#include "bench/frontend/frontend_screens.h"

int main() {
  using namespace frontend_bench;
  int failed = 0;
  for (const BusyScreen& screen : BusyScreens()) {
    Display display(screen.width, screen.height);
    if (display.manager() == nullptr) {
      std::fprintf(stderr, "%s: %s\n", screen.name, display.error().c_str());
      return 1;
    }
    COrvexDisplayManager* m = display.manager();
    const bool ran = display.WhenReady([&] { screen.open(display); }, screen.ready,
                                       [&] {
                                         orvex::bench::MeasureCallgrindCase(screen.name, 10, [m] {
                                           m->m_composer.Invalidate();
                                           PresentFrame(m);
                                         });
                                       });
    if (!ran) {
      std::fprintf(stderr, "%s: the screen did not come up\n", screen.name);
      ++failed;
    }
  }
  std::printf("10 runs per case, %s kernels\n", g_sse2Flag != 0 ? "SSE2" : "portable");
  return failed == 0 ? 0 : 1;
}
