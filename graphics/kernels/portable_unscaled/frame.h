// The one frame every portable unscaled kernel is generated from. A member
// is PortableUnscaled<K> for the KernelKey K of its canonical index; every
// stage is chosen at compile time, so the pixel loop tests no option.
//
// Walk: the interval clip of core/clip_unscaled.h, then rows then pixels in
// ascending pair order, each pair read and written before the next, so a
// blit of a surface onto itself reads what earlier pairs wrote.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/kernels/core/clip_unscaled.h"
#include "graphics/kernels/core/members.h"
#include "graphics/kernels/core/portable_pair.h"

namespace portable {

using kernel_core::AxisSpan;
using kernel_core::ClipAxis;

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
