/*
 * Runs a scrolling list window: it builds the parts, turns mouse, wheel and pan input into a first
 * visible row and a hovered row, and asks the derived class to redraw. Hover rows count from the
 * top of the view, so the item is that row plus m_top_row. A change of hover goes into
 * m_new_hover_row with m_rows_dirty set, which leaves the old row in m_hover_row for Redraw to
 * compare. The scroll bar holds the wanted position, and OnEvent and ScrollToRow copy it to
 * m_top_row before they redraw. A linked image list is moved to the same item.
 */
#include "ui/lists/list_window.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/hvgl/system.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "graphics/display/router.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "ui/lists/image_list_base.h"
#include "ui/lists/list_area.h"
#include "ui/lists/list_parts.h"
#include "ui/lists/scroll_bar.h"
#include "ui/lists/selection_flow.h"
#include "ui/widgets/modal_loop.h"

// One flag shared by all list windows: a mouse-enter event sets it and a mouse-leave event clears
// it.
int g_cursor_in_list = 0;

namespace {

constexpr int kScrollBarInset = 20;
constexpr int kScrollBarBottom = 6;
// Bits of a pan event's m_id. Both can be set at once: the pan is then over, but m_pan_inertia
// stays 1.
constexpr int kPanEnd = 0x4;
constexpr int kPanInertia = 0x2;

// Takes the event's id less the bar's own id, so the test holds whatever id the bar was given.
bool IsBarClick(int32_t relative) {
  switch (relative) {
    case kScrollUpArrow:
    case kScrollDownArrow:
    case kScrollThumbVertical:
    case kScrollPageUp:
    case kScrollPageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

CListWindow::CListWindow() = default;

CListWindow::~CListWindow() { CListWindow::ReleaseGraphics(); }

IntPoint CListWindow::CursorPos() {
  return g_p_display_manager != nullptr ? g_p_display_manager->GetCursorClientPos() : IntPoint{-1, -1};
}

int32_t CListWindow::Fraction() const { return m_p_scroll_bar != nullptr ? m_p_scroll_bar->m_fraction : 0; }

void CListWindow::Setup(const IntRect& rect_in, hvgl::IMemoryAllocator* allocator, uint32_t z, int32_t row_count,
                        int32_t pitch, const IntRect& rows, int32_t first_column_px, int32_t scrolled_px) {
  // Makes the first hover update after set-up hide the highlight instead of marking the row under
  // the cursor.
  m_hover_suppressed = 1;
  m_row_count = row_count;
  m_drawn_fraction = 0;
  m_flags |= kListWindowSetUp;
  m_p_list_allocator = list_parts::OrSystem(allocator);
  IntRect rect = rect_in;
  if (IsSelectionOverlayMode() && g_p_display_manager != nullptr) {
    const int bottom = g_p_display_manager->m_screen_h;
    // The overlay list reaches at least to the bottom of the screen: on a screen 720 high, a
    // window at y 100 with height 400 grows to 620. This comes before the sprite and the private
    // frame are made, as both take their size from it.
    if (rect.y + rect.h < bottom) rect.h = bottom - rect.y;
  }
  m_p_allocator = m_p_list_allocator;
  m_z = z;
  m_id = kListWindowId;
  SetParent(nullptr);
  SetRect(rect);
  CreateSprite({0, 0, rect.w, rect.h});
  m_p_frame = AcquireSharedFrameSurface(&m_frame_slot, &g_shared_frame_surfaces, 1);
  if (m_p_frame == nullptr) {
    // Every shared surface is lent: a surface of this window's own.
    m_p_private_frame = list_parts::NewSurface(m_p_list_allocator, {rect.w, rect.h});
    m_p_frame = m_p_private_frame;
  }
  if (m_p_frame != nullptr && m_p_frame->m_pixels != nullptr) {
    m_p_frame->Clear();
    // A shared surface need not have the window's size, so the part shown is the smaller of the
    // two in each direction.
    SetSpriteSource(m_p_frame, {0, 0, std::min(rect.w, m_p_frame->m_width), std::min(rect.h, m_p_frame->m_height)});
  }

  m_p_sel_area = list_parts::New<CSelArea>(m_p_list_allocator, pitch);
  if (m_p_sel_area != nullptr) {
    // The strip and the row area cover the same rectangle and leave the right edge to the bar.
    // With rows at x 10 and 300 wide, both are 280 wide and the bar starts at x 290.
    m_p_sel_area->Setup(z + 1, {rows.x, rows.y, rows.w - kScrollBarInset, rows.h}, this);
    m_p_sel_area->m_flags |= kViewVisible | kViewEnabled | kViewBubble;
    AttachChildView(m_p_sel_area, this);
  }
  m_p_area = list_parts::New<CListArea>(m_p_list_allocator, pitch);
  if (m_p_area != nullptr) {
    m_p_area->Setup(z + 1, {rows.x, rows.y, rows.w - kScrollBarInset, rows.h}, this, first_column_px, scrolled_px);
    m_p_area->m_flags |= kViewVisible | kViewEnabled | kViewBubble;
    AttachChildView(m_p_area, this);
  }
  m_p_scroll_bar = list_parts::New<CVScrollBar>(m_p_list_allocator);
  if (m_p_scroll_bar != nullptr) {
    CVScrollBar* bar = m_p_scroll_bar;
    InitVScrollBar(this, {rows.x + rows.w - kScrollBarInset, rows.y, kScrollBarThickness, rows.h - kScrollBarBottom},
                   bar, true, z + 2, m_p_list_allocator);
    bar->m_minimum = 0;
    bar->m_maximum = row_count;
    bar->m_page = m_p_area != nullptr ? m_p_area->m_visible_rows : 0;
    bar->m_position = 0;
    // Stays at 1 or more: a zero pitch takes the default and a negative one becomes 1.
    bar->m_step = std::max(pitch != 0 ? pitch : kListDefaultPitch, 1);
    bar->m_fraction = 0;
    AttachChildView(bar, this);
    bar->Refresh();
    // When all rows fit, say 8 rows with 10 visible, there is nothing to scroll. The bar is only
    // switched off and hidden, not freed, so the other methods can still read its position.
    if (bar->m_page >= row_count) {
      bar->SetActive(false);
      bar->SetVisible(false);
    }
  }
}

void CListWindow::ReleaseGraphics() {
  if (IsOpen() && g_p_display_manager != nullptr) {
    g_p_display_manager->CloseWindow(this);
    // Named with its class to bypass the override, which would pass the call on to the parts that
    // are freed below.
    CView::SetVisible(false);
    SetEnabled(false);
    m_flags &= ~kViewOpenOrPressed;
  }
  ReleaseFrame();
  // Each part is detached before it is freed, so the window does not keep a child that is gone.
  // Free also nulls the member, which lets the destructor run all this again after an explicit
  // release.
  if (m_p_area != nullptr) {
    DetachChildView(this, m_p_area);
    m_p_area->ReleaseGraphics();
    list_parts::Free(&m_p_area, m_p_list_allocator);
  }
  if (m_p_sel_area != nullptr) {
    DetachChildView(this, m_p_sel_area);
    m_p_sel_area->ReleaseGraphics();
    list_parts::Free(&m_p_sel_area, m_p_list_allocator);
  }
  if (m_p_scroll_bar != nullptr) {
    DetachChildView(this, m_p_scroll_bar);
    m_p_scroll_bar->ReleaseGraphics();
    list_parts::Free(&m_p_scroll_bar, m_p_list_allocator);
  }
  CView::ReleaseGraphics();
}

void CListWindow::ReleaseFrame() {
  ReleaseSharedFrameSurface(&g_shared_frame_surfaces, &m_frame_slot);
  // m_p_frame may be the lent surface or the private one. The lent one goes back to the pool
  // above, and only the private one is deleted.
  list_parts::FreeSurface(&m_p_private_frame);
  m_p_frame = nullptr;
  // The sprite is still there at this point and must not go on pointing at a surface that was
  // given back or deleted.
  if (m_p_sprite != nullptr) m_p_sprite->m_blit.m_p_source = nullptr;
}

bool CListWindow::WantsGestures(const IntPoint&) { return true; }

bool CListWindow::IsCursorOverLinkedList() const {
  if (m_p_linked_list == nullptr) return false;
  const IntPoint p = CursorPos();
  if (p.x < 0 || p.y < 0) return false;
  if (g_p_display_manager != nullptr &&
      (p.x >= g_p_display_manager->m_screen_w || p.y >= g_p_display_manager->m_screen_h)) {
    return false;
  }
  return IsPointInViewRect(m_p_linked_list, p);
}

IntPoint CListWindow::EnterPoint(const ViewEvent& enter) {
  const RoutedInput* last = g_p_display_manager != nullptr ? &g_p_display_manager->m_last_input : nullptr;
  if (last != nullptr && RoutedInputHasPoint(last->m_message)) return {enter.m_x, enter.m_y};
  return CursorPos();
}

int32_t CListWindow::IsCursorOffRows() { return IsCursorOffRowsAt(CursorPos()); }

int32_t CListWindow::IsCursorOffRowsAt(const IntPoint& cursor) {
  // While a finger drags, the cursor counts as off the rows. Once inertia takes over, its position
  // decides again.
  if (m_panning && !m_pan_inertia) return 1;
  if (m_p_area != nullptr) {
    const int32_t r = m_p_area->RowAtPoint(cursor, Fraction());
    // A short list leaves blank space below its last row: with 3 rows in all, view row 5 is off
    // the rows.
    if (r >= 0 && m_top_row + r < m_row_count) return 0;
  }
  // The linked list shows the same items, so a cursor over it counts as on the rows.
  return IsCursorOverLinkedList() ? 0 : 1;
}

void CListWindow::UpdateHover(int32_t drag) { UpdateHoverAt(CursorPos(), drag); }

void CListWindow::UpdateHoverAt(const IntPoint& cursor, int32_t drag) {
  if (!(m_flags & kViewEnabled) || m_p_area == nullptr) return;
  const int32_t fraction = Fraction();
  const int32_t row = m_p_area->RowAtPoint(cursor, fraction);
  if (m_hover_suppressed || row == -1) {
    m_p_area->HideHighlight();
    if (m_hover_row != -1) {
      m_new_hover_row = -1;
      m_rows_dirty = 1;
      Redraw(0);
    }
    // Suppression lasts for one call; the next one follows the cursor again.
    m_hover_suppressed = 0;
    return;
  }
  if (row < std::min(m_p_area->m_visible_rows, m_row_count)) {
    if (!IsCursorOffRowsAt(cursor)) m_p_area->ShowHighlightAt(row, fraction);
    if (m_p_linked_list != nullptr) {
      // The linked list counts items, not view rows, so the scroll position is added: position 20
      // and view row 3 give item 23.
      MoveListRowCursor(m_p_linked_list, (m_p_scroll_bar != nullptr ? m_p_scroll_bar->m_position : 0) + row);
    }
  } else {
    m_p_area->HideHighlight();
  }
  if (row != m_hover_row) {
    m_rows_dirty = 1;
    m_new_hover_row = row;
    // Here m_hover_row is still the row being left and m_new_hover_row the one entered. The
    // selection changes before the redraw, so the redraw can show it.
    if (drag == 0 && IsLeftButtonDown()) ApplyDragSelection();
    Redraw(0);
  }
}

void CListWindow::OnMouseMove(const RoutedInput& input) {
  if (!g_cursor_in_list) return;
  int32_t drag = m_drag_select_off;
  if (g_app_active && IsLeftButtonDown()) {
    // Touch never extends a selection. Nor does a move made with the
    // button up that is handled only after the next press (a slow frame):
    // the button state the move carries decides, or the row being left
    // would be toggled.
    if ((input.m_flags & 1) || !(input.m_wparam & platform::MK_LBUTTON)) drag = 1;
  } else {
    SetPressedLook(0);
  }
  UpdateHoverAt({input.m_x, input.m_y}, drag);
}

void CListWindow::OnLButtonDown(const RoutedInput& input) { CMoveWindow::OnLButtonDown(input); }
void CListWindow::OnLButtonUp(const RoutedInput& input) { CMoveWindow::OnLButtonUp(input); }

void CListWindow::MoveTo(const RoutedInput& input) {
  if (m_draggable) CMoveWindow::MoveTo(input);
}

int CListWindow::OnEvent(const ViewEvent& event) {
  // While the cursor is over the linked list, no event changes this list.
  if (m_p_linked_list != nullptr && IsCursorOverLinkedList()) return 0;
  CVScrollBar* bar = m_p_scroll_bar;
  int32_t top = m_top_row;
  switch (event.m_type) {
    case kViewEventClick:
      if (bar != nullptr && IsBarClick(event.m_id - bar->m_id)) {
        top = bar->m_position;
        if (m_p_linked_list != nullptr) m_p_linked_list->RedrawButtons();
        m_rows_dirty = 1;
      }
      break;
    case kViewEventWheel:
    case kViewEventPan:
      if (bar != nullptr) {
        // An event that bubbled up through the bar was applied there.
        if (bar->m_p_applied_event != &event) bar->CVScrollBar::OnEvent(event);
        // Cleared after each use, so a later event that happens to have the same address is not
        // taken for one already applied.
        bar->m_p_applied_event = nullptr;
        top = bar->m_position;
      }
      if (event.m_type == kViewEventPan) {
        // Read before the pan state changes below, since that state is part of the answer. The
        // comparison at the end needs the value from before the event.
        const int32_t was_off = IsCursorOffRows();
        if (event.m_id & kPanEnd) {
          m_pan_inertia = (event.m_id & kPanInertia) ? 1 : 0;
          m_panning = 0;
        } else if (std::abs(event.m_x) > kListPanThreshold || std::abs(event.m_y) > kListPanThreshold) {
          m_pan_inertia = (event.m_id & kPanInertia) ? 1 : 0;
          m_panning = 1;
          if (IsCursorOffRows()) ClearRowHighlight();
        }
        // The highlight hidden while a finger drags comes back under a
        // pointer resting on the rows once the drag lets go (its inertia
        // or its end): a linked strip marks that row again from then on.
        if (was_off && !IsCursorOffRows()) UpdateHover(1);
      } else {
        // The highlight stays on the same item.
        m_hover_row += m_top_row - top;
        if (m_new_hover_row >= 0) m_new_hover_row += m_top_row - top;
        m_rows_dirty = 1;
      }
      break;
    case kViewEventMouseEnter:
      g_cursor_in_list = 1;
      UpdateHoverAt(EnterPoint(event), 0);
      break;
    case kViewEventMouseLeave:
      g_cursor_in_list = 0;
      break;
    default:
      break;
  }
  const int32_t fraction = Fraction();
  if (!m_rows_dirty && m_p_area != nullptr) {
    // Rows can slide beneath a highlight that stays in place, so the row now under it is compared
    // with the last hovered one. A hidden highlight counts as no row.
    const int32_t under = m_p_area->m_highlight_shown ? m_p_area->RowUnderHighlight(fraction) : -1;
    if (under != m_hover_row) {
      m_new_hover_row = under;
      m_rows_dirty = 1;
    }
  }
  // Events that change neither the top row, the fraction nor the hover end here without a redraw.
  if (top == m_top_row && fraction == m_drawn_fraction && !m_rows_dirty) return 0;
  m_top_row = top;
  m_drawn_fraction = fraction;
  if (m_p_linked_list != nullptr && m_p_area != nullptr && m_p_area->m_highlight_row >= 0) {
    MoveListRowCursor(m_p_linked_list, m_p_area->m_highlight_row + top);
  }
  Redraw(0);
  return 0;
}

void CListWindow::ScrollToRow(int32_t row) {
  CVScrollBar* bar = m_p_scroll_bar;
  if (bar == nullptr || m_p_area == nullptr || !(m_flags & kViewEnabled) || bar->m_page == 0) return;
  const int32_t old_top = m_top_row;
  int32_t top = bar->m_position;
  // Scrolls just far enough to bring the row into view. From position 0 with a page of 10, row 14
  // gives top 5 and becomes the last full row of the view; a row above the view becomes its first.
  if (row >= top + bar->m_page) {
    top = row - bar->m_page + 1;
  } else if (row < top) {
    top = row;
  }
  // The upper limit is applied first. With fewer rows than a page it is below the minimum, and the
  // outer max then brings the result back up to the minimum.
  top = std::max(std::min(top, bar->m_maximum - bar->m_page), bar->m_minimum);
  if (top != old_top) {
    // Keeps the old hover row on its item after the shift, so the test below compares rows of the
    // same view.
    m_hover_row += old_top - top;
    bar->m_position = top;
  }
  if (!IsCursorOffRows()) m_p_area->ShowHighlightAt(row - top, Fraction());
  m_top_row = top;
  if (!m_rows_dirty && m_hover_row != row - top) {
    m_rows_dirty = 1;
    m_new_hover_row = row - top;
  }
  bar->Refresh();
  Redraw(0);
}

void CListWindow::ClearRowHighlight() {
  if (m_p_area != nullptr) m_p_area->HideHighlight();
}

int32_t CListWindow::Cancel() {
  // The flag keeps later calls from writing the modal result and the selection command again.
  if (m_closing) return 1;
  // No window is closed here: the focus row and the modal result become -1, and the cancel flag
  // and the command are left for others to act on.
  m_focus_row = -1;
  g_modalResult = -1;
  g_modalCancel = 1;
  SetSelectionCommand(kSelectionEndWithoutResult);
  m_closing = 1;
  return 1;
}

void CListWindow::SetPressedLook(int32_t pressed) {
  // OnMouseMove calls this on every move with the button up, so without this test each of those
  // moves would redraw the list.
  if (pressed == m_pressed) return;
  m_pressed = pressed;
  if (m_p_area != nullptr) m_p_area->SetHighlightStyle(pressed ? kListHighlightPressed : kListHighlightHover);
  Redraw(0);
}

void CListWindow::SetVisible(bool visible) {
  // A part is null before set-up, after a release or when its allocation failed, so each is tested
  // on its own.
  if (m_p_area != nullptr) m_p_area->SetVisible(visible);
  if (m_p_sel_area != nullptr) m_p_sel_area->SetVisible(visible);
  if (m_p_scroll_bar != nullptr) m_p_scroll_bar->SetVisible(visible);
  CView::SetVisible(visible);
}
