/*
 * Draws a command window's gauge and fort panel and animates it from two clocks. The free
 * functions turn a time or a fort count into a part, frame or position, and the panel applies the
 * results to its sprites. Create must succeed first, since the setters and Tick do nothing before
 * it. The setters store the counts, and Tick then moves the shine and runs a change animation
 * through to its end. The shown flag gates what they show, so a hidden panel keeps counting time
 * without appearing.
 */
#include "battle/presentation/hud/gauge_panel.h"

#include "battle/presentation/hud/hud_parts.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

// One flash row: the left edge of its first sprite, its top after a gain and after a loss, and the
// sprite size. The places are used as they stand, without the panel origin added.
struct FlashRow {
  int32_t x, y_gain, y_loss, w, h;
};
// By form (0 other, 1 local) and row.
constexpr FlashRow kFlashRows[2][2] = {{{66, 76, 64, 80, 32}, {70, 73, 70, 72, 28}},
                                       {{54, 120, 108, 80, 32}, {58, 117, 114, 72, 28}}};
constexpr int32_t kFlashColumnStep = 81;
constexpr int32_t kFlashStepMs = 100;
// By row, the time at which the first sprite's frame 0 ends; each sprite to the right runs one
// step later.
constexpr int32_t kFlashStart[2] = {600, 700};
constexpr int32_t kFlashFrames[2] = {6, 10};

}  // namespace

int32_t FortLevelPart(int32_t forts) {
  const int32_t n = ClampFortCount(forts);
  // Two counts share a part: 1 and 2 give 1920, 3 and 4 give 1921, 5 and 6 give 1922.
  return n == 0 ? -1 : 1920 + (n - 1) / 2;
}

int32_t ShineOffset(int32_t forts, uint32_t shine_clock, int32_t w) {
  if (w <= 0) return 0;
  const uint32_t speed = (ClampFortCount(forts) & 1) != 0 ? 1 : 2;
  // Multiplying before dividing keeps the fraction, and the last remainder wraps the second sweep.
  // With w 300 and the clock at 1800, an odd count gives 225, an even one 450, wrapped to 150.
  return static_cast<int32_t>((static_cast<uint32_t>(w) * speed * (shine_clock % kShineCycleMs) / kShineCycleMs) %
                              static_cast<uint32_t>(w));
}

int32_t ChangePipPart(int32_t t, bool gain) {
  const int32_t base = gain ? 1928 : 1923;
  // The first part holds for 500 ms, the next three for 100 ms each, then the plain pip returns.
  // At 650 a gain shows 1930 and a loss 1925.
  if (t <= 500) return base;
  if (t <= 600) return base + 1;
  if (t <= 700) return base + 2;
  if (t <= 800) return base + 3;
  return kPlainPipPart;
}

int32_t FlashRowFrame(int row, int k, int32_t t) {
  const int r = row & 1;
  const int32_t i = kFlashStart[r] + kFlashStepMs * k;
  const int32_t last = kFlashFrames[r] - 1;
  // Frame 0 shows for the step up to and including i, and each later frame for one step after it.
  // Row 0, k 1 has i = 700: hidden before 600, frame 0 up to 700, frame 1 from 701 to 800, frame 5
  // up to 1200, then hidden. The latest sprite, row 1 with k 3, ends at 1900, inside the 2000 ms
  // animation.
  if (t < i - kFlashStepMs || t > i + kFlashStepMs * last) return -1;
  if (t <= i) return 0;
  return (t - i + kFlashStepMs - 1) / kFlashStepMs;
}

IntRect FlashRect(int form, int row, int k, bool gain) {
  const FlashRow& f = kFlashRows[form != 0 ? 1 : 0][row & 1];
  return {f.x + kFlashColumnStep * k, gain ? f.y_gain : f.y_loss, f.w, f.h};
}

}  // namespace battle

// ---- BtlGaugePanel.

namespace battle {

namespace {

constexpr int32_t kGaugeNumberFont = 2;
constexpr int32_t kGaugeNumberSpacing = -4;
constexpr int32_t kGaugeNumberDigits = 2;
constexpr int32_t kFlashPlacePart = 2150;
constexpr int32_t kLevelFirstPart = 1920;
constexpr uint32_t kShineTint = 0x40000000u;
constexpr int32_t kShineOperator = 8;
// Z above the panel's base.
constexpr uint32_t kZBackground = 1, kZPips = 2, kZFlash = 5;

void Show(COrvexSprite* s, bool on) { s->SetVisible(on); }

}  // namespace

int BtlGaugePanel::Create(hvgl::IMemoryAllocator* allocator, CView* window, int form, uint32_t z_base) {
  // Lets a second Create start afresh. It also leaves shown_ false, so later updates keep the
  // sprites hidden until SetVisible(true).
  Release();
  if (allocator == nullptr) return 0;
  form_ = form != 0 ? 1 : 0;
  allocator_ = allocator;
  const IntPoint o = Origin();
  DigitSpritesParams params;
  params.m_font = kGaugeNumberFont;
  params.m_spacing = kGaugeNumberSpacing;
  params.m_digit_count = kGaugeNumberDigits;
  params.m_z = static_cast<int32_t>(z_base + 4);
  params.m_p_owner = window;
  params.m_x = o.x + kGaugeNumberOffset.x;
  params.m_y = o.y + kGaugeNumberOffset.y;
  if (number_.Create(params, 0, allocator) == 0) {
    Release();
    return 0;
  }
  number_.m_shown = 0;
  number_.SetValue(0);
  HudPartSprite(&background_, o, 0, kGaugeBackgroundPart, window, allocator);
  background_.SetVisible(false);
  for (int32_t l = 0; l < kGaugePips; ++l) {
    const IntPoint p = GaugePipPosition(l);
    HudPartSprite(&pip_sprites_[l], {o.x + p.x, o.y + p.y}, 0, kPlainPipPart, window, allocator);
  }
  for (int32_t k = 0; k < kMaxForts; ++k) {
    CImageSprite& m = fort_markers_[k];
    HudPartSprite(&m, {o.x + kFortMarkerOffset.x + kFortMarkerStep * k, o.y + kFortMarkerOffset.y}, 0, kFortMarkerPart,
                  window, allocator);
    // The local window shows the part's left half, the other its right.
    if (m.m_blit.m_p_source != nullptr) {
      // Taken before SetSize, which changes the width it is derived from.
      const int32_t half = m.m_w / 2;
      m.SetSize(IntSize{half, m.m_h});
      SetSpriteSource(&m, {m.m_blit.m_src_x + (form_ != 0 ? 0 : half), m.m_blit.m_src_y, half, m.m_h});
    }
  }
  IntRect level{};
  // A missing part still gives the sprite a small surface of its own to be made with.
  if (GetImagePart(kLevelFirstPart, &level) == nullptr) level = {0, 0, 1, 1};
  if (level_.Create(allocator, {o.x, o.y - 1}, 0, {level.w, level.h}, window, 0) == 0) {
    Release();
    return 0;
  }
  HudBlitPart(level_.m_p_own_surface, kLevelFirstPart, {}, {0, 0}, 4 * kBlitOpNormal + kAlphaOpaque, kTintNeutral);
  AttachToTopmostScreen(&level_);
  level_.SetVisible(false);
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k < kFlashSprites; ++k) {
      // Placed as for a gain; ResetChangeEffects moves the sprites to the right height when a
      // change starts.
      const IntRect r = FlashRect(form_, row, k, true);
      HudPartSprite(&flash_[row][k], {r.x, r.y}, 0, kFlashPlacePart, window, allocator);
    }
  forts_ = 0;
  pips_ = 0;
  change_ = kNoChange;
  change_clock_ = 0;
  shine_clock_ = 0;
  pip_part_ = kPlainPipPart;
  level_part_ = -1;
  // Must be set before SetZ, which returns at once on a panel not yet created.
  created_ = true;
  SetZ(z_base);
  return 1;
}

void BtlGaugePanel::ShowPips(int32_t part, int32_t lit) {
  // The part is switched only when it differs from the last one, as this runs on each frame of a
  // change animation.
  if (part != pip_part_) {
    for (CImageSprite& p : pip_sprites_)
      if (p.m_blit.m_p_source != nullptr) p.SetPart(part);
    pip_part_ = part;
  }
  for (int32_t l = 0; l < kGaugePips; ++l) Show(&pip_sprites_[l], shown_ && l < lit);
}

void BtlGaugePanel::SetGaugePips(int32_t n) {
  if (!created_) return;
  pips_ = n < 0 ? 0 : n > kGaugePips ? kGaugePips : n;
  // While the fort flash runs every pip shows; its end puts the count back.
  if (pip_part_ == kPlainPipPart) ShowPips(kPlainPipPart, pips_);
  number_.m_shown = shown_ ? 1 : 0;
  // The number follows at once, even while the flash holds back the pips.
  number_.SetValue(pips_);
}

void BtlGaugePanel::SetFortCount(int32_t n, bool animate) {
  if (!created_) return;
  n = ClampFortCount(n);
  if (animate) {
    // Compares with the old count, so forts_ may only be overwritten after this. A change during a
    // running animation restarts it from 0. Without `animate` the markers wait for the next
    // SetVisible and the level image for the next Tick.
    change_ = forts_ < n ? kGain : kLoss;
    change_clock_ = 0;
    for (int32_t k = 0; k < kMaxForts; ++k) Show(&fort_markers_[k], shown_ && k < n);
    ResetChangeEffects(change_ == kGain);
  }
  forts_ = n;
}

void BtlGaugePanel::SetVisible(bool show) {
  if (!created_) return;
  shown_ = show;
  Show(&background_, show);
  // A panel shown or hidden in mid-flash keeps the flash part with all its pips instead of falling
  // back to the count.
  ShowPips(pip_part_, pip_part_ == kPlainPipPart ? pips_ : kGaugePips);
  number_.m_shown = show ? 1 : 0;
  number_.SetValue(pips_);
  for (int32_t k = 0; k < kMaxForts; ++k) Show(&fort_markers_[k], show && k < forts_);
  Show(&level_, show && forts_ > 0);
  // A flash still running shows its sprites again on the next Tick.
  for (auto& row : flash_)
    for (CImageSprite& f : row) Show(&f, false);
}

void BtlGaugePanel::SetZ(uint32_t z) {
  if (!created_) return;
  SetSpriteZ(&background_, z + kZBackground);
  for (CImageSprite& m : fort_markers_) SetSpriteZ(&m, z + kZBackground);
  for (CImageSprite& p : pip_sprites_) SetSpriteZ(&p, z + kZPips);
  number_.SetZ(z + kZPips);
  SetSpriteZ(&level_, z + kZPips);
  for (auto& row : flash_)
    for (CImageSprite& f : row) SetSpriteZ(&f, z + kZFlash);
}

void BtlGaugePanel::Tick(uint32_t elapsed_ms) {
  if (!created_) return;
  UpdateLevelImage(elapsed_ms);
  if (change_ != kNoChange) StepChangeAnimation(elapsed_ms);
}

void BtlGaugePanel::UpdateLevelImage(uint32_t elapsed_ms) {
  // Wrapped on each tick, so the clock stays below one cycle and the product in ShineOffset stays
  // small.
  shine_clock_ = (shine_clock_ + elapsed_ms) % kShineCycleMs;
  if (forts_ == 0) {
    Show(&level_, false);
    level_part_ = -1;
    return;
  }
  level_part_ = FortLevelPart(forts_);
  Show(&level_, shown_);
  // Without a background picture the width counts as 0 and the shine stays at offset 0.
  shine_offset_ = ShineOffset(forts_, shine_clock_, background_.m_blit.m_p_source != nullptr ? background_.m_w : 0);
  COrvexSurface* s = level_.m_p_own_surface;
  if (s == nullptr) return;
  // The surface is redrawn whole on each tick, or the shine's earlier places would remain in the
  // picture.
  s->Clear();
  HudBlitPart(s, level_part_, {}, {0, 0}, 4 * kBlitOpNormal + kAlphaOpaque, kTintNeutral);
  HudBlitPart(s, kShinePart, {}, {shine_offset_ + kShineX[form_], kShineY}, kShineOperator, kShineTint);
  level_.SetPos({shine_offset_, Origin().y - 1});
}

void BtlGaugePanel::StepChangeAnimation(uint32_t elapsed_ms) {
  change_clock_ += static_cast<int32_t>(elapsed_ms);
  // Read before change_ is cleared below, because the final reset still needs the direction.
  const bool gain = change_ == kGain;
  // The first tick past 2000 ms ends the change: from 1990, a 16 ms frame gives 2006 and puts the
  // effects to rest.
  if (change_clock_ <= kChangeAnimationMs) {
    AnimatePips(change_clock_, gain);
    AnimateFlashRow(0, change_clock_, gain);
    AnimateFlashRow(1, change_clock_, gain);
    return;
  }
  change_clock_ = 0;
  change_ = kNoChange;
  ResetChangeEffects(gain);
}

void BtlGaugePanel::AnimatePips(int32_t t, bool gain) {
  const int32_t part = ChangePipPart(t, gain);
  // From 801 ms on the plain part is back, so the pips return to the count while the flash rows
  // still run.
  ShowPips(part, part == kPlainPipPart ? pips_ : kGaugePips);
}

void BtlGaugePanel::AnimateFlashRow(int row, int32_t t, bool gain) {
  for (int k = 0; k < kFlashSprites; ++k) {
    CImageSprite& f = flash_[row][k];
    const int32_t frame = FlashRowFrame(row, k, t);
    // A sprite whose part was missing stays hidden for the whole animation.
    if (frame < 0 || f.m_blit.m_p_source == nullptr) {
      Show(&f, false);
      continue;
    }
    f.SetPart(FlashRowPart(row, frame, gain));
    Show(&f, shown_);
  }
}

// Used at both ends of a change: it brings back the plain pips at the true count, hides the flash
// and sets its height for a gain or a loss.
void BtlGaugePanel::ResetChangeEffects(bool gain) {
  ShowPips(kPlainPipPart, pips_);
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k < kFlashSprites; ++k) {
      CImageSprite& f = flash_[row][k];
      Show(&f, false);
      const IntRect r = FlashRect(form_, row, k, gain);
      f.SetPos({r.x, r.y});
    }
}

// May be repeated: Create calls it first and on failure, and the destructor calls it last. With
// created_ false the setters and Tick leave the released sprites alone.
void BtlGaugePanel::Release() {
  level_.Release();
  number_.Release();
  background_.Release();
  for (CImageSprite& p : pip_sprites_) p.Release();
  for (CImageSprite& m : fort_markers_) m.Release();
  for (auto& row : flash_)
    for (CImageSprite& f : row) f.Release();
  created_ = false;
  shown_ = false;
}

}  // namespace battle
