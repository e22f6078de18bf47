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
#include "tests/graphics/kernels/support/test_allocator.h"

namespace {

using graphics_test::TestAllocator;

struct DispatchRow {
  const char* what;
  bool dst_depth;
  bool src_depth;
  uint32_t flag;                // g_sse2Flag
  BlitDescriptor desc;          // m_p_source is filled in
  std::optional<uint32_t> index;  // what ComputeKernelIndex gives
  std::optional<uint32_t> member;  // the member that runs; nothing: no kernel runs
};

BlitDescriptor Desc(int op, void (*edit)(BlitDescriptor&) = nullptr) {
  BlitDescriptor d;
  d.m_src_w = 4;
  d.m_src_h = 4;
  d.m_dst_w = 4;
  d.m_dst_h = 4;
  d.m_operator = op;
  if (edit != nullptr) edit(d);
  return d;
}

const DispatchRow kRows[] = {
    {"opaque copy", false, false, 0, Desc(0), 0x000, 0x000},
    {"opacity bit", false, false, 0, Desc(2, [](BlitDescriptor& d) { d.m_opacity = 254; }), 0x012, 0x012},
    {"tint bit", false, false, 0, Desc(2, [](BlitDescriptor& d) { d.m_tint = 0x40404041; }), 0x022, 0x022},
    {"test bit", true, true, 0, Desc(2, [](BlitDescriptor& d) { d.m_depth_test = 1; }), 0x042, 0x042},
    {"write bit", true, true, 0, Desc(2, [](BlitDescriptor& d) { d.m_depth_write = 7; }), 0x082, 0x082},
    {"constant bit alone", true, true, 0, Desc(2, [](BlitDescriptor& d) { d.m_const_depth = 5; }), 0x102, 0x002},
    {"constant with test", true, false, 0,
     Desc(2, [](BlitDescriptor& d) { d.m_const_depth = 5; d.m_depth_test = 1; }), 0x142, 0x142},
    {"SSE2 bit, blend", false, false, kSse2FlagSet, Desc(2), 0x202, 0x002},
    {"bilinear geometry", false, false, 0, Desc(2, [](BlitDescriptor& d) { d.m_geometry = 1; }), 0x402,
     std::nullopt},
    {"nearest geometry", false, false, 0, Desc(2, [](BlitDescriptor& d) { d.m_geometry = 2; }), 0x802,
     std::nullopt},
    {"operator 11", false, false, 0, Desc(11), 0x00B, 0x00B},
    {"operator 16 is the opaque copy", false, false, 0, Desc(16), 0x010, 0x000},
    {"alpha test with SSE2 runs the portable member", false, false, kSse2FlagSet, Desc(1), 0x201, 0x001},
    {"opacity ignored by the opaque copy", false, false, 0, Desc(0, [](BlitDescriptor& d) { d.m_opacity = 200; }),
     0x010, 0x000},
    {"opacity ignored by alpha test", false, false, 0, Desc(1, [](BlitDescriptor& d) { d.m_opacity = 200; }), 0x011,
     0x001},
    {"depth requested without destination depth", false, true, 0,
     Desc(2, [](BlitDescriptor& d) { d.m_depth_test = 1; d.m_depth_write = 1; }), 0x002, 0x002},
    {"depth requested, source without depth, constant 0", true, false, 0,
     Desc(2, [](BlitDescriptor& d) { d.m_depth_test = 1; d.m_depth_write = 1; }), 0x002, 0x002},
    {"constant 5 without test or write", true, true, 0, Desc(0, [](BlitDescriptor& d) { d.m_const_depth = 5; }),
     0x100, 0x000},
    {"operator 12", false, false, 0, Desc(12), 0x00C, std::nullopt},
    {"geometry 3", false, false, 0, Desc(0, [](BlitDescriptor& d) { d.m_geometry = 3; }), std::nullopt,
     std::nullopt},
    {"geometry -1", false, false, 0, Desc(0, [](BlitDescriptor& d) { d.m_geometry = -1; }), std::nullopt,
     std::nullopt},
    {"operator 5 at geometry 1", false, false, 0, Desc(5, [](BlitDescriptor& d) { d.m_geometry = 1; }), 0x405,
     std::nullopt},
    {"zero destination width", false, false, 0, Desc(0, [](BlitDescriptor& d) { d.m_dst_w = 0; }), std::nullopt,
     std::nullopt},
    {"zero source height", false, false, 0, Desc(0, [](BlitDescriptor& d) { d.m_src_h = 0; }), std::nullopt,
     std::nullopt},
    {"operator -1", false, false, 0, Desc(-1), std::nullopt, std::nullopt},
    {"operator 0x40", false, false, 0, Desc(0x40), std::nullopt, std::nullopt},
    {"operator 0x1E0", false, false, 0, Desc(0x1E0), std::nullopt, std::nullopt},
    {"operator 31 reaches an empty entry", false, false, 0, Desc(31), 0x01F, std::nullopt},
    {"scaled x = 40000", false, false, 0, Desc(0, [](BlitDescriptor& d) { d.m_geometry = 2; d.m_dst_x = 40000; }),
     std::nullopt, std::nullopt},
    {"scaled end beyond the range", false, false, 0,
     Desc(0, [](BlitDescriptor& d) { d.m_geometry = 1; d.m_src_x = 32000; d.m_src_w = 1000; }), std::nullopt,
     std::nullopt},
    {"scaled INT_MIN extent", false, false, 0,
     Desc(0, [](BlitDescriptor& d) { d.m_geometry = 1; d.m_dst_w = INT_MIN; }), std::nullopt, std::nullopt},
    {"INT_MIN extents", false, false, 0,
     Desc(2, [](BlitDescriptor& d) { d.m_dst_w = INT_MIN; d.m_src_h = INT_MIN; }), 0x002, 0x002},
    {"INT_MAX extents", false, false, 0,
     Desc(2, [](BlitDescriptor& d) { d.m_dst_h = INT_MAX; d.m_src_w = INT_MAX; d.m_src_x = INT_MIN; }), 0x002,
     0x002},
    {"INT_MAX extents mirrored", false, false, 0,
     Desc(3, [](BlitDescriptor& d) { d.m_dst_x = INT_MAX; d.m_dst_w = INT_MIN; d.m_src_w = INT_MAX; }), 0x003,
     0x003},
};

TEST(blit_dispatch, IndexAndKernel) {
  for (const DispatchRow& row : kRows) {
    SCOPED_TRACE(row.what);
    TestAllocator allocator;
    COrvexSurface dst, src;
    ASSERT_EQ(AllocSurfacePlanes(&dst, 6, 5, row.dst_depth, &allocator), 1);
    ASSERT_EQ(AllocSurfacePlanes(&src, 7, 4, row.src_depth, &allocator), 1);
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

TEST(blit_dispatch, RejectsMissingSurfacesAndPlanes) {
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
  empty.Blit(d);                                              // does nothing
  EXPECT_EQ(empty.m_blit_params.m_p_source, nullptr);
  EXPECT_EQ(ComputeKernelIndex(dst, d, 0), 0u);
}

TEST(blit_dispatch, BlitDrawsWhatTheIndexSelects) {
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
    BlitDescriptor d = Desc(op, [](BlitDescriptor& x) { x.m_dst_x = 1; x.m_src_w = -4; x.m_src_x = 4; });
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
