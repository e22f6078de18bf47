// Painters that fill a surface with one finished element: a one-line text
// label, an officer portrait scaled to cover a box, a number drawn with the
// digit images and a dialog title picture. Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"

namespace hvgl {
class IMemoryAllocator;
}
class COrvexSprite;
class CTextArea;

// A one-line label, usually an entry of a screen's static table. The text
// is drawn as it stands (never used as a format).
struct SpriteLabel {
  const char* text;   // Shift-JIS; null draws nothing
  int32_t alignment;  // 0 left, 1 right, 2 centre
  int32_t style;      // text style number; also the area's default style
  int32_t effect;     // effect bits that replace the style's
};

inline constexpr int32_t kLabelLeft = 0;
inline constexpr int32_t kLabelRight = 1;
inline constexpr int32_t kLabelCentre = 2;

// Clears the whole colour plane to 0, then draws the label's text anchored
// by its alignment: left (0, 0), right (W, 0), centre (W / 2, (H - 20) / 2).
void DrawLabel(COrvexSurface* surface, const SpriteLabel& label);
// DrawLabel's steps with a given text area, which is set up on the surface
// (its gaps are kept).
void DrawLabelWith(CTextArea* area, COrvexSurface* surface, const SpriteLabel& label);
// DrawLabel into the sprite's source surface.
void DrawSpriteLabel(const SpriteLabel& label, COrvexSprite* sprite);
// The label with its text replaced.
void DrawSpriteLabelText(const SpriteLabel& label, COrvexSprite* sprite, const char* text);
// As DrawSpriteLabel with these character and line gaps (the defaults are
// 0 and 4).
void DrawSpriteLabelSpaced(COrvexSprite* sprite, const SpriteLabel& label, int char_gap, int line_gap);

// A cleared w x h surface whose object and planes come from the allocator
// (it ends with DeleteSurface); null when either cannot be had.
COrvexSurface* NewOwnedSurface(int w, int h, hvgl::IMemoryAllocator* allocator);

// The full portraits (kind 0) are this size.
inline constexpr int kFullPortraitWidth = 360;
inline constexpr int kFullPortraitHeight = 512;

// The portrait of `face` (kind 0..4 of the portrait cache) scaled
// bilinearly to cover `box`, cropped at the right or the bottom so that one
// scale fits both sides. Kind 0 first goes through an opaque temporary from
// the allocator; when that cannot be had, nothing is drawn. Nothing for a
// face below 0, an empty box or a portrait the cache cannot supply.
void DrawPortraitFitted(int face, hvgl::IMemoryAllocator* allocator, COrvexSurface* dst, int kind, const IntRect& box);

// Digit images: parts kFirstDigitPart + 0..9, positions kDigitStep apart.
inline constexpr int kFirstDigitPart = 1820;
inline constexpr int kDigitStep = 6;

// The value in `digits` positions from box's corner, one digit per step,
// leading zeros blank: right aligned, or with `centre` moved half a step
// right per blank position. 0 draws one 0 in the last place. A negative
// value draws nothing; a value with more digits than positions shows all
// nines.
void DrawDigitNumber(int digits, COrvexSurface* dst, const IntRect& box, int value, bool centre);

// Title pictures 0..114 of the dialogs, drawn into a 232 x 40 box.
inline constexpr int kTitleImageCount = 115;
inline constexpr int kTitleImageWidth = 232;
inline constexpr int kTitleImageHeight = 40;
// The group that means "no picture" to the help browser.
inline constexpr int kNoImageGroup = 155;

// Title n stretched over {x, y, 232, 40}, its group loaded around the
// drawing. Nothing for a null destination or allocator or a title without
// a picture.
void DrawTitleImage(int title, COrvexSurface* dst, hvgl::IMemoryAllocator* allocator, int x, int y);
// The part of title n; -1 for none.
int GetTitleImagePart(int title);
// The image group of title n; 84 for titles outside the table.
int GetTitleImageGroup(int title);
IntSize GetTitleImageSize(int title);
// The help browser's title picture: the title's group, or kNoImageGroup
// for any id outside the table (an empty help stack passes -1).
int GetHelpTitleImageGroup(int id);
int GetHelpTitlePart(int id);
