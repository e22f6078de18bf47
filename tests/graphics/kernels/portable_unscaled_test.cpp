// The portable unscaled kernels: every table index against the reference
// model, the dispatcher against the dispatcher's model, the worked pixel
// and walk examples, the whole-word arithmetic exhaustively, and invariants
// of the saturating operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/portable_unscaled/pixel_ops.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/surface/blit.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"
#include "tests/graphics/kernels/support/differential.h"
#include "tests/graphics/kernels/support/random_surfaces.h"
#include "tests/graphics/kernels/support/test_allocator.h"

namespace {

using namespace graphics_test;

void Report(const char* what, const DiffResult& r) {
  std::printf("%s: seed 0x%" PRIX64 " (ORVEX_BLIT_DIFF_SEED), %" PRId64 " cases\n", what, r.seed, r.cases);
  for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
}

TEST(blit_differential, EveryPortableUnscaledIndex) {
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    if (OwnerOf(i) == KernelFamily::kPortableUnscaled) indices.push_back(i);
  }
  const DiffResult r = RunDifferential(KernelFamily::kPortableUnscaled, indices, DiffOptionsFromEnvironment());
  Report("portable unscaled", r);
  std::printf("%d indices, %" PRId64 " mismatches\n", r.indices, r.mismatches);
  EXPECT_EQ(r.indices, 576);
  EXPECT_GE(r.cases, 576 * 64);
  EXPECT_EQ(r.mismatches, 0);
}

TEST(blit_differential, ThroughTheDispatcher) {
  const DiffOptions options = DiffOptionsFromEnvironment();
  for (uint32_t flag : {0u, kSse2FlagSet}) {
    const DiffResult r = RunDispatchDifferential(flag, options.cases_per_index * 64, options);
    Report(flag != 0 ? "dispatch, SSE2 flag set" : "dispatch, SSE2 flag clear", r);
    EXPECT_EQ(r.mismatches, 0);
  }
}

// ---------------------------------------------------------------------------
// Worked pixel examples: one source pixel over one destination pixel.

enum class RunAt { kBothFlags, kFlagClearOnly };

struct PixelRow {
  const char* what;
  int op;
  uint8_t opacity;
  uint32_t tint;
  uint32_t src;
  uint32_t dst;
  bool test;
  bool write;
  uint32_t const_depth;
  uint32_t src_z;
  uint32_t dst_z;
  uint32_t want;
  uint32_t want_z;
  RunAt at;
};

constexpr uint32_t N = kTintNeutral;
constexpr RunAt kBoth = RunAt::kBothFlags;
constexpr RunAt kClear = RunAt::kFlagClearOnly;

// Rows whose result the SSE2 kernels would round differently run with the
// flag clear only.
const PixelRow kPixelRows[] = {
    // Opaque copy and alpha test of the normal operator.
    {"opaque copy, alpha included", 0, 255, N, 0x12345678, 0xFFAABBCC, false, false, 0, 0, 0, 0x12345678, 0, kBoth},
    {"opaque copy with depth test ignores the see-through byte", 0, 255, N, 0x12345678, 0xFFAABBCC, true, false, 0,
     6, 0xFF000005, 0xFFAABBCC, 0xFF000005, kBoth},
    {"alpha test behind a see-through 7F draws at weight 127", 1, 255, N, 0xFF102030, 0x40AABBCC, true, false, 0,
     6, 0x7F000005, 0xFF102030, 0x7F000005, kBoth},
    {"alpha test with a zero alpha tint draws nothing", 1, 255, 0x00404040, 0xFF102030, 0x40AABBCC, false, false, 0,
     0, 0, 0x40AABBCC, 0, kBoth},
    {"alpha test keeps the larger alpha", 1, 255, N, 0x7F123456, 0xFFAABBCC, false, false, 0, 0, 0, 0xFF123456, 0,
     kBoth},
    {"alpha test, alpha 01", 1, 255, N, 0x01123456, 0xFFAABBCC, false, false, 0, 0, 0, 0xFF123456, 0, kBoth},
    {"alpha test, alpha 0", 1, 255, N, 0x00123456, 0xFFAABBCC, false, false, 0, 0, 0, 0xFFAABBCC, 0, kBoth},
    // Blend and blend with alpha max.
    {"blend of alpha 01", 2, 255, N, 0x01FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x54565656, 0, kClear},
    {"blend max of alpha 01", 3, 255, N, 0x01FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x55565656, 0, kBoth},
    {"blend with opacity and tint", 2, 128, 0x20404040, 0x80FFFFFF, 0x10101010, false, false, 0, 0, 0, 0x162E2E2E,
     0, kClear},
    {"blend max with opacity and tint", 3, 128, 0x20404040, 0x80FFFFFF, 0x10101010, false, false, 0, 0, 0,
     0x402E2E2E, 0, kBoth},
    {"blend, opacity 1 and alpha 1 give weight 0", 2, 1, N, 0x01FFFFFF, 0x55555555, false, true, 0, 0x00000009,
     0x00000005, 0x55555555, 0x00000005, kClear},
    {"blend behind a see-through 00 gives weight 0", 2, 255, N, 0xFFFFFFFF, 0x55555555, true, true, 0, 6,
     0x00000005, 0x55555555, 0x00000005, kClear},
    {"blend max of alpha 0", 3, 255, N, 0x00FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x55555555, 0, kBoth},
    {"blend 80 over 0", 2, 255, N, 0x80FFFFFF, 0x00000000, false, false, 0, 0, 0, 0x40808080, 0, kClear},
    {"blend FF over 0", 2, 255, N, 0xFFFFFFFF, 0x00000000, false, false, 0, 0, 0, 0xFFFFFFFF, 0, kClear},
    {"blend, opacity 1 and alpha 255", 2, 1, N, 0xFFFFFFFF, 0x00000000, false, false, 0, 0, 0, 0x01010101, 0,
     kClear},
    {"blend, opacity 0", 2, 0, N, 0xFFFFFFFF, 0x00000000, false, false, 0, 0, 0, 0x00000000, 0, kClear},
    {"blend max 80 over 30AAAAAA", 3, 255, N, 0x80FFFFFF, 0x30AAAAAA, false, false, 0, 0, 0, 0x80D5D5D5, 0, kBoth},
    {"blend behind a see-through 7F", 2, 255, N, 0xFFFFFFFF, 0x00000000, true, false, 0, 6, 0x7F000005,
     0x7F7F7F7F, 0x7F000005, kClear},
    {"portable blend writes the depth of an occluded pair it drew", 2, 255, N, 0xFFFFFFFF, 0x00000000, true, true,
     0, 0x12000006, 0x7F000005, 0x7F7F7F7F, 0x12000006, kClear},
    // Tints.
    {"tint 80 saturates", 0, 255, 0x80808080, 0x80808080, 0, false, false, 0, 0, 0, 0xFFFFFFFF, 0, kBoth},
    {"tint 20 halves", 0, 255, 0x20202020, 0x01020304, 0, false, false, 0, 0, 0, 0x00010102, 0, kBoth},
    // Saturating add.
    {"opaque add saturates colours", 4, 255, N, 0x00FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x55FFFFFF, 0, kBoth},
    {"opaque add saturates alpha", 4, 255, N, 0x80808080, 0xF0F0F0F0, false, false, 0, 0, 0, 0xFFFFFFFF, 0, kBoth},
    {"opaque add, channels apart", 4, 255, N, 0x40FF0001, 0x55555555, false, false, 0, 0, 0, 0x95FF5556, 0, kBoth},
    {"alpha-test add weighs the sum's alpha", 5, 255, N, 0x00FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x55FFFFFF,
     0, kBoth},
    {"alpha-test add of two zero alphas", 5, 255, N, 0x00FFFFFF, 0x00000000, false, false, 0, 0, 0, 0x00000000, 0,
     kBoth},
    {"blend add", 6, 255, N, 0x00FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x558E8E8E, 0, kClear},
    {"blend add of 80 over 0", 6, 255, N, 0x80808080, 0x00000000, false, false, 0, 0, 0, 0x40404040, 0, kClear},
    {"blend add onto an opaque pixel stores the sum", 6, 255, N, 0x12345678, 0xFF102030, false, false, 0, 0, 0,
     0xFF4476A8, 0, kClear},
    // Saturating subtract.
    {"opaque subtract of 0", 8, 255, N, 0x00000000, 0x55555555, false, false, 0, 0, 0, 0x55555555, 0, kBoth},
    {"opaque subtract", 8, 255, N, 0x80808080, 0xF0F0F0F0, false, false, 0, 0, 0, 0x70707070, 0, kBoth},
    {"opaque subtract, channels apart", 8, 255, N, 0x01010101, 0x02020202, false, false, 0, 0, 0, 0x01010101, 0,
     kBoth},
    {"opaque subtract of alpha 255", 8, 255, N, 0xFF000000, 0x80112233, false, false, 0, 0, 0, 0x00112233, 0,
     kBoth},
    {"opaque subtract of the alpha only", 8, 255, 0x40000000, 0x30FFFFFF, 0x80112233, false, false, 0, 0, 0,
     0x50112233, 0, kBoth},
    {"opaque subtract ignores opacity", 8, 0, N, 0x10101010, 0x80808080, false, false, 0, 0, 0, 0x70707070, 0,
     kBoth},
    {"opaque subtract behind a see-through FF", 8, 255, N, 0x10101010, 0x80808080, true, false, 0, 6, 0xFF000005,
     0x80808080, 0xFF000005, kBoth},
    {"opaque subtract writes depth without a test", 8, 255, N, 0x00000000, 0x80808080, false, true, 0, 0x33000007,
     0xFF000005, 0x80808080, 0x33000007, kBoth},
    {"constant depth 5 against depth 5", 8, 255, N, 0x10101010, 0x80808080, true, false, 0x00000005, 0, 0x00000005,
     0x70707070, 0x00000005, kBoth},
    // Depth tests.
    {"equal depths pass", 0, 255, N, 0x11111111, 0x22222222, true, false, 0, 5, 5, 0x11111111, 5, kBoth},
    {"a farther source fails", 0, 255, N, 0x11111111, 0x22222222, true, false, 0, 6, 5, 0x22222222, 5, kBoth},
    {"the source's top byte takes no part", 0, 255, N, 0x11111111, 0x22222222, true, false, 0, 0x01000006, 5,
     0x22222222, 5, kBoth},
    {"a written constant depth keeps its top byte", 0, 255, N, 0x11111111, 0x22222222, false, true, 0x7F000004, 0,
     0xFF000009, 0x11111111, 0x7F000004, kBoth},
    {"a constant with top byte 80 and depth 2 fails against 0", 0, 255, N, 0x11111111, 0x22222222, true, true,
     0x80000002, 0, 0, 0x22222222, 0, kBoth},
    {"subtract blend behind a see-through B6 with opacity", 10, 127, N, 0x8CEE50D5, 0xFFE5491F, true, false, 0, 6,
     0xB6000005, 0xE9C03D1A, 0xB6000005, kClear},
    // Saturating add, blend with alpha max.
    {"add blend max onto an opaque pixel", 7, 255, N, 0x00405060, 0xFF102030, false, false, 0, 0, 0, 0xFF507090, 0,
     kBoth},
    {"add blend max of two zero alphas", 7, 255, N, 0x00405060, 0x00102030, false, false, 0, 0, 0, 0x00102030, 0,
     kBoth},
    {"add blend max, weight 128", 7, 255, N, 0x80405060, 0x00102030, false, false, 0, 0, 0, 0x80304860, 0, kBoth},
    {"add blend max, opacity 0", 7, 0, N, 0x80405060, 0x00102030, false, true, 0, 0x44000001, 0x00000002,
     0x00102030, 0x00000002, kBoth},
    {"add blend max, equal depths", 7, 255, N, 0xFF405060, 0x00102030, true, true, 0, 0x44000005, 0x00000005,
     0xFF507090, 0x44000005, kBoth},
    {"add blend max behind a see-through 00", 7, 255, N, 0xFF405060, 0x00102030, true, true, 0, 0x44000006,
     0x00000005, 0x00102030, 0x00000005, kBoth},
    {"add blend max behind a see-through FF", 7, 255, N, 0xFF405060, 0x00102030, true, true, 0, 0x44000006,
     0xFF000005, 0xFF507090, 0x44000006, kBoth},
    {"add blend max doubles through a tint", 7, 255, 0x80808080, 0x80405060, 0x00000000, false, false, 0, 0, 0,
     0xFF80A0C0, 0, kBoth},
    {"add blend max with a zero tint keeps the pixel", 7, 255, 0x00000000, 0x80405060, 0xC0102030, false, false, 0,
     0, 0, 0xC0102030, 0, kBoth},
    // Saturating subtract, alpha test.
    {"alpha-test subtract of an alpha as large", 9, 255, N, 0x80010101, 0x80808080, false, false, 0, 0, 0,
     0x80808080, 0, kBoth},
    {"alpha-test subtract keeps the destination alpha", 9, 255, N, 0x7F102030, 0x80808080, false, false, 0, 0, 0,
     0x80706050, 0, kBoth},
    {"alpha-test subtract over alpha 0", 9, 255, N, 0x00102030, 0x00808080, false, false, 0, 0, 0, 0x00808080, 0,
     kBoth},
    {"alpha-test subtract behind a see-through 00", 9, 255, N, 0x00102030, 0x80808080, true, true, 0, 0x11000006,
     0x00000005, 0x80808080, 0x00000005, kBoth},
    {"alpha-test subtract behind a see-through FF", 9, 255, N, 0x00102030, 0x80808080, true, true, 0, 0x11000006,
     0xFF000005, 0x80706050, 0x11000006, kBoth},
    {"alpha-test subtract behind 7F with result alpha 1", 9, 255, N, 0x7F102030, 0x80808080, true, true, 0,
     0x11000006, 0x7F000005, 0x80808080, 0x7F000005, kBoth},
    {"alpha-test subtract behind 7F with result alpha 2", 9, 255, N, 0x7E102030, 0x80808080, true, true, 0,
     0x11000006, 0x7F000005, 0x80706050, 0x11000006, kBoth},
    {"alpha-test subtract ignores opacity", 9, 3, N, 0x7E102030, 0x80808080, false, false, 0, 0, 0, 0x80706050, 0,
     kBoth},
    // Saturating subtract, blend.
    {"subtract blend at weight 255", 10, 255, N, 0x00101010, 0xFF404040, false, false, 0, 0, 0, 0xFF303030, 0,
     kClear},
    {"subtract blend at weight 128", 10, 255, N, 0x00400000, 0x80FF8000, false, false, 0, 0, 0, 0x80DF8000, 0,
     kClear},
    {"subtract blend with opacity 127", 10, 127, N, 0x00400000, 0x80FF8000, false, false, 0, 0, 0, 0x80EF8000, 0,
     kClear},
    {"subtract blend blends the alpha", 10, 255, N, 0x64280A1E, 0xC8643219, false, false, 0, 0, 0, 0xA1542E0F, 0,
     kClear},
    {"subtract blend of an alpha as large", 10, 255, N, 0xC8010101, 0xC8643219, false, true, 0, 0x11000001,
     0x00000002, 0xC8643219, 0x00000002, kClear},
    {"subtract blend, opacity 0", 10, 0, N, 0x00010101, 0xC8643219, false, true, 0, 0x11000001, 0x00000002,
     0xC8643219, 0x00000002, kClear},
    {"subtract blend, zero alpha tint", 10, 255, 0x00404040, 0xFF400000, 0x80FF8000, false, false, 0, 0, 0,
     0x80DF8000, 0, kClear},
    {"subtract blend writes depth behind a see-through 80", 10, 255, N, 0x00400000, 0xFFFF8000, true, true, 0,
     0x22000009, 0x80000005, 0xFFDF8000, 0x22000009, kClear},
    // Saturating subtract, blend with alpha max.
    {"subtract blend max keeps the destination alpha", 11, 255, N, 0x64280A1E, 0xC8643219, false, false, 0, 0, 0,
     0xC8542E0F, 0, kBoth},
    {"subtract blend max over alpha 0", 11, 255, N, 0x00280A1E, 0x00643219, false, false, 0, 0, 0, 0x00643219, 0,
     kBoth},
    {"subtract blend max behind a see-through 00", 11, 255, N, 0x00280A1E, 0xC8643219, true, true, 0, 0x33000009,
     0x00000005, 0xC8643219, 0x00000005, kBoth},
    {"subtract blend max, equal depths", 11, 255, N, 0x64280A1E, 0xC8643219, true, true, 0, 0x33000005, 0x00000005,
     0xC8542E0F, 0x33000005, kBoth},
};

TEST(blit_kernels, WorkedPixelExamples) {
  for (const PixelRow& row : kPixelRows) {
    for (uint32_t flag : {0u, kSse2FlagSet}) {
      if (flag != 0 && row.at == kClear) continue;
      SCOPED_TRACE(testing::Message() << row.what << (flag != 0 ? " (SSE2 flag)" : ""));
      ScopedSse2Flag scoped(flag);
      TestAllocator allocator;
      COrvexSurface dst, src;
      ASSERT_EQ(AllocSurfacePlanes(&dst, 1, 1, true, &allocator), 1);
      ASSERT_EQ(AllocSurfacePlanes(&src, 1, 1, true, &allocator), 1);
      dst.m_pixels[0] = row.dst;
      dst.m_depth_pixels[0] = row.dst_z;
      src.m_pixels[0] = row.src;
      src.m_depth_pixels[0] = row.src_z;
      BlitDescriptor d;
      d.m_p_source = &src;
      d.m_src_w = d.m_src_h = d.m_dst_w = d.m_dst_h = 1;
      d.m_operator = row.op;
      d.m_opacity = row.opacity;
      d.m_tint = row.tint;
      d.m_const_depth = row.const_depth;
      d.m_depth_test = row.test ? 1 : 0;
      d.m_depth_write = row.write ? 1 : 0;
      dst.Blit(d);
      EXPECT_EQ(dst.m_pixels[0], row.want) << std::hex << dst.m_pixels[0];
      EXPECT_EQ(dst.m_depth_pixels[0], row.want_z) << std::hex << dst.m_depth_pixels[0];
      EXPECT_EQ(src.m_pixels[0], row.src);
    }
  }
}

// ---------------------------------------------------------------------------
// Worked walk examples: which source pixel lands where.

struct Move {
  int dx, dy, sx, sy;
};

struct WalkRow {
  const char* what;
  int dst_w, dst_h, src_w, src_h;
  IntRect dst_rect;  // x, y, w, h as the descriptor's destination
  IntRect src_rect;
  std::vector<Move> moves;  // every destination pixel written, in any order
};

// Source pixel (x, y) holds 0xFF000000 | y << 8 | x + 1; the destination
// starts at 0.
uint32_t Marker(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x + 1); }

const WalkRow kWalkRows[] = {
    {"mirrored destination clipped at the left", 8, 6, 8, 6, {1, 0, -3, 1}, {2, 0, 3, 1}, {{1, 0, 2, 0}, {0, 0, 3, 0}}},
    {"the smaller extent wins", 8, 6, 8, 6, {0, 0, 5, 1}, {0, 0, 3, 1}, {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}}},
    {"a source starting left of its plane", 8, 6, 8, 6, {1, 0, 3, 1}, {-1, 0, 3, 1}, {{2, 0, 0, 0}, {3, 0, 1, 0}}},
    {"spare columns are drawn", 6, 1, 8, 1, {4, 0, 4, 1}, {0, 0, 4, 1},
     {{4, 0, 0, 0}, {5, 0, 1, 0}, {6, 0, 2, 0}, {7, 0, 3, 0}}},
    {"10 x 4 into 6 x 8 copies 6 x 4", 8, 8, 10, 4, {0, 0, 6, 8}, {0, 0, 10, 4},
     {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}, {3, 0, 3, 0}, {4, 0, 4, 0}, {5, 0, 5, 0},
      {0, 1, 0, 1}, {1, 1, 1, 1}, {2, 1, 2, 1}, {3, 1, 3, 1}, {4, 1, 4, 1}, {5, 1, 5, 1},
      {0, 2, 0, 2}, {1, 2, 1, 2}, {2, 2, 2, 2}, {3, 2, 3, 2}, {4, 2, 4, 2}, {5, 2, 5, 2},
      {0, 3, 0, 3}, {1, 3, 1, 3}, {2, 3, 2, 3}, {3, 3, 3, 3}, {4, 3, 4, 3}, {5, 3, 5, 3}}},
    {"a negative destination width walks left from x", 8, 1, 8, 1, {5, 0, -3, 1}, {0, 0, 3, 1},
     {{5, 0, 0, 0}, {4, 0, 1, 0}, {3, 0, 2, 0}}},
    {"opposite signs mirror", 8, 1, 8, 1, {0, 0, 4, 1}, {3, 0, -4, 1},
     {{0, 0, 3, 0}, {1, 0, 2, 0}, {2, 0, 1, 0}, {3, 0, 0, 0}}},
    {"a mirrored walk entering from the right", 4, 1, 8, 1, {6, 0, -5, 1}, {0, 0, 5, 1},
     {{3, 0, 3, 0}, {2, 0, 4, 0}}},
    {"a walk entering from the left", 4, 1, 8, 1, {-2, 0, 5, 1}, {0, 0, 5, 1},
     {{0, 0, 2, 0}, {1, 0, 3, 0}, {2, 0, 4, 0}}},
    {"mirrored rows", 4, 3, 4, 3, {0, 0, 1, 3}, {0, 2, 1, -3}, {{0, 0, 0, 2}, {0, 1, 0, 1}, {0, 2, 0, 0}}},
    {"width 10, pitch 12: three columns from 9", 10, 1, 4, 1, {9, 0, 3, 1}, {0, 0, 3, 1},
     {{9, 0, 0, 0}, {10, 0, 1, 0}, {11, 0, 2, 0}}},
    {"wholly outside", 4, 4, 4, 4, {4, 0, 2, 2}, {0, 0, 2, 2}, {}},
};

TEST(blit_kernels, WorkedWalkExamples) {
  for (const WalkRow& row : kWalkRows) {
    for (uint32_t flag : {0u, kSse2FlagSet}) {
      SCOPED_TRACE(testing::Message() << row.what << (flag != 0 ? " (SSE2 flag)" : ""));
      ScopedSse2Flag scoped(flag);
      TestAllocator allocator;
      COrvexSurface dst, src;
      ASSERT_EQ(dst.Create(row.dst_w, row.dst_h, &allocator), 1);
      ASSERT_EQ(src.Create(row.src_w, row.src_h, &allocator), 1);
      for (int y = 0; y < src.m_height; ++y) {
        for (int x = 0; x < src.m_pitch; ++x) src.m_pixels[y * src.m_pitch + x] = Marker(x, y);
      }
      BlitDescriptor d;
      d.m_p_source = &src;
      d.m_dst_x = row.dst_rect.x;
      d.m_dst_y = row.dst_rect.y;
      d.m_dst_w = row.dst_rect.w;
      d.m_dst_h = row.dst_rect.h;
      d.m_src_x = row.src_rect.x;
      d.m_src_y = row.src_rect.y;
      d.m_src_w = row.src_rect.w;
      d.m_src_h = row.src_rect.h;
      dst.Blit(d);
      std::vector<uint32_t> want(static_cast<size_t>(dst.m_pitch * dst.m_rows), 0);
      for (const Move& m : row.moves) want[static_cast<size_t>(m.dy * dst.m_pitch + m.dx)] = Marker(m.sx, m.sy);
      EXPECT_EQ(std::vector<uint32_t>(dst.m_pixels, dst.m_pixels + want.size()), want);
    }
  }
}

TEST(blit_kernels, SameSurfaceFollowsThePairOrder) {
  // Rows overlapping by one row downwards: every later row reads the row an
  // earlier step wrote, so the first row spreads down the whole surface.
  TestAllocator allocator;
  COrvexSurface s;
  ASSERT_EQ(s.Create(4, 5, &allocator), 1);
  for (int i = 0; i < s.m_pitch * s.m_rows; ++i) s.m_pixels[i] = Marker(i % 4, i / 4);
  BlitDescriptor d;
  d.m_p_source = &s;
  d.m_src_w = d.m_dst_w = 4;
  d.m_src_h = d.m_dst_h = 4;
  d.m_dst_y = 1;
  for (int op : {0, 1, 2, 3}) {  // opaque source pixels: every handling copies
    SCOPED_TRACE(op);
    for (int i = 0; i < s.m_pitch * s.m_rows; ++i) s.m_pixels[i] = Marker(i % 4, i / 4);
    d.m_operator = op;
    s.Blit(d);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(s.m_pixels[y * 4 + x], Marker(x, 0)) << x << "," << y;
    }
  }
}

// ---------------------------------------------------------------------------
// The whole-word arithmetic against the per-channel rules.

TEST(blit_kernels, SaturatingAddAndSubtractAllBytePairs) {
  Rng rng(7);
  for (int lane = 0; lane < 4; ++lane) {
    const int shift = 8 * lane;
    for (uint32_t a = 0; a < 256; ++a) {
      for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t noise_d = rng.Next() & ~(0xFFu << shift);
        const uint32_t noise_s = rng.Next() & ~(0xFFu << shift);
        const uint32_t d = noise_d | a << shift;
        const uint32_t s = noise_s | b << shift;
        const uint32_t sum = portable::SatAddPixel(d, s);
        const uint32_t diff = portable::SatSubPixel(d, s);
        for (int k = 0; k < 4; ++k) {
          const int dk = static_cast<int>((d >> (8 * k)) & 0xFF);
          const int sk = static_cast<int>((s >> (8 * k)) & 0xFF);
          const auto want_sum = static_cast<uint32_t>(std::min(255, dk + sk));
          const auto want_diff = static_cast<uint32_t>(std::max(0, dk - sk));
          if (((sum >> (8 * k)) & 0xFF) != want_sum || ((diff >> (8 * k)) & 0xFF) != want_diff) {
            FAIL() << std::hex << "d " << d << " s " << s << " sum " << sum << " diff " << diff;
          }
        }
      }
    }
  }
}

TEST(blit_kernels, TwoLaneBlendAllTriples) {
  for (uint32_t r = 0; r < 256; ++r) {
    for (uint32_t d = 0; d < 256; ++d) {
      // Every lane gets its own (r, d) pair: the four rotations of (r, d, ~r, ~d).
      const uint32_t rw = r | (d << 8) | ((255 - r) << 16) | ((255 - d) << 24);
      const uint32_t dw = d | ((255 - r) << 8) | ((255 - d) << 16) | (r << 24);
      for (uint32_t w = 1; w < 256; ++w) {
        const uint32_t got = portable::BlendPixel(rw, dw, w);
        for (int k = 0; k < 4; ++k) {
          const auto rk = static_cast<uint8_t>(rw >> (8 * k));
          const auto dk = static_cast<uint8_t>(dw >> (8 * k));
          const uint8_t want = blit_reference::BlendChannel(rk, dk, w, blit_reference::Variant::kPortable);
          if (static_cast<uint8_t>(got >> (8 * k)) != want) {
            FAIL() << std::hex << "r " << rw << " d " << dw << " w " << w << " got " << got;
          }
        }
      }
    }
  }
}

TEST(blit_kernels, TintAllPairs) {
  for (uint32_t c = 0; c < 256; ++c) {
    for (uint32_t t = 0; t < 256; ++t) {
      const uint32_t got = portable::TintPixel(c * 0x01010101u, t << 16);
      ASSERT_EQ((got >> 16) & 0xFF, blit_reference::Tint(static_cast<uint8_t>(c), static_cast<uint8_t>(t)));
      ASSERT_EQ(got & 0xFF00FFFFu, 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// Invariants of the saturating operators on random pixels.

TEST(blit_kernels, SaturatingOperatorInvariants) {
  Rng rng(0x1A7);
  ScopedSse2Flag flag(0);
  TestAllocator allocator;
  COrvexSurface dst, src;
  ASSERT_EQ(AllocSurfacePlanes(&dst, 1, 1, true, &allocator), 1);
  ASSERT_EQ(AllocSurfacePlanes(&src, 1, 1, true, &allocator), 1);
  for (int n = 0; n < 20000; ++n) {
    const int op = static_cast<int>(rng.Range(4, 11));
    BlitDescriptor d;
    d.m_p_source = &src;
    d.m_src_w = d.m_src_h = d.m_dst_w = d.m_dst_h = 1;
    d.m_operator = op;
    d.m_opacity = rng.Chance(50) ? 255 : RandomOpacityBelowFull(rng);
    d.m_tint = rng.Chance(50) ? kTintNeutral : RandomTint(rng);
    d.m_const_depth = rng.Chance(70) ? 0 : RandomConstDepth(rng);
    d.m_depth_test = rng.Chance(50);
    d.m_depth_write = rng.Chance(50);
    const uint32_t before = RandomPixel(rng);
    const uint32_t before_z = RandomDepthWord(rng);
    dst.m_pixels[0] = before;
    dst.m_depth_pixels[0] = before_z;
    src.m_pixels[0] = RandomPixel(rng);
    src.m_depth_pixels[0] = RandomDepthWord(rng);
    dst.Blit(d);
    const uint32_t after = dst.m_pixels[0];
    SCOPED_TRACE(testing::Message() << "op " << op << std::hex << " before " << before << " after " << after);
    if (op == 11) {
      EXPECT_EQ(after >> 24, before >> 24);
    }
    if (op >= 9 && (before >> 24) == 0) {
      EXPECT_EQ(after, before);
    }
    if (op == 7 && after != before) {
      uint32_t sa = src.m_pixels[0] >> 24;
      if (d.m_tint != kTintNeutral) sa = std::min<uint32_t>(255, (sa * (d.m_tint >> 24)) >> 6);
      EXPECT_EQ(after >> 24, std::min<uint32_t>(255, (before >> 24) + sa));
    }
    // Where the weight is 0 nothing is written, depth included.
    const int handling = op & 3;
    if (handling != kAlphaOpaque) {
      namespace ref = blit_reference;
      uint8_t sa = static_cast<uint8_t>(src.m_pixels[0] >> 24);
      if (d.m_tint != kTintNeutral) sa = ref::Tint(sa, static_cast<uint8_t>(d.m_tint >> 24));
      const auto da = static_cast<uint8_t>(before >> 24);
      const uint32_t a = op < 8 ? ref::SatAdd(da, sa) : ref::SatSub(da, sa);
      const uint32_t z = d.m_const_depth != 0 ? d.m_const_depth : src.m_depth_pixels[0];
      const bool passed = d.m_depth_test == 0 || (z & 0xFFFFFF) <= (before_z & 0xFFFFFF);
      const uint32_t w = ref::Weight(a, passed, before_z, d.m_opacity < 255, d.m_opacity, handling,
                                     ref::Variant::kPortable);
      if (w == 0) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(dst.m_depth_pixels[0], before_z);
      }
    }
  }
}

}  // namespace
