// The online mode's six image banks (resources 391, 390, 392, 393, 394,
// 395), stored unpacked, with an entry for every id of each bank's range.
//
// The record panel draws kinds 0..3 unscaled over its 224x312 area (or
// that area scaled to 156x218), so those pictures hold a 224x312 layer at
// the top-left of a 256x512 image: the avatar (kind 0) a figure in the
// middle, the background (kind 1) an opaque grid, the rank frame (kind 2)
// a border, the plate parts (kind 3) a band at the bottom. A 256x512
// picture takes 512 KiB and a bank is read raw at its entries' offsets, so
// the 224 ids of kinds 0, 1 and 3 share eight pictures per bank: the
// bank's k-th id shows picture k % 8, each in its own colour with its
// number large and the kind small, so that a part worn in place of one
// with a neighbouring picture index changes the plate on screen. The three frames have one each, showing
// their id. The fame rank badges (kind 4) are 168x48 cells, ten to a
// 256x512 sheet, each showing its id; the card draw screen's three
// pictures (kind 5) are 128x128 and show their id. The banks add about
// 15.7 MB to the sample tree.
#include <cstdio>
#include <vector>

#include "graphics/images/online_frame_buffer.h"
#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/producer.h"
#include "tools/mkdata/writers/image_subarchive_writer.h"

namespace {

constexpr int kPictureW = 256, kPictureH = 512;
constexpr int kLayerW = 224, kLayerH = 312;  // the record panel's area
constexpr int kBadgeW = 168, kBadgeH = 48;
constexpr int kBadgesPerSheet = kPictureH / kBadgeH;  // 10
constexpr int kCardDrawSide = 128;
constexpr uint32_t kInk = 0xFFF0F0F0u;

mkdata::HvtxImage ToHvtx(mkdata::ArtImage art) {
  mkdata::HvtxImage image;
  image.width = art.w;
  image.height = art.h;
  image.pixels = std::move(art.px);
  return image;
}

// Pictures of each part bank (kinds 0, 1 and 3); the k-th id shows k % 8.
constexpr int kPartPictures = 8;
// One colour per picture, far apart in hue.
constexpr uint32_t kPartColours[kPartPictures] = {0xFFC03030u, 0xFFD08020u, 0xFFC8C030u, 0xFF40A040u,
                                                  0xFF30A8B0u, 0xFF3050C8u, 0xFF8040C0u, 0xFFC050A0u};

uint32_t Darker(uint32_t c) { return (c & 0xFF000000u) | ((c >> 1) & 0x007F7F7Fu); }

// Picture n of a part bank: the 224x312 layer of its kind (transparent
// elsewhere) in a colour of its own; the kinds start the colours at
// different places, so a plate's band stands out from the background of the
// same number.
mkdata::ArtImage PartLayer(int kind, int n) {
  const uint32_t colour = kPartColours[(n + kind * 3) % kPartPictures];
  mkdata::ArtImage image(kPictureW, kPictureH, 0);
  if (kind == 1) {
    image.FillRect(0, 0, kLayerW, kLayerH, colour);
    for (int x = 0; x < kLayerW; x += 28) image.FillRect(x, 0, 2, kLayerH, Darker(colour));
    for (int y = 0; y < kLayerH; y += 28) image.FillRect(0, y, kLayerW, 2, Darker(colour));
    // The number at the left, clear of the avatar's figure.
    image.DrawNumber(10, 12, n, kInk, 8);
    image.DrawNumber(10, 60, kind, kInk, 3);
  } else if (kind == 0) {
    // A figure on a backdrop of the picture's colour with its number in the
    // corner, the kind on a bar below.
    mkdata::ArtImage figure = mkdata::Portrait(128, 160, n, 3911);
    for (uint32_t& px : figure.px) {
      if (px != 0xFF202830u && px != 0xFFFFFFFFu) px = colour;
    }
    image.Paste(figure, (kLayerW - 128) / 2, 40);
    image.FillRect((kLayerW - 128) / 2, 200, 128, 24, Darker(colour));
    image.DrawNumber((kLayerW - 128) / 2 + 4, 204, kind, kInk, 3);
  } else {
    image.FillRect(8, kLayerH - 80, kLayerW - 16, 64, colour);
    image.DrawNumber(16, kLayerH - 76, n, kInk, 11);
    image.DrawNumber(kLayerW - 40, kLayerH - 36, kind, kInk, 3);
  }
  return image;
}

// A rank frame: a border around the 224x312 layer with its id.
mkdata::ArtImage Frame(int id) {
  mkdata::ArtImage image(kPictureW, kPictureH, 0);
  const uint32_t colours[] = {0xFF9A6A3Au, 0xFFB8BCC8u, 0xFFE0B030u};
  const uint32_t c = colours[id % 3];
  image.FillRect(0, 0, kLayerW, 6, c);
  image.FillRect(0, kLayerH - 6, kLayerW, 6, c);
  image.FillRect(0, 0, 6, kLayerH, c);
  image.FillRect(kLayerW - 6, 0, 6, kLayerH, c);
  image.DrawNumber(kLayerW - 12 - mkdata::NumberWidth(id, 3), 12, id, c, 3);
  image.DrawNumber(kLayerW - 12 - mkdata::NumberWidth(2, 3), 34, 2, kInk, 3);
  return image;
}

struct Bank {
  std::vector<mkdata::HvtxImage> pictures;
  std::vector<mkdata::BankEntry> entries;
};

Bank BuildBank(int kind) {
  const ImageBankSpec& spec = OnlineImageBankTable[static_cast<size_t>(kind)];
  Bank bank;
  const auto layer = mkdata::SubArchivePart{0, 0, kLayerW, kLayerH, 0};
  if (kind == 0 || kind == 1 || kind == 3) {
    for (int n = 0; n < kPartPictures; ++n) bank.pictures.push_back(ToHvtx(PartLayer(kind, n)));
    for (int id = spec.first_id; id <= spec.last_id; ++id) {
      bank.entries.push_back({static_cast<size_t>((id - spec.first_id) % kPartPictures), layer});
    }
  } else if (kind == 2) {
    for (int id = spec.first_id; id <= spec.last_id; ++id) {
      bank.entries.push_back({bank.pictures.size(), layer});
      bank.pictures.push_back(ToHvtx(Frame(id)));
    }
  } else if (kind == 4) {
    mkdata::ArtImage sheet;
    for (int id = spec.first_id; id <= spec.last_id; ++id) {
      const int cell = (id - spec.first_id) % kBadgesPerSheet;
      if (cell == 0) sheet = mkdata::ArtImage(kPictureW, kPictureH, 0);
      mkdata::ArtImage badge = mkdata::PanelWithNumber(kBadgeW, kBadgeH, id, static_cast<uint64_t>(id));
      badge.DrawNumber(kBadgeW - 10, kBadgeH - 8, kind, kInk, 1);
      sheet.Paste(badge, 0, cell * kBadgeH);
      bank.entries.push_back({bank.pictures.size(), {0, static_cast<uint16_t>(cell * kBadgeH), kBadgeW, kBadgeH, 0}});
      if (cell == kBadgesPerSheet - 1 || id == spec.last_id) bank.pictures.push_back(ToHvtx(std::move(sheet)));
    }
  } else {
    for (int id = spec.first_id; id <= spec.last_id; ++id) {
      mkdata::ArtImage art = mkdata::PanelWithNumber(kCardDrawSide, kCardDrawSide, id, static_cast<uint64_t>(id));
      art.DrawNumber(6, kCardDrawSide - 16, kind, kInk, 2);
      bank.entries.push_back({bank.pictures.size(), {0, 0, kCardDrawSide, kCardDrawSide, 0}});
      bank.pictures.push_back(ToHvtx(std::move(art)));
    }
  }
  return bank;
}

bool WriteOnlineBanks(mkdata::Context& ctx) {
  for (int kind = 0; kind < kOnlineImageBankCount; ++kind) {
    const Bank bank = BuildBank(kind);
    const std::optional<std::string> bytes = mkdata::WriteImageBank(bank.pictures, bank.entries);
    if (!bytes) {
      std::fprintf(stderr, "online-banks: bank %d could not be written\n", kind);
      return false;
    }
    const auto id = static_cast<uint32_t>(OnlineImageBankTable[static_cast<size_t>(kind)].resource_id);
    if (!ctx.ClaimResource(id, *bytes, /*packed=*/false, /*placeholder=*/false, /*replace_placeholder=*/true)) {
      return false;
    }
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("online-banks", 411, WriteOnlineBanks);
