// CLinkTextMgr: a help page with link tags, laid out on a fixed grid (every
// byte 10 pixels wide, every line 24 high) and cut into segments, so the page
// can be drawn with its links in their own style, the link under the pointer
// highlighted, and a click mapped to the link's id.
//
// Link tags inside the Shift-JIS text: 0x1C '[' 0x1C 'I' and exactly eight
// decimal digits open a link (the digits are its id), 0x1C ']' closes it. A
// link may span lines. The text area's escapes ESC '[' [d [d]] and one of
// h z x g d stay in the parsed text without width.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

inline constexpr int32_t kLinkSegmentFree = -1;
inline constexpr int32_t kLinkSegmentPlain = 0;
inline constexpr int32_t kLinkSegmentLink = 1;

inline constexpr int kLinkTextCapacity = 2048;
inline constexpr int kLinkSegmentCapacity = 512;
inline constexpr int kLinkGlyphWidth = 10;
inline constexpr int kLinkLineHeight = 24;
inline constexpr int kLinkTextStyle = 69;
inline constexpr int kLinkHoverTextStyle = 70;

struct LinkSegment {
  int32_t m_kind = kLinkSegmentFree;
  int32_t m_link_seq = -1;  // 1-based number of the link in the page; -1 plain
  int32_t m_start = 0;      // bytes in the parsed text
  int32_t m_length = 0;
  int32_t m_x = 0;  // page pixels
  int32_t m_y = 0;
  int32_t m_w = 0;
  int32_t m_h = 0;
  int32_t m_link_id = 0;

  void Clear();
  void Set(int32_t kind, int32_t link_seq, int32_t start, int32_t length, const IntRect& rect, int32_t link_id);
};
static_assert(sizeof(LinkSegment) == 36);

class CLinkTextMgr {
 public:
  CLinkTextMgr() = default;
  virtual ~CLinkTextMgr();
  CLinkTextMgr(const CLinkTextMgr&) = delete;
  CLinkTextMgr& operator=(const CLinkTextMgr&) = delete;

  // Allocates the text buffer and the segments (null allocator: the
  // system's). 1, or 0 with nothing held.
  int Init(hvgl::IMemoryAllocator* allocator);
  void Free();
  // Empty text, every segment free, height 0.
  void Reset();
  // Removes the tags, lays the text out and records its segments. The parsed
  // text holds at most 2047 bytes (cut on a character boundary) and the page
  // at most 512 segments. Without buffers nothing is parsed. Returns 1.
  int Parse(const char* text);
  // 1, or 0 when every segment is in use.
  int AddSegment(int32_t kind, int32_t link_seq, int32_t start, int32_t length, const IntRect& rect, int32_t link_id);
  // The first link segment whose rectangle, moved up by the scroll offset,
  // holds the point (edges included); sets the hovered link number (or -1).
  const LinkSegment* HitTest(IntPoint point);
  // Clears the target and draws every segment that shows, links in their
  // style (hovered or not), moved up by the scroll offset.
  void Draw(COrvexSurface* target);

  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
  char* m_p_text = nullptr;
  int32_t m_text_capacity = kLinkTextCapacity;
  int32_t m_text_length = 0;
  LinkSegment* m_p_segments = nullptr;
  int32_t m_segment_capacity = kLinkSegmentCapacity;
  int32_t m_segment_count = 0;
  int32_t m_hovered_seq = -1;
  int32_t m_text_height = 0;
  int32_t m_scroll_y = 0;
};

// True when `at` starts a well-formed opening tag; the link id then goes to
// *id (may be null).
bool IsLinkOpenTag(const char* at, int32_t* id);
