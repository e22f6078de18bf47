#include "tools/mkdata/gen/image_group_parts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/images/image_group_table.h"
#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/gen/readable_parts.h"
#include "tools/mkdata/writers/image_subarchive_writer.h"
#include "tools/mkdata/writers/sheet_packer.h"

namespace mkdata {

namespace {

constexpr int kPinnedPart = 2459;  // shared by groups 135 and 140: (0, 0) of sheet 0 in both

// Image-button state parts: 76 x 56 with a transparent 4-pixel margin, so
// pixel-exact hits differ from rectangle hits.
constexpr int kButtonMargin = 4;

// Parts of the three-parts-per-state caption styles, 16 x 36 each. The runs
// of a style whose states step by one part overlap, so each chain of
// overlapping runs is one packer run (one shelf row, left to right); styles
// whose states step by three parts have runs of three.
struct CaptionChain {
  int first;
  int last;
  int step;  // 3: runs of three; 0: the whole chain is one run
};
// The tab styles 374, 386 and 398 (one group a state) are 100 x 36 tabs:
// a 16-pixel left and right piece around a 68-pixel middle.
constexpr int kTabStyleFirst = 374;
constexpr int kTabStyleLast = 409;
constexpr int kTabMiddleWidth = 68;
// The fame emblems, one a rank.
constexpr int kEmblemFirst = 2513;
constexpr int kEmblemLast = 2542;
constexpr CaptionChain kCaptionChains[] = {
    {350, 373, 3},   {1247, 1252, 0}, {1256, 1269, 0}, {1284, 1295, 0},
    {1304, 1313, 0}, {1368, 1379, 3}, {2485, 2496, 3}, {kTabStyleFirst, kTabStyleLast, 3},
};

// The colour buttons' state parts (bases 1642..1670, four states each):
// 44 x 44, so a state's right piece covers the whole button.
constexpr int kColourButtonFirst = 1642;
constexpr int kColourButtonLast = 1673;
constexpr int kColourButtonSide = 44;

// Image-button styles of 823..999 by their state offsets (the caption-face
// row 882 and the help button 825 have sizes of their own).
bool IsImageButtonStatePart(int part) {
  struct Style {
    int base;
    int last_offset;
  };
  constexpr Style kStyles[] = {{823, 1}, {828, 3}, {832, 3}, {839, 3}, {843, 3}, {879, 1}, {886, 2}, {889, 2},
                               {905, 2}, {908, 2}, {913, 3}, {917, 3}, {921, 3}, {925, 3}, {929, 3}, {933, 2},
                               {937, 3}, {941, 3}, {945, 3}, {949, 3}, {953, 3}, {957, 3}, {965, 2}, {970, 3},
                               {974, 3}, {978, 3}, {982, 3}, {986, 3}, {990, 3}, {996, 3}};
  for (const Style& s : kStyles) {
    if (part >= s.base && part <= s.base + s.last_offset) return true;
  }
  return false;
}

// Painters: the parameter bar's skins, its change arrows and the dialog
// title pictures (each showing its title number).
constexpr int kTitleWidth = 232;
constexpr int kTitleHeight = 40;
struct TitleRun {
  int first_part;
  int last_part;
  int first_title;
};
constexpr TitleRun kTitleRuns[] = {{1005, 1058, 0}, {1325, 1367, 54}, {1756, 1773, 97}};

int TitleNumberOfPart(int part) {
  for (const TitleRun& r : kTitleRuns) {
    if (part >= r.first_part && part <= r.last_part) return r.first_title + (part - r.first_part);
  }
  return -1;
}

std::optional<PartGeometry> PainterPartGeometry(int part) {
  constexpr int kBarHeight = 36;
  // The composite bar skins of groups 46, 48 and 49/50: left piece, tile,
  // join, filler, right end.
  for (int base : {614, 628, 633}) {
    switch (part - base) {
      case 0:
      case 4:
        return PartGeometry{20, kBarHeight};
      case 1:
        return PartGeometry{16, kBarHeight};
      case 2:
        return PartGeometry{24, kBarHeight};
      case 3:
        return PartGeometry{20, kBarHeight};
      default:
        break;
    }
  }
  if (part >= 744 && part <= 746)
    return PartGeometry{part == 745 ? 32 : 16, kBarHeight, PartArt::kSlice, part == 744 ? 3 : 1};
  if (part == 893 || part == 894) return PartGeometry{16, 20};
  if (TitleNumberOfPart(part) >= 0) return PartGeometry{kTitleWidth, kTitleHeight, PartArt::kTitle};
  return std::nullopt;
}

// ---- balloons, pull-downs and card faces ----

constexpr int kRingWidth = 8;  // the opaque border of a ring part

// A 9-slice of parts first..first+8 with corners `corner` square and a
// 16-pixel middle.
std::optional<PartGeometry> NineSlice(int part, int first, int corner) {
  const int k = part - first;
  if (k < 0 || k > 8) return std::nullopt;
  const int row = k / 3;
  const int col = k % 3;
  PartGeometry g{col == 1 ? 16 : corner, row == 1 ? 16 : corner, PartArt::kSlice, col == 0 ? 3 : 1};
  if (row == 1 && col == 1) g.alpha = 192;
  return g;
}

std::optional<PartGeometry> BalloonCardPartGeometry(int part) {
  if (const auto frame = NineSlice(part, 774, 12)) return frame;  // balloon frame
  if (part >= 675 && part <= 677) return PartGeometry{part == 676 ? 32 : 16, 8, PartArt::kSlice, part == 675 ? 3 : 1};
  if (part >= 1162 && part <= 1164)
    return PartGeometry{part == 1163 ? 32 : 16, 20, PartArt::kSlice, part == 1162 ? 3 : 1};
  if (part >= 1502 && part <= 1508) return PartGeometry{24, 16};
  if (part >= 1555 && part <= 1565) return PartGeometry{8, 12};  // small digits and the dash
  // Rarity frames at their class sizes: class 3, classes 1 and 2 in turn,
  // class 0.
  if (part >= 1682 && part <= 1685) return PartGeometry{256, 360, PartArt::kRing};
  if (part >= 1686 && part <= 1693) return PartGeometry{144, part % 2 == 0 ? 200 : 220, PartArt::kRing};
  if (part >= 1695 && part <= 1698) return PartGeometry{90, 128, PartArt::kRing};
  if (part >= 1699 && part <= 1704) return part % 2 == 1 ? PartGeometry{36, 36} : PartGeometry{28, 28};
  if (part >= 1705 && part <= 1714) return PartGeometry{32, 24};
  if (part >= 1774 && part <= 1783) return PartGeometry{16, 20};
  if (part == 1830) return PartGeometry{12, 12};
  return std::nullopt;
}

ArtImage RingWithNumber(int w, int h, int part, uint8_t alpha) {
  ArtImage ring = PanelWithNumber(w, h, part, static_cast<uint64_t>(part), alpha);
  ring.FillRect(kRingWidth, kRingWidth + 16, w - 2 * kRingWidth, h - 2 * kRingWidth - 16, 0);
  return ring;
}

// ---- The loading indicator's art (group 89). The caption and its glow:
// the number in light ink on a clear ground (the flash shows around its
// strokes); the sweep: a round blob of alpha only, up to 64 in the middle
// (the indicator draws it with its colour cleared and its alpha times four).
ArtImage LoadingPart(int part, const PartGeometry& g) {
  if (part == 1322) {
    ArtImage blob(g.w, g.h, 0);
    const double r = g.w / 2.0;
    for (int y = 0; y < g.h; ++y) {
      for (int x = 0; x < g.w; ++x) {
        const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
        if (d < 1)
          blob.Set(x, y, static_cast<uint32_t>(std::lround(64 * std::min(1.0, 2 * (1 - d)))) << 24 | 0xFFFFFFu);
      }
    }
    return blob;
  }
  ArtImage caption(g.w, g.h, 0);
  int scale = 1;
  while (NumberWidth(part, scale + 1) <= g.w - 4 && 5 * (scale + 1) <= g.h - 4) ++scale;
  caption.DrawNumber((g.w - NumberWidth(part, scale)) / 2, (g.h - 5 * scale) / 2, part,
                     part == 1320 ? 0xFFE8ECF8u : 0xFF6070FFu, scale);
  return caption;
}
// ---- end of the loading indicator's art.

// ---- The battle's unit parts (group 136): kind icons 2026..2059, action
// icons 2074..2085, stat icons and unit effects 2087..2108, the target and
// dot marks 2116, 2124, 2166/2167, 2179/2180, the panel frames 2181..2184
// (the overhead panel's 106 x 40, a see-through centre) and the alert mark
// 2185: plain shapes in a colour by part number. The damage numbers' two
// digit strips 2126 and 2125 (the panel's broken mark is the first 20 x 16
// of 2126): 100 x 16, digit i in the 10 x 16 cell at (10 i, 0).
enum class BattleShape { kNone, kSquare, kDisc, kDiamond, kRing, kFrame, kDigits };

struct BattleUnitPart {
  int w, h;
  BattleShape shape;
};

BattleUnitPart BattleUnitPartOf(int part) {
  if (part >= 2026 && part <= 2059) return {24, 24, BattleShape::kSquare};
  if (part >= 2074 && part <= 2085) return {32, 32, BattleShape::kDisc};
  if (part >= 2087 && part <= 2108) return {20, 20, BattleShape::kDiamond};
  if (part == 2116 || part == 2185) return {24, 24, BattleShape::kRing};
  if (part == 2124 || part == 2179 || part == 2180) return {16, 16, BattleShape::kDisc};
  if (part == 2125 || part == 2126) return {100, 16, BattleShape::kDigits};
  if (part == 2166 || part == 2167) return {32, 32, BattleShape::kDisc};
  if (part >= 2181 && part <= 2184) return {106, 40, BattleShape::kFrame};
  return {0, 0, BattleShape::kNone};
}

// Ten digits drawn at scale 2 (6 x 10) in their 10 x 16 cells, with a dark
// outline so that they read over the field: 2126 light red, 2125 light
// green.
ArtImage DigitStrip(int part, const BattleUnitPart& b) {
  const uint32_t colour = part == 2126 ? 0xFFFF6050u : 0xFF70F070u;
  ArtImage glyphs(b.w, b.h, 0);
  for (int d = 0; d < 10; ++d) glyphs.DrawNumber(10 * d + 2, 3, d, colour, 2);
  const auto lit = [&glyphs](int x, int y) { return glyphs.px[static_cast<size_t>(y) * glyphs.w + x] != 0; };
  ArtImage strip(b.w, b.h, 0);
  for (int y = 0; y < b.h; ++y) {
    for (int x = 0; x < b.w; ++x) {
      if (lit(x, y)) {
        strip.Set(x, y, colour);
        continue;
      }
      // The outline stays inside the digit's own cell.
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx)
          edge = (x + dx) / 10 == x / 10 && x + dx >= 0 && y + dy >= 0 && y + dy < b.h && lit(x + dx, y + dy);
      if (edge) strip.Set(x, y, 0xFF202020u);
    }
  }
  return strip;
}

ArtImage BattleUnitPartArt(int part, const BattleUnitPart& b) {
  if (b.shape == BattleShape::kDigits) return DigitStrip(part, b);
  const uint32_t rgb = 0x404040u | (static_cast<uint32_t>(part * 2654435761u) & 0xBFBFBFu);
  ArtImage art(b.w, b.h, 0);
  const double cx = b.w / 2.0;
  const double cy = b.h / 2.0;
  for (int y = 0; y < b.h; ++y) {
    for (int x = 0; x < b.w; ++x) {
      const double dx = std::abs(x + 0.5 - cx) / cx;
      const double dy = std::abs(y + 0.5 - cy) / cy;
      const double round = std::hypot(dx, dy);
      uint32_t alpha = 0;
      switch (b.shape) {
        case BattleShape::kSquare:
          alpha = std::max(dx, dy) < 0.9 ? 0xFF : 0;
          break;
        case BattleShape::kDisc:
          alpha = round < 0.9 ? 0xFF : 0;
          break;
        case BattleShape::kDiamond:
          alpha = dx + dy < 0.95 ? 0xFF : 0;
          break;
        case BattleShape::kRing:
          alpha = round < 0.95 && round > 0.6 ? 0xFF : 0;
          break;
        case BattleShape::kFrame:
          alpha = x < 2 || y < 2 || x >= b.w - 2 || y >= b.h - 2 ? 0xFF : 0x60;
          break;
        case BattleShape::kNone:
        case BattleShape::kDigits:
          break;
      }
      if (alpha != 0) art.Set(x, y, alpha << 24 | rgb);
    }
  }
  if (b.shape == BattleShape::kSquare) art.DrawNumber(2, (b.h - 5) / 2, part - 2026, 0xFF101010u);
  return art;
}
// ---- end of the battle's unit parts.

// ---- The battle's pause marker (group 136, 2128): a dark see-through
// plate with a light rim and the two bars of a pause sign.
constexpr int kPauseMarkerPart = 2128;
constexpr PartGeometry kPauseMarkerGeometry{120, 72};

ArtImage PauseMarkerArt() {
  const PartGeometry& g = kPauseMarkerGeometry;
  ArtImage art(g.w, g.h, 0xB0202830u);
  art.Border(0xFFE8E0C0u);
  art.FillRect(g.w / 2 - 20, 16, 14, g.h - 32, 0xFFF8F8F8u);
  art.FillRect(g.w / 2 + 6, 16, 14, g.h - 32, 0xFFF8F8F8u);
  return art;
}
// ---- end of the pause marker.

// ---- The mini-map's markers: 2070 the headquarters (styles 0..2 at x 0,
// 20, 40) and forts or points (styles 0..2 at x 40, 60, 80), 20 x 20 each;
// 2071 the units' 5 x 5 dots of the four army colours at x 0, 16, 8, 24;
// 2168 the camera outline's four 12 x 12 corners at (0, 0), (24, 0),
// (0, 24) and (24, 24).
constexpr uint32_t kMarkerColours[3] = {0xFF3070F0u, 0xFFE03030u, 0xFFB0B0B0u};

std::optional<PartGeometry> MiniMapMarkerGeometry(int part) {
  if (part == 2070) return PartGeometry{100, 20};
  if (part == 2071) return PartGeometry{32, 5};
  if (part == 2168) return PartGeometry{36, 36};
  return std::nullopt;
}

ArtImage MiniMapMarkerArt(int part) {
  if (part == 2070) {
    ArtImage art(100, 20, 0);
    for (int k = 0; k < 5; ++k) {
      const uint32_t colour = kMarkerColours[k < 3 ? k : k - 2];
      const bool hq = k < 2;
      for (int y = 2; y < 18; ++y) {
        for (int x = 2; x < 18; ++x) {
          // Headquarters: a filled square with a dark rim; forts: a ring.
          const bool rim = x < 4 || y < 4 || x >= 16 || y >= 16;
          if (hq || rim) art.Set(20 * k + x, y, rim ? 0xFF101010u | (colour & 0x00808080u) : colour);
        }
      }
    }
    return art;
  }
  if (part == 2071) {
    constexpr uint32_t kDots[4] = {0xFF40A0FFu, 0xFF70E0FFu, 0xFFFF5040u, 0xFFFFB040u};
    constexpr int kColumn[4] = {0, 16, 8, 24};
    ArtImage art(32, 5, 0);
    for (int c = 0; c < 4; ++c)
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
          art.Set(kColumn[c] + x, y, (x == 0 || y == 0 || x == 4 || y == 4) ? 0xFF000000u : kDots[c]);
    return art;
  }
  ArtImage art(36, 36, 0);
  for (int k = 0; k < 4; ++k) {
    const int ox = (k & 1) * 24, oy = (k >> 1) * 24;
    for (int i = 0; i < 12; ++i) {
      for (int t = 0; t < 2; ++t) {
        const int edge_x = (k & 1) != 0 ? 11 - t : t;
        const int edge_y = (k >> 1) != 0 ? 11 - t : t;
        art.Set(ox + i, oy + edge_y, 0xFFFFFFFFu);
        art.Set(ox + edge_x, oy + i, 0xFFFFFFFFu);
      }
    }
  }
  return art;
}
// ---- end of the mini-map's markers.

// ---- The mini-map window (group 136): its 260 x 260 frame 2123 and the
// four states of its buttons 2004.., 2186.. and 2190.. (100 x 30).
bool IsMiniMapButtonPart(int part) { return (part >= 2004 && part <= 2007) || (part >= 2186 && part <= 2193); }

std::optional<PartGeometry> MiniMapWindowPartGeometry(int part) {
  if (part == 2123) return PartGeometry{260, 260};
  if (IsMiniMapButtonPart(part)) return PartGeometry{100, 30};
  return std::nullopt;
}

ArtImage MiniMapWindowPartArt(int part, const PartGeometry& g) {
  if (part == 2123) {
    ArtImage art(g.w, g.h, 0xC0283040u);
    art.Border(0xFFC8B070u);
    art.DrawNumber(4, 4, part, 0xFFC8B070u, 2);
    return art;
  }
  // Buttons: the state (0 normal .. 3 disabled) lightens or greys the face.
  const int first = part >= 2190 ? 2190 : part >= 2186 ? 2186 : 2004;
  const int state = part - first;
  const uint32_t faces[4] = {0xFF405880u, 0xFF6080B0u, 0xFF304060u, 0xFF505050u};
  ArtImage art(g.w, g.h, faces[state]);
  art.Border(0xFFE0D0A0u);
  art.DrawNumber(6, 8, first, 0xFFFFFFFFu, 2);
  return art;
}
// ---- end of the mini-map window's parts.

// The secret plans' pictures (group 98) and the ranking medals (group 109).
constexpr int kPlanPictureFirst = 1535;
constexpr int kPlanPictureLast = 1554;
constexpr int kMedalFirst = 1722;
constexpr int kMedalLast = 1726;

// ---- The command windows (group 136): their backgrounds 2110 (local)
// and 2111 (the other), the delegation menu's 2133, the card
// frame 2115 and selection mark 2025 (56 x 72, frames with a see-through
// middle), the replenish and zero marks 2069/2072, the ribbons 2169..2172,
// the tactic buttons' backgrounds 2012..2015, the tactic icons 2178 (the
// 40 x 32 cell of each tactic id showing its id), the gauge panel's
// background 1918, pips 1919, 1923..1926 and 1928..1931, level images
// 1920..1922, shine 1927, fort markers 2068 (left half blue, right half
// red) and the two flash rows.
std::optional<PartGeometry> HudCardPartGeometry(int part) {
  if (part == 2110) return PartGeometry{536, 144};
  if (part == 2111) return PartGeometry{512, 112};
  if (part == 2133) return PartGeometry{330, 230};
  if (part == 2115 || part == 2025) return PartGeometry{56, 72, PartArt::kRing};
  if (part == 2069 || part == 2072) return PartGeometry{20, 12};
  if (part >= 2169 && part <= 2172) return PartGeometry{24, 20};
  if (part >= 2012 && part <= 2015) return PartGeometry{64, 40};
  if (part == 2178) return PartGeometry{120, 1024};
  if (part == 1918) return PartGeometry{180, 30};
  if (part == 1919 || (part >= 1923 && part <= 1926) || (part >= 1928 && part <= 1931)) return PartGeometry{12, 10};
  if (part >= 1920 && part <= 1922) return PartGeometry{180, 16, PartArt::kTile, 1, 0x60};
  if (part == 1927) return PartGeometry{24, 12};
  if (part == 2068) return PartGeometry{18, 10};
  if ((part >= 2134 && part <= 2139) || (part >= 2150 && part <= 2155)) return PartGeometry{80, 32};
  if ((part >= 2140 && part <= 2149) || (part >= 2156 && part <= 2165)) return PartGeometry{72, 28};
  // The command windows' buttons, plan icons (group 137) and gauges, the
  // key-group frames (see-through middles) and the key digits 1..6.
  if ((part >= 1933 && part <= 1936) || (part >= 1953 && part <= 1957)) return PartGeometry{40, 40};
  if (part == 1948 || (part >= 2195 && part <= 2234) || part == 2118 || part == 2119) return PartGeometry{120, 108};
  if (part == 2066 || part == 2120 || part == 2121) return PartGeometry{92, 84};
  if (part >= 1945 && part <= 1947) return PartGeometry{122, 104, PartArt::kRing};
  if (part == 2117) return PartGeometry{120, 16};
  // The total-info window: its background, the two total-strength bars and
  // the pause and speed state buttons.
  if (part == 2194) return PartGeometry{420, 110};
  if (part == 2173 || part == 2175) return PartGeometry{174, 18};
  // The strength bars over the headquarters and gates.
  if (part == 2129 || part == 2130) return PartGeometry{174, 18};
  if (part >= 1958 && part <= 1987) return PartGeometry{40, 40};
  return std::nullopt;
}

ArtImage HudCardPartArt(int part, const PartGeometry& g) {
  // The windows: a dark see-through panel with a light rim, the part's
  // number small in its top-left corner.
  if (part == 2110 || part == 2111 || part == 2133 || part == 2194) {
    ArtImage art(g.w, g.h, 0xC0283040u);
    art.Border(0xFFC8B070u);
    art.DrawNumber(4, 4, part, 0xFFC8B070u, 2);
    return art;
  }
  if (part == 2178) {
    ArtImage art(g.w, g.h, 0);
    for (int id = 0; id < 3 * 32; ++id) {
      const int x = id / 32 * 40, y = id % 32 * 32;
      const uint32_t ground = 0xFF000000u | (static_cast<uint32_t>(id * 2654435761u) & 0x7F7F7Fu);
      art.FillRect(x + 2, y + 2, 36, 28, ground);
      art.DrawNumber(x + (40 - NumberWidth(id, 2)) / 2, y + 11, id, 0xFFFFFFFFu, 2);
    }
    return art;
  }
  if (part == 2117) {
    ArtImage art(g.w, g.h, 0);
    for (int k = 0; k < 6; ++k) art.DrawNumber(20 * k + 7, 3, k + 1, 0xFFFFE080u, 2);
    return art;
  }
  if (part == 2068) {
    ArtImage art(g.w, g.h, 0);
    art.FillRect(1, 1, 7, 8, 0xFF3070F0u);
    art.FillRect(10, 1, 7, 8, 0xFFE03030u);
    return art;
  }
  if (part == 1927) {
    ArtImage art(g.w, g.h, 0);
    for (int x = 0; x < g.w; ++x) {
      const int d = std::abs(2 * x - g.w + 1);
      art.FillRect(x, 0, 1, g.h, static_cast<uint32_t>(std::max(0, 200 - 8 * d)) << 24 | 0xFFFFFFu);
    }
    return art;
  }
  // Pips: lit boxes, the flash parts brighter.
  if (g.w == 12 && g.h == 10) {
    ArtImage art(g.w, g.h, 0xFF202020u);
    const uint32_t lit = part == 1919 ? 0xFFE0C040u : part < 1927 ? 0xFFFF6060u : 0xFF80FF80u;
    art.FillRect(1, 1, 10, 8, lit);
    return art;
  }
  if (g.art == PartArt::kRing) return RingWithNumber(g.w, g.h, part, g.alpha);
  return PanelWithNumber(g.w, g.h, part, static_cast<uint64_t>(part), g.alpha);
}
// ---- end of the command windows' parts.

// ---- The war council: the officer card's backdrop 2112 (the portrait's
// 90 x 128), the plan's badge 2113, the plan button's states 1937..1940
// (image-button size), the clock face 1741 (a dial) and its eleven hands
// 1729..1739 (see-through 64 x 64, hand k at k elevenths of a turn).
constexpr int kClockSide = 64;

std::optional<PartGeometry> CouncilPartGeometry(int part) {
  if (part == 2112) return PartGeometry{90, 128};
  if (part == 2113) return PartGeometry{64, 64};
  if (part >= 1937 && part <= 1940) return PartGeometry{76, 56, PartArt::kTile, 1, 0xFF, kButtonMargin};
  if (part >= 1729 && part <= 1739) return PartGeometry{kClockSide, kClockSide};
  if (part == 1741) return PartGeometry{kClockSide, kClockSide};
  return std::nullopt;
}

ArtImage ClockPartArt(int part) {
  constexpr int c = kClockSide / 2;
  ArtImage art(kClockSide, kClockSide, 0);
  if (part == 1741) {
    for (int y = 0; y < kClockSide; ++y) {
      for (int x = 0; x < kClockSide; ++x) {
        const int d2 = (2 * x - 2 * c + 1) * (2 * x - 2 * c + 1) + (2 * y - 2 * c + 1) * (2 * y - 2 * c + 1);
        if (d2 <= 4 * 30 * 30) art.Set(x, y, d2 >= 4 * 27 * 27 ? 0xFFC8B070u : 0xFF283040u);
      }
    }
    return art;
  }
  const double turn = 6.283185307179586 * (part - 1729) / 11.0;
  for (int r = 0; r < 25; ++r) {
    const int x = c + static_cast<int>(std::lround(r * std::sin(turn)));
    const int y = c - static_cast<int>(std::lround(r * std::cos(turn)));
    art.FillRect(x - 1, y - 1, 3, 3, 0xFFF0F0F0u);
  }
  return art;
}
// ---- end of the war council's parts.

// The image-list buttons' nine-slices keep the default shapes, but not the
// default centre: the state overlays 410..445 are drawn over the picture, so
// their centres are see-through; the picture frame 651..659 is the picture's
// backing (the picture is added onto it and takes its alpha), so its centre
// is an opaque black well.
std::optional<uint32_t> ImageListSliceCentre(int part) {
  for (int first : {410, 419, 428, 437}) {
    if (part == first + 4) return 0u;
  }
  if (part == 651 + 4) return 0xFF000000u;
  return std::nullopt;
}

// Where a slice piece sits: the nine-slices and three-slices by their
// first part, the groups that are one slice by their own first part, any
// other piece of a slice row as a one-row piece of its run.
SlicePlace SlicePlaceOf(int group, int part, const PartGeometry& g) {
  for (int first : {774, 455, 473, 596, 783, 619, 735, 1380, 410, 419, 428, 437, 651}) {
    if (part >= first && part < first + 9) return {(part - first) % 3, 3, (part - first) / 3, 3};
  }
  for (int first : {675, 1162, 744, 756, 666, 684, 687, 747}) {
    if (part >= first && part < first + 3) return {part - first, 3, 0, 1};
  }
  for (int first : {669, 678, 681}) {
    if (part >= first && part < first + 3) return {0, 1, part - first, 3};
  }
  const ImageGroupEntry& e = ImageGroupTable[static_cast<size_t>(group)];
  const int n = e.last_part - e.first_part + 1;
  const int k = part - e.first_part;
  if (n == 9) return {k % 3, 3, k / 3, 3};
  if (n == 3) return g.stacked ? SlicePlace{0, 1, k, 3} : SlicePlace{k, 3, 0, 1};
  // A piece of some run: count back to the run's first part.
  int col = 0;
  while (col < 2 && part - col - 1 >= e.first_part && ImagePartGeometry(group, part - col).run_length != 3 &&
         ImagePartGeometry(group, part - col - 1).art == PartArt::kSlice) {
    ++col;
  }
  return g.stacked ? SlicePlace{0, 1, col, 3} : SlicePlace{col, 3, 0, 1};
}

ArtImage DrawPart(int group, int part, const PartGeometry& g) {
  if (const std::optional<uint32_t> fill = ImageListSliceCentre(part)) return ArtImage(g.w, g.h, *fill);
  if (MiniMapMarkerGeometry(part)) return MiniMapMarkerArt(part);
  // The HUD's buttons that stand for a word are lettered.
  if (PictureWord(part) != nullptr && (MiniMapWindowPartGeometry(part) || HudCardPartGeometry(part))) {
    if (std::optional<ArtImage> readable = ReadablePart(part, g)) return *readable;
  }
  if (MiniMapWindowPartGeometry(part)) return MiniMapWindowPartArt(part, g);
  if ((part >= 1729 && part <= 1739) || part == 1741) return ClockPartArt(part);
  if (HudCardPartGeometry(part)) return HudCardPartArt(part, g);
  if (const BattleUnitPart b = BattleUnitPartOf(part); b.shape != BattleShape::kNone) return BattleUnitPartArt(part, b);
  if (part == kPauseMarkerPart) return PauseMarkerArt();
  if (part >= 1320 && part <= 1322) return LoadingPart(part, g);
  // Buttons, captions, banners and window panels a person reads.
  if (std::optional<ArtImage> readable = ReadablePart(part, g)) return *readable;
  // The secret plans' pictures show the plan's number, the ranking medals
  // their place.
  if (part >= kEmblemFirst && part <= kEmblemLast) {
    return PanelWithNumber(g.w, g.h, part - kEmblemFirst, static_cast<uint64_t>(part), g.alpha);
  }
  // The tabs' middles keep their middle free for the caption.
  if (part >= kTabStyleFirst && part <= kTabStyleLast && (part - kTabStyleFirst) % 3 == 1) {
    return PanelWithCornerNumber(g.w, g.h, part, static_cast<uint64_t>(part));
  }
  if (part >= kPlanPictureFirst && part <= kPlanPictureLast) {
    return PanelWithNumber(g.w, g.h, part - kPlanPictureFirst, static_cast<uint64_t>(part), g.alpha);
  }
  if (part >= kMedalFirst && part <= kMedalLast) {
    return PanelWithNumber(g.w, g.h, part - kMedalFirst + 1, static_cast<uint64_t>(part), g.alpha);
  }
  switch (g.art) {
    case PartArt::kArrow:
      return ArrowWithNumber(g.w, g.h, part, part - 863);
    case PartArt::kDigit:
      return DigitImage(g.w, g.h, part - 1820);
    case PartArt::kTitle:
      return PanelWithNumber(g.w, g.h, TitleNumberOfPart(part), static_cast<uint64_t>(part), g.alpha);
    case PartArt::kPortrait:
      return Portrait(g.w, g.h, part, static_cast<uint64_t>(part));
    case PartArt::kFramed: {
      constexpr int kBorder = 12;
      ArtImage framed(g.w, g.h, 0xFF3A4A6Au);
      framed.Border(0xFFC8B070u);
      framed.Paste(PanelWithNumber(g.w - 2 * kBorder, g.h - 2 * kBorder, part, static_cast<uint64_t>(part), g.alpha),
                   kBorder, kBorder);
      return framed;
    }
    case PartArt::kRing:
      return RingWithNumber(g.w, g.h, part, g.alpha);
    case PartArt::kSlice:
      if (part >= 410 && part < 446) return StateFramePiece(part, g.w, g.h, SlicePlaceOf(group, part, g), g.alpha);
      // The scroll views' cursors: the hovered row's (455..463) lighter,
      // the checked row's (473..481) lit.
      if (part >= 455 && part <= 463) return FramePiece(g.w, g.h, SlicePlaceOf(group, part, g), g.alpha, 0x4A74B0u);
      if (part >= 473 && part <= 481) return FramePiece(g.w, g.h, SlicePlaceOf(group, part, g), g.alpha, 0xC89A30u);
      if (const std::optional<uint32_t> fill = GaugeFill(part)) {
        return FramePiece(g.w, g.h, SlicePlaceOf(group, part, g), g.alpha, *fill);
      }
      return FramePiece(g.w, g.h, SlicePlaceOf(group, part, g), g.alpha);
    case PartArt::kTile:
      break;
  }
  return PlainTile(part, g);
}

}  // namespace

namespace {

// The list windows: the page-mark bar (a vertical three-slice, one stacked
// run), the row separators, the sort marks and the check pictures.
std::optional<PartGeometry> ListPartGeometry(int part) {
  if (part >= 669 && part <= 671) {
    const int k = part - 669;
    PartGeometry g{8, k == 1 ? 32 : 16, PartArt::kSlice, k == 0 ? 3 : 1};
    g.stacked = true;
    return g;
  }
  if (part >= 666 && part <= 668) {
    const int k = part - 666;
    return PartGeometry{k == 1 ? 32 : 16, 8, PartArt::kSlice, k == 0 ? 3 : 1};
  }
  if (part == 851 || part == 853) return PartGeometry{12, 12, PartArt::kTile};
  if (part == 1099 || (part >= 820 && part <= 822)) return PartGeometry{20, 20, PartArt::kTile};
  return std::nullopt;
}

}  // namespace

// Scroll bars, scroll-view cursors and the in-game dialog's frame.
bool DialogPartGeometry(int part, PartGeometry* g) {
  if (part >= 871 && part <= 878) {
    *g = {16, 16, PartArt::kArrow};
    return true;
  }
  // Vertical three-slices (track and thumb): caps 16 x 8, middle 16 x 16.
  if ((part >= 678 && part <= 680) || (part >= 681 && part <= 683)) {
    const int k = (part - 678) % 3;
    *g = {16, k == 1 ? 16 : 8, PartArt::kSlice, k == 0 ? 3 : 1};
    g->stacked = true;
    return true;
  }
  // Horizontal three-slices: caps 8 x 16, middle 16 x 16.
  if ((part >= 684 && part <= 686) || (part >= 687 && part <= 689)) {
    const int k = (part - 684) % 3;
    *g = {k == 1 ? 16 : 8, 16, PartArt::kSlice, k == 0 ? 3 : 1};
    return true;
  }
  // Nine-slices: the cursor frames (corners 12) and the dialog panel
  // (corners 40).
  const bool cursor = (part >= 455 && part <= 463) || (part >= 473 && part <= 481);
  const bool panel = part >= 596 && part <= 604;
  if (cursor || panel) {
    const int first = part <= 463 ? 455 : part <= 481 ? 473 : 596;
    const int k = part - first;
    const int corner = cursor ? 12 : 40;
    *g = {k % 3 == 1 ? 32 : corner, k / 3 == 1 ? 32 : corner, PartArt::kSlice, k % 3 == 0 ? 3 : 1};
    return true;
  }
  if (part >= 1000 && part <= 1003) {
    *g = {360, 88, PartArt::kTile};
    return true;
  }
  if (part == 860) {
    *g = {80, 60, PartArt::kTile};
    return true;
  }
  if (part == 861 || part == 969) {
    *g = {484, 40, PartArt::kTile};
    return true;
  }
  return false;
}

// The slider (arrows, fill, thumb, track, end caps) and the text field
// (frame, icon).
bool SliderAndFieldPartGeometry(int part, PartGeometry* g) {
  constexpr int kHigh = 36;
  if (part >= 896 && part <= 903) {
    *g = {32, kHigh, PartArt::kTile};
    return true;
  }
  if (part == 895 || part == 904) {
    *g = {part == 895 ? 24 : 20, kHigh, PartArt::kTile};
    return true;
  }
  if (part == 995) {
    *g = {16, 24, PartArt::kTile};
    return true;
  }
  if (part >= 756 && part <= 758) {
    const int k = part - 756;
    *g = {k == 1 ? 32 : 16, kHigh, PartArt::kSlice, k == 0 ? 3 : 1};
    return true;
  }
  // Nine-slices with 12-pixel corners.
  if ((part >= 783 && part <= 791) || (part >= 619 && part <= 627)) {
    const int k = part - (part >= 783 ? 783 : 619);
    *g = {k % 3 == 1 ? 32 : 12, k / 3 == 1 ? 32 : 12, PartArt::kSlice, k % 3 == 0 ? 3 : 1};
    return true;
  }
  return false;
}

// ---- The help browser: the framed boxes 735..743 and the title plate
// 1380..1388 are 9-slices with 24 x 24 corners (edges and centre as the
// default's, the centre at alpha 192); the index rows' bar 747..749 is a
// horizontal 3-slice 8 high (caps 8 x 8, middle 16 x 8).
bool HelpBrowserPartGeometry(int part, PartGeometry* g) {
  if ((part >= 735 && part <= 743) || (part >= 1380 && part <= 1388)) {
    const int k = part - (part <= 743 ? 735 : 1380);
    constexpr int kCorner = 24;
    *g = {k % 3 == 1 ? 32 : kCorner, k / 3 == 1 ? 32 : kCorner, PartArt::kSlice, k % 3 == 0 ? 3 : 1};
    if (k == 4) g->alpha = 192;
    return true;
  }
  if (part >= 747 && part <= 749) {
    const int k = part - 747;
    *g = {k == 1 ? 16 : 8, 8, PartArt::kSlice, k == 0 ? 3 : 1};
    return true;
  }
  return false;
}
// ---- end of the help browser's parts.

// ---- The unit focus window (group 135): its value labels 2288..2295,
// the plan plate's icons 2296..2305 (plans 10..19, under the plate's bar)
// and the battle skills' two looks 2306..2325 (had, not had).
std::optional<PartGeometry> UnitFocusPartGeometry(int part) {
  if (part >= 2288 && part <= 2293) return PartGeometry{28, 16};
  if (part == 2294) return PartGeometry{56, 16};
  if (part == 2295) return PartGeometry{32, 16};
  if (part >= 2296 && part <= 2305) return PartGeometry{32, 32};
  if (part >= 2306 && part <= 2325) return PartGeometry{36, 16};
  return std::nullopt;
}
// ---- end of the unit focus window's parts.

// ---- The battle's cut-in parts: the capture's and the opening's titles,
// the retreat's title halves and banner, the victory's title and its 24
// strokes, the defeat's and the draw's titles, the end reasons, the
// resumption notice, the nameplates and the tactics' names and icons.
std::optional<PartGeometry> CutInPartGeometry(int part) {
  // The victory title's strokes (w x h of each, in stroke order).
  static constexpr int kStrokeSizes[24][2] = {{48, 144},  {72, 248}, {32, 40},   {76, 84},   {40, 32},   {116, 72},
                                              {92, 76},   {156, 72}, {108, 192}, {108, 152}, {108, 124}, {92, 124},
                                              {124, 140}, {116, 96}, {40, 216},  {84, 104},  {112, 112}, {36, 104},
                                              {92, 252},  {32, 36},  {46, 30},   {42, 246},  {88, 143},  {46, 252}};
  if (part == 1906 || part == 1907 || part == 1897 || part == 2285) return PartGeometry{640, 160};
  if (part == 1908 || part == 1909) return PartGeometry{320, 128};
  if (part == 1910) return PartGeometry{1280, 448};
  if (part == 1872) return PartGeometry{560, 280};
  if (part >= 1873 && part <= 1896) return PartGeometry{kStrokeSizes[part - 1873][0], kStrokeSizes[part - 1873][1]};
  if (part >= 1911 && part <= 1917) return PartGeometry{800, 120};
  if (part == 2132) return PartGeometry{640, 120};
  if (part == 2286 || part == 2287) return PartGeometry{380, 74};
  if (part >= 2326 && part <= 2392) return PartGeometry{76, 16};
  if (part >= 2393 && part <= 2459) return PartGeometry{168, 32};
  return std::nullopt;
}
// ---- end of the battle's cut-in parts.

// ---- The online screens' parts: the deck slots' empty face and remove
// button, the list button, the card draw's banner and sparkle, the result
// banners and badges, the fame change's pictures, emblems (each showing
// its rank), glow and level-up label, the material backdrop, and the
// action and page buttons' states.
std::optional<PartGeometry> OnlineScenePartGeometry(int part) {
  if (part == 1611 || part == 1612) return PartGeometry{144, 220};
  if (part >= 996 && part <= 999) return PartGeometry{28, 28};
  if (part >= 832 && part <= 835) return PartGeometry{64, 36};
  if (part == 2509) return PartGeometry{240, 120};
  if (part == 2506) return PartGeometry{96, 96};
  if (part >= 1597 && part <= 1599) return PartGeometry{240, 48};
  if (part == 1727 || part == 1728) return PartGeometry{64, 48};
  if (part == 2511 || part == 2512) return PartGeometry{432, 179};
  if (part >= kEmblemFirst && part <= kEmblemLast) return PartGeometry{252, 72};
  if (part == 2543) return PartGeometry{184, 260};
  if (part == 2544) return PartGeometry{184, 64};
  if ((part >= 1638 && part <= 1641) || (part >= 1674 && part <= 1677)) return PartGeometry{136, 80};
  if (part >= 1614 && part <= 1633) return PartGeometry{40, 36};
  return std::nullopt;
}
// ---- end of the online screens' parts.

PartGeometry ImagePartGeometry(int group, int part) {
  if (PartGeometry dialog; DialogPartGeometry(part, &dialog)) return dialog;
  if (PartGeometry slider; SliderAndFieldPartGeometry(part, &slider)) return slider;
  if (PartGeometry help; HelpBrowserPartGeometry(part, &help)) return help;
  if (part == 1317) return {90, 128, PartArt::kPortrait};
  if (part == 1318) return {360, 512, PartArt::kPortrait};
  if (part >= 863 && part <= 870) return {16, 16, PartArt::kArrow};
  if (part >= 1820 && part <= 1829) return {6, 12, PartArt::kDigit};
  if (part >= kPlanPictureFirst && part <= kPlanPictureLast) return {246, 330, PartArt::kTile};
  if (part >= kMedalFirst && part <= kMedalLast) return {48, 48, PartArt::kTile};
  if (const BattleUnitPart b = BattleUnitPartOf(part); b.shape != BattleShape::kNone) return {b.w, b.h};
  if (part == kPauseMarkerPart) return kPauseMarkerGeometry;
  if (const std::optional<PartGeometry> focus = UnitFocusPartGeometry(part)) return *focus;
  if (const std::optional<PartGeometry> cut = CutInPartGeometry(part)) return *cut;
  if (const std::optional<PartGeometry> marker = MiniMapMarkerGeometry(part)) return *marker;
  if (const std::optional<PartGeometry> window = MiniMapWindowPartGeometry(part)) return *window;
  if (const std::optional<PartGeometry> hud = HudCardPartGeometry(part)) return *hud;
  if (const std::optional<PartGeometry> council = CouncilPartGeometry(part)) return *council;
  // ---- The loading indicator (group 89): caption, its glow, the sweep and
  // the flash; 1323 keeps the default tile.
  if (part == 1320 || part == 1321) return {280, 80, PartArt::kTile};
  if (part == 1322) return {188, 188, PartArt::kTile};
  if (part == 1324) return {584, 92, PartArt::kTile};
  // ---- end of the loading indicator's parts.
  // ---- The login dialogs: the certify dialog's background, the save-id
  // check box's two images and the notice dialog's title-bar 3-slice.
  if (part == 1721) return {512, 568, PartArt::kTile};
  if (part == 823 || part == 824) return {36, 36, PartArt::kTile};
  if (part >= 744 && part <= 746) return {part == 745 ? 32 : 16, 30, PartArt::kSlice, part == 744 ? 3 : 1};
  // ---- end of the login dialogs' parts.
  // ---- The online scenes: the connecting animation's twelve frames, the
  // matching animation's two rank badges and its emblem.
  if (const std::optional<PartGeometry> online = OnlineScenePartGeometry(part)) return *online;
  if (part >= 1742 && part <= 1753) return {200, 200, PartArt::kTile};
  if (part == 2507 || part == 2508) return {228, 80, PartArt::kTile};
  if (part == 2510) return {256, 248, PartArt::kTile};
  // ---- end of the online scenes' parts.
  // ---- The start menus, option menu, title and book page: the highlight,
  // the menu and option button pictures (a transparent margin, so
  // pixel-exact hits differ from rectangle hits), the plates, the title's
  // prompt and bottom line, the settings tab style and the book picture.
  if (part == 1220) return {256, 292, PartArt::kTile};
  if (part >= 1223 && part <= 1246) return {256, 168, PartArt::kTile, 1, 0xFF, 16};
  if (part == 1276) return {132, 100, PartArt::kTile};
  if (part == 1278) return {128, 72, PartArt::kTile};
  if (part == 1279) return {436, 36, PartArt::kTile};
  if (part == 1280) return {664, 40, PartArt::kTile};
  if (part == 1282) return {208, 48, PartArt::kTile};
  if (part >= 1296 && part <= 1303) return {164, 116, PartArt::kTile, 1, 0xFF, 12};
  if (part == 1319) return {976, 298, PartArt::kTile};
  // ---- end of the start menus' parts.
  if (const std::optional<PartGeometry> painter = PainterPartGeometry(part)) return *painter;
  if (const std::optional<PartGeometry> list = ListPartGeometry(part)) return *list;
  // The message window: its panel, the four page-cursor frames, and the
  // yes/no and notice windows' skins.
  if (part == 881) return {972, 212, PartArt::kFramed, 1, 200};
  if (part >= 816 && part <= 819) return {24, 20, PartArt::kTile};
  if (part == 912 || part == 994) return {360, 88, PartArt::kTile};
  if (const std::optional<PartGeometry> balloon = BalloonCardPartGeometry(part)) return *balloon;
  const ImageGroupEntry& e = ImageGroupTable[static_cast<size_t>(group)];
  if (part >= 825 && part <= 827) return {48, 48, PartArt::kTile};
  if (part >= 882 && part <= 885) return {60, 26, PartArt::kTile};
  if (IsImageButtonStatePart(part)) return {76, 56, PartArt::kTile, 1, 0xFF, kButtonMargin};
  if (part >= kColourButtonFirst && part <= kColourButtonLast) return {kColourButtonSide, kColourButtonSide};
  for (const CaptionChain& c : kCaptionChains) {
    if (part < c.first || part > c.last) continue;
    const int start = c.step == 0 ? c.first : part - (part - c.first) % c.step;
    const int end = c.step == 0 ? c.last : start + c.step - 1;
    // A run never crosses the group's end.
    const int run = part == start ? std::min(end, e.last_part) - part + 1 : 1;
    const bool tab_middle = c.first == kTabStyleFirst && (part - c.first) % 3 == 1;
    return {tab_middle ? kTabMiddleWidth : 16, 36, PartArt::kTile, run};
  }
  const int n = e.last_part - e.first_part + 1;
  const int k = part - e.first_part;
  if (n == 9) {
    const int row = k / 3;
    const int col = k % 3;
    PartGeometry g{col == 1 ? 32 : 16, row == 1 ? 32 : 16, PartArt::kSlice, col == 0 ? 3 : 1};
    if (row == 1 && col == 1) g.alpha = 192;
    return g;
  }
  if (n == 3) return {k == 1 ? 32 : 16, 32, PartArt::kSlice, k == 0 ? 3 : 1};
  return {64, 48, PartArt::kTile};
}

std::optional<std::string> BuildImageGroupArchive(int group) {
  if (group < 0 || group >= kImageGroupCount) return std::nullopt;
  const ImageGroupEntry& e = ImageGroupTable[static_cast<size_t>(group)];
  std::vector<PartGeometry> geometry;
  std::vector<PackItem> items;
  for (int p = e.first_part; p <= e.last_part; ++p) {
    geometry.push_back(ImagePartGeometry(group, p));
    items.push_back(
        {geometry.back().w, geometry.back().h, geometry.back().run_length, p == kPinnedPart, geometry.back().stacked});
  }
  const PackedSheets packed = PackSheets(items);
  std::vector<ArtImage> canvases;
  for (size_t s = 0; s < packed.sheet_w.size(); ++s) canvases.emplace_back(packed.sheet_w[s], packed.sheet_h[s], 0);
  std::vector<SubArchivePart> parts;
  for (size_t i = 0; i < items.size(); ++i) {
    const int p = e.first_part + static_cast<int>(i);
    const PackPlacement& at = packed.at[i];
    canvases[static_cast<size_t>(at.sheet)].Paste(DrawPart(group, p, geometry[i]), at.x, at.y);
    parts.push_back({static_cast<uint16_t>(at.x), static_cast<uint16_t>(at.y), static_cast<uint16_t>(geometry[i].w),
                     static_cast<uint16_t>(geometry[i].h), static_cast<uint32_t>(at.sheet)});
  }
  std::vector<HvtxImage> sheets;
  for (ArtImage& canvas : canvases) {
    HvtxImage image;
    image.width = canvas.w;
    image.height = canvas.h;
    image.pixels = std::move(canvas.px);
    sheets.push_back(std::move(image));
  }
  return WriteImageGroup(parts, sheets);
}

}  // namespace mkdata
