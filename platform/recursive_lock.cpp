#include "platform/recursive_lock.h"

#include <chrono>

#include "platform/clock.h"

namespace platform {

void RecursiveLock::Enter() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(mutex_);
  if (owner_ == self) {
    ++depth_;
    return;
  }
  if (owner_ != std::thread::id{}) {
    ++waiting_;
    bool drives = false;
    if (const uint64_t token = Clock::WaitToken(&drives); token != 0) {
      WaitCounted(lock, token, drives);
    } else {
      free_.wait(lock, [this] { return owner_ == std::thread::id{}; });
    }
    --waiting_;
  }
  owner_ = self;
  depth_ = 1;
}

// A counted thread (or the clock's driver) rests until a Leave lets it go;
// when another thread took the lock first it rests again. The driver moves
// the clock while every counted thread rests: the owner is then asleep on
// the clock with the lock held.
void RecursiveLock::WaitCounted(std::unique_lock<std::mutex>& lock, uint64_t token, bool drives) {
  while (owner_ != std::thread::id{}) {
    Blocked me{token};
    (last_blocked_ != nullptr ? last_blocked_->next : first_blocked_) = &me;
    last_blocked_ = &me;
    Clock::Rests(token);
    if (!drives) {
      free_.wait(lock, [&me] { return me.let_go; });
    } else {
      while (!free_.wait_for(lock, std::chrono::milliseconds(1), [&me] { return me.let_go; })) {
        lock.unlock();
        Clock::MoveIfRested();
        lock.lock();
      }
    }
    // Let go, it looks at the lock again in its turn.
    lock.unlock();
    Clock::TakeTurn(token, me.ticket);
    lock.lock();
  }
}

void RecursiveLock::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (--depth_ > 0) return;
  owner_ = std::thread::id{};
  if (waiting_ == 0) return;
  if (Blocked* b = first_blocked_; b != nullptr) {
    first_blocked_ = b->next;
    if (first_blocked_ == nullptr) last_blocked_ = nullptr;
    b->let_go = true;
    b->ticket = Clock::Wakes(b->token);
  }
  free_.notify_all();
}

bool RecursiveLock::TryEnter() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(mutex_);
  if (owner_ == self) {
    ++depth_;
    return true;
  }
  if (owner_ != std::thread::id{}) return false;
  owner_ = self;
  depth_ = 1;
  return true;
}

}  // namespace platform
