// Armies and petitions: the commander order and the petition cells, whose
// cost value must not overflow.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "platform/sj.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/columns/petition_columns.h"

namespace {

using gamedata::StoreLe32;

class ArmyPetitionColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
  void TearDown() override {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
};

TEST_F(ArmyPetitionColumns, CommanderOrder) {
  const char* readings[] = {"あ"_sj, "い"_sj};
  for (int k = 0; k < 2; ++k) {
    auto b = gamedata_tools::PersonBuilder::Blank(20 + k);
    b.FamilyName("甲"_sj).GivenName("乙"_sj).Reading(readings[k]).Status(3);
    ASSERT_TRUE(b.ok()) << b.error();
    std::memcpy(g_game_data.m_person.Record(20 + k), b.bytes().data(), b.size());
  }
  // Armies 0 and 2 led by officers 20 ("あ") and 21 ("い"), army 1 by nobody.
  const int commanders[] = {20, -1, 21};
  for (int a = 0; a < 3; ++a) {
    auto b = gamedata_tools::GunzeiBuilder::Blank();
    b.Commander(commanders[a]);
    ASSERT_TRUE(b.ok()) << b.error();
    std::memcpy(g_game_data.m_gunzei.Record(a), b.bytes().data(), b.size());
  }
  EXPECT_STREQ("甲乙勢"_sj, ArmyColumnTable(0)->m_text(GetGunzei(0)));
  EXPECT_STREQ("勢"_sj, ArmyColumnTable(0)->m_text(GetGunzei(1)));
  EXPECT_STREQ("", ArmyColumnTable(1)->m_text(GetGunzei(1)));
  EXPECT_EQ(-1, ArmyColumnTable(1)->m_value(GetGunzei(1)));
  for (int row : {2, 3, 4}) EXPECT_STREQ("0", ArmyColumnTable(row)->m_text(GetGunzei(1))) << row;
  // No commander first, then the readings from the highest down; the
  // descending order (negated) reverses all of it.
  std::vector<ListEntry> entries = {{GetGunzei(0), 1, 0}, {GetGunzei(1), 1, 0}, {GetGunzei(2), 1, 0}};
  SortListByColumn(entries.data(), 0, 3, ArmyColumnTable, 1);
  EXPECT_EQ(GetGunzei(1), entries[0].item);
  EXPECT_EQ(GetGunzei(2), entries[1].item);
  EXPECT_EQ(GetGunzei(0), entries[2].item);
  SortListByColumn(entries.data(), 1, 3, ArmyColumnTable, 0);
  EXPECT_EQ(GetGunzei(0), entries[0].item);
  EXPECT_EQ(GetGunzei(2), entries[1].item);
  EXPECT_EQ(GetGunzei(1), entries[2].item);
}

// A petition record: id, title, raised ability, gold, food, risk, raise
// amount, learned skill and fame gain at their places.
struct Petition {
  int id = 1;
  const char* title = "";
  uint32_t ability = 0, gold = 0, food = 0, risk = 0, raise = 0, skill = 511, fame = 0;

  void Store(uint8_t* r) const {
    std::memset(r, 0, 68);
    StoreLe32(r, static_cast<uint32_t>(id) & 0x1FF);
    std::memcpy(r + 4, title, std::strlen(title) + 1);
    StoreLe32(r + 32, ability);
    StoreLe32(r + 36, gold & 0x1FFFF);
    StoreLe32(r + 40, food & 0x1FFFF);
    StoreLe32(r + 44, (risk & 0xFFFF) | (raise & 0x1F) << 16 | (skill & 0x1FF) << 21);
    StoreLe32(r + 48, fame & 0x1FF);
  }
};

TEST_F(ArmyPetitionColumns, PetitionCells) {
  std::memcpy(g_game_data.m_skill.Record(7) + 4, "人脈"_sj, 5);
  gamedata::StoreLe32(g_game_data.m_skill.Record(7), 7);
  const struct {
    Petition p;
    const char *risk, *skill, *fame, *cost;
    int32_t cost_value;
    const char* raise;
  } cases[] = {
      {{3, "橋の修理"_sj, 1, 100, 50, 0, 3, 7, 5}, "なし"_sj, "人脈"_sj, "+5", "金100"_sj, 100 * 65536, "武力＋3"_sj},
      {{4, "", 3, 40000, 0, 1, 1, 511, 0}, "やや高い"_sj, "", "", "金40000"_sj, INT32_MAX, "政治＋1"_sj},
      {{5, "", 4, 0, 80, 2, 2, 20, 0x1FF}, "かなり高い"_sj, "", "", "兵糧80"_sj, 80, ""},  // fame -1
      {{6, "", 0, 0x1FFFF, 0x1FFFF, 3, 0x1F, 511, 0}, "", "", "", "", -1, ""},             // gold -1, food -1, raise -1
      {{7, "", 0, 32767, 0, 0, 0, 511, 0}, "なし"_sj, "", "", "金32767"_sj, 32767 * 65536, ""},
      {{8, "", 0, 65535, 0, 0, 0, 511, 0}, "なし"_sj, "", "", "金65535"_sj, INT32_MAX, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p.id);
    c.p.Store(g_game_data.m_petition.Record(0));
    const CObject* item = g_game_data.m_petition.Item(0);
    EXPECT_STREQ(c.p.title, PetitionColumnTable(0)->m_text(item));
    EXPECT_EQ(c.p.id, PetitionColumnTable(0)->m_value(item));
    EXPECT_STREQ(c.risk, PetitionColumnTable(1)->m_text(item));
    EXPECT_STREQ(c.skill, PetitionColumnTable(2)->m_text(item));
    EXPECT_EQ(*c.skill ? 7 : -1, PetitionColumnTable(2)->m_value(item));
    EXPECT_STREQ(c.fame, PetitionColumnTable(3)->m_text(item));
    EXPECT_STREQ(c.cost, PetitionColumnTable(4)->m_text(item));
    EXPECT_EQ(c.cost_value, PetitionColumnTable(4)->m_value(item));
    EXPECT_STREQ(c.raise, PetitionColumnTable(5)->m_text(item));
    EXPECT_EQ(std::to_string(c.p.id), PetitionColumnTable(7)->m_text(item));
  }
  // A title that fills its field shows no byte of the next one.
  uint8_t* r = g_game_data.m_petition.Record(0);
  std::memset(r + 4, 'T', 28);
  StoreLe32(r + 32, 0xFFFFFFFFu);
  EXPECT_EQ(std::string(28, 'T'), PetitionColumnTable(0)->m_text(g_game_data.m_petition.Item(0)));
}

}  // namespace
