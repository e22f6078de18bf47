// The owned-card sort comparators over cards imported as the service
// delivers them: eight owned cards, two without a card master, two sharing
// one, readings whose Japanese order differs from their byte order.
#include "ui/lists/card_comparators.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/widgets/card_compose.h"
#include "platform/sj.h"
#include "tests/data/resources/resource_test_support.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/columns/list_column.h"
#include "ui/lists/columns/list_sort.h"

namespace {

using namespace gamedata_tools;

// Encodes a small set of master and owned cards, imports them into the global tables and runs the
// comparators on them, singly and through StableMergeSort. One family of comparators receives
// pointers to int32_t places in the owned-card table, the other receives ListEntry pointers that
// hold the card itself. An owned card takes its reading, cost and leadership from the master it
// names, so cards without a master are the edge cases. For two cards already in order several
// comparators answer 0 where others answer -1, and the tests fix which does what. The fixture
// rebuilds the tables for each test, and the compose tests also depend on the global base card.
template <class B>
std::string Blob(const std::vector<B>& records) {
  std::string out;
  for (const B& b : records) {
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void. A bad record is reported and its bytes are still appended.
    EXPECT_TRUE(b.ok()) << b.error();
    out += b.bytes();
  }
  return out;
}

// Only what differs from master to master; the other values are the same for all six.
struct Master {
  const char* reading;
  int cost;
  int leadership;
};

class CardComparators : public ::testing::Test {
 protected:
  // The tables are global, so they are reset and linked before the import. The assertions are
  // fatal, which keeps a test body from running on tables that were not filled.
  void SetUp() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    // Masters 0..5. Byte order of the readings: あ かき があ カ; Japanese
    // order: あ カ があ かき.
    const Master masters[] = {{"かき"_sj, 5, 50}, {"があ"_sj, 3, 70},   {"カ"_sj, 4, 60},
                              {"あ"_sj, 7, 40},   {"きゃく"_sj, 2, 90}, {"かき"_sj, 9, 80}};
    std::vector<NetCardBuilder> cards;
    for (int c = 0; c < 6; ++c) {
      NetCardBuilder b;
      // The id is 100 + c while owned cards refer to a master by its place c, so mixing up the two
      // would show.
      b.CardId(100 + c).FamilyName("川"_sj).GivenName("誠"_sj).Reading(masters[c].reading);
      b.Cost(masters[c].cost).Leadership(masters[c].leadership).War(60).Intelligence(70).Troops(4000);
      cards.push_back(b);
    }
    const std::string masters_blob = Blob(cards);
    ASSERT_TRUE(ImportNetCards(&g_game_data.m_net_card, masters_blob.data(), masters_blob.size(), 6));
    // Owned card k: identifier 5000 + k; cards 2 and 6 name masters that do
    // not exist; cards 0 and 4 share master 0.
    const int master_of[kCards] = {0, 1, 40, 2, 0, 3, 41, 5};
    std::vector<NetUserCardBuilder> owned;
    for (int k = 0; k < kCards; ++k) {
      NetUserCardBuilder b;
      b.Identifier(5000 + k).Experience(0).MasterIndex(master_of[k]);
      owned.push_back(b);
    }
    const std::string owned_blob = Blob(owned);
    ASSERT_TRUE(ImportNetUserCards(&g_game_data.m_net_user_card, owned_blob.data(), owned_blob.size(), kCards));
  }
  // The base card points into the owned-card table, so it is cleared before that table is reset;
  // left set, it would also change the next test's results.
  void TearDown() override {
    g_compose_base_card = nullptr;
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
  // Valid after SetUp has imported the owned cards, as the entry keeps the pointer to card k. The
  // entry starts unchecked.
  static ListEntry EntryOf(int k) { return {GetNetUserCard(k), 1, 0}; }

  static constexpr int kCards = 8;
  // Memory for the buffer of StableMergeSort.
  orvex::test::ScopedPool pool3_{g_memory_pool3, 1 << 20};
};

TEST_F(CardComparators, TwoPassesGiveReadingThenCost) {
  std::vector<int32_t> order = {0, 4, 1, 3, 5, 7, 2, 6};
  // The lesser key goes first. Sorting by cost gives 7, 5, 0, 4, 3, 1 (costs 9, 7, 5, 5, 4, 3),
  // and the stable pass by reading then keeps 7, 0, 4 in that order among the three equal
  // readings. Cards 2 and 6 start at the end because the cost rule ties them with a real card and
  // so does not move them there.
  StableMergeSort(order.data(), order.size(), sizeof(int32_t), CompareUserCardsByCost, nullptr);
  StableMergeSort(order.data(), order.size(), sizeof(int32_t), CompareUserCardsByReading, nullptr);
  // あ, カ, があ, then the three かき with the costlier master first, then
  // the two cards without a master.
  EXPECT_EQ(order, (std::vector<int32_t>{5, 3, 1, 7, 0, 4, 2, 6}));
}

TEST_F(CardComparators, IndexComparatorsAgainstThemselvesAndMissingCards) {
  using Fn = int (*)(const void*, const void*, const void*);
  // Card 2 exists but names no existing master; 99 is past the eight owned cards. Both must be
  // handled and must tie.
  const int32_t card0 = 0, card4 = 4, missing = 2, card1 = 1, beyond = 99;
  for (Fn fn : {CompareUserCardsByLeadership, CompareUserCardsByWar, CompareUserCardsByIntelligence,
                CompareUserCardsByCost, CompareUserCardsByTroops, CompareUserCardsByReading}) {
    EXPECT_EQ(fn(nullptr, &card0, &card0), 0);
    EXPECT_EQ(fn(nullptr, &missing, &beyond), 0);
  }
  // By reading, a card without a master goes last, seen from either side. By cost the same pair
  // ties, as checked below.
  EXPECT_EQ(CompareUserCardsByReading(nullptr, &card0, &missing), -1);
  EXPECT_EQ(CompareUserCardsByReading(nullptr, &missing, &card0), 1);
  EXPECT_EQ(CompareUserCardsByReading(nullptr, &card0, &card4), 0) << "same master, same reading";
  EXPECT_EQ(CompareUserCardsByCost(nullptr, &card0, &missing), 0);
  // Descending: 1 when the left value is below the right one.
  EXPECT_EQ(CompareUserCardsByLeadership(nullptr, &card0, &card1), 1);  // 50 < 70
  // In the right order already, and the answer is 0 and not -1, so a caller may only rely on a
  // positive result to mean "swap".
  EXPECT_EQ(CompareUserCardsByLeadership(nullptr, &card1, &card0), 0);
  EXPECT_EQ(CompareUserCardsByCost(nullptr, &card1, &card0), 1);  // 3 < 5
}

TEST_F(CardComparators, EntryComparators) {
  const ListEntry a = EntryOf(0), b = EntryOf(1), none{nullptr, 1, 0};
  // が sorts as か at first, so the second kana decides, and あ comes before き.
  EXPECT_EQ(CompareCardEntriesByReading(nullptr, &a, &b), 1) << "かき after があ";
  EXPECT_EQ(CompareCardEntriesByReading(nullptr, &b, &a), 0);
  EXPECT_EQ(CompareCardEntriesByLeadership(nullptr, &a, &b), 1) << "descending: 70 first";
  EXPECT_EQ(CompareCardEntriesByLeadership(nullptr, &b, &a), 0);
  EXPECT_EQ(CompareCardEntriesByCost(nullptr, &b, &a), 1);
  EXPECT_EQ(CompareCardEntriesByLevel(nullptr, &a, &a), 0);
  EXPECT_EQ(CompareCardEntriesByRarity(nullptr, &a, &a), 0);
  EXPECT_EQ(CompareCardEntriesByExpInLevel(nullptr, &a, &a), 0);
  // The entry without a card wins from both sides: 0 when it stands left, 1 when it stands right.
  // An index without a master ties by cost instead.
  EXPECT_EQ(CompareCardEntriesByCost(nullptr, &none, &a), 0) << "a card without a value goes first";
  EXPECT_EQ(CompareCardEntriesByCost(nullptr, &a, &none), 1);
}

TEST_F(CardComparators, SameMasterAndComposableFirst) {
  const ListEntry first = EntryOf(0), shared = EntryOf(4), other = EntryOf(1), none{nullptr, 1, 0};
  EXPECT_EQ(CompareCardEntriesSameMasterFirst(nullptr, &other, &first), 0) << "no base card";
  // Card 4 has master 0, so from here on cards 0 and 4 match the base card and card 1 does not.
  g_compose_base_card = GetNetUserCard(4);
  EXPECT_EQ(CompareCardEntriesSameMasterFirst(nullptr, &other, &first), 1);
  EXPECT_EQ(CompareCardEntriesSameMasterFirst(nullptr, &first, &other), -1);
  EXPECT_EQ(CompareCardEntriesSameMasterFirst(nullptr, &first, &shared), 0);
  // An entry without a card goes after a matching one, also with the arguments swapped.
  EXPECT_EQ(CompareCardEntriesSameMasterFirst(nullptr, &none, &first), 1);
  EXPECT_EQ(CompareCardEntriesSameMasterFirst(nullptr, &first, &none), -1);
  std::vector<ListEntry> entries = {EntryOf(1), EntryOf(5), EntryOf(0), EntryOf(3), EntryOf(4)};
  // The base card itself is in the list and counts as a match. Cards 0 and 4 move to the front in
  // their given order, and 1, 5, 3 keep theirs behind them.
  StableMergeSort(entries.data(), entries.size(), sizeof(ListEntry), CompareCardEntriesSameMasterFirst, nullptr);
  std::vector<const CObject*> items;
  for (const ListEntry& e : entries) items.push_back(e.item);
  EXPECT_EQ(items, (std::vector<const CObject*>{GetNetUserCard(0), GetNetUserCard(4), GetNetUserCard(1),
                                                GetNetUserCard(5), GetNetUserCard(3)}));
  // A recipe of masters 0 and 1 puts card 1 before card 5.
  NetComposeBuilder recipe;
  // The base card is still card 4 with master 0, so the recipe's other half is master 1, which
  // card 1 has. Card 5 has master 3 and is in no recipe.
  recipe.Condition(-1).CardA(0).CardB(1).Result(3);
  const std::string blob = Blob(std::vector<NetComposeBuilder>{recipe});
  ASSERT_TRUE(ImportNetComposes(&g_game_data.m_net_compose, blob.data(), blob.size(), 1));
  const ListEntry composable = EntryOf(1), plain = EntryOf(5);
  EXPECT_EQ(CompareCardEntriesComposableFirst(nullptr, &plain, &composable), 1);
  EXPECT_EQ(CompareCardEntriesComposableFirst(nullptr, &composable, &plain), 0);
}

}  // namespace
