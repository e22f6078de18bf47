#include "foundation/block_scrambler.h"

namespace {

constexpr uint32_t Advance(uint32_t state) { return state * kScrambleMultiplier + kScrambleIncrement; }

// Two advances at once, so the loop's dependency chain is one multiply-add.
constexpr uint32_t kTwoStepMultiplier = kScrambleMultiplier * kScrambleMultiplier;
constexpr uint32_t kTwoStepIncrement = kScrambleMultiplier * kScrambleIncrement + kScrambleIncrement;
static_assert(Advance(Advance(0x12345678u)) == 0x12345678u * kTwoStepMultiplier + kTwoStepIncrement);

constexpr uint32_t kTestMask = uint32_t{1} << kScrambleTestBit;

}  // namespace

uint32_t ScrambleBuffer(uint32_t seed, std::size_t count, void* buffer) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  uint32_t state = seed;
  std::size_t i = 0;
  // Each step with two or more bytes left advances twice: the first state
  // chooses the width, the second gives the key. A one-byte step writes the
  // following byte back unchanged, so the body has no data-dependent branch.
  while (count - i >= 2) {
    const uint32_t first = Advance(state);
    state = state * kTwoStepMultiplier + kTwoStepIncrement;
    const uint32_t key = state >> 16;
    const uint32_t two = (first & kTestMask) >> kScrambleTestBit;  // 0 or 1
    const uint32_t one_byte_key = (key ^ (key >> 8)) & 0xFFu;
    const uint32_t mask = key + (two - 1) * (key - one_byte_key);  // two ? key : one_byte_key
    p[i] = static_cast<uint8_t>(p[i] ^ mask);
    p[i + 1] = static_cast<uint8_t>(p[i + 1] ^ (mask >> 8));
    i += 1 + two;
  }
  if (i < count) {
    state = Advance(state);
    const uint32_t key = state >> 16;
    p[i] = static_cast<uint8_t>(p[i] ^ key ^ (key >> 8));
  }
  return state;
}
