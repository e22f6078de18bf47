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
#include <memory>
#include <string>

#include "graphics/text/text_area.h"
#include "platform/sj.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/text_fuzz_world.h"

namespace {

fuzz_text::TextWorld& TheWorld() {
  static auto* world = new fuzz_text::TextWorld;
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
  fuzz_text::GuardedRows rows(&TheWorld().surface, 0);
  COrvexSurface& view = rows.view();
  const size_t n = size - 6;
  const std::unique_ptr<char[]> text = fuzz_text::TerminatedCopy(data + 6, n);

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

  rows.CheckGuards();
  return 0;
}
