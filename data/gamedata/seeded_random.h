// Chance and square roots that both peers of a battle compute alike.
//
// SeededRandom is a pure function of its arguments, the match seed and the
// elapsed months of the progress block: it reseeds its own generator on
// every call (the C library's classic LCG step, shared with hvgl::Random
// but not its state). IntSqrt is the exact floor square root. Both compute
// in 32-bit words with explicit wrap-around.
#pragma once

#include <cstdint>

// One step of the generator: state := state * 214013 + 2531011 (mod 2^32);
// yields (state >> 16) & 0x7FFF.
inline constexpr uint32_t kLcgMultiplier = 214013u;
inline constexpr uint32_t kLcgIncrement = 2531011u;
inline int LcgDraw(uint32_t* state) {
  *state = *state * kLcgMultiplier + kLcgIncrement;
  return static_cast<int>((*state >> 16) & 0x7FFFu);
}

// The seed of a decision: (P + 1)(E + 1)(a + 1)(b + 1)(c + 1) + d + 1 with
// P the match seed and E the elapsed months, wrapping modulo 2^32.
uint32_t SeededRandomSeed(int32_t a, int32_t b, int32_t c, int32_t d);

// An integer in 0..max (max >= 0); 0 for max -1. For max below -1 the
// remainder is taken by the unsigned value of max + 1.
int32_t SeededRandom(int32_t max, int32_t a, int32_t b, int32_t c, int32_t d);

// floor(sqrt(x)) for x > 0, 0 for x <= 0.
int32_t IntSqrt(int32_t x);
