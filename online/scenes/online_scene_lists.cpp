// The scene manager's list scenes: the card list, the battle history, the
// secret plans, and the card list that frees a place for a reward.
#include <array>
#include <cstring>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/scene_records.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/columns/record_columns.h"
#include "ui/lists/list_dialogs.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_runner.h"
#include "ui/widgets/message_window.h"

namespace online {
namespace {

constexpr uint32_t kListZ = 0x58000;
constexpr int kMaxOwnedCards = 1000;
constexpr int kMaxHistory = 20;
constexpr int kMaxPlans = 20;
constexpr int kCardListKind = 76;
constexpr int kHistoryListKind = 74;
constexpr int kPlanListKind = 58;
constexpr int32_t kCardListHelp = 100;
constexpr int32_t kHistoryHelp = 107;
constexpr int32_t kPlanHelp = 108;
constexpr int32_t kHistoryTopic = 508;
constexpr int kReleaseAskMessage = 6182;
constexpr int kGiveUpMessage = 6183;
// The removal request: up to 100 card keys of two ints, the count at 800.
constexpr int kRemoveRequestBytes = 808;
// The keys take 100 * 8 = 800 bytes, so the count follows directly after them. It fills bytes 800
// to 803, and the last four of the 808 bytes stay zero.
constexpr int kRemoveCountOffset = 800;

// One entry per owned card, all enabled; false when a card record is
// missing.
bool ListOwnedCards(std::array<ListEntry, kMaxOwnedCards>& entries, int* count) {
  const int n = GetNetUserCardElement()->count();
  *count = 0;
  // The second bound is the size of `entries`: with 1,005 owned cards the first 1,000 are listed
  // and the function still returns true.
  for (int i = 0; i < n && i < kMaxOwnedCards; ++i) {
    CNetUserCard* card = GetNetUserCard(i);
    // The count is updated after each stored entry, so on failure it still matches what was
    // filled: a card missing at index 3 gives false with a count of 3.
    if (card == nullptr) return false;
    entries[static_cast<size_t>(i)] = {card, 1, 0};
    *count = i + 1;
  }
  return true;
}

int AskWithName(int id, const char* name) {
  MessageRequest request;
  PrepareMessageRequest(&request, id);
  SetMessageStringArg(&request, 0, name);
  return AskYesNo(GetMessageText(&request));
}

}  // namespace

// Loads the cards of the user named in the top scene record, which need not be the player;
// ReleaseCardForReward loads the player's own instead. This function leaves the ring alone,
// because RunScene pops the record after it returns.
void COnlineMainManager::RunCardListScene() {
  if (!GetOnlineSteps().RunGetUserCard(m_ring.Top().user())) {
    SetAbort();
    return;
  }
  std::array<ListEntry, kMaxOwnedCards> entries{};
  int count = 0;
  ListOwnedCards(entries, &count);
  SelectionFlow flow;
  flow.Init();
  PushHelpId(kCardListHelp);
  RunSelectionFlow(this, &flow, kCardListKind, entries.data(), count, 1, 1, 3, kUserCardPages, kListZ,
                   m_params.allocator, m_params.allocator, 0);
}

void COnlineMainManager::RunHistoryListScene() {
  if (!GetOnlineSteps().RunGetUserHistory()) {
    SetAbort();
    return;
  }
  std::array<ListEntry, kMaxHistory> entries{};
  int count = 0;
  // The first null record ends the list, so an entry's index is also the history index, and at
  // most 20 battles are taken.
  while (count < kMaxHistory) {
    CNetHistory* history = GetNetHistory(count);
    if (history == nullptr) break;
    entries[static_cast<size_t>(count)] = {history, 1, 0};
    ++count;
  }
  // Each turn opens the list afresh. The loop is left when the list is closed, when the detail
  // step fails, or when a battle is chosen and its result scene is pushed.
  for (;;) {
    m_help_topic = kHistoryTopic;
    SelectionFlow flow;
    flow.Init();
    // The remembered choice may come from an earlier visit, when the list had another length, so
    // it is checked against the current count. A choice of 5 with 3 entries preselects nothing
    // instead of reading past the filled entries.
    const CObject* last = m_loop.history_choice >= 0 && m_loop.history_choice < count
                              ? entries[static_cast<size_t>(m_loop.history_choice)].item
                              : nullptr;
    flow.PreselectItem(count, last, entries.data());
    ShowOnlineFrame(this, false);
    PushHelpId(kHistoryHelp);
    const int32_t result =
        RunSelectionFlow(this, &flow, kHistoryListKind, entries.data(), count, 0, 1, 0, kBattleHistoryPages, kListZ,
                         m_params.allocator, m_params.allocator, m_loop.history_scroll);
    // Kept before the result is looked at, so the page survives both closing the list and going on
    // to a battle's result.
    m_loop.history_scroll = g_selection_context.m_remembered_page;
    if (result < 0) {
      PopScene();
      return;
    }
    int chosen = -1;
    // The chosen battle is found by its checked mark, not by the flow's result; the first checked
    // entry wins.
    for (int i = 0; i < count; ++i) {
      if (entries[static_cast<size_t>(i)].checked) {
        chosen = i;
        break;
      }
    }
    if (chosen < 0) continue;
    m_loop.history_choice = chosen;
    // The record begins with two little-endian ints, which go to the detail step as its low and
    // high arguments.
    const uint8_t* record = entries[static_cast<size_t>(chosen)].item->record();
    if (!GetOnlineSteps().RunGetUserHistoryDetail(byte_order::LoadLeI32(record), byte_order::LoadLeI32(record + 4))) {
      SetAbort();
      return;
    }
    // The list's own record stays beneath the new one. When the result scene pops itself this
    // scene runs again from the start, loads the history anew and uses the choice and page kept in
    // m_loop.
    PushScene(SceneRecord(ONLINE_SCENE_HISTORY_RESULT));
    return;
  }
}

void COnlineMainManager::RunSecretPlanScene() {
  if (!GetOnlineSteps().RunGetUserSecretPlan()) {
    // The step has shown its error; the scene is left rather than loading
    // again without end.
    PopScene();
    return;
  }
  std::array<ListEntry, kMaxPlans> entries{};
  int count = 0;
  bool logged = false;
  const int owned = GetNetUserHisakuElement()->count();
  for (int i = 0; i < owned; ++i) {
    const CNetUserHisaku* plan = GetNetUserHisaku(i);
    // Skipped plans take no entry, so `count` can fall behind `i` and the entries stay without
    // gaps.
    if (plan == nullptr || !plan->IsValid()) continue;
    CHisaku* master = GetHisaku(gamedata::net_user_hisaku::PlanId::Get(plan->record()));
    if (master == nullptr || gamedata::hisaku::NotOffered::Get(master->record()) != 0) continue;
    // The cut comes before the sort, so the plans left out are the last in the element's order,
    // not the last in the sorted list. With 23 plans that qualify, 20 are listed and the log gets
    // a single line.
    if (count == kMaxPlans) {
      if (!logged) g_err_log.Write("Secret plan list full: the remaining plans are not listed\n");
      logged = true;
      continue;
    }
    // The entry holds the master plan, not the player's record of it, so the sort and the pages
    // work on master data.
    entries[static_cast<size_t>(count++)] = {master, 1, 0};
  }
  SortListByColumn(entries.data(), 0, count, SecretPlanColumnTable, 1);
  SelectionFlow flow;
  flow.Init();
  PushHelpId(kPlanHelp);
  RunSelectionFlow(this, &flow, kPlanListKind, entries.data(), count, 1, 1, 4, kSecretPlanPages1, kListZ,
                   m_params.allocator, m_params.allocator, 0);
  PopScene();
}

// Returns 1 only after the service has removed a card. It returns 0 when the player gives up, a
// card record is missing or a step fails, and only a failed step also sets the abort.
int COnlineMainManager::ReleaseCardForReward() {
  if (!GetOnlineSteps().RunGetUserCard(PlayerId())) {
    SetAbort();
    return 0;
  }
  std::array<ListEntry, kMaxOwnedCards> entries{};
  for (;;) {
    int count = 0;
    if (!ListOwnedCards(entries, &count)) return 0;
    ShowOnlineFrame(this, true);
    PushHelpId(kCardListHelp);
    const int32_t chosen =
        OpenNetUserCardListDialog(kUserCardPages, entries.data(), count, 1, 1, 3, this, kListZ, m_params.allocator);
    ShowOnlineFrame(this, false);
    // Here the dialog's result is itself the index of the entry, unlike the history list with its
    // checked marks. Anything out of range counts as closing without a choice.
    if (chosen < 0 || chosen >= count) {
      // Yes gives up the removal; any other answer rebuilds the entries and opens the list again.
      if (AskYesNo(GetMessageTextOfId(kGiveUpMessage))) return 0;
      continue;
    }
    const CNetUserCard* card = static_cast<const CNetUserCard*>(entries[static_cast<size_t>(chosen)].item);
    if (!AskWithName(kReleaseAskMessage, GetUserCardName(card))) continue;
    uint8_t request[kRemoveRequestBytes] = {};
    // The first eight bytes of the card's record are its key. It goes into the first of the 100
    // slots, and the count of 1 matches that single key.
    std::memcpy(request, card->record(), 8);
    byte_order::StoreLe32(request + kRemoveCountOffset, 1);
    if (!GetOnlineSteps().RunRemoveUserCard(request, kRemoveRequestBytes)) {
      SetAbort();
      return 0;
    }
    return 1;
  }
}

}  // namespace online
