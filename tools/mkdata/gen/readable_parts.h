// Readable stand-ins for the image parts a person has to tell apart: the
// buttons, banners and titles that stand for a word show the word (drawn
// through the sample font's TrueType source), with the part number small
// in a corner; the states of a button style differ visibly (normal, lit on
// hover, lit and inverted when pressed or chosen, grey when not
// clickable); frame pieces (the pieces of nine- and three-slices) are a
// plain fill with a border on the frame's outer edges only, so a stretched
// window looks like one panel.
#pragma once

#include <optional>

#include "tools/mkdata/gen/image_group_parts.h"
#include "tools/mkdata/gen/procedural_art.h"

namespace mkdata {

// The word (CP932) that part `part` stands for, or null for a part that
// stands for none. Every state image of a button style carries its style's
// word.
const char* PictureWord(int part);

// The state a part shows when it is one state image of a button style:
// 0 normal, 1 hover, 2 pressed or chosen, 3 not clickable; -1 for a part
// of no style.
int ButtonStateOfPart(int part);

// Where a frame piece sits in its slice: column and row, and how many of
// each the slice has (a three-slice row has 3 columns and 1 row).
struct SlicePlace {
  int col = 0;
  int cols = 1;
  int row = 0;
  int rows = 1;
};

// A frame piece: the fill at `alpha` with a 2-pixel border along the
// slice's outer edges.
ArtImage FramePiece(int w, int h, const SlicePlace& place, uint8_t alpha);
// The same in another fill colour (0xRRGGBB).
ArtImage FramePiece(int w, int h, const SlicePlace& place, uint8_t alpha, uint32_t fill);
// The fill of a gauge's filled part (the three-slices 1802..1804 and
// 1817..1819) and of its empty track (1805..1807): a lit green against a
// dark track, so a gauge shows how far it is filled. Null for other parts.
std::optional<uint32_t> GaugeFill(int part);
// A piece of the image-list buttons' state overlays (nine-slices 410, 419,
// 428, 437: normal, hover, checked, checked and hovered): the frame in the
// state's colours, the checked ones lit.
ArtImage StateFramePiece(int part, int w, int h, const SlicePlace& place, uint8_t alpha);

// The readable art of a part that has a word or is a button state, a
// caption piece or a banner; nothing for the others (they keep their
// numbered panel).
std::optional<ArtImage> ReadablePart(int part, const PartGeometry& g);

// A picture of no word and no frame: its tint, darkened, with a lighter
// edge and its number small in the corner (text over it stays readable).
ArtImage PlainTile(int part, const PartGeometry& g);

}  // namespace mkdata
