// A worker thread's own message queue: others post to it, the worker takes
// messages off it and can sleep until either a message or an event comes.
// (The frame window's posted messages have their own queue.)
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/event.h"

namespace platform {

struct ThreadMessage {
  uint32_t message = 0;
  uintptr_t w = 0;
  intptr_t l = 0;
};

class ThreadQueue {
 public:
  enum class Wake { kEvent, kMessage, kTimeout };

  ThreadQueue() = default;
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  // Appends a message; false once the queue is closed.
  bool Post(uint32_t message, uintptr_t w = 0, intptr_t l = 0);
  // Removes the oldest message; false when there is none.
  bool Take(ThreadMessage* out);
  // Sleeps until `event` is signalled (taking it), a message is waiting, or
  // `timeout_ms` passes (kWaitInfinite: never). The event wins when both are
  // ready. Messages stay queued.
  Wake WaitEventOrMessage(Event* event, uint32_t timeout_ms);
  // Refuses later posts; messages already queued can still be taken.
  void Close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<ThreadMessage> messages_;
  bool closed_ = false;
  MultiWaiter waiter_;
};

}  // namespace platform
