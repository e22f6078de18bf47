// The battle's secret-plan movie window brought up for measuring, shared by
// the benchmark (movie_window_bench.cpp) and the instruction count
// (media_callgrind.cpp): plan 12's variant (movie 6 of the sample tree,
// 1024 x 576 in the band) over the darkened placeholder battle at
// 1920 x 1080, presented headless; once the movie shows, the caller's body
// runs inside that frame with the clock standing still, so nothing is
// decoded while it measures.
//
// Over the build tree's sample install; the kernels the machine picks
// unless ORVEX_PORTABLE_KERNELS=1. The movie setting goes to a settings
// folder of the run's own.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "data/gamedata/game_data.h"
#include "data/resources/game_config.h"
#include "foundation/file_wait.h"
#include "frontend/movie/movie_hisaku_gate_window.h"
#include "frontend/movie/movie_player.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/testing/bringup.h"
#include "graphics/testing/placeholder_battle.h"
#include "platform/present/presenter.h"
#include "platform/sj.h"
#include "platform/window_state.h"
#include "tests/support/fake_clock.h"
#include "tools/gamedata/record_builders.h"
#include "tools/mkmovie/overlay_code.h"
#include "ui/widgets/callback_registry.h"
#include "ui/widgets/modal_loop.h"

namespace movie_bench {

inline constexpr int kW = 1920, kH = 1080;
inline constexpr uint32_t kFrameMs = 16;
inline constexpr int kPlan = 12;

// The runtime, brought up once per process.
struct MovieRuntime {
  MovieRuntime() {
    char dir[] = "/tmp/orvex-movie-bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      error = "no settings folder";
      return;
    }
    settings() = dir;
    setenv("XDG_CONFIG_HOME", dir, 1);
    // The runtime is kept to the end; its settings folder goes at exit.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(settings(), ec);
    });
    DetectSse2();
    setenv("ORVEX_PRESENTER", "headless", 1);
    graphics_bringup::Options options;
    options.install_dir = ORVEX_BENCH_SAMPLE_DIR "/install";
    options.width = kW;
    options.height = kH;
    options.clock = &clock;
    if (!runtime.Start(options, &error)) {
      error = "movie runtime: " + error + " (build the sample_data target)";
      return;
    }
    g_app_active = 1;
    SaveMovieSetting(true);
    CreateCallbackRegistry();
    InitModalState();
    // Plan 12: its picture code 12, no movie flag, so the variant plays
    // movie 6.
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    g_game_data.m_hisaku.set_count(20);
    gamedata_tools::HisakuBuilder record;
    record.PlanNumber(kPlan);
    record.SetByte(0, kPlan);
    record.SetByte(4, 1);
    record.SetLe32(88, 0);
    if (!record.ok()) {
      error = "the plan record cannot be built";
      return;
    }
    std::memcpy(g_game_data.m_hisaku.Record(kPlan), record.bytes().data(), record.size());
    if (!battle.Show(runtime.display(), kW, kH)) error = "the placeholder battle cannot be shown";
  }
  static std::string& settings() {
    static std::string* folder = new std::string;
    return *folder;
  }

  orvex::test::FakeClock clock{1000};
  graphics_bringup::Runtime runtime;
  graphics_bringup::PlaceholderBattle battle;
  std::string error;
};

inline MovieRuntime& Runtime() {
  static MovieRuntime* runtime = new MovieRuntime;  // kept to the end
  return *runtime;
}

struct FrameRun {
  const std::function<void(COrvexDisplayManager*)>* body = nullptr;
  CMovieHisakuGateWindow* window = nullptr;
  bool timed = false;
};
inline FrameRun* g_frame_run = nullptr;

inline int PumpBenchFrame() {
  MovieRuntime& r = Runtime();
  COrvexDisplayManager* display = r.runtime.display();
  PresentFrame(display);
  FrameRun* run = g_frame_run;
  auto* presenter = dynamic_cast<platform::HeadlessPresenter*>(platform::ActivePresenter());
  if (run != nullptr && !run->timed && presenter != nullptr && run->window->IsOpen() &&
      mkmovie::ReadOverlayFrameCode(presenter->LastFrame()) >= 0) {
    run->timed = true;
    (*run->body)(display);
  }
  display->m_input_flags &= ~kInputFlagDiscard;
  r.clock.Advance(kFrameMs);
  display->TickWindows();
  display->RunTimers();
  TickCallbacks();
  return 0;
}

// Runs the window's whole sequence; `body` gets the display once, in the
// first frame the movie shows in. An empty answer when it ran, else why not.
inline std::string RunMovieWindowFrame(const std::function<void(COrvexDisplayManager*)>& body) {
  MovieRuntime& r = Runtime();
  if (!r.error.empty()) return r.error;
  CMovieHisakuGateWindow window(kPlan, "北"_sj, 0, 0, 1, {true, 1, nullptr, nullptr});
  window.SetParams({r.runtime.display()->m_p_allocator, 0x10000000});
  FrameRun run{&body, &window};
  g_frame_run = &run;
  SetFramePumpHook(PumpBenchFrame);
  // The sequence runs to its end; the body runs inside it.
  window.Run();
  SetFramePumpHook(nullptr);
  g_frame_run = nullptr;
  return run.timed ? std::string() : std::string("the movie never showed in the band");
}

}  // namespace movie_bench
