// CListHeaderView: the strip of column titles above a list's rows. It draws
// the titles of the column set shown, marks the sorted column, frames the
// title under the cursor and slides titles with the rows when the list
// changes its column page. A click on it reaches the list with id 65542.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"

class CDrawListLine;
class COrvexSurface;

inline constexpr int32_t kListHeaderId = 0x10006;
inline constexpr int kListHeaderH = 32;
// Where the first title's cell starts in the strip.
inline constexpr int kListHeaderFirstX = 57;
// Title text styles: normal, hovered, hovered and pressed.
inline constexpr int kListTitleStyle = 34;
inline constexpr int kListTitleHoverStyle = 35;
inline constexpr int kListTitlePressedStyle = 36;

class CListHeaderView : public CView {
 public:
  CListHeaderView() = default;
  ~CListHeaderView() override;

  // Destroys the layers and the picture and releases groups 31 and 32.
  void ReleaseGraphics() override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnMouseLeave() override;

  void Setup(CDrawListLine* drawer, uint32_t z, const IntRect& rect, hvgl::IMemoryAllocator* allocator, CView* parent);
  void Redraw();
  // The column under an absolute point (the column count for the check
  // column) and its rectangle in the strip, or -1.
  int32_t ColumnAtPoint(const IntPoint& point, IntRect* rect) const;
  bool IsTitleAt(const IntPoint& point) const;
  void SetHoverColumn(const IntRect& rect, bool hit, int32_t column, int32_t pressed);
  // Mode 1 moves the shown titles left by the offset and brings the
  // incoming ones from the right; mode 2 the other way.
  void DrawSlide(int32_t mode, int32_t offset);

  COrvexSurface* Picture() const { return m_p_picture; }

  int32_t m_first_column_width = 0;
  COrvexSurface* m_p_layers[6] = {};
  CDrawListLine* m_p_drawer = nullptr;
  IntRect m_rect{0, 0, 0, 0};
  int32_t m_column_page = 0;
  int32_t m_next_column_page = -1;
  int32_t m_sliding = 0;
  int32_t m_sort_page = -1;
  int32_t m_sort_column = -1;
  int32_t m_sort_reversed = 1;
  int32_t m_hover_column = -1;
  int32_t m_hover_pressed = 0;
  IntRect m_hover_rect{0, 0, 0, 0};

  // Our own: where the last redraw put the sort mark, in which layer (1..3;
  // -1 none).
  IntPoint m_mark_pos{0, 0};
  int32_t m_mark_layer = -1;

 private:
  void HoverAt(const RoutedInput& input, int32_t pressed);
  // Lays the titles of a set into a layer; answers the mark's place when
  // the sort mark belongs to this set.
  bool LayTitles(int32_t set, int32_t page, COrvexSurface* first_layer, COrvexSurface* layer, bool skip_first,
                 IntPoint* mark, COrvexSurface** mark_layer);

  COrvexSurface* m_p_picture = nullptr;
  bool m_groups_held = false;
};
