/*
 * Keeps at most one looping sound per unit in step with the unit's state in each frame. Update
 * deals with silence and off-screen time first, then picks a wanted id and replaces the sound when
 * that id differs from the one playing. Playing checks the object again each time, so a decision
 * never rests on a stale pointer's id.
 */
#include "battle/presentation/figures/unit_loop_sound.h"

#include "data/gamedata/seeded_random.h"

namespace battle {

int32_t UnitLoopSound::Playing() const {
  if (object == nullptr || !object->busy() || object->id != id || (object->flags & CBtlSEObject::kLoop) == 0) return -1;
  return id;
}

void UnitLoopSound::Stop(CBtlSoundManager* sounds) {
  // An object that now carries another sound is only forgotten, not released.
  if (Playing() >= 0 && sounds != nullptr) sounds->ReleaseSe(object);
  object = nullptr;
  id = -1;
}

void UnitLoopSound::Update(CBtlSoundManager* sounds, const LoopSoundFrame& f) {
  // 1.
  if (f.silent || sounds == nullptr) {
    Stop(sounds);
    return;
  }
  // 2.
  if (Playing() >= 0) sounds->MoveSe(object, f.leader);
  if (f.on_screen) {
    offscreen_ms = 0;
  } else {
    offscreen_ms += f.frame_ms;
    if (offscreen_ms > kOffscreenStopMs) {
      Stop(sounds);
      return;
    }
  }
  // 3.
  int32_t e = Playing();
  int32_t wanted = -1;
  if (f.moved && f.side_shown) {
    wanted = f.unit_type == 1 ? kMarchSoundType1 : kMarchSound;
  } else {
    if (e >= 150 && e <= 156) {
      Stop(sounds);
      return;
    }
    if (f.side_shown) {
      const int32_t g = f.unit_type == 2 && f.ranged_mode ? kRangedFightSound : kFightSound;
      if (e >= 133 && e <= 138) {
        // Until then the variant plays on even if the target is lost.
        if (object->played_ms <= kFightVariantMs) {
          wanted = e;
        } else {
          // The variant has played long enough: the next one of the
          // three, started afresh.
          Stop(sounds);
          // From 135 with g 133 this wraps to 133; from 133 with g 136 the added 3 lifts -2 to 1,
          // giving 137.
          wanted = f.has_target ? g + ((e - g + 1) % 3 + 3) % 3 : -1;
          e = -1;
        }
      } else {
        wanted = f.has_target ? g + SeededRandom(2, f.slot, f.attack_clock, static_cast<int32_t>(f.now_ms), 0) : -1;
      }
    }
  }
  // 4.
  if (wanted == e) return;
  Stop(sounds);
  if (wanted == -1) return;
  object = sounds->PlaySeAt(wanted, f.leader, true);
  id = object != nullptr ? wanted : -1;
}

}  // namespace battle
