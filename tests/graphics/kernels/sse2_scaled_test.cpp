// The SSE2 scaled kernels, bilinear and nearest: every table index against
// the reference model, each member against its portable twin, the limits of
// the scaled coordinates through the dispatcher, the bilinear worked grids,
// the depth filter's unsigned lanes and surfaces drawn onto themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"
#include "tests/graphics/kernels/support/differential.h"
#include "tests/graphics/kernels/support/random_surfaces.h"
#include "tests/support/test_allocator.h"

#if defined(__SSE2__)

namespace {

using namespace graphics_test;
namespace ref = blit_reference;

std::vector<uint32_t> FamilyIndices() {
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    if (OwnerOf(i) == KernelFamily::kSse2Scaled) indices.push_back(i);
  }
  return indices;
}

std::vector<uint32_t> Words(const COrvexSurface& s) {
  return std::vector<uint32_t>(s.m_pixels, s.m_pixels + BlockWords(s));
}

uint8_t Byte(uint32_t w, int k) { return static_cast<uint8_t>(w >> (8 * k)); }

void SetParams(SurfaceSet& set, const BlitParams& p) {
  set.dst.m_blit_params = p;
  set.dst.m_blit_params.m_p_dest = &set.dst;
  set.dst.m_blit_params.m_p_source = set.src;
}

// ---------------------------------------------------------------------------
// Against the reference model.

TEST(BlitDifferential, EverySse2ScaledIndex) {
  DiffOptions options = DiffOptionsFromEnvironment();
  // The sampled rows are buffered: a surface drawn onto itself has no fixed
  // result.
  options.same_surface_percent = 0;
  // Wide enough for every group of the row schedule.
  options.max_width = 40;
  options.sprite_runs = true;
  const std::vector<uint32_t> indices = FamilyIndices();
  const DiffResult r = RunDifferential(KernelFamily::kSse2Scaled, indices, options);
  std::printf("SSE2 scaled: seed 0x%" PRIX64 " (ORVEX_BLIT_DIFF_SEED), %" PRId64 " cases\n", r.seed, r.cases);
  for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
  std::printf("%d indices, %" PRId64 " mismatches\n", r.indices, r.mismatches);
  EXPECT_EQ(r.indices, 512);
  EXPECT_GE(r.cases, 512 * 64 * 2);
  EXPECT_EQ(r.mismatches, 0);
}

// Both axes at exactly half size, where each drawn pixel weighs the four
// taps of a 2 x 2 block alike: every SSE2 bilinear index against the
// reference model over a table of placements (clamped edges, odd sizes,
// clipping on each side, mirrored walks, one axis halved alone, rows long
// enough for many groups) and surfaces drawn onto themselves with the
// destination above and left of the overlapping source, where no row or
// pixel is read after it was written, so the walk's order does not matter.
TEST(BlitDifferential, Sse2BilinearAtHalfSize) {
  struct Case {
    const char* what;
    int32_t src_w, src_h, dst_w, dst_h;  // the planes (one surface when same)
    int32_t sx, sy, sw, sh, dx, dy, dw, dh;
    bool same;
  };
  const Case cases[] = {
      {"whole source at the origin", 48, 10, 24, 5, 0, 0, 48, 10, 0, 0, 24, 5, false},
      {"odd widths, odd destination extent", 67, 9, 40, 7, 0, 0, 66, 8, 3, 1, 33, 4, false},
      {"source from an odd column and row", 48, 10, 24, 5, 5, 3, 40, 6, 1, 2, 20, 3, false},
      {"left and top taps clamped", 48, 10, 24, 6, -3, -1, 40, 8, 0, 0, 20, 4, false},
      {"last column and row clamped", 48, 10, 24, 6, 17, 3, 32, 8, 2, 1, 16, 4, false},
      {"source past its right and bottom edges", 48, 10, 40, 8, 20, 4, 40, 10, 0, 0, 20, 5, false},
      {"destination clipped left and top", 48, 10, 24, 6, 0, 0, 48, 10, -5, -2, 24, 5, false},
      {"destination clipped right and bottom", 48, 10, 24, 6, 0, 0, 48, 10, 14, 3, 24, 5, false},
      {"mirrored columns", 48, 10, 24, 5, 44, 0, -40, 10, 2, 0, 20, 5, false},
      {"mirrored rows", 48, 10, 24, 5, 4, 9, 40, -8, 2, 0, 20, 4, false},
      {"columns halved alone", 48, 10, 24, 10, 4, 0, 40, 7, 2, 1, 20, 7, false},
      {"rows halved alone", 48, 10, 24, 5, 4, 0, 21, 10, 2, 0, 21, 5, false},
      {"two columns into one", 8, 4, 4, 2, 3, 1, 2, 2, 1, 0, 1, 1, false},
      {"long rows", 260, 6, 140, 3, 2, 0, 256, 6, 5, 0, 128, 3, false},
      {"onto itself, up and left", 48, 12, 48, 12, 6, 4, 40, 8, 2, 1, 20, 4, true},
      {"onto itself from the same corner", 48, 12, 48, 12, 0, 0, 48, 12, 0, 0, 24, 6, true},
  };
  const DiffOptions options = DiffOptionsFromEnvironment();
  const KernelTableData& table = KernelTable();
  int64_t mismatches = 0, runs = 0;
  std::vector<bool> case_drew(std::size(cases), false);
  for (const uint32_t index : FamilyIndices()) {
    if ((index & kIndexBilinear) == 0 || !IsCanonical(index)) continue;
    const KernelEntry& entry = table.entries[index];
    if (entry.fn == nullptr) continue;
    const KernelKey key = KernelKey::Decode(index);
    const bool depth = key.test || key.write;
    const ref::Variant variant = ref::VariantOf(entry.family, index);
    for (size_t c = 0; c < std::size(cases); ++c) {
      const Case& k = cases[c];
      for (const bool sprite : {false, true}) {
        SCOPED_TRACE(testing::Message() << std::hex << "index 0x" << index << std::dec << ", " << k.what
                                        << (sprite ? ", sprite runs" : ""));
        Rng rng(CaseSeed(options.seed ^ 0x4A1F, index, static_cast<int64_t>(2 * c + (sprite ? 1 : 0))));
        const SceneShape shape{.dst_w = k.dst_w,
                               .dst_h = k.dst_h,
                               .src_w = k.src_w,
                               .src_h = k.src_h,
                               .dst_depth = depth,
                               .src_depth = depth && !key.constant,
                               .same_surface = k.same};
        TestAllocator allocator;
        SurfaceSet a, b;
        ASSERT_TRUE(MakeScene(shape, rng, allocator, a, b, sprite));
        const BlitParams p{.m_dst_x = k.dx,
                           .m_dst_y = k.dy,
                           .m_dst_w = k.dw,
                           .m_dst_h = k.dh,
                           .m_src_x = k.sx,
                           .m_src_y = k.sy,
                           .m_src_w = k.sw,
                           .m_src_h = k.sh,
                           .m_opacity = key.opacity ? RandomOpacityBelowFull(rng) : kOpacityFull,
                           .m_tint = key.tint ? RandomTint(rng) : kTintNeutral,
                           .m_const_depth = key.constant ? RandomConstDepth(rng) : 0};
        const std::vector<uint32_t> src_before = Words(*a.src);
        const std::vector<uint32_t> dst_before = Words(a.dst);
        SetParams(a, p);
        SetParams(b, p);
        entry.fn(a.dst);
        ref::ReferenceBlit(b.dst, index, variant);
        ++runs;
        ASSERT_TRUE(allocator.GuardsIntact());
        if (!k.same) {
          ASSERT_EQ(Words(*a.src), src_before);
        }
        const std::vector<uint32_t> got = Words(a.dst), want = Words(b.dst);
        if (got != dst_before) case_drew[c] = true;
        if (got != want) {
          ++mismatches;
          if (mismatches <= 8) {
            const auto at =
                static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
            ADD_FAILURE() << "word " << at << " (x " << at % static_cast<size_t>(a.dst.m_pitch) << ", y "
                          << at / static_cast<size_t>(a.dst.m_pitch) << "): got " << std::hex << got[at] << ", want "
                          << want[at];
          }
        }
      }
    }
  }
  std::printf("half size: %" PRId64 " blits, %" PRId64 " mismatching\n", runs, mismatches);
  EXPECT_EQ(runs, 2 * 182 * static_cast<int64_t>(std::size(cases)));
  EXPECT_EQ(mismatches, 0);
  for (size_t c = 0; c < std::size(cases); ++c) EXPECT_TRUE(case_drew[c]) << cases[c].what << " never drew";
}

// Each member against the portable member of its index without bit 9 on
// the same random scaled blits: the opaque operators and the blends with
// alpha max (operators 3 and 7) agree bit for bit; a blend without both opacity and depth test gives each channel the
// portable value or one less; the depth planes differ only where the SSE2
// member kept a depth the portable one replaced (failed but shown).
TEST(BlitKernels, Sse2ScaledAgainstItsPortableTwin) {
  const DiffOptions options = DiffOptionsFromEnvironment();
  const KernelTableData& table = KernelTable();
  int64_t one_less = 0, depth_kept = 0, compared = 0;
  for (const uint32_t index : FamilyIndices()) {
    if (!IsCanonical(index)) continue;
    const KernelEntry& ours = table.entries[index];
    const KernelEntry& twin = table.entries[index & ~kIndexSse2];
    ASSERT_EQ(ours.family, KernelFamily::kSse2Scaled) << std::hex << index;
    ASSERT_FALSE(ours.fallback);
    ASSERT_FALSE(twin.fallback);
    const KernelKey key = KernelKey::Decode(index);
    const bool depth = key.test || key.write;
    for (int64_t n = 0; n < options.cases_per_index; ++n) {
      Rng rng(CaseSeed(options.seed ^ 0x1919, index, n));
      const SceneShape shape = RandomShape(rng, 30, 9, depth, depth && !key.constant, 0);
      TestAllocator allocator;
      SurfaceSet a, b;
      ASSERT_TRUE(MakeScene(shape, rng, allocator, a, b));
      BlitParams p;
      p.m_dst_x = RandomStart(rng, a.dst.m_pitch);
      p.m_dst_y = RandomStart(rng, a.dst.m_height);
      p.m_src_x = RandomStart(rng, a.src->m_pitch);
      p.m_src_y = RandomStart(rng, a.src->m_height);
      p.m_dst_w = RandomExtent(rng, a.dst.m_pitch, false);
      p.m_dst_h = RandomExtent(rng, a.dst.m_height, false);
      p.m_src_w = RandomExtent(rng, a.src->m_pitch, false);
      p.m_src_h = RandomExtent(rng, a.src->m_height, false);
      if (rng.Chance(50)) {
        RatioExtents(rng, a.dst.m_pitch, a.src->m_pitch, p.m_dst_w, p.m_src_w);
        RatioExtents(rng, a.dst.m_height, a.src->m_height, p.m_dst_h, p.m_src_h);
      }
      p.m_opacity = key.opacity ? RandomOpacityBelowFull(rng) : kOpacityFull;
      p.m_tint = key.tint ? RandomTint(rng) : kTintNeutral;
      p.m_const_depth = key.constant ? RandomConstDepth(rng) : 0;
      const std::vector<uint32_t> before = Words(a.dst);
      SetParams(a, p);
      SetParams(b, p);
      ours.fn(a.dst);
      twin.fn(b.dst);
      ASSERT_TRUE(allocator.GuardsIntact());
      const std::vector<uint32_t> got = Words(a.dst), want = Words(b.dst);
      SCOPED_TRACE(testing::Message() << std::hex << "index 0x" << index << std::dec << " case " << n);
      if (key.handling == kAlphaOpaque || key.handling == kAlphaBlendMax) {
        ASSERT_EQ(got, want);
        continue;
      }
      if (key.opacity && key.test) continue;  // two truncations of the weight: no fixed relation
      const int64_t plane = int64_t{a.dst.m_pitch} * a.dst.m_height;
      for (int64_t i = 0; i < plane; ++i) {
        const auto k = static_cast<size_t>(i);
        ++compared;
        for (int c = 0; c < 4; ++c) {
          const int diff = int{Byte(want[k], c)} - int{Byte(got[k], c)};
          ASSERT_TRUE(diff == 0 || diff == 1)
              << std::hex << "word " << i << ": got " << got[k] << " portable " << want[k] << " before " << before[k];
          one_less += diff;
        }
        if (key.write && got[k + static_cast<size_t>(plane)] != want[k + static_cast<size_t>(plane)]) {
          ASSERT_EQ(got[k + static_cast<size_t>(plane)], before[k + static_cast<size_t>(plane)]) << "depth " << i;
          ASSERT_TRUE(key.test);
          ++depth_kept;
        }
      }
    }
  }
  std::printf("twins: %" PRId64 " pixels, %" PRId64 " channels one less, %" PRId64 " failed-but-shown depths kept\n",
              compared, one_less, depth_kept);
  EXPECT_GT(one_less, 0);
  EXPECT_GT(depth_kept, 0);
}

// ---------------------------------------------------------------------------
// The limits of the scaled coordinates, through Blit against the
// dispatcher's model.

TEST(BlitKernels, Sse2ScaledAtTheCoordinateLimits) {
  const KernelTableData& table = KernelTable();
  const ref::EntryVariant variant = [&table](uint32_t index) -> std::optional<ref::Variant> {
    if (table.entries[index].fn == nullptr) return std::nullopt;
    return ref::VariantOf(table.entries[index].family, index);
  };
  // kDrawn: accepted and something is drawn; kAccepted: accepted, the
  // oracle decides; kRejected: one step beyond, nothing is drawn.
  enum Expect { kDrawn, kAccepted, kRejected };
  struct Case {
    const char* what;
    int32_t sx, sw, dx, dw;
    Expect expect;
  };
  const Case cases[] = {
      {"source start at -32767", -32767, 32767, 0, 9, kAccepted},
      {"source start at -32767, end at 6", -32767, 32767, -32767, 32767, kAccepted},
      {"source end at 32767", 0, 32767, 0, 9, kDrawn},
      {"source end at 32767 from a negative start", -2, 32767 - 2, 0, 9, kAccepted},
      {"source end at 32767, mirrored", 32767, -5, 0, 9, kAccepted},
      {"destination extent 32767", 0, 6, 0, 32767, kDrawn},
      {"destination extent 32767 from the left", 0, 6, -32758, 32767, kDrawn},
      {"destination extent -32767", 0, 6, 4, -32767, kAccepted},
      {"source extent -32767", 5, -32767, 0, 9, kDrawn},
      {"source start at -32768", -32768, 6, 0, 9, kRejected},
      {"source end at 32768", 1, 32767, 0, 9, kRejected},
      {"source extent 32768", 0, 32768, 0, 9, kRejected},
      {"destination extent 32768", 0, 6, 0, 32768, kRejected},
      {"destination extent -32768", 0, 6, 4, -32768, kRejected},
      {"destination start 32768", 0, 6, 32768, 4, kRejected},
      {"destination end 32768", 0, 6, 32760, 8, kRejected},
  };
  int drawn_cases = 0;
  for (const Case& c : cases) {
    for (int32_t geometry : {kGeomBilinear, kGeomNearest}) {
      for (int op : {0, 2, 4, 6, 8, 10}) {
        SCOPED_TRACE(testing::Message() << c.what << " at geometry " << geometry << ", operator " << op);
        Rng rng(0x5D5 + static_cast<uint64_t>(op));
        SceneShape shape;
        shape.dst_w = 9;
        shape.dst_h = 5;
        shape.src_w = 6;
        shape.src_h = 4;
        TestAllocator allocator;
        SurfaceSet a, b;
        ASSERT_TRUE(MakeScene(shape, rng, allocator, a, b));
        const std::vector<uint32_t> before = Words(a.dst);
        BlitDescriptor d;
        d.m_src_x = c.sx;
        d.m_src_w = c.sw;
        d.m_dst_x = c.dx;
        d.m_dst_w = c.dw;
        d.m_src_h = 4;
        d.m_dst_h = 5;
        d.m_geometry = geometry;
        d.m_operator = op;
        d.m_opacity = 200;
        ScopedSse2Flag flag(kSse2FlagSet);
        d.m_p_source = a.src;
        a.dst.Blit(d);
        d.m_p_source = b.src;
        const std::optional<uint32_t> ran = ref::ReferenceDispatch(b.dst, d, kSse2FlagSet, variant);
        EXPECT_EQ(Words(a.dst), Words(b.dst));
        EXPECT_TRUE(allocator.GuardsIntact());
        if (c.expect == kRejected) {
          EXPECT_FALSE(ran.has_value());
          EXPECT_EQ(Words(a.dst), before) << "drawn beyond the limits";
          continue;
        }
        ASSERT_TRUE(ran.has_value());
        EXPECT_EQ(table.entries[*ran].family, KernelFamily::kSse2Scaled);
        if (c.expect == kDrawn) {
          EXPECT_NE(Words(a.dst), before) << "nothing drawn";
          ++drawn_cases;
        }
      }
    }
  }
  EXPECT_GT(drawn_cases, 0);
}

// ---------------------------------------------------------------------------
// Bilinear worked examples through Blit with the SSE2 flag.

struct Grid {
  std::vector<uint32_t> words;
  std::vector<uint32_t> oracle;
};

// Draws a source of src_w x src_h (words row by row, spare columns 0) over
// a destination of dst_w x dst_h filled with `under`, with operator 2 at
// the bilinear geometry, scaled to the whole destination.
Grid BlendBilinear(int src_w, int src_h, const std::vector<uint32_t>& src_words, int dst_w, int dst_h, uint32_t under) {
  TestAllocator allocator;
  COrvexSurface dst, src, oracle;
  EXPECT_EQ(dst.Create(dst_w, dst_h, &allocator), 1);
  EXPECT_EQ(oracle.Create(dst_w, dst_h, &allocator), 1);
  EXPECT_EQ(src.Create(src_w, src_h, &allocator), 1);
  for (int64_t i = 0; i < BlockWords(src); ++i) src.m_pixels[i] = 0;
  for (int y = 0; y < src_h; ++y) {
    for (int x = 0; x < src_w; ++x) src.m_pixels[y * src.m_pitch + x] = src_words[static_cast<size_t>(y * src_w + x)];
  }
  for (COrvexSurface* s : {&dst, &oracle}) {
    for (int64_t i = 0; i < BlockWords(*s); ++i) s->m_pixels[i] = under;
  }
  BlitDescriptor d;
  d.m_p_source = &src;
  d.m_src_w = src_w;
  d.m_src_h = src_h;
  d.m_dst_w = dst_w;
  d.m_dst_h = dst_h;
  d.m_geometry = kGeomBilinear;
  d.m_operator = 2;
  ScopedSse2Flag flag(kSse2FlagSet);
  dst.Blit(d);
  ref::ReferenceDispatch(oracle, d, kSse2FlagSet);
  EXPECT_TRUE(allocator.GuardsIntact());
  Grid g;
  for (int y = 0; y < dst_h; ++y) {
    for (int x = 0; x < dst_w; ++x) {
      g.words.push_back(dst.m_pixels[y * dst.m_pitch + x]);
      g.oracle.push_back(oracle.m_pixels[y * oracle.m_pitch + x]);
    }
  }
  return g;
}

TEST(BlitKernels, Sse2BilinearBlendGrids) {
  // White in the top left corner of a 2 x 2 source, blended at 4 x 4 over
  // black: the filtered alpha weighs each byte against itself.
  const Grid corner = BlendBilinear(2, 2, {0xFFFFFFFF, 0, 0, 0}, 4, 4, 0);
  const int want[16] = {254, 142, 15, 0, 142, 79, 8, 0, 15, 8, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < 16; ++i) {
    const uint32_t v = static_cast<uint32_t>(want[i]);
    EXPECT_EQ(corner.words[i], v * 0x01010101u) << "pixel " << i;
  }
  EXPECT_EQ(corner.words, corner.oracle);

  // Red and transparent, 4 to 8, over opaque blue.
  const Grid row = BlendBilinear(4, 1, {0xFFFF0000, 0, 0xFFFF0000, 0}, 8, 1, 0xFF0000FF);
  EXPECT_EQ(row.words[0], 0xFFFE0000u);
  EXPECT_EQ(row.words[1], 0xCF8E0040u);
  EXPECT_EQ(row.words[7], 0xFF0000FFu);
  EXPECT_EQ(row.words, row.oracle);
}

// The filtered depth takes bits 8..23 as unsigned values and drops bits
// 0..7; a tap with bits 8..23 at FFFF stays unsigned.
TEST(BlitKernels, Sse2BilinearDepthLanesAreUnsigned) {
  struct Case {
    uint32_t z0, z1;
    int32_t sw, dw;  // source 2 wide: dw 1 samples halfway, dw 2 at the taps
    uint32_t want0;
  };
  const Case cases[] = {
      {0x00800000, 0x00FF0000, 2, 1, 0x00BF8000}, {0x00FFFF00, 0x00000000, 2, 1, 0x007FFF80},
      {0x00FFFF00, 0x00FFFF00, 2, 1, 0x00FFFF00}, {0xFFFFFFFF, 0xFFFFFFFF, 2, 1, 0xFFFFFF00},
      {0x12345678, 0x9ABCDEF0, 2, 2, 0x12345600},  // equal size: the bottom 8 bits are lost
  };
  for (const Case& c : cases) {
    for (const uint32_t op : {0u, 2u}) {
      SCOPED_TRACE(testing::Message() << std::hex << c.z0 << " and " << c.z1 << ", operator " << op);
      TestAllocator allocator;
      COrvexSurface dst, src;
      ASSERT_EQ(AllocSurfacePlanes(&dst, 2, 1, true, &allocator), 1);
      ASSERT_EQ(AllocSurfacePlanes(&src, 2, 1, true, &allocator), 1);
      for (int x = 0; x < 4; ++x) {
        src.m_pixels[x] = 0xFF808080;
        src.m_depth_pixels[x] = x == 0 ? c.z0 : c.z1;
        dst.m_pixels[x] = 0;
        dst.m_depth_pixels[x] = 0;
      }
      BlitDescriptor d;
      d.m_p_source = &src;
      d.m_src_w = c.sw;
      d.m_dst_w = c.dw;
      d.m_src_h = d.m_dst_h = 1;
      d.m_geometry = kGeomBilinear;
      d.m_operator = static_cast<int>(op);
      d.m_depth_write = 1;
      ScopedSse2Flag flag(kSse2FlagSet);
      dst.Blit(d);
      EXPECT_EQ(dst.m_depth_pixels[0], c.want0) << std::hex << dst.m_depth_pixels[0];
      EXPECT_TRUE(allocator.GuardsIntact());
    }
  }
}

// ---------------------------------------------------------------------------
// A surface drawn onto itself with the blends with alpha max (operators 3
// and 7) in both scaled geometries follows the portable order pair by pair
// with and without SSE2, as the table serves those entries.
TEST(BlitDifferential, ScaledAlphaMaxOntoItselfInThePortableOrder) {
  const DiffOptions options = DiffOptionsFromEnvironment();
  static const int kOperators[] = {3, 7};
  for (const int32_t geometry : {kGeomBilinear, kGeomNearest}) {
    for (const uint32_t flag : {0u, kSse2FlagSet}) {
      const DiffResult r = RunSelfBlitCases(flag, geometry, kOperators, options);
      for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
      EXPECT_EQ(r.cases, 2 * 32 * 14 * 9);
      EXPECT_EQ(r.compared, r.cases);
      EXPECT_EQ(r.mismatches, 0) << "geometry " << geometry << ", g_sse2Flag " << flag;
    }
  }
}

// A surface drawn onto itself at equal size: each row reads its own pixels
// before it is written, so adding doubles every channel and subtracting
// clears it, at both geometries.

TEST(BlitKernels, Sse2ScaledAddAndSubtractOntoItself) {
  for (int32_t geometry : {kGeomBilinear, kGeomNearest}) {
    for (const int op : {4, 8}) {
      SCOPED_TRACE(testing::Message() << "geometry " << geometry << ", operator " << op);
      TestAllocator allocator;
      COrvexSurface s;
      ASSERT_EQ(s.Create(21, 6, &allocator), 1);
      Rng rng(0xD0B1E + static_cast<uint64_t>(op));
      FillRandom(s, rng);
      const std::vector<uint32_t> before = Words(s);
      BlitDescriptor d;
      d.m_p_source = &s;
      d.m_src_w = d.m_dst_w = 21;
      d.m_src_h = d.m_dst_h = 6;
      d.m_geometry = geometry;
      d.m_operator = op;
      ScopedSse2Flag flag(kSse2FlagSet);
      s.Blit(d);
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < s.m_pitch; ++x) {
          const auto k = static_cast<size_t>(y * s.m_pitch + x);
          uint32_t want = before[k];
          if (x < 21) {
            want = 0;
            for (int c = 0; c < 4; ++c) {
              const uint32_t v = op == 4 ? std::min(255u, 2u * Byte(before[k], c)) : 0u;
              want |= v << (8 * c);
            }
          }
          ASSERT_EQ(s.m_pixels[k], want) << "x " << x << " y " << y;
        }
      }
      EXPECT_TRUE(allocator.GuardsIntact());
    }
  }
}

}  // namespace

#endif  // __SSE2__
