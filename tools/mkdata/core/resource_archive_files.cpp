/*
 * Collects the bytes of each claim by id, packing those marked for it and proving each packed
 * image by decoding it again. The archive writer then turns the whole collection into both files
 * at once. The first resource that fails ends the work with the output arguments unchanged.
 */
#include "tools/mkdata/core/resource_archive_files.h"

#include <cstdio>

#include "data/resources/link_directory.h"
#include "data/resources/resource_lz.h"
#include "tools/mkdata/writers/link_archive_writer.h"
#include "tools/mkdata/writers/lz_packer.h"

namespace mkdata {

bool BuildResourceArchiveFiles(const std::map<uint32_t, ResourceClaim>& claims, std::string* archive0,
                               std::string* archive1, std::map<uint32_t, std::string>* stored_out) {
  std::map<uint32_t, std::string> stored;
  for (const auto& [id, claim] : claims) {
    int archive = -1;
    // Looked up only for the messages below; an id that leaves archive at -1 is reported with "?"
    // as its file.
    LocateResource(static_cast<int>(id), &archive, nullptr);
    const char* file = archive >= 0 ? kResourceArchiveNames[archive] : "?";
    if (!claim.packed) {
      stored[id] = claim.bytes;
      continue;
    }
    std::string packed;
    if (!PackResourceLz(claim.bytes, &packed)) {
      std::fprintf(stderr, "mkdata: %s: resource %u (%s) is too large to pack\n", file, id, claim.producer.c_str());
      return false;
    }
    // Sized to the original bytes, which gives the decoder its exact output length.
    std::string back(claim.bytes.size(), '\0');
    const LzResult r = DecodeResourceLz(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                                        reinterpret_cast<uint8_t*>(back.data()), back.size());
    if (r.status != LzStatus::kOk || back != claim.bytes) {
      std::fprintf(stderr, "mkdata: %s: resource %u (%s) does not decode back (%s)\n", file, id, claim.producer.c_str(),
                   LzStatusName(r.status));
      return false;
    }
    stored[id] = std::move(packed);
  }
  auto files = WriteResourceArchives(stored);
  *archive0 = std::move(files.first);
  *archive1 = std::move(files.second);
  // Moved out last, because the archive writer above still needs the map's contents.
  if (stored_out) *stored_out = std::move(stored);
  return true;
}

}  // namespace mkdata
