// The movie window's still pictures, packed 32-bit pixels (bytes B, G, R,
// A, rows top to bottom), 1024 x 576 each, read whole into the scratch
// surface: the secret-plan backgrounds 468 and 1293, the plan pictures
// 1294..1303 (plans 0..9) and 469..478 (plans 10..19), and the gate
// pictures 479 and 480. Each shows its id, a plan picture its plan number
// below it, on a flat colour of its own.
#include <string>

#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/producer.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 576;
constexpr int kScale = 12;

bool WritePicture(mkdata::Context& ctx, uint32_t id, int plan) {
  // Flat mid-tone colours with a grid of lines: they pack small.
  const uint32_t colour =
      0xFF000000u | ((0x40u + id * 37u % 0x80u) << 16) | ((0x40u + id * 91u % 0x80u) << 8) | (0x40u + id * 53u % 0x80u);
  mkdata::ArtImage image(kWidth, kHeight, colour);
  for (int x = 0; x < kWidth; x += 128) image.FillRect(x, 0, 2, kHeight, 0xFF202020);
  for (int y = 0; y < kHeight; y += 96) image.FillRect(0, y, kWidth, 2, 0xFF202020);
  image.Border(0xFFF0F0F0);
  const int id_y = (kHeight - 5 * kScale) / 2 - (plan >= 0 ? 5 * kScale : 0);
  image.DrawNumber((kWidth - mkdata::NumberWidth(static_cast<int>(id), kScale)) / 2, id_y, static_cast<int>(id),
                   0xFFF0F0F0, kScale);
  if (plan >= 0) {
    image.DrawNumber((kWidth - mkdata::NumberWidth(plan, kScale * 2)) / 2, id_y + 8 * kScale, plan, 0xFFFFE060,
                     kScale * 2);
  }
  return ctx.ClaimResource(id, mkdata::PixelBytes(image), /*packed=*/true, /*placeholder=*/false,
                           /*replace_placeholder=*/true);
}

bool WritePackedPictures(mkdata::Context& ctx) {
  for (const uint32_t id : {468u, 1293u, 479u, 480u}) {
    if (!WritePicture(ctx, id, -1)) return false;
  }
  for (int plan = 0; plan < 20; ++plan) {
    const uint32_t id = plan < 10 ? 1294u + static_cast<uint32_t>(plan) : 469u + static_cast<uint32_t>(plan - 10);
    if (!WritePicture(ctx, id, plan)) return false;
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("packed-pictures", 409, WritePackedPictures);
