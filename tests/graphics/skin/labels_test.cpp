// Labels, fitted portraits, digit numbers and title pictures: labels through
// a text area that records its glyphs, portraits from a two-colour coded
// portrait, digits and titles on the coded atlas (every drawn pixel names
// its part).
#include "graphics/skin/labels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/images/image_atlas.h"
#include "graphics/images/image_banks.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/surface/sse2.h"
#include "graphics/text/text_area.h"
#include "tests/support/coded_atlas.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui_harness.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {
namespace {

// Base of the fixtures below: it needs the shared harness, hands out surfaces and keeps them until
// the test ends. A failed ASSERT in SetUp leaves that function only, so a derived SetUp must check
// HasFatalFailure before it goes on.
class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
  }
  // The fixture keeps ownership and the caller borrows the pointer. The pointer stays valid when
  // the vector grows, because the vector moves the unique_ptr and not the surface.
  COrvexSurface* Surface(int w, int h, uint32_t fill = 0) {
    auto s = std::make_unique<COrvexSurface>();
    EXPECT_EQ(s->Create(w, h, &allocator_), 1);
    s->FillRect({0, 0, w, h}, fill);
    surfaces_.push_back(std::move(s));
    return surfaces_.back().get();
  }
  // The pitch counts pixels, not bytes, and may be larger than the width.
  static uint32_t At(const COrvexSurface* s, int x, int y) { return s->m_pixels[y * s->m_pitch + x]; }

  ScopedSse2Flag portable_{0};
  TestAllocator allocator_;
  // Declared after allocator_, so the surfaces are destroyed first and can still return their
  // memory to it.
  std::vector<std::unique_ptr<COrvexSurface>> surfaces_;
};

// A text area that records where each glyph goes instead of drawing it.
class RecordingArea : public CTextArea {
 public:
  struct Glyph {
    IntPoint at;
    uint16_t code;
  };
  void DrawGlyph(IntPoint position, uint16_t code) override { glyphs.push_back({position, code}); }
  // The single-byte characters drawn (a single byte travels in the code's
  // high byte).
  std::string Text() const {
    // Works for single-byte text only; of a double-byte code it would keep just the first byte.
    std::string s;
    for (const Glyph& g : glyphs) s += static_cast<char>(g.code >> 8);
    return s;
  }
  std::vector<Glyph> glyphs;
};

using Labels = HarnessTest;

// "AB" is 20 wide, so on 200 pixels it starts at 0, at 200 - 20 = 180, or at (200 - 20) / 2 = 90.
// Only the centred label moves down as well: on a height of 36 it starts at 8, which is (36 - 20)
// / 2. The 201 x 21 case shows that odd remainders round down, as 181 / 2 gives 90 and 1 / 2 gives
// 0.
TEST_F(Labels, AnchorsByAlignment) {
  struct Case {
    int32_t alignment;
    int w, h;
    int first_x;  // of "AB", two 10-pixel cells
    int y;
  };
  const Case cases[] = {
      {kLabelLeft, 200, 20, 0, 0},    {kLabelRight, 200, 20, 180, 0}, {kLabelCentre, 200, 20, 90, 0},
      {kLabelLeft, 200, 36, 0, 0},    {kLabelRight, 200, 36, 180, 0}, {kLabelCentre, 200, 36, 90, 8},
      {kLabelCentre, 201, 21, 90, 0},
  };
  for (const Case& c : cases) {
    RecordingArea area;
    COrvexSurface* s = Surface(c.w, c.h);
    // The label's fields are text, alignment, style number and effect byte, in that order.
    DrawLabelWith(&area, s, {"AB", c.alignment, 6, 0});
    ASSERT_EQ(area.glyphs.size(), 2u) << "alignment " << c.alignment;
    EXPECT_EQ(area.glyphs[0].at, (IntPoint{c.first_x, c.y})) << "alignment " << c.alignment << " on " << c.h;
    EXPECT_EQ(area.glyphs[1].at.x, c.first_x + 10);
    EXPECT_EQ(area.m_default_style, 6);
  }
}

TEST_F(Labels, StyleNumberAndEffectByte) {
  RecordingArea area;
  DrawLabelWith(&area, Surface(100, 20), {"A", kLabelLeft, 12, 0x08});
  EXPECT_EQ(area.m_default_style, 12);
  EXPECT_EQ(area.m_effect, 0x08) << "the label's effect byte overrides the style's";
}

// The surface starts with a non-zero colour, so a call that returned early on the null text would
// leave it standing.
TEST_F(Labels, NullTextStillClears) {
  COrvexSurface* s = Surface(40, 20, 0xFF123456u);
  DrawLabel(s, {nullptr, kLabelLeft, 6, 0});
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_EQ(At(s, x, y), 0u) << x << "," << y;
  }
  DrawLabel(nullptr, {"A", kLabelLeft, 6, 0});  // nothing, no crash
}

TEST_F(Labels, TextIsDrawnAsItStands) {
  for (const char* text : {"100%d", "%s%n", "50%%"}) {
    RecordingArea area;
    DrawLabelWith(&area, Surface(200, 20), {text, kLabelLeft, 6, 0});
    EXPECT_EQ(area.Text(), text);
  }
  // And through the real area: the label draws something.
  COrvexSurface* s = Surface(200, 20);
  // Only some non-zero pixel is required, so the test does not depend on the shapes of the glyphs.
  DrawLabel(s, {"100%d", kLabelLeft, 6, 0});
  bool any = false;
  for (int y = 0; y < 20 && !any; ++y) {
    for (int x = 0; x < 200 && !any; ++x) any = At(s, x, y) != 0;
  }
  EXPECT_TRUE(any);
}

// Label texts are drawn literally, so a doubled per-cent sign written for a
// formatter would show twice: no label table of the program holds one.
TEST_F(Labels, NoLabelTableHoldsADoubledPerCent) {
  namespace fs = std::filesystem;
  const fs::path root = ORVEX_SOURCE_DIR;
  int scanned = 0;
  // The tests folder is not in the list; the "50%%" in this very file would otherwise fail the
  // scan.
  for (const char* folder : {"app", "graphics", "ui", "online", "battle", "sound", "data", "tools/widget_demo"}) {
    // A missing folder is passed over in silence, which is why the count of scanned files is
    // checked at the end.
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::stringstream body;
      body << in.rdbuf();
      const std::string text = body.str();
      if (text.find("SpriteLabel") == std::string::npos && text.find("CParamView2") == std::string::npos) continue;
      ++scanned;
      std::istringstream lines(text);
      std::string line;
      int number = 0;
      while (std::getline(lines, line)) {
        ++number;
        // The check is by line and does not parse C++: a doubled sign fails wherever it stands on
        // a line that holds a quote, even in a comment.
        if (line.find("\"") == std::string::npos) continue;
        EXPECT_EQ(line.find("%%"), std::string::npos) << entry.path() << ":" << number;
      }
    }
  }
  EXPECT_GT(scanned, 0);
}

// Paints a known picture straight into the surface the portrait cache hands out, so the drawing
// function finds it there under the same face number. The cache outlives the test, so TearDown
// flushes it to keep the painted picture from later tests.
class FittedPortrait : public HarnessTest {
 protected:
  static constexpr int kFace = 5;
  static constexpr uint32_t kTop = 0xFF00C000u;     // rows 0..359
  static constexpr uint32_t kBottom = 0xFFE00000u;  // rows 360..511
  void SetUp() override {
    HarnessTest::SetUp();
    if (HasFatalFailure()) return;
    COrvexSurface* portrait = nullptr;
    int sheet = 0;
    CornerRect r;
    ASSERT_EQ(GetPortraitImage(kFace, 0, GetPortraitCache(), &portrait, &sheet, &r), kSOk);
    // The two fills below rely on this size: 360 rows of one colour and 152 of the other make up
    // 512.
    ASSERT_EQ(r, (CornerRect{0, 0, 360, 512}));
    // The coded portrait: two colours split at row 360, half transparent so
    // that only the opaque temporary makes the result opaque.
    portrait->FillRect({0, 0, 360, 360}, kTop & 0x80FFFFFFu);
    portrait->FillRect({0, 360, 360, 152}, kBottom & 0x80FFFFFFu);
  }
  void TearDown() override { FlushPortraitCache(GetPortraitCache()); }
  // True as soon as one pixel of the rectangle has the colour. Alpha is left out of the
  // comparison.
  static bool Holds(const COrvexSurface* s, const IntRect& r, uint32_t rgb) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) {
        if ((At(s, x, y) & 0xFFFFFFu) == (rgb & 0xFFFFFFu)) return true;
      }
    }
    return false;
  }
};

// A square box takes the 360 x 360 square at the top, here reduced to 90 x 90. The upper colour
// has no red and the lower one has much, so even a slight blend across row 360 would show as red.
TEST_F(FittedPortrait, SquareBoxTakesTheTopSquare) {
  COrvexSurface* s = Surface(100, 100);
  DrawPortraitFitted(kFace, &allocator_, s, 0, {5, 5, 90, 90});
  EXPECT_TRUE(Holds(s, {5, 5, 90, 90}, kTop));
  for (int y = 5; y < 95; ++y) {
    for (int x = 5; x < 95; ++x) {
      ASSERT_EQ(At(s, x, y) & 0xFF0000u, 0u) << "rows 360..511 never contribute, at " << x << "," << y;
      ASSERT_EQ(At(s, x, y) >> 24, 0xFFu) << "kind 0 is opaque, at " << x << "," << y;
    }
  }
  // The box covers 5 to 94 both ways, so these are the nearest pixels outside two of its corners.
  EXPECT_EQ(At(s, 4, 4), 0u);
  EXPECT_EQ(At(s, 95, 95), 0u);
}

// 252 x 358 has nearly the proportions of 360 x 512, so the picture fits uncropped and the last
// row must show the lower colour.
TEST_F(FittedPortrait, TallBoxKeepsTheWholePicture) {
  COrvexSurface* s = Surface(252, 358);
  DrawPortraitFitted(kFace, &allocator_, s, 0, {0, 0, 252, 358});
  EXPECT_EQ(At(s, 100, 0) & 0xFFFFFFu, kTop & 0xFFFFFFu);
  EXPECT_EQ(At(s, 100, 357) & 0xFFFFFFu, kBottom & 0xFFFFFFu) << "the bottom rows are kept";
  EXPECT_EQ(At(s, 251, 357) >> 24, 0xFFu);
}

TEST_F(FittedPortrait, NothingWithoutTheTemporaryOrForEmptyRequests) {
  for (int fail_after : {0, 1}) {
    COrvexSurface* s = Surface(90, 90);
    // Armed after the target surface is made, so the failure hits the first or second allocation
    // of the drawing call itself.
    allocator_.FailAfter(fail_after);
    DrawPortraitFitted(kFace, &allocator_, s, 0, {0, 0, 90, 90});
    allocator_.FailAfter(-1);
    EXPECT_FALSE(Holds(s, {0, 0, 90, 90}, kTop)) << "fail after " << fail_after;
  }
  // Each surface accounts for one live block, so one more would be a temporary left behind by a
  // failed call.
  EXPECT_EQ(allocator_.LiveBlocks(), static_cast<int>(surfaces_.size())) << "nothing leaked";
  COrvexSurface* s = Surface(90, 90);
  DrawPortraitFitted(kFace, &allocator_, s, 0, {0, 0, 0, 90});
  DrawPortraitFitted(kFace, &allocator_, s, 0, {0, 0, 90, 0});
  DrawPortraitFitted(-1, &allocator_, s, 0, {0, 0, 90, 90});
  DrawPortraitFitted(kFace, &allocator_, nullptr, 0, {0, 0, 90, 90});
  EXPECT_FALSE(Holds(s, {0, 0, 90, 90}, kTop));
}

class DigitNumber : public HarnessTest {
 protected:
  static constexpr int kDigitGroup = 119;
  void SetUp() override {
    HarnessTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<CodedPartSpec> parts;
    for (int d = 0; d < 10; ++d) parts.push_back({kFirstDigitPart + d, 6, 12});
    std::string error;
    ASSERT_TRUE(atlas_.Load(kDigitGroup, parts, false, &error)) << error;
  }
  // The digits drawn along row y + 1, as "d@x" items.
  static std::string Drawn(const COrvexSurface* s, int y) {
    std::string out;
    for (int x = 0; x < s->m_width; ++x) {
      const uint32_t p = At(s, x, y + 1);
      // Source column 0 is the left edge of a digit, so a digit drawn at its own size is listed
      // once, at the x where it starts.
      if (p == 0 || CodedX(p) != 0) continue;
      out += (out.empty() ? "" : " ") + std::to_string(CodedPart(p) - kFirstDigitPart) + "@" + std::to_string(x);
    }
    return out;
  }
  CodedAtlas atlas_;
};

// Cells are 6 wide from x = 10. With three digits a lone 7 goes into the last cell, 10 + 2 * 6 =
// 22, or centred at 10 + (18 - 6) / 2 = 16. With twelve digits the same sums give 76 and 43.
TEST_F(DigitNumber, Table) {
  struct Case {
    int digits;
    int value;
    bool centre;
    const char* drawn;  // digit@x with X = 10
  };
  // A value too large for its digits is shown as nines, so 1234 in three digits becomes 999.
  // Negative values and a digit count of zero draw nothing, but zero itself draws one 0.
  const Case cases[] = {
      {3, 7, true, "7@16"},
      {3, 7, false, "7@22"},
      {3, 0, false, "0@22"},
      {3, 0, true, "0@16"},
      {3, 123, false, "1@10 2@16 3@22"},
      {3, -5, false, ""},
      {3, 1234, false, "9@10 9@16 9@22"},
      {1, 10, false, "9@10"},
      {4, 40, true, "4@16 0@22"},
      {0, 5, false, ""},
      {12, 5, false, "5@76"},
      {12, 5, true, "5@43"},
  };
  for (const Case& c : cases) {
    COrvexSurface* s = Surface(120, 20);
    DrawDigitNumber(c.digits, s, {10, 2, 6, 12}, c.value, c.centre);
    EXPECT_EQ(Drawn(s, 2), c.drawn) << c.digits << " digits, value " << c.value << (c.centre ? " centred" : "");
  }
  DrawDigitNumber(3, nullptr, {0, 0, 6, 12}, 7, false);
}

// Three runs of titles map to consecutive parts: 0 to 53 start at 1005, 54 to 96 at 1325 and 97 to
// 114 at 1756, so title 96 is 1325 + 42 = 1367. Outside them the part is -1, and only the group
// differs between the plain and the help lookup. The size stays the same even then.
TEST(TitleImages, PartsAndGroups) {
  struct Case {
    int title, part, group, help_group;
  };
  const Case cases[] = {
      {0, 1005, 84, 84},    {53, 1058, 84, 84},    {54, 1325, 90, 90}, {96, 1367, 90, 90},
      {97, 1756, 109, 109}, {114, 1773, 109, 109}, {115, -1, 84, 155}, {-1, -1, 84, 155},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetTitleImagePart(c.title), c.part) << c.title;
    EXPECT_EQ(GetHelpTitlePart(c.title), c.part) << c.title;
    EXPECT_EQ(GetTitleImageGroup(c.title), c.group) << c.title;
    EXPECT_EQ(GetHelpTitleImageGroup(c.title), c.help_group) << c.title;
    EXPECT_EQ(GetTitleImageSize(c.title), (IntSize{232, 40}));
  }
}

class TitleImageDraw : public HarnessTest {};

TEST_F(TitleImageDraw, StretchesThePartOverTheBoxAndKeepsTheGroupCount) {
  CodedAtlas atlas;
  std::string error;
  // Loaded before the drawing call, which must therefore give up no more than its own hold on the
  // group.
  ASSERT_TRUE(atlas.Load(90, {{1325, 232, 40}}, false, &error)) << error;
  COrvexSurface* s = Surface(260, 50);
  DrawTitleImage(54, s, &allocator_, 10, 5);
  // The box has the size of the part, 232 x 40, so the pixels come through unscaled and the
  // corners can be compared exactly. It covers x 10 to 241 and y 5 to 44.
  EXPECT_EQ(At(s, 10, 5), CodedPixel(1325, 0, 0));
  EXPECT_EQ(At(s, 241, 44), CodedPixel(1325, 231, 39));
  EXPECT_EQ(At(s, 9, 5), 0u);
  EXPECT_EQ(At(s, 242, 5), 0u);
  EXPECT_EQ(At(s, 10, 45), 0u);
  IntRect rect;
  EXPECT_NE(GetImagePart(1325, &rect), nullptr) << "the coded group stays loaded";
  COrvexSurface* blank = Surface(260, 50);
  DrawTitleImage(115, blank, &allocator_, 0, 0);
  DrawTitleImage(-1, blank, &allocator_, 0, 0);
  DrawTitleImage(54, blank, nullptr, 0, 0);
  // Row 10 lies inside the 40 rows that a picture at (0, 0) would cover.
  for (int x = 0; x < 260; ++x) ASSERT_EQ(At(blank, x, 10), 0u);
}

}  // namespace
}  // namespace orvex::test
