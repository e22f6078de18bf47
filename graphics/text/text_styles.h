// The numbered text styles: colours and effects a text area takes in one
// call, by widgets directly and by the colour escapes of a text.
#pragma once

#include <array>
#include <cstdint>

class CTextArea;

// Effect bits of CTextArea::m_effect.
inline constexpr uint8_t kTextEffectShadow = 0x01;        // one pixel below, in the edge colour
inline constexpr uint8_t kTextEffectThinOutline = 0x02;   // 3x3 ring in the edge colour
inline constexpr uint8_t kTextEffectThickOutline = 0x04;  // 5x5 ring in the outer edge colour
inline constexpr uint8_t kTextEffectUnderline = 0x08;     // the low line glyph over the character
inline constexpr uint8_t kTextEffectGradientV = 0x10;     // colour (top) to colour2 (bottom)
inline constexpr uint8_t kTextEffectGradientH = 0x20;     // colour (left) to colour2 (right), without 0x10
inline constexpr uint8_t kTextEffectShadowOrOutline = 0x07;

struct TextStyle {
  uint32_t colour;
  uint32_t colour2;
  uint32_t edge_colour;
  uint32_t edge_colour2;
  int32_t kind;
};

inline constexpr int kTextStyleCount = 83;
extern const std::array<TextStyle, kTextStyleCount> kTextStyles;

// Effect bits of a style kind: 1 thin outline, 2 thin and thick, 3 the
// same with the vertical gradient, 4 underline, 8 shadow; others none.
uint8_t TextEffectOfKind(int kind);

// Applies style n (0..82) to the area: effect bits, colours and edge
// colours. Returns the style's kind, or 0 with nothing changed for a null
// area or a style outside the table.
int SetTextAreaStyle(int n, CTextArea* area);
