// The SSE2 unscaled blend kernels: every table index against the reference
// model, each member against its portable twin, the worked pixel rows at
// every width class and alignment, the row schedule against the layout of
// heads and tails, and the blend stage's arithmetic exhaustively.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/core/blend_sse2.h"
#include "graphics/kernels/core/schedule_sse2.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/surface/blit.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"
#include "tests/graphics/kernels/support/differential.h"
#include "tests/graphics/kernels/support/example_rows.h"
#include "tests/graphics/kernels/support/random_surfaces.h"
#include "tests/support/test_allocator.h"

#if defined(__SSE2__)

namespace {

using namespace graphics_test;
namespace ref = blit_reference;

// Returns the indices in ascending order, picked by OwnerOf rather than by what the table holds.
// The differential test expects 160 of them, and the twin test asserts that the entry at each one
// really belongs to this family.
std::vector<uint32_t> FamilyIndices() {
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    if (OwnerOf(i) == KernelFamily::kSse2UnscaledBlend) indices.push_back(i);
  }
  return indices;
}

// Copies the whole block behind m_pixels, not just the visible pixels. In a surface with a depth
// plane the colour plane comes first and the depth follows, which is why the twin test finds the
// depth of word di at plane + di.
std::vector<uint32_t> Words(const COrvexSurface& s) {
  return std::vector<uint32_t>(s.m_pixels, s.m_pixels + BlockWords(s));
}

// Byte 0 is the lowest. Byte 3 is the alpha, so Byte(0x80402010, 3) is 0x80.
uint8_t Byte(uint32_t w, int k) { return static_cast<uint8_t>(w >> (8 * k)); }

// ---------------------------------------------------------------------------
// Against the reference model and the portable twins.

TEST(BlitDifferential, EverySse2UnscaledBlendIndex) {
  DiffOptions options = DiffOptionsFromEnvironment();
  // Self-draws are kept out of this run. Those of operators 3, 7 and 11 are compared separately
  // below, where the order of the pairs matters.
  options.same_surface_percent = 0;
  // The row schedule works in a head, blocks of 16 pixels and a tail, and the first block appears
  // at width 20. Widths up to 72 leave room for rows with several blocks: (72 - 4) >> 4 = 4.
  options.max_width = 72;
  options.sprite_runs = true;
  const std::vector<uint32_t> indices = FamilyIndices();
  const DiffResult r = RunDifferential(KernelFamily::kSse2UnscaledBlend, indices, options);
  std::printf("SSE2 unscaled blend: seed 0x%" PRIX64 " (ORVEX_BLIT_DIFF_SEED), %" PRId64 " cases\n", r.seed, r.cases);
  for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
  std::printf("%d indices, %" PRId64 " mismatches\n", r.indices, r.mismatches);
  EXPECT_EQ(r.indices, 160);
  // A floor of 128 runs for each index, so a run that drew too little cannot pass on zero
  // mismatches alone.
  EXPECT_GE(r.cases, 160 * 64 * 2);
  EXPECT_EQ(r.mismatches, 0);
}

// The per-pixel weight of a pair in either variant, from the rules.
struct PairWeights {
  // Both weights come from the same alpha and the same depth result. They can part only through
  // the rounding of the variant.
  uint32_t sse2, portable;
  bool passed;
};

// Follows one pair up to its weight. The source is tinted first, then added to or subtracted from
// the destination with clamping, and the alpha of that result is what gets weighed. An untinted
// add of alpha 0x40 onto 0x80 therefore weighs 0xC0, not 0x40. The handling is fixed to
// kAlphaBlend, so the answer does not hold for the blends with alpha max, and the caller leaves
// those before it gets here.
PairWeights WeightsOf(const KernelKey& key, const BlitParams& p, uint32_t s, uint32_t d, uint32_t zs, uint32_t zd) {
  uint32_t r = 0;
  for (int k = 0; k < 4; ++k) {
    uint8_t sc = Byte(s, k);
    if (key.tint) sc = ref::Tint(sc, Byte(p.m_tint, k));
    const uint8_t rc = key.group == kBlitOpAdd   ? ref::SatAdd(Byte(d, k), sc)
                       : key.group == kBlitOpSub ? ref::SatSub(Byte(d, k), sc)
                                                 : sc;
    r |= uint32_t{rc} << (8 * k);
  }
  const uint32_t z = key.constant ? p.m_const_depth : zs;
  // Only the low 24 bits are compared, and equal depths pass: 0xFF000005 passes against
  // 0x00000005. The top byte of zd plays no part in the test, but Weight still gets the whole
  // word, since that byte sets how far a failed pair shows through.
  const bool passed = !key.test || (z & 0xFFFFFF) <= (zd & 0xFFFFFF);
  const uint32_t a = r >> 24;
  return {ref::Weight(a, passed, zd, key.opacity, p.m_opacity, kAlphaBlend, ref::Variant::kSse2),
          ref::Weight(a, passed, zd, key.opacity, p.m_opacity, kAlphaBlend, ref::Variant::kPortable), passed};
}

// A surface drawn onto itself with the blends with alpha max (operators 3,
// 7 and 11) follows the portable order pair by pair with and without SSE2:
// the table serves those entries with portable members there, whatever
// runs them between separate planes.
TEST(BlitDifferential, AlphaMaxOntoItselfInThePortableOrder) {
  const DiffOptions options = DiffOptionsFromEnvironment();
  static const int kOperators[] = {3, 7, 11};
  for (const uint32_t flag : {0u, kSse2FlagSet}) {
    const DiffResult r = RunSelfBlitCases(flag, kGeomUnscaled, kOperators, options);
    for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
    EXPECT_EQ(r.cases, 3 * 32 * 14 * 9);
    // Each case must have reached a comparison. Without this check, skipped cases would count as
    // matches.
    EXPECT_EQ(r.compared, r.cases);
    EXPECT_EQ(r.mismatches, 0) << "g_sse2Flag " << flag;
  }
}

// Each member against the portable member of its index without bit 9 (the
// blends with alpha max, operators 3 and 7, equal it word for word), on
// rectangles inside both planes (so pair i of a row is column x0 + i of
// both), with the weights of every pair worked out from the rules.
TEST(BlitKernels, Sse2BlendAgainstItsPortableTwin) {
  const DiffOptions options = DiffOptionsFromEnvironment();
  const KernelTableData& table = KernelTable();
  // These tallies are asserted after the loops. The checks on single pixels accept a difference of
  // zero as well as one, so only the totals prove that the stated differences occurred at all.
  int64_t pixels = 0, one_less = 0, weight_one_less = 0, depth_kept = 0, alpha_max_cases = 0;
  for (const uint32_t index : FamilyIndices()) {
    const KernelEntry& ours = table.entries[index];
    const KernelEntry& twin = table.entries[index & ~kIndexSse2];
    // The two families must differ. If both entries led to the same member, the comparison would
    // hold whatever that member did.
    ASSERT_EQ(ours.family, KernelFamily::kSse2UnscaledBlend) << std::hex << index;
    ASSERT_EQ(twin.family, KernelFamily::kPortableUnscaled) << std::hex << index;
    const KernelKey key = KernelKey::Decode(index);
    const bool depth = key.test || key.write;
    for (int64_t n = 0; n < options.cases_per_index; ++n) {
      // The seed is built from the index and the case number, so a case draws the same scene
      // whichever cases ran before it.
      Rng rng(CaseSeed(options.seed ^ 0x1818, index, n));
      const SceneShape shape = RandomShape(rng, 40, 6, depth, depth && !key.constant, 0);
      TestAllocator allocator;
      SurfaceSet a, b;
      ASSERT_TRUE(MakeScene(shape, rng, allocator, a, b));
      const COrvexSurface& src = *a.src;
      // The extents are bounded by the pitch, not the width, so the spare columns are drawn as
      // well. Taking the smaller of the two planes, and starts no greater than pitch - w, keeps
      // the rectangle inside both. Nothing is clipped, and the index arithmetic further down
      // relies on that.
      const int32_t w = static_cast<int32_t>(rng.Range(1, std::min(a.dst.m_pitch, src.m_pitch)));
      const int32_t h = static_cast<int32_t>(rng.Range(1, std::min(a.dst.m_height, src.m_height)));
      BlitParams p;
      p.m_dst_x = static_cast<int32_t>(rng.Range(0, a.dst.m_pitch - w));
      p.m_dst_y = static_cast<int32_t>(rng.Range(0, a.dst.m_height - h));
      p.m_src_x = static_cast<int32_t>(rng.Range(0, src.m_pitch - w));
      p.m_src_y = static_cast<int32_t>(rng.Range(0, src.m_height - h));
      p.m_dst_w = p.m_src_w = w;
      p.m_dst_h = p.m_src_h = h;
      // The members are called directly, so no dispatcher matches the parameters to the index.
      // Opacity, tint and constant depth get a random value only where the key has the feature,
      // and otherwise the neutral one.
      p.m_opacity = key.opacity ? RandomOpacityBelowFull(rng) : kOpacityFull;
      p.m_tint = key.tint ? RandomTint(rng) : kTintNeutral;
      p.m_const_depth = key.constant ? RandomConstDepth(rng) : 0;
      // Taken before either member runs. The weights depend on the old colour and depth of the
      // destination, which the draw overwrites, and both scenes start out alike, so one copy
      // serves for both.
      const std::vector<uint32_t> before = Words(a.dst);
      // Each set needs its own pointers. With p merely copied, the two draws would not be tied to
      // their own surfaces, and the comparison depends on a and b staying apart.
      for (SurfaceSet* set : {&a, &b}) {
        set->dst.m_blit_params = p;
        set->dst.m_blit_params.m_p_dest = &set->dst;
        set->dst.m_blit_params.m_p_source = set->src;
      }
      ours.fn(a.dst);
      twin.fn(b.dst);
      ASSERT_TRUE(allocator.GuardsIntact());
      const std::vector<uint32_t> got = Words(a.dst), want = Words(b.dst);
      if (key.handling == kAlphaBlendMax) {
        // The blend with alpha max follows the portable rule word for word.
        ASSERT_EQ(got, want) << std::hex << "index 0x" << index << std::dec << " case " << n;
        ++alpha_max_cases;
        continue;
      }
      // Words in one plane. It doubles as the offset from a colour word to the depth word of the
      // same pixel.
      const int64_t plane = int64_t{a.dst.m_pitch} * a.dst.m_height;
      std::vector<bool> inside(static_cast<size_t>(plane), false);
      SCOPED_TRACE(testing::Message() << std::hex << "index 0x" << index << std::dec << " case " << n);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x, ++pixels) {
          const int64_t di = int64_t{p.m_dst_y + y} * a.dst.m_pitch + p.m_dst_x + x;
          const int64_t si = int64_t{p.m_src_y + y} * src.m_pitch + p.m_src_x + x;
          inside[static_cast<size_t>(di)] = true;
          // With a constant depth, or with no depth in the key, the scene is built without a
          // source depth plane. The 0 is then just a filler, since WeightsOf takes the constant or
          // skips the test.
          const uint32_t zs = src.m_depth_pixels != nullptr ? src.m_depth_pixels[si] : 0;
          const uint32_t zd = a.dst.m_depth_pixels != nullptr ? before[static_cast<size_t>(plane + di)] : 0;
          const PairWeights pw = WeightsOf(key, p, src.m_pixels[si], before[static_cast<size_t>(di)], zs, zd);
          if (key.opacity && key.test) {
            // Two truncations against one: the weight may be one less.
            ASSERT_TRUE(pw.sse2 == pw.portable || pw.sse2 + 1 == pw.portable);
            weight_one_less += pw.sse2 != pw.portable ? 1 : 0;
          } else {
            ASSERT_EQ(pw.sse2, pw.portable);
          }
          const uint32_t g = got[static_cast<size_t>(di)], q = want[static_cast<size_t>(di)];
          // Channels are compared only where the weights agree. A weight one less moves a channel
          // by a further amount, so the limit of one would not apply there.
          if (pw.sse2 == pw.portable) {
            for (int k = 0; k < 4; ++k) {
              const int diff = int{Byte(q, k)} - int{Byte(g, k)};
              ASSERT_TRUE(diff == 0 || diff == 1) << std::hex << "got " << g << " portable " << q;
              one_less += diff;
            }
            // A pair of weight 0 has to leave the colour word exactly as it was, in both members,
            // without even a rounding loss.
            if (pw.sse2 == 0) {
              ASSERT_EQ(g, before[static_cast<size_t>(di)]);
              ASSERT_EQ(q, before[static_cast<size_t>(di)]);
            }
          }
          if (key.write) {
            // The branch asks for the portable weight because it is the portable member that
            // writes here. A failed pair whose portable weight is 0 goes to the other branch,
            // where both depth planes must hold the same value.
            const uint32_t gz = got[static_cast<size_t>(plane + di)], qz = want[static_cast<size_t>(plane + di)];
            // Failed but shown: the portable member writes the depth.
            if (!pw.passed && pw.portable != 0) {
              ASSERT_EQ(gz, zd);
              ++depth_kept;
            } else {
              ASSERT_EQ(gz, qz);
            }
          }
        }
      }
      // Outside the rectangle both leave every word as it was.
      for (int64_t i = 0; i < static_cast<int64_t>(got.size()); ++i) {
        // Inside the rectangle, colour may always change but depth only when the key writes it. A
        // test without a write must therefore leave the whole depth plane alone, and so must any
        // words of the block past the second plane.
        const bool drawn_colour = i < plane && inside[static_cast<size_t>(i)];
        const bool drawn_depth = key.write && i >= plane && i < 2 * plane && inside[static_cast<size_t>(i - plane)];
        if (!drawn_colour && !drawn_depth) {
          ASSERT_EQ(got[static_cast<size_t>(i)], before[static_cast<size_t>(i)]) << "word " << i;
        }
      }
    }
  }
  std::printf("twins: %" PRId64 " pixels, %" PRId64 " channels one less, %" PRId64 " weights one less, %" PRId64
              " failed-but-shown depths kept\n",
              pixels, one_less, weight_one_less, depth_kept);
  EXPECT_GT(one_less, 0);
  EXPECT_GT(weight_one_less, 0);
  EXPECT_GT(depth_kept, 0);
  EXPECT_EQ(alpha_max_cases, 64 * options.cases_per_index) << "every index of operators 3 and 7";
}

// ---------------------------------------------------------------------------
// Worked pixel rows through the dispatcher with the SSE2 flag: each row
// over a whole row of pixels at widths of every path, at each destination
// alignment, forwards and mirrored.

bool SseBlendRow(const PixelRow& row) { return (row.op & 3) == kAlphaBlend && row.at != RunAt::kFlagClearOnly; }

// Checks the reference model itself on the worked rows, as 1 x 1 draws, before the kernels are
// held to the same rows below. Each row runs under both rounding variants, and a row not marked
// for both flags must fail under the portable one. That way a row listed as special to SSE2 really
// tells the two apart.
TEST(BlitOracle, Sse2BlendTables) {
  int rows = 0;
  for (const PixelRow& row : kPixelRows) {
    if (!SseBlendRow(row)) continue;
    ++rows;
    SCOPED_TRACE(row.what);
    for (const ref::Variant v : {ref::Variant::kSse2, ref::Variant::kPortable}) {
      // Built anew for each variant, because the dispatch overwrites the destination the next one
      // has to start from.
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
      // The SSE2 flag is passed in both rounds and the callback returns v for whatever index it is
      // asked about, so the rounding rule is the only thing that changes between them.
      const auto ran = ref::ReferenceDispatch(dst, d, kSse2FlagSet, [v](uint32_t) { return v; });
      ASSERT_TRUE(ran.has_value());
      const bool same = dst.m_pixels[0] == row.want && dst.m_depth_pixels[0] == row.want_z;
      if (v == ref::Variant::kSse2) {
        EXPECT_TRUE(same) << std::hex << dst.m_pixels[0] << " depth " << dst.m_depth_pixels[0];
      } else {
        // Rows of the SSE2 rounding are the ones the portable rule gives
        // otherwise.
        EXPECT_EQ(same, row.at == RunAt::kBothFlags)
            << std::hex << dst.m_pixels[0] << " depth " << dst.m_depth_pixels[0];
      }
    }
  }
  // Guards against the filter leaving few rows or none. The test below counts on the same 40.
  EXPECT_GE(rows, 40);
}

TEST(BlitKernels, Sse2BlendWorkedRowsAtEveryWidth) {
  ScopedSse2Flag flag(kSse2FlagSet);
  // Widths 1 to 3 lie below the range of the head and tail table, 4 to 17 are covered by head and
  // tail alone, and 20 is the shortest width with a 16-pixel block, as (20 - 4) >> 4 = 1.
  constexpr int kWidths[] = {1, 2, 3, 4, 5, 15, 16, 17, 20};
  int runs = 0;
  for (const PixelRow& row : kPixelRows) {
    if (!SseBlendRow(row)) continue;
    for (const int w : kWidths) {
      // Four neighbouring columns of 4-byte pixels cover each position within 16 bytes.
      for (int col = 0; col < 4; ++col) {
        for (const bool mirrored : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << row.what << ": width " << w << " column " << col << (mirrored ? " mirrored" : ""));
          TestAllocator allocator;
          COrvexSurface dst, src;
          // Both surfaces hold the widest case without clipping: column 3 plus 20 pixels ends at
          // 23 of 28, and the source, starting at column 1, ends at 21 of 23.
          ASSERT_EQ(AllocSurfacePlanes(&dst, 28, 2, true, &allocator), 1);
          ASSERT_EQ(AllocSurfacePlanes(&src, 23, 2, true, &allocator), 1);
          const int64_t plane = int64_t{dst.m_pitch} * dst.m_height;
          // Both planes are filled with a single value, so each drawn pixel must come out as
          // row.want whichever group size handled it and whichever way the row ran.
          for (int64_t i = 0; i < plane; ++i) {
            dst.m_pixels[i] = row.dst;
            dst.m_depth_pixels[i] = row.dst_z;
          }
          for (int64_t i = 0; i < int64_t{src.m_pitch} * src.m_height; ++i) {
            src.m_pixels[i] = row.src;
            src.m_depth_pixels[i] = row.src_z;
          }
          // A marker row below shows that nothing else is written.
          for (int32_t x = 0; x < dst.m_pitch; ++x) dst.m_pixels[dst.m_pitch + x] = 0x5A5A5A5A;
          BlitDescriptor d;
          d.m_p_source = &src;
          d.m_src_x = 1;
          d.m_src_w = w;
          d.m_src_h = d.m_dst_h = 1;
          // A mirrored draw starts at its last column and walks left, so it covers the same
          // columns as the forward one. With column 2 and width 5 it starts at 6 and ends at 2,
          // and one check of the drawn range fits both.
          d.m_dst_x = mirrored ? col + w - 1 : col;
          d.m_dst_w = mirrored ? -w : w;
          d.m_operator = row.op;
          d.m_opacity = row.opacity;
          d.m_tint = row.tint;
          d.m_const_depth = row.const_depth;
          d.m_depth_test = row.test ? 1 : 0;
          d.m_depth_write = row.write ? 1 : 0;
          // Makes sure the SSE2 bit is in the chosen index. Rows that hold for both flags would
          // also pass on a portable member, and a rejected draw gives 0 here and fails too.
          ASSERT_EQ(ComputeKernelIndex(dst, d).value_or(0) & kIndexSse2, kIndexSse2);
          dst.Blit(d);
          for (int32_t x = 0; x < dst.m_pitch; ++x) {
            const bool drawn = x >= col && x < col + w;
            ASSERT_EQ(dst.m_pixels[x], drawn ? row.want : row.dst)
                << "column " << x << std::hex << " got " << dst.m_pixels[x];
            ASSERT_EQ(dst.m_depth_pixels[x], drawn ? row.want_z : row.dst_z) << "column " << x;
            ASSERT_EQ(dst.m_pixels[dst.m_pitch + x], 0x5A5A5A5Au);
          }
          ASSERT_TRUE(allocator.GuardsIntact());
          ++runs;
        }
      }
    }
  }
  EXPECT_GE(runs, 40 * 9 * 4 * 2);
}

// ---------------------------------------------------------------------------
// The row schedule against the layout of single and pair steps: head h
// (a single step first when odd, then pairs), blocks of 16 pixels, tail t
// (pairs, then a single step when odd). A 4-pixel group is two pair steps.

constexpr int kHeadTail[16][4][2] = {
    {{8, 8}, {15, 1}, {14, 2}, {13, 3}},  {{16, 1}, {15, 2}, {14, 3}, {17, 0}}, {{16, 2}, {15, 3}, {18, 0}, {17, 1}},
    {{16, 3}, {19, 0}, {18, 1}, {17, 2}}, {{4, 0}, {3, 1}, {2, 2}, {1, 3}},     {{4, 1}, {3, 2}, {2, 3}, {5, 0}},
    {{4, 2}, {3, 3}, {6, 0}, {5, 1}},     {{4, 3}, {7, 0}, {6, 1}, {5, 2}},     {{8, 0}, {7, 1}, {6, 2}, {5, 3}},
    {{8, 1}, {7, 2}, {6, 3}, {9, 0}},     {{8, 2}, {7, 3}, {10, 0}, {9, 1}},    {{8, 3}, {11, 0}, {10, 1}, {9, 2}},
    {{12, 0}, {11, 1}, {10, 2}, {9, 3}},  {{12, 1}, {11, 2}, {10, 3}, {13, 0}}, {{12, 2}, {11, 3}, {14, 0}, {13, 1}},
    {{12, 3}, {15, 0}, {14, 1}, {13, 2}},
};

// Filled by StepRecorder and read by the schedule test. It has to be cleared before each RunRow,
// or the steps of the previous width would still be in it.
std::vector<int> g_steps;

// Stands in for a kernel in RunRow and draws nothing. It notes the size of each group and ignores
// the offsets. A group of 4 is noted as two pairs, so that the result can be compared with a
// layout that knows only single and pair steps.
struct StepRecorder {
  template <int N>
  void Group(ptrdiff_t, ptrdiff_t) {
    if (N == 4) {
      g_steps.insert(g_steps.end(), {2, 2});
    } else {
      g_steps.push_back(N);
    }
  }
};

// Expects w of at least 4 and a as a multiple of 4 below 16. For w = 37 and a = 4 the table gives
// head 3 and tail 2: one single step, one pair, 16 pairs for the two blocks, then one pair, and 3
// + 32 + 2 = 37.
std::vector<int> LayoutSteps(int64_t w, int a) {
  const int h = kHeadTail[w & 15][a / 4][0], t = kHeadTail[w & 15][a / 4][1];
  std::vector<int> steps;
  if (h & 1) steps.push_back(1);
  for (int k = 0; k < h / 2; ++k) steps.push_back(2);
  // Eight pairs make one block. Taking off 4 first leaves widths 16 to 19 without a block, since
  // their head and tail already cover the full width, as with 16 + 3 for width 19.
  for (int64_t k = 0; k < 8 * ((w - 4) >> 4); ++k) steps.push_back(2);
  for (int k = 0; k < t / 2; ++k) steps.push_back(2);
  if (t & 1) steps.push_back(1);
  return steps;
}

TEST(BlitKernels, Sse2BlendScheduleFollowsTheHeadTailTable) {
  for (int c = 0; c < 16; ++c) {
    for (int col = 0; col < 4; ++col) {
      const int a = 4 * col;
      const int h = kHeadTail[c][col][0], t = kHeadTail[c][col][1];
      // After the lead pixels (up to the next 16-byte boundary) the head
      // is whole 4-pixel groups.
      EXPECT_EQ((h + t) % 16, c % 16);
      // The subtracted term is the number of lead pixels. At a = 4 it is 3, and a head of 15
      // leaves 12, three whole groups. The mask matters at a = 0, where it turns 4 into 0.
      EXPECT_EQ((h - (((16 - a) >> 2) & 3)) % 4, 0) << "class " << c << " alignment " << a;
      // The head starts with a single step exactly at a = 4 and a = 12.
      EXPECT_EQ(h % 2 == 1, a == 4 || a == 12) << "class " << c << " alignment " << a;
      // Classes 0 to 3 start at c + 16 because their heads and tails add up to at least 16, which
      // is more than a width below 4 can hold.
      for (int64_t w = c < 4 ? c + 16 : c; w <= 67; w += 16) {
        SCOPED_TRACE(testing::Message() << "width " << w << " alignment " << a);
        const kernel_core::RowSchedule s = kernel_core::Schedule(w, a);
        g_steps.clear();
        StepRecorder rec;
        kernel_core::RunRow(s, rec, 0, 0);
        EXPECT_EQ(g_steps, LayoutSteps(w, a));
        EXPECT_EQ(h + 16 * ((w - 4) >> 4) + t, w);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The blend stage's arithmetic.

using Words4 = std::array<uint32_t, 4>;

// Element 0 is the lowest lane. The unaligned store is needed because the array promises only the
// alignment of its 4-byte elements, and the load in FromWords is unaligned for the same reason.
Words4 ToWords(__m128i v) {
  Words4 out;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), v);
  return out;
}

__m128i FromWords(const Words4& w) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.data())); }

// Byte 0 alone already meets each combination of result, destination and weight. The other three
// bytes carry different values at the same time, so a carry or a mix-up between neighbouring bytes
// or lanes would show.
TEST(BlitKernels, Sse2BlendLanesAllTriples) {
  namespace s2 = kernel_core::sse2;
  for (uint32_t r = 0; r < 256; ++r) {
    for (uint32_t d = 0; d < 256; ++d) {
      // Every byte gets its own (r, d) pair: the four rotations of
      // (r, d, ~r, ~d), and each pixel its own weight.
      const uint32_t rw = r | (d << 8) | ((255 - r) << 16) | ((255 - d) << 24);
      const uint32_t dw = d | ((255 - r) << 8) | ((255 - d) << 16) | (r << 24);
      const __m128i rv = _mm_set1_epi32(static_cast<int>(rw));
      const __m128i dv = _mm_set1_epi32(static_cast<int>(dw));
      for (uint32_t w = 0; w < 256; w += 4) {
        const Words4 got = ToWords(s2::BlendBytes<4>(rv, dv, FromWords({w, w + 1, w + 2, w + 3})));
        for (uint32_t p = 0; p < 4; ++p) {
          for (int k = 0; k < 4; ++k) {
            const uint8_t want = ref::BlendChannel(Byte(rw, k), Byte(dw, k), w + p, ref::Variant::kSse2);
            if (Byte(got[p], k) != want) FAIL() << std::hex << "r " << rw << " d " << dw << " w " << w + p;
          }
        }
      }
      // The shortcut of a group weighed 255 throughout gives what the blend
      // gives.
      const Words4 full = ToWords(s2::BlendBytesFull(rv, dv));
      // Weight 255 is not a plain copy of the result. With r = 200 and d = 100 the SSE2 blend
      // gives 199, so a shortcut that returned rv unchanged would fail here.
      ASSERT_EQ(full, ToWords(s2::BlendBytes<4>(rv, dv, _mm_set1_epi32(255)))) << std::hex << rw << " " << dw;
      // An add's result lies at or above D on every byte, where the shorter
      // form gives the same.
      const __m128i added = _mm_adds_epu8(dv, rv);
      ASSERT_EQ(ToWords(s2::BlendBytesFullAbove(added, dv)), ToWords(s2::BlendBytesFull(added, dv)))
          << std::hex << rw << " " << dw;
      // The 1- and 2-pixel forms agree with the 4-pixel one.
      const Words4 two = ToWords(s2::BlendBytes<2>(rv, dv, FromWords({7, 200, 0, 0})));
      const Words4 four = ToWords(s2::BlendBytes<4>(rv, dv, FromWords({7, 200, 0, 0})));
      // Only lanes 0 and 1 are compared, because the upper two do not belong to a group of two
      // pixels.
      ASSERT_EQ(two[0], four[0]);
      ASSERT_EQ(two[1], four[1]);
    }
  }
}

// Pins down where the two roundings part. The SSE2 value is x >> 8 and the portable one (x + r) >>
// 8, so they differ when adding r carries past the next multiple of 256. For r = 200, d = 101 and
// w = 128, x is 38528, which is 150 * 256 + 128. Since 128 + 200 reaches 256, SSE2 gives 150 and
// portable 151.
TEST(BlitKernels, Sse2BlendDiffersFromPortableByTheStatedCounts) {
  int64_t one_less = 0, triples = 0, at_255_less = 0;
  for (uint32_t w = 1; w <= 255; ++w) {
    for (uint32_t r = 0; r < 256; ++r) {
      for (uint32_t d = 0; d < 256; ++d) {
        const int s = ref::BlendChannel(static_cast<uint8_t>(r), static_cast<uint8_t>(d), w, ref::Variant::kSse2);
        const int q = ref::BlendChannel(static_cast<uint8_t>(r), static_cast<uint8_t>(d), w, ref::Variant::kPortable);
        ASSERT_TRUE(s == q || s + 1 == q) << r << " " << d << " " << w;
        // At weight 255 the portable value is r itself and the carry rule comes down to d < r.
        // These triples have their own count and stay out of the other two.
        if (w == 255) {
          ASSERT_EQ(s + 1 == q, d < r);
          at_255_less += s != q ? 1 : 0;
          continue;
        }
        ++triples;
        const uint32_t x = r * w + d * (256 - w);
        ASSERT_EQ(s + 1 == q, (x % 256) + r >= 256) << r << " " << d << " " << w;
        one_less += s != q ? 1 : 0;
      }
    }
  }
  // 254 weights times 65536 pairs of r and d. Weight 255 is counted apart, and its 32640 is the
  // number of pairs with d < r, 256 * 255 / 2.
  EXPECT_EQ(triples, 16646144);
  EXPECT_EQ(one_less, 8192128);
  EXPECT_EQ(at_255_less, 32640);  // d < r
}

TEST(BlitKernels, Sse2OpacityAndDepthWeightsTruncateTwice) {
  namespace s2 = kernel_core::sse2;
  int64_t one_less = 0, triples = 0;
  for (uint32_t o = 0; o <= 254; ++o) {
    // f is the depth factor, the top byte of the destination depth plus one. The value 256 stands
    // for a pair that passed, where the second scaling changes nothing and only the opacity still
    // truncates.
    for (uint32_t f = 1; f <= 256; ++f) {
      const uint32_t zd = (f - 1) << 24;
      const bool passed = f == 256;
      for (uint32_t a = 0; a < 256; a += 4) {
        const __m128i weights = FromWords({a, a + 1, a + 2, a + 3});
        // Opacity is scaled before depth, and the order shows in the result. Alpha 255 with
        // factors 128 and 201 gives 127 and then 99, while the reverse order would give 200 and
        // then 100.
        const Words4 got = ToWords(s2::ScaleWeights(s2::ScaleWeights(weights, _mm_set1_epi32(static_cast<int>(o + 1))),
                                                    _mm_set1_epi32(static_cast<int>(f))));
        for (uint32_t p = 0; p < 4; ++p) {
          ++triples;
          const uint32_t s =
              ref::Weight(a + p, passed, zd, true, static_cast<uint8_t>(o), kAlphaBlend, ref::Variant::kSse2);
          const uint32_t q =
              ref::Weight(a + p, passed, zd, true, static_cast<uint8_t>(o), kAlphaBlend, ref::Variant::kPortable);
          if (got[p] != s || !(s == q || s + 1 == q)) FAIL() << "a " << a + p << " o " << o << " f " << f;
          one_less += s != q ? 1 : 0;
        }
      }
    }
  }
  EXPECT_EQ(triples, 16711680);
  EXPECT_EQ(one_less, 3969848);
  // Opacity 127 scales by 128 and the top byte 200 by 201. In two steps, 255 * 128 >> 8 is 127 and
  // 127 * 201 >> 8 is 99. In one step, 255 * 128 * 201 >> 16 is 100.
  EXPECT_EQ(ref::Weight(255, false, 200u << 24, true, 127, kAlphaBlend, ref::Variant::kSse2), 99u);
  EXPECT_EQ(ref::Weight(255, false, 200u << 24, true, 127, kAlphaBlend, ref::Variant::kPortable), 100u);
  // The depth factor of each lane: 256 in front, the see-through byte + 1
  // behind.
  const Words4 f = ToWords(s2::DepthFactors(_mm_set_epi32(0, -1, 0, -1), FromWords({0xFE000005, 0x00000007, 0, ~0u})));
  // _mm_set_epi32 names the highest lane first, so lanes 0 and 2 carry the all-ones mask of a pair
  // behind. Lane 0 gives 0xFE + 1 = 255 and lane 2 gives 0 + 1 = 1. Lanes 1 and 3 give 256
  // whatever their depth word holds.
  EXPECT_EQ(f, (Words4{255, 256, 1, 256}));
}

// Shows that the blend of a clamped add or subtract can be worked out from s, d and w without
// forming the clamped result first. The add rounds its step down and the subtract rounds its step
// up, because the blend truncates the final sum. For s = 101, d = 200 and w = 128 the add gives
// 200 + (55 * 128 >> 8) = 227. The subtract takes 50.5 rounded up to 51 and gives 149.
TEST(BlitKernels, Sse2AddAndSubtractBlendClosedForms) {
  for (uint32_t w = 0; w < 256; ++w) {
    for (uint32_t s = 0; s < 256; ++s) {
      for (uint32_t d = 0; d < 256; ++d) {
        const auto sc = static_cast<uint8_t>(s), dc = static_cast<uint8_t>(d);
        const uint32_t add = ref::BlendChannel(ref::SatAdd(dc, sc), dc, w, ref::Variant::kSse2);
        const uint32_t sub = ref::BlendChannel(ref::SatSub(dc, sc), dc, w, ref::Variant::kSse2);
        if (add != d + ((std::min(s, 255 - d) * w) >> 8) || sub != d - (w * std::min(s, d) + 255) / 256) {
          FAIL() << "s " << s << " d " << d << " w " << w;
        }
      }
    }
  }
}

}  // namespace

#endif  // __SSE2__
