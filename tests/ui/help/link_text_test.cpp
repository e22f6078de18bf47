// The help page's link text: parsing on the fixed grid, the tags and their
// faults, hit tests with scrolling, and drawing (styles, positions, long
// segments), seen through a recording text area.
#include "ui/help/link_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/blit_interface/surface.h"
#include "platform/sj.h"
#include "tests/support/test_allocator.h"
#include "tests/support/text_recorder.h"

namespace orvex::test {
namespace {

// Parses small pages built from tags and checks the text and segments that come out, then
// hit-tests and draws them. Parse removes the link tags from the text and records segments as
// offsets into it; HitTest sets the hovered link number, and Draw uses that number to choose
// styles. The fixture calls Init before each test and Free after it, and counts the allocator's
// blocks. Links are opened with an id padded to eight digits, so 123 is written as 00000123.
std::string Open(int id) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%08d", id);
  return std::string("\x1C[\x1CI") + digits;
}
const std::string kClose = "\x1C]";

class LinkText : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mgr_.Init(&allocator_), 1); }
  // The manager is freed first, so a block still alive is a leak. Surfaces made in a test use the
  // same allocator and have to be released before this runs.
  void TearDown() override {
    mgr_.Free();
    EXPECT_TRUE(allocator_.GuardsIntact());
    EXPECT_EQ(allocator_.LiveBlocks(), 0);
  }
  std::string Parsed() const { return std::string(mgr_.m_p_text, static_cast<size_t>(mgr_.m_text_length)); }
  // Segments hold a start and a length in the parsed text with no terminator between them, so the
  // length is needed to cut the words out.
  std::string SegmentText(int i) const {
    const LinkSegment& s = mgr_.m_p_segments[i];
    return std::string(mgr_.m_p_text + s.m_start, static_cast<size_t>(s.m_length));
  }
  static void ExpectRect(const LinkSegment& s, IntRect r) {
    EXPECT_EQ(s.m_x, r.x);
    EXPECT_EQ(s.m_y, r.y);
    EXPECT_EQ(s.m_w, r.w);
    EXPECT_EQ(s.m_h, r.h);
  }
  // Declared before the manager so that it is destroyed after it.
  TestAllocator allocator_;
  CLinkTextMgr mgr_;
};

TEST_F(LinkText, PlainLinesAreSegmentsOnTheGrid) {
  mgr_.Parse("A\nB");
  ASSERT_EQ(mgr_.m_segment_count, 2);
  ExpectRect(mgr_.m_p_segments[0], {0, 0, 10, 24});
  ExpectRect(mgr_.m_p_segments[1], {0, 24, 10, 24});
  EXPECT_EQ(mgr_.m_p_segments[0].m_kind, kLinkSegmentPlain);
  EXPECT_EQ(mgr_.m_p_segments[0].m_link_seq, -1);
  EXPECT_EQ(mgr_.m_text_height, 48);
  // A double-byte character is 20 wide; a final LF adds no line.
  mgr_.Parse(
      "\x93\xFA"
      "a\n");
  ASSERT_EQ(mgr_.m_segment_count, 1);
  ExpectRect(mgr_.m_p_segments[0], {0, 0, 30, 24});
  EXPECT_EQ(mgr_.m_text_height, 24);
  // A null text is accepted and clears what the last parse left.
  mgr_.Parse(nullptr);
  EXPECT_EQ(mgr_.m_segment_count, 0);
  EXPECT_EQ(mgr_.m_text_height, 0);
}

TEST_F(LinkText, OpenTagGivesTheLinkIdAndLeavesNoBytes) {
  const std::string page = "ab" + Open(123) + "cd" + kClose + "e";
  mgr_.Parse(page.c_str());
  EXPECT_EQ(Parsed(), "abcde");
  ASSERT_EQ(mgr_.m_segment_count, 3);
  const LinkSegment& link = mgr_.m_p_segments[1];
  EXPECT_EQ(link.m_kind, kLinkSegmentLink);
  EXPECT_EQ(link.m_link_id, 123);
  // Link numbers count from 1 within a page and are separate from the link id; plain text has -1.
  EXPECT_EQ(link.m_link_seq, 1);
  EXPECT_EQ(SegmentText(1), "cd");
  ExpectRect(link, {20, 0, 20, 24});
  ExpectRect(mgr_.m_p_segments[2], {40, 0, 10, 24});
  EXPECT_EQ(mgr_.m_p_segments[2].m_kind, kLinkSegmentPlain);
}

TEST_F(LinkText, EscapesHaveNoWidthAndOtherEscIsAByte) {
  // The literals are split because a hex escape takes in all the hex digits after it, and A and c
  // are hex digits.
  mgr_.Parse(
      "\x1B[12xab\x1B"
      "Ac\x1B[h");
  // Unlike link tags, escape sequences stay in the parsed text; they just take up no cells.
  EXPECT_EQ(Parsed(),
            "\x1B[12xab\x1B"
            "Ac\x1B[h");
  ASSERT_EQ(mgr_.m_segment_count, 1);
  // a, b, ESC, A, c: five cells.
  ExpectRect(mgr_.m_p_segments[0], {0, 0, 50, 24});
}

TEST_F(LinkText, MalformedTagsAreOrdinaryBytesAndTheRestParses) {
  // One digit short, the tag is kept as text: 4 bytes and 7 digits make 11 cells, or 110.
  const std::string seven = std::string("\x1C[\x1CI") + "1234567";
  const struct {
    std::string tag;
    int width;
  } cases[] = {{"\x1C"
                "A",
                20},
               {seven, 110},
               {kClose, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // The faulty tag is followed by a good link on the next line, which shows that the fault does
    // not spill over.
    const std::string page = "x" + c.tag + "\n" + Open(7) + "go" + kClose + "\nend";
    mgr_.Parse(page.c_str());
    ASSERT_EQ(mgr_.m_segment_count, 3);
    ExpectRect(mgr_.m_p_segments[0], {0, 0, 10 + c.width, 24});
    EXPECT_EQ(mgr_.m_p_segments[1].m_link_id, 7);
    EXPECT_EQ(SegmentText(2), "end");
    EXPECT_EQ(mgr_.m_text_height, 72);
  }
}

TEST_F(LinkText, WrappedLinkHasOneNumberAndHighlightsWhole) {
  const std::string page = "see " + Open(5) + "two\nlines" + kClose + " then " + Open(6) + "x" + kClose;
  mgr_.Parse(page.c_str());
  // The line break splits the first link, which gives "see ", "two", "lines", " then " and "x".
  ASSERT_EQ(mgr_.m_segment_count, 5);
  EXPECT_EQ(mgr_.m_p_segments[1].m_link_seq, 1);
  EXPECT_EQ(mgr_.m_p_segments[2].m_link_seq, 1);
  EXPECT_EQ(mgr_.m_p_segments[4].m_link_seq, 2);
  ExpectRect(mgr_.m_p_segments[2], {0, 24, 50, 24});

  COrvexSurface target;
  ASSERT_EQ(target.Create(200, 72, &allocator_), 1);
  // The first point is in "two" (x 40 to 70) and the second in "lines" below it; hovering either
  // part must highlight both.
  for (IntPoint p : {IntPoint{45, 10}, IntPoint{10, 30}}) {
    ASSERT_NE(mgr_.HitTest(p), nullptr);
    EXPECT_EQ(mgr_.m_hovered_seq, 1);
    TextRecorder recorder;
    mgr_.Draw(&target);
    ASSERT_NE(recorder.Find("two"), nullptr);
    EXPECT_EQ(recorder.Find("two")->colour, StyleColour(kLinkHoverTextStyle));
    EXPECT_EQ(recorder.Find("two")->effect, 0x08);
    EXPECT_EQ(recorder.Find("lines")->colour, StyleColour(kLinkHoverTextStyle));
    EXPECT_EQ(recorder.Find("x")->colour, StyleColour(kLinkTextStyle));
    EXPECT_EQ(recorder.Find("see ")->colour, StyleColour(0));
    EXPECT_EQ(recorder.Find("see ")->effect, 0);
  }
  target.Release();
}

TEST_F(LinkText, HitTestIncludesEdgesAndFollowsTheScroll) {
  const std::string page = "\n\n" + Open(9) + "ab" + kClose;
  mgr_.Parse(page.c_str());
  ASSERT_EQ(mgr_.m_segment_count, 1);
  // The two empty lines add 48 to the height but make no segments.
  ExpectRect(mgr_.m_p_segments[0], {0, 48, 20, 24});
  EXPECT_NE(mgr_.HitTest({20, 72}), nullptr);  // right and bottom edges
  EXPECT_EQ(mgr_.HitTest({21, 60}), nullptr);
  // A miss also clears the hover, so a link does not stay highlighted after the pointer leaves it.
  EXPECT_EQ(mgr_.m_hovered_seq, -1);
  EXPECT_EQ(mgr_.HitTest({5, 73}), nullptr);
  mgr_.m_scroll_y = 48;
  // The scroll is added to the point: 0 + 48 is the link's top edge, while 48 + 48 = 96 is past
  // its bottom at 72.
  EXPECT_NE(mgr_.HitTest({5, 0}), nullptr);
  EXPECT_EQ(mgr_.HitTest({5, 48}), nullptr);

  COrvexSurface target;
  ASSERT_EQ(target.Create(64, 48, &allocator_), 1);
  TextRecorder recorder;
  mgr_.Draw(&target);
  ASSERT_EQ(recorder.texts().size(), 1u);
  EXPECT_EQ(recorder.texts()[0].clip.y, 0);
  EXPECT_EQ(recorder.texts()[0].clip.x, 0);
  // Scrolled past it, it is not drawn at all.
  recorder.Clear();
  // The link ends at 72, so a scroll of 73 puts it wholly above the target.
  mgr_.m_scroll_y = 73;
  mgr_.Draw(&target);
  EXPECT_TRUE(recorder.texts().empty());
  target.Release();
}

TEST_F(LinkText, SegmentTableStopsAt512) {
  std::string page;
  for (int i = 0; i < 600; ++i) page += Open(i) + "y" + kClose + "\n";
  mgr_.Parse(page.c_str());
  // Tags leave no bytes, so the text is just 1200 bytes long and the segment table fills first.
  // Links past the last slot are dropped.
  ASSERT_EQ(mgr_.m_segment_count, kLinkSegmentCapacity);
  EXPECT_EQ(mgr_.m_p_segments[511].m_link_id, 511);
  EXPECT_EQ(mgr_.m_p_segments[511].m_y, 511 * 24);
}

TEST_F(LinkText, LongLineIsDrawnInChunksThatMeet) {
  std::string line;
  for (int i = 0; i < 750; ++i) line += "\x93\xFA";  // 1500 bytes of double-byte text
  mgr_.Parse(line.c_str());
  ASSERT_EQ(mgr_.m_segment_count, 1);
  COrvexSurface target;
  ASSERT_EQ(target.Create(15000, 24, &allocator_), 1);
  TextRecorder recorder;
  mgr_.Draw(&target);
  // The first chunk takes 511 characters (1022 bytes) and the second the other 478 bytes, so they
  // meet at x 10220.
  ASSERT_EQ(recorder.texts().size(), 2u);
  const DrawnText& a = recorder.texts()[0];
  const DrawnText& b = recorder.texts()[1];
  EXPECT_EQ(a.text.size(), 1022u);  // never half a character
  EXPECT_EQ(a.text.size() + b.text.size(), 1500u);
  EXPECT_EQ(a.clip.x + a.clip.w, b.clip.x);
  EXPECT_EQ(b.clip.x + b.clip.w, 15000);
  target.Release();
  // On a narrow target the chunk that starts past its right edge is not
  // drawn at all.
  ASSERT_EQ(target.Create(64, 48, &allocator_), 1);
  recorder.Clear();
  mgr_.Draw(&target);
  ASSERT_EQ(recorder.texts().size(), 1u);
  EXPECT_EQ(recorder.texts()[0].text.size(), 1022u);
  target.Release();
}

TEST_F(LinkText, TextIsCutAtCapacityOnACharacterBoundary) {
  std::string page = "a";
  for (int i = 0; i < 1500; ++i) page += "\x93\xFA";  // 3001 bytes
  mgr_.Parse(page.c_str());
  // 1 + 2k <= 2047: the pair that would cross the limit is left out.
  EXPECT_EQ(mgr_.m_text_length, 2047);
  EXPECT_EQ(mgr_.m_p_text[2047], '\0');
  page = "ab" + page.substr(1);
  mgr_.Parse(page.c_str());
  // With two single bytes in front, 2 + 2 * 1022 = 2046 is the most that fits, and one byte stays
  // unused.
  EXPECT_EQ(mgr_.m_text_length, 2046);
  ASSERT_EQ(mgr_.m_segment_count, 1);
  EXPECT_EQ(mgr_.m_p_segments[0].m_w, 20460);
}

TEST(LinkTextBuffers, WithoutBuffersNothingParsesAndFailedInitHoldsNothing) {
  CLinkTextMgr mgr;
  // Parsing without buffers still returns 1, so the result does not tell whether there was
  // anything to parse into.
  EXPECT_EQ(mgr.Parse("abc"), 1);
  EXPECT_EQ(mgr.m_segment_count, 0);
  EXPECT_EQ(mgr.HitTest({0, 0}), nullptr);
  TestAllocator allocator;
  allocator.FailAfter(1);
  // An Init that fails must give back whatever it had already taken and leave the text pointer
  // null.
  EXPECT_EQ(mgr.Init(&allocator), 0);
  EXPECT_EQ(mgr.m_p_text, nullptr);
  EXPECT_EQ(allocator.LiveBlocks(), 0);
}

}  // namespace
}  // namespace orvex::test
