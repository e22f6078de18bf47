/*
 * Places a unit's panel, eases it along and fills its sprites for drawing. PlaceAtLeader or
 * AimFrom sets target_, Smooth moves pos_ towards it and records a trail, ResolveOverlap uses the
 * trails' means to part two panels, and Refresh copies pos_ and the unit's state into the sprites.
 * pos_ is not the plate's corner: the plate starts at pos_ + (-30, 10), and the hit tests use the
 * same offset. Setup has to come first, since Refresh does nothing without a unit.
 */
#include "battle/presentation/figures/overhead_panel.h"

#include <algorithm>

#include "battle/field/geometry.h"
#include "battle/presentation/scene/display_helpers.h"
#include "battle/units/unit_formation.h"

namespace battle {

namespace {

// Phase 0 drives the endangered portrait, 1 the target mark and the selected plate, 2 the alert
// mark.
constexpr int32_t kBlinkLimits[3] = {1000, 200, 400};
constexpr uint32_t kDotTints[4] = {0x401A3740u, 0x40143419u, 0x403F1112u, 0x40403C1Au};
constexpr int32_t kAlertPart = 2185;
constexpr int32_t kTargetPart = 2116;
constexpr int32_t kBrokenPart = 2126;

uint32_t Grey(int32_t g) { return static_cast<uint32_t>(std::clamp(g, 0, 255)) * 0x010101u; }

// The unit's selection bits.
constexpr uint32_t kFocused = 0x4;
constexpr uint32_t kPending = 0x8;
constexpr uint32_t kSelected = 0x10;
// These three are tested in m_flags, the three above in m_ui_flags.
constexpr uint32_t kMarkedSelected = 0x10000;
constexpr uint32_t kDarkened = 0x400000;
constexpr uint32_t kAlerted = 0x800000;

}  // namespace

void PanelBlinks::Reset() {
  for (int i = 0; i < 3; ++i) phase[i] = PingPong16{0, static_cast<int16_t>(kBlinkLimits[i]), 1};
}

void PanelBlinks::Step(int32_t frame_ms) {
  for (PingPong16& p : phase) StepPingPongValue(&p, static_cast<int16_t>(std::clamp(frame_ms, 0, 32767)));
}

// One smooth wave over a rise and a fall: b goes from w / 2 up to w and back while rising, then
// down to 0 and back while falling. With limit 200 and scale 127, value 100 gives 127 rising and 0
// falling; both ends give 63, so the turn makes no jump.
int32_t PanelBlinks::Level(int index, int32_t scale) const {
  const PingPong16& p = phase[index];
  const int64_t half = p.limit / 2;
  const int64_t w = std::max<int64_t>(1, int64_t{p.limit} * p.limit / 2);
  const int64_t sq = (p.value - half) * (p.value - half);
  const int64_t b = p.rising == 0 ? sq : w - sq;
  return static_cast<int32_t>(int64_t{scale} * b / w);
}

// Indices 1 and 2 are crossed against the part numbers; an index other than 0, 1 or 2 gets 2184.
int32_t UnitOverheadPanel::FramePart(int32_t colour_index) {
  switch (colour_index) {
    case 0:
      return 2181;
    case 2:
      return 2182;
    case 1:
      return 2183;
    default:
      return 2184;
  }
}

int UnitOverheadPanel::Setup(CUnitFormation* unit, int32_t colour_index) {
  if (unit == nullptr) return 0;
  unit_ = unit;
  mode_ = 1;
  for (MeshPoint& t : trail_) t = {0, 0};
  trail_index_ = trail_mean_y_ = 0;
  direction_ = target_ = pos_ = {0, 0};
  show_.limit = 100;
  // Makes the first Smooth with a nonzero alpha count as an appearance, which jumps to the target
  // instead of easing.
  last_alpha_ = 0;
  frame.value = FramePart(colour_index);
  alert_mark.value = kAlertPart;
  target_mark.value = kTargetPart;
  broken_mark.value = kBrokenPart;
  portrait.value = 0;
  RefreshKindIcon(colour_index);
  return 1;
}

void UnitOverheadPanel::RefreshKindIcon(int32_t colour_index) {
  if (unit_ != nullptr) icon.value = GetUnitKindIconPart(unit_->m_unit_type, colour_index, 1);
}

void UnitOverheadPanel::SetMode(int32_t mode, const PanelFrame& frame_in, const PanelBlinks& blinks) {
  mode_ = mode;
  Refresh(frame_in, blinks);
}

// The next Refresh shows the plate and then counts this down by the frame time, so a lasting plate
// needs repeated calls.
void UnitOverheadPanel::KeepVisible() { show_.value = std::max<int16_t>(show_.value, 1); }

// Tests the horizontal extent only; Refresh stores the unit's alpha in portrait.opacity before it
// asks.
bool UnitOverheadPanel::IsVisible(int32_t view_width) const {
  const int32_t left = pos_.x - 30;
  return mode_ != 0 && portrait.opacity != 0 && left + kPanelWidth > 0 && left < view_width;
}

bool UnitOverheadPanel::ContainsPoint(MeshPoint p, int32_t view_width) const {
  if (!IsVisible(view_width)) return false;
  // The bounds are inclusive: pos_ (100, 50) covers x 70..175 and y 60..99, which is 106 x 40.
  return p.x >= pos_.x - 30 && p.x <= pos_.x + 75 && p.y >= pos_.y + 10 && p.y <= pos_.y + 49;
}

bool UnitOverheadPanel::IntersectsRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t view_width) const {
  if (!IsVisible(view_width) || w <= 0 || h <= 0) return false;
  return x <= pos_.x + 75 && x + w > pos_.x - 30 && y <= pos_.y + 49 && y + h > pos_.y + 10;
}

void UnitOverheadPanel::PlaceAtLeader(MeshPoint leader, int32_t zoom, MeshPoint scroll) {
  // On this diagonal x is the negative of y, the case in which Refresh draws no dots.
  FieldPos d{-32768, 32768};
  ScaleVectorTo(d, &d, 32768);
  direction_ = {d.x, d.y};
  target_ = {leader.x - 16, leader.y - 78 - (zoom == 1 ? 20 : 0)};
  pos_ = target_;
  for (MeshPoint& t : trail_) t.y = target_.y - scroll.y;
}

void UnitOverheadPanel::AimFrom(MeshPoint direction, MeshPoint leader) {
  FieldPos d{direction.x, direction.y};
  ScaleVectorTo(d, &d, 32768);
  direction_ = {d.x, d.y};
  const int64_t dx = d.x, dy = d.y;
  // Maps the direction onto diagonal axes, with the vertical part flattened to 2/3. A scaled
  // direction of (32768, 0) gives ox -80 and oy 53, so leader (400, 300) puts the target at (290,
  // 313).
  const int32_t ox = static_cast<int32_t>(-80 * (dx + dy) / 32768);
  const int32_t oy = static_cast<int32_t>((80 * (dx - dy) / 32768) * 2 / 3);
  target_ = {leader.x + ox - 30, leader.y + oy - 40};
}

void UnitOverheadPanel::Smooth(MeshPoint scroll_delta, int32_t k, const PanelFrame& f) {
  const uint8_t alpha = unit_ != nullptr ? unit_->m_alpha : 0;
  const bool appeared = last_alpha_ == 0 && alpha != 0;
  last_alpha_ = alpha;
  if (appeared) pos_ = target_;
  const bool far = f.zoom == 1;
  const int32_t moved = VectorLength(scroll_delta.x, scroll_delta.y);
  // At zoom 1 a scroll of up to 15 pixels is left to the easing below. A larger one, or any scroll
  // at other zooms, shifts the panel and refills its whole trail.
  if (far ? moved > 15 : moved > 0) {
    if (!appeared) {
      target_ = {target_.x - scroll_delta.x, target_.y - scroll_delta.y};
      pos_ = {pos_.x - scroll_delta.x, pos_.y - scroll_delta.y};
    }
    const MeshPoint c = {pos_.x + 23 - f.scroll.x, pos_.y + 30 - f.scroll.y};
    for (MeshPoint& t : trail_) t = c;
  } else if (!appeared && (unit_ == nullptr || !IsUnitWithdrawing(unit_))) {
    // k is a percentage capped below 100: a gap of 100 with k 100 closes by 92, or by 95 at zoom
    // 1. A withdrawing unit's panel is not eased.
    const int64_t pct = std::min(k, far ? 95 : 92);
    pos_.x += static_cast<int32_t>((int64_t{target_.x} - pos_.x) * pct / 100);
    pos_.y += static_cast<int32_t>((int64_t{target_.y} - pos_.y) * pct / 100);
  }
  if (f.step_due || f.silent) {
    trail_[trail_index_] = {pos_.x + 23 - f.scroll.x, pos_.y + 30 - f.scroll.y};
    trail_index_ = (trail_index_ + 1) % 16;
    int64_t sum = 0;
    for (const MeshPoint& t : trail_) sum += t.y;
    trail_mean_y_ = static_cast<int32_t>(sum / 16);
  }
}

bool UnitOverheadPanel::ResolveOverlap(const std::vector<UnitOverheadPanel*>& panels, int32_t view_width) {
  constexpr int32_t kGrow = 16;
  for (const UnitOverheadPanel* other : panels) {
    if (other == this || !other->IsVisible(view_width)) continue;
    const bool overlap =
        pos_.x - 30 - kGrow < other->pos_.x + 76 + kGrow && other->pos_.x - 30 - kGrow < pos_.x + 76 + kGrow &&
        pos_.y + 10 - kGrow < other->pos_.y + 50 + kGrow && other->pos_.y + 10 - kGrow < pos_.y + 50 + kGrow;
    if (!overlap) continue;
    // The panel whose trail lies higher goes above.
    const int32_t wanted =
        trail_mean_y_ <= other->trail_mean_y_ ? other->pos_.y - (kPanelHeight + 2) : other->pos_.y + (kPanelHeight + 2);
    const bool above = trail_mean_y_ <= other->trail_mean_y_;
    // Moves only a panel not yet clear on its side, so a parted pair stays put although the grown
    // boxes still overlap. With the other at y 110 and this trail higher, y 100 becomes 110 - 42 =
    // 68.
    if ((above && pos_.y > wanted) || (!above && pos_.y < wanted)) {
      pos_.y = wanted;
      return true;
    }
  }
  return false;
}

void UnitOverheadPanel::Refresh(const PanelFrame& f, const PanelBlinks& blinks) {
  if (unit_ == nullptr) return;
  const CUnitFormation& u = *unit_;
  const int32_t o = u.m_alpha;
  // 1. Opacity and what is shown at all.
  portrait.opacity = o;
  const bool v = IsVisible(f.view_width);
  for (PanelSprite* s : {&frame, &plate, &portrait, &target_mark, &alert_mark, &icon, &broken_mark, &troops, &vitality})
    s->visible = v;
  const bool dots_on = v && direction_.x != -direction_.y;
  const int32_t x = pos_.x, y = pos_.y;
  const bool selected = (u.m_ui_flags & kSelected) != 0;
  const bool broken = (u.m_flags & kUnitBroken) != 0;
  if (v) {
    // 2. The frame and the gauge plate.
    frame.x = x - 30;
    frame.y = y + 10;
    frame.opacity = std::max(0, o - 64);
    const bool marked = (u.m_flags & kMarkedSelected) != 0;
    // The last test adds the unit that is marked but not selected.
    plate.visible = show_.value > 0 || selected || selected != marked;
    if (plate.visible) {
      if (show_.value > 0) show_.value = static_cast<int16_t>(std::max(0, show_.value - f.frame_ms));
      plate.x = x - 30;
      plate.y = y + 10;
    }
    // 3. The target mark.
    target_mark.visible = f.targeted;
    target_mark.x = x - 29;
    target_mark.y = y + 14;
    target_mark.opacity = std::min(o, blinks.Level(1, 127) + 128);
    // 4. Tints.
    if ((u.m_flags & kDarkened) != 0) {
      frame.tint = 0x40202020u;
    } else if (selected || marked) {
      frame.tint = selected ? 0x40AFAFAFu : 0x407F7F7Fu;
      plate.tint = Grey(std::min(o, blinks.Level(1, 64)));
    } else if ((u.m_ui_flags & (kFocused | kPending)) != 0) {
      frame.tint = 0x407F7F7Fu;
      const int64_t lim = std::max<int64_t>(1, int64_t{show_.limit} * show_.limit);
      plate.tint = Grey(static_cast<int32_t>(int64_t{show_.value} * show_.value * 255 / lim));
    } else {
      frame.tint = 0x40404040u;
    }
  }
  // 5. The line dots toward the leader.
  const MeshPoint l = f.leader;
  MeshPoint start;
  if (l.x < x - 30)
    start = {x - 30, y + 26};
  else if (l.x - (x - 30) <= kPanelWidth)
    start = {l.x, y + 26};
  else
    start = {x + 76, y + 26};
  // One dot per 2 pixels: 100 pixels give 50 dots, and a line well over 192 pixels stops short of
  // the leader at 96. With n 0 no dot is visible, so the divisions by n are not reached.
  const int32_t n = dots_on ? VectorLength(l.x - start.x, l.y - start.y) / 2 : 0;
  for (int k = 0; k < kPanelDots; ++k) {
    PanelSprite& d = dots[k];
    d.visible = k < std::min(n, kPanelDots);
    if (!d.visible) continue;
    d.x = start.x + static_cast<int32_t>(int64_t{k} * (l.x - start.x) / n);
    d.y = start.y + static_cast<int32_t>(int64_t{k} * (l.y - start.y) / n);
    d.tint = kDotTints[f.colour_index & 3];
    d.opacity = o;
  }
  if (!v) return;
  // 6. The portrait.
  portrait.x = x - 29;
  portrait.y = y + 14;
  portrait.value = broken ? 2 : (u.m_ui_flags & kFocused) != 0 ? 1 : 0;
  // Level 0..96 plus 32 swings bits 16 to 23 between 0x20 and 0x80.
  portrait.tint =
      u.m_endangered != 0 ? 0x40002020u + static_cast<uint32_t>(blinks.Level(0, 96) + 32) * 0x10000u : 0x40404040u;
  // 7. Troops.
  troops.visible = !broken;
  troops.x = x + 28;
  troops.y = y + 23;
  troops.opacity = o;
  // The tint changes below a quarter: 249 of 1000 does it, 250 does not. A withdrawing unit keeps
  // its last tint.
  if (!IsUnitWithdrawing(&u)) troops.tint = int64_t{u.m_troops} * 4 < u.m_troops_max ? 0x40402D2Du : 0x40404040u;
  troops.value = u.m_troops;
  // 8. A broken unit's vitality.
  broken_mark.visible = vitality.visible = broken;
  broken_mark.x = x + 28;
  broken_mark.y = y + 23;
  vitality.x = x + 48;
  vitality.y = y + 23;
  broken_mark.opacity = vitality.opacity = o;
  // Tenths, at least 1: vitality 5 shows 1, 87 shows 8. The last number stays while the unit
  // withdraws.
  if (u.TopOrder() != kOrderWithdrawing) vitality.value = std::max(1, u.m_vitality / 10);
  // 9. The kind icon.
  icon.x = x + 7;
  icon.y = y + 20;
  icon.opacity = o;
  // 10. The alert mark.
  alert_mark.visible = (u.m_flags & kAlerted) != 0;
  alert_mark.x = x - 33;
  alert_mark.y = y + 10;
  // The cap wins at low alpha: 100 gives a steady 100, while 255 lets the mark pulse between 128
  // and 255.
  alert_mark.opacity = std::min(o, blinks.Level(2, 127) + 128);
}

}  // namespace battle
