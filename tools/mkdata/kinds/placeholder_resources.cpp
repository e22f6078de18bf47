// Placeholders for the resources the program reads before the real ones
// exist: the preloaded ids, each LZ-packed. Later kinds replace them with
// ClaimResource(..., replace_placeholder = true).
#include "data/resources/preload_ids.h"
#include "tools/mkdata/gen/placeholder.h"
#include "tools/mkdata/producer.h"

namespace {

bool ClaimPlaceholders(mkdata::Context& ctx) {
  for (int id : PRELOAD_RESOURCE_IDS) {
    const auto u = static_cast<uint32_t>(id);
    if (!ctx.ClaimResource(u, mkdata::PlaceholderResource(u), /*packed=*/true, /*placeholder=*/true)) return false;
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("placeholder-resources", 100, ClaimPlaceholders);
