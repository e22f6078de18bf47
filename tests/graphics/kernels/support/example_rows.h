// Worked examples shared by the tests and the dispatch fuzz target's seeds:
// the dispatch rows (index bits, dropped depth requests, rejections), the
// pixel rows (one source pixel over one destination pixel) and the walk rows
// (which source pixel lands where).
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/geometry.h"
#include "graphics/surface/sse2.h"

namespace graphics_test {

// ---------------------------------------------------------------------------
// Dispatch rows: a 6 x 5 destination and a 7 x 4 source.

inline constexpr int kDispatchDstW = 6, kDispatchDstH = 5, kDispatchSrcW = 7, kDispatchSrcH = 4;

// One dispatch expectation in two stages: index holds the option bits computed from the
// descriptor, the surfaces and the flag, and member is the kernel finally chosen from them. They
// differ when the operator has no use for an option. An opaque copy at opacity 200 gives index
// 0x010 but runs 0x000. An empty index means the blit is refused before dispatch, and member is
// then empty too.
struct DispatchRow {
  // Names the case in words; two rows may share an index, so this tells failures apart better than
  // the number does.
  const char* what;
  // Without a depth plane here, both the test and the write request are dropped before the index
  // is formed, even if the source has depth.
  bool dst_depth;
  // A source without depth can still take part in depth work if the descriptor gives a nonzero
  // constant depth. With constant 5 and a test the index is 0x142; with constant 0 the requests
  // are dropped and it is 0x002.
  bool src_depth;
  // Either 0 or kSse2FlagSet. The set flag adds 0x200 to the index whatever the operator, so alpha
  // test shows 0x201 there although member stays 0x001.
  uint32_t flag;                   // g_sse2Flag
  // Desc leaves m_p_source alone and the table is const, so the code that runs a row has to set
  // the source on its own copy.
  BlitDescriptor desc;             // m_p_source is filled in
  // A present index does not promise a kernel: operator 31 gives 0x01F and operator 5 at geometry
  // 1 gives 0x405, and both have an empty member.
  std::optional<uint32_t> index;   // what ComputeKernelIndex gives
  // Bits that make no difference to the operator are gone here. Constant depth without test or
  // write turns 0x102 into 0x002, and the SSE2 bit of an alpha test turns 0x201 into 0x001.
  std::optional<uint32_t> member;  // the member that runs; nothing: no kernel runs
};

// Builds a 4 x 4 blit, a size that fits both the 6 x 5 destination and the 7 x 4 source, and then
// lets edit change it. The parameter is a plain function pointer, so only lambdas without captures
// convert to it; a row has to write its values as constants inside the lambda.
inline BlitDescriptor Desc(int op, void (*edit)(BlitDescriptor&) = nullptr) {
  // Fields not set below take whatever BlitDescriptor itself starts them with. The rows count on
  // those defaults asking for nothing: Desc(0) expects index 0x000, so a default that switched on
  // opacity, tint, depth or a scaled geometry would shift almost the whole table.
  BlitDescriptor d;
  d.m_src_w = 4;
  d.m_src_h = 4;
  d.m_dst_w = 4;
  d.m_dst_h = 4;
  d.m_operator = op;
  // Runs last so that an edit can override the sizes and the operator set above, as the zero-width
  // and INT_MIN rows do. A null edit keeps the plain 4 x 4 blit.
  if (edit != nullptr) edit(d);
  return d;
}

// The indices are sums of bits: the operator at the bottom, 0x010 opacity, 0x020 tint, 0x040 depth
// test, 0x080 depth write, 0x100 constant depth, 0x200 SSE2, and the geometry times 0x400.
// Operator 2 with a constant and a test is 0x002 + 0x100 + 0x040 = 0x142. Operator 16 lands on the
// opacity bit, so it shares index 0x010 with an opaque copy at reduced opacity and runs the same
// member. Desc runs when the program starts, so another global's initialiser may read this table
// only if it follows this header.
inline const DispatchRow kDispatchRows[] = {
    {"opaque copy", false, false, 0, Desc(0), 0x000, 0x000},
    {"opacity bit", false, false, 0, Desc(2, [](BlitDescriptor& d) { d.m_opacity = 254; }), 0x012, 0x012},
    {"tint bit", false, false, 0, Desc(2, [](BlitDescriptor& d) { d.m_tint = 0x40404041; }), 0x022, 0x022},
    {"test bit", true, true, 0, Desc(2, [](BlitDescriptor& d) { d.m_depth_test = 1; }), 0x042, 0x042},
    {"write bit", true, true, 0, Desc(2, [](BlitDescriptor& d) { d.m_depth_write = 7; }), 0x082, 0x082},
    {"constant bit alone", true, true, 0, Desc(2, [](BlitDescriptor& d) { d.m_const_depth = 5; }), 0x102, 0x002},
    {"constant with test", true, false, 0,
     Desc(2,
          [](BlitDescriptor& d) {
            // The source of this row has no depth, so this value is what keeps the test alive.
            // Left at 0, the index would fall to 0x002, as the row with constant 0 further down
            // shows.
            d.m_const_depth = 5;
            d.m_depth_test = 1;
          }),
     0x142, 0x142},
    {"SSE2 bit, blend", false, false, kSse2FlagSet, Desc(2), 0x202, 0x202},
    {"SSE2 bit, opaque copy", false, false, kSse2FlagSet, Desc(0), 0x200, 0x200},
    {"bilinear geometry", false, false, 0, Desc(2, [](BlitDescriptor& d) { d.m_geometry = 1; }), 0x402, 0x402},
    {"nearest geometry", false, false, 0, Desc(2, [](BlitDescriptor& d) { d.m_geometry = 2; }), 0x802, 0x802},
    {"operator 11", false, false, 0, Desc(11), 0x00B, 0x00B},
    {"operator 16 is the opaque copy", false, false, 0, Desc(16), 0x010, 0x000},
    {"alpha test with SSE2 runs the portable member", false, false, kSse2FlagSet, Desc(1), 0x201, 0x001},
    {"opacity ignored by the opaque copy", false, false, 0, Desc(0, [](BlitDescriptor& d) { d.m_opacity = 200; }),
     0x010, 0x000},
    {"opacity ignored by alpha test", false, false, 0, Desc(1, [](BlitDescriptor& d) { d.m_opacity = 200; }), 0x011,
     0x001},
    {"depth requested without destination depth", false, true, 0,
     Desc(2,
          [](BlitDescriptor& d) {
            // Both requests are made on purpose: together they would add 0x0C0, and the expected
            // 0x002 shows that neither bit survives a destination without depth, though this
            // source has one.
            d.m_depth_test = 1;
            d.m_depth_write = 1;
          }),
     0x002, 0x002},
    {"depth requested, source without depth, constant 0", true, false, 0,
     Desc(2,
          [](BlitDescriptor& d) {
            // Here the destination has depth but nothing supplies a depth for the source, since
            // the constant keeps its default. There is nothing to compare or store, so the blit
            // still runs, as a plain blend.
            d.m_depth_test = 1;
            d.m_depth_write = 1;
          }),
     0x002, 0x002},
    {"constant 5 without test or write", true, true, 0, Desc(0, [](BlitDescriptor& d) { d.m_const_depth = 5; }), 0x100,
     0x000},
    {"operator 12", false, false, 0, Desc(12), 0x00C, std::nullopt},
    {"geometry 3", false, false, 0, Desc(0, [](BlitDescriptor& d) { d.m_geometry = 3; }), std::nullopt, std::nullopt},
    {"geometry -1", false, false, 0, Desc(0, [](BlitDescriptor& d) { d.m_geometry = -1; }), std::nullopt, std::nullopt},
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
    {"scaled x = 40000", false, false, 0,
     Desc(0,
          [](BlitDescriptor& d) {
            // Coordinate ranges are refused only at a scaled geometry. The unscaled rows at the
            // end of the table use INT_MIN and INT_MAX and still get an index, so without this
            // line the row would test something else.
            d.m_geometry = 2;
            // Too large as a start on its own, before any extent is added.
            d.m_dst_x = 40000;
          }),
     std::nullopt, std::nullopt},
    {"scaled end beyond the range", false, false, 0,
     Desc(0,
          [](BlitDescriptor& d) {
            // Selects a scaled geometry, so that the range check applies to the source rectangle.
            d.m_geometry = 1;
            // The start and width are both below 40000; it is their sum, 32000 + 1000 = 33000,
            // that has to be refused. A check of the start alone would not cover what this row is
            // for.
            d.m_src_x = 32000;
            d.m_src_w = 1000;
          }),
     std::nullopt, std::nullopt},
    {"scaled INT_MIN extent", false, false, 0,
     Desc(0,
          [](BlitDescriptor& d) {
            // With an unscaled geometry the same width is accepted, as the next row shows.
            d.m_geometry = 1;
            // INT_MIN has no positive counterpart in int, so taking its magnitude by plain
            // negation overflows. The range check has to turn the blit away without doing so.
            d.m_dst_w = INT_MIN;
          }),
     std::nullopt, std::nullopt},
    {"INT_MIN extents", false, false, 0,
     Desc(2,
          [](BlitDescriptor& d) {
            // Unscaled, a negative extent only means a mirrored walk, and the smaller magnitude on
            // each axis wins. The partners of these two stay 4, so the walk is 4 x 4 and the blit
            // is accepted. The magnitude of INT_MIN has to be taken in a type wider or unsigned,
            // not in int.
            d.m_dst_w = INT_MIN;
            d.m_src_h = INT_MIN;
          }),
     0x002, 0x002},
    {"INT_MAX extents", false, false, 0,
     Desc(2,
          [](BlitDescriptor& d) {
            // Height INT_MAX is paired with a source height of 4, and source width INT_MAX with a
            // destination width of 4, so the smaller extents are again 4 x 4.
            d.m_dst_h = INT_MAX;
            d.m_src_w = INT_MAX;
            // Puts the start as far left as int allows. Even the full source width ends short of
            // the plane, as INT_MIN + INT_MAX = -1, so no source column can be read; the member is
            // chosen all the same. Clipping has to cope with a distance to column 0 that does not
            // fit in int.
            d.m_src_x = INT_MIN;
          }),
     0x002, 0x002},
    {"INT_MAX extents mirrored", false, false, 0,
     Desc(3,
          [](BlitDescriptor& d) {
            // The walk starts at column 2147483647 and goes left.
            d.m_dst_x = INT_MAX;
            // The magnitude is 2147483648, one more than the source width, so the source width
            // sets the count. From x = 2147483647 that many steps end at column 1. The sums on the
            // way there are what this row strains: adding to the start, or negating the width,
            // overflows int.
            d.m_dst_w = INT_MIN;
            d.m_src_w = INT_MAX;
          }),
     0x003, 0x003},
};

// ---------------------------------------------------------------------------
// Pixel rows.

enum class RunAt { kBothFlags, kFlagClearOnly, kFlagSetOnly };
// Marks results that hold only for the SSE2 rounding. White at full weight over 0 comes out as FE
// under this mark, since 255 * 255 / 256 truncates to 254, while the matching kClear row expects
// FF.
inline constexpr RunAt kSet = RunAt::kFlagSetOnly;

// One source pixel drawn over one destination pixel, with the colour and depth expected
// afterwards. The source is tinted first, then added to or subtracted from the destination if the
// operator says so, and then stored, alpha tested or blended. For a blend, the weight is the
// resulting alpha, scaled by the opacity and, behind a nearer destination, by the see-through byte
// of its depth. A row whose weight comes to 0 expects colour and depth unchanged.
struct PixelRow {
  // Names may repeat: "scaled opaque copy behind keeps colour and depth" occurs twice with
  // different pixels, so it cannot serve as a unique key.
  const char* what;
  // The low two bits choose the mode: 0 opaque, 1 alpha test, 2 blend, 3 blend keeping the larger
  // alpha. Adding 4 makes it a saturating add and adding 8 a saturating subtract, so 10 is a
  // subtract blend and 7 an add blend with alpha max.
  int op;
  // Scales the weight of the blends, with 255 meaning full. The opaque and alpha-test modes ignore
  // it: an opaque subtract at opacity 0 still subtracts. In a blend, opacity 0 leaves the pixel
  // alone and writes no depth either.
  uint8_t opacity;
  // One factor per channel in the pixel's own byte order, where 0x40 stands for one; products are
  // truncated and capped at FF. Factors of 20 turn 01020304 into 00010102, and factors of 80 turn
  // 80808080 into FFFFFFFF. A zero alpha factor makes a plain blend or alpha test draw nothing.
  uint32_t tint;
  // Alpha is the top byte, then red, green and blue. Example with tint and opacity: 80FFFFFF under
  // tint 20404040 becomes 40FFFFFF, and opacity 128 makes the weight 64 * 128 / 255 = 32. Over 10
  // a colour then gives (255 * 32 + 16 * 223) / 255 = 46, or 2E, as the row expects; the alpha-max
  // row with the same input keeps alpha 40.
  uint32_t src;
  // The pixel before the blit, and also the expected result where nothing is drawn. Add and
  // subtract use it twice: once as an operand and again as the background of the blend. For
  // operator 10, 64280A1E against C8643219 leaves alpha 64, a weight of 100, and red 3C; blending
  // that over the old red 64 gives (60 * 100 + 100 * 155) / 255 = 84, or 54.
  uint32_t dst;
  // Compares the low 24 bits of the two depths; the source passes when it is smaller or equal.
  // Failing does not always mean hidden: except in the opaque modes, the destination's see-through
  // byte may still let the source show.
  bool test;
  // Asks for the source depth to be stored, but only where the pixel was drawn. The plain portable
  // blend also stores it for a source that shows through from behind, while the SSE2 blend draws
  // such a pixel and keeps the old depth; the rows at see-through 7F pin down both.
  bool write;
  // Takes the place of src_z when nonzero. The whole word decides that, so 01000000 counts as a
  // constant even though its low 24 bits, the depth that is compared, are 0. A write stores all 32
  // bits. The scaled rows may use constants such as 55000080 with low bits set, as the constant
  // comes back unfiltered.
  uint32_t const_depth;
  // The top byte takes no part in the comparison: AB000010 ties with 00000010 and draws in front.
  // A write still copies it along, so it becomes the see-through byte for later blits.
  uint32_t src_z;
  // Low 24 bits are the depth, the top byte is how much shows through this pixel: 00 hides a
  // farther source and FF lets it through in full. White blended from behind 7F over 0 gives
  // 7F7F7F7F. The alpha test rounds alpha times this byte over 255: alpha 80 behind 01 gives 128 /
  // 255, which rounds to 1 and draws, while 7F gives 0 and does not.
  uint32_t dst_z;
  // Holds dst unchanged where the pixel must be left alone. That looks the same as drawing an
  // identical colour, so the rows that add or subtract 0 with a depth write rely on want_z to show
  // that the pixel was really drawn.
  uint32_t want;
  // Either the old dst_z or the whole word of the source or constant depth, top byte included. In
  // rows without a depth request it is 0, like dst_z.
  uint32_t want_z;
  // Says under which flag values the row is valid. Red 80FF0000 over blue FF0000FF needs two rows:
  // the portable kernel gives C080007F and the SSE2 kernel BF7F007F. A new blend row should be
  // marked for both only if the two roundings agree on it.
  RunAt at;
  // 0: drawn unscaled. 1 or 2: drawn at equal sizes at both scaled
  // geometries (source depths keep bits 0..7 clear, which the bilinear
  // filter drops).
  int geometry = kGeomUnscaled;
};

// Leaves the source as it is, so most rows use it and show the operator's arithmetic alone.
inline constexpr uint32_t kNeutral = kTintNeutral;
// For rows where rounding cannot show or comes out the same. White over white stays FFFFFFFF
// either way, and so do rows in which nothing is drawn.
inline constexpr RunAt kBoth = RunAt::kBothFlags;
inline constexpr RunAt kClear = RunAt::kFlagClearOnly;
// Either scaled geometry requests a run at both, so one constant is enough for the table. At equal
// sizes each destination pixel falls exactly on a source pixel, which is why bilinear and nearest
// can share one expected result.
inline constexpr int kScaled = kGeomNearest;

// Rows whose result the SSE2 kernels round differently run with the flag
// clear only; rows of the SSE2 rounding run with the flag set only.
inline const PixelRow kPixelRows[] = {
    // Opaque copy and alpha test of the normal operator.
    {"opaque copy, alpha included", 0, 255, kNeutral, 0x12345678, 0xFFAABBCC, false, false, 0, 0, 0, 0x12345678, 0,
     kBoth},
    {"opaque copy with depth test ignores the see-through byte", 0, 255, kNeutral, 0x12345678, 0xFFAABBCC, true, false,
     0, 6, 0xFF000005, 0xFFAABBCC, 0xFF000005, kBoth},
    {"alpha test behind a see-through 7F draws at weight 127", 1, 255, kNeutral, 0xFF102030, 0x40AABBCC, true, false, 0,
     6, 0x7F000005, 0xFF102030, 0x7F000005, kBoth},
    {"alpha test with a zero alpha tint draws nothing", 1, 255, 0x00404040, 0xFF102030, 0x40AABBCC, false, false, 0, 0,
     0, 0x40AABBCC, 0, kBoth},
    {"alpha test keeps the larger alpha", 1, 255, kNeutral, 0x7F123456, 0xFFAABBCC, false, false, 0, 0, 0, 0xFF123456,
     0, kBoth},
    {"alpha test, alpha 01", 1, 255, kNeutral, 0x01123456, 0xFFAABBCC, false, false, 0, 0, 0, 0xFF123456, 0, kBoth},
    {"alpha test, alpha 0", 1, 255, kNeutral, 0x00123456, 0xFFAABBCC, false, false, 0, 0, 0, 0xFFAABBCC, 0, kBoth},
    // A constant depth compares its low 24 bits; a write stores it whole.
    {"constant 01000005 over depth 5 draws", 0, 255, kNeutral, 0x12345678, 0xFFAABBCC, true, true, 0x01000005, 0,
     0x00000005, 0x12345678, 0x01000005, kBoth},
    {"constant 01000000 draws over depth 0", 0, 255, kNeutral, 0x12345678, 0xFFAABBCC, true, true, 0x01000000, 0,
     0xAB000000, 0x12345678, 0x01000000, kBoth},
    {"constant 80000000 draws over depth 0", 0, 255, kNeutral, 0x12345678, 0xFFAABBCC, true, true, 0x80000000, 0, 0,
     0x12345678, 0x80000000, kBoth},
    {"constant 7F000010 draws at depth 10", 0, 255, kNeutral, 0x12345678, 0xFFAABBCC, true, true, 0x7F000010, 0,
     0x00000010, 0x12345678, 0x7F000010, kBoth},
    {"constant 7F000010 is behind depth 0F", 0, 255, kNeutral, 0x12345678, 0xFFAABBCC, true, true, 0x7F000010, 0,
     0x0000000F, 0xFFAABBCC, 0x0000000F, kBoth},
    {"constant FF000010 draws at depth 11", 0, 255, kNeutral, 0x12345678, 0xFFAABBCC, true, true, 0xFF000010, 0,
     0x00000011, 0x12345678, 0xFF000010, kBoth},
    {"constant FF000010 is behind depth 0F", 0, 255, kNeutral, 0x12345678, 0xFFAABBCC, true, false, 0xFF000010, 0,
     0x0000000F, 0xFFAABBCC, 0x0000000F, kBoth},
    {"add with constant FF000010 stores its top byte", 4, 255, kNeutral, 0x01020304, 0x10203040, true, true, 0xFF000010,
     0, 0x00000010, 0x11223344, 0xFF000010, kBoth},
    {"subtract with constant 80000000 draws over depth 0", 8, 255, kNeutral, 0x01020304, 0x10203040, true, true,
     0x80000000, 0, 0x7F000000, 0x0F1E2D3C, 0x80000000, kBoth},
    // Blend and blend with alpha max.
    {"blend of alpha 01", 2, 255, kNeutral, 0x01FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x54565656, 0, kClear},
    {"blend max of alpha 01", 3, 255, kNeutral, 0x01FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x55565656, 0, kBoth},
    {"blend with opacity and tint", 2, 128, 0x20404040, 0x80FFFFFF, 0x10101010, false, false, 0, 0, 0, 0x162E2E2E, 0,
     kClear},
    {"blend max with opacity and tint", 3, 128, 0x20404040, 0x80FFFFFF, 0x10101010, false, false, 0, 0, 0, 0x402E2E2E,
     0, kBoth},
    {"blend, opacity 1 and alpha 1 give weight 0", 2, 1, kNeutral, 0x01FFFFFF, 0x55555555, false, true, 0, 0x00000009,
     0x00000005, 0x55555555, 0x00000005, kClear},
    {"blend behind a see-through 00 gives weight 0", 2, 255, kNeutral, 0xFFFFFFFF, 0x55555555, true, true, 0, 6,
     0x00000005, 0x55555555, 0x00000005, kClear},
    {"blend max of alpha 0", 3, 255, kNeutral, 0x00FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x55555555, 0, kBoth},
    {"blend 80 over 0", 2, 255, kNeutral, 0x80FFFFFF, 0x00000000, false, false, 0, 0, 0, 0x40808080, 0, kClear},
    {"blend FF over 0", 2, 255, kNeutral, 0xFFFFFFFF, 0x00000000, false, false, 0, 0, 0, 0xFFFFFFFF, 0, kClear},
    {"blend, opacity 1 and alpha 255", 2, 1, kNeutral, 0xFFFFFFFF, 0x00000000, false, false, 0, 0, 0, 0x01010101, 0,
     kClear},
    {"blend, opacity 0", 2, 0, kNeutral, 0xFFFFFFFF, 0x00000000, false, false, 0, 0, 0, 0x00000000, 0, kClear},
    {"blend max 80 over 30AAAAAA", 3, 255, kNeutral, 0x80FFFFFF, 0x30AAAAAA, false, false, 0, 0, 0, 0x80D5D5D5, 0,
     kBoth},
    {"blend behind a see-through 7F", 2, 255, kNeutral, 0xFFFFFFFF, 0x00000000, true, false, 0, 6, 0x7F000005,
     0x7F7F7F7F, 0x7F000005, kClear},
    {"portable blend writes the depth of an occluded pair it drew", 2, 255, kNeutral, 0xFFFFFFFF, 0x00000000, true,
     true, 0, 0x12000006, 0x7F000005, 0x7F7F7F7F, 0x12000006, kClear},
    // SSE2 blends: the normal operator plain, tinted, with opacity and with a
    // depth test, add with opacity, subtract with every option at constant
    // depth 200.
    {"SSE2 blend of alpha 0 rewrites D", 2, 255, kNeutral, 0x00FFFFFF, 0x12345678, false, false, 0x0, 0x0, 0x0,
     0x12345678, 0x0, kBoth},
    {"SSE2 blend FF over 0 gives FE", 2, 255, kNeutral, 0xFFFFFFFF, 0x00000000, false, false, 0x0, 0x0, 0x0, 0xFEFEFEFE,
     0x0, kSet},
    {"SSE2 blend FF over FF", 2, 255, kNeutral, 0xFFFFFFFF, 0xFFFFFFFF, false, false, 0x0, 0x0, 0x0, 0xFFFFFFFF, 0x0,
     kBoth},
    {"SSE2 blend FF102030 over 0", 2, 255, kNeutral, 0xFF102030, 0x00000000, false, false, 0x0, 0x0, 0x0, 0xFE0F1F2F,
     0x0, kSet},
    {"SSE2 blend FF102030 over a larger pixel", 2, 255, kNeutral, 0xFF102030, 0xFF405060, false, false, 0x0, 0x0, 0x0,
     0xFF102030, 0x0, kBoth},
    {"SSE2 blend 80FF0000 over FF0000FF", 2, 255, kNeutral, 0x80FF0000, 0xFF0000FF, false, false, 0x0, 0x0, 0x0,
     0xBF7F007F, 0x0, kSet},
    {"portable blend 80FF0000 over FF0000FF", 2, 255, kNeutral, 0x80FF0000, 0xFF0000FF, false, false, 0x0, 0x0, 0x0,
     0xC080007F, 0x0, kClear},
    {"SSE2 blend of alpha 01 over 0", 2, 255, kNeutral, 0x01FFFFFF, 0x00000000, false, false, 0x0, 0x0, 0x0, 0x00000000,
     0x0, kSet},
    {"SSE2 blend of alpha FE over 0", 2, 255, kNeutral, 0xFE808080, 0x00000000, false, false, 0x0, 0x0, 0x0, 0xFC7F7F7F,
     0x0, kSet},
    {"SSE2 tinted blend halves a colour", 2, 255, 0x40208040, 0x80FF4020, 0xFF000000, false, false, 0x0, 0x0, 0x0,
     0xBF3F4010, 0x0, kSet},
    {"SSE2 tinted blend, alpha factor 0", 2, 255, 0x00FFFFFF, 0xFFFFFFFF, 0x12345678, false, false, 0x0, 0x0, 0x0,
     0x12345678, 0x0, kBoth},
    {"SSE2 tinted blend, factors FF", 2, 255, 0x40FFFFFF, 0xFF013F40, 0x00000000, false, false, 0x0, 0x0, 0x0,
     0xFE02FAFE, 0x0, kSet},
    {"SSE2 tinted blend, factor 41", 2, 255, 0x40404041, 0xFF808080, 0xFFC0C0C0, false, false, 0x0, 0x0, 0x0,
     0xFF808082, 0x0, kBoth},
    {"SSE2 tinted blend, factors 80", 2, 255, 0x80808080, 0x80C86432, 0x10203040, false, false, 0x0, 0x0, 0x0,
     0xFEFEC763, 0x0, kSet},
    {"SSE2 tinted blend, alpha factor 20", 2, 255, 0x20404040, 0x40FFFFFF, 0xFF000000, false, false, 0x0, 0x0, 0x0,
     0xE31F1F1F, 0x0, kSet},
    {"SSE2 tinted blend, factors 3F and 41", 2, 255, 0x3F3F4041, 0xFFFFFFFF, 0x00000000, false, false, 0x0, 0x0, 0x0,
     0xF6F6FAFA, 0x0, kSet},
    {"SSE2 blend at opacity 254 over white", 2, 254, kNeutral, 0xFF804020, 0xFFFFFFFF, false, false, 0x0, 0x0, 0x0,
     0xFF804121, 0x0, kSet},
    {"SSE2 blend at opacity 254 over FF000000", 2, 254, kNeutral, 0xFFFFFFFF, 0xFF000000, false, false, 0x0, 0x0, 0x0,
     0xFFFDFDFD, 0x0, kSet},
    {"SSE2 blend at opacity 127", 2, 127, kNeutral, 0xFF804020, 0x00000000, false, false, 0x0, 0x0, 0x0, 0x7E3F1F0F,
     0x0, kSet},
    {"SSE2 blend at opacity 200 with a tint", 2, 200, 0xFF00FF40, 0x80C86432, 0x10203040, false, false, 0x0, 0x0, 0x0,
     0xCA07D135, 0x0, kSet},
    {"SSE2 blend at opacity 1", 2, 1, kNeutral, 0x80000000, 0xFFFFFFFF, false, false, 0x0, 0x0, 0x0, 0xFEFEFEFE, 0x0,
     kSet},
    {"SSE2 blend at opacity 254, alpha factor FF", 2, 254, 0xFF404040, 0x10FFFFFF, 0x00000000, false, false, 0x0, 0x0,
     0x0, 0x0F3D3D3D, 0x0, kSet},
    {"SSE2 blend at opacity 128 with a tint", 2, 128, 0x40208040, 0x80FF4020, 0xFF000000, false, false, 0x0, 0x0, 0x0,
     0xDF1F2008, 0x0, kSet},
    {"SSE2 tinted blend, alpha factor 3F", 2, 255, 0x3F404040, 0xFF804020, 0x00000000, false, false, 0x0, 0x0, 0x0,
     0xF67D3E1F, 0x0, kSet},
    {"SSE2 blend at equal depths", 2, 255, kNeutral, 0xFF804020, 0x00000000, true, false, 0x0, 0x10, 0x10, 0xFE7F3F1F,
     0x10, kSet},
    {"SSE2 blend behind see-through 00", 2, 255, kNeutral, 0xFF804020, 0x00000000, true, false, 0x0, 0x11, 0x10,
     0x00000000, 0x10, kBoth},
    {"SSE2 blend behind see-through 80", 2, 255, kNeutral, 0xFF804020, 0x00000000, true, false, 0x0, 0x11, 0x80000010,
     0x7F402010, 0x80000010, kSet},
    {"SSE2 blend behind see-through FF", 2, 255, kNeutral, 0xFF804020, 0x00000000, true, false, 0x0, 0x11, 0xFF000010,
     0xFE7F3F1F, 0xFF000010, kSet},
    {"SSE2 blend, source top byte ignored", 2, 255, kNeutral, 0xFF804020, 0x00000000, true, false, 0x0, 0xAB000010,
     0x10, 0xFE7F3F1F, 0x10, kSet},
    {"SSE2 blend, 800000 behind 7FFFFF", 2, 255, kNeutral, 0xFF804020, 0x00000000, true, false, 0x0, 0x800000,
     0x7F7FFFFF, 0x7E3F1F0F, 0x7F7FFFFF, kSet},
    {"SSE2 blend in front over white", 2, 255, kNeutral, 0xFF804020, 0xFFFFFFFF, true, false, 0x0, 0x10, 0x20,
     0xFF804020, 0x20, kBoth},
    {"SSE2 blend of alpha 80 in front", 2, 255, kNeutral, 0x80FFFFFF, 0xFF000000, true, false, 0x0, 0x10, 0x20,
     0xBF7F7F7F, 0x20, kSet},
    {"SSE2 blend of alpha 80 behind see-through 40", 2, 255, kNeutral, 0x80FFFFFF, 0xFF000000, true, false, 0x0, 0x30,
     0x40000020, 0xEF1F1F1F, 0x40000020, kSet},
    {"SSE2 blend behind see-through 01", 2, 255, kNeutral, 0xFFFFFFFF, 0x00000000, true, false, 0x0, 0xFFFFFF,
     0x1FFFFFE, 0x00000000, 0x1FFFFFE, kSet},
    {"SSE2 add blend at opacity 127", 6, 127, kNeutral, 0x80204060, 0x00102030, false, false, 0x0, 0x0, 0x0, 0x20183048,
     0x0, kBoth},
    {"SSE2 add blend at opacity 127 over alpha FF", 6, 127, kNeutral, 0x80204060, 0xFF102030, false, false, 0x0, 0x0,
     0x0, 0xFF1F3F5F, 0x0, kSet},
    {"SSE2 subtract blend, constant in front", 10, 127, 0x20408040, 0x80402010, 0xFFC08040, true, true, 0x200, 0x0,
     0x40000300, 0xE7A8683A, 0x200, kBoth},
    {"SSE2 subtract blend, constant at a tie", 10, 127, 0x20408040, 0x80402010, 0xFFC08040, true, true, 0x200, 0x0,
     0x12000200, 0xE7A8683A, 0x200, kBoth},
    {"SSE2 subtract blend, constant behind see-through 40", 10, 127, 0x20408040, 0x80402010, 0xFFC08040, true, true,
     0x200, 0x0, 0x40000100, 0xF9BA7A3E, 0x40000100, kSet},
    {"SSE2 subtract blend, constant behind see-through 00", 10, 127, 0x20408040, 0x80402010, 0xFFC08040, true, true,
     0x200, 0x0, 0x100, 0xFFC08040, 0x100, kBoth},
    {"SSE2 subtract blend, constant behind see-through FF", 10, 254, 0x20408040, 0x80402010, 0xFFC08040, true, true,
     0x200, 0x0, 0xFF000100, 0xCF905034, 0xFF000100, kSet},
    {"SSE2 subtract blend, alpha factor saturates", 10, 127, 0xFF408040, 0x80402010, 0xFFC08040, true, true, 0x200, 0x0,
     0x40000300, 0xFFC08040, 0x40000300, kBoth},
    {"SSE2 subtract blend, two truncations", 10, 127, 0x40404080, 0x00412010, 0xFFC08040, true, true, 0x200, 0x0,
     0x80000100, 0xFFB07838, 0x80000100, kSet},
    // Tints.
    {"tint 80 saturates", 0, 255, 0x80808080, 0x80808080, 0, false, false, 0, 0, 0, 0xFFFFFFFF, 0, kBoth},
    {"tint 20 halves", 0, 255, 0x20202020, 0x01020304, 0, false, false, 0, 0, 0, 0x00010102, 0, kBoth},
    // Saturating add.
    {"opaque add saturates colours", 4, 255, kNeutral, 0x00FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x55FFFFFF, 0,
     kBoth},
    {"opaque add saturates alpha", 4, 255, kNeutral, 0x80808080, 0xF0F0F0F0, false, false, 0, 0, 0, 0xFFFFFFFF, 0,
     kBoth},
    {"opaque add, channels apart", 4, 255, kNeutral, 0x40FF0001, 0x55555555, false, false, 0, 0, 0, 0x95FF5556, 0,
     kBoth},
    {"alpha-test add weighs the sum's alpha", 5, 255, kNeutral, 0x00FFFFFF, 0x55555555, false, false, 0, 0, 0,
     0x55FFFFFF, 0, kBoth},
    {"alpha-test add of two zero alphas", 5, 255, kNeutral, 0x00FFFFFF, 0x00000000, false, false, 0, 0, 0, 0x00000000,
     0, kBoth},
    {"blend add", 6, 255, kNeutral, 0x00FFFFFF, 0x55555555, false, false, 0, 0, 0, 0x558E8E8E, 0, kClear},
    {"blend add of 80 over 0", 6, 255, kNeutral, 0x80808080, 0x00000000, false, false, 0, 0, 0, 0x40404040, 0, kClear},
    {"blend add onto an opaque pixel stores the sum", 6, 255, kNeutral, 0x12345678, 0xFF102030, false, false, 0, 0, 0,
     0xFF4476A8, 0, kClear},
    // Saturating subtract.
    {"opaque subtract of 0", 8, 255, kNeutral, 0x00000000, 0x55555555, false, false, 0, 0, 0, 0x55555555, 0, kBoth},
    {"opaque subtract", 8, 255, kNeutral, 0x80808080, 0xF0F0F0F0, false, false, 0, 0, 0, 0x70707070, 0, kBoth},
    {"opaque subtract, channels apart", 8, 255, kNeutral, 0x01010101, 0x02020202, false, false, 0, 0, 0, 0x01010101, 0,
     kBoth},
    {"opaque subtract of alpha 255", 8, 255, kNeutral, 0xFF000000, 0x80112233, false, false, 0, 0, 0, 0x00112233, 0,
     kBoth},
    {"opaque subtract of the alpha only", 8, 255, 0x40000000, 0x30FFFFFF, 0x80112233, false, false, 0, 0, 0, 0x50112233,
     0, kBoth},
    {"opaque subtract ignores opacity", 8, 0, kNeutral, 0x10101010, 0x80808080, false, false, 0, 0, 0, 0x70707070, 0,
     kBoth},
    {"opaque subtract behind a see-through FF", 8, 255, kNeutral, 0x10101010, 0x80808080, true, false, 0, 6, 0xFF000005,
     0x80808080, 0xFF000005, kBoth},
    {"opaque subtract writes depth without a test", 8, 255, kNeutral, 0x00000000, 0x80808080, false, true, 0,
     0x33000007, 0xFF000005, 0x80808080, 0x33000007, kBoth},
    {"constant depth 5 against depth 5", 8, 255, kNeutral, 0x10101010, 0x80808080, true, false, 0x00000005, 0,
     0x00000005, 0x70707070, 0x00000005, kBoth},
    // Depth tests.
    {"equal depths pass", 0, 255, kNeutral, 0x11111111, 0x22222222, true, false, 0, 5, 5, 0x11111111, 5, kBoth},
    {"a farther source fails", 0, 255, kNeutral, 0x11111111, 0x22222222, true, false, 0, 6, 5, 0x22222222, 5, kBoth},
    {"the source's top byte takes no part", 0, 255, kNeutral, 0x11111111, 0x22222222, true, false, 0, 0x01000006, 5,
     0x22222222, 5, kBoth},
    {"a written constant depth keeps its top byte", 0, 255, kNeutral, 0x11111111, 0x22222222, false, true, 0x7F000004,
     0, 0xFF000009, 0x11111111, 0x7F000004, kBoth},
    {"a constant with top byte 80 and depth 2 fails against 0", 0, 255, kNeutral, 0x11111111, 0x22222222, true, true,
     0x80000002, 0, 0, 0x22222222, 0, kBoth},
    {"subtract blend behind a see-through B6 with opacity", 10, 127, kNeutral, 0x8CEE50D5, 0xFFE5491F, true, false, 0,
     6, 0xB6000005, 0xE9C03D1A, 0xB6000005, kClear},
    // Saturating add, blend with alpha max.
    {"add blend max onto an opaque pixel", 7, 255, kNeutral, 0x00405060, 0xFF102030, false, false, 0, 0, 0, 0xFF507090,
     0, kBoth},
    {"add blend max of two zero alphas", 7, 255, kNeutral, 0x00405060, 0x00102030, false, false, 0, 0, 0, 0x00102030, 0,
     kBoth},
    {"add blend max, weight 128", 7, 255, kNeutral, 0x80405060, 0x00102030, false, false, 0, 0, 0, 0x80304860, 0,
     kBoth},
    {"add blend max, opacity 0", 7, 0, kNeutral, 0x80405060, 0x00102030, false, true, 0, 0x44000001, 0x00000002,
     0x00102030, 0x00000002, kBoth},
    {"add blend max, equal depths", 7, 255, kNeutral, 0xFF405060, 0x00102030, true, true, 0, 0x44000005, 0x00000005,
     0xFF507090, 0x44000005, kBoth},
    {"add blend max behind a see-through 00", 7, 255, kNeutral, 0xFF405060, 0x00102030, true, true, 0, 0x44000006,
     0x00000005, 0x00102030, 0x00000005, kBoth},
    {"add blend max behind a see-through FF", 7, 255, kNeutral, 0xFF405060, 0x00102030, true, true, 0, 0x44000006,
     0xFF000005, 0xFF507090, 0x44000006, kBoth},
    {"add blend max doubles through a tint", 7, 255, 0x80808080, 0x80405060, 0x00000000, false, false, 0, 0, 0,
     0xFF80A0C0, 0, kBoth},
    {"add blend max with a zero tint keeps the pixel", 7, 255, 0x00000000, 0x80405060, 0xC0102030, false, false, 0, 0,
     0, 0xC0102030, 0, kBoth},
    // Saturating subtract, alpha test.
    {"alpha-test subtract of an alpha as large", 9, 255, kNeutral, 0x80010101, 0x80808080, false, false, 0, 0, 0,
     0x80808080, 0, kBoth},
    {"alpha-test subtract keeps the destination alpha", 9, 255, kNeutral, 0x7F102030, 0x80808080, false, false, 0, 0, 0,
     0x80706050, 0, kBoth},
    {"alpha-test subtract over alpha 0", 9, 255, kNeutral, 0x00102030, 0x00808080, false, false, 0, 0, 0, 0x00808080, 0,
     kBoth},
    {"alpha-test subtract behind a see-through 00", 9, 255, kNeutral, 0x00102030, 0x80808080, true, true, 0, 0x11000006,
     0x00000005, 0x80808080, 0x00000005, kBoth},
    {"alpha-test subtract behind a see-through FF", 9, 255, kNeutral, 0x00102030, 0x80808080, true, true, 0, 0x11000006,
     0xFF000005, 0x80706050, 0x11000006, kBoth},
    {"alpha-test subtract behind 7F with result alpha 1", 9, 255, kNeutral, 0x7F102030, 0x80808080, true, true, 0,
     0x11000006, 0x7F000005, 0x80808080, 0x7F000005, kBoth},
    {"alpha-test subtract behind 7F with result alpha 2", 9, 255, kNeutral, 0x7E102030, 0x80808080, true, true, 0,
     0x11000006, 0x7F000005, 0x80706050, 0x11000006, kBoth},
    {"alpha-test subtract ignores opacity", 9, 3, kNeutral, 0x7E102030, 0x80808080, false, false, 0, 0, 0, 0x80706050,
     0, kBoth},
    // Saturating subtract, blend.
    {"subtract blend at weight 255", 10, 255, kNeutral, 0x00101010, 0xFF404040, false, false, 0, 0, 0, 0xFF303030, 0,
     kClear},
    {"subtract blend at weight 128", 10, 255, kNeutral, 0x00400000, 0x80FF8000, false, false, 0, 0, 0, 0x80DF8000, 0,
     kClear},
    {"subtract blend with opacity 127", 10, 127, kNeutral, 0x00400000, 0x80FF8000, false, false, 0, 0, 0, 0x80EF8000, 0,
     kClear},
    {"subtract blend blends the alpha", 10, 255, kNeutral, 0x64280A1E, 0xC8643219, false, false, 0, 0, 0, 0xA1542E0F, 0,
     kClear},
    {"subtract blend of an alpha as large", 10, 255, kNeutral, 0xC8010101, 0xC8643219, false, true, 0, 0x11000001,
     0x00000002, 0xC8643219, 0x00000002, kClear},
    {"subtract blend, opacity 0", 10, 0, kNeutral, 0x00010101, 0xC8643219, false, true, 0, 0x11000001, 0x00000002,
     0xC8643219, 0x00000002, kClear},
    {"subtract blend, zero alpha tint", 10, 255, 0x00404040, 0xFF400000, 0x80FF8000, false, false, 0, 0, 0, 0x80DF8000,
     0, kClear},
    {"subtract blend writes depth behind a see-through 80", 10, 255, kNeutral, 0x00400000, 0xFFFF8000, true, true, 0,
     0x22000009, 0x80000005, 0xFFDF8000, 0x22000009, kClear},
    // Saturating subtract, blend with alpha max.
    {"subtract blend max keeps the destination alpha", 11, 255, kNeutral, 0x64280A1E, 0xC8643219, false, false, 0, 0, 0,
     0xC8542E0F, 0, kBoth},
    {"subtract blend max over alpha 0", 11, 255, kNeutral, 0x00280A1E, 0x00643219, false, false, 0, 0, 0, 0x00643219, 0,
     kBoth},
    {"subtract blend max behind a see-through 00", 11, 255, kNeutral, 0x00280A1E, 0xC8643219, true, true, 0, 0x33000009,
     0x00000005, 0xC8643219, 0x00000005, kBoth},
    {"subtract blend max, equal depths", 11, 255, kNeutral, 0x64280A1E, 0xC8643219, true, true, 0, 0x33000005,
     0x00000005, 0xC8542E0F, 0x33000005, kBoth},
    // Scaled, normal operator: opaque copy and alpha test.
    {"scaled opaque copy of alpha 0", 0, 255, kNeutral, 0x00123456, 0xFFAABBCC, false, false, 0, 0, 0, 0x00123456, 0,
     kBoth, kScaled},
    {"scaled opaque copy ignores opacity 0", 0, 0, kNeutral, 0x12345678, 0, false, false, 0, 0, 0, 0x12345678, 0, kBoth,
     kScaled},
    {"scaled opaque copy behind keeps colour and depth", 0, 255, kNeutral, 0xFF123456, 0x11111111, true, true, 0,
     0x00000600, 0xFF000500, 0x11111111, 0xFF000500, kBoth, kScaled},
    {"scaled opaque copy at equal depths draws", 0, 255, kNeutral, 0xFF123456, 0x11111111, true, true, 0, 0x22000500,
     0xFF000500, 0xFF123456, 0x22000500, kBoth, kScaled},
    {"scaled opaque copy, constant 11000200 over FF000300", 0, 255, kNeutral, 0x80123456, 0x11111111, true, true,
     0x11000200, 0, 0xFF000300, 0x80123456, 0x11000200, kBoth, kScaled},
    {"scaled opaque copy, constant 11000200 over FF000100", 0, 255, kNeutral, 0x80123456, 0x11111111, true, true,
     0x11000200, 0, 0xFF000100, 0x11111111, 0xFF000100, kBoth, kScaled},
    {"scaled alpha test of alpha 01 keeps the larger alpha", 1, 255, kNeutral, 0x01123456, 0x40ABCDEF, false, false, 0,
     0, 0, 0x40123456, 0, kBoth, kScaled},
    {"scaled alpha test behind coverage 01, alpha 7F", 1, 255, kNeutral, 0x7F123456, 0x40ABCDEF, true, true, 0,
     0x00000600, 0x01000500, 0x40ABCDEF, 0x01000500, kBoth, kScaled},
    {"scaled alpha test behind coverage 01, alpha 80", 1, 255, kNeutral, 0x80123456, 0x40ABCDEF, true, true, 0,
     0x33000600, 0x01000500, 0x80123456, 0x33000600, kBoth, kScaled},
    {"scaled alpha test behind coverage 00 never draws", 1, 255, kNeutral, 0xFF123456, 0x40ABCDEF, true, true, 0,
     0x33000600, 0x00000500, 0x40ABCDEF, 0x00000500, kBoth, kScaled},
    {"scaled alpha test with a zero alpha tint", 1, 255, 0x00404040, 0xFF123456, 0x40ABCDEF, false, true, 0, 0x33000600,
     0x00000500, 0x40ABCDEF, 0x00000500, kBoth, kScaled},
    // Scaled, normal operator: blend.
    {"scaled blend 80FF0000 over FF0000FF", 2, 255, kNeutral, 0x80FF0000, 0xFF0000FF, false, false, 0, 0, 0, 0xC080007F,
     0, kClear, kScaled},
    {"scaled blend, A 3 at opacity 254 behind coverage 7F", 2, 254, kNeutral, 0x03FFFFFF, 0x00000000, true, false, 0,
     0x00000600, 0x7F000500, 0x00010101, 0x7F000500, kClear, kScaled},
    {"scaled blend at opacity 127", 2, 127, kNeutral, 0xFF804020, 0x00000000, false, false, 0, 0, 0, 0x7F402010, 0,
     kClear, kScaled},
    {"scaled blend at opacity 254", 2, 254, kNeutral, 0xFFFFFFFF, 0x00000000, false, false, 0, 0, 0, 0xFEFEFEFE, 0,
     kClear, kScaled},
    {"scaled blend, a tint saturating alpha stores the source", 2, 255, 0x80404040, 0x80102030, 0x55555555, false,
     false, 0, 0, 0, 0xFF102030, 0, kClear, kScaled},
    {"scaled blend behind coverage 80 writes depth", 2, 255, kNeutral, 0xFF808080, 0x10101010, true, true, 0,
     0x12000600, 0x80000500, 0x88484848, 0x12000600, kClear, kScaled},
    {"scaled blend at opacity 0 writes nothing", 2, 0, kNeutral, 0xFF808080, 0x10101010, false, true, 0, 0x12000600,
     0x80000500, 0x10101010, 0x80000500, kClear, kScaled},
    // Scaled, normal operator: blend with alpha max.
    {"scaled blend max 80FF0000 over FF0000FF", 3, 255, kNeutral, 0x80FF0000, 0xFF0000FF, false, false, 0, 0, 0,
     0xFF80007F, 0, kBoth, kScaled},
    {"scaled blend max at opacity 1", 3, 1, kNeutral, 0xC8808080, 0x0A000000, false, false, 0, 0, 0, 0xC8010101, 0,
     kBoth, kScaled},
    {"scaled blend max, constant FF000100 at equal depth", 3, 255, kNeutral, 0xFF123456, 0x10101010, true, true,
     0xFF000100, 0, 0x00000100, 0xFF123456, 0xFF000100, kBoth, kScaled},
    {"scaled blend max, tint 80 saturates", 3, 255, 0x80808080, 0x80808080, 0x10101010, false, false, 0, 0, 0,
     0xFFFFFFFF, 0, kBoth, kScaled},
    {"scaled blend max behind coverage 80", 3, 255, kNeutral, 0xFF808080, 0x10101010, true, true, 0, 0x12000600,
     0x80000500, 0xFF484848, 0x12000600, kBoth, kScaled},
    // Scaled, saturating add.
    {"scaled add 80808080 + 90109010", 4, 255, kNeutral, 0x80808080, 0x90109010, false, false, 0, 0, 0, 0xFF90FF90, 0,
     kBoth, kScaled},
    {"scaled add behind coverage FF keeps colour and depth", 4, 255, kNeutral, 0x80808080, 0x90109010, true, true, 0,
     0x00000600, 0xFF000500, 0x90109010, 0xFF000500, kBoth, kScaled},
    {"scaled add of 0 writes depth", 4, 255, kNeutral, 0x00000000, 0x90109010, false, true, 0, 0x33000700, 0xFF000500,
     0x90109010, 0x33000700, kBoth, kScaled},
    {"scaled add with a zero tint", 4, 255, 0x00000000, 0xFFFFFFFF, 0x12345678, false, false, 0, 0, 0, 0x12345678, 0,
     kBoth, kScaled},
    {"scaled add blend of alpha 0 onto an opaque pixel", 6, 255, kNeutral, 0x00404040, 0xFF101010, false, false, 0, 0,
     0, 0xFF505050, 0, kClear, kScaled},
    {"scaled add blend 80404040 over 00101010", 6, 255, kNeutral, 0x80404040, 0x00101010, false, false, 0, 0, 0,
     0x40303030, 0, kClear, kScaled},
    {"scaled add blend 40404040 over 40101010", 6, 255, kNeutral, 0x40404040, 0x40101010, false, false, 0, 0, 0,
     0x60303030, 0, kClear, kScaled},
    {"scaled add blend at opacity 127", 6, 127, kNeutral, 0x40404040, 0x40101010, false, false, 0, 0, 0, 0x50202020, 0,
     kClear, kScaled},
    {"scaled add blend max (80,40,20,10) over (40,10,20,30)", 7, 255, kNeutral, 0x80402010, 0x40102030, false, false, 0,
     0, 0, 0xC040383C, 0, kBoth, kScaled},
    {"scaled add blend max at opacity 127", 7, 127, kNeutral, 0x80402010, 0x40102030, false, false, 0, 0, 0, 0xC0282C36,
     0, kBoth, kScaled},
    {"scaled add blend max behind see-through 7F writes depth", 7, 255, kNeutral, 0x80402010, 0x40102030, true, true, 0,
     0x12000600, 0x7F000500, 0xC0282C36, 0x12000600, kBoth, kScaled},
    {"scaled add blend max, constant 55000080 in front", 7, 255, kNeutral, 0x80402010, 0x40102030, true, true,
     0x55000080, 0, 0x00000100, 0xC040383C, 0x55000080, kBoth, kScaled},
    {"scaled add blend max, constant 00000180 behind see-through 0", 7, 255, kNeutral, 0x80402010, 0x40102030, true,
     true, 0x00000180, 0, 0x00000100, 0x40102030, 0x00000100, kBoth, kScaled},
    // Scaled, saturating subtract.
    {"scaled subtract, channels apart", 8, 255, kNeutral, 0x10203040, 0x80402010, false, false, 0, 0, 0, 0x70200000, 0,
     kBoth, kScaled},
    {"scaled subtract borrows nothing", 8, 255, kNeutral, 0x00000001, 0x00000100, false, false, 0, 0, 0, 0x00000100, 0,
     kBoth, kScaled},
    {"scaled subtract behind keeps colour and depth", 8, 255, kNeutral, 0x10203040, 0x80402010, true, true, 0,
     0x00000600, 0x00000500, 0x80402010, 0x00000500, kBoth, kScaled},
    {"scaled subtract blend (48,c8,00,14) over (c8,64,64,64)", 10, 255, kNeutral, 0x48C80014, 0xC8646464, false, false,
     0, 0, 0, 0xA432645A, 0, kClear, kScaled},
    {"scaled subtract blend onto an opaque pixel", 10, 255, kNeutral, 0x00149664, 0xFF3264C8, false, false, 0, 0, 0,
     0xFF1E0064, 0, kClear, kScaled},
    {"scaled subtract blend at opacity 127", 10, 127, kNeutral, 0x00149664, 0xFF3264C8, false, false, 0, 0, 0,
     0xFF283296, 0, kClear, kScaled},
    {"scaled subtract blend over alpha 0 writes nothing", 10, 255, kNeutral, 0x00149664, 0x003264C8, false, true, 0,
     0x12000600, 0x80000500, 0x003264C8, 0x80000500, kClear, kScaled},
    // Scaled, with the SSE2 flag: the copy, blends and their depth.
    {"scaled opaque copy behind keeps colour and depth", 0, 255, kNeutral, 0x12345678, 0xFFAABBCC, true, true, 0,
     0x00000600, 0x00000500, 0xFFAABBCC, 0x00000500, kBoth, kScaled},
    {"scaled SSE2 blend of white over 0 loses one", 2, 255, kNeutral, 0xFFFFFFFF, 0x00000000, false, false, 0, 0, 0,
     0xFEFEFEFE, 0, kSet, kScaled},
    {"scaled SSE2 blend 80FF0000 over 000000FF", 2, 255, kNeutral, 0x80FF0000, 0x000000FF, false, false, 0, 0, 0,
     0x407F007F, 0, kSet, kScaled},
    {"scaled SSE2 blend of white at opacity 127", 2, 127, kNeutral, 0xFFFFFFFF, 0x00000000, false, false, 0, 0, 0,
     0x7E7E7E7E, 0, kSet, kScaled},
    {"scaled SSE2 blend at opacity 192 behind see-through 7F keeps the depth", 2, 192, kNeutral, 0xFFFFFFFF, 0xFF000000,
     true, true, 0, 0x22000500, 0x7F000400, 0xFF5F5F5F, 0x7F000400, kSet, kScaled},
    {"scaled SSE2 add blend onto an opaque pixel, alpha 0", 6, 255, kNeutral, 0x00FF0000, 0xFF000000, false, false, 0,
     0, 0, 0xFFFE0000, 0, kSet, kScaled},
    {"scaled SSE2 add blend onto an opaque pixel, alpha FF", 6, 255, kNeutral, 0xFFFF0000, 0xFF000000, false, false, 0,
     0, 0, 0xFFFE0000, 0, kSet, kScaled},
    {"scaled subtract blend (80,40,40,40) over (FF,80,80,80)", 10, 255, kNeutral, 0x80404040, 0xFF808080, false, false,
     0, 0, 0, 0xBF606060, 0, kBoth, kScaled},
    {"scaled subtract blend of transparent black writes depth under alpha 80", 10, 255, kNeutral, 0x00000000,
     0x800A141E, false, true, 0, 0x12000600, 0x80000500, 0x800A141E, 0x12000600, kBoth, kScaled},
};

// ---------------------------------------------------------------------------
// Walk rows: opaque copies.

struct Move {
  // Destination column and row first, then the source column and row that must appear there. {1,
  // 0, 2, 0} means that destination (1, 0) ends up holding Marker(2, 0), which is 0xFF000003.
  int dx, dy, sx, sy;
};

// An unscaled copy described by which pixel lands where. Each axis takes the smaller of the two
// magnitudes, and both rectangles are walked in step, so clipping one side also drops the matching
// pixels of the other. With {1, 0, -3, 1} and {2, 0, 3, 1}, destination columns 1, 0, -1 meet
// source columns 2, 3, 4; column -1 is off the plane, which leaves two moves.
struct WalkRow {
  const char* what;
  // The widths are not the limit of the walk: clipping is against the pitch, which for these
  // destinations is the width rounded up to a multiple of 4. A destination of width 10 takes
  // writes in columns 10 and 11 but not 12. A check of the result must therefore cover the spare
  // columns as well.
  int dst_w, dst_h, src_w, src_h;
  // A negative extent walks backwards with x or y itself as the first pixel: {5, 0, -3, 1} covers
  // columns 5, 4 and 3. Starting at row 9 with height -3 visits rows 9, 8 and 7, and on a plane of
  // 8 rows only the last remains, paired with source row 2.
  IntRect dst_rect;  // x, y, w, h as the descriptor's destination
  // The same rule holds for the source: x 3 with width -4 reads columns 3, 2, 1, 0. The scaled
  // rows differ here, as their mirrored source begins one column before sx.
  IntRect src_rect;
  // Empty when the rectangles miss the plane, and then the whole destination has to stay 0. A
  // pixel that is written but not listed here is a failure just as much as one that is missing.
  std::vector<Move> moves;  // every destination pixel written, in any order
};

// Source pixel (x, y) holds 0xFF000000 | y << 8 | x + 1; the destination
// starts at 0.
inline uint32_t Marker(int x, int y) {
  // Blue tells the column and green the row, so a wrong pixel shows where it came from: (3, 2) is
  // 0xFF000204. The alpha of FF keeps a copied pixel distinct from the destination's initial 0.
  // Columns must stay below 255 and rows below 256, or the value spills into the next byte.
  return 0xFF000000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x + 1);
}

// Opaque copies, so a marker arrives bit for bit and no rounding is involved. The extents are cut
// per axis: 10 x 4 into 6 x 8 gives 6 x 4, hence 24 moves. Clipping on the left moves the source
// along: destination columns -3 to 2 with source columns 5 to 10 lose three pairs, and destination
// 0 then shows source 8.
inline const WalkRow kWalkRows[] = {
    {"mirrored destination clipped at the left", 8, 6, 8, 6, {1, 0, -3, 1}, {2, 0, 3, 1}, {{1, 0, 2, 0}, {0, 0, 3, 0}}},
    {"the smaller extent wins", 8, 6, 8, 6, {0, 0, 5, 1}, {0, 0, 3, 1}, {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}}},
    {"a source starting left of its plane", 8, 6, 8, 6, {1, 0, 3, 1}, {-1, 0, 3, 1}, {{2, 0, 0, 0}, {3, 0, 1, 0}}},
    {"spare columns are drawn",
     6,
     1,
     8,
     1,
     {4, 0, 4, 1},
     {0, 0, 4, 1},
     {{4, 0, 0, 0}, {5, 0, 1, 0}, {6, 0, 2, 0}, {7, 0, 3, 0}}},
    {"10 x 4 into 6 x 8 copies 6 x 4",
     8,
     8,
     10,
     4,
     {0, 0, 6, 8},
     {0, 0, 10, 4},
     {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}, {3, 0, 3, 0}, {4, 0, 4, 0}, {5, 0, 5, 0}, {0, 1, 0, 1}, {1, 1, 1, 1},
      {2, 1, 2, 1}, {3, 1, 3, 1}, {4, 1, 4, 1}, {5, 1, 5, 1}, {0, 2, 0, 2}, {1, 2, 1, 2}, {2, 2, 2, 2}, {3, 2, 3, 2},
      {4, 2, 4, 2}, {5, 2, 5, 2}, {0, 3, 0, 3}, {1, 3, 1, 3}, {2, 3, 2, 3}, {3, 3, 3, 3}, {4, 3, 4, 3}, {5, 3, 5, 3}}},
    {"a negative destination width walks left from x",
     8,
     1,
     8,
     1,
     {5, 0, -3, 1},
     {0, 0, 3, 1},
     {{5, 0, 0, 0}, {4, 0, 1, 0}, {3, 0, 2, 0}}},
    {"opposite signs mirror",
     8,
     1,
     8,
     1,
     {0, 0, 4, 1},
     {3, 0, -4, 1},
     {{0, 0, 3, 0}, {1, 0, 2, 0}, {2, 0, 1, 0}, {3, 0, 0, 0}}},
    {"a mirrored walk entering from the right", 4, 1, 8, 1, {6, 0, -5, 1}, {0, 0, 5, 1}, {{3, 0, 3, 0}, {2, 0, 4, 0}}},
    {"a walk entering from the left",
     4,
     1,
     8,
     1,
     {-2, 0, 5, 1},
     {0, 0, 5, 1},
     {{0, 0, 2, 0}, {1, 0, 3, 0}, {2, 0, 4, 0}}},
    {"mirrored rows", 4, 3, 4, 3, {0, 0, 1, 3}, {0, 2, 1, -3}, {{0, 0, 0, 2}, {0, 1, 0, 1}, {0, 2, 0, 0}}},
    {"width 10, pitch 12: three columns from 9",
     10,
     1,
     4,
     1,
     {9, 0, 3, 1},
     {0, 0, 3, 1},
     {{9, 0, 0, 0}, {10, 0, 1, 0}, {11, 0, 2, 0}}},
    {"wholly outside", 4, 4, 4, 4, {4, 0, 2, 2}, {0, 0, 2, 2}, {}},
    {"pitch 12: x 10, width 3 writes the two spare columns",
     10,
     1,
     16,
     1,
     {10, 0, 3, 1},
     {0, 0, 3, 1},
     {{10, 0, 0, 0}, {11, 0, 1, 0}}},
    {"clipped at the left: source columns 8 to 10",
     10,
     1,
     16,
     1,
     {-3, 0, 6, 1},
     {5, 0, 6, 1},
     {{0, 0, 8, 0}, {1, 0, 9, 0}, {2, 0, 10, 0}}},
    {"mirrored from beyond the right",
     10,
     1,
     16,
     1,
     {13, 0, -6, 1},
     {0, 0, 6, 1},
     {{11, 0, 2, 0}, {10, 0, 3, 0}, {9, 0, 4, 0}, {8, 0, 5, 0}}},
    {"mirrored source clipped at its left",
     10,
     1,
     16,
     1,
     {2, 0, 5, 1},
     {2, 0, -6, 1},
     {{2, 0, 2, 0}, {3, 0, 1, 0}, {4, 0, 0, 0}}},
    {"flipped rows from below the plane: row 7 only",
     4,
     8,
     4,
     3,
     {0, 9, 4, -3},
     {0, 0, 4, 3},
     {{0, 7, 0, 2}, {1, 7, 1, 2}, {2, 7, 2, 2}, {3, 7, 3, 2}}},
};

// ---------------------------------------------------------------------------
// Scaled rows: one source row drawn into one destination row at a scaled
// geometry. The source row's blue channel holds the values (alpha FF); the
// result is the destination row's blue channel, -1 where the destination was
// not written.

struct ScaledRow {
  // Unlike in the pixel rows, this asks for the one geometry given, since the two filters give
  // different results when sizes differ.
  int geometry;             // 1 bilinear, 2 nearest
  // Sampling clamps at the pitch and not at this width. For width 2 the bilinear filter still
  // mixes in spare column 2, while for width 4 the last column is repeated.
  int src_width;            // the surface's width (its pitch is rounded up)
  // Columns not listed have to be 0. With {100, 200} stretched from 2 to 4, the last sample sits
  // at 1.25 and takes 200 * 0.75 + 0 * 0.25 = 150, so leftover data in the spare column would
  // change the result.
  std::vector<int> values;  // the source plane's columns, up to the pitch
  // A negative sw mirrors, and the first column read is sx - 1: sx 4 with sw -3 gives 13, 12, 11
  // from columns 3, 2, 1. When sx equals the pitch, as with 4 on four columns, the first
  // destination column is skipped instead and the row begins with -1.
  int sx, sw;
  // Also the number of entries in want.
  int dst_width;
  // A negative dw covers the columns to the left of dx without dx itself, so dx 0 with dw -3
  // writes nothing. A negative dx clips without shifting the samples: at dx -1 and equal sizes,
  // destination column 0 shows source column 1.
  int dx, dw;
  // -1 lies outside the range of a blue byte. An untouched column can thus be told from one
  // written with 0, which several bilinear rows expect; the test has to find untouched columns by
  // something other than a blue of 0.
  std::vector<int> want;
};

// A source wholly left of its plane, magnified ten times: its start
// overhang of 5 is not scaled, so columns 5..39 show the clamped column 0.
inline std::vector<int> WholeLeft() {
  // The parentheses matter: they make 40 entries of 10, while braces would make the two entries 40
  // and 10.
  std::vector<int> v(40, 10);
  // Columns 0 to 4 are the skipped ones. Were the overhang scaled as well, it would be 5 * 10 = 50
  // columns, more than the 40 there are, and nothing would be drawn.
  for (int i = 0; i < 5; ++i) v[static_cast<size_t>(i)] = -1;
  return v;
}

// Source position for destination column i is sx + (i + 0.5) * sw / dw - 0.5. For the first row
// that is 1.75, 2.25, 2.75 and so on, truncated to columns 1, 2, 2. Bilinear mixes the two
// neighbours and truncates: at 2.25 between 128 and 255 it gives 159. Source overhang at the end
// is scaled, that at the start is not: sx 2 with sw 4 on four columns runs over by 2, and at scale
// 2 the last 4 destination columns stay unwritten.
inline const ScaledRow kScaledRows[] = {
    // Nearest: samples at the pixel centres less half a pixel, truncated.
    {2, 8, {10, 11, 12, 13, 14, 15, 16, 17}, 2, 3, 6, 0, 6, {11, 12, 12, 13, 13, 14}},
    {2, 8, {10, 11, 12, 13, 14, 15, 16, 17}, 1, 6, 3, 0, 3, {11, 13, 15}},
    {2, 8, {10, 11, 12, 13, 14, 15, 16, 17}, 4, -3, 3, 0, 3, {13, 12, 11}},
    {2, 8, {10, 11, 12, 13, 14, 15, 16, 17}, 4, 3, 3, 0, -3, {-1, -1, -1}},
    {2, 4, {10, 11, 12, 13}, 0, 2, 4, 0, 4, {10, 10, 10, 11}},
    {2, 4, {10, 11, 12, 13}, 0, 3, 9, 0, 9, {10, 10, 10, 10, 10, 11, 11, 11, 12}},
    {2, 4, {10, 11, 12, 13}, 0, 4, 2, 0, 2, {10, 12}},
    {2, 4, {10, 11, 12, 13}, 2, 4, 8, 0, 8, {11, 12, 12, 13, -1, -1, -1, -1}},
    {2, 4, {10, 11, 12, 13}, -2, 6, 12, 0, 12, {-1, -1, 10, 10, 10, 10, 10, 11, 11, 12, 12, 13}},
    {2, 8, {10, 11, 12, 13, 14, 15, 16, 17}, -2, 8, 4, 0, 4, {-1, -1, 12, 14}},
    {2, 8, {10, 11, 12, 13, 14, 15, 16, 17}, 4, -4, 4, 0, 4, {13, 12, 11, 10}},
    {2, 4, {10, 11, 12, 13}, 4, -4, 4, 0, 4, {-1, 12, 11, 10}},
    {2, 4, {10, 11, 12, 13}, 3, -4, 4, 0, 4, {12, 11, 10, 10}},
    {2, 4, {10, 11, 12, 13}, 2, -2, 4, 0, 4, {11, 10, 10, 10}},
    {2, 4, {10, 11, 12, 13}, 6, 4, 40, 0, 40, std::vector<int>(40, -1)},
    {2, 4, {10, 11, 12, 13}, -5, 4, 40, 0, 40, WholeLeft()},
    {2, 6, {10, 11, 12, 13, 14, 15, 16, 17}, 0, 4, 6, 4, 4, {-1, -1, -1, -1, 10, 11}},
    // Bilinear.
    {1, 4, {0, 64, 128, 255}, 0, 4, 8, 0, 8, {0, 16, 48, 80, 112, 159, 223, 255}},
    {1, 8, {0, 10, 20, 30, 40, 50, 60, 70}, 0, 8, 4, 0, 4, {5, 25, 45, 65}},
    {1, 3, {0, 90, 180}, 0, 3, 2, 0, 2, {22, 157}},
    {1, 2, {100, 200}, 0, 2, 4, 0, 4, {100, 125, 175, 150}},
    {1, 4, {10, 20, 30, 40}, -2, 4, 8, 0, 8, {-1, -1, 10, 10, 10, 12, 17, 22}},
    {1, 4, {10, 20, 30, 40}, -4, 4, 16, 0, 16, {-1, -1, -1, -1, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
    {1, 4, {10, 20, 30, 40}, 6, 4, 16, 0, 16, std::vector<int>(16, -1)},
    {1, 4, {10, 20, 30, 40}, 2, 4, 8, 0, 8, {27, 32, 37, 40, -1, -1, -1, -1}},
    {1, 4, {10, 20, 30, 40}, 3, -4, 4, 0, 4, {30, 20, 10, 10}},
    {1, 4, {10, 20, 30, 40}, 4, -4, 4, 0, 4, {-1, 30, 20, 10}},
    {1, 8, {10, 20, 30, 40, 50, 60, 70, 80}, 4, -4, 4, 0, 4, {40, 30, 20, 10}},
    {1, 4, {10, 20, 30, 40}, -4, 2, 10, 0, 10, {-1, -1, -1, -1, 10, -1, -1, -1, -1, -1}},
    {1, 8, {255, 254, 1, 0, 0, 0, 0, 0}, 0, 8, 4, 0, 4, {254, 0, 0, 0}},
    {1, 4, {10, 20, 30, 40}, 0, 4, 8, -1, 4, {20, 30, 40, -1, -1, -1, -1, -1}},
    // A 1 x 1 source stretched over the destination fills it.
    {2, 1, {10, 0, 0, 0}, 0, 1, 8, 0, 8, std::vector<int>(8, 10)},
    {1, 1, {10, 10, 10, 10}, 0, 1, 8, 0, 8, std::vector<int>(8, 10)},
    // At scale 2, a source start 3 left of the plane skips 3 destination
    // columns (the start overhang is not scaled).
    {2, 4, {10, 11, 12, 13}, -3, 4, 8, 0, 8, {-1, -1, -1, 10, 10, 10, 10, 10}},
    // 0 and 255 halfway give 127; a weight of 127 gives 253 (only the first
    // destination column lies on the plane).
    {1, 4, {0, 255, 0, 0}, 0, 2, 1, 0, 1, {127}},
    {1, 4, {0, 255, 0, 0}, 0, 191, 1, 0, 64, {253}},
    // Doubling: weights 96, 32, 96, 32 on the taps (0,0), (0,1), (0,1) and
    // (1,2), the last in the spare column.
    {1, 2, {0, 128, 255, 0}, 0, 2, 4, 0, 4, {0, 32, 96, 159}},
};
}  // namespace graphics_test
