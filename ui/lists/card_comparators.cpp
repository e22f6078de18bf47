/*
 * Orders owned cards for the card lists through small sort callbacks. One group resolves int32_t
 * indexes to cards and compares their values itself; the other hands ListEntry records to the
 * comparators of the list columns. Two templates take the value getter or the column comparator as
 * an argument and turn its ascending sense into a descending order, so most callbacks are one-line
 * instances. The context argument is unused throughout.
 */
#include "ui/lists/card_comparators.h"

#include <cstdint>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/widgets/card_compose.h"
#include "platform/locale_compare.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/columns/list_column.h"

namespace {

namespace uc = gamedata::net_user_card;

// The owned card of an index entry, null when it or its master is missing.
const CNetUserCard* IndexedCard(const void* entry) {
  // The master is checked as well as the record, so that the value getters run only on cards whose
  // master can be found.
  const CNetUserCard* card = GetNetUserCard(*static_cast<const int32_t*>(entry));
  if (card == nullptr || card->record() == nullptr) return nullptr;
  return GetNetCard(uc::MasterIndex::Get(card->record())) != nullptr ? card : nullptr;
}

const ListEntry* Entry(const void* entry) { return static_cast<const ListEntry*>(entry); }

// The owned card of a list entry, null when there is none.
const CNetUserCard* EntryCard(const void* entry) {
  const CObject* item = Entry(entry)->item;
  // The type code is tested before the cast: a list entry's item is a plain CObject and may be of
  // another kind.
  if (item == nullptr || item->record() == nullptr || item->GetTypeCode() != CNetUserCard::kTypeCode) return nullptr;
  return static_cast<const CNetUserCard*>(item);
}

template <int (*Value)(const CNetUserCard*)>
int DescendingByValue(const void* left, const void* right) {
  const CNetUserCard* a = IndexedCard(left);
  const CNetUserCard* b = IndexedCard(right);
  // Only 1 or 0 comes back, never a negative: values 3 and 5 give 1 and the right card moves
  // ahead, while 5 and 3 or a tie give 0 and the stable sort leaves the pair as it stands.
  if (a == nullptr || b == nullptr) return 0;
  if (uc::Identifier::Get(a->record()) == uc::Identifier::Get(b->record())) return 0;
  return Value(a) < Value(b) ? 1 : 0;
}

template <int (*Column)(const ListEntry*, const ListEntry*)>
int DescendingByColumn(const void* left, const void* right) {
  // A negative column result means the left entry is lower, which is the one case where the right
  // entry must go first.
  return Column(Entry(left), Entry(right)) < 0 ? 1 : 0;
}

}  // namespace

int CompareUserCardsByReading(const void*, const void* left, const void* right) {
  const CNetUserCard* a = IndexedCard(left);
  const CNetUserCard* b = IndexedCard(right);
  // Missing cards go to the end: a missing left gives 1, a missing right -1, two missing ones 0.
  if (a == nullptr) return b != nullptr ? 1 : 0;
  if (b == nullptr) return -1;
  return platform::CompareLocaleSjis(GetUserCardReading(a), GetUserCardReading(b));
}

int CompareUserCardsByLeadership(const void*, const void* l, const void* r) {
  return DescendingByValue<GetUserCardLeadership>(l, r);
}
int CompareUserCardsByWar(const void*, const void* l, const void* r) { return DescendingByValue<GetUserCardWar>(l, r); }
int CompareUserCardsByIntelligence(const void*, const void* l, const void* r) {
  return DescendingByValue<GetUserCardIntelligence>(l, r);
}
int CompareUserCardsByCost(const void*, const void* l, const void* r) {
  return DescendingByValue<GetUserCardCost>(l, r);
}
int CompareUserCardsByTroops(const void*, const void* l, const void* r) {
  return DescendingByValue<GetUserCardTroops>(l, r);
}

int CompareCardEntriesByReading(const void*, const void* l, const void* r) {
  // A negative result is folded into 0, since neither calls for the right entry to move ahead.
  return CompareUserCardReading(Entry(l), Entry(r)) > 0 ? 1 : 0;
}
int CompareCardEntriesByLeadership(const void*, const void* l, const void* r) {
  return DescendingByColumn<CompareUserCardLeadership>(l, r);
}
int CompareCardEntriesByCost(const void*, const void* l, const void* r) {
  return DescendingByColumn<CompareUserCardCost>(l, r);
}
int CompareCardEntriesByExpInLevel(const void*, const void* l, const void* r) {
  return DescendingByColumn<CompareUserCardExpInLevel>(l, r);
}
int CompareCardEntriesByLevel(const void*, const void* l, const void* r) {
  return DescendingByColumn<CompareUserCardLevel>(l, r);
}
int CompareCardEntriesByRarity(const void*, const void* l, const void* r) {
  return DescendingByColumn<CompareUserCardRarity>(l, r);
}
int CompareCardEntriesComposableFirst(const void*, const void* l, const void* r) {
  return DescendingByColumn<CompareUserCardComposable>(l, r);
}

int CompareCardEntriesSameMasterFirst(const void*, const void* left, const void* right) {
  // The base card is a global, not an argument, so it has to be set before the sort and stay the
  // same until it ends.
  const CNetUserCard* base = g_compose_base_card;
  if (base == nullptr || base->record() == nullptr) return 0;
  const CNetUserCard* a = EntryCard(left);
  const CNetUserCard* b = EntryCard(right);
  if (a == nullptr) return 1;
  if (b == nullptr) return -1;
  const int master_a = uc::MasterIndex::Get(a->record());
  const int master_b = uc::MasterIndex::Get(b->record());
  if (master_a == master_b) return 0;
  const int base_master = uc::MasterIndex::Get(base->record());
  // With base master 12, left 7 and right 12 give 1, left 12 and right 7 give -1, and 7 against 9
  // gives 0, which keeps the order of earlier passes.
  if (master_a == base_master) return -1;
  return master_b == base_master ? 1 : 0;
}
