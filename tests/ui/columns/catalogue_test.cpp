// The thirteen column tables: shape, titles, pages, cells over blank and
// missing records, and a few rules of the officer, army, secret-plan and
// technology tables.
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "foundation/sjis_string.h"
#include "platform/sj.h"
#include "tests/ui/columns/column_tables.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/list_cells.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_modes.h"

namespace {

using column_tests::Table;
using column_tests::WholeCharacters;

std::vector<Table> Tables() { return column_tests::AllTables(); }

TEST(ColumnCatalogue, TablesPagesAndTitles) {
  const std::vector<Table> tables = Tables();
  ASSERT_EQ(13u, tables.size());
  const int counts[13] = {2, 153, 24, 11, 3, 8, 13, 23, 6, 13, 38, 12, 8};
  for (size_t i = 0; i < tables.size(); ++i) {
    const Table& t = tables[i];
    SCOPED_TRACE(t.name);
    EXPECT_EQ(counts[i], t.rows);
    for (int r = 0; r < t.rows; ++r) {
      const ListColumn* row = t.fn(r);
      ASSERT_NE(nullptr, row);
      EXPECT_GT(row->m_width, 0);
      EXPECT_EQ(0, row->m_width % 10) << r;
      ASSERT_NE(nullptr, row->m_title);
      EXPECT_NE(0u, std::strlen(row->m_title)) << r;
      EXPECT_TRUE(row->m_cell_align >= 0 && row->m_cell_align <= 2) << r;
      EXPECT_EQ(0, row->m_flags & ~LIST_COLUMN_ASCENDING_FIRST) << r;
      // A row either has a cell (text, order and value) or only reserves
      // the second line of a pair.
      const bool any = row->m_text || row->m_compare || row->m_value;
      EXPECT_EQ(any, row->m_text && row->m_compare && row->m_value) << r;
    }
    // The end row, also for every row number outside the table.
    for (int n : {t.rows, t.rows + 1, -1, INT_MAX, INT_MIN}) {
      const ListColumn* end = t.fn(n);
      ASSERT_NE(nullptr, end) << n;
      EXPECT_EQ(t.fn(t.rows), end) << n;
      EXPECT_EQ(-1, end->m_width);
      EXPECT_STREQ("", end->m_title);
      EXPECT_TRUE(!end->m_text && !end->m_compare && !end->m_reverse_compare && !end->m_value && !end->m_style);
      EXPECT_EQ(0, end->m_cell_align | end->m_title_align | end->m_flags);
    }
    for (const ListColumnSet* pages : t.pages) {
      int n = 0;
      for (; pages[n].m_columns; ++n) {
        ASSERT_LT(n, 15);
        ASSERT_NE(nullptr, pages[n].m_title);
        EXPECT_NE(0u, std::strlen(pages[n].m_title));
        const int first = pages[n].m_columns[0];
        EXPECT_TRUE(first == 0 || (t.fn == SecretPlanColumnTable && first == 12));
        for (const int* c = pages[n].m_columns; *c != -1; ++c) {
          ASSERT_GE(*c, 0);
          ASSERT_LT(*c, t.rows);
          const ListColumn* row = t.fn(*c);
          EXPECT_TRUE(row->m_text && row->m_compare && row->m_value) << *c;
        }
      }
      EXPECT_STREQ("", pages[n].m_title);
      EXPECT_EQ(nullptr, pages[n].m_row_colour);
    }
  }
  EXPECT_EQ(nullptr, OfficerCommandPages(31));
  // Titles the tables share.
  for (int r : {0, 12, 13}) EXPECT_STREQ("秘策"_sj, SecretPlanColumnTable(r)->m_title);
  for (int r : {5, 6, 20, 21, 22, 23}) EXPECT_STREQ("必要特技"_sj, SecretPlanColumnTable(r)->m_title);
  for (int r : {13, 15, 17, 25, 27, 29, 31, 33}) EXPECT_EQ(nullptr, SecretPlanColumnTable(r)->m_text);
  for (int r : {19, 21, 23}) EXPECT_NE(nullptr, SecretPlanColumnTable(r)->m_text);
  EXPECT_STREQ("効果"_sj, kSecretPlanPages1[2].m_title);
  EXPECT_STREQ("効果"_sj, kSecretPlanPages2[2].m_title);
  EXPECT_STREQ("勢力"_sj, ArmyColumnTable(10)->m_title);
  EXPECT_STREQ("勢力"_sj, ArmyColumnTable(11)->m_title);
  EXPECT_STREQ("軍勢"_sj, ArmyColumnTable(0)->m_title);
  EXPECT_STREQ("状態"_sj, kArmyPages[0].m_title);
}

class CatalogueCells : public ::testing::Test {
 protected:
  void SetUp() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
  void TearDown() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
  void PutOfficer(const gamedata_tools::PersonBuilder& b) {
    ASSERT_TRUE(b.ok()) << b.error();
    const int id = gamedata::person::Id::Get(reinterpret_cast<const uint8_t*>(b.bytes().data()));
    std::memcpy(g_game_data.m_person.Record(id), b.bytes().data(), b.size());
  }
};

TEST_F(CatalogueCells, EveryRowOverBlankAndMissingRecords) {
  PutOfficer(gamedata_tools::PersonBuilder::Blank(5));
  auto& gd = g_game_data;
  gd.m_hisaku.set_count(1);
  gd.m_tactics.set_count(1);
  gd.m_heika.set_count(1);
  gd.m_net_user_card.set_count(1);
  gd.m_net_card.set_count(1);
  gd.m_net_history.set_count(1);
  gd.m_net_ranking.set_count(1);
  for (bool record_mode : {false, true}) {
    SelectionFlow flow;
    flow.Init();
    flow.m_record_mode = record_mode ? 1 : 0;
    ScopedSelectionFlow running(&flow);
    for (const Table& t : Tables()) {
      std::vector<CObject*> items = t.items();
      if (t.fn == OfficerColumnTable) items = {GetPerson(5)};
      if (items.size() > 2) items.resize(2);
      items.push_back(nullptr);
      for (int r = 0; r < t.rows; ++r) {
        const ListColumn* row = t.fn(r);
        for (CObject* item : items) {
          if (row->m_text) {
            const char* text = row->m_text(item);
            ASSERT_NE(nullptr, text) << t.name << " " << r;
            EXPECT_LE(std::strlen(text), 255u);
            EXPECT_TRUE(WholeCharacters(text)) << t.name << " " << r;
          }
          if (row->m_value) row->m_value(item);
        }
      }
    }
  }
}

TEST_F(CatalogueCells, OfficerRules) {
  auto ruler = gamedata_tools::PersonBuilder::Blank(7);
  ruler.FamilyName("川"_sj).GivenName("誠"_sj).Reading("かわせい"_sj).Status(6).BaseWar(90);
  PutOfficer(ruler);
  const CObject* p = GetPerson(7);
  EXPECT_STREQ("川誠"_sj, OfficerColumnTable(0)->m_text(p));
  EXPECT_STREQ("－"_sj, OfficerColumnTable(16)->m_text(p));  // foreign tribe
  EXPECT_EQ(-1, OfficerColumnTable(16)->m_value(p));
  EXPECT_STREQ("－"_sj, OfficerColumnTable(116)->m_text(p));
  EXPECT_STREQ("0", OfficerColumnTable(56)->m_text(p));
  EXPECT_STREQ("－"_sj, OfficerColumnTable(27)->m_text(p));
  EXPECT_EQ(4, VoiceToneTable[44]);
  EXPECT_EQ(-1, OfficerColumnTable(110)->m_value(p));  // not an edited officer
}

TEST_F(CatalogueCells, SecretPlanAndTechnologyTexts) {
  uint8_t* plan = g_game_data.m_hisaku.Record(0);
  g_game_data.m_hisaku.set_count(1);
  for (int k = 0; k < 3; ++k) gamedata::StoreLe32(plan + 72 + 4 * k, k < 2 ? 10 : 0xFFFFFFFFu);
  std::memcpy(g_game_data.m_skill.Record(10) + 4, "豪傑"_sj, 5);
  EXPECT_STREQ("豪傑×2"_sj, SecretPlanColumnTable(6)->m_text(GetHisaku(0)));
  EXPECT_EQ(40 | 1, SecretPlanColumnTable(6)->m_value(GetHisaku(0)));
  EXPECT_STREQ("0", SecretPlanColumnTable(14)->m_text(GetHisaku(0)));
  EXPECT_STREQ("×"_sj, SecretPlanColumnTable(16)->m_text(GetHisaku(0)));
  EXPECT_STREQ("", SecretPlanColumnTable(19)->m_text(GetHisaku(0)));
  const char* lines[] = {"軍略"_sj, "軍略"_sj, "軍略"_sj, "政略"_sj, "固有"_sj, ""};
  for (uint32_t nibble = 0; nibble < 6; ++nibble) {
    gamedata::StoreLe32(g_game_data.m_technology.Record(0) + 192, nibble);
    EXPECT_STREQ(lines[nibble], TechnologyColumnTable(2)->m_text(GetTechnology(0)));
  }
}

TEST_F(CatalogueCells, ArmyWithoutCommander) {
  uint8_t* army = g_game_data.m_gunzei.Record(0);
  gamedata::StoreLe32(army, 0xFFFFF800u);  // id 0, commander -1
  for (int k = 0; k < 10; ++k) gamedata::StoreLe32(army + 4 + 4 * k, 0xFFFFFFFFu);
  EXPECT_STREQ("勢"_sj, ArmyColumnTable(0)->m_text(GetGunzei(0)));
  EXPECT_STREQ("", ArmyColumnTable(1)->m_text(GetGunzei(0)));
  EXPECT_STREQ("0", ArmyColumnTable(2)->m_text(GetGunzei(0)));
  EXPECT_STREQ("0", ArmyColumnTable(3)->m_text(GetGunzei(0)));
}

}  // namespace
