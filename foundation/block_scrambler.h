// The block scrambler of the save blocks and of the keyed chunk files.
//
// ScrambleBuffer XORs a buffer in place with a keystream from a 32-bit linear
// congruential generator (state = state * kScrambleMultiplier +
// kScrambleIncrement, modulo 2^32). The keystream depends only on the seed
// and the length, so a second call with the same seed and count restores the
// bytes. Steps, while bytes remain:
//   - at least two bytes left: advance; when bit kScrambleTestBit of the new
//     state is set, advance again and XOR the next two bytes (a little-endian
//     16-bit word at any alignment) with the upper half of the state;
//     otherwise take the one-byte step;
//   - one-byte step: advance and XOR the next byte with the XOR of the two
//     bytes of the upper half of the state.
// The writer and every reader use kScrambleSeed; files written with other
// constants cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kScrambleMultiplier = 1664525u;
inline constexpr uint32_t kScrambleIncrement = 1013904223u;
inline constexpr uint32_t kScrambleSeed = 0x5A17C3E5u;
inline constexpr int kScrambleTestBit = 29;  // bit 13 of the upper half

// Transforms the first `count` bytes of `buffer` in place and returns the
// final generator state; a count of 0 touches nothing and returns the seed.
uint32_t ScrambleBuffer(uint32_t seed, std::size_t count, void* buffer);
