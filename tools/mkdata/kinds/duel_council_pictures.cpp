// The pictures the duel and the war council draw that no other kind writes:
// the mini-map's map pictures, one single-image texture container per map
// (resources 859..903 for maps 0..44, 81..83 for maps 45..47). A container
// image's sides are powers of two, so each is 256 x 256 with the mini-map's
// 192 x 192 at its top-left: a gradient grid with a light frame around the
// shown part and the map number drawn in; the rest is dark. And the duel's
// result pictures 453..455, 457..459, 461..463 and 465..467 (a row of four
// per pair of officer kinds: the other side wins, the local side wins, a
// draw, and an unused fourth), packed 640 x 360 pixels, each showing its
// id on a flat colour of its own.
#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/producer.h"
#include "tools/mkdata/writers/hvtx_writer.h"

namespace {

constexpr int kContainerSide = 256;
constexpr int kMiniMapSide = 192;

// Map numbers 0..44 to their picture resources (the client's table).
constexpr uint32_t kPictureOfMap[45] = {860, 861, 865, 868, 862, 878, 863, 864, 870, 859, 867, 869, 874, 895, 872,
                                        873, 888, 892, 897, 898, 875, 896, 900, 901, 903, 866, 889, 886, 877, 871,
                                        894, 891, 899, 890, 893, 879, 880, 902, 876, 881, 882, 883, 884, 885, 887};

bool WriteMiniMapPicture(mkdata::Context& ctx, uint32_t id, int map) {
  mkdata::ArtImage art(kContainerSide, kContainerSide, 0xFF202020u);
  mkdata::ArtImage shown = mkdata::GradientGrid(kMiniMapSide, kMiniMapSide, 24, static_cast<uint64_t>(map) + 1);
  shown.Border(0xFFE0E0C0u);
  constexpr int kScale = 6;
  shown.DrawNumber((kMiniMapSide - mkdata::NumberWidth(map, kScale)) / 2, (kMiniMapSide - 5 * kScale) / 2, map,
                   0xFFF0F0F0u, kScale);
  art.Paste(shown, 0, 0);
  mkdata::HvtxImage image;
  image.width = kContainerSide;
  image.height = kContainerSide;
  image.pixels = std::move(art.px);
  const std::optional<std::string> bytes = mkdata::WriteTextureContainer({image});
  if (!bytes) return false;
  return ctx.ClaimResource(id, *bytes, /*packed=*/false, /*placeholder=*/false, /*replace_placeholder=*/true);
}

constexpr int kResultWidth = 640;
constexpr int kResultHeight = 360;

bool WriteResultPicture(mkdata::Context& ctx, uint32_t id) {
  const uint32_t colour =
      0xFF000000u | ((0x30u + id * 29u % 0x90u) << 16) | ((0x30u + id * 71u % 0x90u) << 8) | (0x30u + id * 43u % 0x90u);
  mkdata::ArtImage image(kResultWidth, kResultHeight, colour);
  image.Border(0xFFF0F0F0u);
  constexpr int kScale = 10;
  image.DrawNumber((kResultWidth - mkdata::NumberWidth(static_cast<int>(id), kScale)) / 2,
                   (kResultHeight - 5 * kScale) / 2, static_cast<int>(id), 0xFFF0F0F0u, kScale);
  return ctx.ClaimResource(id, mkdata::PixelBytes(image), /*packed=*/true, /*placeholder=*/false,
                           /*replace_placeholder=*/true);
}

bool WriteDuelCouncilPictures(mkdata::Context& ctx) {
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t end = 0; end < 3; ++end) {
      if (!WriteResultPicture(ctx, 453 + 4 * row + end)) return false;
    }
  }
  for (int map = 0; map < 45; ++map) {
    if (!WriteMiniMapPicture(ctx, kPictureOfMap[map], map)) return false;
  }
  for (int map = 45; map <= 47; ++map) {
    if (!WriteMiniMapPicture(ctx, static_cast<uint32_t>(81 + map - 45), map)) return false;
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("duel-council-pictures", 422, WriteDuelCouncilPictures);
