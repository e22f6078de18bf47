// ListSource: the rows a list of game records reads (a borrowed ListEntry
// array and the column table's pages) and CListBaseDL, the row drawer that
// answers the list window from it: cell texts from the page's columns,
// sorting, the selection limits and the row colours.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/lists/columns/list_column.h"
#include "ui/lists/row_drawer.h"

namespace hvgl {
class IMemoryAllocator;
}

// Row text colours (indexes of the text style table).
inline constexpr int32_t kListColourPlain = 0;
inline constexpr int32_t kListColourCursor = 30;
inline constexpr int32_t kListColourChecked = 31;
inline constexpr int32_t kListColourActive = 32;
inline constexpr int32_t kListColourDisabled = 33;

struct ListSource {
  ListEntry* m_entries;
  uint32_t m_count;
  int32_t m_page;
  int32_t m_next_page;
  int32_t m_min_select;
  int32_t m_max_select;
  uint32_t m_checked_count;
  int32_t m_multi;
  int32_t m_box_kind;
  int32_t m_unused;
  hvgl::IMemoryAllocator* m_allocator;
  ListColumnTableFn m_table;
  const ListColumnSet* m_sets;

  void Init(ListEntry* entries, uint32_t count, int32_t min, int32_t max, int32_t box_kind, int32_t multi,
            ListColumnTableFn table, const ListColumnSet* sets);
  // Only with rows: keeps the allocator (the system's when null) and counts
  // the checked entries.
  void Prepare(hvgl::IMemoryAllocator* allocator);
  // Only once prepared: the page becomes the selection context's
  // remembered page, and the rows are let go.
  void Close();

  // The sets before the end set.
  int32_t PageCount() const;
  // The set of page `which` (0 the current page, 1 the page slid to), null
  // outside the array.
  const ListColumnSet* Set(int32_t which) const;
};

class CListBaseDL : public CDrawListLine {
 public:
  explicit CListBaseDL(ListSource* source = nullptr) : m_source(source) {}

  int32_t GetColumnCount(int32_t set) override;
  const ListColumn* GetColumn(int32_t column, int32_t set, int32_t line) override;
  const char* GetCellText(int32_t row, int32_t column, int32_t* style, int32_t set, int32_t line) override;
  // A column equal to the page's column count sorts by the check flag.
  int32_t SortRows(int32_t column, int32_t reversed, int32_t* focus_row) override;
  ListEntry* GetEntry(int32_t row) override;
  int32_t GetMinSelect() override;
  int32_t GetMaxSelect() override;
  int32_t GetSelectedCount() override;
  int32_t HasCheckColumn() override;
  int32_t IsSingleSelect() override;
  int32_t IsSelectionRequired() override;
  int32_t IsRowEnabled(int32_t row) override;
  int32_t IsRowSelected(int32_t row) override;
  void SetRowSelected(int32_t row, int32_t selected) override;
  int32_t IsTextColumn(int32_t row, int32_t column, int32_t set, int32_t line) override;
  int32_t GetColumnExtra(int32_t column, int32_t set) override;
  int32_t GetCurrentColumnSet(int32_t index) override;
  // Checked 31 (32 under the cursor), disabled 33, cursor 30 (32 when
  // active), else 0 or what the page's row colour function makes of it.
  void SetRowColour(int32_t row, int32_t cursor, int32_t active) override;

  ListSource* m_source;
};

// The player's cards: the enabled answer is 0 or 1.
class CListNetUserCardDL : public CListBaseDL {
 public:
  using CListBaseDL::CListBaseDL;
  int32_t IsRowEnabled(int32_t row) override;
};
