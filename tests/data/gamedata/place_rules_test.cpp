// Rules on places, troops, skills, technologies and the officer edit
// manager.
#include "data/gamedata/place_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "data/gamedata/item_rules.h"
#include "data/gamedata/person_edit_manager.h"
#include "data/gamedata/person_rules.h"
#include "platform/sj.h"
#include "tests/data/gamedata/gamedata_test_support.h"

namespace {

using namespace gamedata_tools;
using orvex::test::Put;
using orvex::test::SetConstant;
using PlaceRules = orvex::test::GameDataTest;

// The reading is fixed to "yomi" for whoever is built here, so the checks on readings further down
// compare with that word. The names matter too: the sworn brother search passes over a bare Blank
// record but finds one built here.
PersonBuilder Named(int id, const char* family, const char* given) {
  return PersonBuilder::Blank(id).FamilyName(family).GivenName(given).Reading("yomi");
}

// A unit slot may hold -1 or another id without a record; such slots add nothing to the count or
// the sums. Army 0 keeps ids 5 and 7: troops 1200 + 800 = 2000, second total 30 - 5 = 25.
TEST_F(PlaceRules, ArmiesSumTheirTroopUnits) {
  Put(g_game_data.m_butai, 5, ButaiBuilder().Troops(1200).SecondStrength(30));
  Put(g_game_data.m_butai, 7, ButaiBuilder().Troops(800).SecondStrength(-5));
  Put(g_game_data.m_butai, 1299, ButaiBuilder().Troops(32767).SecondStrength(1));
  Put(g_game_data.m_gunzei, 0, GunzeiBuilder::Blank().Unit(0, 5).Unit(1, -1).Unit(2, 7));
  // Ids 1300 and -2 have no record, so two units remain. Their troops, 32767 + 1200 = 33967,
  // exceed a signed 16-bit value, so the total has to be summed in a wider type.
  Put(g_game_data.m_gunzei, 1, GunzeiBuilder::Blank().Unit(0, 1300).Unit(3, 1299).Unit(9, 5).Unit(4, -2));
  Put(g_game_data.m_gunzei, 2, GunzeiBuilder::Blank());
  const int expected[][3] = {{2, 2000, 25}, {2, 32767 + 1200, 31}, {0, 0, 0}};
  for (int army = 0; army < 3; ++army) {
    SCOPED_TRACE(army);
    EXPECT_EQ(GetGunzeiUnitCount(GetGunzei(army)), expected[army][0]);
    EXPECT_EQ(GetGunzeiTroops(GetGunzei(army)), expected[army][1]);
    EXPECT_EQ(GetGunzeiSecondTotal(GetGunzei(army)), expected[army][2]);
  }
}

// Facilities are packed from the front of v, the places left over become -1, and the number packed
// is returned. Kind 6 with officers 10, -1, 11 gives 2 and {100, 101, -1}. An officer whose own
// facility is -1 still takes a place, as officer 12 does.
TEST_F(PlaceRules, ActionUnitFacilities) {
  Put(g_game_data.m_person, 10, Named(10, "A", "a").Facility(100));
  Put(g_game_data.m_person, 11, Named(11, "B", "b").Facility(101));
  Put(g_game_data.m_person, 12, Named(12, "C", "c").Facility(-1));
  struct Case {
    const char* what;
    ActionUnitBuilder unit;
    int n;
    int v[3];
  };
  // The kind decides how many officers are looked at: 6 takes all three, 0 and 10 take the first,
  // and 5, 11 and -2 take none even though officer 10 is present.
  const Case cases[] = {
      {"kind 6, second -1",
       ActionUnitBuilder().Kind(6).Officer(0, 10).Officer(1, -1).Officer(2, 11),
       2,
       {100, 101, -1}},
      {"kind 6, all three",
       ActionUnitBuilder().Kind(6).Officer(0, 11).Officer(1, 12).Officer(2, 10),
       3,
       {101, -1, 100}},
      {"kind 6, id past the table", ActionUnitBuilder().Kind(6).Officer(0, 1500).Officer(2, 10), 1, {100, -1, -1}},
      {"kind 5", ActionUnitBuilder().Kind(5).Officer(0, 10), 0, {-1, -1, -1}},
      {"kind 0", ActionUnitBuilder().Kind(0).Officer(0, 11).Officer(1, 10), 1, {101, -1, -1}},
      {"kind 10", ActionUnitBuilder().Kind(10).Officer(0, 10), 1, {100, -1, -1}},
      {"kind 4 without an officer", ActionUnitBuilder().Kind(4), 0, {-1, -1, -1}},
      {"kind 11", ActionUnitBuilder().Kind(11).Officer(0, 10), 0, {-1, -1, -1}},
      {"kind -2", ActionUnitBuilder().Kind(-2).Officer(0, 10), 0, {-1, -1, -1}},
      {"empty pattern", ActionUnitBuilder(), 0, {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(g_game_data.m_action_unit, 3, c.unit);
    // No case expects a 7, so one left in v would show that an unused place was not overwritten
    // with -1.
    int v[3] = {7, 7, 7};
    EXPECT_EQ(GetActionUnitFacilities(GetActionUnit(3), v), c.n);
    EXPECT_EQ(v[0], c.v[0]);
    EXPECT_EQ(v[1], c.v[1]);
    EXPECT_EQ(v[2], c.v[2]);
  }
}

TEST_F(PlaceRules, ForcesDistrictsCitiesAndNames) {
  Put(g_game_data.m_person, 10, Named(10, "林"_sj, "平"_sj));
  Put(g_game_data.m_district, 0, DistrictBuilder().Force(4).Leader(10));
  Put(g_game_data.m_district, 1, DistrictBuilder().Force(5).Leader(-1));
  Put(g_game_data.m_district, 2, DistrictBuilder().Force(5).Leader(11));  // officer 11: a record without names
  Put(g_game_data.m_city, 0, CityBuilder().District(0));
  Put(g_game_data.m_city, 1, CityBuilder().District(-1));
  Put(g_game_data.m_city, 2, CityBuilder().District(45));
  // Force 4 has not been put yet: the index is read from the district and needs no force record.
  // Districts -1 and 45 both end in -1.
  EXPECT_EQ(GetCityForceIndex(GetCity(0)), 4);
  EXPECT_EQ(GetCityForceIndex(GetCity(1)), -1);
  EXPECT_EQ(GetCityForceIndex(GetCity(2)), -1);
  EXPECT_EQ(std::string(GetDistrictLeaderName(GetDistrict(0))), std::string("林平"_sj));
  EXPECT_EQ(std::string(GetDistrictLeaderReading(GetDistrict(0))), "yomi");
  // A missing leader gives null, while a missing ruler, commander or design below gives an empty
  // string. A caller must test this pointer before making a std::string of it.
  EXPECT_EQ(GetDistrictLeaderName(GetDistrict(1)), nullptr);
  EXPECT_EQ(GetDistrictLeaderReading(GetDistrict(1)), nullptr);
  EXPECT_EQ(std::string(GetDistrictLeaderName(GetDistrict(2))), "") << "the record exists, nameless";

  Put(g_game_data.m_force, 4, ForceBuilder().OwnIndex(4).Ruler(10));
  Put(g_game_data.m_force, 5, ForceBuilder().OwnIndex(5).Ruler(-1));
  EXPECT_EQ(std::string(GetForceRulerName(GetForce(4))), std::string("林平"_sj));
  EXPECT_EQ(std::string(GetForceRulerReading(GetForce(4))), "yomi");
  EXPECT_EQ(std::string(GetForceRulerName(GetForce(5))), "");
  EXPECT_EQ(std::string(GetForceRulerReading(GetForce(5))), "");
  EXPECT_FALSE(GetForce(5)->IsValid());

  // The force of an army is found through its district: army 0 leads to district 0 and from there
  // to force 4.
  Put(g_game_data.m_gunzei, 0, GunzeiBuilder::Blank().Commander(10).District(0));
  Put(g_game_data.m_gunzei, 1, GunzeiBuilder::Blank().Commander(-1).District(-1));
  EXPECT_EQ(GetGunzeiForceIndex(GetGunzei(0)), 4);
  EXPECT_EQ(GetGunzeiForceIndex(GetGunzei(1)), -1);
  EXPECT_EQ(std::string(GetGunzeiCommanderName(GetGunzei(0))), std::string("林平"_sj));
  EXPECT_EQ(std::string(GetGunzeiCommanderName(GetGunzei(1))), "");

  Put(g_game_data.m_house_design, 3, HouseDesignBuilder().Name("砦"_sj));
  Put(g_game_data.m_house, 0, HouseBuilder().Design(3));
  Put(g_game_data.m_house, 1, HouseBuilder().Design(-1));
  Put(g_game_data.m_house, 2, HouseBuilder().Design(40));
  EXPECT_EQ(std::string(GetHouseDesignName(GetHouse(0))), std::string("砦"_sj));
  EXPECT_EQ(std::string(GetHouseDesignName(GetHouse(1))), "");
  EXPECT_EQ(std::string(GetHouseDesignName(GetHouse(2))), "");
}

TEST_F(PlaceRules, RelationCountersByOwnIndex) {
  ForceBuilder f;
  f.OwnIndex(0).Ruler(1);
  // Relation is filled with 7 so that a read from that field instead of a counter would not match
  // the expected answers.
  for (int i = 0; i < 40; ++i) f.Counter1(i, 100 + i).Counter2(i, -i).Relation(i, 7);
  Put(g_game_data.m_force, 0, f);
  const CForce* force = GetForce(0);
  // Indexes 0 to 39 hold counters, so 39 gives 100 + 39 and -39. Anything outside, even far
  // outside, reads as 0.
  const int cases[][3] = {{0, 100, 0}, {39, 139, -39}, {40, 0, 0}, {-1, 0, 0}, {1 << 20, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetForceRelationCounter(force, c[0]), c[1]) << c[0];
    EXPECT_EQ(GetForceRelationCounter2(force, c[0]), c[2]) << c[0];
  }
}

TEST_F(PlaceRules, SkillRanges) {
  // The two rules are not opposites. Ids 0 to 9 are outside the range, 10 to 17 are battle skills,
  // 18 and 19 satisfy both, and -1 and 20 satisfy neither. The id stored in the record decides,
  // since the record stays at index 0.
  const int cases[][3] = {{-1, 0, 0}, {0, 0, 1},  {9, 0, 1},  {10, 1, 0}, {17, 1, 0},
                          {18, 1, 1}, {19, 1, 1}, {20, 0, 0}, {31, 0, 0}};
  for (const auto& c : cases) {
    Put(g_game_data.m_skill, 0, SkillBuilder().Id(c[0]));
    EXPECT_EQ(IsBattleSkill(GetSkill(0)), c[1] != 0) << c[0];
    EXPECT_EQ(IsSkillOutsideBattleRange(GetSkill(0)), c[2] != 0) << c[0];
  }
}

TEST_F(PlaceRules, TechnologyRequirements) {
  for (int type = 0; type < 5; ++type) SetConstant(287 + type, 100 * (type + 1));
  Put(g_game_data.m_technology, 2, TechnologyBuilder().Name("T").RequirementAddition(0, 7).RequirementAddition(1, -30));
  // The answer is the constant for the type plus the technology's own addition, and a part whose
  // index is out of range counts as 0. Type 4 with addition 1 gives 500 - 30 = 470; type 5 has no
  // constant, so the addition 7 is left.
  const int cases[][3] = {{0, 0, 107}, {4, 1, 470}, {5, 0, 7}, {-1, 1, -30}, {2, 2, 300}, {3, -1, 400}, {9, 9, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetTechnologyRequirement(c[0], c[1], GetTechnology(2)), c[2]) << c[0] << " " << c[1];
  }
}

TEST_F(PlaceRules, EditManager) {
  const std::pair<int, bool> ids[] = {{999, false}, {1000, true}, {1299, true}, {1300, false}, {-1, false}};
  for (const auto& [id, editable] : ids) EXPECT_EQ(IsEditableOfficerId(id), editable) << id;
  for (int index : {-1, 0, 899, 900}) EXPECT_EQ(GetEditPerson(index), nullptr);
  EXPECT_EQ(g_person_edit_manager.selected(), -1);

  // Sworn group 1001 / 1003 / 1010, plus a nameless 1002 in the same group.
  Put(g_game_data.m_person, 1001, Named(1001, "A", "a").SwornGroup(1001));
  Put(g_game_data.m_person, 1002, PersonBuilder::Blank(1002).SwornGroup(1001));
  Put(g_game_data.m_person, 1003, Named(1003, "C", "c").SwornGroup(1001));
  Put(g_game_data.m_person, 1010, Named(1010, "D", "d").SwornGroup(1001));
  Put(g_game_data.m_person, 1150, Named(1150, "E", "e").SwornGroup(1150));
  Put(g_game_data.m_person, 1151, Named(1151, "F", "f").SwornGroup(1150));
  Put(g_game_data.m_person, 5, Named(5, "G", "g").SwornGroup(5));
  Put(g_game_data.m_person, 6, Named(6, "H", "h").SwornGroup(5));
  Put(g_game_data.m_person, 7, Named(7, "I", "i").SwornGroup(1499));
  Put(g_game_data.m_person, 8, Named(8, "J", "j"));
  // A member who is not the eldest gets the id the group names, without a check of that record.
  // The eldest, whose id equals the group, gets the first other valid member found by a search
  // over edited officers: 1001 skips the nameless 1002 and reaches 1003.
  EXPECT_EQ(FindSwornBrother(GetPerson(1001)), 1003);
  EXPECT_EQ(FindSwornBrother(GetPerson(1010)), 1001);
  EXPECT_EQ(FindSwornBrother(GetPerson(7)), 1499) << "whoever the group names";
  EXPECT_EQ(FindSwornBrother(GetPerson(5)), -1) << "historical eldest";
  EXPECT_EQ(FindSwornBrother(GetPerson(1150)), -1) << "beyond the searched ids";
  EXPECT_EQ(FindSwornBrother(GetPerson(8)), -1);
  Put(g_game_data.m_person, 1003, PersonBuilder::Blank(1003).SwornGroup(1001));
  EXPECT_EQ(FindSwornBrother(GetPerson(1001)), 1010) << "invalid officers are passed over";
}

}  // namespace
