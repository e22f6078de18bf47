#include "platform/event.h"

#include <chrono>

namespace platform {

void MultiWaiter::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  woken_ = true;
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
  cv_.notify_all();
}

bool MultiWaiter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (infinite_) {
    cv_.wait(lock, [this] { return woken_; });
  } else if (on_clock_) {
    cv_.wait(lock, [this] { return woken_ || expired_; });
    if (!woken_) return false;
  } else if (!cv_.wait_until(lock, deadline_, [this] { return woken_; })) {
    return false;
  }
  woken_ = false;
  return true;
}

// The waiters are woken while the lock is held: a woken waiter may destroy
// the event as soon as it returns, so Set must not touch it after unlocking.
void Event::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  if (manual_) {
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
  cv_.wait(lock, [this] { return set_; });
  if (!manual_) set_ = false;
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
