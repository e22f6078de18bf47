// Troop branches, tactics, skills and secret plans: cells read from the
// right fields, texts of enumerated fields (negative ones show nothing), the
// required-skills text and key, and the orders of the secret-plan table.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "platform/sj.h"
#include "tests/ui/columns/column_tables.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/columns/troop_columns.h"

namespace {

using namespace gamedata_tools;

// Writes a few records into otherwise reset game data and checks what the troop branch, tactic,
// skill and secret-plan columns return for them. Records are written as raw bytes, through a
// builder with Put or Plans or directly by offset, and counted tables get their count set. Texts
// and Values then collect one record's cells in row order, while Sorted runs the list sort and
// returns the items in their new order. All tests share g_game_data, so the fixture resets and
// links it before and after each one.
class TroopColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
  void TearDown() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
  // A failed build copies nothing. The ASSERT returns only from Put, so the calling test
  // continues, already marked as failed, with the old record.
  static void Put(uint8_t* to, const RecordBuilder& b) {
    ASSERT_TRUE(b.ok()) << b.error();
    std::memcpy(to, b.bytes().data(), b.size());
  }
  // Calls m_text on each row unchecked, so it suits only tables whose rows all have one;
  // secret-plan row 13, for example, has none. Each text is copied at once and so does not depend
  // on how long the returned pointer stays valid.
  static std::vector<std::string> Texts(ListColumnTableFn table, const CObject* item, int rows) {
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) out.push_back(table(r)->m_text(item));
    return out;
  }
  // A value need not be the number shown: for name and reading rows the tests expect the record's
  // id.
  static std::vector<int> Values(ListColumnTableFn table, const CObject* item, int rows) {
    std::vector<int> out;
    for (int r = 0; r < rows; ++r) out.push_back(table(r)->m_value(item));
    return out;
  }
  // Plans put into the table in order; the table's count follows.
  static void Plans(const std::vector<HisakuBuilder>& plans) {
    for (size_t i = 0; i < plans.size(); ++i) Put(g_game_data.m_hisaku.Record(static_cast<int>(i)), plans[i]);
    g_game_data.m_hisaku.set_count(static_cast<int32_t>(plans.size()));
  }
  // The entries differ only in their item, so the resulting order comes from the column and the
  // direction alone.
  static std::vector<CObject*> Sorted(ListColumnTableFn table, int column, int ascending, std::vector<CObject*> items) {
    std::vector<ListEntry> entries;
    for (CObject* item : items) entries.push_back({item, 1, 0});
    SortListByColumn(entries.data(), column, static_cast<int>(entries.size()), table, ascending);
    std::vector<CObject*> out;
    for (const ListEntry& e : entries) out.push_back(e.item);
    return out;
  }
};

// Negative and large numbers check sign and width as well as position. In the values, the name,
// reading and description rows give the id 3, and the row showing ○ gives 1.
TEST_F(TroopColumns, TroopBranchCells) {
  HeikaBuilder b;
  b.Id(3).Name("騎兵"_sj).Reading("きへい"_sj).Attack(120).IndirectAttack(-5).Destruction(30).Defence(80);
  b.Mobility(-2).Range(-1).TimeBefore(-70000).TimeAfter(90000).FurtherValue(-1).Description("速い"_sj);
  Put(g_game_data.m_heika.Record(0), b);
  g_game_data.m_heika.set_count(1);
  const CObject* h = GetHeika(0);
  EXPECT_EQ((std::vector<std::string>{"騎兵"_sj, "きへい"_sj, "120", "-5", "30", "80", "-2", "-1", "-70000", "90000",
                                      "速い"_sj, "○"_sj, "3"}),
            Texts(HeikaColumnTable, h, kHeikaColumnCount));
  EXPECT_EQ((std::vector<int>{3, 3, 120, -5, 30, 80, -2, -1, -70000, 90000, 3, 1, 3}),
            Values(HeikaColumnTable, h, kHeikaColumnCount));
}

// Row 3 prints 4 for a cost of 45 while its value stays 45, which is why it is not among the
// tactic table's number rows. Rows 14 and 19 have the value -1 and an empty text.
TEST_F(TroopColumns, TacticCells) {
  TacticBuilder b;
  b.Id(7).Name("火計"_sj).Reading("かけい"_sj).Description("火を放つ"_sj).Cost(45).TargetSide(1).AreaShape(1);
  b.VerticalRadius(-1000000).HorizontalRadius(51200).AreaDistance(0).LeadershipModifier(-12);
  // Ten different values, so a cell reveals which modifier it read: 10, 12, 14 and 15 in rows 10
  // to 13 mean modifiers 0, 2, 4 and 5.
  for (int k = 0; k < 10; ++k) b.Modifier(k, 10 + k);
  // Continuing is 2 here, yet row 20 is expected to show ○ with the value 1.
  b.TroopFactor(-30).BaseTime(-500000).TimeCoefficient(300).DamageType(1).Continuing(2);
  Put(g_game_data.m_tactics.Record(0), b);
  g_game_data.m_tactics.set_count(1);
  const CObject* t = GetTactics(0);
  // Row 10 reads modifier 0 (byte 96), 11 byte 98, 12 byte 100, 13 byte 101.
  EXPECT_EQ(
      (std::vector<std::string>{"火計"_sj, "かけい"_sj, "火を放つ"_sj, "4",  "敵"_sj, "円状"_sj, "-1000000", "51200",
                                "0",       "-12",       "10",          "12", "14",    "15",      "",         "-30",
                                "-500000", "300",       "知力"_sj,     "",   "○"_sj,  "○"_sj,    "7"}),
      Texts(TacticsColumnTable, t, kTacticsColumnCount));
  EXPECT_EQ((std::vector<int>{7,  7,  7,  45,  1,       1,   -1000000, 51200, 0, -12, 10, 12,
                              14, 15, -1, -30, -500000, 300, 1,        -1,    1, 1,   7}),
            Values(TacticsColumnTable, t, kTacticsColumnCount));
}

TEST_F(TroopColumns, TacticEnumeratedTexts) {
  g_game_data.m_tactics.set_count(1);
  uint8_t* r = g_game_data.m_tactics.Record(0);
  const CObject* t = GetTactics(0);
  // Raw bit patterns rather than field values, so that negative ones can be written directly.
  const struct {
    uint32_t target, shape, damage;
    const char *target_text, *shape_text, *damage_text;
  } cases[] = {
      {0, 0, 0, "味方"_sj, "自部隊"_sj, "武力"_sj},
      {1, 1, 1, "敵"_sj, "円状"_sj, "知力"_sj},
      {2, 2, 2, "全部"_sj, "", ""},  // damage field 2 is -2 as a signed 2-bit field
      {3, 7, 3, "自部隊"_sj, "", ""},
      {4, 8, 3, "", "", ""},  // target 4 = -4, shape 8 = -8
      {7, 15, 3, "", "", ""},
  };
  for (const auto& c : cases) {
    // Clears only the target, bits 9 to 11, and the shape, bits 12 to 15. Read as signed fields,
    // target 7 is 7 - 8 = -1 and shape 15 is 15 - 16 = -1, while target 3 and shape 7 are the
    // largest positive values.
    const uint32_t w80 = gamedata::LoadLe32(r + 80) & ~(0xFu << 12 | 0x7u << 9);
    gamedata::StoreLe32(r + 80, w80 | c.target << 9 | c.shape << 12);
    // The damage type is bits 20 and 21, so 3 reads as 3 - 4 = -1.
    const uint32_t w112 = gamedata::LoadLe32(r + 112) & ~(0x3u << 20);
    gamedata::StoreLe32(r + 112, w112 | c.damage << 20);
    EXPECT_STREQ(c.target_text, TacticsColumnTable(4)->m_text(t)) << c.target;
    EXPECT_STREQ(c.shape_text, TacticsColumnTable(5)->m_text(t)) << c.shape;
    EXPECT_STREQ(c.damage_text, TacticsColumnTable(18)->m_text(t)) << c.damage;
  }
  // Negative fields sort first ascending (raw order).
  EXPECT_EQ(-1, TacticsColumnTable(4)->m_value(t));
}

TEST_F(TroopColumns, SkillCells) {
  uint8_t* r = g_game_data.m_skill.Record(4);
  gamedata::StoreLe32(r, 4);
  // Five bytes are two two-byte characters and the NUL, which fill the name from byte 4 up to the
  // reading at byte 9.
  std::memcpy(r + 4, "弁舌"_sj, 5);
  std::memcpy(r + 9, "べん"_sj, 5);
  std::memcpy(r + 16, "口で説く"_sj, 9);
  std::memcpy(r + 77, "説く"_sj, 5);
  EXPECT_EQ((std::vector<std::string>{"弁舌"_sj, "べん"_sj, "口で説く"_sj, "説く"_sj, "○"_sj, "4"}),
            Texts(SkillColumnTable, GetSkill(4), kSkillColumnCount));
  // A name that fills its field up to the reading stops there.
  std::memcpy(r + 4, "ABCDE", 5);
  // Bytes 4 to 8 now hold no NUL and byte 9 starts the reading, so reading on to the next NUL
  // would append the reading to the name.
  EXPECT_STREQ("ABCDE", SkillColumnTable(0)->m_text(GetSkill(4)));
  // The description columns order ids from the highest down.
  EXPECT_EQ((std::vector<CObject*>{GetSkill(4), GetSkill(0)}),
            Sorted(SkillColumnTable, 2, 1, {GetSkill(0), GetSkill(4)}));
}

TEST_F(TroopColumns, RequiredSkills) {
  std::memcpy(g_game_data.m_skill.Record(10) + 4, "豪傑"_sj, 5);
  std::memcpy(g_game_data.m_skill.Record(12) + 4, "神速"_sj, 5);
  // A name whose character would be cut by the 15-byte entry.
  std::memcpy(g_game_data.m_skill.Record(3) + 4, "ABCDEFGHIJKLMNあ"_sj, 17);
  std::vector<HisakuBuilder> plans(4);
  // Slots 12, 10, 10 are grouped by skill, giving 豪傑 twice and 神速 once. A slot of -1 counts as
  // empty.
  plans[0].RequiredSkill(0, 12).RequiredSkill(1, 10).RequiredSkill(2, 10);
  plans[1].RequiredSkill(0, -1).RequiredSkill(1, -1).RequiredSkill(2, -1);
  plans[2].RequiredSkill(0, 3).RequiredSkill(1, -1).RequiredSkill(2, 19);
  plans[3].RequiredSkill(0, 12).RequiredSkill(1, 12).RequiredSkill(2, 12);
  for (int i = 0; i < 4; ++i) plans[static_cast<size_t>(i)].PlanNumber(i);
  Plans(plans);
  const ListColumn* count = SecretPlanColumnTable(5);
  const ListColumn* text = SecretPlanColumnTable(6);
  EXPECT_STREQ("豪傑×2／神速×1"_sj, text->m_text(GetHisaku(0)));
  // Counts different skills, not slots: three filled slots with one repeat give 2.
  EXPECT_STREQ("2", count->m_text(GetHisaku(0)));
  // Each skill takes seven bits of the key: its id times 4, plus its number of uses less one. Here
  // 10 * 4 + 1 = 41 stays in the low bits and 12 * 4 + 0 = 48 is shifted up by 7, giving 41 + 6144
  // = 6185.
  EXPECT_EQ((10 * 4 | 1) | (12 * 4 | 0) << 7, text->m_value(GetHisaku(0)));
  EXPECT_STREQ("", text->m_text(GetHisaku(1)));
  EXPECT_STREQ("0", count->m_text(GetHisaku(1)));
  EXPECT_EQ(-1, text->m_value(GetHisaku(1)));
  // The fourteen letters leave no room for the two-byte character, which is dropped whole, nor for
  // this skill's own ×1. The ×1 after the separator belongs to skill 19, which has no name in this
  // test.
  const std::string cut = text->m_text(GetHisaku(2));
  EXPECT_EQ(std::string("ABCDEFGHIJKLMN") + "／"_sj + "×1"_sj, cut);
  EXPECT_TRUE(column_tests::WholeCharacters(cut.c_str()));
  EXPECT_STREQ("神速×3"_sj, text->m_text(GetHisaku(3)));
  EXPECT_EQ(12 * 4 | 2, text->m_value(GetHisaku(3)));
  // Larger keys first, no key last; the count column: more skills first.
  std::vector<CObject*> all = {GetHisaku(0), GetHisaku(1), GetHisaku(2), GetHisaku(3)};
  // By the same packing plan 2 has 12 + (76 << 7) = 9740, plan 0 has 6185, plan 3 has 50 and plan
  // 1 has -1.
  EXPECT_EQ((std::vector<CObject*>{GetHisaku(2), GetHisaku(0), GetHisaku(3), GetHisaku(1)}),
            Sorted(SecretPlanColumnTable, 6, 1, all));
  // The counts are 2, 2, 1 and 0; plans 0 and 2 tie, and plan 0 is expected first.
  EXPECT_EQ((std::vector<CObject*>{GetHisaku(0), GetHisaku(2), GetHisaku(3), GetHisaku(1)}),
            Sorted(SecretPlanColumnTable, 5, 1, all));
}

TEST_F(TroopColumns, SecretPlanKindsAndDurations) {
  std::vector<HisakuBuilder> plans(3);
  // Bit 8 of the command word marks a strategy plan; its 9-bit command
  // value is then negative.
  plans[0].CommandCost(0x100 | 5).NotOffered(1).Value(450000).PlanNumber(0);
  // The duration is 7 rather than 0, so the empty cells expected for this plan come from its kind
  // and not from a missing duration.
  plans[1].CommandCost(20).NotOffered(0).Value(7).PlanNumber(1);
  // Its 520000 lies above the 500000 that a battle plan counts as, so the ascending sort has a
  // strategy plan on either side of the battle plan.
  plans[2].CommandCost(0x100).NotOffered(1).Value(520000).PlanNumber(2);
  Plans(plans);
  const CObject* strategy = GetHisaku(0);
  const CObject* battle = GetHisaku(1);
  // 0x105 is 261, and as a signed 9-bit number that is 261 - 512 = -251.
  EXPECT_STREQ("-251", SecretPlanColumnTable(7)->m_text(strategy));
  EXPECT_EQ(-251, SecretPlanColumnTable(7)->m_value(strategy));
  EXPECT_STREQ("20", SecretPlanColumnTable(7)->m_text(battle));
  EXPECT_STREQ("戦略"_sj, SecretPlanColumnTable(11)->m_text(strategy));
  EXPECT_STREQ("戦闘"_sj, SecretPlanColumnTable(11)->m_text(battle));
  for (int row : {8, 9, 10, 28}) {
    EXPECT_STREQ("450000カ月"_sj, SecretPlanColumnTable(row)->m_text(strategy)) << row;
    EXPECT_STREQ("", SecretPlanColumnTable(row)->m_text(battle)) << row;
  }
  // A battle plan counts as 500000 ascending and as 0 descending.
  const std::vector<CObject*> all = {GetHisaku(0), GetHisaku(1), GetHisaku(2)};
  // The keys are 450000, 500000 and 520000, which leaves the battle plan in the middle.
  EXPECT_EQ((std::vector<CObject*>{GetHisaku(0), GetHisaku(1), GetHisaku(2)}),
            Sorted(SecretPlanColumnTable, 8, 1, all));
  // The keys are now 520000, 450000 and 0, so the battle plan comes last.
  EXPECT_EQ((std::vector<CObject*>{GetHisaku(2), GetHisaku(0), GetHisaku(1)}),
            Sorted(SecretPlanColumnTable, 8, 0, all));
  EXPECT_EQ(-1, SecretPlanColumnTable(38)->m_width);
  EXPECT_STREQ("", SecretPlanColumnTable(38)->m_title);
}

// Only the plan record is written, so the ownership and development cells show the state that the
// reset leaves.
TEST_F(TroopColumns, UntouchedDevelopmentState) {
  std::vector<HisakuBuilder> plans(1);
  plans[0].PlanNumber(0).Cost(300);
  Plans(plans);
  const CObject* p = GetHisaku(0);
  const ListColumn* owned = SecretPlanColumnTable(14);
  const ListColumn* developed = SecretPlanColumnTable(16);
  EXPECT_STREQ("0", owned->m_text(p));
  EXPECT_STREQ("×"_sj, developed->m_text(p));
  // Style 1 goes with the × of an undeveloped plan, as opposed to the default -1 checked below.
  EXPECT_EQ(1, developed->m_style(p));
  EXPECT_STREQ("300", SecretPlanColumnTable(18)->m_text(p));
  // Second lines of the shortage page: all empty and in the default colour.
  for (int row : {19, 21, 23}) {
    // These rows do have functions, unlike the blank second rows, so with nothing to show they
    // return an empty text and not null.
    EXPECT_STREQ("", SecretPlanColumnTable(row)->m_text(p)) << row;
    EXPECT_EQ(-1, SecretPlanColumnTable(row)->m_style(p)) << row;
  }
  EXPECT_STREQ("", SecretPlanColumnTable(20)->m_text(p));
}

}  // namespace
