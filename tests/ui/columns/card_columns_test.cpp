// Owned cards, card masters, battle history and ranking: cells over records
// imported as the service delivers them, the card skill columns, the
// composition column and its lookup.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "graphics/widgets/card_compose.h"
#include "platform/sj.h"
#include "tests/ui/columns/column_tables.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/columns/record_columns.h"

namespace {

using namespace gamedata_tools;

template <class B>
std::string Blob(const std::vector<B>& records) {
  std::string out;
  for (const B& b : records) {
    EXPECT_TRUE(b.ok()) << b.error();
    out += b.bytes();
  }
  return out;
}

class CardColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    // Troop branches 0 and 1, tactics 0 and 1.
    const char* branches[] = {"槍"_sj, "弓"_sj};
    for (int i = 0; i < 2; ++i) {
      HeikaBuilder b;
      b.Id(i).Name(branches[i]);
      Put(g_game_data.m_heika.Record(i), b);
    }
    g_game_data.m_heika.set_count(2);
    TacticBuilder t0;
    t0.Id(0).Name("突撃"_sj).Description("敵に突撃する"_sj).Cost(35);
    Put(g_game_data.m_tactics.Record(0), t0);
    TacticBuilder t1;
    t1.Id(1).Name("混乱"_sj).Description("敵を混乱させる"_sj).Cost(-15);
    Put(g_game_data.m_tactics.Record(1), t1);
    g_game_data.m_tactics.set_count(2);
    // Card levels: 1 below 100 experience, then one per 100.
    NetConfigBuilder config;
    for (int i = 0; i < 8; ++i) config.Threshold(i, 100 * (i + 1));
    ASSERT_TRUE(config.ok()) << config.error();
    ASSERT_TRUE(ImportNetConfig(config.bytes().data(), config.size()));
  }
  void TearDown() override {
    g_compose_base_card = nullptr;
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
  static void Put(uint8_t* to, const RecordBuilder& b) {
    ASSERT_TRUE(b.ok()) << b.error();
    std::memcpy(to, b.bytes().data(), b.size());
  }
  // Card masters 0..n-1: id 100 + c, reading "か" + c, tactic c % 2, skills
  // as given.
  static void Masters(int n, std::vector<std::vector<int>> skills = {}) {
    std::vector<NetCardBuilder> cards;
    for (int c = 0; c < n; ++c) {
      NetCardBuilder b;
      b.CardId(100 + c).FamilyName("川"_sj).GivenName("誠"_sj).Reading(c == 0 ? "かき"_sj : "があ"_sj);
      b.Cost(3 + c).Leadership(50).War(60).Intelligence(70).Heika(1).Tactic(c % 2).Troops(4000).Rarity(c % 5);
      for (int k = 0; k < 5; ++k) {
        b.Skill(k, c < static_cast<int>(skills.size()) && k < static_cast<int>(skills[c].size()) ? skills[c][k] : -1);
      }
      cards.push_back(b);
    }
    const std::string blob = Blob(cards);
    ASSERT_TRUE(ImportNetCards(&g_game_data.m_net_card, blob.data(), blob.size(), n));
  }
  // Owned cards: identifier 5000 + k, the given master index.
  static void Owned(const std::vector<int>& masters) {
    std::vector<NetUserCardBuilder> cards;
    for (size_t k = 0; k < masters.size(); ++k) {
      NetUserCardBuilder b;
      b.Identifier(5000 + static_cast<int>(k)).Experience(0).MasterIndex(masters[k]);
      cards.push_back(b);
    }
    const std::string blob = Blob(cards);
    ASSERT_TRUE(ImportNetUserCards(&g_game_data.m_net_user_card, blob.data(), blob.size(),
                                   static_cast<int32_t>(masters.size())));
  }
  static void Composes(const std::vector<NetComposeBuilder>& recipes) {
    const std::string blob = Blob(recipes);
    ASSERT_TRUE(
        ImportNetComposes(&g_game_data.m_net_compose, blob.data(), blob.size(), static_cast<int32_t>(recipes.size())));
  }
  static NetComposeBuilder Recipe(int condition, int a, int b, int result) {
    NetComposeBuilder r;
    r.Condition(condition).CardA(a).CardB(b).Result(result);
    return r;
  }
  static std::string Text(int row, const CObject* item) { return UserCardColumnTable(row)->m_text(item); }
  static int Value(int row, const CObject* item) { return UserCardColumnTable(row)->m_value(item); }
};

TEST_F(CardColumns, OwnedCardCells) {
  Masters(2, {{10, 19, -1, 16}});
  Owned({0, 1});
  const CObject* card = GetNetUserCard(0);
  EXPECT_EQ("川誠"_sj, Text(0, card));
  EXPECT_EQ(5000, Value(0, card));
  EXPECT_EQ("かき"_sj, Text(1, card));
  EXPECT_EQ("3", Text(2, card));
  EXPECT_EQ("1", Text(3, card));
  EXPECT_EQ("50", Text(5, card));  // level 1 + 50 - 1
  EXPECT_EQ("弓"_sj, Text(8, card));
  EXPECT_EQ(1, Value(8, card));
  EXPECT_EQ("4000", Text(9, card));
  EXPECT_EQ("突撃"_sj, Text(10, card));
  EXPECT_EQ("3", Text(11, card));  // 35 / 10
  EXPECT_EQ("敵に突撃する"_sj, Text(12, card));
  EXPECT_STREQ("突撃"_sj, UserCardTacticText(card));
  EXPECT_STREQ("敵に突撃する"_sj, UserCardTacticDescription(card));
  // Command points toward zero: -15 / 10 = -1.
  EXPECT_EQ("-1", Text(11, GetNetUserCard(1)));
  EXPECT_EQ(-1, Value(11, GetNetUserCard(1)));
  EXPECT_STREQ("-1", TacticsColumnTable(3)->m_text(GetTactics(1)));
  EXPECT_EQ(-15, TacticsColumnTable(3)->m_value(GetTactics(1)));

  // Skill columns 15..23 are the battle skills 10..15, 17, 18, 19: skill 16
  // has none, so the card shows "○" under 豪傑 and 鬼謀 only.
  for (int row = 15; row <= 23; ++row) {
    const bool has = row == 15 || row == 23;
    EXPECT_EQ(has ? "○"_sj : "", Text(row, card)) << row;
    EXPECT_EQ(has ? 1 : 0, Value(row, card)) << row;
  }
  // Rarity texts.
  const char* rarity[] = {"C", "UC", "R", "SR", ""};
  for (int r = 0; r < 5; ++r) {
    uint8_t* master = g_game_data.m_net_card.Record(0);
    gamedata::net_card::Rarity::Set(master, r);
    EXPECT_EQ(rarity[r], Text(13, card)) << r;
  }
}

TEST_F(CardColumns, MissingMasterShowsTheDefaults) {
  Masters(1);
  Owned({7});  // no master 7
  const CObject* card = GetNetUserCard(0);
  EXPECT_EQ("", Text(0, card));
  EXPECT_EQ("", Text(1, card));
  EXPECT_EQ("1", Text(2, card));
  for (int row : {5, 6, 7}) EXPECT_EQ("1", Text(row, card)) << row;
  EXPECT_EQ("槍"_sj, Text(8, card));  // branch 0
  EXPECT_EQ(0, Value(8, card));
  EXPECT_EQ("突撃"_sj, Text(10, card));  // tactic 0
  EXPECT_EQ(0, Value(10, card));
  EXPECT_EQ("C", Text(13, card));
  for (int row = 15; row <= 23; ++row) EXPECT_EQ("", Text(row, card)) << row;
  // No card at all: empty cells, no values.
  for (int row = 0; row < kUserCardColumnCount; ++row) {
    EXPECT_EQ("", Text(row, nullptr)) << row;
    if (row < 15) {
      EXPECT_EQ(-1, Value(row, nullptr)) << row;
    }
  }
}

TEST(CardSkills, TextIdsAndKinds) {
  const struct {
    int skill, id;
  } cases[] = {{10, 6303}, {11, 6304}, {12, 6305}, {13, 6306}, {14, 6307}, {15, 6308}, {16, 0},
               {17, 6309}, {18, 6310}, {19, 6311}, {0, 0},     {9, 0},     {20, 0},    {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.id, CardSkillTextId(c.skill)) << c.skill;
  EXPECT_EQ(-1, CardSkillOfKind(0));
  EXPECT_EQ(10, CardSkillOfKind(1));
  EXPECT_EQ(17, CardSkillOfKind(7));
  EXPECT_EQ(19, CardSkillOfKind(9));
  EXPECT_EQ(-1, CardSkillOfKind(10));
}

TEST_F(CardColumns, ComposeLookup) {
  Composes({Recipe(3, 1, 2, 90), Recipe(-1, 2, 1, 91), Recipe(-1, 1, 2, 92), Recipe(-1, 4, 4, 93)});
  EXPECT_EQ(91, FindComposeResult(1, 2));  // the first ordinary recipe, either order
  EXPECT_EQ(91, FindComposeResult(2, 1));
  EXPECT_EQ(93, FindComposeResult(4, 4));
  EXPECT_EQ(-1, FindComposeResult(1, 4));
  EXPECT_EQ(-1, FindComposeResult(-1, 2));
  g_game_data.m_net_compose.set_count(1);  // only the special pair is loaded
  EXPECT_EQ(-1, FindComposeResult(1, 2));
  g_game_data.m_net_compose.set_count(0);
  EXPECT_EQ(-1, FindComposeResult(4, 4));
}

TEST_F(CardColumns, CompositionColumn) {
  Masters(4);
  Owned({0, 1, 2, 3});
  Composes({Recipe(-1, 3, 2, 50)});
  std::vector<ListEntry> entries;
  for (int k = 0; k < 4; ++k) entries.push_back({GetNetUserCard(k), 1, 0});
  // Without a base card the column is empty and sorting by it keeps the
  // order, in both directions.
  for (const ListEntry& e : entries) {
    EXPECT_EQ("", Text(14, e.item));
    EXPECT_EQ(-1, Value(14, e.item));
  }
  for (int ascending : {1, 0}) {
    SortListByColumn(entries.data(), 14, 4, UserCardColumnTable, ascending);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(GetNetUserCard(k), entries[static_cast<size_t>(k)].item);
  }
  // Base card 2: card 3 has a recipe with it, the others none.
  g_compose_base_card = GetNetUserCard(2);
  EXPECT_EQ("○"_sj, Text(14, GetNetUserCard(3)));
  EXPECT_EQ(1, Value(14, GetNetUserCard(3)));
  for (int k : {0, 1, 2}) {
    EXPECT_EQ("×"_sj, Text(14, GetNetUserCard(k)));
    EXPECT_EQ(0, Value(14, GetNetUserCard(k)));
  }
  EXPECT_EQ("", Text(14, nullptr));
  // Descending (the first click of a numeric column): composable first,
  // the others in their order.
  SortListByColumn(entries.data(), 14, 4, UserCardColumnTable, 0);
  EXPECT_EQ(GetNetUserCard(3), entries[0].item);
  EXPECT_EQ(GetNetUserCard(0), entries[1].item);
}

TEST_F(CardColumns, ReadingOrderAndPages) {
  Masters(2);
  Owned({0, 1});
  // "があ" < "かき" in the Japanese order (bytewise it is the other way).
  std::vector<ListEntry> entries = {{GetNetUserCard(0), 1, 0}, {nullptr, 1, 0}, {GetNetUserCard(1), 1, 0}};
  SortListByColumn(entries.data(), 0, 3, UserCardColumnTable, 1);
  EXPECT_EQ(GetNetUserCard(1), entries[0].item);
  EXPECT_EQ(GetNetUserCard(0), entries[1].item);
  EXPECT_EQ(nullptr, entries[2].item);  // a missing card last
  // The four "関連" pages and the shared tail.
  const struct {
    const ListColumnSet* pages;
    std::vector<int> related;
  } variants[] = {
      {kUserCardPagesRelated1, {0, 13, 2, 5, 6, 7, 3, 9, 8, 10, 11}},
      {kUserCardPagesRelated2, {0, 13, 2, 5, 6, 7, 3, 9, 8, 10, 11}},
      {kUserCardPagesRelated3, {0, 3, 4, 13, 2, 5, 6, 7, 9, 8, 10, 11}},
      {kUserCardPagesRelated4, {0, 14, 13, 3, 4, 2, 5, 6, 7, 9, 8}},
  };
  auto rows = [](const ListColumnSet& page) {
    std::vector<int> out;
    for (const int* c = page.m_columns; *c != -1; ++c) out.push_back(*c);
    return out;
  };
  for (const auto& v : variants) {
    EXPECT_STREQ("関連"_sj, v.pages[0].m_title);
    EXPECT_EQ(v.related, rows(v.pages[0]));
    for (int p = 0; p < 4; ++p) {
      EXPECT_STREQ(kUserCardPages[p].m_title, v.pages[p + 1].m_title);
      EXPECT_EQ(rows(kUserCardPages[p]), rows(v.pages[p + 1]));
    }
    EXPECT_EQ(nullptr, v.pages[5].m_columns);
  }
  EXPECT_EQ((std::vector<int>{0, 15, 16, 17, 18, 19, 20, 21, 22, 23}), rows(kUserCardPages[2]));
  EXPECT_EQ(nullptr, kUserCardPages[4].m_columns);
  // Card masters: two pages, no rows past the table.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), rows(kNetCardPages[0]));
  EXPECT_EQ((std::vector<int>{0, 8, 9}), rows(kNetCardPages[1]));
  EXPECT_EQ(nullptr, kNetCardPages[2].m_columns);
}

TEST_F(CardColumns, CardMasterCells) {
  Masters(2);
  const CObject* master = GetNetCard(1);
  const ListColumn* row0 = NetCardColumnTable(0);
  EXPECT_STREQ("川誠"_sj, row0->m_text(master));
  EXPECT_EQ(101, row0->m_value(master));
  EXPECT_STREQ("があ"_sj, NetCardColumnTable(1)->m_text(master));
  EXPECT_STREQ("4", NetCardColumnTable(2)->m_text(master));
  EXPECT_STREQ("弓"_sj, NetCardColumnTable(6)->m_text(master));
  EXPECT_STREQ("混乱"_sj, NetCardColumnTable(8)->m_text(master));
  EXPECT_STREQ("混乱"_sj, NetCardTacticText(master));
  EXPECT_STREQ("敵を混乱させる"_sj, NetCardColumnTable(9)->m_text(master));
  EXPECT_STREQ(row0->m_text(master), NetCardColumnTable(10)->m_text(master));
  for (int r = 0; r < kNetCardColumnCount; ++r)
    EXPECT_EQ(0, NetCardColumnTable(r)->m_flags & LIST_COLUMN_ASCENDING_FIRST);
  // Names that fill their fields without a NUL show whole and nothing more.
  NetCardBuilder full;
  full.CardId(7).FamilyName("ABCDE").GivenName("FGHIJKLMNO");
  const std::string blob = full.bytes();
  ASSERT_TRUE(ImportNetCards(&g_game_data.m_net_card, blob.data(), blob.size(), 1));
  EXPECT_STREQ("ABCDEFGHIJKLMNO", row0->m_text(GetNetCard(0)));
}

TEST_F(CardColumns, HistoryCells) {
  std::vector<NetHistoryBuilder> records(5);
  const std::string long_name(40, 'N');
  for (int k = 0; k < 5; ++k) {
    records[static_cast<size_t>(k)].Name(k == 4 ? long_name : "相手"_sj).Date("2024-05-12 10:20:30").Result(k);
    records[static_cast<size_t>(k)].SetLe32(160, 900 + static_cast<uint32_t>(k));
  }
  const std::string blob = Blob(records);
  ASSERT_TRUE(ImportNetHistory(&g_game_data.m_net_history, blob.data(), blob.size(), 5));
  const char* results[] = {"敗北"_sj, "勝利"_sj, "引分"_sj, "", ""};
  for (int k = 0; k < 5; ++k) {
    EXPECT_STREQ(results[k], BattleHistoryColumnTable(1)->m_text(GetNetHistory(k))) << k;
    EXPECT_EQ(k, BattleHistoryColumnTable(1)->m_value(GetNetHistory(k)));
  }
  EXPECT_STREQ("相手"_sj, BattleHistoryColumnTable(0)->m_text(GetNetHistory(0)));
  EXPECT_EQ(900, BattleHistoryColumnTable(0)->m_value(GetNetHistory(0)));
  const std::string cut = BattleHistoryColumnTable(0)->m_text(GetNetHistory(4));
  EXPECT_EQ(std::string(30, 'N') + "…"_sj, cut);
  EXPECT_STREQ("05/12 10:20", BattleHistoryColumnTable(2)->m_text(GetNetHistory(0)));
  EXPECT_EQ(0, BattleHistoryColumnTable(2)->m_value(GetNetHistory(0)));
  EXPECT_EQ(-1, BattleHistoryColumnTable(2)->m_value(nullptr));
  for (int r = 0; r < 3; ++r) EXPECT_STREQ("", BattleHistoryColumnTable(r)->m_text(nullptr));
}

TEST_F(CardColumns, RankingCells) {
  const struct {
    const char* name;
    std::string shown;
  } names[] = {
      {"あいうえおか"_sj, "あいうえおか"_sj},  // 12 bytes: fits
      {"Aあいうえおか"_sj, "Aあいうえ…"_sj},   // cut before a character, not through it
      {"ABCDEFGHIJKLMN", std::string("ABCDEFGHIJ") + "…"_sj},
  };
  std::vector<NetRankingBuilder> rows(3);
  for (size_t k = 0; k < 3; ++k) {
    rows[k].Name(names[k].name).Position(static_cast<int>(k) + 1).Fame(500).Matches(9).Wins(5).Losses(4);
    rows[k].EntryNumber(70 + static_cast<int>(k)).Parameter(-3);
  }
  RankingOwnEntryBuilder own;
  own.Count(3);
  const std::string blob = own.bytes() + Blob(rows);
  ASSERT_TRUE(ImportNetRanking(&g_game_data.m_net_ranking, blob.data(), blob.size()));
  for (int k = 0; k < 3; ++k) {
    const std::string shown = RankingColumnTable(0)->m_text(GetNetRanking(k));
    EXPECT_EQ(names[k].shown, shown) << k;
    EXPECT_LE(shown.size(), 12u);
    EXPECT_TRUE(column_tests::WholeCharacters(shown.c_str()));
    EXPECT_EQ(70 + k, RankingColumnTable(0)->m_value(GetNetRanking(k)));
  }
  const char* expected[] = {"2", "500", "9", "5", "4", "-3", "71"};
  for (int r = 1; r <= 7; ++r) EXPECT_STREQ(expected[r - 1], RankingColumnTable(r)->m_text(GetNetRanking(1))) << r;
  EXPECT_EQ(-1, RankingColumnTable(3)->m_value(nullptr));
  // The ranking page shows the force name only.
  EXPECT_EQ(0, kRankingPages[0].m_columns[0]);
  EXPECT_EQ(-1, kRankingPages[0].m_columns[1]);
}

}  // namespace
