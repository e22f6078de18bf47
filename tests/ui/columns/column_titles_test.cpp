// Header texts, widths, alignments and pages of the secret-plan, tactic,
// army and skill tables, which message field codes and lists address by row
// number, exactly as the lists show them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sj.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/troop_columns.h"

namespace {

// Pins the header texts, widths, alignments and page layouts of four column tables, so that
// inserting, removing or moving a row makes a test fail. Each test hands its expected headers to
// ExpectHeaders, where the position in the list is the row number, and its expected pages to
// ExpectPages. Both helpers also check the end marker, so a surplus row or page is caught as well
// as a missing one. No game data is needed, because cell functions are only compared with null and
// not called.
struct Header {
  const char* title;
  int width;
  // Expected for the cells and for the title alike.
  int align;
};

// Uses EXPECT checks throughout, so one run reports all the wrong rows, and the trace adds the row
// number to each failure.
void ExpectHeaders(ListColumnTableFn table, const std::vector<Header>& expected) {
  for (size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE(r);
    const ListColumn* row = table(static_cast<int>(r));
    EXPECT_STREQ(expected[r].title, row->m_title);
    EXPECT_EQ(expected[r].width, row->m_width);
    EXPECT_EQ(expected[r].align, row->m_cell_align);
    EXPECT_EQ(expected[r].align, row->m_title_align);
  }
  // The row after the last expected one has to be the end marker, with width -1 and an empty
  // title. For the six skill rows that is row 6, so the accessor must accept an index equal to the
  // row count.
  const ListColumn* end = table(static_cast<int>(expected.size()));
  EXPECT_EQ(-1, end->m_width);
  EXPECT_STREQ("", end->m_title);
}

// The rows are column-table row numbers in page order, without the -1 that closes the list in the
// table itself.
struct Page {
  const char* title;
  std::vector<int> rows;
};

// Walks the array up to the page whose m_columns is null; an array without that end page would be
// read past its end.
void ExpectPages(const ListColumnSet* pages, const std::vector<Page>& expected) {
  size_t n = 0;
  for (; pages[n].m_columns; ++n) {
    SCOPED_TRACE(n);
    // Has to be an ASSERT, because expected[n] is read next and a surplus page would index past
    // the vector. It leaves only this helper; the calling test goes on.
    ASSERT_LT(n, expected.size());
    EXPECT_STREQ(expected[n].title, pages[n].m_title);
    std::vector<int> rows;
    // The closing -1 is not copied: 0, 1, 3, 2, -1 becomes {0, 1, 3, 2}.
    for (const int* c = pages[n].m_columns; *c != -1; ++c) rows.push_back(*c);
    EXPECT_EQ(expected[n].rows, rows);
    EXPECT_EQ(nullptr, pages[n].m_row_colour);
  }
  // Catches missing pages, which the loop cannot notice: it simply ends with n below the expected
  // size.
  EXPECT_EQ(expected.size(), n);
  EXPECT_STREQ("", pages[n].m_title);
}

TEST(ColumnTitles, SecretPlanTable) {
  ExpectHeaders(SecretPlanColumnTable,
                {{"秘策"_sj, 80, 0},      {"読み"_sj, 90, 0},      {"説明"_sj, 440, 0},     {"費用"_sj, 50, 2},
                 {"開発期間"_sj, 80, 2},  {"必要特技"_sj, 40, 2},  {"必要特技"_sj, 200, 0}, {"消費采配"_sj, 40, 2},
                 {"効果期間"_sj, 70, 2},  {"ブースト"_sj, 40, 1},  {"献策特技"_sj, 80, 2},  {"種類"_sj, 40, 0},
                 {"秘策"_sj, 80, 1},      {"秘策"_sj, 80, 1},      {"所有"_sj, 40, 2},      {"所有"_sj, 40, 2},
                 {"開発"_sj, 60, 1},      {"開発"_sj, 60, 1},      {"費用"_sj, 110, 2},     {"費用"_sj, 110, 2},
                 {"必要特技"_sj, 200, 1}, {"必要特技"_sj, 200, 1}, {"必要特技"_sj, 370, 1}, {"必要特技"_sj, 370, 1},
                 {"開発期間"_sj, 80, 2},  {"開発期間"_sj, 80, 2},  {"説明"_sj, 440, 0},     {"説明"_sj, 440, 0},
                 {"効果期間"_sj, 80, 2},  {"効果期間"_sj, 80, 2},  {"種類"_sj, 40, 0},      {"種類"_sj, 40, 0},
                 {"費用"_sj, 50, 2},      {"費用"_sj, 50, 2},      {"VALID", 50, 1},        {"番号"_sj, 40, 2},
                 {"開発済"_sj, 60, 1},    {"発動回数"_sj, 80, 2}});
  // Second lines: the blank pair rows have no functions at all; rows 19, 21
  // and 23 carry line 2 of rows 18, 20 and 22.
  for (int r : {13, 15, 17, 25, 27, 29, 31, 33}) {
    // A null m_text is also what makes the column sweep pass over these rows.
    const ListColumn* row = SecretPlanColumnTable(r);
    EXPECT_TRUE(!row->m_text && !row->m_compare && !row->m_reverse_compare && !row->m_value && !row->m_style) << r;
  }
  for (int r : {19, 21, 23}) EXPECT_NE(nullptr, SecretPlanColumnTable(r)->m_text) << r;

  // Rows are compared in order, so {12, 28, 26} does not match {12, 26, 28}.
  ExpectPages(kSecretPlanPages1, {{"特徴"_sj, {0, 3, 4, 6, 7, 8}}, {"詳細"_sj, {0, 1, 2}}, {"効果"_sj, {12, 28, 26}}});
  ExpectPages(kSecretPlanPages2,
              {{"状況"_sj, {12, 30, 14, 16, 32, 20, 24}}, {"不足"_sj, {12, 18, 22}}, {"効果"_sj, {12, 28, 26}}});
  ExpectPages(kSecretPlanPages3, {{"効果"_sj, {12, 26}}});
  ExpectPages(kSecretPlanPages4, {{"関連"_sj, {0, 36, 37}}});
}

// The page puts row 3, the cost, before row 2, the description, so page order is not row order.
TEST(ColumnTitles, TacticTable) {
  ExpectHeaders(TacticsColumnTable, {{"戦法"_sj, 100, 0},         {"読み"_sj, 140, 0},
                                     {"説明"_sj, 480, 0},         {"消費采配"_sj, 80, 2},
                                     {"範囲"_sj, 60, 0},          {"範囲種類"_sj, 80, 0},
                                     {"範囲縦半径"_sj, 100, 2},   {"範囲横半径"_sj, 100, 2},
                                     {"範囲距離"_sj, 80, 2},      {"統率"_sj, 40, 2},
                                     {"武力"_sj, 40, 2},          {"戦闘力"_sj, 60, 2},
                                     {"防御"_sj, 40, 2},          {"機動力"_sj, 60, 2},
                                     {"戦意"_sj, 40, 2},          {"兵力"_sj, 40, 2},
                                     {"基礎効果時間"_sj, 120, 2}, {"効果時間係数"_sj, 120, 2},
                                     {"ダメージ系統"_sj, 240, 0}, {"挟撃無効"_sj, 80, 2},
                                     {"継続"_sj, 40, 1},          {"VALID", 50, 1},
                                     {"番号"_sj, 40, 2}});
  ExpectPages(kTacticsPages, {{"特徴"_sj, {0, 1, 3, 2}}});
}

// Rows 10 and 11 share a title and differ only in width and alignment, which is how a swap would
// show. The page names row 0 alone, so the header list is the only check here on the others.
TEST(ColumnTitles, ArmyTable) {
  ExpectHeaders(ArmyColumnTable, {{"軍勢"_sj, 80, 0},
                                  {"総大将"_sj, 100, 0},
                                  {"部隊"_sj, 40, 2},
                                  {"兵力"_sj, 70, 2},
                                  {"負傷兵"_sj, 70, 2},
                                  {"軍団"_sj, 140, 0},
                                  {"都市"_sj, 80, 0},
                                  {"目標地点"_sj, 80, 0},
                                  {"通過都市"_sj, 100, 0},
                                  {"現在地点"_sj, 100, 0},
                                  {"勢力"_sj, 50, 1},
                                  {"勢力"_sj, 40, 2}});
  ExpectPages(kArmyPages, {{"状態"_sj, {0}}});
}

// Rows 2 and 3 have the same title and are told apart by their widths, 600 and 200.
TEST(ColumnTitles, SkillTable) {
  ExpectHeaders(SkillColumnTable, {{"特技"_sj, 40, 0},
                                   {"読み"_sj, 60, 0},
                                   {"説明"_sj, 600, 0},
                                   {"説明"_sj, 200, 0},
                                   {"VALID", 50, 1},
                                   {"番号"_sj, 40, 2}});
  ExpectPages(kSkillPages, {{"特技"_sj, {0, 1, 2}}});
}

}  // namespace
