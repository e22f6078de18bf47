// Seeded random surfaces and blit parameters for the kernel tests. Values
// come from small sets that hit the arithmetic's edges (0, 1, 127, 128, 254,
// 255 and the depth ties) mixed with plain random ones.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "graphics/blit_interface/surface.h"
#include "tests/support/test_allocator.h"

namespace graphics_test {

using orvex::test::TestAllocator;

class Rng {
 public:
  explicit Rng(uint64_t seed) : engine_(seed) {}
  uint32_t Next() { return static_cast<uint32_t>(engine_()); }
  // Uniform in [lo, hi].
  int64_t Range(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(engine_() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool Chance(int percent) { return Range(0, 99) < percent; }
  template <class T, size_t N>
  T Pick(const T (&values)[N]) {
    return values[static_cast<size_t>(Range(0, N - 1))];
  }

 private:
  std::mt19937_64 engine_;
};

// A seed for case `n` of index `index` of a run seeded with `seed`.
uint64_t CaseSeed(uint64_t seed, uint32_t index, int64_t n);

uint32_t RandomPixel(Rng& rng);
uint32_t RandomDepthWord(Rng& rng);
uint8_t RandomOpacityBelowFull(Rng& rng);
// Never the neutral tint.
uint32_t RandomTint(Rng& rng);
// Never 0.
uint32_t RandomConstDepth(Rng& rng);
// A start coordinate in -6 .. size + 6.
int32_t RandomStart(Rng& rng, int32_t size);
// An extent of either sign, 1 .. 1.5 * size + 6 in magnitude; with
// `extremes`, INT32_MIN or INT32_MAX now and then.
int32_t RandomExtent(Rng& rng, int32_t size, bool extremes);

// Extents of both rectangles in a ratio the scaled kernels meet often
// (1, 2, 1/2, 3/2, 2/3, 7/3 destination to source) or a 1 x N stretch,
// each of either sign.
void RatioExtents(Rng& rng, int32_t dst_size, int32_t src_size, int32_t& dst_extent, int32_t& src_extent);

// Fills both planes of s, spare columns included, with random pixels and
// depth words.
void FillRandom(COrvexSurface& s, Rng& rng);

// Overwrites the colour plane of s, spare columns included, with runs of
// 1..24 pixels (1..64 in half of the pictures), each run all transparent
// (alpha 0), all opaque (alpha 255)
// or random pixels: the picture of a sprite, whose groups of equal weights
// the SSE2 blend shortcuts take.
void FillSpriteRuns(COrvexSurface& s, Rng& rng);

// Words of the whole block of s (pitch x rows).
int64_t BlockWords(const COrvexSurface& s);

// A destination and a source, possibly the same surface, made twice with
// equal contents: one set for the code under test, one for the oracle.
struct SurfaceSet {
  COrvexSurface dst;
  COrvexSurface src_storage;
  COrvexSurface* src = nullptr;
};

struct SceneShape {
  int32_t dst_w = 1, dst_h = 1, src_w = 1, src_h = 1;
  bool dst_depth = false;
  bool src_depth = false;
  bool same_surface = false;
};

// Random sizes up to max_w x max_h; depth planes where `need_*` says so and
// in half the other cases; the same surface in `same_percent` of the cases
// that allow it.
SceneShape RandomShape(Rng& rng, int32_t max_w, int32_t max_h, bool need_dst_depth, bool need_src_depth,
                       int same_percent = 10);

// Builds both sets with the shape and equal random contents (with
// `sprite_source`, the source's colours in sprite runs, and in half of
// those cases every destination alpha 255: an opaque screen). False when
// an allocation failed.
bool MakeScene(const SceneShape& shape, Rng& rng, TestAllocator& allocator, SurfaceSet& a, SurfaceSet& b,
               bool sprite_source = false);

}  // namespace graphics_test
