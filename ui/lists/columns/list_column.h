// List columns: one row of a column table describes a column of a record
// list (title, width, alignment, and the functions that give a record's
// cell text, value, order and colour); a column set is one page of a list.
// The message engine prints record fields through the same rows.
//
// Tables end with a row of width -1, an empty title and null functions;
// page arrays end with a set whose column list is null and whose title is
// "". Items are record wrappers (CObject).
#pragma once

#include <cstdint>

class CObject;

inline constexpr int32_t LIST_ALIGN_LEFT = 0;
inline constexpr int32_t LIST_ALIGN_CENTRE = 1;
inline constexpr int32_t LIST_ALIGN_RIGHT = 2;
// The first sort of the column is ascending.
inline constexpr int32_t LIST_COLUMN_ASCENDING_FIRST = 1;

// One entry of a list: the item and its enabled and checked flags.
struct ListEntry {
  CObject* item;
  int32_t enabled;
  int32_t checked;
};

// Texts are static or scratch strings (valid until the ring wraps); never
// null. Values are -1 when there is none.
using ListColumnTextFn = const char* (*)(const CObject* item);
using ListColumnValueFn = int32_t (*)(const CObject* item);
using ListColumnCompareFn = int (*)(const ListEntry* left, const ListEntry* right);
using ListColumnReverseCompareFn = ListColumnCompareFn;
using ListColumnStyleFn = int32_t (*)(const CObject* item);
using ListRowColourFn = void (*)(const CObject* item, int32_t* colour);

struct ListColumn {
  int32_t m_cell_align;
  int32_t m_title_align;
  int32_t m_width;
  const char* m_title;
  ListColumnTextFn m_text;
  ListColumnCompareFn m_compare;
  ListColumnReverseCompareFn m_reverse_compare;
  ListColumnValueFn m_value;
  ListColumnStyleFn m_style;
  int32_t m_flags;
};

struct ListColumnSet {
  const int* m_columns;  // row numbers, ended by -1
  const char* m_title;
  ListRowColourFn m_row_colour;
};

// Row n of one table: rows 0..count-1, and the end row at count and for
// any n outside the table.
using ListColumnTableFn = const ListColumn* (*)(int n);

inline bool IsListColumnEndRow(const ListColumn* row) { return !row || row->m_width == -1; }
