// The notice page's line breaking: widths, the three break thresholds with
// the kinsoku tests, line feeds, escape sequences, the tick, and texts that
// end inside a look-ahead (each in a buffer of exactly its size, so ASan
// sees any read past the NUL).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sj.h"
#include "ui/login/notice_layout.h"

namespace orvex::test {
namespace {

int g_ticks = 0;
void CountTick() { ++g_ticks; }

std::string Letters(int n) { return std::string(static_cast<size_t>(n), 'a'); }

struct Case {
  const char* name;
  std::string text;
  std::vector<int32_t> starts;
  int ticks;  // steps of the walk
};

TEST(NoticeLayout, BreaksLinesWhereThePageDoes) {
  const std::string open_quote = "「"_sj;  // may not end a line
  const std::string comma = "、"_sj;       // may not start a line
  const std::string kanji = "漢"_sj;
  const Case cases[] = {
      {"71 letters fit", Letters(71), {0}, 71},
      {"the 72nd starts a line (710 > 708)", Letters(72), {0, 71}, 72},
      {"no-end character 700 in moves down", Letters(70) + open_quote + "b", {0, 70}, 72},
      {"no-end character 680 in stays", Letters(68) + open_quote + "b", {0}, 70},
      {"no-start character at 710 stays", Letters(71) + comma, {0}, 72},
      {"a letter at 710 moves down", Letters(71) + "b", {0, 71}, 72},
      {"width 728 reached always breaks", Letters(71) + comma + comma, {0, 73}, 73},
      {"double-byte at 700 moves down", Letters(70) + kanji + kanji, {0, 72}, 72},
      {"line feed starts a line", "ab\ncd", {0, 3}, 5},
      {"line feed as the last byte", "ab\n", {0}, 3},
      {"two line feeds", "a\n\nb", {0, 2, 3}, 4},
      {"ESC [1x takes no width", "\x1b[1x" + Letters(71), {0}, 72},
      {"ESC [12h takes no width", "\x1b[12h" + Letters(71), {0}, 72},
      {"ESC [abc lays the c out", "\x1b[abc" + Letters(70), {0}, 72},
      {"ESC [abc: the 71st letter moves down", "\x1b[abc" + Letters(71), {0, 75}, 73},
      {"ESC A is one 10-wide character",
       "\x1b"
       "A" +
           Letters(71),
       {0, 72},
       72},
      {"empty text is one line", "", {0}, 0},
  };
  for (const Case& c : cases) {
    g_ticks = 0;
    EXPECT_EQ(c.starts, LayoutNoticeText(c.text.c_str(), CountTick)) << c.name;
    EXPECT_EQ(c.ticks, g_ticks) << c.name;
  }
  EXPECT_EQ(std::vector<int32_t>{0}, LayoutNoticeText(nullptr, CountTick));
  EXPECT_EQ((std::vector<int32_t>{0, 71}), LayoutNoticeText(Letters(72).c_str(), nullptr));
}

TEST(NoticeLayout, CountsLinesOfAPage) {
  std::string text;
  for (int i = 0; i < 19; ++i) text += "line\n";
  EXPECT_EQ(19u, LayoutNoticeText(text.c_str(), nullptr).size());
  text.resize(text.size() - 5);
  EXPECT_EQ(18u, LayoutNoticeText(text.c_str(), nullptr).size());
  // A long Japanese line wraps every 36 characters (720 wide).
  std::string kanji;
  for (int i = 0; i < 40; ++i) kanji += "漢"_sj;
  EXPECT_EQ((std::vector<int32_t>{0, 72}), LayoutNoticeText(kanji.c_str(), nullptr));
}

// Texts that end inside a look-ahead, each alone in a block of its exact
// size (the NUL is its last byte).
TEST(NoticeLayout, StopsAtTheEndOfCutTexts) {
  const std::string tail = Letters(70);
  const struct {
    const char* name;
    std::string text;
    size_t lines;
  } cases[] = {
      {"ends in ESC", tail + "\x1b", 1},
      {"ends in ESC [", tail + "\x1b[", 1},
      {"ends in ESC [1", tail + "\x1b[1", 1},
      {"ends in ESC [12", tail + "\x1b[12", 1},
      {"ends in a lone lead byte", Letters(71) + "\x81", 2},
      {"ends in a dash whose pair test looks ahead", tail + "\x81\x5c", 1},
      {"a dash and a lone lead byte", tail + "\x81\x5c\x81", 2},
  };
  for (const auto& c : cases) {
    const size_t size = c.text.size() + 1;
    std::unique_ptr<char[]> exact(new char[size]);
    std::memcpy(exact.get(), c.text.c_str(), size);
    const std::vector<int32_t> starts = LayoutNoticeText(exact.get(), nullptr);
    EXPECT_EQ(c.lines, starts.size()) << c.name;
    for (int32_t s : starts) EXPECT_LT(static_cast<size_t>(s), size) << c.name;
  }
}

}  // namespace
}  // namespace orvex::test
