// A naive glyph renderer written straight from the rules of the two
// renderers: per-pixel writers and every pass through the reference blit
// model. The oracle of the glyph renderer's tests and of the golden frames.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"

class CTextArea;

namespace glyph_reference {

// Draws `code` at `at` onto the area's target as CTextArea::DrawGlyph
// does, with `sse2_flag` as the dispatcher's bit 9. Scratch surfaces of its
// own; with `with_scratch` false it draws as the renderer does without them.
void DrawGlyph(const CTextArea& area, IntPoint at, uint16_t code, uint32_t sse2_flag, bool with_scratch = true);

}  // namespace glyph_reference
