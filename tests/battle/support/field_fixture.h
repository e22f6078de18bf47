// Worlds for the battle tests: a world whose field is loaded from map
// resources written by mapgen into a temporary archive, and a world whose
// grid is painted in code.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "battle/field/battle_map_tables.h"
#include "battle/field/terrain_grid.h"
#include "battle/world.h"
#include "tests/data/resources/resource_test_support.h"
#include "tools/battle/mapgen.h"

namespace battle::test {

// A world with an arena of its own.
struct OwnedWorld {
  OwnedWorld() : world(std::make_unique<BattleWorld>(arena.allocator(), nullptr)) {}
  HeadlessArena arena;
  std::unique_ptr<BattleWorld> world;
};

// The archives of the temp tree's install folder, written from resources.
class FieldTest : public orvex::test::ResourceTest {
 protected:
  void TearDown() override {
    worlds_.clear();
    orvex::test::ResourceTest::TearDown();
  }
  // Writes and opens the archives.
  void OpenArchives(const std::map<uint32_t, std::string>& by_id);
  // The resources of the sample layouts of maps 45..47 (built once).
  static const std::map<uint32_t, std::string>& SampleMaps();
  // The resources of one sample map (built once).
  static const std::map<uint32_t, std::string>& SampleMap(int32_t map);
  // A world of `map` (mode: battle mode), its field opened; null (with a
  // test failure) when it does not open.
  BattleWorld* OpenWorld(int32_t map, int32_t mode = 4);
  // A world of `map` whose OpenField result is returned in *result.
  BattleWorld* TryOpenWorld(int32_t map, int32_t mode, int* result);

  std::vector<std::unique_ptr<OwnedWorld>> worlds_;
};

// A world whose grid is painted in code and opened without archives. The
// world is current while the object lives.
class CodeGrid {
 public:
  CodeGrid();
  ~CodeGrid();
  // Paints a rectangle of cells (cell coordinates, inclusive) with a kind.
  void Paint(uint8_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // Opens the grid (classification and passes) and the keyed-list pool.
  void Open();
  BattleWorld& world() { return *owned_.world; }
  CBtlTerrainGrid& grid() { return owned_.world->grid(); }
  BtlTerrainCell* Cell(int32_t cx, int32_t cy) { return grid().GetCell({cx, cy}); }

 private:
  OwnedWorld owned_;
  BattleWorldScope scope_;
};

}  // namespace battle::test
