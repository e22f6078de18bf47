// A lock its owning thread may enter again; it is free for others after as
// many Leaves as Enters.
//
// Under a clock that counts threads (StepClock) a counted thread blocked
// here rests, and the last Leave reports one blocked thread busy as it lets
// it go; the clock's driver, blocked here, moves the clock while every
// counted thread rests (the owner may be asleep on the clock with the lock
// held).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

class RecursiveLock {
 public:
  RecursiveLock() = default;
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void Enter();
  void Leave();
  bool TryEnter();

  // BasicLockable, so std::lock_guard and std::unique_lock work too.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  // A counted thread blocked in Enter, queued through its own record (the
  // lock may live in memory the leak checker does not look into).
  struct Blocked {
    uint64_t token;
    bool let_go = false;
    uint64_t ticket = 0;
    Blocked* next = nullptr;
  };
  void WaitCounted(std::unique_lock<std::mutex>& lock, uint64_t token, bool drives);

  std::mutex mutex_;
  std::condition_variable free_;
  std::thread::id owner_{};
  int depth_ = 0;
  int waiting_ = 0;
  Blocked* first_blocked_ = nullptr;
  Blocked* last_blocked_ = nullptr;
};

}  // namespace platform
