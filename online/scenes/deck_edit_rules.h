// The deck editor's rules over the owned-card table: which card each slot
// holds after loading, the totals, the validity check, the saved record,
// the picker's candidates and their order, and taking cards from a list.
// The views (slot view, picker, editor) call these; nothing here draws.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "online/client/online_user_record.h"

class CNetUserCard;
struct ListEntry;

namespace online {

inline constexpr int kDeckSlotCount = 6;
inline constexpr int kDeckRecordBytes = 48;
inline constexpr int kDeckListCapacity = 1000;

// Deck narrations: every slot empty (match menu only), one officer twice,
// over the cost limit, and the question before saving a deck below it.
inline constexpr int kDeckEmptyMessage = 6256;
inline constexpr int kDeckSameOfficerMessage = 6259;
inline constexpr int kDeckOverCostMessage = 6255;
inline constexpr int kDeckBelowLimitQuestion = 6192;
// The reserve troops shown beside the deck.
inline constexpr int kReserveTroopsParam = 461;

// The card in each slot; null = empty.
using DeckSlots = std::array<CNetUserCard*, kDeckSlotCount>;
using DeckRecord = std::array<uint8_t, kDeckRecordBytes>;
static_assert(sizeof(DeckRecord) == kDeckRecordBytes);

// Slot i = the owned card whose index is the low 32 bits of the deck value
// of slot i; empty when that index names no loaded card.
DeckSlots LoadDeckSlots(const OnlineUserRecord& record);

// The deck's cost limit: the first int of the online configuration.
int32_t GetDeckCostLimit();

struct DeckTotals {
  int32_t cost = 0;
  int32_t troops = 0;
  int32_t reserve = 0;
};
DeckTotals SumDeck(const DeckSlots& slots);
int FilledSlotCount(const DeckSlots& slots);

// The OK button's state after a change: clickable, or not with the
// narration of the first rule that failed.
struct DeckVerdict {
  bool ok_clickable = true;
  int narration = -1;
};
DeckVerdict ValidateDeck(int mode, const DeckSlots& slots, int32_t total_cost, int32_t cost_limit);

// A slot's card can be clicked while an owned card is left over, or when
// the slot holds a card.
bool IsSlotClickable(const DeckSlots& slots, int slot, int owned_count);

// A card's serial: the first eight bytes of its owned-card record, read as
// one little-endian value; 0 without a card.
uint64_t GetUserCardSerial(const CNetUserCard* card);
// Six serials in slot order, little-endian, 0 for an empty slot.
DeckRecord BuildDeckRecord(const DeckSlots& slots);

// The slots become the first six checked entries of the list in list
// order; the remaining slots are emptied. Only the first `count` entries
// are read.
void FillSlotsFromChecked(DeckSlots& slots, const ListEntry* entries, int count);

// The whole-deck list's answer: a confirmed choice (0 <= result < count)
// fills the slots from the checked entries; a confirmation with nothing
// checked (result = count) empties them; anything else (-1 for a cancel)
// changes nothing.
void ApplyDeckListResult(int result, const ListEntry* entries, int count, DeckSlots& slots);

// The index of the first checked entry among the first `count`, or -1.
int FirstCheckedEntry(const ListEntry* entries, int count);

// "%s/%d": the card's tactic name and its signed value / 10, truncated
// toward zero; empty without a card or a tactic record.
std::string FormatTacticLine(const CNetUserCard* card);

// The picker's sort key and filters: sort 0..4, cost 1..10, troop branch
// 0..2, rarity 0..3; -1 = any.
struct PickerFilter {
  int32_t sort = 0;
  int32_t cost = -1;
  int32_t branch = -1;
  int32_t rarity = -1;
  int32_t reserved = 0;
};
static_assert(sizeof(PickerFilter) == 20);

bool CardMatchesFilter(const CNetUserCard* card, const PickerFilter& filter);

// The picker's four pull-downs: 0 sort, 1 cost, 2 troop branch, 3 rarity.
inline constexpr int kPickerPullDownCount = 4;
// The rows a pull-down offers; null (count 0) for any other index.
const char* const* PickerPullDownRows(int pull_down, int* count);
// The caption a pull-down shows after a reset or after "全て".
const char* PickerDefaultCaption(int pull_down);
// Applies a chosen row to the filter and answers the pull-down's new
// caption: the row's text, or the default caption for "全て". A row
// outside the table changes nothing and answers null.
const char* ApplyPickerChoice(int pull_down, int row, PickerFilter& filter);

// Sorts owned-card indexes: the default order (reading ascending with
// missing cards last, then leadership and cost descending), then, with a
// filter, stably by its sort key (descending).
void SortCandidates(int32_t* indexes, int count, const PickerFilter* filter);

// The candidates for the slot being edited: every owned card in table order
// that passes the filter and is in no slot, then the slot's own card when
// it passes; sorted; written as {card, enabled, not checked}. Answers the
// count (at most `capacity`).
int BuildPickerList(const DeckSlots& slots, const PickerFilter* filter, const CNetUserCard* current, ListEntry* entries,
                    int capacity);

// Every owned card in table order, sorted by the default order, checked
// when it is in a slot. Answers the count.
int BuildDeckList(const DeckSlots& slots, ListEntry* entries, int capacity);

// The owned-card table index of a card, or -1.
int UserCardIndexOf(const CNetUserCard* card);

}  // namespace online
