// The sample data's image-part geometry, one table for every group: a group
// of 9 parts is a 9-slice (corners 16x16, edges 32x16 / 16x32, centre 32x32
// at alpha 192), a group of 3 a horizontal 3-slice (caps 16x32, middle
// 32x32), every other part a 64x48 tile; overrides: 1317 = 90x128 and
// 1318 = 360x512 (the default portraits), 863..870 16x16 arrows,
// 1820..1829 6x12 digits (one digit step wide, the card face's stat box
// high); the parameter bar's skins (614..637: 20x36 ends, 16x36 tiles,
// 24x36 joins, 20x36 fillers; 744..746 a 3-slice 36 high), its change
// arrows 893/894 16x20 and the title pictures 1005..1058, 1325..1367 and
// 1756..1773 232x40, each showing its title number. Later painters edit
// this table for their parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mkdata {

// kFramed: an opaque 12-pixel border around a centre at the part's alpha;
// kRing: a tile whose centre is transparent (a frame drawn over a picture).
enum class PartArt { kTile, kSlice, kArrow, kDigit, kPortrait, kTitle, kFramed, kRing };

struct PartGeometry {
  int w = 0;
  int h = 0;
  PartArt art = PartArt::kTile;
  int run_length = 1;  // 3 at the first part of a slice row
  uint8_t alpha = 0xFF;
  int margin = 0;        // a fully transparent frame this wide around the picture
  bool stacked = false;  // the run is packed top to bottom (a vertical three-slice)
};

// Geometry of part `part` as group `group` (0..154) draws it.
PartGeometry ImagePartGeometry(int group, int part);

// The unpacked LINK sub-archive of group 0..154: its parts packed onto
// sheets, each drawn with its number. Empty for a group out of range.
std::optional<std::string> BuildImageGroupArchive(int group);

}  // namespace mkdata
