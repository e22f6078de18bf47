// The sample game data for the list tests: scenario 0 of the sample
// content over the game tables, and the service's blobs over the online
// tables.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "tools/gamedata/sample_content.h"

namespace column_tests {

// Copies block `id` of the sample scenario over a table's records; a
// counted table counts the records copied.
template <class T>
inline void Fill(const gamedata_tools::ScenarioWriter& scenario, T& table) {
  // A block that the scenario lacks leaves the table as it was, its count included.
  const std::string* block = scenario.Block(T::kBlockId);
  if (block == nullptr) return;
  // A long block is cut at the end of the array; a short one leaves the records after it
  // untouched.
  const size_t n = std::min(block->size(), T::kArrayBytes);
  std::memcpy(table.records(), block->data(), n);
  // The requires test is settled at compile time, so tables without set_count still compile. The
  // division drops a partial last record: with 100-byte records, 250 bytes copied give a count of
  // 2.
  if constexpr (requires { table.set_count(0); }) table.set_count(static_cast<int32_t>(n / T::kRecordBytes));
}

// Serves storage that takes its block number and capacity from the caller; no count is set.
inline void CopyBlock(const gamedata_tools::ScenarioWriter& scenario, int id, uint8_t* to, size_t capacity) {
  const std::string* block = scenario.Block(id);
  if (block != nullptr) std::memcpy(to, block->data(), std::min(block->size(), capacity));
}

// False when the sample scenario cannot be written.
inline bool LoadSampleGameData() {
  auto& gd = g_game_data;
  // Clears what an earlier test left, which would otherwise survive wherever a block is absent or
  // short.
  gd.ResetToConstructedState();
  const gamedata_tools::ScenarioWriter scenario = gamedata_tools::SampleScenario();
  // Leaves the game data reset but unfilled, so the caller has to stop on false.
  if (!scenario.error().empty()) return false;
  Fill(scenario, gd.m_city);
  Fill(scenario, gd.m_district);
  Fill(scenario, gd.m_gunzei);
  Fill(scenario, gd.m_item);
  Fill(scenario, gd.m_butai);
  Fill(scenario, gd.m_kingdom);
  Fill(scenario, gd.m_person);
  Fill(scenario, gd.m_rank);
  Fill(scenario, gd.m_action_unit);
  Fill(scenario, gd.m_house);
  Fill(scenario, gd.m_house_design);
  Fill(scenario, gd.m_hisaku);
  Fill(scenario, gd.m_heika);
  Fill(scenario, gd.m_skill);
  Fill(scenario, gd.m_tactics);
  Fill(scenario, gd.m_technology);
  Fill(scenario, gd.m_petition);
  // The force table has two record arrays, each with a block of its own, which the one-block Fill
  // cannot express.
  CopyBlock(scenario, 135, gd.m_force.records(), CForceElement::kArrayBytes);
  CopyBlock(scenario, 136, gd.m_force.second_records(), CForceElement::kSecondArrayBytes);
  CopyBlock(scenario, 149, gd.header(), CGameData::kHeaderBytes);
  // Runs once the scenario's record tables and the header are in place; progress and the online
  // tables follow it.
  gd.LinkAll();
  CopyBlock(scenario, 137, gd.progress(), CGameData::kProgressBytes);
  // The service's tables, each with its record count.
  std::string b = gamedata_tools::SampleServiceBlob("CNetCardElement.bin");
  // The count is whole records only. The string b is reused for each blob, so this data pointer is
  // good only until the next assignment.
  ImportNetCards(&gd.m_net_card, b.data(), b.size(), static_cast<int32_t>(b.size() / gamedata::net_card::kBytes));
  b = gamedata_tools::SampleServiceBlob("CNetComposeElement.bin");
  ImportNetComposes(&gd.m_net_compose, b.data(), b.size(),
                    static_cast<int32_t>(b.size() / gamedata::net_compose::kBytes));
  b = gamedata_tools::SampleServiceBlob("CNetUserCardElement.bin");
  ImportNetUserCards(&gd.m_net_user_card, b.data(), b.size(),
                     static_cast<int32_t>(b.size() / gamedata::net_user_card::kBytes));
  b = gamedata_tools::SampleServiceBlob("CNetHistoryElement.bin");
  ImportNetHistory(&gd.m_net_history, b.data(), b.size(),
                   static_cast<int32_t>(b.size() / gamedata::net_history::kBytes));
  b = gamedata_tools::SampleServiceBlob("CNetRankingElement.bin");
  ImportNetRanking(&gd.m_net_ranking, b.data(), b.size());
  b = gamedata_tools::SampleServiceBlob("CNetConfig.bin");
  ImportNetConfig(b.data(), b.size());
  // The blobs have no part in the result. A test that needs online records checks for them itself,
  // as the sweep does by expecting items() not to be empty.
  return true;
}

}  // namespace column_tests
