// The map-picture writer: the pictures a presented battle draws for a map
// (the colour image, the fog layer, the depth image and the packed part
// images), painted from a map layout at the ids that battle::MapResources
// gives for the map number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/battle/mapgen.h"

namespace battle_tools {

inline constexpr int32_t kColourImageWidth = 3072;
inline constexpr int32_t kColourImageHeight = 2688;
inline constexpr int32_t kHalfImageWidth = 1536;
inline constexpr int32_t kHalfImageHeight = 1344;

// 3072 x 2688 pixels of RGB 5-6-5 (little-endian), no header: every cell in
// the colour of its terrain kind, lighter with its height, cells in a faint
// checker so the grid shows.
std::string ColourImage(const MapLayout& layout);
// 1536 x 1344 pixels of two u16: the field position (x, y) in map units
// shown at each pixel (the inverse of the sample maps' mesh).
std::string FogLayer();
// 1536 x 1344 depth words: the far ground, raised cells a little nearer.
std::string DepthImage(const MapLayout& layout);
// u32 N1 then N1 colour images, then one mask image per part record; each
// image u32 width, u32 height, then width x height 0xAARRGGBB pixels. The
// part file's records index both groups by their record number.
std::string PartImages(const MapLayout& layout);
// Appends one image of such a container: u32 width, u32 height, then the
// 0xAARRGGBB pixels, little-endian.
void PutPixels(std::string& out, const std::vector<uint32_t>& pixels, int32_t w, int32_t h);

// Resource id -> bytes of the map's pictures (colour, fog, depth, part
// images); the part images are the one packed resource (`packed_id`).
std::map<uint32_t, std::string> WritePictureResources(int32_t map, const MapLayout& layout, uint32_t* packed_id);

}  // namespace battle_tools
