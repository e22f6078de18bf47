/*
 * Keeps one loop record per owner and sound kind, and one effect record per owner and fire slot.
 * Objects ask for their loops every frame: AskLoop starts, keeps or turns over the pool's sound
 * object and marks the record, then EndFrame lets go of siege and noise loops left unmarked and
 * clears the marks. The sound pool reuses its objects, so a held pointer is checked against its
 * sound id before use.
 */
#include "battle/presentation/scene/field_object_sounds.h"

#include <algorithm>

#include "ui/sprites/effect_anime.h"

namespace battle {

bool FieldObjectSounds::Holds(const Loop& loop) {
  const CBtlSEObject* o = loop.object;
  return o != nullptr && o->busy() && o->id == loop.id;
}

void FieldObjectSounds::LetGo(Loop& loop, bool release) {
  if (sounds_ != nullptr && Holds(loop)) {
    // Release fades the sound and frees its object now. Clearing kLoop instead stops UpdateAll
    // restarting it, so it plays out and returns to the pool by itself.
    if (release)
      sounds_->ReleaseSe(loop.object);
    else
      loop.object->flags &= ~CBtlSEObject::kLoop;
  }
  loop.object = nullptr;
}

void FieldObjectSounds::AskLoop(const IBtlFocusableObj* owner, int32_t id, FieldPos at, bool near_screen, bool local) {
  if (sounds_ == nullptr) return;
  auto it = std::find_if(loops_.begin(), loops_.end(), [&](const Loop& l) { return l.owner == owner && l.kind == id; });
  if (it == loops_.end()) {
    loops_.push_back({owner, id, nullptr, id, local, false});
    it = loops_.end() - 1;
  }
  Loop& loop = *it;
  loop.asked = true;
  loop.local = local;
  if (loop.object != nullptr && !Holds(loop)) loop.object = nullptr;
  if (id == kSiegeLoopSound || id == kBattleNoiseSound) {
    // Far off the screen the loops go (the siege loop kept to its end when
    // the side is played here).
    if (!near_screen) {
      LetGo(loop, id == kSiegeLoopSound && !local);
      return;
    }
  }
  // Starting clears kPending and only UpdateAll sets kSeen, so an UpdateAll must find the loop
  // playing before the next ask, or it is dropped here.
  if (id == kSiegeLoopSound && loop.object != nullptr &&
      (loop.object->flags & (CBtlSEObject::kPending | CBtlSEObject::kSeen)) == 0) {
    // Neither waiting for a channel nor heard playing: a new one next frame.
    LetGo(loop, true);
    return;
  }
  if (id == kBattleNoiseSound && loop.object != nullptr && loop.object->played_ms > kNoiseTurnMs) {
    // The next of 136, 137, 138 follows the one that played its turn.
    const int32_t next = kBattleNoiseSound + (loop.id - kBattleNoiseSound + 1) % 3;
    LetGo(loop, false);
    loop.id = next;
  }
  if (loop.object == nullptr) {
    // Noise keeps its own id, so its turn survives losing the object. PlaySeAt may return null;
    // the next ask then tries again.
    if (id != kBattleNoiseSound) loop.id = id;
    loop.object = sounds_->PlaySeAt(loop.id, at, true);
  }
}

void FieldObjectSounds::StopLoops(const IBtlFocusableObj* owner, bool local) {
  // The caller's `local` decides here, not the one stored in the record.
  for (Loop& loop : loops_)
    if (loop.owner == owner) LetGo(loop, loop.kind == kSiegeLoopSound ? !local : loop.kind != kBattleNoiseSound);
  loops_.erase(std::remove_if(loops_.begin(), loops_.end(), [&](const Loop& l) { return l.owner == owner; }),
               loops_.end());
}

void FieldObjectSounds::EndFrame() {
  for (Loop& loop : loops_) {
    if (loop.kind != kSiegeLoopSound && loop.kind != kBattleNoiseSound) continue;
    if (!loop.asked) LetGo(loop, loop.kind == kSiegeLoopSound && !loop.local);
    loop.asked = false;
  }
}

bool FieldObjectSounds::FireSlotFree(const IBtlFocusableObj* owner, int slot) const {
  // A slot with no record is free, as is one whose effect is inactive or now of another kind.
  for (const Fire& f : fires_)
    if (f.owner == owner && f.slot == slot)
      return f.effect == nullptr || f.effect->m_active == 0 || f.effect->m_kind != kFireEffect;
  return true;
}

void FieldObjectSounds::SetFireSlot(const IBtlFocusableObj* owner, int slot, CEffectAnime* effect) {
  for (Fire& f : fires_) {
    if (f.owner == owner && f.slot == slot) {
      f.effect = effect;
      return;
    }
  }
  fires_.push_back({owner, slot, effect});
}

}  // namespace battle
