// The scenes the graphics benchmarks and the callgrind counts share: the
// page of text and the busy frame's pictures and placements.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sj.h"
#include "tools/mkdata/gen/det_random.h"

namespace graphics_bench {

// 1000 CP932 characters: kanji, kana, punctuation, ASCII and half-width
// kana, a line feed about every 38 characters and a few colour escapes
// that select plain styles.
inline std::string TextPage() {
  const std::string pieces[] = {"漢字"_sj, "文章"_sj, "東西南北"_sj, "ひらがな"_sj, "カタカナ"_sj, "、"_sj,
                                "。"_sj,   "「"_sj,   "」"_sj,       "ABC",         "xyz ",        "0123",
                                "ｶﾞｷﾞ"_sj, "（"_sj,   "）"_sj,       "武力"_sj,     "統率"_sj};
  std::string page;
  mkdata::DetRandom random(38);
  int characters = 0, line = 0;
  while (characters < 1000) {
    const std::string& p = pieces[random.Next32() % std::size(pieces)];
    page += p;
    int n = 0;
    for (size_t i = 0; i < p.size(); ++i, ++n) {
      const auto b = static_cast<uint8_t>(p[i]);
      if ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) ++i;
    }
    characters += n;
    line += n;
    if (line >= 38) {
      page += '\n';
      line = 0;
      ++characters;
    }
    if (random.Next32() % 40 == 0) page += "\x1b[20x";
    if (random.Next32() % 40 == 0) page += "\x1b[0x";
  }
  return page;
}

// The busy frame: an opaque 1920x1080 background, 8 sprite pictures of
// 64x64 with soft round edges and 300 placements at keys 1..30.
struct BusyScene {
  static constexpr int kW = 1920, kH = 1080;
  std::vector<uint32_t> background;
  std::vector<std::vector<uint32_t>> pictures;
  struct Placed {
    int x, y, picture;
    uint32_t key;
  };
  std::vector<Placed> placed;
  BusyScene() {
    mkdata::DetRandom random(300);
    background.resize(static_cast<size_t>(kW) * kH);
    for (uint32_t& p : background) p = 0xFF000000u | (random.Next32() & 0xFFFFFF);
    for (int k = 0; k < 8; ++k) {
      std::vector<uint32_t> picture(64 * 64);
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
          const int d = (x - 32) * (x - 32) + (y - 32) * (y - 32);
          const uint32_t a = d < 600 ? 255 : d < 1000 ? static_cast<uint32_t>(255 - (d - 600) * 255 / 400) : 0;
          picture[static_cast<size_t>(y) * 64 + x] = a << 24 | (random.Next32() & 0xFFFFFF);
        }
      }
      pictures.push_back(std::move(picture));
    }
    for (int i = 0; i < 300; ++i) {
      placed.push_back({static_cast<int>(random.Next32() % (kW - 64)), static_cast<int>(random.Next32() % (kH - 64)),
                        i % 8, 1 + static_cast<uint32_t>(i % 30)});
    }
  }
};

}  // namespace graphics_bench
