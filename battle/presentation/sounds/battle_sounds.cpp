/*
 * Runs a fixed pool of sound objects over a block of output channels, and picks the battle's music
 * numbers. A play call passes the silence and throttle checks, takes a free object and starts it
 * on the first empty slot, or leaves it pending. UpdateAll then notices ended sounds, restarts
 * loops, returns finished objects to the pool and hands empty slots to pending ones. The slots
 * point into the pool, so an object's slot must be emptied whenever the object is cleared.
 */
#include "battle/presentation/sounds/battle_sounds.h"

#include "battle/state.h"

namespace battle {

namespace {

// The throttled ids in time-slot order.
constexpr int32_t kThrottledIds[CBtlSoundManager::kThrottled] = {
    112, 113, 114, 115, 116, 117, 118, 119, 128, 129, 130, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141,
    142, 143, 144, 145, 146, 147, 148, 149, 150, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167};

// Drops the low ten bits before converting: 256000 becomes 250.0.
float Coordinate(int32_t v) { return static_cast<float>(v >> 10); }

}  // namespace

int ThrottleSlotOf(int32_t id) {
  for (int i = 0; i < CBtlSoundManager::kThrottled; ++i)
    if (kThrottledIds[i] == id) return i;
  return -1;
}

CBtlSoundManager::CBtlSoundManager(BattleSoundOutput* output, bool (*silent)(void*), uint32_t (*now_ms)(void*),
                                   void* context)
    : output_(output), silent_(silent), now_ms_(now_ms), context_(context) {
  // Clock windows count up from 0, so -1 matches none and the first play of each id passes.
  for (int32_t& t : time_slots_) t = -1;
}

bool CBtlSoundManager::Throttled(int32_t id) {
  const int i = ThrottleSlotOf(id);
  if (i < 0) return false;
  // Windows are fixed 200 ms steps of the clock, not time since the last play: 399 and 400 ms fall
  // in windows 1 and 2 and both pass, while 400 and 599 share window 2 and the second is refused.
  const auto t = static_cast<int32_t>(now_ms_(context_) / 200u);
  if (time_slots_[i] == t) return true;
  time_slots_[i] = t;
  return false;
}

CBtlSEObject* CBtlSoundManager::FreeObject() {
  for (CBtlSEObject& o : objects_)
    if (!o.busy()) return &o;
  return nullptr;
}

bool CBtlSoundManager::StartOn(CBtlSEObject* o, int slot) {
  const int channel = kFirstChannel + slot;
  // On failure nothing has changed yet: the object stays pending and the slot empty, so UpdateAll
  // can try again.
  if (!output_->PlayAt(channel, o->id, Coordinate(o->x), 0.0f, Coordinate(o->y))) return false;
  o->channel = channel;
  o->flags = (o->flags & ~CBtlSEObject::kPending) | CBtlSEObject::kPlaying;
  slots_[slot] = o;
  return true;
}

void CBtlSoundManager::StartSomewhere(CBtlSEObject* o) {
  for (int s = 0; s < kSlots; ++s) {
    if (slots_[s] != nullptr) continue;
    StartOn(o, s);
    return;
  }
}

CBtlSEObject* CBtlSoundManager::PlaySe(int32_t id) {
  // Throttled claims the time window as it checks, so silence is tested first and a silent call
  // uses up no window.
  if (silent_(context_) || Throttled(id)) return nullptr;
  CBtlSEObject* o = FreeObject();
  if (o == nullptr) return nullptr;
  o->Clear();
  o->id = id;
  o->flags = CBtlSEObject::kPending | CBtlSEObject::kReleaseAtEnd;
  StartSomewhere(o);
  return o;
}

CBtlSEObject* CBtlSoundManager::PlaySeAt(int32_t id, FieldPos at, bool loop) {
  if (silent_(context_) || Throttled(id)) return nullptr;
  if (loop) {
    int near = 0;
    // Counts objects holding a slot, whether they loop or not; pending ones are not counted.
    for (const CBtlSEObject* o : slots_)
      if (o != nullptr && o->id == id && VectorLength(o->x - at.x, o->y - at.y) < kLoopSpacing) ++near;
    if (near >= 2) return nullptr;
  }
  CBtlSEObject* o = FreeObject();
  if (o == nullptr) return nullptr;
  o->Clear();
  o->id = id;
  o->x = at.x;
  o->y = at.y;
  o->flags = CBtlSEObject::kPending | CBtlSEObject::kPositional | CBtlSEObject::kReleaseAtEnd |
             (loop ? CBtlSEObject::kLoop : 0);
  StartSomewhere(o);
  return o;
}

void CBtlSoundManager::MoveSe(CBtlSEObject* o, FieldPos at) {
  // A pending object is not moved, so it will start at the position it was requested with.
  if (o == nullptr || (o->flags & CBtlSEObject::kPlaying) == 0 || (o->flags & CBtlSEObject::kPositional) == 0) return;
  o->x = at.x;
  o->y = at.y;
  output_->MoveTo(o->channel, Coordinate(at.x), 0.0f, Coordinate(at.y));
}

void CBtlSoundManager::ReleaseSe(CBtlSEObject* o) {
  if (o == nullptr) return;
  if (o->channel >= 0 && output_->IsPlaying(o->channel)) output_->Stop(o->channel, 1000);
  // The slot is let go at once, so a freed object is never in two slots.
  for (CBtlSEObject*& s : slots_)
    if (s == o) s = nullptr;
  o->Clear();
}

void CBtlSoundManager::StopAll() {
  for (CBtlSEObject& o : objects_) {
    if (!o.busy()) continue;
    // A playing loop only loses its loop flag and is released by UpdateAll once it ends;
    // everything else is released now.
    if ((o.flags & CBtlSEObject::kPlaying) != 0 && (o.flags & CBtlSEObject::kLoop) != 0)
      o.flags &= ~CBtlSEObject::kLoop;
    else
      ReleaseSe(&o);
  }
}

void CBtlSoundManager::UpdateAll(uint32_t dt) {
  // 1. The playing channels.
  for (int s = 0; s < kSlots; ++s) {
    CBtlSEObject* o = slots_[s];
    if (o == nullptr || (o->flags & CBtlSEObject::kPlaying) == 0) continue;
    o->played_ms += dt;
    const int channel = kFirstChannel + s;
    const bool playing = output_->IsPlaying(channel);
    // kSeen records that the channel was once heard playing. Without it, a one-shot sound whose
    // channel does not report playing yet would be taken as finished.
    if ((o->flags & CBtlSEObject::kSeen) == 0 && playing) {
      o->flags |= CBtlSEObject::kSeen;
    } else if (!playing) {
      // Looping is done here by starting the sound again each time its channel falls quiet; a
      // failed restart gives the object back.
      if ((o->flags & CBtlSEObject::kLoop) != 0) {
        output_->Stop(channel, 0);
        if (!output_->PlayAt(channel, o->id, Coordinate(o->x), 0.0f, Coordinate(o->y))) {
          ReleaseSe(o);
          continue;
        }
      } else if ((o->flags & CBtlSEObject::kSeen) != 0) {
        o->flags &= ~CBtlSEObject::kSeen;
        if ((o->flags & CBtlSEObject::kReleaseAtEnd) != 0) {
          ReleaseSe(o);
          // ReleaseSe has cleared the flags, so going on would treat the object as flat and move a
          // channel it no longer owns.
          continue;
        }
      }
    }
    if ((o->flags & CBtlSEObject::kPositional) == 0) {
      float x = 0, y = 0, z = 0;
      // Flat sounds are moved to the listener on every update, so they stay centred as it moves.
      output_->ListenerPosition(&x, &y, &z);
      output_->MoveTo(channel, x, y, z);
    }
  }
  // 2. The pending objects, each tried on the first free slot.
  for (CBtlSEObject& o : objects_) {
    // Runs after the first step so that slots freed there are filled in the same update. Waiting
    // objects go in pool order, not in the order they were requested.
    if ((o.flags & CBtlSEObject::kPending) == 0 || (o.flags & CBtlSEObject::kPlaying) != 0) continue;
    for (int s = 0; s < kSlots; ++s) {
      if (slots_[s] != nullptr) continue;
      StartOn(&o, s);
      break;
    }
  }
  // 3. Slots of objects no longer playing.
  for (CBtlSEObject*& o : slots_)
    if (o != nullptr && (o->flags & CBtlSEObject::kPlaying) == 0) o = nullptr;
}

// The order of the tests is the priority: section, then side, then map. Map 46 gives 15 + 2 * 1 =
// 17, and city music 5 on an ordinary map gives 19.
int ChooseBattleBgm(const BattleState& s, int32_t city_music) {
  if (s.m_bgm_section == 9) return 38;
  if (s.m_bgm_section == 7) return 39;
  if (GetPlayerSide(s) == 1) return 20;
  if (s.m_map_no >= 45 && s.m_map_no <= 47) return 15 + 2 * (s.m_map_no - 45);
  return city_music < 0 ? 14 : 14 + (city_music & 15);
}

// Side again comes before map: map 47 gives 1 + 2 * 2 = 5, but 6 for side 1.
int32_t ChooseDefaultBgmSection(const BattleState& s, int32_t city_music, int32_t current) {
  if (GetPlayerSide(s) == 1) return 6;
  if (s.m_map_no >= 45 && s.m_map_no <= 47) return 1 + 2 * (s.m_map_no - 45);
  return city_music < 0 ? current : (city_music & 15);
}

}  // namespace battle
