// The two samplers of the scaled frame. A sampler is bound to the source
// surface; AtRow() takes the row taps once per destination row, Colour() and
// Depth() sample one pixel from the row and the column taps, reading the
// planes at the moment of the call.
//
// NearestSampler takes the first taps (c0, r0).
//
// BilinearSampler weighs the four taps (128 - wx)(128 - wy), wx(128 - wy),
// (128 - wx)wy and wx*wy (they sum to 16384); each byte is the sum >> 14.
// The filter is computed in its separable form,
//   (128 - wx)[(128 - wy)p00 + wy*p10] + wx[(128 - wy)p01 + wy*p11],
// which is the same integer: the vertical sums are at most 32640 for a byte,
// so four bytes share one 64-bit product in 16-bit lanes, and the
// horizontal sums (below 2^22) take two 32-bit lanes. The filtered depth keeps bits 8..23 of the four taps,
// (sum >> 6) as its low 24 bits, and the filtered top byte (sum >> 14).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/blit_interface/surface.h"
#include "graphics/kernels/core/frame_scaled.h"

namespace kernel_core {

// kDepth: the sampler also reads the source's depth plane.
template <bool kDepth>
struct NearestSampler {
  const uint32_t* colour;
  const uint32_t* depth;  // only with kDepth
  ptrdiff_t pitch;

  struct Row {
    const uint32_t* colour;
    const uint32_t* depth;
  };

  explicit NearestSampler(const COrvexSurface& src)
      : colour(src.m_pixels), depth(kDepth ? src.m_depth_pixels : nullptr), pitch(src.m_pitch) {}

  Row AtRow(const ScaledTaps& r) const {
    const ptrdiff_t offset = static_cast<ptrdiff_t>(r.t0) * pitch;
    if constexpr (kDepth) {
      return {colour + offset, depth + offset};
    } else {
      return {colour + offset, nullptr};
    }
  }
  uint32_t Colour(const Row& row, const ScaledTaps& c) const { return row.colour[c.t0]; }
  uint32_t Depth(const Row& row, const ScaledTaps& c) const { return row.depth[c.t0]; }
};

// The four bytes of a word in 16-bit lanes, in the order 0, 2, 1, 3.
constexpr uint64_t SpreadBytes(uint32_t p) {
  return uint64_t{p & 0x00FF00FFu} | uint64_t{(p >> 8) & 0x00FF00FFu} << 32;
}

// Lanes 0 and 2 of four 16-bit lanes, widened to two 32-bit lanes.
constexpr uint64_t EvenLanes(uint64_t v) { return v & 0x0000FFFF0000FFFFull; }
constexpr uint64_t OddLanes(uint64_t v) { return (v >> 16) & 0x0000FFFF0000FFFFull; }

// Bits 8..23 of a depth word in the low lane, its top byte in the high lane.
constexpr uint64_t SpreadDepth(uint32_t z) { return uint64_t{(z >> 8) & 0xFFFF} | uint64_t{z >> 24} << 32; }

// (128 - wx)[(128 - wy)p00 + wy*p10] + wx[(128 - wy)p01 + wy*p11] on lanes.
constexpr uint64_t FilterLanes(uint64_t p00, uint64_t p01, uint64_t p10, uint64_t p11, uint32_t wx, uint32_t wy) {
  const uint64_t left = (128 - wy) * p00 + wy * p10;
  const uint64_t right = (128 - wy) * p01 + wy * p11;
  return (128 - wx) * left + wx * right;
}

// The filtered colour word of four taps. The vertical sums of the two
// columns fit 16-bit lanes; the horizontal sum takes 32-bit lanes.
constexpr uint32_t FilterPixel(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wx, uint32_t wy) {
  const uint64_t left = (128 - wy) * SpreadBytes(p00) + wy * SpreadBytes(p10);
  const uint64_t right = (128 - wy) * SpreadBytes(p01) + wy * SpreadBytes(p11);
  const uint64_t even = (128 - wx) * EvenLanes(left) + wx * EvenLanes(right);  // bytes 0 and 1
  const uint64_t odd = (128 - wx) * OddLanes(left) + wx * OddLanes(right);     // bytes 2 and 3
  const auto byte = [](uint64_t lanes, int lane) { return static_cast<uint32_t>(lanes >> (32 * lane + 14)) & 0xFF; };
  return byte(even, 0) | byte(even, 1) << 8 | byte(odd, 0) << 16 | byte(odd, 1) << 24;
}

// The filtered depth word of four taps.
constexpr uint32_t FilterDepth(uint32_t z00, uint32_t z01, uint32_t z10, uint32_t z11, uint32_t wx, uint32_t wy) {
  const uint64_t lanes = FilterLanes(SpreadDepth(z00), SpreadDepth(z01), SpreadDepth(z10), SpreadDepth(z11), wx, wy);
  const auto low = static_cast<uint32_t>((lanes & 0xFFFFFFFFu) >> 6);
  const auto top = static_cast<uint32_t>(lanes >> 32) >> 14;
  return top << 24 | low;
}

template <bool kDepth>
struct BilinearSampler {
  const uint32_t* colour;
  const uint32_t* depth;  // only with kDepth
  ptrdiff_t pitch;

  struct Row {
    const uint32_t* top;
    const uint32_t* bottom;
    const uint32_t* ztop;
    const uint32_t* zbottom;
    uint32_t wy;
  };

  explicit BilinearSampler(const COrvexSurface& src)
      : colour(src.m_pixels), depth(kDepth ? src.m_depth_pixels : nullptr), pitch(src.m_pitch) {}

  Row AtRow(const ScaledTaps& r) const {
    const ptrdiff_t o0 = static_cast<ptrdiff_t>(r.t0) * pitch;
    const ptrdiff_t o1 = static_cast<ptrdiff_t>(r.t1) * pitch;
    if constexpr (kDepth) {
      return {colour + o0, colour + o1, depth + o0, depth + o1, r.w};
    } else {
      return {colour + o0, colour + o1, nullptr, nullptr, r.w};
    }
  }
  uint32_t Colour(const Row& row, const ScaledTaps& c) const {
    return FilterPixel(row.top[c.t0], row.top[c.t1], row.bottom[c.t0], row.bottom[c.t1], c.w, row.wy);
  }
  uint32_t Depth(const Row& row, const ScaledTaps& c) const {
    return FilterDepth(row.ztop[c.t0], row.ztop[c.t1], row.zbottom[c.t0], row.zbottom[c.t1], c.w, row.wy);
  }
};

}  // namespace kernel_core
