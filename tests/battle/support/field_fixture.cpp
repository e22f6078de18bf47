/*
 * Opens worlds either on generated map resources or on a grid painted in code. On the first path
 * OpenArchives writes and opens the resources that SampleMap or SampleMaps built, and OpenWorld
 * then loads a field, so the archives come first. CodeGrid needs none: it starts with one kind
 * everywhere, Paint changes cells, and Open prepares the painted grid.
 */
#include "tests/battle/support/field_fixture.h"

#include <gtest/gtest.h>

#include "battle/field/obj_manager.h"

namespace battle::test {

void FieldTest::OpenArchives(const std::map<uint32_t, std::string>& by_id) {
  ReleaseResourceArchivesForTesting();
  WriteArchives(by_id);
  ASSERT_EQ(1, OpenResourceArchives());
}

const std::map<uint32_t, std::string>& FieldTest::SampleMaps() {
  static const std::map<uint32_t, std::string> all = [] {
    std::map<uint32_t, std::string> out;
    for (int32_t map : battle_tools::LayoutMaps()) {
      for (const auto& [id, bytes] : SampleMap(map)) out[id] = bytes;
    }
    return out;
  }();
  return all;
}

const std::map<uint32_t, std::string>& FieldTest::SampleMap(int32_t map) {
  static std::map<int32_t, std::map<uint32_t, std::string>> cache;
  auto it = cache.find(map);
  if (it == cache.end()) {
    // `map` must have a layout. Adding further maps does not move this entry, so references
    // returned earlier stay valid.
    it = cache.emplace(map, battle_tools::WriteMapResources(map, *battle_tools::FindLayout(map))).first;
  }
  return it->second;
}

BattleWorld* FieldTest::TryOpenWorld(int32_t map, int32_t mode, int* result) {
  // The fixture owns the world even when its field fails to open.
  worlds_.push_back(std::make_unique<OwnedWorld>());
  BattleWorld* world = worlds_.back()->world.get();
  world->state().m_map_no = map;
  world->state().m_battle_mode = mode;
  world->state().m_army_colour[0] = 0;
  world->state().m_army_colour[2] = 2;
  *result = world->OpenField();
  return world;
}

BattleWorld* FieldTest::OpenWorld(int32_t map, int32_t mode) {
  int result = 0;
  BattleWorld* world = TryOpenWorld(map, mode, &result);
  EXPECT_EQ(1, result) << "map " << map;
  return result == 1 ? world : nullptr;
}

CodeGrid::CodeGrid() : scope_(owned_.world.get()) {
  for (auto& column : owned_.world->map().attributes) {
    for (uint32_t& word : column) word = 4u << 16;
  }
}

CodeGrid::~CodeGrid() {
  // The body runs before scope_ is destroyed, so the world is still current here.
  owned_.world->keyed_pool().Destroy();
  owned_.world->grid().Close();
}

void CodeGrid::Paint(uint8_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t x = x0; x <= x1; ++x) {
    for (int32_t y = y0; y <= y1; ++y) {
      uint32_t& word = owned_.world->map().attributes[x][y];
      // Only bits 16 to 23 change: 0x12045678 painted with kind 7 becomes 0x12075678.
      word = (word & 0xFF00FFFFu) | (static_cast<uint32_t>(kind) << 16);
    }
  }
}

void CodeGrid::Open() {
  ASSERT_EQ(1, owned_.world->grid().Open());
  if (owned_.world->keyed_pool().m_nodes == nullptr) {
    ASSERT_EQ(1, owned_.world->keyed_pool().Create(BattleAllocator()));
  }
}

}  // namespace battle::test
