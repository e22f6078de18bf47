#include "data/gamedata/scenario.h"

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/message_service.h"
#include "data/resources/game_config.h"
#include "data/resources/save_data_file.h"
#include "data/resources/scenario_file.h"
#include "foundation/err_log.h"
#include "foundation/ring_strings.h"
#include "platform/sj.h"

using namespace gamedata;

// Block transfers of the tables.

namespace gamedata {

namespace {
// A block that would overrun its array is refused whole: reading only a
// prefix is not possible, as the scrambler's last step depends on how many
// bytes remain.
bool BlockFits(CLnkFile* file, int id, size_t capacity_bytes) {
  if (file->GetBlockSize(id) <= capacity_bytes) return true;
  g_err_log.Write(g_ring_strings.Format("block %d too large\n", id));
  return false;
}
}  // namespace

int ReadTableBlock(CLnkFile* file, int id, void* records, size_t capacity_bytes) {
  if (file == nullptr) return 0;
  if (!BlockFits(file, id, capacity_bytes)) return -1;
  return file->ReadBlock(id, records);
}

int ReadCountedTableBlock(CLnkFile* file, int id, void* records, int record_bytes, int capacity, int32_t* count) {
  if (file == nullptr) return 0;
  if (!BlockFits(file, id, static_cast<size_t>(capacity) * record_bytes)) return -1;
  *count = static_cast<int32_t>(file->GetBlockSize(id) / static_cast<uint32_t>(record_bytes));
  return file->ReadBlock(id, records);
}

void WriteSaveRecords(CSaveDataFile* file, const void* data, size_t bytes) {
  file->WriteBlock(data, static_cast<uint32_t>(bytes));
}

void ReadSaveRecords(CSaveDataFile* file, void* data, size_t bytes) {
  file->ReadBlock(data, static_cast<uint32_t>(bytes));
}

}  // namespace gamedata

// Scenario loading.

int LoadScenario(int scenario) {
  CScenarioFile file;
  if (!file.OpenScenario(scenario)) return 0;
  return ReadScenarioBlocks(scenario, &file);
  // The file's destructor gives the block table back and closes it.
}

int ReadScenarioBlocks(int scenario, CLnkFile* file) {
  CGameData& gd = g_game_data;
  if (file == nullptr || ReadTableBlock(file, 149, gd.header(), CGameData::kHeaderBytes) != 1) return 0;
  if (header::ScenarioNumber::Get(gd.header()) != scenario) {
    ShowMessageAndWait("無効なシナリオデータのため\n読み込めません"_sj, nullptr, 1, 0);
    return 0;
  }
  const int ids = file->entry_count() - 1;
  for (int position = 0; position < ids; ++position) {
    const int id = file->GetBlockId(position);
    switch (id) {
      case 128: gd.m_action_unit.LoadScenarioBlock(file); break;
      case 129: gd.m_butai.LoadScenarioBlock(file); break;
      case 130: gd.m_city.LoadScenarioBlock(file); break;
      case 132: gd.m_city_type.LoadScenarioBlock(file); break;
      case 133: gd.m_district.LoadScenarioBlock(file); break;
      case 134: gd.m_event_save_data.LoadScenarioBlock(file); break;
      case 135: gd.m_force.LoadScenarioBlock(file); break;
      case 137:
        if (ReadTableBlock(file, 137, gd.progress(), CGameData::kProgressBytes) != 1) return 0;
        break;
      case 138: gd.m_gunzei.LoadScenarioBlock(file); break;
      case 139: gd.m_heika.LoadScenarioBlock(file); break;
      case 140: gd.m_hisaku.LoadScenarioBlock(file); break;
      case 141: gd.m_house.LoadScenarioBlock(file); break;
      case 142: gd.m_house_design.LoadScenarioBlock(file); break;
      case 143: gd.m_item.LoadScenarioBlock(file); break;
      case 144: gd.m_kingdom.LoadScenarioBlock(file); break;
      case 146: gd.m_person.LoadScenarioBlock(file); break;
      case 147: gd.m_rank.LoadScenarioBlock(file); break;
      case 148: gd.m_result.LoadScenarioBlock(file); break;
      case 150: gd.m_single_combat_card.LoadScenarioBlock(file); break;
      case 151: gd.m_skill.LoadScenarioBlock(file); break;
      case 152: gd.m_tactics.LoadScenarioBlock(file); break;
      case 153: gd.m_technology.LoadScenarioBlock(file); break;
      case 155: gd.m_make_name.LoadScenarioBlock(file); break;
      case 156: gd.m_kaisou_data.LoadScenarioBlock(file); break;
      case 157: gd.m_kaisou_data_kind.LoadScenarioBlock(file); break;
      case 159: gd.m_petition.LoadScenarioBlock(file); break;
      default: break;  // 131, 136, 145, 149, 154, 158 and ids outside 128..159
    }
  }
  return 1;
}

void LinkAllGameData() { g_game_data.LinkAll(); }

// The save stream.

void CGameData::WriteSave(CSaveDataFile* file) {
  WriteSaveRecords(file, m_header, kHeaderBytes);
  WriteSaveRecords(file, progress(), kProgressBytes);
  m_action_unit.WriteSave(file);
  m_butai.WriteSave(file);
  m_city.WriteSave(file);
  m_city_type.WriteSave(file);
  m_district.WriteSave(file);
  m_force.WriteSave(file);
  m_gunzei.WriteSave(file);
  m_house.WriteSave(file);
  m_house_design.WriteSave(file);
  m_hisaku.WriteSave(file);
  m_heika.WriteSave(file);
  m_item.WriteSave(file);
  m_kingdom.WriteSave(file);
  m_person.WriteSave(file);
  m_rank.WriteSave(file);
  m_result.WriteSave(file);
  m_single_combat_card.WriteSave(file);
  m_skill.WriteSave(file);
  m_tactics.WriteSave(file);
  m_technology.WriteSave(file);
  m_kaisou_data_kind.WriteSave(file);
  m_kaisou_data.WriteSave(file);
  m_event_save_data.WriteSave(file);
  m_person_biography.WriteSave(file);
}

void CGameData::ReadSave(CSaveDataFile* file) {
  ReadSaveRecords(file, m_header, kHeaderBytes);
  ReadSaveRecords(file, progress(), kProgressBytes);
  m_action_unit.ReadSave(file);
  m_butai.ReadSave(file);
  m_city.ReadSave(file);
  m_city_type.ReadSave(file);
  m_district.ReadSave(file);
  m_force.ReadSave(file);
  m_gunzei.ReadSave(file);
  m_house.ReadSave(file);
  m_house_design.ReadSave(file);
  m_hisaku.ReadSave(file);
  m_heika.ReadSave(file);
  m_item.ReadSave(file);
  m_kingdom.ReadSave(file);
  m_person.ReadSave(file);
  m_rank.ReadSave(file);
  m_result.ReadSave(file);
  m_single_combat_card.ReadSave(file);
  m_skill.ReadSave(file);
  m_tactics.ReadSave(file);
  m_technology.ReadSave(file);
  m_kaisou_data_kind.ReadSave(file);
  m_kaisou_data.ReadSave(file);
  m_event_save_data.ReadSave(file);
  m_person_biography.ReadSave(file);
  g_game.m_current_scenario = static_cast<uint8_t>(header::ScenarioNumber::Get(m_header));
}

// The tuning-constant file.

void CAdjustParamElement::Link() { Load(); }

int CAdjustParamElement::Load() {
  CScenarioFile file;
  if (!file.OpenAdjustParam()) return 0;
  for (int i = 0; i < kCapacity; ++i) adjust_param::Value::Set(Record(i), 0);
  LinkWrappers();
  LoadScenarioBlock(&file);
  return 1;
}

int CAdjustParamElement::LoadScenarioBlock(CLnkFile* file) {
  if (file == nullptr || file->FindBlock(kBlockId) < 0) return 0;
  const uint32_t size = file->GetBlockSize(kBlockId);
  if (size != kArrayBytes) {
    g_err_log.Write(g_ring_strings.Format("block %d has %d bytes, not %d\n", kBlockId, static_cast<int>(size),
                                          static_cast<int>(kArrayBytes)));
    return 0;
  }
  if (file->ReadBlock(kBlockId, m_records) != 1) return 0;
  AdjustParamSecondPass(kArrayBytes, m_records);
  return 1;
}

int LinkAdjustParamTable() { return g_adjust_param.Load(); }
