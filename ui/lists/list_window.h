// CListWindow: the scrolling row list every text list is built on. It owns
// a row area, a selection strip and a vertical scroll bar, keeps the first
// visible row, follows the cursor with the highlight bar, remembers a focus
// row (the row a confirmation returns) and can drive a linked image list
// showing the same items. It draws nothing itself: the list control window
// supplies the drawing.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "ui/widgets/move_window.h"

class CImageListBase;
class CListArea;
class COrvexSurface;
class CSelArea;
class CVScrollBar;
namespace hvgl {
class IMemoryAllocator;
}

inline constexpr int32_t kListWindowId = 0x1000;
// Flag bit set at set-up.
inline constexpr uint32_t kListWindowSetUp = 0x20000;
// A pan moves the list once either delta exceeds this.
inline constexpr int kListPanThreshold = 10;

// Set while the cursor is inside a list window; the lists' mouse-move
// handling does nothing while it is clear.
extern int g_cursor_in_list;

class CListWindow : public CMoveWindow {
 public:
  CListWindow();
  ~CListWindow() override;

  // Closes an open window, gives the frame surface back and frees the row
  // area, the strip and the scroll bar.
  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  bool WantsGestures(const IntPoint& point) override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  void MoveTo(const RoutedInput& input) override;

  virtual void Redraw(int32_t full) = 0;
  virtual void SetHeaderPages(int32_t current, int32_t next) = 0;
  virtual void RedrawRow(int32_t row, int32_t highlighted) = 0;
  virtual void OnListReordered() {}
  virtual int32_t HasColumnPages() { return 0; }
  virtual void ApplyDragSelection() {}

  void Setup(const IntRect& rect, hvgl::IMemoryAllocator* allocator, uint32_t z, int32_t row_count, int32_t pitch,
             const IntRect& rows, int32_t first_column_px, int32_t scrolled_px);
  void UpdateHover(int32_t drag);
  // As UpdateHover at a point known to be the cursor's (a routed mouse
  // move's), which the platform's cursor query may not have caught up with.
  void UpdateHoverAt(const IntPoint& cursor, int32_t drag);
  void ScrollToRow(int32_t row);
  void ClearRowHighlight();
  int32_t IsCursorOffRows();
  int32_t IsCursorOffRowsAt(const IntPoint& cursor);
  // Ends the list without a result; later calls only answer 1.
  int32_t Cancel();
  void SetPressedLook(int32_t pressed);
  // The scroll bar's fraction, 0 without a bar.
  int32_t Fraction() const;

  COrvexSurface* m_p_frame = nullptr;
  int32_t m_frame_slot = -1;
  CListArea* m_p_area = nullptr;
  CSelArea* m_p_sel_area = nullptr;
  CVScrollBar* m_p_scroll_bar = nullptr;
  int32_t m_top_row = 0;
  int32_t m_hover_row = -1;
  int32_t m_new_hover_row = -1;
  int32_t m_rows_dirty = 0;
  int32_t m_pressed = 0;
  int32_t m_drawn_fraction = 0;
  int32_t m_row_count = 0;
  int32_t m_focus_row = -1;
  int32_t m_draggable = 1;
  int32_t m_highlight_enabled = 1;
  hvgl::IMemoryAllocator* m_p_list_allocator = nullptr;
  int32_t m_panning = 0;
  int32_t m_pan_inertia = 0;
  int32_t m_hover_suppressed = 1;
  int32_t m_closing = 0;
  int32_t m_drag_select_off = 0;
  CImageListBase* m_p_linked_list = nullptr;

  // Our own: a frame surface of this window's size when every shared one
  // was lent.
  COrvexSurface* m_p_private_frame = nullptr;

 protected:
  void ReleaseFrame();
  // The cursor in client coordinates, (-1, -1) when it cannot be read.
  static IntPoint CursorPos();
  // Where the router entered a view of the list: the routed message's own
  // point, which the platform's cursor query may not have caught up with
  // (a drag that leaves the rows would toggle the rows back to a stale
  // cursor), or the cursor for input that carries no point.
  static IntPoint EnterPoint(const ViewEvent& enter);
  bool IsCursorOverLinkedList() const;
};
