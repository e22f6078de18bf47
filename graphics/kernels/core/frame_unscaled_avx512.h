// The AVX-512 members of the SSE2 unscaled opaque family: the same
// canonical indices and the same pixels as Sse2Unscaled<K>, 16 pixels a
// vector, for the option sets without tint. The table takes them in place
// of their SSE2 twins when the processor runs AVX-512 F and BW (chosen once,
// when the families register); everything else in the build stays SSE2, so
// these functions alone carry the wider target.
//
// A row goes in whole vectors of 16 pixels from its first pixel (from 128
// pixels on, after a lead up to the destination's next 64-byte boundary
// under a lane mask: masked lanes are neither read nor written), then the
// SSE2 stage's groups of 4, 2 and 1 for the rest. The short rows' rest is
// not masked: a masked load of words a masked store of the previous draw
// still holds waits for that store to leave (the 20 x 20 depth copy took
// twice as long so). Where the depth test fails a lane is left out of the
// stores, which leaves the colour and depth words as they were: what the
// SSE2 select of the old words writes back. Mirrored walks and planes that overlap go to the SSE2
// member, whose order of reads and writes they depend on.
#pragma once

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)

#define ORVEX_AVX512_MEMBERS 1

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/kernels/core/clip_unscaled.h"
#include "graphics/kernels/core/frame_unscaled_sse2.h"
#include "graphics/kernels/core/opaque_sse2.h"

#define ORVEX_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace kernel_core {

// Whether the processor runs the AVX-512 members (and the system saves the
// wider registers, which the compiler's check includes).
inline bool ProcessorHasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}

// Rows of this many pixels or more first go to the destination's next
// 64-byte boundary under a lane mask, so the whole vectors after it store
// within one cache line each; shorter rows go from their first pixel.
inline constexpr int64_t kAvx512AlignedRowsFrom = 128;
// Plain copies of rows this long go to memcpy (which moves them as fast,
// and rows of 1920 pixels faster than a loop of aligned vectors did).
inline constexpr int64_t kAvx512MemcpyRowsFrom = 256;

// The opaque members that have an AVX-512 form: those without tint.
template <KernelKey K>
constexpr bool HasAvx512Opaque() {
  return K.handling == kAlphaOpaque && !K.tint;
}

// Up to 16 words at p: the lanes of m, or all 16 when kFull.
template <bool kFull>
ORVEX_TARGET_AVX512 inline __m512i Avx512Load(const uint32_t* p, __mmask16 m) {
  if constexpr (kFull) {
    return _mm512_loadu_si512(p);
  } else {
    return _mm512_maskz_loadu_epi32(m, p);
  }
}

template <bool kFull>
ORVEX_TARGET_AVX512 inline void Avx512Store(uint32_t* p, __mmask16 m, __m512i v) {
  if constexpr (kFull) {
    _mm512_storeu_si512(p, v);
  } else {
    _mm512_mask_storeu_epi32(p, m, v);
  }
}

// Copies w >= 1 pixels from s to d, which do not overlap, as CopyRow does
// with 64-byte moves: from 16 pixels on whole vectors, the last one ending
// at the row's end (it may cover pixels the one before it wrote, with the
// same words); long rows go to memcpy.
ORVEX_TARGET_AVX512 inline void Avx512CopyRow(uint32_t* d, const uint32_t* s, int64_t w) {
  if (w < 16 || w >= kAvx512MemcpyRowsFrom) {
    CopyRow(d, s, w);
    return;
  }
  const __m512i last = _mm512_loadu_si512(s + w - 16);
  for (int64_t x = 0; x + 16 <= w; x += 16) _mm512_storeu_si512(d + x, _mm512_loadu_si512(s + x));
  _mm512_storeu_si512(d + w - 16, last);
}

// The opaque rule on up to 16 pixels: the lanes of `m` (all when kFull) of
// the row at d (colour; depth dz words further) from the row at s (depth sz
// further).
template <KernelKey K, bool kFull>
ORVEX_TARGET_AVX512 inline void Avx512OpaqueSpan(uint32_t* d, const uint32_t* s, ptrdiff_t dz, ptrdiff_t sz,
                                                 __mmask16 m, __m512i cz) {
  static_assert(HasAvx512Opaque<K>());
  __m512i r = Avx512Load<kFull>(s, m);
  if constexpr (K.group == kBlitOpAdd) r = _mm512_adds_epu8(Avx512Load<kFull>(d, m), r);
  if constexpr (K.group == kBlitOpSub) r = _mm512_subs_epu8(Avx512Load<kFull>(d, m), r);
  __m512i zs = cz;
  if constexpr ((K.test || K.write) && !K.constant) zs = Avx512Load<kFull>(s + sz, m);
  if constexpr (K.test) {
    // Drawn where the source's depth bits are not behind the destination's.
    const __m512i bits = _mm512_set1_epi32(0xFFFFFF);
    const __m512i zd = Avx512Load<kFull>(d + dz, m);
    const __mmask16 drawn = _mm512_mask_cmple_epu32_mask(m, _mm512_and_si512(zs, bits), _mm512_and_si512(zd, bits));
    _mm512_mask_storeu_epi32(d, drawn, r);
    if constexpr (K.write) _mm512_mask_storeu_epi32(d + dz, drawn, zs);
  } else {
    Avx512Store<kFull>(d, m, r);
    if constexpr (K.write) Avx512Store<kFull>(d + dz, m, zs);
  }
}

template <KernelKey K>
ORVEX_TARGET_AVX512 void Avx512Unscaled(COrvexSurface& dst) {
  static_assert(IsSse2UnscaledMember<K>() && HasAvx512Opaque<K>(),
                "an AVX-512 member stands in for an SSE2 opaque member without tint");
  const BlitParams& p = dst.m_blit_params;
  const COrvexSurface& src = *p.m_p_source;
  AxisSpan xs, ys;
  if (!WideUnscaledSpans<K>(dst, &xs, &ys)) return;
  const ptrdiff_t dz = ptrdiff_t{dst.m_pitch} * dst.m_height;
  const ptrdiff_t sz = ptrdiff_t{src.m_pitch} * src.m_height;
  const __m512i cz = _mm512_set1_epi32(static_cast<int>(p.m_const_depth));
  const Sse2UnscaledStage<K> stage(dst, src);
  const ptrdiff_t drow_step = ys.dst_step * ptrdiff_t{dst.m_pitch};
  const ptrdiff_t srow_step = ys.src_step * ptrdiff_t{src.m_pitch};
  ptrdiff_t drow = ys.dst_first * dst.m_pitch + xs.dst_first;
  ptrdiff_t srow = ys.src_first * src.m_pitch + xs.src_first;
  const int64_t w = xs.count;
  if constexpr (PlainCopyStage<Sse2UnscaledStage<K>>) {
    for (int64_t j = 0; j < ys.count; ++j, drow += drow_step, srow += srow_step) {
      Avx512CopyRow(dst.m_pixels + drow, src.m_pixels + srow, w);
    }
    return;
  }
  for (int64_t j = 0; j < ys.count; ++j, drow += drow_step, srow += srow_step) {
    uint32_t* const d = dst.m_pixels + drow;
    const uint32_t* const s = src.m_pixels + srow;
    int64_t x = 0;
    if (w >= kAvx512AlignedRowsFrom) {
      const auto to_boundary = static_cast<int64_t>(((64 - (reinterpret_cast<uintptr_t>(d) & 63)) & 63) / 4);
      if (to_boundary != 0)
        Avx512OpaqueSpan<K, false>(d, s, dz, sz, static_cast<__mmask16>((1u << to_boundary) - 1), cz);
      x = to_boundary;
    }
    for (; x + 16 <= w; x += 16) Avx512OpaqueSpan<K, true>(d + x, s + x, dz, sz, 0xFFFF, cz);
    for (; x + 4 <= w; x += 4) stage.template Group<4, false>(drow + x, srow + x);
    if (x + 2 <= w) {
      stage.template Group<2>(drow + x, srow + x);
      x += 2;
    }
    if (x < w) stage.template Group<1>(drow + x, srow + x);
  }
}

}  // namespace kernel_core

#endif
