/*
 * Sorts lists stably and defines the elementary orders that column tables build on.
 * SortListByColumn wraps table, column and direction in a ColumnSort and hands it to
 * StableMergeSort, which calls back CompareByListColumn for each comparison. The merge uses a
 * scratch buffer from the memory pool, or rotations when none is available, with the same result.
 * ListHeaderClickDirection works out the direction for a header click.
 */
#include "ui/lists/columns/list_sort.h"

#include <algorithm>
#include <cstring>

#include "foundation/hvgl/memory_pools.h"
#include "platform/locale_compare.h"

namespace {

struct SortContext {
  MergeCompareFn compare;
  const void* context;
  size_t size;
  uint8_t* scratch;
};

// Ties answer false, and both merges then keep the left element in front. Testing for >= 0 would
// break stability.
bool After(const SortContext& c, const uint8_t* left, const uint8_t* right) {
  return c.compare(c.context, left, right) > 0;
}

// Top-down merge of lo..hi (inclusive) through the scratch buffer. Fixed
// is the element size when the caller's is one the sort knows (an element
// then moves as a plain load and store), 0 for the context's size.
template <size_t Fixed>
void MergeSortRange(const SortContext& c, uint8_t* base, size_t lo, size_t hi) {
  if (lo >= hi) return;
  const size_t size = Fixed != 0 ? Fixed : c.size;
  const size_t mid = lo + (hi - lo) / 2;
  MergeSortRange<Fixed>(c, base, lo, mid);
  MergeSortRange<Fixed>(c, base, mid + 1, hi);
  const size_t left_count = mid - lo + 1;
  // Just the left half is saved. Output can then overwrite its old place without touching unread
  // right items, because the write position trails r by the number of left items still waiting.
  std::memcpy(c.scratch, base + lo * size, left_count * size);
  size_t l = 0;
  size_t r = mid + 1;
  size_t out = lo;
  while (l < left_count && r <= hi) {
    const uint8_t* left = c.scratch + l * size;
    const uint8_t* right = base + r * size;
    if (After(c, left, right)) {
      std::memmove(base + out * size, right, size);
      ++r;
    } else {
      std::memcpy(base + out * size, left, size);
      ++l;
    }
    ++out;
  }
  // Leftover right items already sit in their final place, so only left ones need copying. Merging
  // {1, 3} with {2} writes 1 and 2, then copies the 3 here.
  if (l < left_count) std::memcpy(base + out * size, c.scratch + l * size, (left_count - l) * size);
}

void Rotate(uint8_t* first, uint8_t* middle, uint8_t* last) { std::rotate(first, middle, last); }

// The same order without a buffer: merges by rotation.
void MergeInPlace(const SortContext& c, uint8_t* base, size_t first, size_t middle, size_t last) {
  const size_t len1 = middle - first;
  const size_t len2 = last - middle;
  if (len1 == 0 || len2 == 0) return;
  auto at = [&](size_t i) { return base + i * c.size; };
  // Ends the recursion for a pair. Without it, two items in the wrong order would give cut1 =
  // first and cut2 = middle, and the second call below would repeat the same range for ever.
  if (len1 + len2 == 2) {
    if (After(c, at(first), at(middle))) Rotate(at(first), at(middle), at(last));
    return;
  }
  size_t cut1, cut2;
  if (len1 > len2) {
    cut1 = first + len1 / 2;
    // The first right item that does not go before *cut1.
    size_t lo = middle, hi = last;
    while (lo < hi) {
      const size_t m = lo + (hi - lo) / 2;
      if (After(c, at(cut1), at(m))) {
        lo = m + 1;
      } else {
        hi = m;
      }
    }
    cut2 = lo;
  } else {
    cut2 = middle + len2 / 2;
    // The first left item that goes after *cut2.
    size_t lo = first, hi = middle;
    while (lo < hi) {
      const size_t m = lo + (hi - lo) / 2;
      if (After(c, at(m), at(cut2))) {
        hi = m;
      } else {
        lo = m + 1;
      }
    }
    cut1 = lo;
  }
  // Swaps the two inner blocks so that everything before new_middle belongs before everything
  // after it. For {1, 4, 6} and {2, 3}, cut1 is 1 and cut2 is 5; the rotation gives 1, 2, 3, 4, 6
  // and new_middle is 3.
  Rotate(at(cut1), at(middle), at(cut2));
  const size_t new_middle = cut1 + (cut2 - middle);
  MergeInPlace(c, base, first, cut1, new_middle);
  MergeInPlace(c, base, new_middle, cut2, last);
}

// Here last is exclusive, unlike hi in MergeSortRange.
void SortInPlace(const SortContext& c, uint8_t* base, size_t first, size_t last) {
  if (last - first < 2) return;
  const size_t middle = first + (last - first) / 2;
  SortInPlace(c, base, first, middle);
  SortInPlace(c, base, middle, last);
  MergeInPlace(c, base, first, middle, last);
}

struct ColumnSort {
  ListColumnTableFn table;
  int column;
  int ascending;
};

int CompareByListColumn(const void* context, const void* left, const void* right) {
  const auto* s = static_cast<const ColumnSort*>(context);
  const ListColumn* row = s->table ? s->table(s->column) : nullptr;
  // An unknown column or a row without an order makes all entries tie, so the list stays as it is.
  if (IsListColumnEndRow(row) || !row->m_compare) return 0;
  const auto* l = static_cast<const ListEntry*>(left);
  const auto* r = static_cast<const ListEntry*>(right);
  if (s->ascending) return row->m_compare(l, r);
  if (row->m_reverse_compare) return row->m_reverse_compare(l, r);
  const int v = row->m_compare(l, r);
  // Reduced to -1, 0 or 1 before the sign changes, since negating the smallest int would overflow.
  return -((v > 0) - (v < 0));
}

}  // namespace

void StableMergeSort(void* array, size_t count, size_t size, MergeCompareFn comparator, const void* context) {
  // The division test rejects sizes whose product would overflow; such an array is left unsorted.
  if (!array || !comparator || count < 2 || size == 0 || count > SIZE_MAX / size) return;
  const size_t bytes = count * size;
  // Without a context the comparator receives the array itself, which suits arrays of positions or
  // keys compared against their base.
  SortContext c{comparator, context ? context : array, size, nullptr};
  static constexpr hvgl::AllocTag kTag{hvgl::kAllocCategoryGame, 0, 0};
  // Alloc takes an int, so larger arrays skip the buffer and go to SortInPlace, as does a failed
  // allocation.
  void* scratch = bytes <= 0x7FFFFFFF ? g_memory_pool3.Alloc(static_cast<int>(bytes), &kTag) : nullptr;
  auto* base = static_cast<uint8_t*>(array);
  if (scratch) {
    c.scratch = static_cast<uint8_t*>(scratch);
    // The card lists sort 32-bit positions, a thousand at a time.
    if (size == sizeof(int32_t)) {
      MergeSortRange<sizeof(int32_t)>(c, base, 0, count - 1);
    } else {
      MergeSortRange<0>(c, base, 0, count - 1);
    }
    g_memory_pool3.Free(scratch);
  } else {
    SortInPlace(c, base, 0, count);
  }
}

int SortListByColumn(ListEntry* entries, int column, int count, ListColumnTableFn table, int ascending) {
  // Also stops a negative count before the cast to size_t would turn it into a huge one.
  if (!entries || count < 2) return 1;
  const ColumnSort s{table, column, ascending};
  StableMergeSort(entries, static_cast<size_t>(count), sizeof(ListEntry), &CompareByListColumn, &s);
  return 1;
}

// A click on a new column takes the direction from its flag; a second click on it returns the
// opposite and resets the state, so the next click is judged against the default state.
int ListHeaderClickDirection(ListHeaderSortState* state, int page, int column, int32_t flags) {
  if (state->page == page && state->column == column) {
    const int ascending = !state->ascending;
    *state = ListHeaderSortState{};
    return ascending;
  }
  state->page = page;
  state->column = column;
  state->ascending = (flags & LIST_COLUMN_ASCENDING_FIRST) ? 1 : 0;
  return state->ascending;
}

// Negative values go last here and in the descending form; the raw pair below puts them first
// ascending and last descending. So 5 against -1 gives -1 here but 1 in CompareRawValues.
int CompareValues(int32_t a, int32_t b) {
  if (a < 0 || b < 0) return a < 0 ? (b >= 0 ? 1 : 0) : -1;
  return ThreeWay(a, b);
}

int CompareValuesDescending(int32_t a, int32_t b) {
  if (a < 0 || b < 0) return a < 0 ? (b >= 0 ? 1 : 0) : -1;
  return ThreeWay(b, a);
}

int CompareRawValues(int32_t a, int32_t b) {
  if (a < 0 || b < 0) return a < 0 ? (b < 0 ? 0 : -1) : 1;
  return ThreeWay(a, b);
}

int CompareRawValuesDescending(int32_t a, int32_t b) {
  if (a < 0 || b < 0) return a < 0 ? (b < 0 ? 0 : 1) : -1;
  return ThreeWay(b, a);
}

int CompareFlags(bool a, bool b) { return a == b ? 0 : (a ? -1 : 1); }

// Missing texts go last whatever descending says, because it swaps just the arguments of the
// locale comparison.
int CompareTexts(const char* a, const char* b, bool empty_missing, bool descending) {
  const bool miss_a = !a || (empty_missing && !*a);
  const bool miss_b = !b || (empty_missing && !*b);
  if (miss_a || miss_b) return miss_a ? (miss_b ? 0 : 1) : -1;
  return descending ? platform::CompareLocaleSjis(b, a) : platform::CompareLocaleSjis(a, b);
}

int CompareNothing(const ListEntry*, const ListEntry*) { return 0; }

// Unchecked entries come first, the opposite of CompareFlags, so the negated descending order
// lifts the checked ones.
int CompareChecked(const ListEntry* l, const ListEntry* r) {
  return (l->checked != 0) == (r->checked != 0) ? 0 : (l->checked ? 1 : -1);
}

int CompareEnabled(const ListEntry* l, const ListEntry* r) {
  return (l->enabled != 0) == (r->enabled != 0) ? 0 : (l->enabled ? 1 : -1);
}
