/*
 * Posters append under the mutex and then wake the waiter; the worker sleeps in
 * WaitEventOrMessage, which only reports what is ready, and calls Take to get the message itself.
 */
#include "platform/thread_queue.h"

#include <chrono>

namespace platform {

bool ThreadQueue::Post(uint32_t message, uintptr_t w, intptr_t l) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    messages_.push_back({message, w, l});
  }
  // Done after the lock is released, so the woken worker does not run straight into a held mutex.
  waiter_.Wake();
  return true;
}

bool ThreadQueue::Take(ThreadMessage* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (messages_.empty()) return false;
  *out = messages_.front();
  messages_.pop_front();
  return true;
}

ThreadQueue::Wake ThreadQueue::WaitEventOrMessage(Event* event, uint32_t timeout_ms) {
  waiter_.BeginTimeout(timeout_ms);
  // The watcher goes on before the first check, so a signal that arrives between that check and
  // the sleep still reaches the waiter.
  if (event != nullptr) event->AddWatcher(&waiter_);
  Wake result = Wake::kTimeout;
  for (;;) {
    if (event != nullptr && event->TryTake()) {
      result = Wake::kEvent;
      break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!messages_.empty()) {
        result = Wake::kMessage;
        break;
      }
    }
    if (!waiter_.Wait()) break;
  }
  if (event != nullptr) event->RemoveWatcher(&waiter_);
  waiter_.EndTimeout();
  return result;
}

void ThreadQueue::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
}

bool ThreadQueue::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

}  // namespace platform
