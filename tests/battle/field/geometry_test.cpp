#include "battle/field/geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "data/gamedata/seeded_random.h"

namespace battle {
namespace {

// VectorLength as first written: halve both magnitudes one step at a time
// until each is below 32767, then IntSqrt. The battle's results (routes,
// estimates, movement) rest on its exact values.
int32_t HalvingLength(int32_t x, int32_t y) {
  int64_t a = x < 0 ? -static_cast<int64_t>(x) : x;
  int64_t b = y < 0 ? -static_cast<int64_t>(y) : y;
  int s = 0;
  while (a >= 32767 || b >= 32767) {
    a >>= 1;
    b >>= 1;
    ++s;
  }
  const int64_t length = static_cast<int64_t>(IntSqrt(static_cast<int32_t>(a * a + b * b))) << s;
  return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

// Every halving count, the magnitudes around each count's edge (32767 << k
// and its neighbours), the extremes and the squares' edges, and random
// vectors of every size: equal to the halving loop with IntSqrt.
TEST(BattleFieldGeometry, VectorLengthEqualsTheHalvingLoop) {
  std::vector<int32_t> values = {0, 1, -1, 2, 3, 4, 5, INT32_MAX, INT32_MIN, INT32_MIN + 1, 46340, 46341, -46341};
  for (int k = 0; k <= 16; ++k) {
    const int64_t edge = int64_t{32767} << k;
    for (int64_t d = -2; d <= 2; ++d) {
      for (int64_t v : {edge + d, (int64_t{32768} << k) + d, ((edge + 1) >> 1) + d}) {
        if (v >= INT32_MIN && v <= INT32_MAX) {
          values.push_back(static_cast<int32_t>(v));
          values.push_back(static_cast<int32_t>(-v));
        }
      }
    }
  }
  for (int32_t x : values) {
    for (int32_t y : values) ASSERT_EQ(HalvingLength(x, y), VectorLength(x, y)) << x << "," << y;
  }
  // Vectors whose squared sum after the halvings sits at a perfect square
  // and one below it (the floor root's edge).
  for (int32_t r = 1; r < 46341; r += 7) {
    for (int32_t x : {r, r - 1}) {
      const int64_t rest = int64_t{r} * r - int64_t{x} * x;
      for (int64_t y2 : {rest, rest - 1}) {
        if (y2 < 0) continue;
        int32_t y = IntSqrt(static_cast<int32_t>(y2));
        ASSERT_EQ(HalvingLength(x, y), VectorLength(x, y)) << x << "," << y;
        ASSERT_EQ(HalvingLength(x << 6, y << 6), VectorLength(x << 6, y << 6)) << x << "," << y;
      }
    }
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 400000; ++i) {
    const int bits = static_cast<int>(rng() % 32);
    const uint32_t mask = bits == 31 ? 0xFFFFFFFFu : (2u << bits) - 1;
    const uint32_t u = rng() & mask;
    const auto x = static_cast<int32_t>(rng() % 2 ? u : 0u - u);  // wraps: no signed overflow
    const auto y = static_cast<int32_t>(rng() & (rng() % 3 ? mask : 0xFFFFu));
    ASSERT_EQ(HalvingLength(x, y), VectorLength(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace battle
