/*
 * Edits text of single and double-byte characters in a buffer the caller provides. OnChar joins
 * bytes into characters, Accept filters them by the field's mode and inserts them, and
 * UpdateCaretAndIme then trims the text, scrolls, and places the caret and the composition window;
 * caret moves by key or click end in the same call. m_caret and m_scroll_start are byte offsets,
 * while m_limit and m_caret_column count cells. Create has to come before SetFocus, which does
 * nothing without a buffer. Live fields form a list, so that a destroyed one can be dropped from
 * the others' pointers.
 */
#include "ui/widgets/ime_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/err_log.h"
#include "foundation/hvgl/system.h"
#include "foundation/sjis_string.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"
#include "platform/frame_window.h"
#include "platform/text_input.h"
#include "platform/win_constants.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/view_parts.h"

namespace {

constexpr int kFrameGroup = 47;
constexpr int kIconGroup = 83;
constexpr int kFrameFirst = 619, kFrameLast = 627;
constexpr int kIconPart = 995;
constexpr IntRect kIconRect{4, 6, 16, 24};
constexpr int kOpOpaque = 0;
constexpr int kOpBlend = 2;
constexpr uint32_t kCaretColour = 0xFFFFFFFFu;
constexpr int kCaretWidth = 2;

// Conversion modes of the input method.
constexpr uint32_t kConversionRoman = 0x10;
constexpr uint32_t kConversionText = 9;        // native, full shape
constexpr uint32_t kConversionHalfKana = 3;    // native, katakana
constexpr uint32_t kConversionNone = 256;      // no conversion
constexpr uint32_t kFallbackSentenceMode = 4;  // the first of 4, 8, 1, 2; every one is accepted here

// Shared by all fields: one input method and one Shift key serve whichever field has the focus.
bool g_ime_open = false;
bool g_shift_held = false;
CIMEInput* g_live_fields = nullptr;

bool DetachFromScreen(COrvexSprite* sprite) {
  if (sprite == nullptr || sprite->m_p_screen == nullptr) return true;
  COrvexSpriteManager* screen = sprite->m_p_screen;
  sprite->m_p_screen = nullptr;
  return RemoveSpriteFromScreen(sprite, screen);
}

uint8_t Byte(const char* p) { return static_cast<uint8_t>(*p); }

// Half-width forms of the kana in the order of the katakana block
// (ァ .. ヶ; hiragana ぁ .. ん share it): the letter and its mark, 0 for
// none. ヮ, ヰ, ヱ, ヵ and ヶ have no half-width form.
struct HalfKana {
  uint8_t letter;
  uint8_t mark;
};
constexpr HalfKana kHalfKana[] = {
    {0xA7, 0},    {0xB1, 0},    {0xA8, 0},    {0xB2, 0},    {0xA9, 0},    {0xB3, 0},    {0xAA, 0},    {0xB4, 0},
    {0xAB, 0},    {0xB5, 0},    {0xB6, 0},    {0xB6, 0xDE}, {0xB7, 0},    {0xB7, 0xDE}, {0xB8, 0},    {0xB8, 0xDE},
    {0xB9, 0},    {0xB9, 0xDE}, {0xBA, 0},    {0xBA, 0xDE}, {0xBB, 0},    {0xBB, 0xDE}, {0xBC, 0},    {0xBC, 0xDE},
    {0xBD, 0},    {0xBD, 0xDE}, {0xBE, 0},    {0xBE, 0xDE}, {0xBF, 0},    {0xBF, 0xDE}, {0xC0, 0},    {0xC0, 0xDE},
    {0xC1, 0},    {0xC1, 0xDE}, {0xAF, 0},    {0xC2, 0},    {0xC2, 0xDE}, {0xC3, 0},    {0xC3, 0xDE}, {0xC4, 0},
    {0xC4, 0xDE}, {0xC5, 0},    {0xC6, 0},    {0xC7, 0},    {0xC8, 0},    {0xC9, 0},    {0xCA, 0},    {0xCA, 0xDE},
    {0xCA, 0xDF}, {0xCB, 0},    {0xCB, 0xDE}, {0xCB, 0xDF}, {0xCC, 0},    {0xCC, 0xDE}, {0xCC, 0xDF}, {0xCD, 0},
    {0xCD, 0xDE}, {0xCD, 0xDF}, {0xCE, 0},    {0xCE, 0xDE}, {0xCE, 0xDF}, {0xCF, 0},    {0xD0, 0},    {0xD1, 0},
    {0xD2, 0},    {0xD3, 0},    {0xAC, 0},    {0xD4, 0},    {0xAD, 0},    {0xD5, 0},    {0xAE, 0},    {0xD6, 0},
    {0xD7, 0},    {0xD8, 0},    {0xD9, 0},    {0xDA, 0},    {0xDB, 0},    {0, 0},       {0xDC, 0},    {0, 0},
    {0, 0},       {0xA6, 0},    {0xDD, 0},    {0xB3, 0xDE}, {0, 0},       {0, 0},
};
constexpr int kKanaCount = static_cast<int>(sizeof(kHalfKana) / sizeof(kHalfKana[0]));
// The last katakana code gives 0x8396 - 0x8340 - 1 = 85, the last index of the table.
static_assert(kKanaCount == 86);
constexpr uint16_t kFirstHiragana = 0x829F, kLastHiragana = 0x82F1;
constexpr uint16_t kFirstKatakana = 0x8340, kLastKatakana = 0x8396;
constexpr uint16_t kProlongedMark = 0x815B;
constexpr uint8_t kHalfProlongedMark = 0xB0;

}  // namespace

// Returns the number of bytes written, or 0 with out untouched when there is no half-width form.
// 0x834B and 0x82AA both give index 11, whose entry has a letter and a mark: out becomes 0xB6,
// 0xDE and the result is 2.
int HalfWidthKanaOf(uint16_t sjis, uint8_t out[2]) {
  int index = -1;
  if (sjis == kProlongedMark) {
    out[0] = kHalfProlongedMark;
    return 1;
  }
  if (sjis >= kFirstHiragana && sjis <= kLastHiragana) index = sjis - kFirstHiragana;
  // 0x837F is no valid second byte in Shift-JIS, so the codes after it lie one further on: 0x837E
  // is index 62 and 0x8380 index 63.
  if (sjis >= kFirstKatakana && sjis <= kLastKatakana && sjis != 0x837F) {
    index = sjis - kFirstKatakana - (sjis > 0x837F ? 1 : 0);
  }
  if (index < 0 || index >= kKanaCount || kHalfKana[index].letter == 0) return 0;
  out[0] = kHalfKana[index].letter;
  if (kHalfKana[index].mark == 0) return 1;
  out[1] = kHalfKana[index].mark;
  return 2;
}

CIMEInput::CIMEInput() {
  next_live_ = g_live_fields;
  if (g_live_fields != nullptr) g_live_fields->prev_live_ = this;
  g_live_fields = this;
}

// A field destroyed with the focus puts back the saved input modes and leaves the focus with
// nobody; it does not return it to m_p_prev_focus as KillFocus does.
CIMEInput::~CIMEInput() {
  if (HasFocus()) {
    g_p_display_manager->KillTimer(this, kImeCaretTimer);
    platform::TextInput::SetModes(m_saved_conversion, m_saved_sentence);
    g_ime_open = false;
    g_p_display_manager->SetTextFocus(nullptr);
  }
  CIMEInput::ReleaseGraphics();
  if (prev_live_ != nullptr) prev_live_->next_live_ = next_live_;
  if (next_live_ != nullptr) next_live_->prev_live_ = prev_live_;
  if (g_live_fields == this) g_live_fields = next_live_;
  // The field is out of the list by now, so this loop visits just the others and clears their
  // pointers to it.
  for (CIMEInput* f = g_live_fields; f != nullptr; f = f->next_live_) f->ForgetField(this);
}

void CIMEInput::ForgetField(const CIMEInput* field) {
  if (m_p_prev_focus == field) m_p_prev_focus = nullptr;
  if (m_p_next_field == field) m_p_next_field = nullptr;
  if (m_p_prev_field == field) m_p_prev_field = nullptr;
}

bool CIMEInput::IsImeOpen() { return g_ime_open; }
bool CIMEInput::IsShiftHeld() { return g_shift_held; }

// True implies that the display manager exists; code behind this test uses g_p_display_manager
// without checking it.
bool CIMEInput::HasFocus() const {
  return g_p_display_manager != nullptr && g_p_display_manager->GetTextFocus() == this;
}

// ---- characters of the buffer ----

bool CIMEInput::IsLead(int32_t at) const { return at >= 0 && at < m_size && IsSjisLeadByte(Byte(m_p_buffer + at)); }

// A half-width kana followed by a voicing mark, 0xDE or 0xDF, is handled as one character of two
// bytes and one cell. at + 1 may be m_size, where the terminator is read and gives false.
bool CIMEInput::IsVoicedPairStart(int32_t at) const {
  if (at < 0 || at + 1 > m_size) return false;
  const uint8_t a = Byte(m_p_buffer + at);
  const uint8_t b = Byte(m_p_buffer + at + 1);
  const bool ha_row = a >= 0xCA && a <= 0xCE;
  return (b == 0xDE && ((a >= 0xB6 && a <= 0xC4) || ha_row)) || (b == 0xDF && ha_row);
}

// A second byte can have a lead byte's value, so one look back is not enough: the length of the
// run of lead bytes before at decides. In 0x83 0x83, offset 1 has one before it and is inside;
// offset 2 has two and is a boundary.
bool CIMEInput::IsInsideCharacter(int32_t at) const {
  int leads = 0;
  for (int32_t i = at - 1; i >= 0 && IsLead(i); --i) ++leads;
  if (leads % 2 == 1) return true;
  int pairs = 0;
  for (int32_t i = at - 1; i >= 0 && IsVoicedPairStart(i); --i) ++pairs;
  return pairs % 2 == 1;
}

// 0 marks the end of the text and stops the walks that add this value. A lead byte in the last
// place counts as 1, so that no walk passes m_size.
int CIMEInput::CharBytes(int32_t at) const {
  if (at >= m_size || m_p_buffer[at] == 0) return 0;
  if ((IsLead(at) || IsVoicedPairStart(at)) && at + 1 < m_size) return 2;
  return 1;
}

int CIMEInput::CharCells(int32_t at) const { return IsLead(at) ? 2 : 1; }

int32_t CIMEInput::TextLength() const {
  if (m_p_buffer == nullptr) return 0;
  return static_cast<int32_t>(strnlen(m_p_buffer, static_cast<size_t>(m_size)));
}

// from must be at the start of a character. A double-byte character followed by a voiced pair is
// four bytes but 2 + 1 = 3 cells.
int32_t CIMEInput::CellsBetween(int32_t from, int32_t to) const {
  int32_t cells = 0;
  for (int32_t p = from; p < to;) {
    const int n = CharBytes(p);
    if (n == 0) break;
    cells += CharCells(p);
    p += n;
  }
  return cells;
}

// ---- creation and graphics ----

void CIMEInput::Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect, int mode,
                       std::span<char> buffer, int size, bool multi_line, CView* parent, bool full_width) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  // Done before m_p_allocator changes, because the old sprites go back to the allocator they came
  // from.
  ReleaseGraphics();
  m_p_allocator = allocator;
  m_id = id;
  m_z = z;
  m_mode = std::clamp(mode, 0, 3);
  m_multi_line = multi_line ? 1 : 0;
  SetParent(parent);
  SetRect(rect);
  m_p_buffer = buffer.empty() ? nullptr : buffer.data();
  // One byte is kept for the terminator at index m_size: a buffer of 33 with size 40 gives m_size
  // 32.
  m_size = buffer.empty() ? 0 : std::clamp(size, 0, static_cast<int>(buffer.size()) - 1);
  if (m_p_buffer != nullptr) m_p_buffer[m_size] = 0;
  m_limit = full_width ? m_size / 2 : m_size;
  const IntPoint origin = multi_line ? IntPoint{28, 20} : IntPoint{20, 8};
  const IntSize margin = multi_line ? IntSize{56, 40} : IntSize{30, 16};
  m_columns = std::max(0, (rect.w - margin.w) / kImeCellWidth);
  m_rows = std::max(0, (rect.h - margin.h + 23) / kImeLineHeight);
  m_inner = {origin.x, origin.y, rect.w - margin.w, rect.h - margin.h};
  if (m_inner.w < kImeCellWidth || m_inner.h < kImeCellHeight) {
    // The text area draws nothing into a clip smaller than one cell: the
    // field would take what is typed and never show it.
    char text[128];
    std::snprintf(text, sizeof(text),
                  "text input %d: %dx%d has no room for a line of text (%dx%d inside, %dx%d needed)\n",
                  static_cast<int>(id), static_cast<int>(rect.w), static_cast<int>(rect.h), static_cast<int>(m_inner.w),
                  static_cast<int>(m_inner.h), kImeCellWidth, kImeCellHeight);
    g_err_log.Write(text);
  }
  m_scrolling = !multi_line && rect.w < m_limit * kImeCellWidth ? 1 : 0;
  m_pending_lead = 0;
  // Text already in the buffer is kept and the caret goes behind it, once half a character at its
  // end has been removed.
  ClearTrailingLead();
  m_caret = TextLength();
  m_caret_column = CellsBetween(0, m_caret);
  m_scroll_start = m_columns > 0 ? std::max(0, (m_caret_column / m_columns - m_rows) * m_columns) : 0;
  m_scroll_start = std::min(m_scroll_start, m_caret);
  if (IsInsideCharacter(m_scroll_start)) --m_scroll_start;

  // The frame, with the field's icon at its left.
  LoadImageGroup(kFrameGroup);
  DrawFramedBox(kFrameFirst, kFrameLast, &m_p_frame_surface, {0, 0, rect.w, rect.h}, allocator, kOpOpaque);
  ReleaseImageGroup(kFrameGroup);
  LoadImageGroup(kIconGroup);
  BlitImagePart(kIconPart, kIconRect, m_p_frame_surface, kOpBlend, kGeomBilinear);
  ReleaseImageGroup(kIconGroup);
  if (m_p_frame_surface != nullptr && CreateSprite({0, 0, rect.w, rect.h}) != nullptr) {
    CView::SetSpriteSource(m_p_frame_surface, {0, 0, rect.w, rect.h});
  }

  // The text surface, shown through the text sprite over the inner rows.
  if ((m_p_text_sprite = view_parts::New<CImageSprite>(allocator)) != nullptr) {
    // The text surface covers the whole field, but only the full columns and rows inside the frame
    // are shown, which hides what DrawText draws beyond them.
    const IntRect shown{m_inner.x, m_inner.y, m_columns * kImeCellWidth, m_rows * kImeLineHeight};
    if (m_p_text_sprite->Create(allocator, {0, 0}, z + 2, {rect.w, rect.h}, this, 1) == 1) {
      ::SetSpriteSource(m_p_text_sprite, shown);
      m_p_text_sprite->SetRect(shown);
    } else {
      view_parts::DeleteImageSprite(&m_p_text_sprite, allocator);
    }
  }
  if ((m_p_caret = view_parts::New<CImageSprite>(allocator)) != nullptr) {
    if (m_p_caret->Create(allocator, {0, 0}, z + 1, {kCaretWidth, kImeCellHeight}, this, 0) == 1) {
      m_p_caret->m_p_own_surface->FillRect({0, 0, kCaretWidth, kImeCellHeight}, kCaretColour);
      m_p_caret->SetVisible(false);
    } else {
      view_parts::DeleteImageSprite(&m_p_caret, allocator);
    }
  }
  DrawText();
  UpdateCaretAndIme();
}

void CIMEInput::ReleaseGraphics() {
  view_parts::DeleteImageSprite(&m_p_caret, m_p_allocator);
  view_parts::DeleteImageSprite(&m_p_text_sprite, m_p_allocator);
  // The view's sprite shows the frame surface, so it has to go before the surface is deleted.
  CView::ReleaseGraphics();
  DeleteSurface(m_p_frame_surface);
  m_p_frame_surface = nullptr;
}

void CIMEInput::SetVisible(bool visible) {
  CView::SetVisible(visible);
  if (m_p_text_sprite != nullptr) m_p_text_sprite->SetVisible(visible);
  if (m_p_caret != nullptr && !visible) m_p_caret->SetVisible(false);
}

int CIMEInput::AttachSprites() {
  int ok = view_parts::AttachToTopScreen(m_p_caret) && view_parts::AttachToTopScreen(m_p_text_sprite) ? 1 : 0;
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

int CIMEInput::DetachSprites() {
  int ok = DetachFromScreen(m_p_caret) && DetachFromScreen(m_p_text_sprite) ? 1 : 0;
  if (CView::DetachSprites() == 0) ok = 0;
  return ok;
}

// ---- drawing and layout ----

int32_t CIMEInput::DrawStart(int32_t* x) const {
  *x = m_inner.x;
  // Scrolling can stop in the middle of a double-byte character. Drawing then starts at its lead
  // byte, one cell further left: for an offset of 5 inside the character at 4 it returns 4.
  if (m_scrolling && m_scroll_start > 0 && IsInsideCharacter(m_scroll_start)) {
    *x -= kImeCellWidth;
    return m_scroll_start - 1;
  }
  return m_scroll_start;
}

void CIMEInput::DrawText() {
  COrvexSurface* surface = m_p_text_sprite != nullptr ? m_p_text_sprite->m_p_own_surface : nullptr;
  if (surface == nullptr) return;
  surface->Clear();
  if (m_p_buffer == nullptr) return;
  CTextArea area(surface);
  SetTextAreaStyle(0, &area);
  area.SetFontSize(0);
  area.m_char_gap = 0;
  area.m_line_gap = kImeLineHeight - kImeCellHeight;
  // One line never breaks early for the line-start and line-end tests:
  // what does not fit lies past the right edge.
  area.m_wrap = m_multi_line;
  if (m_mode == kImeModePassword) {
    area.SetClipRect(m_inner);
    // A star stands for each byte; the password itself is not drawn.
    const std::string stars(static_cast<size_t>(std::max(0, TextLength() - m_scroll_start)), '*');
    area.DrawString(stars.c_str());
    return;
  }
  int32_t x = 0;
  const int32_t start = DrawStart(&x);
  if (m_scrolling) {
    // The clip is one cell wider on each side so that characters cut by the edge are still drawn;
    // the sprite's rectangle hides the rest.
    area.SetClipRect({m_inner.x - kImeCellWidth, m_inner.y, m_inner.w + 2 * kImeCellWidth, m_inner.h});
    area.m_cursor_x = x;
    area.m_cursor_y = m_inner.y;
  } else {
    area.SetClipRect(m_inner);
  }
  // The text area reads to the NUL: draw from a bounded copy.
  std::string text(m_p_buffer + start, static_cast<size_t>(std::max(0, TextLength() - start)));
  area.DrawString(text.c_str());
}

// LayOut must break where the text area does, or the caret would stand away from the drawn text. A
// character that does not fit breaks the line unless it may not start one; with three cells left,
// one that may not end a line moves down even though it fits.
bool CIMEInput::NeedsBreakBefore(int32_t at, int32_t x) const {
  const int32_t right = m_inner.x + m_inner.w;
  if (right <= x) return true;
  const char* p = m_p_buffer + at;
  if (right < x + CharCells(at) * kImeCellWidth) return !CTextArea::IsLineStartForbidden(p);
  return right < x + 4 * kImeCellWidth && CTextArea::IsLineEndForbidden(p);
}

// Walks the characters as they are drawn and has two uses: without hit it returns the position of
// offset stop; with hit it stops at the character under the point and stores its offset. A point
// that meets no character gives the offset where the walk ended, such as the end of the text. hit
// needs hit_at with it.
IntPoint CIMEInput::LayOut(int32_t stop, const IntPoint* hit, int32_t* hit_at) const {
  int32_t x = 0;
  int32_t p = DrawStart(&x);
  int32_t y = m_inner.y;
  const int32_t bottom = m_inner.y + m_inner.h;
  const int32_t right = m_inner.x + m_columns * kImeCellWidth;
  if (m_mode == kImeModePassword) p = m_scroll_start;
  while (p < stop) {
    const int n = CharBytes(p);
    if (n == 0) break;
    // Password text is one "*" a byte.
    const int cells = m_mode == kImeModePassword ? n : CharCells(p);
    if (m_multi_line && NeedsBreakBefore(p, x)) {
      if (y + kImeLineHeight + kImeCellHeight > bottom) break;
      x = m_inner.x;
      y += kImeLineHeight;
    }
    const int w = cells * kImeCellWidth;
    if (hit != nullptr && hit->x >= x && hit->x < x + w && hit->y >= y && hit->y < y + kImeCellHeight) {
      *hit_at = p;
      return {x, y};
    }
    if (!m_multi_line && m_scrolling && x >= right) break;
    x += w;
    p += n;
  }
  if (hit_at != nullptr) *hit_at = p;
  return {x, y};
}

// An insert can push the second byte of the last character off the end and leave its lead byte
// alone. The walk starts at 0 because a byte by itself does not tell whether it is a lead.
void CIMEInput::ClearTrailingLead() {
  if (m_p_buffer == nullptr) return;
  // A lone lead byte before the terminator is no character.
  for (int32_t p = 0; p < m_size && m_p_buffer[p] != 0;) {
    if (IsLead(p) && (p + 1 >= m_size || m_p_buffer[p + 1] == 0)) {
      m_p_buffer[p] = 0;
      break;
    }
    p += CharBytes(p);
  }
}

// Brings what depends on the text and m_caret up to date, so an edit or caret move has to end
// here. The scroll start is settled first, because LayOut measures from it.
void CIMEInput::UpdateCaretAndIme() {
  if (m_p_buffer == nullptr) return;
  // Over the limit: cut whole characters off the end, at once.
  bool redraw = false;
  int32_t cells = 0;
  for (int32_t p = 0; p < m_size && m_p_buffer[p] != 0;) {
    const int n = CharBytes(p);
    const bool lone_lead = IsLead(p) && n < 2;
    // With m_limit 3 and two double-byte characters, the second would reach 4 cells and goes
    // whole.
    if (lone_lead || cells + CharCells(p) > m_limit) {
      // The second byte of a voiced pair counts no cell of its own.
      std::memset(m_p_buffer + p, 0, static_cast<size_t>(m_size - p));
      redraw = true;
      break;
    }
    cells += CharCells(p);
    p += n;
  }
  m_caret = std::clamp(m_caret, 0, TextLength());
  if (IsInsideCharacter(m_caret)) --m_caret;
  m_caret_column = CellsBetween(0, m_caret);
  const int32_t scroll = m_scroll_start;
  if (m_caret < m_scroll_start) m_scroll_start = m_caret;
  // Scrolls just far enough to keep the caret in view: with 10 columns and the caret at 12, the
  // start becomes 2.
  if (m_scrolling && m_caret - m_scroll_start >= m_columns) m_scroll_start = std::max(m_caret - m_columns, 0);
  if (scroll != m_scroll_start || redraw) DrawText();
  const IntPoint at = LayOut(m_caret, nullptr, nullptr);
  // The caret is two pixels wide; one pixel less centres it on the boundary between characters.
  if (m_p_caret != nullptr) m_p_caret->SetPos(IntPoint{at.x - 1, at.y});
  if (HasFocus()) PlaceCompositionWindow();
}

// Tells the input method where the caret is, so that its composition appears there. It is called
// only for the field with the focus, so the display manager exists.
void CIMEInput::PlaceCompositionWindow() {
  if (m_p_caret == nullptr) return;
  const IntRect r = m_p_caret->GetAbsoluteRect();
  int x = r.x, y = r.y, w = r.w, h = r.h;
  // Client pixels to window pixels (a full-screen window scales the
  // picture).
  platform::PresentationRect shown;
  const int client_w = g_p_display_manager->m_screen_w;
  const int client_h = g_p_display_manager->m_screen_h;
  if (platform::GetPresentationRect(platform::GetFrameWindow(), &shown) && client_w > 0 && client_h > 0 &&
      shown.width > 0 && shown.height > 0) {
    // With 800 client pixels shown 1600 wide from x 0, a caret at x 100 is placed at 200.
    x = shown.x + x * shown.width / client_w;
    y = shown.y + y * shown.height / client_h;
    w = std::max(1, w * shown.width / client_w);
    h = std::max(1, h * shown.height / client_h);
  }
  platform::TextInput::SetCompositionRect(x, y, w, h);
}

// ---- focus ----

void CIMEInput::SetFocus() {
  if (g_p_display_manager == nullptr || HasFocus() || m_p_buffer == nullptr) return;
  CView* previous = g_p_display_manager->GetTextFocus();
  m_p_prev_focus = nullptr;
  for (CIMEInput* f = g_live_fields; f != nullptr; f = f->next_live_) {
    // Only a live CIMEInput is remembered; a focus owner of another kind does not get the focus
    // back.
    if (f == previous) m_p_prev_focus = f;
  }
  // The field that had the focus stops blinking until it gets it back.
  if (m_p_prev_focus != nullptr) m_p_prev_focus->StopCaret();
  // Set before UpdateCaretAndIme, which places the composition window only for the field with the
  // focus.
  g_p_display_manager->SetTextFocus(this);
  m_pending_lead = 0;
  DrawText();
  UpdateCaretAndIme();
  // The input method: open, the modes for the field's mode.
  g_ime_open = true;
  // Read before SetModes overwrites them; KillFocus and the destructor put them back.
  m_saved_conversion = platform::TextInput::ConversionMode();
  m_saved_sentence = platform::TextInput::SentenceMode();
  const bool roman = (m_saved_conversion & kConversionRoman) != 0;
  uint32_t conversion = kConversionNone;
  uint32_t sentence = 0;
  if (m_mode == kImeModeText || m_mode == kImeModeHalfKana) {
    // The roman bit in use is carried over: text mode with it gives 9 | 0x10 = 25. The
    // alphanumeric and password modes keep 256, no conversion.
    conversion = (m_mode == kImeModeText ? kConversionText : kConversionHalfKana) | (roman ? kConversionRoman : 0);
    sentence = m_saved_sentence != 0 ? m_saved_sentence : kFallbackSentenceMode;
  }
  platform::TextInput::SetModes(conversion, sentence);
  if (!platform::TextInput::IsActive()) platform::TextInput::Start();
  if (m_p_caret != nullptr) m_p_caret->SetVisible((m_flags & kViewVisible) != 0);
  g_p_display_manager->SetTimer(this, kImeCaretTimer, kImeCaretBlinkMs);
}

void CIMEInput::KillFocus() {
  if (!HasFocus()) return;
  StopCaret();
  platform::TextInput::SetModes(m_saved_conversion, m_saved_sentence);
  g_ime_open = false;
  // Ends a composition in progress; text input stays on.
  platform::TextInput::Stop();
  platform::TextInput::Start();
  CIMEInput* previous = m_p_prev_focus;
  m_p_prev_focus = nullptr;
  // The focus is cleared before previous takes it, or its SetFocus would record this field as the
  // one to go back to.
  g_p_display_manager->SetTextFocus(nullptr);
  if (previous != nullptr) previous->SetFocus();
}

void CIMEInput::StopCaret() {
  if (m_p_caret != nullptr) m_p_caret->SetVisible(false);
  // Half a character must not be joined to a byte typed after the focus comes back.
  m_pending_lead = 0;
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(this, kImeCaretTimer);
}

// ---- editing ----

void CIMEInput::StepRight() {
  const int n = CharBytes(m_caret);
  if (n == 0) return;
  m_caret = std::min(m_caret + n, m_size);
}

// m_caret has to be set before the call, as the scroll start is limited to it. With m_size 8, at 2
// and count 2, bytes 4 to 7 move to 2 and bytes 6 and 7 become 0.
void CIMEInput::RemoveAt(int32_t at, int count) {
  count = std::min(count, m_size - at);
  if (count <= 0) return;
  std::memmove(m_p_buffer + at, m_p_buffer + at + count, static_cast<size_t>(m_size - at - count));
  std::memset(m_p_buffer + m_size - count, 0, static_cast<size_t>(count));
  m_p_buffer[m_size] = 0;
  m_scroll_start = std::min(std::max(m_scroll_start - count, 0), m_caret);
  if (IsInsideCharacter(m_scroll_start)) --m_scroll_start;
  DrawText();
}

void CIMEInput::InsertByte(uint8_t byte) {
  if (m_caret >= m_size) return;
  const bool mark = byte == 0xDE || byte == 0xDF;
  // A mark is let in at the limit because it joins the kana before it and takes no cell;
  // UpdateCaretAndIme afterwards trims text that is still over the limit.
  if (m_caret_column >= m_limit && !(mark && m_caret > 0)) return;
  if (m_caret == m_size - 1 && IsLead(m_caret)) return;
  // A double-byte character at the end would lose its second byte.
  if (m_size >= 2 && IsInsideCharacter(m_size - 1) && IsLead(m_size - 2)) m_p_buffer[m_size - 2] = 0;
  std::memmove(m_p_buffer + m_caret + 1, m_p_buffer + m_caret, static_cast<size_t>(m_size - 1 - m_caret));
  m_p_buffer[m_caret] = static_cast<char>(byte);
  m_p_buffer[m_size] = 0;
  ClearTrailingLead();
  DrawText();
  StepRight();
}

void CIMEInput::InsertDoubleByte(uint8_t lead, uint8_t trail) {
  // Needs room for two bytes and two cells at the caret: with m_limit 10, column 8 is accepted and
  // column 9 refused.
  if (m_caret >= m_size - 1 || m_caret_column >= m_limit - 1) return;
  std::memmove(m_p_buffer + m_caret + 2, m_p_buffer + m_caret, static_cast<size_t>(m_size - 2 - m_caret));
  m_p_buffer[m_caret] = static_cast<char>(lead);
  m_p_buffer[m_caret + 1] = static_cast<char>(trail);
  m_p_buffer[m_size] = 0;
  ClearTrailingLead();
  DrawText();
  StepRight();
}

void CIMEInput::Accept(uint8_t lead, uint8_t trail) {
  if (lead == 0) {
    // One byte: control bytes are never text.
    if (trail < 0x20 || trail == 0x7F) return;
    if ((m_mode == kImeModeAlnum || m_mode == kImeModePassword) && trail > 0x7E) return;
    InsertByte(trail);
    UpdateCaretAndIme();
    return;
  }
  if (m_mode == kImeModeAlnum || m_mode == kImeModePassword) return;
  // A character without a half-width form falls through and goes in as a double-byte one.
  if (m_mode == kImeModeHalfKana) {
    uint8_t half[2] = {0, 0};
    const int n = HalfWidthKanaOf(static_cast<uint16_t>(lead << 8 | trail), half);
    if (n > 0) {
      for (int i = 0; i < n; ++i) {
        InsertByte(half[i]);
        UpdateCaretAndIme();
      }
      return;
    }
  }
  InsertDoubleByte(lead, trail);
  UpdateCaretAndIme();
}

void CIMEInput::OnChar(const RoutedInput& input) {
  if (!HasFocus() || m_p_buffer == nullptr) return;
  const uint8_t byte = static_cast<uint8_t>(input.m_wparam & 0xFF);
  // A waiting lead byte takes the next byte whatever its value, since a second byte may look like
  // another lead byte.
  if (m_pending_lead != 0) {
    const uint8_t lead = static_cast<uint8_t>(m_pending_lead);
    m_pending_lead = 0;
    Accept(lead, byte);
    return;
  }
  if (IsSjisLeadByte(byte)) {
    m_pending_lead = byte;
    return;
  }
  if (byte == 8 || byte == 9 || byte == 13 || byte == 27) return;
  Accept(0, byte);
}

void CIMEInput::OnKeyDown(const RoutedInput& input) {
  if (!HasFocus() || m_p_buffer == nullptr) {
    CView::OnKeyDown(input);
    return;
  }
  const int key = static_cast<int>(input.m_wparam);
  const int32_t caret = m_caret;
  switch (key) {
    case platform::VK_BACK:
      if (m_caret > 0) {
        int32_t at = m_caret - 1;
        int n = 1;
        // With the caret at 4 behind a double-byte character, offset 3 is inside it, so the
        // deletion starts at 2 and takes two bytes.
        if (IsInsideCharacter(at)) {
          --at;
          n = 2;
        }
        m_caret = at;
        RemoveAt(at, n);
      }
      break;
    case platform::VK_TAB: {
      // A Shift-up lost while the focus was elsewhere leaves the flag set:
      // the key's state decides.
      const bool shift = g_shift_held && IsKeyDown(platform::VK_SHIFT) < 0;
      if (!shift) g_shift_held = false;
      CIMEInput* other = shift ? m_p_prev_field : m_p_next_field;
      if (other != nullptr && other != this) {
        KillFocus();
        other->SetFocus();
      }
      CView::OnKeyDown(input);
      return;
    }
    case platform::VK_RETURN:
      KillFocus();
      CView::OnKeyDown(input);
      return;
    case platform::VK_SHIFT:
      g_shift_held = true;
      break;
    case platform::VK_END:
      m_caret = TextLength();
      if (IsInsideCharacter(m_caret)) --m_caret;
      break;
    case platform::VK_HOME:
      m_caret = 0;
      break;
    case platform::VK_LEFT:
      m_caret = std::max(m_caret - 1, 0);
      if (IsInsideCharacter(m_caret)) --m_caret;
      break;
    case platform::VK_RIGHT:
      StepRight();
      break;
    case platform::VK_UP:
      // Moves back over whole characters until m_columns bytes are passed; it counts along the
      // text and not by the wrapped rows. With 10 columns and double-byte characters that is five
      // characters.
      if (m_columns > 0 && m_caret >= m_columns) {
        for (int cells = 0; cells < m_columns && m_caret > 0;) {
          const bool wide = m_caret >= 2 && (IsLead(m_caret - 2) || IsVoicedPairStart(m_caret - 2));
          m_caret -= wide ? 2 : 1;
          cells += wide ? 2 : 1;
        }
        if (IsInsideCharacter(m_caret)) --m_caret;
      }
      break;
    case platform::VK_DOWN:
      // There is no move from the last block of m_columns bytes of the buffer: with 10 columns and
      // m_size 32, offset 31 stays and 25 moves on, at most to the end of the text.
      if (m_columns > 0 && m_size / m_columns != m_caret / m_columns) {
        for (int cells = 0; cells < m_columns;) {
          const int n = CharBytes(m_caret);
          if (n == 0) break;
          m_caret += n;
          cells += n;
        }
      }
      break;
    case platform::VK_DELETE:
      RemoveAt(m_caret, std::max(CharBytes(m_caret), 1));
      UpdateCaretAndIme();
      break;
    default:
      break;
  }
  if (m_caret != caret || key == platform::VK_BACK) UpdateCaretAndIme();
  CView::OnKeyDown(input);
}

void CIMEInput::OnKeyUp(const RoutedInput& input) {
  if (static_cast<int>(input.m_wparam) == platform::VK_SHIFT) g_shift_held = false;
  CView::OnKeyUp(input);
}

void CIMEInput::OnRButtonUp(const RoutedInput& input) {
  if (!(m_flags & kViewEnabled)) return;
  ViewEvent e;
  e.m_type = kViewEventRightClick;
  e.m_id = m_id;
  e.m_time = platform::Clock::NowMs();
  e.m_x = input.m_x;
  e.m_y = input.m_y;
  BubbleViewEvent(this, e);
}

int CIMEInput::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventClick && m_p_buffer != nullptr) {
    const IntPoint point{event.m_x, event.m_y};
    // A click in the field moves the caret but does not take the focus here; a click outside it or
    // a right click gives the focus up.
    if (HitTestView(this, point)) {
      const IntPoint abs = GetAbsolutePos();
      const IntPoint local{point.x - abs.x, point.y - abs.y};
      int32_t at = m_caret;
      LayOut(m_size, &local, &at);
      m_caret = at;
      UpdateCaretAndIme();
    } else {
      KillFocus();
    }
  } else if (event.m_type == kViewEventRightClick) {
    KillFocus();
  }
  return CView::OnEvent(event);
}

void CIMEInput::OnTimer(int32_t id, int32_t count) {
  if (id != kImeCaretTimer) {
    CView::OnTimer(id, count);
    return;
  }
  // The visible bit of the caret sprite is the blink state itself; SetFocus starts this timer and
  // StopCaret ends it.
  if (m_p_caret != nullptr) m_p_caret->SetVisible((m_p_caret->m_flags & kSpriteVisible) == 0);
}
