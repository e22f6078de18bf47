/*
 * Runs a selection as a loop over levels: a pass enters a level, shows its list or the details of
 * a chosen row, and then acts on the command left in the flow through SetSelectionCommand. Lists
 * work on a copy of the caller's entries, and the flags go back to the caller only when the run
 * ends with a result or an extra; the other endings return -1 and leave the caller's array as it
 * was. Guards declared at the start free the copies, reinstall the previous flow and recover frame
 * surfaces on every return path.
 */
#include "ui/lists/selection_runner.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/err_log.h"
#include "graphics/images/scratch_surfaces.h"
#include "ui/lists/list_dialogs.h"
#include "ui/lists/list_parts.h"

namespace {

// Empty in normal use. When set, it stands in for both the list dialogs and the details dialog.
std::function<int32_t(const SelectionLevelCall&)> g_level_runner;

// No list holds more rows than this; the byte size stays within an int.
constexpr int32_t kMaxLevelRows = 1 << 24;

void Log(const char* text) { g_err_log.Write(text); }

// Kinds whose level answers 0 at once.
bool IsSilentKind(int32_t kind) {
  switch (kind) {
    case 24:
    case 28:
    case 35:
    case 43:
    case 61:
    case 66:
    case 81:
    case 82:
    case 107:
      return true;
    default:
      return false;
  }
}

// The entry copies of the levels, freed together.
struct LevelCopies {
  // Set before the first copy is made. Free touches it only for a level that holds a copy, so the
  // destructor also works on an early return with no allocator.
  hvgl::IMemoryAllocator* allocator = nullptr;
  ListEntry* entries[kSelectionLevels] = {};
  int32_t rows[kSelectionLevels] = {};

  void Free(int32_t level) {
    if (entries[level] != nullptr) allocator->Free(entries[level]);
    entries[level] = nullptr;
  }
  ~LevelCopies() {
    for (int32_t d = 0; d < kSelectionLevels; ++d) Free(d);
  }
};

// The frame surface slots free on entry; one still lent on exit was lost
// by a list and is given back.
struct FrameSlotGuard {
  bool free_on_entry[3];
  FrameSlotGuard() {
    // A slot already lent at this point belongs to someone outside the run, so the destructor
    // leaves it alone even if it is still lent then.
    for (int n = 0; n < 3; ++n) free_on_entry[n] = !IsSharedFrameSurfaceLent(n);
  }
  ~FrameSlotGuard() {
    for (int32_t n = 0; n < 3; ++n) {
      if (!free_on_entry[n] || !IsSharedFrameSurfaceLent(n)) continue;
      char text[80];
      std::snprintf(text, sizeof(text), "frame surface slot %d leaked during a selection\n", static_cast<int>(n));
      Log(text);
      // The release takes a pointer to the slot number, so it gets a copy and the loop counter
      // stays out of its reach.
      int32_t slot = n;
      ReleaseSharedFrameSurface(&g_shared_frame_surfaces, &slot);
    }
  }
};

}  // namespace

void SetSelectionLevelRunnerForTesting(std::function<int32_t(const SelectionLevelCall&)> runner) {
  g_level_runner = std::move(runner);
}

// Opens the dialog for a kind and returns its answer. Kinds without a dialog give -1, silent ones
// 0. Neither leaves a command, so a flow that reaches such a kind ends with -1. The flow may be
// null, which selects the plain variants of the lists.
int32_t RunSelectionLevel(SelectionFlow* flow, int32_t kind, ListEntry* entries, int32_t count, int32_t min,
                          int32_t max, int32_t box_kind, const ListColumnSet* sets, uint32_t z, CView* calling_view,
                          hvgl::IMemoryAllocator* dialog_allocator, int32_t page) {
  // Stored before any early return, because RunSelectionFlow reads it back as the level's page
  // after this call; if nothing changes it meanwhile, the level keeps its page.
  g_selection_context.m_remembered_page = page;
  if (IsSilentKind(kind)) return 0;
  if (g_level_runner) {
    // The same eight kinds as in the switch below. A new dialog kind has to be added to both, or
    // the replacement runner is never called for it.
    switch (kind) {
      case 52:
      case 58:
      case 74:
      case 76:
      case 78:
      case 91:
      case 92:
      case 98:
        return g_level_runner({false, kind, entries, count, min, max, box_kind, page, -1});
      default:
        return -1;
    }
  }
  const bool record = flow != nullptr && flow->m_record_mode != 0;
  switch (kind) {
    case 52:
      return OpenTroopBranchListDialog(sets, entries, count, min, max, box_kind, calling_view, z, dialog_allocator);
    case 58:
      // Record mode is tested first, so it wins when m_plan_alt is set as well.
      if (record) {
        return OpenSecretPlanRecordListDialog(sets, entries, count, min, max, box_kind, calling_view, z,
                                              dialog_allocator);
      }
      if (flow != nullptr && flow->m_plan_alt != 0) {
        return OpenSecretPlanListDialogAlt(sets, entries, count, min, max, box_kind, calling_view, z, dialog_allocator);
      }
      return OpenSecretPlanListDialog(sets, entries, count, min, max, box_kind, calling_view, z, dialog_allocator);
    case 74:
      return OpenBattleHistoryListDialog(sets, entries, count, min, max, box_kind, calling_view, z, dialog_allocator);
    case 76:
      return OpenNetUserCardListDialog(sets, entries, count, min, max, box_kind, calling_view, z, dialog_allocator);
    case 78:
      if (record) {
        return OpenOfficerRecordListDialog(sets, entries, count, min, max, box_kind, calling_view, z, dialog_allocator);
      }
      return OpenOfficerListDialog(sets, entries, count, min, max, box_kind, calling_view, z, dialog_allocator);
    case 91:
      return OpenSkillListDialog(sets, entries, count, min, max, box_kind, calling_view, z, dialog_allocator);
    case 92:
      return OpenTacticsListDialog(sets, entries, count, min, max, box_kind, calling_view, z, dialog_allocator);
    case 98:
      return OpenTechnologyListDialog(sets, entries, count, min, max, box_kind, calling_view, z, dialog_allocator);
    default:
      return -1;
  }
}

// Shows the details of one row, for kind 76 only. A refused call returns -1 without a command,
// which makes RunSelectionFlow end the run.
int32_t ShowLevelDetails(int32_t chosen, int32_t count, SelectionFlow*, int32_t kind, ListEntry* entries,
                         CView* calling_view, hvgl::IMemoryAllocator* allocator,
                         hvgl::IMemoryAllocator* second_allocator) {
  if (kind != 76 || chosen < 0 || chosen >= count || entries == nullptr) return -1;
  int32_t h;
  if (g_level_runner) {
    h = g_level_runner({true, kind, entries, count, 0, 0, 0, 0, chosen});
  } else {
    // The details find the card by its own identifier: the list may have
    // re-sorted the rows.
    const CObject* card = entries[chosen].item;
    // A row without a card or record is passed on as identifier -1, beside its row number.
    const int32_t id =
        card != nullptr && card->record() != nullptr ? gamedata::net_user_card::Identifier::Get(card->record()) : -1;
    h = RunNetUserCardDetailsHooked(id, chosen, calling_view, allocator, second_allocator, entries, count);
  }
  // Stored after the dialog returns, so it replaces any command left by the details and the loop
  // always goes on to kSelectionDetailsShown.
  SetSelectionCommand(kSelectionDetailsShown);
  return h;
}

int32_t RunSelectionFlow(CView* calling_view, SelectionFlow* flow, int32_t first_kind, ListEntry* entries,
                         int32_t count, int32_t min, int32_t max, int32_t box_kind, const ListColumnSet* sets,
                         uint32_t z, hvgl::IMemoryAllocator* entry_allocator, hvgl::IMemoryAllocator* dialog_allocator,
                         int32_t first_page) {
  // Null entries are accepted when count is 0; the run then shows an empty list.
  if (flow == nullptr || count < 0 || (entries == nullptr && count > 0)) {
    Log("selection flow without entries or flow\n");
    return -1;
  }
  LevelCopies copies;
  for (int32_t& shown : flow->m_shown) shown = 0;
  // Values kept here are those PreselectItem stored. The flag is cleared below, so the next run
  // starts from zeros unless it is set again.
  if (flow->m_keep_values == 0) {
    for (int32_t& value : flow->m_level_value) value = 0;
  }
  entry_allocator = list_parts::OrSystem(entry_allocator);
  dialog_allocator = list_parts::OrSystem(dialog_allocator);
  flow->m_allocator = entry_allocator;
  copies.allocator = entry_allocator;

  flow->m_pending_kind = -1;
  flow->m_command = -1;
  flow->m_depth = 0;
  flow->m_keep_values = 0;
  for (int32_t d = 0; d < kSelectionLevels; ++d) {
    flow->m_chosen_index[d] = 0;
    flow->m_level_page[d] = 0;
    flow->m_kind[d] = -1;
  }

  // Declared after copies and before frame_slots, so on return the surfaces are checked first,
  // then the previous flow is put back, and the copies are freed last.
  ScopedSelectionFlow running(flow);
  const FrameSlotGuard frame_slots;
  int32_t d = 1;
  flow->m_depth = d;
  flow->m_kind[1] = first_kind;
  flow->m_action = 0;
  flow->m_chosen_item[1] = nullptr;
  copies.rows[1] = count;
  if (first_page >= 0) flow->m_level_page[1] = first_page;
  int32_t result = -1;
  int32_t kind = first_kind;
  int32_t n = count;

  for (;;) {
    // a. Enter the level the last command leads to.
    const int32_t pending = flow->m_command;
    if (pending == kSelectionPush) {
      // A pushed level starts with no rows, so no copy is made for it and its dialog gets null
      // entries and a count of 0.
      copies.rows[d + 1] = 0;
      kind = flow->m_kind[d + 1];
      flow->m_depth = ++d;
      n = copies.rows[d];
    } else if (pending == kSelectionBack) {
      // Level d was already lowered when the command was handled. Its copy was kept, so checks
      // made there before the push survive.
      kind = flow->m_kind[d];
      n = copies.rows[d];
    } else if (pending != kSelectionUncheckChosen && pending != kSelectionDetailsShown) {
      if (copies.entries[d] == nullptr && n > 0) {
        // The row limit is tested before the multiplication: 16,777,216 rows of up to 127 bytes
        // stay below 2^31, so the int product cannot overflow.
        void* block =
            n <= kMaxLevelRows ? entry_allocator->Alloc(static_cast<int>(sizeof(ListEntry)) * n, nullptr) : nullptr;
        if (block == nullptr) {
          Log("selection flow: no room for the level's entries\n");
          flow->m_command = -1;
          return -1;
        }
        ListEntry* copy = static_cast<ListEntry*>(block);
        for (int32_t i = 0; i < n; ++i) copy[i] = ListEntry{nullptr, 1, 0};
        // A deeper level has fewer rows than the caller gave.
        for (int32_t i = 0; i < std::min(n, count); ++i) copy[i] = entries[i];
        copies.entries[d] = copy;
      }
    }
    ListEntry* level = copies.entries[d];

    // b.-d. Show the level's list or the chosen row's details.
    flow->m_prev_action = flow->m_action;
    // Cleared so that a dialog closing without a command falls to the default case below instead
    // of repeating the previous one.
    flow->m_command = -1;
    if (flow->m_push_help != 0) PushHelpIdOfKind(1, kind);
    int32_t h = -1;
    if (flow->m_action == 0 || flow->m_action == 3) {
      flow->m_shown[d] = 1;
      h = RunSelectionLevel(flow, kind, level, n, min, max, box_kind, sets, z, calling_view, dialog_allocator,
                            flow->m_level_page[d]);
      result = h;
      flow->m_level_page[d] = g_selection_context.m_remembered_page;
    } else if (flow->m_action == 4) {
      h = ShowLevelDetails(flow->m_chosen_index[d], n, flow, kind, level, calling_view, entry_allocator,
                           dialog_allocator);
      result = h;
    }
    // Uses the same local kind as the push above, so the pair matches whatever the dialog did to
    // the flow.
    if (flow->m_push_help != 0) PushHelpIdOfKind(0, kind);

    // e. The command the dialog left.
    const int32_t command = flow->m_command;
    if (command == kSelectionEndWithResult || command == kSelectionEndWithExtra) break;
    switch (command) {
      case kSelectionPush: {
        // Level 255 is the last one: a push from there would need slot 256, past the end of the
        // arrays.
        if (d + 1 >= kSelectionLevels) {
          Log("selection flow: no level after the last\n");
          flow->m_command = -1;
          return -1;
        }
        // An answer outside the rows counts as row 0. With no rows at all, the chosen index is 0
        // and the chosen item null.
        if (h < 0 || h >= n) {
          h = 0;
          result = 0;
        }
        flow->m_chosen_index[d] = h;
        // The next level's kind must be in m_pending_kind by now. If it is still -1, the next pass
        // finds no dialog and the run ends.
        flow->m_kind[d + 1] = flow->m_pending_kind;
        flow->m_chosen_item[d] = level != nullptr && h < n ? level[h].item : nullptr;
        flow->m_pending_kind = -1;
        flow->m_action = 0;
        continue;
      }
      case kSelectionBack:
        if (d <= 1) {
          flow->m_command = -1;
          return -1;
        }
        // Freed before d drops, so it is the level being left that loses its copy.
        copies.Free(d);
        flow->m_depth = --d;
        // Returns to the details of the row chosen on that level, not to its list; the list
        // follows once the details close.
        flow->m_action = 4;
        continue;
      case kSelectionShowAgain:
        flow->m_action = 0;
        continue;
      case kSelectionSwitchAction:
        // With action 1 the next pass shows nothing, so the command stays -1 and the default case
        // returns -1, leaving m_action at 1 for the caller to read. Action 2 below ends the run
        // the same way.
        flow->m_action = 1;
        continue;
      case kSelectionOtherAction:
        flow->m_action = 2;
        continue;
      case kSelectionUncheckChosen:
        if (level != nullptr && h >= 0 && h < n) level[h].checked = 0;
        // The row is remembered because the next pass, with action 4, opens the details from
        // m_chosen_index.
        flow->m_chosen_index[d] = h;
        flow->m_action = 4;
        continue;
      case kSelectionDetailsShown:
        // In record mode the whole level is unchecked, otherwise only the row the details
        // returned, and only if it is in range.
        if (level != nullptr && flow->m_record_mode != 0) {
          for (int32_t i = 0; i < n; ++i) level[i].checked = 0;
        } else if (level != nullptr && h >= 0 && h < n) {
          level[h].checked = 0;
        }
        flow->m_action = flow->m_shown[d] != 0 ? 0 : 1;
        continue;
      // Reached for kSelectionEndWithoutResult, for an unknown code and when no command was left.
      default:
        flow->m_command = -1;
        return -1;
    }
  }

  // Finish: the level's flags go back to the caller.
  const ListEntry* level = copies.entries[d];
  // Keeps the loops below inside both arrays. If the run ended on a pushed level, that level has
  // no copy, so the caller's flags stay unchanged and the dialog's answer is returned.
  const int32_t rows = std::min(n, count);
  if (level != nullptr) {
    // By position, the caller's array takes over the level's order, items included; otherwise
    // flags are matched by item and the caller's order stays. If A, B, C was sorted to C, A, B
    // with only C checked, the first way returns 0 and the second 2.
    if (flow->m_copy_back_by_position != 0) {
      for (int32_t i = 0; i < rows; ++i) {
        entries[i].item = level[i].item;
        entries[i].enabled = level[i].enabled != 0 ? 1 : 0;
        entries[i].checked = level[i].checked != 0 ? 1 : 0;
        // The last checked row wins: with rows 1 and 4 checked the result is 4. With none checked,
        // the dialog's own answer stands.
        if (entries[i].checked != 0) result = i;
      }
    } else {
      for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < n; ++j) {
          if (level[j].item != entries[i].item) continue;
          entries[i].enabled = level[j].enabled != 0 ? 1 : 0;
          entries[i].checked = level[j].checked != 0 ? 1 : 0;
          if (entries[i].checked != 0) result = i;
          // Stops at the first match, so an item listed twice by the caller gets the same flags in
          // both places. An entry with no match keeps its old flags.
          break;
        }
      }
    }
  }
  flow->m_command = -1;
  return result;
}
