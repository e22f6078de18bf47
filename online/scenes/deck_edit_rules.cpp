#include "online/scenes/deck_edit_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "online/records/user_record_access.h"
#include "platform/locale_compare.h"
#include "platform/sj.h"
#include "ui/lists/columns/list_column.h"
#include "ui/lists/columns/list_sort.h"

namespace online {
namespace {

namespace uc = gamedata::net_user_card;

int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

const CNetCard* MasterOf(const CNetUserCard* card) {
  if (card == nullptr || card->record() == nullptr) return nullptr;
  return GetNetCard(uc::MasterIndex::Get(card->record()));
}

bool InSlots(const DeckSlots& slots, const CNetUserCard* card) {
  return std::find(slots.begin(), slots.end(), card) != slots.end();
}

using Comparator = int (*)(const void*, const void*, const void*);

// The chosen sort keys (descending): cost, leadership, war, intelligence,
// troops, as the sort pull-down's rows.
constexpr int kSortKeyCount = 5;

// The pull-downs' rows, as the picker offers them.
const char* const kSortRows[] = {"コスト"_sj, "統率"_sj, "武力"_sj, "知力"_sj, "兵力"_sj};
static_assert(std::size(kSortRows) == kSortKeyCount);
const char* const kCostRows[] = {"全て"_sj,    "コスト10"_sj, "コスト9"_sj, "コスト8"_sj, "コスト7"_sj, "コスト6"_sj,
                                 "コスト5"_sj, "コスト4"_sj,  "コスト3"_sj, "コスト2"_sj, "コスト1"_sj};
const char* const kBranchRows[] = {"全て"_sj, "槍兵"_sj, "騎兵"_sj, "弓兵"_sj};
const char* const kRarityRows[] = {"全て"_sj, "SR", "R", "UC", "C"};

struct PullDownTable {
  const char* const* rows;
  int count;
  const char* caption;
};
const PullDownTable kPullDowns[kPickerPullDownCount] = {
    {kSortRows, static_cast<int>(std::size(kSortRows)), "コスト"_sj},
    {kCostRows, static_cast<int>(std::size(kCostRows)), "コスト"_sj},
    {kBranchRows, static_cast<int>(std::size(kBranchRows)), "兵科"_sj},
    {kRarityRows, static_cast<int>(std::size(kRarityRows)), "レアリティ"_sj},
};

// A candidate's sort keys, read once per sort: a list holds up to a
// thousand cards, and each of its three or four stable passes compares a
// card about ten times. The passes compare these as the card comparators
// (ui/lists/card_comparators.h) compare the cards, to the same order.
struct CandidateKeys {
  bool present = false;  // an owned record with a card master
  int32_t identifier = 0;
  int32_t values[kSortKeyCount] = {};  // in the order of the sort keys
  char reading[gamedata::net_card::Reading::kRoom + 1] = {};
};

constexpr int kCostKey = 0;
constexpr int kLeadershipKey = 1;

// The keys the passes compare: the reading, cost, leadership and, when
// given (0..4), the filter's key.
CandidateKeys ReadCandidateKeys(int32_t index, int filter_key) {
  CandidateKeys keys;
  const CNetUserCard* card = GetNetUserCard(index);
  if (card == nullptr || MasterOf(card) == nullptr) return keys;
  keys.present = true;
  keys.identifier = uc::Identifier::Get(card->record());
  using Value = int (*)(const CNetUserCard*);
  constexpr Value kValues[kSortKeyCount] = {GetUserCardCost, GetUserCardLeadership, GetUserCardWar,
                                            GetUserCardIntelligence, GetUserCardTroops};
  keys.values[kCostKey] = GetUserCardCost(card);
  keys.values[kLeadershipKey] = GetUserCardLeadership(card);
  if (filter_key >= 0 && filter_key != kCostKey && filter_key != kLeadershipKey) {
    keys.values[filter_key] = kValues[filter_key](card);
  }
  // The field's text is at most its room long (FieldText).
  const char* reading = GetUserCardReading(card);
  const size_t length = strnlen(reading, sizeof(keys.reading) - 1);
  std::memcpy(keys.reading, reading, length);
  keys.reading[length] = '\0';
  return keys;
}

// The entries sorted are positions into the context's keys.
const CandidateKeys& KeysOf(const void* context, const void* entry) {
  return static_cast<const CandidateKeys*>(context)[*static_cast<const int32_t*>(entry)];
}

// Readings in Japanese order; present cards before missing ones.
int CompareKeysByReading(const void* context, const void* left, const void* right) {
  const CandidateKeys& a = KeysOf(context, left);
  const CandidateKeys& b = KeysOf(context, right);
  if (!a.present) return b.present ? 1 : 0;
  if (!b.present) return -1;
  return platform::CompareLocaleSjis(a.reading, b.reading);
}

// Descending; 0 when a card is missing or both are the same owned card.
template <int Key>
int CompareKeysDescending(const void* context, const void* left, const void* right) {
  const CandidateKeys& a = KeysOf(context, left);
  const CandidateKeys& b = KeysOf(context, right);
  if (!a.present || !b.present || a.identifier == b.identifier) return 0;
  return a.values[Key] < b.values[Key] ? 1 : 0;
}

constexpr Comparator kKeyedSortKeys[] = {CompareKeysDescending<0>, CompareKeysDescending<1>, CompareKeysDescending<2>,
                                         CompareKeysDescending<3>, CompareKeysDescending<4>};
static_assert(std::size(kKeyedSortKeys) == kSortKeyCount);

void SortPass(int32_t* positions, int count, Comparator comparator, const CandidateKeys* keys) {
  StableMergeSort(positions, static_cast<size_t>(count), sizeof(int32_t), comparator, keys);
}

// Writes the indexes as entries: {card, enabled, checked}.
int WriteEntries(const int32_t* indexes, int count, const DeckSlots* checked_in, ListEntry* entries) {
  for (int i = 0; i < count; ++i) {
    CNetUserCard* card = GetNetUserCard(indexes[i]);
    entries[i] = {card, 1, checked_in != nullptr && InSlots(*checked_in, card) ? 1 : 0};
  }
  return count;
}

}  // namespace

DeckSlots LoadDeckSlots(const OnlineUserRecord& record) {
  DeckSlots slots{};
  for (int i = 0; i < kDeckSlotCount; ++i) {
    const int64_t value = GetDeckCardId(record, i);
    // The low 32 bits index the owned-card table; GetNetUserCard answers
    // null outside 0..999 and at or past the loaded count.
    slots[i] = GetNetUserCard(static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFF)));
  }
  return slots;
}

int32_t GetDeckCostLimit() { return ReadI32(g_game_data.m_net_config.data()); }

DeckTotals SumDeck(const DeckSlots& slots) {
  DeckTotals totals;
  for (const CNetUserCard* card : slots) {
    if (card == nullptr) continue;
    totals.cost += GetUserCardCost(card);
    totals.troops += GetUserCardTroops(card);
  }
  totals.reserve = GetAdjustParamValue(kReserveTroopsParam);
  return totals;
}

int FilledSlotCount(const DeckSlots& slots) {
  return static_cast<int>(
      std::count_if(slots.begin(), slots.end(), [](const CNetUserCard* c) { return c != nullptr; }));
}

DeckVerdict ValidateDeck(int mode, const DeckSlots& slots, int32_t total_cost, int32_t cost_limit) {
  if (mode == 0 && FilledSlotCount(slots) == 0) return {false, kDeckEmptyMessage};
  for (int i = 0; i < kDeckSlotCount; ++i) {
    if (slots[i] == nullptr) continue;
    // A card without a master record counts as officer -1, so two such
    // cards are the same officer.
    const int officer = GetUserCardOfficerId(slots[i]);
    for (int j = i + 1; j < kDeckSlotCount; ++j) {
      if (slots[j] != nullptr && GetUserCardOfficerId(slots[j]) == officer) return {false, kDeckSameOfficerMessage};
    }
  }
  if (total_cost > cost_limit) return {false, kDeckOverCostMessage};
  return {true, -1};
}

bool IsSlotClickable(const DeckSlots& slots, int slot, int owned_count) {
  if (slot < 0 || slot >= kDeckSlotCount) return false;
  return owned_count - FilledSlotCount(slots) != 0 || slots[slot] != nullptr;
}

uint64_t GetUserCardSerial(const CNetUserCard* card) {
  if (card == nullptr || card->record() == nullptr) return 0;
  const uint8_t* r = card->record();
  uint64_t serial = 0;
  for (int b = 7; b >= 0; --b) serial = serial << 8 | r[b];
  return serial;
}

DeckRecord BuildDeckRecord(const DeckSlots& slots) {
  DeckRecord out{};
  for (int i = 0; i < kDeckSlotCount; ++i) {
    const uint64_t serial = GetUserCardSerial(slots[i]);
    for (int b = 0; b < 8; ++b) out[i * 8 + b] = static_cast<uint8_t>(serial >> (8 * b));
  }
  return out;
}

void FillSlotsFromChecked(DeckSlots& slots, const ListEntry* entries, int count) {
  DeckSlots filled{};
  int next = 0;
  // The list promises at most six checks; a seventh is never taken.
  for (int i = 0; i < count && next < kDeckSlotCount; ++i) {
    if (entries[i].checked == 0 || entries[i].item == nullptr) continue;
    if (entries[i].item->GetTypeCode() != CNetUserCard::kTypeCode) continue;
    filled[next++] = static_cast<CNetUserCard*>(entries[i].item);
  }
  slots = filled;
}

void ApplyDeckListResult(int result, const ListEntry* entries, int count, DeckSlots& slots) {
  if (result < 0 || result > count) return;
  if (result == count) {
    slots = DeckSlots{};
    return;
  }
  FillSlotsFromChecked(slots, entries, count);
}

int FirstCheckedEntry(const ListEntry* entries, int count) {
  for (int i = 0; i < count; ++i) {
    if (entries[i].checked != 0) return i;
  }
  return -1;
}

std::string FormatTacticLine(const CNetUserCard* card) {
  const CNetCard* master = MasterOf(card);
  if (master == nullptr) return {};
  const CTactics* tactic = GetTactics(GetUserCardTacticId(card));
  if (tactic == nullptr || tactic->record() == nullptr) return {};
  // Integer division truncates toward zero: -15 shows as -1.
  const int value = gamedata::tactic::Cost::Get(tactic->record()) / 10;
  char line[64];
  std::snprintf(line, sizeof line, "%s/%d", GetUserCardTacticName(card), value);
  return line;
}

bool CardMatchesFilter(const CNetUserCard* card, const PickerFilter& filter) {
  if (filter.branch != -1 && GetUserCardHeika(card) != filter.branch) return false;
  if (filter.cost != -1 && GetUserCardCost(card) != filter.cost) return false;
  if (filter.rarity != -1 && GetUserCardRarity(card) != filter.rarity) return false;
  return true;
}

const char* const* PickerPullDownRows(int pull_down, int* count) {
  const bool known = pull_down >= 0 && pull_down < kPickerPullDownCount;
  if (count != nullptr) *count = known ? kPullDowns[pull_down].count : 0;
  return known ? kPullDowns[pull_down].rows : nullptr;
}

const char* PickerDefaultCaption(int pull_down) {
  return pull_down >= 0 && pull_down < kPickerPullDownCount ? kPullDowns[pull_down].caption : "";
}

const char* ApplyPickerChoice(int pull_down, int row, PickerFilter& filter) {
  int count = 0;
  const char* const* rows = PickerPullDownRows(pull_down, &count);
  if (rows == nullptr || row < 0 || row >= count) return nullptr;
  // Row 0 of a filter is "全て": any value, and the default caption again.
  const int any = pull_down != 0 && row == 0;
  switch (pull_down) {
    case 0:
      filter.sort = row;
      break;
    case 1:
      filter.cost = any ? -1 : 11 - row;
      break;
    case 2:
      filter.branch = any ? -1 : row - 1;
      break;
    default:
      filter.rarity = any ? -1 : 4 - row;
      break;
  }
  return any ? PickerDefaultCaption(pull_down) : rows[row];
}

void SortCandidates(int32_t* indexes, int count, const PickerFilter* filter) {
  if (count < 2) return;
  const int filter_key =
      filter != nullptr && filter->sort >= 0 && filter->sort < static_cast<int>(std::size(kKeyedSortKeys))
          ? filter->sort
          : -1;
  // The passes sort positions into the keys; the indexes are then written
  // in the order the positions reached. The buffers stay from list to list
  // (a list is up to a thousand cards).
  thread_local std::vector<CandidateKeys> keys;
  thread_local std::vector<int32_t> positions;
  thread_local std::vector<int32_t> unsorted;
  keys.resize(static_cast<size_t>(count));
  positions.resize(static_cast<size_t>(count));
  unsorted.assign(indexes, indexes + count);
  for (int i = 0; i < count; ++i) {
    keys[static_cast<size_t>(i)] = ReadCandidateKeys(indexes[i], filter_key);
    positions[static_cast<size_t>(i)] = i;
  }
  SortPass(positions.data(), count, CompareKeysByReading, keys.data());
  SortPass(positions.data(), count, CompareKeysDescending<kLeadershipKey>, keys.data());
  SortPass(positions.data(), count, CompareKeysDescending<kCostKey>, keys.data());
  if (filter_key >= 0) SortPass(positions.data(), count, kKeyedSortKeys[filter_key], keys.data());
  for (int i = 0; i < count; ++i) indexes[i] = unsorted[static_cast<size_t>(positions[static_cast<size_t>(i)])];
}

int UserCardIndexOf(const CNetUserCard* card) {
  if (card == nullptr) return -1;
  const int loaded = std::min(GetNetUserCardElement()->count(), kDeckListCapacity);
  for (int i = 0; i < loaded; ++i) {
    if (GetNetUserCard(i) == card) return i;
  }
  return -1;
}

int BuildPickerList(const DeckSlots& slots, const PickerFilter* filter, const CNetUserCard* current, ListEntry* entries,
                    int capacity) {
  capacity = std::clamp(capacity, 0, kDeckListCapacity);
  int32_t indexes[kDeckListCapacity];
  int count = 0;
  const int loaded = std::min(GetNetUserCardElement()->count(), kDeckListCapacity);
  for (int i = 0; i < loaded && count < capacity; ++i) {
    const CNetUserCard* card = GetNetUserCard(i);
    if (card == nullptr) break;
    if (filter != nullptr && !CardMatchesFilter(card, *filter)) continue;
    if (InSlots(slots, card)) continue;
    indexes[count++] = i;
  }
  // The slot's own card was skipped as a deck card; it may stay.
  const int own = InSlots(slots, current) ? UserCardIndexOf(current) : -1;
  if (own >= 0 && count < capacity && (filter == nullptr || CardMatchesFilter(current, *filter))) {
    indexes[count++] = own;
  }
  SortCandidates(indexes, count, filter);
  return WriteEntries(indexes, count, nullptr, entries);
}

int BuildDeckList(const DeckSlots& slots, ListEntry* entries, int capacity) {
  capacity = std::clamp(capacity, 0, kDeckListCapacity);
  int32_t indexes[kDeckListCapacity];
  int count = 0;
  const int loaded = std::min(GetNetUserCardElement()->count(), kDeckListCapacity);
  for (int i = 0; i < loaded && count < capacity; ++i) {
    if (GetNetUserCard(i) == nullptr) break;
    indexes[count++] = i;
  }
  SortCandidates(indexes, count, nullptr);
  return WriteEntries(indexes, count, &slots, entries);
}

}  // namespace online
