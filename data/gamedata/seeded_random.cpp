/*
 * Turns the progress block and four caller values into a start state, steps it a seed-dependent
 * number of times and folds two draws into the wanted range. The state is a local, so one call
 * never affects the next.
 */
#include "data/gamedata/seeded_random.h"

#include <cmath>

#include "data/gamedata/game_data.h"

using namespace gamedata;

uint32_t SeededRandomSeed(int32_t a, int32_t b, int32_t c, int32_t d) {
  const uint8_t* block = g_game_data.progress();
  const uint32_t p = static_cast<uint32_t>(progress::MatchSeed::Get(block));
  const uint32_t e = static_cast<uint32_t>(progress::ElapsedMonths::Get(block));
  uint32_t seed = p + 1u;
  seed *= e + 1u;
  seed *= static_cast<uint32_t>(a) + 1u;
  seed *= static_cast<uint32_t>(b) + 1u;
  // An argument of -1 makes its factor 0, and the seed is then d + 1 whatever the other values
  // are.
  seed *= static_cast<uint32_t>(c) + 1u;
  return seed + static_cast<uint32_t>(d) + 1u;
}

int32_t SeededRandom(int32_t max, int32_t a, int32_t b, int32_t c, int32_t d) {
  uint32_t state = SeededRandomSeed(a, b, c, d);
  const int skip = LcgDraw(&state) % 100;
  for (int k = 0; k < skip; ++k) LcgDraw(&state);
  const uint32_t hi = static_cast<uint32_t>(LcgDraw(&state));
  const uint32_t lo = static_cast<uint32_t>(LcgDraw(&state));
  // Each draw has 15 bits, so bit 15 stays 0: hi 1 and lo 2 give 65538.
  const uint32_t v = (hi << 16) | lo;
  // For -1 the divisor below would be 0.
  if (max == -1) return 0;
  return static_cast<int32_t>(v % (static_cast<uint32_t>(max) + 1u));
}

int32_t IntSqrt(int32_t x) {
  if (x <= 0) return 0;
  // The double square root of a 31-bit value is within one of the floor
  // root; the two steps make it exact.
  auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(x)));
  while (r * r > x) --r;
  while ((r + 1) * (r + 1) <= x) ++r;
  return static_cast<int32_t>(r);
}
