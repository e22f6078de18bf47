/*
 * Turns one seeded generator into test pixels, depth words, blit parameters and whole surfaces.
 * MakeScene allocates two surface sets of one shape through Build, fills the first and copies it
 * to the second, so both begin with the same pixels. The helpers that take an Rng advance it, so
 * the number and order of draws decide all later values: adding or moving a draw changes every
 * case that follows it under the same seed.
 */
#include "tests/graphics/kernels/support/random_surfaces.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <cstring>

namespace graphics_test {

// The product binds tighter than the xors, and its odd multiplier maps distinct n to distinct
// words. The xor-shifts and the second odd multiplier are reversible too, so for one seed and
// index no two n share a result. The shift by 40 keeps only the low 24 bits of index.
uint64_t CaseSeed(uint64_t seed, uint32_t index, int64_t n) {
  uint64_t x = seed ^ (uint64_t{index} << 40) ^ static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return x;
}

uint32_t RandomPixel(Rng& rng) {
  static const int kChannels[] = {0, 1, 2, 127, 128, 254, 255, -1, -1};
  uint32_t p = 0;
  for (int k = 0; k < 4; ++k) {
    int c = rng.Pick(kChannels);
    // The two -1 entries of nine stand for a plain random byte, so about 2 channels in 9 leave the
    // edge values.
    if (c < 0) c = static_cast<int>(rng.Next() & 0xFF);
    p |= static_cast<uint32_t>(c) << (8 * k);
  }
  return p;
}

uint32_t RandomDepthWord(Rng& rng) {
  static const uint32_t kLow[] = {0, 1, 2, 3, 4, 5, 0x10, 0x7FFFFF, 0x800000, 0xFFFFFF};
  static const uint32_t kTop[] = {0, 1, 0x7F, 0x80, 0xB6, 0xFE, 0xFF};
  // The top byte and the low 24 bits are picked apart, so equal low parts meet under different top
  // bytes: 0x80 and 3 give 0x80000003.
  return (rng.Pick(kTop) << 24) | rng.Pick(kLow);
}

uint8_t RandomOpacityBelowFull(Rng& rng) {
  static const uint8_t kOpacity[] = {0, 1, 127, 128, 254, 0};
  uint8_t o = rng.Pick(kOpacity);
  // One call in five replaces the pick by any value up to 254; 255 can come from neither path.
  if (rng.Chance(20)) o = static_cast<uint8_t>(rng.Range(0, 254));
  return o;
}

uint32_t RandomTint(Rng& rng) {
  static const uint32_t kBytes[] = {0, 0x20, 0x40, 0x41, 0x80, 0xFF};
  for (;;) {
    uint32_t t = 0;
    for (int k = 0; k < 4; ++k) t |= rng.Pick(kBytes) << (8 * k);
    if (t != kTintNeutral) return t;
  }
}

uint32_t RandomConstDepth(Rng& rng) {
  static const uint32_t kConst[] = {0x80000002u, 0x7F000004u, 0x00000001u, 0xFF000003u, 0x00FFFFFFu,
                                    0x01000000u, 0x00000005u, 0x01000005u, 0x7F000010u, 0x80000000u,
                                    0xFF000010u, 0xFFFFFFFFu, 0xFF000100u, 0x01000003u};
  // A quarter of the calls try a random depth word. A zero there falls through to the table, which
  // holds no zero.
  if (rng.Chance(25)) {
    const uint32_t c = RandomDepthWord(rng);
    if (c != 0) return c;
  }
  return rng.Pick(kConst);
}

int32_t RandomStart(Rng& rng, int32_t size) { return static_cast<int32_t>(rng.Range(-6, int64_t{size} + 6)); }

int32_t RandomExtent(Rng& rng, int32_t size, bool extremes) {
  // Without `extremes` the && stops before the draw, so the flag also changes the sequence that
  // follows.
  if (extremes && rng.Chance(3)) return rng.Chance(50) ? INT32_MIN : INT32_MAX;
  // Size 10 gives 1..21. The 64-bit product keeps size * 3 from overflowing.
  const auto magnitude = static_cast<int32_t>(rng.Range(1, int64_t{size} * 3 / 2 + 6));
  return rng.Chance(50) ? magnitude : -magnitude;
}

void RatioExtents(Rng& rng, int32_t dst_size, int32_t src_size, int32_t& dst_extent, int32_t& src_extent) {
  // Numerators and denominators of destination : source.
  static const int32_t kRatios[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {2, 3}, {7, 3}};
  if (rng.Chance(20)) {
    // A 1 x N stretch: one source pixel across the destination, or the
    // whole source into one pixel.
    const auto n = static_cast<int32_t>(rng.Range(1, int64_t{std::max(dst_size, src_size)} * 3 / 2 + 6));
    if (rng.Chance(50)) {
      src_extent = 1;
      dst_extent = n;
    } else {
      src_extent = n;
      dst_extent = 1;
    }
  } else {
    const auto& r = kRatios[static_cast<size_t>(rng.Range(0, std::size(kRatios) - 1))];
    const int64_t room = int64_t{std::min(dst_size, src_size)} * 3 / 2 + 6;
    // k is bounded so that the larger extent stays within room: sizes 20 and 10 give room 21, and
    // 7:3 then allows k 1..3, at most 21 to 9.
    const auto k = static_cast<int32_t>(rng.Range(1, std::max<int64_t>(1, room / std::max(r[0], r[1]))));
    dst_extent = k * r[0];
    src_extent = k * r[1];
  }
  if (rng.Chance(50)) src_extent = -src_extent;
  if (rng.Chance(15)) dst_extent = -dst_extent;
}

void FillRandom(COrvexSurface& s, Rng& rng) {
  const int64_t colour = int64_t{s.m_pitch} * s.m_height;
  for (int64_t i = 0; i < colour; ++i) s.m_pixels[i] = RandomPixel(rng);
  if (s.m_depth_pixels != nullptr) {
    for (int64_t i = 0; i < colour; ++i) s.m_depth_pixels[i] = RandomDepthWord(rng);
  }
}

void FillSpriteRuns(COrvexSurface& s, Rng& rng) {
  const int64_t colour = int64_t{s.m_pitch} * s.m_height;
  // Half of the pictures have long runs, which whole passes of 16 take.
  const int64_t longest = rng.Chance(50) ? 24 : 64;
  for (int64_t i = 0; i < colour;) {
    // Each run has at least one pixel, so the outer loop advances; the last run is cut at the end
    // of the plane.
    const int64_t end = std::min(colour, i + rng.Range(1, longest));
    const int64_t kind = rng.Range(0, 2);
    for (; i < end; ++i) {
      const uint32_t p = RandomPixel(rng);
      s.m_pixels[i] = kind == 0 ? p & 0xFFFFFFu : kind == 1 ? p | 0xFF000000u : p;
    }
  }
}

int64_t BlockWords(const COrvexSurface& s) { return int64_t{s.m_pitch} * s.m_rows; }

SceneShape RandomShape(Rng& rng, int32_t max_w, int32_t max_h, bool need_dst_depth, bool need_src_depth,
                       int same_percent) {
  SceneShape shape;
  shape.dst_w = static_cast<int32_t>(rng.Range(1, max_w));
  shape.dst_h = static_cast<int32_t>(rng.Range(1, max_h));
  shape.src_w = static_cast<int32_t>(rng.Range(1, max_w));
  shape.src_h = static_cast<int32_t>(rng.Range(1, max_h));
  shape.dst_depth = need_dst_depth || rng.Chance(50);
  shape.src_depth = need_src_depth || rng.Chance(50);
  // A shared surface has only the destination's depth plane, so it is ruled out when the source
  // needs depth and the destination has none.
  shape.same_surface = rng.Chance(same_percent) && (shape.dst_depth || !need_src_depth);
  return shape;
}

namespace {

// src points into the set itself, at dst or src_storage, so a built set must stay where it is: a
// copy's src would still point into the old one.
bool Build(const SceneShape& shape, TestAllocator& allocator, SurfaceSet& set) {
  if (AllocSurfacePlanes(&set.dst, shape.dst_w, shape.dst_h, shape.dst_depth, &allocator) == 0) return false;
  if (shape.same_surface) {
    set.src = &set.dst;
    return true;
  }
  set.src = &set.src_storage;
  return AllocSurfacePlanes(&set.src_storage, shape.src_w, shape.src_h, shape.src_depth, &allocator) != 0;
}

}  // namespace

bool MakeScene(const SceneShape& shape, Rng& rng, TestAllocator& allocator, SurfaceSet& a, SurfaceSet& b,
               bool sprite_source) {
  if (!Build(shape, allocator, a) || !Build(shape, allocator, b)) return false;
  FillRandom(a.dst, rng);
  if (!shape.same_surface) FillRandom(a.src_storage, rng);
  if (sprite_source) {
    // With a shared surface a.src is a.dst, so the runs replace the destination's colours, and the
    // opaque step below then sets their alpha as well.
    FillSpriteRuns(*a.src, rng);
    // Half of them drawn onto an opaque screen, where adds weigh 255.
    if (rng.Chance(50)) {
      for (int64_t i = 0; i < int64_t{a.dst.m_pitch} * a.dst.m_height; ++i) a.dst.m_pixels[i] |= 0xFF000000u;
    }
  }
  // Copied last, after every change to the first set; a fill added below this point would make the
  // sets differ.
  std::memcpy(b.dst.m_pixels, a.dst.m_pixels, static_cast<size_t>(BlockWords(a.dst)) * 4);
  if (!shape.same_surface) {
    std::memcpy(b.src_storage.m_pixels, a.src_storage.m_pixels, static_cast<size_t>(BlockWords(a.src_storage)) * 4);
  }
  return true;
}

}  // namespace graphics_test
