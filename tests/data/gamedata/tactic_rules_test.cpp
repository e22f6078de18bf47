// Tactics, secret plans and troop branches: the two formulas bit for bit,
// the modifiers and the three master imports.
#include "data/gamedata/tactic_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sj.h"
#include "tests/data/gamedata/gamedata_test_support.h"
#include "tools/gamedata/gamedata_writers.h"

namespace {

using namespace gamedata_tools;
using orvex::test::Put;
using orvex::test::SetConstant;

// Checks the tactic formulas against fixed expected numbers, and the three master imports against
// the exact record bits they may write. The formula tests build a record with a builder, place it
// in slot 0 of the global game data, and pass it to the computation with two fake units that
// return plain stored values. The import tests fill a record with known bytes, import packed
// entries over it, then read the fields back and compare the remaining bits. All of them share the
// global tables and constants, so defaults must be set again before each formula case.
struct FakeUnit final : TacticUnit {
  int side = 0, war = 1, intelligence = 1, troops = 0;
  uint32_t cell = 0;
  int GetSide() const override { return side; }
  int GetStrength() const override { return war; }
  int GetIntelligence() const override { return intelligence; }
  int GetTroops() const override { return troops; }
  uint32_t GetLeaderCellFlags() const override { return cell; }
};

// Arguments run side, war, intelligence, troops, cell flags. All are integers, so two swapped
// values still compile; war comes before intelligence, and GetStrength returns the war value.
FakeUnit Unit(int side, int war, int intelligence, int troops, uint32_t cell = 0) {
  FakeUnit u;
  u.side = side;
  u.war = war;
  u.intelligence = intelligence;
  u.troops = troops;
  u.cell = cell;
  return u;
}

class TacticRules : public orvex::test::GameDataTest {
 protected:
  // The base fixture's SetUp runs first and the constants are written after it, so the defaults
  // are what a test starts with.
  void SetUp() override {
    GameDataTest::SetUp();
    SetDefaults();
  }
  // Static and separate from SetUp because the formula tests call it again for each case;
  // otherwise an override such as {224, 600} would carry over into the cases after it.
  static void SetDefaults() {
    SetConstant(206, 15);
    SetConstant(210, 50);
    SetConstant(211, 100);
    SetConstant(212, 10);
    SetConstant(224, 300);
  }
  // Each call overwrites record 0, so a pointer from an earlier call then shows the new tactic.
  // The count is set to 1 before the lookup because GetTactics is asked for index 0 of a table
  // that may hold no counted records.
  const CTactics* Tactic(TacticBuilder b) {
    Put(g_game_data.m_tactics, 0, b);
    g_game_data.m_tactics.set_count(1);
    return GetTactics(0);
  }
};

// One row of a formula table. The actor and target are held by value, so rows can be built from
// shared units or from temporaries. SetDefaults runs first and the constants are applied on top of
// it, so a row lists only what differs.
struct FormulaCase {
  const char* what;
  TacticBuilder tactic;
  FakeUnit actor, target;
  std::vector<std::pair<int, int>> constants;  // overrides; {-1, 0} clears all
  int32_t expected;
};

// On one side, war or intelligence 100 with coefficient 2 adds 100 to base 10, which fits 100 *
// 100 * 2 / 200. The wrapped row fits the same sum in 32 bits: 1000 * 1000 * 524287 leaves
// 300989888 modulo 2^32, divided by 200 gives 1504949, plus 10 gives 1504959. Against an enemy the
// result is raised to constant 224: base 10 becomes 300, and 550 becomes 600 when the constant is
// 600. Same-side results of 10 and 110 show that this floor does not apply there.
TEST_F(TacticRules, EffectTimeKnownAnswers) {
  const FormulaCase cases[] = {
      {"base 0", TacticBuilder().BaseTime(0).TimeCoefficient(500), Unit(0, 100, 100, 1), Unit(0, 1, 1, 1), {}, 0},
      {"same side, war",
       TacticBuilder().BaseTime(10).TimeCoefficient(2).DamageType(0),
       Unit(0, 100, 7, 1),
       Unit(0, 1, 1, 1),
       {},
       110},
      {"same side, intelligence",
       TacticBuilder().BaseTime(10).TimeCoefficient(2).DamageType(1),
       Unit(0, 7, 100, 1),
       Unit(0, 1, 1, 1),
       {},
       110},
      {"same side, no damage type",
       TacticBuilder().BaseTime(10).TimeCoefficient(2).DamageType(-1),
       Unit(0, 100, 100, 1),
       Unit(0, 1, 1, 1),
       {},
       10},
      {"same side, negative war counts 0",
       TacticBuilder().BaseTime(10).TimeCoefficient(2).DamageType(0),
       Unit(0, -100, 1, 1),
       Unit(0, 1, 1, 1),
       {},
       10},
      {"enemy, equal intelligence",
       TacticBuilder().BaseTime(10).TimeCoefficient(77),
       Unit(0, 1, 90, 1),
       Unit(1, 1, 90, 1),
       {},
       300},
      {"enemy, sharper actor",
       TacticBuilder().BaseTime(1000).TimeCoefficient(30),
       Unit(0, 1, 120, 1),
       Unit(1, 1, 90, 1),
       {},
       1420},
      {"enemy, duller actor",
       TacticBuilder().BaseTime(1000).TimeCoefficient(30),
       Unit(0, 1, 90, 1),
       Unit(1, 1, 120, 1),
       {},
       550},
      {"enemy, below the floor",
       TacticBuilder().BaseTime(1000).TimeCoefficient(30),
       Unit(0, 1, 90, 1),
       Unit(1, 1, 120, 1),
       {{224, 600}},
       600},
      {"same side, wrapped product",
       TacticBuilder().BaseTime(10).TimeCoefficient(524287).DamageType(0),
       Unit(0, 1000, 1, 1),
       Unit(0, 1, 1, 1),
       {},
       1504959},
  };
  for (const FormulaCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetDefaults();
    // Overrides go straight to SetConstant here. The {-1, 0} marker is understood only by the loop
    // in DamageKnownAnswers, so a row in this table must name real constants.
    for (const auto& [n, v] : c.constants) SetConstant(n, v);
    EXPECT_EQ(ComputeTacticEffect(c.actor, Tactic(c.tactic), c.target), c.expected);
  }
}

// For an enemy the numbers follow k * factor * m * t / 100 + constant 212. Here k is constant 210
// plus the actor's value minus the target's, at least 1; t is the actor's troops divided by
// constant 211, at least 1; m is 10, or constant 206 on a marked cell. The first row gives k = 50
// + 90 - 70 = 70 and t = 80, so 70 * 20 * 10 * 80 / 100 + 10 = 11210. Without a damage type k
// stays at 50. A result below 1 becomes 1, as the negative factor shows.
TEST_F(TacticRules, DamageKnownAnswers) {
  const FakeUnit actor = Unit(0, 90, 120, 8000);
  const FakeUnit enemy = Unit(1, 70, 60, 5000);
  // Differs from enemy only in cell flag 0x4000, which swaps the multiplier 10 for constant 206:
  // 110 * 20 * 15 * 80 / 100 + 10 = 26410 instead of 17610. The row with 0xBFFF sets the other
  // fifteen low bits and must stay at 17610.
  const FakeUnit marked_enemy = Unit(1, 70, 60, 5000, 0x4000);
  // The same values as enemy but on the actor's side, so the change from 11210 to 14010 comes from
  // the side alone.
  const FakeUnit friend_unit = Unit(0, 70, 60, 5000);
  // In the wrapped row t is 30000, since constant 211 is 1, and m is 200. The product 250 * 127 *
  // 30000 * 200 leaves 1521438976 modulo 2^32; divided by 100 that is 15214389, and constant 212
  // adds 7. A wider integer type in the formula would change this answer.
  const FormulaCase cases[] = {
      {"enemy, war", TacticBuilder().DamageType(0).TroopFactor(20), actor, enemy, {}, 11210},
      {"same side", TacticBuilder().DamageType(0).TroopFactor(20), actor, friend_unit, {}, 14010},
      {"intelligence, marked cell", TacticBuilder().DamageType(1).TroopFactor(20), actor, marked_enemy, {}, 26410},
      {"other cell flags",
       TacticBuilder().DamageType(1).TroopFactor(20),
       actor,
       Unit(1, 70, 60, 5000, 0xBFFF),
       {},
       17610},
      {"k = 1",
       TacticBuilder().DamageType(0).TroopFactor(20),
       Unit(0, 10, 1, 8000),
       Unit(1, 200, 1, 5000),
       {{210, -1000}, {212, 0}},
       160},
      {"wrapped product",
       TacticBuilder().DamageType(0).TroopFactor(127),
       Unit(0, 250, 1, 30000),
       Unit(1, 0, 1, 1, 0x4000),
       {{206, 200}, {210, 0}, {211, 1}, {212, 7}},
       15214396},
      {"no constants, marked", TacticBuilder().DamageType(0).TroopFactor(20), actor, marked_enemy, {{-1, 0}}, 1},
      {"no damage type",
       TacticBuilder().DamageType(-2).TroopFactor(20),
       actor,
       enemy,
       {},
       50 * 20 * 10 * 80 / 100 + 10},
      {"few troops count 1",
       TacticBuilder().DamageType(0).TroopFactor(20),
       Unit(0, 90, 1, 5),
       enemy,
       {},
       70 * 20 * 10 * 1 / 100 + 10},
      {"negative factor", TacticBuilder().DamageType(0).TroopFactor(-20), actor, enemy, {}, 1},
  };
  for (const FormulaCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetDefaults();
    for (const auto& [n, v] : c.constants) {
      // The key -1 is no constant number but a request to zero the five constants the defaults
      // set. The marked row then multiplies by 0 and must still return the minimum of 1.
      if (n == -1) {
        for (int k : {206, 210, 211, 212, 224}) SetConstant(k, 0);
      } else {
        SetConstant(n, v);
      }
    }
    EXPECT_EQ(ComputeTacticDamage(c.actor, Tactic(c.tactic), c.target), c.expected);
  }
}

TEST_F(TacticRules, Modifiers) {
  TacticBuilder b;
  // Every index gets a different value and the odd ones are negative, so an accessor that reads a
  // neighbouring byte or drops the sign gives a wrong number.
  for (int k = 0; k < 10; ++k) b.Modifier(k, k % 2 == 0 ? k : -k);
  // The troop factor is given 99 so that reading one step past modifier 9 would show up; index 10
  // must return 0 instead.
  b.LeadershipModifier(-7).TroopFactor(99);
  const CTactics* t = Tactic(b);
  const int expected[] = {0, -1, 2, -3, 4, -5, 6, -7, 8, -9};
  const int got[] = {GetTacticModifier0(t), GetTacticModifier1(t), GetTacticModifier2(t), GetTacticModifier3(t),
                     GetTacticModifier4(t), GetTacticModifier5(t), GetTacticModifier6(t), GetTacticModifier7(t),
                     GetTacticModifier8(t), GetTacticModifier9(t)};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(got[k], expected[k]) << k;
  EXPECT_EQ(GetTacticModifier(t, 10), 0) << "the troop factor is not a modifier";
  EXPECT_EQ(GetTacticLeadershipModifier(t), -7);
}

// The bits an import writes: (word offset, lo, hi).
struct BitRange {
  // Both bit ends are inclusive and count from the lowest bit of the byte at offset. They may run
  // past 31: {96, 0, 87} covers the eleven bytes 96 to 106.
  int offset, lo, hi;
};

// Record bytes after an import compared with before, outside the written bits.
void ExpectOnlyMappedBitsChanged(const std::string& before, const uint8_t* after, const std::vector<BitRange>& mapped) {
  std::vector<uint8_t> mask(before.size(), 0);
  for (const BitRange& r : mapped) {
    // Bit numbers become byte positions in little-endian order. For {84, 0, 20} this marks bytes
    // 84 and 85 fully and the low five bits of byte 86.
    for (int bit = r.lo; bit <= r.hi; ++bit) mask[static_cast<size_t>(r.offset + bit / 8)] |= 1u << (bit % 8);
  }
  for (size_t i = 0; i < before.size(); ++i) {
    // The cast keeps a char of 0x80 or more from being sign-extended, which would make it differ
    // from the unsigned byte on the other side.
    EXPECT_EQ(static_cast<uint8_t>(before[i]) & ~mask[i], after[i] & ~mask[i]) << "byte " << i;
  }
}

// These tables must match what the imports write. A missing range makes the comparison fail on a
// correct import, while one that is too wide hides a stray write.
const std::vector<BitRange> kTacticBits = {
    {84, 0, 20},  {88, 0, 20}, {92, 0, 20},   {108, 0, 19},  {112, 0, 19},  {80, 0, 8},  {80, 9, 11},
    {92, 21, 28}, {96, 0, 87}, {112, 20, 21}, {112, 22, 26}, {112, 27, 29}, {136, 0, 7}, {136, 8, 12},
};
const std::vector<BitRange> kHisakuBits = {{88, 9, 28}, {84, 19, 25}, {68, 0, 16}};
const std::vector<BitRange> kHeikaBits = {{28, 22, 29}, {32, 0, 7},  {24, 0, 10}, {24, 11, 21}, {28, 0, 10},
                                          {28, 11, 21}, {32, 8, 25}, {36, 0, 17}, {40, 0, 17}};

// Since 37 is odd, i * 37 takes a different low byte for each i below 256. The records here are
// 168 bytes at most, so no two bytes of a pattern are equal and shifted data stands out.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(0x5A ^ (i * 37));
  return s;
}

// Input values are chosen to show how each field is narrowed: some fit, some fill the field with
// ones to test the sign, and some are too wide and must lose their upper bits.
TEST_F(TacticRules, TacticImportMapsEachField) {
  TacticEntry e;
  e.vertical_radius = 11;
  e.horizontal_radius = 12;
  e.area_distance = 0x1FFFFF;  // -1 in 21 bits
  e.base_time = 400;
  e.time_coefficient = 0xFFFFF;
  e.cost = 30;
  e.target_side = 9;             // cut to 3 bits: 1
  e.leadership_modifier = 0xF6;  // -10
  // Eleven bytes, though there are ten modifiers: the last one, 11, is read back as the troop
  // factor.
  for (size_t k = 0; k < 11; ++k) e.modifiers[k] = static_cast<uint8_t>(k + 1);
  e.damage_type = 1;
  // 200 has a clear lowest bit, so cutting it to one bit would store 0. The expected pattern
  // 0b10101 needs a nonzero byte to become 1.
  e.flags = {1, 0, 200, 0, 1};
  e.value3 = 5;
  e.continuing = 7;
  e.value5 = 0x3F;  // cut to 5 bits: 31
  const std::string pattern = Pattern(168);
  // The record is filled before the import so that bits the import should leave alone have known,
  // mostly nonzero contents to compare.
  std::memcpy(g_game_data.m_tactics.Record(0), pattern.data(), 168);
  const std::string entry = TacticEntryBytes(e);
  ASSERT_TRUE(ImportTacticMaster(&g_game_data.m_tactics, entry.data(), entry.size(), 1));
  const uint8_t* r = g_game_data.m_tactics.Record(0);
  using namespace gamedata::tactic;
  EXPECT_EQ(VerticalRadius::Get(r), 11);
  EXPECT_EQ(HorizontalRadius::Get(r), 12);
  EXPECT_EQ(AreaDistance::Get(r), -1);
  EXPECT_EQ(BaseTime::Get(r), 400);
  EXPECT_EQ(TimeCoefficient::Get(r), -1);
  EXPECT_EQ(Cost::Get(r), 30);
  EXPECT_EQ(TargetSide::Get(r), 1);
  EXPECT_EQ(LeadershipModifier::Get(r), -10);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(GetTacticModifier(GetTactics(0), k), k + 1);
  EXPECT_EQ(TroopFactor::Get(r), 11);
  EXPECT_EQ(DamageType::Get(r), 1);
  EXPECT_EQ((gamedata::LoadLe32(r + 112) >> 22) & 0x1F, 0b10101u);
  EXPECT_EQ(ImportValue3::Get(r), 5);
  EXPECT_EQ(Continuing::Get(r), 1);
  EXPECT_EQ(ImportValue5::Get(r), 31);
  ExpectOnlyMappedBitsChanged(pattern, r, kTacticBits);
  EXPECT_EQ(g_game_data.m_tactics.count(), 1);
}

// With every input bit set, a value that is not cut to its field spills into the neighbouring
// bits, and the mask comparison reports the byte.
TEST_F(TacticRules, AllOnesEntriesAreCutToTheirFields) {
  const std::string ones_tactic(60, '\xFF'), ones_plan(16, '\xFF'), ones_branch(32, '\xFF');
  struct Case {
    const char* what;
    // Held as a callable so the import runs inside the loop, after the record has been filled with
    // its pattern.
    std::function<bool()> import;
    uint8_t* record;
    int bytes;
    const std::vector<BitRange>* bits;
  };
  const Case cases[] = {
      {"tactic", [&] { return ImportTacticMaster(&g_game_data.m_tactics, ones_tactic.data(), 60, 1); },
       g_game_data.m_tactics.Record(0), 168, &kTacticBits},
      {"secret plan", [&] { return ImportHisakuMaster(&g_game_data.m_hisaku, ones_plan.data(), 16, 1); },
       g_game_data.m_hisaku.Record(0), 116, &kHisakuBits},
      {"troop branch", [&] { return ImportHeikaMaster(&g_game_data.m_heika, ones_branch.data(), 32, 1); },
       g_game_data.m_heika.Record(0), 96, &kHeikaBits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pattern = Pattern(static_cast<size_t>(c.bytes));
    std::memcpy(c.record, pattern.data(), pattern.size());
    ASSERT_TRUE(c.import());
    ExpectOnlyMappedBitsChanged(pattern, c.record, *c.bits);
  }
  // Signed fields full of ones read as -1, whatever their width. The target side below is unsigned
  // and reads as 7, the largest value of three bits.
  const uint8_t* plan = g_game_data.m_hisaku.Record(0);
  EXPECT_EQ(gamedata::hisaku::Value::Get(plan), -1);
  EXPECT_EQ(gamedata::hisaku::Cost::Get(plan), -1) << "the signed byte, sign-extended";
  EXPECT_EQ(gamedata::hisaku::ImportFlag::Get(plan), 1);
  const uint8_t* branch = g_game_data.m_heika.Record(0);
  EXPECT_EQ(gamedata::heika::Attack::Get(branch), -1);
  EXPECT_EQ(gamedata::heika::Range::Get(branch), -1);
  EXPECT_EQ(gamedata::heika::TimeBefore::Get(branch), -1);
  EXPECT_EQ(gamedata::heika::Mobility::Get(branch), -1);
  const uint8_t* tactic = g_game_data.m_tactics.Record(0);
  EXPECT_EQ(gamedata::tactic::Continuing::Get(tactic), 1);
  EXPECT_EQ(gamedata::tactic::TargetSide::Get(tactic), 7);
}

// Starts from a complete record, because a secret plan import replaces only some fields. Value
// goes from 40 to 123456 and cost from 500 to -20, while the id, texts, offer flag, development
// time and plan number must survive.
TEST_F(TacticRules, SecretPlanImportKeepsTextsIdAndOfferFlag) {
  HisakuBuilder b;
  b.Id(17).Name("火計"_sj).Reading("かけい"_sj).Description("敵陣を焼く秘策。"_sj).Cost(500).DevelopmentTime(6);
  b.RequiredSkill(0, 12).RequiredSkill(1, -1).RequiredSkill(2, -1).NotOffered(1).Value(40).PlanNumber(3);
  Put(g_game_data.m_hisaku, 0, b);
  // Copied before the import, since r later points at the same storage and would otherwise be
  // compared with itself.
  const std::string before(reinterpret_cast<const char*>(g_game_data.m_hisaku.Record(0)), 116);
  HisakuEntry e;
  e.value = 123456;
  // A flag byte of 9 must be stored as 1.
  e.flag = 9;
  e.cost = -20;
  const std::string entry = HisakuEntryBytes(e);
  ASSERT_TRUE(ImportHisakuMaster(&g_game_data.m_hisaku, entry.data(), entry.size(), 1));
  const uint8_t* r = g_game_data.m_hisaku.Record(0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r) + 4, 64), before.substr(4, 64)) << "texts";
  EXPECT_EQ(gamedata::LoadLe32(r), gamedata::LoadLe32(reinterpret_cast<const uint8_t*>(before.data()))) << "word 0";
  EXPECT_EQ(gamedata::hisaku::Id::Get(r), 17);
  EXPECT_EQ(gamedata::hisaku::NotOffered::Get(r), 1);
  EXPECT_EQ(gamedata::hisaku::Value::Get(r), 123456);
  EXPECT_EQ(gamedata::hisaku::Cost::Get(r), -20);
  EXPECT_EQ(gamedata::hisaku::DevelopmentTime::Get(r), 6);
  EXPECT_EQ(gamedata::hisaku::ImportFlag::Get(r), 1);
  EXPECT_EQ(gamedata::hisaku::PlanNumber::Get(r), 3);
  EXPECT_EQ(std::string(gamedata::ReadText<gamedata::hisaku::Description>(r)), std::string("敵陣を焼く秘策。"_sj));
}

TEST_F(TacticRules, TroopBranchImportMapsEachField) {
  HeikaEntry e;
  e.mobility = 40;
  // A signed byte: 0xFE reads back as -2.
  e.range = 0xFE;
  // The largest positive value of a signed field of 11 bits; 1024 would already set its sign bit.
  e.attack = 1023;
  e.indirect_attack = 0x0C00;  // cut to 11 bits: 0x400, -1024
  e.destruction = 5;
  e.defence = 6;
  e.time_before = 100000;
  e.time_after = 0x40000;  // cut to 18 bits: 0
  e.further_value = 77;
  const std::string entry = HeikaEntryBytes(e);
  ASSERT_TRUE(ImportHeikaMaster(&g_game_data.m_heika, entry.data(), entry.size(), 1));
  const uint8_t* r = g_game_data.m_heika.Record(0);
  using namespace gamedata::heika;
  EXPECT_EQ(Mobility::Get(r), 40);
  EXPECT_EQ(Range::Get(r), -2);
  EXPECT_EQ(Attack::Get(r), 1023);
  EXPECT_EQ(IndirectAttack::Get(r), -1024);
  EXPECT_EQ(Destruction::Get(r), 5);
  EXPECT_EQ(Defence::Get(r), 6);
  EXPECT_EQ(TimeBefore::Get(r), 100000);
  EXPECT_EQ(TimeAfter::Get(r), 0);
  EXPECT_EQ(FurtherValue::Get(r), 77);
}

// A refused import must leave the count and the records as they were; an accepted one sets the
// count to the number passed in.
TEST_F(TacticRules, ImportCountsAndRefusals) {
  std::string tactics;
  // 256 entries of 60 bytes, 15360 in all. The refusals for the other two tables borrow this
  // buffer, where only the length passed in matters.
  for (int i = 0; i < 256; ++i) tactics += TacticEntryBytes(TacticEntry{});
  g_game_data.m_tactics.set_count(69);
  g_game_data.m_hisaku.set_count(20);
  g_game_data.m_heika.set_count(5);
  const std::string snapshot(reinterpret_cast<const char*>(g_game_data.m_tactics.records()), 69 * 168);
  EXPECT_FALSE(ImportTacticMaster(&g_game_data.m_tactics, tactics.data(), tactics.size(), 300));
  EXPECT_FALSE(ImportTacticMaster(&g_game_data.m_tactics, tactics.data(), tactics.size(), -1));
  // One byte short of three entries, 179 instead of 180, so the length has to cover every entry in
  // full.
  EXPECT_FALSE(ImportTacticMaster(&g_game_data.m_tactics, tactics.data(), 60 * 3 - 1, 3)) << "short";
  EXPECT_FALSE(ImportHisakuMaster(&g_game_data.m_hisaku, tactics.data(), 16 * 2 - 1, 2));
  EXPECT_FALSE(ImportHeikaMaster(&g_game_data.m_heika, tactics.data(), 32 * 5 - 1, 5));
  // Null data is refused when an entry is expected, but accepted further down with a count of 0.
  EXPECT_FALSE(ImportHeikaMaster(&g_game_data.m_heika, nullptr, 0, 1));
  EXPECT_EQ(g_game_data.m_tactics.count(), 69);
  EXPECT_EQ(g_game_data.m_hisaku.count(), 20);
  EXPECT_EQ(g_game_data.m_heika.count(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_game_data.m_tactics.records()), 69 * 168), snapshot);

  EXPECT_TRUE(ImportTacticMaster(&g_game_data.m_tactics, tactics.data(), tactics.size(), 256));
  EXPECT_EQ(g_game_data.m_tactics.count(), 256);
  // The import accepts 256 entries, yet index 68 is the last one the lookup returns, so the count
  // alone does not decide which indexes are valid.
  EXPECT_NE(GetTactics(68), nullptr);
  EXPECT_EQ(GetTactics(69), nullptr);
  // Importing zero entries succeeds and empties the table, after which every lookup from -1 to 70
  // returns null.
  EXPECT_TRUE(ImportTacticMaster(&g_game_data.m_tactics, nullptr, 0, 0));
  EXPECT_TRUE(ImportHisakuMaster(&g_game_data.m_hisaku, nullptr, 0, 0));
  EXPECT_TRUE(ImportHeikaMaster(&g_game_data.m_heika, nullptr, 0, 0));
  for (int i = -1; i <= 70; ++i) {
    EXPECT_EQ(GetTactics(i), nullptr);
    EXPECT_EQ(GetHisaku(i), nullptr);
    EXPECT_EQ(GetHeika(i), nullptr);
  }
}

}  // namespace
