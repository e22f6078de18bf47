// The battle benchmarks' resource archives: a temporary install folder
// holding the given resources, the memory system and a tool session, made
// once per process and opened as the game opens its archives.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace battle::bench {

// True when the archives were written and opened. The first call decides
// the contents; later calls return its result.
bool OpenBenchArchives(const char* name, const std::map<uint32_t, std::string>& resources);

}  // namespace battle::bench
