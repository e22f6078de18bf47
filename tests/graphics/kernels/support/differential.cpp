/*
 * Draws the same random request twice, once with the kernels under test on surface set a and once
 * with the reference model on set b, and records every way the outcomes differ. RunDifferential
 * fills the blit parameters itself and calls a table entry directly, while the other two runners
 * go through Blit and so cover staging and kernel choice as well. Each case seeds its own
 * generator from the run's seed and its case number, so it can be replayed without the cases
 * before it. The order of the random draws is therefore part of what a seed means.
 */
#include "tests/graphics/kernels/support/differential.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/surface/blit.h"
#include "graphics/surface/kernel_table.h"
#include "graphics/surface/sse2.h"
#include "tests/graphics/kernels/support/random_surfaces.h"

namespace graphics_test {

namespace {

// Bounds only the stored texts, since a broken kernel can fail in almost every case; the mismatch
// count goes on past it.
constexpr size_t kMaxReportedFailures = 8;

// Builds the line a failing case is replayed from: seed, index and case number go back into
// CaseSeed, the rest shows the scene at a glance. The dispatch runners pass 0xFFF as the index
// when no kernel was chosen, and print the seed before the SSE2 flag is mixed in, so a replay
// needs the same flag too.
std::string Describe(const char* what, uint32_t index, int64_t n, uint64_t seed, const SceneShape& shape,
                     const BlitParams& p) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%s: index 0x%03X case %" PRId64 " (seed 0x%" PRIX64
                "): dst %dx%d%s src %dx%d%s%s "
                "dst rect {%d,%d,%d,%d} src rect {%d,%d,%d,%d} opacity %u tint %08X const %08X",
                what, index, n, seed, shape.dst_w, shape.dst_h, shape.dst_depth ? "+depth" : "", shape.src_w,
                shape.src_h, shape.src_depth ? "+depth" : "", shape.same_surface ? " same surface" : "", p.m_dst_x,
                p.m_dst_y, p.m_dst_w, p.m_dst_h, p.m_src_x, p.m_src_y, p.m_src_w, p.m_src_h, p.m_opacity, p.m_tint,
                p.m_const_depth);
  return text;
}

// The size test comes first, so memcmp never reads beyond the shorter block. BlockWords counts
// 32-bit words, hence the factor of 4.
bool SameBlock(const COrvexSurface& a, const COrvexSurface& b) {
  return BlockWords(a) == BlockWords(b) &&
         std::memcmp(a.m_pixels, b.m_pixels, static_cast<size_t>(BlockWords(a)) * 4) == 0;
}

// Copies the words out, so later writes to the surface do not reach the copy; Matches compares
// against it after the draw.
std::vector<uint32_t> Snapshot(const COrvexSurface& s) {
  return std::vector<uint32_t>(s.m_pixels, s.m_pixels + BlockWords(s));
}

bool Matches(const COrvexSurface& s, const std::vector<uint32_t>& words) {
  return static_cast<int64_t>(words.size()) == BlockWords(s) &&
         std::memcmp(s.m_pixels, words.data(), words.size() * 4) == 0;
}

// Params equal apart from the surface pointers, which must name each set's
// own surfaces.
bool SameParams(const BlitParams& a, const SurfaceSet& sa, const BlitParams& b, const SurfaceSet& sb) {
  // Turns each pointer into a role within its own set: 0 null, 1 the destination, 2 the source, 3
  // anything else. The raw addresses of two sets differ even when both sides behave alike, so only
  // roles can be compared. Where a set's source is its destination, both pointers give 1, as the
  // destination is tested first.
  auto same_surface = [](const COrvexSurface* p, const SurfaceSet& s, const COrvexSurface* q, const SurfaceSet& t) {
    const int pi = p == nullptr ? 0 : p == &s.dst ? 1 : p == s.src ? 2 : 3;
    const int qi = q == nullptr ? 0 : q == &t.dst ? 1 : q == t.src ? 2 : 3;
    // Role 3 fails even when both sides have it: two stray pointers say nothing about being alike.
    // A pointer from set a left in set b's parameters ends up here.
    return pi == qi && pi != 3;
  };
  return same_surface(a.m_p_dest, sa, b.m_p_dest, sb) && same_surface(a.m_p_source, sa, b.m_p_source, sb) &&
         a.m_dst_x == b.m_dst_x && a.m_dst_y == b.m_dst_y && a.m_dst_w == b.m_dst_w && a.m_dst_h == b.m_dst_h &&
         a.m_src_x == b.m_src_x && a.m_src_y == b.m_src_y && a.m_src_w == b.m_src_w && a.m_src_h == b.m_src_h &&
         a.m_opacity == b.m_opacity && a.m_tint == b.m_tint && a.m_const_depth == b.m_const_depth &&
         a.m_user_value == b.m_user_value;
}

// The dispatcher stages every field of a request as asked, each on its own
// (the reference model stages through the same code, so the comparison of
// the two does not show a field left out).
bool StagedAsAsked(const BlitParams& p, const COrvexSurface* dest, const BlitDescriptor& d) {
  // The destination is passed separately because it is the surface Blit was called on, not a field
  // of the request.
  return p.m_p_dest == dest && p.m_p_source == d.m_p_source && p.m_dst_x == d.m_dst_x && p.m_dst_y == d.m_dst_y &&
         p.m_dst_w == d.m_dst_w && p.m_dst_h == d.m_dst_h && p.m_src_x == d.m_src_x && p.m_src_y == d.m_src_y &&
         p.m_src_w == d.m_src_w && p.m_src_h == d.m_src_h && p.m_opacity == d.m_opacity && p.m_tint == d.m_tint &&
         p.m_const_depth == d.m_const_depth && p.m_user_value == d.m_user_value;
}

// One case may call this several times, once for each check that fails, so mismatches can exceed
// the number of failing cases.
void Record(DiffResult& result, std::string text) {
  ++result.mismatches;
  if (result.failures.size() < kMaxReportedFailures) result.failures.push_back(std::move(text));
}

// The reference model's variant of each entry of the kernel table, none
// for an empty entry.
std::optional<blit_reference::Variant> TableEntryVariant(uint32_t index) {
  // Reads the program's own table whatever options.table says, since Blit is what the callers
  // compare with. The index is not range-checked here and must be below kKernelTableSize.
  const KernelEntry& e = KernelTable().entries[index];
  if (e.fn == nullptr) return std::nullopt;
  return blit_reference::VariantOf(e.family, index);
}

}  // namespace

DiffOptions DiffOptionsFromEnvironment(DiffOptions options) {
  // A variable that is set but empty counts as unset. Base 0 lets the value be decimal, hex with
  // 0x or octal with a leading 0, so the seed can be pasted as Describe prints it.
  if (const char* s = std::getenv("ORVEX_BLIT_DIFF_SEED"); s != nullptr && *s != 0) {
    options.seed = std::strtoull(s, nullptr, 0);
  }
  if (const char* c = std::getenv("ORVEX_BLIT_DIFF_CASES"); c != nullptr && *c != 0) {
    const long long n = std::strtoll(c, nullptr, 0);
    // Text without a number parses as 0, so it leaves the default in place, as does a negative
    // count.
    if (n > 0) options.cases_per_index = n;
  }
  return options;
}

DiffResult RunDifferential(KernelFamily family, std::span<const uint32_t> indices, const DiffOptions& options) {
  DiffResult result;
  result.seed = options.seed;
  const KernelTableData& table = options.table != nullptr ? *options.table : KernelTable();
  for (const uint32_t index : indices) {
    ++result.indices;
    // Has to come before the entry is read, since the index is used directly as an array
    // subscript.
    if (index >= kKernelTableSize) {
      Record(result, "index beyond the table");
      continue;
    }
    const KernelEntry& entry = table.entries[index];
    // An entry of another family passes only if it is marked as a fallback.
    if (entry.fn == nullptr || (entry.family != family && !entry.fallback)) {
      char text[96];
      std::snprintf(text, sizeof text, "index 0x%03X: no kernel of the family in the table", index);
      Record(result, text);
      continue;
    }
    // Taken from the entry's family, not the requested one, so a fallback is held to the rules of
    // the kernel that really runs.
    const blit_reference::Variant variant = blit_reference::VariantOf(entry.family, index);
    const KernelKey key = KernelKey::Decode(index);
    const bool scaled = key.geometry != 0;
    const bool needs_depth = key.test || key.write;
    // With sprite runs the second half of the numbers are the sprite cases: at 64 cases per index,
    // 0 to 63 are plain and 64 to 127 are sprites. The plain cases keep their numbers, and so
    // their seeds, either way.
    const int64_t cases = options.cases_per_index * (options.sprite_runs ? 2 : 1);
    for (int64_t n = 0; n < cases; ++n) {
      ++result.cases;
      Rng rng(CaseSeed(options.seed, index, n));
      // The destination needs a depth plane if the kernel tests or writes depth; the source needs
      // one only if that depth does not come from the constant.
      const SceneShape shape = RandomShape(rng, options.max_width, options.max_height, needs_depth,
                                           needs_depth && !key.constant, options.same_surface_percent);
      TestAllocator allocator;
      SurfaceSet a, b;
      const bool sprite = n >= options.cases_per_index;
      if (!MakeScene(shape, rng, allocator, a, b, sprite)) {
        Record(result, "surface allocation failed");
        continue;
      }
      BlitParams p;
      // Horizontal positions and extents are drawn against the pitch rather than the visible
      // width, so spare columns are in play too.
      p.m_dst_x = RandomStart(rng, a.dst.m_pitch);
      p.m_dst_y = RandomStart(rng, a.dst.m_height);
      p.m_dst_w = RandomExtent(rng, a.dst.m_pitch, !scaled);
      p.m_dst_h = RandomExtent(rng, a.dst.m_height, !scaled);
      p.m_src_x = RandomStart(rng, a.src->m_pitch);
      p.m_src_y = RandomStart(rng, a.src->m_height);
      p.m_src_w = RandomExtent(rng, a.src->m_pitch, !scaled);
      p.m_src_h = RandomExtent(rng, a.src->m_height, !scaled);
      // Replaces the extents just drawn, axis by axis, in about a third of the scaled cases; the
      // starts stay as they are.
      if (scaled && rng.Chance(33)) {
        RatioExtents(rng, a.dst.m_pitch, a.src->m_pitch, p.m_dst_w, p.m_src_w);
        RatioExtents(rng, a.dst.m_height, a.src->m_height, p.m_dst_h, p.m_src_h);
      }
      if (sprite && !scaled && rng.Chance(50)) {
        // A sprite drawn forward and whole inside both planes, so its rows
        // are as wide as the surfaces allow.
        const int32_t w = std::min(a.dst.m_pitch, a.src->m_pitch);
        const int32_t h = std::min(a.dst.m_height, a.src->m_height);
        p.m_src_x = p.m_src_y = 0;
        // Leaves room for the whole sprite: with a destination pitch of 20 and a source pitch of
        // 12, w is 12 and the start lies in 0 to 8, so the last column drawn is at most 19.
        p.m_dst_x = static_cast<int32_t>(rng.Range(0, a.dst.m_pitch - w));
        p.m_dst_y = static_cast<int32_t>(rng.Range(0, a.dst.m_height - h));
        p.m_dst_w = p.m_src_w = w;
        p.m_dst_h = p.m_src_h = h;
      }
      // Options the index does not name stay neutral, because a kernel is entitled to ignore a
      // field its index leaves out.
      p.m_opacity = key.opacity ? RandomOpacityBelowFull(rng) : kOpacityFull;
      p.m_tint = key.tint ? RandomTint(rng) : kTintNeutral;
      p.m_const_depth = key.constant ? RandomConstDepth(rng) : 0;
      p.m_user_value = rng.Next();

      // A surface drawn onto itself is meant to change, so there is no untouched source to check
      // and the snapshot stays empty.
      const std::vector<uint32_t> src_before = shape.same_surface ? std::vector<uint32_t>{} : Snapshot(*a.src);
      // Both sides get the same values but pointers into their own set. The kernel takes its whole
      // request from these parameters, so they must be in place before the call.
      a.dst.m_blit_params = p;
      a.dst.m_blit_params.m_p_dest = &a.dst;
      a.dst.m_blit_params.m_p_source = a.src;
      b.dst.m_blit_params = p;
      b.dst.m_blit_params.m_p_dest = &b.dst;
      b.dst.m_blit_params.m_p_source = b.src;
      entry.fn(a.dst);
      blit_reference::ReferenceBlit(b.dst, index, variant);

      if (!SameBlock(a.dst, b.dst)) Record(result, Describe("destination differs", index, n, options.seed, shape, p));
      if (!shape.same_surface && !Matches(*a.src, src_before)) {
        Record(result, Describe("source written", index, n, options.seed, shape, p));
      }
      // One allocator serves both sets, so this covers writes outside any block of the case.
      if (!allocator.GuardsIntact())
        Record(result, Describe("guard words overwritten", index, n, options.seed, shape, p));
    }
  }
  return result;
}

DiffResult RunDispatchDifferential(uint32_t sse2_flag, int64_t cases, const DiffOptions& options) {
  DiffResult result;
  result.seed = options.seed;
  const blit_reference::EntryVariant entry_variant = TableEntryVariant;
  // Has to live across the whole loop, as Blit takes the flag from global state while
  // ReferenceDispatch gets it as an argument.
  ScopedSse2Flag flag(sse2_flag);
  static const int kOperators[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16};
  for (int64_t n = 0; n < cases; ++n) {
    ++result.cases;
    // Flag and geometry both enter the seed, so runs that differ in either draw different scenes
    // from the same options.
    Rng rng(CaseSeed(options.seed ^ sse2_flag, 0xFFF + static_cast<uint32_t>(options.geometry), n));
    // Depth planes are not forced here, while the request below asks for depth test and write at
    // random. Requests for depth on surfaces without it are thus part of what both dispatchers
    // must treat alike.
    const SceneShape shape =
        RandomShape(rng, options.max_width, options.max_height, false, false, options.same_surface_percent);
    TestAllocator allocator;
    SurfaceSet a, b;
    if (!MakeScene(shape, rng, allocator, a, b)) {
      Record(result, "surface allocation failed");
      continue;
    }
    BlitDescriptor d;
    d.m_dst_x = RandomStart(rng, a.dst.m_pitch);
    d.m_dst_y = RandomStart(rng, a.dst.m_height);
    d.m_dst_w = RandomExtent(rng, a.dst.m_pitch, true);
    d.m_dst_h = RandomExtent(rng, a.dst.m_height, true);
    d.m_src_x = RandomStart(rng, a.src->m_pitch);
    d.m_src_y = RandomStart(rng, a.src->m_height);
    d.m_src_w = RandomExtent(rng, a.src->m_pitch, true);
    d.m_src_h = RandomExtent(rng, a.src->m_height, true);
    if (options.geometry != kGeomUnscaled && rng.Chance(33)) {
      RatioExtents(rng, a.dst.m_pitch, a.src->m_pitch, d.m_dst_w, d.m_src_w);
      RatioExtents(rng, a.dst.m_height, a.src->m_height, d.m_dst_h, d.m_src_h);
    }
    d.m_opacity = rng.Chance(40) ? kOpacityFull : RandomOpacityBelowFull(rng);
    d.m_tint = rng.Chance(50) ? kTintNeutral : RandomTint(rng);
    d.m_const_depth = rng.Chance(50) ? 0 : RandomConstDepth(rng);
    d.m_user_value = rng.Next();
    d.m_depth_test = rng.Chance(50) ? 1 : 0;
    d.m_depth_write = rng.Chance(50) ? 1 : 0;
    d.m_geometry = options.geometry;
    // Range includes both ends, hence the size less one: three operators give positions 0 to 2.
    d.m_operator = options.operators.empty()
                       ? rng.Pick(kOperators)
                       : options.operators[static_cast<size_t>(rng.Range(0, std::ssize(options.operators) - 1))];
    // Both sides start with the same two low flag bits, so a difference after the draw comes from
    // the blit.
    const uint16_t flags = static_cast<uint16_t>(rng.Next() & 3);
    a.dst.m_flags = flags;
    b.dst.m_flags = flags;
    const std::vector<uint32_t> src_before = shape.same_surface ? std::vector<uint32_t>{} : Snapshot(*a.src);

    d.m_p_source = a.src;
    a.dst.Blit(d);
    // Every request here names a source and non-zero extents, so it is staged.
    if (!StagedAsAsked(a.dst.m_blit_params, &a.dst, d)) {
      Record(result, Describe("staged otherwise than asked", ComputeKernelIndex(a.dst, d).value_or(0xFFF), n,
                              options.seed, shape, a.dst.m_blit_params));
    }
    d.m_p_source = b.src;
    const std::optional<uint32_t> ran = blit_reference::ReferenceDispatch(b.dst, d, sse2_flag, entry_variant);

    // Without an index the checks below still run: if the reference drew nothing and Blit did, the
    // blocks differ.
    const uint32_t index = ran.value_or(0xFFF);
    // SSE2 kernels may read ahead of their writes: a surface drawn onto
    // itself has no fixed result there.
    if (shape.same_surface && ran && entry_variant(*ran) == blit_reference::Variant::kSse2) continue;
    if (!SameBlock(a.dst, b.dst))
      Record(result, Describe("destination differs", index, n, options.seed, shape, b.dst.m_blit_params));
    if (!SameParams(a.dst.m_blit_params, a, b.dst.m_blit_params, b)) {
      Record(result, Describe("parameters differ", index, n, options.seed, shape, b.dst.m_blit_params));
    }
    if (a.dst.m_flags != b.dst.m_flags)
      Record(result, Describe("text mark differs", index, n, options.seed, shape, b.dst.m_blit_params));
    if (!shape.same_surface && !Matches(*a.src, src_before)) {
      Record(result, Describe("source written", index, n, options.seed, shape, b.dst.m_blit_params));
    }
    if (!allocator.GuardsIntact())
      Record(result, Describe("guard words overwritten", index, n, options.seed, shape, b.dst.m_blit_params));
  }
  return result;
}

// Walks a fixed grid instead of random rectangles: 32 option sets, 14 widths and 9 shifts make
// 4032 cases per operator. Only the pixels and the values of the options are random.
DiffResult RunSelfBlitCases(uint32_t sse2_flag, int32_t geometry, std::span<const int> operators,
                            const DiffOptions& options) {
  DiffResult result;
  result.seed = options.seed;
  const blit_reference::EntryVariant entry_variant = TableEntryVariant;
  ScopedSse2Flag flag(sse2_flag);
  static const int32_t kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33};
  struct Shift {
    int32_t dx, dy;
  };
  static const Shift kShifts[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {4, 0}, {-4, 0}, {3, -1}};
  constexpr int32_t kHeight = 3;
  // Larger than the longest shift of 4, so no rectangle reaches an edge and clipping cannot alter
  // the overlap. For width w the surface has w + 10 columns; a shift of 4 starts at column 9 and
  // ends at w + 8.
  constexpr int32_t kMargin = 5;
  int64_t n = 0;
  for (const int op : operators) {
    for (uint32_t options_set = 0; options_set < 32; ++options_set) {
      for (const int32_t w : kWidths) {
        for (const Shift& shift : kShifts) {
          ++result.cases;
          // The number advances here, before anything can skip the case, so the reports below use
          // n - 1. It runs on across operators, which makes a case number depend on the operator
          // list.
          Rng rng(CaseSeed(options.seed ^ sse2_flag, 0x5E1F0000u + static_cast<uint32_t>(geometry), n++));
          SceneShape shape;
          shape.dst_w = shape.src_w = w + 2 * kMargin;
          shape.dst_h = shape.src_h = kHeight + 2 * kMargin;
          shape.dst_depth = shape.src_depth = true;
          shape.same_surface = true;
          TestAllocator allocator;
          SurfaceSet a, b;
          if (!MakeScene(shape, rng, allocator, a, b)) {
            Record(result, "surface allocation failed");
            continue;
          }
          BlitDescriptor d;
          d.m_src_x = kMargin;
          d.m_src_y = kMargin;
          d.m_dst_x = kMargin + shift.dx;
          d.m_dst_y = kMargin + shift.dy;
          d.m_src_w = d.m_dst_w = w;
          d.m_src_h = d.m_dst_h = kHeight;
          // Each bit of options_set switches one option on: set 5 (1 + 4) gives a random opacity
          // and constant depth, with neutral tint and no depth test or write.
          d.m_opacity = (options_set & 1) != 0 ? RandomOpacityBelowFull(rng) : kOpacityFull;
          d.m_tint = (options_set & 2) != 0 ? RandomTint(rng) : kTintNeutral;
          d.m_const_depth = (options_set & 4) != 0 ? RandomConstDepth(rng) : 0;
          d.m_depth_test = (options_set & 8) != 0 ? 1 : 0;
          d.m_depth_write = (options_set & 16) != 0 ? 1 : 0;
          d.m_user_value = rng.Next();
          d.m_geometry = geometry;
          d.m_operator = op;

          d.m_p_source = a.src;
          a.dst.Blit(d);
          d.m_p_source = b.src;
          const std::optional<uint32_t> ran = blit_reference::ReferenceDispatch(b.dst, d, sse2_flag, entry_variant);
          // A case with no index is still compared, since both sides must then leave the surface
          // alike.
          if (ran && entry_variant(*ran) != blit_reference::Variant::kPortable) continue;
          // Counted apart from cases so that a caller can tell a run that agreed from one where
          // every case was skipped.
          ++result.compared;
          if (!SameBlock(a.dst, b.dst)) {
            Record(result, Describe("destination differs", ran.value_or(0xFFF), n - 1, options.seed, shape,
                                    b.dst.m_blit_params));
          }
          if (!allocator.GuardsIntact()) {
            Record(result, Describe("guard words overwritten", ran.value_or(0xFFF), n - 1, options.seed, shape,
                                    b.dst.m_blit_params));
          }
        }
      }
    }
  }
  return result;
}

}  // namespace graphics_test
