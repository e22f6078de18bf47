/*
 * Pins down ScrambleBuffer, which scrambles a block in place and returns its final state. Fixed
 * answers hold the output to exact bytes, since stored files depend on them. The other tests check
 * the properties callers rely on: a second pass with the same seed restores the data, and the
 * keystream is XORed in without depending on the data.
 */
#include "foundation/block_scrambler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/sha256.h"

namespace {

using orvex::test::Sha256Hex;

// Takes the bytes by value, so the caller's copy stays unscrambled for comparison.
std::vector<uint8_t> Scrambled(std::vector<uint8_t> bytes, uint32_t* state = nullptr) {
  const uint32_t s = ScrambleBuffer(kScrambleSeed, bytes.size(), bytes.data());
  if (state) *state = s;
  return bytes;
}

TEST(BlockScrambler, KnownAnswers) {
  // Checks the hash helper against a published answer before a digest is trusted below.
  ASSERT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  uint8_t untouched = 0xAB;
  EXPECT_EQ(ScrambleBuffer(kScrambleSeed, 0, &untouched), 0x5A17C3E5u);
  EXPECT_EQ(untouched, 0xAB);
  // With length 0 the pointer is not used, so null is allowed.
  EXPECT_EQ(ScrambleBuffer(kScrambleSeed, 0, nullptr), kScrambleSeed);

  uint32_t state = 0;
  EXPECT_EQ(Scrambled({0x00}, &state), std::vector<uint8_t>{0x67});
  EXPECT_EQ(state, 0x690E2400u);

  std::vector<uint8_t> counting(16);
  for (int i = 0; i < 16; ++i) counting[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> expected = {0x7e, 0xb9, 0xa5, 0x96, 0x27, 0x1b, 0x0e, 0xf3,
                                         0xff, 0x23, 0xc3, 0x31, 0xc0, 0x8f, 0x52, 0xd0};
  EXPECT_EQ(Scrambled(counting, &state), expected);
  EXPECT_EQ(state, 0x4F90B602u);

  const std::vector<uint8_t> zeros = Scrambled(std::vector<uint8_t>(4096), &state);
  EXPECT_EQ(Sha256Hex(zeros.data(), zeros.size()), "3c94dde97d1184ec2d3824497bba118043f9d7ad164c6d116c64b6b5b32dc132");
  EXPECT_EQ(state, 0x566F0D74u);
}

TEST(BlockScrambler, IsItsOwnInverseForEveryLength) {
  std::mt19937 rng(20240611);
  // The longest block plus one guard byte on either side.
  std::vector<uint8_t> data(4097 + 2);
  for (std::size_t n = 0; n <= 4097; ++n) {
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> original = data;
    uint8_t* block = data.data() + 1;  // odd alignment for the 16-bit steps
    const uint32_t first = ScrambleBuffer(kScrambleSeed, n, block);
    const uint32_t second = ScrambleBuffer(kScrambleSeed, n, block);
    ASSERT_EQ(data, original) << "length " << n;  // the bytes around the block too
    // One pass read plain bytes and the other scrambled ones, so equal states show that the data
    // does not feed into the state.
    ASSERT_EQ(first, second) << "length " << n;
  }
}

TEST(BlockScrambler, KeystreamDependsOnlyOnSeedAndLength) {
  std::mt19937 rng(7);
  // Lengths around the step boundaries and a few large blocks.
  const std::size_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 255, 256, 257, 368, 1000, 4095, 4096, 65537};
  for (std::size_t n : kLengths) {
    std::vector<uint8_t> data(n);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    // Zero XOR key is the key, so scrambling zeros exposes the keystream.
    const std::vector<uint8_t> key = Scrambled(std::vector<uint8_t>(n));
    const std::vector<uint8_t> out = Scrambled(data);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], data[i] ^ key[i]) << "length " << n << " byte " << i;
  }
  // Another seed gives another keystream.
  std::vector<uint8_t> other(64);
  ScrambleBuffer(kScrambleSeed + 1, other.size(), other.data());
  EXPECT_NE(other, Scrambled(std::vector<uint8_t>(64)));
}

}  // namespace
