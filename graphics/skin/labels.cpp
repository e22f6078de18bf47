/*
 * Paints one finished element into a surface: a line of text, a portrait, a number or a title
 * picture. The label functions all end in DrawLabelWith, which wipes the surface first, so a new
 * label replaces the old one; the other painters do not clear. The sprite variants aim the same
 * steps at the sprite's source surface. DrawTitleImage loads its own image group, while
 * DrawDigitNumber expects the digit parts to be loaded already.
 */
#include "graphics/skin/labels.h"

#include <algorithm>
#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"

namespace {

constexpr int kLabelGlyphHeight = 20;  // font size 0
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr hvgl::AllocTag kSurfaceTag{hvgl::kAllocCategoryGame, 0, 0};

constexpr int kOpCopy = 0;
constexpr int kOpBlendMax = 3;
constexpr int kOpAddOpaque = 4;

// Both title bounds are inclusive, and the parts of a range follow its titles one by one. Title 60
// falls in the second range, so its part is 1325 + (60 - 54) = 1331 in group 90.
struct TitleRange {
  int first_title;
  int last_title;
  int first_part;
  int group;
};
constexpr TitleRange kTitleRanges[] = {
    {0, 53, 1005, 84},
    {54, 96, 1325, 90},
    {97, 114, 1756, 109},
};
constexpr int kTitleGroupOutside = 84;

const TitleRange* FindTitle(int title) {
  for (const TitleRange& r : kTitleRanges) {
    if (title >= r.first_title && title <= r.last_title) return &r;
  }
  return nullptr;
}

}  // namespace

COrvexSurface* NewOwnedSurface(int w, int h, hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)), &kSurfaceTag);
  if (block == nullptr) return nullptr;
  auto* surface = new (block) COrvexSurface();
  surface->m_allocator = allocator;
  // By now the object itself exists, so a failed Create must give it back through DeleteSurface
  // before null is returned.
  if (surface->Create(w, h, allocator) == 0) {
    DeleteSurface(surface);
    return nullptr;
  }
  return surface;
}

void DrawLabelWith(CTextArea* area, COrvexSurface* surface, const SpriteLabel& label) {
  if (area == nullptr || surface == nullptr) return;
  // Runs before the text is tested, so a null text leaves a blank surface and not the previous
  // label.
  surface->FillRect({0, 0, surface->m_width, surface->m_height}, 0);
  if (label.text == nullptr) return;
  area->SetTarget(surface);
  area->SetClipRect({0, 0, surface->m_width, surface->m_height});
  SetTextAreaStyle(label.style, area);
  area->m_default_style = label.style;
  // Must follow SetTextAreaStyle, since the label's effect is meant to win over the style's.
  area->m_effect = static_cast<uint8_t>(label.effect);
  area->SetFontSize(0);
  int x = 0;
  int y = 0;
  // x is only an anchor; the alignment passed to DrawStringAt decides how the text lies around it.
  // Centring is also the one case that moves y: a height of 32 gives 6, and one of 16 gives -2,
  // above the top edge.
  if (label.alignment == kLabelCentre) {
    x = surface->m_width / 2;
    y = (surface->m_height - kLabelGlyphHeight) / 2;
  } else if (label.alignment == kLabelRight) {
    x = surface->m_width;
  }
  area->DrawStringAt(x, y, label.alignment, label.text);
}

void DrawLabel(COrvexSurface* surface, const SpriteLabel& label) {
  CTextArea area;
  DrawLabelWith(&area, surface, label);
}

void DrawSpriteLabel(const SpriteLabel& label, COrvexSprite* sprite) {
  if (sprite == nullptr) return;
  DrawLabel(sprite->m_blit.m_p_source, label);
}

void DrawSpriteLabelText(const SpriteLabel& label, COrvexSprite* sprite, const char* text) {
  // The label is often an entry of a static table, so the text is replaced in a copy. Only the
  // pointer is copied, and the text must stay valid during the call.
  SpriteLabel copy = label;
  copy.text = text;
  DrawSpriteLabel(copy, sprite);
}

void DrawSpriteLabelSpaced(COrvexSprite* sprite, const SpriteLabel& label, int char_gap, int line_gap) {
  if (sprite == nullptr) return;
  CTextArea area;
  area.m_char_gap = char_gap;
  area.m_line_gap = line_gap;
  DrawLabelWith(&area, sprite->m_blit.m_p_source, label);
}

void DrawPortraitFitted(int face, hvgl::IMemoryAllocator* allocator, COrvexSurface* dst, int kind, const IntRect& box) {
  if (dst == nullptr || box.w <= 0 || box.h <= 0 || face < 0) return;
  COrvexSurface* source = nullptr;
  int sheet = 0;
  CornerRect corners;
  if (GetPortraitImage(face, kind, GetPortraitCache(), &source, &sheet, &corners) != kSOk || source == nullptr) return;
  int64_t sx = corners.left;
  int64_t sy = corners.top;
  int64_t sw = int64_t{corners.right} - corners.left;
  int64_t sh = int64_t{corners.bottom} - corners.top;
  if (sw <= 0 || sh <= 0) return;

  COrvexSurface* temporary = nullptr;
  if (kind == 0) {
    temporary = NewOwnedSurface(kFullPortraitWidth, kFullPortraitHeight, allocator);
    if (temporary == nullptr) return;  // never read a portrait through a missing surface
    // The portrait is added to what the temporary holds, so it needs a known black ground.
    temporary->FillRect({0, 0, kFullPortraitWidth, kFullPortraitHeight}, kOpaqueBlack);
    const IntRect region{static_cast<int32_t>(sx), static_cast<int32_t>(sy), kFullPortraitWidth, kFullPortraitHeight};
    BlitSurfaceOp({0, 0, kFullPortraitWidth, kFullPortraitHeight}, region, temporary, source, kGeomUnscaled,
                  kOpAddOpaque);
    source = temporary;
    sx = 0;
    sy = 0;
    // Only 360 x 512 pixels were copied, so a larger source size must be cut to that or the
    // scaling would read past the temporary.
    sw = std::min<int64_t>(sw, kFullPortraitWidth);
    sh = std::min<int64_t>(sh, kFullPortraitHeight);
  }

  // Crop so that one scale covers the box (8.8 fixed point, truncating);
  // the crop keeps the top-left corner.
  const int64_t W = box.w;
  const int64_t H = box.h;
  if (sw != W || sh != H) {
    // For a 360 x 512 source and a 100 x 100 box, hs is 71 and vs is 50. At scale 71 the height
    // becomes 142, which is 42 too many, so sh loses (42 * 921) >> 8 = 151 and ends at 361.
    // Truncation explains the one pixel off a true square.
    const int64_t hs = (W * 256) / sw;
    const int64_t vs = (H * 256) / sh;
    if (hs >= vs) {
      const int64_t t = (hs * sh) >> 8;
      if (t > H) sh -= ((t - H) * ((sw * 256) / W)) >> 8;
    } else {
      const int64_t t = (vs * sw) >> 8;
      if (t > W) sw -= ((t - W) * ((sh * 256) / H)) >> 8;
    }
  }
  if (sw > 0 && sh > 0) {
    BlitSurfaceOp(
        box, {static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sw), static_cast<int32_t>(sh)},
        dst, source, kGeomBilinear, kOpCopy);
  }
  // No return may be placed between the creation of the temporary and this line unless it deletes
  // the surface too.
  if (temporary != nullptr) DeleteSurface(temporary);
}

void DrawDigitNumber(int digits, COrvexSurface* dst, const IntRect& box, int value, bool centre) {
  constexpr int kMaxValueDigits = 10;  // an int holds at most 10 decimal digits
  if (dst == nullptr || digits <= 0 || value < 0) return;
  // Positions above the tenth always hold blank leading zeros: step over
  // them at once.
  const int64_t blank = digits > kMaxValueDigits ? digits - kMaxValueDigits : 0;
  const int places = digits > kMaxValueDigits ? kMaxValueDigits : digits;
  // 64 bits are needed: with ten places the divisor is 10^9, and the limit tested next, 10^10,
  // does not fit an int.
  int64_t divisor = 1;
  for (int i = 1; i < places; ++i) divisor *= 10;
  int64_t v = value;
  // With two digits the divisor is 10, so 123 becomes 99.
  if (v >= divisor * 10) v = divisor * 10 - 1;  // too many digits: the display saturates at all nines
  int64_t count = blank;
  int64_t x = int64_t{box.x} + (centre ? (kDigitStep * blank) / 2 : kDigitStep * blank);
  bool started = false;
  for (; divisor >= 1; divisor /= 10) {
    const int64_t q = v / divisor;
    // `started` keeps inner zeros, as in 105, and the test for divisor 1 makes a value of 0 show
    // one digit.
    if (q > 0 || divisor == 1 || started) {
      if (x >= INT32_MIN && x <= INT32_MAX) {
        BlitImagePart(kFirstDigitPart + static_cast<int>(q), {static_cast<int32_t>(x), box.y, box.w, box.h}, dst,
                      kOpBlendMax, kGeomUnscaled);
      }
      started = true;
    }
    ++count;
    x += kDigitStep;
    // Recomputed from the count of blanks until the first digit. For 57 in four positions the
    // digits land at 6 and 12 when centred, and at 12 and 18 otherwise.
    if (!started && centre) x = int64_t{box.x} + (kDigitStep * count) / 2;
    v -= q * divisor;
  }
}

int GetTitleImagePart(int title) {
  const TitleRange* r = FindTitle(title);
  return r != nullptr ? r->first_part + (title - r->first_title) : -1;
}

// An unknown title gets the same group as titles 0..53, so the group cannot tell whether a picture
// exists; test the part for -1.
int GetTitleImageGroup(int title) {
  const TitleRange* r = FindTitle(title);
  return r != nullptr ? r->group : kTitleGroupOutside;
}

IntSize GetTitleImageSize(int /*title*/) { return {kTitleImageWidth, kTitleImageHeight}; }

int GetHelpTitleImageGroup(int id) { return FindTitle(id) != nullptr ? GetTitleImageGroup(id) : kNoImageGroup; }

int GetHelpTitlePart(int id) { return GetTitleImagePart(id); }

void DrawTitleImage(int title, COrvexSurface* dst, hvgl::IMemoryAllocator* allocator, int x, int y) {
  if (dst == nullptr || allocator == nullptr) return;
  const int part = GetTitleImagePart(title);
  if (part < 0) return;
  const int group = GetTitleImageGroup(title);
  const int loaded = LoadImageGroup(group);
  COrvexSurface* holder = dst;
  // One part means a bilinear stretch over the box. The holder is already filled, so no surface is
  // allocated.
  DrawFramedBox(part, part, &holder, {x, y, kTitleImageWidth, kTitleImageHeight}, allocator, kOpBlendMax);
  // Releases only what the load above reported as loaded, so a failed load is not followed by an
  // unmatched release.
  if (loaded != 0) ReleaseImageGroup(group);
}
