// The text area: lays Shift-JIS text out in a clip rectangle of a target
// surface and draws it glyph by glyph, horizontally (lines downward) or
// vertically (columns leftward), with alignment, kinsoku line breaks, colour
// escapes, a half-width katakana mode and pre-composed voiced half-width
// kana. A text area is a short-lived value: widgets make one on the stack,
// set it up and draw.
//
// Escapes inside a text (ESC = 0x1B):
//   ESC '[' [d [d]] 'x'  colour code 0..36 (no digits: 0), a text style
//   ESC '[' 'h' / 'z'    half-width katakana mode on / off
//   ESC c                draws c without the line-break checks
//   LF                   line break
#pragma once

#include <cstdint>

#include "foundation/text_format.h"
#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"

struct FontData;

// A format string that is a literal ("..." or "..."_sj): texts from files or
// peers are never formats. Runtime texts go through DrawString or
// DrawStringAt.
class FormatLiteral {
 public:
  consteval FormatLiteral(const char* text) : text_(text) {}
  const char* c_str() const { return text_; }

 private:
  const char* text_;
};

class CTextAreaBase {
 public:
  virtual void Init() {}
  virtual void DrawGlyph(IntPoint position, uint16_t code) = 0;
  virtual void SetStyle(int style) = 0;
  virtual void SetColours(uint32_t colour, uint32_t colour2) = 0;
  virtual int GetFontSizeIndex() const = 0;
  virtual IntSize GetGlyphSize() const = 0;
  virtual IntSize GetCellSize() const = 0;
  virtual ~CTextAreaBase() = default;
};

class CTextArea : public CTextAreaBase {
 public:
  CTextArea() = default;
  explicit CTextArea(COrvexSurface* target);

  // Draws one character with its colours and effects (glyph_render.cpp).
  void DrawGlyph(IntPoint position, uint16_t code) override;
  // Text style n (text_styles.h).
  void SetStyle(int style) override;
  void SetColours(uint32_t colour, uint32_t colour2) override;
  int GetFontSizeIndex() const override { return m_font_size; }
  IntSize GetGlyphSize() const override { return {m_glyph_w, m_glyph_h}; }
  IntSize GetCellSize() const override { return {m_cell_w, m_cell_h}; }

  // A new target takes its whole surface as clip and moves the cursor to
  // (0, 0); the current target or null changes only the pointer.
  void SetTarget(COrvexSurface* target);
  // Clip = rect, cursor = its top-left corner.
  void SetClipRect(const IntRect& rect);
  // Size kind 0..2 with its glyph and cell sizes; others are ignored.
  void SetFontSize(int size);

  // Lays the text out from the cursor. Returns the first byte not laid out
  // (the NUL when all was), the text itself when the clip is smaller than
  // one cell, null for a null text.
  const char* DrawString(const char* text);
  // Positions a block: vertically centred for alignments 0..2, the first
  // line at the left (0), right (1) or centre (2); another alignment starts
  // one cell in. `offset` (may be null) moves the block.
  const char* DrawStringAligned(const IntPoint* offset, int alignment, const char* text);
  // The line centred horizontally from the clip's left; y stays.
  const char* DrawStringCentred(const char* text);
  // Places the text relative to the clip at (x, y): 0 starts there, 1 ends
  // there, 2 centres on it; another alignment keeps the cursor.
  const char* DrawStringAt(int x, int y, int alignment, const char* text);
  // The width DrawStringAt gives a line: its cells with their gaps.
  int64_t LineWidth(const char* text) const;

  // Formats with the program's formatter into a shared 1024-byte buffer
  // (output past 1023 bytes is cut on a character boundary) and draws it at
  // the cursor, or placed as DrawStringAt.
  template <FormatArgument... A>
  const char* DrawFormat(FormatLiteral format, const A&... args) {
    return DrawString(FormatShared(format.c_str(), PackFormatArgs(args...)));
  }
  template <FormatArgument... A>
  const char* DrawFormatAt(int x, int y, int alignment, FormatLiteral format, const A&... args) {
    return DrawStringAt(x, y, alignment, FormatShared(format.c_str(), PackFormatArgs(args...)));
  }

  // Kinsoku of the text area (its own lists, narrower than the message
  // wrapper's): whether the character at `at` may not begin (end) a line.
  static bool IsLineStartForbidden(const char* at);
  static bool IsLineEndForbidden(const char* at);

  int32_t m_align = 0;  // 0 left, 1 right, 2 centre: where a new line starts
  IntRect m_clip;
  int32_t m_wrap = 1;
  int32_t m_vertical = 0;
  int32_t m_char_gap = 0;
  int32_t m_line_gap = 4;
  int32_t m_cursor_x = 0;
  int32_t m_cursor_y = 0;
  int32_t m_indent = 0;
  int32_t m_default_style = 19;
  COrvexSurface* m_p_target = nullptr;
  int32_t m_font_size = 0;
  uint32_t m_colour = 0xFFF8F8F8;
  uint32_t m_colour2 = 0xFFF8F8F8;
  uint32_t m_edge_colour = 0xFF202020;
  uint32_t m_edge_colour2 = 0xFF202020;
  int32_t m_glyph_w = 10;
  int32_t m_glyph_h = 20;
  int32_t m_cell_w = 10;
  int32_t m_cell_h = 20;
  uint8_t m_effect = 0;

 private:
  static const char* FormatShared(const char* format, FormatArgs args);
  void ApplyColourCode(int code, int* last_code);
  void StartNewLine(const char* next);
  bool NeedsBreakBefore(const char* at) const;
};

// Sees every text DrawString is given, with the area as it then stands
// (target, clip, cursor, colours), before it is laid out: tests record what
// widgets write through it. Null removes it.
using TextDrawObserver = void (*)(const CTextArea& area, const char* text);
void SetTextDrawObserver(TextDrawObserver observer);

// The font record text is drawn from: the display manager's; null without
// one (text then draws nothing).
FontData* TextFont();

// True when w and h are non-zero and the point lies inside.
bool PointInRect(const IntRect& rect, IntPoint point);

// Cells of a single line: each byte one cell (a double-byte character two),
// a voiced half-width pair one, colour escapes skipped the way the text
// area's callers have always counted them. Stops only at the NUL.
int GetTextCellCount(const char* text);
// The longest line in cells and the number of lines; LF, CR and CR LF end a
// line, and so does reaching max_line (when positive).
int MeasureTextBlock(const char* text, int* lines, int max_line);

// A half-width kana followed by the mark that voices it.
bool IsVoicedKanaPair(const char* at);
// The pre-composed single byte of a voiced pair, else the first byte.
uint8_t CombineVoicedKana(const char* at);
