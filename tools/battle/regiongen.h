// The region builder: a map's region table derived from its terrain.
// Regions are 4 x 4-cell blocks; steps come from a breadth-first search
// over neighbouring blocks joined by passable cells (255 unreachable, at
// most 254); area ids number the connected pieces of passable ground; the
// gate-closure word of a cell has bit g set when a flood fill from side
// 0's headquarters reaches it with the gates outside g intact.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/battle/mapgen.h"

namespace battle_tools {

// 1,132,544 bytes in the loader's layout.
std::string BuildRegionTable(const MapLayout& layout, int32_t map);

}  // namespace battle_tools
