/*
 * Stores a rectangle relative to a parent and works out the absolute one on request, so moving a
 * parent needs no update of its children.
 */
#include "graphics/view/field.h"

#include "graphics/view/view.h"

void CField::SetParent(CView* parent) { m_p_parent = parent; }
void CField::SetRectValues(int32_t x, int32_t y, int32_t w, int32_t h) { SetRect(IntRect{x, y, w, h}); }
void CField::SetRect(const IntRect& rect) {
  m_x = rect.x;
  m_y = rect.y;
  m_w = rect.w;
  m_h = rect.h;
}
void CField::SetPosValues(int32_t x, int32_t y) { SetPos(IntPoint{x, y}); }
void CField::SetPos(const IntPoint& pos) {
  m_x = pos.x;
  m_y = pos.y;
}
void CField::SetSizeValues(int32_t w, int32_t h) { SetSize(IntSize{w, h}); }
void CField::SetSize(const IntSize& size) {
  m_w = size.w;
  m_h = size.h;
}

IntRect CField::GetAbsoluteRect() const {
  // Stays at the origin without a parent. A field at (5, 5) under a parent at absolute (100, 40)
  // gives (105, 45).
  IntPoint base;
  if (m_p_parent != nullptr) base = m_p_parent->GetAbsolutePos();
  return {m_x + base.x, m_y + base.y, m_w, m_h};
}
