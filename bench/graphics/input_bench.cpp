// Input routing over large view trees, the per-frame window and timer pass
// and event bubbling, with their anchors:
//   Route/<tree>/<message>: a window of 10 panels x 10 rows x 10 buttons
//     (nested, 1111 views) or of 1000 buttons (flat); WM_MOUSEMOVE over a
//     cycle of points (half of them change hover), a WM_LBUTTONDOWN/UP pair
//     on buttons (capture and a three-level bubble), WM_KEYDOWN (a hit test
//     at the cursor). Anchors: the same button rectangles as pixman regions
//     walked top-down until the first hit, and one SDL event pushed and
//     polled.
//   TickWindows: 5 windows x 200 views and 8 timers firing, against one
//     virtual call on each of 1000 objects.
//   Bubble: one event up a 10-deep chain.
//   Translator: a pan of 1000 finger events (a landing, 998 moves of 2 px
//     a ms, a lift) through the touch translator, its glide serviced to
//     the end and every message pulled; reported per finger event.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/view/button.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "platform/frame_window.h"
#include "platform/input/touch_api.h"
#include "platform/input/touch_translator.h"
#include "platform/win_constants.h"
#include "tests/support/fake_clock.h"
#include "bench/graphics/input_worlds.h"
#include "tests/support/input/input_script.h"

#if defined(ORVEX_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

using namespace platform;
using orvex::bench::CountingView;
using orvex::bench::Point;
using orvex::bench::RouteWorld;

// The tree is built before timing starts. The index wraps over the point cycle, so the pattern of
// hover changes repeats however many iterations are run.
void RouteMove(benchmark::State& state, bool nested) {
  RouteWorld world(nested);
  size_t i = 0;
  for (auto _ : state) {
    const IntPoint p = world.cycle[i++ % world.cycle.size()];
    world.env.manager().RouteInput(WM_MOUSEMOVE, 0, Point(p.x, p.y));
  }
  state.SetItemsProcessed(state.iterations());
}

// Down and up go to the same point, so the press and the release belong to one button. The pair
// counts as two items, which makes the rate one per message, comparable with the move row.
void RouteClick(benchmark::State& state, bool nested) {
  RouteWorld world(nested);
  size_t i = 0;
  for (auto _ : state) {
    const IntPoint p = world.cycle[i++ % world.cycle.size()];
    world.env.manager().RouteInput(WM_LBUTTONDOWN, MK_LBUTTON, Point(p.x, p.y));
    world.env.manager().RouteInput(WM_LBUTTONUP, 0, Point(p.x, p.y));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

// A key message carries no position, so the script places the cursor on a point from the middle of
// the cycle beforehand. That point is the same for all iterations.
void RouteKey(benchmark::State& state, bool nested) {
  RouteWorld world(nested);
  const IntPoint p = world.cycle[world.cycle.size() / 2];
  world.env.script().MoveTo(p.x, p.y);
  for (auto _ : state) world.env.manager().RouteInput(WM_KEYDOWN, 'A', 1);
  state.SetItemsProcessed(state.iterations());
}

#if defined(ORVEX_HAVE_PIXMAN)
// Uses the same world and point cycle as the routing rows, but only finds the button: no messages
// are sent and no hover is kept.
void HitPixman(benchmark::State& state, bool nested) {
  RouteWorld world(nested);
  std::vector<pixman_region32_t> regions(world.button_rects.size());
  for (size_t i = 0; i < regions.size(); ++i) {
    const IntRect& r = world.button_rects[i];
    pixman_region32_init_rect(&regions[i], r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  }
  size_t i = 0;
  for (auto _ : state) {
    const IntPoint p = world.cycle[i++ % world.cycle.size()];
    int hit = -1;
    // Goes from the last rectangle to the first, so a later button wins where two overlap. The
    // test comes before the decrement, which keeps the unsigned index in range: three regions are
    // tried as 2, 1, 0. If none contains the point, hit stays -1.
    for (size_t k = regions.size(); k-- > 0;) {
      if (pixman_region32_contains_point(&regions[k], p.x, p.y, nullptr)) {
        hit = static_cast<int>(k);
        break;
      }
    }
    benchmark::DoNotOptimize(hit);
  }
  // Each region set up above is finished here, outside the timed loop.
  for (auto& r : regions) pixman_region32_fini(&r);
  state.SetItemsProcessed(state.iterations());
}
#endif

// Starts just the event subsystem and quits it again at the end, so the two calls balance and
// other users of SDL are unaffected.
void SdlRoundTrip(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  for (auto _ : state) {
    // A fresh copy for each push, because SDL_PushEvent writes a timestamp into the event it is
    // given. Polling straight after each push keeps the queue from filling up.
    SDL_Event e = event;
    SDL_PushEvent(&e);
    SDL_Event out;
    benchmark::DoNotOptimize(SDL_PollEvent(&out));
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  state.SetItemsProcessed(state.iterations());
}

// Adds up the reported count, not the number of calls, so several firings delivered in one call
// are all included.
class TimedView : public CView {
 public:
  void OnTimer(int32_t, int32_t count) override { fired += count; }
  int fired = 0;
};

// Builds 5 windows of 200 views and attaches the views before each window is opened. The windows
// are declared first, so they outlive the views at the end of the function.
void TickWindows(benchmark::State& state) {
  orvex::test::InputTestEnv env;
  std::vector<std::unique_ptr<CWindow>> windows;
  std::vector<std::unique_ptr<TimedView>> views;
  for (int w = 0; w < 5; ++w) {
    windows.push_back(std::make_unique<CWindow>());
    for (int v = 0; v < 200; ++v) {
      views.push_back(std::make_unique<TimedView>());
      AttachChildView(views.back().get(), windows.back().get());
    }
    windows.back()->Open();
  }
  // Timers go to every hundredth view, from 0 to 700. That puts two in each of the first four
  // windows (0 and 100 in the first, 600 and 700 in the fourth) and none in the fifth.
  for (int t = 0; t < 8; ++t) env.manager().SetTimer(views[static_cast<size_t>(t) * 100].get(), t, 0);
  for (auto _ : state) {
    // The fake clock moves only here, so each pass sees the same step of time whatever the
    // machine's speed.
    env.clock().Advance(1);
    env.manager().TickWindows();
    env.manager().RunTimers();
  }
  for (auto& w : windows) w->Close();
  // Detached by hand while views and windows both still exist, so neither is left pointing at a
  // destroyed object. The windows are closed before this.
  for (auto& v : views) DetachChildView(v->m_p_parent, v.get());
  state.SetItemsProcessed(state.iterations());
}

// The loop in VirtualCalls holds its objects through this base, so the calls are made on the
// interface and not on the final class.
struct Callee {
  virtual ~Callee() = default;
  virtual void Call(float) = 0;
};
// The running sum gives each call a write to memory, and ClobberMemory in the loop keeps those
// writes from being dropped.
struct CalleeImpl final : Callee {
  float sum = 0;
  void Call(float s) override { sum += s; }
};

// One item is a whole sweep over 1000 objects, just as one item in TickWindows is a whole pass.
// Compare time per iteration, not per call.
void VirtualCalls(benchmark::State& state) {
  std::vector<std::unique_ptr<Callee>> objects;
  for (int i = 0; i < 1000; ++i) objects.push_back(std::make_unique<CalleeImpl>());
  for (auto _ : state) {
    for (auto& o : objects) o->Call(0.016f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// Element 0 is the root and each later view is a child of the one before it. The event enters at
// the last view, so it has the whole chain above it.
void Bubble(benchmark::State& state) {
  orvex::test::InputTestEnv env;
  std::vector<std::unique_ptr<CountingView>> chain;
  for (int i = 0; i < 10; ++i) {
    chain.push_back(std::make_unique<CountingView>());
    if (i > 0) AttachChildView(chain[static_cast<size_t>(i)].get(), chain[static_cast<size_t>(i) - 1].get());
  }
  ViewEvent e;
  e.m_type = kViewEventClick;
  for (auto _ : state) BubbleViewEvent(chain.back().get(), e);
  // Takes the chain apart from the leaf upward. The index runs 9 down to 1 and detaches view i
  // from view i - 1, making nine detachments for ten views; the root has no parent to leave.
  for (size_t i = chain.size(); i-- > 1;) DetachChildView(chain[i - 1].get(), chain[i].get());
  state.SetItemsProcessed(state.iterations());
}

// Touch state lives outside the translator, so it is reset both before the run and after it, to
// keep this row and others apart.
void Translator(benchmark::State& state) {
  constexpr int kEvents = 1000;
  orvex::test::FakeClock clock(1000000);
  ResetTouchStateForTesting();
  std::vector<FingerEvent> pan;
  for (int i = 0; i < kEvents; ++i) {
    const auto kind = i == 0             ? FingerEvent::Kind::kDown
                      : i == kEvents - 1 ? FingerEvent::Kind::kUp
                                         : FingerEvent::Kind::kMove;
    // The finger moves right at a fixed height, from x = 10 at event 0 to x = 2008 at event 999.
    // The times are offsets from 0 and become clock times when fed.
    pan.push_back(FingerEvent{kind, 1, 10.0f + 2.0f * static_cast<float>(i), 100.0f, static_cast<uint32_t>(i)});
  }
  TouchTranslator t;
  PlatformMessage m;
  size_t messages = 0;
  for (auto _ : state) {
    // The recorded pan is rebased on the current clock, so time goes forward from one iteration to
    // the next: event 5 of a pan that starts at 1,000,000 is stamped 1,000,005.
    const uint32_t start = clock.NowMs();
    for (const FingerEvent& e : pan) {
      FingerEvent timed = e;
      timed.time = start + e.time;
      t.Feed(timed);
      while (t.Next(&m)) ++messages;
    }
    // The clock stands still while the pan is fed, then jumps to 1000 past the start, one past the
    // lift's own stamp of start + 999.
    clock.Set(start + kEvents);
    // The glide only advances when serviced, so the clock is stepped by 10 until the translator is
    // idle. The number of steps depends on the glide, yet the item count below covers finger
    // events alone.
    while (t.Busy()) {
      clock.Advance(10);
      t.Service(clock.NowMs());
      while (t.Next(&m)) ++messages;
    }
    // Leaves a gap of 1000 before the next landing, so successive pans are well apart in time.
    clock.Advance(1000);
  }
  benchmark::DoNotOptimize(messages);
  ResetTouchStateForTesting();
  state.SetItemsProcessed(state.iterations() * kEvents);
}

// Registers at static initialization. The two trees share the same functions, and the flag passed
// along selects the world each one builds.
[[maybe_unused]] const bool kRegistered = [] {
  for (bool nested : {true, false}) {
    const std::string tree = nested ? "nested" : "flat";
    benchmark::RegisterBenchmark(("Route/" + tree + "/move/ours").c_str(), RouteMove, nested);
    benchmark::RegisterBenchmark(("Route/" + tree + "/click/ours").c_str(), RouteClick, nested);
    benchmark::RegisterBenchmark(("Route/" + tree + "/key/ours").c_str(), RouteKey, nested);
#if defined(ORVEX_HAVE_PIXMAN)
    // One function is registered under three names, so every message row has an anchor with a
    // matching name beside it. The work is the same in all three.
    for (const char* message : {"move", "click", "key"}) {
      benchmark::RegisterBenchmark(("Route/" + tree + "/" + message + "/anchor:pixman").c_str(), HitPixman, nested);
    }
#endif
  }
  benchmark::RegisterBenchmark("Route/anchor:sdl2", SdlRoundTrip);
  benchmark::RegisterBenchmark("TickWindows/ours", TickWindows);
  benchmark::RegisterBenchmark("TickWindows/anchor:virtual-call", VirtualCalls);
  benchmark::RegisterBenchmark("Bubble/ours", Bubble);
  benchmark::RegisterBenchmark("Translator/ours", Translator);
  return true;
}();

}  // namespace
