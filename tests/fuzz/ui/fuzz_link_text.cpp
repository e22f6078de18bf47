// The help page's link text on arbitrary bytes. Input: two setting bytes,
// then the page (a NUL is appended; the page lies in a block of exactly
// its size, so a read past the NUL is caught).
//   0  the scroll offset in lines (0..255, most past the page)
//   1  the seed of the hit-test points
// Each input is parsed, hit-tested at 16 points and drawn into a 64 x 48
// surface with guard rows; the pattern font is loaded.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/text/font.h"
#include "graphics/text/glyph_render.h"
#include "platform/sj.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/mkfont/font_image.h"
#include "ui/help/link_text.h"

namespace {

constexpr int kW = 64, kH = 48;
constexpr uint32_t kGuard = 0xA5A5A5A5;

struct World {
  std::vector<uint8_t> memory = std::vector<uint8_t>(1u << 20);
  hvgl::CMemoryAllocator heap;
  COrvexDisplayManager manager;
  COrvexSurface surface;  // kH + 2 rows: the first and last are guards
  CLinkTextMgr links;
  World() {
    heap.Initialize(memory.data(), static_cast<int>(memory.size()), 4, 4, 16);
    g_p_display_manager = &manager;
    const std::string font = mkfont::MakePatternFont();
    LoadFontImageForTesting(reinterpret_cast<const uint8_t*>(font.data()), font.size(), &manager.m_font);
    CreateGlyphScratchSurfaces(&heap);
    surface.Create(kW, kH + 2, &heap);
    links.Init(&heap);
  }
};

World& TheWorld() {
  static World* world = new World;
  return *world;
}

std::string Open(const char* digits) { return std::string("\x1C[\x1CI") + digits; }

}  // namespace

ORVEX_FUZZ_SEEDS {
  const std::string close = "\x1C]";
  const std::string head("\0\0", 2);
  std::string many;
  for (int i = 0; i < 600; ++i) many += Open("00000001") + "x" + close + "\n";
  return {
      head + "騎兵は"_sj + Open("00000123") + "突撃\n隊"_sj + close + "です。\n"_sj + Open("00000600") + "x" + close,
      std::string("\2\7") + "\x1B[12x" + "色"_sj +
          "\x1B[0x\x1B"
          "A\x1B[h\xB6\xDE\x1B[z",
      head +
          "\x1C"
          "A" +
          Open("1234567") + "x" + close + "y\x1C",
      std::string("\1\3") + many,
      head + std::string(1500, 'w') + "\n" + std::string(1200, '\x93'),
      head + "a" + std::string(3000, 'b'),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  World& world = TheWorld();
  COrvexSurface& s = world.surface;
  for (int i = 0; i < s.m_pitch * s.m_height; ++i) s.m_pixels[i] = kGuard;
  COrvexSurface view;  // the drawn rows as a surface of their own
  view.m_pixels = s.m_pixels + s.m_pitch;
  view.m_width = kW;
  view.m_height = kH;
  view.m_pitch = s.m_pitch;
  view.m_rows = kH;
  view.m_allocator = nullptr;

  const size_t n = size - 2;
  auto text = std::make_unique<char[]>(n + 1);
  std::memcpy(text.get(), data + 2, n);
  text[n] = 0;

  CLinkTextMgr& links = world.links;
  links.m_scroll_y = 0;
  links.Parse(text.get());
  FUZZ_CHECK(links.m_segment_count >= 0 && links.m_segment_count <= kLinkSegmentCapacity);
  FUZZ_CHECK(links.m_text_length >= 0 && links.m_text_length < kLinkTextCapacity);
  FUZZ_CHECK(links.m_p_text[links.m_text_length] == '\0');
  FUZZ_CHECK(links.m_text_height >= 0);
  for (int i = 0; i < links.m_segment_count; ++i) {
    const LinkSegment& seg = links.m_p_segments[i];
    FUZZ_CHECK(seg.m_kind == kLinkSegmentPlain || seg.m_kind == kLinkSegmentLink);
    FUZZ_CHECK(seg.m_start >= 0 && seg.m_length > 0 && seg.m_start + seg.m_length <= links.m_text_length);
    FUZZ_CHECK(seg.m_h == kLinkLineHeight && seg.m_w >= 0);
  }
  uint32_t state = data[1] * 2654435761u + 1;
  for (int i = 0; i < 16; ++i) {
    state = state * 1664525u + 1013904223u;
    const IntPoint p{static_cast<int>(state >> 16) % 2200 - 100, static_cast<int>(state & 0xFFFF) % 2600 - 100};
    const LinkSegment* hit = links.HitTest(p);
    FUZZ_CHECK(hit == nullptr || (hit->m_kind == kLinkSegmentLink && links.m_hovered_seq == hit->m_link_seq));
  }
  links.m_scroll_y = data[0] * kLinkLineHeight;
  links.Draw(&view);
  for (int x = 0; x < s.m_pitch; ++x) {
    FUZZ_CHECK(s.m_pixels[x] == kGuard);
    FUZZ_CHECK(s.m_pixels[(kH + 1) * s.m_pitch + x] == kGuard);
  }
  view.m_pixels = nullptr;  // not this surface's to free
  return 0;
}
