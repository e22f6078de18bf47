#include "platform/message_queue.h"

#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "platform/window_layer_internal.h"

namespace platform {
namespace {

// Never destroyed: other threads may post until the very end of the process.
struct Queue {
  std::mutex mutex;
  std::deque<PlatformMessage> messages;
  WindowHandle target = WindowHandle::kNone;
};

Queue& Q() {
  static Queue* queue = new Queue;
  return *queue;
}

bool PostLocked(Queue& q, WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window == WindowHandle::kNone || window != q.target) return false;
  if (q.messages.size() >= kMaxPostedMessages) return false;
  q.messages.push_back(PlatformMessage{window, message, wParam, lParam, Clock::NowMs()});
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
  return q.messages.size();
}

namespace layer {

void SetPostTarget(WindowHandle window) {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (window != q.target) q.messages.clear();
  q.target = window;
}

bool TakePostedMessage(PlatformMessage* out) {
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.messages.empty()) return false;
  *out = q.messages.front();
  q.messages.pop_front();
  return true;
}

}  // namespace layer
}  // namespace platform
