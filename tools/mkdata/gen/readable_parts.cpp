#include "tools/mkdata/gen/readable_parts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/sj.h"
#include "tools/gamedata/sample_content.h"
#include "tools/mkfont/freetype_font.h"

namespace mkdata {

namespace {

// ---- What each part stands for.

// A button style: its base part and how many state images follow it.
struct ButtonStyle {
  int base;
  int images;
};
// The image buttons of the program's style table (four images: normal,
// hover, pressed, not clickable; three: no image of its own when not
// clickable; two: normal and pressed or chosen), and the caption buttons
// of one part a state. The colour buttons 1642..1673 and the caption
// styles of three parts a state are not here: the colour buttons show
// their colour, the caption pieces are painted by CaptionPiece.
constexpr ButtonStyle kButtonStyles[] = {
    {828, 4},  {832, 4},  {839, 4},  {843, 4},  {882, 4},  {913, 4},  {917, 4},  {921, 4},  {925, 4},
    {929, 4},  {937, 4},  {941, 4},  {945, 4},  {949, 4},  {953, 4},  {970, 4},  {974, 4},  {978, 4},
    {982, 4},  {986, 4},  {990, 4},  {996, 4},  {1223, 4}, {1227, 4}, {1231, 4}, {1235, 4}, {1239, 4},
    {1243, 4}, {1296, 4}, {1300, 4}, {1531, 4}, {1602, 4}, {1606, 4}, {1614, 4}, {1618, 4}, {1622, 4},
    {1626, 4}, {1630, 4}, {1638, 4}, {1674, 4}, {1678, 4}, {1937, 4}, {957, 4},  {825, 3},  {886, 3},
    {889, 3},  {905, 3},  {908, 3},  {933, 3},  {965, 3},  {2238, 3}, {823, 2},  {879, 2},  {1282, 2},
};

// The battle HUD's buttons, from their own part lists, and the look of
// each image: the command window's next-page button (normal, hover, pressed
// under the pointer, not clickable) and delegation toggle (normal, hover,
// on, on under the pointer, not clickable), the total-info window's pause
// and speed states (normal, hover, pressed: they are never clickable) and
// the mini-map's zoom buttons (normal, hover, pressed, not clickable).
struct HudButton {
  int first;
  int images;
  int looks[5];
};
constexpr HudButton kHudButtons[] = {
    {1933, 4, {0, 1, 2, 3}}, {1953, 5, {0, 1, 2, 2, 3}}, {1958, 3, {0, 1, 2}},    {1966, 3, {0, 1, 2}},
    {1981, 3, {0, 1, 2}},    {1984, 3, {0, 1, 2}},       {2186, 4, {0, 1, 2, 3}}, {2190, 4, {0, 1, 2, 3}},
};

struct WordRow {
  int first;
  int last;
  const char* word;
};

// The words, found from the screens that use each part.
//
// Left without a word:
// - The image sets of the dialog, start-up and online button styles that
//   no screen of the program picks: 917 (cancel style 2), 925 (OK style 2,
//   the dialogs' third button, the start-up dialogs' and list boxes' extra
//   button of kind 0, which no screen shows), 929, 933 (OK style 4, the
//   start-up's and online frame's OK of kind 2), 937 (the list boxes'
//   extra button of kind 1, which no list asks for), 941, 945, 970, 974,
//   978, 982 (third button style 2), 986 and 990. Nothing tells what they
//   say, so a word would be a guess; they keep their number.
// - 823/824: the council's advice toggle and the login's save-the-id box.
//
// The words: the dialogs' OK, Cancel and back buttons, the yes/no window's
// buttons, the help button, the start, option and match menus, the list
// and page buttons, the card actions, the battle's titles and end reasons,
// the result view's banners and the battle HUD's buttons and labels.
const WordRow kWords[] = {
    {825, 827, "?"},
    {828, 831, "OK"},
    {832, 835, "一覧"_sj},
    {843, 846, "キャンセル"_sj},
    {905, 907, "いいえ"_sj},
    {908, 910, "はい"_sj},
    {913, 916, "OK"},
    {921, 924, "キャンセル"_sj},
    {953, 956, "戻る"_sj},
    // Confirm and go back: a nested list's button that takes the chosen row
    // back to the level before (the plain back is 953), and the details
    // dialog's OK beside its back button. Its style has three images; the
    // list's button shows 968 when it cannot be clicked.
    {965, 968, "決定"_sj},
    {996, 999, "×"_sj},
    {1231, 1234, "オンライン"_sj},
    {1235, 1238, "設定"_sj},
    {1239, 1242, "終了"_sj},
    {1296, 1299, "ブック"_sj},
    {1300, 1303, "設定"_sj},
    {1602, 1605, "対戦"_sj},
    {1606, 1609, "練習"_sj},
    {1614, 1617, "検索"_sj},
    {1618, 1621, "先頭"_sj},
    {1622, 1625, "最後"_sj},
    {1626, 1629, "前へ"_sj},
    {1630, 1633, "次へ"_sj},
    {1638, 1641, "強化"_sj},
    {1674, 1677, "合成"_sj},
    {1678, 1681, "OK"},
    // The war council: its OK starts the battle, the plan button opens the
    // secret plans. (Its advice button's pictures 823/824 are the login's
    // save-the-id box too: a toggle with no word.)
    {949, 952, "開戦"_sj},
    {1937, 1940, "秘策"_sj},
    // The result view's banners: lost, drawn, won.
    {1597, 1597, "敗北"_sj},
    {1598, 1598, "引き分け"_sj},
    {1599, 1599, "勝利"_sj},
    // The battle's titles: the victory (its strokes are cut from it), the
    // defeat, the draw, a capture, the opening, the retreat's two halves
    // and its banner, the resumption.
    {1872, 1872, "勝利"_sj},
    {1897, 1897, "敗北"_sj},
    {2285, 2285, "引き分け"_sj},
    {1906, 1906, "捕縛"_sj},
    {1907, 1907, "開戦"_sj},
    {1908, 1908, "総退"_sj},
    {1909, 1909, "却"_sj},
    {1910, 1910, "総退却"_sj},
    {2132, 2132, "戦闘再開"_sj},
    // Dialog titles: the settings (title 39), the help browser (40), the war
    // council (45), the option menu (89), the book page (96) and the online
    // screens (97 + the screen's title).
    {1044, 1044, "設定"_sj},
    {1045, 1045, "ヘルプ"_sj},
    {1050, 1050, "軍議"_sj},
    {1360, 1360, "オプション"_sj},
    {1367, 1367, "ブック"_sj},
    {1756, 1756, "ホーム"_sj},
    {1757, 1757, "プレイヤー情報"_sj},
    {1758, 1758, "デッキ編成"_sj},
    {1760, 1760, "カード合成"_sj},
    {1763, 1763, "戦績"_sj},
    {1764, 1764, "カスタマイズ"_sj},
    {1768, 1768, "ランキング"_sj},
    {1769, 1769, "カード一覧"_sj},
    {1770, 1770, "対戦メニュー"_sj},
    {1771, 1771, "勇名"_sj},
    {1772, 1772, "対戦結果"_sj},
    {1773, 1773, "カード獲得"_sj},
    // The battle HUD: the command window's next-page button and delegation
    // toggle, the total-info window's pause state and speed levels (the
    // battle runs 1, 2 or 4 times as fast), the mini-map's zoom buttons. Its
    // skip button (2004..2007) stays numbered: the same picture skips the
    // battle, orders the general retreat or forfeits, by the battle's mode.
    {1933, 1936, "次へ"_sj},
    {1953, 1957, "委任"_sj},
    {1958, 1960, "停止"_sj},
    {1981, 1983, "等速"_sj},
    {1966, 1968, "2倍速"_sj},
    {1984, 1986, "4倍速"_sj},
    {2186, 2189, "縮小"_sj},
    {2190, 2193, "拡大"_sj},
    // The unit focus window's labels beside its numbers: the officer's
    // leadership, war and intelligence, the unit's attack, defence and
    // headquarters attack, the tactic's cost and the order's target.
    {2288, 2288, "統率"_sj},
    {2289, 2289, "武力"_sj},
    {2290, 2290, "知力"_sj},
    {2291, 2291, "攻撃"_sj},
    {2292, 2292, "防御"_sj},
    {2293, 2293, "攻城"_sj},
    {2294, 2294, "コスト"_sj},
    {2295, 2295, "目標"_sj},
    // The end reasons 0, 1, 2, 5 and 6 (3 and 4 are never shown).
    {1911, 1911, "全滅"_sj},
    {1912, 1912, "本陣陥落"_sj},
    {1913, 1913, "時間切れ"_sj},
    {1916, 1916, "総退却"_sj},
    {1917, 1917, "相手退却"_sj},
};

// The battle's title pictures: drawn as lettering over the field.
bool IsBattleTitle(int part) {
  return part == 1872 || part == 1897 || part == 2285 || part == 1906 || part == 1907 ||
         (part >= 1908 && part <= 1917) || part == 2132;
}
bool IsResultBanner(int part) { return part >= 1597 && part <= 1599; }
bool IsFocusLabel(int part) { return part >= 2288 && part <= 2295; }

// The unit focus window's battle skills: skill 10 + k shows part 2306 + 2k
// when the officer has it and 2307 + 2k when not. Each pair carries the
// skill's name as the sample's skill table holds it.
constexpr int kFirstSkillTile = 2306;
constexpr int kLastSkillTile = 2325;
bool IsSkillTile(int part) { return part >= kFirstSkillTile && part <= kLastSkillTile; }
bool SkillTileHad(int part) { return (part - kFirstSkillTile) % 2 == 0; }

// The victory title's 24 strokes: the rectangle of each in the 560 x 280
// title, in stroke order (the victory direction draws stroke k at these
// places, then the whole title).
constexpr int kFirstStroke = 1873;
constexpr int kStrokeRects[24][4] = {
    {12, 92, 48, 144},    {39, 26, 72, 248},    {48, 96, 32, 40},    {46, 104, 76, 84},  {134, 36, 40, 32},
    {140, 13, 116, 72},   {129, 53, 92, 76},    {114, 73, 156, 72},  {94, 9, 108, 192},  {185, 47, 108, 152},
    {128, 148, 108, 124}, {113, 135, 92, 124},  {324, 11, 124, 140}, {324, 75, 116, 96}, {383, 54, 40, 216},
    {337, 110, 84, 104},  {337, 119, 112, 112}, {452, 62, 36, 104},  {468, 14, 92, 252}, {26, 92, 32, 36},
    {65, 26, 46, 30},     {69, 26, 42, 246},    {468, 14, 88, 143},  {511, 14, 46, 252},
};

constexpr int kStartMenuFirst = 1223;
constexpr int kStartMenuLast = 1246;
constexpr int kStartMenuOverlap = 76;

// ---- Colours.

struct StateLook {
  uint32_t fill;
  uint32_t border;
  uint32_t ink;
};
// Normal, hover (lighter), pressed or chosen (lit: gold with dark ink),
// not clickable (grey).
constexpr StateLook kStateLooks[4] = {
    {0xFF2C4468u, 0xFFB8C8E0u, 0xFFFFFFFFu},
    {0xFF4A74B0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {0xFFF2C84Au, 0xFFFFF4C0u, 0xFF201808u},
    {0xFF505458u, 0xFF80848Au, 0xFFA4A8AEu},
};
// The caption buttons' pictures: the program writes their captions in dark
// ink over them, so they are light; the chosen (pressed) state is a strong
// gold with a dark edge.
constexpr StateLook kCaptionLooks[4] = {
    {0xFFC8D0DCu, 0xFF505A6Au, 0},
    {0xFFE8EEF6u, 0xFF6A7890u, 0},
    {0xFFF0A830u, 0xFF5A3008u, 0},
    {0xFF9A968Eu, 0xFF6A6660u, 0},
};
bool IsCaptionStyle(int part) { return (part >= 879 && part <= 885) || part == 1282 || part == 1283; }

// Frame pieces: a dark slate fill (light text reads on it) and a gold
// edge.
constexpr uint32_t kFrameFill = 0x3A4A66u;
constexpr uint32_t kFrameEdge = 0xFFC8B070u;

uint32_t Mix(uint32_t under, uint32_t over, int level) {
  uint32_t out = under & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((under >> shift) & 0xFF);
    const int b = static_cast<int>((over >> shift) & 0xFF);
    out |= static_cast<uint32_t>(a + (b - a) * level / 255) << shift;
  }
  return out;
}

// ---- Lettering.

std::map<std::pair<std::string, int>, mkfont::TextCoverage>& CoverageCache() {
  static std::map<std::pair<std::string, int>, mkfont::TextCoverage> cache;
  return cache;
}

const mkfont::TextCoverage* Coverage(const char* word, int size) {
  auto& cache = CoverageCache();
  const auto key = std::make_pair(std::string(word), size);
  auto it = cache.find(key);
  if (it == cache.end()) {
    mkfont::TextCoverage text;
    std::string error;
    if (!mkfont::RenderTextLine(mkfont::kDefaultTtf, word, size, &text, &error)) {
      std::fprintf(stderr, "readable parts: %s\n", error.c_str());
      text = {};
    }
    it = cache.emplace(key, std::move(text)).first;
  }
  return it->second.w > 0 ? &it->second : nullptr;
}

// The largest size up to `cap` at which the word fits in w x h.
const mkfont::TextCoverage* FittedCoverage(const char* word, int w, int h, int cap) {
  int size = std::max(8, std::min(cap, h));
  while (size > 8) {
    const mkfont::TextCoverage* text = Coverage(word, size);
    if (text == nullptr) return nullptr;
    if (text->w <= w && text->h <= h) return text;
    size = std::max(8, std::min(size - 1, size * w / std::max(1, text->w)));
  }
  return Coverage(word, 8);
}

// Blends the text's ink into the image at (x, y); with `outline`, a dark
// ring of 2 pixels first, and the ink's alpha where the image is clear.
void Letter(ArtImage& image, const mkfont::TextCoverage& text, int x, int y, uint32_t ink, bool outline) {
  if (outline) {
    const uint32_t dark = 0xFF101418u;
    for (int ty = -2; ty < text.h + 2; ++ty) {
      for (int tx = -2; tx < text.w + 2; ++tx) {
        int near = 0;
        for (int dy = -2; dy <= 2; ++dy) {
          for (int dx = -2; dx <= 2; ++dx) {
            const int sx = tx + dx, sy = ty + dy;
            if (sx < 0 || sy < 0 || sx >= text.w || sy >= text.h) continue;
            near = std::max<int>(near, text.levels[static_cast<size_t>(sy) * text.w + sx]);
          }
        }
        if (near == 0) continue;
        const int px = x + tx, py = y + ty;
        if (px < 0 || py < 0 || px >= image.w || py >= image.h) continue;
        uint32_t& p = image.px[static_cast<size_t>(py) * image.w + px];
        const uint32_t alpha = std::max<uint32_t>(p >> 24, static_cast<uint32_t>(near));
        p = (Mix(p, dark, near) & 0x00FFFFFFu) | alpha << 24;
      }
    }
  }
  for (int ty = 0; ty < text.h; ++ty) {
    for (int tx = 0; tx < text.w; ++tx) {
      const int level = text.levels[static_cast<size_t>(ty) * text.w + tx];
      const int px = x + tx, py = y + ty;
      if (level == 0 || px < 0 || py < 0 || px >= image.w || py >= image.h) continue;
      uint32_t& p = image.px[static_cast<size_t>(py) * image.w + px];
      if ((p >> 24) == 0) {
        p = (ink & 0x00FFFFFFu) | static_cast<uint32_t>(level) << 24;
      } else {
        p = Mix(p, ink, level);
      }
    }
  }
}

void CentredWord(ArtImage& image, const char* word, int x, int y, int w, int h, uint32_t ink, bool outline, int cap) {
  const mkfont::TextCoverage* text = FittedCoverage(word, w, h, cap);
  if (text == nullptr) return;
  Letter(image, *text, x + (w - text->w) / 2, y + (h - text->h) / 2, ink, outline);
}

// The part number, small, in the lower right corner.
void CornerNumber(ArtImage& image, int inner_x, int inner_y, int inner_w, int inner_h, int part, uint32_t c) {
  if (inner_w < NumberWidth(part) + 4 || inner_h < 9) return;
  image.DrawNumber(inner_x + inner_w - 2 - NumberWidth(part), inner_y + inner_h - 7, part, c);
}

// ---- Painters.

ArtImage ButtonFace(int part, const PartGeometry& g, int state, const char* word) {
  const int k = state < 0 ? 0 : state > 3 ? 3 : state;
  const StateLook look = IsCaptionStyle(part) ? kCaptionLooks[k] : kStateLooks[k];
  ArtImage image(g.w, g.h, 0);
  // The start menu's buttons stand 180 pixels apart and each covers the
  // right part of the one before it: the face keeps to the middle 148.
  const int side = part >= kStartMenuFirst && part <= kStartMenuLast ? kStartMenuOverlap / 2 : 0;
  const int mx = g.margin + side, my = g.margin;
  const int iw = g.w - 2 * mx, ih = g.h - 2 * my;
  image.FillRect(mx, my, iw, ih, (look.fill & 0x00FFFFFFu) | uint32_t{g.alpha} << 24);
  for (int k = 0; k < (iw >= 24 && ih >= 24 ? 2 : 1); ++k) {
    image.FillRect(mx + k, my + k, iw - 2 * k, 1, look.border);
    image.FillRect(mx + k, my + ih - 1 - k, iw - 2 * k, 1, look.border);
    image.FillRect(mx + k, my + k, 1, ih - 2 * k, look.border);
    image.FillRect(mx + iw - 1 - k, my + k, 1, ih - 2 * k, look.border);
  }
  // Without a word the face stays plain: a caption button's own caption
  // goes there.
  if (word != nullptr) {
    const int pad = std::max(3, std::min(iw, ih) / 8);
    CentredWord(image, word, mx + pad, my + pad, iw - 2 * pad, ih - 2 * pad, look.ink, false, 64);
  }
  CornerNumber(image, mx, my, iw, ih, part, Mix(look.fill, look.ink, 110));
  return image;
}

// A piece of a caption button of three parts a state (left cap, middle,
// right cap): the state's fill with the border on the outer sides, the
// part number small on the middle piece; the caption is the program's.
ArtImage CaptionPiece(int part, const PartGeometry& g, int state, int position) {
  const StateLook look = kCaptionLooks[state < 0 ? 0 : state > 3 ? 3 : state];
  ArtImage image(g.w, g.h, look.fill);
  image.FillRect(0, 0, g.w, 2, look.border);
  image.FillRect(0, g.h - 2, g.w, 2, look.border);
  if (position == 0) image.FillRect(0, 0, 2, g.h, look.border);
  if (position == 2) image.FillRect(g.w - 2, 0, 2, g.h, look.border);
  if (position == 1) CornerNumber(image, 0, 0, g.w, g.h - 1, part, Mix(look.fill, look.border, 110));
  return image;
}

// Lettering over a clear or see-through ground, for the titles drawn over
// the battle field and the result view's banners.
ArtImage Lettering(int part, const PartGeometry& g, const char* word) {
  const bool banner = IsResultBanner(part);
  const bool lost = part == 1597 || part == 1897;
  const bool drawn = part == 1598 || part == 2285;
  const uint32_t ink = lost ? 0xFF9CC8FFu : drawn ? 0xFFE0E0E0u : 0xFFFFD24Au;
  ArtImage image(g.w, g.h, banner ? (lost ? 0xFF203050u : drawn ? 0xFF404448u : 0xFF6A3A10u) : 0u);
  if (banner) image.Border(ink);
  if (part == 1910) {
    // The retreat's banner: a dark band across the field.
    image.FillRect(0, g.h / 4, g.w, g.h / 2, 0xB0101820u);
    CentredWord(image, word, 0, g.h / 4, g.w, g.h / 2, ink, true, 200);
  } else {
    const int pad = std::max(4, g.h / 10);
    CentredWord(image, word, pad, pad, g.w - 2 * pad, g.h - 2 * pad, ink, !banner, 240);
  }
  image.DrawNumber(g.w - 2 - NumberWidth(part), g.h - 7, part, banner ? Mix(image.px[0], ink, 120) : 0xC0FFFFFFu);
  return image;
}

// A window's own picture (message window, yes/no and notice skins, the
// dialogs' bars): one frame piece with all four edges and the number in
// the corner.
bool IsWindowPanel(int part) {
  return part == 881 || part == 912 || part == 994 || (part >= 1000 && part <= 1003) || part == 861 || part == 969 ||
         part == 860 || part == 1721;
}

}  // namespace

ArtImage PlainTile(int part, const PartGeometry& g) {
  // The tile's own tint, darkened so that light text over it reads, with a
  // lighter edge and the number small in the corner.
  // (Pixel (1, 1) of a 16 x 16 panel is its tint: inside the border, clear
  // of the number.)
  const uint32_t tint = PanelWithNumber(16, 16, 0, static_cast<uint64_t>(part), 0xFF).px[17];
  const uint32_t fill = (tint >> 1 & 0x007F7F7Fu) + 0x00202020u;
  ArtImage image(g.w, g.h, 0);
  const int m = g.margin;
  image.FillRect(m, m, g.w - 2 * m, g.h - 2 * m, fill | uint32_t{g.alpha} << 24);
  const uint32_t edge = 0xFF000000u | Mix(fill | 0xFF000000u, 0xFFFFFFFFu, 110);
  image.FillRect(m, m, g.w - 2 * m, 1, edge);
  image.FillRect(m, g.h - m - 1, g.w - 2 * m, 1, edge);
  image.FillRect(m, m, 1, g.h - 2 * m, edge);
  image.FillRect(g.w - m - 1, m, 1, g.h - 2 * m, edge);
  CornerNumber(image, m, m, g.w - 2 * m, g.h - 2 * m, part, edge);
  return image;
}

const char* PictureWord(int part) {
  if (IsSkillTile(part)) return gamedata_tools::SampleSkillName(10 + (part - kFirstSkillTile) / 2);
  for (const WordRow& r : kWords) {
    if (part >= r.first && part <= r.last) return r.word;
  }
  return nullptr;
}

int ButtonStateOfPart(int part) {
  for (const ButtonStyle& s : kButtonStyles) {
    if (part < s.base || part >= s.base + s.images) continue;
    const int k = part - s.base;
    // Two images: normal, then pressed or chosen.
    return s.images == 2 ? (k == 0 ? 0 : 2) : k;
  }
  for (const HudButton& b : kHudButtons) {
    if (part >= b.first && part < b.first + b.images) return b.looks[part - b.first];
  }
  // The list's confirm-and-back button when it cannot be clicked.
  if (part == 968) return 3;
  // A battle skill the officer has is lit; one he lacks is greyed.
  if (IsSkillTile(part)) return SkillTileHad(part) ? 2 : 3;
  return -1;
}

ArtImage FramePiece(int w, int h, const SlicePlace& place, uint8_t alpha) {
  return FramePiece(w, h, place, alpha, kFrameFill);
}

std::optional<uint32_t> GaugeFill(int part) {
  if ((part >= 1802 && part <= 1804) || (part >= 1817 && part <= 1819)) return 0x58B848u;
  if (part >= 1805 && part <= 1807) return 0x182028u;
  return std::nullopt;
}

ArtImage FramePiece(int w, int h, const SlicePlace& place, uint8_t alpha, uint32_t fill) {
  ArtImage image(w, h, (fill & 0x00FFFFFFu) | uint32_t{alpha} << 24);
  if (place.row == 0) image.FillRect(0, 0, w, 2, kFrameEdge);
  if (place.row == place.rows - 1) image.FillRect(0, h - 2, w, 2, kFrameEdge);
  if (place.col == 0) image.FillRect(0, 0, 2, h, kFrameEdge);
  if (place.col == place.cols - 1) image.FillRect(w - 2, 0, 2, h, kFrameEdge);
  return image;
}

ArtImage StateFramePiece(int part, int w, int h, const SlicePlace& place, uint8_t alpha) {
  constexpr int kLooks[4] = {0, 1, 2, 2};
  const int overlay = part < 410 ? 0 : part >= 446 ? 3 : (part - 410) / 9;
  const StateLook look = kStateLooks[kLooks[overlay]];
  const int hovered = overlay % 2;
  ArtImage image = FramePiece(w, h, place, alpha);
  for (uint32_t& p : image.px) {
    const bool edge = (p & 0x00FFFFFFu) == (kFrameEdge & 0x00FFFFFFu);
    p = (p & 0xFF000000u) | ((edge      ? look.border
                              : hovered ? Mix(look.fill, 0xFFFFFFFFu, 60)
                                        : look.fill) &
                             0x00FFFFFFu);
  }
  return image;
}

std::optional<ArtImage> ReadablePart(int part, const PartGeometry& g) {
  const char* word = PictureWord(part);
  if (IsResultBanner(part) || (IsBattleTitle(part) && word != nullptr)) return Lettering(part, g, word);
  if (part >= kFirstStroke && part < kFirstStroke + 24) {
    // A stroke of the victory title: its rectangle cut from the title.
    const PartGeometry title{560, 280};
    const ArtImage whole = Lettering(1872, title, PictureWord(1872));
    const int* r = kStrokeRects[part - kFirstStroke];
    ArtImage stroke(g.w, g.h, 0);
    stroke.Paste(whole, -r[0], -r[1]);
    return stroke;
  }
  // The caption styles of three parts a state: 350, 362, the tab styles
  // 374, 386, 398, then 1368 and 2485; four states each.
  for (const int first : {350, 362, 374, 386, 398, 1368, 2485}) {
    if (part < first || part >= first + 12) continue;
    return CaptionPiece(part, g, (part - first) / 3, (part - first) % 3);
  }
  // The parameter bars' skins (left piece, tile, join, filler, right end)
  // and the label bar 744..746: one bar, its ends closed.
  for (const int base : {614, 628, 633}) {
    if (part < base || part > base + 4) continue;
    const int k = part - base;
    return FramePiece(g.w, g.h, SlicePlace{k == 0 ? 0 : k == 4 ? 2 : 1, 3, 0, 1}, g.alpha);
  }
  if (IsWindowPanel(part)) {
    ArtImage image = FramePiece(g.w, g.h, SlicePlace{}, g.alpha);
    CornerNumber(image, 2, 2, g.w - 4, g.h - 4, part, 0xFF8090A8u);
    return image;
  }
  if (IsFocusLabel(part) && word != nullptr) {
    // A label over its box: light lettering, nothing else.
    ArtImage image(g.w, g.h, 0);
    CentredWord(image, word, 1, 0, g.w - 2, g.h, 0xFFF4E6C0u, false, g.h);
    return image;
  }
  if (IsSkillTile(part) && word != nullptr) {
    // A skill's tile: its name on the lit or the greyed face, filling the
    // tile (at 36 x 16 there is no room for the part number beside it, as
    // on the labels above).
    const StateLook look = kStateLooks[ButtonStateOfPart(part)];
    ArtImage image(g.w, g.h, look.fill);
    image.Border(look.border);
    CentredWord(image, word, 2, 1, g.w - 4, g.h - 2, look.ink, false, g.h);
    return image;
  }
  if (g.art == PartArt::kTitle && word != nullptr) {
    // A dialog's title: light lettering on a dark plate.
    ArtImage image(g.w, g.h, 0xFF1E2A40u);
    image.Border(kFrameEdge);
    CentredWord(image, word, 6, 4, g.w - 12, g.h - 8, 0xFFF4E6C0u, false, 32);
    CornerNumber(image, 1, 1, g.w - 2, g.h - 2, part, 0xFF707C90u);
    return image;
  }
  const int state = ButtonStateOfPart(part);
  if (state >= 0) return ButtonFace(part, g, state, word);
  if (word != nullptr) return ButtonFace(part, g, 0, word);
  return std::nullopt;
}

}  // namespace mkdata
