/*
 * Paints the pictures of a battle map from its layout and returns each as a string of bytes keyed
 * by resource id. ColourImage and DepthImage both turn the kinds from PaintKinds into pixels
 * through CellRow, so the full-size and half-size pictures line up, while FogLayer is arithmetic
 * alone and needs no layout. PartImages draws a picture and a mask for each record of PartPlaces,
 * in that order. WritePictureResources runs all four, and nothing is kept between calls.
 */
#include "tools/battle/mappics.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "battle/field/map_resources.h"
#include "battle/field/terrain_grid.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace battle_tools {

namespace {

using mkdata::PutLe32;

struct Rgb {
  int32_t r, g, b;
};

// The ground colour of a terrain kind before its height is added.
Rgb KindColour(uint8_t kind) {
  // Kinds without a case, the layout's default base kind 4 among them, share the default green.
  switch (kind) {
    case 0:
      return {20, 20, 24};  // void
    case 1:
    case 2:
      return {150, 130, 90};  // headquarters ground
    case 3:
      return {140, 118, 80};  // fort ground
    case 6:
      return {58, 98, 48};  // woods
    case 7:
      return {118, 150, 70};  // meadow
    case 8:
      return {160, 160, 156};  // wall
    case 9:
    case 27:
      return {150, 140, 118};  // rampart
    case 10:
      return {88, 98, 70};  // bog
    case 11:
      return {112, 70, 38};  // gate
    case 12:
      return {182, 180, 172};  // gate post
    case 18:
    case 20:
      return {96, 146, 186};  // ford
    case 19:
      return {108, 102, 98};  // rocks
    case 23:
    case 24:
      return {78, 110, 58};  // thicket
    case 25:
      return {38, 78, 170};  // river
    case 26:
      return {84, 78, 76};  // crag
    case 31:
      return {70, 100, 92};  // marsh
    default:
      return {96, 140, 64};  // plain and raised ground
  }
}

uint16_t To565(Rgb c) {
  const auto clamp = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  // Clamping comes first because a lifted colour can leave 0..255 and would spill into the next
  // channel. Plain ground {96, 140, 64} gives 12, 35 and 8, packed as 0x6468.
  return static_cast<uint16_t>(((clamp(c.r) >> 3) << 11) | ((clamp(c.g) >> 2) << 5) | (clamp(c.b) >> 3));
}

// The cell row drawn at a zoom-0 picture row of the sample
// maps' mesh (10.5 rows a cell; a cell column is 12 pixels wide).
int32_t CellRow(int32_t y) { return std::min(255, 2 * y / 21); }

uint32_t Argb(Rgb c) {
  // Alpha is fixed at 0xFF, so even black is nonzero; PartImages relies on this to tell painted
  // pixels from untouched ones.
  return 0xFF000000u | (static_cast<uint32_t>(std::clamp(c.r, 0, 255)) << 16) |
         (static_cast<uint32_t>(std::clamp(c.g, 0, 255)) << 8) | static_cast<uint32_t>(std::clamp(c.b, 0, 255));
}

// The colour of a look: side 0's blue, side 1's red, neutral white.
Rgb LookColour(int look) {
  if (look == 0) return {44, 84, 210};
  if (look == 1) return {206, 52, 40};
  return {226, 226, 216};
}

// One part's picture: a keep with a roof (headquarters), a tower with a
// banner band (forts), or a gate closed, open or broken.
std::vector<uint32_t> PartPicture(int32_t kind, int32_t w, int32_t h) {
  // Pixels start as 0, fully transparent, and put checks no bounds, so the loops below must stay
  // inside w x h.
  std::vector<uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  const auto put = [&](int32_t x, int32_t y, Rgb c) { px[static_cast<std::size_t>(y) * w + x] = Argb(c); };
  const Rgb stone = {188, 176, 150};
  const Rgb dark = {60, 50, 40};
  if (kind <= 1) {
    const Rgb roof = LookColour(kind);
    // In a 96 x 84 picture eaves is 28: row 0 has half = 48 * 1 / 28 = 1, a tip two pixels wide,
    // and row 27 has half = 48, the full width.
    const int32_t eaves = h / 3;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (y < eaves) {
          // The roof, a triangle over the whole width.
          const int32_t half = (w / 2) * (y + 1) / eaves;
          if (x >= w / 2 - half && x < w / 2 + half) put(x, y, roof);
        } else {
          const bool edge = x == 0 || x == w - 1 || y == h - 1;
          const bool door = x >= w / 2 - w / 10 && x < w / 2 + w / 10 && y >= h - h / 4;
          put(x, y, edge || door ? dark : stone);
        }
      }
    }
  } else if (kind <= 7) {
    // Two runs of three looks: kinds 2 and 5 are blue, 3 and 6 red, 4 and 7 neutral.
    const Rgb band = LookColour((kind - 2) % 3);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = w / 6; x < w - w / 6; ++x) {
        // Crenellations along the top.
        if (y < h / 8 && ((x - w / 6) / 4) % 2 == 1) continue;
        const bool in_band = y >= h / 4 && y < h / 4 + h / 6;
        const bool edge = x == w / 6 || x == w - w / 6 - 1 || y == h - 1;
        // The band is tested before the edge, so its colour runs out to both sides of the tower.
        put(x, y, in_band ? band : (edge ? dark : stone));
      }
    }
  } else {
    // Kind 22 gives 0 (closed), 23 gives 1 (open) and 24 gives 2 (broken).
    const int look = (kind - 22) % 3;
    const Rgb wood = {120, 76, 40};
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const bool frame = x < 2 || x >= w - 2 || y < 2;
        if (look == 1 && !frame) continue;                               // open: the frame only
        // Two of every five neighbouring pixels drop out, and the pattern moves one pixel right
        // with each row, which makes slanting holes.
        if (look == 2 && !frame && ((x * 7 + y * 3) % 5) < 2) continue;  // broken: holes
        put(x, y, frame ? dark : wood);
      }
    }
  }
  return px;
}

}  // namespace

// The header takes w and h as given while the loop follows pixels.size(), so the caller must pass
// exactly w * h pixels or the images after this one are misread.
void PutPixels(std::string& out, const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
  PutLe32(out, static_cast<uint32_t>(w));
  PutLe32(out, static_cast<uint32_t>(h));
  const std::size_t at = out.size();
  out.resize(at + pixels.size() * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t v = pixels[i];
    out[at + 4 * i] = static_cast<char>(v);
    out[at + 4 * i + 1] = static_cast<char>(v >> 8);
    out[at + 4 * i + 2] = static_cast<char>(v >> 16);
    out[at + 4 * i + 3] = static_cast<char>(v >> 24);
  }
}

std::string ColourImage(const MapLayout& layout) {
  const std::vector<uint8_t> kinds = PaintKinds(layout);
  std::string out(static_cast<std::size_t>(kColourImageWidth) * kColourImageHeight * 2, '\0');
  std::vector<uint16_t> row(kColourImageWidth);
  // -1 matches no cell row, so the first picture row always fills the buffer; later rows of the
  // same cell reuse it.
  int32_t painted = -1;
  for (int32_t y = 0; y < kColourImageHeight; ++y) {
    const int32_t cy = CellRow(y);
    if (cy != painted) {
      // A new cell row: one run of 12 pixels per cell.
      for (int32_t cx = 0; cx < 256; ++cx) {
        // PaintKinds stores whole columns one after another, so the column is the one multiplied
        // by 256.
        const uint8_t kind = kinds[static_cast<std::size_t>(cx) * 256 + cy];
        Rgb c = KindColour(kind);
        // Each height step adds 12 to all three channels and odd cells lose 6: at height 2 an even
        // cell gets 24, an odd one 18.
        const int32_t lift = 12 * battle::ClassifyTerrainKind(kind).height - (((cx + cy) & 1) != 0 ? 6 : 0);
        c = {c.r + lift, c.g + lift, c.b + lift};
        std::fill_n(row.begin() + 12 * cx, 12, To565(c));
      }
      painted = cy;
    }
    char* dst = out.data() + static_cast<std::size_t>(y) * kColourImageWidth * 2;
    for (int32_t x = 0; x < kColourImageWidth; ++x) {
      dst[2 * x] = static_cast<char>(row[x]);
      dst[2 * x + 1] = static_cast<char>(row[x] >> 8);
    }
  }
  return out;
}

std::string FogLayer() {
  std::string out(static_cast<std::size_t>(kHalfImageWidth) * kHalfImageHeight * 4, '\0');
  std::vector<uint16_t> xs(kHalfImageWidth);
  // Pixel x stands for column 2 * x of the full picture, and a cell is 12 columns and 50 map units
  // wide: x = 6 gives 600 / 12 = 50, one cell in.
  for (int32_t x = 0; x < kHalfImageWidth; ++x) xs[x] = static_cast<uint16_t>(std::min(2 * x * 50 / 12, 12800));
  for (int32_t y = 0; y < kHalfImageHeight; ++y) {
    // A cell is 10.5 full-size rows high, hence 100 / 21 instead of 50 / 10.5: y = 21 gives 200,
    // four cells down.
    const uint16_t fy = static_cast<uint16_t>(std::min(2 * y * 100 / 21, 12800));
    char* dst = out.data() + static_cast<std::size_t>(y) * kHalfImageWidth * 4;
    for (int32_t x = 0; x < kHalfImageWidth; ++x) {
      dst[4 * x] = static_cast<char>(xs[x]);
      dst[4 * x + 1] = static_cast<char>(xs[x] >> 8);
      dst[4 * x + 2] = static_cast<char>(fy);
      dst[4 * x + 3] = static_cast<char>(fy >> 8);
    }
  }
  return out;
}

std::string DepthImage(const MapLayout& layout) {
  const std::vector<uint8_t> kinds = PaintKinds(layout);
  std::string out(static_cast<std::size_t>(kHalfImageWidth) * kHalfImageHeight * 4, '\0');
  std::vector<uint32_t> row(kHalfImageWidth);
  int32_t painted = -1;
  for (int32_t y = 0; y < kHalfImageHeight; ++y) {
    // CellRow expects a full-size row, so the half-size row is doubled; for the same reason a cell
    // is 6 pixels wide below, not 12.
    const int32_t cy = CellRow(2 * y);
    if (cy != painted) {
      for (int32_t cx = 0; cx < 256; ++cx) {
        const int32_t height = battle::ClassifyTerrainKind(kinds[static_cast<std::size_t>(cx) * 256 + cy]).height;
        // Smaller values are nearer: height 0 stays at 0xFFFFFF and height 2 becomes 0xFFFF7F.
        std::fill_n(row.begin() + 6 * cx, 6, 0x00FFFFFFu - 64u * static_cast<uint32_t>(height));
      }
      painted = cy;
    }
    std::memcpy(out.data() + static_cast<std::size_t>(y) * kHalfImageWidth * 4, row.data(),
                static_cast<std::size_t>(kHalfImageWidth) * 4);
  }
  return out;
}

std::string PartImages(const MapLayout& layout) {
  const auto parts = PartPlaces(layout);
  std::string out;
  // The count is written once although two groups follow; the masks must keep the same number and
  // order as the pictures.
  PutLe32(out, static_cast<uint32_t>(parts.size()));
  for (const auto& [kind, place] : parts) {
    const int32_t cells = PartCells(kind);
    PutPixels(out, PartPicture(kind, 12 * cells, 21 * cells / 2), 12 * cells, 21 * cells / 2);
  }
  // The masks: a near depth where the picture is drawn, the far ground
  // elsewhere.
  for (const auto& [kind, place] : parts) {
    const int32_t cells = PartCells(kind);
    // Painting the same picture again makes the mask match its outline pixel for pixel. Both calls
    // need the same size: 4 cells give 48 x 42, and 3 cells give 36 x 31, the half row being
    // dropped.
    std::vector<uint32_t> mask = PartPicture(kind, 12 * cells, 21 * cells / 2);
    for (uint32_t& v : mask) v = v != 0 ? 0x00000100u : 0x00FFFFFFu;
    PutPixels(out, mask, 12 * cells, 21 * cells / 2);
  }
  return out;
}

std::map<uint32_t, std::string> WritePictureResources(int32_t map, const MapLayout& layout, uint32_t* packed_id) {
  const battle::MapResourceIds ids = battle::MapResources(map);
  std::map<uint32_t, std::string> out;
  out[static_cast<uint32_t>(ids.colour_image)] = ColourImage(layout);
  out[static_cast<uint32_t>(ids.third_layer)] = FogLayer();
  out[static_cast<uint32_t>(ids.depth_image)] = DepthImage(layout);
  out[static_cast<uint32_t>(ids.part_images)] = PartImages(layout);
  // Only the id is reported here; the bytes in the map are still unpacked. A caller with no use
  // for it may pass null.
  if (packed_id != nullptr) *packed_id = static_cast<uint32_t>(ids.part_images);
  return out;
}

}  // namespace battle_tools
