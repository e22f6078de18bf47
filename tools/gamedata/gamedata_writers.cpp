/*
 * Builds scenario containers, the tuning file and service blobs as byte strings. One shape table
 * drives the scenario side: it sizes the blocks a new ScenarioWriter starts with, bounds each
 * record that is set, and gives the default block order. The setters edit a map of plain block
 * bytes, and scrambling happens only when Chunks is handed to the container code. The first
 * refused record is remembered and stops Write. The blob functions are independent of the writer
 * and place fields at fixed offsets in zeroed strings.
 */
#include "tools/gamedata/gamedata_writers.h"

#include <algorithm>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"

namespace gamedata_tools {

// The order of rows is the default order of blocks in the container, so moving a row changes the
// files written. Blocks 135 and 136 are two arrays over the same force table and share its
// capacity.
const std::vector<BlockShape>& ScenarioBlockShapes() {
  static const std::vector<BlockShape> kShapes = {
      {149, 1, CGameData::kHeaderBytes, false},
      {137, 1, CGameData::kProgressBytes, false},
      {128, CActionUnitElement::kCapacity, CActionUnitElement::kRecordBytes, false},
      {129, CButaiElement::kCapacity, CButaiElement::kRecordBytes, false},
      {130, CCityElement::kCapacity, CCityElement::kRecordBytes, false},
      {132, CCityTypeElement::kCapacity, CCityTypeElement::kRecordBytes, false},
      {133, CDistrictElement::kCapacity, CDistrictElement::kRecordBytes, false},
      {134, CEventSaveDataElement::kCapacity, CEventSaveDataElement::kRecordBytes, false},
      {135, CForceElement::kCapacity, CForceElement::kRecordBytes, false},
      {136, CForceElement::kCapacity, CForceElement::kSecondBytes, false},
      {138, CGunzeiElement::kCapacity, CGunzeiElement::kRecordBytes, false},
      {139, CHeikaElement::kCapacity, CHeikaElement::kRecordBytes, true},
      {140, CHisakuElement::kCapacity, CHisakuElement::kRecordBytes, true},
      {141, CHouseElement::kCapacity, CHouseElement::kRecordBytes, false},
      {142, CHouseDesignElement::kCapacity, CHouseDesignElement::kRecordBytes, false},
      {143, CItemElement::kCapacity, CItemElement::kRecordBytes, false},
      {144, CKingdomElement::kCapacity, CKingdomElement::kRecordBytes, false},
      {146, CPersonElement::kCapacity, CPersonElement::kRecordBytes, false},
      {147, CRankElement::kCapacity, CRankElement::kRecordBytes, false},
      {148, CResultElement::kCapacity, CResultElement::kRecordBytes, false},
      {150, CSingleCombatCardElement::kCapacity, CSingleCombatCardElement::kRecordBytes, false},
      {151, CSkillElement::kCapacity, CSkillElement::kRecordBytes, false},
      {152, CTacticsElement::kCapacity, CTacticsElement::kRecordBytes, true},
      {153, CTechnologyElement::kCapacity, CTechnologyElement::kRecordBytes, false},
      {155, CMakeNameElement::kCapacity, CMakeNameElement::kRecordBytes, false},
      {156, CKaisouDataElement::kCapacity, CKaisouDataElement::kRecordBytes, false},
      {157, CKaisouDataKindElement::kCapacity, CKaisouDataKindElement::kRecordBytes, false},
      {159, CPetitionElement::kCapacity, CPetitionElement::kRecordBytes, false},
  };
  return kShapes;
}

// The pointer refers into the static table and stays valid for the life of the program; null means
// that no table takes the block.
const BlockShape* FindBlockShape(int block) {
  for (const BlockShape& s : ScenarioBlockShapes()) {
    if (s.block == block) return &s;
  }
  return nullptr;
}

ScenarioWriter::ScenarioWriter() {
  for (const BlockShape& s : ScenarioBlockShapes()) {
    // Counted tables start with no records and grow as records are set; the rest start at full
    // capacity.
    if (s.counted) {
      blocks_[s.block] = std::string();
    } else {
      blocks_[s.block] = std::string(static_cast<size_t>(s.capacity) * s.record_bytes, '\0');
    }
  }
  std::string& units = blocks_[128];
  // Unused action units carry their own empty pattern, so every slot gets it in place of the
  // zeros; SetRecord later overwrites single slots.
  for (int i = 0; i < CActionUnitElement::kCapacity; ++i) {
    CActionUnitElement::WriteEmptyRecord(reinterpret_cast<uint8_t*>(units.data()) +
                                         i * CActionUnitElement::kRecordBytes);
  }
}

// A builder that refused a value may hold a half-filled record, so nothing of it is stored and its
// message becomes the writer's error unless an earlier one is kept.
bool ScenarioWriter::SetRecord(int block, int index, const RecordBuilder& record) {
  if (!record.ok()) {
    if (error_.empty()) error_ = record.error();
    return false;
  }
  return SetRecordBytes(block, index, record.bytes());
}

bool ScenarioWriter::SetRecordBytes(int block, int index, const std::string& bytes) {
  const BlockShape* shape = FindBlockShape(block);
  auto fail = [&](const std::string& why) {
    // Only the first failure is kept, as later ones often follow from it.
    if (error_.empty()) error_ = "block " + std::to_string(block) + ": " + why;
    return false;
  };
  if (shape == nullptr) return fail("no table");
  if (index < 0 || index >= shape->capacity) return fail("index " + std::to_string(index) + " outside the table");
  if (bytes.size() != static_cast<size_t>(shape->record_bytes)) return fail("record of the wrong size");
  // Indexing the map brings a removed block back as an empty string, which the resize below then
  // extends just far enough for this record.
  std::string& data = blocks_[block];
  const size_t at = static_cast<size_t>(index) * shape->record_bytes;
  // Setting index 2 in an empty counted table gives three records, the first two all zero.
  // Full-size plain arrays never grow here, because the index was checked against the capacity.
  if (data.size() < at + bytes.size()) data.resize(at + bytes.size(), '\0');
  data.replace(at, bytes.size(), bytes);
  return true;
}

// Neither id nor size is checked, which lets tests and seeds store unknown or misshapen blocks. A
// later SetRecord works on whatever bytes are left here.
void ScenarioWriter::SetBlock(int block, std::string bytes) { blocks_[block] = std::move(bytes); }

void ScenarioWriter::RemoveBlock(int block) { blocks_.erase(block); }

// The pointer stays good until the block is removed or the writer goes away; later edits of the
// block show through it.
const std::string* ScenarioWriter::Block(int block) const {
  auto it = blocks_.find(block);
  return it != blocks_.end() ? &it->second : nullptr;
}

// Ids are gathered in three passes, each skipping those already listed, so a block appears once
// even if the order repeats it. With the order {131, 149, 146, 137, 152}, those present come
// first, then the remaining known tables in shape order.
std::vector<datafiles::Chunk> ScenarioWriter::Chunks() const {
  std::vector<int> ids;
  for (int id : order_) {
    if (blocks_.count(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  for (const BlockShape& s : ScenarioBlockShapes()) {
    if (blocks_.count(s.block) && std::find(ids.begin(), ids.end(), s.block) == ids.end()) ids.push_back(s.block);
  }
  // What is left are ids without a shape that the order did not name; the map yields them in
  // ascending order.
  for (const auto& [id, bytes] : blocks_) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  std::vector<datafiles::Chunk> chunks;
  for (int id : ids) chunks.push_back({static_cast<uint32_t>(id), blocks_.at(id)});
  return chunks;
}

// Does not look at the stored error, so a caller that cares must check error() first.
std::string ScenarioWriter::Bytes() const { return datafiles::ChunkContainerBytes(Chunks()); }

bool ScenarioWriter::Write(const std::string& path) const {
  // The error is never cleared: after one refused record this writer stores no file, even if later
  // records succeed.
  if (!error_.empty()) return false;
  return datafiles::WriteChunkContainer(path, Chunks());
}

// Tuning constants.

std::string AdjustParamRecords(const AdjustParamValues& values) {
  std::string records(CAdjustParamElement::kArrayBytes, '\0');
  auto* p = reinterpret_cast<uint8_t*>(records.data());
  // Each record is its own index followed by the value, 8 bytes in all: constant 206 has its key
  // at byte 1648 and its value at 1652.
  for (int i = 0; i < kAdjustParamCount; ++i) {
    gamedata::StoreLe32(p + 8 * i, static_cast<uint32_t>(i));
    gamedata::StoreLe32(p + 8 * i + 4, static_cast<uint32_t>(values[static_cast<size_t>(i)]));
  }
  return records;
}

std::string AdjustParamFileBytes(const AdjustParamValues& values) {
  std::string block = AdjustParamRecords(values);
  // The second pass changes the plain records in place and must come before the container code,
  // which scrambles the block on top of it.
  AdjustParamSecondPass(block.size(), block.data());
  return datafiles::ChunkContainerBytes({{static_cast<uint32_t>(CAdjustParamElement::kBlockId), block}});
}

bool WriteAdjustParamFile(const std::string& path, const AdjustParamValues& values) {
  std::string block = AdjustParamRecords(values);
  AdjustParamSecondPass(block.size(), block.data());
  return datafiles::WriteChunkContainer(path, {{static_cast<uint32_t>(CAdjustParamElement::kBlockId), block}});
}

// Service blobs.

namespace {
// The caller must make sure that all four bytes from `at` lie inside the string; nothing is
// checked here.
void Put32(std::string& s, size_t at, uint32_t v) { gamedata::StoreLe32(reinterpret_cast<uint8_t*>(s.data()) + at, v); }
void Put16(std::string& s, size_t at, uint16_t v) { gamedata::StoreLe16(reinterpret_cast<uint8_t*>(s.data()) + at, v); }
}  // namespace

// Records keep the given order, keys and repeats, and neither the second pass nor scrambling is
// applied. Three records give 24 + 3 * 8 = 48 bytes.
std::string TuningBlob(const std::vector<std::pair<int32_t, int32_t>>& records) {
  std::string blob(kAdjustParamBlobHead + 8 * records.size(), '\0');
  for (size_t i = 0; i < records.size(); ++i) {
    Put32(blob, kAdjustParamBlobHead + 8 * i, static_cast<uint32_t>(records[i].first));
    Put32(blob, kAdjustParamBlobHead + 8 * i + 4, static_cast<uint32_t>(records[i].second));
  }
  return blob;
}

std::string TacticEntryBytes(const TacticEntry& e) {
  std::string s(60, '\0');
  Put32(s, 4, e.vertical_radius);
  Put32(s, 8, e.horizontal_radius);
  Put32(s, 12, e.area_distance);
  Put32(s, 16, e.base_time);
  Put32(s, 20, e.time_coefficient);
  s[24] = static_cast<char>(e.cost);
  s[25] = static_cast<char>(e.target_side);
  s[27] = static_cast<char>(e.leadership_modifier);
  for (size_t k = 0; k < e.modifiers.size(); ++k) s[28 + k] = static_cast<char>(e.modifiers[k]);
  s[39] = static_cast<char>(e.damage_type);
  for (size_t k = 0; k < e.flags.size(); ++k) s[40 + k] = static_cast<char>(e.flags[k]);
  s[45] = static_cast<char>(e.value3);
  s[51] = static_cast<char>(e.continuing);
  s[52] = static_cast<char>(e.value5);
  return s;
}

// Bytes 0..3 and 10..15 stay zero. A negative cost is stored in two's complement, -1 as FF.
std::string HisakuEntryBytes(const HisakuEntry& e) {
  std::string s(16, '\0');
  Put32(s, 4, e.value);
  s[8] = static_cast<char>(e.flag);
  s[9] = static_cast<char>(e.cost);
  return s;
}

// Bytes 0..3 and 6..11 stay zero; the 16-bit values sit at 12..19 and the 32-bit ones at 20..31.
std::string HeikaEntryBytes(const HeikaEntry& e) {
  std::string s(32, '\0');
  s[4] = static_cast<char>(e.mobility);
  s[5] = static_cast<char>(e.range);
  Put16(s, 12, e.attack);
  Put16(s, 14, e.indirect_attack);
  Put16(s, 16, e.destruction);
  Put16(s, 18, e.defence);
  Put32(s, 20, e.time_before);
  Put32(s, 24, e.time_after);
  Put32(s, 28, e.further_value);
  return s;
}

// Adds no count or separator, so whoever sends the blob has to supply the number of records.
std::string Concat(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += r;
  return out;
}

}  // namespace gamedata_tools
