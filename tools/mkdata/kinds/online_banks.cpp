// The online mode's six image banks (resources 391, 390, 392, 393, 394,
// 395), stored unpacked, with an entry for every id of each bank's range.
//
// The record panel draws kinds 0..3 unscaled over its 224x312 area (or
// that area scaled to 156x218), so those pictures hold a 224x312 layer at
// the top-left of a 256x512 image: the avatar (kind 0) a figure in the
// middle, the background (kind 1) an opaque grid, the rank frame (kind 2)
// a border, the plate parts (kind 3) a band at the bottom. Each layer shows
// its kind; a 256x512 picture takes 512 KiB, so the 224 ids of kinds 0, 1
// and 3 share one picture per bank (their entries all point at it) and
// only the three frames have one each, showing their id. The fame rank
// badges (kind 4) are 168x48 cells, ten to a 256x512 sheet, each showing
// its id; the card draw screen's three pictures (kind 5) are 128x128 and
// show their id. The banks add about 4.7 MB to the sample tree.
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

// The kind's number, large, at (x, y), and the bank's first and last ids
// small below it.
void DrawKindLabel(mkdata::ArtImage& image, int x, int y, int kind, const ImageBankSpec& spec) {
  image.DrawNumber(x, y, kind, kInk, 8);
  image.DrawNumber(x, y + 48, spec.first_id, kInk, 3);
  image.DrawNumber(x + mkdata::NumberWidth(spec.first_id, 3) + 12, y + 48, spec.last_id, kInk, 3);
}

// The shared 224x312 layer of kinds 0, 1 and 3 (transparent elsewhere).
mkdata::ArtImage SharedLayer(int kind, const ImageBankSpec& spec) {
  mkdata::ArtImage image(kPictureW, kPictureH, 0);
  if (kind == 1) {
    image.Paste(mkdata::GradientGrid(kLayerW, kLayerH, 28, 3901), 0, 0);
    DrawKindLabel(image, 12, 12, kind, spec);
  } else if (kind == 0) {
    // The portrait shows the kind (0) in its corner; the ids go below it.
    image.Paste(mkdata::Portrait(128, 160, kind, 3911), (kLayerW - 128) / 2, 40);
    image.DrawNumber((kLayerW - 128) / 2, 210, spec.first_id, kInk, 3);
    image.DrawNumber((kLayerW - 128) / 2 + 36, 210, spec.last_id, kInk, 3);
  } else {
    image.FillRect(8, kLayerH - 80, kLayerW - 16, 64, 0xC0306048u);
    DrawKindLabel(image, 16, kLayerH - 76, kind, spec);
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
    bank.pictures.push_back(ToHvtx(SharedLayer(kind, spec)));
    for (int id = spec.first_id; id <= spec.last_id; ++id) bank.entries.push_back({0, layer});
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
