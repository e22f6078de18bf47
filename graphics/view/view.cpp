#include "graphics/view/view.h"

CView::CView() { m_flags = kViewVisible | kViewEnabled | kViewBubble; }

CView::~CView() = default;

IntPoint CView::GetAbsolutePos() const {
  IntPoint pos{m_x, m_y};
  // Iterative: a deep tree costs no stack.
  for (const CView* p = m_p_parent; p != nullptr; p = p->m_p_parent) {
    pos.x += p->m_x;
    pos.y += p->m_y;
  }
  return pos;
}
