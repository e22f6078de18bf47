#include "platform/message_queue.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "platform/window_layer_internal.h"

namespace platform {
namespace {

// Never destroyed: other threads may post until the very end of the process.
// The window's thread moves everything posted into its own batch in one
// step, so posting threads seldom wait for it; the batch still counts as
// pending until each message is taken.
struct Queue {
  std::mutex mutex;
  std::deque<PlatformMessage> messages;
  WindowHandle target = WindowHandle::kNone;
  std::atomic<std::size_t> in_batch{0};
  // Messages waiting in `messages`, readable without the lock, so the
  // window's thread can see an empty queue without taking it.
  std::atomic<std::size_t> waiting{0};
  std::deque<PlatformMessage> batch;  // window thread only
};

Queue& Q() {
  static Queue* queue = new Queue;
  return *queue;
}

bool PostLocked(Queue& q, WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window == WindowHandle::kNone || window != q.target) return false;
  if (q.messages.size() + q.in_batch.load(std::memory_order_acquire) >= kMaxPostedMessages) return false;
  q.messages.push_back(PlatformMessage{window, message, wParam, lParam, Clock::NowMs()});
  q.waiting.store(q.messages.size(), std::memory_order_release);
  return true;
}

}  // namespace

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  return PostLocked(q, window, message, wParam, lParam);
}

bool PostToFrameWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  return PostLocked(q, q.target, message, wParam, lParam);
}

std::size_t PostedMessageCount() {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  return q.messages.size() + q.in_batch.load(std::memory_order_acquire);
}

namespace layer {

void SetPostTarget(WindowHandle window) {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (window != q.target) {
    q.messages.clear();
    q.waiting.store(0, std::memory_order_release);
    q.batch.clear();
    q.in_batch.store(0, std::memory_order_release);
  }
  q.target = window;
}

bool TakePostedMessage(PlatformMessage* out) {
  Queue& q = Q();
  if (q.batch.empty()) {
    // A post racing with this check is taken by the next call.
    if (q.waiting.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.messages.empty()) return false;
    q.batch.swap(q.messages);
    q.waiting.store(0, std::memory_order_release);
    q.in_batch.store(q.batch.size(), std::memory_order_release);
  }
  *out = q.batch.front();
  q.batch.pop_front();
  q.in_batch.fetch_sub(1, std::memory_order_release);
  return true;
}

}  // namespace layer
}  // namespace platform
