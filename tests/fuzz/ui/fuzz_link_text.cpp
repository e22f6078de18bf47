// The help page's link text on arbitrary bytes. Input: two setting bytes,
// then the page (a NUL is appended; the page lies in a block of exactly
// its size, so a read past the NUL is caught).
//   0  the scroll offset in lines (0..255, most past the page)
//   1  the seed of the hit-test points
// Each input is parsed, hit-tested at 16 points and drawn into a 64 x 48
// surface with guard rows; the pattern font is loaded.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sj.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/text_fuzz_world.h"
#include "ui/help/link_text.h"

namespace {

struct World {
  fuzz_text::TextWorld text;
  CLinkTextMgr links;
  World() { links.Init(&text.heap); }
};

World& TheWorld() {
  static auto* world = new World;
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
  fuzz_text::GuardedRows rows(&world.text.surface, fuzz_text::kGuard);
  const std::unique_ptr<char[]> text = fuzz_text::TerminatedCopy(data + 2, size - 2);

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
  links.Draw(&rows.view());
  rows.CheckGuards();
  return 0;
}
