/*
 * Builds the AI's key-point and map-flag resources as bytes and runs a battle on them. Records
 * made by KeyPoint are laid out by EncodeKeyPoint and the two resource functions, and OpenBattle
 * puts the results among the sample map's resources before the world opens. OpenBattle has to come
 * first, since Load and Make work on world_.
 */
#include "tests/battle/ai/map_info_fixture.h"

#include "tests/battle/support/unit_data.h"

namespace battle::ai::test {

namespace {

void PutLe32(std::string* out, uint32_t v) {
  // The low byte goes out first whatever the host's byte order: 0x140 becomes 40 01 00 00.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

BtlAlgoKeyPoint KeyPoint(int32_t x, int32_t y, std::initializer_list<std::pair<int, int>> lines,
                         std::initializer_list<std::pair<int, int>> routes, uint32_t flags, int32_t gate_dir) {
  BtlAlgoKeyPoint k;
  k.x = x;
  k.y = y;
  for (const auto& [line, weight] : lines) k.line_weight[line] = static_cast<uint8_t>(weight);
  // Lines index their array from 0 but routes count from 1, so {3, 2} stores 2 in route_order[2].
  // A route number of 0 would write in front of the array.
  for (const auto& [route, position] : routes) k.route_order[route - 1] = static_cast<uint8_t>(position);
  k.flags = flags;
  k.gate_dir = gate_dir;
  return k;
}

BtlAlgoKeyPoint OffMap(std::initializer_list<std::pair<int, int>> routes) { return KeyPoint(0, 0, {}, routes); }

std::string EncodeKeyPoint(const BtlAlgoKeyPoint& k) {
  std::string out;
  PutLe32(&out, static_cast<uint32_t>(k.x));
  PutLe32(&out, static_cast<uint32_t>(k.y));
  // The order here is the record's byte layout: 8 bytes of cell, four arrays of 8, then five
  // words, 60 in all.
  for (const uint8_t* bytes : {k.line_weight, k.line_rank, k.line_mark, k.route_order}) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(bytes[i]));
  }
  PutLe32(&out, k.flags);
  PutLe32(&out, static_cast<uint32_t>(k.linked_point));
  PutLe32(&out, static_cast<uint32_t>(k.fallback_point));
  PutLe32(&out, static_cast<uint32_t>(k.gate_dir));
  PutLe32(&out, static_cast<uint32_t>(k.object));
  return out;
}

std::string KeyPointResource(const std::map<int32_t, Block>& blocks) {
  std::string out(30 * kKeyPointBlockBytes, '\0');
  for (const auto& [index, block] : blocks) {
    for (int i = 0; i < kKeyPointCount; ++i) {
      // Each replace swaps a record for one of equal length, so the offsets of later records hold.
      // Battlefields without a block keep their zeros.
      out.replace(index * kKeyPointBlockBytes + i * kKeyPointRecordBytes, kKeyPointRecordBytes,
                  EncodeKeyPoint(block[i]));
    }
  }
  return out;
}

std::string MapFlagsResource(const std::map<int32_t, uint32_t>& flags) {
  std::string out(30 * kMapFlagsRecordBytes, '\0');
  for (const auto& [index, value] : flags) {
    std::string word;
    PutLe32(&word, value);
    out.replace(index * kMapFlagsRecordBytes, 4, word);
  }
  return out;
}

Block CastleBlock() {
  // The place in the list is the record index. Sorting by position gives the routes: route 1 runs
  // 0, 1, 3, 5, 9 and route 3 runs 0, 2, 4, 9.
  return Block{
      KeyPoint(128, 78, {{0, 5}}, {{1, 1}, {3, 1}}, 0x1),      // 0 the keep (side 1)
      KeyPoint(128, 112, {{1, 4}}, {{1, 2}}, 0x40 | 0x80, 1),  // 1 south gate
      KeyPoint(100, 88, {{1, 3}}, {{3, 2}}, 0x40, 3),          // 2 west gate
      KeyPoint(128, 122, {{2, 2}}, {{1, 3}}, 0x10),            // 3 a point before the south gate
      KeyPoint(78, 148, {{3, 1}}, {{3, 3}}, 0x20),             // 4 west outpost
      KeyPoint(172, 148, {{3, 1}}, {{1, 4}}, 0x100),           // 5 east outpost
      KeyPoint(196, 150, {{3, 1}}, {}, 0x800),                 // 6 a point on the last on-map column
      KeyPoint(197, 100, {}, {}),                              // 7 off the map
      KeyPoint(110, 96, {{0, 2}}, {}, 0x200),                  // 8 inner fort
      KeyPoint(128, 162, {{4, 5}}, {{1, 5}, {3, 4}}, 0x1000),  // 9 the siege camp (side 0)
  };
}

void MapInfoTest::TearDown() {
  // Loaded map informations hold nodes of ai_pool_ and of the grid's path pool, so they go while
  // both still exist.
  infos_.clear();
  ai_pool_.Destroy();
  if (world_ != nullptr) world_->CloseField();
  scope_.reset();
  battle::test::ResetBattleData();
  battle::test::FieldTest::TearDown();
}

void MapInfoTest::OpenBattle(int32_t map, const std::map<int32_t, Block>& blocks,
                             const std::map<int32_t, uint32_t>& flags) {
  battle::test::LoadSampleBattleData();
  std::map<uint32_t, std::string> resources = SampleMap(map);
  for (auto& [id, bytes] : battle::test::FormationResources()) resources[id] = bytes;
  // Assigned after the sample map's entries, so these bytes win where an id is already present.
  resources[kKeyPointResource] = KeyPointResource(blocks);
  resources[kMapFlagsResource] = MapFlagsResource(flags);
  OpenArchives(resources);
  world_ = OpenWorld(map, 5);
  ASSERT_NE(nullptr, world_);
  scope_ = std::make_unique<BattleWorldScope>(world_);
  ASSERT_EQ(1, world_->units().LoadFormationTables());
  ASSERT_EQ(1, world_->units().Open());
  world_->links().advice = &advice_;
  ASSERT_EQ(1, ai_pool_.Create(world_->allocator()));
}

CBtlAlgoMapInfo* MapInfoTest::Load(int32_t map_number) {
  // Held by pointer, so earlier results stay valid when a test loads several maps.
  infos_.push_back(std::make_unique<CBtlAlgoMapInfo>(&ai_pool_));
  CBtlAlgoMapInfo* info = infos_.back().get();
  info->SetUnitLink(&table_);
  EXPECT_EQ(1, info->Load(world_->allocator(), map_number));
  return info;
}

BtlSetupOfficer& MapInfoTest::Entry(int32_t troops, int32_t leadership) {
  entries_.push_back(std::make_unique<BtlSetupOfficer>());
  BtlSetupOfficer& e = *entries_.back();
  e.m_in_use = 1;
  // The entry is already in the list, so ids start at 1 and differ.
  e.m_officer_id = static_cast<int32_t>(entries_.size());
  e.m_unit_branch = 0;
  e.m_routed_branch = 0;
  e.m_troops = troops;
  e.m_vitality_percent = 100;
  e.m_leadership = leadership;
  e.m_war = 50;
  e.m_intelligence = 50;
  e.m_tactic_id = 3;
  return e;
}

CUnitFormation* MapInfoTest::Make(int32_t slot, FieldPos at, int32_t troops) {
  // Slots 0 to 15 give side 0 and 16 to 31 side 1: 21 >> 4 is 1.
  const int side = slot >> 4 & 1;
  EXPECT_EQ(1, world_->units().CreateUnit(slot, &Entry(troops), side, side * 10));
  CUnitFormation* u = world_->units().GetUnit(slot);
  if (u != nullptr) u->PlaceAt(at, {32768, 0});
  return u;
}

}  // namespace battle::ai::test
