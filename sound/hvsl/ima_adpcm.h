// The IMA ADPCM block decoder (blocks as in wave format 0x11: a 4-byte
// header per channel, then 4-byte data words interleaved by channel).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hvsl {

// The standard step table and the next-index table of each index and
// magnitude.
inline constexpr int16_t kImaStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

namespace detail {
constexpr std::array<std::array<uint8_t, 8>, 89> MakeImaNextIndex() {
  constexpr int kAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  std::array<std::array<uint8_t, 8>, 89> t{};
  for (int i = 0; i < 89; ++i) {
    for (int m = 0; m < 8; ++m) {
      const int n = i + kAdjust[m];
      t[i][m] = static_cast<uint8_t>(n < 0 ? 0 : n > 88 ? 88 : n);
    }
  }
  return t;
}
}  // namespace detail

inline constexpr std::array<std::array<uint8_t, 8>, 89> kImaNextIndex = detail::MakeImaNextIndex();

// The difference a nibble magnitude adds at a step: one product shifted
// once.
inline int32_t ImaDifference(int32_t step, int32_t magnitude) { return (step * (2 * magnitude + 1)) >> 3; }

// Bytes of one block of `channels` channels and an odd samples-per-block.
inline uint32_t ImaBlockBytes(uint32_t channels, uint32_t samples_per_block) {
  return channels * (samples_per_block / 2 + 4);
}

// Decodes sample_count frames into interleaved 16-bit output (room for
// sample_count * channels samples) from ceil(sample_count /
// samples_per_block) whole blocks. 1 when decoded; 0, writing nothing, for
// a zero count, an even samples-per-block, a null pointer, channels outside
// 1..7, or several channels with a samples-per-block that is not one more
// than a multiple of 8 (no whole data words).
int32_t DecodeImaAdpcm(uint32_t channels, uint32_t sample_count, uint32_t samples_per_block, const uint8_t* blocks,
                       int16_t* output);
// Decodes the first `count` samples of one channel of one block to
// output[0], output[channels], ...
void DecodeImaAdpcmChannel(uint32_t channel, uint32_t channels, uint32_t count, const uint8_t* block, int16_t* output);

}  // namespace hvsl
