// Every row of the thirteen tables over every record of the sample set
// (scenario 0 and the service's blobs) and a null record, in normal and in
// record mode, with and without a compose base card.
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "graphics/widgets/card_compose.h"
#include "platform/sj.h"
#include "tests/ui/columns/column_tables.h"
#include "tools/gamedata/sample_content.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_modes.h"

namespace {

using column_tests::Table;

// Copies block `id` of the sample scenario over a table's records; a
// counted table counts the records copied.
template <class T>
void Fill(const gamedata_tools::ScenarioWriter& scenario, T& table) {
  const std::string* block = scenario.Block(T::kBlockId);
  if (block == nullptr) return;
  const size_t n = std::min(block->size(), T::kArrayBytes);
  std::memcpy(table.records(), block->data(), n);
  if constexpr (requires { table.set_count(0); }) table.set_count(static_cast<int32_t>(n / T::kRecordBytes));
}

void CopyBlock(const gamedata_tools::ScenarioWriter& scenario, int id, uint8_t* to, size_t capacity) {
  const std::string* block = scenario.Block(id);
  if (block != nullptr) std::memcpy(to, block->data(), std::min(block->size(), capacity));
}

class ColumnSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& gd = g_game_data;
    gd.ResetToConstructedState();
    const gamedata_tools::ScenarioWriter scenario = gamedata_tools::SampleScenario();
    ASSERT_TRUE(scenario.error().empty()) << scenario.error();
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
    CopyBlock(scenario, 135, gd.m_force.records(), CForceElement::kArrayBytes);
    CopyBlock(scenario, 136, gd.m_force.second_records(), CForceElement::kSecondArrayBytes);
    CopyBlock(scenario, 149, gd.header(), CGameData::kHeaderBytes);
    gd.LinkAll();
    CopyBlock(scenario, 137, gd.progress(), CGameData::kProgressBytes);
    for (const auto& [name, bytes] : gamedata_tools::SampleServiceBlobs()) {
      const void* data = bytes.data();
      const size_t n = bytes.size();
      if (name == "CNetCardElement.bin") ImportNetCards(&gd.m_net_card, data, n, static_cast<int32_t>(n / 79));
      if (name == "CNetComposeElement.bin") ImportNetComposes(&gd.m_net_compose, data, n, static_cast<int32_t>(n / 16));
      if (name == "CNetUserCardElement.bin")
        ImportNetUserCards(&gd.m_net_user_card, data, n, static_cast<int32_t>(n / 24));
      if (name == "CNetHistoryElement.bin") ImportNetHistory(&gd.m_net_history, data, n, static_cast<int32_t>(n / 176));
      if (name == "CNetRankingElement.bin") ImportNetRanking(&gd.m_net_ranking, data, n);
      if (name == "CNetConfig.bin") ImportNetConfig(data, n);
    }
  }
  void TearDown() override {
    g_compose_base_card = nullptr;
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
};

// A "%d" row shows its value, or nothing ("" or "－") when it has none.
bool ShowsValue(const std::string& text, int32_t value) {
  if (text == std::to_string(value)) return true;
  return value == -1 && (text.empty() || text == "－"_sj);
}

TEST_F(ColumnSweep, EveryRowOverTheSampleRecords) {
  // The sample must reach every table, or the sweep proves little.
  for (const Table& t : column_tests::AllTables()) {
    if (t.fn == SelectionColumnTable) continue;
    EXPECT_FALSE(t.items().empty()) << t.name;
  }
  int cells = 0;
  for (const CNetUserCard* base :
       {static_cast<const CNetUserCard*>(nullptr), static_cast<const CNetUserCard*>(GetNetUserCard(0))}) {
    g_compose_base_card = base;
    for (bool record_mode : {false, true}) {
      SelectionFlow flow;
      flow.Init();
      flow.m_record_mode = flow.m_saved_progress = record_mode ? 1 : 0;
      ScopedSelectionFlow running(&flow);
      for (const Table& t : column_tests::AllTables()) {
        std::vector<CObject*> items;
        const std::vector<CObject*> all = t.items();
        for (size_t i = 0; i < all.size(); ++i) {
          // Officers: the records in use and every hundredth unused one.
          if (t.fn == OfficerColumnTable && !all[i]->IsValid() && i % 100 != 0) continue;
          items.push_back(all[i]);
        }
        items.push_back(nullptr);
        for (int r = 0; r < t.rows; ++r) {
          const ListColumn* row = t.fn(r);
          if (!row->m_text) continue;
          const bool number_row = std::find(t.number_rows.begin(), t.number_rows.end(), r) != t.number_rows.end();
          for (CObject* item : items) {
            const char* text = row->m_text(item);
            ASSERT_NE(nullptr, text) << t.name << " row " << r;
            const int32_t value = row->m_value(item);
            ASSERT_LE(std::strlen(text), 255u) << t.name << " row " << r;
            ASSERT_TRUE(column_tests::WholeCharacters(text)) << t.name << " row " << r;
            if (number_row) {
              EXPECT_TRUE(ShowsValue(text, value)) << t.name << " row " << r << ": \"" << text << "\" " << value;
            }
            ++cells;
          }
        }
      }
    }
  }
  EXPECT_GT(cells, 100000);
}

}  // namespace
