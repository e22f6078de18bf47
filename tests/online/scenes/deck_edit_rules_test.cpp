// The deck editor's rules over imported owned cards: loading the slots,
// the validity table, the saved record, the whole-deck list, the picker's
// candidates and order, and the tactic line.
#include "online/scenes/deck_edit_rules.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "platform/sj.h"
#include "tests/online/scenes/support/card_tables.h"
#include "ui/lists/card_comparators.h"
#include "ui/lists/columns/list_column.h"
#include "ui/lists/columns/list_sort.h"

namespace {

using online::DeckSlots;
using online::PickerFilter;
using orvex::test::MasterSpec;
using orvex::test::OwnedSpec;

constexpr int kLimit = 20;

class DeckEditRules : public orvex::test::CardTablesTest {
 protected:
  void SetUp() override {
    CardTablesTest::SetUp();
    // officer, reading, cost, leadership, war, branch, rarity, tactic.
    // Masters 0 and 1 tie on cost and leadership, and their readings
    // disagree between Japanese and byte order; master 4 is master 0's
    // officer on another card.
    ImportMasters({{10, "かき"_sj, 5, 60, 70, 0, 0, 1},
                   {11, "があ"_sj, 5, 60, 70, 1, 3, 2},
                   {12, "あ"_sj, 8, 50, 90, 2, 3, 1},
                   {13, "さ"_sj, 3, 80, 92, 0, 1, 1},
                   {10, "かき"_sj, 2, 40, 30, 0, 0, 1},
                   {14, "た"_sj, 10, 90, 95, 1, 2, 1},
                   {15, "な"_sj, 1, 20, 10, 2, 0, 1}});
    // Owned card k: serial 0x1111000000 + k; 7 and 8 name masters that do
    // not exist.
    std::vector<OwnedSpec> owned;
    for (int master : {0, 1, 2, 3, 4, 5, 6, 999, 998}) {
      owned.push_back({master, 0x1111000000LL + static_cast<int64_t>(owned.size())});
    }
    ImportOwned(owned);
    PutTactic(1, "火計"_sj, 45);
    PutTactic(2, "落石"_sj, -15);
    SetCostLimit(kLimit);
  }

  static DeckSlots Slots(std::initializer_list<int> cards) {
    DeckSlots slots{};
    int i = 0;
    for (int c : cards) slots[i++] = c >= 0 ? GetNetUserCard(c) : nullptr;
    return slots;
  }
  static std::vector<int> Indexes(const ListEntry* entries, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(online::UserCardIndexOf(static_cast<CNetUserCard*>(entries[i].item)));
    return out;
  }

  ListEntry entries_[online::kDeckListCapacity]{};
};

TEST_F(DeckEditRules, ValidityTable) {
  struct Case {
    const char* name;
    int mode;
    std::initializer_list<int> cards;
    bool clickable;
    int narration;
  };
  const Case cases[] = {
      {"match menu, empty", 0, {-1, -1, -1, -1, -1, -1}, false, 6256},
      {"home page, empty", 1, {-1, -1, -1, -1, -1, -1}, true, -1},
      {"same officer in slots 1 and 4", 1, {-1, 0, -1, -1, 4, -1}, false, 6259},
      {"two cards without masters", 1, {7, 8}, false, 6259},
      {"total at the limit", 0, {5, 2, 4}, true, -1},
      {"one below the limit", 0, {5, 2, 6}, true, -1},
      {"one over the limit", 0, {5, 2, 3}, false, 6255},
      {"same officer beats over the limit", 0, {5, 2, 3, 0, 4}, false, 6259},
  };
  for (const Case& c : cases) {
    const DeckSlots slots = Slots(c.cards);
    const online::DeckVerdict v =
        online::ValidateDeck(c.mode, slots, online::SumDeck(slots).cost, online::GetDeckCostLimit());
    EXPECT_EQ(v.ok_clickable, c.clickable) << c.name;
    EXPECT_EQ(v.narration, c.narration) << c.name;
  }
  EXPECT_EQ(online::SumDeck(Slots({5, 2, 6})).cost, kLimit - 1) << "OK asks the question below the limit";
}

TEST_F(DeckEditRules, LoadingTakesTheLowWordAndSavesSerials) {
  online::OnlineUserRecord record{};
  // Five filled slots, one index past the table; slot 2's high word is set.
  const int64_t values[6] = {3, 0, (int64_t{7} << 32) | 1, 5, 9, 2};
  for (int s = 0; s < 6; ++s) {
    for (int b = 0; b < 8; ++b)
      record.deck_for_edit[s * 8 + b] = static_cast<uint8_t>(static_cast<uint64_t>(values[s]) >> (8 * b));
  }
  const DeckSlots slots = online::LoadDeckSlots(record);
  EXPECT_EQ(slots, Slots({3, 0, 1, 5, -1, 2}));

  const online::DeckRecord saved = online::BuildDeckRecord(slots);
  for (int s = 0; s < 6; ++s) {
    uint64_t serial = 0;
    for (int b = 7; b >= 0; --b) serial = serial << 8 | saved[s * 8 + b];
    const int card = std::vector<int>{3, 0, 1, 5, -1, 2}[s];
    EXPECT_EQ(serial, card < 0 ? 0u : 0x1111000000ULL + card) << "slot " << s;
  }
}

TEST_F(DeckEditRules, SpareCardsDecideWhetherEmptySlotsOpen) {
  // Nine owned cards; with six in the deck three are left over.
  EXPECT_TRUE(online::IsSlotClickable(Slots({0, 1, 2}), 5, 9));
  // Every owned card in the deck (three owned, three in slots).
  const DeckSlots full = Slots({0, 1, 2});
  EXPECT_FALSE(online::IsSlotClickable(full, 4, 3));
  EXPECT_TRUE(online::IsSlotClickable(full, 1, 3));
}

TEST_F(DeckEditRules, WholeDeckListFillsSlotsInListOrder) {
  const int count = online::BuildDeckList(Slots({4, 5}), entries_, online::kDeckListCapacity);
  ASSERT_EQ(count, 9);
  // Deck cards come checked.
  int checked = 0;
  for (int i = 0; i < count; ++i) checked += entries_[i].checked;
  EXPECT_EQ(checked, 2);

  for (int i = 0; i < count; ++i) entries_[i].checked = (i == 1 || i == 4 || i == 6) ? 1 : 0;
  DeckSlots slots = Slots({4, 5, 6, 0, 1, 2});
  const DeckSlots before = slots;
  online::ApplyDeckListResult(-1, entries_, count, slots);
  EXPECT_EQ(slots, before) << "cancelled";
  online::ApplyDeckListResult(1, entries_, count, slots);
  EXPECT_EQ(slots,
            (DeckSlots{static_cast<CNetUserCard*>(entries_[1].item), static_cast<CNetUserCard*>(entries_[4].item),
                       static_cast<CNetUserCard*>(entries_[6].item), nullptr, nullptr, nullptr}));
  online::ApplyDeckListResult(count, entries_, count, slots);
  EXPECT_EQ(slots, DeckSlots{}) << "confirmed with nothing checked";
}

TEST_F(DeckEditRules, SevenCheckedEntriesFillOnlySixSlots) {
  const int count = online::BuildDeckList(DeckSlots{}, entries_, online::kDeckListCapacity);
  for (int i = 0; i < 7; ++i) entries_[i].checked = 1;
  DeckSlots slots{};
  online::FillSlotsFromChecked(slots, entries_, count);
  for (int s = 0; s < online::kDeckSlotCount; ++s) EXPECT_EQ(slots[s], entries_[s].item) << s;
}

TEST_F(DeckEditRules, TakingACardScansOnlyTheCandidates) {
  // A longer earlier list left entry 5 checked; the picker now holds two.
  for (int i = 0; i < 8; ++i) entries_[i] = {GetNetUserCard(i), 1, i == 5 ? 1 : 0};
  EXPECT_EQ(online::FirstCheckedEntry(entries_, 2), -1);
  entries_[1].checked = 1;
  EXPECT_EQ(online::FirstCheckedEntry(entries_, 2), 1);
}

TEST_F(DeckEditRules, PickerCandidatesAndDefaultOrder) {
  // Editing slot 1 (card 3); cards 0 and 5 fill other slots.
  const DeckSlots slots = Slots({0, 3, 5});
  int count = online::BuildPickerList(slots, nullptr, GetNetUserCard(3), entries_, online::kDeckListCapacity);
  // Cost descending (8, 5, 3, 2, 1), the tie of cost 5 and leadership 60 by
  // reading: "があ" before "かき" is taken by card 1 alone here, since card 0
  // sits in a slot; the master-less cards last.
  EXPECT_EQ(Indexes(entries_, count), (std::vector<int>{2, 1, 3, 4, 6, 7, 8}));
  for (int i = 0; i < count; ++i) EXPECT_EQ(entries_[i].checked, 0);

  // Both tied cards free: the reading decides, in Japanese order.
  count = online::BuildPickerList(Slots({5}), nullptr, nullptr, entries_, online::kDeckListCapacity);
  EXPECT_EQ(Indexes(entries_, count), (std::vector<int>{2, 1, 0, 3, 4, 6, 7, 8}));

  // Sorted by war: card 3 (92) leads; cards 1 and 0 tie at 70 and keep the
  // default order.
  PickerFilter by_war;
  by_war.sort = 2;
  count = online::BuildPickerList(Slots({5}), &by_war, nullptr, entries_, online::kDeckListCapacity);
  EXPECT_EQ(Indexes(entries_, count), (std::vector<int>{3, 2, 1, 0, 4, 6, 7, 8}));
}

TEST_F(DeckEditRules, PickerFilters) {
  PickerFilter f;
  f.cost = 8;
  int count = online::BuildPickerList(DeckSlots{}, &f, nullptr, entries_, online::kDeckListCapacity);
  EXPECT_EQ(Indexes(entries_, count), (std::vector<int>{2}));
  f = PickerFilter{};
  f.rarity = 3;
  count = online::BuildPickerList(DeckSlots{}, &f, nullptr, entries_, online::kDeckListCapacity);
  EXPECT_EQ(Indexes(entries_, count), (std::vector<int>{2, 1}));
  // The slot's own card joins only when it passes the filter.
  count = online::BuildPickerList(Slots({1}), &f, GetNetUserCard(1), entries_, online::kDeckListCapacity);
  EXPECT_EQ(Indexes(entries_, count), (std::vector<int>{2, 1}));
  f.branch = 2;
  f.cost = 5;
  EXPECT_EQ(online::BuildPickerList(DeckSlots{}, &f, nullptr, entries_, online::kDeckListCapacity), 0);
}

TEST_F(DeckEditRules, PullDownChoices) {
  PickerFilter f;
  EXPECT_STREQ(online::ApplyPickerChoice(1, 3, f), "コスト8"_sj);
  EXPECT_EQ(f.cost, 8);
  EXPECT_STREQ(online::ApplyPickerChoice(3, 1, f), "SR");
  EXPECT_EQ(f.rarity, 3);
  EXPECT_STREQ(online::ApplyPickerChoice(2, 3, f), "弓兵"_sj);
  EXPECT_EQ(f.branch, 2);
  EXPECT_STREQ(online::ApplyPickerChoice(0, 2, f), "武力"_sj);
  EXPECT_EQ(f.sort, 2);
  // "全て" gives the default captions back, not "全て".
  EXPECT_STREQ(online::ApplyPickerChoice(1, 0, f), "コスト"_sj);
  EXPECT_STREQ(online::ApplyPickerChoice(2, 0, f), "兵科"_sj);
  EXPECT_STREQ(online::ApplyPickerChoice(3, 0, f), "レアリティ"_sj);
  EXPECT_EQ(f.cost, -1);
  EXPECT_EQ(f.branch, -1);
  EXPECT_EQ(f.rarity, -1);
  EXPECT_EQ(f.sort, 2) << "the sort key stays";
  // A row past the table (a cancelled choice) changes nothing.
  const PickerFilter before = f;
  EXPECT_EQ(online::ApplyPickerChoice(1, 11, f), nullptr);
  EXPECT_EQ(online::ApplyPickerChoice(4, 0, f), nullptr);
  EXPECT_EQ(online::ApplyPickerChoice(0, -1, f), nullptr);
  EXPECT_EQ(std::memcmp(&before, &f, sizeof f), 0);
}

TEST_F(DeckEditRules, TacticLine) {
  EXPECT_EQ(online::FormatTacticLine(GetNetUserCard(0)), "火計/4"_sj);
  EXPECT_EQ(online::FormatTacticLine(GetNetUserCard(1)), "落石/-1"_sj) << "truncated toward zero";
  EXPECT_EQ(online::FormatTacticLine(GetNetUserCard(7)), "") << "no master record";
  EXPECT_EQ(online::FormatTacticLine(nullptr), "");
}

// The candidates' sorts read each card's keys once per sort; the order is
// the one the card comparators give pass by pass. Over cards that tie on
// every key, owned cards that share an identifier while their values
// differ, readings that fill their field with no NUL (one cut in the
// middle of a character), an empty reading and missing masters, every sort
// key and three starting orders give that order.
TEST_F(DeckEditRules, CandidateSortsKeepTheComparatorsStableOrder) {
  // officer, reading, cost, leadership, war, branch, rarity, tactic
  // (intelligence is 50 for every master: its key ties throughout).
  ImportMasters({{20, "か"_sj, 5, 60, 70, 0, 0, 1},
                 {21, "か"_sj, 5, 60, 70, 0, 0, 1},
                 {22, "が"_sj, 5, 60, 80, 0, 0, 1},
                 {23, "カ"_sj, 3, 60, 70, 0, 0, 1},
                 {24, "あ"_sj, 5, 40, 70, 0, 0, 1},
                 {25, "x", 5, 60, 70, 0, 0, 1},
                 {26, "x", 5, 60, 90, 0, 0, 1},
                 {27, "", 5, 60, 70, 0, 0, 1}});
  // Masters 5 and 6: the 38-byte reading field full, "か" nineteen times;
  // master 6's last character cut by the field's end.
  for (int m : {5, 6}) {
    uint8_t* field = g_game_data.m_net_card.Record(m) + gamedata::net_card::Reading::kOffset;
    for (int b = 0; b < gamedata::net_card::Reading::kRoom; ++b) field[b] = b % 2 == 0 ? 0x82 : 0xA9;
    if (m == 6) field[gamedata::net_card::Reading::kRoom - 1] = 0x82;
  }
  // Owned cards: serials repeat (3 and 13 share one across masters 2 and
  // 4, 5 and 16 across masters 3 and 0), masters 998 and 999 are missing.
  const int masters[] = {0, 1, 0, 2, 3, 3, 999, 5, 1, 7, 0, 2, 998, 4, 3, 6, 0, 7, 5, 1, 4, 999};
  const int serial_of[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 3, 14, 15, 5, 17, 18, 19, 20, 21};
  std::vector<OwnedSpec> owned;
  for (size_t k = 0; k < std::size(masters); ++k) owned.push_back({masters[k], 0x2222000000LL + serial_of[k]});
  ImportOwned(owned);
  const int n = static_cast<int>(owned.size());

  using Comparator = int (*)(const void*, const void*, const void*);
  const Comparator keys[] = {CompareUserCardsByCost, CompareUserCardsByLeadership, CompareUserCardsByWar,
                             CompareUserCardsByIntelligence, CompareUserCardsByTroops};
  auto by_comparators = [&](std::vector<int32_t> indexes, const PickerFilter* filter) {
    for (Comparator pass : {CompareUserCardsByReading, CompareUserCardsByLeadership, CompareUserCardsByCost}) {
      StableMergeSort(indexes.data(), indexes.size(), sizeof(int32_t), pass, nullptr);
    }
    if (filter != nullptr)
      StableMergeSort(indexes.data(), indexes.size(), sizeof(int32_t), keys[filter->sort], nullptr);
    return indexes;
  };

  std::vector<std::vector<int32_t>> starts(3);
  for (int i = 0; i < n; ++i) {
    starts[0].push_back(i);
    starts[1].push_back(n - 1 - i);
    starts[2].push_back((i * 7) % n);  // 7 and 22 are coprime
  }
  for (size_t s = 0; s < starts.size(); ++s) {
    for (int sort = -1; sort < 5; ++sort) {
      const PickerFilter filter{sort, -1, -1, -1, 0};
      const PickerFilter* f = sort >= 0 ? &filter : nullptr;
      std::vector<int32_t> sorted = starts[s];
      online::SortCandidates(sorted.data(), n, f);
      EXPECT_EQ(sorted, by_comparators(starts[s], f)) << "start " << s << ", sort key " << sort;
    }
  }
  // The default order, written out: cost, then leadership descending,
  // then the reading ("" first, then "か", "が", the cut field's eighteen
  // "か", the full field's nineteen), the missing cards last, each tie in
  // its first order. Card 13 (leadership 40) shares card 3's identifier:
  // the leadership pass leaves the two where the reading put them, so 13
  // stays just before 3, ahead of card 20 of the same master.
  std::vector<int32_t> sorted = starts[0];
  online::SortCandidates(sorted.data(), n, nullptr);
  EXPECT_EQ(sorted,
            (std::vector<int32_t>{9, 17, 0, 1, 2, 8, 10, 16, 19, 13, 3, 11, 15, 7, 18, 20, 4, 5, 14, 6, 12, 21}));
}

}  // namespace
