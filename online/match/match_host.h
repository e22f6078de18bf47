// What the matching sequence needs of the screen it runs behind: the clock,
// timers, the modal wait, frames with the connecting animation, the notice
// the user answers to give up, messages and sounds. The program's matching
// window is one host; the headless host of the tests and the command-line
// driver is another.
#pragma once

#include <cstdint>

namespace online {

// Receives the host's due timers (the matching session).
class MatchTimerSink {
 public:
  virtual ~MatchTimerSink() = default;
  virtual void OnTimer(uint32_t id) = 0;
};

class MatchHost {
 public:
  virtual ~MatchHost() = default;

  // The sink that due timers are delivered to; null detaches it.
  virtual void SetTimerSink(MatchTimerSink* sink) = 0;

  // Milliseconds, 32-bit, wrapping: compare by unsigned difference.
  virtual uint32_t NowMs() = 0;
  // Starts timer `id` to fire once after `ms`; restarts an existing one.
  virtual void SetTimer(uint32_t id, uint32_t ms) = 0;
  virtual void KillTimer(uint32_t id) = 0;

  // Runs frames (and delivers due timers) until EndModalLoop; returns the
  // result given to it.
  virtual int RunModalLoop() = 0;
  virtual void EndModalLoop(int result) = 0;

  // One frame without the animation, and one with it.
  virtual void PumpFrame() = 0;
  virtual void StepConnectAnime() = 0;
  // True once the user answered the notice (gave up).
  virtual bool NoticeAnswered() = 0;

  // Shows message `id` in the matching window's message area (no wait).
  virtual void ShowMatchMessage(int id) = 0;
  // Shows message `id`; with `wait` until the user answers, else for `ms`.
  virtual void ShowMessageAndWait(int id, bool wait, uint32_t ms) = 0;
  virtual void PlaySound(int id) = 0;
};

}  // namespace online
