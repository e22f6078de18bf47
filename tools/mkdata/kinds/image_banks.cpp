// The five portrait banks (resources 504, 505, 502, 503, 506), stored
// unpacked. Every id of a bank's range has its entries; they point in turn
// at four distinct portraits of exactly the size of the portrait cache's
// slot for that kind (512, 128, 64, 32, 256), each showing its picture
// number. Bank 0's rectangle is the 360x512 portrait area, the others the
// whole picture.
#include <array>
#include <cstdio>

#include "graphics/images/image_banks.h"
#include "tools/mkdata/gen/procedural_art.h"
#include "tools/mkdata/producer.h"
#include "tools/mkdata/writers/image_subarchive_writer.h"

namespace {

constexpr std::array<int, kImageBankCount> kSlotSide = {512, 128, 64, 32, 256};
constexpr int kPicturesPerBank = 4;

bool WriteImageBanks(mkdata::Context& ctx) {
  for (int b = 0; b < kImageBankCount; ++b) {
    const ImageBankSpec& spec = ImageBankSpecTable[static_cast<size_t>(b)];
    const int side = kSlotSide[static_cast<size_t>(b)];
    std::vector<mkdata::HvtxImage> pictures;
    for (int p = 0; p < kPicturesPerBank; ++p) {
      mkdata::ArtImage art = mkdata::Portrait(side, side, p, static_cast<uint64_t>(100 * b + p));
      mkdata::HvtxImage image;
      image.width = side;
      image.height = side;
      image.pixels = std::move(art.px);
      pictures.push_back(std::move(image));
    }
    std::vector<mkdata::BankEntry> entries;
    const auto w = static_cast<uint16_t>(b == 0 ? 360 : side);
    for (int id = spec.first_id; id <= spec.last_id; ++id) {
      entries.push_back({static_cast<size_t>(id % kPicturesPerBank), {0, 0, w, static_cast<uint16_t>(side), 0}});
    }
    const std::optional<std::string> bytes = mkdata::WriteImageBank(pictures, entries);
    if (!bytes) {
      std::fprintf(stderr, "image-banks: bank %d could not be written\n", b);
      return false;
    }
    if (!ctx.ClaimResource(static_cast<uint32_t>(spec.resource_id), *bytes, /*packed=*/false)) return false;
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("image-banks", 410, WriteImageBanks);
