// CDrawListLine: what a list control window asks its list about rows and
// columns (titles, widths, cell texts, selection state and limits, sorting)
// and the generic drawing of cells and rows. The base answers with harmless
// defaults; lists derive from it and answer from their column rows and
// entries.
//
// Text metrics: a half-width character is a 10 x 20 cell; column widths
// count units of 10 pixels; columns are 20 pixels apart and the first
// column is followed by 16 more. Column set 0 is the set shown, set 1 the
// set sliding in; a column index equal to the column count is the check
// column. Cell texts are runtime texts, never formats.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "ui/lists/columns/list_column.h"

class COrvexSurface;
class CTextArea;

// Text colours of the rows.
inline constexpr uint32_t kListRowTextColour = 0xFF202020;
inline constexpr uint32_t kListRowPressedColour = 0xFF0818A0;
// The check pictures: selected, enabled, disabled.
inline constexpr int kListCheckSelected = 821;
inline constexpr int kListCheckEnabled = 820;
inline constexpr int kListCheckDisabled = 822;
inline constexpr int kListCheckShift = 30;
inline constexpr int kListCellW = 10;
inline constexpr int kListLineH = 20;
inline constexpr int kListColumnGap = 20;
inline constexpr int kListFirstColumnGap = 16;

class CDrawListLine {
 public:
  CDrawListLine() = default;
  virtual ~CDrawListLine() = default;

  virtual int32_t GetColumnCount(int32_t set);
  virtual const ListColumn* GetColumn(int32_t column, int32_t set, int32_t line);
  virtual const char* GetColumnTitle(int32_t column, int32_t set);
  virtual int32_t GetColumnWidthUnits(int32_t column, int32_t set);
  // style: -1 none.
  virtual const char* GetCellText(int32_t row, int32_t column, int32_t* style, int32_t set, int32_t line);
  virtual int32_t SortRows(int32_t column, int32_t reversed, int32_t* focus_row);
  virtual ListEntry* GetEntry(int32_t row);
  virtual int32_t GetMinSelect();
  virtual int32_t GetMaxSelect();
  virtual int32_t GetSelectedCount();
  virtual int32_t HasCheckColumn();
  virtual int32_t IsSingleSelect();
  virtual int32_t IsSelectionRequired();
  virtual int32_t IsRowEnabled(int32_t row);
  virtual int32_t IsRowSelected(int32_t row);
  virtual void SetRowSelected(int32_t row, int32_t selected);
  virtual int32_t IsTextColumn(int32_t row, int32_t column, int32_t set, int32_t line);
  // Nonzero: the column sorts reversed.
  virtual int32_t GetColumnExtra(int32_t column, int32_t set);
  virtual int32_t GetCurrentColumnSet(int32_t index);
  virtual void SetRowColour(int32_t row, int32_t highlighted, int32_t pressed);
  // Column 0 into the fixed picture, columns first + 1 .. first + count - 1
  // into the scrolled one (either may be null); rect gives the row's size.
  virtual void DrawRowSplit(int32_t row, int32_t first, int32_t count, COrvexSurface* fixed, COrvexSurface* scrolled,
                            const IntRect& rect, int32_t set);
  // One line of cells from `first` into the rectangle of the picture; state
  // 2 draws in the pressed colour.
  virtual void DrawRow(int32_t row, int32_t first, int32_t count, COrvexSurface* picture, const IntRect& rect,
                       int32_t state);
  // Cell first + offset at (x, y) of the area's clip, `lines` lines high.
  virtual void DrawCell(int32_t row, int32_t first, int32_t offset, CTextArea* area, int32_t x, int32_t y, int32_t set,
                        int32_t lines);

  // Cells first + 0 .. count - 1 from the area's cursor.
  void DrawCells(CTextArea* area, int32_t row, int32_t first, int32_t count, int32_t set, int32_t lines);
  void ApplyRowColour(CTextArea* area) const;

  uint32_t m_text_colour = kListRowTextColour;
  int32_t m_colour_index = -1;
};

// The pixel width of every column of set 0.
int32_t TotalColumnsWidth(CDrawListLine* drawer);
// Where a text of `length` bytes starts in a cell of `units` for the
// alignment (0 left, 1 centred, 2 right); never before the cell start.
int32_t AlignedTextOffset(int32_t units, int32_t length, int32_t align);
