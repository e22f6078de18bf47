// The deck, card draw and customisation rules on arbitrary service data.
// The input is a 96-byte deck-for-edit record, then four tables, each a
// u16 count and that many records (as many as the bytes hold): owned cards
// (24 bytes), card masters (79), part masters (41), owned parts (16), items
// (152); a last byte, when present, claims counts past the tables (bit 0)
// and names the one picker filter run with that claim (the rest). It runs
// the slot loading, the picker with every sort key and filter, the whole
// deck list, the part lists with and without search and the draw offers,
// and checks that every index stays in its table.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "foundation/hvgl/memory_pools.h"
#include "online/scenes/deck_edit_rules.h"
#include "online/scenes/get_card_rules.h"
#include "online/scenes/parts_lists.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "ui/lists/columns/list_column.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  size_t Left() const { return size - at; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  // The count and the bytes of up to that many records.
  const uint8_t* Records(size_t bytes, int32_t* count) {
    const size_t asked = U16() % 1001;
    const size_t n = std::min(asked, Left() / bytes);
    const uint8_t* p = data + at;
    at += n * bytes;
    *count = static_cast<int32_t>(n);
    return p;
  }
};

std::string Deck(std::initializer_list<uint8_t> indexes) {
  std::string d(96, '\0');
  int s = 0;
  for (uint8_t i : indexes) d[8 * s++] = static_cast<char>(i);
  return d;
}

std::string Table(uint16_t count, size_t bytes, uint8_t fill) {
  std::string t;
  t += static_cast<char>(count & 0xFF);
  t += static_cast<char>(count >> 8);
  for (uint16_t i = 0; i < count; ++i) {
    std::string r(bytes, static_cast<char>(fill));
    r[0] = static_cast<char>(i);
    t += r;
  }
  return t;
}

// The loaded owned cards, as UserCardIndexOf finds them (the first
// kDeckListCapacity of the table): the table's wrappers are one array, so
// a loaded card is one of the first `loaded` wrappers of it.
uintptr_t g_first_card = 0;
size_t g_loaded_cards = 0;

void NoteLoadedCards() {
  g_loaded_cards = static_cast<size_t>(std::clamp(GetNetUserCardElement()->count(), 0, online::kDeckListCapacity));
  g_first_card = reinterpret_cast<uintptr_t>(static_cast<const CObject*>(GetNetUserCardElement()->Item(0)));
}

bool IsLoadedCard(const CObject* item) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(item);
  if (item == nullptr || at < g_first_card) return false;
  const uintptr_t offset = at - g_first_card;
  return offset % sizeof(CNetUserCard) == 0 && offset / sizeof(CNetUserCard) < g_loaded_cards;
}

// The game data is reset whole and linked once per process. An input
// writes only the records it imports into five online tables and their
// counts (the rules read the tables and write nothing but their own
// lists), so before each input those records go back to zero and the
// counts to 0, the state the reset left: a reset and relink of every
// online table per input was a tenth of an input's time. Pool 3 is there,
// as in the program: the lists' sorts take their scratch from it (without
// it they merge in place, 20 times slower on a thousand cards).
struct ImportedRecords {
  size_t user_cards = 0, cards = 0, parts = 0, user_parts = 0, items = 0;
};
ImportedRecords g_imported;

template <class Table>
void ZeroImported(Table& table, size_t records) {
  std::memset(table.records(), 0, records * Table::kRecordBytes);
  table.set_count(0);
}

void ResetOnlineTables() {
  static const bool whole = [] {
    constexpr int kPool3Bytes = 1 << 20;
    if (g_memory_pool3.GetCapacity() == 0) {
      static std::vector<uint64_t> block(kPool3Bytes / sizeof(uint64_t));
      g_memory_pool3.Initialize(block.data(), kPool3Bytes, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                kMemoryPoolBucketCount);
    }
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    return true;
  }();
  (void)whole;
  CGameData& g = g_game_data;
  ZeroImported(g.m_net_user_card, g_imported.user_cards);
  ZeroImported(g.m_net_card, g_imported.cards);
  ZeroImported(g.m_net_parts, g_imported.parts);
  ZeroImported(g.m_net_user_parts, g_imported.user_parts);
  ZeroImported(g.m_net_item, g_imported.items);
  g_imported = {};
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      Deck({0, 1, 2, 200, 3, 4}) + Table(6, 24, 0) + Table(4, 79, 1) + Table(5, 41, 2) + Table(5, 16, 0) +
          Table(12, 152, 0),
      Deck({9, 9, 9, 9, 9, 9}) + Table(12, 24, 1) + Table(2, 79, 3) + Table(3, 41, 3) + Table(9, 16, 1) +
          Table(2, 152, 7) + std::string("\x01", 1),
      std::string(96, '\xff') + Table(3, 24, 0xff) + Table(1, 79, 0xff),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 96) return 0;
  ResetOnlineTables();
  online::OnlineUserRecord record{};
  std::memcpy(record.deck_for_edit, data, 96);
  Reader in{data, size, 96};
  int32_t n = 0;
  const uint8_t* p = in.Records(24, &n);
  if (ImportNetUserCards(&g_game_data.m_net_user_card, p, static_cast<size_t>(n) * 24, n))
    g_imported.user_cards = static_cast<size_t>(n);
  p = in.Records(79, &n);
  if (ImportNetCards(&g_game_data.m_net_card, p, static_cast<size_t>(n) * 79, n))
    g_imported.cards = static_cast<size_t>(n);
  p = in.Records(41, &n);
  if (ImportNetParts(&g_game_data.m_net_parts, p, static_cast<size_t>(n) * 41, n))
    g_imported.parts = static_cast<size_t>(n);
  p = in.Records(16, &n);
  if (ImportNetComposes(&g_game_data.m_net_user_parts, p, static_cast<size_t>(n) * 16, n))
    g_imported.user_parts = static_cast<size_t>(n);
  p = in.Records(152, &n);
  if (ImportNetItems(&g_game_data.m_net_item, p, static_cast<size_t>(n) * 152, n))
    g_imported.items = static_cast<size_t>(n);
  const uint8_t claim = in.Byte();
  const bool claimed = (claim & 1) != 0;
  if (claimed) {
    g_game_data.m_net_user_card.set_count(40000);
    g_game_data.m_net_parts.set_count(40000);
    g_game_data.m_net_user_parts.set_count(40000);
  }
  NoteLoadedCards();

  static ListEntry entries[online::kDeckListCapacity];
  online::DeckSlots slots = online::LoadDeckSlots(record);
  for (const CNetUserCard* card : slots) {
    FUZZ_CHECK(card == nullptr || IsLoadedCard(card));
    (void)online::FormatTacticLine(card);
  }
  (void)online::BuildDeckRecord(slots);
  (void)online::ValidateDeck(0, slots, online::SumDeck(slots).cost, online::GetDeckCostLimit());

  const int list = online::BuildDeckList(slots, entries, online::kDeckListCapacity);
  FUZZ_CHECK(list >= 0 && list <= online::kDeckListCapacity);
  for (int i = 0; i < list; ++i) FUZZ_CHECK(IsLoadedCard(entries[i].item));
  for (int i = 0; i < list; ++i) entries[i].checked = 1;
  online::FillSlotsFromChecked(slots, entries, list);

  const CNetUserCard* current = slots[0];
  auto check_picker = [&](const online::PickerFilter& filter) {
    const int count = online::BuildPickerList(slots, &filter, current, entries, online::kDeckListCapacity);
    FUZZ_CHECK(count >= 0 && count <= online::kDeckListCapacity);
    for (int i = 0; i < count; ++i) {
      FUZZ_CHECK(IsLoadedCard(entries[i].item));
      FUZZ_CHECK(online::CardMatchesFilter(static_cast<CNetUserCard*>(entries[i].item), filter));
    }
    FUZZ_CHECK(online::FirstCheckedEntry(entries, count) == -1);
  };
  // Every sort key without a filter, then every filter kind with the
  // default key. Counts claimed past the tables fill the picker to its
  // capacity: one of them, the one the claim byte names, runs then (the
  // sorts of a full picker were nearly all of such an input's time).
  std::vector<online::PickerFilter> filters;
  for (int sort = 0; sort < 5; ++sort) filters.push_back({sort, -1, -1, -1, 0});
  for (int cost : {1, 10}) filters.push_back({0, cost, -1, -1, 0});
  for (int branch = 0; branch < 3; ++branch) filters.push_back({0, -1, branch, -1, 0});
  for (int rarity : {0, 3}) filters.push_back({0, -1, -1, rarity, 0});
  filters.push_back({0, 1, 0, 0, 0});
  if (claimed) {
    check_picker(filters[static_cast<size_t>(claim >> 1) % filters.size()]);
  } else {
    for (const online::PickerFilter& filter : filters) check_picker(filter);
  }

  static online::PartsListState state;
  for (int category = 0; category < online::kPartsCategoryCount; ++category) {
    for (bool search : {true, false}) {
      const int checked = online::BuildPartsList(category, search, 0, state);
      FUZZ_CHECK(state.entry_count >= 0 && state.entry_count <= online::kPartsListCapacity);
      FUZZ_CHECK(checked >= 0 && (checked == 0 || checked < state.entry_count));
      FUZZ_CHECK(state.sub_kind >= 0 && state.sub_kind < online::GetPartsCategoryInfo(category).sub_kinds);
    }
    for (int kind = 0; kind < 8; ++kind) (void)online::OwnsPartOfSubKind(category, kind);
  }

  for (int mode = 0; mode < 4; ++mode) {
    for (const online::GetCardOffer& offer : online::GetCardOffersForMode(mode)) {
      FUZZ_CHECK(!offer.used || offer.item != nullptr);
      if (!offer.used) continue;
      FUZZ_CHECK(std::strlen(online::GetItemName(offer.item)) <= 17);
      (void)online::GetItemText(offer.item);
      (void)online::GetItemPrice(offer.item);
    }
  }
  (void)online::IsRevealableCard(online::GetDrawnCardId(record));
  return 0;
}
