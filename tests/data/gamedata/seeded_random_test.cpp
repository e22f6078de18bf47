// Seeded random and the integer square root: both peers of a battle depend
// on their exact bits.
#include "data/gamedata/seeded_random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "data/gamedata/calendar.h"
#include "foundation/hvgl/system.h"
#include "tests/data/gamedata/gamedata_test_support.h"

namespace {

using SeededRandomTest = orvex::test::GameDataTest;

// match_seed and months go into the game data before the call; the other inputs are passed as
// arguments.
struct RandomCase {
  int32_t match_seed, months, max, a, b, c, d;
  int32_t expected;
};

TEST_F(SeededRandomTest, KnownAnswers) {
  // A max of 0 or less gives 0, and max itself can come up, as the last row shows. The two rows
  // with a = -1 agree although seed, months, b and c differ, because d alone then sets the seed.
  const RandomCase cases[] = {
      {0, 0, 99, 0, 0, 0, 0, 35},
      {1234, 37, 999, 5, 7, 11, 3, 61},
      {1234, 37, 65535, 5, 7, 11, 3, 32037},
      {5, 6, 0, 1, 2, 3, 4, 0},
      {5, 6, -1, 1, 2, 3, 4, 0},
      {999, 12, 9, -1, 123, 456, 41, 7},
      {0, 0, 9, -1, 0, 0, 41, 7},
      {32767, 32767, 0x7FFFFFFF, 100, 200, 300, 400, 1730969229},
      {20000, 300, 1, 2, 3, 4, 5, 1},
  };
  for (const RandomCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.match_seed << " " << c.months << " " << c.max);
    SetMatchSeed(c.match_seed);
    SetElapsedMonths(c.months);
    EXPECT_EQ(SeededRandom(c.max, c.a, c.b, c.c, c.d), c.expected);
    EXPECT_EQ(SeededRandom(c.max, c.a, c.b, c.c, c.d), c.expected) << "same again";
  }
}

TEST_F(SeededRandomTest, SeedsOfTheKnownAnswers) {
  SetMatchSeed(0);
  SetElapsedMonths(0);
  EXPECT_EQ(SeededRandomSeed(0, 0, 0, 0), 2u);
  SetMatchSeed(1234);
  SetElapsedMonths(37);
  // The expected seeds equal the product of match seed, months, a, b and c, each plus 1, with d +
  // 1 added, modulo 2^32. Here that is 1235 * 38 * 6 * 8 * 12 + 4 = 27031684.
  EXPECT_EQ(SeededRandomSeed(5, 7, 11, 3), 0x019C7884u);
  SetMatchSeed(999);
  SetElapsedMonths(12);
  EXPECT_EQ(SeededRandomSeed(-1, 123, 456, 41), 42u);  // a = -1 leaves d + 1
  SetMatchSeed(32767);
  SetElapsedMonths(32767);
  EXPECT_EQ(SeededRandomSeed(100, 200, 300, 400), 0x40000191u);  // wrapped
  // The seed's fields in the progress block.
  EXPECT_EQ(gamedata::LoadLe32(g_game_data.progress() + 100) >> 8 & 0xFFFFu, 32767u);
  EXPECT_EQ(gamedata::LoadLe16(g_game_data.progress()), 32767u);
  // This setter keeps a negative value, while SetMatchSeedValue clamps to 0 to 32767.
  SetMatchSeed(-2);
  EXPECT_EQ(GetMatchSeed(), -2);
}

TEST_F(SeededRandomTest, MatchSeedValueIsClampedAndLeavesTheWordsOtherBits) {
  struct Case {
    int32_t value, stored;
  };
  const Case cases[] = {{-1, 0}, {40000, 32767}, {12345, 12345}, {0, 0}, {32767, 32767}};
  uint8_t* word = g_game_data.progress() + 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Refilled for each case with both outer bytes set, so a store wider than 16 bits would show.
    gamedata::StoreLe32(word, 0xA50000C3u);
    SetMatchSeedValue(c.value);
    EXPECT_EQ(GetMatchSeed(), c.stored);
    const uint32_t after = gamedata::LoadLe32(word);
    EXPECT_EQ(after & 0xFF0000FFu, 0xA50000C3u) << "bits outside 8..23 untouched";
    EXPECT_EQ(after >> 8 & 0xFFFFu, static_cast<uint32_t>(c.stored));
  }
}

TEST_F(SeededRandomTest, LcgStepFromSeedOne) {
  uint32_t state = 1;
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(LcgDraw(&state), e);
}

// Draws of the two generators alternate: the library's sequence must go on undisturbed, and the
// seeded answer must stay 61.
TEST_F(SeededRandomTest, SharesNoStateWithTheLibraryGenerator) {
  SetMatchSeed(1234);
  SetElapsedMonths(37);
  hvgl::SeedRandom(1);
  EXPECT_EQ(hvgl::Random(), 41);
  EXPECT_EQ(SeededRandom(999, 5, 7, 11, 3), 61);
  EXPECT_EQ(hvgl::Random(), 18467);
  EXPECT_EQ(hvgl::Random(), 6334);
  EXPECT_EQ(SeededRandom(999, 5, 7, 11, 3), 61);
  EXPECT_EQ(hvgl::Random(), 26500);
}

TEST(IntSqrt, SpotValues) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0},  {-5, 0},   {INT_MIN, 0},           {1, 1},           {3, 1}, {4, 2}, {8, 2}, {9, 3}, {15, 3},
      {99, 9}, {100, 10}, {46340 * 46340, 46340}, {INT_MAX, 46340},
  };
  for (const auto& [x, r] : cases) EXPECT_EQ(IntSqrt(x), r) << x;
}

TEST(IntSqrt, ExactBelow2To24AndAtEverySquare) {
  // The 64-bit type keeps (r + 1) squared from overflowing if r is wrong. The first failure ends
  // the test instead of reporting millions.
  for (int64_t x = 1; x < (int64_t{1} << 24); ++x) {
    const int64_t r = IntSqrt(static_cast<int32_t>(x));
    if (!(r * r <= x && x < (r + 1) * (r + 1))) {
      ADD_FAILURE() << "IntSqrt(" << x << ") = " << r;
      return;
    }
  }
  for (int32_t n = 1; n <= 46340; ++n) {
    ASSERT_EQ(IntSqrt(n * n), n);
    // One below a square must round down; for n = 1 this checks that 0 gives 0.
    ASSERT_EQ(IntSqrt(n * n - 1), n - 1);
  }
}

}  // namespace
