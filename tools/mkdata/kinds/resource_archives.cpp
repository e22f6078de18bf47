// Writes resfiles_00.bin and resfiles_01.bin from every resource claim of
// the run. Runs after the kinds that claim ids.
#include "data/resources/link_directory.h"
#include "tools/mkdata/core/resource_archive_files.h"
#include "tools/mkdata/producer.h"

namespace {

bool WriteArchives(mkdata::Context& ctx) {
  std::string first;
  std::string second;
  if (!mkdata::BuildResourceArchiveFiles(ctx.resource_claims(), &first, &second)) return false;
  return ctx.WriteInstallFile(kResourceArchiveNames[0], first) &&
         ctx.WriteInstallFile(kResourceArchiveNames[1], second);
}

}  // namespace

ORVEX_MKDATA_PRODUCER("resource-archives", 900, WriteArchives);
