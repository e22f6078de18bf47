/*
 * Draws list rows as text and check pictures, asking virtual getters for widths, texts and states.
 * DrawRow and DrawRowSplit set up a text area and its cursor, DrawCells walks the columns from
 * there, and DrawCell stacks the lines of one cell. The getters here answer like a list with no
 * rows or columns. m_text_colour and m_colour_index are shared state: DrawRow refreshes them
 * through SetRowColour, while DrawRowSplit uses what they already hold.
 */
#include "ui/lists/row_drawer.h"

#include <algorithm>
#include <cstring>

#include "graphics/blit_interface/surface.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"

namespace {

constexpr int kOpBlend = 2;
constexpr int kCheckSize = 20;

}  // namespace

// 5 bytes in 12 units leave 70 pixels of room: centred text starts at 35, right-aligned at 70.
// Text longer than its cell has negative room and starts at 0.
int32_t AlignedTextOffset(int32_t units, int32_t length, int32_t align) {
  const int32_t room = (units - length) * kListCellW;
  if (align == LIST_ALIGN_CENTRE) return std::max(room / 2, 0);
  if (align == LIST_ALIGN_RIGHT) return std::max(room, 0);
  return 0;
}

int32_t CDrawListLine::GetColumnCount(int32_t) { return 0; }
const ListColumn* CDrawListLine::GetColumn(int32_t, int32_t, int32_t) { return nullptr; }

const char* CDrawListLine::GetColumnTitle(int32_t column, int32_t set) {
  const ListColumn* row = GetColumn(column, set, 0);
  return row != nullptr ? row->m_title : nullptr;
}

int32_t CDrawListLine::GetColumnWidthUnits(int32_t column, int32_t set) {
  const ListColumn* row = GetColumn(column, set, 0);
  return row != nullptr ? row->m_width / kListCellW : 0;
}

const char* CDrawListLine::GetCellText(int32_t, int32_t, int32_t* style, int32_t, int32_t) {
  // The style is written even here, so a caller does not read an unset value.
  if (style != nullptr) *style = -1;
  return "";
}

int32_t CDrawListLine::SortRows(int32_t, int32_t, int32_t*) { return 0; }
ListEntry* CDrawListLine::GetEntry(int32_t) { return nullptr; }
int32_t CDrawListLine::GetMinSelect() { return 0; }
int32_t CDrawListLine::GetMaxSelect() { return 0; }
int32_t CDrawListLine::GetSelectedCount() { return 0; }
int32_t CDrawListLine::HasCheckColumn() { return 0; }
int32_t CDrawListLine::IsSingleSelect() { return 0; }
int32_t CDrawListLine::IsSelectionRequired() { return 0; }
int32_t CDrawListLine::IsRowEnabled(int32_t) { return 0; }
int32_t CDrawListLine::IsRowSelected(int32_t) { return 0; }
void CDrawListLine::SetRowSelected(int32_t, int32_t) {}
int32_t CDrawListLine::IsTextColumn(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t CDrawListLine::GetColumnExtra(int32_t, int32_t) { return 0; }
int32_t CDrawListLine::GetCurrentColumnSet(int32_t) { return 0; }
void CDrawListLine::SetRowColour(int32_t, int32_t, int32_t) { m_text_colour = kListRowTextColour; }

void CDrawListLine::ApplyRowColour(CTextArea* area) const {
  // An index other than -1 takes the place of m_text_colour.
  if (m_colour_index == -1) {
    area->SetColours(m_text_colour, m_text_colour);
  } else {
    area->SetStyle(m_colour_index);
  }
}

void CDrawListLine::DrawCell(int32_t row, int32_t first, int32_t offset, CTextArea* area, int32_t x, int32_t y,
                             int32_t set, int32_t lines) {
  const int32_t c = first + offset;
  const int32_t units = GetColumnWidthUnits(c, set);
  int32_t n = 0;
  for (int32_t k = 0; k < lines; ++k) n += IsTextColumn(row, c, set, k) ? 1 : 0;
  // Each line without text moves the start down by half a line: one text line out of two starts 10
  // pixels lower and sits in the middle of the 40.
  if (n < lines) y += (lines - n) * (kListLineH / 2);
  const ListColumn* column = GetColumn(c, set, 0);
  const int32_t align = column != nullptr ? column->m_cell_align : LIST_ALIGN_LEFT;
  const bool check = HasCheckColumn() && c == 0;
  if (check && area->m_p_target != nullptr) {
    // Selection is asked first, so a selected row shows as selected even when it is disabled.
    const int part = IsRowSelected(row)  ? kListCheckSelected
                     : IsRowEnabled(row) ? kListCheckEnabled
                                         : kListCheckDisabled;
    COrvexSurface* target = area->m_p_target;
    // The clip origin is added because x and y are relative to the clip, while the box is drawn
    // straight on the target surface.
    DrawFramedBox(part, part, &target, {area->m_clip.x + x, area->m_clip.y + y, kCheckSize, kCheckSize}, nullptr,
                  kOpBlend);
  }
  const int32_t shift = check ? kListCheckShift : 0;
  for (int32_t k = 0; k < lines; ++k) {
    int32_t style = -1;
    const char* text = GetCellText(row, c, &style, set, k);
    // A null text takes no space and the next line moves up into its place; an empty string still
    // uses up a line.
    if (text == nullptr) continue;
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    const int32_t tx = x + shift + AlignedTextOffset(units, length, align);
    if (style != -1) area->SetStyle(style);
    area->DrawStringAt(tx, y, 0, text);
    // Puts the row's colour back, so a cell's own style does not run on into the next text.
    if (style != -1) ApplyRowColour(area);
    y += kListLineH;
  }
}

void CDrawListLine::DrawCells(CTextArea* area, int32_t row, int32_t first, int32_t count, int32_t set, int32_t lines) {
  // The cursor is in surface coordinates, while DrawCell expects them relative to the clip.
  int32_t x = area->m_cursor_x - area->m_clip.x;
  const int32_t y = area->m_cursor_y - area->m_clip.y;
  for (int32_t i = 0; i < count; ++i) {
    DrawCell(row, first, i, area, x, y, set, lines);
    const int32_t c = first + i;
    // A column of 8 units moves x by 80 + 20 = 100, or by 116 if it is column 0.
    x += GetColumnWidthUnits(c, set) * kListCellW + kListColumnGap + (c == 0 ? kListFirstColumnGap : 0);
  }
}

void CDrawListLine::DrawRowSplit(int32_t row, int32_t first, int32_t count, COrvexSurface* fixed,
                                 COrvexSurface* scrolled, const IntRect& rect, int32_t set) {
  // Heights up to 63 hold one line, 64 holds two and 96 three.
  const int32_t lines = rect.h < 64 ? 1 : rect.h / 32;
  // Centres the block of lines: two lines in a height of 64 start at 12 + 2 = 14. rect.y plays no
  // part, so the row is drawn from the top of each surface.
  const int32_t top = (rect.h - lines * kListLineH) / 2 + 2;
  if (fixed != nullptr) {
    CTextArea area(fixed);
    ApplyRowColour(&area);
    area.m_wrap = 0;
    area.m_cursor_x = rect.x + 2;
    area.m_cursor_y = top;
    DrawCells(&area, row, 0, 1, set, lines);
  }
  if (scrolled != nullptr && count > 1) {
    CTextArea area(scrolled);
    ApplyRowColour(&area);
    area.m_wrap = 0;
    area.m_cursor_x = rect.x + 26;
    area.m_cursor_y = top;
    // count includes the fixed column: first 0 and count 5 draw columns 1 to 4 here.
    DrawCells(&area, row, first + 1, count - 1, set, lines);
  }
}

void CDrawListLine::DrawRow(int32_t row, int32_t first, int32_t count, COrvexSurface* picture, const IntRect& rect,
                            int32_t state) {
  // Runs before the null test, so the row's colour is set even when there is nothing to draw on.
  SetRowColour(row, 0, 0);
  if (picture == nullptr) return;
  CTextArea area(picture);
  area.SetClipRect(rect);
  area.m_wrap = 0;
  const uint32_t colour = state == 2 ? kListRowPressedColour : m_text_colour;
  area.SetColours(colour, colour);
  area.m_cursor_y = rect.y + (rect.h - kListLineH) / 2;
  DrawCells(&area, row, first, count, 0, 1);
}

int32_t TotalColumnsWidth(CDrawListLine* drawer) {
  if (drawer == nullptr) return 0;
  int32_t total = 0;
  const int32_t n = drawer->GetColumnCount(0);
  // Adds the cell widths alone, without the gaps that DrawCells puts between columns.
  for (int32_t c = 0; c < n; ++c) total += drawer->GetColumnWidthUnits(c, 0) * kListCellW;
  return total;
}
