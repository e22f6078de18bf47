// Whole-word pixel arithmetic of the portable kernels: all four channels of
// a 0xAARRGGBB word at once, with no carry or borrow passing between them.
#pragma once

#include <cstdint>

namespace portable {

// Per channel: min(255, c * t >> 6), t the same byte of the tint (64 = 1.0);
// the shifted product reaches 255 exactly when the product reaches 255 * 64.
constexpr uint32_t TintPixel(uint32_t s, uint32_t tint) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t p = (((s >> shift) & 0xFF) * ((tint >> shift) & 0xFF)) >> 6;
    out |= (p < 255u ? p : 255u) << shift;
  }
  return out;
}

// Per channel min(255, d + s). Each byte of t holds the halved sum of its two
// bytes; its top bit marks the bytes whose sum reached 256, which the mask
// turns into 0xFF.
constexpr uint32_t SatAddPixel(uint32_t d, uint32_t s) {
  const uint32_t t = (((d ^ s) >> 1) & 0x7F7F7F7Fu) + (d & s);
  const uint32_t m = (t >> 7) & 0x01010101u;
  const uint32_t mask = (m + 0x7F7F7F7Fu) ^ 0x7F7F7F7Fu;
  return ((d - mask) + s) | mask;
}

// Per channel max(0, d - s). The halved sum of (255 - d) and s reaches 128
// exactly where s > d; those bytes are forced to 0xFF on both sides, so their
// difference is 0 and no byte borrows from its neighbour.
constexpr uint32_t SatSubPixel(uint32_t d, uint32_t s) {
  const uint32_t nd = ~d;
  const uint32_t t = (((nd ^ s) >> 1) & 0x7F7F7F7Fu) + (nd & s);
  const uint32_t m = (t >> 7) & 0x01010101u;
  const uint32_t mask = (m + 0x7F7F7F7Fu) ^ 0x7F7F7F7Fu;
  return (d | mask) - (s | mask);
}

// Every channel (r * (w + 1) + d * (256 - w)) >> 8, two channels per
// multiply: each lane's sum stays below 65536.
constexpr uint32_t BlendPixel(uint32_t r, uint32_t d, uint32_t w) {
  const uint32_t wr = w + 1;
  const uint32_t wd = 256 - w;
  const uint32_t lo = (((r & 0x00FF00FFu) * wr + (d & 0x00FF00FFu) * wd) >> 8) & 0x00FF00FFu;
  const uint32_t hi = (((r >> 8) & 0x00FF00FFu) * wr + ((d >> 8) & 0x00FF00FFu) * wd) & 0xFF00FF00u;
  return lo | hi;
}

// The colour channels of r with alpha max(a, alpha of d).
constexpr uint32_t WithMaxAlpha(uint32_t r, uint32_t a, uint32_t d) {
  const uint32_t da = d >> 24;
  return (r & 0x00FFFFFFu) | ((a > da ? a : da) << 24);
}

}  // namespace portable
