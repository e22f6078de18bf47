// Stored header-less pictures (32-bit pixels, bytes B, G, R, A, rows top to
// bottom): 300, the 1920x968 background the full-screen pages read, the
// dialogs' other backgrounds 301 (1920x968) and 302 (1920x1440), and the
// start-up logos 495 (468x212) and 496 (340x280). Each shows its number.
#include <string>

#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/producer.h"

namespace {

std::string RawBytes(const mkdata::ArtImage& image) {
  std::string bytes;
  bytes.reserve(image.px.size() * 4);
  for (uint32_t p : image.px) {
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>(p >> (8 * b)));
  }
  return bytes;
}

bool WriteRawImages(mkdata::Context& ctx) {
  struct Picture {
    uint32_t id;
    int w, h;
  };
  for (const Picture& p : {Picture{300, 1920, 968}, Picture{301, 1920, 968}, Picture{302, 1920, 1440},
                           Picture{495, 468, 212}, Picture{496, 340, 280}}) {
    mkdata::ArtImage image = mkdata::GradientGrid(p.w, p.h, 64, p.id);
    const int scale = p.w >= 1000 ? 16 : 6;
    image.DrawNumber((p.w - mkdata::NumberWidth(static_cast<int>(p.id), scale)) / 2, (p.h - 5 * scale) / 2,
                     static_cast<int>(p.id), 0xFFF0F0F0, scale);
    if (!ctx.ClaimResource(p.id, RawBytes(image), /*packed=*/false, /*placeholder=*/false,
                           /*replace_placeholder=*/true)) {
      return false;
    }
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("raw-images", 420, WriteRawImages);
