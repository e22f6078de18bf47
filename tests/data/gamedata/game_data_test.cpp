// The game data object: record layouts read from literal bytes, the getter
// ranges of every table, linking and construction.
#include "data/gamedata/game_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/gamedata/place_rules.h"
#include "data/gamedata/record_fields.h"
#include "data/gamedata/person_rules.h"
#include "tests/data/gamedata/gamedata_test_support.h"

namespace {

using namespace gamedata;
using orvex::test::GameDataTest;
using orvex::test::SetRecordWord;
using GameData = GameDataTest;

// One word of literal bytes and what the program reads from it.
struct LayoutCase {
  const char* what;
  // A callable and not a pointer, so the record's address is looked up when the case runs.
  std::function<uint8_t*()> record;
  int offset;
  uint32_t word;
  // Receives the start of the record and not the word, so a field defined with a wrong offset
  // reads other bytes and fails.
  std::function<int(const uint8_t*)> read;
  int expected;
};

TEST_F(GameData, FieldsReadFromLiteralWords) {
  auto officer = [] { return g_game_data.m_person.Record(7); };
  auto force = [] { return g_game_data.m_force.Record(3); };
  auto item = [] { return g_game_data.m_item.Record(9); };
  auto rank = [] { return g_game_data.m_rank.Record(2); };
  auto tactic = [] { return g_game_data.m_tactics.Record(1); };
  // In the first word, 0x0025982B >> 11 is 0x4B3: its low four bits give status 3 and the bits
  // above them give affinity 75. Many fields are signed, so all ones read as -1, and face 0x805
  // reads as 2053 - 4096 = -2043. Location 2048 guards the field's width: it is 13 bits wide from
  // bit 17, and a signed field of 12 bits would return -2048 instead.
  const LayoutCase cases[] = {
      {"valour", officer, 156, 0x0025982Bu, [](const uint8_t* r) { return person::Valour::Get(r); }, 3},
      {"rank", officer, 156, 0x0025982Bu, [](const uint8_t* r) { return person::Rank::Get(r); }, 5},
      {"status", officer, 156, 0x0025982Bu, [](const uint8_t* r) { return person::Status::Get(r); }, 3},
      {"affinity", officer, 156, 0x0025982Bu, [](const uint8_t* r) { return person::Affinity::Get(r); }, 75},
      {"service year", officer, 232, 0x3FFFFD18u, [](const uint8_t* r) { return person::ServiceYear::Get(r); }, 280},
      {"district", officer, 232, 0x3FFFFD18u, [](const uint8_t* r) { return person::District::Get(r); }, -1},
      {"location", officer, 232, 0x3FFFFD18u, [](const uint8_t* r) { return person::Location::Get(r); }, -1},
      {"location 2048", officer, 232, 2048u << 17, [](const uint8_t* r) { return person::Location::Get(r); }, 2048},
      {"id", officer, 0, 0xFFFFF007u, [](const uint8_t* r) { return person::Id::Get(r); }, 7},
      {"face", officer, 60, (0x805u << 2) | 1u, [](const uint8_t* r) { return person::Face::Get(r); }, -2043},
      {"sex", officer, 60, (0x805u << 2) | 1u, [](const uint8_t* r) { return person::Sex::Get(r); }, 1},
      {"birth year", officer, 64, 0xC0100000u | 250u, [](const uint8_t* r) { return person::BirthYear::Get(r); }, 250},
      {"death cause", officer, 64, 0xC0100000u | 250u, [](const uint8_t* r) { return person::DeathCause::Get(r); }, -1},
      {"salary change", officer, 228, 0xFFFFu << 9, [](const uint8_t* r) { return person::SalaryChange::Get(r); }, -1},
      {"salary change +", officer, 228, 0x7FFFu << 9, [](const uint8_t* r) { return person::SalaryChange::Get(r); },
       32767},
      {"speech tone", officer, 224, 16u << 6, [](const uint8_t* r) { return person::SpeechTone::Get(r); }, 16},
      {"injury", officer, 236, 7u << 18, [](const uint8_t* r) { return person::Injury::Get(r); }, 7},
      {"ruler", force, 0, (12u << 7) | (1u << 19) | 5u, [](const uint8_t* r) { return force::Ruler::Get(r); }, 12},
      {"player flag", force, 0, (12u << 7) | (1u << 19) | 5u,
       [](const uint8_t* r) { return force::PlayerFlag::Get(r); }, 1},
      {"own index", force, 0, (12u << 7) | (1u << 19) | 5u, [](const uint8_t* r) { return force::OwnIndex::Get(r); },
       5},
      {"force kind", force, 312, (1u << 16) | 3u, [](const uint8_t* r) { return force::Kind::Get(r); }, 3},
      {"troop flag", force, 312, (1u << 16) | 3u, [](const uint8_t* r) { return force::TroopFlag::Get(r); }, 1},
      {"item bonus", item, 32, (0x7FFu << 10) | (1u << 6), [](const uint8_t* r) { return item::Bonus::Get(r); }, -1},
      {"item ability", item, 32, (0x7FFu << 10) | (1u << 6),
       [](const uint8_t* r) { return item::BonusAbility::Get(r); }, 1},
      {"granted skill", item, 32, 25u << 21, [](const uint8_t* r) { return item::GrantedSkill::Get(r); }, 25},
      {"rank troops", rank, 28, (0x1Fu << 19) | (3u << 16) | 2000u,
       [](const uint8_t* r) { return rank::TroopValue::Get(r); }, 2000},
      {"rank bonus", rank, 28, (0x1Fu << 19) | (3u << 16) | 2000u, [](const uint8_t* r) { return rank::Bonus::Get(r); },
       -1},
      {"rank kind", rank, 28, (0x1Fu << 19) | (3u << 16) | 2000u,
       [](const uint8_t* r) { return rank::BonusKind::Get(r); }, 3},
      {"damage type", tactic, 112, (1u << 20) | 0xFFFFFu, [](const uint8_t* r) { return tactic::DamageType::Get(r); },
       1},
      {"time coefficient", tactic, 112, (1u << 20) | 0xFFFFFu,
       [](const uint8_t* r) { return tactic::TimeCoefficient::Get(r); }, -1},
      {"leadership modifier", tactic, 92, 0x80u << 21,
       [](const uint8_t* r) { return tactic::LeadershipModifier::Get(r); }, -128},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t* r = c.record();
    SetRecordWord(r, c.offset, c.word);
    EXPECT_EQ(c.read(r), c.expected);
    // Several cases share one record, so the word is cleared to keep its bits out of the cases
    // that follow.
    SetRecordWord(r, c.offset, 0);
  }
}

// A text field of room 4 at offset 2: the record's own bytes when a NUL
// ends the text within the room, else a copy of the room's whole
// characters (a double-byte character cut by the room's end left out).
TEST(RecordFieldText, TheRecordsBytesOrACopyOfTheRoom) {
  // In the entry with \x82, that byte starts a two-byte character in the last place of the room
  // and its second half lies outside, so the text ends after abc. A room of 0 gives an empty copy,
  // although the bytes there are not NUL.
  struct Case {
    std::string field;  // the bytes from the field's offset on
    int room;
    bool own;  // the record's bytes, not a copy
    std::string text;
  };
  const Case cases[] = {
      {std::string("\0bcdef", 6), 4, true, ""},           {std::string("ab\0def", 6), 4, true, "ab"},
      {std::string("abc\0ef", 6), 4, true, "abc"},        {std::string("abcd\0f", 6), 4, false, "abcd"},
      {std::string("abc\x82\xa0\0", 6), 4, false, "abc"}, {std::string("abcdef", 6), 0, false, ""},
  };
  for (const Case& c : cases) {
    // The two leading letters put the field at offset 2. The string must outlive the returned
    // text, which may point straight into it.
    const std::string record = "XY" + c.field;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
    const char* text = FieldText(bytes, 2, c.room);
    // Compares addresses, not contents: equality means the record's own bytes were returned, which
    // is possible only when a NUL lies within the room.
    EXPECT_EQ(text == record.data() + 2, c.own) << c.text;
    EXPECT_EQ(std::string(text), c.text);
  }
}

TEST_F(GameData, SettingAFieldKeepsItsNeighbours) {
  uint8_t* r = g_game_data.m_person.Record(0);
  // Starts from all ones, so that a setter clearing too many bits would leave zeros in a
  // neighbouring field.
  SetRecordWord(r, 156, 0xFFFFFFFFu);
  person::Status::Set(r, 2);
  // Status occupies bits 11 to 14. Exactly those four are replaced by 2, and the other 28 bits
  // stay 1.
  EXPECT_EQ(LoadLe32(r + 156), (0xFFFFFFFFu & ~(0xFu << 11)) | (2u << 11));
  person::Affinity::Set(r, -1000);  // cut to 9 bits
  // The low nine bits of -1000 are 24, since -1000 + 1024 = 24, and the field reads back as 24.
  // The setter wraps a value that is too large; it neither clamps nor rejects it.
  EXPECT_EQ(person::Affinity::Get(r), ExtendBits(static_cast<uint32_t>(-1000), 9, true));
  EXPECT_EQ(person::Valour::Get(r), -1);
}

TEST_F(GameData, ConstructionLeavesEmptyActionUnitsAndZeroCounts) {
  // The last record is inspected, so construction must have reached the end of the table. An empty
  // action unit is not a zeroed one: its first seven words carry fields of all ones, which read as
  // -1, and the bytes from 28 to 59 are 0.
  const uint8_t* unit = g_game_data.m_action_unit.Record(1299);
  EXPECT_EQ(LoadLe32(unit), 0x0007FFFFu);
  for (int w = 1; w <= 5; ++w) EXPECT_EQ(LoadLe32(unit + 4 * w), 0xFFFFFFFFu);
  EXPECT_EQ(LoadLe32(unit + 24), 0x00003FFFu);
  for (int o = 28; o < 60; ++o) EXPECT_EQ(unit[o], 0) << o;
  const CActionUnit* wrapper = GetActionUnit(0);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(action_unit::Kind::Get(wrapper->record()), -1);
  EXPECT_EQ(action_unit::City::Get(wrapper->record()), -1);
  int v[3];
  EXPECT_EQ(GetActionUnitFacilities(wrapper, v), 0);

  // Tables with a count start at 0, so their getters answer null until a count has been set, even
  // though the record storage already exists.
  EXPECT_EQ(g_game_data.m_tactics.count(), 0);
  EXPECT_EQ(g_game_data.m_hisaku.count(), 0);
  EXPECT_EQ(g_game_data.m_net_card.count(), 0);
  EXPECT_EQ(g_game_data.m_net_ranking.count(), 0);

  // Undoes the linking: the wrappers still exist, but their record pointers are null, and IsValid
  // must answer false without reading a record. LinkAll has to run before the records are used
  // through the wrappers again.
  g_game_data.ResetToConstructedState();
  EXPECT_EQ(g_game_data.progress_pointer(), nullptr);
  EXPECT_EQ(GetPersonElement()->Item(0)->record(), nullptr);
  EXPECT_FALSE(GetPersonElement()->Item(0)->IsValid());
}

// Getters over every table that has one.
struct GetterCase {
  const char* name;
  std::function<const CObject*(int)> get;
  // The highest index the getter may answer, so a table of 40 records has 39 here. For a table
  // with a count this is the getter's fixed limit.
  int last;
  std::function<void(int)> set_count;  // null for tables without a count
};

TEST_F(GameData, GettersAnswerNullOutsideTheirRange) {
  // An empty std::function converts to false, which is how the loop below recognises a table
  // without a count.
  auto none = std::function<void(int)>();
  const GetterCase cases[] = {
      {"GetCity", [](int i) { return GetCity(i); }, 39, none},
      {"GetDistrict", [](int i) { return GetDistrict(i); }, 39, none},
      {"GetForce", [](int i) { return GetForce(i); }, 39, none},
      {"GetGunzei", [](int i) { return GetGunzei(i); }, 41, none},
      {"GetItem", [](int i) { return GetItem(i); }, 299, none},
      {"GetButai", [](int i) { return GetButai(i); }, 1299, none},
      {"GetKingdom", [](int i) { return GetKingdom(i); }, 36, none},
      {"GetPerson", [](int i) { return GetPerson(i); }, 1499, none},
      {"GetRank", [](int i) { return GetRank(i); }, 81, none},
      {"GetActionUnit", [](int i) { return GetActionUnit(i); }, 1299, none},
      {"GetHouse", [](int i) { return GetHouse(i); }, 479, none},
      {"GetHouseDesign", [](int i) { return GetHouseDesign(i); }, 39, none},
      {"GetSingleCombatCard", [](int i) { return GetSingleCombatCard(i); }, 7, none},
      {"GetSkill", [](int i) { return GetSkill(i); }, 19, none},
      {"GetTechnology", [](int i) { return GetTechnology(i); }, 21, none},
      {"GetPersonBiography", [](int i) { return GetPersonBiography(i); }, 199, none},
      {"GetHisaku", [](int i) { return GetHisaku(i); }, 19, [](int n) { g_game_data.m_hisaku.set_count(n); }},
      {"GetHeika", [](int i) { return GetHeika(i); }, 4, [](int n) { g_game_data.m_heika.set_count(n); }},
      {"GetTactics", [](int i) { return GetTactics(i); }, 68, [](int n) { g_game_data.m_tactics.set_count(n); }},
      {"GetNetUserCard", [](int i) { return GetNetUserCard(i); }, 999,
       [](int n) { g_game_data.m_net_user_card.set_count(n); }},
      {"GetNetUserHisaku", [](int i) { return GetNetUserHisaku(i); }, 255,
       [](int n) { g_game_data.m_net_user_hisaku.set_count(n); }},
      {"GetNetHistory", [](int i) { return GetNetHistory(i); }, 19,
       [](int n) { g_game_data.m_net_history.set_count(n); }},
      {"GetNetRanking", [](int i) { return GetNetRanking(i); }, 99,
       [](int n) { g_game_data.m_net_ranking.set_count(n); }},
      {"GetNetCard", [](int i) { return GetNetCard(i); }, 999, [](int n) { g_game_data.m_net_card.set_count(n); }},
      {"GetNetItem", [](int i) { return GetNetItem(i); }, 999, [](int n) { g_game_data.m_net_item.set_count(n); }},
      {"GetNetParts", [](int i) { return GetNetParts(i); }, 999, [](int n) { g_game_data.m_net_parts.set_count(n); }},
      {"GetNetCompose", [](int i) { return GetNetCompose(i); }, 999,
       [](int n) { g_game_data.m_net_compose.set_count(n); }},
  };
  for (const GetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.set_count) {
      // With a count of 0 even index 0 must be refused; the count is then raised to cover the
      // whole range, because the lookups of the first and last record below depend on it.
      c.set_count(0);
      EXPECT_EQ(c.get(0), nullptr) << "count 0";
      c.set_count(c.last + 1);
    }
    EXPECT_EQ(c.get(-1), nullptr);
    EXPECT_EQ(c.get(c.last + 1), nullptr);
    EXPECT_EQ(c.get(1 << 30), nullptr);
    const CObject* first = c.get(0);
    const CObject* last = c.get(c.last);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(first->record(), nullptr);
    if (c.set_count) {
      // The count is an exclusive limit: with a count of 999, index 999 gives null and index 998
      // gives a record.
      c.set_count(c.last);
      EXPECT_EQ(c.get(c.last), nullptr) << "at the count";
      EXPECT_NE(c.get(c.last - 1), nullptr);
      c.set_count(1 << 20);  // a count beyond the capacity answers only the range
      EXPECT_EQ(c.get(c.last + 1), nullptr);
      // Puts the count back to 0, so the global table does not carry a huge count into later
      // checks.
      c.set_count(0);
    }
  }
}

// An index must lie below both the count and a fixed cap, which is 69 for tactics, 5 for heika and
// 20 for hisaku. With a count of 69, tactic 68 is the last one found; raising the count to 256
// still does not open 69. Loading more records than the cap therefore does not make them reachable
// through these getters.
TEST_F(GameData, CappedGettersIgnoreRecordsBeyondTheirCap) {
  g_game_data.m_tactics.set_count(68);
  EXPECT_EQ(GetTactics(68), nullptr);
  g_game_data.m_tactics.set_count(69);
  EXPECT_NE(GetTactics(68), nullptr);
  g_game_data.m_tactics.set_count(256);
  EXPECT_EQ(GetTactics(69), nullptr);
  g_game_data.m_heika.set_count(6);
  EXPECT_NE(GetHeika(4), nullptr);
  EXPECT_EQ(GetHeika(5), nullptr);
  g_game_data.m_hisaku.set_count(30);
  EXPECT_NE(GetHisaku(19), nullptr);
  EXPECT_EQ(GetHisaku(20), nullptr);
}

TEST_F(GameData, TypeCodesOfTheWrappers) {
  // These three getters answer null while their count is 0, so a count of 1 is needed to obtain a
  // wrapper. The entries that use Item(0) do not depend on a count.
  g_game_data.m_tactics.set_count(1);
  g_game_data.m_hisaku.set_count(1);
  g_game_data.m_heika.set_count(1);
  const std::pair<const CObject*, int> cases[] = {
      {GetPerson(0), 2},
      {GetCity(0), 3},
      {g_game_data.m_city_type.Item(0), 5},
      {GetForce(0), 6},
      {GetKingdom(0), 9},
      {GetDistrict(0), 10},
      {GetRank(0), 11},
      {GetItem(0), 12},
      {GetGunzei(0), 13},
      {GetButai(0), 14},
      {GetActionUnit(0), 15},
      {GetHouse(0), 16},
      {GetHouseDesign(0), 17},
      {GetHisaku(0), 18},
      {GetHeika(0), 19},
      {g_game_data.m_result.Item(0), 20},
      {GetSingleCombatCard(0), 21},
      {GetSkill(0), 22},
      {GetTactics(0), 23},
      {GetTechnology(0), 24},
      {g_game_data.m_make_name.Item(0), 25},
      {GetMakePersonElement()->Item(0), 26},
      {g_game_data.m_kaisou_data.Item(0), 27},
      {g_game_data.m_kaisou_data_kind.Item(0), 28},
      {g_game_data.m_event_save_data.Item(0), 29},
      {g_game_data.m_petition.Item(0), 30},
      {GetPersonBiography(0), 31},
      {&g_game_data.m_net_event, 33},
      {&g_game_data.m_net_user, 34},
      {&g_game_data.m_net_user2, 34},
      {g_game_data.m_net_user_card.Item(0), 35},
      {g_game_data.m_net_user_item.Item(0), 36},
      {g_game_data.m_net_user_hisaku.Item(0), 37},
      {g_game_data.m_net_user_parts.Item(0), 38},
      {g_game_data.m_net_user_card_get.Item(0), 39},
      {g_game_data.m_net_history.Item(0), 43},
      {&g_game_data.m_net_deck, 45},
      {g_game_data.m_net_card.Item(0), 47},
      {g_game_data.m_net_item.Item(0), 48},
      {g_game_data.m_net_parts.Item(0), 49},
      {g_game_data.m_net_compose.Item(0), 50},
      {g_game_data.m_net_ranking.Item(0), 51},
      {&g_game_data.m_net_config, 52},
      {GetAdjustParam(GetAdjustParamElement(), 0), 32},
  };
  for (const auto& [wrapper, code] : cases) {
    // Stops the test at a null wrapper, since the next line calls a method on it. The codes are
    // not unique for each object: m_net_user and m_net_user2 both answer 34.
    ASSERT_NE(wrapper, nullptr) << code;
    EXPECT_EQ(wrapper->GetTypeCode(), code);
  }
}

TEST_F(GameData, ValidityOfTheRecordKinds) {
  using namespace gamedata_tools;
  using orvex::test::Put;
  // An officer counts as valid when either name is present, so each name is tried alone, followed
  // by a record with neither.
  Put(g_game_data.m_person, 1, PersonBuilder::Blank(1).GivenName("A"));
  Put(g_game_data.m_person, 2, PersonBuilder::Blank(2).FamilyName("B"));
  Put(g_game_data.m_person, 3, PersonBuilder::Blank(3));
  EXPECT_TRUE(GetPerson(1)->IsValid());
  EXPECT_TRUE(GetPerson(2)->IsValid());
  EXPECT_FALSE(GetPerson(3)->IsValid());

  // The ruler decides whether a force exists: -1 means none, while 0 is a real officer number and
  // must count as valid.
  Put(g_game_data.m_force, 1, ForceBuilder().Ruler(-1));
  Put(g_game_data.m_force, 2, ForceBuilder().Ruler(0));
  EXPECT_FALSE(GetForce(1)->IsValid());
  EXPECT_TRUE(GetForce(2)->IsValid());

  // A nonzero byte at offset 4 is enough to make an item or a technology valid; the untouched
  // record beside it stays invalid.
  g_game_data.m_item.Record(5)[4] = 'x';
  EXPECT_TRUE(GetItem(5)->IsValid());
  EXPECT_FALSE(GetItem(6)->IsValid());
  g_game_data.m_technology.Record(1)[4] = 'x';
  EXPECT_TRUE(GetTechnology(1)->IsValid());
  EXPECT_FALSE(GetTechnology(2)->IsValid());
  // Both records are untouched here, yet they differ: a blank rank is invalid, while a blank skill
  // is valid. IsValid on a skill therefore does not tell whether it was filled in.
  EXPECT_FALSE(GetRank(0)->IsValid());
  EXPECT_TRUE(GetSkill(0)->IsValid());

  // Eight set bits from bit 9 mark the record as empty. Seven set bits, 0x7F, are already an
  // ordinary value, so the test must look at the whole field.
  SetRecordWord(g_game_data.m_kaisou_data.Record(0), 0, 0xFFu << 9);
  EXPECT_FALSE(g_game_data.m_kaisou_data.Item(0)->IsValid());
  SetRecordWord(g_game_data.m_kaisou_data.Record(0), 0, 0x7Fu << 9);
  EXPECT_TRUE(g_game_data.m_kaisou_data.Item(0)->IsValid());

  // Make-person record i stands for officer 1000 + i.
  Put(g_game_data.m_person, 1004, PersonBuilder::Blank(1004).GivenName("E"));
  // Validity is taken from the officer table, not from the make-person record: item 4 follows
  // officer 1004, who was just given a name, and item 5 follows the blank 1005.
  EXPECT_TRUE(GetMakePersonElement()->Item(4)->IsValid());
  EXPECT_FALSE(GetMakePersonElement()->Item(5)->IsValid());
  EXPECT_FALSE(GetMakePersonElement()->Item(299)->IsValid());  // officer 1299 empty
}

TEST_F(GameData, LinkAllClearsFourOnlineRecordsAndRewritesMakePerson) {
  // All five online records get a nonzero first byte, including m_net_event, the one that linking
  // must leave alone.
  for (CObject* record :
       std::initializer_list<CObject*>{&g_game_data.m_net_event, &g_game_data.m_net_user, &g_game_data.m_net_user2,
                                       &g_game_data.m_net_deck, &g_game_data.m_net_config}) {
    record->record()[0] = 0x5A;
  }
  g_game_data.m_net_event.data()[527] = 0x77;
  // Marks the last of the 184 bytes, so a clear that stops short of the end is noticed.
  g_game_data.m_net_config.data()[183] = 0x77;
  // Two different starting words: 0xDEADBEEF shows which upper bits survive the rewrite, and 0
  // shows that no upper bits are added.
  SetRecordWord(g_game_data.m_make_person.Record(0), 0, 0xDEADBEEFu);
  SetRecordWord(g_game_data.m_make_person.Record(299), 0, 0x00000000u);
  // Linking connects wrappers to records and must not touch the number of loaded records, so this
  // 7 has to survive.
  g_game_data.m_tactics.set_count(7);

  // The second run starts from the results of the first and must end in the same state, so LinkAll
  // may be called again on linked data. It still clears the user, deck and config records each
  // time, so data to be kept there has to be stored after linking.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    g_game_data.LinkAll();
    EXPECT_EQ(g_game_data.m_net_event.data()[0], 0x5A);
    EXPECT_EQ(g_game_data.m_net_event.data()[527], 0x77);
    // The explicit length makes the comparison cover all 264 bytes; a string built from the
    // pointer alone would end at the first zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g_game_data.m_net_user.data()), 264), std::string(264, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g_game_data.m_net_user2.data()), 216), std::string(216, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g_game_data.m_net_deck.data()), 288), std::string(288, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g_game_data.m_net_config.data()), 184), std::string(184, '\0'));
    // bits 0..10 := i, bits 11..21 all set, bits above kept.
    EXPECT_EQ(LoadLe32(g_game_data.m_make_person.Record(0)), (0xDEADBEEFu & ~0x3FFFFFu) | 0x3FF800u);
    // 299 is 0x12B, so the word becomes 0x3FF92B. For record 0 the top ten bits of 0xDEADBEEF
    // remain and the result is 0xDEBFF800.
    EXPECT_EQ(LoadLe32(g_game_data.m_make_person.Record(299)), 0x3FF800u | 299u);
    EXPECT_EQ(g_game_data.m_tactics.count(), 7);
    // The progress pointer is null after a reset and refers to the object's own progress data once
    // linked.
    EXPECT_EQ(g_game_data.progress_pointer(), g_game_data.progress());
    // A force has a second record besides its main one, and linking must connect it too; the last
    // force, 39, shows that the loop reached the end.
    EXPECT_EQ(GetForce(39)->second(), g_game_data.m_force.SecondRecord(39));
  }
}

}  // namespace
