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
#include "graphics/kernels/core/pixel_ops.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/surface/blit.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"
#include "tests/graphics/kernels/support/differential.h"
#include "tests/graphics/kernels/support/example_rows.h"
#include "tests/graphics/kernels/support/random_surfaces.h"
#include "tests/support/test_allocator.h"

namespace {

using namespace graphics_test;

// Drives the unscaled kernels at three levels. The differential tests pass an index list or an
// SSE2 flag to the shared comparison with the model, print the returned seed and failures, then
// expect no mismatch. The example, overlap and invariant tests fill surfaces by hand, describe the
// draw in a BlitDescriptor and go through Blit, so index selection is exercised too. The
// arithmetic tests call the portable word functions directly. Where a test depends on the flag,
// ScopedSse2Flag has to be alive before Blit runs, and each allocator is declared ahead of its
// surfaces so that it outlives them.
void Report(const char* what, const DiffResult& r) {
  std::printf("%s: seed 0x%" PRIX64 " (ORVEX_BLIT_DIFF_SEED), %" PRId64 " cases\n", what, r.seed, r.cases);
  for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
}

TEST(BlitDifferential, EveryPortableUnscaledIndex) {
  std::vector<uint32_t> indices;
  // The list is gathered by owner, not by a fixed range, so an index that changes family shows up
  // in the count expected below.
  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    if (OwnerOf(i) == KernelFamily::kPortableUnscaled) indices.push_back(i);
  }
  const DiffResult r = RunDifferential(KernelFamily::kPortableUnscaled, indices, DiffOptionsFromEnvironment());
  Report("portable unscaled", r);
  std::printf("%d indices, %" PRId64 " mismatches\n", r.indices, r.mismatches);
  // The blends with alpha max of operators 3 and 7 (64 entries) have SSE2
  // members; their portable twins are checked against those word for word.
  EXPECT_EQ(r.indices, 512);
  // A floor on the work done: a run averaging fewer than 64 cases per index fails even when
  // nothing mismatches.
  EXPECT_GE(r.cases, 512 * 64);
  EXPECT_EQ(r.mismatches, 0);
}

TEST(BlitDifferential, ThroughTheDispatcher) {
  const DiffOptions options = DiffOptionsFromEnvironment();
  for (uint32_t flag : {0u, kSse2FlagSet}) {
    // There is no index list here, so the second argument is one total for the whole run under
    // this flag, 64 times the per-index setting.
    const DiffResult r = RunDispatchDifferential(flag, options.cases_per_index * 64, options);
    Report(flag != 0 ? "dispatch, SSE2 flag set" : "dispatch, SSE2 flag clear", r);
    EXPECT_EQ(r.mismatches, 0);
  }
}

// A surface blended with alpha max onto itself, the rectangles mostly
// overlapping, with the SSE2 flag set: the portable members serve it, pair
// by pair, at every geometry (the SSE2 members read ahead of their writes).
TEST(BlitDifferential, BlendMaxOntoItselfThroughTheDispatcher) {
  for (int32_t geometry : {kGeomUnscaled, kGeomBilinear, kGeomNearest}) {
    SCOPED_TRACE(geometry);
    DiffOptions options = DiffOptionsFromEnvironment();
    options.geometry = geometry;
    options.same_surface_percent = 100;
    // Each entry has 3 in its low two bits, the handling that blends with alpha max: 7 is 4 + 3,
    // 11 is 8 + 3, and adding 16 leaves those bits alone (27 & 3 is still 3).
    options.operators = {3, 7, 11, 3 | 16, 7 | 16, 11 | 16};
    const DiffResult r = RunDispatchDifferential(kSse2FlagSet, options.cases_per_index * 64, options);
    Report("dispatch, blend with alpha max onto itself", r);
    EXPECT_EQ(r.mismatches, 0);
  }
}

// ---------------------------------------------------------------------------
// Worked pixel examples: one source pixel over one destination pixel.

TEST(BlitKernels, WorkedPixelExamples) {
  for (const PixelRow& row : kPixelRows) {
    if (row.geometry != kGeomUnscaled) continue;  // portable_scaled_test.cpp
    for (uint32_t flag : {0u, kSse2FlagSet}) {
      // Rows marked for one flag state are skipped in the other; the remaining rows run under both
      // with the same expected words. The split is needed because blends round differently:
      // 0x80FFFFFF over 0 gives 0x40808080 in the portable variant and 0x407F7F7F in the SSE2 one.
      if (flag != 0 && row.at == kClear) continue;
      if (flag == 0 && row.at == kSet) continue;
      SCOPED_TRACE(testing::Message() << row.what << (flag != 0 ? " (SSE2 flag)" : ""));
      ScopedSse2Flag scoped(flag);
      TestAllocator allocator;
      COrvexSurface dst, src;
      ASSERT_EQ(AllocSurfacePlanes(&dst, 1, 1, true, &allocator), 1);
      ASSERT_EQ(AllocSurfacePlanes(&src, 1, 1, true, &allocator), 1);
      // Word 0 is enough here: an unscaled 1 by 1 draw has no second tap, so the spare columns
      // need no matching fill as they do for the bilinear filter.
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

TEST(BlitKernels, WorkedWalkExamples) {
  for (const WalkRow& row : kWalkRows) {
    for (uint32_t flag : {0u, kSse2FlagSet}) {
      SCOPED_TRACE(testing::Message() << row.what << (flag != 0 ? " (SSE2 flag)" : ""));
      ScopedSse2Flag scoped(flag);
      TestAllocator allocator;
      COrvexSurface dst, src;
      ASSERT_EQ(dst.Create(row.dst_w, row.dst_h, &allocator), 1);
      ASSERT_EQ(src.Create(row.src_w, row.src_h, &allocator), 1);
      for (int y = 0; y < src.m_height; ++y) {
        // The fill runs to the pitch, not the width, so a walk that reads a spare column delivers
        // that column's own marker and can be told apart.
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
      // The expected block covers the full pitch and every allocated row, so a stray write outside
      // the listed moves fails as well. The test never fills the destination, so the zeros here
      // rely on Create handing out zeroed pixels.
      std::vector<uint32_t> want(static_cast<size_t>(dst.m_pitch * dst.m_rows), 0);
      for (const Move& m : row.moves) want[static_cast<size_t>(m.dy * dst.m_pitch + m.dx)] = Marker(m.sx, m.sy);
      EXPECT_EQ(std::vector<uint32_t>(dst.m_pixels, dst.m_pixels + want.size()), want);
    }
  }
}

TEST(BlitKernels, SameSurfaceFollowsThePairOrder) {
  // Rows overlapping by one row downwards: every later row reads the row an
  // earlier step wrote, so the first row spreads down the whole surface.
  TestAllocator allocator;
  COrvexSurface s;
  ASSERT_EQ(s.Create(4, 5, &allocator), 1);
  // The width of 4 is also the pitch, so i % 4 and i / 4 are column and row: i = 9 is column 1 of
  // row 2.
  for (int i = 0; i < s.m_pitch * s.m_rows; ++i) s.m_pixels[i] = Marker(i % 4, i / 4);
  BlitDescriptor d;
  d.m_p_source = &s;
  d.m_src_w = d.m_dst_w = 4;
  d.m_src_h = d.m_dst_h = 4;
  // Source rows 0..3 land on rows 1..4. Walking from the bottom up would instead shift the
  // picture, leaving row y with the old row y - 1.
  d.m_dst_y = 1;
  for (int op : {0, 1, 2, 3}) {  // opaque source pixels: every handling copies
    SCOPED_TRACE(op);
    // The previous operator left every row equal to row 0. Without this refill the next one would
    // pass even if it drew nothing.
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

TEST(BlitKernels, SaturatingAddAndSubtractAllBytePairs) {
  Rng rng(7);
  for (int lane = 0; lane < 4; ++lane) {
    const int shift = 8 * lane;
    for (uint32_t a = 0; a < 256; ++a) {
      for (uint32_t b = 0; b < 256; ++b) {
        // The other three lanes get random bytes, so a carry or borrow that leaks between lanes
        // meets varied neighbours. For lane 1 the mask is 0xFFFF00FF.
        const uint32_t noise_d = rng.Next() & ~(0xFFu << shift);
        const uint32_t noise_s = rng.Next() & ~(0xFFu << shift);
        const uint32_t d = noise_d | a << shift;
        const uint32_t s = noise_s | b << shift;
        const uint32_t sum = portable::SatAddPixel(d, s);
        const uint32_t diff = portable::SatSubPixel(d, s);
        // All four lanes are compared, not just the one being swept: 0xFF + 0x01 must stay 0xFF
        // without adding 1 to the lane above.
        for (int k = 0; k < 4; ++k) {
          const int dk = static_cast<int>((d >> (8 * k)) & 0xFF);
          const int sk = static_cast<int>((s >> (8 * k)) & 0xFF);
          const auto want_sum = static_cast<uint32_t>(std::min(255, dk + sk));
          // The subtraction has to be signed for the clamp to work: 3 - 5 is -2 and becomes 0,
          // where unsigned bytes widened to 32 bits would wrap to a huge value.
          const auto want_diff = static_cast<uint32_t>(std::max(0, dk - sk));
          if (((sum >> (8 * k)) & 0xFF) != want_sum || ((diff >> (8 * k)) & 0xFF) != want_diff) {
            FAIL() << std::hex << "d " << d << " s " << s << " sum " << sum << " diff " << diff;
          }
        }
      }
    }
  }
}

TEST(BlitKernels, TwoLaneBlendAllTriples) {
  for (uint32_t r = 0; r < 256; ++r) {
    for (uint32_t d = 0; d < 256; ++d) {
      // Every lane gets its own (r, d) pair: the four rotations of (r, d, ~r, ~d).
      const uint32_t rw = r | (d << 8) | ((255 - r) << 16) | ((255 - d) << 24);
      // Lane by lane the pairs are (r, d), (d, ~r), (~r, ~d) and (~d, r). With r = 0x10 and d =
      // 0x20, rw is 0xDFEF2010 and dw is 0x10DFEF20.
      const uint32_t dw = d | ((255 - r) << 8) | ((255 - d) << 16) | (r << 24);
      // Weight 0 is left out because a pair with that weight is not written at all.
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

TEST(BlitKernels, TintAllPairs) {
  for (uint32_t c = 0; c < 256; ++c) {
    for (uint32_t t = 0; t < 256; ++t) {
      // Only bits 16..23 of the tint are set, so the other three channels are multiplied by 0 and
      // must vanish. With c = 0x10 and t = 0x20 the product 512 shifted right by 6 is 8, giving
      // 0x00080000.
      const uint32_t got = portable::TintPixel(c * 0x01010101u, t << 16);
      ASSERT_EQ((got >> 16) & 0xFF, blit_reference::Tint(static_cast<uint8_t>(c), static_cast<uint8_t>(t)));
      ASSERT_EQ(got & 0xFF00FFFFu, 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// Invariants of the saturating operators on random pixels.

TEST(BlitKernels, SaturatingOperatorInvariants) {
  Rng rng(0x1A7);
  // The portable path is fixed for the whole test because the weights below are computed with the
  // model's portable variant.
  ScopedSse2Flag flag(0);
  TestAllocator allocator;
  COrvexSurface dst, src;
  ASSERT_EQ(AllocSurfacePlanes(&dst, 1, 1, true, &allocator), 1);
  ASSERT_EQ(AllocSurfacePlanes(&src, 1, 1, true, &allocator), 1);
  for (int n = 0; n < 20000; ++n) {
    // Operators 4..7 add alpha and 8..11 subtract it, while the low two bits choose the handling.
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
    // The surfaces are shared by every round, so both destination words and both source words are
    // set afresh before each draw.
    dst.m_pixels[0] = before;
    dst.m_depth_pixels[0] = before_z;
    src.m_pixels[0] = RandomPixel(rng);
    src.m_depth_pixels[0] = RandomDepthWord(rng);
    dst.Blit(d);
    const uint32_t after = dst.m_pixels[0];
    SCOPED_TRACE(testing::Message() << "op " << op << std::hex << " before " << before << " after " << after);
    // A saturating difference cannot exceed the destination alpha, so the larger of the two is the
    // destination alpha itself.
    if (op == 11) {
      EXPECT_EQ(after >> 24, before >> 24);
    }
    // From destination alpha 0 the difference is 0 and so is the weight. Operator 8 is excluded
    // because its opaque handling does not weigh by alpha.
    if (op >= 9 && (before >> 24) == 0) {
      EXPECT_EQ(after, before);
    }
    // A draw of weight 0 keeps the old alpha, so the sum is checked only when the pixel changed.
    // Tint comes before the sum: source alpha 0x40 with tint byte 0x20 gives 32, and over 240 that
    // saturates to 255.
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
      // Only the low 24 bits are compared and a tie passes: 0x12000006 against 0x7F000005 compares
      // 6 with 5 and fails.
      const bool passed = d.m_depth_test == 0 || (z & 0xFFFFFF) <= (before_z & 0xFFFFFF);
      // A failed depth test does not by itself mean weight 0, since the top byte of the old
      // destination depth lets part of the pixel through. Alpha 0x73 behind 0xB6000005 at opacity
      // 127 still weighs 41.
      const uint32_t w =
          ref::Weight(a, passed, before_z, d.m_opacity < 255, d.m_opacity, handling, ref::Variant::kPortable);
      // The implication runs one way: a nonzero weight may also leave the pixel unchanged, so
      // nothing is claimed for it.
      if (w == 0) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(dst.m_depth_pixels[0], before_z);
      }
    }
  }
}

}  // namespace
