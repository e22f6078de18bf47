// The one frame every SSE2 unscaled kernel is generated from. A member is
// Sse2Unscaled<K> for the KernelKey K of its canonical index; the frame
// clips, chooses the path once per call and drives the member's stage,
// whose Group<N> handles N = 1, 2 or 4 pixels with every option chosen at
// compile time.
//
// Paths, in this order:
//   1. a copy that clips to nothing returns before touching a plane;
//   2. a horizontally mirrored side (either x step -1): 1-pixel groups,
//      each side stepping by its own x step;
//   3. a plain copy (a stage with kPlainCopy) between planes that do not
//      overlap: each row copied whole (CopyRow), with no row schedule;
//   4. rows of 4 to 127 pixels between planes that do not overlap: groups
//      from the row's first pixel, unaligned (RunRowUnaligned);
//   5. rows of 1..3 pixels: 1, 2 or 1+2 pixels;
//   6. the vector rows of the row schedule (schedule_sse2.h), whose 4-pixel
//      groups store to 16-byte boundaries; a stage with Pass16 takes the
//      passes of 16 pixels whole between planes that do not overlap.
// A vertically mirrored side only walks its rows upwards. Positions are
// pixel offsets from the colour plane bases; the stage forms a pointer only
// for pixels inside the planes.
//
// A stage is a type constructed from (destination, source) that reads its
// parameters once, with
//   template <int N> void Group(ptrdiff_t d, ptrdiff_t s);
// which reads all the inputs of its N pixels before it stores. The stage of
// a member is Sse2UnscaledStage<K>, which each SSE2 unscaled family
// specialises for its alpha handlings.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/kernels/core/clip_unscaled.h"
#include "graphics/kernels/core/schedule_sse2.h"
#include "graphics/kernels/core/stages_sse2.h"

namespace kernel_core {

template <KernelKey K, bool kOpaque = K.handling == kAlphaOpaque>
struct Sse2UnscaledStage;

// What every unscaled stage reads of its draw once: the planes, the
// distances from a colour word to its depth word, the tint's factors and
// the constant depth.
struct Sse2StageInputs {
  uint32_t* dpix;
  const uint32_t* spix;
  ptrdiff_t dz_off;  // from a colour word to its depth word, destination
  ptrdiff_t sz_off;  // and source
  __m128i tint;      // TintFactors of the tint
  __m128i cz_bits;   // the constant depth's bits 0..23 in every lane
  __m128i cz;        // the constant depth word in every lane

  // A source given as colour words and the distance to their depth words
  // (the sampled rows of the scaled members).
  Sse2StageInputs(const COrvexSurface& dst, const uint32_t* source, ptrdiff_t source_depth_offset)
      : dpix(dst.m_pixels),
        spix(source),
        dz_off(ptrdiff_t{dst.m_pitch} * dst.m_height),
        sz_off(source_depth_offset),
        tint(sse2::TintFactors(dst.m_blit_params.m_tint)),
        cz_bits(_mm_set1_epi32(static_cast<int>(dst.m_blit_params.m_const_depth & 0xFFFFFFu))),
        cz(_mm_set1_epi32(static_cast<int>(dst.m_blit_params.m_const_depth))) {}
  Sse2StageInputs(const COrvexSurface& dst, const COrvexSurface& src)
      : Sse2StageInputs(dst, src.m_pixels, ptrdiff_t{src.m_pitch} * src.m_height) {}
};

template <class Stage>
concept PlainCopyStage = Stage::kPlainCopy;

// Whether the planes of a and b (colour and depth, every row) share a byte.
inline bool PlanesOverlap(const COrvexSurface& a, const COrvexSurface& b) {
  const uint32_t* const a_end = a.m_pixels + ptrdiff_t{a.m_pitch} * a.m_rows;
  const uint32_t* const b_end = b.m_pixels + ptrdiff_t{b.m_pitch} * b.m_rows;
  return a.m_pixels < b_end && b.m_pixels < a_end;
}

// Copies w >= 1 pixels from s to d, which do not overlap. From 4 pixels on,
// 16-byte moves with the last one ending at the row's end (it may cover
// pixels the one before it wrote, with the same words); long rows go to
// memcpy, which may use wider moves than SSE2.
inline void CopyRow(uint32_t* d, const uint32_t* s, int64_t w) {
  if (w >= 64) {
    std::memcpy(d, s, static_cast<size_t>(w) * 4);
  } else if (w >= 4) {
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + w - 4));
    for (int64_t x = 0; x + 4 <= w; x += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + w - 4), last);
  } else {
    for (int64_t x = 0; x < w; ++x) d[x] = s[x];
  }
}

// Rows shorter than this go without the aligned schedule (see Sse2Unscaled).
inline constexpr int64_t kUnalignedRowsBelow = 128;

// A stage seen through its groups alone (no Pass16).
template <class Stage>
struct GroupsOnly {
  const Stage& stage;
  template <int N>
  void Group(ptrdiff_t d, ptrdiff_t s) const {
    stage.template Group<N>(d, s);
  }
};

template <KernelKey K>
constexpr bool IsSse2UnscaledMember() {
  const uint32_t i = K.Encode();
  return IsCanonical(i) &&
         (OwnerOf(i) == KernelFamily::kSse2UnscaledOpaque || OwnerOf(i) == KernelFamily::kSse2UnscaledBlend);
}

template <KernelKey K, class Stage = Sse2UnscaledStage<K>>
void Sse2Unscaled(COrvexSurface& dst) {
  static_assert(IsSse2UnscaledMember<K>(), "an SSE2 unscaled member is built for a canonical index of its family");
  const BlitParams& p = dst.m_blit_params;
  const COrvexSurface& src = *p.m_p_source;
  const AxisSpan xs = ClipAxis(p.m_dst_x, p.m_dst_w, dst.m_pitch, p.m_src_x, p.m_src_w, src.m_pitch);
  if (xs.count == 0) return;
  const AxisSpan ys = ClipAxis(p.m_dst_y, p.m_dst_h, dst.m_height, p.m_src_y, p.m_src_h, src.m_height);
  if (ys.count == 0) return;
  // The dispatcher selects depth members only for surfaces with the planes
  // they read.
  if constexpr (K.test || K.write) assert(dst.m_depth_pixels != nullptr);
  if constexpr ((K.test || K.write) && !K.constant) assert(src.m_depth_pixels != nullptr);

  Stage stage(dst, src);
  const ptrdiff_t drow_step = ys.dst_step * ptrdiff_t{dst.m_pitch};
  const ptrdiff_t srow_step = ys.src_step * ptrdiff_t{src.m_pitch};
  ptrdiff_t drow = ys.dst_first * dst.m_pitch + xs.dst_first;
  ptrdiff_t srow = ys.src_first * src.m_pitch + xs.src_first;
  const int64_t w = xs.count;

  if (xs.dst_step < 0 || xs.src_step < 0) {
    const ptrdiff_t dx = xs.dst_step;
    const ptrdiff_t sx = xs.src_step;
    for (int64_t j = 0; j < ys.count; ++j, drow += drow_step, srow += srow_step) {
      for (int64_t i = 0; i < w; ++i) stage.template Group<1>(drow + i * dx, srow + i * sx);
    }
    return;
  }

  if constexpr (PlainCopyStage<Stage>) {
    if (!PlanesOverlap(dst, src)) {
      for (int64_t j = 0; j < ys.count; ++j, drow += drow_step, srow += srow_step) {
        CopyRow(dst.m_pixels + drow, src.m_pixels + srow, w);
      }
      return;
    }
  }

  // Short rows between planes that do not overlap skip the schedule's
  // lead and tail (up to 3 + 3 pixels in 1- and 2-pixel groups, the most
  // of a short row's cost) for 4-pixel groups that may straddle 16-byte
  // boundaries.
  if (w >= 4 && w < kUnalignedRowsBelow && !PlanesOverlap(dst, src)) {
    for (int64_t j = 0; j < ys.count; ++j, drow += drow_step, srow += srow_step) RunRowUnaligned(stage, drow, srow, w);
    return;
  }

  RowSchedule sched;
  if (w <= 3) {
    sched = NarrowSchedule(w);
  } else {
    // Planes start on 16-byte boundaries and rows are multiples of 4
    // pixels, so the column alone gives the alignment of every row.
    assert((reinterpret_cast<uintptr_t>(dst.m_pixels) & 15) == 0);
    sched = Schedule(w, static_cast<int>(4 * (xs.dst_first & 3)));
  }
  if constexpr (Pass16Stage<Stage>) {
    // A pass reads its 16 source pixels before it stores: a surface drawn
    // onto itself keeps to groups of 4.
    if (PlanesOverlap(dst, src)) {
      const GroupsOnly<Stage> groups{stage};
      for (int64_t j = 0; j < ys.count; ++j, drow += drow_step, srow += srow_step) RunRow(sched, groups, drow, srow);
      return;
    }
  }
  for (int64_t j = 0; j < ys.count; ++j, drow += drow_step, srow += srow_step) RunRow(sched, stage, drow, srow);
}

// The spans a wider member (AVX2, AVX-512) of the SSE2 member for K walks:
// false when the blit is done already, nothing being left after the clip,
// or a mirrored walk or overlapping planes, which the SSE2 member takes.
template <KernelKey K>
bool WideUnscaledSpans(COrvexSurface& dst, AxisSpan* xs, AxisSpan* ys) {
  const BlitParams& p = dst.m_blit_params;
  const COrvexSurface& src = *p.m_p_source;
  *xs = ClipAxis(p.m_dst_x, p.m_dst_w, dst.m_pitch, p.m_src_x, p.m_src_w, src.m_pitch);
  if (xs->count == 0) return false;
  *ys = ClipAxis(p.m_dst_y, p.m_dst_h, dst.m_height, p.m_src_y, p.m_src_h, src.m_height);
  if (ys->count == 0) return false;
  if (xs->dst_step < 0 || xs->src_step < 0 || PlanesOverlap(dst, src)) {
    Sse2Unscaled<K>(dst);
    return false;
  }
  return true;
}

}  // namespace kernel_core

#endif  // __SSE2__
