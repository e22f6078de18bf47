// The sample list the demo, the tests and the benchmarks draw: 100 rows of
// made-up officers over a small column table with three column pages, a
// check column and a column that sorts reversed. Every seventh row is
// disabled; the selection limits are set by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/lists/columns/list_column.h"
#include "ui/lists/list_box.h"
#include "ui/lists/row_drawer.h"

namespace widget_scenes {

inline constexpr int kSampleListPages = 3;
// Table rows of the columns; the check column sorts by the last row.
inline constexpr int kSampleAgeColumnRow = 6;
inline constexpr int kSampleCheckedRow = 9;

struct SampleRecord {
  int32_t number = 0;
  int32_t values[5] = {};  // strength, intellect, politics, charm, age
  std::string texts[9];    // one per table row
};

// The table's rows; the end row for n outside it.
const ListColumn* SampleListColumn(int n);

class SampleListDrawer : public CDrawListLine {
 public:
  SampleListDrawer(int32_t rows, int32_t min_select, int32_t max_select);

  int32_t GetColumnCount(int32_t set) override;
  const ListColumn* GetColumn(int32_t column, int32_t set, int32_t line) override;
  const char* GetCellText(int32_t row, int32_t column, int32_t* style, int32_t set, int32_t line) override;
  int32_t SortRows(int32_t column, int32_t reversed, int32_t* focus_row) override;
  ListEntry* GetEntry(int32_t row) override;
  int32_t GetMinSelect() override { return min_; }
  int32_t GetMaxSelect() override { return max_; }
  int32_t GetSelectedCount() override;
  int32_t HasCheckColumn() override { return 1; }
  int32_t IsSingleSelect() override { return max_ == 1 ? 1 : 0; }
  int32_t IsSelectionRequired() override { return min_ == 1 && max_ == 1 ? 1 : 0; }
  int32_t IsRowEnabled(int32_t row) override;
  int32_t IsRowSelected(int32_t row) override;
  void SetRowSelected(int32_t row, int32_t selected) override;
  int32_t IsTextColumn(int32_t row, int32_t column, int32_t set, int32_t line) override;
  int32_t GetColumnExtra(int32_t column, int32_t set) override;
  int32_t GetCurrentColumnSet(int32_t index) override;

  // The page shown (set 0) and the page sliding in (set 1).
  void SetPages(int32_t shown, int32_t incoming);
  // The record number of the row as it stands now.
  int32_t NumberAt(int32_t row) const;
  // The record numbers of the checked rows, in row order.
  std::vector<int32_t> CheckedNumbers() const;
  int32_t rows() const { return static_cast<int32_t>(entries_.size()); }

 private:
  // The table row of a column of a set; -1 for none.
  int TableRow(int32_t column, int32_t set) const;

  std::vector<SampleRecord> records_;
  std::vector<ListEntry> entries_;
  int32_t min_;
  int32_t max_;
  int32_t pages_[2] = {0, 1};
};

// A list box over a sample drawer (not owned). Rows whose entry is
// disabled cannot be chosen.
class SampleList : public CListBox {
 public:
  explicit SampleList(SampleListDrawer* drawer) { m_p_drawer = drawer; }
  int32_t IsRowSelectable(int32_t row) override;
};

}  // namespace widget_scenes
