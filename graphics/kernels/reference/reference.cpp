/*
 * Draws a blit one pixel pair at a time in plain integer arithmetic. ReferenceDispatch checks a
 * descriptor, stages it into dst.m_blit_params and forms a table index; ReferenceBlit decodes the
 * index into Options and picks the unscaled or the scaled walk. Both walks send each pair to
 * ApplyPair, which tints, tests depth, applies the operator and writes in place, so later pairs
 * see earlier results when the surfaces share memory. The variant affects only the weight and
 * blend arithmetic and whether a failed pair may write depth.
 */
#include "graphics/kernels/reference/reference.h"

#include <algorithm>
#include <cstdlib>

namespace blit_reference {

namespace {

// Channel k of a pixel word is bits 8k..8k+7; channel 3 is alpha.
struct Channels {
  int c[4];
};

Channels Split(uint32_t w) {
  Channels ch;
  for (int k = 0; k < 4; ++k) ch.c[k] = static_cast<int>((w >> (8 * k)) & 0xFF);
  return ch;
}

// Each channel must already lie in 0..255: nothing is masked here, so a larger value would spill
// into the next channel's bits.
uint32_t Join(const Channels& ch) {
  uint32_t w = 0;
  for (int k = 0; k < 4; ++k) w |= static_cast<uint32_t>(ch.c[k]) << (8 * k);
  return w;
}

struct Options {
  int group = 0;
  int handling = 0;
  bool opacity = false;
  bool tint = false;
  bool test = false;
  bool write = false;
  bool constant = false;
  int geometry = 0;
  Variant variant = Variant::kPortable;
};

// Reads of the two surfaces. Pointers are formed only for coordinates
// inside the planes.
struct Planes {
  uint32_t* pixels;
  int64_t pitch;
  int64_t height;

  uint32_t& Colour(int64_t x, int64_t y) const { return pixels[y * pitch + x]; }
  // The depth plane follows the colour plane in the same block, so a depth word lies pitch *
  // height words after its colour word: 307200 words at 640 by 480.
  uint32_t& Depth(int64_t x, int64_t y) const { return pixels[pitch * height + y * pitch + x]; }
};

Planes PlanesOf(const COrvexSurface& s) { return Planes{s.m_pixels, s.m_pitch, s.m_height}; }

// The per-pair pipeline for source pixel s (sampled, not yet tinted) and a
// source depth `fetch_z` that is read only when the pair needs it.
template <class FetchZ>
void ApplyPair(const Options& o, const BlitParams& p, uint32_t s_word, FetchZ fetch_z, uint32_t& d_word,
               uint32_t* dz_word) {
  Channels s = Split(s_word);
  if (o.tint) {
    const Channels t = Split(p.m_tint);
    for (int k = 0; k < 4; ++k) s.c[k] = Tint(static_cast<uint8_t>(s.c[k]), static_cast<uint8_t>(t.c[k]));
  }
  uint32_t z = 0;
  // Depth is fetched only for a test or a write, and not at all with a constant, so a source
  // without a depth plane works in those cases. dz_word is null when neither option is set.
  if (o.test || o.write) z = o.constant ? p.m_const_depth : fetch_z();
  bool passed = true;
  // Only the low 24 bits are compared and equal depths pass. The top byte of the stored word is no
  // depth; Weight uses it to fade pairs that fail.
  if (o.test) passed = (z & 0xFFFFFF) <= (*dz_word & 0xFFFFFF);

  const Channels d = Split(d_word);
  Channels r;
  for (int k = 0; k < 4; ++k) {
    const auto dc = static_cast<uint8_t>(d.c[k]);
    const auto sc = static_cast<uint8_t>(s.c[k]);
    r.c[k] = o.group == 1 ? SatAdd(dc, sc) : o.group == 2 ? SatSub(dc, sc) : sc;
  }
  // This alpha has already been through the operator, so it can differ from the source's: adding
  // 100 to 100 weighs the pair with 200.
  const int a = r.c[3];

  // The opaque handling is all or nothing: a failed pair leaves both words alone, with no fading
  // by the stored top byte.
  if (o.handling == 0) {
    if (!passed) return;
    d_word = Join(r);
    if (o.write) *dz_word = z;
    return;
  }
  const uint32_t a_w =
      Weight(static_cast<uint32_t>(a), passed, o.test ? *dz_word : 0, o.opacity, p.m_opacity, o.handling, o.variant);
  // A zero weight leaves depth untouched as well as colour, even for a pair that passed the test.
  if (a_w == 0) return;
  Channels out;
  // Handling 1 uses the weight only as a yes or no: any nonzero weight stores the operator's
  // result unblended, with the larger of the two alphas.
  if (o.handling == 1) {
    out = r;
    out.c[3] = std::max(a, d.c[3]);
  } else {
    for (int k = 0; k < 4; ++k) {
      out.c[k] = BlendChannel(static_cast<uint8_t>(r.c[k]), static_cast<uint8_t>(d.c[k]), a_w, o.variant);
    }
    if (o.handling == 3) out.c[3] = std::max(a, d.c[3]);
  }
  d_word = Join(out);
  // The portable rule writes depth even for a pair that failed the test but was still drawn faded;
  // the SSE2 rule requires a pass.
  if (o.write && (o.variant == Variant::kPortable || passed)) *dz_word = z;
}

int Sign(int64_t extent) { return extent > 0 ? 1 : -1; }

bool Inside(int64_t c, int64_t size) { return c >= 0 && c < size; }

// The pair indices of one axis worth visiting: every index whose coordinate
// c0 + i * step can lie in [0, size) is within |c0| - size .. |c0| + size.
// A loose bound; the pair check decides.
void ScanWindow(int64_t c0, int64_t size, int64_t& lo, int64_t& hi) {
  // Calls for destination and source narrow the same lo and hi, so the result is their
  // intersection. With c0 = -100 and size 10 the window is 90..110, while a step of +1 really
  // lands inside at 100..109.
  const int64_t m = std::llabs(c0);
  lo = std::max<int64_t>(lo, m - size);
  hi = std::min<int64_t>(hi, m + size + 1);
}

void UnscaledBlit(COrvexSurface& dst, const Options& o) {
  const BlitParams& p = dst.m_blit_params;
  const COrvexSurface& src = *p.m_p_source;
  const Planes dp = PlanesOf(dst);
  const Planes sp = PlanesOf(src);
  // The smaller magnitude sets the number of pairs, so unequal extents are cut, not stretched.
  // Signs give only the direction: a negative extent walks down from the same start coordinate.
  const int64_t nx = std::min(std::llabs(int64_t{p.m_dst_w}), std::llabs(int64_t{p.m_src_w}));
  const int64_t ny = std::min(std::llabs(int64_t{p.m_dst_h}), std::llabs(int64_t{p.m_src_h}));
  const int dxs = Sign(p.m_dst_w), dys = Sign(p.m_dst_h), sxs = Sign(p.m_src_w), sys = Sign(p.m_src_h);
  int64_t i_lo = 0, i_hi = nx, j_lo = 0, j_hi = ny;
  ScanWindow(p.m_dst_x, dp.pitch, i_lo, i_hi);
  ScanWindow(p.m_src_x, sp.pitch, i_lo, i_hi);
  ScanWindow(p.m_dst_y, dp.height, j_lo, j_hi);
  ScanWindow(p.m_src_y, sp.height, j_lo, j_hi);
  for (int64_t j = j_lo; j < j_hi; ++j) {
    const int64_t dy = p.m_dst_y + j * dys;
    const int64_t sy = p.m_src_y + j * sys;
    if (!Inside(dy, dp.height) || !Inside(sy, sp.height)) continue;
    for (int64_t i = i_lo; i < i_hi; ++i) {
      const int64_t dx = p.m_dst_x + i * dxs;
      const int64_t sx = p.m_src_x + i * sxs;
      if (!Inside(dx, dp.pitch) || !Inside(sx, sp.pitch)) continue;
      uint32_t* dz = (o.test || o.write) ? &dp.Depth(dx, dy) : nullptr;
      ApplyPair(
          o, p, sp.Colour(sx, sy), [&] { return sp.Depth(sx, sy); }, dp.Colour(dx, dy), dz);
    }
  }
}

// One scaled axis: the drawn destination indices [first, end) and the
// sample positions.
struct ScaledAxis {
  int64_t first = 0;
  int64_t end = 0;
  int64_t step = 0;
  int64_t s0 = 0;
  int64_t source_size = 0;

  // 16.16 source position of the centre of destination pixel i, less half a source pixel so that
  // whole values fall on source pixels. Doubling (step 0x8000, s0 = 0) gives -0x4000 for i = 0 and
  // 0x4000 for i = 1; a step of 0x10000 gives exactly s0 + i.
  int64_t Position(int64_t i) const { return s0 * 65536 + i * step + (step >> 1) - 0x8000; }
  // Lower and Upper clamp to the source, so an edge pixel is repeated. Below position 0 both
  // return 0, which makes the fraction there irrelevant.
  int64_t Lower(int64_t pos) const { return pos < 0x10000 ? 0 : std::min(pos >> 16, source_size - 1); }
  int64_t Upper(int64_t pos) const { return pos < 0 ? 0 : std::min((pos >> 16) + 1, source_size - 1); }
  // Keeps 7 bits, 0..127, so that 128 minus the fraction is never zero.
  static int64_t Fraction(int64_t pos) { return (pos & 0xFFFF) >> 9; }
};

// Counts the leading indices that miss the plane. A start of -3 loses 3; a start of 12 on a plane
// of 10 also gives 3, the steps a descending run needs to reach 9.
int64_t StartOverhang(int64_t c0, int64_t size) { return std::max({int64_t{0}, -c0, c0 - size + 1}); }
// Counts the trailing misses the same way. The last term serves descending runs: start 2 with
// extent -5 covers 2..-2 and loses 2.
int64_t EndOverhang(int64_t c0, int64_t extent, int64_t size) {
  return std::max({int64_t{0}, c0 + extent - size, -1 - c0 - extent});
}

ScaledAxis MakeScaledAxis(int64_t d0, int64_t dext, int64_t dsize, int64_t s0, int64_t sext, int64_t ssize) {
  ScaledAxis a;
  // Source pixels per destination pixel in 16.16, truncated toward zero: 100 over 300 gives 21845.
  // Both extents must be nonzero, since each is a divisor here; ReferenceDispatch rejects zeros
  // beforehand.
  a.step = sext == dext ? 0x10000 : (sext * 65536) / dext;
  a.s0 = s0;
  a.source_size = ssize;
  // The source's start overhang counts destination indices as it is; its
  // end overhang is scaled to destination units.
  a.first = std::max(StartOverhang(d0, dsize), StartOverhang(s0, ssize));
  // For example, a source run of 10 from 5 on a plane of 10 overhangs by 5; drawn 20 wide that is
  // 5 * 20 / 10 = 10 indices, so end is 10. A negative dext makes end negative and nothing is
  // drawn.
  a.end = dext - std::max(EndOverhang(d0, dext, dsize), (EndOverhang(s0, sext, ssize) * dext) / sext);
  return a;
}

void ScaledBlit(COrvexSurface& dst, const Options& o) {
  const BlitParams& p = dst.m_blit_params;
  const COrvexSurface& src = *p.m_p_source;
  const Planes dp = PlanesOf(dst);
  const Planes sp = PlanesOf(src);
  const ScaledAxis ax = MakeScaledAxis(p.m_dst_x, p.m_dst_w, dp.pitch, p.m_src_x, p.m_src_w, sp.pitch);
  const ScaledAxis ay = MakeScaledAxis(p.m_dst_y, p.m_dst_h, dp.height, p.m_src_y, p.m_src_h, sp.height);
  const bool bilinear = o.geometry == 1;
  for (int64_t j = ay.first; j < ay.end; ++j) {
    const int64_t py = ay.Position(j);
    const int64_t ly = ay.Lower(py), uy = ay.Upper(py), wy = ScaledAxis::Fraction(py);
    for (int64_t i = ax.first; i < ax.end; ++i) {
      const int64_t px = ax.Position(i);
      const int64_t lx = ax.Lower(px), ux = ax.Upper(px), wx = ScaledAxis::Fraction(px);
      const int64_t dx = p.m_dst_x + i, dy = p.m_dst_y + j;
      uint32_t* dz = (o.test || o.write) ? &dp.Depth(dx, dy) : nullptr;
      if (!bilinear) {
        ApplyPair(
            o, p, sp.Colour(lx, ly), [&] { return sp.Depth(lx, ly); }, dp.Colour(dx, dy), dz);
        continue;
      }
      // The four weights sum to 128 * 128 = 1 << 14, so the shift by 14 below returns a flat area
      // unchanged. Taps are ordered with x in bit 0 and y in bit 1 of the position.
      const int64_t w[4] = {(128 - wx) * (128 - wy), wx * (128 - wy), (128 - wx) * wy, wx * wy};
      const int64_t tx[4] = {lx, ux, lx, ux};
      const int64_t ty[4] = {ly, ly, uy, uy};
      Channels sample;
      for (int k = 0; k < 4; ++k) {
        int64_t sum = 0;
        for (int t = 0; t < 4; ++t) sum += w[t] * Split(sp.Colour(tx[t], ty[t])).c[k];
        sample.c[k] = static_cast<int>(sum >> 14);
      }
      auto filtered_depth = [&] {
        int64_t mid = 0, top = 0;
        for (int t = 0; t < 4; ++t) {
          const uint32_t z = sp.Depth(tx[t], ty[t]);
          mid += w[t] * ((z >> 8) & 0xFFFF);
          top += w[t] * (z >> 24);
        }
        // mid averages bits 8..23; shifting by 6 instead of 14 puts the result back at bit 8 and
        // keeps 8 fraction bits below it. The samples' own low bytes are dropped: four taps of
        // 0x12345678 give 0x12345600.
        return static_cast<uint32_t>(((top >> 14) << 24) | (mid >> 6));
      };
      ApplyPair(o, p, Join(sample), filtered_depth, dp.Colour(dx, dy), dz);
    }
  }
}

// Entries that hold a kernel: operators 0..11, and in the scaled geometries
// not the alpha-test add and subtract nor the subtract blend with alpha max.
bool HasKernel(uint32_t index) {
  const uint32_t op = index & 15;
  const uint32_t geometry = (index >> 10) & 3;
  if (index >= 0xC00 || op >= 12 || geometry == 3) return false;
  return geometry == 0 || (op != 5 && op != 9 && op != 11);
}

}  // namespace

Variant VariantOf(KernelFamily family) {
  switch (family) {
    case KernelFamily::kSse2UnscaledOpaque:
    case KernelFamily::kSse2UnscaledBlend:
    case KernelFamily::kSse2Scaled:
      return Variant::kSse2;
    default:
      return Variant::kPortable;
  }
}

Variant VariantOf(KernelFamily family, uint32_t index) {
  return (index & 3) == kAlphaBlendMax ? Variant::kPortable : VariantOf(family);
}

// A factor of 64 is neutral and 128 doubles: 200 * 128 >> 6 is 400, clamped to 255.
uint8_t Tint(uint8_t c, uint8_t t) { return static_cast<uint8_t>(std::min(255, (c * t) >> 6)); }

uint8_t SatAdd(uint8_t d, uint8_t s) { return static_cast<uint8_t>(std::min(255, d + s)); }

uint8_t SatSub(uint8_t d, uint8_t s) { return static_cast<uint8_t>(std::max(0, d - s)); }

// The variants differ in where they truncate. With a = 3, opacity 127 and a failed test over a
// stored top byte of 170, f is 128 and zw is 171: portable gives 65664 >> 16 = 1, while SSE2 gives
// 1 * 171 >> 8 = 0 and skips the pair.
uint32_t Weight(uint32_t a, bool passed, uint32_t dz, bool opacity_stage, uint8_t opacity, int handling,
                Variant variant) {
  const uint32_t zw = passed ? 256 : (dz >> 24) + 1;
  const uint32_t f = (opacity_stage && handling >= 2) ? uint32_t{opacity} + 1 : 256;
  if (variant == Variant::kSse2) return (((a * f) >> 8) * zw) >> 8;
  return (a * zw * f) >> 16;
}

// The portable weights sum to 257, so at a_w = 255 the result is exactly r, and 255 * 257 >> 8
// still fits a byte. The SSE2 weights sum to 256: r = 255 over d = 0 at full weight gives 254.
uint8_t BlendChannel(uint8_t r, uint8_t d, uint32_t a_w, Variant variant) {
  const uint32_t wr = variant == Variant::kSse2 ? a_w : a_w + 1;
  return static_cast<uint8_t>((r * wr + d * (256 - a_w)) >> 8);
}

// Bit 9 of the index is not decoded; the caller's variant alone selects the arithmetic. The
// parameters, source and planes are used unchecked, so they must be valid before a direct call.
void ReferenceBlit(COrvexSurface& dst, uint32_t index, Variant variant) {
  if (!HasKernel(index)) return;
  Options o;
  const uint32_t op = index & 15;
  o.group = static_cast<int>(op >> 2);
  o.handling = static_cast<int>(op & 3);
  o.opacity = (index & 0x10) != 0;
  o.tint = (index & 0x20) != 0;
  o.test = (index & 0x40) != 0;
  o.write = (index & 0x80) != 0;
  o.constant = (index & 0x100) != 0;
  o.geometry = static_cast<int>((index >> 10) & 3);
  o.variant = variant;
  if (o.geometry == 0) {
    UnscaledBlit(dst, o);
  } else {
    ScaledBlit(dst, o);
  }
}

std::optional<uint32_t> ReferenceDispatch(COrvexSurface& dst, const BlitDescriptor& d, uint32_t sse2_flag,
                                          const EntryVariant& entry) {
  COrvexSurface* const src = d.m_p_source;
  if (src == nullptr || d.m_src_w == 0 || d.m_src_h == 0 || d.m_dst_w == 0 || d.m_dst_h == 0) return std::nullopt;
  if (dst.m_pixels == nullptr || src->m_pixels == nullptr) return std::nullopt;
  // Staged before the remaining checks, so a call rejected further down still leaves the new
  // parameters in dst.
  dst.m_blit_params = StagedParams(&dst, d);

  if (d.m_operator < 0 || d.m_operator > 31) return std::nullopt;
  if (d.m_geometry < 0 || d.m_geometry > 2) return std::nullopt;
  // Scaled blits also limit the end coordinates, added in 64 bits: a start of 30000 with extent
  // 5000 is refused although each value fits.
  if (d.m_geometry != 0) {
    const int64_t values[] = {d.m_src_x,
                              d.m_src_y,
                              d.m_src_w,
                              d.m_src_h,
                              d.m_dst_x,
                              d.m_dst_y,
                              d.m_dst_w,
                              d.m_dst_h,
                              int64_t{d.m_src_x} + d.m_src_w,
                              int64_t{d.m_src_y} + d.m_src_h,
                              int64_t{d.m_dst_x} + d.m_dst_w,
                              int64_t{d.m_dst_y} + d.m_dst_h};
    for (int64_t v : values) {
      if (v < -32767 || v > 32767) return std::nullopt;
    }
  }
  // The destination's depth plane is required in any case, the source's only without a constant. A
  // constant depth of 0 counts as no constant.
  const bool depth_usable = dst.m_depth_pixels != nullptr && (d.m_const_depth != 0 || src->m_depth_pixels != nullptr);
  uint32_t index = static_cast<uint32_t>(d.m_operator);
  if (d.m_opacity < 255) index |= 0x10;
  if (d.m_tint != 0x40404040) index |= 0x20;
  if (d.m_depth_test != 0 && depth_usable) index |= 0x40;
  if (d.m_depth_write != 0 && depth_usable) index |= 0x80;
  if (d.m_const_depth != 0) index |= 0x100;
  index |= sse2_flag & 0x200;
  index |= static_cast<uint32_t>(d.m_geometry) << 10;
  if (!HasKernel(index)) return std::nullopt;

  std::optional<Variant> variant;
  if (entry) {
    variant = entry(index);
  } else {
    // SSE2 kernels exist for the opaque copy and the blend only.
    const uint32_t handling = index & 3;
    variant = ((index & 0x200) != 0 && (handling == 0 || handling == 2)) ? Variant::kSse2 : Variant::kPortable;
  }
  if (!variant) return std::nullopt;
  ReferenceBlit(dst, index, *variant);
  // Reached only after ReferenceBlit has run, so a rejected call keeps the mark, while a blit
  // clipped to nothing still clears it.
  dst.m_flags = static_cast<uint16_t>(dst.m_flags & ~1u);
  return index;
}

}  // namespace blit_reference
