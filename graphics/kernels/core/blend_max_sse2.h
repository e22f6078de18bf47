// The SSE2 stage of the blend with alpha max (alpha handling 3) for the
// normal and add operators, on groups of 1, 2 or 4 pixels. It stores
// exactly what the portable rule (core/portable_pair.h) stores, so these
// members may stand in for the portable ones pixel for pixel:
//   1. R = tint(S), or sat(D + tint(S)) for the add; a = the alpha of R;
//   2. w = a, or (a * zw * f) >> 16 with opacity or a depth test (zw = 256
//      in front, else the see-through byte of Zd plus 1; f = opacity + 1),
//      truncated once;
//   3. where w = 0 the pixel and its depth stay as they are;
//   4. else every byte (R * (w + 1) + D * (256 - w)) >> 8, the alpha byte
//      then max(a, alpha of D), and with a depth write the depth Zs (the
//      constant depth where the member has one), in front or not.
// Step 4's sum equals (R - D) * (w + 1) + 257 * D and lies in 0..65535, so
// wrapping 16-bit lanes hold it exactly.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "graphics/kernels/core/blend_sse2.h"
#include "graphics/kernels/core/frame_unscaled_sse2.h"
#include "graphics/kernels/core/stages_sse2.h"

namespace kernel_core {

template <KernelKey K>
requires(K.handling == kAlphaBlendMax) struct Sse2UnscaledStage<K, false> : Sse2StageInputs {
  static_assert(K.group == kBlitOpNormal || K.group == kBlitOpAdd, "alpha max has SSE2 members for 3 and 7 only");
  static constexpr bool kDepth = K.test || K.write;
  static constexpr bool kScaled = K.opacity || K.test;

  __m128i opacity;  // opacity + 1 in every 32-bit lane (256 without the stage)

  Sse2UnscaledStage(const COrvexSurface& dst, const COrvexSurface& src)
      : Sse2UnscaledStage(dst, src.m_pixels, ptrdiff_t{src.m_pitch} * src.m_height) {}
  Sse2UnscaledStage(const COrvexSurface& dst, const uint32_t* source, ptrdiff_t source_depth_offset)
      : Sse2StageInputs(dst, source, source_depth_offset),
        opacity(_mm_set1_epi32(K.opacity ? int{dst.m_blit_params.m_opacity} + 1 : 256)) {}

  // (r * (w + 1) + d * (256 - w)) >> 8 on the bytes of the low N pixels,
  // w + 1 (1..256) in the low 16 bits of each 32-bit lane: the sum is
  // (r - d) * (w + 1) + 257 * d, formed in wrapping 16-bit lanes.
  template <int N>
  static __m128i Blend(__m128i r, __m128i d, __m128i w1) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ws = _mm_or_si128(w1, _mm_slli_epi32(w1, 16));
    auto half = [](__m128i r16, __m128i d16, __m128i ws4) {
      const __m128i d257 = _mm_add_epi16(_mm_slli_epi16(d16, 8), d16);
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(r16, d16), ws4), d257), 8);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(ws, ws));
    if constexpr (N <= 2) {
      return _mm_packus_epi16(lo, zero);
    } else {
      const __m128i hi = half(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(ws, ws));
      return _mm_packus_epi16(lo, hi);
    }
  }

  template <int N, bool kAligned = true>
  inline void Group(ptrdiff_t d, ptrdiff_t s) const {
    using Px = sse2::Pixels<N, kAligned>;
    uint32_t* const dp = dpix + d;
    const uint32_t* const sp = spix + s;
    __m128i r = Px::Load(sp);
    if constexpr (K.tint) r = sse2::Tint<N>(r, tint);
    if constexpr (K.group == kBlitOpNormal && N == 4) {
      // Transparent sources draw nothing: leave before D is read.
      if (sse2::AllAlphasZero(r)) return;
    }
    const __m128i dv = Px::LoadDst(dp);
    __m128i zs = cz, zd = _mm_setzero_si128();
    if constexpr (kDepth && !K.constant) zs = Px::Load(sp + sz_off);
    if constexpr (kDepth) zd = Px::LoadDst(dp + dz_off);
    if constexpr (K.group == kBlitOpAdd) r = sse2::Add(dv, r);
    __m128i w = sse2::AlphaWeights(r);
    if constexpr (kScaled) {
      __m128i zw = _mm_set1_epi32(256);
      if constexpr (K.test) {
        const __m128i behind = sse2::Behind(K.constant ? cz_bits : sse2::DepthBits(zs), sse2::DepthBits(zd));
        zw = sse2::DepthFactors(behind, zd);
      }
      // a * f fits 16 bits; its product with zw (at most 256) shifted by 16
      // is the high half of the 16-bit product: one truncation.
      const __m128i af = _mm_mullo_epi16(w, opacity);
      w = _mm_and_si128(_mm_mulhi_epu16(af, zw), _mm_set1_epi32(0xFFFF));
    }
    const __m128i none = _mm_cmpeq_epi32(w, _mm_setzero_si128());
    if constexpr (N == 4) {
      if (_mm_movemask_epi8(none) == 0xFFFF) return;
    }
    __m128i out = Blend<N>(r, dv, _mm_add_epi32(w, _mm_set1_epi32(1)));
    const __m128i alpha = _mm_set1_epi32(-0x1000000);
    out = _mm_or_si128(_mm_andnot_si128(alpha, out), _mm_and_si128(alpha, _mm_max_epu8(r, dv)));
    Px::Store(dp, sse2::Select(none, dv, out));
    if constexpr (K.write) Px::Store(dp + dz_off, sse2::Select(none, zd, zs));
  }
};

}  // namespace kernel_core

#endif  // __SSE2__
