// The row area and the selection strip a list window lays over its rows
// rectangle. CListArea owns the picture the rows are drawn on, the sliding
// highlight bar under the row at the cursor, the two bar pictures the list
// control window shows as column-page marks and the hit test from a point
// to a visible row. CSelArea is a transparent strip over the same place.
// Both have the id 4097, so a click over the rows reaches the list window
// as a click with that id.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"

class COrvexSprite;
class COrvexSurface;

inline constexpr int32_t kListRowsId = 0x1001;
inline constexpr int32_t kListDefaultPitch = 32;
// The highlight bar reaches this far left of the area and above the row.
inline constexpr int kListHighlightDx = 43;
inline constexpr int kListHighlightDy = 6;
// Bar styles.
inline constexpr int32_t kListHighlightHover = 0;
inline constexpr int32_t kListHighlightPressed = 1;
inline constexpr int32_t kListHighlightNone = 3;

class CListArea : public CView {
 public:
  // A pitch of 0 means 32.
  explicit CListArea(int32_t pitch = 0);
  ~CListArea() override;

  // Destroys the pictures, the bar and the sprite and releases the groups.
  void ReleaseGraphics() override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  int AttachSprites() override;
  int DetachSprites() override;

  // Own rectangle (x, y, w - 32, h) of the rows rectangle, a w x h
  // picture, the bar pictures and the highlight bar; the widths are only
  // stored.
  void Setup(uint32_t z, const IntRect& rows, CView* parent, int32_t first_column_px, int32_t scrolled_px);
  void SetHighlightStyle(int32_t style);
  void ShowHighlightAt(int32_t row, int32_t offset);
  void HideHighlight();
  // The visible row at an absolute point, or -1; the partly shown row below
  // the last full one counts.
  int32_t RowAtPoint(const IntPoint& point, int32_t offset) const;
  int32_t RowUnderHighlight(int32_t offset) const;

  // Own picture.
  COrvexSurface* Picture() const { return m_p_picture; }

  COrvexSprite* m_p_highlight = nullptr;
  COrvexSurface* m_p_highlight_styles[2] = {};
  int32_t m_row_pitch = kListDefaultPitch;
  int32_t m_visible_rows = 0;
  int32_t m_highlight_enabled = 1;
  int32_t m_first_column_px = 0;
  int32_t m_scrolled_px = 0;
  IntRect m_rows_rect{0, 0, 0, 0};
  COrvexSurface* m_p_marks[2] = {};
  IntRect m_mark_rects[2] = {};
  int32_t m_highlight_style = kListHighlightNone;
  int32_t m_highlight_row = -1;
  int32_t m_highlight_shown = 0;

 private:
  COrvexSurface* m_p_picture = nullptr;
  bool m_groups_held = false;
};

class CSelArea : public CView {
 public:
  explicit CSelArea(int32_t pitch = 0);
  ~CSelArea() override;

  void ReleaseGraphics() override;
  // A cleared surface of the rectangle's size under a sprite; id 4097.
  void Setup(uint32_t z, const IntRect& rows, CView* parent);
  COrvexSurface* Picture() const { return m_p_picture; }

  int32_t m_row_pitch = kListDefaultPitch;
  int32_t m_visible_rows = 0;

 private:
  COrvexSurface* m_p_picture = nullptr;
};

// The sizes of the two bar pictures for a rows rectangle h high: 8 x (h -
// 86) and 8 x (h - 70), a height below 0 counted as 0 (no picture).
IntSize ListMarkSize(int index, int32_t rows_h);
