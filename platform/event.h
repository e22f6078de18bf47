// Auto- and manual-reset events with the classic semantics: an auto-reset
// Set releases one waiter, or stays set until one comes; a manual-reset Set
// releases every waiter until Reset. One wait can also watch several events
// (WaitAny) or an event and a thread's message queue (ThreadQueue).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace platform {

// A sleeping wait on several objects: each watched object wakes it when it
// becomes signalled; the waiter then looks at them again.
class MultiWaiter final : public ClockWaiter {
 public:
  void Wake();
  // The time-out of the waits that follow, `timeout_ms` from now
  // (kWaitInfinite: none): on the installed clock when it times waits
  // (Clock::AddWait), else on the machine's. EndTimeout after the last.
  void BeginTimeout(uint32_t timeout_ms);
  void EndTimeout();
  // Waits until woken or the time-out passes (a zero-time wait never
  // sleeps); false on timeout. Consumes the wake-up.
  bool Wait();
  void Expire() override;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
  // The token of a counted thread sleeping in Wait that nobody has woken
  // yet (0: none); whoever wakes it reports it busy (Clock::Wakes).
  uint64_t resting_ = 0;
  // The turn the waker handed it (Clock::Wakes).
  uint64_t ticket_ = 0;
  bool infinite_ = true;
  bool on_clock_ = false;
  bool expired_ = false;
  std::chrono::steady_clock::time_point deadline_;
};

class Event {
 public:
  enum class Reset { Auto, Manual };

  explicit Event(Reset mode = Reset::Auto, bool initially_set = false)
      : manual_(mode == Reset::Manual), set_(initially_set) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  void Wait();
  // Waits at most `ms` milliseconds; true when the event was taken.
  bool WaitFor(uint32_t ms);
  bool IsSet() const;

  // Takes the event when it is set (an auto-reset event is then cleared).
  bool TryTake();
  // Watchers are woken by every Set until removed.
  void AddWatcher(MultiWaiter* waiter);
  void RemoveWatcher(MultiWaiter* waiter);

 private:
  // A counted thread sleeping in Wait: a Set that lets it go marks it
  // woken and reports it busy before it runs (Clock::Wakes).
  // They queue in a list through their own records (on their stacks): the
  // event may live in memory the leak checker does not look into.
  struct Sleeper {
    uint64_t token;
    bool woken = false;
    uint64_t ticket = 0;
    Sleeper* next = nullptr;
  };
  void WaitCounted(std::unique_lock<std::mutex>& lock, uint64_t token, bool drives);

  const bool manual_;
  bool set_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<MultiWaiter*> watchers_;
  Sleeper* first_sleeper_ = nullptr;
  Sleeper* last_sleeper_ = nullptr;
};

inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;
inline constexpr int kWaitTimeout = 0x102;

// Waits until one of `count` events is signalled and returns the lowest
// signalled index, taking only that event; kWaitTimeout after `timeout_ms`
// (kWaitInfinite: never).
int WaitAny(Event* const* events, size_t count, uint32_t timeout_ms);

}  // namespace platform
