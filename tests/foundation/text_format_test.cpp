/*
 * Pins the exact bytes and return counts of a printf-like formatter that writes CP932 text. Tables
 * of Case rows go through Check, which runs each row through both FormatText and FormatTextN, so
 * the two entry points have to agree. Separate tests cover the cut at a bound, the engine
 * underneath, arguments that are missing or of the wrong kind, and the types a call refuses at
 * compile time. A randomised comparison with snprintf comes last; it skips the combinations where
 * the two differ or C defines no result.
 */
#include "foundation/text_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/sj.h"

namespace {

using Args = std::vector<FormatArg>;

template <typename... A>
Args Pack(const A&... a) {
  return Args{MakeFormatArg(a)...};
}

struct Case {
  const char* format;
  Args args;
  std::string expected;  // CP932 bytes
};

std::string Sj(const char* s) { return std::string(s); }

// Runs one case through the unbounded and the bounded entry point.
void Check(const Case& c) {
  SCOPED_TRACE(c.format);
  FormatArgs list(c.args.data(), static_cast<int>(c.args.size()));
  char unbounded[512];
  // Filled with a byte other than 0, so a missing terminator shows up as extra characters in the
  // comparison.
  std::memset(unbounded, 0x7F, sizeof(unbounded));
  int produced = FormatText(unbounded, c.format, list);
  EXPECT_EQ(std::string(unbounded), c.expected);
  EXPECT_EQ(produced, static_cast<int>(c.expected.size()));

  char bounded[256];
  // The 256 bytes exceed every expected text in the tables, so nothing may be cut here, and both
  // entry points return the full length without the NUL.
  int stored = FormatTextN(sizeof(bounded), bounded, c.format, list);
  EXPECT_EQ(std::string(bounded), c.expected);
  EXPECT_EQ(stored, static_cast<int>(c.expected.size()));
}

// Width, precision and sign partly differ from C. `=` centres, with the odd space on the right: 42
// in width 7 gets 2 spaces before and 3 after. Zero takes no plus sign and is printed even at
// precision 0. `0` fills to the width despite a precision, so %08.3d of 5 gives 00000005. A
// negative `*` width counts as none instead of aligning left.
TEST(TextFormat, IntegerFlagsWidthAndPrecision) {
  const Case cases[] = {
      {"%5d", Pack(42), "   42"},
      {"%-5d|", Pack(42), "42   |"},
      {"%05d", Pack(-42), "-0042"},
      {"%=6d", Pack(42), "  42  "},
      {"%=7d", Pack(42), "  42   "},
      {"%+d", Pack(0), "0"},
      {"%+i", Pack(0), "0"},
      {"% d", Pack(0), " 0"},
      {"%+d", Pack(7), "+7"},
      {"%+ d", Pack(7), "+7"},
      {"% d", Pack(-7), "-7"},
      {"%#x", Pack(255), "0xff"},
      {"%#X", Pack(255), "0XFF"},
      {"%#o", Pack(8), "010"},
      {"%#o", Pack(0), "00"},
      {"%#x", Pack(0), "0x0"},
      {"%#08x", Pack(255), "0x0000ff"},
      {"%-#8x|", Pack(255), "0xff    |"},
      {"%.3d", Pack(5), "005"},
      {"%08.3d", Pack(5), "00000005"},
      {"%.0d", Pack(0), "0"},
      {"%.d", Pack(0), "0"},
      {"%.0x", Pack(0), "0"},
      {"%#.3o", Pack(1), "0001"},
      {"%+u", Pack(5), "+5"},
      {"% u", Pack(5), " 5"},
      {"%+x", Pack(5), "5"},
      {"%#d", Pack(5), "5"},
      {"%d", Pack(INT_MIN), "-2147483648"},
      {"%u", Pack(0xFFFFFFFFu), "4294967295"},
      {"%x", Pack(INT_MIN), "80000000"},
      {"%o", Pack(-1), "37777777777"},
      {"%ld %Fd %Nd", Pack(1, 2, 3), "1 2 3"},
      {"%*d|%-*d|", Pack(4, 7, 3, 8), "   7|8  |"},
      {"%.*d", Pack(4, 7), "0007"},
      {"%*d", Pack(-4, 7), "7"},
      // Integers of any width: the low 32 bits.
      {"%d", Pack(int64_t{0x100000005}), "5"},
      {"%d", Pack(~uint64_t{0}), "-1"},
      {"%u", Pack(static_cast<signed char>(-1)), "4294967295"},
      {"%d", Pack(static_cast<unsigned short>(65535)), "65535"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(TextFormat, CharactersStringsAndPercent) {
  const char* null_text = nullptr;
  // %c ignores its width, and a null text prints nothing, not even padding. Width and precision
  // count bytes, yet no character is split: %.3s keeps one of two double-byte characters. With 3
  // spare bytes, centring puts 1 before and 2 after. A precision of 0 or below sets no limit. An
  // unknown conversion such as %q prints nothing and consumes no argument, so the %d after it
  // still gets the 3.
  const Case cases[] = {
      {"%c", Pack('A'), "A"},
      {"%5c|%-5c|", Pack('a', 'b'), "a|b|"},
      {"%c", Pack(0x141), "A"},
      {"%5s|", Pack(null_text), "|"},
      {"%-5s|", Pack(null_text), "|"},
      {"%.0s", Pack("abc"), "abc"},
      {"%.2s", Pack("abc"), "ab"},
      {"%.*s", Pack(-1, "abc"), "abc"},
      {"%5s", Pack("ab"), "   ab"},
      {"%-5s|", Pack("ab"), "ab   |"},
      {"%05s", Pack("ab"), "000ab"},
      {"%-05s|", Pack("ab"), "ab   |"},
      {"%=7s|", Pack("abc"), "  abc  |"},
      {"%=6s|", Pack("abc"), " abc  |"},
      {"%=05s|", Pack("ab"), " ab  |"},
      {"%1s", Pack("abc"), "abc"},
      {"100%%", Pack(), "100%"},
      {"%5%", Pack(), "%"},
      {"50%", Pack(), "50%"},
      {"%q%d", Pack(3), "3"},
      {"%5", Pack(3), ""},
      {"a%-", Pack(3), "a"},
      // Double-byte characters of the format pass through whole, including
      // trail bytes 0x5C ('\\') and 0x7C ('|').
      {"表%d十"_sj, Pack(1), Sj("表"_sj) + "1" + "十"_sj},
      {"%s", Pack("ソ－"_sj), Sj("ソ－"_sj)},
      {"%.3s", Pack("表示"_sj), Sj("表"_sj)},
      {"%.2s", Pack("a表"_sj), "a"},  // a precision that cuts a character drops it whole
      {"%.4s", Pack("表示"_sj), Sj("表示"_sj)},
      {"%4s", Pack("表"_sj), Sj("  ") + "表"_sj},
  };
  for (const Case& c : cases) Check(c);
}

TEST(TextFormat, FullWidthDigits) {
  // %w writes two-byte digits and counts its width in such characters: 7 in width 4 becomes 6
  // spaces and one digit, 8 bytes in all. %y does so only for values below 10; 10 in width 3 is
  // plain " 10". Both treat the value as unsigned, so -1 prints 4294967295.
  const Case cases[] = {
      {"%4w", Pack(7), Sj("      ") + "７"_sj},
      {"%w", Pack(10), Sj("１０"_sj)},
      {"%w", Pack(0), Sj("０"_sj)},
      {"%w", Pack(-1), Sj("４２９４９６７２９５"_sj)},
      {"%-3w|", Pack(7), Sj("７"_sj) + "    |"},
      {"%03w", Pack(7), Sj("００７"_sj)},
      {"%.3w", Pack(7), Sj("００７"_sj)},
      {"%+w", Pack(7), Sj("＋７"_sj)},
      {"% w", Pack(7), Sj("  ") + "７"_sj},
      {"%+3w", Pack(7), Sj("  ＋７"_sj)},
      {"%=4w|", Pack(12), Sj("  ") + "１２"_sj + "  |"},
      {"%#w", Pack(7), Sj("７"_sj)},
      {"%y", Pack(7), Sj("７"_sj)},
      {"%y", Pack(9), Sj("９"_sj)},
      {"%y", Pack(12), "12"},
      {"%y", Pack(-1), "4294967295"},
      {"%3y|%3y", Pack(5, 10), Sj("    ５"_sj) + "| 10"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(TextFormat, MoneyAndGroupedNumbers) {
  // For %m, 25 splits into 25 / 10 = 2 of the large unit and 5 * 100 = 500 of the small one; a
  // zero part is left out unless the whole is 0. The minus sign takes two bytes and stands before
  // the padding: %12m of -25 is 2 bytes of sign, 2 spaces and 8 bytes of amount. %t splits at
  // 10000 and does not zero-fill the rest, so 10005 gives 1, the unit sign and 5.
  const Case cases[] = {
      {"%m", Pack(0), Sj("0文"_sj)},
      {"%m", Pack(5), Sj("500文"_sj)},
      {"%m", Pack(9), Sj("900文"_sj)},
      {"%m", Pack(10), Sj("1貫"_sj)},
      {"%m", Pack(20), Sj("2貫"_sj)},
      {"%m", Pack(25), Sj("2貫500文"_sj)},
      {"%12m", Pack(-25), Sj(" -  2貫500文"_sj)},
      {"%M", Pack(25), Sj("２貫５００文"_sj)},
      {"%M", Pack(-5), Sj("－５００文"_sj)},
      {"%-+08m", Pack(5), Sj("   500文"_sj)},
      {"%m", Pack(INT_MIN), Sj(" -214748364貫800文"_sj)},
      {"%t", Pack(0), "0"},
      {"%t", Pack(12345), Sj("1万2345"_sj)},
      {"%t", Pack(10000), Sj("1万"_sj)},
      {"%t", Pack(10005), Sj("1万5"_sj)},
      {"%t", Pack(9999), "9999"},
      {"%t", Pack(-12345), Sj(" -1万2345"_sj)},
      {"%8t", Pack(10005), Sj("    1万5"_sj)},
      {"%T", Pack(12345), Sj("１万２３４５"_sj)},
      {"%T", Pack(-10000), Sj("－１万"_sj)},
  };
  for (const Case& c : cases) Check(c);
}

TEST(TextFormat, KanjiNumerals) {
  // The digit one is left out before ten, hundred and thousand, so 1100 has just two characters.
  // An exact thousand in front of the ten-thousand sign keeps it: 10000000 shows it, 11000000 does
  // not. Zero gives an empty text. Padding goes between sign and numeral: -10 in width 8 is 2
  // bytes of sign, 4 spaces and 2 bytes of numeral. INT_MIN is listed because its magnitude does
  // not fit an int.
  const Case cases[] = {
      {"%k", Pack(10), Sj("十"_sj)},
      {"%k", Pack(11), Sj("十一"_sj)},
      {"%k", Pack(1), Sj("一"_sj)},
      {"%k", Pack(20), Sj("二十"_sj)},
      {"%k", Pack(100), Sj("百"_sj)},
      {"%k", Pack(1000), Sj("千"_sj)},
      {"%k", Pack(1100), Sj("千百"_sj)},
      {"%k", Pack(2019), Sj("二千十九"_sj)},
      {"%k", Pack(10000), Sj("一万"_sj)},
      {"%k", Pack(10000000), Sj("一千万"_sj)},
      {"%k", Pack(11000000), Sj("千百万"_sj)},
      {"%k", Pack(100000000), Sj("一億"_sj)},
      {"%k", Pack(100000001), Sj("一億一"_sj)},
      {"%k", Pack(123456789), Sj("一億二千三百四十五万六千七百八十九"_sj)},
      {"%k", Pack(0), ""},
      {"%k", Pack(-305), Sj("－三百五"_sj)},
      {"%8k|", Pack(-10), Sj("－    十|"_sj)},
      {"%k", Pack(INT_MIN), Sj("－二十一億四千七百四十八万三千六百四十八"_sj)},
  };
  for (const Case& c : cases) Check(c);
}

TEST(TextFormat, BoundedOutput) {
  char buf[16];
  std::memset(buf, 0x7F, sizeof(buf));
  // The bound includes the NUL: 4 leaves room for 3 bytes, and the byte at index 4 has to keep its
  // fill. The return value counts what was stored, not what the full text would need.
  EXPECT_EQ(FormatTextN(4, buf, "abcdef"), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 0x7F);

  // A double-byte character cut by the bound is dropped whole.
  EXPECT_EQ(FormatTextN(4, buf, "ab表"_sj), 2);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(FormatTextN(5, buf, "ab表"_sj), 4);
  EXPECT_EQ(std::string(buf), Sj("ab表"_sj));
  // After the cut nothing more is stored, even a byte that would fit.
  EXPECT_EQ(FormatTextN(4, buf, "ab%sc", "表"_sj), 2);
  EXPECT_STREQ(buf, "ab");
  // The pairing is counted from the start: a trail byte in the lead range
  // before the cut is not taken for a lead.
  EXPECT_EQ(FormatTextN(4, buf, "亜b"_sj), 3);
  EXPECT_EQ(std::string(buf), Sj("亜b"_sj));
  // A bound of 6 leaves 5 bytes for text: two whole characters use 4, and the fifth stays unused
  // because half a character may not be stored.
  EXPECT_EQ(FormatTextN(6, buf, "亜亜亜"_sj), 4);
  EXPECT_EQ(std::string(buf), Sj("亜亜"_sj));
  // Full-width fill and conversions are cut the same way.
  EXPECT_EQ(FormatTextN(4, buf, "%03w", 7), 2);
  EXPECT_EQ(std::string(buf), Sj("０"_sj));

  EXPECT_EQ(FormatTextN(1, buf, "abc"), 0);
  EXPECT_STREQ(buf, "");
  buf[0] = 'z';
  EXPECT_EQ(FormatTextN(0, buf, "abc"), 0);
  EXPECT_EQ(buf[0], 'z');
  EXPECT_EQ(FormatTextN(8, nullptr, "abc"), 0);
  EXPECT_EQ(FormatTextN(8, buf, nullptr), 0);
  EXPECT_STREQ(buf, "");

  // A huge width costs nothing once the bound is reached.
  EXPECT_EQ(FormatTextN(8, buf, "%999999999999d|%*d", 1, 2000000000, 2), 7);
  EXPECT_STREQ(buf, "       ");
}

TEST(TextFormat, EngineCountsDroppedBytesAndLeavesTheCursor) {
  char buf[8];
  std::memset(buf, 0x7F, sizeof(buf));
  // The engine gets a start and an end and goes on counting past the end: "abc-12345" has 9 bytes,
  // 4 are stored, and the cursor stops at the end.
  FormatOutput out{buf, buf + 4};
  int produced = FormatEngine(out, "%s-%d", PackFormatArgs("abc", 12345));
  EXPECT_EQ(produced, 9);
  EXPECT_EQ(out.cursor, buf + 4);
  EXPECT_EQ(std::string(buf, 4), "abc-");
  EXPECT_EQ(buf[4], 0x7F);  // the engine stores no NUL

  FormatOutput counting{nullptr, nullptr};
  EXPECT_EQ(FormatEngine(counting, "%5d", PackFormatArgs(1)), 5);
  EXPECT_EQ(counting.cursor, nullptr);
  FormatOutput none{buf, nullptr};
  EXPECT_EQ(FormatEngine(none, nullptr, FormatArgs()), 0);
  EXPECT_EQ(none.cursor, buf);
}

TEST(TextFormat, MissingAndWrongKindArgumentsProduceNothing) {
  char buf[64];
  EXPECT_EQ(FormatText(buf, "[%s]", 5), 2);
  EXPECT_STREQ(buf, "[]");
  // The wrong-kind slot is consumed: %d takes the next one.
  FormatText(buf, "[%s|%d]", 5, 6);
  EXPECT_STREQ(buf, "[|6]");
  FormatText(buf, "[%d|%s]", "x", "y");
  EXPECT_STREQ(buf, "[|y]");
  FormatText(buf, "[%c|%k|%w|%m]", "x", "x", "x", "x");
  EXPECT_STREQ(buf, "[|||]");
  FormatText(buf, "[%d|%s]");
  EXPECT_STREQ(buf, "[|]");
  FormatText(buf, "[%d|%d]", 1);
  EXPECT_STREQ(buf, "[1|]");
  // A '*' given a text counts as 0 and is consumed.
  FormatText(buf, "[%*d]", "x", 7);
  EXPECT_STREQ(buf, "[7]");
  // Surplus arguments are ignored.
  FormatText(buf, "%d", 1, 2, 3);
  EXPECT_STREQ(buf, "1");
}

TEST(TextFormat, EntryPointsAgree) {
  char a[32];
  char b[32];
  char c[6];
  EXPECT_EQ(FormatText(a, "%s:%5d", "hp", 42), 8);
  EXPECT_EQ(FormatTextN(sizeof(b), b, "%s:%5d", "hp", 42), 8);
  EXPECT_STREQ(a, b);
  // The array type supplies the bound: 6 bytes hold the NUL and 5 of the 8 characters of "hp:
  // 42".
  EXPECT_EQ(FormatTextTo(c, "%s:%5d", "hp", 42), 5);
  EXPECT_STREQ(c, "hp:  ");
  char* mutable_text = a;
  EXPECT_EQ(FormatTextTo(b, "<%s>", mutable_text), 10);
}

// Compile-time argument checks.
template <typename... A>
concept Formattable = requires(char* buf, const A&... a) {
  // Asks only whether such a call compiles, so refused types have to be ruled out by the
  // declaration itself; an error inside the function body would break the build instead of making
  // the concept false.
  FormatTextN(1, buf, "", a...);
};

static_assert(Formattable<>);
static_assert(Formattable<int, unsigned, long long, unsigned long long, short, signed char, unsigned char>);
static_assert(Formattable<char, const char*, char*, char[4], const char[4], int64_t, uint8_t>);
static_assert(!Formattable<double>);
static_assert(!Formattable<float>);
static_assert(!Formattable<bool>);
static_assert(!Formattable<void*>);
static_assert(!Formattable<const unsigned char*>);
static_assert(!Formattable<std::nullptr_t>);
static_assert(!Formattable<std::string>);
static_assert(!Formattable<int, double>);
enum class Colour { kRed };
static_assert(!Formattable<Colour>);

// Differential test against the C library over the domain where the two
// agree; the known differences are pinned in the tables above.
TEST(TextFormat, AgreesWithSnprintf) {
  // A fixed seed makes a failing case repeatable.
  std::mt19937 rng(20240611);
  static const char kConversions[] = {'d', 'i', 'u', 'o', 'x', 'X', 's'};
  static const uint32_t kEdges[] = {0,  1,   7,    8,          9,           10,          15,         16,
                                    42, 255, 1000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu};
  int compared = 0;
  for (int iter = 0; iter < 40000; ++iter) {
    char conv = kConversions[rng() % sizeof(kConversions)];
    bool left = rng() % 4 == 0, plus = rng() % 4 == 0, space = rng() % 4 == 0, zero = rng() % 3 == 0,
         alt = rng() % 4 == 0;
    // Widths run from -1 to 12, but only those above 0 are written below, as a 0 there would read
    // as a flag.
    int width = static_cast<int>(rng() % 14) - 1;      // -1: none
    int precision = static_cast<int>(rng() % 15) - 2;  // -2: none, -1: "." alone
    uint32_t value = 0;
    switch (rng() % 3) {
      case 0:
        value = kEdges[rng() % (sizeof(kEdges) / sizeof(kEdges[0]))];
        break;
      case 1:
        // Wraps for draws under 1000 and so gives small negative values: a draw of 3 becomes
        // 0xFFFFFC1B, which %d shows as -997.
        value = rng() % 2000 - 1000;
        break;
      default:
        value = static_cast<uint32_t>(rng());
        break;
    }
    std::string text;
    for (uint32_t n = rng() % 16; n > 0; --n) text.push_back(static_cast<char>(' ' + rng() % 95));

    bool has_precision = precision > -2;
    int prec_value = precision < 0 ? 0 : precision;
    bool is_int = conv != 's';
    bool is_signed = conv == 'd' || conv == 'i';
    if (is_int) {
      if (alt && (is_signed || conv == 'u')) continue;               // undefined in C
      if (plus && is_signed && value == 0) continue;                 // "0" here
      if ((plus || space) && conv == 'u') continue;                  // sign shown here
      if (alt && conv != 'u' && !is_signed && value == 0) continue;  // "00" / "0x0" here
      if (zero && !left && has_precision) continue;                  // zero-fills here
      if (has_precision && prec_value == 0 && value == 0) continue;  // "0" here
      if (alt && conv == 'o') {
        // In C, # for octal only makes sure of one leading zero, which a longer precision already
        // provides; here the prefix is added on top. The value 1 with %#.3o is 001 in C and 0001
        // here.
        char oct[16];
        int digits = std::snprintf(oct, sizeof(oct), "%o", value);
        if (prec_value > digits) continue;  // keeps its '0' here
      }
    } else {
      if (alt || plus || space) continue;              // undefined in C
      if (zero && !left) continue;                     // '0' fill here
      if (has_precision && prec_value == 0) continue;  // no cap here
    }

    std::string format = "%";
    std::string flags;
    if (left) flags += '-';
    if (plus) flags += '+';
    if (space) flags += ' ';
    if (zero) flags += '0';
    if (alt) flags += '#';
    // Flags may stand in any order, so the order is varied too.
    std::shuffle(flags.begin(), flags.end(), rng);
    format += flags;
    if (width > 0) format += std::to_string(width);
    if (precision == -1) format += ".";
    if (precision >= 0) format += "." + std::to_string(precision);
    format += conv;

    char ours[128];
    char theirs[128];
    if (is_int) {
      FormatTextN(sizeof(ours), ours, format.c_str(), value);
      std::snprintf(theirs, sizeof(theirs), format.c_str(), value);
    } else {
      FormatTextN(sizeof(ours), ours, format.c_str(), text.c_str());
      std::snprintf(theirs, sizeof(theirs), format.c_str(), text.c_str());
    }
    ASSERT_STREQ(ours, theirs) << "format " << format << " value " << value << " text '" << text << "'";
    ++compared;
  }
  // Fails if the skips above ever discard so much that few cases remain compared.
  EXPECT_GT(compared, 15000);
}

}  // namespace
