// The fuzz targets' reader over their input: bytes, little-endian signed
// 16-bit values and strings, front to back. Past the end every byte reads 0
// and a string comes back shorter, so a target's script runs the same way
// on any length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int32_t Signed16() {
    const uint8_t low = Byte();
    return static_cast<int16_t>(low | (Byte() << 8));
  }
  // Up to n bytes; fewer at the end of the input.
  std::string Take(size_t n) {
    const size_t from = std::min(at, size);
    const size_t k = std::min(n, size - from);
    at = from + k;
    return std::string(reinterpret_cast<const char*>(data) + from, k);
  }
  bool Done() const { return at >= size; }
};
