// Turns the resource claims of a run into the two archive files: packed
// claims go through the LZ packer and are decoded back with the program's
// decoder before anything is written.
#pragma once

#include <map>
#include <string>

#include "tools/mkdata/producer.h"

namespace mkdata {

// False, naming the file and id on stderr, when a packed resource does not
// decode back to its bytes. With `stored`, every resource as the archives
// hold it (packed where packed) is left there by id.
bool BuildResourceArchiveFiles(const std::map<uint32_t, ResourceClaim>& claims, std::string* archive0,
                               std::string* archive1, std::map<uint32_t, std::string>* stored = nullptr);

}  // namespace mkdata
