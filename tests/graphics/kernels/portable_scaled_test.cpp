// The portable scaled kernels, bilinear and nearest: every table index
// against the reference model, the dispatcher at the scaled geometries, the
// frame's worked rows and pixel rules through Blit, and the filter's
// properties.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/core/samplers.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"
#include "tests/graphics/kernels/support/differential.h"
#include "tests/graphics/kernels/support/example_rows.h"
#include "tests/graphics/kernels/support/random_surfaces.h"
#include "tests/support/test_allocator.h"

namespace {

using namespace graphics_test;

void RunFamily(KernelFamily family, const char* name) {
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    if (OwnerOf(i) == family) indices.push_back(i);
  }
  const DiffResult r = RunDifferential(family, indices, DiffOptionsFromEnvironment());
  std::printf("%s: seed 0x%" PRIX64 " (ORVEX_BLIT_DIFF_SEED), %" PRId64 " cases\n", name, r.seed, r.cases);
  for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
  std::printf("%d indices, %" PRId64 " mismatches\n", r.indices, r.mismatches);
  // The blends with alpha max of operators 3 and 7 (64 entries) have SSE2
  // members; their portable twins are checked against those word for word.
  EXPECT_EQ(r.indices, 320);
  EXPECT_GE(r.cases, 320 * 64);
  EXPECT_EQ(r.mismatches, 0);
}

TEST(BlitDifferential, EveryPortableBilinearIndex) { RunFamily(KernelFamily::kPortableBilinear, "portable bilinear"); }

TEST(BlitDifferential, EveryPortableNearestIndex) { RunFamily(KernelFamily::kPortableNearest, "portable nearest"); }

TEST(BlitDifferential, ScaledThroughTheDispatcher) {
  for (int32_t geometry : {kGeomBilinear, kGeomNearest}) {
    for (uint32_t flag : {0u, kSse2FlagSet}) {
      DiffOptions options = DiffOptionsFromEnvironment();
      options.geometry = geometry;
      const DiffResult r = RunDispatchDifferential(flag, options.cases_per_index * 16, options);
      std::printf("dispatch at geometry %d, SSE2 flag %s: seed 0x%" PRIX64 ", %" PRId64 " cases, %" PRId64
                  " mismatches\n",
                  geometry, flag != 0 ? "set" : "clear", r.seed, r.cases, r.mismatches);
      for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
      EXPECT_EQ(r.mismatches, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// The frame's worked rows through Blit.

std::vector<int> DrawScaledRow(const ScaledRow& c) {
  TestAllocator allocator;
  COrvexSurface dst, src;
  EXPECT_EQ(dst.Create(c.dst_width, 1, &allocator), 1);
  EXPECT_EQ(src.Create(c.src_width, 1, &allocator), 1);
  for (int x = 0; x < src.m_pitch; ++x) {
    src.m_pixels[x] = x < static_cast<int>(c.values.size()) ? 0xFF000000u | static_cast<uint32_t>(c.values[x]) : 0;
  }
  constexpr uint32_t kUntouched = 0x01020304;
  for (int x = 0; x < dst.m_pitch; ++x) dst.m_pixels[x] = kUntouched;
  BlitDescriptor d;
  d.m_p_source = &src;
  d.m_src_x = c.sx;
  d.m_src_w = c.sw;
  d.m_src_h = 1;
  d.m_dst_x = c.dx;
  d.m_dst_w = c.dw;
  d.m_dst_h = 1;
  d.m_geometry = c.geometry;
  dst.Blit(d);
  EXPECT_TRUE(allocator.GuardsIntact());
  std::vector<int> out;
  for (int x = 0; x < c.dst_width; ++x) {
    out.push_back(dst.m_pixels[x] == kUntouched ? -1 : static_cast<int>(dst.m_pixels[x] & 0xFF));
  }
  return out;
}

TEST(BlitKernels, ScaledRows) {
  for (const ScaledRow& c : kScaledRows) {
    for (uint32_t flag : {0u, kSse2FlagSet}) {
      SCOPED_TRACE(testing::Message() << (c.geometry == 1 ? "bilinear" : "nearest") << " sx " << c.sx << " sw " << c.sw
                                      << " dx " << c.dx << " dw " << c.dw << (flag != 0 ? " (SSE2 flag)" : ""));
      ScopedSse2Flag scoped(flag);
      EXPECT_EQ(DrawScaledRow(c), c.want);
    }
  }
}

TEST(BlitKernels, BilinearDepthAndTint) {
  // Halving puts every destination pixel halfway between two source
  // columns (weight 64).
  ScopedSse2Flag flag(0);
  TestAllocator allocator;
  COrvexSurface dst, src;
  ASSERT_EQ(AllocSurfacePlanes(&dst, 4, 1, true, &allocator), 1);
  ASSERT_EQ(AllocSurfacePlanes(&src, 8, 1, true, &allocator), 1);
  const uint32_t depths[8] = {0x100, 0x300, 0xFF, 0, 0xFF000000, 0, 0x05123456, 0x05123456};
  for (int x = 0; x < 8; ++x) {
    src.m_pixels[x] = 0xFF808080;
    src.m_depth_pixels[x] = depths[x];
  }
  BlitDescriptor d;
  d.m_p_source = &src;
  d.m_src_w = 8;
  d.m_dst_w = 4;
  d.m_src_h = d.m_dst_h = 1;
  d.m_geometry = kGeomBilinear;
  d.m_depth_write = 1;
  dst.Blit(d);
  EXPECT_EQ(dst.m_depth_pixels[0], 0x200u);
  EXPECT_EQ(dst.m_depth_pixels[1], 0u);
  EXPECT_EQ(dst.m_depth_pixels[2], 0x7F000000u);
  EXPECT_EQ(dst.m_depth_pixels[3], 0x05123400u);  // bits 0..7 take no part

  // Tint after filtering: 0x80 with byte 0x80 gives 255, 0x10 with 0x20 gives 8.
  for (int x = 0; x < 8; ++x) src.m_pixels[x] = 0x80100000;
  std::memset(dst.m_pixels, 0, 16);
  d.m_depth_write = 0;
  d.m_tint = 0x80200040;
  dst.Blit(d);
  EXPECT_EQ(dst.m_pixels[0], 0xFF080000u);
  EXPECT_TRUE(allocator.GuardsIntact());
}

// ---------------------------------------------------------------------------
// The pixel rules, one source pixel over one destination pixel at equal
// sizes, at both scaled geometries.

TEST(BlitKernels, ScaledPixelRules) {
  int rows = 0;
  for (const PixelRow& row : kPixelRows) {
    if (row.geometry == kGeomUnscaled) continue;
    ++rows;
    ASSERT_EQ(row.src_z & 0xFF, 0u) << row.what << ": the bilinear filter drops bits 0..7";
    for (int32_t geometry : {kGeomBilinear, kGeomNearest}) {
      for (uint32_t flag : {0u, kSse2FlagSet}) {
        if (flag != 0 && row.at == kClear) continue;
        if (flag == 0 && row.at == kSet) continue;
        SCOPED_TRACE(testing::Message() << row.what << " at geometry " << geometry
                                        << (flag != 0 ? " (SSE2 flag)" : ""));
        ScopedSse2Flag scoped(flag);
        TestAllocator allocator;
        COrvexSurface dst, src;
        ASSERT_EQ(AllocSurfacePlanes(&dst, 1, 1, true, &allocator), 1);
        ASSERT_EQ(AllocSurfacePlanes(&src, 1, 1, true, &allocator), 1);
        // The spare columns are part of the planes: fill them alike, so
        // the second taps of the filter see the same pixel.
        for (int x = 0; x < 4; ++x) {
          dst.m_pixels[x] = row.dst;
          dst.m_depth_pixels[x] = row.dst_z;
          src.m_pixels[x] = row.src;
          src.m_depth_pixels[x] = row.src_z;
        }
        BlitDescriptor d;
        d.m_p_source = &src;
        d.m_src_w = d.m_src_h = d.m_dst_w = d.m_dst_h = 1;
        d.m_geometry = geometry;
        d.m_operator = row.op;
        d.m_opacity = row.opacity;
        d.m_tint = row.tint;
        d.m_const_depth = row.const_depth;
        d.m_depth_test = row.test ? 1 : 0;
        d.m_depth_write = row.write ? 1 : 0;
        dst.Blit(d);
        EXPECT_EQ(dst.m_pixels[0], row.want) << std::hex << dst.m_pixels[0];
        EXPECT_EQ(dst.m_depth_pixels[0], row.want_z) << std::hex << dst.m_depth_pixels[0];
        EXPECT_EQ(dst.m_pixels[1], row.dst);  // the spare columns stay
        EXPECT_EQ(src.m_pixels[0], row.src);
      }
    }
  }
  EXPECT_GE(rows, 40);
}

// Alpha test and the two blends with alpha max have no SSE2 members: both
// flags run the same member.
TEST(BlitKernels, ScaledMembersWithoutSse2TwinIgnoreTheFlag) {
  Rng rng(0x5CA1E);
  const int ops[] = {1, 3, 7};
  for (int n = 0; n < 600; ++n) {
    const SceneShape shape = RandomShape(rng, 13, 9, true, true, 0);
    TestAllocator allocator;
    SurfaceSet a, b;
    ASSERT_TRUE(MakeScene(shape, rng, allocator, a, b));
    BlitDescriptor d;
    d.m_dst_x = RandomStart(rng, a.dst.m_pitch);
    d.m_dst_y = RandomStart(rng, a.dst.m_height);
    d.m_src_x = RandomStart(rng, a.src->m_pitch);
    d.m_src_y = RandomStart(rng, a.src->m_height);
    RatioExtents(rng, a.dst.m_pitch, a.src->m_pitch, d.m_dst_w, d.m_src_w);
    RatioExtents(rng, a.dst.m_height, a.src->m_height, d.m_dst_h, d.m_src_h);
    d.m_opacity = rng.Chance(50) ? kOpacityFull : RandomOpacityBelowFull(rng);
    d.m_tint = rng.Chance(50) ? kTintNeutral : RandomTint(rng);
    d.m_const_depth = rng.Chance(50) ? 0 : RandomConstDepth(rng);
    d.m_depth_test = rng.Chance(50) ? 1 : 0;
    d.m_depth_write = rng.Chance(50) ? 1 : 0;
    d.m_geometry = rng.Chance(50) ? kGeomBilinear : kGeomNearest;
    d.m_operator = rng.Pick(ops);
    {
      ScopedSse2Flag flag(0);
      d.m_p_source = a.src;
      a.dst.Blit(d);
    }
    {
      ScopedSse2Flag flag(kSse2FlagSet);
      d.m_p_source = b.src;
      b.dst.Blit(d);
    }
    ASSERT_EQ(std::memcmp(a.dst.m_pixels, b.dst.m_pixels, static_cast<size_t>(BlockWords(a.dst)) * 4), 0)
        << "case " << n;
  }
}

// ---------------------------------------------------------------------------
// Properties of the bilinear geometry.

// At equal sizes the colour is the source pixel exactly and a depth write
// stores the source depth with bits 0..7 cleared.
TEST(BlitKernels, BilinearAtEqualSizeIsTheUnscaledCopy) {
  Rng rng(0xE0A1);
  const int ops[] = {0, 1, 2, 3, 4, 6, 7, 8, 10};
  for (int n = 0; n < 1500; ++n) {
    for (uint32_t flag : {0u, kSse2FlagSet}) {
      const SceneShape shape = RandomShape(rng, 12, 9, true, true, 0);
      TestAllocator allocator;
      SurfaceSet scaled, flat;
      ASSERT_TRUE(MakeScene(shape, rng, allocator, scaled, flat));
      for (int64_t i = 0; i < int64_t{flat.src->m_pitch} * flat.src->m_height; ++i) {
        flat.src->m_depth_pixels[i] &= 0xFFFFFF00u;
      }
      BlitDescriptor d;
      d.m_dst_w = d.m_src_w = static_cast<int32_t>(rng.Range(1, 16));
      d.m_dst_h = d.m_src_h = static_cast<int32_t>(rng.Range(1, 12));
      d.m_dst_x = RandomStart(rng, scaled.dst.m_pitch);
      d.m_dst_y = RandomStart(rng, scaled.dst.m_height);
      d.m_src_x = RandomStart(rng, scaled.src->m_pitch);
      d.m_src_y = RandomStart(rng, scaled.src->m_height);
      d.m_opacity = rng.Chance(50) ? kOpacityFull : RandomOpacityBelowFull(rng);
      d.m_tint = rng.Chance(50) ? kTintNeutral : RandomTint(rng);
      d.m_const_depth = rng.Chance(50) ? 0 : RandomConstDepth(rng);
      d.m_depth_test = rng.Chance(50) ? 1 : 0;
      d.m_depth_write = rng.Chance(50) ? 1 : 0;
      d.m_operator = rng.Pick(ops);
      ScopedSse2Flag scoped(flag);
      // The SSE2 kernels round blends otherwise than the portable ones:
      // compare each with its own kind. With the SSE2 scaled members
      // registered both sides run SSE2 members under the flag; while they
      // fall back to the portable ones, the unscaled side runs at flag 0.
      const bool portable_both = flag == 0 || (d.m_operator & 3) == kAlphaTest || (d.m_operator & 3) == kAlphaBlendMax;
      const bool sse2_scaled = !KernelTable().entries[0x600].fallback;
      d.m_geometry = kGeomBilinear;
      d.m_p_source = scaled.src;
      scaled.dst.Blit(d);
      d.m_geometry = kGeomUnscaled;
      d.m_p_source = flat.src;
      if (portable_both || sse2_scaled) {
        flat.dst.Blit(d);
      } else {
        ScopedSse2Flag portable(0);
        flat.dst.Blit(d);
      }
      ASSERT_EQ(std::memcmp(scaled.dst.m_pixels, flat.dst.m_pixels, static_cast<size_t>(BlockWords(scaled.dst)) * 4), 0)
          << "case " << n << " operator " << d.m_operator << " flag " << flag;
    }
  }
}

TEST(BlitKernels, SeparableFilterEqualsTheFourTapForm) {
  Rng rng(0xF17);
  for (uint32_t wx = 0; wx < 128; ++wx) {
    for (uint32_t wy = 0; wy < 128; ++wy) {
      uint32_t p[4];
      for (uint32_t& v : p) v = rng.Chance(30) ? (rng.Chance(50) ? 0xFFFFFFFFu : 0u) : RandomPixel(rng);
      uint32_t z[4];
      for (uint32_t& v : z) v = rng.Chance(30) ? 0xFFFFFFFFu : rng.Next();
      const uint32_t w[4] = {(128 - wx) * (128 - wy), wx * (128 - wy), (128 - wx) * wy, wx * wy};
      uint32_t want = 0;
      for (int k = 0; k < 4; ++k) {
        uint32_t sum = 0;
        for (int t = 0; t < 4; ++t) sum += w[t] * ((p[t] >> (8 * k)) & 0xFF);
        want |= (sum >> 14) << (8 * k);
      }
      uint32_t mid = 0, top = 0;
      for (int t = 0; t < 4; ++t) {
        mid += w[t] * ((z[t] >> 8) & 0xFFFF);
        top += w[t] * (z[t] >> 24);
      }
      const uint32_t want_z = (top >> 14) << 24 | mid >> 6;
      // Taps in the filter's order: (r0, c0), (r0, c1), (r1, c0), (r1, c1).
      ASSERT_EQ(kernel_core::FilterPixel(p[0], p[1], p[2], p[3], wx, wy), want) << wx << "," << wy;
      ASSERT_EQ(kernel_core::FilterDepth(z[0], z[1], z[2], z[3], wx, wy), want_z) << wx << "," << wy;
    }
  }
}

}  // namespace
