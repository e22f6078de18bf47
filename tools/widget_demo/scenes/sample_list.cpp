/*
 * Builds made-up records by formula from their row number, so every run gives the same list, and
 * answers a list box's questions about them. The constructor fills records_ once and points one
 * entry at each record; sorting and checking then work on entries_ alone. A column is found in two
 * steps: pages_ gives the page of a column set, and TableRow turns the column on that page into a
 * row of kTable, which holds the text getter and the comparator. SetPages therefore also changes
 * which column SortRows sorts by.
 */
#include "tools/widget_demo/scenes/sample_list.h"

#include <algorithm>
#include <cstdio>

#include "platform/sj.h"
#include "ui/lists/columns/list_sort.h"

namespace widget_scenes {

namespace {

// The entries carry SampleRecord pointers cast to CObject, so an item must only be cast back here
// and never used as a real CObject.
const SampleRecord* RecordOf(const CObject* item) { return reinterpret_cast<const SampleRecord*>(item); }

template <int K>
const char* TextOf(const CObject* item) {
  return item != nullptr ? RecordOf(item)->texts[K].c_str() : "";
}

// K picks one of the five values; a negative K picks the record number, which is how the number
// column sorts by number rather than by its text.
template <int K>
int32_t ValueOf(const CObject* item) {
  if (item == nullptr) return -1;
  return K < 0 ? RecordOf(item)->number : RecordOf(item)->values[K];
}

const char* const kNames[] = {"青山"_sj, "赤井"_sj, "石田"_sj, "上野"_sj, "江口"_sj, "大西"_sj, "加藤"_sj,
                              "木村"_sj, "工藤"_sj, "小林"_sj, "佐藤"_sj, "清水"_sj, "鈴木"_sj, "関口"_sj,
                              "園田"_sj, "高橋"_sj, "千葉"_sj, "土屋"_sj, "寺田"_sj, "中村"_sj};
const char* const kStates[] = {"待機"_sj, "出陣"_sj, "負傷"_sj};
const char* const kHomes[] = {"東国"_sj, "西国"_sj, "北国"_sj, "南国"_sj};

// It has neither text getter nor comparator, so callers must test for it before calling through
// its pointers.
constexpr ListColumn kEnd{0, 0, -1, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0};

// Widths in pixels (multiples of 10); row 6 sorts reversed, row 9 is the
// check column's order.
const ListColumn kTable[] = {
    {LIST_ALIGN_LEFT, LIST_ALIGN_CENTRE, 120, "名前"_sj, TextOf<0>, CompareText<TextOf<0>>, nullptr, nullptr, nullptr,
     0},
    {LIST_ALIGN_RIGHT, LIST_ALIGN_CENTRE, 60, "番号"_sj, TextOf<1>, CompareByValue<ValueOf<-1>>, nullptr, nullptr,
     nullptr, 0},
    {LIST_ALIGN_RIGHT, LIST_ALIGN_CENTRE, 60, "武力"_sj, TextOf<2>, CompareByValue<ValueOf<0>>, nullptr, nullptr,
     nullptr, 0},
    {LIST_ALIGN_RIGHT, LIST_ALIGN_CENTRE, 60, "知力"_sj, TextOf<3>, CompareByValue<ValueOf<1>>, nullptr, nullptr,
     nullptr, 0},
    {LIST_ALIGN_RIGHT, LIST_ALIGN_CENTRE, 60, "政治"_sj, TextOf<4>, CompareByValue<ValueOf<2>>, nullptr, nullptr,
     nullptr, 0},
    {LIST_ALIGN_RIGHT, LIST_ALIGN_CENTRE, 60, "魅力"_sj, TextOf<5>, CompareByValue<ValueOf<3>>, nullptr, nullptr,
     nullptr, 0},
    {LIST_ALIGN_RIGHT, LIST_ALIGN_CENTRE, 60, "年齢"_sj, TextOf<6>, CompareByValue<ValueOf<4>>, nullptr, nullptr,
     nullptr, 1},
    {LIST_ALIGN_CENTRE, LIST_ALIGN_CENTRE, 80, "状態"_sj, TextOf<7>, CompareText<TextOf<7>>, nullptr, nullptr, nullptr,
     0},
    {LIST_ALIGN_LEFT, LIST_ALIGN_CENTRE, 120, "所属"_sj, TextOf<8>, CompareText<TextOf<8>>, nullptr, nullptr, nullptr,
     0},
    {LIST_ALIGN_LEFT, LIST_ALIGN_LEFT, 0, "", nullptr, CompareChecked, nullptr, nullptr, nullptr, 0},
};

// The table rows of each page after the fixed first column.
const int kPages[kSampleListPages][4] = {{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, -1}};

// Counts up to the first -1 or the full four, without the check column: pages 0 and 1 give 4, page
// 2 gives 3.
int PageColumnCount(int page) {
  int n = 0;
  while (n < 4 && kPages[page][n] != -1) ++n;
  return n;
}

}  // namespace

const ListColumn* SampleListColumn(int n) {
  return n >= 0 && n < static_cast<int>(std::size(kTable)) ? &kTable[n] : &kEnd;
}

SampleListDrawer::SampleListDrawer(int32_t rows, int32_t min_select, int32_t max_select)
    : records_(static_cast<size_t>(std::max(rows, 0))), min_(min_select), max_(max_select) {
  for (int32_t i = 0; i < rows; ++i) {
    SampleRecord& r = records_[static_cast<size_t>(i)];
    r.number = i;
    // Ages fall in 18..67 and the other values in 30..99. Row 1 gets 43, 60, 77, 94 and age 25.
    for (int k = 0; k < 5; ++k) r.values[k] = k == 4 ? 18 + (i * 7) % 50 : 30 + (i * (13 + k * 6) + k * 11) % 70;
    // The suffix keeps names distinct once the twenty repeat: rows 0 and 20 share a name but end
    // in 1 and 2.
    r.texts[0] = std::string(kNames[i % 20]) + std::to_string(i / 20 + 1);
    r.texts[1] = std::to_string(i + 1);
    for (int k = 0; k < 5; ++k) r.texts[2 + k] = std::to_string(r.values[k]);
    r.texts[7] = kStates[i % 3];
    r.texts[8] = kHomes[i % 4];
  }
  // The entries keep pointers into records_, so that vector must not grow or be reordered after
  // this loop.
  for (SampleRecord& r : records_) {
    // Every seventh row is disabled.
    entries_.push_back(ListEntry{reinterpret_cast<CObject*>(&r), (r.number % 7) != 6 ? 1 : 0, 0});
  }
}

void SampleListDrawer::SetPages(int32_t shown, int32_t incoming) {
  pages_[0] = std::clamp(shown, 0, kSampleListPages - 1);
  pages_[1] = std::clamp(incoming, 0, kSampleListPages - 1);
}

// The column just past the page's last one is the check column, so it is tested before the range
// check would reject it. On page 2, columns 0 to 2 give table rows 0, 7 and 8, column 3 gives 9
// and column 4 gives -1.
int SampleListDrawer::TableRow(int32_t column, int32_t set) const {
  const int page = pages_[set == 1 ? 1 : 0];
  if (column == PageColumnCount(page)) return kSampleCheckedRow;
  if (column < 0 || column >= PageColumnCount(page)) return -1;
  return kPages[page][column];
}

int32_t SampleListDrawer::GetColumnCount(int32_t set) { return PageColumnCount(pages_[set == 1 ? 1 : 0]); }

// The check column yields null like a column out of range, which keeps GetCellText from calling
// that row's null text getter.
const ListColumn* SampleListDrawer::GetColumn(int32_t column, int32_t set, int32_t) {
  const int row = TableRow(column, set);
  return row >= 0 && row != kSampleCheckedRow ? &kTable[row] : nullptr;
}

const char* SampleListDrawer::GetCellText(int32_t row, int32_t column, int32_t* style, int32_t set, int32_t line) {
  // Set before any check, so the caller gets a defined style even when the text is null.
  if (style != nullptr) *style = -1;
  const ListColumn* c = GetColumn(column, set, line);
  if (c == nullptr || line != 0 || row < 0 || row >= rows()) return nullptr;
  return c->m_text(entries_[static_cast<size_t>(row)].item);
}

int32_t SampleListDrawer::IsTextColumn(int32_t row, int32_t column, int32_t set, int32_t line) {
  return line == 0 && row >= 0 && row < rows() && GetColumn(column, set, line) != nullptr ? 1 : 0;
}

// Reads the table through TableRow instead of GetColumn, so the check column gets an answer too.
int32_t SampleListDrawer::GetColumnExtra(int32_t column, int32_t set) {
  const int row = TableRow(column, set);
  return row >= 0 ? kTable[row].m_flags : 0;
}

int32_t SampleListDrawer::GetCurrentColumnSet(int32_t index) { return pages_[index == 1 ? 1 : 0]; }

// Sorts by a column of the shown page, set 0; the check column is allowed and sorts by its own
// table row. An unknown column returns 0 and leaves the order alone.
int32_t SampleListDrawer::SortRows(int32_t column, int32_t reversed, int32_t* focus_row) {
  const int row = TableRow(column, 0);
  if (row < 0) return 0;
  // The focus is remembered by item, since its row number means nothing once the entries have
  // moved. Each item occurs once, so the search below finds its single new row.
  const CObject* focus = focus_row != nullptr && *focus_row >= 0 && *focus_row < rows()
                             ? entries_[static_cast<size_t>(*focus_row)].item
                             : nullptr;
  SortListByColumn(entries_.data(), row, rows(), &SampleListColumn, reversed ? 0 : 1);
  if (focus != nullptr) {
    for (int32_t i = 0; i < rows(); ++i) {
      if (entries_[static_cast<size_t>(i)].item == focus) *focus_row = i;
    }
  }
  return 1;
}

ListEntry* SampleListDrawer::GetEntry(int32_t row) {
  return row >= 0 && row < rows() ? &entries_[static_cast<size_t>(row)] : nullptr;
}

int32_t SampleListDrawer::GetSelectedCount() {
  return static_cast<int32_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const ListEntry& e) { return e.checked != 0; }));
}

int32_t SampleListDrawer::IsRowEnabled(int32_t row) {
  const ListEntry* e = GetEntry(row);
  return e != nullptr && e->enabled ? 1 : 0;
}

int32_t SampleListDrawer::IsRowSelected(int32_t row) {
  const ListEntry* e = GetEntry(row);
  return e != nullptr && e->checked ? 1 : 0;
}

// A row out of range is ignored. The enabled flag and the selection limits are not consulted here;
// the caller has to apply them.
void SampleListDrawer::SetRowSelected(int32_t row, int32_t selected) {
  if (ListEntry* e = GetEntry(row)) e->checked = selected ? 1 : 0;
}

int32_t SampleListDrawer::NumberAt(int32_t row) const {
  return row >= 0 && row < rows() ? RecordOf(entries_[static_cast<size_t>(row)].item)->number : -1;
}

std::vector<int32_t> SampleListDrawer::CheckedNumbers() const {
  std::vector<int32_t> out;
  for (const ListEntry& e : entries_) {
    if (e.checked) out.push_back(RecordOf(e.item)->number);
  }
  return out;
}

// Checks the list box's own row count as well as the drawer's entry, and answers 0 while no drawer
// is set.
int32_t SampleList::IsRowSelectable(int32_t row) {
  return row >= 0 && row < m_row_count && m_p_drawer != nullptr && m_p_drawer->IsRowEnabled(row) ? 1 : 0;
}

}  // namespace widget_scenes
