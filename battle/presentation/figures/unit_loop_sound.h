// A unit's looping battle sound: its march while it moves, its fight (one
// of three variants, changed only after a variant has played 3,000 ms)
// while it has a target, nothing otherwise; the sound follows the leader
// and stops once the leader has been off screen for a second.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"
#include "battle/presentation/sounds/battle_sounds.h"

namespace battle {

inline constexpr int32_t kMarchSound = 150;
inline constexpr int32_t kMarchSoundType1 = 154;
inline constexpr int32_t kFightSound = 133;
inline constexpr int32_t kRangedFightSound = 136;
// The leader's sound stops after this long off screen.
inline constexpr int32_t kOffscreenStopMs = 1000;
// A fight variant plays at least this long before the next one.
inline constexpr uint32_t kFightVariantMs = 3000;

// What the unit's sound follows in one frame.
struct LoopSoundFrame {
  bool silent = false;
  // The leader's screen position lies within 64 pixels around the view.
  bool on_screen = true;
  int32_t frame_ms = 0;
  // The unit's anchor moved in the last step.
  bool moved = false;
  // The unit's side is shown to the player.
  bool side_shown = true;
  int32_t unit_type = 0;
  // A type 2 unit shooting (ranged mode).
  bool ranged_mode = false;
  bool has_target = false;
  // The random start's seeds: the unit's slot, its attack clock and the
  // clock's milliseconds.
  int32_t slot = 0;
  int32_t attack_clock = 0;
  uint32_t now_ms = 0;
  FieldPos leader;
};

// One unit's sound (the unit's display handle and off-screen time).
struct UnitLoopSound {
  CBtlSEObject* object = nullptr;
  int32_t id = -1;
  int32_t offscreen_ms = 0;

  // The id of the playing sound, -1 when none (an object taken since by
  // another sound is not this unit's).
  int32_t Playing() const;
  void Stop(CBtlSoundManager* sounds);
  void Update(CBtlSoundManager* sounds, const LoopSoundFrame& frame);
};

}  // namespace battle
