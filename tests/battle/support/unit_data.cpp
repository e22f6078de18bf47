/*
 * Fills the process-wide game data with the sample scenario's tables and tuning values, and puts
 * it back afterwards. Loading begins with a full reset, so nothing from an earlier test stays in
 * it.
 */
#include "tests/battle/support/unit_data.h"

#include <cstring>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "data/gamedata/record_layouts.h"
#include "tools/battle/formations.h"
#include "tools/gamedata/sample_content.h"

namespace battle::test {

namespace {

template <class Table>
void CopyBlock(Table& table, const std::string* block, int record_bytes) {
  // A block the scenario lacks leaves the table as the reset made it. Otherwise the whole block is
  // copied, so it must fit the table's records, and tables that keep a count get block size
  // divided by record size.
  if (block == nullptr) return;
  std::memcpy(table.records(), block->data(), block->size());
  if constexpr (requires { table.set_count(0); }) {
    table.set_count(static_cast<int32_t>(block->size() / static_cast<std::size_t>(record_bytes)));
  }
}

}  // namespace

void ResetBattleData() {
  g_game_data.ResetToConstructedState();
  g_adjust_param.ResetTable();
  g_adjust_param.LinkWrappers();
  g_game_data.LinkAll();
}

void LoadSampleBattleData() {
  ResetBattleData();
  const gamedata_tools::ScenarioWriter scenario = gamedata_tools::SampleScenario();
  CopyBlock(g_game_data.m_tactics, scenario.Block(152), gamedata::tactic::kBytes);
  CopyBlock(g_game_data.m_hisaku, scenario.Block(140), gamedata::hisaku::kBytes);
  CopyBlock(g_game_data.m_heika, scenario.Block(139), gamedata::heika::kBytes);
  CopyBlock(g_game_data.m_technology, scenario.Block(153), gamedata::technology::kBytes);
  // The reset linked the data before these records were copied in, so the links are made again
  // over the new contents.
  g_game_data.LinkAll();
  const gamedata_tools::AdjustParamValues values = gamedata_tools::SampleAdjustParamValues();
  for (std::size_t n = 0; n < values.size(); ++n)
    gamedata::adjust_param::Value::Set(g_adjust_param.Record(static_cast<int>(n)), values[n]);
}

void SetTuningValue(int number, int32_t value) {
  gamedata::adjust_param::Value::Set(g_adjust_param.Record(number), value);
}

std::map<uint32_t, std::string> FormationResources() {
  return {{7u, battle_tools::FormationGridResource()}, {8u, battle_tools::SoldierCountResource()}};
}

}  // namespace battle::test
