// The per-pair rule of every portable kernel, whatever its geometry: the
// source word (sampled by the frame), tint, the operator, the depth test on
// the low 24 bits, the weight, the blend or alpha test, alpha max and the
// depth write. Every option is a compile-time choice of the KernelKey.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/core/pixel_ops.h"

namespace portable {

template <int kGroup>
constexpr uint32_t Combine(uint32_t d, uint32_t s) {
  if constexpr (kGroup == kBlitOpAdd) {
    return SatAddPixel(d, s);
  } else if constexpr (kGroup == kBlitOpSub) {
    return SatSubPixel(d, s);
  } else {
    return s;
  }
}

// What a pair stores: the colour word and, with a depth write, the depth
// word. A pair that draws nothing gives back what it read.
struct PairResult {
  uint32_t colour;
  uint32_t depth;
};

template <KernelKey K>
struct PortablePair {
  // Whether the pair needs the source depth and the destination depth word.
  static constexpr bool kReadsDepth = K.test || K.write;
  static constexpr bool kOpacityStage = K.opacity && K.handling >= kAlphaBlend;

  uint32_t tint;
  uint32_t constant;
  uint32_t f;  // opacity + 1, or 256

  static constexpr PortablePair FromParams(const BlitParams& p) {
    return PortablePair{p.m_tint, p.m_const_depth, kOpacityStage ? uint32_t{p.m_opacity} + 1 : 256u};
  }

  // s: the source word; fetch_z(): the source depth word, called only when
  // the member reads source depth; d, dz: the destination's colour and
  // depth words (dz is read only with a depth test or write).
  template <class FetchZ>
  inline PairResult operator()(uint32_t s, const FetchZ& fetch_z, uint32_t d, uint32_t dz) const {
    if constexpr (K.tint) s = TintPixel(s, tint);
    uint32_t z = 0;
    if constexpr (kReadsDepth) {
      if constexpr (K.constant) {
        z = constant;
      } else {
        z = fetch_z();
      }
    }
    bool pass = true;
    if constexpr (K.test) pass = (z & 0xFFFFFFu) <= (dz & 0xFFFFFFu);
    const uint32_t r = Combine<K.group>(d, s);
    bool drawn = pass;
    uint32_t out = r;
    if constexpr (K.handling != kAlphaOpaque) {
      const uint32_t a = r >> 24;
      uint32_t w = a;
      if constexpr (K.test || kOpacityStage) {
        // A' = (A * zw * f) >> 16 in one shift.
        const uint32_t zw = pass ? 256u : (dz >> 24) + 1;
        w = (a * zw * f) >> 16;
      }
      drawn = w != 0;
      if constexpr (K.handling == kAlphaTest) {
        out = WithMaxAlpha(r, a, d);
      } else {
        // At A' = 255 the blend gives R exactly.
        out = BlendPixel(r, d, w);
        if constexpr (K.handling == kAlphaBlendMax) out = WithMaxAlpha(out, a, d);
      }
    }
    return PairResult{drawn ? out : d, drawn ? z : dz};
  }
};

}  // namespace portable
