/*
 * Lays out Shift-JIS text in a clip rectangle, horizontally or in columns running right to left.
 * DrawString walks the bytes, handles newlines and escape codes, asks NeedsBreakBefore about line
 * breaks and passes each visible character to DrawGlyph. The aligned and positioned variants
 * compute a starting cursor from the measured text and then call DrawString. Cursor, clip, font
 * size and style live in the area and carry over between calls, so set the target first, then the
 * clip, then the cursor.
 */
#include "graphics/text/text_area.h"

#include <algorithm>
#include <array>

#include "foundation/sjis_string.h"
#include "foundation/text/katakana.h"
#include "graphics/display/display_manager.h"
#include "graphics/text/font.h"
#include "graphics/text/text_styles.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr int kOwnStyle = 19;  // a colour code's "the area's own style"

// Colour code -> style (19: the area's default style). Code 25 holds the
// current style and has no entry of its own.
constexpr std::array<uint8_t, 37> kColourCodeStyles = {
    19, 65, 65, 65, 19, 19, 66, 19, 19, 19,  // 0..9
    19, 19, 66, 19, 19, 19, 19, 66, 66, 19,  // 10..19
    1,  69, 70, 19, 19, 19, 68, 67, 19, 19,  // 20..29
    19, 19, 19, 19, 19, 19, 1,               // 30..36
};

// Characters that may not begin a line, and those that may not end one
// (the dash 815C and ellipsis 8163 are decided by what follows).
constexpr uint16_t kLineStartForbidden[] = {0x8141, 0x8142, 0x8145, 0x8148, 0x8149, 0x815B, 0x8160, 0x8166, 0x8168,
                                            0x816A, 0x816C, 0x816E, 0x8170, 0x8176, 0x8178, 0x817A, 0x8184, 0x81E2};
constexpr uint16_t kLineEndForbidden[] = {0x8165, 0x8167, 0x8169, 0x816B, 0x816D, 0x816F,
                                          0x8175, 0x8177, 0x8179, 0x8183, 0x81E1};

// Plain char may be signed; without the cast, bytes above 0x7F would turn negative and fail
// comparisons with lead bytes or kana.
uint8_t Byte(const char* p) { return static_cast<uint8_t>(*p); }

// The double-byte code at p (lead byte high), 0 for a single byte or a lead
// byte before the NUL.
uint16_t DoubleByteAt(const char* p) {
  if (!IsSjisLeadByte(Byte(p)) || p[1] == 0) return 0;
  // Lead byte high, as in the lists above. DrawGlyph expects the opposite order, so this value
  // must not be passed to it.
  return static_cast<uint16_t>(Byte(p) << 8 | Byte(p + 1));
}

bool IsDashOrEllipsis(uint16_t code) { return code == 0x815C || code == 0x8163; }

// The code after the character at p, without stepping over the NUL.
uint16_t NextDoubleByte(const char* p) { return p[0] == 0 || p[1] == 0 ? 0 : DoubleByteAt(p + 2); }

template <size_t N>
bool InList(const uint16_t (&list)[N], uint16_t code) {
  return std::find(std::begin(list), std::end(list), code) != std::end(list);
}

// Steps over up to n bytes, stopping at the NUL.
const char* SkipUpTo(const char* p, int n) {
  while (n-- > 0 && *p != 0) ++p;
  return p;
}

// Where a line of `span` pixels starts in an area of `extent` pixels from
// `origin`: at the far edge (right) or halved (centre); text larger than
// the area starts at the near edge.
int32_t AlignedStart(int32_t origin, int32_t extent, int64_t span, int align) {
  // With extent 200 and span 80 the room is 120, so the line starts 120 from the origin when
  // right-aligned and 60 when centred.
  const int64_t room = int64_t{extent} - span;
  if (room <= 0) return origin;
  return static_cast<int32_t>(origin + (align == 1 ? room : room / 2));
}

char g_format_buffer[1024];
TextDrawObserver g_text_draw_observer = nullptr;

}  // namespace

// Null until a display manager exists. The record belongs to the manager, so a size selected by
// one area is seen by the others.
FontData* TextFont() { return g_p_display_manager != nullptr ? &g_p_display_manager->m_font : nullptr; }

// The right and bottom edges are outside: x = 10 with w = 5 covers 10 to 14.
bool PointInRect(const IntRect& rect, IntPoint point) {
  if (rect.w == 0 || rect.h == 0) return false;
  return int64_t{rect.x} <= point.x && point.x <= int64_t{rect.x} + rect.w - 1 && int64_t{rect.y} <= point.y &&
         point.y <= int64_t{rect.y} + rect.h - 1;
}

// The second byte is read only after the first proved not to be the NUL.
bool IsVoicedKanaPair(const char* at) { return at != nullptr && at[0] != 0 && IsHalfWidthVoicedPair(at[0], at[1]); }

// Maps a kana and its mark to one code in the font's range 0xE0 to 0xF9. 0xB6 with a voiced mark
// gives 0xE0. The ha row has two marked forms per kana, hence the doubling: 0xCA gives 0xEF with
// 0xDE and 0xF0 with the other mark.
uint8_t CombineVoicedKana(const char* at) {
  const uint8_t first = Byte(at);
  if (!IsVoicedKanaPair(at)) return first;
  const uint8_t mark = Byte(at + 1);
  if (first == 0xB3) return 0xF9;
  if (IsHalfWidthHaRow(first)) return static_cast<uint8_t>(2 * first - (mark == 0xDE ? 165 : 164));
  return static_cast<uint8_t>(first + 42);
}

bool CTextArea::IsLineStartForbidden(const char* at) {
  const uint16_t code = DoubleByteAt(at);
  if (code == 0) return false;
  // Keeps a pair of dashes or ellipses together: the first may begin a line but not end one, and
  // the second the reverse.
  if (IsDashOrEllipsis(code)) return !IsDashOrEllipsis(NextDoubleByte(at));
  return InList(kLineStartForbidden, code);
}

bool CTextArea::IsLineEndForbidden(const char* at) {
  const uint16_t code = DoubleByteAt(at);
  if (code == 0) return false;
  if (IsDashOrEllipsis(code)) return IsDashOrEllipsis(NextDoubleByte(at));
  return InList(kLineEndForbidden, code);
}

// Counts half cells by bytes, so a double-byte character gives 2 and a voiced kana pair 1.
// Newlines count like other bytes. ESC [ 1 7 A B gives 2: four bytes are skipped, then A and B are
// counted.
int GetTextCellCount(const char* text) {
  if (text == nullptr) return 0;
  int cells = 0;
  const char* p = text;
  while (*p != 0) {
    if (Byte(p) == kEsc) {
      if (p[1] != '[') {
        ++p;
        continue;
      }
      // The escape's length is judged by its third byte; the byte reached
      // counts as a cell.
      p = SkipUpTo(p, p[2] == 'x' ? 3 : 4);
      if (*p == 0) break;
    }
    p += IsVoicedKanaPair(p) ? 2 : 1;
    ++cells;
  }
  return cells;
}

// Blank lines count, but a final newline adds none: "ab\n\ncd" gives 3 lines and "ab\n" gives 1,
// both with a longest line of 2. A max_line of 0 or less turns wrapping off.
int MeasureTextBlock(const char* text, int* lines, int max_line) {
  int count = 0;
  int longest = 0;
  int line = 0;
  const auto end_line = [&] {
    longest = std::max(longest, line);
    ++count;
    line = 0;
  };
  const char* p = text != nullptr ? text : "";
  while (*p != 0) {
    if (*p == '\r' || *p == '\n') {
      p += (p[0] == '\r' && p[1] == '\n') ? 2 : 1;
      end_line();
      continue;
    }
    if (Byte(p) == kEsc) {
      p = p[1] == '[' ? SkipUpTo(p, p[2] == 'x' ? 3 : 4) : p + 1;
      continue;
    }
    p += IsVoicedKanaPair(p) ? 2 : 1;
    ++line;
    if (max_line > 0 && line >= max_line) end_line();
  }
  if (line > 0) end_line();
  if (lines != nullptr) *lines = count;
  return longest;
}

CTextArea::CTextArea(COrvexSurface* target) { SetTarget(target); }

void CTextArea::SetColours(uint32_t colour, uint32_t colour2) {
  m_colour = colour;
  m_colour2 = colour2;
}

void CTextArea::SetStyle(int style) { SetTextAreaStyle(style, this); }

void CTextArea::SetTarget(COrvexSurface* target) {
  // Setting the same target again keeps the clip and cursor; a different one resets both, so an
  // earlier SetClipRect is lost.
  if (target == m_p_target) return;
  m_p_target = target;
  if (target == nullptr) return;
  m_clip = IntRect{0, 0, target->m_width, target->m_height};
  m_cursor_x = 0;
  m_cursor_y = 0;
}

void CTextArea::SetClipRect(const IntRect& rect) {
  m_clip = rect;
  m_cursor_x = rect.x;
  m_cursor_y = rect.y;
}

void CTextArea::SetFontSize(int size) {
  if (size < 0 || size > 2) return;
  m_font_size = size;
  // An empty record is enough because the size is given outright, so this works before a font is
  // loaded. Size 1 gives cells of 12 by 24, and any custom cell size is overwritten.
  const CellSize cell = GetFontCellSize(size, FontData{});
  m_glyph_w = m_cell_w = cell.half_width;
  m_glyph_h = m_cell_h = cell.height;
}

// Code 25 freezes the style: later codes that mean the area's own style are ignored until one with
// a style of its own comes. After 26 or 27, the first such code selects style 0 instead of the
// default. The sequence 26, 0, 0 gives style 68, then 0, then m_default_style.
void CTextArea::ApplyColourCode(int code, int* last_code) {
  if (code == 25) {
    *last_code = 25;
    return;
  }
  int style = code <= 36 ? kColourCodeStyles[static_cast<size_t>(code)] : kOwnStyle;
  if (style == kOwnStyle) {
    if (*last_code == 25) return;
    if (*last_code == 26 || *last_code == 27) style = 0;
  }
  *last_code = code;
  SetStyle(style == kOwnStyle ? m_default_style : style);
}

// `next` is the text of the new line, needed to measure it when the area is aligned right or
// centred. The indent applies to other alignments only.
void CTextArea::StartNewLine(const char* next) {
  const int64_t n = CountLineChars(next);
  if (m_vertical == 0) {
    if (m_align == 1 || m_align == 2) {
      m_cursor_x = AlignedStart(m_clip.x, m_clip.w, n * m_cell_w, m_align);
    } else {
      m_cursor_x = m_clip.x + m_indent;
    }
    m_cursor_y += m_cell_h + m_line_gap;
  } else {
    if (m_align == 1 || m_align == 2) {
      m_cursor_y = AlignedStart(m_clip.y, m_clip.h, n * m_cell_h, m_align);
    } else {
      m_cursor_y = m_clip.y + m_indent;
    }
    // Columns advance to the left, so the cursor's x decreases.
    m_cursor_x -= m_cell_w + m_char_gap;
  }
}

// The kinsoku and edge checks before the character at `at`.
bool CTextArea::NeedsBreakBefore(const char* at) const {
  const int64_t far_edge = m_vertical == 0 ? int64_t{m_clip.x} + m_clip.w : int64_t{m_clip.y} + m_clip.h;
  const int64_t cursor = m_vertical == 0 ? m_cursor_x : m_cursor_y;
  // Holds even with wrapping off: a character never starts at or beyond the far edge without a
  // break.
  if (far_edge <= cursor) return true;
  if (m_wrap == 0) return false;
  const int64_t width = m_vertical == 0 ? (IsSjisLeadByte(Byte(at)) ? 2 : 1) * int64_t{m_cell_w} : m_cell_h;
  // A character that may not begin a line hangs over the edge instead, and the next one then
  // breaks. With a far edge of 100 and cells of 10, a double-byte character at 90 would end at
  // 110.
  if (far_edge < cursor + width) return !IsLineStartForbidden(at);
  // An opening bracket moves down early unless two full characters fit. With the same numbers it
  // breaks at 70, since 70 + 40 exceeds 100, but not at 60.
  const int64_t room = m_vertical == 0 ? 4 * int64_t{m_cell_w} : 2 * int64_t{m_cell_h};
  return far_edge < cursor + room && IsLineEndForbidden(at);
}

void SetTextDrawObserver(TextDrawObserver observer) { g_text_draw_observer = observer; }

// Returns where drawing stopped: at the NUL when finished, otherwise at the text for the next
// page.
const char* CTextArea::DrawString(const char* text) {
  if (text == nullptr) return nullptr;
  if (g_text_draw_observer != nullptr) g_text_draw_observer(*this, text);
  // Returns the start of the text when not even one cell fits, so a caller that pages through text
  // makes no progress here.
  if (m_cell_w <= 0 || m_cell_h <= 0 || m_clip.w < m_cell_w || m_clip.h < m_cell_h) return text;
  SelectFontSize(TextFont(), m_font_size);
  bool half_width = false;
  // Starts afresh with each call, so a freeze by code 25 does not reach into the next string,
  // although the style itself stays.
  int last_code = 0;
  const char* p = text;
  while (*p != 0) {
    if (*p == '\n') {
      ++p;
      StartNewLine(p);
      if (!PointInRect(m_clip, {m_cursor_x, m_cursor_y})) break;
      continue;
    }
    bool checks = true;
    if (Byte(p) == kEsc) {
      if (p[1] == '[') {
        const char* q = p + 2;
        int code = 0;
        bool mode = false;
        int digits = 0;
        for (; digits < 3 && *q != 0; ++digits) {
          const char c = *q;
          if (c == 'h' || c == 'z') {
            half_width = c == 'h';
            mode = true;
            ++q;
            break;
          }
          ++q;
          if (c == 'x') break;
          // The mask keeps the code within 0 to 255 even if a byte is not a digit, so the table in
          // ApplyColourCode is never indexed below 0.
          if (digits < 2) code = (code * 10 + (c - '0')) & 0xFF;
        }
        // After three digits without 'x' the third is read again as text.
        if (digits == 3) --q;
        if (!mode) ApplyColourCode(code, &last_code);
        p = q;
        continue;
      }
      // Any other escaped byte is drawn as it is, without break checks.
      ++p;
      if (*p == 0) break;
      checks = false;
    }
    const bool lead = IsSjisLeadByte(Byte(p));
    if (lead && p[1] == 0) {  // a lead byte without its trail byte
      ++p;
      break;
    }
    if (checks && NeedsBreakBefore(p)) StartNewLine(p);

    const IntPoint at{m_cursor_x, m_cursor_y};
    bool single_cell = !lead;
    uint16_t code = 0;
    int length = 1;
    if (lead) {
      const uint16_t sj = DoubleByteAt(p);
      length = 2;
      // The two source bytes are still consumed, but the character takes one cell.
      if (half_width && HasHalfWidthKatakana(sj)) {
        code = static_cast<uint16_t>(ToHalfWidthKatakana(sj) << 8);
        single_cell = true;
      } else {
        code = static_cast<uint16_t>(Byte(p) | Byte(p + 1) << 8);
      }
    } else {
      if (IsVoicedKanaPair(p)) length = 2;
      code = static_cast<uint16_t>(CombineVoicedKana(p) << 8);
    }
    if (!PointInRect(m_clip, at)) {
      // Past the bottom (horizontal) or the left edge (vertical) the text
      // continues on another page from here.
      if (m_vertical != 0 ? at.x < m_clip.x : int64_t{at.y} >= int64_t{m_clip.y} + m_clip.h) break;
    } else {
      // A character outside the clip but not past its end is left out, and the cursor still moves
      // on.
      DrawGlyph(at, code);
    }
    p += length;
    if (m_vertical == 0) {
      m_cursor_x += (single_cell ? m_cell_w : 2 * m_cell_w) + m_char_gap;
    } else {
      m_cursor_y += m_cell_h + m_line_gap;
    }
  }
  return p;
}

const char* CTextArea::DrawStringAligned(const IntPoint* offset, int alignment, const char* text) {
  // Stays set after the call, so later line breaks in this area follow it too.
  m_align = alignment;
  int lines = 0;
  MeasureTextBlock(text, &lines, 80);
  // The gap after the last line is taken off: 3 lines of 24 with a gap of 4 make 80.
  const int64_t height = lines == 0 ? 0 : int64_t{lines} * (m_cell_h + m_line_gap) - m_line_gap;
  const int64_t width = int64_t{CountLineChars(text)} * (m_cell_w + m_char_gap) - m_char_gap;
  int32_t x = 0;
  int32_t y = 0;
  if (alignment >= 0 && alignment <= 2) {
    y = AlignedStart(0, m_clip.h, height, 2);
    x = alignment == 0 ? 0 : AlignedStart(0, m_clip.w, width, alignment);
  } else {
    x = m_cell_w;
    y = m_cell_h;
  }
  const IntPoint move = offset != nullptr ? *offset : IntPoint{};
  m_cursor_x = m_clip.x + move.x + x;
  m_cursor_y = m_clip.y + move.y + y;
  return DrawString(text);
}

const char* CTextArea::DrawStringCentred(const char* text) {
  // Changes x only; the line stays at the current y.
  m_cursor_x = AlignedStart(m_clip.x, m_clip.w, int64_t{GetTextCellCount(text)} * m_cell_w, 2);
  return DrawString(text);
}

int64_t CTextArea::LineWidth(const char* text) const {
  return int64_t{GetTextCellCount(text)} * (m_cell_w + m_char_gap);
}

const char* CTextArea::DrawStringAt(int x, int y, int alignment, const char* text) {
  const int64_t w = LineWidth(text);
  if (alignment >= 0 && alignment <= 2) {
    // x is the left edge, right edge or middle of the line. For x = 100 and a width of 66 the text
    // starts at 100, 34 or 67 from the clip's left.
    const int64_t shift = alignment == 0 ? 0 : alignment == 1 ? w : w / 2;
    m_cursor_x = static_cast<int32_t>(m_clip.x + x - shift);
    m_cursor_y = m_clip.y + y;
  }
  return DrawString(text);
}

const char* CTextArea::FormatShared(const char* format, FormatArgs args) {
  // The end pointer leaves out the last byte to keep room for the NUL. The buffer is shared, so
  // the returned text lasts until the next call.
  FormatOutput out{g_format_buffer, g_format_buffer + sizeof(g_format_buffer) - 1};
  FormatEngine(out, format, args);
  *out.cursor = 0;
  return g_format_buffer;
}
