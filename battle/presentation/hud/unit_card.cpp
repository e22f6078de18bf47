/*
 * Builds one unit's card from sprites, two buttons and digit rows, and keeps it in step with the
 * unit. Create binds the unit, Update redraws what changes each frame from a UnitCardFrame, and
 * Release drops everything. A null unit_ marks an empty card, on which moving, showing and
 * updating do nothing. The portrait is drawn once to its own surface, which then supplies both the
 * button's state images and the recovery picture. The free functions at the top hold the
 * arithmetic for button ids, cost digits, recovery rows, flash and pulse.
 */
#include "battle/presentation/hud/unit_card.h"

#include <algorithm>

#include "battle/presentation/hud/hud_parts.h"
#include "battle/presentation/hud/hud_window_base.h"
#include "battle/presentation/scene/display_helpers.h"
#include "battle/state.h"
#include "battle/units/orders.h"
#include "battle/units/tactic_fields.h"
#include "battle/units/unit_formation.h"
#include "data/gamedata/game_data.h"
#include "graphics/blit_interface/blit_params.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/sprites/sprite.h"
#include "graphics/surface/fills.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/image_button.h"

namespace battle {

namespace {

// The low nine bits hold the cost in tenths, 511 at most, so the shown number never exceeds 51 and
// two digits are enough.
constexpr int32_t kCostMask = 0x1FF;
constexpr int32_t kCostOneDigitX = 48;
constexpr int32_t kCostTensX = 44;
constexpr int32_t kCostUnitsX = 50;

}  // namespace

// Portrait and tactic buttons have separate id ranges with the same layout: the offset from the
// base holds the page above bit 3 and the slot in the low four bits. An offset of 0x12 is page 1,
// slot 2. Offsets whose page or slot lies beyond the card limits give -1, as do ids outside both
// ranges.
int32_t PageOfCardButton(int32_t id) {
  if (id < kPortraitButtonBase || id >= kButtonIdRangeEnd) return -1;
  const int32_t base = id < kTacticButtonBase ? kPortraitButtonBase : kTacticButtonBase;
  const int32_t page = (id - base) >> 4;
  return page < kCardPages && ((id - base) & 15) < kCardSlots ? page : -1;
}

// Takes the slot from the id itself, not from the offset, so both range bases must stay multiples
// of 16 to agree with PageOfCardButton.
int32_t SlotOfCardButton(int32_t id) { return PageOfCardButton(id) < 0 ? -1 : id & 15; }

// The tenths are cut, not rounded: 95 gives 9, a single digit at x 48, while 125 gives 12, drawn
// as 1 at x 44 and 2 at x 50.
CostDigits CostDigitsOf(int32_t cost_field) {
  const int32_t v = (cost_field & kCostMask) / 10;
  CostDigits d;
  if (v < 10) {
    d.count = 1;
    d.digit[0] = v;
    d.x[0] = kCostOneDigitX;
  } else {
    d.count = 2;
    d.digit[0] = v / 10 % 10;
    d.digit[1] = v % 10;
    d.x[0] = kCostTensX;
    d.x[1] = kCostUnitsX;
  }
  return d;
}

// The counter runs down from d to 0, so the rows grow from none to kRecoveryRows: d = 100 with 25
// left gives three quarters of them. The product is taken in 64 bits, and the clamp covers a
// counter below 0 or above d.
int32_t RecoveryRows(int32_t counter, int32_t d) {
  if (d == 0) return 0;
  const int64_t rows = (static_cast<int64_t>(d) - counter) * kRecoveryRows / d;
  return static_cast<int32_t>(std::clamp<int64_t>(rows, 0, kRecoveryRows));
}

// The opacity comes from the counter before it advances, so a flash starts at 0 and passes 127
// halfway. A finished flash leaves the counter at kTacticFlashMs, which keeps it from repeating;
// only an unusable tactic sets it back to 0 and lets the next ready moment flash again. One long
// step can set plain_before and plain_after together.
TacticFlashFrame StepTacticFlash(uint32_t* counter, bool usable, uint32_t elapsed_ms) {
  TacticFlashFrame f;
  if (!usable) {
    *counter = 0;
    return f;
  }
  if (*counter >= kTacticFlashMs) return f;
  f.plain_before = *counter == 0;
  f.opacity = static_cast<int32_t>(*counter * 255 / kTacticFlashMs);
  *counter = std::min(kTacticFlashMs, *counter + elapsed_ms);
  f.plain_after = *counter == kTacticFlashMs;
  return f;
}

// Time beyond either end is dropped, not reflected: with period 500, a rising 490 plus 20 ms stops
// at 500 and turns, and the next 20 ms gives 480.
void AdvancePulse(PulseRecord* pulse, int32_t elapsed_ms) {
  const int32_t top = pulse->period;
  int32_t v = pulse->value;
  if (pulse->rising != 0) {
    v += elapsed_ms;
    if (v >= top) {
      v = top;
      pulse->rising = 0;
    }
  } else {
    v -= elapsed_ms;
    if (v <= 0) {
      v = 0;
      pulse->rising = 1;
    }
  }
  pulse->value = static_cast<int16_t>(v);
}

// The rising half swings from a/2 up to a and back, the falling half from a/2 down to 0 and back,
// so the curve has no jump at the turns. With period 500 and a = 255, value 250 gives 255 rising
// and 0 falling, and both ends give 127. The products are 32-bit, so for a = 255 the period must
// stay below about 4100.
int32_t GetPulseValue(const PulseRecord& pulse, int32_t a) {
  const int32_t p = pulse.period;
  const int32_t c = std::max(1, p * p / 2);
  const int32_t h = p / 2;
  const int32_t off = pulse.value - h;
  return pulse.rising != 0 ? a * (c - off * off) / c : a * off * off / c;
}

}  // namespace battle

// ---- BtlUnitCard.

namespace battle {

namespace {

constexpr int32_t kPortraitKind = 2;
constexpr int32_t kCardNumberFont = 2;
constexpr int32_t kSecondNumberFont = 4;
constexpr int32_t kCardNumberSpacing = -5;
constexpr int32_t kCardNumberDigits = 5;
constexpr uint32_t kRecoveryZ = 30;
constexpr uint32_t kActionZ = 15;
constexpr uint32_t kFrameZ = 1280;
constexpr int32_t kFadedOpacity = 128;
constexpr int32_t kHoverOpacity = 192;
constexpr uint32_t kFlashTint = 0x00404040u;
constexpr uint32_t kFlashWhite = 0x00FFFFFFu;
// A blit mode is the operation times 4 plus the alpha mode.
constexpr int kOpOpaque = 4 * kBlitOpNormal + kAlphaOpaque;
constexpr int kOpBlend = 4 * kBlitOpNormal + kAlphaBlend;
constexpr int kOpAddOpaque = 4 * kBlitOpAdd + kAlphaOpaque;
constexpr int kOpAddBlend = 4 * kBlitOpAdd + kAlphaBlend;

IntPoint Plus(IntPoint a, IntPoint b) { return {a.x + b.x, a.y + b.y}; }

// Allegiances 0 to 2 have a ribbon each; any other value, negative included, takes the fourth.
int32_t RibbonPart(int32_t allegiance) {
  return allegiance >= 0 && allegiance <= 2 ? kRibbonFirstPart + allegiance : kRibbonFirstPart + 3;
}

bool KindIconPartUsable(int32_t part) { return part >= 1911 && part <= 2193; }

}  // namespace

// Either of the two commander codes is enough. A negative first code refuses every unit, so a unit
// whose own commander is negative cannot match it.
bool CanPressCardTactic(const BattleState& s, const CUnitFormation* unit, bool local) {
  if (unit == nullptr || !local || s.m_commander_code < 0) return false;
  return unit->m_commander == s.m_commander_code || unit->m_commander == s.m_commander_code2;
}

BtlUnitCard::~BtlUnitCard() { Release(); }

// Releases first, so a card can be reused for another unit. The portrait button and the two
// surfaces are required, and failing to make one empties the card and returns 0. A tactic button
// or digit row that cannot be made is left out and the card still opens.
int BtlUnitCard::Create(CUnitFormation* unit, bool local, int32_t button_id, hvgl::IMemoryAllocator* allocator,
                        CView* window, IntPoint at, int32_t allegiance, bool can_press_tactic) {
  Release();
  if (unit == nullptr || allocator == nullptr) return 0;
  at_ = at;
  local_ = local;
  shown_ = true;
  window_ = window;
  allocator_ = allocator;
  HudPartSprite(&frame_, at, kFrameZ, kCardFramePart, window, allocator);
  frame_.SetVisible(true);
  portrait_button_ = new CBtlDruggableButton();
  const IntRect pr{at.x + kPortraitRect.x, at.y + kPortraitRect.y, kPortraitRect.w, kPortraitRect.h};
  if (portrait_button_->Setup(allocator, button_id, pr, window, allocator, kFrameZ + 1) == 0 ||
      portrait_.Create(kPortraitRect.w, kPortraitRect.h, allocator) == 0 ||
      flash_white_.Create(kTacticButtonRect.w, kTacticButtonRect.h, allocator) == 0) {
    Release();
    return 0;
  }
  // Bound only once the required pieces exist, yet before DrawPortrait, which reads the officer
  // from it.
  unit_ = unit;
  flash_white_.FillRect({0, 0, kTacticButtonRect.w, kTacticButtonRect.h}, kFlashWhite);
  // The portrait must be drawn first, since the button images are copies of it.
  DrawPortrait();
  DrawButtonImages();
  if (!local) {
    portrait_button_->m_press_sound = -1;
    portrait_button_->m_miss_sound = -1;
  }
  HudPartSprite(&action_, Plus(at, kCardActionAt), kActionZ, kCardActionPart, window, allocator);
  // Must come before the ribbon, whose visibility depends on the has_kind_icon_ set here.
  RefreshKindIcon(allegiance);
  HudPartSprite(&ribbon_, Plus(at, kRibbonAt), kFrameZ, RibbonPart(allegiance), window, allocator);
  ribbon_.SetVisible(has_kind_icon_);
  DigitSpritesParams params;
  params.m_font = kCardNumberFont;
  params.m_spacing = kCardNumberSpacing;
  params.m_digit_count = kCardNumberDigits;
  params.m_z = static_cast<int32_t>(kFrameZ);
  params.m_p_owner = window;
  params.m_x = at.x + kCardNumberAt.x;
  params.m_y = at.y + kCardNumberAt.y;
  if (troops_.Create(params, 0, allocator) != 0) ShowNumber(&troops_, true, unit->m_troops);
  params.m_font = kSecondNumberFont;
  if (second_.Create(params, 0, allocator) != 0) ShowNumber(&second_, false, 0);
  HudPartSprite(&zero_mark_, Plus(at, kZeroMarkAt), kFrameZ, kZeroMarkPart, window, allocator);
  const int32_t tactic = unit->GetTacticId();
  if (local && tactic >= 0 && GetTactics(tactic) != nullptr) {
    const int32_t page = PageOfCardButton(button_id);
    tactic_button_ = new CBtlButton();
    const IntRect tr{at.x + kTacticButtonRect.x, at.y + kTacticButtonRect.y, kTacticButtonRect.w, kTacticButtonRect.h};
    // A button_id outside the card ranges has no page to build the tactic id from, so the card
    // then goes without a tactic button.
    if (page < 0 || tactic_button_->Setup(allocator, TacticButtonId(page, SlotOfCardButton(button_id)), tr, window,
                                          allocator, kFrameZ + 2) == 0) {
      delete tactic_button_;
      tactic_button_ = nullptr;
    } else {
      tactic_clickable_ = can_press_tactic;
      // Set before drawing, because DrawTacticButton picks the image to show from the button's
      // flags.
      tactic_button_->SetClickable(can_press_tactic);
      DrawTacticButton(tactic);
    }
  }
  if (recovery_.Create(allocator, Plus(at, {kPortraitRect.x, kPortraitRect.y}), kRecoveryZ, kUnitCardSize, window, 0) !=
      0)
    AttachToTopmostScreen(&recovery_);
  recovery_.SetVisible(false);
  HudPartSprite(&replenish_, Plus(at, kReplenishMarkAt), kFrameZ, kReplenishMarkPart, window, allocator);
  if (local) HudPartSprite(&selection_, at, kFrameZ, kSelectionMarkPart, window, allocator);
  return 1;
}

// Without an officer or a face image the surface stays cleared, and everything copied from it is
// blank too.
void BtlUnitCard::DrawPortrait() {
  portrait_.Clear();
  if (unit_ == nullptr || unit_->m_officer == nullptr) return;
  COrvexSurface* sheet = nullptr;
  int sheet_index = 0;
  CornerRect c{};
  if (GetPortraitImage(unit_->m_officer->m_face_id, kPortraitKind, GetPortraitCache(), &sheet, &sheet_index, &c) !=
          kSOk ||
      sheet == nullptr)
    return;
  HudBlit(&portrait_, sheet, {c.left, c.top, c.right - c.left, c.bottom - c.top},
          {0, 0, kPortraitRect.w, kPortraitRect.h}, kOpOpaque, 255, kTintNeutral, kGeomBilinear);
}

void BtlUnitCard::DrawButtonImages() {
  const IntRect whole{0, 0, kPortraitRect.w, kPortraitRect.h};
  for (int i = 0; i < kButtonStateCount; ++i) {
    COrvexSurface& s = portrait_button_->state_surface(i);
    s.Clear();
    // States 4 and 5 show the portrait at about half strength (128 of 255) over the cleared
    // surface. State 1 instead adds the portrait to itself, which brightens it.
    if (i == 4 || i == 5) {
      HudBlit(&s, &portrait_, whole, whole, kOpBlend, kFadedOpacity, kTintNeutral, kGeomBilinear);
      continue;
    }
    HudBlit(&s, &portrait_, whole, whole, kOpOpaque);
    if (i == 1) HudBlit(&s, &portrait_, whole, whole, kOpAddOpaque, kHoverOpacity);
  }
  // Selects the image for the button's current state again after the redraw.
  portrait_button_->ShowStateImage(ButtonStateIndex(portrait_button_->m_flags, portrait_button_->DownBit()));
}

// Layers the opaque background, the icon and the cost digits in that order. Without the numeral
// font or the tactic's record the cost is left off.
void BtlUnitCard::DrawTacticState(int state, int32_t tactic_id) {
  COrvexSurface& s = tactic_button_->state_surface(state);
  s.Clear();
  HudBlitPart(&s, kTacticBackgroundParts[state], {}, {0, 0}, kOpOpaque, kTintNeutral);
  const IntPoint cell = TacticIconCell(tactic_id);
  // The icon itself, darkened on an unusable button.
  HudBlitPart(&s, kTacticIconsPart, {cell.x, cell.y, kTacticIconCell.w, kTacticIconCell.h}, kTacticIconAt, kOpBlend,
              state >= 4 ? kTacticUnusableTint : kTintNeutral);
  const NumeralFont* font = GetNumeralFont(kCardNumberFont);
  const CTactics* t = GetTactics(tactic_id);
  if (font == nullptr || font->m_p_image == nullptr || t == nullptr) return;
  // Digits lie side by side in the font image, so digit 3 is cut at three digit widths from the
  // left.
  const CostDigits cost = CostDigitsOf(TacticCost(t));
  for (int k = 0; k < cost.count; ++k)
    HudBlit(&s, font->m_p_image, {cost.digit[k] * font->m_digit_w, 0, font->m_digit_w, font->m_digit_h},
            {cost.x[k], kCostDigitsY, font->m_digit_w, font->m_digit_h}, kOpBlend);
}

void BtlUnitCard::DrawTacticButton(int32_t tactic_id) {
  for (int i = 0; i < kButtonStateCount; ++i) DrawTacticState(i, tactic_id);
  tactic_button_->ShowStateImage(ButtonStateIndex(tactic_button_->m_flags, tactic_button_->DownBit()));
}

// Redraws state 0 from scratch before adding the white; adding over the last frame's result would
// pile up brightness. The other state images do not flash.
void BtlUnitCard::DrawTacticReadyFlash(int32_t tactic_id, int32_t opacity) {
  DrawTacticState(0, tactic_id);
  COrvexSurface& s = tactic_button_->state_surface(0);
  const IntRect whole{0, 0, kTacticButtonRect.w, kTacticButtonRect.h};
  HudBlit(&s, &flash_white_, whole, whole, kOpAddBlend, opacity, kFlashTint);
}

void BtlUnitCard::ShowNumber(DigitSprites* d, bool show, int32_t value) {
  if (d->m_created == 0) return;
  d->m_shown = show ? 1 : 0;
  d->SetValue(value);
}

// Sprites and digits shift by the difference from the old place, while the buttons are set from
// the new one. at_ has to follow, or a later RefreshKindIcon would put the icon at the old spot.
void BtlUnitCard::MoveTo(IntPoint at) {
  if (unit_ == nullptr) return;
  const IntPoint by{at.x - at_.x, at.y - at_.y};
  at_ = at;
  for (CImageSprite* s : {&frame_, &selection_, &recovery_, &kind_icon_, &ribbon_, &action_, &zero_mark_, &replenish_})
    s->SetPos({s->m_x + by.x, s->m_y + by.y});
  for (DigitSprites* d : {&troops_, &second_})
    if (d->m_created != 0) d->MoveTo(d->m_x + by.x, d->m_y + by.y);
  portrait_button_->SetPos({at.x + kPortraitRect.x, at.y + kPortraitRect.y});
  if (tactic_button_ != nullptr) tactic_button_->SetPos({at.x + kTacticButtonRect.x, at.y + kTacticButtonRect.y});
}

// Stacks the pieces upwards from the frame: portrait, tactic button, selection and recovery,
// numbers and action, ribbon, kind icon, then the zero and replenish marks. Keep this order when
// changing an offset, or one piece will cover another.
void BtlUnitCard::SetZ(uint32_t z) {
  if (unit_ == nullptr) return;
  SetSpriteZ(&frame_, z);
  portrait_button_->SetZ(z + 1);
  if (tactic_button_ != nullptr) tactic_button_->SetZ(z + 2);
  SetSpriteZ(&selection_, z + 10);
  SetSpriteZ(&recovery_, z + 10);
  troops_.SetZ(z + 15);
  second_.SetZ(z + 15);
  SetSpriteZ(&action_, z + 15);
  SetSpriteZ(&ribbon_, z + 19);
  SetSpriteZ(&kind_icon_, z + 20);
  SetSpriteZ(&zero_mark_, z + 21);
  SetSpriteZ(&replenish_, z + 21);
}

// Records shown_, which Update and SetSelected consult before showing anything. Hiding also clears
// the selection mark, and showing the card again does not bring it back.
void BtlUnitCard::SetShown(bool on) {
  if (unit_ == nullptr) return;
  shown_ = on;
  portrait_button_->SetVisible(on);
  frame_.SetVisible(on);
  kind_icon_.SetVisible(on && has_kind_icon_);
  ribbon_.SetVisible(on && has_kind_icon_);
  // Can only keep an action mark that is already visible; once hidden, it returns when Update next
  // sets it.
  action_.SetVisible(on && action_.m_blit.m_p_source != nullptr && (action_.m_flags & kSpriteVisible) != 0);
  if (tactic_button_ != nullptr) tactic_button_->SetVisible(on);
  if (local_ && !on) selection_.SetVisible(false);
  recovery_.SetVisible(on && (unit_->m_flags & kUnitOut) != 0);
  const int32_t order = unit_->TopOrder();
  replenish_.SetVisible(on && local_ && order == kOrderInCamp);
  const bool zero = order != kOrderInCamp && unit_->m_troops <= 0;
  // The numbers start at 0 and the next update fills them.
  ShowNumber(&troops_, false, 0);
  ShowNumber(&second_, on && zero, 0);
  zero_mark_.SetVisible(on && zero);
}

void BtlUnitCard::SetEnabled(bool on) {
  if (unit_ == nullptr) return;
  portrait_button_->SetEnabled(on);
  if (tactic_button_ != nullptr) tactic_button_->SetEnabled(on);
}

void BtlUnitCard::SetSelected(bool on) {
  if (unit_ == nullptr || !local_) return;
  selection_.SetVisible(on && shown_);
}

// Updates has_kind_icon_ but not the ribbon, which follows the flag at the next SetShown. With no
// unit but a window set, it looks up unit type 0.
void BtlUnitCard::RefreshKindIcon(int32_t allegiance) {
  if (unit_ == nullptr && window_ == nullptr) return;
  const int32_t part = GetUnitKindIconPart(unit_ != nullptr ? unit_->m_unit_type : 0, allegiance, 1);
  has_kind_icon_ = KindIconPartUsable(part);
  if (!has_kind_icon_) {
    kind_icon_.Release();
    return;
  }
  HudPartSprite(&kind_icon_, Plus(at_, kKindIconAt), kFrameZ, part, window_, allocator_);
  kind_icon_.SetVisible(shown_);
}

// Draws the whole portrait faded, then its top rows again at full strength, so the picture fills
// downwards as the countdown falls. With d of 0 it stays faded.
void BtlUnitCard::DrawRecovery(int32_t d) {
  COrvexSurface* s = recovery_.m_p_own_surface;
  if (s == nullptr) return;
  s->Clear();
  const IntRect whole{0, 0, kPortraitRect.w, kPortraitRect.h};
  HudBlit(s, &portrait_, whole, whole, kOpBlend, kFadedOpacity);
  recovery_rows_ = RecoveryRows(unit_->m_return_countdown, d);
  if (d != 0 && recovery_rows_ > 0)
    HudBlit(s, &portrait_, {0, 0, kPortraitRect.w, recovery_rows_}, {0, 0, kPortraitRect.w, recovery_rows_}, kOpOpaque);
}

// The steps run in this order because the withdrawal step overrides the marks and numbers set by
// the viewing step before it.
void BtlUnitCard::Update(const UnitCardFrame& f) {
  if (unit_ == nullptr) return;
  // 1. The tactic button.
  if (tactic_button_ != nullptr && f.can_press_tactic) {
    const bool usable = f.tactic_usable;
    if (usable != tactic_clickable_) {
      tactic_clickable_ = usable;
      tactic_button_->SetClickable(usable);
    }
    const int32_t tactic = unit_->GetTacticId();
    const TacticFlashFrame flash = StepTacticFlash(&flash_counter_, usable, f.elapsed_ms);
    // All three draws can fall in one long frame; the plain one comes last, so the button never
    // keeps a leftover flash.
    if (flash.plain_before) DrawTacticButton(tactic);
    if (flash.opacity >= 0) DrawTacticReadyFlash(tactic, flash.opacity);
    if (flash.plain_after) DrawTacticButton(tactic);
    if (flash.opacity >= 0 || flash.plain_after)
      tactic_button_->ShowStateImage(ButtonStateIndex(tactic_button_->m_flags, tactic_button_->DownBit()));
  }
  // 2. What the player may see of the unit.
  const int32_t order = unit_->TopOrder();
  COrvexSprite* face = portrait_button_->m_p_sprite;
  if (f.viewed) {
    // A part that cannot be set hides the mark, so the previous action's picture does not linger.
    if (f.action_part >= 0 && action_.SetPart(f.action_part) != nullptr) {
      action_.SetVisible(shown_);
    } else {
      action_.SetVisible(false);
    }
    if (face != nullptr) face->m_blit.m_tint = kTintNeutral;
    if ((f.no_player_group || local_) && order == kOrderInCamp) {
      replenish_.SetVisible(shown_ && f.hq_strength);
      ShowNumber(&troops_, false, 0);
    } else {
      replenish_.SetVisible(false);
      // With no troops left, the zero mark and a tenth of the vitality replace the troop count:
      // vitality 857 shows 85.
      const bool zero = unit_->m_troops <= 0;
      ShowNumber(&troops_, shown_ && !zero, unit_->m_troops);
      zero_mark_.SetVisible(shown_ && zero);
      ShowNumber(&second_, shown_ && zero, unit_->m_vitality / 10);
    }
  } else {
    action_.SetVisible(false);
    ShowNumber(&troops_, false, 0);
    ShowNumber(&second_, false, 0);
    zero_mark_.SetVisible(false);
    if (face != nullptr) face->m_blit.m_tint = kCardFogTint;
  }
  // 3. The selection mark throbs.
  if ((selection_.m_flags & kSpriteVisible) != 0) selection_.SetOpacity((f.pulse + 127) & 255);
  // 4. A withdrawn unit regroups.
  if (order == kOrderWithdrawing) {
    // The recovery picture is redrawn each frame, as the countdown changes its rows. Other sides'
    // cards only lose their marks and numbers.
    if (local_) {
      DrawRecovery(f.recovery_d);
      recovery_.SetVisible(shown_);
    }
    action_.SetVisible(false);
    ShowNumber(&troops_, false, 0);
    ShowNumber(&second_, false, 0);
    zero_mark_.SetVisible(false);
  } else {
    recovery_.SetVisible(false);
  }
}

// Can be called repeatedly or on a half-built card, since both button pointers are checked and
// then cleared. Each button releases its sprite before it is deleted.
void BtlUnitCard::Release() {
  portrait_.Release();
  flash_white_.Release();
  if (tactic_button_ != nullptr) {
    tactic_button_->ReleaseSprite();
    delete tactic_button_;
    tactic_button_ = nullptr;
  }
  for (CImageSprite* s : {&frame_, &selection_, &recovery_, &kind_icon_, &ribbon_, &action_, &zero_mark_, &replenish_})
    s->Release();
  if (portrait_button_ != nullptr) {
    portrait_button_->ReleaseSprite();
    delete portrait_button_;
    portrait_button_ = nullptr;
  }
  troops_.Release();
  second_.Release();
  unit_ = nullptr;
  shown_ = false;
  has_kind_icon_ = false;
  // The next unit's tactic then starts its ready flash from the beginning.
  flash_counter_ = 0;
}

}  // namespace battle
