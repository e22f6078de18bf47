// The one frame every SSE2 scaled kernel is generated from. A member is
// Sse2Scaled<K> for the KernelKey K of its canonical index, bilinear or
// nearest: the scaled frame (frame_scaled.h) decides which destination
// pixels are drawn and where each samples; a row sampler fills one row of
// sampled source words (and depth words where the member reads them); the
// SSE2 stage of the member's alpha handling (opaque_sse2.h, blend_sse2.h)
// then runs over the row in the groups of the unscaled row schedule, so its
// 4-pixel groups store to 16-byte boundaries.
//
// The samplers compute the frame's taps once per call (the column table)
// and once per row, and give the same words as NearestSampler and
// BilinearSampler (samplers.h):
//   nearest   the first taps (c0, r0); a destination row that samples the
//             same source row as the one before reuses its words; at
//             exactly half size a group of 4 takes the even words of two
//             16-byte loads;
//   bilinear  the separable filter, exact in either order: the sum is the
//             four-tap integer of the shared filter whichever pass comes
//             first, since one pass gives at most 32640 a channel (16-bit
//             lanes) and the other is one _mm_madd_epi16 a channel pair.
//             Up to four source columns a destination column: vertical
//             first over the source columns the row reads (contiguous
//             loads), V = (128 - wy) p0 + wy p1, then (128 - wx) V0 +
//             wx V1, >> 14, one 16-byte load of the V row a column.
//             Stronger reductions go horizontal first, so only the columns
//             read are filtered: H = (128 - wx) p0 + wx p1, kept for the
//             last two source rows, then (128 - wy) H0 + wy H1, >> 14.
//             At exactly half size (a step of 2) the columns of a group
//             of 4 read eight consecutive source pixels, so one pass
//             filters them from two 16-byte loads of each source row with
//             the same products, without storing and reloading a V row.
//             Where both axes are at half size every tap weighs 64 x 64
//             and the sum is 4096 times the four taps' sum: those rows
//             add the taps in 16-bit lanes and shift by 2, no products.
//             The depth is filtered by the shared FilterDepth, only in
//             members that read source depth.
// A column whose two taps clamp to the same pixel is read as the adjacent
// pair that holds it, with the whole weight on that pixel: the same sums,
// and every column loads one 64-bit pair inside its row.
//
// Sampled rows are buffered, so a blit of a surface onto itself has no
// fixed result; every access stays inside the planes all the same.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/kernels/core/blend_sse2.h"
#include "graphics/kernels/core/frame_scaled.h"
#include "graphics/kernels/core/frame_unscaled_sse2.h"
#include "graphics/kernels/core/opaque_sse2.h"
#include "graphics/kernels/core/samplers.h"
#include "graphics/kernels/core/schedule_sse2.h"

namespace kernel_core {

namespace sse2 {

// The half-size rows ask for the line 512 bytes ahead of the words they
// read: the rows of a large picture come from memory. The hint cannot fault
// and changes no result, wherever the address lies (past a row's end it
// falls in the next row or outside the plane).
inline void PrefetchAhead(const uint32_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 512), _MM_HINT_T0);
}

// Per-call working memory in 16-byte blocks: on the stack for narrow
// spans, else one heap block.
class ScaledScratch {
 public:
  explicit ScaledScratch(size_t blocks) {
    if (blocks > kInlineBlocks) heap_.reset(new Block[blocks]);
    next_ = heap_ ? heap_.get() : inline_;
  }
  ScaledScratch(const ScaledScratch&) = delete;
  ScaledScratch& operator=(const ScaledScratch&) = delete;

  // The next `blocks` blocks of the reservation.
  __m128i* Take(size_t blocks) {
    Block* out = next_;
    next_ += blocks;
    return reinterpret_cast<__m128i*>(out);
  }

 private:
  struct alignas(16) Block {
    uint32_t words[4];
  };
  static constexpr size_t kInlineBlocks = 640;  // 10 KiB
  Block inline_[kInlineBlocks];
  std::unique_ptr<Block[]> heap_;
  Block* next_;
};

// Words of a sampled row: the columns rounded up to a whole number of
// 4-pixel groups.
constexpr size_t RowWords(int64_t columns) { return static_cast<size_t>((columns + 3) & ~int64_t{3}); }
constexpr size_t Blocks(size_t words) { return (words + 3) / 4; }

// At exactly half size (a step of 2) the columns of a group of 4 read from
// offsets o, o + 2, o + 4, o + 6 of a source row. The run is the groups
// [first, end) (in columns) whose offsets run so with o + 7 <= last (two
// 16-byte loads from o stay inside the row), when every group between the
// first and the last such group does; else it is empty.
struct HalvingRun {
  int64_t first = 0;
  int64_t end = 0;
};
inline HalvingRun FindHalvingRun(const int32_t* offsets, int64_t columns, int64_t last) {
  auto runs = [&](int64_t i) {
    const int32_t o = offsets[i];
    return offsets[i + 1] == o + 2 && offsets[i + 2] == o + 4 && offsets[i + 3] == o + 6 && o + 7 <= last;
  };
  int64_t first = 0;
  while (first + 4 <= columns && !runs(first)) first += 4;
  int64_t end = first;
  while (end + 4 <= columns && runs(end)) end += 4;
  for (int64_t i = end; i + 4 <= columns; i += 4) {
    if (runs(i)) return {};  // a gap inside the run: the general passes
  }
  return {first, end};
}

// Nearest: one source word per column.
template <bool kDepth>
class NearestRows {
 public:
  static constexpr size_t ScratchBlocks(const ScaledAxis&, int64_t columns) {
    const size_t words = RowWords(columns);
    return Blocks(words) * (kDepth ? 3 : 2);
  }

  NearestRows(const COrvexSurface& src, const ScaledAxis& x, int64_t columns, ScaledScratch& scratch)
      : colour_(src.m_pixels), depth_(kDepth ? src.m_depth_pixels : nullptr), pitch_(src.m_pitch), n_(columns) {
    const size_t words = RowWords(columns);
    taps_ = reinterpret_cast<int32_t*>(scratch.Take(Blocks(words)));
    row_ = reinterpret_cast<uint32_t*>(scratch.Take(Blocks(words) * (kDepth ? 2 : 1)));
    int64_t pos = x.PositionAt(x.first);
    for (int64_t i = 0; i < columns; ++i, pos += x.step) taps_[i] = static_cast<int32_t>(x.TapsAt(pos).t0);
    for (size_t i = static_cast<size_t>(columns); i < words; ++i) {
      row_[i] = 0;
      if constexpr (kDepth) row_[words + i] = 0;
    }
    if (x.step == 2 * 0x10000) run_ = FindHalvingRun(taps_, columns, x.last);
  }

  const uint32_t* Colour() const { return row_; }
  ptrdiff_t DepthOffset() const { return static_cast<ptrdiff_t>(RowWords(n_)); }

  void Sample(const ScaledTaps& r) {
    if (r.t0 == last_row_) return;
    last_row_ = r.t0;
    const ptrdiff_t offset = static_cast<ptrdiff_t>(r.t0) * pitch_;
    Gather(colour_ + offset, row_);
    if constexpr (kDepth) Gather(depth_ + offset, row_ + DepthOffset());
  }

 private:
  // The groups of the halving run take the even words of two 16-byte
  // loads; other groups gather word by word.
  void Gather(const uint32_t* from, uint32_t* to) const {
    auto words = [&](int64_t i) {
      const uint32_t a = from[taps_[i]], b = from[taps_[i + 1]], c = from[taps_[i + 2]], d = from[taps_[i + 3]];
      to[i] = a;
      to[i + 1] = b;
      to[i + 2] = c;
      to[i + 3] = d;
    };
    int64_t i = 0;
    for (; i < run_.first; i += 4) words(i);
    for (; i < run_.end; i += 4) {
      const uint32_t* const at = from + taps_[i];
      PrefetchAhead(at);
      const __m128 lo = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
      const __m128 hi = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4)));
      _mm_store_si128(reinterpret_cast<__m128i*>(to + i), _mm_castps_si128(_mm_shuffle_ps(lo, hi, 0x88)));
    }
    for (; i + 4 <= n_; i += 4) words(i);
    for (; i < n_; ++i) to[i] = from[taps_[i]];
  }

  const uint32_t* colour_;
  const uint32_t* depth_;
  ptrdiff_t pitch_;
  int64_t n_;
  int64_t last_row_ = -1;
  HalvingRun run_;  // Gather's groups of two 16-byte loads
  int32_t* taps_ = nullptr;
  uint32_t* row_ = nullptr;
};

// Bilinear: per column the offset o of the pair (o, o + 1) and the weight
// pair (128 - wx) | wx << 16; per source row the H row, four 16-bit
// channels a column.
template <bool kDepth>
class BilinearRows {
  // The weight pair of a column sampled halfway between its taps.
  static constexpr uint32_t kEvenPair = 64 | 64 << 16;

 public:
  static size_t ScratchBlocks(const ScaledAxis& x, int64_t columns) {
    const size_t words = RowWords(columns);
    // offsets, weights, the sampled row (and depth), then two H rows or the
    // V row
    const size_t fixed = Blocks(words) * (2 + (kDepth ? 2 : 1));
    if (!VerticalFirst(x)) return fixed + 2 * (words / 2);
    const VSpan v = VSpanOf(x, columns);
    return fixed + static_cast<size_t>(v.end - v.first) / 2;
  }

  BilinearRows(const COrvexSurface& src, const ScaledAxis& x, int64_t columns, ScaledScratch& scratch)
      : colour_(src.m_pixels),
        depth_(kDepth ? src.m_depth_pixels : nullptr),
        pitch_(src.m_pitch),
        n_(columns),
        vertical_first_(VerticalFirst(x)) {
    const size_t words = RowWords(columns);
    offsets_ = reinterpret_cast<int32_t*>(scratch.Take(Blocks(words)));
    weights_ = reinterpret_cast<uint32_t*>(scratch.Take(Blocks(words)));
    row_ = reinterpret_cast<uint32_t*>(scratch.Take(Blocks(words) * (kDepth ? 2 : 1)));
    if (vertical_first_) {
      v_span_ = VSpanOf(x, columns);
      v_ = scratch.Take(static_cast<size_t>(v_span_.end - v_span_.first) / 2);
    } else {
      h_[0] = scratch.Take(words / 2);
      h_[1] = scratch.Take(words / 2);
    }
    int64_t pos = x.PositionAt(x.first);
    for (int64_t i = 0; i < columns; ++i, pos += x.step) {
      const Pair pair = PairAt(x, pos);
      offsets_[i] = static_cast<int32_t>(pair.o);
      weights_[i] = (128 - pair.wx) | pair.wx << 16;
    }
    for (size_t i = static_cast<size_t>(columns); i < words; ++i) {
      offsets_[i] = offsets_[0];
      weights_[i] = 128;
    }
    if (x.step == 2 * 0x10000) {
      run_ = FindHalvingRun(offsets_, columns, x.last);
      run_even_ = std::all_of(weights_ + run_.first, weights_ + run_.end, [](uint32_t w) { return w == kEvenPair; });
    }
  }

  const uint32_t* Colour() const { return row_; }
  ptrdiff_t DepthOffset() const { return static_cast<ptrdiff_t>(RowWords(n_)); }

  void Sample(const ScaledTaps& r) {
    if (run_.end > run_.first) {
      const uint32_t* const top = colour_ + static_cast<ptrdiff_t>(r.t0) * pitch_;
      const uint32_t* const bottom = colour_ + static_cast<ptrdiff_t>(r.t1) * pitch_;
      if (r.w == 64 && run_even_) {
        HalvingRow<true>(top, bottom, r.w);
      } else {
        HalvingRow<false>(top, bottom, r.w);
      }
    } else if (vertical_first_) {
      VerticalSpan(colour_ + static_cast<ptrdiff_t>(r.t0) * pitch_, colour_ + static_cast<ptrdiff_t>(r.t1) * pitch_,
                   r.w);
      HorizontalFromV();
    } else {
      const __m128i* top = HRow(r.t0, r.t1);
      const __m128i* bottom = HRow(r.t1, r.t0);
      Vertical(top, bottom, r.w);
    }
    if constexpr (kDepth) {
      const uint32_t* z0 = depth_ + static_cast<ptrdiff_t>(r.t0) * pitch_;
      const uint32_t* z1 = depth_ + static_cast<ptrdiff_t>(r.t1) * pitch_;
      uint32_t* out = row_ + DepthOffset();
      for (int64_t i = 0; i < n_; ++i) {
        const int32_t o = offsets_[i];
        out[i] = FilterDepth(z0[o], z0[o + 1], z1[o], z1[o + 1], weights_[i] >> 16, r.w);
      }
    }
  }

 private:
  // Where a column reads: the pair (o, o + 1) and the weight of o + 1. Both
  // taps clamped to one pixel read the pair that holds it with all weight on
  // that pixel (rows are at least 4 pixels, so the pair fits the row): o is
  // the first tap clamped to 0 .. last - 1, nondecreasing in the position.
  struct Pair {
    int64_t o;
    uint32_t wx;
  };
  static Pair PairAt(const ScaledAxis& x, int64_t pos) {
    const ScaledTaps t = x.TapsAt(pos);
    if (t.t0 != t.t1) return {t.t0, t.w};
    if (t.t0 == x.last) return {t.t0 - 1, 128};
    return {t.t0, 0};
  }

  // Vertical first up to four source columns a destination column: its
  // vertical pass costs at most four contiguous source columns a
  // destination column. (At 2x and 1.5x up it also measured faster than
  // keeping horizontal passes per source row.)
  static bool VerticalFirst(const ScaledAxis& x) {
    const int64_t step = x.step < 0 ? -x.step : x.step;
    return step <= 4 * 0x10000;
  }

  // The source columns the V row covers, whole groups of 4 inside the row.
  struct VSpan {
    int64_t first = 0;
    int64_t end = 0;
  };
  static VSpan VSpanOf(const ScaledAxis& x, int64_t columns) {
    const int64_t a = PairAt(x, x.PositionAt(x.first)).o;
    const int64_t b = PairAt(x, x.PositionAt(x.first + columns - 1)).o;
    return {std::min(a, b) & ~int64_t{3}, (std::max(a, b) + 2 + 3) & ~int64_t{3}};
  }

  // V = (128 - wy) top + wy bottom per channel over the span, in 16-bit
  // lanes (at most 32640), two columns a block.
  void VerticalSpan(const uint32_t* top, const uint32_t* bottom, uint32_t wy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wt = _mm_set1_epi16(static_cast<int16_t>(128 - wy));
    const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(wy));
    __m128i* out = v_;
    for (int64_t c = v_span_.first; c < v_span_.end; c += 4, out += 2) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + c));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + c));
      const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wt),
                                       _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb));
      const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wt),
                                       _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb));
      _mm_store_si128(out, lo);
      _mm_store_si128(out + 1, hi);
    }
  }

  // (128 - wx) V0 + wx V1 per channel, >> 14: the pair (V0, V1) of a column
  // is 16 consecutive bytes of the V row.
  void HorizontalFromV() {
    const auto* v = reinterpret_cast<const uint64_t*>(v_);
    const size_t words = RowWords(n_);
    auto column = [&](size_t i, __m128i w4, int lane) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + (offsets_[i] - v_span_.first)));
      const __m128i pairs = _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
      __m128i w;
      switch (lane) {
        case 0:
          w = _mm_shuffle_epi32(w4, 0x00);
          break;
        case 1:
          w = _mm_shuffle_epi32(w4, 0x55);
          break;
        case 2:
          w = _mm_shuffle_epi32(w4, 0xAA);
          break;
        default:
          w = _mm_shuffle_epi32(w4, 0xFF);
          break;
      }
      return _mm_srli_epi32(_mm_madd_epi16(pairs, w), 14);
    };
    for (size_t i = 0; i < words; i += 4) {
      const __m128i w4 = _mm_load_si128(reinterpret_cast<const __m128i*>(weights_ + i));
      const __m128i lo = _mm_packs_epi32(column(i, w4, 0), column(i + 1, w4, 1));
      const __m128i hi = _mm_packs_epi32(column(i + 2, w4, 2), column(i + 3, w4, 3));
      _mm_store_si128(reinterpret_cast<__m128i*>(row_ + i), _mm_packus_epi16(lo, hi));
    }
  }

  // V = (128 - wy) top + wy bottom of the two pixels in the low (kHigh:
  // high) half of t and b, as VerticalSpan forms it.
  template <bool kHigh>
  static __m128i VerticalPair(__m128i t, __m128i b, __m128i wt, __m128i wb) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i t16 = kHigh ? _mm_unpackhi_epi8(t, zero) : _mm_unpacklo_epi8(t, zero);
    const __m128i b16 = kHigh ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
    return _mm_add_epi16(_mm_mullo_epi16(t16, wt), _mm_mullo_epi16(b16, wb));
  }

  // (128 - wx) V0 + wx V1 >> 14 of the pair (V0, V1) in x, as
  // HorizontalFromV forms it; w holds the weight pair in every lane.
  static __m128i HorizontalPair(__m128i x, __m128i w) {
    return _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, _mm_srli_si128(x, 8)), w), 14);
  }

  // The four taps of a group of 4 columns in the run, each weighed 64 x 64
  // (both axes at half size sample halfway between two source pixels): the
  // filter's sum is 4096 times the taps' sum, so each channel is their sum
  // >> 2. The vertical sums of the pixels o .. o + 7 in 16-bit lanes, two
  // pixels a vector; a column adds the two halves of one vector.
  static __m128i QuarterGroup(const uint32_t* top, const uint32_t* bottom) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4));
    const __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi8(t0, zero), _mm_unpacklo_epi8(b0, zero));
    const __m128i p23 = _mm_add_epi16(_mm_unpackhi_epi8(t0, zero), _mm_unpackhi_epi8(b0, zero));
    const __m128i p45 = _mm_add_epi16(_mm_unpacklo_epi8(t1, zero), _mm_unpacklo_epi8(b1, zero));
    const __m128i p67 = _mm_add_epi16(_mm_unpackhi_epi8(t1, zero), _mm_unpackhi_epi8(b1, zero));
    const __m128i c01 = _mm_add_epi16(_mm_unpacklo_epi64(p01, p23), _mm_unpackhi_epi64(p01, p23));
    const __m128i c23 = _mm_add_epi16(_mm_unpacklo_epi64(p45, p67), _mm_unpackhi_epi64(p45, p67));
    return _mm_packus_epi16(_mm_srli_epi16(c01, 2), _mm_srli_epi16(c23, 2));
  }

  // One pass over both source rows at half size: the sums of
  // VerticalSpan and HorizontalFromV without the V row; kQuarters: the row
  // and every column of the run weigh 64 (QuarterGroup).
  template <bool kQuarters>
  void HalvingRow(const uint32_t* top, const uint32_t* bottom, uint32_t wy) {
    const __m128i wt = _mm_set1_epi16(static_cast<int16_t>(128 - wy));
    const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(wy));
    auto column = [&](size_t i) {
      const int32_t o = offsets_[i];
      const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + o));
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + o));
      return HorizontalPair(VerticalPair<false>(t, b, wt, wb), _mm_set1_epi32(static_cast<int>(weights_[i])));
    };
    auto store = [&](size_t i, __m128i c0, __m128i c1, __m128i c2, __m128i c3) {
      _mm_store_si128(reinterpret_cast<__m128i*>(row_ + i),
                      _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3)));
    };
    const size_t words = RowWords(n_);
    const size_t first = static_cast<size_t>(run_.first), end = static_cast<size_t>(run_.end);
    for (size_t i = 0; i < first; i += 4) store(i, column(i), column(i + 1), column(i + 2), column(i + 3));
    for (size_t i = first; i < end; i += 4) {
      const int32_t o = offsets_[i];
      PrefetchAhead(top + o);
      PrefetchAhead(bottom + o);
      if constexpr (kQuarters) {
        _mm_store_si128(reinterpret_cast<__m128i*>(row_ + i), QuarterGroup(top + o, bottom + o));
        continue;
      }
      const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + o));
      const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + o + 4));
      const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + o));
      const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + o + 4));
      const __m128i w4 = _mm_load_si128(reinterpret_cast<const __m128i*>(weights_ + i));
      store(i, HorizontalPair(VerticalPair<false>(t0, b0, wt, wb), _mm_shuffle_epi32(w4, 0x00)),
            HorizontalPair(VerticalPair<true>(t0, b0, wt, wb), _mm_shuffle_epi32(w4, 0x55)),
            HorizontalPair(VerticalPair<false>(t1, b1, wt, wb), _mm_shuffle_epi32(w4, 0xAA)),
            HorizontalPair(VerticalPair<true>(t1, b1, wt, wb), _mm_shuffle_epi32(w4, 0xFF)));
    }
    for (size_t i = end; i < words; i += 4) store(i, column(i), column(i + 1), column(i + 2), column(i + 3));
  }

  // The H row of source row `row`, kept in the slot that does not hold
  // `keep` (the other row the destination row needs).
  const __m128i* HRow(int64_t row, int64_t keep) {
    for (int k = 0; k < 2; ++k) {
      if (h_row_[k] == row) return h_[k];
    }
    const int slot = h_row_[0] == keep ? 1 : 0;
    h_row_[slot] = row;
    Horizontal(colour_ + static_cast<ptrdiff_t>(row) * pitch_, h_[slot]);
    return h_[slot];
  }

  // Two columns at a time: their pairs [a0 a1] [b0 b1] become the byte
  // pairs (a0, a1) and (b0, b1) of each channel, weighed by madd.
  void Horizontal(const uint32_t* row, __m128i* out) const {
    const __m128i zero = _mm_setzero_si128();
    const size_t words = RowWords(n_);
    for (size_t i = 0; i < words; i += 2) {
      const __m128i qa = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets_[i]));
      const __m128i qb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets_[i + 1]));
      const __m128i x = _mm_shuffle_epi32(_mm_unpacklo_epi64(qa, qb), _MM_SHUFFLE(3, 1, 2, 0));  // a0 b0 a1 b1
      const __m128i y = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
      const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights_ + i));
      const __m128i ha = _mm_madd_epi16(_mm_unpacklo_epi8(y, zero), _mm_shuffle_epi32(w, 0x00));
      const __m128i hb = _mm_madd_epi16(_mm_unpackhi_epi8(y, zero), _mm_shuffle_epi32(w, 0x55));
      _mm_store_si128(out + i / 2, _mm_packs_epi32(ha, hb));
    }
  }

  void Vertical(const __m128i* top, const __m128i* bottom, uint32_t wy) {
    const __m128i wv = _mm_set1_epi32(static_cast<int>((128 - wy) | wy << 16));
    const size_t words = RowWords(n_);
    auto column = [&](__m128i t, __m128i b, bool high) {
      const __m128i pairs = high ? _mm_unpackhi_epi16(t, b) : _mm_unpacklo_epi16(t, b);
      return _mm_srli_epi32(_mm_madd_epi16(pairs, wv), 14);
    };
    for (size_t i = 0; i < words; i += 4) {
      const __m128i t0 = _mm_load_si128(top + i / 2), t1 = _mm_load_si128(top + i / 2 + 1);
      const __m128i b0 = _mm_load_si128(bottom + i / 2), b1 = _mm_load_si128(bottom + i / 2 + 1);
      const __m128i lo = _mm_packs_epi32(column(t0, b0, false), column(t0, b0, true));
      const __m128i hi = _mm_packs_epi32(column(t1, b1, false), column(t1, b1, true));
      _mm_store_si128(reinterpret_cast<__m128i*>(row_ + i), _mm_packus_epi16(lo, hi));
    }
  }

  const uint32_t* colour_;
  const uint32_t* depth_;
  ptrdiff_t pitch_;
  int64_t n_;
  bool vertical_first_;
  int32_t* offsets_ = nullptr;
  uint32_t* weights_ = nullptr;
  uint32_t* row_ = nullptr;
  VSpan v_span_;
  __m128i* v_ = nullptr;   // the V row (vertical first)
  HalvingRun run_;         // HalvingRow's one-pass groups
  bool run_even_ = false;  // every column of the run weighs its pair 64, 64
  __m128i* h_[2] = {nullptr, nullptr};
  int64_t h_row_[2] = {-1, -1};
};

}  // namespace sse2

template <KernelKey K>
void Sse2Scaled(COrvexSurface& dst) {
  static_assert(IsCanonical(K.Encode()) && OwnerOf(K.Encode()) == KernelFamily::kSse2Scaled,
                "an SSE2 scaled member is built for a canonical index of its family");
  // Source depth is sampled only where the member reads it and no constant
  // stands in for it.
  constexpr bool kSampleDepth = (K.test || K.write) && !K.constant;
  using Rows = std::conditional_t<K.geometry == kGeomBilinear, sse2::BilinearRows<kSampleDepth>,
                                  sse2::NearestRows<kSampleDepth>>;
  const BlitParams& p = dst.m_blit_params;
  const COrvexSurface& src = *p.m_p_source;
  const ScaledSpan span = ClipScaled(p, src.m_pitch, src.m_height, dst.m_pitch, dst.m_height);
  if (span.Empty()) return;
  // The dispatcher selects depth members only for surfaces with the planes
  // they read.
  if constexpr (K.test || K.write) assert(dst.m_depth_pixels != nullptr);
  if constexpr (kSampleDepth) assert(src.m_depth_pixels != nullptr);

  const int64_t columns = span.x.Count();
  sse2::ScaledScratch scratch(Rows::ScratchBlocks(span.x, columns));
  Rows rows(src, span.x, columns, scratch);
  Sse2UnscaledStage<K> stage(dst, rows.Colour(), rows.DepthOffset());

  const int64_t first_column = int64_t{p.m_dst_x} + span.x.first;
  RowSchedule sched;
  if (columns <= 3) {
    sched = NarrowSchedule(columns);
  } else {
    // Planes start on 16-byte boundaries and rows are multiples of 4
    // pixels, so the column alone gives the alignment of every row.
    assert((reinterpret_cast<uintptr_t>(dst.m_pixels) & 15) == 0);
    sched = Schedule(columns, static_cast<int>(4 * (first_column & 3)));
  }
  const ptrdiff_t dpitch = dst.m_pitch;
  ptrdiff_t drow = (p.m_dst_y + span.y.first) * dpitch + first_column;
  int64_t y_pos = span.y.PositionAt(span.y.first);
  for (int64_t j = span.y.first; j < span.y.end; ++j, y_pos += span.y.step, drow += dpitch) {
    rows.Sample(span.y.TapsAt(y_pos));
    RunRow(sched, stage, drow, 0);
  }
}

// The family as the member collection sees it: one traits type per
// geometry, each scanning the indices of its geometry with the SSE2 bit.
template <uint32_t kGeometryBits>
struct Sse2ScaledFamily {
  static constexpr KernelFamily kFamily = KernelFamily::kSse2Scaled;
  static constexpr uint32_t kFirst = kGeometryBits | kIndexSse2;
  static constexpr uint32_t kEnd = kFirst + 0x200;
  template <KernelKey K>
  static constexpr BlitKernel Kernel() {
    return &Sse2Scaled<K>;
  }
};

}  // namespace kernel_core

#endif  // __SSE2__
