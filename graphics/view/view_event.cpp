#include "graphics/view/view_event.h"

#include "graphics/display/display_manager.h"
#include "graphics/view/view.h"

namespace {

// One running delivery; nested deliveries (a handler that sends an event)
// stack up. A view destroyed by a handler marks the frames that stand on it
// dead, so the delivery never reads the freed view.
struct DeliveryFrame {
  const CView* current = nullptr;
  bool dead = false;
  DeliveryFrame* outer = nullptr;
};
DeliveryFrame* g_deliveries = nullptr;

}  // namespace

void EndDeliveriesAt(const CView* view) {
  for (DeliveryFrame* f = g_deliveries; f != nullptr; f = f->outer) {
    if (f->current == view) f->dead = true;
  }
}

void BubbleViewEvent(CView* view, const ViewEvent& event) {
  DeliveryFrame frame;
  frame.outer = g_deliveries;
  g_deliveries = &frame;
  const bool focus_event = event.m_type == kViewEventClick || event.m_type == kViewEventRightClick;
  CView* const focus_before = g_p_display_manager != nullptr ? g_p_display_manager->m_p_text_focus : nullptr;
  bool focus_reached = false;
  CView* current = view;
  while (current != nullptr && (current->m_flags & kViewEnabled)) {
    frame.current = current;
    if (current == focus_before) focus_reached = true;
    current->OnEvent(event);
    if (frame.dead) break;
    current = (current->m_p_parent != nullptr && (current->m_flags & kViewBubble)) ? current->m_p_parent : nullptr;
  }
  g_deliveries = frame.outer;
  if (!focus_event || g_p_display_manager == nullptr) return;
  // The text-focus view hears of every click, so a click elsewhere can end
  // its editing; read again, a handler may have moved or cleared it.
  CView* focus = g_p_display_manager->m_p_text_focus;
  if (focus == nullptr || (focus_reached && focus == focus_before)) return;
  if (focus->m_flags & kViewEnabled) focus->OnEvent(event);
}
