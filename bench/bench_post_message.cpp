// Messages posted from four threads and drained on the window's thread:
// our posted queue and pump against SDL's own event queue.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/message_queue.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"

namespace {

// Times how long one million messages take to pass from four producer threads to the draining
// thread, once per queue. Each iteration starts its producers, which spin on a shared flag, then
// releases them together and drains on the benchmark's own thread until the expected total has
// arrived. Starting and joining the threads falls inside the timed loop for both rows, so that
// cost is common to them.
constexpr int kProducers = 4;
constexpr int kPostsPerProducer = 250000;
constexpr int64_t kTotal = int64_t{kProducers} * kPostsPerProducer;

// The drain loop sums what dispatching returns, so 1 for WM_APP counts a post and 0 keeps other
// window messages out of the total.
intptr_t CountingProc(platform::WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  return message == platform::WM_APP ? 1 : 0;
}

// Starts the producers once `go` is set; each retries a refused post.
template <typename PostFn>
std::vector<std::thread> StartProducers(std::atomic<bool>& go, PostFn post) {
  std::vector<std::thread> producers;
  for (int t = 0; t < kProducers; ++t) {
    // The flag is held by reference and must outlive the threads; `post` is copied because the
    // parameter is gone once this function returns.
    producers.emplace_back([&go, post, t] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int i = 0; i < kPostsPerProducer; ++i) {
        while (!post(t, i)) std::this_thread::yield();
      }
    });
  }
  return producers;
}

void PostMessageOurs(benchmark::State& state) {
  platform::FakeDisplay display;
  platform::RegisterWindowClass("ORVEX_BENCH", CountingProc, 0);
  platform::WindowHandle window = platform::CreateWindowEx(0, "ORVEX_BENCH", "bench", 0x92CA0000u, 0, 0, 640, 480);
  if (window == platform::WindowHandle::kNone) {
    state.SkipWithError("no window");
    return;
  }
  for (auto _ : state) {
    std::atomic<bool> go{false};
    std::vector<std::thread> producers = StartProducers(go, [window](int t, int i) {
      return platform::PostMessage(window, platform::WM_APP, static_cast<uintptr_t>(t), i);
    });
    go.store(true, std::memory_order_release);
    int64_t received = 0;
    // Counts arrivals, not loop passes: 4 x 250000 = 1000000 must be dispatched, and an empty
    // queue just polls again.
    while (received < kTotal) {
      platform::PlatformMessage m;
      if (!platform::PeekMessage(&m)) continue;
      platform::TranslateMessage(m);
      received += platform::DispatchMessage(m);
    }
    // Joined before the iteration ends, since the threads still refer to its `go`.
    for (std::thread& p : producers) p.join();
  }
  state.SetItemsProcessed(state.iterations() * kTotal);
  platform::DestroyWindow(window);
}

void PostMessageSdl(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const Uint32 type = SDL_RegisterEvents(1);
  for (auto _ : state) {
    std::atomic<bool> go{false};
    std::vector<std::thread> producers = StartProducers(go, [type](int t, int i) {
      SDL_Event e{};
      e.type = type;
      e.user.code = i;
      e.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(t));
      // Only 1 means the event was queued; a full queue gives a negative result, so the producer
      // yields and tries again.
      return SDL_PushEvent(&e) == 1;
    });
    go.store(true, std::memory_order_release);
    int64_t received = 0;
    while (received < kTotal) {
      SDL_Event e;
      if (!SDL_PollEvent(&e)) continue;
      // SDL's own events may share the queue, so only the registered type counts.
      if (e.type == type) ++received;
    }
    for (std::thread& p : producers) p.join();
  }
  state.SetItemsProcessed(state.iterations() * kTotal);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Real time, because the default CPU time would cover only the draining thread and miss the
// producers.
BENCHMARK(PostMessageOurs)->Name("PostMessage/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PostMessageSdl)->Name("PostMessage/anchor:sdl2")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
