// The battle's fillers and entry points: practice and tutorial records,
// the card and officer fillers, and the entry points with absent slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "battle/entry.h"
#include "battle/headless/scripted_online.h"
#include "battle/setup.h"
#include "battle/tallies.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/record_layouts.h"
#include "data/gamedata/seeded_random.h"
#include "platform/sj.h"
#include "tests/battle/support/unit_data.h"
#include "tools/gamedata/record_builders.h"

namespace battle {
namespace {

using gamedata_tools::NetCardBuilder;
using gamedata_tools::NetConfigBuilder;
using gamedata_tools::NetUserCardBuilder;
using gamedata_tools::PersonBuilder;

// 200 card masters (all present); the ones a test names get values.
class CardTables {
 public:
  // The vector position is the master index, so 0 to 199 exist, while 500 and 1000 in the tests
  // below name no card.
  CardTables() : cards_(200) {}
  NetCardBuilder& Card(int index) { return cards_[static_cast<std::size_t>(index)]; }
  // Call it after the last Card() edit, since it copies the builders' bytes into the game tables
  // and later edits stay behind. A failed ASSERT here returns from Import alone; the calling test
  // goes on.
  void Import() {
    std::string bytes;
    for (const NetCardBuilder& c : cards_) {
      EXPECT_TRUE(c.ok()) << c.error();
      bytes += c.bytes();
    }
    ASSERT_TRUE(ImportNetCards(GetNetCardElement(), bytes.data(), bytes.size(), 200));
    NetConfigBuilder config;
    // The thresholds are 100, 200 and so on to 800, and the level is 1 plus the number reached.
    // Experience 250 reaches two of them and gives level 3; from 800 on the level stays at 9.
    for (int k = 0; k < 8; ++k) config.Threshold(k, 100 * (k + 1));
    ASSERT_TRUE(ImportNetConfig(config.bytes().data(), config.bytes().size()));
  }
  // Owned cards: owned card i names master `masters[i]` with experience.
  static void ImportOwned(const std::vector<std::pair<int, int>>& masters) {
    std::string bytes;
    for (const auto& [master, exp] : masters) bytes += NetUserCardBuilder().MasterIndex(master).Experience(exp).bytes();
    ASSERT_TRUE(
        ImportNetUserCards(GetNetUserCardElement(), bytes.data(), bytes.size(), static_cast<int32_t>(masters.size())));
  }

 private:
  std::vector<NetCardBuilder> cards_;
};

// Loads the sample data anew before each test, because the tests write straight into global tables
// such as the plan and person records.
class BattleEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    test::LoadSampleBattleData();
    // Every plan record present and offered unless a test marks it.
    for (int p = 0; p < 20; ++p) {
      uint8_t* record = GetHisaku(p)->record();
      // Byte 4 is filled in only where it is zero, so a plan the sample data already defines keeps
      // its own value.
      if (record[4] == 0) record[4] = 1;
      gamedata::hisaku::NotOffered::Set(record, 0);
    }
  }
  void TearDown() override { test::ResetBattleData(); }

  // A service with a full deck of owned cards 0..5 and owned plans.
  headless::ScriptedBattleOnline Service() {
    // Deck slot j names owned card j, so a test controls slot j through entry j of ImportOwned.
    // The -1 among the owned plans is an empty place that the builder has to skip, which leaves 2,
    // 7 and 9. Zero rank points mean rank 1, which decides the opponent's deck.
    headless::ScriptedBattleOnline s;
    for (int j = 0; j < 6; ++j) s.deck[j] = j;
    s.chosen_plan = 4;
    s.owned_plans = {2, -1, 7, 9};
    s.rank_points = 0;
    s.display_name = "player";
    return s;
  }
  // Writes to the shared plan record, so the mark holds for each later build in the same test.
  void MarkPlanUnusable(int plan) { gamedata::hisaku::NotOffered::Set(GetHisaku(plan)->record(), 1); }
};

TEST_F(BattleEntry, PracticeDeckByRank) {
  struct Row {
    int32_t points;
    int rank;
    int32_t first_card;
  };
  // Rank = RankFromValue + 1: the row edges of the practice table.
  const Row rows[] = {{0, 1, 111},      {4999, 5, 111},   {5000, 6, 147},     {24999, 25, 176},
                      {25000, 26, 184}, {29999, 30, 184}, {1000000, 30, 184}, {-5, 1, 111}};
  // A rank spans 1000 points: 4999 / 1000 + 1 is 5, and 5000 gives 6. Negative points stay at rank
  // 1 and 1000000 stays at 30. Checking rank and deck separately shows which of the two steps is
  // wrong.
  for (const Row& r : rows) {
    EXPECT_EQ(r.rank, RankFromValue(r.points) + 1) << r.points;
    EXPECT_EQ(r.first_card, PracticeDeckForRank(r.rank)[0]) << r.points;
  }
  // Master 0 is a real card in this deck, so an unused place has to be marked with -1, as rank 1
  // shows below, and not with 0.
  const int32_t top[6] = {184, 0, 1, 2, 4, 5};
  for (int j = 0; j < 6; ++j) EXPECT_EQ(top[j], PracticeDeckForRank(26)[j]);
  for (int j = 3; j < 6; ++j) EXPECT_EQ(-1, PracticeDeckForRank(1)[j]) << "rank 1 plays three cards";
}

TEST_F(BattleEntry, CardFillerLevelsSkillsAndNames) {
  CardTables t;
  // Several values are too long or out of range on purpose. The given name has 6 bytes and the
  // reading 30, which the checks below expect cut to 4 and 24, and skills 25 and -1 have no flag
  // to set.
  t.Card(7)
      .OfficerId(612)
      .FaceId(77)
      .FamilyName("abcd")  // fills the 5-byte field's 4 name bytes
      .GivenName("efghij")
      .Reading("a-reading-of-thirty-bytes-long")
      .Troops(3000)
      .Leadership(60)
      .War(70)
      .Intelligence(80)
      .Heika(2)
      .Tactic(9)
      .Skill(0, 3)
      .Skill(1, 25)
      .Skill(2, -1)
      .Skill(3, 19)
      .Skill(4, 0)
      .DuelInclination(5);
  // A double-byte character whose lead byte is the field's fourth byte.
  t.Card(8).FamilyName(std::string("ab") + "\x93\x8c" + "c").GivenName(std::string("xyz") + "\x90\xbc");
  t.Import();
  struct Case {
    int32_t exp;
    int level;
  };
  for (const Case c : {Case{0, 1}, Case{99, 1}, Case{100, 2}, Case{250, 3}, Case{800, 9}, Case{5000, 9}}) {
    BtlSetupOfficer e;
    e.Init();
    ASSERT_EQ(1, FillSetupOfficerEntry(&e, 7, c.exp));
    // Level 1 adds nothing and each further level adds one point to all three abilities:
    // experience 250 is level 3, so leadership is 60 + 3 - 1 = 62.
    EXPECT_EQ(60 + c.level - 1, e.m_leadership) << c.exp;
    EXPECT_EQ(70 + c.level - 1, e.m_war) << c.exp;
    EXPECT_EQ(80 + c.level - 1, e.m_intelligence) << c.exp;
  }
  BtlSetupOfficer e;
  e.Init();
  e.m_skill[5] = 1;  // cleared by the filler
  ASSERT_EQ(1, FillSetupOfficerEntry(&e, 7, 0));
  EXPECT_EQ(1, e.m_in_use);
  EXPECT_EQ(612, e.m_officer_id);
  EXPECT_EQ(77, e.m_face_id);
  EXPECT_EQ(9, e.m_tactic_id);
  // Both branch fields take the card's one value here. The tutorial record below sets them apart,
  // so they must not be treated as one field.
  EXPECT_EQ(2, e.m_routed_branch);
  EXPECT_EQ(2, e.m_unit_branch);
  EXPECT_EQ(3000, e.m_troops);
  EXPECT_EQ(0, e.m_wounded);
  EXPECT_EQ(100, e.m_vitality_percent);
  EXPECT_EQ(5, e.m_duel_inclination);
  // The card lists skill numbers by slot (3, 25, -1, 19, 0), while the entry has one flag per
  // skill number, so the set flags read back in ascending order. Flag 5, set before the fill, must
  // be gone as well.
  std::vector<int> skills;
  for (int s = 0; s < 20; ++s)
    if (e.m_skill[s] != 0) skills.push_back(s);
  EXPECT_EQ((std::vector<int>{0, 3, 19}), skills) << "slots outside 0..19 are ignored";
  EXPECT_STREQ("abcd", e.m_family_name);
  EXPECT_STREQ("efgh", e.m_given_name);
  EXPECT_EQ(24u, std::strlen(e.m_name_reading));
  // The two parts are cut separately and then joined without a separator.
  EXPECT_STREQ("abcdefgh", GetSetupOfficerName(e));

  BtlSetupOfficer cut;
  cut.Init();
  ASSERT_EQ(1, FillSetupOfficerEntry(&cut, 8, 0));
  // "ab" leaves two bytes, just enough for the double-byte character, and the "c" is dropped.
  // "xyz" leaves one byte, so copying on would store a lead byte without its second half.
  EXPECT_STREQ("ab\x93\x8c", cut.m_family_name);
  EXPECT_STREQ("xyz", cut.m_given_name) << "a character cut by the field's end is left out";

  BtlSetupOfficer untouched;
  untouched.Init();
  untouched.m_troops = 17;
  // The 17 is a marker: a refused card fill has to leave the entry exactly as it was, not half
  // written.
  EXPECT_EQ(0, FillSetupOfficerEntry(&untouched, 500, 0)) << "no such card master";
  EXPECT_EQ(17, untouched.m_troops);
  EXPECT_EQ(0, untouched.m_in_use);
}

TEST_F(BattleEntry, PracticeRecordFromTheDeckAndPlans) {
  CardTables t;
  t.Card(20).OfficerId(300).FamilyName("fa").GivenName("gi").Troops(2000).Leadership(50);
  t.Card(21).OfficerId(301).Troops(1000);
  t.Card(111).OfficerId(411).FamilyName("\x93\x47").GivenName("\x8c\x52").Troops(4000);
  t.Import();
  // Slots 0..5 name owned cards 0..5: masters 20, 21, none (1000), 20 again,
  // and two owned cards that do not exist.
  CardTables::ImportOwned({{20, 250}, {21, 0}, {1000, 0}, {20, 0}});
  headless::ScriptedBattleOnline service = Service();
  BtlSetup r;
  // The second argument is the seed for the record's random choices, so the expected values below
  // can be worked out by repeating the same draw.
  ASSERT_EQ(1, BuildPracticeSetup(service, 12345, &r));
  EXPECT_EQ(5, r.m_battle_mode);
  EXPECT_EQ(45 + SeededRandom(2, 12345, 0, 0, 0), r.m_map_no);
  EXPECT_EQ(0u, r.m_magic);
  // Owned cards 0 and 3 name master 20 and card 1 names 21, so those slots fill. A slot whose card
  // or master is not found stays empty in place; later cards do not move up, and the build still
  // succeeds.
  const int in_use[6] = {1, 1, 0, 1, 0, 0};
  for (int j = 0; j < 6; ++j) EXPECT_EQ(in_use[j], r.m_officers[0][0][j].m_in_use) << j;
  EXPECT_EQ(0, r.m_officers[0][0][2].m_officer_id) << "the record is cleared to 0, not -1";
  EXPECT_EQ(52, r.m_officers[0][0][0].m_leadership) << "experience 250 is level 3";
  // Rank 1: cards 111, 120, 151.
  EXPECT_EQ(411, r.m_officers[1][0][0].m_officer_id);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(j < 3 ? 1 : 0, r.m_officers[1][0][j].m_in_use) << j;
  EXPECT_EQ(4, r.m_secret_plan[0]) << "the chosen plan is usable";
  const int32_t usable[3] = {2, 7, 9};
  // The opponent's plan is drawn from the player's owned plans without the -1. The draw has the
  // same arguments as the one for the map, so the two go together: map 45 + k comes with
  // usable[k].
  EXPECT_EQ(usable[SeededRandom(2, 12345, 0, 0, 0)], r.m_secret_plan[1]);
  // Each side's commander is the officer of its first deck card: master 20 has officer 300 and
  // master 111 has officer 411.
  EXPECT_EQ(300, r.m_commander_officer[0]);
  EXPECT_EQ(411, r.m_commander_officer[1]);
  for (int s = 0; s < 2; ++s) EXPECT_EQ(GetAdjustParamValue(461), r.m_hq_strength[s]);
  EXPECT_STREQ("player", r.m_side_name[0]);
  // The opponent has no display name of its own, so its side is named after its first card, family
  // name and given name joined.
  EXPECT_STREQ("\x93\x47\x8c\x52", r.m_side_name[1]);
  // The deck is asked for first and the plans second, once each. The check stands before the next
  // build, which would use the same service again.
  EXPECT_EQ((std::vector<std::string>{"deck", "plans"}), service.calls);

  // An unusable chosen plan gives the last usable owned plan.
  MarkPlanUnusable(4);
  ASSERT_EQ(1, BuildPracticeSetup(service, 12345, &r));
  // Plan 4 is not among the owned plans, so the fallback goes to that list and ends at 9. The
  // player's fallback is fixed, whereas the opponent's plan is drawn.
  EXPECT_EQ(9, r.m_secret_plan[0]);
  // Long display names are cut at 20 bytes.
  service.display_name = std::string(30, 'n');
  ASSERT_EQ(1, BuildPracticeSetup(service, 1, &r));
  EXPECT_EQ(20u, std::strlen(r.m_side_name[0]));
}

TEST_F(BattleEntry, PracticeRecordRefusals) {
  CardTables t;
  t.Import();
  struct Row {
    const char* name;
    void (*spoil)(headless::ScriptedBattleOnline&);
  };
  const Row rows[] = {
      {"deck refused", [](headless::ScriptedBattleOnline& s) { s.deck_ok = false; }},
      {"plans refused", [](headless::ScriptedBattleOnline& s) { s.plans_ok = false; }},
      {"no usable plan",
       [](headless::ScriptedBattleOnline& s) {
         // The fixture offers plans 0 to 19, so 20, 25 and -1 all fall outside them. With neither
         // a chosen plan nor a fallback, the build returns 0 instead of a record without a plan.
         s.chosen_plan = 20;
         s.owned_plans = {-1, 25};
       }},
  };
  for (const Row& row : rows) {
    headless::ScriptedBattleOnline service = Service();
    row.spoil(service);
    BtlSetup r;
    EXPECT_EQ(0, BuildPracticeSetup(service, 7, &r)) << row.name;
  }
  // The null connection builds no practice record, so no battle runs.
  HeadlessArena arena;
  BattleTallies tallies;
  ResetBattleTallies(&tallies);
  // Declared last so that it is destroyed first, before the tallies and the arena whose allocator
  // it was given.
  BattleWorld world(arena.allocator(), &tallies);
  EXPECT_EQ(0, RunPracticeBattle(world));
  EXPECT_FALSE(world.field_open());
  BtlResult result{};
  BtlSetup online;
  online.Init();
  EXPECT_EQ(0, RunOnlineBattle(world, 0, &result, online)) << "no connection: 0 at once";
}

TEST_F(BattleEntry, TutorialRecord) {
  // Most values are derived from the id, so a mixed-up record shows at once: 1361 gets face 361,
  // tactic 41, branch 1 and skill 1. Ids 1361 to 1363 form side 0 and 1364 to 1366 side 1.
  for (int id = 1361; id <= 1366; ++id) {
    PersonBuilder b = PersonBuilder::Blank(id);
    b.FamilyName("fam").GivenName(id == 1361 ? "abcd" : "g").Reading("rd").Face(id - 1000).Tactic(id % 60);
    // The grade of -2 tests the lower bound: officer 1362 must end up with duel inclination 0, the
    // others with 3.
    b.Heika(id % 5).BaseLeadership(40).BaseWar(50).BaseIntelligence(60).Grade(id == 1362 ? -2 : 3);
    b.SkillFlag(id % 20, 1);
    ASSERT_TRUE(b.ok()) << b.error();
    // Overwrites the global person record, which has to happen before BuildTutorialSetup reads it.
    std::memcpy(g_game_data.m_person.Record(id), b.bytes().data(), b.size());
  }
  BtlSetup r;
  BuildTutorialSetup(&r);
  EXPECT_EQ(4, r.m_battle_mode);
  EXPECT_EQ(45, r.m_map_no);
  EXPECT_EQ(17, r.m_secret_plan[0]);
  EXPECT_EQ(-1, r.m_secret_plan[1]);
  EXPECT_EQ(1361, r.m_commander_officer[0]);
  EXPECT_EQ(1364, r.m_commander_officer[1]);
  EXPECT_EQ(4000, r.m_hq_strength[0]);
  EXPECT_EQ(4000, r.m_hq_strength[1]);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(0, r.m_gate_durability[g]);
  EXPECT_STREQ("味方"_sj, r.m_side_name[0]);
  EXPECT_STREQ("敵"_sj, r.m_side_name[1]);
  struct Row {
    int side, entry;
    int32_t officer, branch, troops;
  };
  const Row rows[] = {{0, 0, 1361, 1, 6000}, {0, 1, 1362, 0, 5000}, {0, 2, 1363, 2, 5000},
                      {1, 0, 1364, 1, 4000}, {1, 1, 1365, 0, 3000}, {1, 2, 1366, 2, 3000}};
  for (const Row& row : rows) {
    const BtlSetupOfficer& e = r.m_officers[row.side][0][row.entry];
    const CPerson* officer = GetPerson(row.officer);
    EXPECT_EQ(1, e.m_in_use) << row.officer;
    EXPECT_EQ(row.officer, e.m_officer_id);
    // The unit branch is set by the tutorial and the routed branch by the person record. Officer
    // 1362 shows the difference: unit branch 0, own branch 1362 % 5 = 2.
    EXPECT_EQ(row.branch, e.m_unit_branch);
    EXPECT_EQ(row.officer % 5, e.m_routed_branch) << "the officer's own branch";
    EXPECT_EQ(row.troops, e.m_troops);
    EXPECT_EQ(row.officer % 60, e.m_tactic_id);
    EXPECT_EQ(row.officer - 1000, e.m_face_id);
    // The entry has to match what the getters return, which need not be the base values 40, 50 and
    // 60.
    EXPECT_EQ(GetPersonLeadership(officer), e.m_leadership);
    EXPECT_EQ(GetPersonWar(officer), e.m_war);
    EXPECT_EQ(GetPersonIntelligence(officer), e.m_intelligence);
    EXPECT_EQ(row.officer == 1362 ? 0 : 3, e.m_duel_inclination);
    EXPECT_EQ(1, e.m_skill[row.officer % 20]);
    EXPECT_STREQ("fam", e.m_family_name);
  }
  EXPECT_STREQ("abcd", r.m_officers[0][0][0].m_given_name);
  std::string why;
  // The test sets the magic number itself before validation; the practice record above leaves its
  // builder with 0 there.
  r.m_magic = kBtlSetupMagic;
  EXPECT_TRUE(ValidateBtlSetup(r, &why)) << why;

  BtlSetupOfficer missing;
  missing.Init();
  // Unlike the card filler, this one leaves a trace when it fails, so callers must go by the
  // return value or m_in_use and not by the officer id.
  EXPECT_EQ(0, FillSetupOfficerFromPerson(&missing, 1400, 1, 100));
  EXPECT_EQ(1400, missing.m_officer_id) << "the id is set even without a record";
  EXPECT_EQ(0, missing.m_in_use);
  EXPECT_EQ(0, missing.m_troops);
}

}  // namespace
}  // namespace battle
