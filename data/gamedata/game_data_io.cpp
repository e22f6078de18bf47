/*
 * Moves the game records between memory and two kinds of file: scenario containers, read by block
 * id, and the save stream, written and read in sequence. The tables call the four transfer helpers
 * from their own load and save methods, and CGameData drives the tables through the save stream
 * one after another. The scenario helpers compare a block's size with the array before touching
 * it, while the save helpers take the byte count from the caller.
 */
#include "data/gamedata/game_data.h"
#include "data/resources/game_config.h"
#include "data/resources/save_data_file.h"
#include "foundation/err_log.h"
#include "foundation/lnk_file.h"
#include "foundation/ring_strings.h"

using namespace gamedata;

// Block transfers of the tables.

namespace gamedata {

namespace {
// A block that would overrun its array is refused whole: reading only a
// prefix is not possible, as the scrambler's last step depends on how many
// bytes remain.
bool BlockFits(CLnkFile* file, int id, size_t capacity_bytes) {
  // A block exactly as large as the array still fits.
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

// The count comes from the block's size: 130 bytes of 40-byte records give 3, the division
// dropping the partial record, though the read still brings in the 130 bytes. The count is stored
// before the read, so a failed read leaves the new count in place.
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

// The save stream.

void CGameData::WriteSave(CSaveDataFile* file) {
  // The helpers pass no id or name with a block, so position alone tells the tables apart. Any
  // table added, removed or moved here needs the same change in ReadSave.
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
  // A CCountedTable sizes its read from the count it holds at that moment, so that count must
  // already equal the one in force when the save was written; otherwise the tables after it are
  // read from the wrong place.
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
  // The scenario number is taken from the header just loaded, so this must come after the header
  // read.
  g_game.m_current_scenario = static_cast<uint8_t>(header::ScenarioNumber::Get(m_header));
}
