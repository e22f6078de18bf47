// The three master imports on (n, entries): every import takes the data
// only when n is in 0..256 and the data holds n entries; afterwards the
// formulas and accessors run on every record the getters answer.
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/data/gamedata/rule_sweep.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"

ORVEX_FUZZ_SEEDS {
  std::string n69(4, '\0');
  n69[0] = 69;
  return {std::string(), n69 + std::string(60 * 69, '\x7F'), std::string("\xFF\xFF\xFF\xFF", 4)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int32_t n;
  std::memcpy(&n, data, 4);
  const uint8_t* entries = data + 4;
  const size_t length = size - 4;
  g_game_data.ResetToConstructedState();
  g_game_data.LinkAll();
  g_adjust_param.ResetTable();
  g_adjust_param.LinkWrappers();
  for (int k : {206, 210, 211, 212, 224}) gamedata::adjust_param::Value::Set(g_adjust_param.Record(k), k * 7 - 1500);

  const bool in_range = n >= 0 && n <= 256;
  FUZZ_CHECK(ImportTacticMaster(&g_game_data.m_tactics, entries, length, n) ==
             (in_range && length >= static_cast<size_t>(n) * 60));
  FUZZ_CHECK(ImportHisakuMaster(&g_game_data.m_hisaku, entries, length, n) ==
             (in_range && length >= static_cast<size_t>(n) * 16));
  FUZZ_CHECK(ImportHeikaMaster(&g_game_data.m_heika, entries, length, n) ==
             (in_range && length >= static_cast<size_t>(n) * 32));
  volatile uint64_t sink = orvex::test::SweepGameData(0);
  for (int i = 0; i <= 68; ++i) {
    if (const CHisaku* h = GetHisaku(i)) sink = sink + static_cast<uint64_t>(gamedata::hisaku::Value::Get(h->record()));
    if (const CHeika* h = GetHeika(i))
      sink = sink + static_cast<uint64_t>(gamedata::heika::TimeBefore::Get(h->record()));
  }
  (void)sink;
  return 0;
}
