#include "platform/event.h"

#include <chrono>

namespace platform {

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

}  // namespace platform
