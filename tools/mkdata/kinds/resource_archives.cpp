// Writes resfiles_00.bin and resfiles_01.bin from every resource claim of
// the run. Runs after the kinds that claim ids.
#include <map>
#include <string>

#include "data/resources/link_directory.h"
#include "tools/mkdata/core/resource_archive_files.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteArchives(mkdata::Context& ctx) {
  std::string first;
  std::string second;
  std::map<uint32_t, std::string> stored;
  if (!mkdata::BuildResourceArchiveFiles(ctx.resource_claims(), &first, &second, &stored)) return false;
  ctx.set_stored_resources(std::move(stored));
  return ctx.WriteInstallFile(kResourceArchiveNames[0], first) &&
         ctx.WriteInstallFile(kResourceArchiveNames[1], second);
}

}  // namespace

ORVEX_MKDATA_PRODUCER("resource-archives", 900, WriteArchives);
