#include "platform/message_queue.h"

#include <deque>
#include <mutex>

#include "platform/clock.h"
#include "platform/window_layer_internal.h"

namespace platform {
namespace {

std::mutex g_mutex;
std::deque<PlatformMessage> g_queue;
WindowHandle g_target = WindowHandle::kNone;

bool PostLocked(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window == WindowHandle::kNone || window != g_target) return false;
  if (g_queue.size() >= kMaxPostedMessages) return false;
  g_queue.push_back(PlatformMessage{window, message, wParam, lParam, Clock::NowMs()});
  return true;
}

}  // namespace

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return PostLocked(window, message, wParam, lParam);
}

bool PostToFrameWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return PostLocked(g_target, message, wParam, lParam);
}

std::size_t PostedMessageCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_queue.size();
}

namespace layer {

void SetPostTarget(WindowHandle window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (window != g_target) g_queue.clear();
  g_target = window;
}

bool TakePostedMessage(PlatformMessage* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_queue.empty()) return false;
  *out = g_queue.front();
  g_queue.pop_front();
  return true;
}

}  // namespace layer
}  // namespace platform
