// Opening the full-screen dialog frame that the front end and the online
// mode share, at the smallest and the largest design screen:
//   StartupDialogOpen/<W>x<H>/ours        BuildLayout + DrawBackground +
//                                          CreateButtons of a full-window
//                                          dialog with OK, Cancel, extra
//                                          and help (the frame picture
//                                          scaled into the background, the
//                                          bars, the four buttons)
//   StartupDialogOpen/<W>x<H>/anchor:libc memcpy of one W x H back buffer
// The frame picture is loaded once before, as the program's start-up
// preloads it; the dialog's buttons and background are given back after
// each timed open, outside the timing.
//
// Over the build tree's sample install (the sample_data target); the
// kernels the machine picks unless ORVEX_PORTABLE_KERNELS=1. Each row
// brings a display of its own up (outside the timed loop) and takes it
// down after.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/startup/startup_dialog.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/testing/bringup.h"
#include "platform/clock.h"
#include "ui/widgets/modal_loop.h"

namespace {

class StandingClock final : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return 1000; }
  void SleepMs(uint32_t) override {}
  platform::LocalTime Now() override { return {2026, 1, 1, 0, 0, 0, 0, 4}; }
};

void StartupDialogOpen(benchmark::State& state, int w, int h) {
  DetectSse2();
  setenv("ORVEX_PRESENTER", "headless", 1);
  StandingClock clock;
  graphics_bringup::Runtime runtime;
  graphics_bringup::Options options;
  options.install_dir = ORVEX_BINARY_DIR "/sample/install";
  options.width = w;
  options.height = h;
  options.mode_width = w;
  options.mode_height = h;
  options.clock = &clock;
  std::string error;
  if (!runtime.Start(options, &error)) {
    error = "start-up dialog display: " + error + " (build the sample_data target)";
    state.SkipWithError(error.c_str());
    return;
  }
  InitModalState();
  LoadStartupFrameImage();
  StartupDialogCreateParams p;
  p.allocator = runtime.display()->m_p_allocator;
  p.width = w;
  p.height = h;
  p.control_id_base = 4096;
  p.context_help_id = 1;
  for (auto _ : state) {
    {
      CStartupBaseDialog d;
      d.Create(p);
      d.m_dialog_flags = kStartupOkButton | kStartupCancelButton | kStartupExtraButton | kStartupHelpButton;
      d.BuildLayout();
      d.DrawBackground();
      d.CreateButtons();
      benchmark::ClobberMemory();
      state.PauseTiming();
      d.DestroyButtons();
      d.ReleaseBackground();
    }
    state.ResumeTiming();
  }
  ReleaseStartupFrameImageForTesting();
  state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable");
}

void BackBufferCopy(benchmark::State& state, int w, int h) {
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  const int sizes[][2] = {{1280, 720}, {1920, 1200}};
  for (const auto& s : sizes) {
    const int w = s[0], h = s[1];
    const std::string n = "StartupDialogOpen/" + std::to_string(w) + "x" + std::to_string(h);
    benchmark::RegisterBenchmark((n + "/ours").c_str(), [w, h](benchmark::State& st) {
      StartupDialogOpen(st, w, h);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((n + "/anchor:libc").c_str(), [w, h](benchmark::State& st) {
      BackBufferCopy(st, w, h);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
