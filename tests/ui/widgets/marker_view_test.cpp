// Markers: colour codes, labels, the bounded label text, DrawMarker and the
// balloon a hover shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "graphics/surface/sse2.h"
#include "tests/support/coded_atlas.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/test_allocator.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui_harness.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/marker_view.h"

namespace orvex::test {
namespace {

// Numbers nine consecutive parts from first, row by row: k % 3 is the column and k / 3 the row.
// The middle column is 16 wide and the middle row 16 high, so k = 1 gives a 16 x 8 top edge, k = 4
// the 16 x 16 centre, and the corners are 8 x 8.
std::vector<CodedPartSpec> NineSlice(int first) {
  std::vector<CodedPartSpec> parts;
  for (int k = 0; k < 9; ++k) parts.push_back({first + k, k % 3 == 1 ? 16 : 8, k / 3 == 1 ? 16 : 8});
  return parts;
}

class MarkerView : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // An ASSERT that fails in the base SetUp returns only from that function, so the failure has
    // to be checked here before going on.
    if (HasFatalFailure()) return;
    std::string error;
    // The character code doubles as the image group number: '!' to '+' are 33 to 43, eleven groups
    // of nine parts.
    for (int code = '!'; code <= '+'; ++code)
      ASSERT_TRUE(atlas_.Load(code, NineSlice(MarkerFirstPart(code)), false, &error)) << error;
  }
  // The pitch counts pixels, not bytes, and x and y are not range checked.
  static uint32_t At(const COrvexSurface* s, int x, int y) { return s->m_pixels[y * s->m_pitch + x]; }

  CodedAtlas atlas_;
};

TEST_F(MarkerView, ColourCodesPickGroupPartsAndLabelStyle) {
  // Groups follow each other in steps of nine: '*' is nine codes after '!', so 497 + 9 * 9 = 578.
  const int first_parts[] = {497, 506, 515, 524, 533, 542, 551, 560, 569, 578, 587};
  CMarkerView marker;
  marker.Create({10, 20, 60, 28}, h_->allocator(), 4, 0x2000, '!', nullptr);
  ASSERT_NE(marker.m_p_frame, nullptr);
  ASSERT_NE(marker.m_p_label, nullptr);
  for (int code = '!'; code <= '+'; ++code) {
    EXPECT_EQ(MarkerFirstPart(code), first_parts[code - '!']) << code;
    marker.SetColour(code);
    // A coded pixel carries its part number, so the top left pixel alone tells which group
    // SetColour drew into the existing frame.
    EXPECT_EQ(At(marker.m_p_frame, 0, 0), CodedPixel(first_parts[code - '!'], 0, 0)) << code;
    EXPECT_EQ(marker.m_label_style, code == '*' ? 9 : 8) << code;
  }
  // '0' leaves the frame blank.
  marker.SetColour('0');
  // ASSERT ends the test at the first stray pixel instead of reporting up to 60 * 28 = 1680 of
  // them.
  for (int y = 0; y < 28; ++y) {
    for (int x = 0; x < 60; ++x) ASSERT_EQ(At(marker.m_p_frame, x, y), 0u) << x << "," << y;
  }
  // The label is drawn centred in the marker's label style.
  TextRecorder texts;
  // '*' is the one code here with style 9, so a label that kept the usual style 8 would fail the
  // colour check.
  marker.SetColour('*');
  marker.SetText("AB");
  ASSERT_NE(texts.Find("AB"), nullptr);
  EXPECT_EQ(texts.Find("AB")->colour, StyleColour(9));
  // The text is 20 wide, 10 a character, so it starts at 30 - 10 = 20. The position is relative to
  // the label and leaves out the marker's own 10, 20.
  EXPECT_EQ(texts.Find("AB")->cursor.x, 30 - 10);
  EXPECT_EQ(texts.Find("AB")->cursor.y, (28 - 20) / 2);
  marker.ReleaseGraphics();
}

TEST_F(MarkerView, LabelTextIsCutAtACharacterBoundary) {
  CMarkerView marker;
  marker.Create({0, 0, 60, 28}, h_->allocator(), 4, 0x2000, '!', nullptr);
  // Byte 126 starts a double-byte character: the cut ends before it.
  std::string text(126, 'a');
  while (text.size() < 200) text += "\x95\x90";
  marker.SetText(text.c_str());
  EXPECT_EQ(std::strlen(marker.m_label_text), 126u);
  std::string plain(200, 'b');
  marker.SetText(plain.c_str());
  // Single-byte text fills the limit of 127 bytes. In the text before, byte 127 would have been a
  // lead byte without its second half, so the cut fell back to 126.
  EXPECT_EQ(std::strlen(marker.m_label_text), 127u);
  marker.ReleaseGraphics();
}

TEST_F(MarkerView, DrawMarkerDrawsCodesUpToStarOnly) {
  TestAllocator allocator;
  COrvexSurface target;
  ASSERT_EQ(target.Create(80, 40, &allocator), 1);
  target.Clear();
  TextRecorder texts;
  // The atlas holds parts for '+' and SetColour draws them, but DrawMarker stops at '*', so the
  // cleared target stays 0 and no text is drawn.
  DrawMarker(&target, "X", '+', nullptr, {4, 6, 60, 28});
  EXPECT_EQ(At(&target, 4, 6), 0u);
  EXPECT_TRUE(texts.texts().empty());
  DrawMarker(&target, "X", '*', nullptr, {4, 6, 60, 28});
  EXPECT_EQ(At(&target, 4, 6), CodedPixel(578, 0, 0));
  ASSERT_EQ(texts.texts().size(), 1u);
  EXPECT_EQ(texts.texts()[0].colour, StyleColour(9));
  // The rectangle's left edge plus half its width, less half of one 10 wide character: 4 + 30 - 5
  // = 29.
  EXPECT_EQ(texts.texts()[0].cursor.x, 4 + 30 - 5);
  EXPECT_EQ(texts.texts()[0].cursor.y, 6 + 4);
  DrawMarker(nullptr, "X", '!', nullptr, {0, 0, 60, 28});  // nothing, no crash
}

TEST_F(MarkerView, BlitImagesPutsFrameAndLabelAtTheMarker) {
  TestAllocator allocator;
  COrvexSurface target;
  ASSERT_EQ(target.Create(200, 100, &allocator), 1);
  target.Clear();
  CMarkerView marker;
  marker.Create({10, 20, 60, 28}, h_->allocator(), 4, 0x2000, '#', nullptr);
  marker.BlitImages(&target, 5, 7);
  // The offset is added to the marker's position: 10 + 5 = 15 and 20 + 7 = 27. The pixel one to
  // the left must stay clear.
  EXPECT_EQ(At(&target, 15, 27), CodedPixel(515, 0, 0));
  EXPECT_EQ(At(&target, 14, 27), 0u);
  marker.BlitImages(nullptr, 0, 0);  // nothing, no crash
  marker.ReleaseGraphics();
}

TEST_F(MarkerView, HoverShowsTheSkillBalloonOnlyWithABalloonKind) {
  g_game_data.ResetToConstructedState();
  g_game_data.LinkAll();
  CreateBalloonInfo(&g_balloon_holder, h_->allocator());
  CBalloonInfo* balloon = GetBalloonInfo();
  ASSERT_NE(balloon, nullptr);
  CMarkerView marker;
  marker.Create({200, 300, 60, 28}, h_->allocator(), 4, 0x2000, '!', nullptr);
  RoutedInput input;
  // Kind 3 is set beforehand so that a hover that touched the balloon would show as a changed
  // kind.
  balloon->SetKind(3);
  marker.OnMouseMove(input);  // balloon kind 0
  EXPECT_EQ(balloon->m_kind, 3);
  EXPECT_FALSE(balloon->m_flags & kSpriteVisible);
  EXPECT_TRUE(marker.m_flags & kViewHover);

  marker.SetSkillBalloon(6);
  // With this layout entry the balloon stands to the right of the marker, 2 pixels past its edge:
  // 200 + 60 + 2 = 262.
  marker.m_balloon_layout[2] = kBalloonRight;
  marker.OnMouseMove(input);
  EXPECT_EQ(balloon->m_kind, kBalloonSkill);
  EXPECT_EQ(balloon->m_params[0], GetSkill(6));
  EXPECT_EQ(balloon->m_x, 200 + 60 + 2);
  EXPECT_TRUE(balloon->m_flags & kSpriteVisible);
  marker.OnMouseLeave();
  EXPECT_FALSE(balloon->m_flags & kSpriteVisible);
  marker.ReleaseGraphics();
  // The holder is global, so the balloon made for this test is destroyed before the next one runs.
  DestroyBalloonInfo(&g_balloon_holder);
}

}  // namespace
}  // namespace orvex::test
