/*
 * Keeps the numbered text styles in a constant table and copies one of them into a text area. The
 * style number is the array index, so the row order is part of the contract with callers and with
 * the colour escapes in texts. A row's kind is first turned into effect bits; the two text colours
 * then go through the area's SetColours, while the effect bits and edge colours are written
 * straight to its fields. No state is held between calls, so the area alone remembers what was
 * applied.
 */
#include "graphics/text/text_styles.h"

#include "graphics/text/text_area.h"

// The number after each row is its index; inserting a row in the middle renumbers the styles
// behind it. The array length is kTextStyleCount: extra rows do not compile, and missing ones
// become zero-filled styles. Edge colours matter only where the kind draws an edge. Style 7, of
// kind 2, has its thin ring in 0xFF463730 and its outer ring in 0x6653433B, while kind 0 rows
// leave both at zero.
const std::array<TextStyle, kTextStyleCount> kTextStyles = {{
    {0xFFEFDFCE, 0, 0x00000000, 0x00000000, 0},  // 0
    {0xFFFF5D38, 0, 0x00000000, 0x00000000, 0},  // 1
    {0xFFB6F2FF, 0, 0x00000000, 0x00000000, 0},  // 2
    {0xFFFE79FF, 0, 0x00000000, 0x00000000, 0},  // 3
    {0xFF808080, 0, 0x00000000, 0x00000000, 0},  // 4
    {0xFFD9BD80, 0, 0x00000000, 0x00000000, 0},  // 5
    {0xFFD9BD80, 0, 0x00000000, 0x00000000, 0},  // 6
    {0xFFD9BD80, 0, 0xFF463730, 0x6653433B, 2},  // 7
    {0xFFEFDFCE, 0, 0x00000000, 0x00000000, 0},  // 8
    {0xFF898989, 0, 0x00000000, 0x00000000, 0},  // 9
    {0xFF2B101E, 0, 0x00000000, 0x00000000, 0},  // 10
    {0xFF2B101E, 0, 0x00000000, 0x00000000, 0},  // 11
    {0xFF1C1C1C, 0, 0x00000000, 0x00000000, 0},  // 12
    {0xFF272725, 0, 0x00000000, 0x00000000, 0},  // 13
    {0xFF2B101E, 0, 0x00000000, 0x00000000, 0},  // 14
    {0xFF2B101E, 0, 0x00000000, 0x00000000, 0},  // 15
    {0xFF1C1C1C, 0, 0x00000000, 0x00000000, 0},  // 16
    {0xFF272725, 0, 0x00000000, 0x00000000, 0},  // 17
    {0xFFEFDFCE, 0, 0xFF3B3B3B, 0x00000000, 1},  // 18
    {0xFFEFDFCE, 0, 0xFF3B3B3B, 0x00000000, 1},  // 19
    {0xFFD9BD80, 0, 0x00000000, 0x00000000, 0},  // 20
    {0xFFEFDFCE, 0, 0x00000000, 0x00000000, 0},  // 21
    {0xFFFF5D38, 0, 0x00000000, 0x00000000, 0},  // 22
    {0xFFB6F2FF, 0, 0x00000000, 0x00000000, 0},  // 23
    {0xFFFFDFBF, 0, 0x80793C2C, 0x00000000, 1},  // 24
    {0xFF451C15, 0, 0xFFFFFFFF, 0x00000000, 8},  // 25
    {0xFF896562, 0, 0xFFFFFFFF, 0x00000000, 8},  // 26
    {0xFF4B6433, 0, 0xFFE4FBBF, 0x00000000, 8},  // 27
    {0xFF272725, 0, 0xFFFFFFFF, 0x00000000, 8},  // 28
    {0xFF451C15, 0, 0xFFFFFFFF, 0x00000000, 8},  // 29
    {0xFFFDE0CA, 0, 0x00000000, 0x00000000, 0},  // 30
    {0xFFFFFFFF, 0, 0xFFFF861A, 0x47D92517, 2},  // 31
    {0xFFFFFFFF, 0, 0xFFFF861A, 0xFFD92517, 2},  // 32
    {0xFFA0A0A0, 0, 0x00000000, 0x00000000, 0},  // 33
    {0xFF2B100E, 0, 0x00000000, 0x00000000, 0},  // 34
    {0xFF2B100E, 0, 0x00000000, 0x00000000, 0},  // 35
    {0xFF1C1C1C, 0, 0x00000000, 0x00000000, 0},  // 36
    {0xFFD6C7B7, 0, 0x993E2424, 0x00000000, 1},  // 37
    {0xFFFFF6ED, 0, 0xD95C3D34, 0x00000000, 1},  // 38
    {0xFF2B100E, 0, 0x00000000, 0x00000000, 0},  // 39
    {0xFF2B100E, 0, 0x00000000, 0x00000000, 0},  // 40
    {0xFF1C1C1C, 0, 0x00000000, 0x00000000, 0},  // 41
    {0xFF272725, 0, 0x00000000, 0x00000000, 0},  // 42
    {0xFF2A170A, 0, 0x00000000, 0x00000000, 0},  // 43
    {0xFF79660C, 0, 0x00000000, 0x00000000, 0},  // 44
    {0xFF5F7749, 0, 0x00000000, 0x00000000, 0},  // 45
    {0xFF454542, 0, 0x00000000, 0x00000000, 0},  // 46
    {0xFFF0F0F0, 0, 0x00000000, 0x00000000, 0},  // 47
    {0xFFB1675E, 0, 0x00000000, 0x00000000, 0},  // 48
    {0xFFE8E0AB, 0, 0x00000000, 0x00000000, 0},  // 49
    {0xFFFFFFFF, 0, 0xFF134F17, 0x00000000, 1},  // 50
    {0xFFFFFFFF, 0, 0xFF7B3A13, 0x00000000, 1},  // 51
    {0xFFF8F8F8, 0, 0xFF080808, 0x54FFFF00, 2},  // 52
    {0xFFF8F8F8, 0, 0xFF644B00, 0x7AD9A300, 2},  // 53
    {0xFFFFFFFF, 0, 0xFF323232, 0x00000000, 1},  // 54
    {0xFFF6E59F, 0, 0xFF6A3906, 0x00000000, 1},  // 55
    {0xFFFFDFBF, 0, 0xFF000000, 0x00000000, 1},  // 56
    {0xFFD9BD80, 0, 0x00000000, 0x00000000, 0},  // 57
    {0xFFE0DACA, 0, 0xFF191919, 0xFF191919, 2},  // 58
    {0xFFFFFFFF, 0, 0xFF191919, 0xFF191919, 2},  // 59
    {0xFF2A2424, 0, 0xFFA9CA9A, 0xFFA9CA9A, 2},  // 60
    {0xFF8A8A8A, 0, 0xFF191919, 0xFF191919, 2},  // 61
    {0xFFF76360, 0, 0x00000000, 0x00000000, 4},  // 62
    {0xFFFF9A8F, 0, 0x00000000, 0x00000000, 4},  // 63
    {0xFFFF9C60, 0, 0x00000000, 0x00000000, 4},  // 64
    {0xFFBCFEFF, 0, 0xFF253570, 0x00000000, 1},  // 65
    {0xFFC8FF92, 0, 0xFF094608, 0x00000000, 1},  // 66
    {0xFF4BEE56, 0, 0x00000000, 0x00000000, 0},  // 67
    {0xFFFF672B, 0, 0x00000000, 0x00000000, 0},  // 68
    {0xFF6ABBFF, 0, 0x00000000, 0x00000000, 0},  // 69
    {0xFFBEF8FF, 0, 0x00000000, 0x00000000, 0},  // 70
    {0xFFC3E3EB, 0, 0xFF266982, 0x00000000, 1},  // 71
    {0xFFE7B09F, 0, 0xFF843B2D, 0x00000000, 1},  // 72
    {0xFF96DCAF, 0, 0xFF1E611B, 0x00000000, 1},  // 73
    {0xFFFFF7E5, 0, 0xFF232A26, 0x00000000, 1},  // 74
    {0xFFF7F74F, 0, 0xFF312311, 0x00000000, 1},  // 75
    {0xFFFFFFD2, 0, 0xFF312311, 0x00000000, 1},  // 76
    {0xFFFFF187, 0, 0xFF312311, 0x00000000, 1},  // 77
    {0xFF2B101E, 0, 0x00000000, 0x00000000, 0},  // 78
    {0xFF2B101E, 0, 0x00000000, 0x00000000, 0},  // 79
    {0xFF1C1C1C, 0, 0x00000000, 0x00000000, 0},  // 80
    {0xFF272725, 0, 0x00000000, 0x00000000, 0},  // 81
    {0xFF2B101E, 0, 0xFFD0CBC0, 0x80D0CBC0, 2},  // 82
}};

// The kind is a selector, not a bit mask, although its values resemble the effect bits: kind 1
// gives 0x02, kind 2 gives 0x06, kind 4 gives 0x08 and kind 8 gives 0x01. Storing a kind directly
// in m_effect would therefore draw the wrong effect.
uint8_t TextEffectOfKind(int kind) {
  switch (kind) {
    case 1:
      return kTextEffectThinOutline;
    case 2:
      return kTextEffectThinOutline | kTextEffectThickOutline;
    case 3:
      return kTextEffectThinOutline | kTextEffectThickOutline | kTextEffectGradientV;
    case 4:
      return kTextEffectUnderline;
    case 8:
      return kTextEffectShadow;
    // Kind 0, the plain text of many rows, ends here together with unlisted values such as 5.
    default:
      return 0;
  }
}

// A return of 0 does not by itself mean failure, because plain styles have kind 0 too: style 25
// returns 8, style 0 returns 0 after being applied.
int SetTextAreaStyle(int n, CTextArea* area) {
  // The range test must come before the cast below: -1 converted to size_t would be a huge index,
  // and the array's operator[] is not required to check it.
  if (area == nullptr || n < 0 || n >= kTextStyleCount) return 0;
  const TextStyle& style = kTextStyles[static_cast<size_t>(n)];
  // Assigned rather than or-ed, so effects of the previous style disappear: going from style 52
  // (0x06) to style 0 leaves 0.
  area->m_effect = TextEffectOfKind(style.kind);
  area->SetColours(style.colour, style.colour2);
  area->m_edge_colour = style.edge_colour;
  area->m_edge_colour2 = style.edge_colour2;
  return style.kind;
}
