// Running a selection flow: the list of each level's kind, the commands
// its buttons leave, the entry copies per level and the copy-back into the
// caller's entries at the end.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/lists/columns/list_column.h"
#include "ui/lists/selection_flow.h"

class CView;

namespace hvgl {
class IMemoryAllocator;
}

// Runs the flow from `first_kind` over the caller's entries. Answers -1
// (cancelled, an action for the caller, or a failure; the entries are then
// untouched), the last checked caller index after the copy-back, or the
// list's `count` when it ended with nothing checked. A running flow is put
// back at the end.
int32_t RunSelectionFlow(CView* calling_view, SelectionFlow* flow, int32_t first_kind, ListEntry* entries,
                         int32_t count, int32_t min, int32_t max, int32_t box_kind, const ListColumnSet* sets,
                         uint32_t z, hvgl::IMemoryAllocator* entry_allocator, hvgl::IMemoryAllocator* dialog_allocator,
                         int32_t first_page);

// One level's list: keeps `page` as the context's remembered page and
// opens the kind's dialog; kinds without a dialog answer 0, unknown ones -1.
int32_t RunSelectionLevel(SelectionFlow* flow, int32_t kind, ListEntry* entries, int32_t count, int32_t min,
                          int32_t max, int32_t box_kind, const ListColumnSet* sets, uint32_t z, CView* calling_view,
                          hvgl::IMemoryAllocator* dialog_allocator, int32_t page);

// Only kind 76 with a row below count: the card details of the row's card,
// then command 8; answers the row shown again, else -1.
int32_t ShowLevelDetails(int32_t chosen, int32_t count, SelectionFlow* flow, int32_t kind, ListEntry* entries,
                         CView* calling_view, hvgl::IMemoryAllocator* allocator,
                         hvgl::IMemoryAllocator* second_allocator);

// What a level asks of its dialog; `details` for ShowLevelDetails.
struct SelectionLevelCall {
  bool details;
  int32_t kind;
  ListEntry* entries;
  int32_t count;
  int32_t min;
  int32_t max;
  int32_t box_kind;
  int32_t page;    // the page to open on (lists)
  int32_t chosen;  // the row (details)
};
// Replaces the dialogs of RunSelectionLevel and ShowLevelDetails (empty:
// the real dialogs). The function leaves its command with
// SetSelectionCommand and answers as the dialog would.
void SetSelectionLevelRunnerForTesting(std::function<int32_t(const SelectionLevelCall&)> runner);
