// One online import or record copy on (table, n, data), then every reader
// of the online tables. A refused import must leave its table as it was.
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/data/gamedata/rule_sweep.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/gamedata/fuzz_seed_inputs.h"

namespace {

template <class Table>
std::string Snapshot(Table& t) {
  return std::string(reinterpret_cast<const char*>(t.records()), Table::kArrayBytes) + std::to_string(t.count());
}

template <class Table, class Import>
void Check(Table& t, Import import, const uint8_t* data, size_t length, int32_t n, int32_t limit) {
  const std::string before = Snapshot(t);
  const bool taken = import(&t, data, length, n);
  FUZZ_CHECK(taken == (n >= 0 && n <= limit && length >= static_cast<size_t>(n) * Table::kRecordBytes));
  if (!taken) FUZZ_CHECK(Snapshot(t) == before);
  if (taken) FUZZ_CHECK(t.count() == n);
}

// The game data reset whole and linked once per process; before each input
// only what the input before wrote goes back to that state: the table or
// record it fed, and the card masters, owned cards and configuration that
// every input feeds to the readers (a table emptied and relinked, a record
// cleared). The imports and the readers write nothing else. A whole reset
// and link per input was more than half of an input's time, a reset of
// every online table a third.
void ResetOnlineState(int table) {
  static int fed_before = [] {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    return -1;
  }();
  const auto reset = [](int t) {
    CGameData& g = g_game_data;
    const auto table_again = [](auto& tab) { tab.ResetTable(), tab.Link(); };
    switch (t) {
      case 0:
        return table_again(g.m_net_card);
      case 1:
        return table_again(g.m_net_item);
      case 2:
        return table_again(g.m_net_parts);
      case 3:
        return table_again(g.m_net_compose);
      case 4:
        return table_again(g.m_net_user_parts);
      case 5:
        return table_again(g.m_net_user_card);
      case 6:
        return table_again(g.m_net_user_card_get);
      case 7:
        return table_again(g.m_net_user_item);
      case 8:
        return table_again(g.m_net_user_hisaku);
      case 9:
        return table_again(g.m_net_history);
      case 10:
        return table_again(g.m_net_ranking);
      case 11:
        return g.m_net_event.Clear();
      case 12:
        return g.m_net_config.Clear();
      case 13:
      case 14:
        return g.m_net_user.Clear();
      case 15:
        return g.m_net_user2.Clear();
      case 16:
        return g.m_net_deck.Clear();
    }
  };
  if (fed_before >= 0) {
    for (const int t : {0, 5, 12}) reset(t);
    if (fed_before != 0 && fed_before != 5 && fed_before != 12) reset(fed_before);
  }
  fed_before = table;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  using gamedata_tools::FuzzImportHead;
  return {FuzzImportHead(0, 0), FuzzImportHead(10, 0) + std::string(64, '\0'),
          FuzzImportHead(8, 3) + std::string(24, 'h'), FuzzImportHead(14, 0) + std::string(160, 'u')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int table = data[0] % 17;
  int32_t n;
  std::memcpy(&n, data + 1, 4);
  const uint8_t* body = data + 5;
  const size_t length = size - 5;
  ResetOnlineState(table);
  CGameData& gd = g_game_data;
  switch (table) {
    case 0:
      Check(
          gd.m_net_card, [](auto* t, auto d, auto l, auto k) { return ImportNetCards(t, d, l, k); }, body, length, n,
          1000);
      break;
    case 1:
      Check(
          gd.m_net_item, [](auto* t, auto d, auto l, auto k) { return ImportNetItems(t, d, l, k); }, body, length, n,
          1000);
      break;
    case 2:
      Check(
          gd.m_net_parts, [](auto* t, auto d, auto l, auto k) { return ImportNetParts(t, d, l, k); }, body, length, n,
          1000);
      break;
    case 3:
      Check(
          gd.m_net_compose, [](auto* t, auto d, auto l, auto k) { return ImportNetComposes(t, d, l, k); }, body, length,
          n, 1000);
      break;
    case 4:
      Check(
          gd.m_net_user_parts, [](auto* t, auto d, auto l, auto k) { return ImportNetComposes(t, d, l, k); }, body,
          length, n, 1000);
      break;
    case 5:
      Check(
          gd.m_net_user_card, [](auto* t, auto d, auto l, auto k) { return ImportNetUserCards(t, d, l, k); }, body,
          length, n, 1000);
      break;
    case 6:
      Check(
          gd.m_net_user_card_get, [](auto* t, auto d, auto l, auto k) { return ImportNetUserCardGets(t, d, l, k); },
          body, length, n, 1000);
      break;
    case 7:
      Check(
          gd.m_net_user_item, [](auto* t, auto d, auto l, auto k) { return ImportNetUserCardGets(t, d, l, k); }, body,
          length, n, 1000);
      break;
    case 8:
      Check(
          gd.m_net_user_hisaku,
          [n](auto* t, auto d, auto l, auto k) { return ImportNetUserHisaku(t, d, l, k, n ^ 0x55); }, body, length, n,
          256);
      FUZZ_CHECK(gd.m_net_user_hisaku.selected_plan() == (n ^ 0x55));
      break;
    case 9:
      Check(
          gd.m_net_history, [](auto* t, auto d, auto l, auto k) { return ImportNetHistory(t, d, l, k); }, body, length,
          n, 20);
      break;
    case 10:
      (void)ImportNetRanking(&gd.m_net_ranking, body, length);
      break;
    case 11:
      FUZZ_CHECK(ImportNetEvent(body, length) == (length >= 528));
      break;
    case 12:
      FUZZ_CHECK(ImportNetConfig(body, length) == (length >= 184));
      break;
    case 13:
      FUZZ_CHECK(ImportNetUser(body, length) == (length >= 264));
      break;
    case 14:
      FUZZ_CHECK(ImportNetUserMatchResult(body, length) == (length >= 160));
      break;
    case 15:
      FUZZ_CHECK(ImportNetUser2(body, length) == (length >= 216));
      break;
    case 16:
      FUZZ_CHECK(ImportNetDeck(body, length) == (length >= 288));
      break;
  }
  // Readers also over tables filled by other imports of the same bytes.
  if (table != 0) (void)ImportNetCards(&gd.m_net_card, body, length, static_cast<int32_t>(length / 79));
  if (table != 12) (void)ImportNetConfig(body, length);
  if (table != 5)
    (void)ImportNetUserCards(&gd.m_net_user_card, body, length,
                             static_cast<int32_t>(length / 24 > 1000 ? 1000 : length / 24));
  volatile uint64_t sink = orvex::test::SweepOnlineTables();
  (void)sink;
  return 0;
}
