// Text: a page of 1000 CP932 characters (kanji, kana, punctuation, ASCII, a
// line feed about every 38 characters, a few colour escapes to plain styles) laid out and
// drawn in an 800x600 clip, per style, renderer and size; the layout alone;
// and the glyph lookup.
//
//   TextPage/style<k>/<A|B>/size<n>/ours   the text area and glyph renderer
//   TextPage/style0/<A|B>/size<n>/anchor:pixman
//                                         pixman_composite_glyphs of the
//                                         same glyphs at the same places
//                                         (a8 masks in a glyph cache, solid
//                                         source, OVER onto a8r8g8b8)
//   TextLayout/ours                       layout only (DrawGlyph does nothing)
//   FindGlyph/ours                        binary search over the code table
//   FindGlyph/anchor:literal-scan         half-interval start + linear scan
//
// The font is the sample tree's (build/<tree>/sample/install) when present,
// else the synthetic pattern font, whose every glyph is inked.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/text/font.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/text_area.h"
#include "bench/graphics/scenes.h"
#include "tools/mkdata/gen/det_random.h"
#include "tools/mkfont/font_image.h"

#ifdef ORVEX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Measures text drawing, layout alone and glyph lookup, all on one lazily built World that holds
// the heap, the display manager with its font, and the page. The drawing and layout rows run the
// page through CTextArea subclasses that override DrawGlyph to count, drop or record the glyphs.
// The recorded glyphs are what the pixman row composites, so both sides place the same text. The
// lookup rows share one list of codes, searched by FindGlyph or by a plain scan.
constexpr int kPageW = 800, kPageH = 600;

struct World {
  std::vector<uint8_t> memory = std::vector<uint8_t>(16u << 20);
  hvgl::CMemoryAllocator heap;
  COrvexDisplayManager manager;
  std::string page;
  const char* font_name = "pattern";
  // The heap is set up first because the scratch surfaces are allocated from it. A missing font
  // file reads as an empty string, fails the size test and so leads to the pattern font; only the
  // size is tested here, not the contents.
  World() {
    heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16);
    g_p_display_manager = &manager;
    std::ifstream file(ORVEX_BINARY_DIR "/sample/install/font/F_FONTJ.ovx", std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.size() == kFontFileSize) {
      font_name = "IPAGothic";
    } else {
      image = mkfont::MakePatternFont();
    }
    LoadFontImageForTesting(reinterpret_cast<const uint8_t*>(image.data()), image.size(), &manager.m_font);
    CreateGlyphScratchSurfaces(&heap);
    DetectSse2();
    page = graphics_bench::TextPage();
  }
};

// Built on first use, before that row's timed loop, and kept until the process ends, so
// g_p_display_manager keeps pointing at a live manager.
World& TheWorld() {
  static World* world = new World;
  return *world;
}

void TextPage(benchmark::State& state, int style, bool renderer_a, int size) {
  World& world = TheWorld();
  COrvexSurface target;
  target.Create(kPageW, kPageH, &world.heap);
  if (renderer_a) target.m_flags |= kSurfaceGlyphRenderer;
  int64_t glyphs = 0;
  // Counts each glyph and then draws it as the base class does. The count pointer must be set
  // before DrawString, since DrawGlyph writes through it without a test.
  struct Counting : CTextArea {
    using CTextArea::CTextArea;
    int64_t* count = nullptr;
    void DrawGlyph(IntPoint p, uint16_t code) override {
      ++*count;
      CTextArea::DrawGlyph(p, code);
    }
  };
  for (auto _ : state) {
    // A new area per pass starts the layout afresh, and its set-up is part of the time. The target
    // is made once, so later passes draw over the earlier page.
    Counting area(&target);
    area.count = &glyphs;
    area.SetFontSize(size);
    area.SetStyle(style);
    area.m_default_style = style;
    area.SetClipRect({0, 0, kPageW, kPageH});
    benchmark::DoNotOptimize(area.DrawString(world.page.c_str()));
  }
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
  state.SetLabel(world.font_name);
}

void TextLayout(benchmark::State& state) {
  World& world = TheWorld();
  // With both overrides empty, neither glyph drawing nor style changes made through SetStyle add
  // to the layout time.
  struct NoDraw : CTextArea {
    void DrawGlyph(IntPoint, uint16_t) override {}
    void SetStyle(int) override {}
  };
  for (auto _ : state) {
    NoDraw area;
    area.SetClipRect({0, 0, kPageW, kPageH});
    benchmark::DoNotOptimize(area.DrawString(world.page.c_str()));
  }
}

std::vector<uint16_t> LookupCodes() {
  const std::vector<uint16_t>& set = mkfont::FontCodeSet();
  mkdata::DetRandom random(7);
  std::vector<uint16_t> codes;
  for (int i = 0; i < 4096; ++i) {
    const uint16_t sj = set[random.Next32() % set.size()];
    // The two bytes are swapped into the order FindGlyph is given: 0x82A0 becomes 0xA082. The
    // fixed seed gives both lookup rows the same 4096 codes, repeats included.
    codes.push_back(static_cast<uint16_t>((sj & 0xFF) << 8 | sj >> 8));
  }
  return codes;
}

void FindGlyphOurs(benchmark::State& state) {
  World& world = TheWorld();
  const std::vector<uint16_t> codes = LookupCodes();
  for (auto _ : state) {
    for (uint16_t c : codes) benchmark::DoNotOptimize(FindGlyph(c, world.manager.m_font).glyph);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}

void FindGlyphLiteralScan(benchmark::State& state) {
  World& world = TheWorld();
  const FontData& font = world.manager.m_font;
  const std::vector<uint16_t> codes = LookupCodes();
  for (auto _ : state) {
    for (uint16_t c : codes) {
      // Swaps the bytes back to the table's order, 0xA082 to 0x82A0; the cast drops the bits above
      // 16.
      const auto key = static_cast<uint16_t>((c << 8) | (c >> 8));
      const uint32_t n = font.m_code_count;
      // Relies on ascending codes: a key at or above the middle entry starts there, so with 8
      // codes the scan covers at most 4. The test of n keeps an empty table from being read, and a
      // code that is not found ends at i == n and takes glyph 0.
      uint32_t i = n != 0 && key >= font.m_p_codes[n / 2] ? n / 2 : 0;
      while (i < n && font.m_p_codes[i] != key) ++i;
      benchmark::DoNotOptimize(font.m_p_double_glyphs + size_t{i == n ? 0 : i} * FontDoubleGlyphBytes(font.m_kind));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}

#ifdef ORVEX_HAVE_PIXMAN
// The same glyphs at the same places through pixman: a8 masks (level * 17)
// in a glyph cache, composited with a solid source, OVER.
void PixmanPage(benchmark::State& state, int size) {
  World& world = TheWorld();
  // Runs the real layout but only notes each place and code. Style changes are dropped, as the
  // anchor draws the whole page in one colour.
  struct Recorder : CTextArea {
    std::vector<std::pair<IntPoint, uint16_t>> glyphs;
    void DrawGlyph(IntPoint p, uint16_t code) override { glyphs.push_back({p, code}); }
    void SetStyle(int) override {}
  } layout;
  layout.SetFontSize(size);
  layout.SetClipRect({0, 0, kPageW, kPageH});
  layout.DrawString(world.page.c_str());
  // The size is selected on the shared font before the cell size and glyph data are asked for, so
  // the masks match the recorded layout.
  SelectFontSize(&world.manager.m_font, size);
  const CellSize cell = GetFontCellSize(size, world.manager.m_font);
  pixman_glyph_cache_t* cache = pixman_glyph_cache_create();
  std::vector<pixman_glyph_t> placed;
  std::vector<pixman_image_t*> masks;
  // Pixman accepts inserts only while the cache is frozen.
  pixman_glyph_cache_freeze(cache);
  for (const auto& [p, code] : layout.glyphs) {
    const GlyphRef g = FindGlyph(code, world.manager.m_font);
    // The glyph's data address serves as cache key, so a character that recurs on the page gets
    // one mask and many placements.
    const void* key = g.glyph;
    const void* cached = pixman_glyph_cache_lookup(cache, &world, const_cast<void*>(key));
    if (cached == nullptr) {
      const int w = cell.half_width * g.width, h = cell.height;
      pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, w, h, nullptr, 0);
      auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(mask));
      // Pixman allocates the mask and pads its rows to 4 bytes: a width of 10 has a stride of 12,
      // so rows must be stepped by stride, not by w.
      const int stride = pixman_image_get_stride(mask);
      for (int y = 0; y < h; ++y) {
        // The factor 17 spreads levels 0..15 over the whole a8 range: 8 becomes 136 and 15 becomes
        // 255.
        for (int x = 0; x < w; ++x)
          bits[y * stride + x] = static_cast<uint8_t>(mkfont::GlyphLevel(g.glyph, w, x, y) * 17);
      }
      cached = pixman_glyph_cache_insert(cache, &world, const_cast<void*>(key), 0, 0, mask);
      masks.push_back(mask);
    }
    placed.push_back({p.x, p.y, cached});
  }
  pixman_glyph_cache_thaw(cache);
  std::vector<uint32_t> pixels(static_cast<size_t>(kPageW) * kPageH, 0);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kPageW, kPageH, pixels.data(), kPageW * 4);
  // Pixman colours have 16 bits per channel, so an 8-bit 0xEF is written doubled as 0xEFEF; alpha
  // 0xFFFF is opaque.
  const pixman_color_t colour{0xEFEF, 0xDFDF, 0xCECE, 0xFFFF};
  pixman_image_t* source = pixman_image_create_solid_fill(&colour);
  for (auto _ : state) {
    // Given a mask format, pixman first gathers the glyphs in one a8 mask and then blends the
    // source through it once.
    pixman_composite_glyphs(PIXMAN_OP_OVER, source, dest, PIXMAN_a8, 0, 0, 0, 0, 0, 0, kPageW, kPageH, cache,
                            static_cast<int>(placed.size()), placed.data());
    benchmark::ClobberMemory();
  }
  state.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(placed.size()) * state.iterations(), benchmark::Counter::kIsRate);
  pixman_image_unref(source);
  pixman_image_unref(dest);
  for (pixman_image_t* m : masks) pixman_image_unref(m);
  pixman_glyph_cache_destroy(cache);
}
#endif

// Runs during static initialization, before main. Style 19 with renderer_a and size 1 gives
// "TextPage/style19/A/size1/ours". The pixman row takes only the size, so its A and B rows do the
// same work.
[[maybe_unused]] const bool kRegistered = [] {
  for (int style : {0, 19, 25, 7, 62}) {
    for (bool renderer_a : {true, false}) {
      for (int size : {0, 1}) {
        const std::string base = "TextPage/style" + std::to_string(style) + "/" + (renderer_a ? "A" : "B") + "/size" +
                                 std::to_string(size) + "/";
        benchmark::RegisterBenchmark((base + "ours").c_str(), TextPage, style, renderer_a, size)
            ->Unit(benchmark::kMicrosecond);
#ifdef ORVEX_HAVE_PIXMAN
        if (style == 0) {
          benchmark::RegisterBenchmark((base + "anchor:pixman").c_str(), PixmanPage, size)
              ->Unit(benchmark::kMicrosecond);
        }
#endif
      }
    }
  }
  benchmark::RegisterBenchmark("TextLayout/ours", TextLayout)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("FindGlyph/ours", FindGlyphOurs);
  benchmark::RegisterBenchmark("FindGlyph/anchor:literal-scan", FindGlyphLiteralScan);
  return true;
}();

}  // namespace
