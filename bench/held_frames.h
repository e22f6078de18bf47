// Frames for a benchmark's screen, pumped through the frame-pump hook of
// foundation/file_wait.h on a clock that stands still between frames: each
// frame presents, moves the clock on 16 ms, ticks the windows, timers and
// frame callbacks, and asks whether the screen is as the row wants it. The
// first time it is, the row's body runs inside that frame; from then on
// every frame reports quit, so the screen's modal loops unwind. A screen
// may run a modal loop of its own from inside a frame's ticks (a list
// scene runs its dialog when its window first ticks): the frames pumped
// there come through here too, and once one of them has ended the run, the
// frame around them ends as well without judging itself.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/file_wait.h"
#include "graphics/display/display_manager.h"
#include "platform/clock.h"
#include "ui/widgets/callback_registry.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::bench {

inline constexpr uint32_t kHeldFrameMs = 16;

// The display's clock: it answers the same time until a pumped frame moves
// it on.
class StepClock final : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return now_ms; }
  void SleepMs(uint32_t ms) override { now_ms += ms; }
  platform::LocalTime Now() override { return {2026, 1, 1, 0, 0, 0, 0, 4}; }
  uint32_t now_ms = 1000;
};

// Runs `open` (which runs the screen's modal loop) with the frames above
// on `display` and `clock`; `ready` gets the frame's number from 1. False
// when `body` never ran (2000 frames).
inline bool PumpUntilReady(COrvexDisplayManager* display, StepClock* clock, const std::function<void()>& open,
                           const std::function<bool(int)>& ready, const std::function<void()>& body) {
  struct Run {
    COrvexDisplayManager* display;
    StepClock* clock;
    const std::function<bool(int)>* ready;
    const std::function<void()>* body;
    int frames = 0;
    bool ran = false;
    bool ended = false;
  };
  static Run* run = nullptr;
  Run state{display, clock, &ready, &body};
  run = &state;
  SetFramePumpHook([]() -> int {
    COrvexDisplayManager* m = run->display;
    PresentFrame(m);
    run->clock->now_ms += kHeldFrameMs;
    if (run->ended) return 1;
    m->m_input_flags &= ~kInputFlagDiscard;
    m->TickWindows();
    m->RunTimers();
    TickCallbacks();
    // Ended by a frame pumped from inside the ticks above.
    if (run->ended) return 1;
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

}  // namespace orvex::bench
