// The SSE2 blend stage: the stage of the SSE2 members that blend by the
// result's alpha (alpha handling 2), on groups of 1, 2 or 4 pixels.
//
// Per pixel, in this order:
//   1. load S, D and, where the member uses depth, Zs and Zd (a constant
//      depth stands for Zs);
//   2. tint S (every byte, alpha included);
//   3. R = S', sat(D + S') or sat(D - S') for the normal, add and subtract
//      operators;
//   4. w = the alpha of R;
//   5. with opacity: w = (w * (o + 1)) >> 8;
//   6. with a depth test: F = 256 in front (ties in front), else the
//      see-through byte of Zd plus 1; w = (w * F) >> 8;
//   7. out = (R * w + D * (256 - w)) >> 8 on all four bytes;
//   8. with a depth write: the new depth word is Zs where w != 0 and the
//      pixel is in front (or there is no test), else Zd;
//   9. store the colour, then the depth.
// Every weight product fits 16 bits (at most 255 * 256) and each shift
// truncates once.
//
// Two shortcuts give exactly what step 7 gives, taken for a group of 4
// whose weights are all equal:
//   - all 0: out = D and the depth is kept, so the group stores nothing
//     (where the weights do not depend on D, D is not even read);
//   - all 255: (R * 255 + D) >> 8 = R - (D < R ? 1 : 0) on each byte (for
//     D >= R the sum lies in [256R, 256R + 255], else in
//     [256(R - 1) + 1, 256R - 1]).
// An add (R = sat(D + S)) lies at or above D on every byte, so its 255 form
// is max(sat(R - 1), D); without opacity or depth its group is tested on
// R's alpha bytes before the weights are formed.
// Sprites are runs of transparent and opaque pixels, and an add or subtract
// onto an opaque screen weighs every pixel 255, so whole groups take them.
// Members whose weights are S's alpha alone (the normal operator without
// tint or depth test) and the add onto an opaque screen (R's alpha alone)
// test a pass of 16 pixels at once: the alphas of its four groups combined
// (OR for all 0, AND for all 255) with one compare, before any group is
// tested on its own.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "graphics/kernels/core/frame_unscaled_sse2.h"
#include "graphics/kernels/core/stages_sse2.h"

namespace kernel_core {

namespace sse2 {

// The alpha of each pixel word, in the low 16 bits of its 32-bit lane.
inline __m128i AlphaWeights(__m128i r) { return _mm_srli_epi32(r, 24); }

// (w * f) >> 8 per 32-bit lane for w, f with w <= 255, f <= 256 in the low
// 16 bits and zero high halves: the 16-bit product is exact.
inline __m128i ScaleWeights(__m128i w, __m128i f) { return _mm_srli_epi32(_mm_mullo_epi16(w, f), 8); }

// The depth factor F of each lane: 256 where the pixel is in front, the
// see-through byte of zd plus 1 where it is behind.
inline __m128i DepthFactors(__m128i behind, __m128i zd) {
  const __m128i shown = _mm_add_epi32(_mm_srli_epi32(zd, 24), _mm_set1_epi32(1));
  return Select(behind, shown, _mm_set1_epi32(256));
}

// out = (r * w + d * (256 - w)) >> 8 on the four bytes of the low N pixels;
// w holds each pixel's weight (0..255) in its 32-bit lane. The sum is
// formed as (r - d) * w + 256 * d in wrapping 16-bit lanes: its value lies
// in 0..65280, so the wrapped lanes hold it exactly, with one product per
// channel instead of two.
template <int N>
inline __m128i BlendBytes(__m128i r, __m128i d, __m128i w) {
  const __m128i zero = _mm_setzero_si128();
  // Both 16-bit halves of each lane carry the weight; unpacking the 32-bit
  // lanes with themselves spreads it over the pixel's four channel lanes.
  const __m128i ws = _mm_or_si128(w, _mm_slli_epi32(w, 16));
  auto half = [](__m128i r16, __m128i d16, __m128i ws4) {
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(r16, d16), ws4), _mm_slli_epi16(d16, 8));
    return _mm_srli_epi16(x, 8);
  };
  const __m128i lo = half(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(ws, ws));
  if constexpr (N <= 2) {
    return _mm_packus_epi16(lo, zero);
  } else {
    const __m128i hi = half(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(ws, ws));
    return _mm_packus_epi16(lo, hi);
  }
}

// BlendBytes at a weight of 255 in every lane: r - (d < r) on each byte.
inline __m128i BlendBytesFull(__m128i r, __m128i d) {
  return _mm_sub_epi8(r, _mm_min_epu8(_mm_subs_epu8(r, d), _mm_set1_epi8(1)));
}

// BlendBytesFull where r >= d on every byte (an add: r = sat(d + s)): then
// d < r exactly where r != d, and r - 1 >= d there, so the result is
// max(sat(r - 1), d).
inline __m128i BlendBytesFullAbove(__m128i r, __m128i d) { return _mm_max_epu8(_mm_subs_epu8(r, _mm_set1_epi8(1)), d); }

// Whether all four pixels of r have alpha 255 (their weights, where the
// weight is R's alpha alone, are all 255).
inline bool AllAlphasFull(__m128i r) {
  return (_mm_movemask_epi8(_mm_cmpeq_epi8(r, _mm_set1_epi8(-1))) & 0x8888) == 0x8888;
}

// Whether all four pixels of r have alpha 0.
inline bool AllAlphasZero(__m128i r) {
  return (_mm_movemask_epi8(_mm_cmpeq_epi8(r, _mm_setzero_si128())) & 0x8888) == 0x8888;
}

// Whether all four 32-bit lanes of w equal v.
inline bool AllLanes(__m128i w, int v) { return _mm_movemask_epi8(_mm_cmpeq_epi32(w, _mm_set1_epi32(v))) == 0xFFFF; }

}  // namespace sse2

template <KernelKey K>
struct Sse2UnscaledStage<K, false> : Sse2StageInputs {
  static_assert(K.handling == kAlphaBlend, "the blend stage serves the blend handling");
  static constexpr bool kDepth = K.test || K.write;

  __m128i opacity;  // opacity + 1 in every 32-bit lane

  Sse2UnscaledStage(const COrvexSurface& dst, const COrvexSurface& src)
      : Sse2UnscaledStage(dst, src.m_pixels, ptrdiff_t{src.m_pitch} * src.m_height) {}
  Sse2UnscaledStage(const COrvexSurface& dst, const uint32_t* source, ptrdiff_t source_depth_offset)
      : Sse2StageInputs(dst, source, source_depth_offset),
        opacity(_mm_set1_epi32(int{dst.m_blit_params.m_opacity} + 1)) {}

  // The shortcuts serve groups of 4. A weight of 255 needs full opacity;
  // an add weighs 0 only where both alphas are 0, never over an opaque
  // screen, so it does not test for it.
  static constexpr bool kZeroWeights = K.group != kBlitOpAdd;
  static constexpr bool kFullWeights = !K.opacity;
  // Where the weights depend on S alone, a group of weights 0 is left
  // before D is read.
  static constexpr bool kWeightsFromSource = K.group == kBlitOpNormal && !K.test;
  // An add whose weights are R's alpha alone (no opacity, no depth test or
  // write) takes its weight-255 groups before the weights are formed.
  static constexpr bool kAddAlphaOnly = K.group == kBlitOpAdd && !K.opacity && !kDepth;

  // A pass of 16 pixels tested at once: where the weights are S's alpha
  // alone (tint would change it; opacity only keeps the test for 0), or
  // R's alpha alone for the add.
  static constexpr bool kPassFromSource = kWeightsFromSource && !K.tint && !kDepth;
  static constexpr bool kPass16 = kPassFromSource || kAddAlphaOnly;

  template <bool kAligned = true>
  void Pass16(ptrdiff_t d, ptrdiff_t s) const requires kPass16 {
    using Px = sse2::Pixels<4, kAligned>;
    uint32_t* const dp = dpix + d;
    const uint32_t* const sp = spix + s;
    __m128i v[4];
    for (int i = 0; i < 4; ++i) v[i] = Px::Load(sp + 4 * i);
    if constexpr (kPassFromSource) {
      if (sse2::AllAlphasZero(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3])))) return;
      if constexpr (kFullWeights) {
        if (sse2::AllAlphasFull(_mm_and_si128(_mm_and_si128(v[0], v[1]), _mm_and_si128(v[2], v[3])))) {
          for (int i = 0; i < 4; ++i) {
            uint32_t* const at = dp + 4 * i;
            Px::Store(at, sse2::BlendBytesFull(v[i], Px::LoadDst(at)));
          }
          return;
        }
      }
    } else {
      __m128i dv[4];
      for (int i = 0; i < 4; ++i) {
        dv[i] = Px::LoadDst(dp + 4 * i);
        if constexpr (K.tint) v[i] = sse2::Tint<4>(v[i], tint);
        v[i] = sse2::Add(dv[i], v[i]);
      }
      if (sse2::AllAlphasFull(_mm_and_si128(_mm_and_si128(v[0], v[1]), _mm_and_si128(v[2], v[3])))) {
        for (int i = 0; i < 4; ++i) Px::Store(dp + 4 * i, sse2::BlendBytesFullAbove(v[i], dv[i]));
        return;
      }
    }
    for (int i = 0; i < 4; ++i) Group<4, kAligned>(d + 4 * i, s + 4 * i);
  }

  template <int N, bool kAligned = true>
  inline void Group(ptrdiff_t d, ptrdiff_t s) const {
    using Px = sse2::Pixels<N, kAligned>;
    constexpr bool kSkip = N == 4;
    uint32_t* const dp = dpix + d;
    const uint32_t* const sp = spix + s;
    __m128i r = Px::Load(sp);
    if constexpr (K.tint) r = sse2::Tint<N>(r, tint);
    __m128i w = _mm_setzero_si128();
    if constexpr (kWeightsFromSource) {
      w = sse2::AlphaWeights(r);
      if constexpr (K.opacity) w = sse2::ScaleWeights(w, opacity);
      if constexpr (kSkip && kZeroWeights) {
        if (sse2::AllLanes(w, 0)) return;
      }
    }
    const __m128i dv = Px::LoadDst(dp);
    __m128i zs = cz, zd = _mm_setzero_si128();
    if constexpr (kDepth && !K.constant) zs = Px::Load(sp + sz_off);
    if constexpr (kDepth) zd = Px::LoadDst(dp + dz_off);

    if constexpr (K.group == kBlitOpAdd) r = sse2::Add(dv, r);
    if constexpr (K.group == kBlitOpSub) r = sse2::Sub(dv, r);
    if constexpr (kSkip && kAddAlphaOnly) {
      // An add onto an opaque screen: every weight is 255, tested on R's
      // alpha bytes before the weights are formed.
      if (sse2::AllAlphasFull(r)) {
        Px::Store(dp, sse2::BlendBytesFullAbove(r, dv));
        return;
      }
    }
    __m128i behind = _mm_setzero_si128();
    if constexpr (!kWeightsFromSource) {
      w = sse2::AlphaWeights(r);
      if constexpr (K.opacity) w = sse2::ScaleWeights(w, opacity);
      if constexpr (K.test) {
        behind = sse2::Behind(K.constant ? cz_bits : sse2::DepthBits(zs), sse2::DepthBits(zd));
        w = sse2::ScaleWeights(w, sse2::DepthFactors(behind, zd));
      }
      if constexpr (kSkip && kZeroWeights) {
        if (sse2::AllLanes(w, 0)) return;
      }
    }
    if constexpr (kSkip && kFullWeights && !kAddAlphaOnly) {
      if (sse2::AllLanes(w, 255)) {
        Px::Store(dp, sse2::BlendBytesFull(r, dv));
      } else {
        Px::Store(dp, sse2::BlendBytes<N>(r, dv, w));
      }
    } else {
      Px::Store(dp, sse2::BlendBytes<N>(r, dv, w));
    }
    if constexpr (K.write) {
      // Kept where the weight is 0 or the pixel lies behind.
      const __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(w, _mm_setzero_si128()), behind);
      Px::Store(dp + dz_off, sse2::Select(keep, zd, zs));
    }
  }
};

}  // namespace kernel_core

#endif  // __SSE2__
