// Formation tables: the 17 x 17 formation grids per variant and size
// (resource 7), the soldier counts per unit type and size (resource 8) and
// the front-rank mask built from the grids.
#pragma once

#include <cstddef>
#include <cstdint>

namespace battle {

inline constexpr int kFormationVariants = 10;  // routed * 5 + unit type
inline constexpr int kFormationSizes = 10;
inline constexpr int kFormationRows = 17;
inline constexpr int kFormationColumns = 17;
inline constexpr int kUnitTypes = 5;
inline constexpr std::size_t kFormationGridBytes =
    sizeof(int32_t) * kFormationVariants * kFormationSizes * kFormationRows * kFormationColumns;
inline constexpr std::size_t kSoldierCountBytes = sizeof(int32_t) * kUnitTypes * kFormationSizes;
static_assert(kFormationGridBytes == 115600 && kSoldierCountBytes == 200);

inline constexpr int kFormationGridResource = 7;
inline constexpr int kSoldierCountResource = 8;

// Cell codes of the grids.
inline constexpr int32_t kCellHeldBack = 2;
inline constexpr int32_t kCellSpecial = 4;

struct FormationTables {
  int32_t grid[kFormationVariants][kFormationSizes][kFormationRows][kFormationColumns] = {};
  int32_t count[kUnitTypes][kFormationSizes] = {};
  int32_t front[kFormationVariants][kFormationSizes][kFormationRows][kFormationColumns] = {};

  // Takes the two resources' bytes (little-endian int32). A buffer of
  // another size is refused and logged and leaves its table as it was;
  // the front-rank mask is rebuilt. 1 when both were taken.
  int Load(const uint8_t* grid_bytes, std::size_t grid_size, const uint8_t* count_bytes, std::size_t count_size);
  // Reads resources 7 and 8 of the archives.
  int LoadFromResources();
  // For every variant, size and column, the first of rows 0..3 holding a
  // non-zero cell is marked 1.
  void BuildFrontMask();

  int32_t Count(int type, int size) const;
};

// The size index of a troop count: the first i with troops >= T[i] (T =
// 26000, 22000, 18000, 14000, 10000, 7500, 5000, 2500, 1, 0), 9 for none.
// While the battle is skipped to its end it is at least 8 for unit types 3
// and 4 and 9 for the others.
int32_t GetFormationSizeIndex(int32_t troops, int32_t unit_type, bool skip);

}  // namespace battle
