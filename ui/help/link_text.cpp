/*
 * Turns a tagged help text into positioned segments, then draws them or finds the link under a
 * point. Parse strips the tags into one plain buffer while a pen moves over the fixed grid, and
 * records each run as an offset into that buffer plus a page rectangle. HitTest and Draw read
 * those segments and share the scroll offset and the hovered link number, so a HitTest must come
 * before the Draw that is to show its highlight. Init has to succeed before Parse has anywhere to
 * write.
 */
#include "ui/help/link_text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "foundation/sjis_string.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"

namespace {

constexpr hvgl::AllocTag kLinkTextTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr char kTagMark = 0x1C;
constexpr char kEsc = 0x1B;
constexpr int kOpenTagBytes = 12;
constexpr int kOpenTagDigits = 8;
constexpr uint8_t kLinkEffect = 0x08;
// Bytes drawn with one call: a segment longer than this is drawn in chunks.
constexpr int kDrawChunk = 1023;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsCloseTag(const char* at) { return at[0] == kTagMark && at[1] == ']'; }

// Length of a text-area escape ESC '[' [d [d]] {h z x g d} at `at`, else 0.
int EscapeLength(const char* at) {
  if (at[0] != kEsc || at[1] != '[') return 0;
  // At most two digits are taken: ESC [ 1 2 h stops at n = 4 and gives 5, while a third digit
  // lands on the letter test below and gives 0.
  int n = 2;
  while (n < 4 && IsDigit(at[n])) ++n;
  // strchr also finds the terminator of its own list, so a text that ends inside an escape needs
  // the separate '\0' test.
  return std::strchr("hzxgd", at[n]) != nullptr && at[n] != '\0' ? n + 1 : 0;
}

// Bytes of the character at `at`: 2 for a complete double-byte pair.
int CharLength(const char* at) { return IsSjisLeadByte(static_cast<unsigned char>(at[0])) && at[1] != '\0' ? 2 : 1; }

}  // namespace

bool IsLinkOpenTag(const char* at, int32_t* id) {
  // The tests run left to right and stop at the first mismatch, so a text that ends early is not
  // read past its terminator. *id is written only after all eight digits pass; they reach 99999999
  // at most, which fits int32_t.
  if (at[0] != kTagMark || at[1] != '[' || at[2] != kTagMark || at[3] != 'I') return false;
  int32_t value = 0;
  for (int i = 0; i < kOpenTagDigits; ++i) {
    const char c = at[4 + i];
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  if (id != nullptr) *id = value;
  return true;
}

void LinkSegment::Clear() { *this = LinkSegment{}; }

void LinkSegment::Set(int32_t kind, int32_t link_seq, int32_t start, int32_t length, const IntRect& rect,
                      int32_t link_id) {
  m_kind = kind;
  m_link_seq = link_seq;
  m_start = start;
  m_length = length;
  m_x = rect.x;
  m_y = rect.y;
  m_w = rect.w;
  m_h = rect.h;
  m_link_id = link_id;
}

CLinkTextMgr::~CLinkTextMgr() { Free(); }

int CLinkTextMgr::Init(hvgl::IMemoryAllocator* allocator) {
  Free();
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  if (allocator == nullptr) return 0;
  void* text = allocator->Alloc(kLinkTextCapacity, &kLinkTextTag);
  void* segments = allocator->Alloc(static_cast<int>(sizeof(LinkSegment)) * kLinkSegmentCapacity, &kLinkTextTag);
  // Both buffers or neither: the members are set only after this test, so a failure leaves the
  // object as Free left it.
  if (text == nullptr || segments == nullptr) {
    if (text != nullptr) allocator->Free(text);
    if (segments != nullptr) allocator->Free(segments);
    return 0;
  }
  m_p_allocator = allocator;
  m_p_text = static_cast<char*>(text);
  m_p_segments = new (segments) LinkSegment[kLinkSegmentCapacity];
  m_text_capacity = kLinkTextCapacity;
  m_segment_capacity = kLinkSegmentCapacity;
  Reset();
  return 1;
}

void CLinkTextMgr::Free() {
  if (m_p_allocator != nullptr) {
    if (m_p_text != nullptr) m_p_allocator->Free(m_p_text);
    if (m_p_segments != nullptr) m_p_allocator->Free(m_p_segments);
  }
  m_p_text = nullptr;
  m_p_segments = nullptr;
  m_p_allocator = nullptr;
  m_text_length = 0;
  m_segment_count = 0;
  m_text_height = 0;
  m_hovered_seq = -1;
}

void CLinkTextMgr::Reset() {
  if (m_p_text != nullptr) m_p_text[0] = '\0';
  m_text_length = 0;
  if (m_p_segments != nullptr) {
    for (int i = 0; i < m_segment_capacity; ++i) m_p_segments[i].Clear();
  }
  m_segment_count = 0;
  m_text_height = 0;
}

int CLinkTextMgr::AddSegment(int32_t kind, int32_t link_seq, int32_t start, int32_t length, const IntRect& rect,
                             int32_t link_id) {
  if (m_p_segments == nullptr || m_segment_count >= m_segment_capacity) return 0;
  m_p_segments[m_segment_count++].Set(kind, link_seq, start, length, rect, link_id);
  return 1;
}

int CLinkTextMgr::Parse(const char* text) {
  Reset();
  if (text == nullptr || text[0] == '\0' || m_p_text == nullptr) return 1;
  const int limit = m_text_capacity - 1;
  int out = 0;
  int x = 0;
  int y = 0;
  bool in_link = false;
  int32_t link_seq = 0;
  int32_t link_id = 0;
  const char* p = text;
  bool full = false;

  while (*p != '\0' && !full) {
    // A run starts here, at the pen.
    int32_t id = 0;
    if (IsLinkOpenTag(p, &id)) {
      in_link = true;
      // Counts links, not segments: a link that runs over two lines gives two segments with one
      // number, so the hover style covers both.
      ++link_seq;
      link_id = id;
      p += kOpenTagBytes;
    }
    const int run_x = x;
    const int run_y = y;
    const int run_start = out;
    int run_width = 0;
    // Kept from the start of the run, because a close tag clears in_link before the segment is
    // recorded.
    bool run_in_link = in_link;
    while (*p != '\0') {
      if (*p == '\n') {
        if (out >= limit) {
          full = true;
          break;
        }
        // The newline is copied and ends the run, but in_link stays as it is, so an open link goes
        // on in a new segment at x = 0 of the next line.
        m_p_text[out++] = *p++;
        y += kLinkLineHeight;
        x = 0;
        break;
      }
      if (in_link && IsCloseTag(p)) {
        p += 2;
        in_link = false;
        break;
      }
      // An opening tag ends the run without being consumed; the outer loop reads it and starts the
      // next link, even when the previous one was not closed.
      if (*p == kTagMark && IsLinkOpenTag(p, nullptr)) break;
      // Any other tag mark, a close tag outside a link included, is an
      // ordinary byte below.
      int n = EscapeLength(p);
      const int width = n > 0 ? 0 : CharLength(p) * kLinkGlyphWidth;
      if (n == 0) n = CharLength(p);
      if (out + n > limit) {
        full = true;
        break;
      }
      std::memcpy(m_p_text + out, p, static_cast<size_t>(n));
      out += n;
      p += n;
      x += width;
      run_width += width;
    }
    int length = out - run_start;
    if (length > 0 && m_p_text[out - 1] == '\n') --length;
    if (length > 0) {
      const int32_t kind = run_in_link ? kLinkSegmentLink : kLinkSegmentPlain;
      const int32_t seq = run_in_link ? link_seq : -1;
      const int32_t seg_id = run_in_link ? link_id : 0;
      if (!AddSegment(kind, seq, run_start, length, {run_x, run_y, run_width, kLinkLineHeight}, seg_id)) break;
    }
  }
  m_p_text[out] = '\0';
  m_text_length = out;
  // A last line without a newline still needs its height: "a\nb" gives 24 + 24 = 48, while "a\n"
  // has already reached 24 and adds nothing.
  if (out == 0 || m_p_text[out - 1] != '\n') y += kLinkLineHeight;
  m_text_height = y;
  return 1;
}

const LinkSegment* CLinkTextMgr::HitTest(IntPoint point) {
  m_hovered_seq = -1;
  for (int i = 0; i < m_segment_count; ++i) {
    const LinkSegment& s = m_p_segments[i];
    if (s.m_kind != kLinkSegmentLink) continue;
    const int top = s.m_y - m_scroll_y;
    if (point.x >= s.m_x && point.x <= s.m_x + s.m_w && point.y >= top && point.y <= top + s.m_h) {
      m_hovered_seq = s.m_link_seq;
      return &s;
    }
  }
  return nullptr;
}

void CLinkTextMgr::Draw(COrvexSurface* target) {
  if (target == nullptr) return;
  target->Clear();
  if (m_p_text == nullptr) return;
  CTextArea area(target);
  area.m_wrap = 0;
  char chunk[kDrawChunk + 1];
  for (int i = 0; i < m_segment_count; ++i) {
    const LinkSegment& s = m_p_segments[i];
    const int top = s.m_y - m_scroll_y;
    if (top + s.m_h < 0 || top >= target->m_height) continue;
    if (s.m_kind == kLinkSegmentLink) {
      SetTextAreaStyle(s.m_link_seq == m_hovered_seq ? kLinkHoverTextStyle : kLinkTextStyle, &area);
      area.m_effect = kLinkEffect;
    } else {
      SetTextAreaStyle(0, &area);
      area.m_effect = 0;
    }
    // Long segments go in chunks that never split a character or an
    // escape; each chunk starts where the previous one's cells ended.
    const char* at = m_p_text + s.m_start;
    const char* end = at + s.m_length;
    int x = s.m_x;
    // Lines are not wrapped and the pen only moves right: once a chunk
    // starts past the target's right edge, the rest of the segment is unseen.
    while (at < end && x < target->m_width) {
      int bytes = 0;
      int width = 0;
      while (at + bytes < end) {
        int n = EscapeLength(at + bytes);
        const int w = n > 0 ? 0 : CharLength(at + bytes) * kLinkGlyphWidth;
        if (n == 0) n = CharLength(at + bytes);
        // An escape takes at most 5 bytes and a character 2, so the first one fits and each pass
        // moves forward.
        if (bytes + n > kDrawChunk) break;
        bytes += n;
        width += w;
      }
      std::memcpy(chunk, at, static_cast<size_t>(bytes));
      chunk[bytes] = '\0';
      // The rectangle places the chunk, the string itself starting at 0, 0. A chunk of escapes
      // alone has width 0, so the clip is kept at least one cell wide.
      area.SetClipRect({x, top, std::max(width, kLinkGlyphWidth), s.m_h});
      area.DrawStringAt(0, 0, 0, chunk);
      x += width;
      at += bytes;
    }
  }
}
