// Text layout: where each character lands, which code it is drawn as and
// which styles the escapes select, through a text area that records its
// DrawGlyph and SetStyle calls instead of drawing.
#include "graphics/text/text_area.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sj.h"

namespace {

struct Event {
  char kind;  // 'g' glyph, 's' style
  int x, y;
  int value;  // code or style
  friend bool operator==(const Event&, const Event&) = default;
};

// Lets a failed comparison print codes in hex and positions in decimal. The switch back to decimal
// matters because the stream keeps its base.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  if (e.kind == 's') return os << "style " << e.value;
  return os << "glyph 0x" << std::hex << e.value << std::dec << " at (" << e.x << ", " << e.y << ")";
}

// Neither override calls the base class, so no font or target is needed. Glyphs and style changes
// share one list, which keeps their order relative to each other; Glyphs() and Styles() each
// filter it.
class RecordingArea : public CTextArea {
 public:
  void DrawGlyph(IntPoint p, uint16_t code) override { events.push_back({'g', p.x, p.y, code}); }
  void SetStyle(int style) override { events.push_back({'s', 0, 0, style}); }
  std::vector<Event> Glyphs() const {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.kind == 'g') out.push_back(e);
    }
    return out;
  }
  std::vector<int> Styles() const {
    std::vector<int> out;
    for (const Event& e : events) {
      if (e.kind == 's') out.push_back(e.value);
    }
    return out;
  }
  std::vector<Event> events;
};

Event G(int x, int y, int code) { return {'g', x, y, code}; }
// A double-byte character's code: first byte low.
int Dbl(const char* sj) { return static_cast<uint8_t>(sj[0]) | static_cast<uint8_t>(sj[1]) << 8; }
// The byte goes in the high half and leaves the low half zero, so it can't equal a double-byte
// code, whose low half is a lead byte. 'a' becomes 0x6100, while the bytes 82 A0 become 0xA082.
int Sgl(uint8_t b) { return b << 8; }

// The text in a heap block of exactly its length plus the NUL, so reading
// past the NUL is caught.
std::unique_ptr<char[]> Exact(const std::string& s) {
  // The size comes from the string object and the copy includes the terminating NUL.
  auto p = std::make_unique<char[]>(s.size() + 1);
  std::memcpy(p.get(), s.c_str(), s.size() + 1);
  return p;
}

const std::string kEsc = "\x1b";

// Cases are filled in by position, so the fields with defaults must stay last, and a case that
// sets a later one has to spell out those before it.
struct LayoutCase {
  const char* name;
  std::string text;
  IntRect clip;
  std::vector<Event> glyphs;  // all the glyphs, in order
  // Left empty, this still is an expectation: the text must not change the style at all.
  std::vector<int> styles = {};
  int wrap = 1;
  int align = -1;  // >= 0: DrawStringAligned with this alignment
  int vertical = 0;
  // Only x is tested against -1, so a case that sets the cursor must give both coordinates.
  IntPoint cursor = {-1, -1};  // set after the clip when not -1
};

// Each case runs on a fresh area and compares the full glyph list, the style list and the returned
// end pointer, so an extra or missing call fails as surely as a misplaced one.
TEST(TextLayout, CharactersLandWhereTheRulesPutThem) {
  const std::string a = "a";
  const std::string aaaa = "\x82\xa0\x82\xa0\x82\xa0\x82\xa0";  // four あ
  const int A = Dbl("\x82\xa0");
  const int a_ = Sgl('a');
  const std::string close = "\x81\x6a", open = "\x81\x69", dots = "\x81\x63";
  // With the default font a single-byte character takes 10 pixels, a double-byte one 20, and lines
  // are 24 apart. This clip therefore holds ten narrow or five wide characters per line.
  const IntRect clip{0, 0, 100, 200};
  // In the first case the text before the bracket ends at 10 + 4 * 20 = 90. The bracket needs 20
  // pixels and has 10, yet it stays and reaches 110, because it may not begin a line. In the
  // second, seven letters leave 30 pixels: the opening bracket would fit but leave no room for a
  // full-width character after it. Aligned blocks are centred vertically: two lines take 20 + 4 +
  // 20 = 44 pixels, so they start at (200 - 44) / 2 = 78. A line that wraps on its own isn't
  // counted there, but its remainder is aligned again.
  const std::vector<LayoutCase> cases = {
      {"a closing bracket hangs over the edge",
       a + aaaa + close + "b",
       clip,
       {G(0, 0, a_), G(10, 0, A), G(30, 0, A), G(50, 0, A), G(70, 0, A), G(90, 0, Dbl("\x81\x6a")),
        G(0, 24, Sgl('b'))}},
      {"an opening bracket with less than two cells of room moves on",
       "aaaaaaa" + open,
       clip,
       {G(0, 0, a_), G(10, 0, a_), G(20, 0, a_), G(30, 0, a_), G(40, 0, a_), G(50, 0, a_), G(60, 0, a_),
        G(0, 24, Dbl("\x81\x69"))}},
      {"a doubled ellipsis may begin a line",
       "aaaaaaaaa" + dots + dots,
       clip,
       {G(0, 0, a_), G(10, 0, a_), G(20, 0, a_), G(30, 0, a_), G(40, 0, a_), G(50, 0, a_), G(60, 0, a_), G(70, 0, a_),
        G(80, 0, a_), G(0, 24, Dbl("\x81\x63")), G(20, 24, Dbl("\x81\x63"))}},
      {"a single ellipsis may not begin a line",
       "aaaaaaaaa" + dots,
       clip,
       {G(0, 0, a_), G(10, 0, a_), G(20, 0, a_), G(30, 0, a_), G(40, 0, a_), G(50, 0, a_), G(60, 0, a_), G(70, 0, a_),
        G(80, 0, a_), G(90, 0, Dbl("\x81\x63"))}},
      {"the first of two ellipses may not end a line",
       "aaaaaaa" + dots + dots,
       clip,
       {G(0, 0, a_), G(10, 0, a_), G(20, 0, a_), G(30, 0, a_), G(40, 0, a_), G(50, 0, a_), G(60, 0, a_),
        G(0, 24, Dbl("\x81\x63")), G(20, 24, Dbl("\x81\x63"))}},
      {"code 25 holds the style against the own style", kEsc + "[25x" + kEsc + "[0xa", clip, {G(0, 0, a_)}, {}},
      {"after code 26 the own style is style 0", kEsc + "[26x" + kEsc + "[0xa", clip, {G(0, 0, a_)}, {68, 0}},
      {"a colour code selects its style, 0 the default style",
       kEsc + "[1x" + kEsc + "[x" + kEsc + "[36x" + kEsc + "[99x",
       clip,
       {},
       {65, 19, 1, 19}},
      {"three digits: two count, the third is text",
       kEsc + "[123x",
       clip,
       {G(0, 0, Sgl('3')), G(10, 0, Sgl('x'))},
       {66}},
      {"half-width mode converts katakana, one cell each",
       kEsc + "[h" + "\x83\x41\x83\x4b\x8a\xbf" + kEsc + "[z" + "\x83\x41",
       clip,
       {G(0, 0, Sgl(0xB1)), G(10, 0, Sgl(0xE0)), G(20, 0, Dbl("\x8a\xbf")), G(40, 0, Dbl("\x83\x41"))}},
      {"an escaped character skips the break checks",
       "aaaaaaaaa" + kEsc + "\x82\xa0" + "b",
       clip,
       {G(0, 0, a_), G(10, 0, a_), G(20, 0, a_), G(30, 0, a_), G(40, 0, a_), G(50, 0, a_), G(60, 0, a_), G(70, 0, a_),
        G(80, 0, a_), G(90, 0, A), G(0, 24, Sgl('b'))}},
      {"voiced half-width pairs",
       "\xca\xdf\xb3\xde\xb6\xdf" + a,
       clip,
       {G(0, 0, Sgl(0xF0)), G(10, 0, Sgl(0xF9)), G(20, 0, Sgl(0xB6)), G(30, 0, Sgl(0xDF)), G(40, 0, a_)}},
      {"without wrapping a line runs to the edge",
       "aaaaaaaaaaaa",
       clip,
       {G(0, 0, a_), G(10, 0, a_), G(20, 0, a_), G(30, 0, a_), G(40, 0, a_), G(50, 0, a_), G(60, 0, a_), G(70, 0, a_),
        G(80, 0, a_), G(90, 0, a_), G(0, 24, a_), G(10, 24, a_)},
       {},
       0},
      {"right-aligned lines end at the right edge",
       "ab\nabc",
       clip,
       {G(80, 78, a_), G(90, 78, Sgl('b')), G(70, 102, a_), G(80, 102, Sgl('b')), G(90, 102, Sgl('c'))},
       {},
       1,
       1},
      {"a centred line wider than the area starts at the left edge",
       "aaaaaaaaaaaaaaa",
       {0, 0, 100, 20},
       {G(0, 0, a_), G(10, 0, a_), G(20, 0, a_), G(30, 0, a_), G(40, 0, a_), G(50, 0, a_), G(60, 0, a_), G(70, 0, a_),
        G(80, 0, a_), G(90, 0, a_)},
       {},
       1,
       2},
      {"a right-aligned line wider than the area starts at the left edge",
       "b\naaaaaaaaaaaa",
       {0, 0, 100, 200},
       {G(90, 78, Sgl('b')), G(0, 102, a_), G(10, 102, a_), G(20, 102, a_), G(30, 102, a_), G(40, 102, a_),
        G(50, 102, a_), G(60, 102, a_), G(70, 102, a_), G(80, 102, a_), G(90, 102, a_), G(80, 126, a_), G(90, 126, a_)},
       {},
       1,
       1},
      {"vertical columns go leftward",
       "ab\ncd",
       clip,
       {G(80, 0, a_), G(80, 24, Sgl('b')), G(70, 0, Sgl('c')), G(70, 24, Sgl('d'))},
       {},
       1,
       -1,
       1,
       {80, 0}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingArea area;
    area.SetClipRect(c.clip);
    area.m_wrap = c.wrap;
    area.m_vertical = c.vertical;
    // This has to follow SetClipRect, which moves the cursor to the clip's corner.
    if (c.cursor.x != -1) {
      area.m_cursor_x = c.cursor.x;
      area.m_cursor_y = c.cursor.y;
    }
    const auto text = Exact(c.text);
    // Both calls return where drawing stopped. The aligned one takes an optional offset, absent
    // here.
    const char* end = c.align >= 0 ? area.DrawStringAligned(nullptr, c.align, text.get()) : area.DrawString(text.get());
    EXPECT_EQ(area.Glyphs(), c.glyphs);
    EXPECT_EQ(area.Styles(), c.styles);
    // The case with a clip 20 pixels high has room for one line only and stops before the end of
    // its text, so the end pointer is checked just for the taller clips.
    if (c.clip.h > 40) {
      EXPECT_EQ(end, text.get() + c.text.size());
    }
  }
}

// Each text breaks off in the middle of something or right after a line end. In every row the
// expected end equals the text's length, so drawing must stop on the NUL itself, neither before
// nor beyond it.
TEST(TextLayout, UnfinishedTextsEndAtTheirNul) {
  struct Case {
    std::string text;
    size_t end;  // offset of the answer
    std::vector<Event> glyphs;
    std::vector<int> styles;
  };
  const Case cases[] = {
      {kEsc + "[", 2, {}, {19}},              // no digits read: code 0
      {kEsc + "[2", 3, {}, {65}},             // the digits read so far
      {kEsc, 1, {}, {}},                      // ESC before the NUL
      {"a\x82", 2, {G(0, 0, Sgl('a'))}, {}},  // a lead byte before the NUL is dropped
      {kEsc + "\x82", 2, {}, {}},             // escaped lead byte before the NUL
      {"\xb6", 1, {G(0, 0, Sgl(0xB6))}, {}},  // a voiceable kana before the NUL
      {"a\n", 2, {G(0, 0, Sgl('a'))}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    RecordingArea area;
    area.SetClipRect({0, 0, 100, 100});
    const auto text = Exact(c.text);
    EXPECT_EQ(area.DrawString(text.get()), text.get() + c.end);
    EXPECT_EQ(area.Glyphs(), c.glyphs);
    EXPECT_EQ(area.Styles(), c.styles);
    // The value hardly matters here. This call and the measuring call below run mainly so that a
    // read beyond the NUL leaves the exact-sized block.
    EXPECT_EQ(GetTextCellCount(text.get()) >= 0, true);
    int lines = -1;
    MeasureTextBlock(text.get(), &lines, 80);
  }
}

TEST(TextLayout, AClipSmallerThanOneCellDrawsNothing) {
  // One pixel short of a 10 x 20 cell in width, then in height, then empty. The unchanged text
  // pointer tells the caller that nothing was consumed.
  for (const IntRect& clip : {IntRect{0, 0, 9, 100}, IntRect{0, 0, 100, 19}, IntRect{0, 0, 0, 0}}) {
    RecordingArea area;
    area.SetClipRect(clip);
    const char* text = "abc";
    EXPECT_EQ(area.DrawString(text), text);
    EXPECT_TRUE(area.events.empty());
  }
  // A null text is answered with null, even on an area whose clip was not set.
  RecordingArea area;
  EXPECT_EQ(area.DrawString(nullptr), nullptr);
  // A cell of width 0 draws nothing either.
  area.SetClipRect({0, 0, 100, 100});
  area.m_cell_w = 0;
  // The first character is still there in the returned text, so the pointer has not moved.
  EXPECT_EQ(area.DrawString("abc")[0], 'a');
}

// Draws the text once on a page tall enough for all of it, then again in slices, each starting
// from the pointer the one before returned. Both must record the same events at the same
// coordinates, so no character is lost, repeated or wrapped differently at a cut.
TEST(TextLayout, TextCutAtTheBottomContinuesOnTheNextPageExactly) {
  const std::string text = std::string("The quick brown fox\njumps over the lazy dog; ") +
                           "\x82\xa0\x82\xa2\x82\xa4\x81\x42" + "\nand " + "\x81\x69" + "then" + "\x81\x6a" +
                           " again and again and again.\n\nend";
  for (int wrap : {1, 0}) {
    RecordingArea tall;
    tall.SetClipRect({5, 0, 120, 10000});
    tall.m_wrap = wrap;
    // If the tall page were itself cut, the comparisons below would prove nothing.
    ASSERT_EQ(*tall.DrawString(text.c_str()), 0);
    // The heights include whole multiples of the 24-pixel line step, as 48 and 72, and values off
    // it, as 30 and 47, so cuts fall both on and between line steps.
    for (int cut : {24, 30, 47, 48, 72, 96, 144}) {
      SCOPED_TRACE(testing::Message() << "wrap " << wrap << " cut at " << cut);
      RecordingArea pages;
      pages.m_wrap = wrap;
      pages.SetClipRect({5, 0, 120, cut});
      const char* rest = pages.DrawString(text.c_str());
      int guard = 0;
      // The guard ends the loop if a page makes no progress; the comparison after it then fails
      // instead of the test hanging.
      while (*rest != 0 && guard++ < 100) {
        // The cursor must be read before SetClipRect resets it. Starting the next page at this
        // height keeps y growing as on the tall page, so the events compare without any shift.
        const int y = pages.m_cursor_y;
        pages.SetClipRect({5, y, 120, cut});
        rest = pages.DrawString(rest);
      }
      EXPECT_EQ(pages.events, tall.events);
    }
  }
}

TEST(TextMeasure, CellCountsOfOneLine) {
  struct Case {
    std::string text;
    int cells;
  };
  // Line ends are not breaks here but count one cell each, so "a\nb" gives 3 and "a\r\nb" gives 4.
  // A kana and its voicing mark count as one cell when they combine, as B6 DE does; B6 DF has no
  // combined form and counts two.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\x82\xa0\x82\xa2", 4},
      {"a\nb", 3},
      {"a\r\nb", 4},
      {kEsc + "[1xab", 2},
      {kEsc + "[xab", 2},
      {kEsc + "[12xab", 3},  // the byte reached after a two-digit escape counts
      {"\xb6\xde"
       "a",
       2},
      {"\xca\xdf\xca\xde", 2},
      {"\xb6\xdf", 2},
      {kEsc + "A", 1},
      {kEsc + "[", 0},
      {kEsc + "[1", 0},
      {kEsc + "[12", 0},
  };
  for (const Case& c : cases) {
    const auto text = Exact(c.text);
    EXPECT_EQ(GetTextCellCount(text.get()), c.cells) << testing::PrintToString(c.text);
  }
  EXPECT_EQ(GetTextCellCount(nullptr), 0);
}

// Checks the longest line in cells and the number of lines, with lines broken after 80 cells.
TEST(TextMeasure, BlocksOfLines) {
  struct Case {
    std::string text;
    int longest, lines;
  };
  // CR, LF and the pair CR LF each end one line. A final line end opens no further line, so "ab\n"
  // has 1, but an empty line between two others counts, so "ab\n\ncd" has 3. Of 85 letters, 80
  // fill the first line and 5 make a second. An empty text has no lines at all.
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 3, 1},
      {"ab\ncdef", 4, 2},
      {"ab\r\ncd", 2, 2},
      {"ab\rcd", 2, 2},
      {"ab\n\ncd", 2, 3},
      {"ab\n", 2, 1},
      {"\x82\xa0\x82\xa0\na", 4, 2},
      {kEsc + "[1xabc", 3, 1},
      {kEsc + "[xabc", 3, 1},
      {kEsc + "[12xab", 3, 1},
      {"\xb6\xde\xb7\xde", 2, 1},
      {std::string(80, 'a'), 80, 1},
      {std::string(85, 'a'), 80, 2},
      {std::string(160, 'a') + "\nb", 80, 4},  // the LF after a full line ends an empty one
      {kEsc + "[", 0, 0},
  };
  for (const Case& c : cases) {
    const auto text = Exact(c.text);
    // Starts at a value no case expects, so a call that leaves the count unwritten fails.
    int lines = -1;
    EXPECT_EQ(MeasureTextBlock(text.get(), &lines, 80), c.longest) << testing::PrintToString(c.text);
    EXPECT_EQ(lines, c.lines) << testing::PrintToString(c.text);
  }
}

// Only the first glyph is compared, since it shows where a call put the cursor.
TEST(TextPlacement, PositionsOfTheAlignedDrawingCalls) {
  struct Case {
    const char* name;
    int call;  // 0 aligned, 1 centred, 2 format at, 3 string at
    int alignment;
    // Measured from the clip's corner, not from the target's. The centred call takes no offset and
    // ignores it.
    IntPoint offset;
    const char* text;
    IntPoint first;
  };
  // Clip {10, 20, 200, 100}, cells 10 x 20, gaps 2 (characters) and 4 (lines).
  const Case cases[] = {
      {"aligned left", 0, 0, {0, 0}, "abcd", {10, 60}},
      {"aligned right", 0, 1, {0, 0}, "abcd", {10 + 200 - 46, 60}},
      {"aligned centre", 0, 2, {0, 0}, "abcd", {10 + 77, 60}},
      {"aligned, two lines", 0, 0, {0, 0}, "ab\ncd", {10, 20 + 28}},
      {"aligned with an offset", 0, 0, {3, -4}, "abcd", {13, 56}},
      {"another alignment starts one cell in", 0, 7, {3, 4}, "abcd", {10 + 3 + 10, 20 + 4 + 20}},
      {"centred", 1, 0, {}, "abcd", {10 + 80, 20}},
      {"centred, too wide", 1, 0, {}, "abcdefghijklmnopqrstuvwxyz", {10, 20}},
      {"format at, left", 2, 0, {50, 30}, "abcd", {60, 50}},
      {"format at, right", 2, 1, {150, 30}, "abcd", {10 + 150 - 48, 50}},
      {"format at, centre", 2, 2, {100, 30}, "abcd", {10 + 100 - 24, 50}},
      {"string at, right", 3, 1, {150, 30}, "abcd", {10 + 150 - 48, 50}},
      {"string at, other alignment keeps the cursor", 3, 9, {150, 30}, "abcd", {10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingArea area;
    area.SetClipRect({10, 20, 200, 100});
    area.m_char_gap = 2;
    switch (c.call) {
      case 0:
        area.DrawStringAligned(&c.offset, c.alignment, c.text);
        break;
      case 1:
        area.DrawStringCentred(c.text);
        break;
      case 2:
        area.DrawFormatAt(c.offset.x, c.offset.y, c.alignment, "%s", c.text);
        break;
      default:
        area.DrawStringAt(c.offset.x, c.offset.y, c.alignment, c.text);
        break;
    }
    // Stops the test here when nothing was drawn, as the lines below index the first glyph.
    ASSERT_FALSE(area.Glyphs().empty());
    EXPECT_EQ(area.Glyphs()[0].x, c.first.x);
    EXPECT_EQ(area.Glyphs()[0].y, c.first.y);
  }
}

TEST(TextAreaFormat, OutputIsCutAt1023BytesOnACharacterBoundary) {
  std::string doubles;
  // This makes 1100 bytes, more than the 1023 that are kept.
  for (int i = 0; i < 550; ++i) doubles += "\x82\xa0";
  // The prefix shifts every pair by one byte. Without it, 1023 bytes would end in half a
  // character, so 1022 are kept; with it, 1 + 1022 fills the limit exactly. Both leave 511 whole
  // pairs.
  for (const std::string& prefix : {std::string(), std::string("a")}) {
    RecordingArea area;
    // Wide enough for all 511 characters on one line, 10220 pixels, so neither wrapping nor the
    // bottom edge can cut the text.
    area.SetClipRect({0, 0, 1 << 20, 100});
    const std::string arg = prefix + doubles;
    const char* end = area.DrawFormat("%s", arg.c_str());
    EXPECT_EQ(*end, 0);
    const std::vector<Event> glyphs = area.Glyphs();
    const size_t expected_doubles = 511;
    ASSERT_EQ(glyphs.size(), prefix.size() + expected_doubles);
    EXPECT_EQ(glyphs.back().value, Dbl("\x82\xa0"));
    // Steps back from the end by the expected byte count and measures forward again, which shows
    // that this many bytes without a NUL lie directly before it.
    EXPECT_EQ(std::strlen(end - (prefix.size() + 2 * expected_doubles)), prefix.size() + 2 * expected_doubles);
  }
  RecordingArea area;
  area.SetClipRect({0, 0, 400, 100});
  area.DrawFormat("%d %s"_sj, 42, "x");
  // The space is drawn as a glyph too: "42 x" gives four.
  EXPECT_EQ(area.Glyphs().size(), 4u);
}

TEST(TextAreaSetUp, TargetsClipsAndSizes) {
  COrvexSurface surface;
  surface.m_width = 64;
  surface.m_height = 48;
  CTextArea area(&surface);
  // A new area is clipped to its whole target until told otherwise.
  EXPECT_EQ(area.m_clip, (IntRect{0, 0, 64, 48}));
  area.SetClipRect({5, 6, 7, 8});
  area.SetTarget(&surface);  // the current target: nothing changes
  EXPECT_EQ(area.m_clip, (IntRect{5, 6, 7, 8}));
  // Setting a clip also moves the cursor to its top left corner.
  EXPECT_EQ(area.m_cursor_x, 5);
  EXPECT_EQ(area.m_cursor_y, 6);
  struct {
    int size;
    // Only 1 and 2 choose other sizes. Numbers outside the known range, such as 3 and -1, fall
    // back to the 10 x 20 cell of size 0.
    IntSize cell;
  } const sizes[] = {{1, {12, 24}}, {2, {32, 64}}, {0, {10, 20}}, {3, {10, 20}}, {-1, {10, 20}}};
  for (const auto& s : sizes) {
    area.SetFontSize(s.size);
    EXPECT_EQ(area.GetCellSize(), s.cell) << s.size;
    EXPECT_EQ(area.GetGlyphSize(), s.cell) << s.size;
  }
  // The last size asked for was -1, so the fallback is stored as 0 and not as the number passed
  // in.
  EXPECT_EQ(area.GetFontSizeIndex(), 0);
  // Right and bottom edges are exclusive: in a rectangle 10 wide, 9 is inside and 10 is outside.
  // One of zero width contains no point, not even its own corner.
  EXPECT_TRUE(PointInRect({0, 0, 10, 10}, {9, 9}));
  EXPECT_FALSE(PointInRect({0, 0, 10, 10}, {10, 9}));
  EXPECT_FALSE(PointInRect({0, 0, 0, 10}, {0, 0}));
}

// Both tests take a pointer into the text and not a single code, because the answer for a dash or
// an ellipsis depends on the character after it. Alone, the dash 81 5C may not begin a line but
// may end one; followed by another of these, it is the other way round, which keeps the two
// together.
TEST(Kinsoku, TheCharacterLists) {
  EXPECT_TRUE(CTextArea::IsLineStartForbidden("\x81\x41"));
  EXPECT_TRUE(CTextArea::IsLineStartForbidden("\x81\xe2"));
  EXPECT_FALSE(CTextArea::IsLineStartForbidden("\x81\x69"));
  EXPECT_FALSE(CTextArea::IsLineStartForbidden("a"));
  EXPECT_TRUE(CTextArea::IsLineStartForbidden("\x81\x5c"));
  EXPECT_FALSE(CTextArea::IsLineStartForbidden("\x81\x5c\x81\x63"));
  EXPECT_TRUE(CTextArea::IsLineEndForbidden("\x81\x75"));
  EXPECT_TRUE(CTextArea::IsLineEndForbidden("\x81\x5c\x81\x5c"));
  EXPECT_FALSE(CTextArea::IsLineEndForbidden("\x81\x5c"));
  // The second byte is the NUL, so this must be answered without reading beyond it.
  EXPECT_FALSE(CTextArea::IsLineEndForbidden("\x81"));  // a lead byte before the NUL
}

}  // namespace
