// Region tables: any bytes as the castle map's region table.
#include <string>

#include "tests/fuzz/battle/field_fuzz_support.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/regiongen.h"

// Runs the field with the input as its region table, seeded with a generated table, a copy with
// 32768 bytes overwritten from offset 2048, a 500000-byte prefix and an empty input.
ORVEX_FUZZ_SEEDS {
  const std::string good = battle_tools::BuildRegionTable(*battle_tools::FindLayout(46), 46);
  std::string rows = good;
  for (size_t i = 2048; i < 2048 + 32768; ++i) rows[i] = static_cast<char>(0xFF);  // rows beyond 31
  return {good, rows, good.substr(0, 500000), std::string()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No length is turned away first, so empty and cut-short tables reach the field run too; the
  // view borrows the fuzzer's bytes without copying.
  battle::fuzz::RunFieldWith(battle::fuzz::RegionId(), std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
