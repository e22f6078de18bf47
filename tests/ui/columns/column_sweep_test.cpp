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
#include "tests/ui/columns/sample_game_data.h"
#include "tools/gamedata/sample_content.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_modes.h"

namespace {

using column_tests::Table;

class ColumnSweep : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(column_tests::LoadSampleGameData()); }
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
