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

// The CP932 form of a UTF-8 text.
std::string Sj(const char8_t* utf8) { return platform::Utf8ToCp932(reinterpret_cast<const char*>(utf8)); }

struct Table {
  const char* name;
  const char* (*fn)(int);
  std::vector<const char8_t*> utf8;  // values 0..n-1
  const char8_t* outside;            // for -1 and n
};

TEST(DisplayTexts, EveryEntryOfTheFixedTables) {
  const Table tables[] = {
      {"sex", GetSexText, {u8"男", u8"女"}, u8""},
      {"status", GetOfficerStatusText, {u8"未登場", u8"未発見", u8"在野", u8"一般", u8"捕虜", u8"死亡", u8""}, u8""},
      {"rank letter", GetRankLetterText, {u8"Ｃ", u8"Ｂ", u8"Ａ", u8"Ｓ"}, u8""},
      {"death kind", GetDeathKindText, {u8"自然死", u8"不自然死"}, u8""},
      {"health", GetHealthText, {u8"健康", u8"負傷", u8"病気"}, u8""},
      {"tactic kind", GetTacticKindText, {u8"軍略", u8"軍略", u8"軍略", u8"政略", u8"固有"}, u8""},
      {"target side", GetTargetSideText, {u8"味方", u8"敵", u8"全部", u8"自部隊"}, u8""},
      {"area kind", GetAreaKindText, {u8"自部隊", u8"円状"}, u8""},
      {"stat name", GetStatNameText, {u8"武力", u8"知力"}, u8""},
      {"feeling", GetFeelingText, {u8"感謝", u8"", u8"不満"}, u8"－"},
      {"intensity", GetIntensityText, {u8"なし", u8"やや高い", u8"かなり高い"}, u8""},
      {"command",
       GetCommandText,
       {u8"金調達", u8"兵糧調達", u8"募兵", u8"兵器製造", u8"引抜阻止", u8"秘策開発", u8"研究", u8"探索", u8"登用",
        u8"名声上昇", u8"外交", u8"輸送", u8"移動", u8"帰還", u8"出陣"},
       u8"－"},
  };
  for (const Table& t : tables) {
    for (size_t v = 0; v < t.utf8.size(); ++v) {
      EXPECT_EQ(std::string(t.fn(static_cast<int>(v))), Sj(t.utf8[v])) << t.name << " " << v;
    }
    EXPECT_EQ(std::string(t.fn(-1)), Sj(t.outside)) << t.name << " -1";
    EXPECT_EQ(std::string(t.fn(static_cast<int>(t.utf8.size()))), Sj(t.outside)) << t.name << " " << t.utf8.size();
  }
}

TEST(DisplayTexts, EdgeValues) {
  struct Row {
    const char* what;
    const char* got;
    const char8_t* utf8;
  };
  const Row rows[] = {
      {"status 6", GetOfficerStatusText(6), u8""},
      {"status 7", GetOfficerStatusText(7), u8""},
      {"command 255", GetCommandText(255), u8""},
      {"command 15", GetCommandText(15), u8"－"},
      {"command -1", GetCommandText(-1), u8"－"},
      {"command 256", GetCommandText(256), u8"－"},
      {"feeling 1", GetFeelingText(1), u8""},
      {"feeling 3", GetFeelingText(3), u8"－"},
      {"tactic kind 1", GetTacticKindText(1), u8"軍略"},
      {"intensity -5", GetIntensityText(-5), u8""},
  };
  for (const Row& r : rows) EXPECT_EQ(std::string(r.got), Sj(r.utf8)) << r.what;
}

TEST(DisplayTexts, VoiceTablesAndFormatters) {
  EXPECT_STREQ("○"_sj, GetCircleCrossText(-1));
  EXPECT_STREQ("×"_sj, GetCircleCrossText(0));
  EXPECT_STREQ("", GetCircleBlankText(0));
  EXPECT_STREQ("○"_sj, GetCircleBlankText(5));
  EXPECT_STREQ("若者男"_sj, GetVoiceTypeShortText(0));
  EXPECT_STREQ("妖艶女"_sj, GetVoiceTypeText(13));
  EXPECT_STREQ(GetVoiceTypeText(15), GetVoiceTypeShortText(14));
  EXPECT_STREQ(GetVoiceTypeText(16), GetVoiceTypeShortText(15));
  EXPECT_STREQ(GetVoiceTypeText(22), GetVoiceTypeShortText(16));
  EXPECT_STREQ("", GetVoiceTypeShortText(17));
  EXPECT_STREQ("", GetVoiceTypeText(45));
  EXPECT_STREQ("", GetVoiceTypeText(-1));
  EXPECT_STREQ("3カ月"_sj, FormatMonthsText(3));
  EXPECT_STREQ("", FormatShortageText(0));
  EXPECT_STREQ("不足：3"_sj, FormatShortageText(3));
}

}  // namespace
