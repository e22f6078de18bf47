// A clock that moves only when its driver moves it, and only once every
// thread it counts rests: the time a rendering has reached, for output
// that must be the same on a loaded machine as on an idle one (sndplay
// --out) and for tests of threads that sleep on the clock.
//
// Every thread started while the clock is installed is counted
// (ClockSource::CountsThreads): busy from its creation until it waits (a
// sleep on this clock, a wait on an event, a join, a lock another thread
// holds) and busy again from the moment something wakes it. The driver
// (the thread that made the clock) moves the clock, which wakes the
// sleeps and timed waits that end by then, and waits until every counted
// thread rests again before it renders the next step. Whenever the driver
// itself waits (for a lock, an event, a join), it moves the clock 1 ms at
// a time while every counted thread rests, so a shut-down that joins
// threads asleep on the clock ends.
//
// The counted threads and the driver also run one at a time, in the order
// they were woken (a ticket each, handed out as they are woken): what two
// threads woken in one step do to each other's data comes in the same
// order on every run, so a rendering is a function of its input only. The
// driver holds the turn from the start; it lets the others run while it
// waits (WaitUntilRested, a wait on an event or a lock).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace platform {

class StepClock final : public ClockSource {
 public:
  // The constructing thread is the clock's driver.
  StepClock();
  StepClock(const StepClock&) = delete;
  StepClock& operator=(const StepClock&) = delete;

  uint32_t NowMs() override;
  // On a counted thread: rests until the clock reaches now + ms (a sleep
  // of 0 until its next move, so a thread that polls never keeps the
  // driver waiting). On the driver (its own start-up and shut-down
  // waits): moves the clock itself, 1 ms at a time, each once every
  // counted thread rests. On another thread (one started before the clock
  // was installed): waits until the clock gets there. After Release: the
  // machine's sleep.
  void SleepMs(uint32_t ms) override;
  LocalTime Now() override { return LocalTime{2026, 1, 1, 0, 0, 0, 0, 4}; }
  bool AddWait(ClockWaiter* waiter, uint32_t timeout_ms) override;
  void RemoveWait(ClockWaiter* waiter) override;
  bool CountsThreads() override;
  uint64_t ThreadBusy() override;
  void ThreadRests() override;
  void TakeTurn(uint64_t ticket) override;
  void DropTicket(uint64_t ticket) override;
  void YieldTurn() override;
  bool IsDriver() override;
  void MoveIfRested() override;

  // Waits until every counted thread but the driver rests; false when one
  // is still busy
  // after `give_up_ms` of the machine's time (a thread that waits on
  // something the clock does not see).
  bool WaitUntilRested(uint32_t give_up_ms = 10000);
  // Moves the clock to `ms` (by `ms` for Advance; never back: a driver
  // that waited for a lock may have moved it past), waking what ends by
  // then, then waits until every counted thread rests (WaitUntilRested's
  // answer).
  bool Set(uint32_t ms);
  bool Advance(uint32_t ms);
  // From here on the clock runs on from where it stands in the machine's
  // time and counts no new thread: the sleeps and waits still on it end
  // now, and a shut-down's joins end without a driver.
  void Release();

 private:
  struct Sleep {
    uint32_t until;
    bool woken = false;
    uint64_t ticket = 0;
  };
  struct Wait {
    ClockWaiter* waiter;
    uint32_t until;
  };
  void MoveLocked(uint32_t ms);
  uint32_t RealMsSinceRelease() const;

  std::mutex mutex_;
  std::condition_variable woken_;
  std::vector<Sleep*> sleeps_;
  std::vector<Wait> waits_;
  const std::thread::id driver_;
  uint32_t now_ = 0;
  std::atomic<bool> released_{false};
  std::chrono::steady_clock::time_point released_at_;
  // Waits under rested_mutex_ until `ticket` is the first of pending_ and
  // no thread runs, then runs it.
  void TakeTurnLocked(std::unique_lock<std::mutex>& lock, uint64_t ticket);

  // Counted threads not resting, the driver included (busy but while it
  // waits), and the turns: the tickets of the woken threads that have not
  // run yet, in wake order, and whether a thread runs. Under a leaf lock
  // of its own, since the waits report under their locks, some of them
  // taken inside mutex_.
  std::atomic<int> busy_{1};
  std::mutex rested_mutex_;
  std::condition_variable rested_;
  uint64_t next_ticket_ = 1;
  std::deque<uint64_t> pending_;
  bool running_ = true;
};

}  // namespace platform
