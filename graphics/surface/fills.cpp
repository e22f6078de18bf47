/*
 * Draws fills, blit shortcuts and colour filters on surfaces of 32-bit pixels. The shortcuts end
 * in BlitSurfaceEx, which packs its arguments into a descriptor and leaves the remaining checks
 * and the drawing to COrvexSurface::Blit. Fills and filters write the pixel rows themselves, so
 * they must call MarkWritten, or code that follows the write stamp, such as the sprite composer,
 * would miss the change. The filters that take an amount clamp it, turn it into weights and run
 * each pixel through Mix or its SSE2 counterpart.
 */
#include "graphics/surface/fills.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/surface/sse2.h"

namespace {

// The two-lane multiply: every channel (x_c * wx + y_c * wy + add) >> 8 with
// wx + wy <= 257, so each 16-bit lane holds its sum.
inline uint32_t Mix(uint32_t x, uint32_t wx, uint32_t y, uint32_t wy, uint32_t add) {
  // Two channels share one multiply, each in its own 16-bit lane. The largest sum is 255 * 257 =
  // 65535, so nothing carries into the neighbouring lane; larger weights, or an add on top of full
  // weights, would corrupt it.
  const uint32_t lo = (((x & 0x00FF00FFu) * wx + (y & 0x00FF00FFu) * wy + add * 0x00010001u) >> 8) & 0x00FF00FFu;
  // Alpha and green are moved down for the multiply, and their results already sit in the high
  // byte of each lane, so a mask replaces the shift down and back.
  const uint32_t hi = (((x >> 8) & 0x00FF00FFu) * wx + ((y >> 8) & 0x00FF00FFu) * wy + add * 0x00010001u) & 0xFF00FF00u;
  return lo | hi;
}

int ClampAmount(int a) { return std::clamp(a, 0, 256); }

bool HasPixels(const COrvexSurface* s) { return s != nullptr && s->m_pixels != nullptr && s->m_height > 0; }

template <class F>
void ForEachPixel(COrvexSurface* s, F f) {
  s->MarkWritten();
  for (int32_t y = 0; y < s->m_height; ++y) {
    uint32_t* row = s->m_pixels + static_cast<ptrdiff_t>(y) * s->m_pitch;
    for (int32_t x = 0; x < s->m_width; ++x) row[x] = f(row[x]);
  }
}

// 16.16 luma of a pixel, at most 65535 * 255.
inline uint32_t Luma(uint32_t p) {
  // The weights add up to 65535, so the sum fits 32 bits. Shifting it down truncates: white gives
  // 65535 * 255 >> 16 = 254.
  return 19595u * ((p >> 16) & 0xFF) + 38469u * ((p >> 8) & 0xFF) + 7471u * (p & 0xFF);
}

}  // namespace

void COrvexSurface::FillRect(const IntRect& r, uint32_t value) {
  if (m_pixels == nullptr) return;
  // The edges are computed in 64 bits so that x + w cannot overflow, and a negative extent ends up
  // as an empty range. Clipping is to the width, so pixels between width and pitch keep their
  // values.
  const int64_t x0 = std::max<int64_t>(r.x, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{r.x} + r.w, m_width);
  const int64_t y0 = std::max<int64_t>(r.y, 0);
  const int64_t y1 = std::min<int64_t>(int64_t{r.y} + r.h, m_height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int64_t y = y0; y < y1; ++y) {
    uint32_t* row = m_pixels + y * m_pitch;
    std::fill(row + x0, row + x1, value);
  }
  // Reached only when at least one pixel was filled; an empty or fully clipped rectangle leaves
  // the surface unmarked.
  MarkWritten();
}

void COrvexSurface::Clear() { FillRect({0, 0, m_width, m_height}, 0); }

void BlitSurfaceEx(const IntRect& dst_rect, const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src,
                   uint8_t opacity, uint32_t tint, int geometry, int op) {
  if (dst == nullptr || src == nullptr) return;
  BlitDescriptor d;
  d.m_p_source = src;
  d.m_src_x = src_rect.x;
  d.m_src_y = src_rect.y;
  d.m_src_w = src_rect.w;
  d.m_src_h = src_rect.h;
  d.m_dst_x = dst_rect.x;
  d.m_dst_y = dst_rect.y;
  d.m_dst_w = dst_rect.w;
  d.m_dst_h = dst_rect.h;
  d.m_opacity = opacity;
  d.m_tint = tint;
  d.m_geometry = geometry;
  d.m_operator = op;
  dst->Blit(d);
}

void BlitSurfaceRect(const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src, IntPoint dst_point) {
  BlitSurfaceEx({dst_point.x, dst_point.y, src_rect.w, src_rect.h}, src_rect, dst, src, kOpacityFull, kTintNeutral,
                kGeomUnscaled, 0);
}

void BlitSurfaceStretch(const IntRect& dst_rect, const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src) {
  // Equal sizes take the unscaled path, which also spares them the coordinate limit that Blit puts
  // on scaled rectangles.
  const bool same = dst_rect.w == src_rect.w && dst_rect.h == src_rect.h;
  BlitSurfaceEx(dst_rect, src_rect, dst, src, kOpacityFull, kTintNeutral, same ? kGeomUnscaled : kGeomBilinear, 0);
}

void BlitSurfaceStretchBlend(const IntRect& dst_rect, const IntRect& src_rect, COrvexSurface* dst, COrvexSurface* src,
                             uint8_t opacity) {
  BlitSurfaceEx(dst_rect, src_rect, dst, src, opacity, kTintNeutral, kGeomBilinear, 2);
}

void BlitSurfaceTiled(COrvexSurface* dst, COrvexSurface* src, const IntRect& area, const IntRect& s) {
  // A positive tile size is needed below, both as divisor and as loop step.
  if (dst == nullptr || src == nullptr || dst->m_pixels == nullptr || s.w <= 0 || s.h <= 0) return;
  const int64_t ax1 = int64_t{area.x} + area.w;
  const int64_t ay1 = int64_t{area.y} + area.h;
  // Tiles wholly outside the destination's planes draw nothing: skip them
  // without moving the others.
  const int64_t tx0 = area.x < 0 ? area.x + (-int64_t{area.x} / s.w) * s.w : area.x;
  // Skips whole tiles only, which keeps the pattern in phase: area.y = -25 with s.h = 10 skips 2
  // tiles and starts at -5, the tile that straddles the edge.
  const int64_t ty0 = area.y < 0 ? area.y + (-int64_t{area.y} / s.h) * s.h : area.y;
  // The limit is the pitch, not the width, so tiles also run into the columns between the two.
  const int64_t x_limit = std::min<int64_t>(ax1, dst->m_pitch);
  const int64_t y_limit = std::min<int64_t>(ay1, dst->m_height);
  for (int64_t ty = ty0; ty < y_limit; ty += s.h) {
    const int64_t th = std::min<int64_t>(s.h, ay1 - ty);
    for (int64_t tx = tx0; tx < x_limit; tx += s.w) {
      // An area 25 wide with tiles of 10 gets 10, 10 and 5. The source is cut to the same size, so
      // BlitSurfaceStretch stays unscaled.
      const int64_t tw = std::min<int64_t>(s.w, ax1 - tx);
      const IntRect tile{static_cast<int32_t>(tx), static_cast<int32_t>(ty), static_cast<int32_t>(tw),
                         static_cast<int32_t>(th)};
      BlitSurfaceStretch(tile, {s.x, s.y, tile.w, tile.h}, dst, src);
    }
  }
}

#if defined(__SSE2__)
namespace {

// Every channel (c * keep) >> 8, as Mix with only `wx`: the product fits
// a 16-bit lane for keep <= 256, so eight channels go at once.
void DarkenRowSse2(uint32_t* row, int32_t n, uint32_t keep) {
  const __m128i k = _mm_set1_epi16(static_cast<int16_t>(keep));
  const __m128i zero = _mm_setzero_si128();
  int32_t x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    // The product is at most 255 * 256 = 65280, which needs the logical shift: an arithmetic one
    // would take it for negative. After the shift no lane exceeds 255, so the pack never
    // saturates.
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), k), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), k), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
  }
  // The last 0 to 3 pixels go through Mix, which gives the same values.
  for (; x < n; ++x) row[x] = Mix(row[x], keep, 0, 0, 0);
}

}  // namespace
#endif

void DarkenSurface(COrvexSurface* surface, int a) {
  if (!HasPixels(surface)) return;
  const uint32_t keep = static_cast<uint32_t>(256 - ClampAmount(a));
#if defined(__SSE2__)
  if (g_sse2Flag != 0) {
    // This path bypasses ForEachPixel, so it has to mark the surface itself.
    surface->MarkWritten();
    for (int32_t y = 0; y < surface->m_height; ++y)
      DarkenRowSse2(surface->m_pixels + static_cast<ptrdiff_t>(y) * surface->m_pitch, surface->m_width, keep);
    return;
  }
#endif
  ForEachPixel(surface, [keep](uint32_t p) { return Mix(p, keep, 0, 0, 0); });
}

void WhitenSurface(COrvexSurface* surface, int a) {
  if (!HasPixels(surface)) return;
  const int amount = ClampAmount(a);
  const uint32_t keep = static_cast<uint32_t>(256 - amount);
  // The extra 1 makes both ends exact: amount 0 gives (c * 256 + 255) >> 8 = c, and amount 256
  // gives 65535 >> 8 = 255.
  const uint32_t add = 255u * static_cast<uint32_t>(amount + 1);
  ForEachPixel(surface, [keep, add](uint32_t p) { return Mix(p, keep, 0, 0, add); });
}

void GreySurface(COrvexSurface* surface, int a) {
  if (!HasPixels(surface)) return;
  const int amount = ClampAmount(a);
  const uint32_t keep = static_cast<uint32_t>(256 - amount);
  // keep + take is 257, the most Mix allows. Alpha, equal in both inputs, comes out as a * 257 >>
  // 8 = a, and at amount 0 the single share of grey is lost in the shift.
  const uint32_t take = static_cast<uint32_t>(amount + 1);
  ForEachPixel(surface, [keep, take](uint32_t p) {
    const uint32_t y = Luma(p) >> 16;
    const uint32_t grey = (p & 0xFF000000u) | (y * 0x00010101u);
    return Mix(p, keep, grey, take, 0);
  });
}

void SepiaSurface(COrvexSurface* surface, int a) {
  if (!HasPixels(surface)) return;
  const int amount = ClampAmount(a);
  const uint32_t keep = static_cast<uint32_t>(256 - amount);
  const uint32_t take = static_cast<uint32_t>(amount + 1);
  ForEachPixel(surface, [keep, take](uint32_t p) {
    const uint32_t l = Luma(p);
    // The offsets are in the 16.16 scale of Luma, and the bounds stop red passing 255 and green or
    // blue wrapping below 0. A grey of 128 has luma 8388480 and becomes 148, 125, 86.
    const uint32_t r = std::min<uint32_t>(255, (l + 1311375u) >> 16);
    const uint32_t g = l > 161218u ? (l - 161218u) >> 16 : 0;
    const uint32_t b = l > 2705326u ? (l - 2705326u) >> 16 : 0;
    const uint32_t tone = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
    return Mix(p, keep, tone, take, 0);
  });
}

void PremultiplySurfaceAlpha(COrvexSurface* surface) {
  if (!HasPixels(surface)) return;
  ForEachPixel(surface, [](uint32_t p) {
    // Alpha 255 gives weight 256 and keeps the colour; alpha 0 gives weight 1, which shifts every
    // channel to 0. As alpha is cleared too, a second call would turn the surface black.
    const uint32_t w = (p >> 24) + 1;
    return Mix(p & 0x00FFFFFFu, w, 0, 0, 0);
  });
}

IntSize& GetSurfaceContentExtent(const COrvexSurface* surface, IntSize* out) {
  *out = IntSize{0, 0};
  if (surface == nullptr || surface->m_pixels == nullptr) return *out;
  for (int32_t y = 0; y < surface->m_height; ++y) {
    const uint32_t* row = surface->m_pixels + static_cast<ptrdiff_t>(y) * surface->m_pitch;
    for (int32_t x = 0; x < surface->m_width; ++x) {
      if (row[x] == 0) continue;
      // Rows end at different columns, so the width needs a maximum, while rows come in rising
      // order and the latest hit is the height. A lone pixel at (3, 5) gives 4 by 6.
      out->w = std::max(out->w, x + 1);
      out->h = y + 1;
    }
  }
  return *out;
}

int CopyPixelBlock(uint32_t* dst, IntSize dst_size, int src_pitch, const uint32_t* src, IntSize block) {
  // Tested before the buffers, so an empty block succeeds even with null pointers.
  if (block.w <= 0 || block.h <= 0) return 1;
  if (dst == nullptr || src == nullptr || block.w > dst_size.w || block.h > dst_size.h) return 0;
  // With both sides packed at the same row length the block is one contiguous run. Otherwise rows
  // are copied singly, and destination pixels right of the block stay as they were.
  if (block.w == dst_size.w && src_pitch == block.w) {
    std::memcpy(dst, src, static_cast<size_t>(block.w) * static_cast<size_t>(block.h) * sizeof(uint32_t));
    return 1;
  }
  for (int32_t y = 0; y < block.h; ++y) {
    std::memcpy(dst + static_cast<ptrdiff_t>(y) * dst_size.w, src + static_cast<ptrdiff_t>(y) * src_pitch,
                static_cast<size_t>(block.w) * sizeof(uint32_t));
  }
  return 1;
}
