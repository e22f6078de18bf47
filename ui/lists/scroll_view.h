// CScrollView: a long list of equally tall rows in a fixed window, scrolled
// smoothly to the pixel, with a vertical scroll bar at its right edge,
// hover, press and selection marks and an optional cursor frame around the
// hovered row. A renderer supplied by the owner paints rows into a ring of
// at most 64 row pictures; scrolling by less than the ring repaints only the
// rows that came into view, and a fine offset only moves and cuts the
// pictures.
//
// Window's thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"

class CImageSprite;
class COrvexSurface;
class CVScrollBar;
namespace hvgl {
class IMemoryAllocator;
}

// The head of an owner's row record; owners extend it.
struct ScrollItem {
  int32_t index = 0;
};

// What the renderer gets for a data row: the owner's record and the marks
// (1 when the row is the hover, pressed or selected row and highlights are
// not suppressed).
struct ScrollRenderItem {
  const ScrollItem* item = nullptr;
  int32_t hover = 0;
  int32_t pressed = 0;
  int32_t selected = 0;
};

// The owner's rows: items[i] sits item_size bytes after items[i - 1].
struct ScrollSource {
  uint32_t row_count = 0;
  int32_t value0 = 0;  // stored for the owner
  int32_t value1 = 0;
  int32_t row_width = 0;
  int32_t row_height = 0;
  ScrollItem* items = nullptr;
  size_t item_size = sizeof(ScrollItem);
};

// Paints rows into row pictures; every operation does nothing in the base.
class CRenderScrollSpriteBase {
 public:
  virtual ~CRenderScrollSpriteBase() = default;
  virtual void RenderItem(CImageSprite* sprite, const ScrollRenderItem& item);
  virtual void RenderBackground(CImageSprite* sprite);
  virtual void SetTargetSurface(COrvexSurface* surface);
  virtual void ReleaseTargetSurface();
};

// Behaviour flags (m_behaviour).
inline constexpr uint32_t kScrollNoHoverRedraw = 0x1;  // and no marks passed to the renderer
inline constexpr uint32_t kScrollNoSelectionRedraw = 0x2;
inline constexpr uint32_t kScrollNoPressRedraw = 0x4;
inline constexpr uint32_t kScrollCursorFrame = 0x8;
inline constexpr uint32_t kScrollNoClickSound = 0x10;
inline constexpr uint32_t kScrollHideBar = 0x20;

inline constexpr int kScrollRingSlots = 64;
inline constexpr uint32_t kScrollMaxVisibleRows = 63;
inline constexpr uint32_t kScrollMaxRows = 1024;

class CScrollView : public CView {
 public:
  CScrollView();
  ~CScrollView() override;

  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  void OnMouseLeave() override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  virtual void Redraw(bool forced);

  // Null allocator: the system allocator. Builds the row pictures, the
  // scroll bar and the cursor, then redraws in full.
  void Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, CRenderScrollSpriteBase* renderer,
              CView* parent, const IntRect& rect, const ScrollSource& source);
  void SetSource(const ScrollSource& source);
  void ResetRows(const ScrollSource& source);
  void SetRowData(const ScrollItem* item, uint32_t index);
  void SetScrollPos(uint32_t row_count, int32_t first_row, bool redraw);
  void RenderRows(bool full);
  void UpdateHover();
  void SetHoverRow(int32_t row);
  void DrawCursorFrame(bool pressed);
  void SetPressed(bool pressed);
  void ShowRowSprites(bool show);
  bool IsHighlightSuppressed() const;

  uint32_t m_row_count = 0;
  int32_t m_first_row = 0;
  uint32_t m_visible_rows = 0;
  CImageSprite* m_p_row_sprites[kScrollRingSlots] = {};
  CImageSprite* m_p_cursor_sprite = nullptr;
  IntRect m_rect{0, 0, 0, 0};
  int32_t m_source_values[2] = {};
  int32_t m_row_width = 0;
  int32_t m_row_height = 0;
  int32_t m_created = 0;
  int32_t m_cursor_pressed = 0;
  int32_t m_rotation = 0;
  int32_t m_rendered_top = 0;
  uint32_t m_ring_size = 0;
  IntRect m_placements[kScrollRingSlots] = {};
  int32_t m_pixel_offset = 0;
  int32_t m_hover_row = -1;
  int32_t m_selected_row = -1;
  int32_t m_pressed_row = -1;
  int32_t m_pressed = 0;
  int32_t m_panning = 0;
  const ScrollItem* m_row_data[kScrollMaxRows] = {};
  CRenderScrollSpriteBase* m_p_renderer = nullptr;
  CVScrollBar* m_p_scroll_bar = nullptr;
  uint32_t m_behaviour = 0;

 private:
  void CreateRowSprites();
  void CreateCursor();
  void CreateScrollBar();
  void PaintRow(int slot, int32_t row);
  // Repaints the rows whose marks changed, where the ring holds them.
  void RepaintRows(int32_t a, int32_t b);
  int SlotOf(int position) const;
  int RingLength() const;
};
