// COrvexSurface::Blit and ComputeKernelIndex: the option bits, the dropped
// depth requests, the rejections, and what a rejected blit leaves alone.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/surface/blit.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"
#include "tests/graphics/kernels/support/example_rows.h"
#include "tests/support/test_allocator.h"

namespace {

using graphics_test::Desc;
using graphics_test::DispatchRow;
using graphics_test::kDispatchRows;
using orvex::test::TestAllocator;

TEST(BlitDispatch, IndexAndKernel) {
  for (const DispatchRow& row : kDispatchRows) {
    SCOPED_TRACE(row.what);
    TestAllocator allocator;
    COrvexSurface dst, src;
    ASSERT_EQ(
        AllocSurfacePlanes(&dst, graphics_test::kDispatchDstW, graphics_test::kDispatchDstH, row.dst_depth, &allocator),
        1);
    ASSERT_EQ(
        AllocSurfacePlanes(&src, graphics_test::kDispatchSrcW, graphics_test::kDispatchSrcH, row.src_depth, &allocator),
        1);
    for (int64_t i = 0; i < int64_t{src.m_pitch} * src.m_rows; ++i) src.m_pixels[i] = 0x80402010u + 3u * i;
    BlitDescriptor d = row.desc;
    d.m_p_source = &src;

    EXPECT_EQ(ComputeKernelIndex(dst, d, row.flag), row.index);
    {
      ScopedSse2Flag flag(row.flag);
      EXPECT_EQ(ComputeKernelIndex(dst, d), row.index);
    }
    if (row.index) {
      const KernelEntry& e = KernelTable().entries[*row.index];
      EXPECT_EQ(e.fn != nullptr, row.member.has_value());
      if (row.member) {
        EXPECT_EQ(e.member, *row.member);
      }
    }

    // Blit: the text mark is cleared exactly when a kernel ran; a request
    // rejected before the table leaves the parameters byte for byte.
    dst.m_flags = kSurfaceTextMark | kSurfaceGlyphRenderer;
    unsigned char params_before[sizeof(BlitParams)];
    std::memcpy(params_before, &dst.m_blit_params, sizeof params_before);
    {
      ScopedSse2Flag flag(row.flag);
      dst.Blit(d);
    }
    EXPECT_EQ(dst.m_flags, row.member ? kSurfaceGlyphRenderer : kSurfaceTextMark | kSurfaceGlyphRenderer);
    const bool rejected_early = d.m_dst_w == 0 || d.m_src_h == 0;
    if (rejected_early) {
      EXPECT_EQ(std::memcmp(params_before, &dst.m_blit_params, sizeof params_before), 0);
    } else {
      EXPECT_EQ(dst.m_blit_params.m_p_dest, &dst);
      EXPECT_EQ(dst.m_blit_params.m_p_source, &src);
    }
    EXPECT_TRUE(allocator.GuardsIntact());
  }
}

// With the SSE2 flag set, a blend with alpha max of a surface onto itself
// takes the portable member of its entry; other operators, and the same
// operators onto another surface, keep the SSE2 bit.
TEST(BlitDispatch, BlendMaxOntoItselfTakesThePortableMember) {
  TestAllocator allocator;
  COrvexSurface a, b;
  ASSERT_EQ(a.Create(8, 8, &allocator), 1);
  ASSERT_EQ(b.Create(8, 8, &allocator), 1);
  for (int32_t geometry : {kGeomUnscaled, kGeomBilinear, kGeomNearest}) {
    for (int32_t op : {2, 3, 6, 7, 3 | 16, 7 | 16}) {
      for (bool itself : {false, true}) {
        SCOPED_TRACE(testing::Message() << "geometry " << geometry << " operator " << op << " onto itself " << itself);
        BlitDescriptor d;
        d.m_p_source = itself ? &a : &b;
        d.m_src_w = d.m_dst_w = 6;
        d.m_src_h = d.m_dst_h = 6;
        d.m_dst_x = 1;
        d.m_geometry = geometry;
        d.m_operator = op;
        const std::optional<uint32_t> index = ComputeKernelIndex(a, d, kSse2FlagSet);
        ASSERT_TRUE(index.has_value());
        const bool portable = itself && (op & 3) == kAlphaBlendMax;
        EXPECT_EQ(*index & kIndexSse2, portable ? 0u : kIndexSse2);
        const KernelFamily family = KernelTable().entries[*index].family;
        EXPECT_EQ(family == KernelFamily::kPortableUnscaled || family == KernelFamily::kPortableBilinear ||
                      family == KernelFamily::kPortableNearest,
                  portable)
            << KernelFamilyName(family);
      }
    }
  }
}

TEST(BlitDispatch, RejectsMissingSurfacesAndPlanes) {
  TestAllocator allocator;
  COrvexSurface dst, src, empty;
  ASSERT_EQ(dst.Create(4, 4, &allocator), 1);
  ASSERT_EQ(src.Create(4, 4, &allocator), 1);
  BlitDescriptor d = Desc(0);
  EXPECT_EQ(ComputeKernelIndex(dst, d, 0), std::nullopt);  // no source
  d.m_p_source = &empty;
  EXPECT_EQ(ComputeKernelIndex(dst, d, 0), std::nullopt);  // source without planes
  d.m_p_source = &src;
  EXPECT_EQ(ComputeKernelIndex(empty, d, 0), std::nullopt);  // destination without planes
  empty.Blit(d);                                             // does nothing
  EXPECT_EQ(empty.m_blit_params.m_p_source, nullptr);
  EXPECT_EQ(ComputeKernelIndex(dst, d, 0), 0u);
}

TEST(BlitDispatch, BlitDrawsWhatTheIndexSelects) {
  // Operator 16 and operator 0 give the same picture; opacity 200 on the
  // alpha test gives the picture of opacity 255.
  TestAllocator allocator;
  COrvexSurface src;
  ASSERT_EQ(src.Create(5, 3, &allocator), 1);
  for (int i = 0; i < src.m_pitch * src.m_rows; ++i) src.m_pixels[i] = 0x01000000u * static_cast<uint32_t>(i * 17) + i;
  auto draw = [&](int op, uint8_t opacity) {
    COrvexSurface dst;
    EXPECT_EQ(dst.Create(5, 3, &allocator), 1);
    for (int i = 0; i < dst.m_pitch * dst.m_rows; ++i) dst.m_pixels[i] = 0x7F123456u;
    BlitDescriptor d = Desc(op, [](BlitDescriptor& x) {
      x.m_dst_x = 1;
      x.m_src_w = -4;
      x.m_src_x = 4;
    });
    d.m_p_source = &src;
    d.m_opacity = opacity;
    dst.Blit(d);
    return std::vector<uint32_t>(dst.m_pixels, dst.m_pixels + dst.m_pitch * dst.m_rows);
  };
  EXPECT_EQ(draw(16, 255), draw(0, 255));
  EXPECT_NE(draw(0, 255), draw(2, 255));
  EXPECT_EQ(draw(1, 200), draw(1, 255));
  EXPECT_EQ(draw(0, 200), draw(0, 255));
  EXPECT_NE(draw(2, 200), draw(2, 255));
}

}  // namespace
