/*
 * Provides the cell functions that column tables share, plus the two selection columns. The
 * fillers return "" and -1 so that a row can have callable functions without any data behind it,
 * and the validity functions all build on RecordValidValue, keeping text and order in agreement.
 */
#include "ui/lists/columns/list_cells.h"

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "foundation/ring_strings.h"
#include "graphics/skin/display_texts.h"
#include "platform/sj.h"

const char* EmptyColumnText(const CObject*) { return ""; }

int32_t NoColumnValue(const CObject*) { return -1; }

int32_t RecordValidValue(const CObject* item) { return item && item->IsValid() ? 1 : 0; }

const char* RecordValidText(const CObject* item) { return GetCircleCrossText(RecordValidValue(item)); }

int CompareRecordValid(const ListEntry* left, const ListEntry* right) {
  return CompareFlags(RecordValidValue(left->item) != 0, RecordValidValue(right->item) != 0);
}

const char* PersonGivenNameText(const CObject* item) {
  if (!item || !item->record()) return "";
  // The name starts at byte 4 in each kind handled, but its width differs, so a new kind with a
  // longer name needs its own case.
  int room = 5;
  switch (item->GetTypeCode()) {
    case CTactics::kTypeCode:
      room = 11;
      break;
    case CHisaku::kTypeCode:
      room = 9;
      break;
    case CTechnology::kTypeCode:
      room = 9;
      break;
    default:
      break;
  }
  return gamedata::FieldText(item->record(), 4, room);
}

const char* FormatValueText(int32_t value) { return FormatIntTemp(value); }

// Neither row sets the ascending-first flag, so a first header click sorts descending and brings
// checked or enabled entries to the top.
const ListColumn SelectionColumns[3] = {
    {0, 0, 40, "選択"_sj, EmptyColumnText, CompareChecked, nullptr, NoColumnValue, nullptr, 0},
    {0, 0, 40, "選択"_sj, EmptyColumnText, CompareEnabled, nullptr, NoColumnValue, nullptr, 0},
    {0, 0, -1, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

const ListColumn* SelectionColumnTable(int n) { return ColumnTableRow(SelectionColumns, n); }
