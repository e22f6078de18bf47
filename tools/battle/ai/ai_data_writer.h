// Writers of the battle AI's data resources: the key-point records of
// resource 46, the map flags of resource 47 and the tactic tables of
// resources 48 and 49, with the sample contents the sample tree carries.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace battle_tools {

// One 60-byte key-point record. The setters refuse values outside their
// range (returning false, the record unchanged) unless raw mode is on, so
// that tests can build malformed records.
class KeyPointRecordBuilder {
 public:
  explicit KeyPointRecordBuilder(bool raw = false) : raw_(raw) {}
  bool x(int32_t v) { return Set(&x_, v, 0, 255); }
  bool y(int32_t v) { return Set(&y_, v, 0, 255); }
  bool line_weight(int line, int32_t v) { return SetByte(line_weight_, line, v); }
  bool line_rank(int line, int32_t v) { return SetByte(line_rank_, line, v); }
  bool line_mark(int line, int32_t v) { return SetByte(line_mark_, line, v); }
  // Route 1..8, 1-based position on it (0: not on it).
  bool route_order(int route, int32_t v) { return SetByte(route_order_, route - 1, v, 10); }
  bool flags(uint32_t v);
  bool linked_point(int32_t v) { return SetPoint(&linked_point_, v); }
  bool fallback_point(int32_t v) { return SetPoint(&fallback_point_, v); }
  bool gate_dir(int32_t v) { return Set(&gate_dir_, v, 0, 3); }
  // The 60 little-endian bytes (object word 0).
  std::string Bytes() const;

 private:
  bool Set(int32_t* field, int32_t v, int32_t lo, int32_t hi);
  bool SetByte(uint8_t* bytes, int index, int32_t v, int32_t hi = 255);
  bool SetPoint(int32_t* field, int32_t v);

  bool raw_;
  int32_t x_ = 0, y_ = 0;
  uint8_t line_weight_[8] = {}, line_rank_[8] = {}, line_mark_[8] = {}, route_order_[8] = {};
  uint32_t flags_ = 0;
  int32_t linked_point_ = 255, fallback_point_ = 255, gate_dir_ = 0;
};

// Resource 46: 30 record indexes x 10 records; indexes not given are zero.
std::string KeyPointResource(const std::map<int32_t, std::string>& blocks_by_index);
// Resource 47: 30 records of 60 bytes whose first word is the map flags.
std::string MapFlagsResource(const std::map<int32_t, uint32_t>& flags_by_index);
// Resource 48: 69 records {i32 priority, i32 condition kind}.
class TacticAiTableWriter {
 public:
  void Set(int32_t tactic, int32_t priority, int32_t condition_kind);
  std::string Bytes() const;

 private:
  int32_t rows_[69][2] = {};
};

// The sample contents.
// The ten records (600 bytes) of map 14, 45, 46 or 47, derived from its
// layout; empty for any other map.
std::string SampleKeyPointBlock(int32_t map);
std::string SampleKeyPointResource();
std::string SampleMapFlagsResource();
std::string SampleTacticAiTable();
// Resource 49: 69 x 69 i32, kept by the AI and read by nothing.
std::string SampleTacticMatrix();

}  // namespace battle_tools
