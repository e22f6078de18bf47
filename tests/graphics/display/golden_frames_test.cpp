// Golden frames: whole presented frames built in code from procedural
// surfaces and the pattern font, each equal to a reference composition
// (the same draw list walked through the reference blit model and the
// reference glyph renderer), checked by hand at marked points, and pinned by
// its SHA-256 at the portable kernels. On a mismatch the actual, expected
// and difference pictures go to $ORVEX_SAMPLE_DIR/../golden/.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/kernels/reference/reference.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "graphics/surface/sse2.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/view.h"
#include "platform/png.h"
#include "platform/present/presenter.h"
#include "platform/sj.h"
#include "tests/graphics/text/support/glyph_reference.h"
#include "tests/support/sha256.h"
#include "tests/support/ui/golden_frame.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkfont/font_image.h"

namespace {

constexpr int kW = 480, kH = 320;

using Frame = std::vector<uint32_t>;

// A text area that draws through the reference glyph renderer.
class ReferenceTextArea : public CTextArea {
 public:
  using CTextArea::CTextArea;
  void DrawGlyph(IntPoint p, uint16_t code) override { glyph_reference::DrawGlyph(*this, p, code, 0); }
};

class GoldenFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(heap_.Initialize(memory_.data(), static_cast<int>(memory_.size()), 4, 4, 16));
    SetDisplayModeEnumeratorForTesting([](const char*, uint32_t i, platform::DisplayMode* out) {
      if (i != 0) return false;
      *out = {kW, kH, 32, 60};
      return true;
    });
    saved_ = g_p_display_manager;
    manager_ = std::make_unique<COrvexDisplayManager>();
    manager_->Init(kW, kH, &heap_, nullptr);
    g_p_display_manager = manager_.get();
    static const std::string font = mkfont::MakePatternFont();
    ASSERT_TRUE(LoadFontImageForTesting(reinterpret_cast<const uint8_t*>(font.data()), font.size(), &manager_->m_font));
    ASSERT_NE(manager_->TopmostScreen(), nullptr);
  }
  void TearDown() override {
    for (auto& s : sprites_) {
      if (s->m_p_screen != nullptr) {
        COrvexSpriteManager* screen = s->m_p_screen;
        s->m_p_screen = nullptr;
        RemoveSpriteFromScreen(s.get(), screen);
      }
    }
    sprites_.clear();
    manager_.reset();
    g_p_display_manager = saved_;
    SetDisplayModeEnumeratorForTesting(nullptr);
  }

  COrvexSurface* Surface(int w, int h) {
    surfaces_.push_back(std::make_unique<COrvexSurface>());
    EXPECT_EQ(surfaces_.back()->Create(w, h, &heap_), 1);
    return surfaces_.back().get();
  }
  // Random pixels; opaque ones when `opaque`.
  COrvexSurface* Noise(int w, int h, bool opaque) {
    COrvexSurface* s = Surface(w, h);
    for (int i = 0; i < s->m_pitch * h; ++i) s->m_pixels[i] = random_.Next32() | (opaque ? 0xFF000000u : 0);
    return s;
  }
  COrvexSprite* Show(COrvexSurface* source, uint32_t z, int x, int y, int op, CView* owner = nullptr,
                     COrvexSpriteScreen* screen = nullptr) {
    if (screen == nullptr) screen = manager_->TopmostScreen();
    sprites_.push_back(std::make_unique<COrvexSprite>());
    COrvexSprite* sprite = sprites_.back().get();
    EXPECT_TRUE(SetupSprite(source, sprite, z, owner, op));
    sprite->SetRectNonVirtual({x, y, source->m_width, source->m_height});
    sprite->SetVisible(true);
    EXPECT_TRUE(AddSpriteToScreen(sprite, screen));
    sprite->m_p_screen = screen;
    return sprite;
  }

  Frame BackBuffer() const {
    const COrvexSurface& b = manager_->m_back_buffer;
    return Frame(b.m_pixels, b.m_pixels + b.m_pitch * b.m_height);
  }
  // The reference: `start` (the back buffer before the frame) with the
  // screen's draw list applied through the reference model; sources found
  // in `substitute` are replaced.
  Frame Reference(const Frame& start, COrvexSpriteManager* screen,
                  const std::map<COrvexSurface*, COrvexSurface*>& substitute = {}) {
    COrvexSurface ref;
    EXPECT_EQ(ref.Create(manager_->m_back_buffer.m_width, manager_->m_back_buffer.m_height, &heap_), 1);
    std::copy(start.begin(), start.end(), ref.m_pixels);
    orvex::test::ComposeReference(ref, screen, substitute);
    return Frame(ref.m_pixels, ref.m_pixels + ref.m_pitch * ref.m_height);
  }
  // The display-size region of a back-buffer-shaped frame, rows packed.
  Frame Region(const Frame& buffer) const {
    const int pitch = manager_->m_back_buffer.m_pitch;
    Frame out;
    for (int y = 0; y < kH; ++y) out.insert(out.end(), buffer.begin() + y * pitch, buffer.begin() + y * pitch + kW);
    return out;
  }
  Frame Presented() {
    auto* headless = dynamic_cast<platform::HeadlessPresenter*>(manager_->GetPresenter());
    EXPECT_NE(headless, nullptr);
    if (headless == nullptr) return {};
    EXPECT_EQ(headless->LastFrame().width, kW);
    EXPECT_EQ(headless->LastFrame().height, kH);
    return headless->LastFrame().pixels;
  }

  // Compares, reports and pins one frame.
  // The frame's picture lies beside the source that pins it (`where`).
  void Check(const std::string& name, const Frame& actual, const Frame& expected, const std::string& pinned_sha,
             const std::source_location& where = std::source_location::current()) {
    ASSERT_EQ(actual.size(), expected.size());
    int differing = 0;
    Frame diff(actual.size(), 0xFF000000u);
    for (size_t i = 0; i < actual.size(); ++i) {
      if (actual[i] != expected[i]) {
        ++differing;
        diff[i] = 0xFFFF0000u;
      }
    }
    std::printf("golden %s: %d differing pixels\n", name.c_str(), differing);
    EXPECT_EQ(differing, 0) << name;
    // Colour planes only: alpha bytes are not shown, and the pin covers
    // what a person sees. A frame unlike its reference is neither checked
    // against its pin nor blessed into it.
    const std::string sha =
        differing == 0 ? orvex::test::CheckPinnedFrame(name, actual.data(), kW, kH, kW, pinned_sha, where) : "";
    if (differing != 0 || sha != pinned_sha) {
      const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
      const std::string dir = sample != nullptr ? std::string(sample) + "/../golden" : testing::TempDir() + "/golden";
      std::filesystem::create_directories(dir);
      platform::WritePng(dir + "/" + name + ".actual.png", actual.data(), kW, kH, kW, platform::PngAlpha::kDrop);
      platform::WritePng(dir + "/" + name + ".expected.png", expected.data(), kW, kH, kW, platform::PngAlpha::kDrop);
      platform::WritePng(dir + "/" + name + ".diff.png", diff.data(), kW, kH, kW, platform::PngAlpha::kDrop);
    }
  }

  std::vector<uint8_t> memory_ = std::vector<uint8_t>(24u << 20);
  hvgl::CMemoryAllocator heap_;
  std::unique_ptr<COrvexDisplayManager> manager_;
  COrvexDisplayManager* saved_ = nullptr;
  std::vector<std::unique_ptr<COrvexSurface>> surfaces_;
  std::vector<std::unique_ptr<COrvexSprite>> sprites_;
  mkdata::DetRandom random_{20261212};
};

// 40 sprites with tied keys, two nested owners, mirrored extents, opacity,
// tint and operators 0, 2, 3 and 6, a darkening effect between two layers
// and a sepia effect at 200.
TEST_F(GoldenFrames, SpritesEffectsAndOwners) {
  ScopedSse2Flag portable(0);
  CView outer, inner;
  outer.m_x = 10;
  outer.m_y = 20;
  inner.m_x = 5;
  inner.m_y = 5;
  inner.m_p_parent = &outer;
  Show(Noise(kW, kH, true), 1, 0, 0, 0);
  const int ops[4] = {0, 2, 3, 6};
  for (int i = 0; i < 40; ++i) {
    COrvexSurface* s = Noise(24 + i % 5 * 6, 20 + i % 3 * 8, ops[i % 4] == 0);
    CView* owner = i % 3 == 0 ? &inner : i % 3 == 1 ? &outer : nullptr;
    COrvexSprite* sprite =
        Show(s, 10 + static_cast<uint32_t>(i % 4) * 2, (i * 53) % (kW - 60), (i * 37) % (kH - 50), ops[i % 4], owner);
    if (i % 5 == 1) sprite->m_blit.m_opacity = 128;
    if (i % 7 == 2) sprite->m_blit.m_tint = 0x40803020;
    if (i % 6 == 3) {
      // Mirrored: the source runs right to left.
      sprite->m_blit.m_src_x = s->m_width - 1;
      sprite->m_blit.m_src_w = -s->m_width;
    }
  }
  COrvexSpriteScreen* screen = manager_->TopmostScreen();
  screen->m_effects[0].Start(0, 13, 128, 0);  // between keys 12 and 14
  screen->m_effects[1].Start(0, 17, 200, 3);  // above all but the top sprite
  COrvexSurface* top_source = Noise(40, 30, true);
  Show(top_source, 30, 200, 150, 0, &inner);

  const Frame before = BackBuffer();
  PresentFrame(manager_.get());
  const Frame expected = Region(Reference(before, screen));
  const Frame actual = Presented();
  // Marked points: the top sprite (through both owners) shows its source.
  for (const IntPoint p : {IntPoint{0, 0}, IntPoint{39, 29}, IntPoint{17, 11}}) {
    EXPECT_EQ(actual[static_cast<size_t>((150 + 25 + p.y) * kW + 200 + 15 + p.x)] & 0xFFFFFF,
              top_source->m_pixels[p.y * top_source->m_pitch + p.x] & 0xFFFFFF);
  }
  Check("sprites", actual, expected, "e2c314069c74e2fe1de96bdc26b9401a1358e39b7df41470f27723c85a7c5cf1");
}

// A page of text in styles 0, 19, 25, 7, 31 and 62, both gradients,
// vertical writing, a kinsoku line and escapes, through both renderers and
// all three sizes.
template <typename Area>
void DrawPage(COrvexSurface* target) {
  Area area(target);
  int y = 4;
  const auto line = [&](int style, int size, const std::string& text) {
    area.SetFontSize(size);
    area.SetStyle(style);
    area.SetClipRect({4, y, target->m_width - 8, target->m_height - y});
    area.DrawString(text.c_str());
    y += area.m_cell_h + 4;
  };
  const std::string esc = "\x1b";
  line(0, 0, std::string("Plain 0 ") + "漢字かな"_sj);
  line(19, 0, std::string("Style 19 ") + esc + "[1x" + "escape 1 "_sj + esc + "[6x" + "escape 6"_sj);
  line(25, 1, std::string("Shadow 25 ") + "影"_sj);
  line(7, 2, std::string("Ab") + "縁"_sj);
  line(31, 0, std::string("Style 31 ") + "ｶﾞｷﾞ"_sj + esc + "[h" + "ガパ"_sj);
  line(62, 1, "Underline 62"_sj);
  area.SetFontSize(0);
  area.SetStyle(19);
  area.m_effect |= kTextEffectGradientV;
  area.SetColours(0xFFFFE080, 0xFF2040C0);
  area.SetClipRect({4, y, 200, 24});
  area.DrawString("Gradient V"_sj);
  area.m_effect = kTextEffectGradientH;
  area.SetClipRect({210, y, 200, 24});
  area.DrawString("Gradient H"_sj);
  // A kinsoku line in a narrow clip, and a vertical column.
  area.SetStyle(0);
  area.SetClipRect({4, y + 24, 120, 60});
  area.DrawString("あいうえ（か）きく。けこ……さ"_sj);
  area.m_vertical = 1;
  area.m_char_gap = 12;
  area.SetClipRect({target->m_width - 60, 4, 56, 200});
  area.m_cursor_x = target->m_width - 24;
  area.DrawString("縦書き\n二列"_sj);
}

TEST_F(GoldenFrames, ATextPageThroughBothRenderers) {
  ScopedSse2Flag portable(0);
  ASSERT_EQ(CreateGlyphScratchSurfaces(&heap_), 1);
  Show(Noise(kW, kH, true), 1, 0, 0, 0);
  // Renderer A on a transparent layer, renderer B on an opaque panel.
  COrvexSurface* a = Surface(300, 300);
  a->m_flags |= kSurfaceGlyphRenderer;
  COrvexSurface* b = Surface(170, 300);
  b->FillRect({0, 0, 170, 300}, 0xFF203040);
  COrvexSurface* ref_a = Surface(300, 300);
  ref_a->m_flags |= kSurfaceGlyphRenderer;
  COrvexSurface* ref_b = Surface(170, 300);
  ref_b->FillRect({0, 0, 170, 300}, 0xFF203040);
  DrawPage<CTextArea>(a);
  DrawPage<CTextArea>(b);
  DrawPage<ReferenceTextArea>(ref_a);
  DrawPage<ReferenceTextArea>(ref_b);
  Show(a, 10, 4, 8, 2);
  Show(b, 10, 306, 8, 0);

  const Frame before = BackBuffer();
  PresentFrame(manager_.get());
  const Frame expected = Region(Reference(before, manager_->TopmostScreen(), {{a, ref_a}, {b, ref_b}}));
  const Frame actual = Presented();
  // Marked point: panel B's fill where no text reaches (bottom right).
  EXPECT_EQ(actual[static_cast<size_t>((8 + 295) * kW + 306 + 165)] & 0xFFFFFF, 0x203040u);
  Check("text", actual, expected, "e30111dfd283c838ff47fd33ce9a052301c8b80262c56c6045ae4028f8869afe");
}

TEST_F(GoldenFrames, PushFreezesThePictureAndPopDrawsTheLowerSpritesAgain) {
  ScopedSse2Flag portable(0);
  Show(Noise(kW, kH, true), 1, 0, 0, 0);
  for (int i = 0; i < 6; ++i) Show(Noise(50, 40, i % 2 == 0), 5, 30 + 60 * i, 40 + 20 * i, i % 2 == 0 ? 0 : 2);
  COrvexSpriteScreen* first = manager_->TopmostScreen();
  PresentFrame(manager_.get());
  const Frame pushed_at = BackBuffer();

  manager_->PushSpriteScreen();
  COrvexSpriteScreen* second = manager_->TopmostScreen();
  ASSERT_NE(second, first);
  COrvexSurface* upper = Noise(120, 80, true);
  Show(upper, 10, 100, 100, 0, nullptr, second);
  Show(Noise(90, 60, false), 10, 160, 130, 2, nullptr, second);
  PresentFrame(manager_.get());
  const Frame pushed = Presented();
  Check("pushed", pushed, Region(Reference(pushed_at, second)),
        "c8a348a7c9899f3498b2e16e861606549aabc181728844d59a47c28beb2168c3");
  // Outside the upper sprites the snapshot shows the first screen's frame.
  EXPECT_EQ(pushed[static_cast<size_t>(5 * kW + 5)], Region(pushed_at)[static_cast<size_t>(5 * kW + 5)]);
  EXPECT_EQ(pushed[static_cast<size_t>(100 * kW + 100)] & 0xFFFFFF, upper->m_pixels[0] & 0xFFFFFF);

  const Frame before_pop = BackBuffer();
  manager_->PopSpriteScreen();
  ASSERT_EQ(manager_->TopmostScreen(), first);
  PresentFrame(manager_.get());
  Check("popped", Presented(), Region(Reference(before_pop, first)),
        "a4937ef7ca2b0ee6369c633ae211871fa81bd6843c57cc6029b46c75234f0e25");
}

}  // namespace
