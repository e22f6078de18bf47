// Cell functions shared by the column tables, and the checked row accessor
// every table uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/lists/columns/list_column.h"
#include "ui/lists/columns/list_sort.h"

const char* EmptyColumnText(const CObject* item);
int32_t NoColumnValue(const CObject* item);
// 1 when the record wrapper is valid, else 0; the text is "○" or "×".
int32_t RecordValidValue(const CObject* item);
const char* RecordValidText(const CObject* item);
// Valid records first.
int CompareRecordValid(const ListEntry* left, const ListEntry* right);
// The name at byte 4 of the record, read within its kind's field width.
const char* PersonGivenNameText(const CObject* item);

// "%d" of a value into a scratch string.
const char* FormatValueText(int32_t value);

// Row n of a table whose last entry is its end row; the end row for any n
// outside the table.
template <size_t N>
const ListColumn* ColumnTableRow(const ListColumn (&table)[N], int n) {
  return n >= 0 && static_cast<size_t>(n) < N ? &table[n] : &table[N - 1];
}

// The check-mark columns every list can sort by (2 rows).
const ListColumn* SelectionColumnTable(int n);
extern const ListColumn SelectionColumns[3];
