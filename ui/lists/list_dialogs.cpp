/*
 * Runs a list over the caller's entries as a blocking modal dialog and turns the outcome into one
 * number. The public list functions fix a column table, strip kind or row height, or just reorder
 * arguments, and all end in RunListDialog. That function builds the list in a stack buffer,
 * prepares the screens, runs the modal loop and then undoes its own setup. The caller keeps the
 * entries, whose checked flags hold the selection when the call returns. Apart from the dialogs, a
 * replaceable hook supplies the details of a clicked card.
 */
#include "ui/lists/list_dialogs.h"

#include <algorithm>
#include <new>

#include "data/gamedata/message_service.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/portrait_cache.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/lists/columns/record_columns.h"
#include "ui/lists/columns/troop_columns.h"
#include "ui/lists/list_base.h"
#include "ui/lists/list_parts.h"
#include "ui/lists/record_lists.h"
#include "ui/lists/selection_flow.h"
#include "ui/widgets/modal_loop.h"

namespace {

// While this is null, RunNetUserCardDetailsHooked falls back to the row it was given.
NetUserCardDetailsFn g_details_hook = nullptr;
// Set by the first call without a hook and not cleared when a hook is installed or removed later,
// so the message is written at most once per run.
bool g_details_logged = false;

// The kind selects the list class and also the setup around it. Only kColumns stays on the current
// screen, only kCards skips the portrait flush and the dimming, and only kOfficerRecords can show
// the one-time hint.
enum class DialogKind { kColumns, kCards, kPlanRecords, kOfficerRecords };

// Gives the first effect slot of whichever screen is topmost at the moment of the call, or null
// without a manager or a screen. It has to be called before a push, which would change the answer.
COrvexScreenEffect* Dimming() {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  return screen != nullptr ? &screen->m_effects[0] : nullptr;
}

// Filled by position in four places, so a new or moved field must be matched in each of them. Many
// neighbours share the type int32_t, and a swapped pair such as min and max would still compile.
struct DialogRequest {
  DialogKind kind;
  const ListColumnSet* sets;
  ListColumnTableFn table;
  ListEntry* entries;
  int32_t count;
  int32_t min;
  int32_t max;
  int32_t box_kind;
  CView* calling_view;
  int32_t list_type;
  uint32_t z;
  hvgl::IMemoryAllocator* allocator;
  int32_t row_height;
  int32_t setup_type;
};

// Constructs the list in the caller's buffer, so the caller must end it with an explicit
// destructor call and not with delete. The default case serves kColumns.
CListBase* MakeList(DialogKind kind, ListSource* source, void* storage) {
  switch (kind) {
    case DialogKind::kCards:
      return ::new (storage) CNetUserCardListBase(source);
    case DialogKind::kPlanRecords:
      return ::new (storage) CHisakuJissekiListBase(source);
    case DialogKind::kOfficerRecords:
      return ::new (storage) CPersonJissekiListBase(source);
    default:
      return ::new (storage) CListBase(source);
  }
}

// Steps 1 to 10 of every list dialog.
int32_t RunListDialog(const DialogRequest& r) {
  // Null entries are accepted when the count is 0. A refused request returns -1, which the caller
  // can't tell from a cancelled list.
  if (r.count < 0 || (r.entries == nullptr && r.count > 0)) {
    g_err_log.Write("list dialog without entries\n");
    return -1;
  }
  hvgl::IMemoryAllocator* allocator = list_parts::OrSystem(r.allocator);
  const bool cards = r.kind == DialogKind::kCards;
  const bool own_screen = r.kind != DialogKind::kColumns;
  if (!cards) FlushPortraitCache(GetPortraitCache());

  // Several entries may be checked when max is above 1 or box_kind is 1. A max of 3 gives 1, a max
  // of 1 with box_kind 0 gives 0, and box_kind 1 gives 1 whatever max is.
  const int32_t multi = r.max > 1 || r.box_kind == 1 ? 1 : 0;
  // The list is handed a pointer to this object, so it is declared first and outlives the list,
  // which is destroyed by hand at the end.
  ListSource source;
  source.Init(r.entries, static_cast<uint32_t>(r.count), r.min, r.max, r.box_kind, multi, r.table, r.sets);
  source.Prepare(allocator);
  // The buffer must fit and align whichever class MakeList picks. A new list class has to be added
  // to both the alignas list and the size maximum.
  alignas(CNetUserCardListBase) alignas(CHisakuJissekiListBase) alignas(CPersonJissekiListBase) unsigned char
      storage[std::max({sizeof(CListBase), sizeof(CNetUserCardListBase), sizeof(CHisakuJissekiListBase),
                        sizeof(CPersonJissekiListBase)})];
  CListBase* list = MakeList(r.kind, &source, storage);

  COrvexDisplayManager* dm = g_p_display_manager;
  // The dimming belongs to the screen below the list: the list may push a
  // screen of its own before it ends the dimming, so the effect is kept.
  COrvexScreenEffect* dimmed = nullptr;
  // Overlay mode is left undimmed; there the calling view is hidden instead. The effect starts at
  // one below the list's z, so a list at z 100 dims at 99.
  if (!cards && dm != nullptr && dm->m_screen_count > 0 && !IsSelectionOverlayMode()) {
    if (COrvexScreenEffect* effect = Dimming()) {
      effect->Start(0, r.z - 1, 178, 0);
      dimmed = effect;
    }
  }
  // Remembers that the view was visible and was hidden here. A view that was already invisible
  // must not be turned on at the end.
  bool hid_view = false;
  if (IsSelectionOverlayMode() && r.calling_view != nullptr && (r.calling_view->m_flags & kViewVisible) != 0) {
    r.calling_view->SetVisible(false);
    hid_view = true;
  }
  // Draws the current screen after the dimming and hiding above, and before a push makes another
  // screen topmost.
  if (dm != nullptr && dm->TopmostScreen() != nullptr) DrawScreenSprites(dm->TopmostScreen());
  bool pushed = false;
  // A screen is added only while fewer than two exist. With two or more, the list opens on the
  // present topmost one and nothing may be popped later, which is what the flag records.
  if (own_screen && dm != nullptr && dm->m_screen_count < 2) {
    dm->PushSpriteScreen();
    pushed = true;
  }

  int32_t answer = -1;
  if (list->Open(r.list_type, allocator, r.min, r.max, r.box_kind, r.z, r.row_height)) {
    // The former modal root is saved and put back after the loop, so a dialog opened from within
    // another modal view returns control to that view.
    CView* previous_root = dm != nullptr ? dm->m_p_modal_root : nullptr;
    if (dm != nullptr) dm->m_p_modal_root = list;
    list->m_flags |= kViewEnabled;
    list->SetShownByOwner(true);
    // The list is already on show when the hint appears, so it is disabled while the message waits
    // and enabled again before its own loop starts. The hint is marked as shown only once the
    // message has returned.
    if (r.kind == DialogKind::kOfficerRecords && IsDeckListHintShown() == 0) {
      list->SetEnabled(false);
      MessageRequest request;
      PrepareMessageRequest(&request, kOfficerRecordHintMessage);
      ShowMessageAndWait(GetMessageText(&request), nullptr, 1, 0);
      MarkDeckListHintShown();
      list->SetEnabled(true);
    }
    answer = RunModalLoop(1);
    if (dm != nullptr) dm->m_p_modal_root = previous_root;
  }
  // The saved pointer is used because after a push the topmost screen is no longer the one that
  // was dimmed. The two calls after this release the list's graphics and close its source while
  // the list object still exists.
  if (dimmed != nullptr) dimmed->Stop(500, false);
  list->ReleaseGraphics();
  source.Close();
  if (hid_view) r.calling_view->SetVisible(true);
  // The flag is set only with a display manager present, so no null test is needed. The pop comes
  // after the list has released its graphics.
  if (pushed) dm->PopSpriteScreen();
  // Ends the object built by placement new; the storage itself goes with the stack frame. The call
  // is virtual, so the derived list's destructor runs too.
  list->~CListBase();

  if (answer == -1) return -1;
  // With 5 entries of which 2 and 4 are checked this returns 2, and with none checked it returns
  // 5. In a multiple selection the caller has to read the checked flags itself to find the others.
  // An empty list that was not cancelled returns 0.
  for (int32_t i = 0; i < r.count; ++i) {
    if (r.entries[i].checked != 0) return i;
  }
  return r.count;
}

// Puts what a wrapper fixes (table, strip kind, row height) in front of what it passes through,
// and reorders both for RunColumnListDialog.
int32_t Columns(ListColumnTableFn table, int32_t list_type, int32_t row_height, const ListColumnSet* sets,
                ListEntry* entries, int32_t count, int32_t min, int32_t max, int32_t box_kind, CView* view, uint32_t z,
                hvgl::IMemoryAllocator* allocator) {
  return RunColumnListDialog(sets, entries, count, min, max, box_kind, view, table, list_type, z, allocator,
                             row_height);
}

}  // namespace

int32_t RunColumnListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                            int32_t box_kind, CView* calling_view, ListColumnTableFn table, int32_t list_type,
                            uint32_t z, hvgl::IMemoryAllocator* allocator, int32_t row_height) {
  return RunListDialog({DialogKind::kColumns, sets, table, entries, count, min, max, box_kind, calling_view, list_type,
                        z, allocator, row_height, 2});
}

int32_t RunNetUserCardListDialog(hvgl::IMemoryAllocator* allocator, ListEntry* entries, int32_t count, int32_t min,
                                 int32_t max, int32_t box_kind, CView* calling_view, const ListColumnSet* sets,
                                 uint32_t z, int32_t setup_type) {
  return RunListDialog({DialogKind::kCards, sets, UserCardColumnTable, entries, count, min, max, box_kind, calling_view,
                        kListTypeUserCards, z, allocator, 32, setup_type});
}

int32_t RunSecretPlanRecordListDialog(ListEntry* entries, int32_t count, int32_t min, int32_t max, int32_t box_kind,
                                      CView* calling_view, const ListColumnSet* sets, uint32_t z,
                                      hvgl::IMemoryAllocator* allocator) {
  return RunListDialog({DialogKind::kPlanRecords, sets, SecretPlanColumnTable, entries, count, min, max, box_kind,
                        calling_view, kListTypeSecretPlans, z, allocator, 32, 2});
}

int32_t RunOfficerRecordListDialog(ListEntry* entries, int32_t count, int32_t min, int32_t max, int32_t box_kind,
                                   CView* calling_view, const ListColumnSet* sets, uint32_t z,
                                   hvgl::IMemoryAllocator* allocator) {
  return RunListDialog({DialogKind::kOfficerRecords, sets, OfficerColumnTable, entries, count, min, max, box_kind,
                        calling_view, kListTypeOfficers, z, allocator, 32, 2});
}

// This and the other Open functions, except the council one, share a single signature, so they can
// be called through one function pointer type. The Run functions order their parameters
// differently.
int32_t OpenTroopBranchListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                  int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                  hvgl::IMemoryAllocator* allocator) {
  return Columns(HeikaColumnTable, kListTypeNone, 32, sets, entries, count, min, max, box_kind, calling_view, z,
                 allocator);
}

int32_t OpenSecretPlanListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                                 int32_t box_kind, CView* calling_view, uint32_t z, hvgl::IMemoryAllocator* allocator) {
  return Columns(SecretPlanColumnTable, kListTypeSecretPlans, 64, sets, entries, count, min, max, box_kind,
                 calling_view, z, allocator);
}

int32_t OpenSecretPlanListDialogAlt(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                    int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                    hvgl::IMemoryAllocator* allocator) {
  // The single-page effect array has rows of 32, the others of 64.
  const int32_t row_height = sets == kSecretPlanPages3 ? 32 : 64;
  return Columns(SecretPlanColumnTable, kListTypeSecretPlans, row_height, sets, entries, count, min, max, box_kind,
                 calling_view, z, allocator);
}

int32_t OpenBattleHistoryListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                    int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                    hvgl::IMemoryAllocator* allocator) {
  return Columns(BattleHistoryColumnTable, kListTypeNone, 32, sets, entries, count, min, max, box_kind, calling_view, z,
                 allocator);
}

int32_t OpenOfficerListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                              int32_t box_kind, CView* calling_view, uint32_t z, hvgl::IMemoryAllocator* allocator) {
  return Columns(OfficerColumnTable, kListTypeOfficers, 32, sets, entries, count, min, max, box_kind, calling_view, z,
                 allocator);
}

int32_t OpenSkillListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                            int32_t box_kind, CView* calling_view, uint32_t z, hvgl::IMemoryAllocator* allocator) {
  return Columns(SkillColumnTable, kListTypeNone, 32, sets, entries, count, min, max, box_kind, calling_view, z,
                 allocator);
}

int32_t OpenTacticsListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                              int32_t box_kind, CView* calling_view, uint32_t z, hvgl::IMemoryAllocator* allocator) {
  return Columns(TacticsColumnTable, kListTypeNone, 32, sets, entries, count, min, max, box_kind, calling_view, z,
                 allocator);
}

int32_t OpenTechnologyListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min, int32_t max,
                                 int32_t box_kind, CView* calling_view, uint32_t z, hvgl::IMemoryAllocator* allocator) {
  return Columns(TechnologyColumnTable, kListTypeNone, 32, sets, entries, count, min, max, box_kind, calling_view, z,
                 allocator);
}

// Only the order of arguments changes here: the allocator moves to the front and the page array
// goes behind the calling view.
int32_t OpenNetUserCardListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                  int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                  hvgl::IMemoryAllocator* allocator) {
  return RunNetUserCardListDialog(allocator, entries, count, min, max, box_kind, calling_view, sets, z, 2);
}

int32_t OpenSecretPlanRecordListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                       int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                       hvgl::IMemoryAllocator* allocator) {
  return RunSecretPlanRecordListDialog(entries, count, min, max, box_kind, calling_view, sets, z, allocator);
}

int32_t OpenOfficerRecordListDialog(const ListColumnSet* sets, ListEntry* entries, int32_t count, int32_t min,
                                    int32_t max, int32_t box_kind, CView* calling_view, uint32_t z,
                                    hvgl::IMemoryAllocator* allocator) {
  return RunOfficerRecordListDialog(entries, count, min, max, box_kind, calling_view, sets, z, allocator);
}

// A min and max of 1 with box_kind 0 make this a single selection. Without a calling view there is
// nothing to hide in overlay mode.
int32_t OpenCouncilSecretPlanList(hvgl::IMemoryAllocator* allocator, uint32_t z, ListEntry* entries, int32_t count) {
  return RunColumnListDialog(kSecretPlanPages3, entries, count, 1, 1, 0, nullptr, SecretPlanColumnTable,
                             kListTypeSecretPlans, z, allocator, 32);
}

// Replaces the earlier hook without keeping it; the two are not chained.
void SetNetUserCardDetailsHook(NetUserCardDetailsFn fn) { g_details_hook = fn; }

int32_t RunNetUserCardDetailsHooked(int32_t card_id, int32_t row, CView* owner, hvgl::IMemoryAllocator* allocator,
                                    hvgl::IMemoryAllocator* second_allocator, ListEntry* entries, int32_t count) {
  if (g_details_hook == nullptr) {
    if (!g_details_logged) {
      g_details_logged = true;
      g_err_log.Write("card details not installed\n");
    }
    return row;
  }
  // The hook isn't told the row. Its own return value decides which row is shown again.
  return g_details_hook(card_id, owner, allocator, second_allocator, entries, count);
}
