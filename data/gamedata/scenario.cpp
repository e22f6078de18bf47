/*
 * Fills the global game data object from an open scenario container. The header block is read
 * first and must carry the requested scenario number; the other blocks are then taken in stored
 * order and handed by id to the table that holds them. Neither loading function links the tables;
 * LinkAllGameData does that as a separate step.
 */
#include "data/gamedata/scenario.h"

#include "data/gamedata/message_service.h"
#include "data/resources/scenario_file.h"
#include "foundation/err_log.h"
#include "foundation/ring_strings.h"
#include "platform/sj.h"

using namespace gamedata;

// Scenario loading.

int LoadScenario(int scenario) {
  CScenarioFile file;
  if (!file.OpenScenario(scenario)) return 0;
  return ReadScenarioBlocks(scenario, &file);
  // The file's destructor gives the block table back and closes it.
}

// Blocks replace the live data as the walk goes and nothing is rolled back, so a 0 from block 137
// leaves the tables fed before it already changed.
int ReadScenarioBlocks(int scenario, CLnkFile* file) {
  CGameData& gd = g_game_data;
  if (file == nullptr || ReadTableBlock(file, 149, gd.header(), CGameData::kHeaderBytes) != 1) return 0;
  // The block is already in the live header here, so a refusal leaves the new file's header beside
  // the old tables. The number is a signed byte, so a scenario above 127 cannot match.
  if (header::ScenarioNumber::Get(gd.header()) != scenario) {
    ShowMessageAndWait("無効なシナリオデータのため\n読み込めません"_sj, nullptr, 1, 0);
    return 0;
  }
  // The last entry is left out of the walk: with 5 entries, positions 0 to 3 are visited.
  const int ids = file->entry_count() - 1;
  for (int position = 0; position < ids; ++position) {
    const int id = file->GetBlockId(position);
    switch (id) {
      case 128:
        gd.m_action_unit.LoadScenarioBlock(file);
        break;
      case 129:
        gd.m_butai.LoadScenarioBlock(file);
        break;
      case 130:
        gd.m_city.LoadScenarioBlock(file);
        break;
      case 132:
        gd.m_city_type.LoadScenarioBlock(file);
        break;
      case 133:
        gd.m_district.LoadScenarioBlock(file);
        break;
      case 134:
        gd.m_event_save_data.LoadScenarioBlock(file);
        break;
      case 135:
        gd.m_force.LoadScenarioBlock(file);
        break;
      case 137:
        if (ReadTableBlock(file, 137, gd.progress(), CGameData::kProgressBytes) != 1) return 0;
        break;
      case 138:
        gd.m_gunzei.LoadScenarioBlock(file);
        break;
      case 139:
        gd.m_heika.LoadScenarioBlock(file);
        break;
      case 140:
        gd.m_hisaku.LoadScenarioBlock(file);
        break;
      case 141:
        gd.m_house.LoadScenarioBlock(file);
        break;
      case 142:
        gd.m_house_design.LoadScenarioBlock(file);
        break;
      case 143:
        gd.m_item.LoadScenarioBlock(file);
        break;
      case 144:
        gd.m_kingdom.LoadScenarioBlock(file);
        break;
      case 146:
        gd.m_person.LoadScenarioBlock(file);
        break;
      case 147:
        gd.m_rank.LoadScenarioBlock(file);
        break;
      case 148:
        gd.m_result.LoadScenarioBlock(file);
        break;
      case 150:
        gd.m_single_combat_card.LoadScenarioBlock(file);
        break;
      case 151:
        gd.m_skill.LoadScenarioBlock(file);
        break;
      case 152:
        gd.m_tactics.LoadScenarioBlock(file);
        break;
      case 153:
        gd.m_technology.LoadScenarioBlock(file);
        break;
      case 155:
        gd.m_make_name.LoadScenarioBlock(file);
        break;
      case 156:
        gd.m_kaisou_data.LoadScenarioBlock(file);
        break;
      case 157:
        gd.m_kaisou_data_kind.LoadScenarioBlock(file);
        break;
      case 159:
        gd.m_petition.LoadScenarioBlock(file);
        break;
      default:
        break;  // 131, 136, 145, 149, 154, 158 and ids outside 128..159
    }
  }
  // The tables' own results are not looked at, so 1 means the walk reached its end, even if a
  // table refused its block.
  return 1;
}

void LinkAllGameData() { g_game_data.LinkAll(); }
