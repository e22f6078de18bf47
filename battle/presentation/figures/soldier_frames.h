// The frame work of a soldier's figures that needs no sprite: the fade in
// step frames with the concealment cap, the sprites' opacities, the tint
// toward the unit's grey, the animation's hit moment and what a hit
// launches.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"

namespace battle {

class CUnitSoldier;

// Step 1 of the frame: in a frame with a step the target falls by 8 for a
// falling soldier, by 4 for a down one, else rises by 16 (240 and above go
// to 255); the cap follows the target (at most 32 up) unless the unit hides
// (`concealed`: its concealment flag while it is not focused), when it
// drops by 32 down to 96. The opacity follows the step's fraction.
void StepSoldierFade(CUnitSoldier* soldier, bool step_due, bool concealed, int32_t step_fraction);
// The body sprites' opacity and the marker sprites'.
int32_t SoldierBodyOpacity(const CUnitSoldier& soldier, int32_t unit_alpha);
int32_t SoldierMarkerOpacity(const CUnitSoldier& soldier, int32_t unit_alpha, bool unit_concealed);

// The grey the unit's figures are tinted toward.
struct FigureGreyView {
  bool dimmed = false;  // the unit's flag 0x400000
  uint32_t ui_flags = 0;
  int32_t pulse = 0;  // the shared pulse of 0x70
  // The overhead panel's show counter (value and limit).
  int32_t show_value = 0;
  int32_t show_limit = 0;
};
int32_t FigureGrey(const FigureGreyView& view);
// One tint channel a frame toward g: (g - c) / 8, at least 1 toward g,
// never past it.
int32_t TintChannelToward(int32_t channel, int32_t g);
// The tint 0xAARRGGBB with each colour channel moved toward g.
uint32_t TintToward(uint32_t tint, int32_t g);

// The moment of a strike within an animation of length L for a set.
uint32_t HitMoment(int32_t set, uint32_t length);

// What a hit of the animation launches: the effect kind (-1 nothing).
struct HitEventView {
  int32_t set = 0;
  int32_t kind = 0;          // the animation kind
  bool ranged_mode = false;  // the unit's flag 0x100000
  // The unit's current order has an opponent that is not a unit.
  bool opponent_not_unit = false;
  int32_t unit_type = 0;
  bool engaged = false;      // the soldier has an engagement target
  bool focused = false;      // the unit's ui flag 0x4
  bool highlighted = false;  // the unit's flag 0x10000
};
int32_t HitEffectKind(const HitEventView& view);

// Where the projectiles of a hit go.
class HitLauncher {
 public:
  virtual ~HitLauncher() = default;
  virtual int LaunchProjectileKind(int kind, FieldPos from, FieldPos to, int32_t colour, bool plain) = 0;
  // Sound `id` at the unit's leader when it is on screen.
  virtual void PlaySoundAtLeader(int32_t id) = 0;
};

// The figures a hit launches from.
struct HitSource {
  const FieldPos* figures = nullptr;  // the figures' draw positions
  int32_t figure_count = 0;
  FieldPos soldier;  // the soldier's draw position
  FieldPos origin;   // the soldier's next position (a soldier target) or the leader's
  int32_t colour = 0;
  // Kind 7 launches only for the banner bearer or a lucky draw.
  bool bearer_or_lucky = false;
};
// Launches the effect kind's projectiles at `target`; the count launched.
int LaunchHitEvent(HitLauncher* launcher, int32_t effect_kind, const HitSource& source, FieldPos target);

}  // namespace battle
