// The modal list dialogs over game records. Each shows a CListBase (or one
// of its derived lists) over the caller's entries and answers -1 when the
// list was cancelled, else the index of the first checked entry, or
// `count` when none is checked.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/lists/columns/list_column.h"

class CView;

namespace hvgl {
class IMemoryAllocator;
}

// Picture strip kinds of the lists (8: none).
inline constexpr int32_t kListTypeOfficers = 0;
inline constexpr int32_t kListTypeSecretPlans = 3;
inline constexpr int32_t kListTypeUserCards = 6;
inline constexpr int32_t kListTypeNone = 8;

// The one-time hint of the officer achievement list.
inline constexpr int32_t kOfficerRecordHintMessage = 5239;

int32_t RunColumnListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                            int32_t box_kind, CView* calling_view, ListColumnTableFn table, int32_t list_type,
                            uint32_t z, hvgl::IMemoryAllocator* allocator, int32_t row_height);
// setup_type: the list box's cancel button images.
int32_t RunNetUserCardListDialog(hvgl::IMemoryAllocator* allocator, ListEntry* entries, int32_t count, int32_t min,
                                 int32_t max, int32_t box_kind, CView* calling_view, const ListColumnSet* sets,
                                 uint32_t z, int32_t setup_type);
int32_t RunSecretPlanRecordListDialog(ListEntry* entries, int32_t count, int32_t min, int32_t max, int32_t box_kind,
                                      CView* calling_view, const ListColumnSet* sets, uint32_t z,
                                      hvgl::IMemoryAllocator* allocator);
int32_t RunOfficerRecordListDialog(ListEntry* entries, int32_t count, int32_t min, int32_t max, int32_t box_kind,
                                   CView* calling_view, const ListColumnSet* sets, uint32_t z,
                                   hvgl::IMemoryAllocator* allocator);

// The wrappers of the selection kinds: a fixed table, strip kind and row
// height over the caller's page array.
int32_t OpenTroopBranchListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                  int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                  hvgl::IMemoryAllocator* allocator);
int32_t OpenSecretPlanListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                                 int32_t box_kind, CView* calling_view, uint32_t z, hvgl::IMemoryAllocator* allocator);
int32_t OpenSecretPlanListDialogAlt(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                    int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                    hvgl::IMemoryAllocator* allocator);
int32_t OpenBattleHistoryListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                    int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                    hvgl::IMemoryAllocator* allocator);
int32_t OpenOfficerListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                              int32_t box_kind, CView* calling_view, uint32_t z, hvgl::IMemoryAllocator* allocator);
int32_t OpenSkillListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                            int32_t box_kind, CView* calling_view, uint32_t z, hvgl::IMemoryAllocator* allocator);
int32_t OpenTacticsListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                              int32_t box_kind, CView* calling_view, uint32_t z, hvgl::IMemoryAllocator* allocator);
int32_t OpenTechnologyListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                                 int32_t box_kind, CView* calling_view, uint32_t z, hvgl::IMemoryAllocator* allocator);
int32_t OpenNetUserCardListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                  int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                  hvgl::IMemoryAllocator* allocator);
int32_t OpenSecretPlanRecordListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                       int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                       hvgl::IMemoryAllocator* allocator);
int32_t OpenOfficerRecordListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                    int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                    hvgl::IMemoryAllocator* allocator);

// The war council's plan list: the single-page effect array, exactly one
// plan, no calling view, strip kind 3, rows of 32.
int32_t OpenCouncilSecretPlanList(hvgl::IMemoryAllocator* allocator, uint32_t z, ListEntry* entries, int32_t count);

// The card details a flow shows for a clicked card: (the owned card's
// identifier, owner window, allocator, second allocator, entries, count)
// -> the row to show again.
using NetUserCardDetailsFn = int32_t (*)(int32_t card_id, CView* owner, hvgl::IMemoryAllocator* allocator,
                                         hvgl::IMemoryAllocator* second_allocator, ListEntry* entries, int32_t count);
// Null removes the hook.
void SetNetUserCardDetailsHook(NetUserCardDetailsFn fn);
// Through the hook; without one `row` (logged once).
int32_t RunNetUserCardDetailsHooked(int32_t card_id, int32_t row, CView* owner, hvgl::IMemoryAllocator* allocator,
                                    hvgl::IMemoryAllocator* second_allocator, ListEntry* entries, int32_t count);
