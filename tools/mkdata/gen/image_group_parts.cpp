#include "tools/mkdata/gen/image_group_parts.h"

#include <vector>

#include "graphics/images/image_group_table.h"
#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/writers/image_subarchive_writer.h"
#include "tools/mkdata/writers/sheet_packer.h"

namespace mkdata {

namespace {

constexpr int kPinnedPart = 2459;  // shared by groups 135 and 140: (0, 0) of sheet 0 in both

ArtImage DrawPart(int part, const PartGeometry& g) {
  switch (g.art) {
    case PartArt::kArrow:
      return ArrowWithNumber(g.w, g.h, part, part - 863);
    case PartArt::kDigit:
      return DigitImage(g.w, g.h, part - 1820);
    case PartArt::kPortrait:
      return Portrait(g.w, g.h, part, static_cast<uint64_t>(part));
    case PartArt::kSlice:
    case PartArt::kTile:
      break;
  }
  return PanelWithNumber(g.w, g.h, part, static_cast<uint64_t>(part), g.alpha);
}

}  // namespace

PartGeometry ImagePartGeometry(int group, int part) {
  if (part == 1317) return {90, 128, PartArt::kPortrait};
  if (part == 1318) return {360, 512, PartArt::kPortrait};
  if (part >= 863 && part <= 870) return {16, 16, PartArt::kArrow};
  if (part >= 1820 && part <= 1829) return {12, 20, PartArt::kDigit};
  const ImageGroupEntry& e = ImageGroupTable[static_cast<size_t>(group)];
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
    items.push_back({geometry.back().w, geometry.back().h, geometry.back().run_length, p == kPinnedPart});
  }
  const PackedSheets packed = PackSheets(items);
  std::vector<ArtImage> canvases;
  for (size_t s = 0; s < packed.sheet_w.size(); ++s) canvases.emplace_back(packed.sheet_w[s], packed.sheet_h[s], 0);
  std::vector<SubArchivePart> parts;
  for (size_t i = 0; i < items.size(); ++i) {
    const int p = e.first_part + static_cast<int>(i);
    const PackPlacement& at = packed.at[i];
    canvases[static_cast<size_t>(at.sheet)].Paste(DrawPart(p, geometry[i]), at.x, at.y);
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
