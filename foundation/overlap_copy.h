// Back-reference copies for the program's LZ-style decoders: `length` bytes
// from `distance` bytes behind the output position, with the result of a
// byte-at-a-time forward copy (a distance shorter than the length repeats
// the last `distance` bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace overlap_copy {

// Extra bytes CopyMatchWide may write past out + length.
inline constexpr size_t kWideSlack = 8;

// A plain forward byte copy; the reference behaviour.
inline void CopyMatchBytes(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* from = out - distance;
  for (size_t i = 0; i < length; ++i) out[i] = from[i];
}

// The same result in 8-byte steps. The caller guarantees that
// out - distance is inside the output already produced, that distance >= 1,
// and that out + length + kWideSlack bytes may be written (bytes past
// out + length get garbage that later output overwrites).
inline void CopyMatchWide(uint8_t* out, size_t distance, size_t length) {
  if (distance < 8) {
    // Build the first 8 bytes one at a time; from there the bytes repeat
    // with a period that is a multiple of the distance and at least 8, so
    // 8-byte steps read only finished bytes.
    const uint8_t* back = out - distance;
    for (size_t i = 0; i < 8; ++i) out[i] = back[i];
    if (length <= 8) return;
    distance *= (8 + distance - 1) / distance;
    out += 8;
    length -= 8;
  }
  const uint8_t* from = out - distance;
  for (size_t i = 0; i < length; i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, from + i, 8);
    std::memcpy(out + i, &chunk, 8);
  }
}

// CopyMatchWide where `end` leaves room for it, else CopyMatchBytes; never
// writes at or past `end`. out + length <= end is the caller's to check.
inline void CopyMatchBounded(uint8_t* out, size_t distance, size_t length, const uint8_t* end) {
  if (static_cast<size_t>(end - out) >= length + kWideSlack) {
    CopyMatchWide(out, distance, length);
  } else {
    CopyMatchBytes(out, distance, length);
  }
}

}  // namespace overlap_copy
