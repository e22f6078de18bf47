// Sorting lists by a column, and the rules every column table orders its
// records by.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/lists/columns/list_column.h"

// comparator (context, left, right): a value above 0 puts right first.
// The first argument is the context given to StableMergeSort, or the
// array's base address when the context is null.
using MergeCompareFn = int (*)(const void* context, const void* left, const void* right);

// Stable top-down merge sort in place; equal items keep their order. The
// scratch buffer (count * size bytes) comes from g_memory_pool3; without
// it the same order is reached by merging in place.
void StableMergeSort(void* array, size_t count, size_t size, MergeCompareFn comparator, const void* context);

// Sorts the entries by row `column` of the table: ascending with the row's
// compare, otherwise with its reverse compare (or the negated compare).
// Returns 1.
int SortListByColumn(ListEntry* entries, int column, int count, ListColumnTableFn table, int ascending);

// The direction of a click on a column header: a column other than the
// last one sorted sorts ascending when it has LIST_COLUMN_ASCENDING_FIRST,
// else descending; a second click on the same column of the same page
// inverts that and forgets the column, so a third acts as a first.
struct ListHeaderSortState {
  int page = -1;
  int column = -1;
  int ascending = 0;
};
int ListHeaderClickDirection(ListHeaderSortState* state, int page, int column, int32_t flags);

// Three-way results as -1, 0, 1.
inline int ThreeWay(int64_t a, int64_t b) { return (a > b) - (a < b); }

// The comparison rules over values (a value below 0 is missing).
int CompareValues(int32_t a, int32_t b);               // missing last, else a - b
int CompareValuesDescending(int32_t a, int32_t b);     // missing last, else b - a
int CompareRawValues(int32_t a, int32_t b);            // missing first, else a - b
int CompareRawValuesDescending(int32_t a, int32_t b);  // missing last, else b - a
int CompareFlags(bool a, bool b);                      // yes first
// Texts: null (no item or no record) last; with `empty_missing` an empty
// text counts as missing; otherwise the Japanese-locale order.
int CompareTexts(const char* a, const char* b, bool empty_missing, bool descending);

// Rule templates over a row's extractor, as plain compare functions.
template <ListColumnValueFn V>
int CompareByValue(const ListEntry* l, const ListEntry* r) {
  return CompareValues(V(l->item), V(r->item));
}
template <ListColumnValueFn V>
int CompareByValueDescending(const ListEntry* l, const ListEntry* r) {
  return CompareValuesDescending(V(l->item), V(r->item));
}
template <ListColumnValueFn V>
int CompareRawField(const ListEntry* l, const ListEntry* r) {
  return CompareRawValues(V(l->item), V(r->item));
}
template <ListColumnValueFn V>
int CompareRawFieldDescending(const ListEntry* l, const ListEntry* r) {
  return CompareRawValuesDescending(V(l->item), V(r->item));
}
template <ListColumnValueFn V>
int CompareFlag(const ListEntry* l, const ListEntry* r) {
  return CompareFlags(V(l->item) > 0, V(r->item) > 0);
}
// A text of the item; null items sort last.
using ListTextFn = const char* (*)(const CObject* item);
template <ListTextFn T>
int CompareText(const ListEntry* l, const ListEntry* r) {
  return CompareTexts(l->item ? T(l->item) : nullptr, r->item ? T(r->item) : nullptr, false, false);
}
template <ListTextFn T>
int CompareTextNonEmpty(const ListEntry* l, const ListEntry* r) {
  return CompareTexts(l->item ? T(l->item) : nullptr, r->item ? T(r->item) : nullptr, true, false);
}
template <ListTextFn T>
int CompareTextNonEmptyDescending(const ListEntry* l, const ListEntry* r) {
  return CompareTexts(l->item ? T(l->item) : nullptr, r->item ? T(r->item) : nullptr, true, true);
}
// The reading of the record the item refers to, null when there is none.
template <ListTextFn Reading>
int CompareReferenced(const ListEntry* l, const ListEntry* r) {
  return CompareTexts(l->item ? Reading(l->item) : nullptr, r->item ? Reading(r->item) : nullptr, false, false);
}
template <ListTextFn Reading>
int CompareReferencedDescending(const ListEntry* l, const ListEntry* r) {
  return CompareTexts(l->item ? Reading(l->item) : nullptr, r->item ? Reading(r->item) : nullptr, false, true);
}

int CompareNothing(const ListEntry* l, const ListEntry* r);
int CompareChecked(const ListEntry* l, const ListEntry* r);
int CompareEnabled(const ListEntry* l, const ListEntry* r);
