// One frame of the program's frame pump on SDL's dummy video driver, with an
// empty queue and with 64 mouse moves queued per frame, against a bare
// SDL_PollEvent drain of the same events.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/frame_pump.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/window_procs.h"
#include "platform/frame_window.h"
#include "platform/win_constants.h"

namespace {

// Compares the cost of one frame pump with a bare SDL drain when both find the same mouse moves
// waiting. Each iteration first fills SDL's queue here, inside the timed loop, so both rows pay
// equally for the pushes. With 64 moves x runs from 100 to 163; with none the frame's idle cost is
// left.
void QueueMotions(int count) {
  for (int i = 0; i < count; ++i) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100 + (i & 63);
    e.motion.y = 200;
    SDL_PushEvent(&e);
  }
}

void PumpFrameOurs(benchmark::State& state) {
  // Set before the window is made, as SDL reads the driver name when its video subsystem starts.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::RegisterWindowClass(kFrameWindowClassName, MainWindowProc, 0);
  g_frame_window = platform::CreateWindowEx(platform::WS_EX_APPWINDOW, kFrameWindowClassName, "bench", kWindowedStyle,
                                            0, 0, 1296, 758);
  if (g_frame_window == platform::WindowHandle::kNone) {
    state.SkipWithError("no window");
    return;
  }
  COrvexDisplayManager manager;
  manager.m_screen_w = 1280;
  manager.m_screen_h = 720;
  // The global points at a local, so it is cleared again before this function returns.
  g_p_display_manager = &manager;
  const int queued = static_cast<int>(state.range(0));
  PumpFrame();  // the window's own first events
  for (auto _ : state) {
    QueueMotions(queued);
    benchmark::DoNotOptimize(PumpFrame());
  }
  // With an argument of 0 this reports no items, and only the time per frame is meaningful.
  state.SetItemsProcessed(state.iterations() * queued);
  g_p_display_manager = nullptr;
  platform::DestroyWindow(g_frame_window);
  g_frame_window = platform::WindowHandle::kNone;
}

void PumpFrameSdl(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_SHOWN);
  const int queued = static_cast<int>(state.range(0));
  SDL_Event e;
  // Empties the events that window creation raised, so the first timed drain doesn't count them.
  while (SDL_PollEvent(&e)) {}
  for (auto _ : state) {
    QueueMotions(queued);
    int drained = 0;
    while (SDL_PollEvent(&e)) ++drained;
    benchmark::DoNotOptimize(drained);
  }
  state.SetItemsProcessed(state.iterations() * queued);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The arguments are the moves queued per frame: 0 for an idle frame, 64 for a busy one.
BENCHMARK(PumpFrameOurs)->Name("PumpFrame/ours")->Arg(0)->Arg(64);
BENCHMARK(PumpFrameSdl)->Name("PumpFrame/anchor:sdl2")->Arg(0)->Arg(64);

}  // namespace
