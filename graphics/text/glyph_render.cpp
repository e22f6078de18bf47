/*
 * Turns one character code into pixels on a surface. CTextArea::DrawGlyph selects the font size,
 * drops cells that cannot touch the target and picks one of two renderers by a flag of the target.
 * The renderers build text, underline, outlines and shadow in scratch surfaces and lay them down
 * from back to front. Underneath, BlitGlyph finds the glyph and a GlyphWriter turns its nibbles
 * into pixels, while BlitGlyphLayer moves finished layers. CreateGlyphScratchSurfaces must have
 * succeeded before effects can appear.
 */
#include "graphics/text/glyph_render.h"

#include <algorithm>

#include "foundation/sjis_string.h"
#include "graphics/surface/fills.h"
#include "graphics/text/font.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"

const GlyphLevels kGlyphLevelsCurved = {0, 25, 49, 74, 97, 120, 142, 162, 181, 197, 212, 225, 236, 244, 251, 255};
const GlyphLevels kGlyphLevelsLinear = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255};

namespace {

// Alpha-tested copy and blend with alpha max, the normal operator.
constexpr int kOpAlphaTest = 4 * kBlitOpNormal + kAlphaTest;
constexpr int kOpBlendMax = 4 * kBlitOpNormal + kAlphaBlendMax;

constexpr uint16_t kUnderlineSingle = 0x5F00;  // '_'
constexpr uint16_t kUnderlineDouble = 0x5181;  // 8151, first byte low

// One set shared by all text areas, so the contents matter only while one glyph is drawn. 0 holds
// the text and 3 the underline; 1 and 2 are working space for outlines and shadow. The largest
// cell of 64 plus a 4 pixel margin needs 68, which fits in the side of 72.
COrvexSurface g_scratch[kGlyphScratchCount];
bool g_scratch_ready = false;

// The colour rules of the three writers.
struct SolidColour {
  // Takes the rectangle and second colour without using them, so that WriteGlyph can construct
  // every colour rule the same way.
  uint32_t a;
  SolidColour(const IntRect&, uint32_t colour_a, uint32_t) : a(colour_a) {}
  uint32_t At(int, int) const { return a; }
};
// Row 0 gets colour_a and the last row colour_b: LerpColour starts from its second argument, hence
// the swapped order in At. A 20 row glyph has 19 steps.
struct GradientRows {
  uint32_t a, b;
  int steps;
  GradientRows(const IntRect& r, uint32_t colour_a, uint32_t colour_b) : a(colour_a), b(colour_b), steps(r.h - 1) {}
  uint32_t At(int, int row) const { return LerpColour(b, a, row, steps); }
};
struct GradientColumns {
  uint32_t a, b;
  int steps;
  // Rounds an odd width up to even before taking one off: 20 columns give 19 steps, 5 columns give
  // 5.
  GradientColumns(const IntRect& r, uint32_t colour_a, uint32_t colour_b)
      : a(colour_a), b(colour_b), steps(((r.w + 1) & ~1) - 1) {}
  uint32_t At(int column, int) const { return LerpColour(b, a, column, steps); }
};

template <typename Colour>
void WriteGlyph(const IntRect& rect, const uint8_t* glyph, COrvexSurface* target, uint32_t colour_a, uint32_t colour_b,
                uint8_t opacity, const GlyphLevels& levels) {
  if (glyph == nullptr || target == nullptr || target->m_pixels == nullptr || opacity == 0 || rect.w <= 0 ||
      rect.h <= 0) {
    return;
  }
  // Marked before clipping, so a rectangle that lies wholly outside still counts as a write.
  target->MarkWritten();
  const Colour colour(rect, colour_a, colour_b);
  // Clips in glyph coordinates, so gx and gy index the glyph directly. With rect.x = -3 the loop
  // starts at column 3, which lands on target column 0. The 64-bit sums cannot overflow for
  // extreme positions.
  const int64_t x0 = std::max<int64_t>(0, -int64_t{rect.x});
  const int64_t y0 = std::max<int64_t>(0, -int64_t{rect.y});
  const int64_t x1 = std::min<int64_t>(rect.w, int64_t{target->m_width} - rect.x);
  const int64_t y1 = std::min<int64_t>(rect.h, int64_t{target->m_height} - rect.y);
  const int row_bytes = rect.w / 2;
  for (int64_t gy = y0; gy < y1; ++gy) {
    uint32_t* row = target->m_pixels + (rect.y + gy) * target->m_pitch + rect.x;
    const uint8_t* bits = glyph + gy * row_bytes;
    for (int64_t gx = x0; gx < x1; ++gx) {
      const uint8_t b = bits[gx / 2];
      if (b == 0) {  // both pixels of the byte are empty
        // Moves to the odd pixel of this byte, and the loop's increment then reaches the next
        // byte: 4 becomes 5, then 6. If clipping started the row on an odd column, the value stays
        // as it is.
        gx |= 1;
        continue;
      }
      const int n = (gx & 1) ? b >> 4 : b & 15;
      if (n == 0) continue;
      // The added 1 makes opacity 255 exact: 256 * level >> 8 is the level itself. Opacity 127
      // turns level 255 into 127.
      const uint32_t level = ((opacity + 1u) * levels[static_cast<size_t>(n)]) >> 8;
      // Alpha never drops where glyphs overlap, but the RGB below is replaced even when the old
      // alpha was the higher one.
      const uint32_t alpha = std::max(level, row[gx] >> 24);
      row[gx] = (alpha << 24) | (colour.At(static_cast<int>(gx), static_cast<int>(gy)) & 0xFFFFFF);
    }
  }
}

uint8_t AlphaOf(uint32_t colour) { return static_cast<uint8_t>(colour >> 24); }

// Clears what the passes of one glyph read: the cell with the widest
// outline's margin. The rest of a scratch surface is never read.
void ClearScratch(COrvexSurface* s, IntSize cell) { s->FillRect({0, 0, cell.w + 4, cell.h + 4}, 0); }

// The vertical gradient wins when both gradient bits are set.
GlyphWriter ColourWriter(uint8_t effect) {
  if (effect & kTextEffectGradientV) return WriteGlyphGradientV;
  if (effect & kTextEffectGradientH) return WriteGlyphGradientH;
  return WriteGlyphSolid;
}

// The glyph in the area's text colours: gradients at full opacity, solid
// text at `solid_opacity`.
void DrawTextColour(COrvexSurface* target, uint16_t code, IntPoint at, const GlyphLevels& levels, uint8_t solid_opacity,
                    CTextArea* area) {
  // The writer's address tells solid text from gradients, so a gradient ignores the opacity passed
  // in.
  const GlyphWriter writer = ColourWriter(area->m_effect);
  const uint8_t opacity = writer == WriteGlyphSolid ? solid_opacity : 255;
  BlitGlyph(target, code, area->m_colour, area->m_colour2, opacity, writer, levels, at, area);
}

// The outline of the glyph in `edge`: the glyph drawn into S2, stamped into
// S1 at every border position of a (2r+1) square, S1 blitted onto the
// target around the glyph.
void DrawOutline(COrvexSurface* target, uint16_t code, IntPoint at, IntSize cell, int radius, uint32_t edge,
                 const GlyphLevels& levels, int final_op, CTextArea* area) {
  COrvexSurface* s1 = &g_scratch[1];
  COrvexSurface* s2 = &g_scratch[2];
  ClearScratch(s2, cell);
  // The edge colour's alpha goes into the pixels here, which is why the final blit of the outline
  // uses 255.
  BlitGlyph(s2, code, edge, 0, AlphaOf(edge), WriteGlyphSolid, levels, {0, 0}, area);
  ClearScratch(s1, cell);
  const int side = 2 * radius;
  for (int y = 0; y <= side; ++y) {
    for (int x = 0; x <= side; ++x) {
      // Skips the inside of the square: radius 1 leaves 8 stamps of 9, radius 2 leaves 16 of 25.
      // The middle is covered by the text drawn later.
      if (x != 0 && x != side && y != 0 && y != side) continue;
      BlitGlyphLayer({0, 0}, cell, s1, s2, {x, y}, 255, kOpAlphaTest);
    }
  }
  // The stamps are centred on offset (radius, radius) in S1, so the layer moves back by that much.
  // A 20 pixel cell at {100, 50} with radius 2 goes down as 24 by 24 at {98, 48}.
  BlitGlyphLayer({0, 0}, {cell.w + side, cell.h + side}, target, s1, {at.x - radius, at.y - radius}, 255, final_op);
}

// Puts the alpha of solid text into the pixels when the glyph is written and blits the layers at
// 255, unlike RenderB. Outlines and shadow are made from the character alone; the underline gets
// neither.
void RenderA(COrvexSurface* target, uint16_t code, uint16_t underline, IntPoint at, IntSize cell, CTextArea* area) {
  const GlyphLevels& levels = kGlyphLevelsCurved;
  const uint8_t effect = area->m_effect;
  const bool underlined = (effect & kTextEffectUnderline) != 0;
  // Without scratch surfaces the requested outline and shadow are dropped, while the underline is
  // still drawn.
  if ((effect & kTextEffectShadowOrOutline) == 0 || !g_scratch_ready) {
    DrawTextColour(target, code, at, levels, AlphaOf(area->m_colour), area);
    if (underlined) DrawTextColour(target, underline, at, levels, AlphaOf(area->m_colour), area);
    return;
  }
  COrvexSurface* s0 = &g_scratch[0];
  COrvexSurface* s3 = &g_scratch[3];
  ClearScratch(s0, cell);
  ClearScratch(s3, cell);
  DrawTextColour(s0, code, {0, 0}, levels, AlphaOf(area->m_colour), area);
  if (underlined) DrawTextColour(s3, underline, {0, 0}, levels, AlphaOf(area->m_colour), area);
  const bool thin = (effect & kTextEffectThinOutline) != 0;
  const bool thick = (effect & kTextEffectThickOutline) != 0;
  const bool shadow = (effect & kTextEffectShadow) != 0;
  // The wider outline goes first so that the thin one, the shadow and the text land on top of it.
  // Once something lies underneath, the thin outline and the shadow switch to blending.
  if (thick) DrawOutline(target, code, at, cell, 2, area->m_edge_colour2, levels, kOpAlphaTest, area);
  if (thin)
    DrawOutline(target, code, at, cell, 1, area->m_edge_colour, levels, thick ? kOpBlendMax : kOpAlphaTest, area);
  if (shadow) {
    COrvexSurface* s2 = &g_scratch[2];
    // DrawOutline may have left its glyph here, so the surface is cleared again before the shadow
    // is drawn.
    ClearScratch(s2, cell);
    BlitGlyph(s2, code, area->m_edge_colour, 0, AlphaOf(area->m_edge_colour), WriteGlyphSolid, levels, {0, 0}, area);
    BlitGlyphLayer({0, 0}, cell, target, s2, {at.x, at.y + 1}, 255, (thin || thick) ? kOpBlendMax : kOpAlphaTest);
  }
  BlitGlyphLayer({0, 0}, cell, target, s0, at, 255, shadow ? kOpAlphaTest : kOpBlendMax);
  if (underlined) BlitGlyphLayer({0, 0}, cell, target, s3, at, 255, kOpAlphaTest);
}

// Keeps the text layers at full opacity and applies the alpha of m_colour when they are blitted. A
// gradient therefore fades with that alpha here, which it does not do in RenderA.
void RenderB(COrvexSurface* target, uint16_t code, uint16_t underline, IntPoint at, IntSize cell, CTextArea* area) {
  const GlyphLevels& levels = kGlyphLevelsLinear;
  const uint8_t effect = area->m_effect;
  const bool underlined = (effect & kTextEffectUnderline) != 0;
  if (!g_scratch_ready) {
    DrawTextColour(target, code, at, levels, AlphaOf(area->m_colour), area);
    if (underlined) DrawTextColour(target, underline, at, levels, AlphaOf(area->m_colour), area);
    return;
  }
  COrvexSurface* s0 = &g_scratch[0];
  COrvexSurface* s3 = &g_scratch[3];
  ClearScratch(s0, cell);
  ClearScratch(s3, cell);
  // Full opacity on purpose: the colour's alpha comes with the last blits, and giving it here as
  // well would apply it twice.
  DrawTextColour(s0, code, {0, 0}, levels, 255, area);
  if (underlined) DrawTextColour(s3, underline, {0, 0}, levels, 255, area);
  if (effect & kTextEffectThickOutline)
    DrawOutline(target, code, at, cell, 2, area->m_edge_colour2, levels, kOpBlendMax, area);
  if (effect & kTextEffectThinOutline)
    DrawOutline(target, code, at, cell, 1, area->m_edge_colour, levels, kOpBlendMax, area);
  if (effect & kTextEffectShadow) {
    // S1 can be reused because the outlines that needed it are already on the target.
    COrvexSurface* s1 = &g_scratch[1];
    ClearScratch(s1, cell);
    BlitGlyph(s1, code, area->m_edge_colour, 0, 255, WriteGlyphSolid, levels, {0, 0}, area);
    BlitGlyphLayer({0, 0}, cell, target, s1, {at.x, at.y + 1}, AlphaOf(area->m_edge_colour), kOpBlendMax);
  }
  BlitGlyphLayer({0, 0}, cell, target, s0, at, AlphaOf(area->m_colour), kOpBlendMax);
  if (underlined) BlitGlyphLayer({0, 0}, cell, target, s3, at, AlphaOf(area->m_colour), kOpBlendMax);
}

}  // namespace

// These three functions give the template instances plain addresses that fit GlyphWriter and that
// ColourWriter can return.
void WriteGlyphSolid(const IntRect& rect, const uint8_t* glyph, COrvexSurface* target, uint32_t colour_a,
                     uint32_t colour_b, uint8_t opacity, const GlyphLevels& levels) {
  WriteGlyph<SolidColour>(rect, glyph, target, colour_a, colour_b, opacity, levels);
}

void WriteGlyphGradientV(const IntRect& rect, const uint8_t* glyph, COrvexSurface* target, uint32_t colour_a,
                         uint32_t colour_b, uint8_t opacity, const GlyphLevels& levels) {
  WriteGlyph<GradientRows>(rect, glyph, target, colour_a, colour_b, opacity, levels);
}

void WriteGlyphGradientH(const IntRect& rect, const uint8_t* glyph, COrvexSurface* target, uint32_t colour_a,
                         uint32_t colour_b, uint8_t opacity, const GlyphLevels& levels) {
  WriteGlyph<GradientColumns>(rect, glyph, target, colour_a, colour_b, opacity, levels);
}

// Step 0 gives b and step equal to steps gives a. From b = 255 to a = 0 at step 10 of 19: -2550 /
// 19 truncates to -134, so the channel is 121.
uint32_t LerpColour(uint32_t a, uint32_t b, int step, int steps) {
  // A glyph one row high has 0 steps; the minimum of 1 avoids dividing by zero.
  const int64_t n = std::max(steps, 1);
  uint32_t out = b & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int64_t ca = (a >> shift) & 0xFF;
    const int64_t cb = (b >> shift) & 0xFF;
    const int64_t c = cb + int64_t{step} * (ca - cb) / n;
    out |= static_cast<uint32_t>(c & 0xFF) << shift;
  }
  return out;
}

// The size comes from the font's current selection and the area is only tested for null, so
// SelectFontSize has to run first, as DrawGlyph does. At size 1 a single-byte glyph is 12 by 24
// and a double-byte one 24 by 24.
void BlitGlyph(COrvexSurface* target, uint16_t code, uint32_t colour_a, uint32_t colour_b, uint8_t opacity,
               GlyphWriter writer, const GlyphLevels& levels, IntPoint position, CTextArea* area) {
  const FontData* font = TextFont();
  if (font == nullptr || area == nullptr || writer == nullptr) return;
  const GlyphRef glyph = FindGlyph(code, *font);
  const CellSize cell = GetFontCellSize(-1, *font);
  if (glyph.glyph == nullptr || cell.height == 0) return;
  writer(IntRect{position.x, position.y, cell.half_width * glyph.width, cell.height}, glyph.glyph, target, colour_a,
         colour_b, opacity, levels);
}

void BlitGlyphLayer(IntPoint source_position, IntSize size, COrvexSurface* dest, COrvexSurface* source,
                    IntPoint dest_position, uint8_t opacity, int op) {
  BlitSurfaceEx(IntRect{dest_position.x, dest_position.y, size.w, size.h},
                IntRect{source_position.x, source_position.y, size.w, size.h}, dest, source, opacity, kTintNeutral,
                kGeomUnscaled, op);
}

int CreateGlyphScratchSurfaces(hvgl::IMemoryAllocator* allocator) {
  ReleaseGlyphScratchSurfaces();
  for (COrvexSurface& s : g_scratch) {
    if (s.Create(kGlyphScratchSide, kGlyphScratchSide, allocator) == 0) {
      // All or nothing: surfaces already made are given back, so the renderers never meet a
      // partial set.
      ReleaseGlyphScratchSurfaces();
      return 0;
    }
  }
  g_scratch_ready = true;
  return 1;
}

void ReleaseGlyphScratchSurfaces() {
  for (COrvexSurface& s : g_scratch) s.Release();
  // Sends both renderers back to direct drawing, so they do not touch released surfaces.
  g_scratch_ready = false;
}

COrvexSurface* GlyphScratchSurface(int i) {
  if (!g_scratch_ready || i < 0 || i >= kGlyphScratchCount) return nullptr;
  return &g_scratch[i];
}

void CTextArea::DrawGlyph(IntPoint position, uint16_t code) {
  COrvexSurface* target = m_p_target;
  if (target == nullptr) return;
  FontData* font = TextFont();
  if (font == nullptr) return;
  // The record is shared by all areas, so the size is chosen again for each glyph; an unchanged
  // size returns at once.
  SelectFontSize(font, m_font_size);
  const CellSize cell = GetFontCellSize(-1, *font);
  if (cell.height == 0) return;
  const bool double_byte = IsSjisLeadByte(static_cast<unsigned char>(code & 0xFF));
  const uint16_t underline = double_byte ? kUnderlineDouble : kUnderlineSingle;
  // The full square cell is used for single-byte characters too, so one size serves both kinds.
  const IntSize size{2 * cell.half_width, cell.height};
  // A cell wholly off the target writes nothing, outline (2 px) and shadow
  // (1 px down) included: skip its rendering, the cost of long clipped lines.
  constexpr int kEffectReach = 2;
  // With a 20 pixel cell, x = -22 is skipped because -22 + 20 + 2 is 0, while x = -21 is still
  // rendered.
  if (position.x + size.w + kEffectReach <= 0 || position.x - kEffectReach >= target->m_width ||
      position.y + size.h + kEffectReach <= 0 || position.y - kEffectReach >= target->m_height) {
    // The text mark is set even when nothing is drawn, but MarkWritten is not called.
    target->m_flags |= kSurfaceTextMark;
    return;
  }
  if (target->m_flags & kSurfaceGlyphRenderer) {
    RenderA(target, code, underline, position, size, this);
  } else {
    RenderB(target, code, underline, position, size, this);
  }
  target->MarkWritten();
  target->m_flags |= kSurfaceTextMark;
}
