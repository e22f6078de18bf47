#include "platform/event.h"

#include <chrono>
#include <utility>

namespace platform {
namespace {

// Waits on `cv` until `done` holds. The clock's driver (`drives`) never
// holds the clock up: while it waits it moves the clock whenever every
// counted thread rests, itself included (what it waits for may be a thread
// asleep on the clock); whoever ends its wait reported it busy first.
template <class Done>
void WaitOn(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, bool drives, Done done) {
  if (!drives) {
    cv.wait(lock, done);
    return;
  }
  while (!cv.wait_for(lock, std::chrono::milliseconds(1), done)) {
    lock.unlock();
    Clock::MoveIfRested();
    lock.lock();
  }
}

}  // namespace

void MultiWaiter::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  woken_ = true;
  if (resting_ != 0) ticket_ = Clock::Wakes(std::exchange(resting_, 0));
  cv_.notify_all();
}

void MultiWaiter::BeginTimeout(uint32_t timeout_ms) {
  infinite_ = timeout_ms == kWaitInfinite;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    expired_ = false;
  }
  on_clock_ = !infinite_ && Clock::AddWait(this, timeout_ms);
  if (!infinite_ && !on_clock_) deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

void MultiWaiter::EndTimeout() {
  if (on_clock_) Clock::RemoveWait(this);
  on_clock_ = false;
}

void MultiWaiter::Expire() {
  std::lock_guard<std::mutex> lock(mutex_);
  expired_ = true;
  if (resting_ != 0) ticket_ = Clock::Wakes(std::exchange(resting_, 0));
  cv_.notify_all();
}

bool MultiWaiter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A counted thread (or the clock's driver) rests while it sleeps here; a
  // wait that ends by itself (the machine's time-out) reports it busy
  // again.
  bool drives = false;
  const uint64_t token = Clock::WaitToken(&drives);
  const bool sleeps = !woken_ && !(on_clock_ && expired_);
  if (token != 0 && sleeps) {
    resting_ = token;
    Clock::Rests(token);
  }
  bool ended = true;
  if (infinite_) {
    WaitOn(lock, cv_, drives, [this] { return woken_; });
  } else if (on_clock_) {
    WaitOn(lock, cv_, drives, [this] { return woken_ || expired_; });
  } else {
    ended = cv_.wait_until(lock, deadline_, [this] { return woken_; });
  }
  if (token != 0 && sleeps) {
    // Busy again (by itself when the machine's time-out ended the wait),
    // it runs in its turn, and only then looks at what woke it.
    if (resting_ != 0) ticket_ = Clock::Wakes(std::exchange(resting_, 0));
    const uint64_t ticket = std::exchange(ticket_, 0);
    lock.unlock();
    Clock::TakeTurn(token, ticket);
    lock.lock();
  }
  if (!woken_ && (on_clock_ || !ended)) return false;
  woken_ = false;
  return true;
}

// The waiters are woken while the lock is held: a woken waiter may destroy
// the event as soon as it returns, so Set must not touch it after unlocking.
void Event::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  if (first_sleeper_ != nullptr) {
    // Counted sleepers: the first (every one when manual) is let go and
    // reported busy now.
    do {
      Sleeper* s = first_sleeper_;
      first_sleeper_ = s->next;
      s->woken = true;
      s->ticket = Clock::Wakes(s->token);
    } while (manual_ && first_sleeper_ != nullptr);
    if (first_sleeper_ == nullptr) last_sleeper_ = nullptr;
    cv_.notify_all();
  } else if (manual_) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
  for (MultiWaiter* w : watchers_) w->Wake();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

void Event::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  bool drives = false;
  if (const uint64_t token = Clock::WaitToken(&drives); token != 0) {
    WaitCounted(lock, token, drives);
  } else {
    cv_.wait(lock, [this] { return set_; });
  }
  if (!manual_) set_ = false;
}

// A counted thread rests until a Set lets it go, and looks at the event
// again in its turn; when another thread took the event first it rests
// again.
void Event::WaitCounted(std::unique_lock<std::mutex>& lock, uint64_t token, bool drives) {
  while (!set_) {
    Sleeper me{token};
    (last_sleeper_ != nullptr ? last_sleeper_->next : first_sleeper_) = &me;
    last_sleeper_ = &me;
    Clock::Rests(token);
    WaitOn(lock, cv_, drives, [&me] { return me.woken; });
    lock.unlock();
    Clock::TakeTurn(token, me.ticket);
    lock.lock();
  }
}

bool Event::WaitFor(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; })) return false;
  if (!manual_) set_ = false;
  return true;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool Event::TryTake() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!set_) return false;
  if (!manual_) set_ = false;
  return true;
}

void Event::AddWatcher(MultiWaiter* waiter) {
  std::lock_guard<std::mutex> lock(mutex_);
  watchers_.push_back(waiter);
}

void Event::RemoveWatcher(MultiWaiter* waiter) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < watchers_.size(); ++i) {
    if (watchers_[i] == waiter) {
      watchers_.erase(watchers_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

int WaitAny(Event* const* events, size_t count, uint32_t timeout_ms) {
  MultiWaiter waiter;
  waiter.BeginTimeout(timeout_ms);
  for (size_t i = 0; i < count; ++i) events[i]->AddWatcher(&waiter);
  int result = kWaitTimeout;
  for (;;) {
    // A Set between this scan and the sleep wakes the waiter, so it is not
    // lost.
    for (size_t i = 0; i < count; ++i) {
      if (events[i]->TryTake()) {
        result = static_cast<int>(i);
        break;
      }
    }
    if (result != kWaitTimeout) break;
    if (!waiter.Wait()) break;
  }
  for (size_t i = 0; i < count; ++i) events[i]->RemoveWatcher(&waiter);
  waiter.EndTimeout();
  return result;
}

}  // namespace platform
