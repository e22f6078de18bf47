// The unit-image writer: the small marker images the unit manager opens
// with (resource 4) and the banner's pictures (resource 218), both in the
// image container of the map pictures (u32 count, then per image u32
// width, u32 height and width x height 0xAARRGGBB pixels).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace battle_tools {

inline constexpr uint32_t kMarkerImagesId = 4;
inline constexpr uint32_t kBannerImagesId = 218;
inline constexpr int32_t kMarkerImageCount = 5;
inline constexpr int32_t kBannerWidth = 48;
inline constexpr int32_t kBannerHeight = 32;
inline constexpr int32_t kBannerStyles = 3;

// Five marker images (goal flag, route dot, alert, target ring, broken
// cross) at 40 x 40, 20 x 20, 40 x 60, 60 x 60 and 48 x 48, soft-edged
// (their alpha falls off at the rim).
std::string MarkerImages();
// Eight images of kBannerWidth x kBannerHeight: per wave style s (0..2) the
// base flag 2s (grey cloth, darker at the pole) and its texture map 2s + 1
// (each pixel the cloth point shown as two 16-bit fractions of 65535, u in
// the high half and v in the low), then the colour mask 6 (red where the
// side's colour goes: the cloth but its border) and the blue mask 7 (red on
// the border stripe).
std::string BannerImages();

// Resource id -> bytes; the banner images are the packed one.
std::map<uint32_t, std::string> WriteUnitImageResources(uint32_t* packed_id);

}  // namespace battle_tools
