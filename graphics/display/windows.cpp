// The window half of the display manager: the stack of open windows, the
// active window, per-frame ticks and the eight view timers.
#include <algorithm>

#include "graphics/display/display_manager.h"
#include "graphics/view/button.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "platform/clock.h"

namespace {

void SendActivation(CWindow* window, int32_t type) {
  ViewEvent e;
  e.m_type = type;
  e.m_time = platform::Clock::NowMs();
  BubbleViewEvent(window, e);
}

bool InStack(CWindow* const (&stack)[kWindowStackSize], const CWindow* window) {
  return std::find(std::begin(stack), std::end(stack), window) != std::end(stack);
}

}  // namespace

void COrvexDisplayManager::OpenWindow(CWindow* window) {
  if (window == nullptr) return;
  if (m_p_active_window != nullptr) SendActivation(m_p_active_window, kViewEventDeactivate);
  m_p_active_window = window;
  window->AttachSprites();
  // A window already in the stack is not stored twice.
  if (!InStack(m_window_stack, window)) {
    for (CWindow*& slot : m_window_stack) {
      if (slot == nullptr) {
        slot = window;
        break;
      }
    }
  }
  SendActivation(window, kViewEventActivate);
  window->Refresh();
}

void COrvexDisplayManager::CloseWindow(CWindow* window) {
  if (window == nullptr) return;
  if (m_p_active_window == window) {
    SendActivation(window, kViewEventDeactivate);
    m_p_active_window = nullptr;
  }
  RemoveFromWindowStack(window);
  // Whether the focus lies inside the window is read before the sprites go:
  // detaching may free views between the focus and the window (a dialog's
  // content pane).
  bool focus_inside = false;
  for (CView* v = m_p_text_focus; v != nullptr && !focus_inside; v = v->m_p_parent) focus_inside = v == window;
  window->DetachSprites();
  if (focus_inside) m_p_text_focus = nullptr;
  if (m_p_active_window == nullptr && m_window_stack[0] != nullptr) {
    m_p_active_window = m_window_stack[0];
    SendActivation(m_p_active_window, kViewEventActivate);
  }
}

void COrvexDisplayManager::ActivateWindow(CWindow* window) {
  if (window == m_p_active_window) return;
  if (m_p_active_window != nullptr) SendActivation(m_p_active_window, kViewEventDeactivate);
  m_p_active_window = window;
  if (window != nullptr) {
    SendActivation(window, kViewEventActivate);
    window->Refresh();
  }
}

int COrvexDisplayManager::RemoveFromWindowStack(CWindow* window) {
  for (int i = 0; i < kWindowStackSize; ++i) {
    if (m_window_stack[i] != window || window == nullptr) continue;
    for (int j = i; j + 1 < kWindowStackSize; ++j) m_window_stack[j] = m_window_stack[j + 1];
    m_window_stack[kWindowStackSize - 1] = nullptr;
    return i;
  }
  return kWindowStackSize;
}

void COrvexDisplayManager::TickWindows() {
  const uint32_t now = platform::Clock::NowMs();
  const float seconds = m_last_tick == 0 ? 0.0f : static_cast<float>(now - m_last_tick) / 1000.0f;
  // A tick may open, close or destroy windows: tick a copy, skipping any
  // that left the stack before its turn.
  CWindow* copy[kWindowStackSize];
  std::copy(std::begin(m_window_stack), std::end(m_window_stack), copy);
  for (CWindow* window : copy) {
    if (window != nullptr && InStack(m_window_stack, window)) window->Tick(seconds);
  }
  m_last_tick = now;
}

namespace {
// The timers whose OnTimer is on the stack. A handler that pumps frames (a
// service call's loading indicator, a modal window) runs RunTimers again,
// and that nested run must not call the same timer again before its call
// has returned. Calls nest, so the list grows and shrinks at its end.
struct RunningTimer {
  const CView* owner;
  int32_t id;
};
constexpr int kRunningTimerCapacity = 16;
RunningTimer g_running_timers[kRunningTimerCapacity];
int g_running_timer_count = 0;

bool TimerRunning(const CView* owner, int32_t id) {
  const RunningTimer* const begin = g_running_timers;
  const RunningTimer* const end = begin + g_running_timer_count;
  return std::find_if(begin, end, [&](const RunningTimer& r) { return r.owner == owner && r.id == id; }) != end;
}
}  // namespace

void COrvexDisplayManager::RunTimers() {
  for (ViewTimer& slot : m_timers) {
    if (slot.m_id == -1 || slot.m_p_owner == nullptr) continue;
    const uint32_t now = platform::Clock::NowMs();
    // Signed difference: correct across the wrap of the millisecond clock.
    if (static_cast<int32_t>(now - slot.m_due) <= 0) continue;
    CView* const owner = slot.m_p_owner;
    const int32_t id = slot.m_id;
    // Its due time moves on only once its call returns: inside that call it
    // is still due, and a frame pumped there would call it again, and again
    // from that call, one level deeper each frame. It stays due and fires
    // on the first frame after its call (so does a timer met while the list
    // of running ones is full).
    if (g_running_timer_count == kRunningTimerCapacity || TimerRunning(owner, id)) continue;
    const uint32_t period = static_cast<uint32_t>(std::max(slot.m_period, 1));
    const uint32_t count = (now - slot.m_due) / period + 1;
    g_running_timers[g_running_timer_count++] = RunningTimer{owner, id};
    owner->OnTimer(id, static_cast<int32_t>(count));
    --g_running_timer_count;
    // The call may have freed the slot, and another view may use it now.
    if (slot.m_p_owner == owner && slot.m_id == id) slot.m_due += count * static_cast<uint32_t>(slot.m_period);
  }
}

void COrvexDisplayManager::SetTimer(CView* view, int32_t id, int32_t period_ms) {
  if (ViewTimer* existing = FindTimer(view, id)) {
    existing->m_period = period_ms;
    return;
  }
  for (ViewTimer& slot : m_timers) {
    if (slot.m_id != -1) continue;
    slot.m_id = id;
    slot.m_period = period_ms;
    slot.m_due = platform::Clock::NowMs() + static_cast<uint32_t>(period_ms);
    slot.m_p_owner = view;
    return;
  }
}

void COrvexDisplayManager::KillTimer(CView* view, int32_t id) {
  if (view == nullptr) return;
  for (ViewTimer& slot : m_timers) {
    if (slot.m_p_owner == view && (id == -1 || slot.m_id == id)) slot = ViewTimer{};
  }
}

ViewTimer* COrvexDisplayManager::FindTimer(CView* view, int32_t id) {
  for (ViewTimer& slot : m_timers) {
    if (slot.m_id != -1 && slot.m_p_owner == view && slot.m_id == id) return &slot;
  }
  return nullptr;
}

void COrvexDisplayManager::ForgetView(CView* view) {
  if (view == nullptr) return;
  if (m_p_hover == view) m_p_hover = nullptr;
  if (m_p_capture == view) m_p_capture = nullptr;
  if (m_p_gesture_target == view) m_p_gesture_target = nullptr;
  if (m_p_modal_root == view) m_p_modal_root = nullptr;
  if (m_p_text_focus == view) m_p_text_focus = nullptr;
  if (m_p_dragged_window == view) m_p_dragged_window = nullptr;
  if (static_cast<CView*>(m_p_active_window) == view) m_p_active_window = nullptr;
  // No events: the view is mid-destruction.
  for (int i = 0; i < kWindowStackSize; ++i) {
    if (static_cast<CView*>(m_window_stack[i]) != view) continue;
    for (int j = i; j + 1 < kWindowStackSize; ++j) m_window_stack[j] = m_window_stack[j + 1];
    m_window_stack[kWindowStackSize - 1] = nullptr;
    --i;
  }
  KillTimer(view, -1);
  if (auto* holder = dynamic_cast<CButton*>(m_p_capture)) {
    if (holder->m_p_prev_capture == view) holder->m_p_prev_capture = nullptr;
  }
}
