// Where every per-map resource lives in the archives, by map number: maps
// 0..44 (field maps with a stage and an image number), 45..47 (the special
// maps, stages 28..30) and 48 and above (large display maps).
#pragma once

#include <cstdint>

namespace battle {

struct MapResourceIds {
  int32_t stage = -1;  // 1..30 for maps below 48; -1 for large maps
  int32_t image = -1;  // maps 0..44 only
  int32_t large = -1;  // large-map table value L (maps 48+)
  int32_t colour_image = -1;
  int32_t third_layer = -1;
  int32_t depth_image = -1;
  int32_t inverse_grid = -1;
  int32_t part_images = -1;
  int32_t part_file = -1;
  int32_t mesh[3] = {-1, -1, -1};
  int32_t terrain = -1;
  int32_t height = -1;
  int32_t facing = -1;
  int32_t region = -1;  // -1 for large maps (not settled)
};

inline constexpr int32_t kFacingTableResource = 50;
inline constexpr int32_t kFirstLargeMap = 48;

// Ids for any map number >= 0 (all -1 for negative numbers).
MapResourceIds MapResources(int32_t map);

}  // namespace battle
