// Part files: any bytes as the castle map's part file. The objects that
// load keep to their slots and footprints and every query stays inside the
// tables.
#include <string>

#include "tests/fuzz/battle/field_fuzz_support.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/mapgen.h"

ORVEX_FUZZ_SEEDS {
  const std::string good = battle_tools::PartFile(*battle_tools::FindLayout(46));
  std::string too_many = good;
  too_many[8] = static_cast<char>(0xE1), too_many[9] = 1;  // 481 parts
  std::string one_hq = good.substr(0, 12 + 64);
  one_hq[8] = 1, one_hq[9] = 0;
  // Every picture place at the lowest y: the forts' place corrections
  // wrap.
  std::string lowest_y = good;
  for (size_t at = 12 + 20; at + 4 <= lowest_y.size(); at += 64) lowest_y.replace(at, 4, std::string("\0\0\0\x80", 4));
  return {good, too_many, one_hq, good.substr(0, 40), "OVXF2002", std::string(12, '\0'), lowest_y};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  battle::fuzz::RunFieldWith(battle::fuzz::PartFileId(), std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
