#include "foundation/block_scrambler.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The generator advanced n times from state s is s * A(n) + C(n); the bulk
// loop computes the states of four steps from one state, so its only serial
// dependency is one multiply-add per four steps.
struct Jump {
  uint32_t mul;
  uint32_t add;
};

constexpr Jump JumpOf(int advances) {
  Jump j{1, 0};
  for (int k = 0; k < advances; ++k)
    j = {j.mul * kScrambleMultiplier, j.add * kScrambleMultiplier + kScrambleIncrement};
  return j;
}

constexpr uint32_t Apply(Jump j, uint32_t state) { return state * j.mul + j.add; }

constexpr Jump kJump1 = JumpOf(1), kJump2 = JumpOf(2), kJump3 = JumpOf(3), kJump4 = JumpOf(4), kJump5 = JumpOf(5),
               kJump6 = JumpOf(6), kJump7 = JumpOf(7), kJump8 = JumpOf(8);

constexpr uint32_t kTestMask = uint32_t{1} << kScrambleTestBit;

// Key of one step with two or more bytes left: `first` is the state after the
// first advance (it chooses the width), `second` after the second advance.
// Writes the 16-bit key at `out` (the high byte is 0 for a one-byte step and
// is overwritten by the next step) and returns the width, 1 or 2.
inline uint32_t PutStepKey(uint32_t first, uint32_t second, uint8_t* out) {
  const uint32_t key = second >> 16;
  const uint32_t two = (first >> kScrambleTestBit) & 1u;
  const uint32_t one_byte_key = (key ^ (key >> 8)) & 0xFFu;
  // Selected with a mask, not a branch: the width is a coin toss, so a
  // branch would be mispredicted half the time.
  const uint16_t mask = static_cast<uint16_t>(one_byte_key ^ ((key ^ one_byte_key) & (0u - two)));
  std::memcpy(out, &mask, 2);  // the host is little-endian, as the format
  return 1 + two;
}

constexpr std::size_t kChunk = 512;  // keystream bytes built before each XOR pass

static_assert(std::endian::native == std::endian::little, "the keys are stored as little-endian words");

}  // namespace

uint32_t ScrambleBuffer(uint32_t seed, std::size_t count, void* buffer) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  uint32_t state = seed;
  std::size_t i = 0;

  // Bulk: while at least eight bytes remain, four steps cannot reach the last
  // two bytes, so each of them has two or more bytes left.
  uint8_t keys[kChunk + 8];
  while (count - i >= 8) {
    const std::size_t start = i;
    const std::size_t stop = std::min(count - 8, start + kChunk - 8);  // last start of a group
    while (i <= stop) {
      uint8_t* k = keys + (i - start);
      std::size_t at = 0;
      at += PutStepKey(Apply(kJump1, state), Apply(kJump2, state), k + at);
      at += PutStepKey(Apply(kJump3, state), Apply(kJump4, state), k + at);
      at += PutStepKey(Apply(kJump5, state), Apply(kJump6, state), k + at);
      at += PutStepKey(Apply(kJump7, state), Apply(kJump8, state), k + at);
      state = Apply(kJump8, state);
      i += at;
    }
    const std::size_t n = i - start;
    uint8_t* d = p + start;
    std::size_t b = 0;
    for (; b + 8 <= n; b += 8) {
      uint64_t word, key;
      std::memcpy(&word, d + b, 8);
      std::memcpy(&key, keys + b, 8);
      word ^= key;
      std::memcpy(d + b, &word, 8);
    }
    for (; b < n; ++b) d[b] ^= keys[b];
  }

  // Tail: the same steps one at a time, with the one-byte step forced when a
  // single byte is left.
  while (i < count) {
    const uint32_t first = Apply(kJump1, state);
    if (count - i >= 2 && (first & kTestMask)) {
      state = Apply(kJump2, state);
      const uint32_t key = state >> 16;
      p[i] = static_cast<uint8_t>(p[i] ^ key);
      p[i + 1] = static_cast<uint8_t>(p[i + 1] ^ (key >> 8));
      i += 2;
    } else {
      state = count - i >= 2 ? Apply(kJump2, state) : first;
      const uint32_t key = state >> 16;
      p[i] = static_cast<uint8_t>(p[i] ^ key ^ (key >> 8));
      i += 1;
    }
  }
  return state;
}
