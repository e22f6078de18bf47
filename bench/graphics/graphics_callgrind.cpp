// Instruction counts under callgrind: the benchmark text page in style 19
// (renderer A, size 0, the sample tree's font when present, else the
// pattern font) and the busy frame (sprites, effect and headless present),
// each run 10 times with collection on and dumped under its name. Run
// through tools/bench/callgrind-graphics.sh, which prints instructions per
// run.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/callgrind_case.h"
#include "bench/graphics/scenes.h"
#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/sse2.h"
#include "graphics/text/font.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/text_area.h"
#include "tools/mkfont/font_image.h"

namespace {

// Shared by Measure and the closing printf, so the run count printed at the end cannot drift from
// the one the cases used.
constexpr int kRuns = 10;

// Both cases go through here and so share one run count. The callable runs repeatedly, so it must
// leave things fit for another pass.
template <typename Fn>
void Measure(const char* name, Fn&& fn) {
  orvex::bench::MeasureCallgrindCase(name, kRuns, fn);
}

}  // namespace

int main() {
  DetectSse2();
  // 96u << 20 is 100,663,296 bytes, which still fits the int that Initialize takes. Declared ahead
  // of the heap, the manager and the surfaces, so it is destroyed after all of them.
  std::vector<uint8_t> memory(96u << 20);
  hvgl::CMemoryAllocator heap;
  heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16);
  const graphics_bench::BusyScene busy;
  // Has to be installed before Init below. It answers index 0 alone and returns false for every
  // other index, so exactly one mode is on offer.
  SetDisplayModeEnumeratorForTesting([](const char*, uint32_t i, platform::DisplayMode* out) {
    if (i != 0) return false;
    *out = {graphics_bench::BusyScene::kW, graphics_bench::BusyScene::kH, 32, 60};
    return true;
  });
  auto manager = std::make_unique<COrvexDisplayManager>();
  manager->Init(busy.kW, busy.kH, &heap, nullptr);
  g_p_display_manager = manager.get();

  std::ifstream file(ORVEX_BINARY_DIR "/sample/install/font/F_FONTJ.ovx", std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The size is the only test. A file that cannot be opened reads as zero bytes and a truncated
  // one comes up short, and both fall back to the pattern font.
  const bool sample_font = image.size() == kFontFileSize;
  if (!sample_font) image = mkfont::MakePatternFont();
  LoadFontImageForTesting(reinterpret_cast<const uint8_t*>(image.data()), image.size(), &manager->m_font);

  const std::string page = graphics_bench::TextPage();
  COrvexSurface target;
  target.Create(800, 600, &heap);
  target.m_flags |= kSurfaceGlyphRenderer;
  // The text area is built anew in each run, so style and clip setup are part of the count. The
  // target is not cleared between runs; later runs draw over the same page.
  Measure("text-page-style19", [&] {
    CTextArea area(&target);
    area.SetStyle(19);
    area.SetClipRect({0, 0, 800, 600});
    area.DrawString(page.c_str());
  });

  COrvexSpriteScreen* screen = manager->TopmostScreen();
  std::vector<std::unique_ptr<COrvexSurface>> surfaces;
  std::vector<std::unique_ptr<COrvexSprite>> sprites;
  // The returned pointer stays good while the vector grows, because only the unique_ptrs move.
  // Rows are copied one by one since the surface's pitch may differ from w.
  const auto surface_of = [&](const std::vector<uint32_t>& pixels, int w, int h) {
    surfaces.push_back(std::make_unique<COrvexSurface>());
    COrvexSurface* s = surfaces.back().get();
    s->Create(w, h, &heap);
    for (int y = 0; y < h; ++y) std::memcpy(s->m_pixels + y * s->m_pitch, &pixels[static_cast<size_t>(y) * w], w * 4);
    return s;
  };
  // The sprite takes its size from the source surface. m_p_screen is set by hand after the add,
  // and the removal loop at the end relies on it to find the owner.
  const auto show = [&](COrvexSurface* source, uint32_t z, int x, int y, int op) {
    sprites.push_back(std::make_unique<COrvexSprite>());
    COrvexSprite* sprite = sprites.back().get();
    SetupSprite(source, sprite, z, nullptr, op);
    sprite->SetRectNonVirtual({x, y, source->m_width, source->m_height});
    sprite->SetVisible(true);
    AddSpriteToScreen(sprite, screen);
    sprite->m_p_screen = screen;
  };
  show(surface_of(busy.background, busy.kW, busy.kH), 0, 0, 0, 0);
  std::vector<COrvexSurface*> pictures;
  for (const auto& p : busy.pictures) pictures.push_back(surface_of(p, 64, 64));
  for (const auto& p : busy.placed) show(pictures[static_cast<size_t>(p.picture)], p.key, p.x, p.y, 2);
  screen->m_effects[0].Start(0, 20, 128, 0);
  // The scene is built before this call, so its setup stays out of the count.
  Measure("busy-frame", [&] { PresentFrame(manager.get()); });

  // Sprites are declared after the manager and would be destroyed first, so they leave the screen
  // here while both still exist. The owner is saved before the field is cleared because the
  // removal needs it.
  for (auto& s : sprites) {
    COrvexSpriteManager* owner = s->m_p_screen;
    s->m_p_screen = nullptr;
    if (owner != nullptr) RemoveSpriteFromScreen(s.get(), owner);
  }
  std::printf("%d runs per case, %s font, kernels %s\n", kRuns, sample_font ? "IPAGothic" : "pattern",
              g_sse2Flag != 0 ? "SSE2" : "portable");
  return 0;
}
