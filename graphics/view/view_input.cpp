// The input operations of CView: each turns its message into one ViewEvent
// and delivers it up the chain (BubbleViewEvent).
#include "graphics/display/display_manager.h"
#include "graphics/view/view.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"

namespace {

IntPoint CursorPos() {
  if (g_p_display_manager == nullptr) return IntPoint{-1, -1};
  return g_p_display_manager->GetCursorClientPos();
}

IntPoint LastInputPos() {
  if (g_p_display_manager == nullptr) return IntPoint{};
  return IntPoint{g_p_display_manager->m_last_input.m_x, g_p_display_manager->m_last_input.m_y};
}

bool HoldsCapture(const CView* view) {
  return g_p_display_manager != nullptr && g_p_display_manager->m_p_capture == view;
}

// Sends an event of the type at the point from an enabled view.
void Send(CView* view, int32_t type, int32_t id, const IntPoint& at, int32_t value = 0) {
  if (!(view->m_flags & kViewEnabled)) return;
  ViewEvent e;
  e.m_type = type;
  e.m_id = id;
  e.m_time = platform::Clock::NowMs();
  e.m_x = at.x;
  e.m_y = at.y;
  e.m_value = value;
  BubbleViewEvent(view, e);
}

IntPoint PointOf(const RoutedInput& input) { return IntPoint{input.m_x, input.m_y}; }
int32_t TouchValue(const RoutedInput& input) { return (input.m_flags & 1) ? 1 : 0; }

// Gesture and raw-touch events carry the router's flags, point, argument
// and second point.
void SendGesture(CView* view, int32_t type, const RoutedInput& input) {
  if (!(view->m_flags & kViewEnabled)) return;
  ViewEvent e;
  e.m_type = type;
  e.m_id = static_cast<int32_t>(input.m_flags);
  e.m_time = platform::Clock::NowMs();
  e.m_x = input.m_x;
  e.m_y = input.m_y;
  e.m_x2 = input.m_x2;
  e.m_y2 = input.m_y2;
  e.m_arg = input.m_arg;
  BubbleViewEvent(view, e);
}

}  // namespace

void CView::OnMouseEnter() {
  m_flags |= kViewHover;
  Send(this, kViewEventMouseEnter, m_id, LastInputPos());
}

void CView::OnMouseLeave() {
  m_flags &= ~kViewHover;
  Send(this, kViewEventMouseLeave, m_id, LastInputPos());
}

void CView::OnMouseMove(const RoutedInput& input) {
  Send(this, kViewEventMouseMove, m_id, PointOf(input), TouchValue(input));
}

void CView::OnMouseWheel(const RoutedInput& input) {
  if (!(m_flags & kViewEnabled)) return;
  const int16_t delta = static_cast<int16_t>(input.m_wparam >> 16);
  Send(this, kViewEventWheel, kViewEventNoSender, CursorPos(), delta / 120);
}

void CView::OnLButtonDown(const RoutedInput&) {}

void CView::OnLButtonUp(const RoutedInput& input) {
  Send(this, kViewEventClick, m_id, PointOf(input), TouchValue(input));
}

void CView::Click() {
  if (!(m_flags & kViewEnabled)) return;
  Send(this, kViewEventClick, m_id, CursorPos());
}

void CView::OnLButtonDblClk(const RoutedInput& input) { Send(this, kViewEventDoubleClick, m_id, PointOf(input)); }

void CView::OnRButtonDown(const RoutedInput&) {}

void CView::OnRButtonUp(const RoutedInput& input) {
  if (HoldsCapture(this)) return;
  Send(this, kViewEventRightClick, m_id, PointOf(input));
}

void CView::OnRButtonDblClk(const RoutedInput& input) {
  if (HoldsCapture(this)) return;
  Send(this, kViewEventRightDoubleClick, m_id, PointOf(input));
}

void CView::OnKeyDown(const RoutedInput& input) {
  if (!(m_flags & kViewEnabled)) return;
  Send(this, kViewEventKeyDown, static_cast<int32_t>(input.m_wparam), CursorPos());
}

void CView::OnKeyUp(const RoutedInput&) {}

void CView::OnChar(const RoutedInput&) {}

// A system key (Alt held, or F10) is routed to the view under the cursor,
// which in a dialog is its content pane or one of its controls. The key
// belongs to the window that holds the view: it climbs the bubbling views
// up to that window, and the key-down event starts there.
namespace {

bool PassesSysKeyToParent(CView* view) {
  return (view->m_flags & kViewEnabled) && (view->m_flags & kViewBubble) && view->m_p_parent != nullptr &&
         !view->IsWindow();
}

}  // namespace

void CView::OnSysKeyDown(const RoutedInput& input) {
  if (!(m_flags & kViewEnabled)) return;
  if (PassesSysKeyToParent(this)) {
    m_p_parent->OnSysKeyDown(input);
    return;
  }
  Send(this, kViewEventKeyDown, static_cast<int32_t>(input.m_wparam), CursorPos());
}

void CView::OnSysKeyUp(const RoutedInput& input) {
  if (PassesSysKeyToParent(this)) m_p_parent->OnSysKeyUp(input);
}

void CView::OnGestureNotify(const RoutedInput& input) {
  Send(this, kViewEventGestureNotify, kViewEventNoSender, PointOf(input));
}

void CView::OnZoom(const RoutedInput& input) { SendGesture(this, kViewEventZoom, input); }
void CView::OnPan(const RoutedInput& input) { SendGesture(this, kViewEventPan, input); }
void CView::OnRotate(const RoutedInput& input) { SendGesture(this, kViewEventRotate, input); }
void CView::OnTwoFingerTap(const RoutedInput& input) { SendGesture(this, kViewEventTwoFingerTap, input); }
void CView::OnPressAndTap(const RoutedInput& input) { SendGesture(this, kViewEventPressAndTap, input); }
void CView::OnTwoFingerTouch(const RoutedInput& input) { SendGesture(this, kViewEventTwoFingerTouch, input); }
