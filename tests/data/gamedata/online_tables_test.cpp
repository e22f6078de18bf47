// The online tables: imports with their limits, the card rules and the
// record readers.
#include "data/gamedata/online_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sj.h"
#include "tests/data/gamedata/gamedata_test_support.h"
#include "tools/gamedata/gamedata_writers.h"

namespace {

using namespace gamedata_tools;
using orvex::test::Put;
using OnlineTables = orvex::test::GameDataTest;

// Each byte is the fill letter, so looking at any byte of a record later tells which import wrote
// it. n must not be negative, because the cast would turn it into a huge size.
std::string Records(size_t record_bytes, int n, char fill) {
  return std::string(record_bytes * static_cast<size_t>(n), fill);
}

// One import of each table kind, reached through a common shape.
struct TableImport {
  const char* name;
  size_t record_bytes;
  // The largest n the import accepts; limit + 1 must be refused.
  int limit;
  // n is passed apart from the data so that a test can make the two disagree.
  std::function<bool(const std::string&, int)> import;  // (data, n)
  std::function<int()> count;
  // Reads the table's storage by index and is not bounded by count, which lets the test look at
  // records past the end.
  std::function<const uint8_t*(int)> record;
};

std::vector<TableImport> TableImports() {
  CGameData& gd = g_game_data;
  auto entry = [](const char* name, auto& table, int limit, auto import_fn) {
    using Table = std::remove_reference_t<decltype(table)>;
    // The closures copy this pointer and import_fn, because the parameters of entry are gone once
    // it returns. The pointer stays good since the table is part of the global g_game_data.
    Table* t = &table;
    return TableImport{name,
                       static_cast<size_t>(Table::kRecordBytes),
                       limit,
                       [t, import_fn](const std::string& d, int n) { return import_fn(t, d.data(), d.size(), n); },
                       [t] { return t->count(); },
                       [t](int i) -> const uint8_t* { return t->Record(i); }};
  };
  // Brings the five-argument import to the common shape by fixing the selected plan at 3, a value
  // the limits test does not look at.
  auto hisaku = [](CNetUserHisakuElement* t, const void* d, size_t l, int32_t n) {
    return ImportNetUserHisaku(t, d, l, n, 3);
  };
  using Cards = bool (*)(CNetCardElement*, const void*, size_t, int32_t);
  using Composes = bool (*)(CNetComposeElement*, const void*, size_t, int32_t);
  using UserParts = bool (*)(CNetUserPartsElement*, const void*, size_t, int32_t);
  using Gets = bool (*)(CNetUserCardGetElement*, const void*, size_t, int32_t);
  using UserItems = bool (*)(CNetUserItemElement*, const void*, size_t, int32_t);
  // A table added here goes through all the limit checks below. The limits are not uniform: 1000
  // for most, 256 for owned plans and 20 for history.
  return {
      entry("cards", gd.m_net_card, 1000, static_cast<Cards>(&ImportNetCards)),
      entry("items", gd.m_net_item, 1000, &ImportNetItems),
      entry("parts", gd.m_net_parts, 1000, &ImportNetParts),
      entry("composes", gd.m_net_compose, 1000, static_cast<Composes>(&ImportNetComposes)),
      entry("owned parts", gd.m_net_user_parts, 1000, static_cast<UserParts>(&ImportNetComposes)),
      entry("owned cards", gd.m_net_user_card, 1000, &ImportNetUserCards),
      entry("obtained cards", gd.m_net_user_card_get, 1000, static_cast<Gets>(&ImportNetUserCardGets)),
      entry("owned items", gd.m_net_user_item, 1000, static_cast<UserItems>(&ImportNetUserCardGets)),
      entry("owned plans", gd.m_net_user_hisaku, 256, hisaku),
      entry("history", gd.m_net_history, 20, &ImportNetHistory),
  };
}

// Each step builds on what the one before left in the table, and each import uses its own letter:
// 'a' is the base, 'b' must never appear, 'c' and 'd' replace part and then all of the records.
// Reordering the steps would change what the checks prove.
TEST_F(OnlineTables, TableImportsKeepTheirLimits) {
  for (const TableImport& t : TableImports()) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(t.import(Records(t.record_bytes, 5, 'a'), 5));
    EXPECT_EQ(t.count(), 5);
    // Over the limit, negative or short: nothing changes.
    EXPECT_FALSE(t.import(Records(t.record_bytes, t.limit + 1, 'b'), t.limit + 1));
    // The data holds two whole records, so the negative n alone can be the reason for refusal.
    EXPECT_FALSE(t.import(Records(t.record_bytes, 2, 'b'), -1));
    // One byte is cut off, which leaves 3 * record_bytes - 1 bytes for three records.
    EXPECT_FALSE(t.import(Records(t.record_bytes, 3, 'b').substr(1), 3));
    EXPECT_EQ(t.count(), 5);
    EXPECT_EQ(t.record(4)[0], 'a');
    // Fewer records: those past n keep their contents.
    ASSERT_TRUE(t.import(Records(t.record_bytes, 2, 'c') + "extra", 2));
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t.record(1)[0], 'c');
    // This also shows that the surplus "extra" was not copied: record 2 would otherwise begin with
    // 'e'.
    EXPECT_EQ(t.record(2)[0], 'a');
    ASSERT_TRUE(t.import(Records(t.record_bytes, t.limit, 'd'), t.limit));
    // The last byte of the last record shows that a full table is copied to its very end.
    EXPECT_EQ(t.record(t.limit - 1)[t.record_bytes - 1], 'd');
    // Zero records with no data is a valid import that empties the table. The null lookups after
    // the loop depend on it.
    ASSERT_TRUE(t.import(std::string(), 0));
    EXPECT_EQ(t.count(), 0);
  }
  EXPECT_EQ(GetNetCard(0), nullptr);
  EXPECT_EQ(GetNetHistory(0), nullptr);
}

TEST_F(OnlineTables, SelectedPlanIsStoredEvenWhenTheRowsAreRefused) {
  CNetUserHisakuElement* t = GetNetUserHisakuElement();
  // The two ids differ, so reading 19 from record 1 below shows that the rows kept their order.
  const std::string plans = NetUserHisakuBuilder().PlanId(7).bytes() + NetUserHisakuBuilder().PlanId(19).bytes();
  ASSERT_TRUE(ImportNetUserHisaku(t, plans.data(), plans.size(), 2, 19));
  EXPECT_EQ(t->selected_plan(), 19);
  EXPECT_EQ(gamedata::net_user_hisaku::PlanId::Get(GetNetUserHisaku(1)->record()), 19);
  // The builder was given a single id, yet both fields must read 19.
  EXPECT_EQ(gamedata::net_user_hisaku::PlanIdCopy::Get(GetNetUserHisaku(1)->record()), 19);
  // 257 is one over the limit of 256, so the rows are refused while the selection still moves to
  // 25.
  EXPECT_FALSE(ImportNetUserHisaku(t, plans.data(), plans.size(), 257, 25));
  EXPECT_EQ(t->selected_plan(), 25);
  // 15 bytes are too few for two records. The selection is stored again, and -1 is taken as it
  // stands.
  EXPECT_FALSE(ImportNetUserHisaku(t, plans.data(), 15, 2, -1));
  EXPECT_EQ(t->selected_plan(), -1);
  // The count is still that of the one accepted import, so after a refusal the selection and the
  // rows can come from different calls.
  EXPECT_EQ(t->count(), 2);
}

TEST_F(OnlineTables, RankingTakesItsOwnEntryFirst) {
  CNetRankingElement* t = GetNetRankingElement();
  EXPECT_EQ(t->GetTopEntryRank(), 0) << "count 0";
  // Builds the service's layout, the own entry and then the rows. count is what the own entry
  // claims and rows is what really follows, so the two can be made to differ.
  auto blob = [](int count, const char* date, int rows, int first_entry) {
    std::string s = RankingOwnEntryBuilder().Count(count).Date(date).bytes();
    for (int i = 0; i < rows; ++i) s += NetRankingBuilder().Name("P").EntryNumber(first_entry + i).bytes();
    return s;
  };
  // The rows are numbered 40, 41 and 42, and the top entry's rank below is the first of them.
  const std::string three = blob(3, "2024-06-01 12:00:00", 3, 40);
  ASSERT_TRUE(ImportNetRanking(t, three.data(), three.size()));
  EXPECT_EQ(t->count(), 3);
  EXPECT_EQ(t->GetTopEntryRank(), 40);
  // The year and the seconds are dropped: 2024-06-01 12:00:00 is shown as 06/01 12:00.
  EXPECT_EQ(std::string(GetNetRankingDate(t)), "06/01 12:00");

  // 150 entries: the block is taken, the rows and count stay.
  const std::string many = blob(150, "2024-07-02 08:30:00", 0, 0);
  // The blob has no rows behind its claim of 150 and still succeeds, so for such a count the
  // import does not demand them.
  ASSERT_TRUE(ImportNetRanking(t, many.data(), many.size()));
  EXPECT_EQ(t->count(), 3);
  EXPECT_EQ(t->GetTopEntryRank(), 40);
  EXPECT_EQ(gamedata::net_ranking::OwnCount::Get(t->own_entry()), 150);
  EXPECT_EQ(std::string(GetNetRankingDate(t)), "07/02 08:30");

  // Short data: nothing at all changes.
  const std::string short_rows = blob(2, "2024-08-03 00:00:00", 1, 90);
  // Two rows are claimed and one is there.
  EXPECT_FALSE(ImportNetRanking(t, short_rows.data(), short_rows.size()));
  EXPECT_FALSE(ImportNetRanking(t, short_rows.data(), 63));
  // The own entry still says 150 and not 2, so the size is checked before the block is stored. The
  // owned plans differ here: they keep the selection even on a refusal.
  EXPECT_EQ(gamedata::net_ranking::OwnCount::Get(t->own_entry()), 150);

  // An own entry with count 0 is a complete blob and empties the table.
  const std::string none = blob(0, "", 0, 0);
  ASSERT_TRUE(ImportNetRanking(t, none.data(), none.size()));
  EXPECT_EQ(t->count(), 0);
  EXPECT_EQ(t->GetTopEntryRank(), 0);
  EXPECT_EQ(GetNetRanking(0), nullptr);
}

TEST_F(OnlineTables, RecordCopies) {
  struct Copy {
    const char* name;
    bool (*import)(const void*, size_t);
    uint8_t* record;
    // How many bytes the import needs and copies.
    size_t bytes;
    // The size of the whole target record. It exceeds bytes for the match result, which covers the
    // first 160 of the profile's 264 bytes.
    size_t record_bytes;
  };
  CGameData& gd = g_game_data;
  const Copy copies[] = {
      {"event", &ImportNetEvent, gd.m_net_event.data(), 528, 528},
      {"config", &ImportNetConfig, gd.m_net_config.data(), 184, 184},
      {"profile", &ImportNetUser, gd.m_net_user.data(), 264, 264},
      {"match result", &ImportNetUserMatchResult, gd.m_net_user.data(), 160, 264},
      {"second profile", &ImportNetUser2, gd.m_net_user2.data(), 216, 216},
      {"deck", &ImportNetDeck, gd.m_net_deck.data(), 288, 288},
  };
  for (const Copy& c : copies) {
    SCOPED_TRACE(c.name);
    // The target is filled with 'o' and the source with 'n', so each byte shows whether the import
    // reached it.
    std::memset(c.record, 'o', c.record_bytes);
    const std::string data(c.bytes + 10, 'n');
    EXPECT_FALSE(c.import(data.data(), c.bytes - 1));
    EXPECT_EQ(c.record[0], 'o');
    // The length of 1000 would satisfy each of the imports, so the null pointer is what gets
    // refused.
    EXPECT_FALSE(c.import(nullptr, 1000));
    ASSERT_TRUE(c.import(data.data(), data.size()));
    EXPECT_EQ(c.record[c.bytes - 1], 'n');
    // Looks at the first byte past a partial copy: byte 160 of the profile must still be 'o'. For
    // a copy of the whole record that index would lie outside it, hence the condition.
    if (c.bytes < c.record_bytes) {
      EXPECT_EQ(c.record[c.bytes], 'o');
    }
  }
}

class Cards : public OnlineTables {
 protected:
  void SetUp() override {
    OnlineTables::SetUp();
    NetConfigBuilder config;
    // Entry i is the experience at which level i + 2 begins: 100 opens level 2 and 3600 opens
    // level 9.
    const int thresholds[] = {100, 300, 600, 1000, 1500, 2100, 2800, 3600};
    for (int i = 0; i < 8; ++i) config.Threshold(i, thresholds[i]);
    ASSERT_TRUE(ImportNetConfig(config.bytes().data(), config.size()));
    Put(g_game_data.m_tactics, 4, TacticBuilder().Name("奇襲"_sj).Description("不意を突く"_sj));
    // Put writes the record but leaves the count alone, and a tactic past the count has no name.
    // The count must therefore cover record 4.
    g_game_data.m_tactics.set_count(69);
  }
  // A card's master index is its position in this list. The masters go through the real import, so
  // a second call replaces the first set.
  void Masters(const std::vector<NetCardBuilder>& masters) {
    const std::string data = ConcatRecords(masters);
    ASSERT_TRUE(ImportNetCards(GetNetCardElement(), data.data(), data.size(), static_cast<int>(masters.size())));
  }
  // Writes an owned card straight into the table and returns the live entry. The count grows when
  // needed and never shrinks: slot 4 on a count of 4 makes it 5. Calling it again for the same
  // slot overwrites the record behind the earlier pointer.
  CNetUserCard* Owned(int slot, NetUserCardBuilder b) {
    Put(g_game_data.m_net_user_card, slot, b);
    if (g_game_data.m_net_user_card.count() <= slot) g_game_data.m_net_user_card.set_count(slot + 1);
    return GetNetUserCard(slot);
  }
};

TEST_F(Cards, LevelsFromExperience) {
  // Pairs on both sides of a threshold, such as 299 and 300, fix that the threshold itself belongs
  // to the higher level. Negative experience stays at level 1 and a very large amount at level 9.
  const int levels[][2] = {{0, 1}, {99, 1}, {100, 2}, {299, 2}, {300, 3}, {3599, 8}, {3600, 9}, {100000, 9}, {-5, 1}};
  for (const auto& l : levels) EXPECT_EQ(GetCardLevelForExp(l[0]), l[1]) << l[0];

  Masters({NetCardBuilder().Leadership(70).War(60).Intelligence(50)});
  // 450 lies between 300 and 600, so the level is 3, with 450 - 300 = 150 gained in it and a span
  // of 600 - 300 = 300. Each ability is the master's value plus level - 1, which makes leadership
  // 70 + 2 = 72.
  const CNetUserCard* c = Owned(0, NetUserCardBuilder().MasterIndex(0).Experience(450).StoredLevel(3));
  EXPECT_EQ(GetUserCardLevel(c), 3);
  EXPECT_EQ(GetUserCardExpInLevel(c), 150);
  EXPECT_EQ(GetUserCardLevelSpan(c), 300);
  EXPECT_EQ(GetUserCardLevelExp(c), 600) << "T[stored level - 1]";
  EXPECT_EQ(GetUserCardLeadership(c), 72);
  EXPECT_EQ(GetUserCardWar(c), 62);
  EXPECT_EQ(GetUserCardIntelligence(c), 52);

  // Level 1 has no threshold below it, so its span runs from 0 to 100 and the ability gets no
  // bonus.
  const CNetUserCard* l1 = Owned(1, NetUserCardBuilder().MasterIndex(0).Experience(40).StoredLevel(1));
  EXPECT_EQ(GetUserCardLeadership(l1), 70);
  EXPECT_EQ(GetUserCardExpInLevel(l1), 40);
  EXPECT_EQ(GetUserCardLevelSpan(l1), 100);
  // 1000 is exactly where level 5 begins, and the bonus is 4.
  const CNetUserCard* l5 = Owned(2, NetUserCardBuilder().MasterIndex(0).Experience(1000).StoredLevel(5));
  EXPECT_EQ(GetUserCardLeadership(l5), 74);

  // Stored level 0 counts as 1; stored level 9 wraps to T[0], and the level-9
  // span is T[0] - T[7], as the screens expect.
  EXPECT_EQ(GetUserCardLevelExp(Owned(3, NetUserCardBuilder().MasterIndex(0).StoredLevel(0))), 100);
  const CNetUserCard* top = Owned(4, NetUserCardBuilder().MasterIndex(0).Experience(3700).StoredLevel(9));
  EXPECT_EQ(GetUserCardLevelExp(top), 100);
  EXPECT_EQ(GetUserCardLevel(top), 9);
  EXPECT_EQ(GetUserCardLevelSpan(top), 100 - 3600);
  // 3700 - 3600 = 100: progress is still counted from the last threshold, although there is no
  // next one.
  EXPECT_EQ(GetUserCardExpInLevel(top), 100);
}

TEST(OnlineTablesRanks, RankFromValue) {
  // A rank every 1000 points up to the highest, 29; no negative rank.
  const int32_t cases[][2] = {{0, 0},      {999, 0},    {1000, 1},   {1999, 1},     {28999, 28},
                              {29000, 29}, {29999, 29}, {30000, 29}, {1000000, 29}, {INT32_MAX, 29},
                              {-1, 0},     {-999, 0},   {-1000, 0},  {-1500, 0},    {INT32_MIN, 0}};
  // The expected value is the second of each pair. Plain division by 1000 would give -1 for -1500
  // and 2147483 for INT32_MAX, so the result has to be held to 0..29 at both ends.
  for (const auto& c : cases) EXPECT_EQ(c[1], RankFromValue(c[0])) << c[0];
}

TEST_F(Cards, NeutralValuesWithoutAMaster) {
  Masters({NetCardBuilder().OfficerId(3)});
  // There is one master, so index 1 is the first that has none. The 5000 experience would mean
  // level 9, yet the abilities below read 1, so no level bonus is added to a neutral value.
  const CNetUserCard* orphan = Owned(0, NetUserCardBuilder().MasterIndex(1).Experience(5000));
  // -1 stands for no officer because 0 is a real officer number. Skills use -1 too, while the
  // abilities and the cost fall back to 1.
  EXPECT_EQ(GetUserCardOfficerId(orphan), -1);
  EXPECT_EQ(std::string(GetUserCardName(orphan)), "");
  EXPECT_EQ(std::string(GetUserCardReading(orphan)), "");
  EXPECT_EQ(GetUserCardLeadership(orphan), 1);
  EXPECT_EQ(GetUserCardWar(orphan), 1);
  EXPECT_EQ(GetUserCardIntelligence(orphan), 1);
  EXPECT_EQ(GetUserCardHeika(orphan), 0);
  EXPECT_EQ(GetUserCardTacticId(orphan), 0);
  EXPECT_EQ(std::string(GetUserCardTacticName(orphan)), "");
  EXPECT_EQ(std::string(GetUserCardTacticText(orphan)), "");
  EXPECT_EQ(GetUserCardTroops(orphan), 0);
  EXPECT_EQ(GetUserCardCost(orphan), 1);
  EXPECT_EQ(GetUserCardSkill(orphan, 0), -1);
  EXPECT_EQ(GetUserCardRarity(orphan), 0);
  EXPECT_EQ(std::string(GetUserCardBiography(orphan)), "");
}

TEST_F(Cards, ValuesFromTheMaster) {
  Masters({NetCardBuilder(), NetCardBuilder()
                                 .OfficerId(3)
                                 .FamilyName("堀"_sj)
                                 .GivenName("陽"_sj)
                                 .Reading("ほりよう"_sj)
                                 .Troops(4500)
                                 .Cost(7)
                                 .Heika(2)
                                 .Tactic(4)
                                 .Skill(0, 12)
                                 .Skill(4, -1)
                                 .Rarity(5)});
  // Points at the second master, so a reader that ignored the index and took master 0 would return
  // the defaults and fail.
  const CNetUserCard* c = Owned(0, NetUserCardBuilder().MasterIndex(1));
  EXPECT_EQ(GetUserCardOfficerId(c), 3);
  EXPECT_EQ(std::string(GetUserCardName(c)), std::string("堀陽"_sj));
  EXPECT_EQ(std::string(GetUserCardReading(c)), std::string("ほりよう"_sj));
  EXPECT_EQ(GetUserCardTroops(c), 4500);
  EXPECT_EQ(GetUserCardCost(c), 7);
  EXPECT_EQ(GetUserCardHeika(c), 2);
  EXPECT_EQ(GetUserCardTacticId(c), 4);
  EXPECT_EQ(std::string(GetUserCardTacticName(c)), std::string("奇襲"_sj));
  EXPECT_EQ(std::string(GetUserCardTacticText(c)), std::string("不意を突く"_sj));
  EXPECT_EQ(GetUserCardSkill(c, 0), 12);
  // A stored -1 is returned as it is. Slots outside 0..4 give 0 instead, which differs from the -1
  // of a card without a master.
  EXPECT_EQ(GetUserCardSkill(c, 4), -1);
  EXPECT_EQ(GetUserCardSkill(c, 5), 0);
  EXPECT_EQ(GetUserCardSkill(c, -1), 0);
  EXPECT_EQ(GetUserCardRarity(c), 5);
  const CNetUserCard* no_tactic = Owned(1, NetUserCardBuilder().MasterIndex(0));
  EXPECT_EQ(GetUserCardTacticId(no_tactic), 0);
  // The card still carries tactic 4, but the table now ends before it. This comes last because it
  // takes the tactics away from the checks above.
  g_game_data.m_tactics.set_count(0);
  EXPECT_EQ(std::string(GetUserCardTacticName(c)), "") << "no such tactic";
}

TEST_F(Cards, NamesFillingTheirFieldsAreReadWithinThem) {
  // 5 and 10 bytes without a NUL, then the reading.
  Masters({NetCardBuilder().FamilyName("ABCDE").GivenName("0123456789").Reading("r"),
           NetCardBuilder().FamilyName("").GivenName("G"), NetCardBuilder().FamilyName("F").GivenName("")});
  EXPECT_EQ(std::string(GetNetCardName(GetNetCard(0))), "ABCDE0123456789");
  // With one part empty the other stands alone, without a separator.
  EXPECT_EQ(std::string(GetNetCardName(GetNetCard(1))), "G");
  EXPECT_EQ(std::string(GetNetCardName(GetNetCard(2))), "F");
}

// The text lives in one static string that the next call overwrites, so a caller must copy it
// before asking again.
const char* BiographySource(int32_t message_id) {
  static std::string text;
  text = "message " + std::to_string(message_id);
  return text.c_str();
}

TEST_F(Cards, BiographySwitch) {
  SetOfficerBiographySource(&BiographySource);
  Put(g_game_data.m_person, 3, PersonBuilder::Blank(3).GivenName("X"));
  // The three cards tell the conditions apart: source -1 with an officer who was set up, source 0
  // with the same officer, and source -1 with officer 1500, whom this test never puts in the
  // table. Only the first has a text, message 15003 for officer 3.
  Masters({NetCardBuilder().OfficerId(3).BiographySource(-1), NetCardBuilder().OfficerId(3).BiographySource(0),
           NetCardBuilder().OfficerId(1500).BiographySource(-1)});
  EXPECT_EQ(std::string(GetNetCardBiography(GetNetCard(0))), "message 15003");
  EXPECT_EQ(std::string(GetNetCardBiography(GetNetCard(1))), "");
  EXPECT_EQ(std::string(GetNetCardBiography(GetNetCard(2))), "");
  EXPECT_EQ(std::string(GetUserCardBiography(Owned(0, NetUserCardBuilder().MasterIndex(0)))), "message 15003");
}

TEST_F(Cards, ObtainedCards) {
  const std::string gets = ConcatRecords(std::vector<NetUserCardGetBuilder>{
      NetUserCardGetBuilder().MasterIndex(7), NetUserCardGetBuilder().MasterIndex(999),
      NetUserCardGetBuilder().MasterIndex(7), NetUserCardGetBuilder().MasterIndex(-1)});
  // Four records are passed with n = 3, so the last one, with index -1, stays outside the table.
  ASSERT_TRUE(ImportNetUserCardGets(GetNetUserCardGetElement(), gets.data(), gets.size(), 3));
  CNetUserCardGetElement* t = GetNetUserCardGetElement();
  // Index 7 is there twice, in records 0 and 2, and the search returns the first.
  EXPECT_EQ(FindObtainedCard(t, 7), t->Item(0));
  EXPECT_EQ(FindObtainedCard(t, 999), t->Item(1));
  EXPECT_EQ(FindObtainedCard(t, 1000), nullptr);
  EXPECT_EQ(FindObtainedCard(t, -1), nullptr) << "record 3 lies past the count";
  EXPECT_TRUE(IsCardObtained(t, 7));
  EXPECT_FALSE(IsCardObtained(t, 8));
}

TEST_F(OnlineTables, HistoryAndProfileReaders) {
  // Longer than the reader shows: the first 30 characters are kept and an ellipsis is added.
  const std::string long_name(40, 'n');
  std::vector<NetHistoryBuilder> rows;
  for (int result = 0; result < 4; ++result) {
    rows.push_back(
        NetHistoryBuilder().Name(result == 0 ? long_name : "Rival").Date("2024-05-12 10:20:30").Result(result));
  }
  const std::string data = ConcatRecords(rows);
  ASSERT_TRUE(ImportNetHistory(GetNetHistoryElement(), data.data(), data.size(), 4));
  EXPECT_EQ(std::string(GetNetHistoryName(GetNetHistory(0))), std::string(30, 'n') + "…"_sj);
  EXPECT_EQ(std::string(GetNetHistoryName(GetNetHistory(1))), "Rival");
  EXPECT_EQ(std::string(GetNetHistoryDate(GetNetHistory(1))), "05/12 10:20");
  // Indexed by the stored result. 3 is not a known result and gives an empty text.
  const std::string results[] = {"敗北"_sj, "勝利"_sj, "引分"_sj, ""};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(GetNetHistoryResultText(GetNetHistory(i))), results[i]);

  NetUserBuilder profile;
  // The name has 14 characters, of which the short form keeps 10 and adds the ellipsis. Slots 0
  // and 5 are the two ends of the valid range.
  profile.Name("ProfileName123").Slot(0, 11).Slot(5, -6);
  ASSERT_TRUE(ImportNetUser(profile.bytes().data(), profile.size()));
  EXPECT_EQ(std::string(GetNetUserNameShort(&g_game_data.m_net_user)), "ProfileNam" + std::string("…"_sj));
  EXPECT_EQ(GetNetUserSlotValue(&g_game_data.m_net_user, 0), 11);
  EXPECT_EQ(GetNetUserSlotValue(&g_game_data.m_net_user, 5), -6);
  // Slots outside 0..5 give -1. A stored value may be negative as well, as the -6 above shows, so
  // the sign alone does not mark a bad slot.
  EXPECT_EQ(GetNetUserSlotValue(&g_game_data.m_net_user, 6), -1);
  EXPECT_EQ(GetNetUserSlotValue(&g_game_data.m_net_user, -1), -1);

  const std::string ranking =
      RankingOwnEntryBuilder().Count(1).bytes() + NetRankingBuilder().Name("TwelveBytes!").bytes();
  ASSERT_TRUE(ImportNetRanking(GetNetRankingElement(), ranking.data(), ranking.size()));
  // Twelve characters come back whole, with nothing cut and nothing of the following bytes
  // appended.
  EXPECT_EQ(std::string(GetNetRankingName(GetNetRanking(0))), "TwelveBytes!");
  // The own entry was built without a date, which must read as an empty text and not as bare
  // separators.
  EXPECT_EQ(std::string(GetNetRankingDate(GetNetRankingElement())), "");
}

}  // namespace
