// The AVX2 members of the SSE2 unscaled opaque family, for processors that
// run AVX2 but not the AVX-512 members (core/frame_unscaled_avx512.h): the
// same canonical indices and the same pixels as Sse2Unscaled<K>, 8 pixels a
// vector, for the option sets without tint. Chosen once, when the families
// register; only these functions carry the wider target.
//
// A row of 8 pixels or more goes in vectors of 8: its first and its last 8
// pixels, and the whole vectors between from the destination's first
// 32-byte boundary (so none of their loads and stores of the destination
// straddles a cache line); shorter rows take the SSE2 stage's groups of 4,
// 2 and 1. AVX2 has no lane masks, so
// where the depth test fails the vector selects the old colour and depth
// words and stores them back, as the SSE2 stage does (one blend each, where
// the SSE2 select takes three operations and a register copy). Mirrored
// walks and planes that overlap go to the SSE2 member, whose order of reads
// and writes they depend on.
#pragma once

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)

#define ORVEX_AVX2_MEMBERS 1

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/kernels/core/clip_unscaled.h"
#include "graphics/kernels/core/frame_unscaled_sse2.h"
#include "graphics/kernels/core/opaque_sse2.h"

#define ORVEX_TARGET_AVX2 __attribute__((target("avx2")))

namespace kernel_core {

// Whether the processor runs AVX2 (and the system saves the wider
// registers, which the compiler's check includes).
inline bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

// Plain copies of rows this long go to memcpy, as in CopyRow: a row of 64
// pixels took a quarter longer in vectors than in one memcpy call.
inline constexpr int64_t kAvx2MemcpyRowsFrom = 64;

// The opaque members that have an AVX2 form: those without tint.
template <KernelKey K>
constexpr bool HasAvx2Opaque() {
  return K.handling == kAlphaOpaque && !K.tint;
}

ORVEX_TARGET_AVX2 inline __m256i Avx2Load(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ORVEX_TARGET_AVX2 inline void Avx2Store(uint32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The pixels from the destination's first 32-byte boundary of a row of w >=
// 8 pixels at d: at most 7.
inline int64_t Avx2LeadOf(const uint32_t* d) {
  return static_cast<int64_t>(((32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31) / 4);
}

// mask ? a : b, word by word, for masks whose words are all ones or all
// zeros: a blend by the words' top bits, which takes the compare's result
// as it is (the byte blend had the compiler form a byte mask first).
ORVEX_TARGET_AVX2 inline __m256i Avx2Select(__m256i mask, __m256i a, __m256i b) {
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), _mm256_castsi256_ps(mask)));
}

// Copies w >= 1 pixels from s to d, which do not overlap, as CopyRow does
// with 32-byte moves: from 8 pixels on, the row's first and last 8 pixels
// are loaded first and stored last, and the whole vectors between go from
// the destination's first 32-byte boundary, so that none of them straddles
// a cache line (the first and last may cover pixels the others wrote, with
// the same words); long rows go to memcpy.
ORVEX_TARGET_AVX2 inline void Avx2CopyRow(uint32_t* d, const uint32_t* s, int64_t w) {
  if (w < 8 || w >= kAvx2MemcpyRowsFrom) {
    CopyRow(d, s, w);
    return;
  }
  const __m256i first = Avx2Load(s);
  const __m256i last = Avx2Load(s + w - 8);
  for (int64_t x = Avx2LeadOf(d); x + 8 <= w; x += 8) Avx2Store(d + x, Avx2Load(s + x));
  Avx2Store(d, first);
  Avx2Store(d + w - 8, last);
}

// The words the opaque rule stores for 8 pixels: colour, and depth where
// the member writes it.
struct Avx2Words {
  __m256i colour;
  __m256i depth;
};

// The opaque rule on 8 pixels of the row at d (colour; depth dz words
// further) from the row at s (depth sz further), read but not stored.
template <KernelKey K>
ORVEX_TARGET_AVX2 inline Avx2Words Avx2OpaqueVector(const uint32_t* d, const uint32_t* s, ptrdiff_t dz, ptrdiff_t sz,
                                                    __m256i cz) {
  static_assert(HasAvx2Opaque<K>());
  __m256i r = Avx2Load(s);
  __m256i dv = _mm256_setzero_si256();
  if constexpr (K.group != kBlitOpNormal || K.test) dv = Avx2Load(d);
  if constexpr (K.group == kBlitOpAdd) r = _mm256_adds_epu8(dv, r);
  if constexpr (K.group == kBlitOpSub) r = _mm256_subs_epu8(dv, r);
  __m256i zs = cz;
  if constexpr ((K.test || K.write) && !K.constant) zs = Avx2Load(s + sz);
  if constexpr (K.test) {
    // Kept where the source's depth bits lie behind the destination's (both
    // fit in 24 bits, so the signed compare is an unsigned one).
    const __m256i bits = _mm256_set1_epi32(0xFFFFFF);
    const __m256i zd = Avx2Load(d + dz);
    const __m256i behind = _mm256_cmpgt_epi32(_mm256_and_si256(zs, bits), _mm256_and_si256(zd, bits));
    return {Avx2Select(behind, dv, r), Avx2Select(behind, zd, zs)};
  } else {
    return {r, zs};
  }
}

template <KernelKey K>
ORVEX_TARGET_AVX2 inline void Avx2StoreWords(uint32_t* d, ptrdiff_t dz, const Avx2Words& v) {
  Avx2Store(d, v.colour);
  if constexpr (K.write) Avx2Store(d + dz, v.depth);
}

template <KernelKey K>
ORVEX_TARGET_AVX2 void Avx2Unscaled(COrvexSurface& dst) {
  static_assert(IsSse2UnscaledMember<K>() && HasAvx2Opaque<K>(),
                "an AVX2 member stands in for an SSE2 opaque member without tint");
  const BlitParams& p = dst.m_blit_params;
  const COrvexSurface& src = *p.m_p_source;
  AxisSpan xs, ys;
  if (!WideUnscaledSpans<K>(dst, &xs, &ys)) return;
  const ptrdiff_t drow_step = ys.dst_step * ptrdiff_t{dst.m_pitch};
  const ptrdiff_t srow_step = ys.src_step * ptrdiff_t{src.m_pitch};
  ptrdiff_t drow = ys.dst_first * dst.m_pitch + xs.dst_first;
  ptrdiff_t srow = ys.src_first * src.m_pitch + xs.src_first;
  const int64_t w = xs.count;
  if constexpr (PlainCopyStage<Sse2UnscaledStage<K>>) {
    for (int64_t j = 0; j < ys.count; ++j, drow += drow_step, srow += srow_step) {
      Avx2CopyRow(dst.m_pixels + drow, src.m_pixels + srow, w);
    }
    return;
  }
  const ptrdiff_t dz = ptrdiff_t{dst.m_pitch} * dst.m_height;
  const ptrdiff_t sz = ptrdiff_t{src.m_pitch} * src.m_height;
  const __m256i cz = _mm256_set1_epi32(static_cast<int>(p.m_const_depth));
  const Sse2UnscaledStage<K> stage(dst, src);
  for (int64_t j = 0; j < ys.count; ++j, drow += drow_step, srow += srow_step) {
    uint32_t* const d = dst.m_pixels + drow;
    const uint32_t* const s = src.m_pixels + srow;
    if (w >= 8) {
      // Every pixel's words come from the words as they were before the
      // row (nothing is read after it was stored): the first and last 8
      // pixels are worked out first and stored last, over the same words
      // the aligned vectors between store where they meet.
      const Avx2Words first = Avx2OpaqueVector<K>(d, s, dz, sz, cz);
      const Avx2Words last = Avx2OpaqueVector<K>(d + w - 8, s + w - 8, dz, sz, cz);
      for (int64_t x = Avx2LeadOf(d); x + 8 <= w; x += 8) {
        Avx2StoreWords<K>(d + x, dz, Avx2OpaqueVector<K>(d + x, s + x, dz, sz, cz));
      }
      Avx2StoreWords<K>(d, dz, first);
      Avx2StoreWords<K>(d + w - 8, dz, last);
      continue;
    }
    int64_t x = 0;
    if (x + 4 <= w) {
      stage.template Group<4, false>(drow + x, srow + x);
      x += 4;
    }
    if (x + 2 <= w) {
      stage.template Group<2>(drow + x, srow + x);
      x += 2;
    }
    if (x < w) stage.template Group<1>(drow + x, srow + x);
  }
}

}  // namespace kernel_core

#endif
