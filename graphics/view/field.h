// CField: the geometry shared by views and sprites: a rectangle relative to
// the parent, a z key (compared unsigned), flag bits and the parent. The
// forms of the setters that take separate values forward to the forms that
// take a record, so an override of the record form changes both.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

class CView;

class CField {
 public:
  CField() = default;
  CField(const CField&) = delete;
  CField& operator=(const CField&) = delete;

  virtual void SetParent(CView* parent);
  virtual void SetRectValues(int32_t x, int32_t y, int32_t w, int32_t h);
  virtual void SetRect(const IntRect& rect);
  virtual void SetPosValues(int32_t x, int32_t y);
  virtual void SetPos(const IntPoint& pos);
  virtual void SetSizeValues(int32_t w, int32_t h);
  virtual void SetSize(const IntSize& size);

  // Own position plus the parent's absolute position; own size.
  IntRect GetAbsoluteRect() const;

  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_w = 0;
  int32_t m_h = 0;
  uint32_t m_z = 0;
  uint32_t m_flags = 0;
  CView* m_p_parent = nullptr;

 protected:
  // Not deleted through this base.
  ~CField() = default;
};
