// The start-up frame's texture containers: 355, the full-screen frame
// picture, and 328, the bottom decoration. The frame draws each from its
// authored rectangle (1920x1200, 1920x324) at the top-left of the image,
// or from the whole image when the image is smaller; the samples are small
// images (512x256 and 512x128, 512 KiB and 256 KiB) that the frame scales
// up, where full-size ones would take 16 MiB and 4 MiB. Each shows its id.
#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/producer.h"
#include "tools/mkdata/writers/hvtx_writer.h"

namespace {

bool WritePicture(mkdata::Context& ctx, uint32_t id, int w, int h, int cell, int scale) {
  mkdata::ArtImage art = mkdata::GradientGrid(w, h, cell, id);
  art.DrawNumber((w - mkdata::NumberWidth(static_cast<int>(id), scale)) / 2, (h - 5 * scale) / 2, static_cast<int>(id),
                 0xFFF0F0F0u, scale);
  mkdata::HvtxImage image;
  image.width = w;
  image.height = h;
  image.pixels = std::move(art.px);
  const std::optional<std::string> bytes = mkdata::WriteTextureContainer({image});
  if (!bytes) return false;
  return ctx.ClaimResource(id, *bytes, /*packed=*/false, /*placeholder=*/false, /*replace_placeholder=*/true);
}

bool WriteStartupPictures(mkdata::Context& ctx) {
  return WritePicture(ctx, 355, 512, 256, 32, 8) && WritePicture(ctx, 328, 512, 128, 16, 6);
}

}  // namespace

ORVEX_MKDATA_PRODUCER("startup-pictures", 421, WriteStartupPictures);
