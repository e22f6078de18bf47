// The opaque stage of the SSE2 members, unscaled and scaled alike: the
// portable opaque rule on groups of 1, 2 or 4 pixels: tint first; R = S, sat(D + S) or
// sat(D - S); where the depth test fails the colour and depth words are
// kept; a depth write stores the source depth word (or the constant) whole
// wherever the pixel is drawn.
#pragma once

#if defined(__SSE2__)

#include <cstddef>
#include <cstdint>

#include "graphics/kernels/core/frame_unscaled_sse2.h"
#include "graphics/kernels/core/stages_sse2.h"

namespace kernel_core {

template <KernelKey K>
struct Sse2UnscaledStage<K, true> : Sse2StageInputs {
  static constexpr bool kDepth = K.test || K.write;
  static constexpr bool kReadsDst = K.group != kBlitOpNormal || K.test;
  // The pixels are copied as they are (the frame copies whole rows).
  static constexpr bool kPlainCopy = K.group == kBlitOpNormal && !K.tint && !kDepth;

  using Sse2StageInputs::Sse2StageInputs;

  template <int N, bool kAligned = true>
  inline void Group(ptrdiff_t d, ptrdiff_t s) const {
    using Px = sse2::Pixels<N, kAligned>;
    uint32_t* const dp = dpix + d;
    const uint32_t* const sp = spix + s;
    __m128i r = Px::Load(sp);
    if constexpr (K.tint) r = sse2::Tint<N>(r, tint);
    __m128i dv = _mm_setzero_si128();
    if constexpr (kReadsDst) dv = Px::LoadDst(dp);
    if constexpr (K.group == kBlitOpAdd) r = sse2::Add(dv, r);
    if constexpr (K.group == kBlitOpSub) r = sse2::Sub(dv, r);
    if constexpr (!kDepth) {
      Px::Store(dp, r);
    } else {
      __m128i zs = cz;
      if constexpr (!K.constant) zs = Px::Load(sp + sz_off);
      if constexpr (K.test) {
        const __m128i zd = Px::LoadDst(dp + dz_off);
        const __m128i behind = sse2::Behind(K.constant ? cz_bits : sse2::DepthBits(zs), sse2::DepthBits(zd));
        Px::Store(dp, sse2::Select(behind, dv, r));
        if constexpr (K.write) Px::Store(dp + dz_off, sse2::Select(behind, zd, zs));
      } else {
        Px::Store(dp, r);
        Px::Store(dp + dz_off, zs);
      }
    }
  }
};

}  // namespace kernel_core

#endif  // __SSE2__
