// The portable scaled kernels: PortableScaled<K> is the scaled frame
// (frame_scaled.h) with the sampler of K's geometry (samplers.h) and the
// portable pair rule (portable_pair.h). Every option is chosen at compile
// time; the pixel loop tests none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/kernels/core/frame_scaled.h"
#include "graphics/kernels/core/portable_pair.h"
#include "graphics/kernels/core/samplers.h"

namespace portable {

template <KernelKey K>
void PortableScaled(COrvexSurface& dst) {
  static_assert(IsCanonical(K.Encode()) && (OwnerOf(K.Encode()) == KernelFamily::kPortableBilinear ||
                                            OwnerOf(K.Encode()) == KernelFamily::kPortableNearest),
                "a portable scaled member is built for a canonical index of a portable scaled family");
  // Source depth is sampled only where the pair reads it and no constant
  // stands in for it.
  constexpr bool kSampleDepth = PortablePair<K>::kReadsDepth && !K.constant;
  using Sampler = std::conditional_t<K.geometry == kGeomBilinear, kernel_core::BilinearSampler<kSampleDepth>,
                                     kernel_core::NearestSampler<kSampleDepth>>;
  const BlitParams& p = dst.m_blit_params;
  const COrvexSurface& src = *p.m_p_source;
  const kernel_core::ScaledSpan span = kernel_core::ClipScaled(p, src.m_pitch, src.m_height, dst.m_pitch, dst.m_height);
  if (span.Empty()) return;

  const Sampler sampler(src);
  const PortablePair<K> rule = PortablePair<K>::FromParams(p);
  const ptrdiff_t dz_off = ptrdiff_t{dst.m_pitch} * dst.m_height;
  kernel_core::WalkScaled(dst, span, sampler,
                          [&](uint32_t* dp, const typename Sampler::Row& row, const kernel_core::ScaledTaps& col) {
                            uint32_t dz = 0;
                            if constexpr (PortablePair<K>::kReadsDepth) dz = dp[dz_off];
                            const PairResult out = rule(
                                sampler.Colour(row, col), [&] { return sampler.Depth(row, col); }, *dp, dz);
                            *dp = out.colour;
                            if constexpr (K.write) dp[dz_off] = out.depth;
                          });
}

// The two families as the member collection sees them: each scans the
// indices of its geometry.
template <KernelFamily kOwner, uint32_t kGeometryBits>
struct PortableScaledFamily {
  static constexpr KernelFamily kFamily = kOwner;
  static constexpr uint32_t kFirst = kGeometryBits;
  static constexpr uint32_t kEnd = kGeometryBits + 0x200;
  template <KernelKey K>
  static constexpr BlitKernel Kernel() {
    return &PortableScaled<K>;
  }
};

using PortableBilinearFamily = PortableScaledFamily<KernelFamily::kPortableBilinear, kIndexBilinear>;
using PortableNearestFamily = PortableScaledFamily<KernelFamily::kPortableNearest, kIndexNearest>;

}  // namespace portable
