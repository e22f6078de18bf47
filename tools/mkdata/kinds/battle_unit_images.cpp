// The battle's unit images: the five marker images the unit manager opens
// with (resource 4, stored as read) and the banner's base flag, texture map
// and masks (resource 218, packed).
#include "tools/battle/unitpics.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteBattleUnitImages(mkdata::Context& ctx) {
  uint32_t packed_id = 0;
  for (auto& [id, bytes] : battle_tools::WriteUnitImageResources(&packed_id)) {
    if (!ctx.ClaimResource(id, std::move(bytes), /*packed=*/id == packed_id)) return false;
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("battle-unit-images", 407, WriteBattleUnitImages);
