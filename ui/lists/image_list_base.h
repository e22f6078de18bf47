// The base of the image lists: lists that show their items as a strip of
// picture buttons. A text list can drive one of them, moving its cursor
// with the row under the pointer; the image list slides the pending offset
// away over the next frames.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/window.h"

class CImageListBase : public CWindow {
 public:
  CImageListBase() = default;
  ~CImageListBase() override = default;

  // Lays the buttons out again and redraws each button's state picture from
  // its entry's checked flag.
  virtual void RedrawButtons() {}
  // Lays the visible buttons out again.
  virtual void LayoutButtons() {}

  int32_t m_cursor_entry = 0;  // the item under the cursor
  int32_t m_following = 0;     // 1 once the cursor has moved
  int32_t m_target = 0;        // pending slide offset in pixels
  int32_t m_centre_entry = 0;  // where the cursor starts before its first move
  int32_t m_pitch = 0;         // item step in pixels
};

// Moves the list's cursor to `row`: the pending offset grows by (previous -
// row) x the item step, previous being the cursor item once it has moved,
// else the base item. Nothing for null or when the row is the cursor item.
void MoveListRowCursor(CImageListBase* list, int32_t row);
