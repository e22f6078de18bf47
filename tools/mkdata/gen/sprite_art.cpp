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

// The unit sheets: one 32 x 32 cell for each of the 12 facings and each of
// five poses, cell d x 5 + pose, eight cells to a row.
constexpr int kFigureCell = 32;
constexpr int kFigurePoses = 5;  // stand, stride, weapon raised, thrust, fallen
constexpr int kFigureFacings = 12;
constexpr int kSheetCellsPerRow = 8;

// The middle of each facing's sector, in degrees clockwise from +x with y
// pointing down: facings take uneven sectors (the slope thresholds of 15,
// 45 and 75 degrees), 4 right and below, 7 straight up, 10 left and above.
constexpr double kFacingDegrees[kFigureFacings] = {120.0, 97.5,  82.5,  60.0,  22.5,  337.5,
                                                   300.0, 277.5, 262.5, 240.0, 202.5, 157.5};

// A line of `length` + 1 pixels from (x, y) along (dx, dy), kept inside the
// cell at (cell_x, cell_y).
void DrawLine(ArtImage& sheet, int cell_x, int cell_y, double x, double y, double dx, double dy, int length,
              uint32_t c) {
  for (int i = 0; i <= length; ++i) {
    const int px = static_cast<int>(std::lround(x + dx * i));
    const int py = static_cast<int>(std::lround(y + dy * i));
    if (px >= cell_x && px < cell_x + kFigureCell && py >= cell_y && py < cell_y + kFigureCell) sheet.Set(px, py, c);
  }
}

// A unit figure in a 32 x 32 cell: dark outline, key-coloured tunic (its
// brightness varies over the body), skin-toned head with its eyes on the
// side it faces (none from behind), and a spear pointing the way it faces.
void DrawFigure(ArtImage& sheet, int x0, int y0, int facing, int pose, int set) {
  const uint32_t outline = 0xFF181818u;
  const uint32_t skin = 0xFFE0B090u;
  const uint32_t shaft = 0xFF6A4010u;
  const uint32_t tip = 0xFFE8E8E8u;
  auto tunic = [](int y) {
    // Key pixels: blue and red high, green low; brightest at the top.
    const int level = 255 - y * 8;
    return 0xFF000000u | static_cast<uint32_t>(level) << 16 | 0x20u << 8 | static_cast<uint32_t>(level);
  };
  const double radians = kFacingDegrees[facing] * 3.14159265358979323846 / 180.0;
  const double dx = std::cos(radians);
  const double dy = std::sin(radians);
  if (pose == 4) {
    // Fallen: the body across the cell's foot, the head on the side it faced.
    const int head_x = dx >= 0 ? x0 + 22 : x0 + 2;
    const int body_x = dx >= 0 ? x0 + 4 : x0 + 12;
    sheet.FillRect(body_x - 1, y0 + 21, 18, 9, outline);
    for (int y = 0; y < 7; ++y) sheet.FillRect(body_x, y0 + 22 + y, 16, 1, tunic(y * 2));
    sheet.FillRect(head_x, y0 + 21, 8, 8, outline);
    sheet.FillRect(head_x + 1, y0 + 22, 6, 6, skin);
    // The dropped spear lies along the facing, foreshortened.
    DrawLine(sheet, x0, y0, x0 + 16 - dx * 11, y0 + 19 - dy * 3, dx, dy * 0.27, 22, shaft);
    return;
  }
  // The spear from the shoulder, pushed forward when raised or thrust; set
  // s holds it s / 2 pixels longer.
  const int forward = pose == 3 ? 4 : pose == 2 ? 2 : 0;
  const int length = 14 + set / 2;
  const double from_x = x0 + 16 + dx * forward;
  const double from_y = y0 + 16 + dy * forward;
  // Body 12 x 14 at the cell's centre.
  const int bx = x0 + 10;
  const int by = y0 + 11;
  sheet.FillRect(bx - 1, by - 1, 14, 16, outline);
  for (int y = 0; y < 14; ++y) sheet.FillRect(bx, by + y, 12, 1, tunic(y));
  // Head; the eyes show on the side it faces.
  sheet.FillRect(x0 + 11, y0 + 2, 10, 9, outline);
  sheet.FillRect(x0 + 12, y0 + 3, 8, 7, skin);
  if (dy > -0.9) {
    if (dx > -0.3) sheet.Set(x0 + (dx > 0.3 ? 18 : 17), y0 + 5, outline);
    if (dx < 0.3) sheet.Set(x0 + (dx < -0.3 ? 13 : 14), y0 + 5, outline);
  }
  // Legs: apart when striding or thrusting.
  const int spread = pose == 1 || pose == 3 ? 4 : 2;
  sheet.FillRect(x0 + 16 - spread - 2, y0 + 25, 3, 6, outline);
  sheet.FillRect(x0 + 16 + spread - 1, y0 + 25, 3, 6, outline);
  // Two pixels thick: the second line beside the first across its run.
  const double side_x = std::fabs(dx) < std::fabs(dy) ? 1.0 : 0.0;
  for (double off : {0.0, 1.0}) {
    DrawLine(sheet, x0, y0, from_x + off * side_x, from_y + off * (1.0 - side_x), dx, dy, length, shaft);
    DrawLine(sheet, x0, y0, from_x + dx * length + off * side_x, from_y + dy * length + off * (1.0 - side_x), dx, dy, 3,
             tip);
  }
}

// The poses each sequence plays (the figures' sequences 0..7: stand, walk,
// run, strike, guard, an unused one, shoot, fall) and its frame time.
struct SequencePoses {
  std::vector<int> poses;
  int32_t frame_ms;
};
const SequencePoses kSequencePoses[8] = {
    {{0, 0, 0, 0}, 150}, {{0, 1, 0, 1}, 120}, {{1, 0, 1, 0}, 80},     {{2, 3, 3, 2, 0}, 100},
    {{2, 2, 2, 2}, 150}, {{0, 0, 0, 0}, 150}, {{0, 2, 2, 3, 0}, 110}, {{0, 4, 4, 4}, 120},
};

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
  ArtImage sheet(kSheetCellsPerRow * kFigureCell, kSheetCellsPerRow * kFigureCell, 0);
  for (int facing = 0; facing < kFigureFacings; ++facing) {
    for (int pose = 0; pose < kFigurePoses; ++pose) {
      const int cell = facing * kFigurePoses + pose;
      DrawFigure(sheet, cell % kSheetCellsPerRow * kFigureCell, cell / kSheetCellsPerRow * kFigureCell, facing, pose,
                 set);
    }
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
  // Rows are the sequences, columns the 12 facings; each set plays at its
  // own pace.
  const float side = static_cast<float>(kSheetCellsPerRow);
  std::vector<std::vector<AimgCell>> entries;
  for (const SequencePoses& sequence : kSequencePoses) {
    const int32_t frame_ms = sequence.frame_ms + 10 * (id % 3);
    for (int facing = 0; facing < kFigureFacings; ++facing) {
      std::vector<AimgCell> entry;
      for (size_t k = 0; k < sequence.poses.size(); ++k) {
        const int cell = facing * kFigurePoses + sequence.poses[k];
        AimgCell c;
        c.end_time = static_cast<int32_t>(k + 1) * frame_ms;
        c.u = static_cast<float>(cell % kSheetCellsPerRow) / side;
        c.v = static_cast<float>(cell / kSheetCellsPerRow) / side;
        c.w = 1.0f / side;
        c.h = 1.0f / side;
        c.pivot_u = c.u + 0.0625f;
        c.pivot_v = c.v + 0.1171875f;
        entry.push_back(c);
      }
      entries.push_back(std::move(entry));
    }
  }
  return WriteAimg(8, kFigureFacings, entries);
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
