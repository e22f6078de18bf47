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

#include "bench/graphics/busy_frame.h"
#include "data/resources/game_config.h"
#include "foundation/file_wait.h"
#include "frontend/config/config_dialog.h"
#include "frontend/config/config_edit.h"
#include "frontend/config/config_view.h"
#include "frontend/config/screen_chooser.h"
#include "frontend/config/screen_modes.h"
#include "frontend/menu/menu_background.h"
#include "frontend/menu/option_menu.h"
#include "frontend/menu/versus_menu.h"
#include "frontend/title/title_screen.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/testing/bringup.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"
#include "platform/testing/fake_display.h"
#include "tests/support/ui/callback_doubles.h"
#include "ui/widgets/callback_registry.h"
#include "ui/widgets/modal_loop.h"

namespace {

constexpr uint32_t kFrameMs = 16;

// The display's clock: it answers the same time until a pumped frame moves
// it on.
class StepClock final : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return now_ms; }
  void SleepMs(uint32_t ms) override { now_ms += ms; }
  platform::LocalTime Now() override { return {2026, 1, 1, 0, 0, 0, 0, 4}; }
  uint32_t now_ms = 1000;
};

// What a 1920 x 1080 desktop offers the chooser: sizes the shell allows, a
// window fitting inside a framed 1920 x 1080 one.
class DesktopModes final : public ScreenModes {
 public:
  bool IsAllowedResolution(int height, int width) override {
    return width >= 1024 && width <= 1920 && height >= 576 && height <= 1200;
  }
  int WindowSizeFitsDisplay(int width, int height) override { return width + 16 <= 1920 && height + 38 <= 1080; }
  const char* SelectedMonitorName() override { return nullptr; }
  void ApplyScreenSettings(int, int, int) override {}
};

// A headless display of w x h over the sample install, with the menu
// background under the screens as the program has it.
class Display {
 public:
  Display(int w, int h) {
    DetectSse2();
    setenv("ORVEX_PRESENTER", "headless", 1);
    graphics_bringup::Options options;
    options.install_dir = ORVEX_BINARY_DIR "/sample/install";
    options.width = w;
    options.height = h;
    options.mode_width = w;
    options.mode_height = h;
    options.clock = &clock_;
    if (!runtime_.Start(options, &error_)) {
      error_ = "front-end display: " + error_ + " (build the sample_data target)";
      return;
    }
    InitModalState();
    ResetGameConfig();
    g_config_edit_manager = CConfigEditManager();
    SetScreenModes(&modes_);
    fake_.SetMonitors({{{0, 0, 1920, 1080},
                        {1920, 1080, 32, 60},
                        {{1920, 1080, 32, 60},
                         {1600, 900, 32, 60},
                         {1366, 768, 32, 60},
                         {1280, 1024, 32, 60},
                         {1024, 768, 32, 60}}}});
    CreateMenuBackground();
  }
  ~Display() {
    if (g_menu_background_present != 0) DestroyMenuBackground();
    SetScreenModes(nullptr);
    SetFramePumpHook(nullptr);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Null when the display did not come up (the reason in error()).
  COrvexDisplayManager* manager() const { return runtime_.display(); }
  const std::string& error() const { return error_; }
  hvgl::IMemoryAllocator* allocator() const { return manager()->m_p_allocator; }

  // Runs `open` (which runs a screen's modal loop) with a frame pump of the
  // bench's own: 16 ms a frame; at each frame `ready` is asked whether the
  // screen is as the row wants it, and the first time it is, `body` runs
  // inside that frame; from then on every frame reports quit, so the
  // screens unwind. False when `body` never ran (2000 frames).
  bool WhenReady(const std::function<void()>& open, const std::function<bool(int)>& ready,
                 const std::function<void()>& body) {
    struct Run {
      Display* display;
      const std::function<bool(int)>* ready;
      const std::function<void()>* body;
      int frames = 0;
      bool ran = false;
      bool ended = false;
    };
    static Run* run = nullptr;
    Run state{this, &ready, &body};
    run = &state;
    SetFramePumpHook([]() -> int {
      COrvexDisplayManager* m = run->display->manager();
      PresentFrame(m);
      run->display->clock_.now_ms += kFrameMs;
      if (run->ended) return 1;
      m->m_input_flags &= ~kInputFlagDiscard;
      m->TickWindows();
      m->RunTimers();
      TickCallbacks();
      if ((*run->ready)(++run->frames)) {
        (*run->body)();
        run->ran = true;
        run->ended = true;
      } else if (run->frames >= 2000) {
        run->ended = true;
      }
      return run->ended ? 1 : 0;
    });
    open();
    SetFramePumpHook(nullptr);
    run = nullptr;
    return state.ran;
  }

  StartupDialogCreateParams FullWindow(uint32_t z) const {
    StartupDialogCreateParams p;
    p.allocator = allocator();
    p.z = z;
    p.width = manager()->m_screen_w;
    p.height = manager()->m_screen_h;
    p.control_id_base = 4096;
    return p;
  }

 private:
  StepClock clock_;
  platform::FakeDisplay fake_;  // the monitor the chooser lists
  graphics_bringup::Runtime runtime_;
  orvex::test::ScopedCallbackRegistry registry_;  // the frame callbacks, this display's
  DesktopModes modes_;
  std::string error_;
};

// The modal root, as the given dialog class; null while another is on top.
template <typename T>
T* Root() {
  return g_p_display_manager != nullptr ? dynamic_cast<T*>(g_p_display_manager->m_p_modal_root) : nullptr;
}

void TimeFrames(benchmark::State& state, COrvexDisplayManager* m) {
  for (auto _ : state) {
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

void StartMenuFrame(benchmark::State& state) {
  ScreenFrame(
      state, 1920, 1080,
      [](Display& d) {
        CStartupVSOnlineDialog menu;
        menu.CreateWithResumeCode(d.FullWindow(15), -1);
        menu.Run();
      },
      // 128 ms of the 250 ms fade.
      [](int frame) { return frame == 8 && Root<CStartupVSOnlineDialog>() != nullptr; });
}

void OptionMenuFrame(benchmark::State& state) {
  ScreenFrame(
      state, 1920, 1080,
      [](Display& d) {
        CStartupOptionDialog menu;
        menu.Create(d.FullWindow(16));
        menu.m_dialog_flags = kStartupCancelButton | kStartupDecorationSprite | kStartupHelpButton;
        menu.Run();
      },
      [](int frame) { return frame >= 30 && Root<CStartupOptionDialog>() != nullptr; });
}

void BookPageFrame(benchmark::State& state) {
  ScreenFrame(
      state, 1920, 1080, [](Display&) { RunQuillmarchPage(); },
      [](int frame) { return frame >= 20 && Root<CStartupQuillmarchDialog>() != nullptr; });
}

void SettingsFrame(benchmark::State& state) {
  ScreenFrame(
      state, 1920, 1080, [](Display&) { RunSettingsDialog(kSettingsFromVersusMenu); },
      [](int frame) { return frame >= 20 && Root<CStartupConfigurationDlg>() != nullptr; });
}

void ChooserFrame(benchmark::State& state) {
  ScreenFrame(
      state, 1920, 1080, [](Display&) { RunSettingsDialog(kSettingsFromVersusMenu); },
      [](int frame) {
        // The settings' "変更" opens the chooser (its loop pumps the
        // frames that follow).
        if (auto* settings = Root<CStartupConfigurationDlg>(); settings != nullptr && frame == 20) {
          ViewEvent click;
          click.m_type = kViewEventClick;
          click.m_id = settings->ChangeButtonId();
          settings->OnEvent(click);
          return false;
        }
        return frame >= 40 && Root<CScreenResolution>() != nullptr;
      });
}

void TitleFrame(benchmark::State& state) {
  ScreenFrame(
      state, 1920, 1080,
      [](Display& d) {
        CStartupTitleDialog title;
        StartupDialogCreateParams p = d.FullWindow(16);
        p.control_id_base = 0x10000;
        title.Create(p);
        title.SetWaitForInput();
        title.Run();
      },
      [](int frame) { return frame >= 10 && Root<CStartupTitleDialog>() != nullptr; });
}

// Halfway through the slide at 1920 x 1200: the title picture and the menu
// background both in view, drawn bilinear.
void TitleSlideFrame(benchmark::State& state) {
  CStartupTitleDialog* shown = nullptr;
  ScreenFrame(
      state, 1920, 1200,
      [&](Display& d) {
        CStartupTitleDialog title;
        StartupDialogCreateParams p = d.FullWindow(16);
        p.control_id_base = 0x10000;
        title.Create(p);
        title.SetWaitForInput();
        shown = &title;
        title.Run();
        shown = nullptr;
      },
      [&](int frame) {
        if (shown == nullptr || shown->m_p_title_view == nullptr) return false;
        CStartupTitleView* v = shown->m_p_title_view;
        if (frame == 10) {
          ViewEvent click;
          click.m_type = kViewEventClick;
          v->OnEvent(click);
        }
        return v->m_state == kTitleSliding && v->m_slide_done * 2 >= v->m_slide_distance;
      });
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
  const std::pair<const char*, void (*)(benchmark::State&)> screens[] = {
      {"StartMenuFrame", StartMenuFrame},   {"OptionMenuFrame", OptionMenuFrame}, {"BookPageFrame", BookPageFrame},
      {"SettingsFrame", SettingsFrame},     {"ChooserFrame", ChooserFrame},       {"TitleFrame", TitleFrame},
      {"TitleSlideFrame", TitleSlideFrame},
  };
  for (const auto& [name, fn] : screens) {
    const std::string n = name;
    benchmark::RegisterBenchmark((n + "/ours").c_str(), fn)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((n + "/anchor:busy-frame").c_str(), BusyFrameAnchor)->Unit(benchmark::kMillisecond);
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
