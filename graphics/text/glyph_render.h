// Drawing one character of a text area: the glyph's 16 coverage levels
// become alpha, the text colour (solid or a gradient) the pixel colour, and
// the shadow, outlines and underline are composed through four 72x72
// scratch surfaces. Two renderers: A (the target's kSurfaceGlyphRenderer
// flag set, curved levels, plain text drawn directly) and B (linear levels,
// every glyph through the scratch surfaces).
#pragma once

#include <array>
#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"

namespace hvgl {
class IMemoryAllocator;
}
class CTextArea;

using GlyphLevels = std::array<uint8_t, 16>;
extern const GlyphLevels kGlyphLevelsCurved;  // renderer A
extern const GlyphLevels kGlyphLevelsLinear;  // renderer B: n * 17

inline constexpr int kGlyphScratchSide = 72;
inline constexpr int kGlyphScratchCount = 4;

// Pixel writers: for each pixel of the glyph rectangle inside the target
// whose nibble n is not 0, level = ((opacity + 1) * levels[n]) >> 8 and the
// pixel becomes (max(level, its alpha) << 24) | the colour's RGB. Opacity 0
// writes nothing. The glyph holds rect.w / 2 bytes per row.
//   Solid: colour_a.
//   GradientV: row r of h: LerpColour(colour_b, colour_a, r, h - 1).
//   GradientH: column c of w rounded up to even: LerpColour(colour_b,
//   colour_a, c, even_w - 1).
using GlyphWriter = void (*)(const IntRect& rect, const uint8_t* glyph, COrvexSurface* target, uint32_t colour_a,
                             uint32_t colour_b, uint8_t opacity, const GlyphLevels& levels);
void WriteGlyphSolid(const IntRect& rect, const uint8_t* glyph, COrvexSurface* target, uint32_t colour_a,
                     uint32_t colour_b, uint8_t opacity, const GlyphLevels& levels);
void WriteGlyphGradientV(const IntRect& rect, const uint8_t* glyph, COrvexSurface* target, uint32_t colour_a,
                         uint32_t colour_b, uint8_t opacity, const GlyphLevels& levels);
void WriteGlyphGradientH(const IntRect& rect, const uint8_t* glyph, COrvexSurface* target, uint32_t colour_a,
                         uint32_t colour_b, uint8_t opacity, const GlyphLevels& levels);

// Per channel R, G, B: b + step * (a - b) / max(steps, 1), signed; alpha
// from b.
uint32_t LerpColour(uint32_t a, uint32_t b, int step, int steps);

// Looks the character up in the text font at the area's size and runs the
// writer at `position`. Nothing without a font.
void BlitGlyph(COrvexSurface* target, uint16_t code, uint32_t colour_a, uint32_t colour_b, uint8_t opacity,
               GlyphWriter writer, const GlyphLevels& levels, IntPoint position, CTextArea* area);

// One unscaled blit with tint 0x40404040 and no depth.
void BlitGlyphLayer(IntPoint source_position, IntSize size, COrvexSurface* dest, COrvexSurface* source,
                    IntPoint dest_position, uint8_t opacity, int op);

// Four cleared 72x72 surfaces from the allocator; an earlier set is
// released first. 1 when all four exist, else 0 (glyphs then draw plain,
// without effects).
int CreateGlyphScratchSurfaces(hvgl::IMemoryAllocator* allocator);
void ReleaseGlyphScratchSurfaces();
// Scratch surface i (0..3) when the set exists, else null.
COrvexSurface* GlyphScratchSurface(int i);
