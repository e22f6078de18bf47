// The one frame every portable unscaled kernel is generated from. A member
// is PortableUnscaled<K> for the KernelKey K of its canonical index; every
// stage is chosen at compile time, so the pixel loop tests no option.
//
// Walk: per axis n = min(|destination extent|, |source extent|) pairs, each
// side stepping +1 or -1 by the sign of its extent from its start
// coordinate. The pairs whose destination and source coordinates both lie
// in their planes (columns bounded by the pitch, rows by the height) form
// one interval per axis, worked out once. Rows then pixels in ascending
// pair order, each pair read and written before the next, so a blit of a
// surface onto itself reads what earlier pairs wrote.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/kernels/core/members.h"
#include "graphics/kernels/core/portable_pair.h"

namespace portable {

// The pairs of one axis that lie inside both planes.
struct AxisSpan {
  int64_t count = 0;      // 0: nothing to draw
  int64_t dst_first = 0;  // destination coordinate of the first pair
  int64_t src_first = 0;
  int dst_step = 1;
  int src_step = 1;
};

// Pair index i of a walk from c0 with step ds lies in [0, size) for
// lo <= i < hi.
constexpr void InsideInterval(int64_t c0, int ds, int64_t size, int64_t& lo, int64_t& hi) {
  if (ds > 0) {
    lo = -c0;
    hi = size - c0;
  } else {
    lo = c0 - size + 1;
    hi = c0 + 1;
  }
}

constexpr AxisSpan ClipAxis(int32_t dst_start, int32_t dst_extent, int32_t dst_size, int32_t src_start,
                            int32_t src_extent, int32_t src_size) {
  AxisSpan span;
  span.dst_step = dst_extent > 0 ? 1 : -1;
  span.src_step = src_extent > 0 ? 1 : -1;
  const int64_t dn = dst_extent > 0 ? int64_t{dst_extent} : -int64_t{dst_extent};
  const int64_t sn = src_extent > 0 ? int64_t{src_extent} : -int64_t{src_extent};
  int64_t dlo = 0, dhi = 0, slo = 0, shi = 0;
  InsideInterval(dst_start, span.dst_step, dst_size, dlo, dhi);
  InsideInterval(src_start, span.src_step, src_size, slo, shi);
  const int64_t first = std::max({int64_t{0}, dlo, slo});
  const int64_t end = std::min({std::min(dn, sn), dhi, shi});
  if (first >= end) return span;
  span.count = end - first;
  span.dst_first = dst_start + first * span.dst_step;
  span.src_first = src_start + first * span.src_step;
  return span;
}

// The stages of one member for one pair: the rule of core/portable_pair.h
// on the words at two pointers. Every pair stores its colour word (and, with
// a depth write, its depth word): a pair that draws nothing stores back what
// it read, which keeps the loop free of branches around stores.
template <KernelKey K>
struct PairStages {
  PortablePair<K> rule;
  ptrdiff_t dz_off;  // from a colour word to its depth word, destination
  ptrdiff_t sz_off;  // and source

  inline void operator()(uint32_t* dp, const uint32_t* sp) const {
    uint32_t dz = 0;
    if constexpr (PortablePair<K>::kReadsDepth) dz = dp[dz_off];
    const PairResult out = rule(
        *sp, [sp, this] { return sp[sz_off]; }, *dp, dz);
    *dp = out.colour;
    if constexpr (K.write) dp[dz_off] = out.depth;
  }
};

// A row of n pairs walking forward on two different surfaces: nothing
// aliases, so the compiler may process several pairs at once.
template <class Stages>
inline void ForwardRow(uint32_t* __restrict dp, const uint32_t* __restrict sp, int64_t n, const Stages& stages) {
  for (int64_t i = 0; i < n; ++i) stages(dp + i, sp + i);
}

template <KernelKey K>
void PortableUnscaled(COrvexSurface& dst) {
  static_assert(IsCanonical(K.Encode()) && OwnerOf(K.Encode()) == KernelFamily::kPortableUnscaled,
                "a portable unscaled member is built for a canonical index of its own family");
  const BlitParams& p = dst.m_blit_params;
  const COrvexSurface& src = *p.m_p_source;
  const AxisSpan xs = ClipAxis(p.m_dst_x, p.m_dst_w, dst.m_pitch, p.m_src_x, p.m_src_w, src.m_pitch);
  if (xs.count == 0) return;
  const AxisSpan ys = ClipAxis(p.m_dst_y, p.m_dst_h, dst.m_height, p.m_src_y, p.m_src_h, src.m_height);
  if (ys.count == 0) return;

  uint32_t* const dpix = dst.m_pixels;
  const uint32_t* const spix = src.m_pixels;
  const ptrdiff_t dpitch = dst.m_pitch;
  const ptrdiff_t spitch = src.m_pitch;
  const PairStages<K> stages{PortablePair<K>::FromParams(p), dpitch * dst.m_height, spitch * src.m_height};

  const ptrdiff_t dx_step = xs.dst_step;
  const ptrdiff_t sx_step = xs.src_step;
  const ptrdiff_t drow_step = ys.dst_step * dpitch;
  const ptrdiff_t srow_step = ys.src_step * spitch;
  const bool forward = dx_step == 1 && sx_step == 1 && dpix != spix;
  // Offsets from the plane bases; a pointer is formed only for pairs inside.
  ptrdiff_t drow = ys.dst_first * dpitch + xs.dst_first;
  ptrdiff_t srow = ys.src_first * spitch + xs.src_first;
  for (int64_t j = 0; j < ys.count; ++j, drow += drow_step, srow += srow_step) {
    uint32_t* const dp = dpix + drow;
    const uint32_t* const sp = spix + srow;
    if (forward) {
      ForwardRow(dp, sp, xs.count, stages);
      continue;
    }
    // Pair by pair, so a surface drawn onto itself reads what earlier pairs
    // wrote.
    for (int64_t i = 0; i < xs.count; ++i) stages(dp + i * dx_step, sp + i * sx_step);
  }
}

// The family as the member collection sees it: only indices below 0x200
// are scanned, since it owns no canonical index with the SSE2 bit or a
// geometry bit.
struct PortableUnscaledFamily {
  static constexpr KernelFamily kFamily = KernelFamily::kPortableUnscaled;
  static constexpr uint32_t kFirst = 0;
  static constexpr uint32_t kEnd = 0x200;
  template <KernelKey K>
  static constexpr BlitKernel Kernel() {
    return &PortableUnscaled<K>;
  }
};

// Every member of one operator group, in index order.
template <int kGroup>
constexpr auto GroupMembers() {
  return kernel_core::GroupMembers<PortableUnscaledFamily, kGroup>();
}

}  // namespace portable
