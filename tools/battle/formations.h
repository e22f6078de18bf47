// The formation tables of the sample data: resource 7 (the 17 x 17 grids
// per variant and size) and resource 8 (the soldier counts per unit type
// and size), in the layout the units read them.
#pragma once

#include <cstdint>
#include <string>

namespace battle_tools {

// Soldiers of unit type t at size s (leader included).
int32_t SampleSoldierCount(int type, int size);
// The grid cell of (variant, size, row, column).
int32_t SampleFormationCell(int variant, int size, int row, int column);

// The two resources' bytes (115,600 and 200 bytes, little-endian int32).
std::string FormationGridResource();
std::string SoldierCountResource();

// "" when every (variant, size) grid holds at least count - 1 positive
// cells and exactly one leader cell; else what is wrong.
std::string CheckFormationTables();

}  // namespace battle_tools
