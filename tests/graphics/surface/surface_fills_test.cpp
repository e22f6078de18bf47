// Fills, filters, the blit shortcuts, the tiler and the block copy.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "graphics/kernels/reference/reference.h"
#include "graphics/surface/fills.h"
#include "graphics/surface/sse2.h"
#include "tests/support/test_allocator.h"

namespace {

using orvex::test::TestAllocator;

// Hands each test filled surfaces that all draw on one TestAllocator. The surfaces live behind
// unique_ptr, so a reference returned by Make stays valid when later calls grow the vector.
// TearDown runs before the members are destroyed, so the guards are checked while those surfaces
// still exist.
class SurfaceFills : public testing::Test {
 protected:
  // A w x h surface whose every word (spare columns included) is `fill`.
  COrvexSurface& Make(int w, int h, uint32_t fill) {
    auto& s = surfaces_.emplace_back(std::make_unique<COrvexSurface>());
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns a reference.
    EXPECT_EQ(s->Create(w, h, &allocator_), 1);
    // The loop runs to the pitch and not the width, so a test can tell later whether the spare
    // columns were written.
    for (int i = 0; i < s->m_pitch * s->m_rows; ++i) s->m_pixels[i] = fill;
    return *s;
  }
  void TearDown() override { EXPECT_TRUE(allocator_.GuardsIntact()); }

  // Declared before surfaces_ on purpose: members are destroyed in reverse order, so the allocator
  // outlives the surfaces that point at it.
  TestAllocator allocator_;
  std::vector<std::unique_ptr<COrvexSurface>> surfaces_;
};

// Each rectangle is filled on a fresh surface and every word is then compared, so a pixel written
// outside the expected block fails as surely as one missed inside it.
TEST_F(SurfaceFills, FillRect) {
  struct Case {
    const char* what;
    int w, h;
    IntRect r;
    int x0, y0, x1, y1;  // the filled block
  };
  // The block is half open. A rect at -5 with width 10 covers -5 to 4, which leaves columns 0 to
  // 4. INT_MAX + INT_MAX would wrap to -2 in 32 bits, and 2 + INT_MAX would turn negative and make
  // the last rect look empty, although it must fill columns 2 to 5 of rows 1 and 2. INT_MIN +
  // INT_MAX is -1, so that rect ends left of the surface.
  const Case cases[] = {
      {"clipped at the origin", 20, 20, {-5, -5, 10, 10}, 0, 0, 5, 5},
      {"never the spare columns", 6, 2, {0, 0, 8, 1}, 0, 0, 6, 1},
      {"empty width", 6, 2, {1, 0, 0, 2}, 0, 0, 0, 0},
      {"negative height", 6, 2, {1, 1, 2, -2}, 0, 0, 0, 0},
      {"sums beyond 32 bits", 6, 3, {INT_MAX, 0, INT_MAX, 2}, 0, 0, 0, 0},
      {"INT_MIN start", 6, 3, {INT_MIN, 1, INT_MAX, 1}, 0, 0, 0, 0},
      {"large extent", 6, 3, {2, 1, INT_MAX, INT_MAX}, 2, 1, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COrvexSurface& s = Make(c.w, c.h, 0x11111111);
    s.FillRect(c.r, 0xCAFEF00D);
    for (int y = 0; y < s.m_height; ++y) {
      // Runs over the pitch: a surface 6 wide has 8 words to a row, and columns 6 and 7 must keep
      // the old value.
      for (int x = 0; x < s.m_pitch; ++x) {
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        EXPECT_EQ(s.m_pixels[y * s.m_pitch + x], inside ? 0xCAFEF00Du : 0x11111111u) << x << "," << y;
      }
    }
  }
  // Width 5 gives a pitch of 8, so Clear must zero columns 0 to 4 and leave 5 to 7 alone.
  COrvexSurface& s = Make(5, 2, 0x11111111);
  s.Clear();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(s.m_pixels[y * 8 + x], x < 5 ? 0u : 0x11111111u);
  }
  COrvexSurface empty;
  empty.FillRect({0, 0, 4, 4}, 1);  // no planes: nothing
  empty.Clear();
}

// Every filter has the same signature, so one table drives them all. Amounts outside the range
// must act like the nearest end of it.
TEST_F(SurfaceFills, Filters) {
  using Filter = void (*)(COrvexSurface*, int);
  struct Case {
    const char* what;
    Filter filter;
    int amount;
    uint32_t in;
    uint32_t want;
  };
  // Darken scales all four channels, alpha too: at 128 each is halved and rounded down, so 80 FF
  // 40 21 becomes 40 7F 20 10. Whiten also moves alpha, up to FF. Grey and sepia keep alpha: pure
  // red turns into 4C, about 0.299 of 255, in each colour while 80 stays. Sepia does not keep
  // black black, it lifts red to 14.
  const Case cases[] = {
      {"darken 256", &DarkenSurface, 256, 0x80FF4020, 0x00000000},
      {"darken 0", &DarkenSurface, 0, 0x80FF4020, 0x80FF4020},
      {"darken 128", &DarkenSurface, 128, 0x80FF4021, 0x407F2010},
      {"darken 300 clamps to 256", &DarkenSurface, 300, 0x80FF4020, 0x00000000},
      {"darken -5 clamps to 0", &DarkenSurface, -5, 0x80FF4020, 0x80FF4020},
      {"whiten 256", &WhitenSurface, 256, 0x00102030, 0xFFFFFFFF},
      {"whiten 0", &WhitenSurface, 0, 0x80FF4020, 0x80FF4020},
      {"whiten 300 clamps", &WhitenSurface, 300, 0x00102030, 0xFFFFFFFF},
      {"whiten -5 clamps", &WhitenSurface, -5, 0x80FF4020, 0x80FF4020},
      {"grey of pure red", &GreySurface, 255, 0x80FF0000, 0x804C4C4C},
      {"grey 0", &GreySurface, 0, 0x80FF0000, 0x80FF0000},
      {"grey 300 clamps", &GreySurface, 300, 0x80FF0000, 0x804C4C4C},
      {"sepia of white", &SepiaSurface, 256, 0x7FFFFFFF, 0x7FFFFCD5},
      {"sepia of black", &SepiaSurface, 256, 0xFF000000, 0xFF140000},
      {"sepia 0", &SepiaSurface, 0, 0x7F123456, 0x7F123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    COrvexSurface& s = Make(3, 2, c.in);
    c.filter(&s, c.amount);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        // The spare column keeps its value.
        EXPECT_EQ(s.m_pixels[y * 4 + x], x < 3 ? c.want : c.in) << std::hex << s.m_pixels[y * 4 + x];
      }
    }
    // A null surface must be accepted and ignored; a crash here is the failure.
    c.filter(nullptr, c.amount);
  }
}

// The vector darkening against the portable one (where the build has it):
// every pixel of rows whose width is not a multiple of four, at the
// amounts where the lanes' products are largest, and the spare columns
// untouched.
TEST_F(SurfaceFills, DarkenWithSse2MatchesThePortableMix) {
  // Width 37 is nine groups of four and one pixel over, with a pitch of 40, so each row has both a
  // leftover pixel and three spare columns.
  constexpr int kW = 37, kH = 5;
  for (int amount : {0, 1, 127, 128, 255, 256}) {
    SCOPED_TRACE(amount);
    COrvexSurface& portable = Make(kW, kH, 0);
    COrvexSurface& vector = Make(kW, kH, 0);
    // Each amount gets its own start value, and the sequence is the same in every run.
    uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(amount + 1);
    const int words = portable.m_pitch * portable.m_rows;
    for (int i = 0; i < words; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Every seventh word is all ones, the largest input a channel can have. Seven shares no
      // factor with four, so these words fall on each of the four positions in a group.
      portable.m_pixels[i] = vector.m_pixels[i] = i % 7 == 0 ? 0xFFFFFFFFu : seed;
    }
    // Both surfaces are changed in place, so the spare columns need this copy to be compared with.
    const std::vector<uint32_t> before(portable.m_pixels, portable.m_pixels + words);
    {
      // The flag is forced only inside this block; the guard ends before the second run sets its
      // own value.
      ScopedSse2Flag off(0);
      DarkenSurface(&portable, amount);
    }
    {
      ScopedSse2Flag on(kSse2FlagSet);
      DarkenSurface(&vector, amount);
    }
    for (int i = 0; i < words; ++i) {
      ASSERT_EQ(vector.m_pixels[i], portable.m_pixels[i]) << i;
      // The remainder by the pitch is the column, so 37, 38 and 39 are the spare ones.
      if (i % portable.m_pitch >= kW) {
        ASSERT_EQ(vector.m_pixels[i], before[static_cast<size_t>(i)]) << i;
      }
    }
  }
}

TEST_F(SurfaceFills, PremultiplyAndExtent) {
  // With alpha 80 the colours FF, 80 and 40 are scaled by 128/255 to 80, 40 and 20, and the result
  // carries alpha 0.
  COrvexSurface& s = Make(3, 1, 0x80FF8040);
  PremultiplySurfaceAlpha(&s);
  EXPECT_EQ(s.m_pixels[0], 0x00804020u);
  EXPECT_EQ(s.m_pixels[3], 0x80FF8040u);  // spare column
  PremultiplySurfaceAlpha(nullptr);

  COrvexSurface& e = Make(10, 12, 0);
  // The preset 9 x 9 differs from every result wanted below, so a value merely passed through
  // would show.
  IntSize extent{9, 9};
  EXPECT_EQ(GetSurfaceContentExtent(&e, &extent), (IntSize{0, 0}));
  // The extent is one past the last non-zero column and row: a word at column 3, row 7 gives 4 x
  // 8. This word has alpha 0, so colour alone counts as content.
  e.m_pixels[7 * e.m_pitch + 3] = 0x00000001;
  EXPECT_EQ(GetSurfaceContentExtent(&e, &extent), (IntSize{4, 8}));
  e.m_pixels[2 * e.m_pitch + 11] = 0xFFFFFFFF;  // spare column: not content
  // Column 9 widens the extent to 10 while row 7 still sets the height of 8. Had the spare column
  // 11 counted, the width would be 12.
  e.m_pixels[1 * e.m_pitch + 9] = 0xFF000000;
  EXPECT_EQ(GetSurfaceContentExtent(&e, &extent), (IntSize{10, 8}));
  EXPECT_EQ(GetSurfaceContentExtent(nullptr, &extent), (IntSize{0, 0}));
}

TEST_F(SurfaceFills, BlitShortcuts) {
  COrvexSurface& src = Make(4, 4, 0);
  // Alpha is 80 everywhere and the low byte tells the pixels apart; the largest, 15 * 16 = 240,
  // still fits that byte.
  for (int i = 0; i < 16; ++i) src.m_pixels[i] = 0x80000000u | static_cast<uint32_t>(i * 16);
  {
    COrvexSurface& dst = Make(8, 8, 0xFFFFFFFF);
    // Source pixel (1,1) lands on (5,6) and (2,2) on (6,7). The pixel at (5,5), just above the
    // target, must stay as it was.
    BlitSurfaceRect({1, 1, 2, 2}, &dst, &src, {5, 6});
    EXPECT_EQ(dst.m_pixels[6 * 8 + 5], src.m_pixels[1 * 4 + 1]);
    EXPECT_EQ(dst.m_pixels[7 * 8 + 6], src.m_pixels[2 * 4 + 2]);
    EXPECT_EQ(dst.m_pixels[5 * 8 + 5], 0xFFFFFFFFu);
    BlitSurfaceRect({0, 0, 2, 2}, &dst, nullptr, {0, 0});  // no source: nothing
    EXPECT_EQ(dst.m_pixels[0], 0xFFFFFFFFu);
  }
  {
    // Equal sizes copy unscaled; other sizes take the bilinear geometry.
    COrvexSurface& dst = Make(8, 8, 0xFFFFFFFF);
    BlitSurfaceStretch({0, 0, 4, 4}, {0, 0, 4, 4}, &dst, &src);
    EXPECT_EQ(dst.m_pixels[3 * 8 + 3], src.m_pixels[15]);
    COrvexSurface& other = Make(8, 8, 0xFFFFFFFF);
    BlitSurfaceStretch({0, 0, 5, 4}, {0, 0, 4, 4}, &other, &src);
    EXPECT_EQ(other.m_blit_params.m_dst_w, 5);  // it reached the dispatcher
    COrvexSurface& want = Make(8, 8, 0xFFFFFFFF);
    // This is the request the stretch shortcut is expected to build for 4 x 4 onto 5 x 4. The
    // reference model draws it on a second surface, and the two pictures must be equal.
    BlitDescriptor d;
    d.m_p_source = &src;
    d.m_src_w = d.m_src_h = d.m_dst_h = 4;
    d.m_dst_w = 5;
    d.m_geometry = kGeomBilinear;
    // An opaque copy: both variants of the model agree.
    ASSERT_TRUE(blit_reference::ReferenceDispatch(want, d, g_sse2Flag).has_value());
    EXPECT_EQ(std::vector<uint32_t>(other.m_pixels, other.m_pixels + 64),
              std::vector<uint32_t>(want.m_pixels, want.m_pixels + 64));
    EXPECT_NE(other.m_pixels[0], 0xFFFFFFFFu);
  }
  {
    // Blend with opacity 0 through BlitSurfaceEx changes nothing; with 255
    // it blends by source alpha.
    COrvexSurface& dst = Make(4, 4, 0x00000000);
    // The portable kernel is forced, so the exact word expected below does not depend on the
    // machine.
    ScopedSse2Flag flag(0);
    BlitSurfaceEx({0, 0, 4, 4}, {0, 0, 4, 4}, &dst, &src, 0, kTintNeutral, 0, 2);
    EXPECT_EQ(dst.m_pixels[5], 0u);
    BlitSurfaceEx({0, 0, 4, 4}, {0, 0, 4, 4}, &dst, &src, 255, kTintNeutral, 0, 2);
    EXPECT_EQ(dst.m_pixels[5], 0x40000028u);  // 80 over 0: alpha 40, 50 -> 28
    BlitSurfaceStretchBlend({0, 0, 4, 4}, {0, 0, 4, 4}, &dst, &src, 128);
    // Here the stored parameters are checked instead of pixels: they show which opacity and source
    // the shortcut passed on.
    EXPECT_EQ(dst.m_blit_params.m_opacity, 128);
    EXPECT_EQ(dst.m_blit_params.m_p_source, &src);
  }
}

TEST_F(SurfaceFills, Tiled) {
  // A 10 x 10 source rect over a 25 x 12 area: tiles 10, 10 and 5 wide in
  // rows 10 and 2 high.
  COrvexSurface& src = Make(14, 12, 0);
  // Each source word holds its own row and column, so a wrong pixel in the result tells where it
  // was taken from. The loop fills the spare columns too, at a pitch of 16.
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) src.m_pixels[y * 16 + x] = 0xFF000000u | static_cast<uint32_t>(y << 8 | x);
  }
  const IntRect s{2, 1, 10, 10};
  const IntRect area{3, 2, 25, 12};
  COrvexSurface& dst = Make(30, 16, 0);
  BlitSurfaceTiled(&dst, &src, area, s);
  for (int y = 0; y < dst.m_height; ++y) {
    for (int x = 0; x < dst.m_pitch; ++x) {
      uint32_t want = 0;
      if (x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h) {
        // The pattern starts at the corner of the area, not of the surface: x = 13 gives (13 - 3)
        // % 10 = 0 and so source column 2 again, the start of the second tile.
        const int sx = s.x + (x - area.x) % s.w;
        const int sy = s.y + (y - area.y) % s.h;
        want = src.m_pixels[sy * 16 + sx];
      }
      EXPECT_EQ(dst.m_pixels[y * dst.m_pitch + x], want) << x << "," << y;
    }
  }

  // An area far left and above the surface keeps the tile phase of its
  // corner; an area with extreme sums stays clean.
  COrvexSurface& far = Make(8, 8, 0);
  // The area ends at -1000003 + 1000010 = 7 and -999999 + 1000006 = 7, so it covers columns and
  // rows 0 to 6. At pixel (0,0) the phase is 1000003 % 10 = 3 and 999999 % 10 = 9, which is source
  // pixel (5,10).
  const IntRect big{-1000003, -999999, 1000010, 1000006};
  BlitSurfaceTiled(&far, &src, big, s);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) {
      const int64_t ox = (int64_t{x} - big.x) % s.w, oy = (int64_t{y} - big.y) % s.h;
      EXPECT_EQ(far.m_pixels[y * 8 + x], src.m_pixels[(s.y + oy) * 16 + s.x + ox]) << x << "," << y;
    }
  }
  EXPECT_EQ(far.m_pixels[7 * 8], 0u);  // below the area
  BlitSurfaceTiled(&far, &src, {INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX}, s);
  // The area ends at -1, left of and above the surface. With 1 x 1 tiles it holds more than two
  // thousand million tiles to a row, so walking all of them would never finish in useful time.
  BlitSurfaceTiled(&far, &src, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 1, 1});
  BlitSurfaceTiled(&far, &src, {0, 0, 8, 8}, {0, 0, 0, 4});  // empty source rect: nothing
  BlitSurfaceTiled(&far, nullptr, {0, 0, 8, 8}, s);
}

TEST_F(SurfaceFills, CopyPixelBlock) {
  // Thirty words in rows of six, each holding its own index, so a copied word names its place in
  // the source.
  std::vector<uint32_t> source(6 * 5);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i);
  struct Case {
    const char* what;
    IntSize dst_size;
    int src_pitch;
    IntSize block;
    int want;
  };
  // The destination is packed at its own width while the source steps by src_pitch: in the first
  // case word 2 * 4 + 1 = 9 receives source word 2 * 6 + 1 = 13. A block too large on either side
  // is refused with nothing written, whereas an empty or negative block succeeds and copies
  // nothing.
  const Case cases[] = {
      {"block of 4 x 3 from rows 6 apart", {4, 3}, 6, {4, 3}, 1},
      {"packed run", {6, 5}, 6, {6, 5}, 1},
      {"narrower than the destination", {5, 4}, 6, {3, 2}, 1},
      {"wider than the destination", {4, 3}, 6, {5, 3}, 0},
      {"taller than the destination", {4, 3}, 6, {4, 4}, 0},
      {"empty block", {4, 3}, 6, {0, 3}, 1},
      {"negative block", {4, 3}, 6, {3, -1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The filler is far above the largest source value, 29, so an untouched word cannot be
    // mistaken for a copied one.
    std::vector<uint32_t> dst(static_cast<size_t>(c.dst_size.w * c.dst_size.h), 0xEEEEEEEE);
    EXPECT_EQ(CopyPixelBlock(dst.data(), c.dst_size, c.src_pitch, source.data(), c.block), c.want);
    for (int y = 0; y < c.dst_size.h; ++y) {
      for (int x = 0; x < c.dst_size.w; ++x) {
        // With a block height of -1 no row satisfies y < -1, so every word is expected to keep the
        // filler.
        const bool copied = c.want == 1 && x < c.block.w && y < c.block.h;
        EXPECT_EQ(dst[static_cast<size_t>(y * c.dst_size.w + x)],
                  copied ? source[static_cast<size_t>(y * c.src_pitch + x)] : 0xEEEEEEEEu);
      }
    }
  }
  uint32_t one = 0;
  EXPECT_EQ(CopyPixelBlock(nullptr, {1, 1}, 1, source.data(), {1, 1}), 0);
  EXPECT_EQ(CopyPixelBlock(&one, {1, 1}, 1, nullptr, {1, 1}), 0);
}

}  // namespace
