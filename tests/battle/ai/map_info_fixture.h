// A battle on one of the sample maps with the AI's key-point and map-flag
// resources (46, 47) written by code, units made in code, the AI's own
// keyed-list pool and a unit table standing in for the driver's.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "battle/ai/map_info.h"
#include "battle/field/field_objects.h"
#include "battle/field/keyed_list.h"
#include "battle/field/obj_manager.h"
#include "battle/units/setup_officer.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/recording_advice.h"

namespace battle::ai::test {

using Block = std::array<BtlAlgoKeyPoint, kKeyPointCount>;

inline constexpr uint32_t kRunTimeBits = kPointHeldBy0 | kPointHeldBy1 | kPointThreatened | kPointClaimed;

// A record on cell (x, y) with {line, weight} and {route, position} pairs.
BtlAlgoKeyPoint KeyPoint(int32_t x, int32_t y, std::initializer_list<std::pair<int, int>> lines,
                         std::initializer_list<std::pair<int, int>> routes, uint32_t flags = 0, int32_t gate_dir = 0);
// An off-map record (cell 0, 0) carrying only route positions.
BtlAlgoKeyPoint OffMap(std::initializer_list<std::pair<int, int>> routes = {});

// The 60-byte little-endian form of a record, and resources 46 and 47 of
// 30 battlefields (records at the given indexes, zeros elsewhere).
std::string EncodeKeyPoint(const BtlAlgoKeyPoint& k);
std::string KeyPointResource(const std::map<int32_t, Block>& blocks);
std::string MapFlagsResource(const std::map<int32_t, uint32_t>& flags);

// The castle of sample map 46 (record index 28): keep and siege camp,
// south and west gates on line 1, a point, three forts and an off-map
// record; routes 1 and 3, route 2 empty.
Block CastleBlock();

// The driver's unit table, as the map information sees it.
class FakeUnitTable final : public AiUnitLink {
 public:
  void SetNearestPointObject(const CUnitFormation& unit, IBtlFocusableObj* object) override {
    nearest[unit.m_slot & 31] = object;
    ++writes;
  }
  IBtlFocusableObj* NearestPointObject(const CUnitFormation& unit) const override { return nearest[unit.m_slot & 31]; }
  const BtlAlgoRoute* RouteOf(const CUnitFormation& unit) const override { return route[unit.m_slot & 31]; }
  int32_t UnitPower(const CUnitFormation* unit) const override { return unit == nullptr ? 1 : 3 + unit->m_slot; }
  int32_t ScaleUnitPower(int32_t a, int32_t b) const override {
    const int64_t v = static_cast<int64_t>(a) * b / 56250;
    return v < 1 ? 1 : (v > 255 ? 255 : static_cast<int32_t>(v));
  }

  IBtlFocusableObj* nearest[32] = {};
  const BtlAlgoRoute* route[32] = {};
  int writes = 0;
};

class MapInfoTest : public battle::test::FieldTest {
 protected:
  void TearDown() override;

  // Opens sample map `map` (battle mode 5) with the records and map flags
  // given, the formation tables, the unit manager and the AI's pool.
  void OpenBattle(int32_t map, const std::map<int32_t, Block>& blocks, const std::map<int32_t, uint32_t>& flags = {});
  // A map information loaded for `map_number` (its records) on the open
  // battle; kept until the test ends.
  CBtlAlgoMapInfo* Load(int32_t map_number);

  BtlSetupOfficer& Entry(int32_t troops, int32_t leadership = 50);
  // A unit in `slot` (side = bit 4) placed at `at`.
  CUnitFormation* Make(int32_t slot, FieldPos at, int32_t troops = 1000);
  // Sample map 46 with the castle records (plus `more`), loaded.
  void OpenCastle(const std::map<int32_t, Block>& more = {}) {
    std::map<int32_t, Block> blocks = more;
    blocks[28] = CastleBlock();
    OpenBattle(46, blocks);
    info_ = Load(46);
  }
  uint32_t& F(int i) { return info_->m_records[i].flags; }
  void ClearRunTimeBits() {
    for (int i = 0; i < kKeyPointCount; ++i) F(i) &= ~kRunTimeBits;
  }
  CBtlObjDoor* Gate(int index) { return world_->objects().gates[index]; }
  CBtlObjHeadQuarters* Hq(int side) { return GetHeadQuarters(side); }
  BtlTerrainCell* Cell(int32_t x, int32_t y) { return world_->grid().GetCell({x, y}); }

  BattleWorld* world_ = nullptr;
  CBtlAlgoMapInfo* info_ = nullptr;
  std::unique_ptr<BattleWorldScope> scope_;
  KeyedListNodePool ai_pool_;
  FakeUnitTable table_;
  std::vector<std::unique_ptr<CBtlAlgoMapInfo>> infos_;
  std::vector<std::unique_ptr<BtlSetupOfficer>> entries_;
  battle::test::RecordingAdvice advice_;
};

// Cell of a record as a field position (the own point objects' place).
inline FieldPos CellPosOf(int32_t x, int32_t y) { return {x * 51200, y * 51200}; }

}  // namespace battle::ai::test

namespace battle::ai::test {
// The suite of the map information's tests.
using BattleAiMapInfo = MapInfoTest;
}  // namespace battle::ai::test
