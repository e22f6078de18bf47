// The reference model's own checks: the worked examples of the pixel rules
// in both variants, the scaled geometry's examples (which pin the scaled
// families before they exist) and two properties of the scaled geometries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/reference/reference.h"
#include "tests/graphics/kernels/support/example_rows.h"
#include "tests/graphics/kernels/support/random_surfaces.h"
#include "tests/support/test_allocator.h"

namespace {

using blit_reference::ReferenceBlit;
using blit_reference::Variant;
using graphics_test::kScaledRows;
using graphics_test::ScaledRow;
using orvex::test::TestAllocator;

constexpr Variant kPortable = Variant::kPortable;
constexpr Variant kSse2 = Variant::kSse2;

void SetParams(COrvexSurface& dst, COrvexSurface& src, IntRect d, IntRect s) {
  BlitParams& p = dst.m_blit_params;
  p = BlitParams{};
  p.m_p_dest = &dst;
  p.m_p_source = &src;
  p.m_dst_x = d.x;
  p.m_dst_y = d.y;
  p.m_dst_w = d.w;
  p.m_dst_h = d.h;
  p.m_src_x = s.x;
  p.m_src_y = s.y;
  p.m_src_w = s.w;
  p.m_src_h = s.h;
}

// One pixel over one pixel through the model.
struct OnePixel {
  uint32_t pixel;
  uint32_t depth;
};

OnePixel RunOne(uint32_t index, Variant v, uint32_t src, uint32_t dst, uint8_t opacity = 255, uint32_t src_z = 0,
                uint32_t dst_z = 0, uint32_t constant = 0) {
  TestAllocator allocator;
  COrvexSurface d, s;
  EXPECT_EQ(AllocSurfacePlanes(&d, 1, 1, true, &allocator), 1);
  EXPECT_EQ(AllocSurfacePlanes(&s, 1, 1, true, &allocator), 1);
  d.m_pixels[0] = dst;
  d.m_depth_pixels[0] = dst_z;
  s.m_pixels[0] = src;
  s.m_depth_pixels[0] = src_z;
  SetParams(d, s, {0, 0, 1, 1}, {0, 0, 1, 1});
  d.m_blit_params.m_opacity = opacity;
  d.m_blit_params.m_const_depth = constant;
  ReferenceBlit(d, index, v);
  return {d.m_pixels[0], d.m_depth_pixels[0]};
}

TEST(BlitOracle, PixelRuleExamplesInBothVariants) {
  EXPECT_EQ(RunOne(0x002, kPortable, 0x80FFFFFF, 0).pixel, 0x40808080u);
  EXPECT_EQ(RunOne(0x002, kSse2, 0x80FFFFFF, 0).pixel, 0x407F7F7Fu);
  EXPECT_EQ(RunOne(0x002, kPortable, 0xFFFFFFFF, 0).pixel, 0xFFFFFFFFu);
  EXPECT_EQ(RunOne(0x002, kSse2, 0xFFFFFFFF, 0).pixel, 0xFEFEFEFEu);

  // Subtract blend with opacity 127, behind a see-through B6: A = 0x73.
  EXPECT_EQ(blit_reference::Weight(0x73, false, 0xB6000005, true, 127, 2, kPortable), 41u);
  EXPECT_EQ(blit_reference::Weight(0x73, false, 0xB6000005, true, 127, 2, kSse2), 40u);
  EXPECT_EQ(RunOne(0x05A, kPortable, 0x8CEE50D5, 0xFFE5491F, 127, 6, 0xB6000005).pixel, 0xE9C03D1Au);
  // One product and one shift: A = 255, see-through 2, opacity 85.
  EXPECT_EQ(blit_reference::Weight(255, false, 0x02000000, true, 85, 2, kPortable), 1u);

  // A constant with top byte 80 and depth 2 fails against depth 0, so the
  // opaque copy draws nothing and the blend weighs by the see-through byte.
  for (Variant v : {kPortable, kSse2}) {
    const OnePixel opaque = RunOne(0x1C0, v, 0x11111111, 0x22222222, 255, 0, 0, 0x80000002);
    EXPECT_EQ(opaque.pixel, 0x22222222u);
    EXPECT_EQ(opaque.depth, 0u);
    const OnePixel blend = RunOne(0x1C2, v, 0xFF111111, 0x22222222, 255, 0, 0, 0x80000002);
    EXPECT_EQ(blend.pixel, 0x22222222u);  // see-through 0: weight 0
  }
  // Depth written for an occluded pair only by the portable variant.
  EXPECT_EQ(RunOne(0x0C2, kPortable, 0xFFFFFFFF, 0, 255, 0x12000006, 0x7F000005).depth, 0x12000006u);
  EXPECT_EQ(RunOne(0x0C2, kSse2, 0xFFFFFFFF, 0, 255, 0x12000006, 0x7F000005).depth, 0x7F000005u);
  // With opacity and a failed test the SSE2 weight floors after each factor.
  EXPECT_EQ(blit_reference::Weight(200, false, 0x80000000, true, 100, 3, kPortable), (200u * 129 * 101) >> 16);
  EXPECT_EQ(blit_reference::Weight(200, false, 0x80000000, true, 100, 3, kSse2), ((200u * 101 >> 8) * 129) >> 8);
  // Opacity is not a stage of the alpha test.
  EXPECT_EQ(blit_reference::Weight(200, true, 0, true, 0, 1, kPortable), 200u);
}

// ---------------------------------------------------------------------------
// Scaled geometry, one row at a time (example_rows.h).

std::vector<int> RunScaledRow(const ScaledRow& c, Variant v) {
  TestAllocator allocator;
  COrvexSurface dst, src;
  EXPECT_EQ(dst.Create(c.dst_width, 1, &allocator), 1);
  EXPECT_EQ(src.Create(c.src_width, 1, &allocator), 1);
  for (int x = 0; x < src.m_pitch; ++x) {
    src.m_pixels[x] = x < static_cast<int>(c.values.size()) ? 0xFF000000u | static_cast<uint32_t>(c.values[x]) : 0;
  }
  constexpr uint32_t kUntouched = 0x01020304;
  for (int x = 0; x < dst.m_pitch; ++x) dst.m_pixels[x] = kUntouched;
  SetParams(dst, src, {c.dx, 0, c.dw, 1}, {c.sx, 0, c.sw, 1});
  ReferenceBlit(dst, static_cast<uint32_t>(c.geometry) << 10, v);
  std::vector<int> out;
  for (int x = 0; x < c.dst_width; ++x) {
    out.push_back(dst.m_pixels[x] == kUntouched ? -1 : static_cast<int>(dst.m_pixels[x] & 0xFF));
  }
  return out;
}

TEST(BlitOracle, ScaledGeometryExamples) {
  for (const ScaledRow& c : kScaledRows) {
    SCOPED_TRACE(testing::Message() << (c.geometry == 1 ? "bilinear" : "nearest") << " sx " << c.sx << " sw " << c.sw
                                    << " dx " << c.dx << " dw " << c.dw);
    for (Variant v : {kPortable, kSse2}) EXPECT_EQ(RunScaledRow(c, v), c.want);
  }
}

TEST(BlitOracle, ScaledWritesStayInTheSpareColumns) {
  // A surface 6 wide (pitch 8) receives pixels in columns 6 and 7.
  TestAllocator allocator;
  COrvexSurface dst, src;
  ASSERT_EQ(dst.Create(6, 1, &allocator), 1);
  ASSERT_EQ(src.Create(4, 1, &allocator), 1);
  for (int x = 0; x < 4; ++x) src.m_pixels[x] = 0xFF000000u | static_cast<uint32_t>(x + 1);
  for (uint32_t geometry : {kIndexBilinear, kIndexNearest}) {
    std::memset(dst.m_pixels, 0, 8 * 4);
    SetParams(dst, src, {4, 0, 8, 1}, {0, 0, 4, 1});
    ReferenceBlit(dst, geometry, kPortable);
    EXPECT_EQ(dst.m_pixels[3], 0u);
    EXPECT_NE(dst.m_pixels[6], 0u);
    EXPECT_NE(dst.m_pixels[7], 0u);
    EXPECT_TRUE(allocator.GuardsIntact());
  }
}

TEST(BlitOracle, BilinearDepthAndTint) {
  // Halving puts every destination pixel halfway between two source
  // columns (weight 64).
  TestAllocator allocator;
  COrvexSurface dst, src;
  ASSERT_EQ(AllocSurfacePlanes(&dst, 4, 1, true, &allocator), 1);
  ASSERT_EQ(AllocSurfacePlanes(&src, 8, 1, true, &allocator), 1);
  const uint32_t depths[8] = {0x100, 0x300, 0xFF, 0, 0xFF000000, 0, 0x05123456, 0x05123456};
  for (int x = 0; x < 8; ++x) {
    src.m_pixels[x] = 0xFF808080;
    src.m_depth_pixels[x] = depths[x];
  }
  SetParams(dst, src, {0, 0, 4, 1}, {0, 0, 8, 1});
  ReferenceBlit(dst, kIndexBilinear | kIndexDepthWrite, kPortable);
  EXPECT_EQ(dst.m_depth_pixels[0], 0x200u);
  EXPECT_EQ(dst.m_depth_pixels[1], 0u);
  EXPECT_EQ(dst.m_depth_pixels[2], 0x7F000000u);
  EXPECT_EQ(dst.m_depth_pixels[3], 0x05123400u);  // bits 0..7 take no part

  // Tint after filtering: 0x80 with byte 0x80 gives 255, 0x10 with 0x20 gives 8.
  for (int x = 0; x < 8; ++x) src.m_pixels[x] = 0x80100000;
  std::memset(dst.m_pixels, 0, 16);
  SetParams(dst, src, {0, 0, 4, 1}, {0, 0, 8, 1});
  dst.m_blit_params.m_tint = 0x80200040;
  ReferenceBlit(dst, kIndexBilinear | kIndexTint, kPortable);
  EXPECT_EQ(dst.m_pixels[0], 0xFF080000u);
}

// Equal positive sizes: nearest is the unscaled copy, and bilinear is the
// unscaled copy of a source whose depth words lose bits 0..7.
TEST(BlitOracle, EqualSizeScaledIsTheUnscaledCopy) {
  graphics_test::Rng rng(0x5CA1ED);
  const uint32_t ops[] = {0, 1, 2, 3, 4, 6, 7, 8, 10};
  for (int n = 0; n < 3000; ++n) {
    const uint32_t geometry = rng.Chance(50) ? kIndexBilinear : kIndexNearest;
    uint32_t index = rng.Pick(ops) | (rng.Next() & 0x1F0) | geometry;
    const Variant v = rng.Chance(50) ? kPortable : kSse2;
    const bool depth = (index & (kIndexDepthTest | kIndexDepthWrite)) != 0;
    TestAllocator allocator;
    const auto shape = graphics_test::RandomShape(rng, 12, 9, depth, depth);
    COrvexSurface scaled_dst, unscaled_dst, src, flat_src;
    ASSERT_EQ(AllocSurfacePlanes(&scaled_dst, shape.dst_w, shape.dst_h, shape.dst_depth, &allocator), 1);
    ASSERT_EQ(AllocSurfacePlanes(&unscaled_dst, shape.dst_w, shape.dst_h, shape.dst_depth, &allocator), 1);
    ASSERT_EQ(AllocSurfacePlanes(&src, shape.src_w, shape.src_h, shape.src_depth, &allocator), 1);
    ASSERT_EQ(AllocSurfacePlanes(&flat_src, shape.src_w, shape.src_h, shape.src_depth, &allocator), 1);
    graphics_test::FillRandom(scaled_dst, rng);
    graphics_test::FillRandom(src, rng);
    const size_t dst_bytes = static_cast<size_t>(graphics_test::BlockWords(scaled_dst)) * 4;
    std::memcpy(unscaled_dst.m_pixels, scaled_dst.m_pixels, dst_bytes);
    std::memcpy(flat_src.m_pixels, src.m_pixels, static_cast<size_t>(graphics_test::BlockWords(src)) * 4);
    if (geometry == kIndexBilinear && flat_src.m_depth_pixels != nullptr) {
      for (int i = 0; i < flat_src.m_pitch * flat_src.m_height; ++i) flat_src.m_depth_pixels[i] &= 0xFFFFFF00u;
    }
    const int32_t w = static_cast<int32_t>(rng.Range(1, 16)), h = static_cast<int32_t>(rng.Range(1, 12));
    const IntRect d{graphics_test::RandomStart(rng, scaled_dst.m_pitch), graphics_test::RandomStart(rng, shape.dst_h),
                    w, h};
    const IntRect s{graphics_test::RandomStart(rng, src.m_pitch), graphics_test::RandomStart(rng, shape.src_h), w, h};
    const uint8_t opacity = (index & kIndexOpacity) ? graphics_test::RandomOpacityBelowFull(rng) : 255;
    const uint32_t tint = (index & kIndexTint) ? graphics_test::RandomTint(rng) : kTintNeutral;
    const uint32_t constant = (index & kIndexConstDepth) ? graphics_test::RandomConstDepth(rng) : 0;
    for (COrvexSurface* t : {&scaled_dst, &unscaled_dst}) {
      SetParams(*t, t == &scaled_dst ? src : flat_src, d, s);
      t->m_blit_params.m_opacity = opacity;
      t->m_blit_params.m_tint = tint;
      t->m_blit_params.m_const_depth = constant;
    }
    ReferenceBlit(scaled_dst, index, v);
    ReferenceBlit(unscaled_dst, index & ~(kIndexBilinear | kIndexNearest), v);
    ASSERT_EQ(std::memcmp(scaled_dst.m_pixels, unscaled_dst.m_pixels, dst_bytes), 0)
        << "case " << n << " index 0x" << std::hex << index;
    ASSERT_TRUE(allocator.GuardsIntact());
  }
}

}  // namespace
