// Part images: any bytes as a map's part images container, read for the
// castle's part records and composed; every picture made keeps to its
// size, and the hit tests over the parts stay inside their pictures.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "battle/field/obj_manager.h"
#include "battle/presentation/map_view/part_pictures.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/mappics.h"

ORVEX_FUZZ_SEEDS {
  const std::string castle = battle_tools::PartImages(*battle_tools::FindLayout(46));
  std::string huge = castle;
  huge.replace(4, 8, std::string("\x01\x10\x00\x00\x00\x10\x00\x00", 8));
  return {castle, castle.substr(0, castle.size() / 2), huge, std::string(4, '\xFF'), std::string()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int kParts = static_cast<int>(battle_tools::PartPlaces(*battle_tools::FindLayout(46)).size());
  auto parts = std::make_unique<battle::CBtlObjManager>();
  parts->m_partCount = kParts;
  for (int i = 0; i < kParts; ++i) {
    battle::PartRecord& r = parts->parts[i];
    r.colour_image = i;
    r.mask_image = (i * 7) % (kParts + 2);  // some outside the group
    r.width[0] = r.width[1] = 40;
    r.height[0] = r.height[1] = 40;
  }
  battle::PartImageGroups groups;
  std::string error;
  if (!battle::ParsePartImages(data, size, static_cast<uint32_t>(kParts), &groups, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  auto pictures = std::make_unique<battle::PartPictures>();
  pictures->Attach(parts.get());
  battle::ComposePartPictures(pictures.get(), *parts, groups);
  for (int i = 0; i < kParts; ++i) {
    for (int zoom = 0; zoom < 2; ++zoom) {
      const battle::PartImage& p = pictures->picture(i, zoom);
      if (p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height)) std::abort();
    }
    pictures->SetVisible(i, true);
  }
  for (int y = -1; y <= 41; y += 3)
    for (int x = -1; x <= 41; x += 3) pictures->PartAt({x, y}, {0, 0});
  return 0;
}
