/*
 * Turns the state of one overhead panel into sprites on the battle's screen. Sync runs per frame:
 * it re-sources a part sprite when its image part changes, has Build make the portrait, digits and
 * dots once an allocator is given, then copies place, visibility, opacity and tint onto what
 * joined a screen. Sprites point at surfaces held here or at shared image sheets, so Release takes
 * sprites off before it frees surfaces. The remembered parts, face and numbers let unchanged
 * values skip the costly work.
 */
#include "battle/presentation/figures/panel_sprites.h"

#include <algorithm>
#include <climits>

#include "battle/presentation/figures/screen_sprites.h"
#include "battle/units/unit_formation.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/portrait_cache.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

constexpr int32_t kPortraitSide = 32;
constexpr int32_t kPortraitFramePart = 2124;
constexpr int kPortraitKind = 3;
// The broken mark shows the top-left 20 x 16 of its part (the part is also
// a digit strip of the damage numbers).
constexpr int32_t kBrokenMarkW = 20, kBrokenMarkH = 16;
// Index of the broken mark in the drawn array of Sync; the two must be changed together.
constexpr int kBrokenMarkSprite = 4;

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

// Source over destination with the source's alpha.
uint32_t Over(uint32_t dst, uint32_t src) {
  const uint32_t a = Channel(src, 24);
  if (a == 0) return dst;
  if (a == 255) return src;
  // The result keeps the larger of the two alphas, so drawing over an opaque frame leaves it
  // opaque. A source channel of 200 at alpha 128 over 100 gives (200 * 128 + 100 * 127) / 255 =
  // 150.
  uint32_t out = std::max(a, Channel(dst, 24)) << 24;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((Channel(src, shift) * a + Channel(dst, shift) * (255 - a)) / 255) << shift;
  return out;
}

// Each colour channel raised by the scale (0..255) of itself, or scaled
// down; alpha kept.
uint32_t Lighten(uint32_t c, uint32_t scale) {
  uint32_t out = c & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t v = Channel(c, shift);
    // With scale 192 a channel of 100 becomes 100 + 75 = 175; one of 200 would reach 350 and is
    // capped, since a larger value would spill into the next channel.
    out |= std::min(255u, v + v * scale / 255) << shift;
  }
  return out;
}

uint32_t Halve(uint32_t c) {
  uint32_t out = c & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= (Channel(c, shift) / 2) << shift;
  return out;
}

// Draws the sheet's rectangle stretched over the whole surface.
void DrawStretched(COrvexSurface* dst, const COrvexSurface& sheet, const IntRect& r) {
  if (r.w <= 0 || r.h <= 0 || sheet.m_pixels == nullptr) return;
  dst->MarkWritten();
  for (int32_t y = 0; y < dst->m_height; ++y) {
    // Nearest sample by integer division: a part 64 high on a 32 high surface reads row 10 of the
    // part for y = 5. Rows and columns outside the sheet are skipped and leave the surface as it
    // was.
    const int32_t sy = r.y + y * r.h / dst->m_height;
    if (sy < 0 || sy >= sheet.m_height) continue;
    for (int32_t x = 0; x < dst->m_width; ++x) {
      const int32_t sx = r.x + x * r.w / dst->m_width;
      if (sx < 0 || sx >= sheet.m_width) continue;
      uint32_t& d = dst->m_pixels[static_cast<std::ptrdiff_t>(y) * dst->m_pitch + x];
      d = Over(d, sheet.m_pixels[static_cast<std::ptrdiff_t>(sy) * sheet.m_pitch + sx]);
    }
  }
}

// The sprite joins hidden, at the origin; Follow later gives it a place and shows it. On false the
// caller takes the sprite off again.
bool JoinScreen(COrvexSurface* source, COrvexSprite* sprite, IntRect rect) {
  if (!SetupSprite(source, sprite, kPanelKey, nullptr, kAlphaBlend)) return false;
  sprite->SetRectNonVirtual(rect);
  SetSpriteSource(sprite, rect);
  sprite->SetVisible(false);
  return JoinBattleScreen(sprite);
}

}  // namespace

void PanelSprites::Build(const UnitOverheadPanel& panel, hvgl::IMemoryAllocator* allocator) {
  // Set before anything can fail, so a failed surface or font is not tried again each frame;
  // Release clears it. The officer's face is also read just this once.
  built_ = true;
  // The portrait: the frame under the officer's face, plain, lightened and
  // at half strength.
  if (faces_[0].Create(kPortraitSide, kPortraitSide, allocator) != 0) {
    faces_[0].Clear();
    IntRect part{};
    if (const COrvexSurface* frame = GetImagePart(kPortraitFramePart, &part)) DrawStretched(&faces_[0], *frame, part);
    const CUnitFormation* unit = panel.unit();
    COrvexSurface* sheet = nullptr;
    int sheet_index = 0;
    CornerRect corners{};
    if (unit != nullptr && unit->m_officer != nullptr &&
        GetPortraitImage(unit->m_officer->m_face_id, kPortraitKind, GetPortraitCache(), &sheet, &sheet_index,
                         &corners) == kSOk &&
        sheet != nullptr) {
      // Blended over the frame already drawn, so the frame shows through where the portrait is
      // transparent. The corners become a width and height by subtraction.
      DrawStretched(&faces_[0], *sheet,
                    {corners.left, corners.top, corners.right - corners.left, corners.bottom - corners.top});
    }
    // The two variants are computed from the finished normal face, so they must come after both
    // draws. If one cannot be created the loop ends, and Sync keeps the face it has when the
    // wanted one has no pixels.
    for (int i = 1; i < 3 && faces_[i].Create(kPortraitSide, kPortraitSide, allocator) != 0; ++i) {
      faces_[i].MarkWritten();
      for (int32_t y = 0; y < kPortraitSide; ++y) {
        for (int32_t x = 0; x < kPortraitSide; ++x) {
          const uint32_t c = faces_[0].m_pixels[static_cast<std::ptrdiff_t>(y) * faces_[0].m_pitch + x];
          faces_[i].m_pixels[static_cast<std::ptrdiff_t>(y) * faces_[i].m_pitch + x] =
              i == 1 ? Lighten(c, 192) : Halve(c);
        }
      }
    }
    if (!JoinScreen(&faces_[0], &portrait_, {0, 0, kPortraitSide, kPortraitSide})) TakeSpriteOff(&portrait_);
    face_shown_ = 0;
  }
  // The digits: five for the troops, three for the vitality.
  if (GetNumeralFont(0) != nullptr && GetNumeralFont(0)->m_p_image != nullptr) {
    DigitSpritesParams params;
    params.m_z = static_cast<int32_t>(kPanelKey);
    params.m_digit_count = 5;
    if (troops_.Create(params, 0, allocator) == 0) troops_.Release();
    params.m_digit_count = 3;
    if (vitality_.Create(params, 0, allocator) == 0) vitality_.Release();
    // Create puts the digits on the topmost screen, which may be a cut-in's; a display that was
    // not created is ignored here.
    MoveDigitsToBattleScreen(&troops_);
    MoveDigitsToBattleScreen(&vitality_);
  }
  // The line dots share one white 2 x 2 surface, coloured by their tints.
  if (dot_surface_.Create(2, 2, allocator) != 0) {
    dot_surface_.FillRect({0, 0, 2, 2}, 0xFFFFFFFFu);
    for (COrvexSprite& dot : dots_) {
      if (!JoinScreen(&dot_surface_, &dot, {0, 0, 2, 2})) TakeSpriteOff(&dot);
    }
  }
}

namespace {

void Follow(COrvexSprite* s, const PanelSprite& p) {
  // Not on a screen means it was never set up or could not join, so there is nothing to move.
  if (s->m_p_screen == nullptr) return;
  s->SetRectNonVirtual({p.x, p.y, s->m_w, s->m_h});
  s->SetVisible(p.visible);
  s->SetOpacity(std::clamp(p.opacity, 0, 255));
  s->m_blit.m_tint = p.tint;
}

// The glyphs are copied only when the number or its showing changes.
void FollowDigits(DigitSprites* d, const PanelSprite& p, int64_t* shown) {
  if (d->m_created == 0) return;
  d->MoveTo(p.x, p.y);
  // A hidden display counts as INT32_MIN, which differs from kNothingShown, so the first call
  // writes the digits even when hidden. Number changes while hidden are not copied; showing it
  // again changes this key and brings in the latest value.
  const int64_t now = p.visible ? p.value : -1 - int64_t{INT32_MAX};
  if (now != *shown) {
    d->m_shown = p.visible ? 1 : 0;
    d->SetValue(p.value);
    *shown = now;
  }
  d->SetOpacity(std::clamp(p.opacity, 0, 255));
  d->SetTint(p.tint);
}

}  // namespace

void PanelSprites::Sync(const UnitOverheadPanel& panel, hvgl::IMemoryAllocator* allocator) {
  // The order here fixes what each index of sprites_ and parts_ stands for.
  const PanelSprite* drawn[kPanelPartSprites] = {&panel.frame, &panel.icon, &panel.target_mark, &panel.alert_mark,
                                                 &panel.broken_mark};
  for (int i = 0; i < kPanelPartSprites; ++i) {
    const PanelSprite& p = *drawn[i];
    COrvexSprite& s = sprites_[i];
    if (p.value != parts_[i]) {
      TakeSpriteOff(&s);
      // Recorded before the lookup, so a part that cannot be shown is not looked up again until
      // the value changes or Release resets it. A negative value means no part.
      parts_[i] = p.value;
      IntRect part{};
      COrvexSurface* sheet = p.value >= 0 ? GetImagePart(p.value, &part) : nullptr;
      if (sheet == nullptr || !SetupSprite(sheet, &s, kPanelKey, nullptr, kAlphaBlend)) continue;
      if (i == kBrokenMarkSprite) {
        // Cut before both the screen rectangle and the source are set, so the mark is cropped and
        // not squeezed.
        part.w = std::min(part.w, kBrokenMarkW);
        part.h = std::min(part.h, kBrokenMarkH);
      }
      s.SetRectNonVirtual({0, 0, part.w, part.h});
      SetSpriteSource(&s, part);
      if (!JoinBattleScreen(&s)) continue;
    }
    Follow(&s, p);
  }
  if (!built_ && allocator != nullptr) Build(panel, allocator);
  const int32_t face = std::clamp(panel.portrait.value, 0, 2);
  if (face != face_shown_ && portrait_.m_p_screen != nullptr && faces_[face].m_pixels != nullptr) {
    // Swapping the source is enough, because all three faces have the same size.
    portrait_.m_blit.m_p_source = &faces_[face];
    face_shown_ = face;
  }
  Follow(&portrait_, panel.portrait);
  FollowDigits(&troops_, panel.troops, &troops_shown_);
  FollowDigits(&vitality_, panel.vitality, &vitality_shown_);
  for (int k = 0; k < kPanelDots; ++k) Follow(&dots_[k], panel.dots[k]);
}

void PanelSprites::Release() {
  // Sprites leave the screen before the surfaces they draw from are freed below. The reset values
  // make the next Sync set up and build everything afresh.
  for (int i = 0; i < kPanelPartSprites; ++i) {
    TakeSpriteOff(&sprites_[i]);
    parts_[i] = -1;
  }
  TakeSpriteOff(&portrait_);
  for (COrvexSprite& dot : dots_) TakeSpriteOff(&dot);
  troops_.Release();
  vitality_.Release();
  for (COrvexSurface& s : faces_) s.Release();
  dot_surface_.Release();
  face_shown_ = -1;
  troops_shown_ = vitality_shown_ = kNothingShown;
  built_ = false;
}

}  // namespace battle
