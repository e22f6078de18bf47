// Small helpers: z keys, skill names, the rank arithmetic of online points,
// a technology's adjusted period and the rectangle tests.
#include "graphics/widgets/small_helpers.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "platform/sj.h"
#include "tools/gamedata/record_builders.h"

namespace {

using namespace gamedata_tools;

// Checks the helpers against the process-wide tables g_game_data and g_adjust_param, or with plain
// arguments where no table is needed. Both tables outlive a test, so the fixture resets them
// before and after every case. A test that needs data fills a record builder, copies its bytes
// over a table record through Put, and only then calls the helper.
class SmallHelpers : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    g_adjust_param.ResetTable();
  }
  // ASSERT_TRUE returns from Put alone, so after a builder error the record keeps its old bytes
  // and the calling test runs on. The length comes from the builder, so the target needs room for
  // b.size() bytes.
  static void Put(uint8_t* to, const RecordBuilder& b) {
    ASSERT_TRUE(b.ok()) << b.error();
    std::memcpy(to, b.bytes().data(), b.size());
  }
  // Only bytes 4 to 7 of the record change. memcpy puts no alignment demand on that address.
  static void SetConstant(int number, int32_t value) { std::memcpy(g_adjust_param.Record(number) + 4, &value, 4); }
};

TEST_F(SmallHelpers, MakeZKey) {
  // The results fit (first << 16) + second + 1: 0x10000000 + 0xFFE + 1 is 0x10000FFF, and
  // 0xFFFF0000 + 0xFFFF + 1 passes 32 bits and leaves 0.
  EXPECT_EQ(MakeZKey(1, 0), 0x10001u);
  EXPECT_EQ(MakeZKey(0x1000, 0xFFE), 0x10000FFFu);
  EXPECT_EQ(MakeZKey(0xFFFF, 0xFFFF), 0u) << "wraps in 32 bits";
}

TEST_F(SmallHelpers, RankArithmetic) {
  struct Row {
    const char* what;
    int got;
    int want;
  };
  // The expected values follow steps of 1000 held to ranks 0..29: 29999 / 1000 is 29, while
  // 1000000 would give 1000 and is cut to 29. The way back answers -1 outside that range instead
  // of clamping. The class limits 5000 and 20000 belong to the higher class.
  const Row rows[] = {
      {"RankFromValue(29999)", RankFromValue(29999), 29},
      {"RankFromValue(1000000)", RankFromValue(1000000), 29},
      {"RankFromValue(999)", RankFromValue(999), 0},
      {"RankFromValue(-1)", RankFromValue(-1), 0},
      {"GetMaxRankIndex()", GetMaxRankIndex(), 29},
      {"ValueFromRank(0)", ValueFromRank(0), 0},
      {"ValueFromRank(29)", ValueFromRank(29), 29000},
      {"ValueFromRank(30)", ValueFromRank(30), -1},
      {"ValueFromRank(-1)", ValueFromRank(-1), -1},
      {"RankClassFromPoints(4999)", RankClassFromPoints(4999), 0},
      {"RankClassFromPoints(5000)", RankClassFromPoints(5000), 1},
      {"RankClassFromPoints(19999)", RankClassFromPoints(19999), 1},
      {"RankClassFromPoints(20000)", RankClassFromPoints(20000), 2},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

TEST_F(SmallHelpers, Rectangles) {
  struct Case {
    IntRect a, b, want;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 10, 10}, {0, 0, 0, 0}},     // touching: empty
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},      // overlap
      {{0, 0, 10, 10}, {0, 0, 0, 10}, {0, 0, 0, 0}},       // zero width
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},        // inside
      {{-5, -5, 10, 10}, {30, 30, 10, 10}, {0, 0, 0, 0}},  // apart
      {{0, 0, 10, 10}, {9, 9, 10, 10}, {9, 9, 1, 1}},      // one corner pixel
  };
  for (const Case& c : cases) {
    // The sevens make sure that an empty result is really written as four zeros and not just left
    // alone.
    IntRect out{7, 7, 7, 7};
    IntersectRect(&out, c.a, c.b);
    EXPECT_EQ(out, c.want) << c.b.x << "," << c.b.y << "," << c.b.w << "," << c.b.h;
  }
  const IntRect r{10, 20, 5, 4};  // columns 10..14, rows 20..23
  struct Point {
    IntPoint p;
    bool outside;
    bool strictly_inside;
  };
  // The two corner points are neither outside nor strictly inside: the border columns 10 and 14
  // count as part of the rectangle only for the first test. Column 15 (10 + 5) and row 24 (20 + 4)
  // are the first ones outside.
  const Point points[] = {
      {{10, 20}, false, false}, {{14, 23}, false, false}, {{12, 21}, false, true}, {{13, 22}, false, true},
      {{15, 21}, true, false},  {{9, 21}, true, false},   {{12, 24}, true, false}, {{12, 19}, true, false},
  };
  for (const Point& p : points) {
    EXPECT_EQ(IsPointOutsideRect(r, p.p), p.outside) << p.p.x << "," << p.p.y;
    EXPECT_EQ(IsPointStrictlyInsideRect(r, p.p), p.strictly_inside) << p.p.x << "," << p.p.y;
  }
  EXPECT_TRUE(IsPointOutsideRect({10, 20, 0, 4}, {10, 20})) << "an empty rectangle holds no point";
  EXPECT_FALSE(IsPointStrictlyInsideRect({0, 0, 3, 0}, {1, 0}));
}

TEST_F(SmallHelpers, AdjustedMonthCount) {
  TechnologyBuilder t;
  t.Name("連弩"_sj).DevelopmentMonths(6);
  Put(g_game_data.m_technology.Record(0), t);
  TechnologyBuilder negative;
  negative.Name("試作"_sj).DevelopmentMonths(-3);
  Put(g_game_data.m_technology.Record(1), negative);
  const CTechnology* tech = GetTechnology(0);
  ASSERT_NE(tech, nullptr);
  EXPECT_EQ(AdjustedMonthCount(tech, 0), 5) << "both constants missing: 0 >= 0 takes a month off";
  EXPECT_EQ(AdjustedMonthCount(tech, -1), 7) << "below both missing constants";
  SetConstant(312, 80);
  SetConstant(313, 40);
  struct Row {
    int x;
    int want;
  };
  // The base period is 6. From 80 up it loses a month, below 40 it gains one, and 40..79 leaves it
  // as it is, so both limits are tested on each side.
  for (const Row& r : {Row{80, 5}, Row{200, 5}, Row{79, 6}, Row{40, 6}, Row{39, 7}, Row{-100, 7}}) {
    EXPECT_EQ(AdjustedMonthCount(tech, r.x), r.want) << "x " << r.x;
  }
  // 50 lies between the limits 40 and 80, so the stored period comes back without an adjustment.
  EXPECT_EQ(AdjustedMonthCount(GetTechnology(1), 50), -3) << "the period is a signed 7-bit field";
  EXPECT_EQ(AdjustedMonthCount(nullptr, 50), 0);
}

TEST_F(SmallHelpers, SkillNames) {
  // 0 and 19 are the first and last skill that have a name; the indices just beyond them, -1 and
  // 20, must give null.
  for (int s : {0, 19}) {
    SkillBuilder b;
    b.Id(s).Name(s == 0 ? "騎射"_sj : "鉄壁"_sj);
    Put(g_game_data.m_skill.Record(s), b);
  }
  ASSERT_NE(GetSkillNameText(0), nullptr);
  EXPECT_EQ(std::string(GetSkillNameText(0)), "騎射"_sj);
  EXPECT_EQ(std::string(GetSkillNameText(19)), "鉄壁"_sj);
  EXPECT_EQ(GetSkillNameText(20), nullptr);
  EXPECT_EQ(GetSkillNameText(-1), nullptr);
}

}  // namespace
