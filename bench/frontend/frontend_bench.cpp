// The front end's screens as busy frames, each beside the graphics
// benchmarks' busy frame in the same binary:
//   StartMenuFrame/ours     the versus start menu over the menu background,
//                           mid-fade (128 ms into its 250 ms)
//   OptionMenuFrame/ours    the option menu after its fade
//   BookPageFrame/ours      the companion book's page
//   SettingsFrame/ours      the settings dialog on its battle page
//   ChooserFrame/ours       the screen-mode chooser over the settings, its
//                           lists filled from a 1920 x 1080 monitor
//   TitleFrame/ours         the title screen waiting for the player
//   <Name>/anchor:busy-frame  the busy frame (bench/graphics/busy_frame.h)
//   <Name>/anchor:screen-copy  one copy of a whole back buffer of the row's
//                           size, the present's own copy: a frame's floor
// Each frame is the whole screen drawn into a 1920 x 1080 back buffer and
// presented headless, the screen held still (the clock stops while timed).
// At 1920 x 1200, the large design's own size:
//   TitleSlideFrame/ours    one frame of the title's slide, halfway
//   TitleSlideFrame/anchor:busy-frame
//   MenuBackgroundRebuild/ours  RebuildMenuBackground
//   MenuBackgroundRebuild/anchor:libc  memcpy of 9 MB (1920 x 1200 x 4)
// The settings editor's page slide:
//   SettingsSlideTick/ours  one Tick of the view mid-slide (the 1024 x 412
//                           window moved over the 2048-wide surface)
//   SettingsSlideFirstTick/ours  the slide's first Tick (the row labels
//                           drawn into the surface, the page hidden)
//   SettingsSlideTick/anchor:libc  memcpy of the 1024 x 412 window
// And, with no anchor, in ms:
//   SettingsDialogFirstFrame/ours  from RunSettingsDialog to its first
//                           presented frame
//
// Over the build tree's sample install (the sample_data target); the
// kernels the machine picks unless ORVEX_PORTABLE_KERNELS=1. Each row
// brings a display of its own up (outside the timed loop) and takes it
// down after.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/frontend/frontend_screens.h"
#include "bench/graphics/busy_frame.h"
#include "frontend/config/config_dialog.h"
#include "frontend/config/config_view.h"
#include "frontend/menu/menu_background.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"

namespace {

using namespace frontend_bench;

void TimeFrames(benchmark::State& state, COrvexDisplayManager* m) {
  for (auto _ : state) {
    // Whole, as a busy screen's frame (a still one draws nothing again).
    m->m_composer.Invalidate();
    PresentFrame(m);
    benchmark::ClobberMemory();
  }
  state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable");
}

// One screen's row: `open` runs it; the frames are timed once `ready`.
void ScreenFrame(benchmark::State& state, int w, int h, const std::function<void(Display&)>& open,
                 const std::function<bool(int)>& ready) {
  Display display(w, h);
  if (display.manager() == nullptr) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  const bool ran = display.WhenReady([&] { open(display); }, ready, [&] { TimeFrames(state, display.manager()); });
  if (!ran) state.SkipWithError("the screen did not come up");
}

// From RunSettingsDialog to its first presented frame (and that frame's
// tick): each iteration opens the dialog, stops its clock there and lets
// the dialog unwind.
void SettingsDialogFirstFrame(benchmark::State& state) {
  Display display(1920, 1080);
  if (display.manager() == nullptr) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point shown;
    const bool ran = display.WhenReady([] { RunSettingsDialog(kSettingsFromVersusMenu); },
                                       [](int frame) { return frame == 1; }, [&] { shown = Clock::now(); });
    if (!ran) {
      state.SkipWithError("the settings dialog did not come up");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
  state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable");
}

// One Tick of the settings editor's slide inside the dialog's frame: the
// view is set mid-slide (the first tick of a slide when `first`) before
// each timed Tick, and the page put back once the row is done.
void SlideTick(benchmark::State& state, bool first) {
  Display display(1920, 1080);
  if (display.manager() == nullptr) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  const bool ran = display.WhenReady([] { RunSettingsDialog(kSettingsFromVersusMenu); },
                                     [](int frame) { return frame >= 20 && Root<CStartupConfigurationDlg>(); },
                                     [&] {
                                       CStartupConfigurationView* view =
                                           Root<CStartupConfigurationDlg>()->m_p_config_view;
                                       view->m_previous_page = view->m_page;
                                       view->m_page = kConfigSystemPage;
                                       for (auto _ : state) {
                                         state.PauseTiming();
                                         view->m_slide_time_left = kConfigSlideSeconds / 2;
                                         view->m_slide_start_pending = first ? 1 : 0;
                                         view->m_slide_finish_pending = 1;
                                         state.ResumeTiming();
                                         view->Tick(0.016f);
                                         benchmark::ClobberMemory();
                                       }
                                       view->m_slide_time_left = 0.0f;
                                       view->Tick(0.016f);
                                     });
  if (!ran) state.SkipWithError("the settings dialog did not come up");
  state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable");
}

void SettingsSlideTick(benchmark::State& state) { SlideTick(state, false); }
void SettingsSlideFirstTick(benchmark::State& state) { SlideTick(state, true); }

void SettingsSlideTickAnchor(benchmark::State& state) {
  const std::vector<uint32_t> from(size_t{1024} * 412, 0xFF406080u);
  std::vector<uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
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

// One memcpy of a whole w x h back buffer into another.
void ScreenCopyAnchor(benchmark::State& state, int w, int h) {
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  const std::vector<uint32_t> back(pixels, 0xFF406080u);
  std::vector<uint32_t> shown(pixels);
  for (auto _ : state) {
    std::memcpy(shown.data(), back.data(), pixels * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
}

void MenuBackgroundRebuildOurs(benchmark::State& state) {
  Display display(1920, 1200);
  if (display.manager() == nullptr) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  for (auto _ : state) {
    RebuildMenuBackground();
    benchmark::ClobberMemory();
  }
  if (g_menu_background_present == 0) state.SkipWithError("the background is gone");
  state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable");
}

void MenuBackgroundRebuildAnchor(benchmark::State& state) {
  const std::vector<uint32_t> from(size_t{1920} * 1200, 0xFF406080u);
  std::vector<uint32_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const BusyScreen& screen : BusyScreens()) {
    const std::string n = screen.name;
    benchmark::RegisterBenchmark((n + "/ours").c_str(), [screen](benchmark::State& state) {
      ScreenFrame(state, screen.width, screen.height, screen.open, screen.ready);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((n + "/anchor:busy-frame").c_str(), BusyFrameAnchor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((n + "/anchor:screen-copy").c_str(), [screen](benchmark::State& state) {
      ScreenCopyAnchor(state, screen.width, screen.height);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("SettingsSlideTick/ours", SettingsSlideTick)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SettingsSlideFirstTick/ours", SettingsSlideFirstTick)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SettingsSlideTick/anchor:libc", SettingsSlideTickAnchor)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SettingsDialogFirstFrame/ours", SettingsDialogFirstFrame)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MenuBackgroundRebuild/ours", MenuBackgroundRebuildOurs)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MenuBackgroundRebuild/anchor:libc", MenuBackgroundRebuildAnchor)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
