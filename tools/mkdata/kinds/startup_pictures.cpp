// The start-up frame's texture containers: 355, the full-screen frame
// picture, and 328, the bottom decoration. The frame draws each from its
// authored rectangle (1920x1200, 1920x324) at the top-left of the image,
// or from the whole image when the image is smaller; the samples are small
// images (512x256 and 512x128, 512 KiB and 256 KiB) that the frame scales
// up, where full-size ones would take 16 MiB and 4 MiB. Each shows its id.
//
// The start and option menus' frame pieces (311-318, 329, 330), the start
// menu's panel art (319-322) and description (343) and the option menu's
// picture (345) follow the same rule, from their large-size rectangles: the
// samples are power-of-two images of a quarter to an eighth of that size,
// 600 KiB together where full-size ones would take 37 MiB. They are
// frame pieces and pictures, not words (the menus' buttons carry the
// words), and keep their id.
//
// The title screen's picture (359, authored 1920x1924) and logo (350,
// 652x360) are small samples of the same kind (256x256 and 128x64, 288 KiB
// together), which the title view scales up.
//
// The same kind writes the companion book's page, install/book/index.html,
// which the option menu's book page opens.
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

struct MenuPicture {
  uint32_t id;
  int w, h, cell, scale;
};

// Large-size rectangles: pieces 140x968 (311, 315), 192x968 (312, 316),
// 868x224 (313, 317), 208x148 (314), 188x148 (318), 192x116 (329),
// 336x116 (330); panel art 972x604 (319), 472x272 (320), 948x604 (321),
// 552x380 (322); description 1426x732 (343); picture 1726x832 (345).
constexpr MenuPicture kMenuPictures[] = {
    {311, 32, 256, 8, 2},  {312, 32, 256, 8, 2},   {313, 256, 64, 16, 4},  {314, 64, 32, 8, 2},
    {315, 32, 256, 8, 2},  {316, 32, 256, 8, 2},   {317, 256, 64, 16, 4},  {318, 64, 32, 8, 2},
    {319, 128, 128, 8, 4}, {320, 64, 64, 8, 2},    {321, 128, 128, 8, 4},  {322, 128, 64, 8, 4},
    {329, 64, 32, 8, 2},   {330, 128, 32, 8, 2},   {343, 256, 128, 16, 6}, {345, 256, 128, 16, 6},
    {350, 128, 64, 8, 4},  {359, 256, 256, 16, 8},
};

// UTF-8, as a browser reads it.
constexpr char8_t kBookPage[] =
    u8"<!DOCTYPE html>\n"
    u8"<html lang=\"ja\">\n"
    u8"<head><meta charset=\"utf-8\"><title>クイルマーチ</title></head>\n"
    u8"<body>\n"
    u8"<h1>「クイルマーチ」の紹介ページ</h1>\n"
    u8"<p>見本データの紹介ページです。</p>\n"
    u8"</body>\n"
    u8"</html>\n";

bool WriteStartupPictures(mkdata::Context& ctx) {
  if (!WritePicture(ctx, 355, 512, 256, 32, 8) || !WritePicture(ctx, 328, 512, 128, 16, 6)) return false;
  for (const MenuPicture& p : kMenuPictures) {
    if (!WritePicture(ctx, p.id, p.w, p.h, p.cell, p.scale)) return false;
  }
  return ctx.WriteInstallFile("book/index.html", reinterpret_cast<const char*>(kBookPage));
}

}  // namespace

ORVEX_MKDATA_PRODUCER("startup-pictures", 421, WriteStartupPictures);
