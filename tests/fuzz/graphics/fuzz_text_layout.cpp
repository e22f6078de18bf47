// Text layout and glyph drawing on arbitrary bytes. Input: six setting
// bytes, then the text (a NUL is appended; the text lies in a block of
// exactly its size, so a read past the NUL is caught).
//   0..3  clip x, y, w, h as signed bytes (x, y) and bytes (w, h) over a
//         64 x 48 surface
//   4     bits 0-1 alignment, 2 vertical, 3 wrap, 4-5 font size, 6 renderer A
//   5     style (taken modulo 90, so some are outside the table)
// The pattern font is loaded; the drawn surface keeps its guard rows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/text/font.h"
#include "graphics/text/glyph_render.h"
#include "graphics/text/text_area.h"
#include "platform/sj.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/mkfont/font_image.h"

namespace {

constexpr int kW = 64, kH = 48;
constexpr uint32_t kGuard = 0xA5A5A5A5;

struct World {
  std::vector<uint8_t> memory = std::vector<uint8_t>(1u << 20);
  hvgl::CMemoryAllocator heap;
  COrvexDisplayManager manager;
  COrvexSurface surface;  // kH + 2 rows: the first and last are guards
  World() {
    heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16);
    g_p_display_manager = &manager;
    const std::string font = mkfont::MakePatternFont();
    LoadFontImageForTesting(reinterpret_cast<const uint8_t*>(font.data()), font.size(), &manager.m_font);
    CreateGlyphScratchSurfaces(&heap);
    surface.Create(kW, kH + 2, &heap);
  }
};

World& TheWorld() {
  static World* world = new World;
  return *world;
}

std::string Seed(uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint8_t flags, uint8_t style, const std::string& text) {
  return std::string{static_cast<char>(x), static_cast<char>(y),     static_cast<char>(w),
                     static_cast<char>(h), static_cast<char>(flags), static_cast<char>(style)} +
         text;
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const std::string esc = "\x1b";
  return {
      Seed(0, 0, 64, 48, 0x08, 19, "The quick brown fox jumps over the lazy dog."),
      Seed(2, 2, 60, 44, 0x48, 7, "吾輩は猫である。名前はまだ無い。"_sj),
      Seed(0, 0, 64, 48, 0x0E, 25, esc + "[1x" + "赤"_sj + "\n" + esc + "[25x" + esc + "[0x" + "（括弧）……"_sj),
      Seed(250, 0, 70, 48, 0x0D, 62, esc + "[h" + "アガサ"_sj + esc + "[z" + "\xca\xdf\xb3\xde"),
      Seed(0, 0, 64, 48, 0x19, 31, esc + "[123x" + esc + "A" + esc + "["),
      Seed(0, 0, 64, 48, 0x22, 0, "\x82"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  World& world = TheWorld();
  COrvexSurface& s = world.surface;
  // The drawn area is rows 1..kH; rows 0 and kH + 1 are guards.
  for (int i = 0; i < s.m_pitch * s.m_height; ++i) s.m_pixels[i] = kGuard;
  for (int y = 1; y <= kH; ++y) std::memset(s.m_pixels + y * s.m_pitch, 0, sizeof(uint32_t) * kW);
  COrvexSurface view;  // the drawn rows as a surface of their own
  view.m_pixels = s.m_pixels + s.m_pitch;
  view.m_width = kW;
  view.m_height = kH;
  view.m_pitch = s.m_pitch;
  view.m_rows = kH;
  view.m_allocator = nullptr;

  const size_t n = size - 6;
  auto text = std::make_unique<char[]>(n + 1);
  std::memcpy(text.get(), data + 6, n);
  text[n] = 0;

  CTextArea area(&view);
  area.SetClipRect({static_cast<int8_t>(data[0]), static_cast<int8_t>(data[1]), data[2], data[3]});
  area.SetFontSize((data[4] >> 4) & 3);
  area.m_vertical = (data[4] >> 2) & 1;
  area.m_wrap = (data[4] >> 3) & 1;
  if (data[4] & 0x40) view.m_flags |= kSurfaceGlyphRenderer;
  area.SetStyle(data[5] % 90);
  if (area.m_vertical) area.m_cursor_x = area.m_clip.x + area.m_clip.w - area.m_cell_w;
  const char* end = area.DrawStringAligned(nullptr, data[4] & 3, text.get());
  FUZZ_CHECK(end >= text.get() && end <= text.get() + n);
  // Continue on further pages until the text is done.
  for (int page = 0; page < 8 && end != nullptr && *end != 0; ++page) {
    area.SetClipRect({area.m_clip.x, area.m_cursor_y, area.m_clip.w, area.m_clip.h});
    const char* next = area.DrawString(end);
    FUZZ_CHECK(next >= end && next <= text.get() + n);
    if (next == end) break;
    end = next;
  }
  int lines = 0;
  FUZZ_CHECK(GetTextCellCount(text.get()) <= static_cast<int>(n));
  FUZZ_CHECK(MeasureTextBlock(text.get(), &lines, 80) <= static_cast<int>(n));
  FUZZ_CHECK(lines <= static_cast<int>(n));

  for (int x = 0; x < s.m_pitch; ++x) {
    FUZZ_CHECK(s.m_pixels[x] == kGuard);
    FUZZ_CHECK(s.m_pixels[(kH + 1) * s.m_pitch + x] == kGuard);
  }
  view.m_pixels = nullptr;  // not this surface's to free
  return 0;
}
