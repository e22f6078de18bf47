// A scenario file of arbitrary bytes: LoadScenario(0) walks its blocks,
// LinkAll links them, and every getter and rule runs on what arrived. The
// walk must never write past a table, and a wrong header must leave the
// tables as they were.
#include <cstdint>
#include <string>

#include "data/gamedata/calendar.h"
#include "data/gamedata/scenario.h"
#include "tests/data/gamedata/rule_sweep.h"
#include "tests/fuzz/data/gamedata_fuzz_support.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/gamedata/gamedata_writers.h"

ORVEX_FUZZ_SEEDS {
  using namespace gamedata_tools;
  ScenarioWriter header_only;
  for (const BlockShape& s : ScenarioBlockShapes()) header_only.RemoveBlock(s.block);
  header_only.SetRecord(149, 0, HeaderBuilder());
  return {std::string(), std::string(8, '\0'), header_only.Bytes()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static orvex::fuzz::InstallHarness harness;
  if (size > (1u << 20)) return 0;
  harness.Write("Scenario/Scenario0.dat", std::string(reinterpret_cast<const char*>(data), size));
  g_game_data.ResetToConstructedState();
  const int shown = g_fuzz_messages_shown;
  const int loaded = LoadScenario(0);
  FUZZ_CHECK(harness.PoolIsEmpty());
  if (g_fuzz_messages_shown != shown) FUZZ_CHECK(loaded == 0 && GetScenarioNumber() != 0);
  g_game_data.LinkAll();
  FUZZ_CHECK(g_game_data.m_tactics.count() >= 0 && g_game_data.m_tactics.count() <= 256);
  FUZZ_CHECK(g_game_data.m_hisaku.count() >= 0 && g_game_data.m_hisaku.count() <= 256);
  FUZZ_CHECK(g_game_data.m_heika.count() >= 0 && g_game_data.m_heika.count() <= 256);
  volatile uint64_t sink = orvex::test::SweepGameData(8);
  (void)sink;
  return 0;
}
