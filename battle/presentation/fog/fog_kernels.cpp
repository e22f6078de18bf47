#include "battle/presentation/fog/fog_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "graphics/surface/sse2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#endif

namespace battle {

namespace {

int32_t SaturateToI32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

uint32_t Reciprocal(int64_t span) {
  return span > 0 ? static_cast<uint32_t>(0xFFFFFFFFu / static_cast<uint64_t>(span)) : 0;
}

// ((value x reciprocal) >> 25), which reaches 128 exactly when the 64-bit
// product reaches 2^32: the vector kernel's ramp.
int32_t VectorRamp(uint32_t value, uint32_t reciprocal) {
  const uint64_t p = uint64_t{value} * reciprocal;
  return (p >> 32) != 0 ? 128 : static_cast<int32_t>(static_cast<uint32_t>(p) >> 25);
}

int32_t ShapeLevel(const FogSpot& sp, int32_t c) {
  c = std::max(c, 0);
  const int32_t d = c < 128 ? std::min(c, sp.t) : std::max(c, sp.t_complement);
  return std::min(d, 256);
}

int32_t Sample(const FogDraw& d, int32_t px, int32_t py, int32_t* y) {
  const uint32_t v = d.ring[FogRingIndex(d.view_x + px, d.view_y + py)];
  *y = static_cast<int32_t>(v >> 16);
  return static_cast<int32_t>(v & 0xFFFF);
}

// The ring's column of each block column of a draw (FogRingIndex's), worked
// out once a draw; a sample is then its row's start plus its column.
std::vector<size_t> RingColumns(const FogDraw& d, int32_t width) {
  std::vector<size_t> columns(static_cast<size_t>(width / 4));
  for (size_t b = 0; b < columns.size(); ++b)
    columns[b] = static_cast<size_t>((d.view_x + static_cast<int32_t>(4 * b)) % kFogRingWidth);
  return columns;
}
size_t RingRow(const FogDraw& d, int32_t py) {
  return static_cast<size_t>((d.view_y + py) % kFogRingHeight) * kFogRingWidth;
}

// The block rows drawn: the last one clipped to the rows that exist.
int32_t DrawnRows(const FogDraw& d, int32_t rows) { return std::min(d.height, rows); }

// A blend toward one colour at one level a: each byte X of a block row's
// four pixels becomes (X keep + add[i]) >> 8, with keep = 256 - a and add
// the colour's byte times a + 1. The sum stays within 16 bits (255 x 257),
// so the row is worked in 16-bit lanes; the loops below are plain enough
// for the compiler to do a row in a few vector instructions.
struct RowTerms {
  uint16_t add[16];
  uint16_t keep;
};
constexpr int32_t kFogTermLevels = 129;  // the levels 0..128 a draw gives

struct RowTermTables {
  RowTerms fog[kFogTermLevels];
  RowTerms tint[kFogTermLevels];
};

void MakeRowTerms(uint32_t colour, RowTerms (&out)[kFogTermLevels]) {
  for (int32_t a = 0; a < kFogTermLevels; ++a) {
    out[a].keep = static_cast<uint16_t>(256 - a);
    for (int i = 0; i < 16; ++i)
      out[a].add[i] = static_cast<uint16_t>(((colour >> (8 * (i % 4))) & 0xFF) * static_cast<uint32_t>(a + 1));
  }
}

inline void ApplyRowTerms(uint8_t (&v)[16], const RowTerms& t) {
  for (int i = 0; i < 16; ++i)
    v[i] = static_cast<uint8_t>(static_cast<uint16_t>(static_cast<uint16_t>(v[i] * t.keep) + t.add[i]) >> 8);
}

// Four pixels of a block row recoloured by the block's levels (each at most
// 128). A blend of level 0 leaves a pixel as it is, so it is not done.
inline void BlendFourPixels(const RowTermTables& terms, uint32_t* four, FogLevels l) {
  uint8_t v[16];
  std::memcpy(v, four, sizeof(v));
  if (l.alpha != 0) ApplyRowTerms(v, terms.fog[l.alpha]);
  if (l.beta != 0) ApplyRowTerms(v, terms.tint[l.beta]);
  std::memcpy(four, v, sizeof(v));
}

template <typename Levels>
void DrawScalar(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows, Levels levels) {
  RowTermTables terms;
  MakeRowTerms(d.fog_colour, terms.fog);
  MakeRowTerms(d.tint_colour, terms.tint);
  const int32_t height = DrawnRows(d, rows);
  const int32_t width = (d.width + 3) & ~3;
  for (int32_t py = 0; py < height; py += 4) {
    for (int32_t px = 0; px < width; px += 4) {
      int32_t y;
      const int32_t x = Sample(d, px, py, &y);
      const FogLevels l = levels(d, x, y);
      if (l.alpha == 0 && l.beta == 0) continue;
      for (int32_t r = py; r < std::min(py + 4, height); ++r)
        BlendFourPixels(terms, pixels + static_cast<size_t>(r) * pitch + static_cast<size_t>(px), l);
    }
  }
}

// Both kernels work in tiles of 16 x 4 blocks. A tile's blocks sample field
// positions within a small box, and the circles are first tested against
// that box: a circle that leaves every point of the box at full fog is left
// out of the tile's blocks, which changes no block's levels.
constexpr int32_t kTileBlocksX = 16;
constexpr int32_t kTileBlocksY = 4;

// What a tile does with one circle: leaves it out (full fog over the whole
// box), keeps it, or is clear (the box lies inside its inner edge).
enum class CircleInBox { kLeftOut, kKept, kClearsBox };

// The square distances from a circle's centre to the nearest and the
// farthest point of the box [x0, x1] x [y0, y1].
struct BoxReach {
  int64_t nearest;
  int64_t farthest;
};
BoxReach ReachOfBox(int64_t cx, int64_t cy, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
  const int64_t nx = cx < x0 ? x0 - cx : cx > x1 ? cx - x1 : 0;
  const int64_t ny = cy < y0 ? y0 - cy : cy > y1 ? cy - y1 : 0;
  const int64_t fx = std::max(cx - x0, x1 - cx), fy = std::max(cy - y0, y1 - cy);
  return {nx * nx + ny * ny, fx * fx + fy * fy};
}

// Circle k of `g` as circle n of `out` (four to a group).
void PutCircle(const FogCircleGroup& g, int k, FogCircleGroup* out, int n) {
  FogCircleGroup& o = out[n / 4];
  o.inner[n % 4] = g.inner[k];
  o.outer[n % 4] = g.outer[k];
  o.reciprocal[n % 4] = g.reciprocal[k];
  o.centre[n % 4] = g.centre[k];
}

// The first `count` circles of the draw that `test` keeps for a tile,
// in order, into `out`; how many. When one clears the box, *clear is set
// and none is kept. `test(g, k, i, cx, cy)` sees circle i (circle k of
// group g) with its centre.
template <typename Test>
int TileCircles(const FogDraw& d, int count, Test test, FogCircleGroup* out, bool* clear) {
  *clear = false;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const FogCircleGroup& g = d.circles[i / 4];
    const int k = i % 4;
    const int32_t cx = static_cast<int16_t>(g.centre[k] & 0xFFFF);
    const int32_t cy = static_cast<int16_t>(g.centre[k] >> 16);
    const CircleInBox in = test(g, k, i, cx, cy);
    if (in == CircleInBox::kLeftOut) continue;
    if (in == CircleInBox::kClearsBox) {
      *clear = true;
      return 0;
    }
    PutCircle(g, k, out, n++);
  }
  return n;
}

// The portable arithmetic's circles that may lower α somewhere in the box
// [x0, x1] x [y0, y1] (field positions): those whose square distance to
// the box's nearest point lies below their outer edge.
int NearCircles(const FogDraw& d, int32_t x0, int32_t x1, int32_t y0, int32_t y1, FogCircleGroup* out, bool* clear) {
  const auto test = [&](const FogCircleGroup& g, int k, int, int32_t cx, int32_t cy) {
    const BoxReach r = ReachOfBox(cx, cy, x0, x1, y0, y1);
    if (r.nearest >= std::max(g.inner[k], g.outer[k])) return CircleInBox::kLeftOut;
    return r.farthest < g.inner[k] ? CircleInBox::kClearsBox : CircleInBox::kKept;
  };
  return TileCircles(d, d.circle_count, test, out, clear);
}

}  // namespace

FogSpot MakeFogSpot(int32_t c, int32_t e, int32_t g, int32_t t, int16_t x, int16_t y, int16_t hx, int16_t hy) {
  FogSpot s;
  if (e > 50 && c > 50) {
    auto product = [](int64_t a, int64_t b) { return SaturateToI32(((a * a) >> 8) * ((b * b) >> 8)); };
    s.inner = product(e - 50, c - 50);
    s.middle = product(e - 12, c - 12);
    s.outer = product(e, c);
  }
  s.t = t;
  s.t_complement = 256 - t;
  s.x = x;
  s.y = y;
  s.hx = hx;
  s.hy = hy;
  s.e = static_cast<int16_t>(e);
  s.c = static_cast<int16_t>(c);
  s.g = g;
  s.reciprocal_inner = Reciprocal(int64_t{s.middle} - s.inner);
  s.reciprocal_outer = Reciprocal(int64_t{s.outer} - s.middle);
  return s;
}

namespace {

int32_t PortableAlpha(const FogDraw& d, int32_t x, int32_t y) {
  // α is the least of the circles' ramps. A ramp floor(n / span) is below
  // the least so far only when n < least x span, so the division is done
  // only for a circle that lowers it, and none once it is 0.
  int32_t o = 128;
  for (int i = 0; i < d.circle_count && o != 0; ++i) {
    const FogCircleGroup& g = d.circles[i / 4];
    const int32_t cx = static_cast<int16_t>(g.centre[i % 4] & 0xFFFF);
    const int32_t cy = static_cast<int16_t>(g.centre[i % 4] >> 16);
    const int64_t s = int64_t{y - cy} * (y - cy) + int64_t{x - cx} * (x - cx);
    const int32_t inner = g.inner[i % 4], outer = g.outer[i % 4];
    if (s < inner) {
      o = 0;
    } else if (s < outer) {
      const int64_t n = (s - inner) * 128, span = std::max<int64_t>(1, int64_t{outer} - inner);
      if (n < o * span) o = static_cast<int32_t>(n / span);
    }
  }
  return o;
}

int32_t PortableBeta(const FogDraw& d, int32_t x, int32_t y) {
  int32_t dl = 256;
  if (d.spot != nullptr) {
    const FogSpot& sp = *d.spot;
    const int64_t dx = sp.x - x, dy = sp.y - y;
    const int64_t across = (sp.hy * dx - sp.hx * dy) / 32768;
    const int64_t along = (sp.hx * dx + sp.hy * dy) / 32768;
    const int64_t p = (sp.c * across) >> 8, q = (sp.e * (along + sp.g)) >> 8;
    const int64_t s = SaturateToI32(p * p + q * q);
    int64_t c;
    if (s < sp.inner)
      c = 0;
    else if (s < sp.middle)
      c = (s - sp.inner) * 128 / std::max<int64_t>(1, int64_t{sp.middle} - sp.inner);
    else if (s < sp.outer)
      c = (s - sp.middle) * 128 / std::max<int64_t>(1, int64_t{sp.outer} - sp.middle) + 128;
    else
      c = 256;
    dl = ShapeLevel(sp, static_cast<int32_t>(c));
  }
  return dl < 32 ? 32 : dl < 128 ? dl : dl < 256 ? 256 - dl : 0;
}

// The least |v| of the integers v in [lo, hi].
int64_t LeastAbs(int64_t lo, int64_t hi) { return lo <= 0 && hi >= 0 ? 0 : std::min(std::llabs(lo), std::llabs(hi)); }

// The ranges over the box [x0, x1] x [y0, y1] of the shape's two terms
// before their division by the facing's length: across (hy dx - hx dy) and
// along (hx dx + hy dy). Both are linear in the position, so their ranges
// are those of the box's corners.
struct ShapeTermRanges {
  int64_t across_lo = INT64_MAX, across_hi = INT64_MIN, along_lo = INT64_MAX, along_hi = INT64_MIN;
};
ShapeTermRanges ShapeTermsOverBox(const FogSpot& sp, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  ShapeTermRanges r;
  const int32_t xs[2] = {x0, x1}, ys[2] = {y0, y1};
  for (int i = 0; i < 4; ++i) {
    const int64_t dx = sp.x - xs[i & 1], dy = sp.y - ys[i >> 1];
    const int64_t across = sp.hy * dx - sp.hx * dy, along = sp.hx * dx + sp.hy * dy;
    r.across_lo = std::min(r.across_lo, across), r.across_hi = std::max(r.across_hi, across);
    r.along_lo = std::min(r.along_lo, along), r.along_hi = std::max(r.along_hi, along);
  }
  return r;
}

// Whether the portable arithmetic's shape gives no tint anywhere in the box
// [x0, x1] x [y0, y1]: a lower bound of its square distance over the box
// reaches every threshold, so each point's level is 256. Truncation keeps
// both the terms' order and the bounds.
bool PortableShapeMissesBox(const FogDraw& d, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  if (d.spot == nullptr) return true;
  const FogSpot& sp = *d.spot;
  if (sp.c < 0 || sp.e < 0) return false;
  const ShapeTermRanges r = ShapeTermsOverBox(sp, x0, x1, y0, y1);
  const int64_t across = LeastAbs(r.across_lo, r.across_hi) / 32768;
  const int64_t along = LeastAbs(r.along_lo / 32768 + sp.g, r.along_hi / 32768 + sp.g);
  const int64_t p = (sp.c * across) >> 8, q = (sp.e * along) >> 8;
  return SaturateToI32(p * p + q * q) >= std::max({sp.inner, sp.middle, sp.outer});
}

}  // namespace

FogLevels FogBlockLevels(const FogDraw& d, int32_t x, int32_t y) {
  return {PortableAlpha(d, x, y), PortableBeta(d, x, y)};
}

namespace {

int32_t VectorShape(const FogDraw& d, int32_t x, int32_t y) {
  if (d.spot == nullptr) return 256;
  const FogSpot& sp = *d.spot;
  const int64_t dx = sp.x - x, dy = sp.y - y;
  // Arithmetic shifts: negative quotients go toward minus infinity.
  const int64_t across = (sp.hy * dx - sp.hx * dy) >> 15;
  const int64_t along = (sp.hx * dx + sp.hy * dy) >> 15;
  const int64_t p = std::min<int64_t>(32767, (std::llabs(across) * sp.c) >> 8);
  const int64_t q = std::min<int64_t>(32767, (std::llabs(along + sp.g) * sp.e) >> 8);
  const int32_t s = static_cast<int32_t>(p * p + q * q);
  int32_t c;
  if (s < sp.inner)
    c = 0;
  else if (s < sp.middle)
    c = VectorRamp(static_cast<uint32_t>(s - sp.inner), sp.reciprocal_inner);
  else if (s < sp.outer)
    c = VectorRamp(static_cast<uint32_t>(s - sp.middle), sp.reciprocal_outer) + 128;
  else
    c = 256;
  return ShapeLevel(sp, c);
}

int32_t VectorBeta(int32_t dl) { return std::min(dl, 256 - dl); }

}  // namespace

FogLevels FogBlockLevelsVector(const FogDraw& d, int32_t x, int32_t y) {
  int32_t o = 128;
  const int groups = (d.circle_count + 3) / 4;
  for (int i = 0; i < groups * 4; ++i) {
    const FogCircleGroup& g = d.circles[i / 4];
    const int16_t dx = static_cast<int16_t>(x - static_cast<int16_t>(g.centre[i % 4] & 0xFFFF));
    const int16_t dy = static_cast<int16_t>(y - static_cast<int16_t>(g.centre[i % 4] >> 16));
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(dx * dx) + static_cast<uint32_t>(dy * dy));
    const int32_t a =
        s < g.inner[i % 4] ? 0 : VectorRamp(static_cast<uint32_t>(s - g.inner[i % 4]), g.reciprocal[i % 4]);
    o = std::min(o, a);
  }
  return {o, VectorBeta(VectorShape(d, x, y))};
}

// The portable kernel works a strip of tiles (4 block rows over the whole
// width) at a time: the levels of its blocks first, then its pixels row
// after row, so the back buffer is read and written in order. A tile that
// no circle reaches and the shape does not tint is fogged at one level, one
// inside a circle's inner edge is clear: their rows take no per-block
// steps.
void DrawFogPortable(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows) {
  if (d.ring == nullptr || pixels == nullptr) return;
  const int32_t height = DrawnRows(d, rows);
  const int32_t width = (d.width + 3) & ~3;
  RowTermTables terms;
  MakeRowTerms(d.fog_colour, terms.fog);
  MakeRowTerms(d.tint_colour, terms.tint);
  FogCircleGroup near[kFogCircleGroups];
  int32_t xs[kTileBlocksY][kTileBlocksX], ys[kTileBlocksY][kTileBlocksX];
  const std::vector<size_t> columns = RingColumns(d, width);
  const size_t blocks_across = static_cast<size_t>(width / 4);
  const size_t tiles_across = (blocks_across + kTileBlocksX - 1) / kTileBlocksX;
  std::vector<FogLevels> levels(blocks_across * kTileBlocksY);
  // Per tile of the strip: its one fog level (0 for clear), or -1 when its
  // blocks have their own levels.
  std::vector<int16_t> uniform(tiles_across);
  for (int32_t ty = 0; ty < height; ty += 4 * kTileBlocksY) {
    const int32_t tile_h = std::min(4 * kTileBlocksY, height - ty);
    for (int32_t tx = 0; tx < width; tx += 4 * kTileBlocksX) {
      const int32_t tile_w = std::min(4 * kTileBlocksX, width - tx);
      int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
      for (int32_t by = 0; by * 4 < tile_h; ++by) {
        const uint32_t* ring = d.ring + RingRow(d, ty + 4 * by);
        for (int32_t bx = 0; bx * 4 < tile_w; ++bx) {
          const uint32_t v = ring[columns[static_cast<size_t>(tx / 4 + bx)]];
          const auto x = static_cast<int32_t>(v & 0xFFFF), y = static_cast<int32_t>(v >> 16);
          xs[by][bx] = x;
          ys[by][bx] = y;
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      }
      FogDraw local = d;
      local.circles = near;
      bool clear = false;
      local.circle_count = NearCircles(d, x0, x1, y0, y1, near, &clear);
      const bool no_tint = PortableShapeMissesBox(d, x0, x1, y0, y1);
      int16_t& level = uniform[static_cast<size_t>(tx / (4 * kTileBlocksX))];
      level = !no_tint ? -1 : clear ? 0 : local.circle_count == 0 ? 128 : -1;
      if (level >= 0) continue;
      for (int32_t by = 0; by * 4 < tile_h; ++by) {
        FogLevels* out = levels.data() + static_cast<size_t>(by) * blocks_across + static_cast<size_t>(tx / 4);
        for (int32_t bx = 0; bx * 4 < tile_w; ++bx) {
          out[bx].alpha = clear ? 0 : PortableAlpha(local, xs[by][bx], ys[by][bx]);
          out[bx].beta = no_tint ? 0 : PortableBeta(d, xs[by][bx], ys[by][bx]);
        }
      }
    }
    for (int32_t r = ty; r < ty + tile_h; ++r) {
      const FogLevels* l = levels.data() + static_cast<size_t>((r - ty) / 4) * blocks_across;
      uint32_t* row = pixels + static_cast<size_t>(r) * pitch;
      for (size_t t = 0; t < tiles_across; ++t) {
        const size_t b0 = t * kTileBlocksX, b1 = std::min(blocks_across, b0 + kTileBlocksX);
        if (uniform[t] > 0) {
          const RowTerms& fog = terms.fog[uniform[t]];
          for (size_t b = b0; b < b1; ++b) {
            uint8_t v[16];
            std::memcpy(v, row + 4 * b, sizeof(v));
            ApplyRowTerms(v, fog);
            std::memcpy(row + 4 * b, v, sizeof(v));
          }
        } else if (uniform[t] < 0) {
          for (size_t b = b0; b < b1; ++b)
            if (l[b].alpha != 0 || l[b].beta != 0) BlendFourPixels(terms, row + 4 * b, l[b]);
        }
      }
    }
  }
}

#if defined(__SSE2__)

namespace {

// blend(P, K, a) on four pixels: each byte (P (256 - a) + K (a + 1)) >> 8;
// the sum stays within 16 bits (255 x 257).
__m128i BlendFour(__m128i p, __m128i k16, int32_t a) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(256 - a));
  const __m128i add = _mm_mullo_epi16(k16, _mm_set1_epi16(static_cast<int16_t>(a + 1)));
  const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), keep), add), 8);
  const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), keep), add), 8);
  return _mm_packus_epi16(lo, hi);
}

// The vector kernel's tiles also leave out a shape that gives no tint
// anywhere in the box.

CircleInBox VectorCircleInBox(const FogCircleGroup& g, int k, int64_t full_at, int32_t cx, int32_t cy, int32_t x0,
                              int32_t x1, int32_t y0, int32_t y1) {
  // The lanes' differences stay within 16 bits over the whole box: the
  // smallest square distance is exact, and above it the ramp is full once
  // (s - inner) x reciprocal reaches 2^32.
  const bool exact = x0 - cx >= -32767 && x1 - cx <= 32767 && y0 - cy >= -32767 && y1 - cy <= 32767;
  if (!exact) return CircleInBox::kKept;
  const BoxReach r = ReachOfBox(cx, cy, x0, x1, y0, y1);
  if (g.reciprocal[k] != 0 && r.nearest - g.inner[k] >= full_at) return CircleInBox::kLeftOut;
  // The box's farthest point inside the inner edge: α 0 everywhere in it.
  return r.farthest < g.inner[k] ? CircleInBox::kClearsBox : CircleInBox::kKept;
}

// The circles of the draw (indices, in order) that VectorCircleInBox does
// not leave out of the box [x0, x1] x [y0, y1]; how many. A circle left out
// of a box is left out of every box inside it, so a strip's list holds
// every circle any of its tiles can keep or be cleared by.
int VectorBoxCandidates(const FogDraw& d, const int64_t* full_at, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                        int* out) {
  int n = 0;
  for (int i = 0; i < (d.circle_count + 3) / 4 * 4; ++i) {
    const FogCircleGroup& g = d.circles[i / 4];
    const int k = i % 4;
    const int32_t cx = static_cast<int16_t>(g.centre[k] & 0xFFFF);
    const int32_t cy = static_cast<int16_t>(g.centre[k] >> 16);
    if (VectorCircleInBox(g, k, full_at[i], cx, cy, x0, x1, y0, y1) != CircleInBox::kLeftOut) out[n++] = i;
  }
  return n;
}

// The circles among `candidates` that may lower α somewhere in the box [x0,
// x1] x [y0, y1] (the 16-bit lanes of the samples), in order, in groups of
// four (the last group filled with its last circle: a minimum does not
// change by it); how many were kept (before the filling). When one clears
// the box, *clear is set and none is kept.
int VectorTileCircles(const FogDraw& d, const int64_t* full_at, const int* candidates, int candidate_count, int32_t x0,
                      int32_t x1, int32_t y0, int32_t y1, FogCircleGroup* out, bool* clear) {
  *clear = false;
  int n = 0;
  for (int c = 0; c < candidate_count; ++c) {
    const int i = candidates[c];
    const FogCircleGroup& g = d.circles[i / 4];
    const int k = i % 4;
    const int32_t cx = static_cast<int16_t>(g.centre[k] & 0xFFFF);
    const int32_t cy = static_cast<int16_t>(g.centre[k] >> 16);
    const CircleInBox in = VectorCircleInBox(g, k, full_at[i], cx, cy, x0, x1, y0, y1);
    if (in == CircleInBox::kLeftOut) continue;
    if (in == CircleInBox::kClearsBox) {
      *clear = true;
      return 0;
    }
    PutCircle(g, k, out, n++);
  }
  if (n == 0) return 0;
  for (int m = n; m % 4 != 0; ++m) PutCircle(out[(n - 1) / 4], (n - 1) % 4, out, m);
  return n;
}

// The smallest and largest |floor(v / 2^15) + g| of the v in [lo, hi]
// (the shift keeps their order).
void AbsRange(int64_t lo, int64_t hi, int64_t g, int64_t* least, int64_t* most) {
  const int64_t a = (lo >> 15) + g, b = (hi >> 15) + g;
  *least = LeastAbs(a, b);
  *most = std::max(std::llabs(a), std::llabs(b));
}

// Whether the shape tints no point of the box [x0, x1] x [y0, y1] (field
// positions): its square distance is beyond the outer edge everywhere, or
// (with a glow of 0 or more) inside the inner one everywhere.
bool ShapeMissesBox(const FogDraw& d, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  if (d.spot == nullptr) return true;
  const FogSpot& sp = *d.spot;
  if (sp.c < 0 || sp.e < 0) return false;
  const ShapeTermRanges r = ShapeTermsOverBox(sp, x0, x1, y0, y1);
  int64_t a_lo, a_hi, b_lo, b_hi;
  AbsRange(r.across_lo, r.across_hi, 0, &a_lo, &a_hi);
  AbsRange(r.along_lo, r.along_hi, sp.g, &b_lo, &b_hi);
  auto square = [&sp](int64_t a, int64_t b) {
    const int64_t p = std::min<int64_t>(32767, (a * sp.c) >> 8), q = std::min<int64_t>(32767, (b * sp.e) >> 8);
    return p * p + q * q;
  };
  const int64_t s_lo = square(a_lo, b_lo), s_hi = square(a_hi, b_hi);
  if (s_lo >= std::max({sp.inner, sp.middle, sp.outer})) return true;
  return sp.t >= 0 && s_hi < sp.inner;
}

// The blend's terms of one level for the 16-bit lanes of two pixels: the
// pixel's weight 256 - a and the colour's part K (a + 1). Level 0 leaves a
// pixel as it is, so its terms are 256 and 0 ((X 256) >> 8 = X), and a
// block without fog or tint takes the same steps as the others.
struct alignas(32) FogTerms {
  uint16_t keep[8];
  uint16_t add[8];
};
void MakeTerms(uint32_t colour, FogTerms (&out)[kFogTermLevels]) {
  for (int32_t a = 0; a < kFogTermLevels; ++a)
    for (int lane = 0; lane < 8; ++lane) {
      const uint32_t k = (colour >> (8 * (lane % 4))) & 0xFF;
      out[a].keep[lane] = static_cast<uint16_t>(a == 0 ? 256 : 256 - a);
      out[a].add[lane] = static_cast<uint16_t>(a == 0 ? 0 : k * static_cast<uint32_t>(a + 1));
    }
}

// What a row blender reads: a block row's levels and the terms of both
// colours, and for each tile (kTileBlocksX blocks) the one fog level of all
// its blocks when they share it without a tint, else -1.
struct FogRowLevels {
  const int16_t* alphas;
  const int16_t* betas;
  size_t blocks;
  const FogTerms* fog;
  const FogTerms* tint;
  const int16_t* uniform;
  // The fog colour is black: every fog term's add is 0.
  bool black_fog;
};
using FogRowBlend = void (*)(uint32_t* row, const FogRowLevels& l);

// (X keep + add) >> 8 on the 16-bit lanes of lo and hi.
inline void ApplyTerms(__m128i* lo, __m128i* hi, const FogTerms& t) {
  const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(t.keep));
  const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(t.add));
  *lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(*lo, keep), add), 8);
  *hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(*hi, keep), add), 8);
}

// One block row's four pixels: the fog, then the tint, in 16-bit lanes
// throughout (each result fits a byte, so the pack saturates nothing).
inline void BlendBlockRow(uint32_t* four, int32_t alpha, int32_t beta, const FogRowLevels& l) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four));
  __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
  ApplyTerms(&lo, &hi, l.fog[alpha]);
  if (beta != 0) ApplyTerms(&lo, &hi, l.tint[beta]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(four), _mm_packus_epi16(lo, hi));
}

// Blocks b0..b1 of a row that share the fog level `alpha` (not 0) and have
// no tint: one set of terms for the whole span.
void BlendSpanSse2(uint32_t* row, size_t b0, size_t b1, const FogTerms& t, bool black) {
  if (black) {
    // (X keep) >> 8 is the high half of (X << 8) keep: each byte is
    // multiplied in place, without unpacking.
    const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(t.keep));
    const __m128i high = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    size_t b = b0;
    for (; b + 2 <= b1; b += 2) {
      auto* eight = reinterpret_cast<__m128i*>(row + 4 * b);
      const __m128i p0 = _mm_loadu_si128(eight), p1 = _mm_loadu_si128(eight + 1);
      const __m128i odd0 = _mm_mulhi_epu16(_mm_and_si128(p0, high), keep);
      const __m128i odd1 = _mm_mulhi_epu16(_mm_and_si128(p1, high), keep);
      const __m128i even0 = _mm_mulhi_epu16(_mm_slli_epi16(p0, 8), keep);
      const __m128i even1 = _mm_mulhi_epu16(_mm_slli_epi16(p1, 8), keep);
      _mm_storeu_si128(eight, _mm_or_si128(_mm_slli_epi16(odd0, 8), even0));
      _mm_storeu_si128(eight + 1, _mm_or_si128(_mm_slli_epi16(odd1, 8), even1));
    }
    for (; b < b1; ++b) {
      auto* four = reinterpret_cast<__m128i*>(row + 4 * b);
      const __m128i p = _mm_loadu_si128(four);
      const __m128i odd = _mm_mulhi_epu16(_mm_and_si128(p, high), keep);
      const __m128i even = _mm_mulhi_epu16(_mm_slli_epi16(p, 8), keep);
      _mm_storeu_si128(four, _mm_or_si128(_mm_slli_epi16(odd, 8), even));
    }
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  for (size_t b = b0; b < b1; ++b) {
    auto* four = reinterpret_cast<__m128i*>(row + 4 * b);
    const __m128i p = _mm_loadu_si128(four);
    __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
    ApplyTerms(&lo, &hi, t);
    _mm_storeu_si128(four, _mm_packus_epi16(lo, hi));
  }
}

void BlendRowSse2(uint32_t* row, const FogRowLevels& l) {
  for (size_t b0 = 0; b0 < l.blocks; b0 += kTileBlocksX) {
    const size_t b1 = std::min(l.blocks, b0 + kTileBlocksX);
    const int32_t uniform = l.uniform[b0 / kTileBlocksX];
    if (uniform == 0) continue;
    if (uniform > 0) {
      BlendSpanSse2(row, b0, b1, l.fog[uniform], l.black_fog);
      continue;
    }
    for (size_t b = b0; b < b1; ++b) {
      const int32_t alpha = l.alphas[b], beta = l.betas[b];
      if ((alpha | beta) == 0) continue;
      BlendBlockRow(row + 4 * b, alpha, beta, l);
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define ORVEX_FOG_AVX2 1

// (X keep + add) >> 8 on the 16-bit lanes of lo and hi, the low halves
// with t0's terms and the high halves with t1's.
__attribute__((target("avx2"))) inline void ApplyPairTerms(__m256i* lo, __m256i* hi, const FogTerms& t0,
                                                           const FogTerms& t1) {
  const __m256i keep =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t0.keep))),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(t1.keep)), 1);
  const __m256i add =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t0.add))),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(t1.add)), 1);
  *lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(*lo, keep), add), 8);
  *hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(*hi, keep), add), 8);
}

// Two blocks a step: each 128-bit half of a vector holds one block's row,
// and the unpacks and the pack stay within their halves, so each half
// takes its own block's terms.
__attribute__((target("avx2"))) void BlendRowAvx2(uint32_t* row, const FogRowLevels& l) {
  const __m256i zero = _mm256_setzero_si256();
  for (size_t b0 = 0; b0 < l.blocks; b0 += kTileBlocksX) {
    const size_t b1 = std::min(l.blocks, b0 + kTileBlocksX);
    const int32_t uniform = l.uniform[b0 / kTileBlocksX];
    if (uniform == 0) continue;
    size_t b = b0;
    if (uniform > 0) {
      const FogTerms& t = l.fog[uniform];
      const __m256i keep = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.keep)));
      const __m256i add = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.add)));
      if (l.black_fog) {
        // As BlendSpanSse2 does for a black fog.
        const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
        for (; b + 2 <= b1; b += 2) {
          auto* eight = reinterpret_cast<__m256i*>(row + 4 * b);
          const __m256i p = _mm256_loadu_si256(eight);
          const __m256i odd = _mm256_mulhi_epu16(_mm256_and_si256(p, high), keep);
          const __m256i even = _mm256_mulhi_epu16(_mm256_slli_epi16(p, 8), keep);
          _mm256_storeu_si256(eight, _mm256_or_si256(_mm256_slli_epi16(odd, 8), even));
        }
      }
      for (; b + 2 <= b1; b += 2) {
        auto* eight = reinterpret_cast<__m256i*>(row + 4 * b);
        const __m256i p = _mm256_loadu_si256(eight);
        __m256i lo = _mm256_unpacklo_epi8(p, zero), hi = _mm256_unpackhi_epi8(p, zero);
        lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lo, keep), add), 8);
        hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(hi, keep), add), 8);
        _mm256_storeu_si256(eight, _mm256_packus_epi16(lo, hi));
      }
      if (b < b1) BlendSpanSse2(row, b, b1, t, l.black_fog);
      continue;
    }
    for (; b + 2 <= b1; b += 2) {
      const int32_t a0 = l.alphas[b], a1 = l.alphas[b + 1], t0 = l.betas[b], t1 = l.betas[b + 1];
      if ((a0 | a1 | t0 | t1) == 0) continue;
      auto* eight = reinterpret_cast<__m256i*>(row + 4 * b);
      const __m256i p = _mm256_loadu_si256(eight);
      __m256i lo = _mm256_unpacklo_epi8(p, zero), hi = _mm256_unpackhi_epi8(p, zero);
      ApplyPairTerms(&lo, &hi, l.fog[a0], l.fog[a1]);
      if ((t0 | t1) != 0) ApplyPairTerms(&lo, &hi, l.tint[t0], l.tint[t1]);
      _mm256_storeu_si256(eight, _mm256_packus_epi16(lo, hi));
    }
    if (b < b1) {
      const int32_t alpha = l.alphas[b], beta = l.betas[b];
      if ((alpha | beta) != 0) BlendBlockRow(row + 4 * b, alpha, beta, l);
    }
  }
}

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#endif

// The fog levels of up to 16 blocks (their samples, x in the low and y in
// the high half, as VectorAlpha packs them) over `count` circles, one block
// a lane: VectorAlpha's arithmetic circle by circle, into out.
using FogAlphaRow = void (*)(const uint32_t* samples, int32_t blocks, const FogCircleGroup* circles, int count,
                             int16_t* out);

// α of one circle (centre, inner, reciprocal in every lane) at four
// samples.
inline __m128i CircleAlpha(__m128i at, __m128i centre, __m128i inner, __m128i recip) {
  const __m128i delta = _mm_sub_epi16(at, centre);
  const __m128i s = _mm_madd_epi16(delta, delta);
  const __m128i below = _mm_cmplt_epi32(s, inner);
  const __m128i span = _mm_sub_epi32(s, inner);
  const __m128i even = _mm_mul_epu32(span, recip);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(span, 32), recip);
  const __m128i e = _mm_shuffle_epi32(even, _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i od = _mm_shuffle_epi32(odd, _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i lo_lanes = _mm_unpacklo_epi32(e, od);
  const __m128i hi_lanes = _mm_unpackhi_epi32(e, od);
  const __m128i full = _mm_cmpeq_epi32(hi_lanes, _mm_setzero_si128());
  const __m128i a =
      _mm_or_si128(_mm_and_si128(full, _mm_srli_epi32(lo_lanes, 25)), _mm_andnot_si128(full, _mm_set1_epi32(128)));
  return _mm_andnot_si128(below, a);
}

void AlphaRowSse2(const uint32_t* samples, int32_t blocks, const FogCircleGroup* circles, int count, int16_t* out) {
  __m128i at[4], o[4];
  for (int v = 0; v < 4; ++v) {
    at[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 4 * v));
    o[v] = _mm_set1_epi32(128);
  }
  const int vectors = (blocks + 3) / 4;
  for (int i = 0; i < count; ++i) {
    const FogCircleGroup& g = circles[i / 4];
    const __m128i centre = _mm_set1_epi32(static_cast<int32_t>(g.centre[i % 4]));
    const __m128i inner = _mm_set1_epi32(g.inner[i % 4]);
    const __m128i recip = _mm_set1_epi32(static_cast<int32_t>(g.reciprocal[i % 4]));
    for (int v = 0; v < vectors; ++v) o[v] = _mm_min_epi16(o[v], CircleAlpha(at[v], centre, inner, recip));
  }
  alignas(16) int16_t levels[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(levels), _mm_packs_epi32(o[0], o[1]));
  _mm_store_si128(reinterpret_cast<__m128i*>(levels + 8), _mm_packs_epi32(o[2], o[3]));
  std::memcpy(out, levels, static_cast<size_t>(blocks) * sizeof(int16_t));
}

#if defined(ORVEX_FOG_AVX2)
__attribute__((target("avx2"))) inline __m256i CircleAlphaAvx2(__m256i at, __m256i centre, __m256i inner,
                                                               __m256i recip) {
  const __m256i delta = _mm256_sub_epi16(at, centre);
  const __m256i s = _mm256_madd_epi16(delta, delta);
  const __m256i below = _mm256_cmpgt_epi32(inner, s);
  const __m256i span = _mm256_sub_epi32(s, inner);
  const __m256i even = _mm256_mul_epu32(span, recip);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(span, 32), recip);
  const __m256i e = _mm256_shuffle_epi32(even, _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i od = _mm256_shuffle_epi32(odd, _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i lo_lanes = _mm256_unpacklo_epi32(e, od);
  const __m256i hi_lanes = _mm256_unpackhi_epi32(e, od);
  const __m256i full = _mm256_cmpeq_epi32(hi_lanes, _mm256_setzero_si256());
  const __m256i a = _mm256_blendv_epi8(_mm256_set1_epi32(128), _mm256_srli_epi32(lo_lanes, 25), full);
  return _mm256_andnot_si256(below, a);
}

__attribute__((target("avx2"))) void AlphaRowAvx2(const uint32_t* samples, int32_t blocks,
                                                  const FogCircleGroup* circles, int count, int16_t* out) {
  const __m256i at0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples));
  const __m256i at1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 8));
  __m256i o0 = _mm256_set1_epi32(128), o1 = o0;
  if (blocks > 8) {
    for (int i = 0; i < count; ++i) {
      const FogCircleGroup& g = circles[i / 4];
      const __m256i centre = _mm256_set1_epi32(static_cast<int32_t>(g.centre[i % 4]));
      const __m256i inner = _mm256_set1_epi32(g.inner[i % 4]);
      const __m256i recip = _mm256_set1_epi32(static_cast<int32_t>(g.reciprocal[i % 4]));
      o0 = _mm256_min_epi16(o0, CircleAlphaAvx2(at0, centre, inner, recip));
      o1 = _mm256_min_epi16(o1, CircleAlphaAvx2(at1, centre, inner, recip));
    }
  } else {
    for (int i = 0; i < count; ++i) {
      const FogCircleGroup& g = circles[i / 4];
      o0 = _mm256_min_epi16(o0, CircleAlphaAvx2(at0, _mm256_set1_epi32(static_cast<int32_t>(g.centre[i % 4])),
                                                _mm256_set1_epi32(g.inner[i % 4]),
                                                _mm256_set1_epi32(static_cast<int32_t>(g.reciprocal[i % 4]))));
    }
  }
  // The pack works within halves: lanes 0-3 of o0, 0-3 of o1, 4-7 of o0,
  // 4-7 of o1; the permute puts them in order.
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(o0, o1), _MM_SHUFFLE(3, 1, 2, 0));
  alignas(32) int16_t levels[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(levels), packed);
  std::memcpy(out, levels, static_cast<size_t>(blocks) * sizeof(int16_t));
}
#endif

// A block row whose levels lie outside 0..128 (a hand-made shape): the
// blend's terms worked out for the block.
void BlendRowAnyLevel(uint32_t* row, const FogRowLevels& l, __m128i fog16, __m128i tint16) {
  for (size_t b = 0; b < l.blocks; ++b) {
    const int32_t alpha = l.alphas[b], beta = l.betas[b];
    if (alpha == 0 && beta == 0) continue;
    auto* four = reinterpret_cast<__m128i*>(row + 4 * b);
    __m128i p = _mm_loadu_si128(four);
    if (alpha != 0) p = BlendFour(p, fog16, alpha);
    if (beta != 0) p = BlendFour(p, tint16, beta);
    _mm_storeu_si128(four, p);
  }
}

// The vector kernels: the levels of a strip of tiles (4 block rows over the
// whole width) computed first, the strip's pixels then blended row after
// row by `blend`, so the back buffer is read and written in order.
void DrawFogVector(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows, FogAlphaRow alpha_row,
                   FogRowBlend blend) {
  if (d.ring == nullptr || pixels == nullptr) return;
  const int32_t height = DrawnRows(d, rows);
  const int32_t width = (d.width + 3) & ~3;
  const __m128i zero = _mm_setzero_si128();
  const __m128i fog16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(d.fog_colour)), zero);
  const __m128i tint16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(d.tint_colour)), zero);
  FogTerms fog_terms[kFogTermLevels], tint_terms[kFogTermLevels];
  MakeTerms(d.fog_colour, fog_terms);
  MakeTerms(d.tint_colour, tint_terms);
  FogCircleGroup near[kFogCircleGroups];
  // Each circle's (s - inner) from which its ramp is full: the least with
  // (s - inner) x reciprocal reaching 2^32.
  int64_t full_at[kFogCircleGroups * 4] = {};
  for (int i = 0; i < (d.circle_count + 3) / 4 * 4; ++i)
    if (const uint32_t recip = d.circles[i / 4].reciprocal[i % 4]; recip != 0)
      full_at[i] = ((int64_t{1} << 32) + recip - 1) / recip;
  const size_t blocks_across = static_cast<size_t>(width / 4);
  std::vector<int16_t> alphas(blocks_across * kTileBlocksY), betas(blocks_across * kTileBlocksY);
  std::vector<int16_t> uniform((blocks_across + kTileBlocksX - 1) / kTileBlocksX);
  const std::vector<size_t> columns = RingColumns(d, width);
  // A strip's samples as read, four block rows (x in the low and y in the
  // high half), each row with a tile's width to spare: a tile's alpha row
  // reads 16 lanes, and the lanes past the last block are not kept.
  const size_t sample_stride = blocks_across + kTileBlocksX;
  std::vector<uint32_t> samples(sample_stride * kTileBlocksY);
  // Per tile of the strip, its samples' boxes: as 16-bit lanes (the
  // circles) and as field positions (the shape).
  struct TileBoxes {
    int32_t lx0, lx1, ly0, ly1, fx0, fx1, fy0, fy1;
  };
  std::vector<TileBoxes> boxes((blocks_across + kTileBlocksX - 1) / kTileBlocksX);
  int candidates[kFogCircleGroups * 4];
  for (int32_t ty = 0; ty < height; ty += 4 * kTileBlocksY) {
    const int32_t tile_h = std::min(4 * kTileBlocksY, height - ty);
    // The samples first, and the strip's box, whose candidate circles the
    // tiles then test.
    int32_t sx0 = INT32_MAX, sx1 = INT32_MIN, sy0 = INT32_MAX, sy1 = INT32_MIN;
    for (int32_t tx = 0; tx < width; tx += 4 * kTileBlocksX) {
      const int32_t tile_w = std::min(4 * kTileBlocksX, width - tx);
      const int32_t tile_blocks = (tile_w + 3) / 4;
      // The boxes over the 16-bit lanes of the samples, signed (the circles)
      // and unsigned (flipped by 0x8000: the field positions); a narrow
      // tile's spare lanes repeat its first sample.
      const __m128i flip = _mm_set1_epi32(static_cast<int32_t>(0x80008000u));
      __m128i smin = _mm_set1_epi16(INT16_MAX), smax = _mm_set1_epi16(INT16_MIN);
      __m128i umin = smin, umax = smax;
      for (int32_t by = 0; by * 4 < tile_h; ++by) {
        const uint32_t* ring = d.ring + RingRow(d, ty + 4 * by);
        uint32_t* row = samples.data() + static_cast<size_t>(by) * sample_stride + static_cast<size_t>(tx / 4);
        for (int32_t bx = 0; bx < tile_blocks; ++bx) row[bx] = ring[columns[static_cast<size_t>(tx / 4 + bx)]];
        for (int32_t bx = tile_blocks; bx < kTileBlocksX; ++bx) row[bx] = row[0];
        for (int v = 0; v < kTileBlocksX / 4; ++v) {
          const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * v));
          smin = _mm_min_epi16(smin, at), smax = _mm_max_epi16(smax, at);
          const __m128i flipped = _mm_xor_si128(at, flip);
          umin = _mm_min_epi16(umin, flipped), umax = _mm_max_epi16(umax, flipped);
        }
      }
      auto lowest = [](__m128i m) {
        m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
        return static_cast<uint32_t>(
            _mm_cvtsi128_si32(_mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)))));
      };
      auto highest = [](__m128i m) {
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
        return static_cast<uint32_t>(
            _mm_cvtsi128_si32(_mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)))));
      };
      const uint32_t s0 = lowest(smin), s1 = highest(smax);
      const uint32_t u0 = lowest(umin) ^ 0x80008000u, u1 = highest(umax) ^ 0x80008000u;
      TileBoxes b;
      b.lx0 = static_cast<int16_t>(s0 & 0xFFFF), b.ly0 = static_cast<int16_t>(s0 >> 16);
      b.lx1 = static_cast<int16_t>(s1 & 0xFFFF), b.ly1 = static_cast<int16_t>(s1 >> 16);
      b.fx0 = static_cast<int32_t>(u0 & 0xFFFF), b.fy0 = static_cast<int32_t>(u0 >> 16);
      b.fx1 = static_cast<int32_t>(u1 & 0xFFFF), b.fy1 = static_cast<int32_t>(u1 >> 16);
      boxes[static_cast<size_t>(tx / (4 * kTileBlocksX))] = b;
      sx0 = std::min(sx0, b.lx0), sx1 = std::max(sx1, b.lx1), sy0 = std::min(sy0, b.ly0), sy1 = std::max(sy1, b.ly1);
    }
    const int candidate_count = VectorBoxCandidates(d, full_at, sx0, sx1, sy0, sy1, candidates);
    // Whether every level of the strip has its terms in the tables.
    bool tabled = true;
    for (int32_t tx = 0; tx < width; tx += 4 * kTileBlocksX) {
      const int32_t tile_w = std::min(4 * kTileBlocksX, width - tx);
      const TileBoxes& b = boxes[static_cast<size_t>(tx / (4 * kTileBlocksX))];
      bool clear = false;
      const int kept =
          VectorTileCircles(d, full_at, candidates, candidate_count, b.lx0, b.lx1, b.ly0, b.ly1, near, &clear);
      const bool no_tint = ShapeMissesBox(d, b.fx0, b.fx1, b.fy0, b.fy1);
      const int32_t tile_blocks = (tile_w + 3) / 4;
      // A tile inside a circle's inner edge is clear, one that no circle
      // reaches is fully fogged.
      uniform[static_cast<size_t>(tx / (4 * kTileBlocksX))] = static_cast<int16_t>(!no_tint    ? -1
                                                                                   : clear     ? 0
                                                                                   : kept == 0 ? 128
                                                                                               : -1);
      for (int32_t by = 0; by * 4 < tile_h; ++by) {
        const uint32_t* row = samples.data() + static_cast<size_t>(by) * sample_stride + static_cast<size_t>(tx / 4);
        const size_t row_at = static_cast<size_t>(by) * blocks_across + static_cast<size_t>(tx / 4);
        if (clear)
          std::fill_n(alphas.data() + row_at, tile_blocks, int16_t{0});
        else
          alpha_row(row, tile_blocks, near, kept, alphas.data() + row_at);
        if (no_tint) {
          std::fill_n(betas.data() + row_at, tile_blocks, int16_t{0});
          continue;
        }
        for (int32_t bx = 0; bx < tile_blocks; ++bx) {
          const int32_t beta = no_tint ? 0
                                       : VectorBeta(VectorShape(d, static_cast<int32_t>(row[bx] & 0xFFFF),
                                                                static_cast<int32_t>(row[bx] >> 16)));
          tabled = tabled && static_cast<uint32_t>(beta) < kFogTermLevels;
          betas[row_at + static_cast<size_t>(bx)] = static_cast<int16_t>(beta);
        }
      }
    }
    for (int32_t r = ty; r < ty + tile_h; ++r) {
      const size_t levels = static_cast<size_t>((r - ty) / 4) * blocks_across;
      const FogRowLevels l{alphas.data() + levels, betas.data() + levels, blocks_across, fog_terms, tint_terms,
                           uniform.data(),         d.fog_colour == 0};
      uint32_t* row = pixels + static_cast<size_t>(r) * pitch;
      if (tabled)
        blend(row, l);
      else
        BlendRowAnyLevel(row, l, fog16, tint16);
    }
  }
}

}  // namespace

void DrawFogSse2(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows) {
  DrawFogVector(d, pixels, pitch, rows, AlphaRowSse2, BlendRowSse2);
}

bool FogAvx2Available() {
#if defined(ORVEX_FOG_AVX2)
  static const bool available = ProcessorHasAvx2();
  return available;
#else
  return false;
#endif
}

void DrawFogAvx2(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows) {
#if defined(ORVEX_FOG_AVX2)
  if (FogAvx2Available()) {
    DrawFogVector(d, pixels, pitch, rows, AlphaRowAvx2, BlendRowAvx2);
    return;
  }
#endif
  DrawFogSse2(d, pixels, pitch, rows);
}

#else

void DrawFogSse2(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows) {
  if (d.ring == nullptr || pixels == nullptr) return;
  DrawScalar(d, pixels, pitch, rows, FogBlockLevelsVector);
}

bool FogAvx2Available() { return false; }

void DrawFogAvx2(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows) {
  DrawFogSse2(d, pixels, pitch, rows);
}

#endif

namespace {

// The members, best first, each with what it needs.
struct FogMember {
  FogKernel kernel;
  bool (*usable)();
};
bool VectorKernelsOn() { return g_sse2Flag == kSse2FlagSet; }
bool Avx2KernelsOn() { return VectorKernelsOn() && FogAvx2Available(); }
bool Always() { return true; }
const FogMember kFogMembers[] = {
    {{"avx2", DrawFogAvx2}, Avx2KernelsOn},
    {{"sse2", DrawFogSse2}, VectorKernelsOn},
    {{"portable", DrawFogPortable}, Always},
};

}  // namespace

const FogKernel& FogKernelOfProcess() {
  for (const FogMember& m : kFogMembers)
    if (m.usable()) return m.kernel;
  return kFogMembers[std::size(kFogMembers) - 1].kernel;
}

void DrawFog(const FogDraw& d, uint32_t* pixels, size_t pitch, int32_t rows) {
  FogKernelOfProcess().draw(d, pixels, pitch, rows);
}

}  // namespace battle
