/*
 * Draws a strip of list titles from separate layers and follows the mouse over it. Layer 0 holds
 * the backgrounds and the hover frame, layer 1 the fixed first column and check title, layer 2 the
 * remaining titles, layer 3 the titles of the next column page, and layers 4 and 5 the two sort
 * mark images. Redraw rebuilds layers 0 to 3 and, at rest, joins the first three into the picture.
 * For a slide it must run with the next page set, so that layer 3 is filled before DrawSlide
 * composes each step.
 */
#include "ui/lists/list_header.h"

#include <algorithm>
#include <cstring>

#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "ui/lists/list_parts.h"
#include "ui/lists/row_drawer.h"

namespace {

constexpr int kOpBlend = 2;
constexpr int kOpBlendMax = 3;
constexpr uint32_t kClear = 0x00FFFFFF;
constexpr int kSetupGroup = 83;
constexpr int kTitleGroups[] = {31, 32};
constexpr int kFixedBackGroup = 54, kRestBackGroup = 55;
constexpr int kFixedBackFirst = 660, kFixedBackLast = 662;
constexpr int kRestBackFirst = 663, kRestBackLast = 665;
constexpr int kFrameFirst = 491, kFrameLast = 493;
constexpr int kPressedFrameFirst = 494, kPressedFrameLast = 496;
// The reversed mark goes to layer 4 and the normal one to layer 5; Setup and Redraw both rely on
// this order.
constexpr int kReversedMarkPart = 853, kMarkPart = 851;
constexpr int kCheckTitlePart = 1099;
constexpr int kCheckFirstX = 87;
// End of the fixed part, measured beyond the first column's text width. A check column adds 30
// here (69 to 99), the same 30 by which the first title moves (57 to 87).
constexpr int kFixedEnd = 69, kFixedEndCheck = 99;
constexpr int kTitleY = 6;
constexpr int kMarkY = 13, kMarkCheckX = 77, kMarkSize = 12;
constexpr int kHoverWiden = 10;
constexpr uint16_t kTextSurface = 0x2;

// Distance from one column's start to the next. The first column has an extra gap after it, and
// ColumnAtPoint must add the same amounts or clicks would miss the drawn titles.
int Advance(CDrawListLine* d, int32_t column, int32_t set) {
  return d->GetColumnWidthUnits(column, set) * kListCellW + kListColumnGap + (column == 0 ? kListFirstColumnGap : 0);
}

void FillClear(COrvexSurface* s) {
  if (s != nullptr) s->FillRect({0, 0, s->m_width, s->m_height}, kClear);
}

// Copies the whole source unscaled to the given place. A null surface on either side makes it do
// nothing, so one missing layer does not stop the others.
void Blend(COrvexSurface* dst, COrvexSurface* src, int x = 0, int y = 0, int op = kOpBlendMax) {
  if (dst == nullptr || src == nullptr) return;
  BlitSurfaceOp({x, y, src->m_width, src->m_height}, {0, 0, src->m_width, src->m_height}, dst, src, 0, op);
}

}  // namespace

// Derived overrides are out of reach in a destructor, so the class's own version is named
// outright.
CListHeaderView::~CListHeaderView() { CListHeaderView::ReleaseGraphics(); }

void CListHeaderView::Setup(CDrawListLine* drawer, uint32_t z, const IntRect& rect, hvgl::IMemoryAllocator* allocator,
                            CView* parent) {
  m_p_drawer = drawer;
  m_id = kListHeaderId;
  m_z = z;
  SetParent(parent);
  m_rect = rect;
  SetRect(rect);
  m_p_allocator = list_parts::OrSystem(allocator);
  m_flags |= kViewVisible | kViewEnabled | kViewBubble;
  m_p_picture = list_parts::NewSurface(m_p_allocator, {rect.w, rect.h});
  if (m_p_picture != nullptr) m_p_picture->m_flags |= kTextSurface;
  CreateSprite({0, 0, rect.w, rect.h});
  if (m_p_picture != nullptr) SetSpriteSource(m_p_picture, {0, 0, rect.w, rect.h});
  if (m_p_sprite != nullptr) m_p_sprite->m_blit.m_operator = kOpBlendMax;
  LoadImageGroup(kSetupGroup);
  for (int i = 0; i < 4; ++i) {
    m_p_layers[i] = list_parts::NewSurface(m_p_allocator, {rect.w, rect.h});
    if (m_p_layers[i] != nullptr) m_p_layers[i]->m_flags |= kTextSurface;
  }
  const int marks[2] = {kReversedMarkPart, kMarkPart};
  // The marks are copied into surfaces of their own while the setup group is loaded, so later
  // redraws take them from the layers. A part that can't be found still gets a surface of 12 by
  // 12.
  for (int i = 0; i < 2; ++i) {
    IntRect part{0, 0, 0, 0};
    if (GetImagePart(marks[i], &part) == nullptr) part = {0, 0, kMarkSize, kMarkSize};
    m_p_layers[4 + i] = list_parts::NewSurface(m_p_allocator, {part.w, part.h});
    BlitImagePart(marks[i], {0, 0, part.w, part.h}, m_p_layers[4 + i], kOpBlend, 0);
  }
  // The flag makes a repeated Setup take these groups only once, matching the single release in
  // ReleaseGraphics.
  if (!m_groups_held) {
    for (int g : kTitleGroups) LoadImageGroup(g);
    m_groups_held = true;
  }
  Redraw();
  ReleaseImageGroup(kSetupGroup);
}

// Set 0 is the page shown and set 1 the incoming one. Column 0 goes to its own layer because it
// stays put while the others slide. With skip_first it is neither drawn nor marked, but its width
// still moves x on, so both sets start their second column by the same rule.
bool CListHeaderView::LayTitles(int32_t set, int32_t page, COrvexSurface* first_layer, COrvexSurface* layer,
                                bool skip_first, IntPoint* mark, COrvexSurface** mark_layer) {
  CDrawListLine* d = m_p_drawer;
  const bool check = d->HasCheckColumn() != 0;
  const int32_t count = d->GetColumnCount(set);
  int x = check ? kCheckFirstX : kListHeaderFirstX;
  bool placed = false;
  for (int32_t c = 0; c < count; ++c) {
    const int32_t units = d->GetColumnWidthUnits(c, set);
    const char* title = d->GetColumnTitle(c, set);
    const int32_t length = title != nullptr ? static_cast<int32_t>(std::strlen(title)) : 0;
    const int tx = x + AlignedTextOffset(units, length, LIST_ALIGN_CENTRE);
    COrvexSurface* target = c == 0 ? first_layer : layer;
    if (!(c == 0 && skip_first) && target != nullptr && title != nullptr) {
      CTextArea area(target);
      area.m_wrap = 0;
      // Only the shown set can be hovered. The check column is reported as the column count, which
      // c never reaches, so hovering it leaves the title styles alone.
      const bool hovered = set == 0 && c == m_hover_column;
      area.SetStyle(!hovered ? kListTitleStyle : m_hover_pressed ? kListTitlePressedStyle : kListTitleHoverStyle);
      area.DrawStringAt(tx, kTitleY, 0, title);
    }
    const bool sorted_here = m_sort_column == c && m_sort_page == page;
    // The first column and the check column are present on every page, so a sort on either is
    // marked whatever page it was made on. Other columns need the page to match as well.
    const bool sorted_first = c == 0 && (m_sort_column == 0 || (check && m_sort_column == count));
    if (!placed && (sorted_here || sorted_first) && !(c == 0 && skip_first)) {
      // The check column's mark has a fixed x of 77, while a title's mark goes directly behind its
      // last character.
      const bool on_check = check && m_sort_column == count;
      *mark = {on_check ? kMarkCheckX : tx + length * kListCellW, kMarkY};
      *mark_layer = target;
      placed = true;
    }
    x += Advance(d, c, set);
  }
  if (!placed && check && m_sort_column == count && m_sort_page == page && !skip_first) {
    *mark = {kMarkCheckX, kMarkY};
    *mark_layer = first_layer;
    placed = true;
  }
  return placed;
}

void CListHeaderView::Redraw() {
  CDrawListLine* d = m_p_drawer;
  if (d == nullptr || m_p_picture == nullptr) return;
  // The picture grows to hold all columns when they are wider than the strip, but the sprite still
  // shows only the strip's width.
  const int width = std::max(TotalColumnsWidth(d), m_rect.w);
  m_p_picture->Resize({width, kListHeaderH});
  SetSpriteSource(m_p_picture, {0, 0, std::min(width, m_rect.w), kListHeaderH});
  for (int i = 0; i < 4; ++i) FillClear(m_p_layers[i]);
  FillClear(m_p_picture);
  const bool check = d->HasCheckColumn() != 0;
  const int w0 = d->GetColumnWidthUnits(0, 0) * kListCellW;
  // For a first column 80 wide without a check column, b is 80 + 69 = 149. The field below then
  // stores 149 - 57 = 92, and DrawSlide adds the 57 back to find where the moving part starts.
  const int b = w0 + (check ? kFixedEndCheck : kFixedEnd);
  LoadImageGroup(kFixedBackGroup);
  LoadImageGroup(kRestBackGroup);
  if (m_p_layers[0] != nullptr) {
    DrawFramedBox(kFixedBackFirst, kFixedBackLast, &m_p_layers[0], {0, 0, b, kListHeaderH}, nullptr, kOpBlendMax);
    if (m_rect.w > b) {
      DrawFramedBox(kRestBackFirst, kRestBackLast, &m_p_layers[0], {b, 0, m_rect.w - b, kListHeaderH}, nullptr,
                    kOpBlendMax);
    }
  }
  ReleaseImageGroup(kRestBackGroup);
  ReleaseImageGroup(kFixedBackGroup);
  m_first_column_width = b - kListHeaderFirstX;
  // The frame goes into the background layer, so the titles are blended over it.
  if (m_hover_column >= 0 && m_p_layers[0] != nullptr) {
    const bool pressed = m_hover_pressed != 0;
    DrawFramedBox(pressed ? kPressedFrameFirst : kFrameFirst, pressed ? kPressedFrameLast : kFrameLast, &m_p_layers[0],
                  m_hover_rect, nullptr, kOpBlendMax);
  }
  if (check && m_p_layers[1] != nullptr) {
    BlitImagePart(kCheckTitlePart, {kListHeaderFirstX, kTitleY, 20, 20}, m_p_layers[1], kOpBlend, 0);
  }
  IntPoint mark{0, 0};
  COrvexSurface* mark_layer = nullptr;
  bool placed = LayTitles(0, m_column_page, m_p_layers[1], m_p_layers[2], false, &mark, &mark_layer);
  // The incoming page's first column is skipped because the fixed layer already shows it. Its mark
  // counts only when the shown page had none, so at most one mark is drawn.
  if (m_next_column_page >= 0) {
    IntPoint next_mark{0, 0};
    COrvexSurface* next_layer = nullptr;
    const bool next_placed = LayTitles(1, m_next_column_page, nullptr, m_p_layers[3], true, &next_mark, &next_layer);
    if (!placed && next_placed) {
      mark = next_mark;
      mark_layer = next_layer;
      placed = true;
    }
  }
  m_mark_layer = -1;
  for (int i = 1; placed && i <= 3; ++i) {
    if (mark_layer == m_p_layers[i]) m_mark_layer = i;
  }
  m_mark_pos = mark;
  // The mark is drawn into the layer of its title and not into the picture, so it slides along
  // with that title.
  if (placed && mark_layer != nullptr) {
    Blend(mark_layer, m_p_layers[m_sort_reversed ? 4 : 5], mark.x, mark.y, kOpBlend);
  }
  // During a slide, or with a next page pending, the picture stays cleared and DrawSlide has to
  // fill it.
  if (!m_sliding && m_next_column_page < 0) {
    for (int i = 0; i < 3; ++i) Blend(m_p_picture, m_p_layers[i]);
  }
  SetRect(m_rect);
}

// Walks the columns with the same widths and gaps as the drawing. The outermost pixels of the
// strip and the gaps between columns count as no column.
int32_t CListHeaderView::ColumnAtPoint(const IntPoint& point, IntRect* rect) const {
  CDrawListLine* d = m_p_drawer;
  if (d == nullptr) return -1;
  const IntPoint a = GetAbsolutePos();
  const int lx = point.x - a.x;
  const int ly = point.y - a.y;
  if (lx <= 0 || ly <= 0 || lx >= m_w - 1 || ly >= m_h - 1) return -1;
  const bool check = d->HasCheckColumn() != 0;
  const int32_t count = d->GetColumnCount(0);
  int x = kListHeaderFirstX;
  const bool in_y = ly > 0 && ly < kListHeaderH - 1;
  for (int32_t i = 0; i < count; ++i) {
    int n = d->GetColumnWidthUnits(i, 0) * kListCellW;
    if (i == 0 && check) {
      // With a check column, x from 58 to 85 answers the column count. Points further right fall
      // through to the test for column 0, whose width is extended by the check shift.
      if (lx > x && lx < x + 29 && in_y) {
        if (rect != nullptr) *rect = {x, 0, 20, kListHeaderH};
        return count;
      }
      n += kListCheckShift;
    }
    if (lx > x && lx < x + n - 1 && in_y) {
      if (rect != nullptr) {
        *rect = (i == 0 && check) ? IntRect{x + kListCheckShift, 0, n - kListCheckShift, kListHeaderH}
                                  : IntRect{x, 0, n, kListHeaderH};
      }
      return i;
    }
    x += n + kListColumnGap + (i == 0 ? kListFirstColumnGap : 0);
  }
  return -1;
}

bool CListHeaderView::IsTitleAt(const IntPoint& point) const { return ColumnAtPoint(point, nullptr) != -1; }

// Redraws only when the column or the pressed state changes, so moving within one title costs
// nothing.
void CListHeaderView::SetHoverColumn(const IntRect& rect, bool hit, int32_t column, int32_t pressed) {
  if (column == m_hover_column && pressed == m_hover_pressed) return;
  if (hit) {
    // The frame reaches 10 beyond the title on both sides: a rectangle at x 100 and 60 wide
    // becomes x 90 and 80 wide.
    m_hover_rect = {rect.x - kHoverWiden, rect.y, rect.w + 2 * kHoverWiden, rect.h};
  } else {
    if (m_hover_column == -1) return;
    column = -1;
    pressed = 0;
  }
  m_hover_column = column;
  m_hover_pressed = pressed;
  Redraw();
}

void CListHeaderView::DrawSlide(int32_t mode, int32_t offset) {
  if (m_p_picture == nullptr) return;
  FillClear(m_p_picture);
  Blend(m_p_picture, m_p_layers[0], 0, 0, 0);
  Blend(m_p_picture, m_p_layers[1]);
  const int start = m_first_column_width + kListHeaderFirstX;
  const int scrolled = std::max(m_rect.w - start, 0);
  // Keeps every width below from going negative, even when the strip is narrower than its fixed
  // part.
  offset = std::clamp(offset, 0, scrolled);
  COrvexSurface* shown = m_p_layers[2];
  COrvexSurface* incoming = m_p_layers[3];
  if (shown == nullptr || incoming == nullptr) return;
  // With a start of 149, a moving part of 400 and an offset of 100, the shown titles from 249 on
  // are drawn at 149, 300 wide, and the first 100 of the incoming ones at 449.
  if (mode == 1) {
    BlitSurfaceOp({start, 0, scrolled - offset, kListHeaderH}, {start + offset, 0, scrolled - offset, kListHeaderH},
                  m_p_picture, shown, 0, kOpBlendMax);
    BlitSurfaceOp({start + scrolled - offset, 0, offset, kListHeaderH}, {start, 0, offset, kListHeaderH}, m_p_picture,
                  incoming, 0, kOpBlendMax);
  } else if (mode == 2) {
    BlitSurfaceOp({start + offset, 0, scrolled - offset, kListHeaderH}, {start, 0, scrolled - offset, kListHeaderH},
                  m_p_picture, shown, 0, kOpBlendMax);
    BlitSurfaceOp({start, 0, offset, kListHeaderH}, {start + scrolled - offset, 0, offset, kListHeaderH}, m_p_picture,
                  incoming, 0, kOpBlendMax);
  }
}

// A point off the titles clears the pressed state too, so dragging into a gap and back shows the
// title as hovered only.
void CListHeaderView::HoverAt(const RoutedInput& input, int32_t pressed) {
  IntRect rect{0, 0, 0, 0};
  const int32_t column = ColumnAtPoint({input.m_x, input.m_y}, &rect);
  SetHoverColumn(rect, column != -1, column, column != -1 ? pressed : 0);
}

// The press only changes the look and is not passed to the base class; the release is.
void CListHeaderView::OnLButtonDown(const RoutedInput& input) {
  if (m_sliding) return;
  HoverAt(input, 1);
}

// During a slide the release is dropped before it reaches the base class, so no click comes of it.
void CListHeaderView::OnLButtonUp(const RoutedInput& input) {
  if (m_sliding) return;
  HoverAt(input, 0);
  CView::OnLButtonUp(input);
}

void CListHeaderView::OnMouseMove(const RoutedInput& input) {
  if (m_sliding) return;
  // Passing on the current pressed state keeps the pressed look while the cursor moves with the
  // button held.
  HoverAt(input, m_hover_pressed);
  CView::OnMouseMove(input);
}

void CListHeaderView::OnMouseLeave() {
  if (m_sliding) return;
  SetHoverColumn({0, 0, 0, 0}, false, -1, 0);
  CView::OnMouseLeave();
}

void CListHeaderView::ReleaseGraphics() {
  // Iterating by reference hands over the array slot itself, not a copy of the pointer.
  for (COrvexSurface*& s : m_p_layers) list_parts::FreeSurface(&s);
  list_parts::FreeSurface(&m_p_picture);
  if (m_groups_held) {
    for (int g : kTitleGroups) ReleaseImageGroup(g);
    m_groups_held = false;
  }
  CView::ReleaseGraphics();
}
