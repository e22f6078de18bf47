/*
 * Draws one character in plain per-pixel code so a real renderer's pixels can be compared with it.
 * DrawGlyph picks the font size, looks up the character and its underline with Find, and reads the
 * effect bits. Without effects or scratch surfaces, Write puts the glyph straight on the target.
 * Otherwise Write fills scratch surfaces and Layer composes them through the reference blit, back
 * to front: wide outline, narrow outline, shadow, text, underline. Bit 2 of the target's flags
 * selects the coverage curve and a different set of operators. The scratch surfaces are shared by
 * all calls, so each pass clears the ones it uses first.
 */
#include "tests/graphics/text/support/glyph_reference.h"

#include <algorithm>
#include <memory>

#include "graphics/kernels/reference/reference.h"
#include "graphics/text/font.h"
#include "graphics/text/text_area.h"

namespace glyph_reference {
namespace {

constexpr int kCurved[16] = {0, 25, 49, 74, 97, 120, 142, 162, 181, 197, 212, 225, 236, 244, 251, 255};

// Turns a 4-bit coverage into 0 to 255. The straight form reaches both ends exactly, as 15 * 17 =
// 255; the curve lifts the middle, so 8 gives 181 instead of 136.
int Level(int n, bool curved) { return curved ? kCurved[n] : n * 17; }

// b + step * (a - b) / steps per colour channel, alpha of b.
uint32_t Lerp(uint32_t a, uint32_t b, int step, int steps) {
  // A glyph one row high passes steps as 0, which would divide by zero.
  if (steps < 1) steps = 1;
  uint32_t out = b & 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    // Multiplying before dividing keeps the precision, and the division truncates toward zero.
    // From b = 255 to a = 0, step 1 of 2 gives 255 + (-255 / 2) = 128.
    const int c = cb + step * (ca - cb) / steps;
    out |= static_cast<uint32_t>(c & 0xFF) << shift;
  }
  return out;
}

enum class Paint { kSolid, kRows, kColumns };

struct Glyph {
  const uint8_t* bits = nullptr;
  int w = 0, h = 0;
};

Glyph Find(uint16_t code) {
  FontData* font = TextFont();
  if (font == nullptr) return {};
  const GlyphRef g = FindGlyph(code, *font);
  // The width in pixels follows from the glyph's own count of half cells, so half-width and
  // full-width characters share this path.
  const CellSize cell = GetFontCellSize(-1, *font);
  return {g.glyph, cell.half_width * g.width, cell.height};
}

void Write(COrvexSurface& dst, const Glyph& g, IntPoint at, uint32_t colour_a, uint32_t colour_b, Paint paint,
           int opacity, bool curved) {
  if (g.bits == nullptr || opacity == 0) return;
  const int even_w = g.w % 2 == 0 ? g.w : g.w + 1;
  for (int gy = 0; gy < g.h; ++gy) {
    for (int gx = 0; gx < g.w; ++gx) {
      const int tx = at.x + gx, ty = at.y + gy;
      if (tx < 0 || ty < 0 || tx >= dst.m_width || ty >= dst.m_height) continue;
      // Two pixels share a byte, the left one in the low four bits, so a row takes w / 2 bytes.
      const uint8_t byte = g.bits[gy * (g.w / 2) + gx / 2];
      const int n = gx % 2 == 1 ? byte >> 4 : byte & 15;
      if (n == 0) continue;
      // Adding 1 to the opacity makes 255 an exact identity: 256 * level >> 8 is level. Opacity
      // 127 turns 255 into 127.
      const uint32_t level = static_cast<uint32_t>(((opacity + 1) * Level(n, curved)) >> 8);
      uint32_t colour = colour_a;
      // Lerp returns its second colour at step 0, so the gradient starts at colour_a in the top
      // row and ends at colour_b in the bottom one.
      if (paint == Paint::kRows) colour = Lerp(colour_b, colour_a, gy, g.h - 1);
      if (paint == Paint::kColumns) colour = Lerp(colour_b, colour_a, gx, even_w - 1);
      uint32_t& px = dst.m_pixels[ty * dst.m_pitch + tx];
      // Colour is replaced, not blended, while alpha only grows. The alpha byte of the colour is
      // dropped here and counts only through the opacity.
      px = (std::max(level, px >> 24) << 24) | (colour & 0xFFFFFF);
    }
  }
}

void Layer(COrvexSurface& dst, COrvexSurface& src, IntPoint to, IntSize size, int opacity, int op, uint32_t flag) {
  BlitDescriptor d;
  d.m_p_source = &src;
  d.m_src_w = d.m_dst_w = size.w;
  d.m_src_h = d.m_dst_h = size.h;
  d.m_dst_x = to.x;
  d.m_dst_y = to.y;
  d.m_opacity = static_cast<uint8_t>(opacity);
  d.m_tint = 0x40404040;
  d.m_operator = op;  // 1: alpha test, 3: blend with alpha max
  blit_reference::ReferenceDispatch(dst, d, flag);
}

struct Scratch {
  COrvexSurface s[4];
  bool ok = true;
};

void Clear(COrvexSurface& s) { std::fill(s.m_pixels, s.m_pixels + s.m_pitch * s.m_height, 0u); }

}  // namespace

void DrawGlyph(const CTextArea& area, IntPoint at, uint16_t code, uint32_t flag, bool with_scratch) {
  COrvexSurface& target = *area.m_p_target;
  FontData* font = TextFont();
  if (font == nullptr) return;
  // The size must be selected before Find and the cell reads below, which pass -1 instead of a
  // size.
  SelectFontSize(font, area.m_font_size);
  const Glyph glyph = Find(code);
  // The first byte sits in the low half of the code, so this is the Shift-JIS lead byte test. It
  // picks an underscore as wide as the character.
  const bool double_byte = ((code & 0xFF) >= 0x81 && (code & 0xFF) <= 0x9F) || (code & 0xFF) >= 0xE0;
  const Glyph underline = Find(double_byte ? 0x5181 : 0x5F00);
  const IntSize cell{2 * GetFontCellSize(-1, *font).half_width, GetFontCellSize(-1, *font).height};
  const uint8_t e = area.m_effect;
  const Paint paint = (e & 0x10) ? Paint::kRows : (e & 0x20) ? Paint::kColumns : Paint::kSolid;
  const auto alpha = [](uint32_t c) { return static_cast<int>(c >> 24); };
  const bool curved = (target.m_flags & 2) != 0;
  const int text_opacity = paint == Paint::kSolid ? alpha(area.m_colour) : 255;

  // Built on the first call and kept for the whole run. A 64-pixel cell with an outline of radius
  // 2 needs 68 pixels each way, which fits in 72.
  static Scratch* scratch = [] {
    auto* s = new Scratch;
    for (COrvexSurface& surface : s->s) {
      surface.m_width = surface.m_height = 72;
      surface.m_pitch = 72;
      surface.m_rows = 72;
      surface.m_pixels = new uint32_t[72 * 72]();
    }
    return s;
  }();
  COrvexSurface* S = scratch->s;

  const auto outline = [&](int radius, uint32_t edge, int edge_opacity, int final_op) {
    Clear(S[2]);
    Write(S[2], glyph, {0, 0}, edge, 0, Paint::kSolid, edge_opacity, curved);
    Clear(S[1]);
    for (int y = 0; y <= 2 * radius; ++y) {
      for (int x = 0; x <= 2 * radius; ++x) {
        // Only the rim of the square is stamped: 8 positions for radius 1, 16 for radius 2. S[1]
        // and S[2] are overwritten, so the text and underline wait in S[0] and S[3].
        if (x == 0 || y == 0 || x == 2 * radius || y == 2 * radius) Layer(S[1], S[2], {x, y}, cell, 255, 1, flag);
      }
    }
    Layer(target, S[1], {at.x - radius, at.y - radius}, {cell.w + 2 * radius, cell.h + 2 * radius}, 255, final_op,
          flag);
  };

  if (curved) {
    if ((e & 7) == 0 || !with_scratch) {
      Write(target, glyph, at, area.m_colour, area.m_colour2, paint, text_opacity, true);
      if (e & 8) Write(target, underline, at, area.m_colour, area.m_colour2, paint, text_opacity, true);
      return;
    }
    Clear(S[0]);
    Clear(S[3]);
    Write(S[0], glyph, {0, 0}, area.m_colour, area.m_colour2, paint, text_opacity, true);
    if (e & 8) Write(S[3], underline, {0, 0}, area.m_colour, area.m_colour2, paint, text_opacity, true);
    if (e & 4) outline(2, area.m_edge_colour2, alpha(area.m_edge_colour2), 1);
    // The first layer to reach the target uses operator 1 and later outlines or shadows use 3, so
    // the choice depends on whether a wider outline came before.
    if (e & 2) outline(1, area.m_edge_colour, alpha(area.m_edge_colour), (e & 4) ? 3 : 1);
    if (e & 1) {
      Clear(S[2]);
      Write(S[2], glyph, {0, 0}, area.m_edge_colour, 0, Paint::kSolid, alpha(area.m_edge_colour), true);
      Layer(target, S[2], {at.x, at.y + 1}, cell, 255, (e & 6) ? 3 : 1, flag);
    }
    Layer(target, S[0], at, cell, 255, (e & 1) ? 1 : 3, flag);
    if (e & 8) Layer(target, S[3], at, cell, 255, 1, flag);
    return;
  }
  if (!with_scratch) {
    Write(target, glyph, at, area.m_colour, area.m_colour2, paint, text_opacity, false);
    if (e & 8) Write(target, underline, at, area.m_colour, area.m_colour2, paint, text_opacity, false);
    return;
  }
  Clear(S[0]);
  Clear(S[3]);
  // Written at full opacity because the colour's alpha is applied once, when S[0] is layered onto
  // the target at the end.
  Write(S[0], glyph, {0, 0}, area.m_colour, area.m_colour2, paint, 255, false);
  if (e & 8) Write(S[3], underline, {0, 0}, area.m_colour, area.m_colour2, paint, 255, false);
  if (e & 4) outline(2, area.m_edge_colour2, alpha(area.m_edge_colour2), 3);
  if (e & 2) outline(1, area.m_edge_colour, alpha(area.m_edge_colour), 3);
  if (e & 1) {
    Clear(S[1]);
    Write(S[1], glyph, {0, 0}, area.m_edge_colour, 0, Paint::kSolid, 255, false);
    Layer(target, S[1], {at.x, at.y + 1}, cell, alpha(area.m_edge_colour), 3, flag);
  }
  Layer(target, S[0], at, cell, alpha(area.m_colour), 3, flag);
  if (e & 8) Layer(target, S[3], at, cell, alpha(area.m_colour), 3, flag);
}

}  // namespace glyph_reference
