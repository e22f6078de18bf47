/*
 * Works out the opacity and tint of a soldier's figures and turns a strike into projectiles.
 * StepSoldierFade writes the opacity fields in the soldier and the two opacity functions read
 * them, so it must run first in a frame. FigureGrey gives the grey that TintToward approaches a
 * little with each call. HitEffectKind picks the effect that LaunchHitEvent sends through the
 * launcher. Nothing is kept here between calls; the soldier and the caller's tint hold the state.
 */
#include "battle/presentation/figures/soldier_frames.h"

#include <algorithm>

#include "battle/units/soldier.h"
#include "battle/field/geometry.h"

namespace battle {

// The target moves only in a step; the frames between blend from the old target to the new one.
// From 100 to 116 at fraction 128 the opacity is 108.
void StepSoldierFade(CUnitSoldier* s, bool step_due, bool concealed, int32_t step_fraction) {
  if (step_due) {
    s->m_opacity_before = s->m_opacity_target;
    int32_t target = s->m_opacity_target;
    if ((s->m_flags & kSoldierFalling) != 0)
      target = std::max(0, target - 8);
    else if ((s->m_flags & kSoldierDown) != 0)
      target = std::max(0, target - 4);
    else
      target = target >= 240 ? 255 : target + 16;
    s->m_opacity_target = static_cast<uint8_t>(target);
    int32_t cap = s->m_opacity_cap;
    // The cap cannot pass the new target. While concealed, a cap below 128 goes straight to 96,
    // even up from a lower value.
    if (!concealed)
      cap = std::min(target, cap + 32);
    else
      cap = cap >= 128 ? cap - 32 : 96;
    s->m_opacity_cap = static_cast<uint8_t>(cap);
  }
  const int64_t before = s->m_opacity_before;
  const int64_t p = std::clamp(step_fraction, 0, 256);
  s->m_opacity_now = static_cast<uint8_t>(before + (s->m_opacity_target - before) * p / 256);
}

int32_t SoldierBodyOpacity(const CUnitSoldier& s, int32_t unit_alpha) {
  return std::min({unit_alpha, static_cast<int32_t>(s.m_opacity_now), static_cast<int32_t>(s.m_opacity_cap)});
}

int32_t SoldierMarkerOpacity(const CUnitSoldier& s, int32_t unit_alpha, bool unit_concealed) {
  return std::min({unit_alpha, static_cast<int32_t>(s.m_opacity_now), unit_concealed ? 79 : 127});
}

int32_t FigureGrey(const FigureGreyView& v) {
  if (v.dimmed) return 0x20;
  int32_t g = 0x40;
  // The pulse returns at once, so the show counter does not brighten it.
  if ((v.ui_flags & 0x10u) != 0)
    return 0x10 + v.pulse;
  else if ((v.ui_flags & 0x8u) != 0)
    g = 0x80;
  else if ((v.ui_flags & 0x4u) != 0)
    g = 0x60;
  if (v.show_limit > 0) {
    // The rise is quadratic: half the limit adds 63, making 0x40 into 127. The 64-bit products
    // keep the squares from overflowing.
    const int64_t rise = int64_t{v.show_value} * v.show_value * 255 / (int64_t{v.show_limit} * v.show_limit);
    g = static_cast<int32_t>(std::min<int64_t>(255, g + rise));
  }
  return g;
}

int32_t TintChannelToward(int32_t c, int32_t g) {
  if (c == g) return c;
  int32_t step = (g - c) / 8;
  // Within 8 of g the division gives 0, so without this the channel would stop short of it.
  if (step == 0) step = g > c ? 1 : -1;
  return g > c ? std::min(g, c + step) : std::max(g, c + step);
}

uint32_t TintToward(uint32_t tint, int32_t g) {
  uint32_t out = tint & 0xFF000000u;
  for (int shift : {16, 8, 0})
    out |= static_cast<uint32_t>(TintChannelToward(static_cast<int32_t>((tint >> shift) & 0xFF), g) & 0xFF) << shift;
  return out;
}

uint32_t HitMoment(int32_t set, uint32_t length) {
  if (set == 0 || set == 1) return length / 3;
  if (set == 4) return 2 * length / 5;
  return 2 * length / 3;
}

int32_t HitEffectKind(const HitEventView& v) {
  if (v.ranged_mode) {
    if (v.kind == 6) {
      if (v.set == 2) return 0;
      if (v.set == 4) return 6;
      if (v.set == 0) return 7;
    }
    if (v.kind == 8 && v.set == 2) return 1;
    return -1;
  }
  if (v.kind == 3) {
    if (v.set == 3 && v.opponent_not_unit) return 8;
    if ((v.set == 0 || v.set == 1) && v.unit_type != 3 && (v.engaged || v.focused || v.highlighted)) return 2;
    return -1;
  }
  if (v.kind == 8 && v.set == 0) return 3;
  return -1;
}

int LaunchHitEvent(HitLauncher* launcher, int32_t effect_kind, const HitSource& src, FieldPos target) {
  if (launcher == nullptr) return 0;
  int launched = 0;
  switch (effect_kind) {
    case 0:
    case 1:
      for (int32_t i = 0; i < std::min(2, src.figure_count); ++i)
        launched += launcher->LaunchProjectileKind(effect_kind, src.figures[i], target, src.colour, false);
      break;
    case 2:
    case 3:
    case 5: {
      // Every figure flies the same displacement, cut to 71680, so the shots stay parallel. A zero
      // vector has no direction and launches nothing.
      const FieldPos v{target.x - src.origin.x, target.y - src.origin.y};
      const int32_t length = VectorLength(v);
      if (length == 0) break;
      FieldPos step{};
      ScaleVectorTo(v, &step, std::min(length, 71680));
      for (int32_t i = 0; i < src.figure_count; ++i) {
        const FieldPos from = src.figures[i];
        launched +=
            launcher->LaunchProjectileKind(effect_kind, from, {from.x + step.x, from.y + step.y}, src.colour, i > 0);
      }
      break;
    }
    case 6:
      launched += launcher->LaunchProjectileKind(6, src.soldier, target, src.colour, false);
      launcher->PlaySoundAtLeader(140);
      break;
    case 7:
      if (src.bearer_or_lucky)
        launched += launcher->LaunchProjectileKind(7, src.soldier, src.soldier, src.colour, false);
      break;
    default:
      break;
  }
  return launched;
}

}  // namespace battle
