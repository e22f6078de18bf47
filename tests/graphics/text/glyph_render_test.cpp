// Glyph rendering: coverage levels, the pixel writers, the effect passes of
// both renderers and the style table, with a probe font of single-pixel
// glyphs and the pattern font; and the renderers against the naive
// reference renderer.
#include "graphics/text/glyph_render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/text/font.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "tests/graphics/text/support/glyph_reference.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkfont/font_image.h"

namespace {

// Single-byte 'A': one pixel at (0, 0), level 15. 'B': one pixel, level 1.
// 'C' and 亜 (889F): every pixel level 15. '_' and ＿ (8151): the bottom row.
// あ (82A0): one pixel at (0, 0). Everything else empty.
const std::string& ProbeFont() {
  static const std::string image =
      mkfont::WriteFontImage([](int kind, bool double_byte, int, uint16_t key, uint8_t* levels) {
        const int h = kFontCellHeights[static_cast<size_t>(kind)];
        const int w = double_byte ? h : h / 2;
        if (!double_byte && key == 'A') levels[0] = 15;
        if (!double_byte && key == 'B') levels[0] = 1;
        if ((!double_byte && key == 'C') || (double_byte && key == 0x889F)) std::fill(levels, levels + w * h, 15);
        if ((!double_byte && key == '_') || (double_byte && key == 0x8151))
          std::fill(levels + (h - 1) * w, levels + w * h, 15);
        if (double_byte && key == 0x82A0) levels[0] = 15;
      });
  return image;
}

const std::string& PatternFont() {
  static const std::string image = mkfont::MakePatternFont();
  return image;
}

uint16_t Single(char c) { return static_cast<uint16_t>(static_cast<uint8_t>(c) << 8); }
constexpr uint16_t kA_Double = 0xA082;     // あ
constexpr uint16_t kFull_Double = 0x9F88;  // 亜

class GlyphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(heap_.Initialize(memory_.data(), static_cast<int>(memory_.size()), 4, 4, 16));
    saved_ = g_p_display_manager;
    manager_ = std::make_unique<COrvexDisplayManager>();
    g_p_display_manager = manager_.get();
    ASSERT_EQ(CreateGlyphScratchSurfaces(&heap_), 1);
  }
  void TearDown() override {
    ReleaseGlyphScratchSurfaces();
    manager_.reset();
    g_p_display_manager = saved_;
  }
  void UseFont(const std::string& image) {
    ASSERT_TRUE(
        LoadFontImageForTesting(reinterpret_cast<const uint8_t*>(image.data()), image.size(), &manager_->m_font));
  }
  std::unique_ptr<COrvexSurface> Surface(int w, int h, bool renderer_a, uint32_t fill = 0) {
    auto s = std::make_unique<COrvexSurface>();
    EXPECT_EQ(s->Create(w, h, &heap_), 1);
    s->FillRect({0, 0, w, h}, fill);
    if (renderer_a) s->m_flags |= kSurfaceGlyphRenderer;
    return s;
  }
  static uint32_t Px(const COrvexSurface& s, int x, int y) { return s.m_pixels[y * s.m_pitch + x]; }
  // Every pixel that is not `background`, by position.
  static std::map<std::pair<int, int>, uint32_t> Changed(const COrvexSurface& s, uint32_t background = 0) {
    std::map<std::pair<int, int>, uint32_t> out;
    for (int y = 0; y < s.m_height; ++y) {
      for (int x = 0; x < s.m_width; ++x) {
        if (Px(s, x, y) != background) out[{x, y}] = Px(s, x, y);
      }
    }
    return out;
  }

  std::vector<uint8_t> memory_ = std::vector<uint8_t>(4u << 20);
  hvgl::CMemoryAllocator heap_;
  std::unique_ptr<COrvexDisplayManager> manager_;
  COrvexDisplayManager* saved_ = nullptr;
};

TEST(GlyphLevels, CoverageBecomesAlphaThroughEitherTable) {
  // A 16 x 1 glyph with the levels 0..15 in turn.
  uint8_t glyph[8];
  for (int i = 0; i < 8; ++i) glyph[i] = static_cast<uint8_t>((2 * i) | (2 * i + 1) << 4);
  std::vector<uint8_t> memory(1 << 16);
  hvgl::CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16));
  for (const GlyphLevels* levels : {&kGlyphLevelsCurved, &kGlyphLevelsLinear}) {
    EXPECT_EQ((*levels)[15], 255);
    EXPECT_EQ((*levels)[1], levels == &kGlyphLevelsCurved ? 25 : 17);
    for (int opacity : {255, 128, 1, 0}) {
      COrvexSurface s;
      ASSERT_EQ(s.Create(16, 1, &heap), 1);
      s.FillRect({0, 0, 16, 1}, 0x00123456);
      WriteGlyphSolid({0, 0, 16, 1}, glyph, &s, 0x80ABCDEF, 0, static_cast<uint8_t>(opacity), *levels);
      for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(testing::Message() << "opacity " << opacity << " nibble " << n);
        const uint32_t px = s.m_pixels[n];
        if (n == 0 || opacity == 0) {
          EXPECT_EQ(px, 0x00123456u);
        } else {
          EXPECT_EQ(px, (((opacity + 1u) * (*levels)[static_cast<size_t>(n)]) >> 8) << 24 | 0xABCDEF);
        }
      }
    }
  }
}

TEST(GlyphLevels, TextRaisesAlphaToTheMaximumAndClipsToTheTarget) {
  std::vector<uint8_t> memory(1 << 16);
  hvgl::CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16));
  COrvexSurface s;
  ASSERT_EQ(s.Create(6, 3, &heap), 1);
  s.FillRect({0, 0, 6, 3}, 0xC0000000);
  const uint8_t glyph[4] = {0x11, 0xFF, 0x11, 0xFF};  // 4 x 2: levels 1 1 15 15 / 1 1 15 15
  WriteGlyphSolid({-2, 2, 4, 2}, glyph, &s, 0xFF0000FF, 0, 255, kGlyphLevelsLinear);
  EXPECT_EQ(s.m_pixels[0], 0xC0000000u);
  EXPECT_EQ(s.m_pixels[2 * s.m_pitch + 0], 0xFF0000FFu);  // level 15 over alpha C0
  EXPECT_EQ(s.m_pixels[2 * s.m_pitch + 1], 0xFF0000FFu);
  EXPECT_EQ(s.m_pixels[2 * s.m_pitch + 2], 0xC0000000u);
  // Level 1 under alpha C0: the colour changes, the alpha stays.
  WriteGlyphSolid({1, 0, 4, 2}, glyph, &s, 0xFF00FF00, 0, 255, kGlyphLevelsLinear);
  EXPECT_EQ(s.m_pixels[1], 0xC000FF00u);
  EXPECT_EQ(s.m_pixels[3], 0xFF00FF00u);
}

TEST(GlyphLevels, GradientsRunFromColourToColour2) {
  std::vector<uint8_t> memory(1 << 16);
  hvgl::CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16));
  COrvexSurface s;
  ASSERT_EQ(s.Create(10, 20, &heap), 1);
  std::vector<uint8_t> full(5 * 20, 0xFF);
  const uint32_t top = 0xFF102030, bottom = 0x80F0A0B0;
  WriteGlyphGradientV({0, 0, 10, 20}, full.data(), &s, top, bottom, 255, kGlyphLevelsCurved);
  EXPECT_EQ(s.m_pixels[0], 0xFF102030u);
  EXPECT_EQ(s.m_pixels[19 * s.m_pitch + 9], 0xFFF0A0B0u);
  EXPECT_EQ(s.m_pixels[10 * s.m_pitch], 0xFF000000u | LerpColour(bottom, top, 10, 19));
  // Columns: an odd width is rounded up to even for the steps.
  s.Clear();
  WriteGlyphGradientH({0, 0, 5, 20}, full.data(), &s, top, bottom, 255, kGlyphLevelsCurved);
  EXPECT_EQ(s.m_pixels[0], 0xFF102030u);
  EXPECT_EQ(s.m_pixels[4], 0xFF000000u | LerpColour(bottom, top, 4, 5));
  EXPECT_NE(s.m_pixels[4], 0xFFF0A0B0u);
  // LerpColour: signed per channel, alpha from the second colour.
  EXPECT_EQ(LerpColour(0xFFFF0000, 0x1000FF00, 1, 2), 0x107F8000u);  // -255 / 2 rounds toward zero
  EXPECT_EQ(LerpColour(0xFF000000, 0x20FFFFFF, 1, 0), 0x20000000u);  // steps 0 counts as 1
}

TEST_F(GlyphTest, OutlinesAndShadowsOfAOnePixelGlyph) {
  UseFont(ProbeFont());
  ScopedSse2Flag portable(0);
  const uint32_t text = 0xFF112233, edge = 0xFF00AA00, outer = 0xFF0000AA;
  std::map<std::pair<int, int>, uint32_t> thin, thick, shadow;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      if (std::max(std::abs(dx), std::abs(dy)) == 1) thin[{3 + dx, 3 + dy}] = edge;
      if (std::max(std::abs(dx), std::abs(dy)) == 2) thick[{3 + dx, 3 + dy}] = outer;
    }
  }
  shadow[{3, 4}] = edge;
  ASSERT_EQ(thin.size(), 8u);
  ASSERT_EQ(thick.size(), 16u);
  struct Case {
    uint8_t effect;
    std::map<std::pair<int, int>, uint32_t> around;
  };
  const Case cases[] = {{kTextEffectThinOutline, thin}, {kTextEffectThickOutline, thick}, {kTextEffectShadow, shadow}};
  for (bool renderer_a : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (renderer_a ? "A" : "B") << " effect " << int{c.effect});
      auto s = Surface(12, 12, renderer_a);
      CTextArea area(s.get());
      area.m_effect = c.effect;
      area.SetColours(text, text);
      area.m_edge_colour = edge;
      area.m_edge_colour2 = outer;
      area.DrawGlyph({3, 3}, Single('A'));
      auto expected = c.around;
      expected[{3, 3}] = text;
      EXPECT_EQ(Changed(*s), expected);
      EXPECT_TRUE(s->m_flags & kSurfaceTextMark);
    }
  }
}

TEST_F(GlyphTest, StyleTwentyFiveIsDarkTextOverAWhiteShadowOneRowLower) {
  UseFont(ProbeFont());
  ScopedSse2Flag portable(0);
  for (bool renderer_a : {true, false}) {
    SCOPED_TRACE(renderer_a ? "A" : "B");
    auto s = Surface(16, 24, renderer_a);
    CTextArea area(s.get());
    EXPECT_EQ(SetTextAreaStyle(25, &area), 8);
    area.DrawGlyph({0, 0}, Single('C'));
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 16; ++x) {
        const uint32_t expected = x >= 10 || y > 20 ? 0 : y == 20 ? 0xFFFFFFFF : 0xFF451C15;
        ASSERT_EQ(Px(*s, x, y), expected) << x << ", " << y;
      }
    }
  }
}

TEST_F(GlyphTest, DrawingTwiceOnATransparentLayerKeepsTheAlpha) {
  UseFont(PatternFont());
  for (int style : {0, 19, 7}) {
    auto s = Surface(120, 40, true);
    CTextArea area(s.get());
    area.SetStyle(style);
    area.DrawString("Ab\x88\x9f");
    std::vector<uint32_t> once(s->m_pixels, s->m_pixels + s->m_pitch * s->m_height);
    area.SetClipRect({0, 0, 120, 40});
    area.DrawString("Ab\x88\x9f");
    EXPECT_EQ(std::vector<uint32_t>(s->m_pixels, s->m_pixels + s->m_pitch * s->m_height), once) << style;
  }
}

TEST_F(GlyphTest, UnderlinesGradientsAndMissingScratchSurfaces) {
  UseFont(ProbeFont());
  ScopedSse2Flag portable(0);
  // Underline: the low line over a single-byte character, the full-width
  // one over a double-byte character.
  for (bool renderer_a : {true, false}) {
    auto s = Surface(40, 24, renderer_a);
    CTextArea area(s.get());
    area.SetColours(0xFF0000FF, 0xFF0000FF);
    area.m_effect = kTextEffectUnderline;
    area.DrawGlyph({0, 0}, Single('A'));
    area.DrawGlyph({10, 0}, kA_Double);
    std::map<std::pair<int, int>, uint32_t> expected{{{0, 0}, 0xFF0000FF}, {{10, 0}, 0xFF0000FF}};
    for (int x = 0; x < 30; ++x) expected[{x, 19}] = 0xFF0000FF;
    EXPECT_EQ(Changed(*s), expected) << renderer_a;
  }
  // A vertical gradient over a 20-pixel-high glyph.
  {
    auto s = Surface(24, 24, true);
    CTextArea area(s.get());
    area.SetColours(0xFF204060, 0xFFA0C0E0);
    area.m_effect = kTextEffectGradientV;
    area.DrawGlyph({0, 0}, kFull_Double);
    EXPECT_EQ(Px(*s, 5, 0), 0xFF204060u);
    EXPECT_EQ(Px(*s, 5, 19), 0xFFA0C0E0u);
    area.m_effect = kTextEffectGradientH;
    s->Clear();
    area.DrawGlyph({0, 0}, kFull_Double);
    EXPECT_EQ(Px(*s, 0, 7), 0xFF204060u);
    EXPECT_EQ(Px(*s, 19, 7), 0xFFA0C0E0u);
  }
  // Without scratch surfaces the plain glyph is drawn and nothing else.
  ReleaseGlyphScratchSurfaces();
  EXPECT_EQ(GlyphScratchSurface(0), nullptr);
  for (bool renderer_a : {true, false}) {
    auto s = Surface(12, 12, renderer_a);
    CTextArea area(s.get());
    area.SetStyle(7);
    area.DrawGlyph({3, 3}, Single('A'));
    EXPECT_EQ(Changed(*s), (std::map<std::pair<int, int>, uint32_t>{{{3, 3}, 0xFFD9BD80}})) << renderer_a;
  }
}

TEST(TextStyles, TheTableAndTheKinds) {
  struct Row {
    int style;
    TextStyle entry;
  };
  const Row rows[] = {
      {0, {0xFFEFDFCE, 0, 0, 0, 0}},
      {7, {0xFFD9BD80, 0, 0xFF463730, 0x6653433B, 2}},
      {18, {0xFFEFDFCE, 0, 0xFF3B3B3B, 0, 1}},
      {24, {0xFFFFDFBF, 0, 0x80793C2C, 0, 1}},
      {25, {0xFF451C15, 0, 0xFFFFFFFF, 0, 8}},
      {31, {0xFFFFFFFF, 0, 0xFFFF861A, 0x47D92517, 2}},
      {52, {0xFFF8F8F8, 0, 0xFF080808, 0x54FFFF00, 2}},
      {62, {0xFFF76360, 0, 0, 0, 4}},
      {82, {0xFF2B101E, 0, 0xFFD0CBC0, 0x80D0CBC0, 2}},
  };
  for (const Row& r : rows) {
    const TextStyle& t = kTextStyles[static_cast<size_t>(r.style)];
    EXPECT_EQ(t.colour, r.entry.colour) << r.style;
    EXPECT_EQ(t.edge_colour, r.entry.edge_colour) << r.style;
    EXPECT_EQ(t.edge_colour2, r.entry.edge_colour2) << r.style;
    EXPECT_EQ(t.kind, r.entry.kind) << r.style;
    CTextArea area;
    EXPECT_EQ(SetTextAreaStyle(r.style, &area), r.entry.kind);
    EXPECT_EQ(area.m_colour, r.entry.colour);
    EXPECT_EQ(area.m_colour2, 0u);
    EXPECT_EQ(area.m_edge_colour, r.entry.edge_colour);
    EXPECT_EQ(area.m_edge_colour2, r.entry.edge_colour2);
    EXPECT_EQ(area.m_effect, TextEffectOfKind(r.entry.kind));
  }
  for (const TextStyle& t : kTextStyles) EXPECT_EQ(t.colour2, 0u);
  const std::pair<int, uint8_t> kinds[] = {{0, 0},    {1, 0x02}, {2, 0x06}, {3, 0x16},
                                           {4, 0x08}, {8, 0x01}, {5, 0},    {9, 0}};
  for (const auto& [kind, effect] : kinds) EXPECT_EQ(TextEffectOfKind(kind), effect) << kind;
  CTextArea area;
  const CTextArea before = area;
  EXPECT_EQ(SetTextAreaStyle(83, &area), 0);
  EXPECT_EQ(SetTextAreaStyle(-1, &area), 0);
  EXPECT_EQ(area.m_colour, before.m_colour);
  EXPECT_EQ(area.m_edge_colour, before.m_edge_colour);
  EXPECT_EQ(area.m_effect, before.m_effect);
  EXPECT_EQ(SetTextAreaStyle(0, nullptr), 0);
}

class GlyphDifferential : public GlyphTest {};

// The real renderers against the reference renderer on random backgrounds.
// Under `make test`: every style, renderer, size and variant at flag 0 and
// one size per style at 0x200; ORVEX_GLYPH_DIFF_FULL=1 runs every size at
// both flags.
TEST_F(GlyphDifferential, RenderersMatchTheReferenceForEveryStyle) {
  UseFont(PatternFont());
  const bool full = std::getenv("ORVEX_GLYPH_DIFF_FULL") != nullptr;
  struct Variant {
    const char* name;
    uint16_t code;
    uint8_t extra;
  };
  const Variant variants[] = {
      {"single-byte", Single('K'), 0},
      {"double-byte", 0x9F88, 0},
      {"underline", 0x4182, kTextEffectUnderline},
      {"vertical gradient", Single('g'), kTextEffectGradientV},
      {"horizontal gradient", 0xBF8A, kTextEffectGradientH},
  };
  mkdata::DetRandom random(1411);
  int cases = 0;
  for (uint32_t flag : {0u, kSse2FlagSet}) {
    ScopedSse2Flag scoped(flag);
    for (int style = 0; style < kTextStyleCount; ++style) {
      for (int size = 0; size < 3; ++size) {
        if (flag != 0 && !full && size != style % 3) continue;
        for (bool renderer_a : {true, false}) {
          for (const Variant& v : variants) {
            SCOPED_TRACE(testing::Message() << "flag " << flag << " style " << style << " size " << size << " "
                                            << (renderer_a ? "A " : "B ") << v.name);
            const int side = 80;
            auto real = Surface(side, side, renderer_a);
            for (int i = 0; i < real->m_pitch * side; ++i) real->m_pixels[i] = random.Next32();
            auto expected = Surface(side, side, renderer_a);
            std::copy(real->m_pixels, real->m_pixels + real->m_pitch * side, expected->m_pixels);
            CTextArea area(real.get());
            area.SetFontSize(size);
            area.SetStyle(style);
            area.m_effect |= v.extra;
            if (v.extra & (kTextEffectGradientV | kTextEffectGradientH)) area.m_colour2 = random.Next32();
            const IntPoint at{static_cast<int>(random.Next32() % 9) - 4, static_cast<int>(random.Next32() % 9) - 4};
            area.DrawGlyph(at, v.code);
            CTextArea ref_area = area;
            ref_area.m_p_target = expected.get();
            glyph_reference::DrawGlyph(ref_area, at, v.code, flag);
            int differing = 0;
            for (int i = 0; i < real->m_pitch * side; ++i) differing += real->m_pixels[i] != expected->m_pixels[i];
            ASSERT_EQ(differing, 0);
            ++cases;
          }
        }
      }
    }
  }
  EXPECT_GT(cases, 2000);
}

}  // namespace
