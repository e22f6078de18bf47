// The service's data for the sample tree: one file per table in
// <out>/service/ (beside install/, not part of it), each the raw records as
// the program's import takes them.
#include <string>

#include "tools/gamedata/sample_content.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteServiceBlobs(mkdata::Context& ctx) {
  for (const auto& [name, bytes] : gamedata_tools::SampleServiceBlobs()) {
    if (!ctx.WriteFile(ctx.service_dir() + "/" + name, bytes)) return false;
  }
  return true;
}

}  // namespace

ORVEX_MKDATA_PRODUCER("service-blobs", 310, WriteServiceBlobs);
