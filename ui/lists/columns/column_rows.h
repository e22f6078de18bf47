// Building blocks of the column tables: row and page constructors and the
// small readers that cell functions share (record fields of an item that may
// be null, texts read within their field's room, "%d" cells).
#pragma once

#include <cstdint>

#include "data/gamedata/game_objects.h"
#include "data/gamedata/record_fields.h"
#include "foundation/ring_strings.h"
#include "ui/lists/columns/list_column.h"

namespace column_rows {

inline constexpr int32_t L = LIST_ALIGN_LEFT;
inline constexpr int32_t C = LIST_ALIGN_CENTRE;
inline constexpr int32_t R = LIST_ALIGN_RIGHT;
inline constexpr int32_t A = LIST_COLUMN_ASCENDING_FIRST;

// A row whose cell and title share one alignment.
constexpr ListColumn Row(int32_t align, int32_t width, const char* title, ListColumnTextFn text,
                         ListColumnCompareFn compare, ListColumnCompareFn reverse, ListColumnValueFn value,
                         int32_t flags = 0, ListColumnStyleFn style = nullptr) {
  return {align, align, width, title, text, compare, reverse, value, style, flags};
}
// A row with a centred title.
constexpr ListColumn CentredTitleRow(int32_t align, int32_t width, const char* title, ListColumnTextFn text,
                                     ListColumnCompareFn compare, ListColumnCompareFn reverse, ListColumnValueFn value,
                                     int32_t flags = 0) {
  return {align, C, width, title, text, compare, reverse, value, nullptr, flags};
}
inline constexpr ListColumn kEndRow = {0, 0, -1, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0};
inline constexpr ListColumnSet kEndPage = {nullptr, "", nullptr};

// The record of an item of kind W; null for a null item, an unlinked
// wrapper or a record of another kind.
template <class W>
const uint8_t* RecordOf(const CObject* o) {
  return o && o->GetTypeCode() == W::kTypeCode ? o->record() : nullptr;
}
template <class W>
const W* As(const CObject* o) {
  return RecordOf<W>(o) ? static_cast<const W*>(o) : nullptr;
}

// A field of the item's record; -1 without one.
template <class W, class F>
int32_t Field(const CObject* o) {
  const uint8_t* r = RecordOf<W>(o);
  return r ? F::Get(r) : -1;
}

// A text field read within its room: "" without a record (null in the
// form the text orders take, where a missing item sorts last).
template <class W, class F>
const char* TextOf(const CObject* o) {
  const uint8_t* r = RecordOf<W>(o);
  return r ? gamedata::ReadText<F>(r) : "";
}
template <class W, class F>
const char* TextOrNull(const CObject* o) {
  const uint8_t* r = RecordOf<W>(o);
  return r ? gamedata::ReadText<F>(r) : nullptr;
}

// "%d" of the row's value; "" without a record.
template <class W, ListColumnValueFn V>
const char* ValueText(const CObject* o) {
  return RecordOf<W>(o) ? FormatIntTemp(V(o)) : "";
}

}  // namespace column_rows
