// Instruction counts under callgrind of routing 1000 recorded events: on
// each tree a stream of 600 moves over the hover cycle, 150 clicks (down
// and up on a button) and 100 keys, recorded once and routed 10 times with
// collection on; and 1000 finger events of a pan with its glide through the
// touch translator. Each case is dumped under its name. Run through
// tools/bench/callgrind-input.sh, which prints instructions per 1000 events.
#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/graphics/input_worlds.h"
#include "platform/input/touch_api.h"
#include "platform/input/touch_translator.h"
#include "platform/win_constants.h"
#include "tests/support/fake_clock.h"

namespace {

using namespace platform;

constexpr int kRuns = 10;
constexpr int kEvents = 1000;

struct Recorded {
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

std::vector<Recorded> Record(const orvex::bench::RouteWorld& world) {
  std::vector<Recorded> stream;
  size_t at = 0;
  auto next_point = [&] {
    const IntPoint p = world.cycle[at++ % world.cycle.size()];
    return orvex::bench::Point(p.x, p.y);
  };
  // Six moves, a click and a key, over and over: 100 rounds of 10 events.
  while (stream.size() < kEvents) {
    for (int m = 0; m < 6; ++m) stream.push_back({WM_MOUSEMOVE, 0, next_point()});
    const intptr_t p = next_point();
    if (stream.size() / 10 % 2 == 0) {
      stream.push_back({WM_LBUTTONDOWN, MK_LBUTTON, p});
      stream.push_back({WM_LBUTTONUP, 0, p});
    } else {
      stream.push_back({WM_MOUSEMOVE, 0, p});
      stream.push_back({WM_MOUSEMOVE, 0, next_point()});
    }
    stream.push_back({WM_KEYDOWN, 'A', 1});
    stream.push_back({WM_KEYUP, 'A', static_cast<intptr_t>(0xC0000001u)});
  }
  stream.resize(kEvents);
  return stream;
}

void RouteCase(bool nested, const char* name) {
  orvex::bench::RouteWorld world(nested);
  const std::vector<Recorded> stream = Record(world);
  COrvexDisplayManager& manager = world.env.manager();
  for (const Recorded& r : stream) manager.RouteInput(r.message, r.wparam, r.lparam);  // warm
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (int k = 0; k < kRuns; ++k) {
    for (const Recorded& r : stream) manager.RouteInput(r.message, r.wparam, r.lparam);
  }
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT(name);
}

void TranslatorCase() {
  orvex::test::FakeClock clock(1000000);
  ResetTouchStateForTesting();
  TouchTranslator t;
  PlatformMessage m;
  size_t messages = 0;
  auto run = [&] {
    const uint32_t start = clock.NowMs();
    for (int i = 0; i < kEvents; ++i) {
      const auto kind = i == 0             ? FingerEvent::Kind::kDown
                        : i == kEvents - 1 ? FingerEvent::Kind::kUp
                                           : FingerEvent::Kind::kMove;
      t.Feed(FingerEvent{kind, 1, 10.0f + 2.0f * static_cast<float>(i), 100.0f, start + static_cast<uint32_t>(i)});
      while (t.Next(&m)) ++messages;
    }
    clock.Set(start + kEvents);
    while (t.Busy()) {
      clock.Advance(10);
      t.Service(clock.NowMs());
      while (t.Next(&m)) ++messages;
    }
    clock.Advance(1000);
  };
  run();  // warm
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (int k = 0; k < kRuns; ++k) run();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("translator");
  ResetTouchStateForTesting();
  std::printf("%zu translator messages\n", messages);
}

}  // namespace

int main() {
  RouteCase(true, "route/nested");
  RouteCase(false, "route/flat");
  TranslatorCase();
  std::printf("%d runs of %d events per case\n", kRuns, kEvents);
  return 0;
}
