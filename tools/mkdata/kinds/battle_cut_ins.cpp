// The battle's cut-in pictures, packed 32-bit pixels (bytes B, G, R, A, rows
// top to bottom) read whole into the scratch surface: the capture's band
// (440), the defeat's (442), the draw's (443), the victory's (444) and the
// opening's (446), all 1280 x 448, and the retreat's 1500 x 448 picture
// (445), which scrolls under its banner. Each shows its id: they are the
// grounds under the titles, which carry the words (readable_parts.cpp).
#include <string>

#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteBattleCutIns(mkdata::Context& ctx) {
  struct Picture {
    uint32_t id;
    int w;
  };
  constexpr int kHeight = 448;
  constexpr int kScale = 12;
  for (const Picture& p : {Picture{440, 1280}, Picture{442, 1280}, Picture{443, 1280}, Picture{444, 1280},
                           Picture{445, 1500}, Picture{446, 1280}}) {
    mkdata::ArtImage image = mkdata::GradientGrid(p.w, kHeight, 56, p.id);
    image.DrawNumber((p.w - mkdata::NumberWidth(static_cast<int>(p.id), kScale)) / 2, (kHeight - 5 * kScale) / 2,
                     static_cast<int>(p.id), 0xFFF0F0F0, kScale);
    if (!ctx.ClaimResource(p.id, mkdata::PixelBytes(image), /*packed=*/true, /*placeholder=*/false,
                           /*replace_placeholder=*/true)) {
      return false;
    }
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("battle-cut-ins", 408, WriteBattleCutIns);
