/*
 * Turns a map number into archive ids by adding fixed bases to numbers that are looked up in
 * tables or counted from the start of a range. MapResources picks one of three ranges, and ids a
 * range does not set stay -1, so callers must allow for that.
 */
#include "battle/field/map_resources.h"

namespace battle {

namespace {

constexpr int32_t kStages[45] = {2, 3,  7, 10, 4, 20, 5,  6, 12, 1, 9, 11, 16, 10, 14, 15, 3,  7,  12, 13, 17, 11, 5,
                                 6, 10, 8, 4,  1, 19, 13, 9, 6,  3, 5, 8,  21, 22, 9,  18, 23, 24, 25, 26, 27, 2};
// Each of 0..44 stands here once, so field maps do not share an image, while kStages lets several
// maps share a stage.
constexpr int32_t kImages[45] = {1,  2,  6,  9,  3,  19, 4,  5,  11, 0,  8,  10, 15, 36, 13,
                                 14, 29, 33, 38, 39, 16, 37, 41, 42, 44, 7,  30, 27, 18, 12,
                                 35, 32, 40, 31, 34, 20, 21, 43, 17, 22, 23, 24, 25, 26, 28};
constexpr int32_t kLarge[40] = {2, 1,  2,  1,  0,  2,  1,  6,  5,  6,  5,  5,  4,  5,  3,  7,  8,  8,  11, 11,
                                9, 10, 10, 11, 14, 15, 12, 13, 15, 14, 13, 13, 15, 15, 18, 18, 17, 17, 16, 19};

}  // namespace

MapResourceIds MapResources(int32_t n) {
  MapResourceIds r;
  if (n < 0) return r;
  if (n < 45) {
    // Map 0 has stage 2 and image 1, hence colour image 536 and part file 725. The three image
    // bases lie 45 apart, one place per map.
    const int32_t k = kStages[n];
    const int32_t m = kImages[n];
    r.stage = k;
    r.image = m;
    r.colour_image = 535 + m;
    r.third_layer = 580 + m;
    r.depth_image = 625 + m;
    r.inverse_grid = k + 507;
    r.part_images = k + 696;
    r.part_file = k + 723;
    r.mesh[0] = k + 777;
    r.mesh[1] = k + 804;
    r.mesh[2] = k + 831;
    r.terrain = k + 903;
    r.height = k + 750;
    r.facing = kFacingTableResource;
    r.region = 669 + k;
  } else if (n < kFirstLargeMap) {
    const int32_t k = n - 44;
    r.stage = k + 27;
    r.colour_image = 54 + (n - 45);
    r.third_layer = 57 + (n - 45);
    r.depth_image = 60 + (n - 45);
    r.inverse_grid = k + 50;
    r.part_images = k + 62;
    r.part_file = k + 65;
    r.mesh[0] = k + 71;
    r.mesh[1] = k + 74;
    r.mesh[2] = k + 77;
    r.terrain = k + 83;
    r.height = k + 68;
    r.facing = kFacingTableResource;
    r.region = 86 + k;
  } else {
    // The table repeats every 40 maps: 48 and 88 both read 2 and use colour image 953.
    const int32_t l = kLarge[(n - kFirstLargeMap) % 40];
    r.large = l;
    r.colour_image = l + 951;
    r.depth_image = l + 971;
    r.part_images = 991;
    r.part_file = l + 1052;
    r.mesh[0] = r.mesh[1] = r.mesh[2] = l + 1032;
    r.terrain = l + 931;
    r.height = l + 1012;
  }
  return r;
}

}  // namespace battle
