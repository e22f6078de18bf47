// Display texts of enumerated values: every entry of the fixed tables
// against a UTF-8 list converted at run time (so a wrong order or a typing
// error in the Shift-JIS literals shows), the edge values, the voice tables
// and the two formatters.
#include "graphics/skin/display_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/sj.h"

namespace {

// One row describes one text function. The length of utf8 also fixes the valid range, because the
// test calls fn with -1 and with utf8.size() and expects outside for both.
struct Table {
  const char* name;
  const char* (*fn)(int);
  std::vector<const char*> utf8;  // values 0..n-1
  const char* outside;            // for -1 and n
};

// The Japanese text stands in a second encoding here, so a slip in the table under test cannot
// repeat itself in the expectation. The status list ends in an empty entry for value 6, which
// moves its upper probe to 7. Feeling has an empty entry at 1 but a dash outside.
TEST(DisplayTexts, EveryEntryOfTheFixedTables) {
  const Table tables[] = {
      {"sex", GetSexText, {"男", "女"}, ""},
      {"status", GetOfficerStatusText, {"未登場", "未発見", "在野", "一般", "捕虜", "死亡", ""}, ""},
      {"rank letter", GetRankLetterText, {"Ｃ", "Ｂ", "Ａ", "Ｓ"}, ""},
      {"death kind", GetDeathKindText, {"自然死", "不自然死"}, ""},
      {"health", GetHealthText, {"健康", "負傷", "病気"}, ""},
      {"tactic kind", GetTacticKindText, {"軍略", "軍略", "軍略", "政略", "固有"}, ""},
      {"target side", GetTargetSideText, {"味方", "敵", "全部", "自部隊"}, ""},
      {"area kind", GetAreaKindText, {"自部隊", "円状"}, ""},
      {"stat name", GetStatNameText, {"武力", "知力"}, ""},
      {"feeling", GetFeelingText, {"感謝", "", "不満"}, "－"},
      {"intensity", GetIntensityText, {"なし", "やや高い", "かなり高い"}, ""},
      {"command",
       GetCommandText,
       {"金調達", "兵糧調達", "募兵", "兵器製造", "引抜阻止", "秘策開発", "研究", "探索", "登用", "名声上昇", "外交",
        "輸送", "移動", "帰還", "出陣"},
       "－"},
  };
  for (const Table& t : tables) {
    for (size_t v = 0; v < t.utf8.size(); ++v) {
      // Both sides are compared as strings, since comparing the returned pointers would compare
      // addresses.
      EXPECT_EQ(std::string(t.fn(static_cast<int>(v))), platform::Utf8ToCp932(t.utf8[v])) << t.name << " " << v;
    }
    EXPECT_EQ(std::string(t.fn(-1)), platform::Utf8ToCp932(t.outside)) << t.name << " -1";
    EXPECT_EQ(std::string(t.fn(static_cast<int>(t.utf8.size()))), platform::Utf8ToCp932(t.outside))
        << t.name << " " << t.utf8.size();
  }
}

// Value 255 of the command table gives an empty text, while its neighbours outside the list, 15
// and 256, give the dash. A plain range check would therefore fail here.
TEST(DisplayTexts, EdgeValues) {
  struct Row {
    const char* what;
    const char* got;
    const char* utf8;
  };
  const Row rows[] = {
      {"status 6", GetOfficerStatusText(6), ""},
      {"status 7", GetOfficerStatusText(7), ""},
      {"command 255", GetCommandText(255), ""},
      {"command 15", GetCommandText(15), "－"},
      {"command -1", GetCommandText(-1), "－"},
      {"command 256", GetCommandText(256), "－"},
      {"feeling 1", GetFeelingText(1), ""},
      {"feeling 3", GetFeelingText(3), "－"},
      {"tactic kind 1", GetTacticKindText(1), "軍略"},
      {"intensity -5", GetIntensityText(-5), ""},
  };
  for (const Row& r : rows) EXPECT_EQ(std::string(r.got), platform::Utf8ToCp932(r.utf8)) << r.what;
}

TEST(DisplayTexts, VoiceTablesAndFormatters) {
  // Zero is the one value tried that counts as false; -1 and 5 both give the circle.
  EXPECT_STREQ("○"_sj, GetCircleCrossText(-1));
  EXPECT_STREQ("×"_sj, GetCircleCrossText(0));
  EXPECT_STREQ("", GetCircleBlankText(0));
  EXPECT_STREQ("○"_sj, GetCircleBlankText(5));
  EXPECT_STREQ("若者男"_sj, GetVoiceTypeShortText(0));
  EXPECT_STREQ("妖艶女"_sj, GetVoiceTypeText(13));
  // The short list leaves out some full voice types, so its index runs behind: 14, 15 and 16 stand
  // for full types 15, 16 and 22.
  EXPECT_STREQ(GetVoiceTypeText(15), GetVoiceTypeShortText(14));
  EXPECT_STREQ(GetVoiceTypeText(16), GetVoiceTypeShortText(15));
  EXPECT_STREQ(GetVoiceTypeText(22), GetVoiceTypeShortText(16));
  EXPECT_STREQ("", GetVoiceTypeShortText(17));
  EXPECT_STREQ("", GetVoiceTypeText(45));
  EXPECT_STREQ("", GetVoiceTypeText(-1));
  EXPECT_STREQ("3カ月"_sj, FormatMonthsText(3));
  // A shortage of zero gives no text at all, not a text with a 0 in it.
  EXPECT_STREQ("", FormatShortageText(0));
  EXPECT_STREQ("不足：3"_sj, FormatShortageText(3));
}

}  // namespace
