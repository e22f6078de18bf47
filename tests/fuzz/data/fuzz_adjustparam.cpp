// Arbitrary bytes as the tuning-constant file and as the service's tuning
// blob. The file gives all 468 values or none (zero); the blob is taken
// only when its records fit the table, and then only they change.
#include <cstdint>
#include <cstring>
#include <string>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/scenario.h"
#include "tests/fuzz/data/gamedata_fuzz_support.h"
#include "tests/fuzz/fuzz_seeds.h"

ORVEX_FUZZ_SEEDS { return {std::string(), std::string(24, '\0'), std::string(24 + 8 * 468, '\x01')}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static orvex::fuzz::InstallHarness harness;
  if (size > 65536) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  g_adjust_param.ResetTable();
  harness.Write("AdjustParam/AdjustParam.dat", bytes);
  // Opened or not, a file gives every value or leaves them all zero.
  const int opened = LinkAdjustParamTable();
  FUZZ_CHECK(harness.PoolIsEmpty());
  bool any = false;
  for (int i = -1; i <= 468; ++i) any = any || GetAdjustParamValue(i) != 0;
  if (opened == 0) FUZZ_CHECK(!any);

  std::string before(reinterpret_cast<const char*>(g_adjust_param.records()), CAdjustParamElement::kArrayBytes);
  const bool taken = ImportAdjustParam(size, &g_adjust_param, data);
  const bool fits = size >= kAdjustParamBlobHead && (size - kAdjustParamBlobHead) / 8 <= 468;
  FUZZ_CHECK(taken == fits);
  const std::string after(reinterpret_cast<const char*>(g_adjust_param.records()), CAdjustParamElement::kArrayBytes);
  if (taken) {
    const size_t copied = size - kAdjustParamBlobHead < before.size() ? size - kAdjustParamBlobHead : before.size();
    FUZZ_CHECK(std::memcmp(after.data(), data + kAdjustParamBlobHead, copied) == 0);
    FUZZ_CHECK(after.compare(copied, std::string::npos, before, copied, std::string::npos) == 0);
    FUZZ_CHECK(g_adjust_param.count() == static_cast<int32_t>((size - kAdjustParamBlobHead) / 8));
  } else {
    FUZZ_CHECK(after == before);
  }
  return 0;
}
