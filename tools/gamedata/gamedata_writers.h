// Writers of the game data's files and service blobs, for the sample-data
// generator, the tests and the fuzz seeds. They store records built with
// record_builders.h through the program's own container and scrambler
// code, so what they write is what the program reads.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/datafiles/datafile_writers.h"
#include "tools/gamedata/record_builders.h"

namespace gamedata_tools {

// The scenario blocks and the shape of the table each one feeds.
struct BlockShape {
  int block;
  int capacity;
  int record_bytes;
  bool counted;  // stored as `count` records; the others as the whole array
};
// 149 (header) and 137 (progress) come first, then the tables by id.
const std::vector<BlockShape>& ScenarioBlockShapes();
const BlockShape* FindBlockShape(int block);

// Scenario blocks: whole arrays of zero records (action units in the empty
// pattern) for the plain tables, `count` records for the counted ones.
class ScenarioWriter {
 public:
  ScenarioWriter();

  // Record `index` of the table of `block` (149 and 137: index 0). A counted
  // table grows to index + 1 records. False (and error()) for an unknown
  // block, an index outside the table, a record of another size or a
  // builder that refused a value.
  bool SetRecord(int block, int index, const RecordBuilder& record);
  bool SetRecordBytes(int block, int index, const std::string& bytes);
  // Replaces a block's bytes whole (any size).
  void SetBlock(int block, std::string bytes);
  void RemoveBlock(int block);
  // The order the container lists its blocks in (ids without a block are
  // skipped; blocks not named follow in their default order). Ids that no
  // table knows may be listed with SetBlock.
  void SetOrder(std::vector<int> order) { order_ = std::move(order); }

  const std::string* Block(int block) const;
  std::vector<datafiles::Chunk> Chunks() const;
  std::string Bytes() const;
  bool Write(const std::string& path) const;
  const std::string& error() const { return error_; }

 private:
  std::map<int, std::string> blocks_;
  std::vector<int> order_;
  std::string error_;
};

// The tuning-constant file: record i = {i, values[i]}, the second pass
// applied, stored as block 127 of a chunk container.
inline constexpr int kAdjustParamCount = 468;
using AdjustParamValues = std::array<int32_t, kAdjustParamCount>;
std::string AdjustParamRecords(const AdjustParamValues& values);
std::string AdjustParamFileBytes(const AdjustParamValues& values);
bool WriteAdjustParamFile(const std::string& path, const AdjustParamValues& values);

// Service blobs: the inverse of the program's import maps.
// The tuning blob: a 24-byte head (zero) and n records {key, value}.
std::string TuningBlob(const std::vector<std::pair<int32_t, int32_t>>& records);

struct TacticEntry {
  uint32_t vertical_radius = 0, horizontal_radius = 0, area_distance = 0;
  uint32_t base_time = 0, time_coefficient = 0;
  uint8_t cost = 0, target_side = 0, leadership_modifier = 0;
  std::array<uint8_t, 11> modifiers{};  // ten modifiers and the troop factor
  uint8_t damage_type = 0;
  std::array<uint8_t, 5> flags{};
  uint8_t value3 = 0, continuing = 0, value5 = 0;
};
std::string TacticEntryBytes(const TacticEntry& entry);  // 60 bytes

struct HisakuEntry {
  uint32_t value = 0;  // word 88 bits 9..28
  uint8_t flag = 0;    // word 84 bits 19..25 (1 when non-zero)
  int8_t cost = 0;     // word 68 bits 0..16
};
std::string HisakuEntryBytes(const HisakuEntry& entry);  // 16 bytes

struct HeikaEntry {
  uint8_t mobility = 0, range = 0;
  uint16_t attack = 0, indirect_attack = 0, destruction = 0, defence = 0;
  uint32_t time_before = 0, time_after = 0, further_value = 0;
};
std::string HeikaEntryBytes(const HeikaEntry& entry);  // 32 bytes

// Records back to back (the online tables' blobs).
std::string Concat(const std::vector<std::string>& records);
template <class Builder>
std::string ConcatRecords(const std::vector<Builder>& records) {
  std::string out;
  for (const Builder& r : records) out += r.bytes();
  return out;
}

}  // namespace gamedata_tools
