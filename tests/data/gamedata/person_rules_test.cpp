// The officer rules, one table per rule.
#include "data/gamedata/person_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/gamedata/calendar.h"
#include "platform/sj.h"
#include "tests/data/gamedata/gamedata_test_support.h"

namespace {

using namespace gamedata_tools;
using orvex::test::Put;
using orvex::test::SetConstant;

// A small world: the current year is 300. Districts 0..3 belong to forces
// 1, 2, 40 (no such force) and -1; force 1 (ruler 10, the player's), force
// 2 (ruler 20, kind 3), force 3 (ruler 30, kind 3 with the troop flag).
// Ranks: 0 troops 2000 no bonus, 1 kind 1 +3, 2 kind 2 +4, 3 kind 3 -5,
// 4 kind -2 +7.
class PersonRules : public orvex::test::GameDataTest {
 protected:
  // Besides the run before each test, the superior and inferior tests call this by hand after
  // wiping the game data for every case, so it has to rebuild the whole small world on its own.
  void SetUp() override {
    GameDataTest::SetUp();
    gamedata::header::StartYear::Set(g_game_data.header(), 300);
    Put(g_game_data.m_district, 0, DistrictBuilder().Id(0).Force(1).Leader(10));
    Put(g_game_data.m_district, 1, DistrictBuilder().Id(1).Force(2).Leader(20));
    Put(g_game_data.m_district, 2, DistrictBuilder().Id(2).Force(40).Leader(-1));
    Put(g_game_data.m_district, 3, DistrictBuilder().Id(3).Force(-1).Leader(-1));
    Put(g_game_data.m_district, 4, DistrictBuilder().Id(4).Force(3).Leader(30));
    Put(g_game_data.m_force, 1, ForceBuilder().OwnIndex(1).Ruler(10).PlayerFlag(1));
    Put(g_game_data.m_force, 2, ForceBuilder().OwnIndex(2).Ruler(20).Kind(3));
    Put(g_game_data.m_force, 3, ForceBuilder().OwnIndex(3).Ruler(30).Kind(3).TroopFlag(1));
    Put(g_game_data.m_rank, 0, RankBuilder().Name("R"_sj).TroopValue(2000));
    Put(g_game_data.m_rank, 1, RankBuilder().Name("R"_sj).BonusKind(1).Bonus(3));
    Put(g_game_data.m_rank, 2, RankBuilder().Name("R"_sj).BonusKind(2).Bonus(4));
    Put(g_game_data.m_rank, 3, RankBuilder().Name("R"_sj).BonusKind(3).Bonus(-5));
    Put(g_game_data.m_rank, 4, RankBuilder().Name("R"_sj).BonusKind(-2).Bonus(7));
    // The 300 slots blanked here include every slot the tests hand out, so an item has an owner
    // only where a test names one.
    for (int i = 0; i < 300; ++i) Put(g_game_data.m_item, i, ItemBuilder::Blank());
  }

  // Officer `id` born in 250 (age 51), named, serving nowhere.
  CPerson* Officer(int id, PersonBuilder b) {
    // Put replaces the whole record, so calling this again with the same id starts that officer
    // afresh and keeps nothing of an earlier case.
    Put(g_game_data.m_person, id, b);
    return GetPerson(id);
  }
  // The lineage is the officer's own id and the birth year is shared. Two officers built here are
  // therefore the same age and of different lineages, so age and lineage rules stay quiet until a
  // case overrides one of them.
  static PersonBuilder Named(int id) {
    return PersonBuilder::Blank(id).FamilyName("姓"_sj).GivenName("名"_sj).BirthYear(250).Lineage(id);
  }
  void GiveItem(int slot, ItemBuilder b) { Put(g_game_data.m_item, slot, b); }
};

// `base` and `growth` are written to all four abilities alike; `ability` only picks which one is
// queried. A rank of -1 means no rank.
struct AbilityCase {
  const char* what;
  int base, growth, injured, rank, ability;
  std::vector<std::pair<int, int>> items;  // (ability, bonus) owned by the officer
  int expected;
};

TEST_F(PersonRules, EffectiveAbilities) {
  // Own value first: base plus growth, halved with truncation when injured, then raised to at
  // least 1. Only after that come the rank bonus and the best item. For 30/5 injured that is 35 /
  // 2 = 17. In "floor before bonuses" 1 / 2 = 0 becomes 1, then +3 from the rank and +2 from the
  // item give 6. The floor is not applied again, so 2 - 5 stays at -3. Items do not add up: 5 and
  // 8 on 60 give 68, and a lone -4 changes nothing.
  const AbilityCase cases[] = {
      {"injured 30/5", 30, 5, 1, -1, kLeadership, {}, 17},
      {"injured 1/0 floors at 1", 1, 0, 1, -1, kLeadership, {}, 1},
      {"negative own value floors at 1", -2, -3, 0, -1, kWar, {}, 1},
      {"injured negative", -3, 0, 1, -1, kWar, {}, 1},
      {"floor before bonuses", 1, 0, 1, 1, kLeadership, {{0, 2}}, 6},
      {"rank kind 1 on war", 50, 0, 0, 1, kWar, {}, 53},
      {"rank kind 1 not on intelligence", 50, 0, 0, 1, kIntelligence, {}, 50},
      {"rank kind 2 on politics", 50, 0, 0, 2, kPolitics, {}, 54},
      {"rank kind 2 not on leadership", 50, 0, 0, 2, kLeadership, {}, 50},
      {"rank kind 3 negative below 1", 2, 0, 0, 3, kIntelligence, {}, -3},
      {"rank kind -2 none", 50, 0, 0, 4, kWar, {}, 50},
      {"rank index 82 names none", 50, 0, 0, 82, kWar, {}, 50},
      {"best item of two", 60, 0, 0, -1, kLeadership, {{0, 5}, {0, 8}}, 68},
      {"lone negative item", 60, 0, 0, -1, kLeadership, {{0, -4}}, 60},
      {"item of another ability", 60, 0, 0, -1, kWar, {{0, 9}, {2, 9}}, 60},
      {"growth counts", 60, 7, 0, -1, kPolitics, {{3, 1}}, 68},
  };
  for (const AbilityCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Items outlive the officer record, so those given by the previous case must go before the
    // next one is set up.
    for (int i = 0; i < 300; ++i) Put(g_game_data.m_item, i, ItemBuilder::Blank());
    PersonBuilder b = Named(100).Injury(c.injured).Rank(c.rank);
    // With four equal values, an expected difference between abilities can come only from the rank
    // kind or the item's ability.
    b.BaseLeadership(c.base).BaseWar(c.base).BaseIntelligence(c.base).BasePolitics(c.base);
    b.GrowthLeadership(c.growth).GrowthWar(c.growth).GrowthIntelligence(c.growth).GrowthPolitics(c.growth);
    const CPerson* p = Officer(100, b);
    int slot = 150;
    for (const auto& [ability, bonus] : c.items)
      GiveItem(slot++, ItemBuilder::Blank().Owner(100).BonusAbility(ability).Bonus(bonus));
    // An item of another officer never counts.
    GiveItem(299, ItemBuilder::Blank().Owner(101).BonusAbility(c.ability).Bonus(50));
    EXPECT_EQ(GetPersonAbility(p, c.ability), c.expected);
  }
  // The raw value is 40 + 3 and ignores injury and rank. The effective one halves 43 to 21 and
  // adds the +4 of rank 2, whose kind covers intelligence as well as politics. The item left over
  // from the last case is for politics and does not disturb this.
  const CPerson* p = Officer(100, Named(100).BaseIntelligence(40).GrowthIntelligence(3).Injury(1).Rank(2));
  EXPECT_EQ(GetPersonRawIntelligence(p), 43);
  EXPECT_EQ(GetPersonIntelligence(p), 21 + 4);
}

TEST_F(PersonRules, SkillsFromFlagsAndItems) {
  // A flag counts as set when it is not zero, so -7 grants skill 3 just as 1 grants skill 19.
  const CPerson* p = Officer(100, Named(100).SkillFlag(19, 1).SkillFlag(0, 0).SkillFlag(3, -7));
  EXPECT_TRUE(PersonHasSkill(p, 19));
  // Skill ids are clamped to 0..19 before the flag is read: 25 reads flag 19, and -3 further down
  // reads flag 0.
  EXPECT_TRUE(PersonHasSkill(p, 25)) << "flag 19";
  EXPECT_TRUE(PersonHasSkill(p, 3));
  EXPECT_FALSE(PersonHasSkill(p, 0));
  EXPECT_FALSE(PersonHasSkill(p, -3)) << "flag 0";
  const CPerson* q = Officer(101, Named(101));
  EXPECT_FALSE(PersonHasSkill(q, 25));
  // For items the id is compared as it stands, without the clamp used for flags.
  GiveItem(7, ItemBuilder::Blank().Owner(101).GrantedSkill(25));  // nameless, still counts
  EXPECT_TRUE(PersonHasSkill(q, 25));
  EXPECT_FALSE(PersonHasSkill(q, 19)) << "the item grants 25, not the clamped 19";
  // If the granted id were clamped too, -1 would turn into skill 0 and the next check would fail.
  GiveItem(8, ItemBuilder::Blank().Owner(101).GrantedSkill(-1));
  EXPECT_FALSE(PersonHasSkill(q, 0));
}

TEST_F(PersonRules, CommandTroops) {
  struct Case {
    const char* what;
    int district, leadership, rank;
    int expected;
  };
  // Leadership 50 without a rank commands 10000. Leadership 10 in a kind 3 force gets 12000, twice
  // the plain 6000, and leadership 87 would get 2 * 15500 = 31000 but stops at the cap of 30000.
  // With the troop flag even leadership 1 reaches 30000. A missing district or a force of -1 gives
  // -1, while force 40 still gets the plain figure because only its kind cannot be looked up.
  const Case cases[] = {
      {"plain force", 0, 87, 0, 15500},     {"kind 3 doubles and caps", 1, 87, 0, 30000},
      {"kind 3 doubled", 1, 10, -1, 12000}, {"kind 3 with the troop flag", 4, 1, -1, 30000},
      {"no rank", 0, 50, -1, 10000},        {"no force", 3, 87, 0, -1},
      {"district -1", -1, 87, 0, -1},       {"force 40 that does not exist", 2, 87, 0, 15500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CPerson* p = Officer(100, Named(100).District(c.district).BaseLeadership(c.leadership).Rank(c.rank));
    EXPECT_EQ(GetPersonCommandTroops(p), c.expected);
  }
}

TEST_F(PersonRules, Treatment) {
  struct Case {
    int district, status, change, unit;
    int result, amount;
  };
  // The sign of the change picks the result: 0 for a raise, 2 for a cut, 1 for no change. The
  // amount is the size of the change divided by the unit, rounded down, so 99 / 100 is still a
  // raise but of amount 0. A unit of zero or below acts as 1, which also avoids dividing by zero.
  // Status 2 or no force gives -1 and amount 0. The change -32768 has no positive counterpart in
  // 16 bits, so its size must be taken in a wider type: 32768 / 3 = 10922.
  const Case cases[] = {
      {0, 3, 250, 100, 0, 2},  {0, 3, -250, 100, 2, 2},  {0, 3, 0, 100, 1, 0},
      {0, 3, 250, 0, 0, 250},  {0, 3, -250, -5, 2, 250}, {0, 3, 99, 100, 0, 0},
      {0, 2, 250, 100, -1, 0}, {3, 3, 250, 100, -1, 0},  {0, 3, -32768, 3, 2, 10922},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.change << " / " << c.unit);
    // Constant 267 is the unit the salary change is divided by.
    SetConstant(267, c.unit);
    const CPerson* p = Officer(100, Named(100).District(c.district).Status(c.status).SalaryChange(c.change));
    // No case expects -99, so the check below also proves that the amount is written when the
    // result is -1.
    int amount = -99;
    EXPECT_EQ(GetPersonTreatment(p, &amount), c.result);
    EXPECT_EQ(amount, c.amount);
  }
}

TEST_F(PersonRules, ServiceYears) {
  // Officer 10 is the ruler of force 1 and has no service years, whatever his record says.
  EXPECT_EQ(GetPersonServiceYears(Officer(10, Named(10).District(0).ServiceYear(280))), -1) << "ruler";
  // The first year counts as a full one: 300 - 280 + 1 = 21.
  EXPECT_EQ(GetPersonServiceYears(Officer(11, Named(11).District(0).ServiceYear(280))), 21);
  EXPECT_EQ(GetPersonServiceYears(Officer(12, Named(12).District(3).ServiceYear(280))), -1) << "no force";
  // Unlike the command troops, service years need a force that exists; an index of 40 in the
  // district is not enough.
  EXPECT_EQ(GetPersonServiceYears(Officer(13, Named(13).District(2).ServiceYear(280))), -1) << "force 40";
}

TEST_F(PersonRules, AffinityDistance) {
  // Affinity runs in a circle where 0 and 149 meet. A difference d up to 74 is the distance
  // itself, and a larger one becomes 149 - d, so 75 gives 74 and 149 gives 0. Values outside the
  // circle are not brought back into it: -256 and 255 differ by 511 and yield -362.
  const int cases[][3] = {{0, 149, 0}, {0, 75, 74}, {10, 80, 70}, {0, 74, 74}, {149, 0, 0}, {-256, 255, 149 - 511}};
  for (const auto& c : cases) {
    const CPerson* a = Officer(100, Named(100).Affinity(c[0]));
    const CPerson* b = Officer(101, Named(101).Affinity(c[1]));
    EXPECT_EQ(GetAffinityDistance(a, b), c[2]) << c[0] << " " << c[1];
  }
}

TEST_F(PersonRules, Membership) {
  const CPerson* ruler = Officer(10, Named(10).District(0).Status(3).Location(5));
  const CPerson* serving = Officer(11, Named(11).District(0).Status(3).Location(5));
  const CPerson* nowhere = Officer(12, Named(12).District(3).Status(2));
  const CPerson* leader = Officer(20, Named(20).District(1).Status(3));
  const CPerson* far = Officer(21, Named(21).District(2).Status(3));
  // Ruler and serving officer both stand in city 5, so being there is not what makes a governor;
  // the city must name the officer.
  Put(g_game_data.m_city, 5, CityBuilder().Id(5).District(0).Governor(11));

  EXPECT_EQ(GetPersonForce(ruler), 1);
  EXPECT_EQ(GetPersonForce(nowhere), -1);
  // The force index is passed on as the district holds it, even when no such force exists. Looking
  // up the ruler then yields -1.
  EXPECT_EQ(GetPersonForce(far), 40);
  EXPECT_EQ(GetPersonRulerId(serving), 10);
  EXPECT_EQ(GetPersonRulerId(far), -1);
  EXPECT_TRUE(IsPersonOfUserForce(serving));
  EXPECT_FALSE(IsPersonOfUserForce(leader));
  EXPECT_FALSE(IsPersonOfUserForce(nowhere));
  EXPECT_TRUE(IsPersonRuler(ruler));
  EXPECT_FALSE(IsPersonRuler(serving));
  EXPECT_TRUE(IsPersonDistrictLeader(leader));
  // A ruler counts as district leader too when the district names him, as district 0 does here.
  EXPECT_TRUE(IsPersonDistrictLeader(ruler));
  EXPECT_FALSE(IsPersonDistrictLeader(serving));
  EXPECT_TRUE(IsPersonCityGovernor(serving));
  EXPECT_FALSE(IsPersonCityGovernor(ruler));
  EXPECT_FALSE(IsPersonCityGovernor(nowhere));

  using Predicate = bool (*)(const CPerson*);
  // The position in this array is the status value the predicate stands for, so the order must not
  // change. Statuses 6 and 7 match none of them.
  const Predicate predicates[] = {IsPersonNotYetAppeared, IsPersonUndiscovered, IsPersonFree,
                                  IsPersonServing,        IsPersonPrisoner,     IsPersonDead};
  for (int status = 0; status <= 7; ++status) {
    const CPerson* p = Officer(30, Named(30).Status(status));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(predicates[k](p), k == status) << status << " " << k;
  }
}

TEST_F(PersonRules, LocationToCity) {
  Put(g_game_data.m_action_unit, 4, ActionUnitBuilder().Kind(0).City(7));
  Put(g_game_data.m_action_unit, 5, ActionUnitBuilder().Kind(0).City(-1));
  g_game_data.m_action_unit.Record(6)[24] = 0;
  // City 45 is outside the valid 0..39, so location 262 still counts as being in a unit but leads
  // to no city.
  gamedata::action_unit::City::Set(g_game_data.m_action_unit.Record(6), 45);
  Put(g_game_data.m_gunzei, 3, GunzeiBuilder::Blank().City(9));
  Put(g_game_data.m_gunzei, 41, GunzeiBuilder::Blank().City(39));
  struct Case {
    int location, city;
    bool in_unit, in_army;
  };
  // A location encodes three ranges: 0..39 is a city itself, 256..1555 is action unit 0..1299, and
  // 2048..2089 is army 0..41. For example 260 is unit 4, which names city 7, and 2051 is army 3,
  // which names city 9. Everything between and beyond the ranges is nowhere. The cases sit on both
  // sides of most borders, and being in a unit or army does not depend on its city being valid.
  const Case cases[] = {
      {0, 0, false, false},     {39, 39, false, false}, {40, -1, false, false},   {255, -1, false, false},
      {260, 7, true, false},    {261, -1, true, false}, {262, -1, true, false},   {1555, -1, true, false},
      {1556, -1, false, false}, {2051, 9, false, true}, {2089, 39, false, true},  {2090, -1, false, false},
      {2047, -1, false, false}, {-1, -1, false, false}, {4095, -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    const CPerson* p = Officer(100, Named(100).Location(c.location));
    EXPECT_EQ(GetPersonCityIndex(p), c.city);
    // GetCity gets -1 as well here, so both calls must agree on officers who are in no city.
    EXPECT_EQ(GetPersonCity(p), GetCity(c.city));
    EXPECT_EQ(IsPersonInActionUnit(p), c.in_unit);
    EXPECT_EQ(GetPersonActionUnit(p) != nullptr, c.in_unit);
    EXPECT_EQ(GetPersonGunzei(p) != nullptr, c.in_army);
  }
}

TEST_F(PersonRules, NamesStayWithinTheirFields) {
  // The full name is the family name followed by the given name with nothing between them.
  const CPerson* p = Officer(100, Named(100).FamilyName("山田"_sj).GivenName("太郎"_sj).Reading("やまだ"_sj));
  EXPECT_EQ(std::string(GetPersonName(p)), std::string("山田太郎"_sj));
  EXPECT_EQ(std::string(GetPersonNameReading(p)), std::string("やまだ"_sj));
  const CPerson* given_only = Officer(101, PersonBuilder::Blank(101).GivenName("X"));
  EXPECT_EQ(std::string(GetPersonName(given_only)), "X");

  // Texts that fill their fields without a NUL end at the field.
  uint8_t* r = g_game_data.m_person.Record(102);
  // Filling the record with a non-zero byte leaves no terminator to stop at, so a reader that runs
  // past its field picks up stray letters and fails the comparison.
  std::memset(r, 'A', 264);
  gamedata::person::Id::Set(r, 102);
  // The given name is stored before the family name, at offset 4 against offset 9, with five bytes
  // each. The expected text has them the other way round, and the reading ends after its 25 bytes.
  std::memcpy(r + 4, "GGGGG", 5);
  std::memcpy(r + 9, "FFFFF", 5);
  EXPECT_EQ(std::string(GetPersonName(GetPerson(102))), "FFFFFGGGGG");
  EXPECT_EQ(std::string(GetPersonNameReading(GetPerson(102))), std::string(25, 'A'));
}

TEST_F(PersonRules, AgesAndOlderOrYounger) {
  const CPerson* old = Officer(100, Named(100).BirthYear(250));
  const CPerson* young = Officer(101, Named(101).BirthYear(290));
  const CPerson* unborn = Officer(102, Named(102).BirthYear(300));
  const CPerson* newborn = Officer(103, Named(103).BirthYear(299));
  // Age counts the birth year as one: 300 - 250 + 1 = 51, and someone born in the current year is
  // 1.
  EXPECT_EQ(PersonAgeValue(old), 51);
  EXPECT_EQ(PersonAgeValue(newborn), 2);
  EXPECT_EQ(PersonAgeValue(Officer(104, Named(104).BirthYear(300 - 0))), 1);
  // A birth year in the future gives -1, not the 0 that the formula would produce; a null officer
  // gives the same -1.
  EXPECT_EQ(PersonAgeValue(Officer(105, Named(105).BirthYear(301))), -1);
  EXPECT_EQ(PersonAgeValue(nullptr), -1);
  EXPECT_EQ(PersonAgeValue(unborn), 1);
  EXPECT_TRUE(IsAtLeastAsOld(old, young));
  EXPECT_TRUE(IsAtLeastAsOld(old, old));
  EXPECT_FALSE(IsAtLeastAsOld(young, old));
  // A null officer makes either comparison false, in whichever place it stands, instead of taking
  // part with the age of -1.
  EXPECT_FALSE(IsAtLeastAsOld(nullptr, old));
  EXPECT_TRUE(IsYoungerThan(young, old));
  EXPECT_FALSE(IsYoungerThan(old, nullptr));
}

TEST_F(PersonRules, Relations) {
  const CPerson* father = Officer(100, Named(100));
  const CPerson* mother = Officer(101, Named(101).Sex(1));
  // The one officer with links of several kinds. The liked and spouse entries sit in later slots,
  // so the lookups must search past empty ones.
  const CPerson* child = Officer(102, Named(102).Father(100).Mother(101).Liked(4, 100).Disliked(0, 101).Spouse(2, 103));
  const CPerson* half = Officer(104, Named(104).Father(-1).Mother(101));
  const CPerson* orphan = Officer(105, Named(105));
  Officer(103, Named(103).Sex(1));
  EXPECT_TRUE(IsPersonLiked(child, 100));
  EXPECT_FALSE(IsPersonLiked(child, -1)) << "empty slots hold -1";
  EXPECT_TRUE(IsPersonDisliked(child, 101));
  EXPECT_FALSE(IsPersonDisliked(child, 100));
  EXPECT_TRUE(IsParentOf(100, child));
  EXPECT_TRUE(IsParentOf(101, child));
  // Unset parents are -1, so asking for -1 must be refused before comparing or every orphan would
  // have a match.
  EXPECT_FALSE(IsParentOf(-1, orphan));
  EXPECT_TRUE(IsParentOrChild(child, 100));
  // The link is found from either end: here the parent is the first argument, and the child's
  // record is the one that names him.
  EXPECT_TRUE(IsParentOrChild(father, 102));
  EXPECT_FALSE(IsParentOrChild(father, 101));
  EXPECT_FALSE(IsParentOrChild(child, 1500));
  // One common parent is enough; the father of 104 is unknown.
  EXPECT_TRUE(IsSiblingOf(child, 104)) << "shared mother";
  EXPECT_FALSE(IsSiblingOf(orphan, 105 - 1)) << "-1 parents are no link";
  EXPECT_FALSE(IsSiblingOf(half, 105));
  EXPECT_TRUE(IsSpouseOf(child, 103));
  EXPECT_FALSE(IsSpouseOf(child, -1));
  EXPECT_FALSE(IsSpouseOf(mother, 102));
  const CPerson* kin = Officer(106, Named(106).Lineage(105));
  EXPECT_TRUE(IsSameLineage(kin, 105));
  const CPerson* none1 = Officer(107, Named(107).Lineage(-1));
  Officer(108, Named(108).Lineage(-1));
  // IsPersonSuperiorTo treats this differently: there two lineages of -1 do count as the same, as
  // its case table shows.
  EXPECT_FALSE(IsSameLineage(none1, 108)) << "-1 is no lineage";
  EXPECT_TRUE(IsPersonMale(father));
  EXPECT_FALSE(IsPersonMale(mother));
  // The group number is the id of the eldest of the sworn siblings, and -1 means no group, so two
  // officers with -1 are not sworn to each other.
  const CPerson* s1 = Officer(110, Named(110).SwornGroup(110));
  Officer(111, Named(111).SwornGroup(110));
  Officer(112, Named(112).SwornGroup(-1));
  EXPECT_TRUE(IsSwornSiblingOf(s1, 111));
  EXPECT_FALSE(IsSwornSiblingOf(Officer(113, Named(113).SwornGroup(-1)), 112));
  const CPerson* f1 = Officer(120, Named(120).District(0));
  const CPerson* f2 = Officer(121, Named(121).District(0));
  const CPerson* f40a = Officer(122, Named(122).District(2));
  const CPerson* f40b = Officer(123, Named(123).District(2));
  EXPECT_TRUE(IsSameForce(f1, f2));
  // The two share index 40, but equal indices count only when they are in range.
  EXPECT_FALSE(IsSameForce(f40a, f40b)) << "force indices outside 0..39";
  EXPECT_FALSE(IsSameForce(f1, nullptr));
}

// Each rule of the forms of address once, the earlier rules kept false.
TEST_F(PersonRules, SuperiorRulesInOrder) {
  struct Case {
    const char* what;
    PersonBuilder a, b;
    bool superior;
  };
  // In most cases where `a` should win for a reason other than age, he is born in 290 and so is
  // younger, which keeps age from explaining the result. Among sworn siblings the older one is
  // superior; at equal age only the one whose id is the group number is, and being that one does
  // not help a younger officer. The spouse rule favours the male partner, so "wife" and "husband"
  // describe `b`. Speech tone 16 decides alone, 15 does not.
  const Case cases[] = {
      {"ruler of rank 0", Named(10).District(0).Rank(0).BirthYear(290), Named(50).District(1), true},
      {"ruler of another rank, other force", Named(10).District(0).Rank(5).BirthYear(290), Named(50).District(1),
       false},
      {"mother", Named(60).BirthYear(290), Named(50).Mother(60), true},
      {"same lineage -1, older", Named(60).Lineage(-1), Named(50).Lineage(-1).BirthYear(260), true},
      {"same lineage -1, younger", Named(60).Lineage(-1).BirthYear(270), Named(50).Lineage(-1).BirthYear(260), false},
      {"same lineage, same age", Named(60).Lineage(7), Named(50).Lineage(7), true},
      {"sworn, older", Named(60).SwornGroup(50).BirthYear(240), Named(50).SwornGroup(50), true},
      {"sworn, same age, not the eldest", Named(60).SwornGroup(50), Named(50).SwornGroup(50), false},
      {"sworn, same age, the eldest", Named(60).SwornGroup(60), Named(50).SwornGroup(60), true},
      {"sworn, younger", Named(60).SwornGroup(60).BirthYear(260), Named(50).SwornGroup(60), false},
      {"wife", Named(60).Spouse(0, 50).BirthYear(290), Named(50).Sex(1), true},
      {"husband", Named(60).Spouse(0, 50).BirthYear(290).Sex(1), Named(50), false},
      {"ruler of the same force", Named(10).District(0).Rank(5).BirthYear(290), Named(50).District(0), true},
      {"speech tone 16", Named(60).SpeechTone(16).BirthYear(290), Named(50), true},
      {"nothing", Named(60).SpeechTone(15).BirthYear(290), Named(50), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Officers of earlier cases would still be in the table, so it is wiped. That also removes the
    // districts, forces and ranks, which SetUp puts back.
    orvex::test::ResetGameData();
    SetUp();
    // The id is read back out of the built record so that each officer lands in the slot of his
    // own id, where lookups by id find him.
    const int a_id = gamedata::person::Id::Get(reinterpret_cast<const uint8_t*>(c.a.bytes().data()));
    const int b_id = gamedata::person::Id::Get(reinterpret_cast<const uint8_t*>(c.b.bytes().data()));
    const CPerson* a = Officer(a_id, c.a);
    const CPerson* b = Officer(b_id, c.b);
    EXPECT_EQ(IsPersonSuperiorTo(a, b), c.superior);
  }
  // Tone 16 would make this officer superior to anyone, so these checks show that the same officer
  // and null are turned away before the rules run.
  const CPerson* p = Officer(60, Named(60).SpeechTone(16));
  EXPECT_FALSE(IsPersonSuperiorTo(p, p));
  EXPECT_FALSE(IsPersonSuperiorTo(p, nullptr));
  EXPECT_FALSE(IsPersonSuperiorTo(nullptr, p));
}

TEST_F(PersonRules, InferiorRulesInOrder) {
  struct Case {
    const char* what;
    PersonBuilder a, b;
    bool inferior;
  };
  // The first case comes before all others: `a` ruling at rank 0 is inferior to no one, even
  // though `b` is both his father and a ruler at rank 0. This is not the mirror of the superior
  // rules. A sworn eldest counts here even when born in 290 and younger than `a`; otherwise the
  // younger one is inferior and equal age decides nothing. When no rule applies, the answer is
  // false in both directions.
  const Case cases[] = {
      {"a rules at rank 0, even under a parent", Named(10).District(0).Rank(0).Father(20),
       Named(20).District(1).Rank(0), false},
      {"b rules at rank 0", Named(60), Named(20).District(1).Rank(0), true},
      {"b rules at another rank", Named(60), Named(20).District(1).Rank(4), false},
      {"b is the father", Named(60).Father(50), Named(50), true},
      {"b is the mother", Named(60).Mother(50), Named(50).Sex(1), true},
      {"sworn, b is the eldest", Named(60).SwornGroup(50), Named(50).SwornGroup(50).BirthYear(290), true},
      {"sworn, a younger", Named(60).SwornGroup(70).BirthYear(260), Named(50).SwornGroup(70), true},
      {"sworn, same age", Named(60).SwornGroup(70), Named(50).SwornGroup(70), false},
      {"husband", Named(60).Sex(1).Spouse(1, 50), Named(50), true},
      {"wife", Named(60).Spouse(1, 50), Named(50).Sex(1), false},
      {"nothing", Named(60), Named(50), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvex::test::ResetGameData();
    SetUp();
    const int a_id = gamedata::person::Id::Get(reinterpret_cast<const uint8_t*>(c.a.bytes().data()));
    const int b_id = gamedata::person::Id::Get(reinterpret_cast<const uint8_t*>(c.b.bytes().data()));
    const CPerson* a = Officer(a_id, c.a);
    const CPerson* b = Officer(b_id, c.b);
    EXPECT_EQ(IsPersonInferiorTo(a, b), c.inferior);
  }
  const CPerson* p = Officer(60, Named(60));
  EXPECT_FALSE(IsPersonInferiorTo(p, p));
  EXPECT_FALSE(IsPersonInferiorTo(nullptr, p));
}

// Counts calls per message id. The source is a plain function pointer and can carry no state, so
// the fake and the test share this map.
std::map<int32_t, int>& Requests() {
  static std::map<int32_t, int> requests;
  return requests;
}
// The returned pointer refers to one static string and holds only until the next call, so the
// tests copy it into a std::string at once.
const char* FakeBiography(int32_t message_id) {
  ++Requests()[message_id];
  static std::string text;
  text = "bio " + std::to_string(message_id);
  return text.c_str();
}

TEST_F(PersonRules, BiographyByIdRange) {
  Put(g_game_data.m_person_biography, 3, BiographyBuilder().Body("edited three"));
  Put(g_game_data.m_person_biography, 149, BiographyBuilder().Body("edited 149"));
  // These run before a source is installed. Officer 0 then has no text, while 1003 reads edited
  // record 1003 - 1000 = 3, which needs no source.
  const std::pair<int, const char*> no_source[] = {{0, ""}, {1003, "edited three"}, {1350, ""}};
  for (const auto& [id, text] : no_source) {
    EXPECT_EQ(std::string(GetOfficerBiographyText(Officer(id, Named(id)))), text) << id;
  }

  SetOfficerBiographySource(&FakeBiography);
  Requests().clear();
  // Both ends of each id range, as each range has its own offset to the message id. Ids 0..799 add
  // 15000, 800..899 add 14950, so 800 asks for 15750. The gap from 1000 to 1149 belongs to the
  // edited officers.
  const std::pair<int, int> ranges[] = {{0, 15000},    {799, 15799},  {800, 15750},  {899, 15849},  {900, 15787},
                                        {999, 15886},  {1150, 15852}, {1224, 15926}, {1225, 15867}, {1231, 15873},
                                        {1232, 15934}, {1299, 16001}, {1300, 15780}, {1349, 15829}};
  for (const auto& [id, message] : ranges) {
    EXPECT_EQ(std::string(GetOfficerBiographyText(Officer(id, Named(id)))), "bio " + std::to_string(message)) << id;
  }
  // As many different messages were requested as there are table entries, so no lookup asked for
  // an extra one.
  EXPECT_EQ(Requests().size(), std::size(ranges));
  // Edited officers read their own record, other ids nothing, without a
  // message request.
  Requests().clear();
  EXPECT_EQ(std::string(GetOfficerBiographyText(Officer(1003, Named(1003)))), "edited three");
  // Officer 1149 is the last edited one and maps to record 149.
  EXPECT_EQ(std::string(GetOfficerBiographyText(Officer(1149, Named(1149)))), "edited 149");
  // Record 0 was given no body, so the text is empty, and the lookup does not fall back to the
  // message source.
  EXPECT_EQ(std::string(GetOfficerBiographyText(Officer(1000, Named(1000)))), "");
  EXPECT_EQ(std::string(GetOfficerBiographyText(Officer(1350, Named(1350)))), "");
  uint8_t* r = g_game_data.m_person.Record(1400);
  gamedata::StoreLe32(r, 0xFFFu);  // id -1
  EXPECT_EQ(std::string(GetOfficerBiographyText(GetPerson(1400))), "");
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(std::string(GetOfficerBiographyText(nullptr)), "");

  // A make-person record whose index is outside the biographies.
  gamedata::make_person::Index::Set(g_game_data.m_make_person.Record(5), 200);
  EXPECT_EQ(std::string(GetPersonMakeRecordBiography(GetMakePersonElement()->Item(5))), "");
  // The same make-person record now finds text, which shows that its stored index picks the
  // biography and not its own position 5.
  gamedata::make_person::Index::Set(g_game_data.m_make_person.Record(5), 3);
  EXPECT_EQ(std::string(GetPersonMakeRecordBiography(GetMakePersonElement()->Item(5))), "edited three");
}

}  // namespace
