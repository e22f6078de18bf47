// The interval clip of the unscaled kernels, shared by every unscaled
// frame.
//
// Walk: per axis n = min(|destination extent|, |source extent|) pairs, each
// side stepping +1 or -1 by the sign of its extent from its start
// coordinate. The pairs whose destination and source coordinates both lie
// in their planes (columns bounded by the pitch, rows by the height) form
// one interval per axis, worked out once in 64-bit arithmetic, so extreme
// extents and sums near 2^31 cannot overflow.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kernel_core {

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

}  // namespace kernel_core
