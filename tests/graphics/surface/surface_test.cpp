// Surfaces: plane geometry, creation and its failures, release, resize,
// deletion and the SSE2 flag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <new>

#include "graphics/blit_interface/surface.h"
#include "graphics/surface/sse2.h"
#include "tests/support/test_allocator.h"
#include "tests/support/scoped_env.h"

namespace {

using orvex::test::TestAllocator;

// Looks at the whole block: m_rows counts the depth rows as well, and the pitch takes in the spare
// columns. The planes must exist, because m_pixels is read without a check.
bool AllZero(const COrvexSurface& s) {
  for (int64_t i = 0; i < int64_t{s.m_pitch} * s.m_rows; ++i) {
    if (s.m_pixels[i] != 0) return false;
  }
  return true;
}

TEST(SurfacePlanes, PitchRoundsWidthUpToFour) {
  // Indexed by width minus one: widths 1 to 4 give 4, 5 to 8 give 8, and 9 gives 12.
  const int want[] = {4, 4, 4, 4, 8, 8, 8, 8, 12};
  for (int w = 1; w <= 9; ++w) {
    EXPECT_EQ(SurfacePitch(w), want[w - 1]) << w;
    TestAllocator allocator;
    COrvexSurface s;
    ASSERT_EQ(s.Create(w, 2, &allocator), 1);
    EXPECT_EQ(s.m_pitch, want[w - 1]);
  }
}

TEST(SurfacePlanes, DepthPlaneFollowsTheColourPlane) {
  TestAllocator allocator;
  COrvexSurface s;
  // Width 5 gives a pitch of 8, and three colour rows plus three depth rows make six. The depth
  // plane therefore starts 8 * 3 = 24 words in, and the single block is 6 * 8 * 4 = 192 bytes.
  ASSERT_EQ(AllocSurfacePlanes(&s, 5, 3, true, &allocator), 1);
  EXPECT_EQ(s.m_pitch, 8);
  EXPECT_EQ(s.m_rows, 6);
  EXPECT_EQ(s.m_depth_pixels, s.m_pixels + 24);
  EXPECT_EQ(s.m_has_depth, 1);
  EXPECT_EQ(s.m_is_dib, 0);
  EXPECT_EQ(s.m_allocator, &allocator);
  const TestAllocator::Block* b = allocator.Find(s.m_pixels);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->size, 6 * 8 * 4);
  EXPECT_EQ(b->alignment, 16);
  EXPECT_EQ(b->tag.category, 37);
  EXPECT_EQ(b->tag.sub_category, 0);
  EXPECT_EQ(b->tag.reserved, 0);
  // The allocator hands out 0xCD blocks: every plane creation clears the
  // whole block, spare columns and depth plane included.
  EXPECT_TRUE(AllZero(s));
  COrvexSurface c;
  ASSERT_EQ(c.Create(5, 3, &allocator), 1);
  EXPECT_EQ(c.m_depth_pixels, nullptr);
  EXPECT_TRUE(AllZero(c));
}

TEST(SurfacePlanes, DefaultsAfterConstruction) {
  COrvexSurface s;
  EXPECT_EQ(s.m_pixels, nullptr);
  EXPECT_EQ(s.m_blit_params.m_opacity, 255);
  EXPECT_EQ(s.m_blit_params.m_tint, 0x40404040u);
  EXPECT_EQ(s.m_create_count, 0u);
  // Release must be harmless on a surface that was never created.
  s.Release();  // without planes
  EXPECT_EQ(s.m_pixels, nullptr);
}

// Bad arguments are refused before any field is set, so the width stays 0. This differs from a
// failed allocation, which leaves the size behind.
TEST(SurfacePlanes, FailedCreationsLeaveTheSurfaceEmpty) {
  struct Case {
    const char* what;
    int w, h;
    bool allocator;
    bool dib;
  };
  // The limit on a side is 16384, so 16385 is the first value refused, in either direction and for
  // both kinds of surface.
  const Case cases[] = {
      {"width 0", 0, 10, true, false},
      {"negative width", -3, 2, true, false},
      {"no allocator", 4, 4, false, false},
      {"height 0", 4, 0, true, false},
      {"side above the limit", 16385, 1, true, false},
      {"presentable, width 0", 0, 4, true, true},
      {"presentable, no allocator", 4, 4, false, true},
      {"presentable, above the limit", 1, 16385, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestAllocator allocator;
    COrvexSurface s;
    const int r = c.dib ? s.CreateDib(c.w, c.h, true, c.allocator ? &allocator : nullptr)
                        : s.Create(c.w, c.h, c.allocator ? &allocator : nullptr);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s.m_pixels, nullptr);
    EXPECT_EQ(s.m_depth_pixels, nullptr);
    EXPECT_EQ(s.m_width, 0);
    EXPECT_EQ(s.m_create_count, 0u);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
  }
}

TEST(SurfacePlanes, FailedAllocationKeepsTheSizeButNoPlanes) {
  TestAllocator allocator;
  {
    // 16384 x 16384 with depth is allowed by side, but its 2 GiB block is
    // more than an allocation request can name: nothing is requested.
    COrvexSurface s;
    EXPECT_EQ(AllocSurfacePlanes(&s, 16384, 16384, true, &allocator), 0);
    EXPECT_EQ(s.m_pixels, nullptr);
    EXPECT_EQ(s.m_width, 16384);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
  }
  // The very next request to the allocator fails.
  allocator.FailAfter(0);
  COrvexSurface s;
  EXPECT_EQ(AllocSurfacePlanes(&s, 7, 3, true, &allocator), 0);
  EXPECT_EQ(s.m_pixels, nullptr);
  EXPECT_EQ(s.m_depth_pixels, nullptr);
  // The size and pitch are already stored when the allocation fails and they stay. Only the plane
  // pointers, not the width, tell whether a surface can be drawn on.
  EXPECT_EQ(s.m_width, 7);
  EXPECT_EQ(s.m_pitch, 8);
  EXPECT_EQ(s.m_create_count, 0u);
}

// A surface that holds planes refuses both kinds of creation and keeps its first block. Replacing
// the pointer instead would lose that block.
TEST(SurfacePlanes, CreatingTwiceNeedsARelease) {
  TestAllocator allocator;
  COrvexSurface s;
  ASSERT_EQ(s.Create(4, 4, &allocator), 1);
  EXPECT_EQ(s.Create(8, 8, &allocator), 0);
  EXPECT_EQ(s.CreateDib(8, 8, false, &allocator), 0);
  EXPECT_EQ(s.m_width, 4);
  EXPECT_EQ(allocator.LiveBlocks(), 1);
}

TEST(SurfacePlanes, PresentableKind) {
  TestAllocator allocator;
  COrvexSurface s;
  ASSERT_EQ(s.CreateDib(5, 3, true, &allocator), 1);
  EXPECT_EQ(s.m_is_dib, 1);
  EXPECT_EQ(s.m_allocator, &allocator);
  EXPECT_EQ(allocator.LiveBlocks(), 0);  // the block is not the allocator's
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.m_pixels) % 64, 0u);
  EXPECT_EQ(s.m_depth_pixels, s.m_pixels + 24);
  EXPECT_TRUE(AllZero(s));
  EXPECT_EQ(s.m_create_count, 1u);
  // Resizing keeps the presentable kind and the depth plane. Width 9 gives a pitch of 12, and two
  // colour rows put the depth plane at 12 * 2 = 24, the same offset as before by coincidence.
  ASSERT_EQ(s.Resize({9, 2}), 1);
  EXPECT_EQ(s.m_is_dib, 1);
  EXPECT_EQ(s.m_pitch, 12);
  EXPECT_EQ(s.m_depth_pixels, s.m_pixels + 24);
  EXPECT_TRUE(AllZero(s));
  EXPECT_EQ(s.m_create_count, 2u);
  s.Release();
  EXPECT_EQ(s.m_pixels, nullptr);
  // The allocator never handed out the planes, so neither the resize nor the release may give
  // anything back to it.
  EXPECT_EQ(allocator.FreeCount(), 0);
}

TEST(SurfacePlanes, ReleaseKeepsTheSizeFields) {
  TestAllocator allocator;
  COrvexSurface s;
  ASSERT_EQ(AllocSurfacePlanes(&s, 6, 2, true, &allocator), 1);
  // The flags and the tint are moved off their defaults first, so the checks below prove that
  // Release resets them.
  s.m_flags = kSurfaceTextMark;
  s.m_blit_params.m_tint = 7;
  s.Release();
  EXPECT_EQ(allocator.LiveBlocks(), 0);
  EXPECT_EQ(s.m_pixels, nullptr);
  EXPECT_EQ(s.m_depth_pixels, nullptr);
  EXPECT_EQ(s.m_allocator, nullptr);
  EXPECT_EQ(s.m_flags, 0);
  EXPECT_EQ(s.m_has_depth, 0);
  EXPECT_EQ(s.m_blit_params.m_tint, kTintNeutral);
  EXPECT_EQ(s.m_width, 6);
  EXPECT_EQ(s.m_height, 2);
  EXPECT_EQ(s.m_pitch, 8);
  EXPECT_EQ(s.m_rows, 4);
  // Resizing a released surface to its old size succeeds without planes.
  EXPECT_EQ(s.Resize({6, 2}), 1);
  EXPECT_EQ(s.m_pixels, nullptr);
}

TEST(SurfacePlanes, Resize) {
  TestAllocator allocator;
  COrvexSurface s;
  ASSERT_EQ(AllocSurfacePlanes(&s, 4, 4, true, &allocator), 1);
  EXPECT_EQ(s.m_create_count, 1u);
  s.m_pixels[5] = 0xABCDEF01;
  // Kept to prove that a resize to the same size, and each refused one, leaves the very same block
  // in place.
  uint32_t* const before = s.m_pixels;

  EXPECT_EQ(s.Resize({4, 4}), 1);  // same size: contents kept
  EXPECT_EQ(s.m_pixels, before);
  EXPECT_EQ(s.m_pixels[5], 0xABCDEF01u);

  // Sizes out of range are refused before the old planes are given up, so contents and create
  // count survive.
  EXPECT_EQ(s.Resize({0, 0}), 0);  // changes nothing
  EXPECT_EQ(s.Resize({-1, 4}), 0);
  EXPECT_EQ(s.Resize({4, 16385}), 0);
  EXPECT_EQ(s.m_pixels, before);
  EXPECT_EQ(s.m_create_count, 1u);

  // Width 7 gives a pitch of 8, and 3 + 3 rows give 6, with the depth plane at word 24. One live
  // block afterwards means that the old one was returned.
  EXPECT_EQ(s.Resize({7, 3}), 1);  // new planes, same kind and depth option
  EXPECT_EQ(s.m_create_count, 2u);
  EXPECT_EQ(s.m_width, 7);
  EXPECT_EQ(s.m_rows, 6);
  EXPECT_EQ(s.m_depth_pixels, s.m_pixels + 24);
  EXPECT_TRUE(AllZero(s));
  EXPECT_EQ(allocator.LiveBlocks(), 1);

  allocator.FailAfter(0);
  // Unlike a refused size, a failed allocation costs the old contents: the caller is left with no
  // planes and must not go on drawing.
  EXPECT_EQ(s.Resize({9, 9}), 0);  // failed: no planes, old block returned
  EXPECT_EQ(s.m_pixels, nullptr);
  EXPECT_EQ(s.m_depth_pixels, nullptr);
  EXPECT_EQ(allocator.LiveBlocks(), 0);

  s.Release();
  // Release sets the count back to 0, here on a surface that had already lost its planes.
  EXPECT_EQ(s.m_create_count, 0u);
}

TEST(SurfacePlanes, CreateCountStopsAtItsMaximum) {
  TestAllocator allocator;
  COrvexSurface s;
  ASSERT_EQ(s.Create(4, 4, &allocator), 1);
  // Starts one below the maximum: the first resize reaches it and the second must stay there.
  // Wrapping would give 0, the count of a surface that was never created.
  s.m_create_count = 0xFFFFFFFEu;
  ASSERT_EQ(s.Resize({8, 4}), 1);
  EXPECT_EQ(s.m_create_count, 0xFFFFFFFFu);
  ASSERT_EQ(s.Resize({4, 8}), 1);
  EXPECT_EQ(s.m_create_count, 0xFFFFFFFFu);
}

TEST(SurfacePlanes, DeleteSurfaceFreesOnce) {
  TestAllocator allocator;
  for (int already_deleted : {0, 1}) {
    SCOPED_TRACE(already_deleted);
    // The object itself is placed in a block of the allocator that also holds its planes, so
    // FreeCount sees both the planes and the object go back.
    void* memory = allocator.Alloc(sizeof(COrvexSurface), nullptr);
    ASSERT_NE(memory, nullptr);
    auto* s = new (memory) COrvexSurface;
    ASSERT_EQ(AllocSurfacePlanes(s, 8, 8, true, &allocator), 1);
    s->m_deleted = already_deleted;
    const int frees_before = allocator.FreeCount();
    DeleteSurface(s);
    // The planes go back in every case; the object only when it was not
    // already marked.
    EXPECT_EQ(allocator.FreeCount() - frees_before, already_deleted != 0 ? 1 : 2);
    EXPECT_EQ(allocator.LiveBlocks(), already_deleted != 0 ? 1 : 0);
    // For a surface already marked, DeleteSurface leaves the object's memory alone, so the test
    // returns it.
    if (already_deleted != 0) allocator.Free(memory);
  }
  DeleteSurface(nullptr);
  EXPECT_TRUE(allocator.GuardsIntact());
}

TEST(SurfaceSse2, DetectHonoursTheOverrides) {
  // DetectSse2 writes its answer to this global flag, so the old value is kept and put back for
  // the tests that follow.
  const uint32_t saved = g_sse2Flag;
  {
    orvex::test::ScopedEnv env("ORVEX_PORTABLE_KERNELS", "1");
    EXPECT_FALSE(DetectSse2());
    EXPECT_EQ(g_sse2Flag, 0u);
  }
  {
    // The value 0 does not ask for the portable kernels: the result is then whatever the machine
    // supports.
    orvex::test::ScopedEnv env("ORVEX_PORTABLE_KERNELS", "0");
    const bool has = DetectSse2();
    EXPECT_EQ(g_sse2Flag, has ? 0x200u : 0u);
#if defined(__x86_64__)
    EXPECT_TRUE(has);  // SSE2 is part of the architecture
#endif
  }
  {
    // While a ScopedSse2Flag is alive, detection must report the forced value and not overwrite
    // it. Scopes nest, and the end of the inner one brings back the 0 of the outer one.
    ScopedSse2Flag force(0);
    EXPECT_FALSE(DetectSse2());
    EXPECT_EQ(g_sse2Flag, 0u);
    {
      ScopedSse2Flag force_on(0x200);
      EXPECT_TRUE(DetectSse2());
      EXPECT_EQ(g_sse2Flag, 0x200u);
    }
    EXPECT_EQ(g_sse2Flag, 0u);
  }
  g_sse2Flag = saved;
}

}  // namespace
