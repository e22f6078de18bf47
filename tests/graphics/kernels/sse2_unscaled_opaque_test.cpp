// The SSE2 unscaled opaque kernels: every table index against the reference
// model, each member against its portable twin, the row schedule through a
// recording stage, the SSE2 stage library exhaustively, surfaces drawn onto
// themselves, and opaque copy and add against pixman.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/core/frame_unscaled_sse2.h"
#include "graphics/kernels/core/schedule_sse2.h"
#include "graphics/kernels/core/stages_sse2.h"
#include "graphics/kernels/core/pixel_ops.h"
#include "graphics/kernels/families.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/kernels/sse2_unscaled_opaque/sse2_unscaled_opaque.h"
#include "graphics/surface/blit.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"
#include "tests/graphics/kernels/support/differential.h"
#include "tests/graphics/kernels/support/random_surfaces.h"
#include "tests/support/test_allocator.h"

#ifdef ORVEX_HAVE_PIXMAN
#include <pixman.h>
#endif

#if defined(__SSE2__)

namespace {

using namespace graphics_test;

// Collects the indices the family owns, which the table tests walk, and checks the kernels behind
// them in several ways. Scene tests build two equal scenes from one seed, stage the same
// parameters in both, call a kernel on each destination and compare whole memory blocks. Schedule
// tests run the real frame with a stage that logs groups into a shared list instead of drawing,
// then compare that log with a written layout. Stage tests feed single vectors to the SSE2 helpers
// and compare them with scalar rules. The last test goes through the public Blit call and compares
// with pixman.
std::vector<uint32_t> FamilyIndices() {
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    if (OwnerOf(i) == KernelFamily::kSse2UnscaledOpaque) indices.push_back(i);
  }
  return indices;
}

// Random parameters of one case, in the ranges of the differential harness.
BlitParams RandomParams(Rng& rng, const SurfaceSet& set, const KernelKey& key) {
  BlitParams p;
  // The fields are drawn from one generator in a fixed order, so moving a line or adding a draw
  // changes the cases a given seed produces. Destination and source are drawn separately, so their
  // extents can differ in size and sign.
  p.m_dst_x = RandomStart(rng, set.dst.m_pitch);
  p.m_dst_y = RandomStart(rng, set.dst.m_height);
  p.m_dst_w = RandomExtent(rng, set.dst.m_pitch, true);
  p.m_dst_h = RandomExtent(rng, set.dst.m_height, true);
  p.m_src_x = RandomStart(rng, set.src->m_pitch);
  p.m_src_y = RandomStart(rng, set.src->m_height);
  p.m_src_w = RandomExtent(rng, set.src->m_pitch, true);
  p.m_src_h = RandomExtent(rng, set.src->m_height, true);
  // The values have to agree with the key, because the caller picks the kernel by index and not by
  // these parameters. An option the key lacks gets full opacity, the neutral tint or depth 0,
  // without a draw.
  p.m_opacity = key.opacity ? RandomOpacityBelowFull(rng) : kOpacityFull;
  p.m_tint = key.tint ? RandomTint(rng) : kTintNeutral;
  p.m_const_depth = key.constant ? RandomConstDepth(rng) : 0;
  p.m_user_value = rng.Next();
  return p;
}

// Kernels take just the destination surface and find the rest in its m_blit_params. The surface
// pointers are set after the copy, which would overwrite them, and they point into this set, so
// one BlitParams can serve two scenes.
void Stage(SurfaceSet& set, const BlitParams& p) {
  set.dst.m_blit_params = p;
  set.dst.m_blit_params.m_p_dest = &set.dst;
  set.dst.m_blit_params.m_p_source = set.src;
}

// Copies the whole block, colour plane and any depth plane behind it, so a comparison also sees
// writes outside the drawn rectangle. The copy stays as it was when the surface is drawn on later.
std::vector<uint32_t> Words(const COrvexSurface& s) {
  return std::vector<uint32_t>(s.m_pixels, s.m_pixels + BlockWords(s));
}

// The kernel table as the program builds it, with the family's members of
// `wide` (kNone: its SSE2 members alone).
const KernelTableData& OpaqueTable(WideVectors wide) {
  auto build = [](WideVectors with_wide) {
    KernelRegistry registry;
    RegisterAllFamilies(registry, with_wide);
    return std::make_unique<const KernelTableData>(BuildKernelTable(registry, nullptr));
  };
  // The first call builds all three tables, whichever is asked for, and later calls reuse them.
  // They live until the program ends, so a test may keep a pointer to one in its options.
  static const std::unique_ptr<const KernelTableData> sse2_only = build(WideVectors::kNone);
  static const std::unique_ptr<const KernelTableData> avx2 = build(WideVectors::kAvx2);
  static const std::unique_ptr<const KernelTableData> avx512 = build(WideVectors::kAvx512);
  switch (wide) {
    case WideVectors::kAvx2:
      return *avx2;
    case WideVectors::kAvx512:
      return *avx512;
    case WideVectors::kNone:
      break;
  }
  return *sse2_only;
}

// ---------------------------------------------------------------------------
// Against the reference model and the portable twins.

TEST(BlitDifferential, EverySse2UnscaledOpaqueIndex) {
  DiffOptions options = DiffOptionsFromEnvironment();
  // A surface drawn onto itself has no fixed result to hold against the model, so such cases are
  // left to Sse2OpaqueSameSurfaceIsDeterministicAndInside.
  options.same_surface_percent = 0;
  options.max_width = 72;
  // The SSE2 members themselves, also where the program's table holds
  // wider ones (EveryWideUnscaledOpaqueIndex).
  options.table = &OpaqueTable(WideVectors::kNone);
  const std::vector<uint32_t> indices = FamilyIndices();
  const DiffResult r = RunDifferential(KernelFamily::kSse2UnscaledOpaque, indices, options);
  std::printf("SSE2 unscaled opaque: seed 0x%" PRIX64 " (ORVEX_BLIT_DIFF_SEED), %" PRId64 " cases\n", r.seed, r.cases);
  for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
  std::printf("%d indices, %" PRId64 " mismatches\n", r.indices, r.mismatches);
  // The family's indices run from 0x200 to 0x3FF, which is 32 steps of 0x10 with the three
  // operators in each: 32 * 3 = 96.
  EXPECT_EQ(r.indices, 96);
  // The floor makes the test fail when the options leave fewer than 64 cases an index, so a count
  // of zero mismatches can't come from a run that hardly drew anything.
  EXPECT_GE(r.cases, 96 * 64);
  EXPECT_EQ(r.mismatches, 0);
}

// The AVX-512 and the AVX2 members, each set where the processor runs it:
// the widest set the processor runs is the program's entries for every
// option set without tint, and each set gives the reference model's words,
// on rows long enough for whole vectors and their rests, the aligned lead
// (128 pixels and up) and the copy's memcpy rows (256 and up), and on
// sprites drawn forward and whole. Without a set the processor runs, the
// program's entries are the SSE2 members.
TEST(BlitDifferential, EveryWideUnscaledOpaqueIndex) {
  struct Set {
    WideVectors wide;
    const char* name;
  };
  int sets_run = 0;
  for (const Set set : {Set{WideVectors::kAvx512, "AVX-512"}, Set{WideVectors::kAvx2, "AVX2"}}) {
    // A set must be skipped before one of its kernels is called, since an instruction the
    // processor lacks would end the whole test program.
    if (WideUnscaledOpaqueNormalMembers(set.wide).empty() || !ProcessorRuns(set.wide)) continue;
    ++sets_run;
    SCOPED_TRACE(set.name);
    const KernelTableData& wide = OpaqueTable(set.wide);
    const KernelTableData& sse2 = OpaqueTable(WideVectors::kNone);
    int wide_entries = 0;
    for (const uint32_t index : FamilyIndices()) {
      const bool has_wide = !KernelKey::Decode(index).tint;
      // This checks both directions: an index without tint must have a different function from the
      // SSE2 table, and a tinted index must still have the same one. A wide member registered for
      // a tinted index fails here too.
      EXPECT_EQ(wide.entries[index].fn != sse2.entries[index].fn, has_wide) << std::hex << index;
      EXPECT_EQ(wide.entries[index].family, KernelFamily::kSse2UnscaledOpaque) << std::hex << index;
      // Just one set can be the one the program uses. With AVX-512 in use, the AVX2 round still
      // checks its own table but leaves out this comparison.
      if (set.wide == WideUnscaledOpaqueMembersRun()) {
        EXPECT_EQ(KernelTable().entries[index].fn, wide.entries[index].fn) << std::hex << index;
      }
      wide_entries += has_wide ? 1 : 0;
    }
    // Tint is one bit of the index, so half of the 96 indices are without it.
    EXPECT_EQ(wide_entries, 48);

    DiffOptions options = DiffOptionsFromEnvironment();
    options.same_surface_percent = 0;
    options.max_width = 300;
    options.sprite_runs = true;
    options.table = &wide;
    const std::vector<uint32_t> indices = FamilyIndices();
    const DiffResult r = RunDifferential(KernelFamily::kSse2UnscaledOpaque, indices, options);
    std::printf("%s unscaled opaque: seed 0x%" PRIX64 " (ORVEX_BLIT_DIFF_SEED), %" PRId64 " cases\n", set.name, r.seed,
                r.cases);
    for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
    EXPECT_EQ(r.indices, 96);
    EXPECT_GE(r.cases, 96 * 128);
    EXPECT_EQ(r.mismatches, 0);
  }
  // A build or processor without wider members: the program keeps the
  // SSE2 members, and none of a set it cannot run.
  if (sets_run == 0) {
    EXPECT_EQ(WideUnscaledOpaqueMembersRun(), WideVectors::kNone);
    const KernelTableData& sse2 = OpaqueTable(WideVectors::kNone);
    for (const uint32_t index : FamilyIndices()) {
      EXPECT_EQ(KernelTable().entries[index].fn, sse2.entries[index].fn) << std::hex << index;
    }
  }
}

// Draws the same random case with a family entry and with the portable entry for the same options,
// then compares both scenes word for word.
TEST(BlitKernels, Sse2OpaqueMatchesItsPortableTwin) {
  const DiffOptions options = DiffOptionsFromEnvironment();
  // This is the program's own table, so where wider members are installed, the untinted entries
  // compared here are those and not the SSE2 ones.
  const KernelTableData& table = KernelTable();
  int64_t cases = 0, mismatches = 0;
  for (const uint32_t index : FamilyIndices()) {
    const KernelEntry& ours = table.entries[index];
    // Clearing the SSE2 bit keeps the operator, tint and depth bits, so the twin is asked for the
    // same drawing.
    const KernelEntry& twin = table.entries[index & ~kIndexSse2];
    // The family checks stop the test if either entry belongs to another family, because a match
    // between the wrong kernels would prove nothing.
    ASSERT_EQ(ours.family, KernelFamily::kSse2UnscaledOpaque) << std::hex << index;
    ASSERT_EQ(twin.family, KernelFamily::kPortableUnscaled) << std::hex << index;
    const KernelKey key = KernelKey::Decode(index);
    const bool depth = key.test || key.write;
    for (int64_t n = 0; n < options.cases_per_index; ++n, ++cases) {
      // Every case has its own generator, seeded from the run's seed, the index and the case
      // number, so a failing case doesn't depend on the cases drawn before it.
      Rng rng(CaseSeed(options.seed ^ 0x7717, index, n));
      // Depth is asked for where the option set tests or writes it, and the second flag is off
      // when a constant depth takes the place of depth read from the source.
      const SceneShape shape = RandomShape(rng, 72, 17, depth, depth && !key.constant, 0);
      // The allocator is declared before the surfaces and so destroyed after them, which matters
      // because their blocks come from it.
      TestAllocator allocator;
      SurfaceSet a, b;
      ASSERT_TRUE(MakeScene(shape, rng, allocator, a, b));
      const BlitParams p = RandomParams(rng, a, key);
      Stage(a, p);
      Stage(b, p);
      ours.fn(a.dst);
      twin.fn(b.dst);
      // Three things count as a mismatch: different destinations, different sources and damaged
      // guards. Comparing the sources catches a kernel that writes to the surface it should just
      // read.
      if (Words(a.dst) != Words(b.dst) || Words(*a.src) != Words(*b.src) || !allocator.GuardsIntact()) {
        // The first four mismatches are described in full and the rest are merely counted, which
        // keeps the output readable when a kernel is wrong everywhere.
        if (++mismatches <= 4) {
          ADD_FAILURE() << std::hex << "index 0x" << index << std::dec << " case " << n << ": dst " << shape.dst_w
                        << "x" << shape.dst_h << " rect {" << p.m_dst_x << "," << p.m_dst_y << "," << p.m_dst_w << ","
                        << p.m_dst_h << "} src " << shape.src_w << "x" << shape.src_h << " rect {" << p.m_src_x << ","
                        << p.m_src_y << "," << p.m_src_w << "," << p.m_src_h << "}";
        }
      }
    }
  }
  std::printf("twins: %" PRId64 " cases, %" PRId64 " mismatches\n", cases, mismatches);
  EXPECT_EQ(mismatches, 0);
}

// A surface drawn onto itself has no fixed result, but it is the same every
// time and stays inside the clipped rectangle.
TEST(BlitKernels, Sse2OpaqueSameSurfaceIsDeterministicAndInside) {
  const KernelTableData& table = KernelTable();
  for (const uint32_t index : FamilyIndices()) {
    const KernelKey key = KernelKey::Decode(index);
    const bool depth = key.test || key.write;
    for (int64_t n = 0; n < 24; ++n) {
      Rng rng(CaseSeed(0x5A3E, index, n));
      SceneShape shape = RandomShape(rng, 40, 12, depth, false, 0);
      // With one surface in both roles, its single depth plane serves as source and destination,
      // so it must exist whenever the option set uses depth. The shape has to be complete before
      // MakeScene reads it.
      shape.dst_depth = shape.dst_depth || depth;
      shape.same_surface = true;
      TestAllocator allocator;
      SurfaceSet a, b;
      ASSERT_TRUE(MakeScene(shape, rng, allocator, a, b));
      const BlitParams p = RandomParams(rng, a, key);
      const std::vector<uint32_t> before = Words(a.dst);
      // The two scenes start with equal contents in separate blocks, and each is drawn once. Equal
      // results then show that the kernel depends on the contents and parameters, not on where a
      // block lies.
      Stage(a, p);
      Stage(b, p);
      table.entries[index].fn(a.dst);
      table.entries[index].fn(b.dst);
      SCOPED_TRACE(testing::Message() << std::hex << "index 0x" << index << std::dec << " case " << n);
      EXPECT_EQ(Words(a.dst), Words(b.dst));
      EXPECT_TRUE(allocator.GuardsIntact());
      // The positions of the pairs inside both planes, found pair by pair.
      auto inside = [](int32_t start, int32_t extent, int32_t size, int64_t i) {
        const int64_t c = start + (extent > 0 ? i : -i);
        return c >= 0 && c < size ? c : -1;
      };
      // Unscaled drawing pairs pixels one to one, so the shorter side sets the count: extents 10
      // and -6 give 6 pairs. llabs works in 64 bits, so even the most negative int32_t has a
      // magnitude.
      auto pairs = [](int32_t a, int32_t b) { return std::min(std::llabs(a), std::llabs(b)); };
      const int32_t pitch = a.dst.m_pitch, height = a.dst.m_height;
      std::set<int64_t> drawn;
      // The cap bounds the loop for huge extents and still reaches every column as long as a
      // forward start is at most pitch + 16 to the left. With pitch 40 the cap is 96, and start
      // -56 reaches column 39 at pair 95. A start farther out would leave drawn pixels off the
      // list.
      const int64_t nx = std::min<int64_t>(pairs(p.m_dst_w, p.m_src_w), 2 * pitch + 16);
      const int64_t ny = std::min<int64_t>(pairs(p.m_dst_h, p.m_src_h), 2 * height + 16);
      for (int64_t j = 0; j < ny; ++j) {
        const int64_t dy = inside(p.m_dst_y, p.m_dst_h, height, j);
        // Clipping works on pairs, so a row is dropped when either its destination or its source
        // row is outside, and the same holds for columns below.
        if (dy < 0 || inside(p.m_src_y, p.m_src_h, height, j) < 0) continue;
        for (int64_t i = 0; i < nx; ++i) {
          const int64_t dx = inside(p.m_dst_x, p.m_dst_w, pitch, i);
          if (dx >= 0 && inside(p.m_src_x, p.m_src_w, pitch, i) >= 0) drawn.insert(dy * pitch + dx);
        }
      }
      const std::vector<uint32_t> after = Words(a.dst);
      // Depth words follow the colour plane in the same pixel order, so one set of positions
      // serves both. With pitch 40 and height 12 the plane has 480 words, and word 523 is the
      // depth of pixel 43, at column 3 of row 1.
      const int64_t plane = int64_t{pitch} * height;
      for (int64_t w = 0; w < static_cast<int64_t>(after.size()); ++w) {
        if (after[w] == before[w]) continue;
        const bool colour_inside = w < plane && drawn.count(w) != 0;
        // A depth word may change just where its pixel was drawn and the option set writes depth.
        // For a set that merely tests depth, any change there is a failure.
        const bool depth_inside = key.write && w >= plane && drawn.count(w - plane) != 0;
        EXPECT_TRUE(colour_inside || depth_inside) << "word " << w << " written outside the rectangle";
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The row schedule, recorded group by group through the frame.

struct Step {
  // The N of the Group call; the tests expect 4, 2 or 1.
  int pixels;
  ptrdiff_t dst_byte;  // from the destination plane base
  // Counted from the source plane base, which is also the destination's base when a surface is
  // drawn onto itself.
  ptrdiff_t src_byte;
  bool aligned;  // the destination address is on a 16-byte boundary
};

// The log is global because the frame constructs its stage itself, leaving no way to hand it a
// list. Record empties it before each run.
std::vector<Step> g_steps;

// Logs the groups the frame asks for and touches no pixel.
struct RecordingStage {
  const uint32_t* dpix;
  // The signature must stay as it is, since the frame constructs the stage from the two surfaces.
  // The source isn't needed because its offsets arrive with each Group call.
  RecordingStage(const COrvexSurface& dst, const COrvexSurface&) : dpix(dst.m_pixels) {}
  template <int N, bool kAligned = true>
  void Group(ptrdiff_t d, ptrdiff_t s) const {
    // Offsets arrive in pixels and are logged in bytes, 4 to a pixel. Alignment is worked out from
    // the real address and not from kAligned, so the tests see where a group truly lands.
    g_steps.push_back({N, d * 4, s * 4, (reinterpret_cast<uintptr_t>(dpix + d) & 15) == 0});
  }
};

// Groups of each row before and after its passes, by w & 15 (rows) and the
// destination address & 15 = 0, 4, 8, 12 (columns).
const char* const kLayout[16][4] = {
    {"4+4/4+4", "1+2+4+4+4/1", "2+4+4+4/2", "1+4+4+4/2+1"},
    {"4+4+4+4/1", "1+2+4+4+4/2", "2+4+4+4/2+1", "1+4+4+4+4/-"},
    {"4+4+4+4/2", "1+2+4+4+4/2+1", "2+4+4+4+4/-", "1+4+4+4+4/1"},
    {"4+4+4+4/2+1", "1+2+4+4+4+4/-", "2+4+4+4+4/1", "1+4+4+4+4/2"},
    {"4/-", "1+2/1", "2/2", "1/2+1"},
    {"4/1", "1+2/2", "2/2+1", "1+4/-"},
    {"4/2", "1+2/2+1", "2+4/-", "1+4/1"},
    {"4/2+1", "1+2+4/-", "2+4/1", "1+4/2"},
    {"4+4/-", "1+2+4/1", "2+4/2", "1+4/2+1"},
    {"4+4/1", "1+2+4/2", "2+4/2+1", "1+4+4/-"},
    {"4+4/2", "1+2+4/2+1", "2+4+4/-", "1+4+4/1"},
    {"4+4/2+1", "1+2+4+4/-", "2+4+4/1", "1+4+4/2"},
    {"4+4+4/-", "1+2+4+4/1", "2+4+4/2", "1+4+4/2+1"},
    {"4+4+4/1", "1+2+4+4/2", "2+4+4/2+1", "1+4+4+4/-"},
    {"4+4+4/2", "1+2+4+4/2+1", "2+4+4+4/-", "1+4+4+4/1"},
    {"4+4+4/2+1", "1+2+4+4+4/-", "2+4+4+4/1", "1+4+4+4/2"},
};

// Turns one side of a layout cell into group sizes: "1+2+4" gives 1, 2, 4, and "-" gives an empty
// list.
std::vector<int> Groups(const std::string& side) {
  std::vector<int> out;
  if (side == "-") return out;
  std::stringstream in(side);
  std::string item;
  while (std::getline(in, item, '+')) out.push_back(std::atoi(item.c_str()));
  return out;
}

// Builds the full group list for a row of w pixels, w at least 4, whose first pixel has address &
// 15 equal to a. For w 23 and a 4 the cell is "1+2+4/-", 7 pixels, and one pass of 16 completes
// the 23.
std::vector<int> ExpectedRow(int64_t w, int a) {
  const std::string cell = kLayout[w & 15][a / 4];
  // The leading groups bring the destination to a 16-byte boundary: offset 4 lacks 12 bytes, so
  // 1+2 pixels, offset 8 lacks two pixels and offset 12 lacks one.
  const size_t slash = cell.find('/');
  std::vector<int> row = Groups(cell.substr(0, slash));
  // A cell already holds 4 to 19 pixels, hence the 4 taken off before dividing by 16. Width 19
  // gives no pass, as its cell covers all 19, and width 20 gives one pass beside a cell of 4.
  for (int64_t pass = 0; pass < (w - 4) >> 4; ++pass) row.insert(row.end(), {4, 4, 4, 4});
  const std::vector<int> after = Groups(cell.substr(slash + 1));
  row.insert(row.end(), after.begin(), after.end());
  return row;
}

// Runs the frame of member 0x200 with the recording stage.
std::vector<Step> Record(COrvexSurface& dst, COrvexSurface& src, IntRect d, IntRect s) {
  BlitParams& p = dst.m_blit_params;
  // The reset removes whatever an earlier run left, so that just the rectangles and surfaces set
  // below reach the frame.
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
  g_steps.clear();
  kernel_core::Sse2Unscaled<KernelKey::Decode(0x200), RecordingStage>(dst);
  // Returned by value, so a caller's list survives the next call, which clears the log.
  return g_steps;
}

TEST(BlitKernels, Sse2RowScheduleFollowsTheLayout) {
  TestAllocator allocator;
  COrvexSurface dst, src;
  // The widest row ends at column 3 + 67 = 70, inside the 72, so clipping never shortens a row.
  // Four rows leave 0 and 1 to draw on and 2 and 3 to read from.
  ASSERT_EQ(dst.Create(72, 4, &allocator), 1);
  ASSERT_EQ(src.Create(72, 2, &allocator), 1);
  int rows = 0;
  // A surface drawn onto itself (rows 2..3 onto rows 0..1) keeps the
  // schedule at every width.
  for (int col = 0; col < 4; ++col) {
    // This expects the plane base on a 16-byte boundary and a pitch that is a multiple of 4
    // pixels, so that both rows start at the same offset.
    const int a = 4 * col;
    for (int w = 4; w <= 67; ++w) {
      for (int sx : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "w " << w << " a " << a << " source column " << sx);
        const std::vector<Step> steps = Record(dst, dst, {col, 0, w, 2}, {sx, 2, w, 2});
        const std::vector<int> want = ExpectedRow(w, a);
        // Both rows lie in one flat log, the second starting at want.size(). The check must stop
        // the test here, or the loop below could read past the end.
        ASSERT_EQ(steps.size(), 2 * want.size());
        for (int row = 0; row < 2; ++row, ++rows) {
          ptrdiff_t d = (ptrdiff_t{row} * dst.m_pitch + col) * 4;
          ptrdiff_t s = (ptrdiff_t{row + 2} * dst.m_pitch + sx) * 4;
          for (size_t k = 0; k < want.size(); ++k) {
            const Step& step = steps[row * want.size() + k];
            // Every pixel once, in order: each group starts where the last
            // one ended.
            EXPECT_EQ(step.pixels, want[k]) << "group " << k;
            EXPECT_EQ(step.dst_byte, d) << "group " << k;
            EXPECT_EQ(step.src_byte, s) << "group " << k;
            if (step.pixels == 4) {
              EXPECT_TRUE(step.aligned) << "group " << k;
            }
            d += 4 * step.pixels;
            s += 4 * step.pixels;
          }
          // The groups together must cover exactly w pixels, ending just behind the row's last
          // one.
          EXPECT_EQ(d, (ptrdiff_t{row} * dst.m_pitch + col + w) * 4);
        }
      }
    }
  }
  // Four columns, the 64 widths from 4 to 67, three source columns and two rows make 1536 rows, so
  // a loop that ran short would show.
  EXPECT_EQ(rows, 4 * 64 * 3 * 2);

  // Rows of 1..3 pixels take the narrow rows whatever the alignment.
  const std::vector<int> narrow[] = {{1}, {2}, {1, 2}};
  for (int col = 0; col < 4; ++col) {
    for (int w = 1; w <= 3; ++w) {
      const std::vector<Step> steps = Record(dst, src, {col, 0, w, 1}, {0, 0, w, 1});
      std::vector<int> got;
      for (const Step& s : steps) got.push_back(s.pixels);
      EXPECT_EQ(got, narrow[w - 1]) << "w " << w << " column " << col;
    }
  }

  // A mirrored side takes 1-pixel groups, each side with its own step.
  const IntRect forward{4, 0, 9, 1}, backward{12, 0, -9, 1};
  for (const auto& [d, s] :
       {std::pair{backward, forward}, std::pair{forward, backward}, std::pair{backward, backward}}) {
    const std::vector<Step> steps = Record(dst, src, d, s);
    ASSERT_EQ(steps.size(), 9u);
    for (size_t k = 0; k < steps.size(); ++k) {
      const ptrdiff_t i = static_cast<ptrdiff_t>(k);
      EXPECT_EQ(steps[k].pixels, 1);
      // For k 2 the backward side is at column 12 - 2 = 10, byte 40, and the forward side at
      // column 6, byte 24.
      EXPECT_EQ(steps[k].dst_byte, 4 * (d.w > 0 ? d.x + i : d.x - i));
      EXPECT_EQ(steps[k].src_byte, 4 * (s.w > 0 ? s.x + i : s.x - i));
    }
  }

  // A vertical flip only walks the rows upwards: row 1 first.
  const std::vector<Step> flipped = Record(dst, src, {0, 1, 8, -2}, {0, 0, 8, 2});
  // Each row of 8 pixels makes two groups of 4, so entry 2 opens the second row walked, which is
  // row 0.
  ASSERT_EQ(flipped.size(), 4u);
  EXPECT_EQ(flipped[0].dst_byte, dst.m_pitch * 4);
  EXPECT_EQ(flipped[2].dst_byte, 0);
}

// Between separate planes, rows of 4 to 127 pixels go from their first
// pixel in groups of 4, then 2 and 1, whatever the alignment; from 128 on
// they take the schedule again.
TEST(BlitKernels, Sse2ShortRowsBetweenSeparatePlanesGoUnaligned) {
  TestAllocator allocator;
  COrvexSurface dst, src;
  // The longest row ends at column 3 + 128 = 131, so a width of 136 leaves it unclipped.
  ASSERT_EQ(dst.Create(136, 2, &allocator), 1);
  ASSERT_EQ(src.Create(136, 2, &allocator), 1);
  for (int col = 0; col < 4; ++col) {
    for (int w : {4, 5, 6, 7, 20, 33, 64, 127}) {
      SCOPED_TRACE(testing::Message() << "w " << w << " column " << col);
      const std::vector<Step> steps = Record(dst, src, {col, 0, w, 2}, {1, 0, w, 2});
      // The two low bits of w choose the tail: 7 gives 4, 2, 1, and 127 gives 31 groups of 4, then
      // 2 and 1.
      std::vector<int> want(static_cast<size_t>(w / 4), 4);
      if (w & 2) want.push_back(2);
      if (w & 1) want.push_back(1);
      ASSERT_EQ(steps.size(), 2 * want.size());
      for (int row = 0; row < 2; ++row) {
        ptrdiff_t d = (ptrdiff_t{row} * dst.m_pitch + col) * 4;
        ptrdiff_t s = (ptrdiff_t{row} * src.m_pitch + 1) * 4;
        for (size_t k = 0; k < want.size(); ++k) {
          const Step& step = steps[row * want.size() + k];
          EXPECT_EQ(step.pixels, want[k]) << "group " << k;
          EXPECT_EQ(step.dst_byte, d) << "group " << k;
          EXPECT_EQ(step.src_byte, s) << "group " << k;
          d += 4 * step.pixels;
          s += 4 * step.pixels;
        }
      }
    }
    const std::vector<Step> long_row = Record(dst, src, {col, 0, 128, 1}, {0, 0, 128, 1});
    // The first group shows that the aligned lead is back: column 0 is already on a boundary and
    // opens with 4, column 2 lacks two pixels, and columns 1 and 3 open with a single one.
    EXPECT_EQ(long_row.front().pixels, col == 0 ? 4 : col == 2 ? 2 : 1) << "column " << col;
  }
}

// ---------------------------------------------------------------------------
// The stage library against the per-channel rules.

using Bytes16 = std::array<uint8_t, 16>;

// The unaligned store is needed because an array of bytes has no 16-byte alignment of its own;
// FromBytes loads unaligned for the same reason.
Bytes16 ToBytes(__m128i v) {
  Bytes16 b;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b.data()), v);
  return b;
}

__m128i FromBytes(const Bytes16& b) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data())); }

TEST(BlitKernels, Sse2TintAllPairs) {
  namespace s2 = kernel_core::sse2;
  for (uint32_t t = 0; t < 256; ++t) {
    // The multiplication repeats t in all four bytes, 0x20 becoming 0x20202020, so every channel
    // gets the same tint and one vector can check all lanes.
    const __m128i factors = s2::TintFactors(t * 0x01010101u);
    for (uint32_t c = 0; c < 256; ++c) {
      const auto want = blit_reference::Tint(static_cast<uint8_t>(c), static_cast<uint8_t>(t));
      const __m128i v = _mm_set1_epi8(static_cast<char>(c));
      const Bytes16 four = ToBytes(s2::Tint<4>(v, factors));
      const Bytes16 two = ToBytes(s2::Tint<2>(v, factors));
      for (int k = 0; k < 16; ++k) ASSERT_EQ(four[k], want) << "c " << c << " t " << t;
      // Two pixels fill the low 8 bytes, so the upper half of the result is left unchecked.
      for (int k = 0; k < 8; ++k) ASSERT_EQ(two[k], want) << "c " << c << " t " << t;
    }
  }
  // Each channel takes its own tint byte.
  Rng rng(0x7157);
  for (int n = 0; n < 4096; ++n) {
    const uint32_t tint = rng.Next();
    const __m128i v = _mm_set_epi32(static_cast<int>(rng.Next()), static_cast<int>(rng.Next()),
                                    static_cast<int>(rng.Next()), static_cast<int>(rng.Next()));
    alignas(16) uint32_t in[4], out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(in), v);
    _mm_store_si128(reinterpret_cast<__m128i*>(out), s2::Tint<4>(v, s2::TintFactors(tint)));
    for (int k = 0; k < 4; ++k) ASSERT_EQ(out[k], portable::TintPixel(in[k], tint));
  }
  // Written-out results that don't lean on the reference code. All five equal c * t / 64 rounded
  // down: 255 * 32 / 64 is 127.5 and gives 127, and 252 * 65 / 64 is 255.9 and gives 255.
  struct Edge {
    uint8_t t, c, want;
  };
  for (const Edge& e :
       {Edge{0x20, 255, 127}, Edge{0x3F, 255, 251}, Edge{0x41, 252, 255}, Edge{0x80, 127, 254}, Edge{0xFF, 63, 251}}) {
    const __m128i r = s2::Tint<1>(_mm_cvtsi32_si128(e.c), s2::TintFactors(e.t));
    EXPECT_EQ(_mm_cvtsi128_si32(r) & 0xFF, e.want) << "t " << int{e.t} << " c " << int{e.c};
  }
}

TEST(BlitKernels, Sse2AddAndSubtractAllBytePairsInEveryLane) {
  namespace s2 = kernel_core::sse2;
  Rng rng(0xADD5);
  for (int lane = 0; lane < 16; ++lane) {
    for (uint32_t d = 0; d < 256; ++d) {
      for (uint32_t s = 0; s < 256; ++s) {
        Bytes16 db, sb;
        for (int k = 0; k < 16; ++k) {
          // The other lanes hold random bytes, so a carry or borrow that leaks into a neighbour
          // shows up, which equal bytes in every lane could hide.
          db[k] = static_cast<uint8_t>(rng.Next());
          sb[k] = static_cast<uint8_t>(rng.Next());
        }
        db[lane] = static_cast<uint8_t>(d);
        sb[lane] = static_cast<uint8_t>(s);
        const Bytes16 sum = ToBytes(s2::Add(FromBytes(db), FromBytes(sb)));
        const Bytes16 diff = ToBytes(s2::Sub(FromBytes(db), FromBytes(sb)));
        for (int k = 0; k < 16; ++k) {
          if (sum[k] != blit_reference::SatAdd(db[k], sb[k]) || diff[k] != blit_reference::SatSub(db[k], sb[k])) {
            FAIL() << "lane " << k << " d " << int{db[k]} << " s " << int{sb[k]};
          }
        }
      }
    }
  }
}

TEST(BlitKernels, Sse2DepthMaskBoundaries) {
  namespace s2 = kernel_core::sse2;
  // Depth is the low 24 bits of a word, and behind means strictly greater. So 0xFF000005 against 5
  // is a tie and false, while 0x80000001 against 0x7F000000 compares 1 with 0 and is true.
  struct Case {
    uint32_t zs, zd;
    bool behind;
  };
  const Case cases[] = {
      {0x800000, 0x7FFFFF, true},
      {0x7FFFFF, 0x800000, false},
      {5, 5, false},
      {6, 5, true},
      {0xFF000005, 0x00000005, false},
      {0x00000006, 0xFF000005, true},
      {0xFFFFFF, 0, true},
      {0, 0xFFFFFF, false},
      {0x01000000, 0, false},
      {0x80000001, 0x7F000000, true},
      {0xFFFFFFFF, 0xFFFFFFFE, true},
      {0x00FFFFFE, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    // Each case in each lane, the other lanes holding its mirror image.
    for (int lane = 0; lane < 4; ++lane) {
      // The aligned loads and stores below fault on an address off a 16-byte boundary, so these
      // arrays need the alignas.
      alignas(16) uint32_t zs[4], zd[4], out[4];
      for (int k = 0; k < 4; ++k) {
        zs[k] = k == lane ? c.zs : c.zd;
        zd[k] = k == lane ? c.zd : c.zs;
      }
      const __m128i mask = s2::Behind(s2::DepthBits(_mm_load_si128(reinterpret_cast<const __m128i*>(zs))),
                                      s2::DepthBits(_mm_load_si128(reinterpret_cast<const __m128i*>(zd))));
      _mm_store_si128(reinterpret_cast<__m128i*>(out), mask);
      for (int k = 0; k < 4; ++k) {
        const bool want = (zs[k] & 0xFFFFFF) > (zd[k] & 0xFFFFFF);
        EXPECT_EQ(out[k], want ? 0xFFFFFFFFu : 0u) << std::hex << zs[k] << " against " << zd[k];
      }
      // The loop above works out its expectation from the words; this line also holds the lane
      // under test to the answer written in the case.
      EXPECT_EQ(out[lane] != 0, c.behind) << std::hex << c.zs << " against " << c.zd;
    }
  }
  // Select takes the first operand where the mask is set.
  alignas(16) uint32_t out[4];
  // _mm_set_epi32 lists the highest lane first, so this mask is set in lanes 0 and 2.
  _mm_store_si128(reinterpret_cast<__m128i*>(out),
                  s2::Select(_mm_set_epi32(0, -1, 0, -1), _mm_set1_epi32(0x11111111), _mm_set1_epi32(0x22222222)));
  EXPECT_EQ(out[0], 0x11111111u);
  EXPECT_EQ(out[1], 0x22222222u);
  EXPECT_EQ(out[2], 0x11111111u);
  EXPECT_EQ(out[3], 0x22222222u);
}

// ---------------------------------------------------------------------------
// Opaque copy and add against pixman's SRC and ADD, which do the same
// per-byte work on a8r8g8b8.

#ifdef ORVEX_HAVE_PIXMAN
TEST(BlitKernels, Sse2OpaqueMatchesPixman) {
  // The flag must be in place before ComputeKernelIndex runs, as the index is expected to carry
  // it.
  ScopedSse2Flag flag(kSse2FlagSet);
  Rng rng(0x91C5);
  int compared = 0;
  for (const auto& [op, pixman_op] : {std::pair{0, PIXMAN_OP_SRC}, std::pair{4, PIXMAN_OP_ADD}}) {
    for (int w = 1; w <= 67; ++w) {
      for (int dx = 0; dx < 4; ++dx) {
        SCOPED_TRACE(testing::Message() << "operator " << op << " width " << w << " column " << dx);
        TestAllocator allocator;
        COrvexSurface dst, src;
        ASSERT_EQ(dst.Create(72, 3, &allocator), 1);
        ASSERT_EQ(src.Create(72, 3, &allocator), 1);
        for (int64_t i = 0; i < BlockWords(dst); ++i) dst.m_pixels[i] = RandomPixel(rng);
        for (int64_t i = 0; i < BlockWords(src); ++i) src.m_pixels[i] = RandomPixel(rng);
        // The copy is taken before either side draws, so pixman and Blit start from the same
        // pixels.
        std::vector<uint32_t> expected = Words(dst);
        // The range keeps the source span inside the 72 columns, and the destination ends at
        // column 70 at most, so neither side has to clip.
        const int sx = static_cast<int>(rng.Range(0, 72 - w));
        pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, 72, 3, src.m_pixels, src.m_pitch * 4);
        // pixman draws straight into the vector's memory without owning it, so the unref below
        // frees just the image object. Its stride is in bytes, hence the pitch times 4.
        pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, 72, 3, expected.data(), dst.m_pitch * 4);
        pixman_image_composite32(pixman_op, ps, nullptr, pd, sx, 0, 0, 0, dx, 0, w, 3);
        pixman_image_unref(ps);
        pixman_image_unref(pd);
        BlitDescriptor d;
        d.m_p_source = &src;
        d.m_operator = op;
        d.m_src_x = sx;
        d.m_src_w = d.m_dst_w = w;
        d.m_src_h = d.m_dst_h = 3;
        d.m_dst_x = dx;
        // Checking the index first makes sure that Blit is compared on the SSE2 entry for this
        // operator and not on some other kernel.
        ASSERT_EQ(ComputeKernelIndex(dst, d), kSse2FlagSet | static_cast<uint32_t>(op));
        dst.Blit(d);
        EXPECT_EQ(Words(dst), expected);
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 2 * 67 * 4);
}
#endif

}  // namespace

#endif  // __SSE2__
