/*
 * Answers a list window's questions about its rows from a borrowed array of entries and a table of
 * columns. Init fills a ListSource, Prepare then counts the checked entries, and Close stores the
 * page and drops the rows. CListBaseDL keeps no row data: it finds a row through GetEntry and a
 * column through GetColumn, which answer null outside their range, and builds texts and colours on
 * those. The checked count must move together with the entries' checked flags, because the
 * selection limits are tested against it.
 */
#include "ui/lists/list_source.h"

#include "ui/lists/list_parts.h"
#include "ui/lists/columns/list_cells.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/selection_flow.h"

void ListSource::Init(ListEntry* entries, uint32_t count, int32_t min, int32_t max, int32_t box_kind, int32_t multi,
                      ListColumnTableFn table, const ListColumnSet* sets) {
  m_entries = entries;
  // A null array counts as empty, so Prepare can test the count alone before it reads the entries.
  m_count = entries != nullptr ? count : 0;
  m_page = 0;
  m_next_page = 0;
  m_min_select = min;
  m_max_select = max;
  m_checked_count = 0;
  m_multi = multi;
  m_box_kind = box_kind;
  m_unused = 0;
  // Null marks the source as not prepared, and Close does nothing while it is null.
  m_allocator = nullptr;
  m_table = table;
  m_sets = sets;
}

void ListSource::Prepare(hvgl::IMemoryAllocator* allocator) {
  if (m_count == 0) return;
  m_allocator = list_parts::OrSystem(allocator);
  m_checked_count = 0;
  for (uint32_t i = 0; i < m_count; ++i) m_checked_count += m_entries[i].checked != 0 ? 1 : 0;
}

void ListSource::Close() {
  if (m_allocator == nullptr) return;
  g_selection_context.m_remembered_page = m_page;
  m_count = 0;
  m_entries = nullptr;
}

int32_t ListSource::PageCount() const {
  int32_t n = 0;
  if (m_sets == nullptr) return 0;
  while (m_sets[n].m_columns != nullptr) ++n;
  return n;
}

const ListColumnSet* ListSource::Set(int32_t which) const {
  // Any value other than 1 means the current page.
  const int32_t page = which == 1 ? m_next_page : m_page;
  if (page < 0 || page >= PageCount()) return nullptr;
  return &m_sets[page];
}

int32_t CListBaseDL::GetColumnCount(int32_t set) {
  const ListColumnSet* s = m_source != nullptr ? m_source->Set(set) : nullptr;
  if (s == nullptr) return 0;
  // The list of column ids ends at -1, which is not counted.
  int32_t n = 0;
  while (s->m_columns[n] != -1) ++n;
  return n;
}

const ListColumn* CListBaseDL::GetColumn(int32_t column, int32_t set, int32_t line) {
  if (column < 0 || column >= GetColumnCount(set) || m_source->m_table == nullptr) return nullptr;
  const ListColumn* row = m_source->m_table(m_source->Set(set)->m_columns[column] + line);
  return IsListColumnEndRow(row) ? nullptr : row;
}

const char* CListBaseDL::GetCellText(int32_t row, int32_t column, int32_t* style, int32_t set, int32_t line) {
  const ListColumn* c = GetColumn(column, set, line);
  const ListEntry* e = GetEntry(row);
  if (c == nullptr || c->m_text == nullptr || e == nullptr) return nullptr;
  // Without a style function the caller's value stays as it was, so the caller supplies the
  // default.
  if (c->m_style != nullptr && style != nullptr) *style = c->m_style(e->item);
  return c->m_text(e->item);
}

int32_t CListBaseDL::SortRows(int32_t column, int32_t reversed, int32_t* focus_row) {
  if (m_source == nullptr || m_source->m_entries == nullptr) return 0;
  const int32_t count = GetColumnCount(0);
  if (column < 0 || column > count) return 0;
  const int32_t n = static_cast<int32_t>(m_source->m_count);
  // Sorting moves the entries, so the focus is remembered by its item pointer and looked up again
  // afterwards. A focus row outside the list is left unchanged.
  const CObject* focus =
      focus_row != nullptr && *focus_row >= 0 && *focus_row < n ? m_source->m_entries[*focus_row].item : nullptr;
  if (column == count) {
    SortListByColumn(m_source->m_entries, 0, n, SelectionColumnTable, reversed ? 0 : 1);
  } else {
    SortListByColumn(m_source->m_entries, m_source->Set(0)->m_columns[column], n, m_source->m_table, reversed ? 0 : 1);
  }
  if (focus != nullptr) {
    for (int32_t i = 0; i < n; ++i) {
      if (m_source->m_entries[i].item == focus) *focus_row = i;
    }
  }
  return 1;
}

ListEntry* CListBaseDL::GetEntry(int32_t row) {
  if (m_source == nullptr || m_source->m_entries == nullptr || row < 0 ||
      static_cast<uint32_t>(row) >= m_source->m_count) {
    return nullptr;
  }
  return &m_source->m_entries[row];
}

// This answer and the five below it read the source without a null test, so they need one to be
// set.
int32_t CListBaseDL::GetMinSelect() { return m_source->m_min_select; }
int32_t CListBaseDL::GetMaxSelect() { return m_source->m_max_select; }
int32_t CListBaseDL::GetSelectedCount() { return static_cast<int32_t>(m_source->m_checked_count); }
int32_t CListBaseDL::HasCheckColumn() { return m_source->m_multi; }
int32_t CListBaseDL::IsSingleSelect() { return m_source->m_max_select == 1 ? 1 : 0; }
int32_t CListBaseDL::IsSelectionRequired() {
  return m_source->m_max_select == 1 && m_source->m_min_select == 1 ? 1 : 0;
}

int32_t CListBaseDL::IsRowEnabled(int32_t row) {
  const ListEntry* e = GetEntry(row);
  if (e == nullptr) return 0;
  // At the limit every row answers 0, checked ones too: with a maximum of 3, the third check
  // disables them all. A negative maximum means no limit. Single select is exempt because a new
  // pick replaces the old one.
  if (m_source->m_max_select >= 0 && m_source->m_checked_count >= static_cast<uint32_t>(m_source->m_max_select) &&
      !IsSingleSelect()) {
    return 0;
  }
  return e->enabled;
}

int32_t CListBaseDL::IsRowSelected(int32_t row) {
  const ListEntry* e = GetEntry(row);
  return e != nullptr ? e->checked : 0;
}

void CListBaseDL::SetRowSelected(int32_t row, int32_t selected) {
  ListEntry* e = GetEntry(row);
  if (e == nullptr || e->enabled == 0) return;
  ListSource& s = *m_source;
  const int32_t on = selected != 0 ? 1 : 0;
  if (e->checked != 0 && on == 0) {
    // Never below zero: an entry unchecked behind the list's back is not
    // counted twice.
    if (s.m_checked_count > 0) --s.m_checked_count;
  } else if (e->checked == 0 && on != 0) {
    ++s.m_checked_count;
  }
  // A newly picked row's own flag is still clear here, so the loop finds only older ones. With row
  // 2 checked and row 5 picked, the count rises to 2, row 2 is cleared, the count returns to 1,
  // and row 5 is marked last.
  if (IsSingleSelect() && s.m_checked_count > 1) {
    for (uint32_t i = 0; i < s.m_count && s.m_checked_count > 1; ++i) {
      if (s.m_entries[i].checked != 0) {
        s.m_entries[i].checked = 0;
        --s.m_checked_count;
      }
    }
  }
  e->checked = on;
}

int32_t CListBaseDL::IsTextColumn(int32_t, int32_t column, int32_t set, int32_t line) {
  const ListColumn* c = GetColumn(column, set, line);
  return c != nullptr && c->m_text != nullptr ? 1 : 0;
}

int32_t CListBaseDL::GetColumnExtra(int32_t column, int32_t set) {
  const ListColumn* c = GetColumn(column, set, 0);
  return c != nullptr ? c->m_flags : 0;
}

int32_t CListBaseDL::GetCurrentColumnSet(int32_t index) {
  if (m_source == nullptr) return 0;
  return index == 1 ? m_source->m_next_page : m_source->m_page;
}

void CListBaseDL::SetRowColour(int32_t row, int32_t cursor, int32_t active) {
  int32_t colour = kListColourPlain;
  // Checked is tested before disabled: a full selection makes IsRowEnabled answer 0 for checked
  // rows too, and they would otherwise lose their checked colour.
  if (IsRowSelected(row)) {
    colour = cursor ? kListColourActive : kListColourChecked;
  } else if (!IsRowEnabled(row)) {
    colour = kListColourDisabled;
  } else if (cursor) {
    colour = active ? kListColourActive : kListColourCursor;
  } else if (const ListColumnSet* s = m_source->Set(0); s != nullptr && s->m_row_colour != nullptr) {
    const ListEntry* e = GetEntry(row);
    // The plain colour is already in place, so it stands if the function leaves it alone.
    s->m_row_colour(e != nullptr ? e->item : nullptr, &colour);
  }
  m_colour_index = colour;
}

int32_t CListNetUserCardDL::IsRowEnabled(int32_t row) { return CListBaseDL::IsRowEnabled(row) != 0 ? 1 : 0; }
