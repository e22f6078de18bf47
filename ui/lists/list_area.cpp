/*
 * Builds the views laid over a list's rows: their pictures, the highlight bar and the hit test
 * that turns a point into a visible row. Setup creates the surfaces and sprites and has to come
 * before the bar or the hit test is used; ReleaseGraphics undoes it and runs again from the
 * destructor. The bar is placed relative to the area, so ShowHighlightAt and RowUnderHighlight are
 * inverses for the same scroll offset. CListArea hands mouse input on to its parent.
 */
#include "ui/lists/list_area.h"

#include <algorithm>

#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "ui/lists/list_parts.h"

namespace {

constexpr int kGroups[] = {27, 28, 29, 30};
constexpr int kMarkGroup = 57, kMarkFirst = 669, kMarkLast = 671;
constexpr int kHighlightFirst[2] = {455, 473};
constexpr int kHighlightLast[2] = {463, 481};
constexpr int kOpBlend = 2;
constexpr int kRightMargin = 32;

}  // namespace

// Rows 322 high give marks 236 and 252 high.
IntSize ListMarkSize(int index, int32_t rows_h) {
  const int32_t h = rows_h - (index == 0 ? 86 : 70);
  return {8, std::max(h, 0)};
}

CListArea::CListArea(int32_t pitch) : m_row_pitch(pitch != 0 ? pitch : kListDefaultPitch) {}

CListArea::~CListArea() { CListArea::ReleaseGraphics(); }

void CListArea::Setup(uint32_t z, const IntRect& rows, CView* parent, int32_t first_column_px, int32_t scrolled_px) {
  hvgl::IMemoryAllocator* allocator = list_parts::OrSystem(nullptr);
  m_p_allocator = allocator;
  m_rows_rect = rows;
  m_first_column_px = first_column_px;
  m_scrolled_px = scrolled_px;
  // The flag keeps a repeated Setup from loading these groups twice, and a repeated
  // ReleaseGraphics from releasing them twice.
  if (!m_groups_held) {
    for (int g : kGroups) LoadImageGroup(g);
    m_groups_held = true;
  }
  m_z = z + 1;
  m_id = kListRowsId;
  SetParent(parent);
  // The view is 32 narrower than the rows while its picture keeps the full width; RowAtPoint
  // applies the same margin.
  SetRect({rows.x, rows.y, rows.w - kRightMargin, rows.h});
  m_p_picture = list_parts::NewSurface(allocator, {rows.w, rows.h});
  CreateSprite({0, 0, rows.w, rows.h});
  if (m_p_picture != nullptr) SetSpriteSource(m_p_picture, {0, 0, rows.w, rows.h});
  LoadImageGroup(kMarkGroup);
  for (int i = 0; i < 2; ++i) {
    const IntSize size = ListMarkSize(i, rows.h);
    m_mark_rects[i] = {0, 0, size.w, size.h};
    m_p_marks[i] = list_parts::NewSurface(allocator, size);
    if (m_p_marks[i] != nullptr)
      DrawFramedBox(kMarkFirst, kMarkLast, &m_p_marks[i], m_mark_rects[i], nullptr, kOpBlend);
  }
  // The 12 extra pixels are kListHighlightDy above and below the row, 44 in all for a pitch of 32.
  // Starting 43 left of the area, the bar ends at rows.w - 11.
  const IntSize bar{rows.w + kRightMargin, m_row_pitch + 12};
  for (int i = 0; i < 2; ++i) {
    m_p_highlight_styles[i] = list_parts::NewSurface(allocator, bar);
    if (m_p_highlight_styles[i] != nullptr) {
      DrawFramedBox(kHighlightFirst[i], kHighlightLast[i], &m_p_highlight_styles[i], {0, 0, bar.w, bar.h}, nullptr, 0);
    }
  }
  // The sprite starts on the hover picture but m_highlight_style stays at none, so a first
  // SetHighlightStyle call is not taken for a repeat.
  m_p_highlight = list_parts::NewSprite(allocator, m_p_highlight_styles[0], m_z, kOpBlend);
  if (m_p_highlight != nullptr) {
    m_p_highlight->m_p_parent = this;
    list_parts::AttachToTopScreen(m_p_highlight);
  }
  // Full rows only: 322 / 32 gives 10.
  if (m_row_pitch != 0) m_visible_rows = rows.h / m_row_pitch;
}

void CListArea::SetHighlightStyle(int32_t style) {
  if (m_p_highlight == nullptr || !m_highlight_enabled || style == m_highlight_style) return;
  // The style indexes a two-element array below, so kListHighlightNone must not get past here.
  if (style != kListHighlightHover && style != kListHighlightPressed) return;
  m_highlight_style = style;
  if (m_p_highlight_styles[style] != nullptr) m_p_highlight->m_blit.m_p_source = m_p_highlight_styles[style];
}

void CListArea::ShowHighlightAt(int32_t row, int32_t offset) {
  if (m_p_highlight != nullptr && m_highlight_enabled) {
    // Row 2 at a pitch of 32 with an offset of 10 puts the bar at 64 - 10 - 6 = 48.
    m_p_highlight->SetRectNonVirtual(
        {-kListHighlightDx, row * m_row_pitch - offset - kListHighlightDy, m_p_highlight->m_w, m_p_highlight->m_h});
    m_p_highlight->SetVisible(true);
    m_highlight_shown = 1;
  }
  // Recorded even while the bar is missing or disabled.
  m_highlight_row = row;
}

void CListArea::HideHighlight() {
  if (m_p_highlight != nullptr) m_p_highlight->SetVisible(false);
  m_highlight_shown = 0;
  m_highlight_row = -1;
}

int32_t CListArea::RowAtPoint(const IntPoint& point, int32_t offset) const {
  const IntPoint a = GetAbsolutePos();
  if (point.x < a.x) return -1;
  // A row scrolled partly off the top starts up to offset above the area, and RowUnderHighlight
  // asks about just that point, so it has to pass.
  if (point.y < a.y - offset && point.y < a.y + offset) return -1;
  if (point.x - a.x >= m_rows_rect.w - kRightMargin) return -1;
  if (point.y - a.y >= m_rows_rect.h) return -1;
  if (m_row_pitch == 0) return -1;
  // 70 pixels down with an offset of 10 gives 80 / 32 = row 2. A negative sum becomes a huge
  // unsigned row, which the next test rejects.
  const uint32_t row = static_cast<uint32_t>(point.y - a.y + offset) / static_cast<uint32_t>(m_row_pitch);
  if (row > static_cast<uint32_t>(m_visible_rows)) return -1;
  return static_cast<int32_t>(row);
}

int32_t CListArea::RowUnderHighlight(int32_t offset) const {
  if (m_p_highlight == nullptr || !m_highlight_enabled) return -1;
  const IntPoint a = GetAbsolutePos();
  // Adding the overhang back gives the row's top left corner: a bar at 48 gives 54, and with the
  // offset of 10, 64 / 32 = 2.
  return RowAtPoint({a.x + m_p_highlight->m_x + kListHighlightDx, a.y + m_p_highlight->m_y + kListHighlightDy}, offset);
}

void CListArea::OnMouseMove(const RoutedInput& input) {
  if (m_p_parent != nullptr) m_p_parent->OnMouseMove(input);
}

void CListArea::OnLButtonDown(const RoutedInput& input) {
  if (m_p_parent != nullptr) m_p_parent->OnLButtonDown(input);
}

void CListArea::OnLButtonUp(const RoutedInput& input) {
  if (m_p_parent != nullptr) m_p_parent->OnLButtonUp(input);
  CView::OnLButtonUp(input);
}

int CListArea::AttachSprites() {
  // A missing bar is no failure, and the view's own sprites are attached even when the bar's
  // attachment failed.
  int ok = list_parts::AttachToTopScreen(m_p_highlight) || m_p_highlight == nullptr ? 1 : 0;
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

int CListArea::DetachSprites() {
  list_parts::DetachFromScreen(m_p_highlight);
  return CView::DetachSprites();
}

void CListArea::ReleaseGraphics() {
  list_parts::FreeSurface(&m_p_picture);
  // The bar goes before the style surfaces because it draws from one of them without owning it.
  list_parts::FreeSprite(&m_p_highlight, m_p_allocator);
  for (COrvexSurface*& s : m_p_highlight_styles) list_parts::FreeSurface(&s);
  for (COrvexSurface*& s : m_p_marks) list_parts::FreeSurface(&s);
  CView::ReleaseGraphics();
  if (m_groups_held) {
    for (int i = 3; i >= 0; --i) ReleaseImageGroup(kGroups[i]);
    m_groups_held = false;
  }
}

CSelArea::CSelArea(int32_t pitch) : m_row_pitch(pitch != 0 ? pitch : kListDefaultPitch) {}

CSelArea::~CSelArea() { CSelArea::ReleaseGraphics(); }

// Unlike CListArea this view covers the full rows width and takes z as given, so for the same z
// its own is one lower.
void CSelArea::Setup(uint32_t z, const IntRect& rows, CView* parent) {
  m_p_allocator = list_parts::OrSystem(nullptr);
  m_id = kListRowsId;
  m_z = z;
  SetParent(parent);
  SetRect(rows);
  m_p_picture = list_parts::NewSurface(m_p_allocator, {rows.w, rows.h});
  CreateSprite({0, 0, rows.w, rows.h});
  if (m_p_picture != nullptr) SetSpriteSource(m_p_picture, {0, 0, rows.w, rows.h});
  if (m_row_pitch != 0) m_visible_rows = rows.h / m_row_pitch;
}

void CSelArea::ReleaseGraphics() {
  list_parts::FreeSurface(&m_p_picture);
  CView::ReleaseGraphics();
}
