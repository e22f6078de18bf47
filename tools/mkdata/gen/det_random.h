// The sample-data generators' random numbers: a fixed-seed SplitMix64
// stream with its own integer mapping, so every run on every machine and
// library yields the same bytes.
#pragma once

#include <cstdint>

namespace mkdata {

class DetRandom {
 public:
  explicit DetRandom(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Next32() { return static_cast<uint32_t>(Next() >> 32); }
  // 0..n-1 (n >= 1), by the high half of a 64-bit product.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((uint64_t{Next32()} * n) >> 32); }
  // lo..hi inclusive.
  int Range(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 56); }

 private:
  uint64_t state_;
};

}  // namespace mkdata
