// Text helpers of the message engine: colour wrapping of printed fields and
// the line wrapping of long texts for fixed-width panes.
#pragma once

#include <cstdint>
#include <span>

// For colours 0..35: ESC "[<c>x" + text (its first 246 bytes, whole
// characters) + ESC "[0x" in a static 256-byte buffer; other colours give
// the text itself; null gives null.
const char* ColourMessageText(int colour, const char* text);
// The same into `out` (size bytes with the NUL), the text cut on a
// character boundary so that the closing escape always fits.
void ColourFieldText(int colour, const char* text, char* out, int size);

inline constexpr int kWrapColumns = 50;
inline constexpr int kWrapMaxLines = 10;

// Copies the text into `out` with line feeds inserted so that no line is
// wider than 50 columns (double-byte characters 2, others 1; escapes and
// link tags 0), keeping the Japanese line-breaking rules, repeating the
// active colour and link after each break, and stopping after 10 lines.
// Never writes past `out`: when the next piece, a closing link tag and the
// NUL would not fit, the output ends there (on a character boundary, an
// open link closed). Returns the number of lines (0 for a null or empty
// text, or a buffer without room for the NUL).
int WrapMessageText(std::span<char> out, const char* text);

// Characters that must not begin a line (. , ] ) > } and their full-width
// kin) and that must not end one (opening brackets).
bool IsLineStartForbidden(const char* text);
bool IsLineEndForbidden(uint16_t character);
