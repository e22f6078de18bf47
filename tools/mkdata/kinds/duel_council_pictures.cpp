// The pictures the duel and the war council draw that no other kind writes:
// the mini-map's map pictures, one single-image texture container per map
// (resources 859..903 for maps 0..44, 81..83 for maps 45..47). A container
// image's sides are powers of two, so each is 256 x 256 with the mini-map's
// 192 x 192 at its top-left: a gradient grid with a light frame around the
// shown part and the map number drawn in; the rest is dark.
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

bool WriteDuelCouncilPictures(mkdata::Context& ctx) {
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
