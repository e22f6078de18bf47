#include "tools/mkdata/gen/sprite_art.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/writers/aimg_writer.h"
#include "tools/mkdata/writers/effect_kind_writer.h"
#include "tools/mkdata/writers/unit_sheet_writer.h"
#include "tools/mkdata/writers/hvtx_writer.h"
#include "ui/sprites/frame_layout_table.h"

namespace mkdata {
namespace {

int PowerOfTwo(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

std::optional<std::string> OneImageContainer(ArtImage image) {
  HvtxImage out;
  out.width = image.w;
  out.height = image.h;
  out.pixels = std::move(image.px);
  return WriteTextureContainer({out});
}

constexpr uint32_t kPieceColours[9] = {0xFFC04040u, 0xFF40A040u, 0xFF4060C0u, 0xFFC0A040u, 0xFF808080u,
                                       0xFF40A0A0u, 0xFFA040A0u, 0xFF60C060u, 0xFFC07030u};

// A unit figure in a 32 x 32 cell: dark outline, key-coloured tunic (its
// brightness varies over the body), skin-toned head; legs by step.
void DrawFigure(ArtImage& sheet, int x0, int y0, int direction, int step) {
  const uint32_t outline = 0xFF181818u;
  const uint32_t skin = 0xFFE0B090u;
  // Body 12 x 14 at the cell's centre.
  const int bx = x0 + 10;
  const int by = y0 + 11;
  sheet.FillRect(bx - 1, by - 1, 14, 16, outline);
  for (int y = 0; y < 14; ++y) {
    // Key pixels: blue and red high, green low; brightest at the top.
    const int level = 255 - y * 8;
    const uint32_t c = 0xFF000000u | static_cast<uint32_t>(level) << 16 | 0x20u << 8 | static_cast<uint32_t>(level);
    sheet.FillRect(bx, by + y, 12, 1, c);
  }
  // Head, with a marker on the side it faces.
  sheet.FillRect(x0 + 11, y0 + 2, 10, 9, outline);
  sheet.FillRect(x0 + 12, y0 + 3, 8, 7, skin);
  const int eye = direction % 8 < 4 ? 13 : 17;
  sheet.Set(x0 + eye, y0 + 5, outline);
  // Legs by step: apart on odd steps.
  const int spread = step % 2 == 0 ? 2 : 4;
  sheet.FillRect(x0 + 16 - spread - 2, y0 + 25, 3, 6, outline);
  sheet.FillRect(x0 + 16 + spread - 1, y0 + 25, 3, 6, outline);
}

}  // namespace

std::optional<std::string> FrameSkinResource(int id) {
  if (id < 168 || id > 194) return std::nullopt;
  for (const FrameLayoutRow& s : kFrameLayoutRows) {
    if (id < s.first_id || id > s.last_id) continue;
    const int count = s.kind == 2 ? 9 : 3;
    int w = 1;
    int h = 1;
    for (int i = 0; i < count; ++i) {
      w = std::max(w, s.pieces[i].x + s.pieces[i].w);
      h = std::max(h, s.pieces[i].y + s.pieces[i].h);
    }
    ArtImage image(PowerOfTwo(w), PowerOfTwo(h), 0);
    for (int i = 0; i < count; ++i) {
      const IntRect& p = s.pieces[i];
      image.FillRect(p.x, p.y, p.w, p.h, 0xFF202020u);
      image.FillRect(p.x + 1, p.y + 1, p.w - 2, p.h - 2, kPieceColours[(i + id) % 9]);
    }
    return OneImageContainer(std::move(image));
  }
  return OneImageContainer(PanelWithNumber(64, 64, id, static_cast<uint64_t>(id)));
}

std::optional<std::string> NumeralFontResource() {
  constexpr int kCells[10][2] = {{7, 16},  {10, 16}, {12, 12}, {10, 16}, {12, 12},
                                 {18, 12}, {18, 12}, {8, 14},  {32, 32}, {12, 16}};
  constexpr uint32_t kInk[10] = {0xFFFFFFFFu, 0xFFFFE060u, 0xFF80FF80u, 0xFFFF8080u, 0xFF80C0FFu,
                                 0xFFFFFFFFu, 0xFFFFC000u, 0xFFE0E0E0u, 0xFFFFFFFFu, 0xFFC0FFC0u};
  std::vector<HvtxImage> images;
  for (int f = 0; f < 10; ++f) {
    const int w = kCells[f][0];
    const int h = kCells[f][1];
    ArtImage strip(PowerOfTwo(10 * w), PowerOfTwo(h), 0);
    for (int d = 0; d < 10; ++d) {
      ArtImage glyph = DigitImage(w, h, d);
      for (uint32_t& p : glyph.px) {
        if (p != 0) p = kInk[f];
      }
      strip.Paste(glyph, d * w, 0);
    }
    HvtxImage image;
    image.width = strip.w;
    image.height = strip.h;
    image.pixels = std::move(strip.px);
    images.push_back(std::move(image));
  }
  return WriteTextureContainer(images);
}

std::string UnitSheetResource(int set) {
  ArtImage sheet(256, 256, 0);
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) DrawFigure(sheet, col * 32, row * 32, row, col + set);
  }
  return WriteUnitSheet(sheet.w, sheet.h, sheet.px);
}

// The banner waves (215..217): one sequence of 12 directions, each four
// frames of the whole banner image, the foot at the bottom of the pole
// (the left edge) for directions 0..5 and right edge for 6..11, swaying by a
// pixel; style s at a period of 480 + 120 s ms.
static std::string BannerWaveResource(int id) {
  const int style = id - 215;
  std::vector<std::vector<AimgCell>> entries;
  for (int direction = 0; direction < 12; ++direction) {
    std::vector<AimgCell> entry;
    for (int k = 0; k < 4; ++k) {
      AimgCell cell;
      cell.end_time = (k + 1) * (120 + 30 * style);
      cell.u = 0.0f;
      cell.v = 0.0f;
      cell.w = 1.0f;
      cell.h = 1.0f;
      cell.pivot_u = direction < 6 ? 0.0f : 1.0f;
      cell.pivot_v = 1.0f + 0.03125f * static_cast<float>(k % 2);
      entry.push_back(cell);
    }
    entries.push_back(std::move(entry));
  }
  return WriteAimg(1, 12, entries);
}

std::string UnitAnimeResource(int id) {
  if (id >= 215 && id <= 217) return BannerWaveResource(id);
  std::vector<std::vector<AimgCell>> entries;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 4; ++c) {
      const int cells = 4 + (r + c + id) % 3;
      std::vector<AimgCell> entry;
      for (int k = 0; k < cells; ++k) {
        const int col = (2 * c + k) % 8;
        AimgCell cell;
        cell.end_time = (k + 1) * (80 + 20 * c);
        cell.u = static_cast<float>(col) / 8.0f;
        cell.v = static_cast<float>(r) / 8.0f;
        cell.w = 0.125f;
        cell.h = 0.125f;
        cell.pivot_u = cell.u + 0.0625f;
        cell.pivot_v = cell.v + 0.1171875f;
        entry.push_back(cell);
      }
      entries.push_back(std::move(entry));
    }
  }
  return WriteAimg(8, 4, entries);
}

std::string EffectKindResource(int kind) {
  // Flags cycle through bits 0, 1, 2, 3, 4, 6 and 7 (never 5) and none.
  constexpr uint32_t kFlags[8] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x80};
  EffectKindFile file;
  const int frames = 4 + kind % 13;
  file.fps = static_cast<float>(10 + (kind * 7) % 21);
  file.scale = 0.5f + static_cast<float>(kind % 6) * 0.1f;
  file.flags = kFlags[kind % 8];
  const int columns = std::min(frames, 8);
  const int rows = (frames + 7) / 8;
  file.width = columns * 32;
  file.height = rows * 32;
  ArtImage strip(file.width, file.height, 0);
  const uint32_t ink =
      0xFF000000u | static_cast<uint32_t>(0x40 + kind * 3) << 16 | 0xC0u << 8 | static_cast<uint32_t>(0xF0 - kind * 2);
  for (int f = 0; f < frames; ++f) {
    const int x0 = (f % 8) * 32;
    const int y0 = (f / 8) * 32;
    // A ring growing over the frames around the kind's number.
    const double radius = 4.0 + 11.0 * f / std::max(frames - 1, 1);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const double d = std::hypot(x - 15.5, y - 15.5);
        if (std::fabs(d - radius) < 1.5) strip.Set(x0 + x, y0 + y, (ink & 0x00FFFFFFu) | 0xC0000000u);
      }
    }
    strip.DrawNumber(x0 + 16 - NumberWidth(kind) / 2, y0 + 13, kind, 0xFFFFFFFFu);
    EffectFrame frame;
    frame.u = static_cast<float>(x0) / static_cast<float>(file.width);
    frame.v = static_cast<float>(y0) / static_cast<float>(file.height);
    frame.w = 32.0f / static_cast<float>(file.width);
    frame.h = 32.0f / static_cast<float>(file.height);
    frame.pivot_u = 16.0f / static_cast<float>(file.width);
    frame.pivot_v = 16.0f / static_cast<float>(file.height);
    file.frames.push_back(frame);
  }
  file.pixels = std::move(strip.px);
  return WriteEffectKind(file);
}

}  // namespace mkdata
