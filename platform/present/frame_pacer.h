// Pacing of presents where nothing else paces them (a renderer without
// vertical sync, a virtual display, a minimised window): a present waits
// until one refresh period has passed since the one before it, or until
// input arrives, whichever comes first. The periods follow one another on
// a fixed cadence (60 Hz: 16.67 ms each, not 17), so a still screen shows
// exactly the refresh rate; a frame that took longer than its period
// presents at once, and one a whole period late starts the cadence again,
// so a busy screen runs as fast as it did unpaced. Time is the platform
// clock's.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

class FramePacer {
 public:
  // Waits at most `timeout_ms` of the clock for input; true when input
  // ended the wait (the input stays queued for the message pump).
  using InputWait = std::function<bool(uint32_t timeout_ms)>;

  static constexpr int kDefaultRefreshHz = 60;

  explicit FramePacer(InputWait wait, int refresh_hz = kDefaultRefreshHz);

  // Refresh rates outside 1..1000 Hz take the default.
  void SetRefreshHz(int refresh_hz);
  int RefreshHz() const { return refresh_hz_; }

  // Called before each present: returns once the present is due. After a
  // wait that input ended, the present goes at once and the next one is
  // due when this one would have been.
  void WaitForPresent();
  // Forgets the cadence: the next present goes at once.
  void Restart() { started_ = false; }

 private:
  void Advance();

  InputWait wait_;
  int refresh_hz_ = kDefaultRefreshHz;
  uint32_t period_us_ = 0;
  bool started_ = false;
  // The next present is due at due_ms_ + due_us_ / 1000 (0 <= due_us_ < 1000).
  uint32_t due_ms_ = 0;
  uint32_t due_us_ = 0;
};

}  // namespace platform
