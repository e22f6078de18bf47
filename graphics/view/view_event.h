// The event record every view receives in OnEvent, and its delivery up the
// chain of ancestors.
#pragma once

#include <cstdint>

class CView;

enum ViewEventType : int32_t {
  kViewEventMouseMove = 1,
  kViewEventClick = 2,
  kViewEventRightClick = 3,
  kViewEventDoubleClick = 4,
  kViewEventRightDoubleClick = 5,
  kViewEventWheel = 6,
  kViewEventKeyDown = 7,
  kViewEventActivate = 8,
  kViewEventDeactivate = 9,
  kViewEventMouseEnter = 11,
  kViewEventMouseLeave = 12,
  kViewEventGestureNotify = 15,
  kViewEventZoom = 16,
  kViewEventPan = 17,
  kViewEventRotate = 18,
  kViewEventTwoFingerTap = 19,
  kViewEventPressAndTap = 20,
  kViewEventTwoFingerTouch = 21,
};

// m_id for wheel and gesture-notify events.
inline constexpr int32_t kViewEventNoSender = 2147483647;

struct ViewEvent {
  int32_t m_type = 0;
  int32_t m_id = 0;  // sender id; key code for keys; gesture or touch flags for gestures
  uint32_t m_time = 0;
  int32_t m_x = 0;  // client point, or the movement of a pan step
  int32_t m_y = 0;
  int32_t m_x2 = 0;  // second touch point
  int32_t m_y2 = 0;
  int32_t m_value = 0;  // wheel notches; 1 for a mouse event made by touch or pen
  float m_arg = 0.0f;   // zoom factor or rotation step
};
static_assert(sizeof(ViewEvent) == 36);

// Delivers the event to the view and then to each ancestor while the view
// on the way is enabled and lets events bubble (the first view without the
// bubble bit still receives it). A view destroyed by a handler ends the
// delivery. A click or right click that the text-focus view did not receive
// on the chain is then handed to it once.
void BubbleViewEvent(CView* view, const ViewEvent& event);

// Marks the deliveries that stand on the view as ended (the view is being
// destroyed).
void EndDeliveriesAt(const CView* view);
