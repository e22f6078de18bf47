// The frame of every scaled kernel, bilinear and nearest alike: which
// destination pixels a blit draws, in which order, and where in the source
// each of them samples.
//
// Per axis (columns shown; rows alike with heights):
//   step  = 0x10000 when the two extents are equal, else S * 65536 / D
//           (truncated toward 0; a negative step walks the source backwards);
//   a = max(0, -sx, sx - SP + 1), c = max(0, sx + sw - SP, -1 - sx - sw)
//   f, p: the same forms for the destination;
//   drawn: x0 = max(a, f) .. x1 = dw - max(p, (c * dw) / sw), exclusive.
// The source's start overhang counts destination pixels as it is; only its
// end overhang is scaled, so a backward run is trimmed by the destination
// alone. A negative destination extent draws nothing.
//
// Destination pixel i samples at u = sx * 65536 + i * step + (step >> 1) -
// 0x8000: taps clamp(u >> 16) and clamp((u >> 16) + 1), clamped to the
// plane (the pitch for columns, the height for rows), weight (u >> 9) & 127.
// Rows ascending, columns ascending; the row taps are worked out once per
// row. Every access stays inside the planes.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"

namespace kernel_core {

// Where one destination pixel samples along an axis.
struct ScaledTaps {
  int64_t t0;  // first tap
  int64_t t1;  // second tap (t0 + 1 unless clamped)
  uint32_t w;  // weight of the second tap, 0..127
};

// One axis of a scaled blit: the drawn destination offsets [first, end)
// from the rectangle's start and the sample positions.
struct ScaledAxis {
  int64_t first = 0;
  int64_t end = 0;
  int64_t step = 0;
  int64_t origin = 0;  // position of destination offset 0
  int64_t last = 0;    // the last source column or row

  bool Empty() const { return first >= end; }
  int64_t Count() const { return end - first; }
  int64_t PositionAt(int64_t i) const { return origin + i * step; }

  ScaledTaps TapsAt(int64_t pos) const {
    const int64_t c = pos >> 16;
    return ScaledTaps{std::clamp<int64_t>(c, 0, last), std::clamp<int64_t>(c + 1, 0, last),
                      static_cast<uint32_t>((pos >> 9) & 127)};
  }
};

struct ScaledSpan {
  ScaledAxis x;
  ScaledAxis y;
  bool Empty() const { return x.Empty() || y.Empty(); }
};

constexpr int64_t StartOverhang(int64_t c0, int64_t size) { return std::max({int64_t{0}, -c0, c0 - size + 1}); }

constexpr int64_t EndOverhang(int64_t c0, int64_t extent, int64_t size) {
  return std::max({int64_t{0}, c0 + extent - size, -1 - c0 - extent});
}

constexpr ScaledAxis ClipScaledAxis(int32_t src_start, int32_t src_extent, int32_t src_size, int32_t dst_start,
                                    int32_t dst_extent, int32_t dst_size) {
  const int64_t s0 = src_start, sn = src_extent, d0 = dst_start, dn = dst_extent;
  ScaledAxis a;
  a.step = sn == dn ? 0x10000 : (sn * 65536) / dn;
  a.first = std::max(StartOverhang(s0, src_size), StartOverhang(d0, dst_size));
  a.end = dn - std::max(EndOverhang(d0, dn, dst_size), (EndOverhang(s0, sn, src_size) * dn) / sn);
  a.origin = s0 * 65536 + (a.step >> 1) - 0x8000;
  a.last = int64_t{src_size} - 1;
  return a;
}

inline bool InScaledRange(int64_t v) { return v >= -kMaxScaledCoordinate && v <= kMaxScaledCoordinate; }

// The drawn span of the blit in p on planes of the given pitches and
// heights. The dispatcher keeps every coordinate, extent and end within
// kMaxScaledCoordinate; the arithmetic is 64-bit all the same.
inline ScaledSpan ClipScaled(const BlitParams& p, int32_t src_pitch, int32_t src_height, int32_t dst_pitch,
                             int32_t dst_height) {
  assert(InScaledRange(p.m_src_x) && InScaledRange(p.m_src_w) && InScaledRange(int64_t{p.m_src_x} + p.m_src_w));
  assert(InScaledRange(p.m_src_y) && InScaledRange(p.m_src_h) && InScaledRange(int64_t{p.m_src_y} + p.m_src_h));
  assert(InScaledRange(p.m_dst_x) && InScaledRange(p.m_dst_w) && InScaledRange(int64_t{p.m_dst_x} + p.m_dst_w));
  assert(InScaledRange(p.m_dst_y) && InScaledRange(p.m_dst_h) && InScaledRange(int64_t{p.m_dst_y} + p.m_dst_h));
  ScaledSpan span;
  span.x = ClipScaledAxis(p.m_src_x, p.m_src_w, src_pitch, p.m_dst_x, p.m_dst_w, dst_pitch);
  span.y = ClipScaledAxis(p.m_src_y, p.m_src_h, src_height, p.m_dst_y, p.m_dst_h, dst_height);
  return span;
}

// Walks the span of the blit staged in dst: for every drawn row,
// sampler.AtRow(row taps) once, then for every drawn pixel of the row, in
// ascending order, pixel(destination colour word, row, column taps). The
// destination pointer is formed only for drawn pixels. Sources are read by
// the sampler at the moment of each pixel, so a blit of a surface onto
// itself sees what earlier pixels wrote.
template <class Sampler, class Pixel>
inline void WalkScaled(COrvexSurface& dst, const ScaledSpan& span, const Sampler& sampler, const Pixel& pixel) {
  const BlitParams& p = dst.m_blit_params;
  const ptrdiff_t dpitch = dst.m_pitch;
  uint32_t* const first_row = dst.m_pixels + (p.m_dst_y + span.y.first) * dpitch + p.m_dst_x + span.x.first;
  const int64_t columns = span.x.Count();
  const int64_t x_start = span.x.PositionAt(span.x.first);
  int64_t y_pos = span.y.PositionAt(span.y.first);
  uint32_t* dp = first_row;
  for (int64_t j = span.y.first; j < span.y.end; ++j, y_pos += span.y.step, dp += dpitch) {
    const auto row = sampler.AtRow(span.y.TapsAt(y_pos));
    int64_t x_pos = x_start;
    for (int64_t i = 0; i < columns; ++i, x_pos += span.x.step) pixel(dp + i, row, span.x.TapsAt(x_pos));
  }
}

}  // namespace kernel_core
