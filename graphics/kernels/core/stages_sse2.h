// The SSE2 stage library of the unscaled kernels: loads and stores of 1, 2
// and 4 pixels and the per-pixel operations on XMM registers. Lanes hold
// 0xAARRGGBB words; a group of N pixels uses the low N lanes.
//
// Only XMM registers are used, never MMX ones, so no kernel needs to clear
// the MMX state (no _mm_empty) before it returns.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>

namespace kernel_core::sse2 {

// Loads and stores of a group. The 4-pixel destination forms require a
// 16-byte aligned address unless kAligned is false; sources may lie
// anywhere.
template <int N, bool kAligned = true>
struct Pixels;

template <bool kAligned>
struct Pixels<1, kAligned> {
  static __m128i Load(const uint32_t* p) { return _mm_cvtsi32_si128(static_cast<int>(*p)); }
  static __m128i LoadDst(const uint32_t* p) { return Load(p); }
  static void Store(uint32_t* p, __m128i v) { *p = static_cast<uint32_t>(_mm_cvtsi128_si32(v)); }
};

template <bool kAligned>
struct Pixels<2, kAligned> {
  static __m128i Load(const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static __m128i LoadDst(const uint32_t* p) { return Load(p); }
  static void Store(uint32_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
};

template <>
struct Pixels<4, true> {
  static __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static __m128i LoadDst(const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint32_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
};

template <>
struct Pixels<4, false> {
  static __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static __m128i LoadDst(const uint32_t* p) { return Load(p); }
  static void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

// The tint's four bytes as 16-bit lanes, twice: the factors of two pixels.
inline __m128i TintFactors(uint32_t tint) {
  return _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(tint)), _mm_setzero_si128());
}

// Per channel min(255, (c * t) >> 6) on the 16-bit lanes of two pixels:
// c * t < 65536, two saturating doublings give min(65535, 4ct), and its
// high byte is min(255, ct >> 6).
inline __m128i TintWords(__m128i c16, __m128i t16) {
  __m128i x = _mm_mullo_epi16(c16, t16);
  x = _mm_adds_epu16(x, x);
  x = _mm_adds_epu16(x, x);
  return _mm_srli_epi16(x, 8);
}

// Tints the low N pixels (every byte, alpha included).
template <int N>
inline __m128i Tint(__m128i s, __m128i t16) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = TintWords(_mm_unpacklo_epi8(s, zero), t16);
  if constexpr (N <= 2) {
    return _mm_packus_epi16(lo, zero);
  } else {
    const __m128i hi = TintWords(_mm_unpackhi_epi8(s, zero), t16);
    return _mm_packus_epi16(lo, hi);
  }
}

// Per channel min(255, d + s).
inline __m128i Add(__m128i d, __m128i s) { return _mm_adds_epu8(d, s); }

// Per channel max(0, d - s).
inline __m128i Sub(__m128i d, __m128i s) { return _mm_subs_epu8(d, s); }

// The depth bits (0..23) of depth words (one mask; a shift pair gives the
// same words in two operations).
inline __m128i DepthBits(__m128i z) { return _mm_and_si128(z, _mm_set1_epi32(0xFFFFFF)); }

// All ones in the lanes whose source depth lies behind the destination's
// (the test fails), from depth bits: both fit in 24 bits, so the signed
// compare is an unsigned one.
inline __m128i Behind(__m128i zs_bits, __m128i zd_bits) { return _mm_cmpgt_epi32(zs_bits, zd_bits); }

// mask ? a : b, lane by lane.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

}  // namespace kernel_core::sse2

#endif  // __SSE2__
