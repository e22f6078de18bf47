// Stored header-less pictures (32-bit pixels, bytes B, G, R, A, rows top to
// bottom): 300, the 1920x968 background the full-screen pages read, the
// dialogs' other backgrounds 301 (1920x968) and 302 (1920x1440), and the
// start-up logos 495 (468x212) and 496 (340x280), and 498 (1920x1200), the
// online screens' background, read at that size. Each shows its number.
// Event pictures (532x400) of indexes 0, 24, 25, 30 and 36 (resources 1304,
// 1328, 481, 486, 492) show their index; the others stay size-0 entries.
#include <string>

#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteRawImages(mkdata::Context& ctx) {
  struct Picture {
    uint32_t id;
    int w, h;
  };
  for (const Picture& p : {Picture{300, 1920, 968}, Picture{301, 1920, 968}, Picture{302, 1920, 1440},
                           Picture{495, 468, 212}, Picture{496, 340, 280}, Picture{498, 1920, 1200}}) {
    mkdata::ArtImage image = mkdata::GradientGrid(p.w, p.h, 64, p.id);
    const int scale = p.w >= 1000 ? 16 : 6;
    image.DrawNumber((p.w - mkdata::NumberWidth(static_cast<int>(p.id), scale)) / 2, (p.h - 5 * scale) / 2,
                     static_cast<int>(p.id), 0xFFF0F0F0, scale);
    if (!ctx.ClaimResource(p.id, mkdata::PixelBytes(image), /*packed=*/false, /*placeholder=*/false,
                           /*replace_placeholder=*/true)) {
      return false;
    }
  }
  // Event pictures: index -> resource 1304 + index (0..24), 481 + index - 25.
  for (int index : {0, 24, 25, 30, 36}) {
    const uint32_t id = static_cast<uint32_t>(index <= 24 ? 1304 + index : 481 + index - 25);
    mkdata::ArtImage image = mkdata::GradientGrid(532, 400, 38, id);
    constexpr int kScale = 20;
    image.DrawNumber((532 - mkdata::NumberWidth(index, kScale)) / 2, (400 - 5 * kScale) / 2, index, 0xFFF0F0F0, kScale);
    if (!ctx.ClaimResource(id, mkdata::PixelBytes(image), /*packed=*/false, /*placeholder=*/false,
                           /*replace_placeholder=*/true)) {
      return false;
    }
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("raw-images", 420, WriteRawImages);
