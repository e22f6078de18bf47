// The battle's sounds: the pool of positional and flat sound objects on the
// sound service's 52 positional channels, with throttling of frequent
// sounds and a limit on nearby loops; the flat battle sounds; and the
// battle music's track and sections.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"

namespace battle {

struct BattleState;

// What the sound pool asks of the sound service (the scene gives the real
// one; tests give a recording double).
class BattleSoundOutput {
 public:
  virtual ~BattleSoundOutput() = default;
  // Starts `id` on a channel at a position; false when it did not start.
  virtual bool PlayAt(int channel, int id, float x, float y, float z) = 0;
  virtual bool IsPlaying(int channel) = 0;
  virtual void Stop(int channel, int fade_ms) = 0;
  virtual void MoveTo(int channel, float x, float y, float z) = 0;
  // The listener's position, for sounds that follow it.
  virtual void ListenerPosition(float* x, float* y, float* z) = 0;
};

class CBtlSEObject {
 public:
  enum Flags : int32_t {
    kPlaying = 0x1,
    kPending = 0x2,
    kSeen = 0x4,
    kPositional = 0x8,
    kLoop = 0x10,
    kReleaseAtEnd = 0x20,
  };
  bool busy() const { return (flags & (kPlaying | kPending)) != 0; }
  void Clear() {
    id = channel = -1;
    x = y = flags = 0;
    played_ms = 0;
  }

  int32_t id = -1;
  int32_t channel = -1;
  int32_t x = 0;
  int32_t y = 0;
  int32_t flags = 0;
  uint32_t played_ms = 0;
};

class CBtlSoundManager {
 public:
  static constexpr int kFirstChannel = 14;
  static constexpr int kSlots = 52;
  static constexpr int kObjects = 80;
  static constexpr int kThrottled = 41;
  // Two loops of one id closer than this (position units) refuse a third.
  static constexpr int32_t kLoopSpacing = 256000;

  // `output` the sound service; `silent` tells whether the battle runs
  // silent; `now_ms` the world's millisecond clock (throttling).
  CBtlSoundManager(BattleSoundOutput* output, bool (*silent)(void*), uint32_t (*now_ms)(void*), void* context);

  CBtlSEObject* PlaySe(int32_t id);
  CBtlSEObject* PlaySeAt(int32_t id, FieldPos at, bool loop);
  void MoveSe(CBtlSEObject* object, FieldPos at);
  void ReleaseSe(CBtlSEObject* object);
  void StopAll();
  void UpdateAll(uint32_t dt);

  const CBtlSEObject* slot(int s) const { return slots_[s]; }
  const CBtlSEObject& object(int i) const { return objects_[i]; }

 private:
  bool Throttled(int32_t id);
  CBtlSEObject* FreeObject();
  // Starts on the first free slot when there is one.
  void StartSomewhere(CBtlSEObject* o);
  bool StartOn(CBtlSEObject* o, int slot);

  BattleSoundOutput* output_;
  bool (*silent_)(void*);
  uint32_t (*now_ms_)(void*);
  void* context_;
  CBtlSEObject* slots_[kSlots] = {};
  CBtlSEObject objects_[kObjects];
  int32_t time_slots_[kThrottled];
};

// The index of a throttled sound id in the 41 time slots, or -1.
int ThrottleSlotOf(int32_t id);

// The battle music track: the secret-plan sections 9 and 7 give 38 and 39;
// the player on side 1 track 20; maps 45, 46, 47 tracks 15, 17, 19; other
// maps 14 + the music of the city that names the map (`city_music`, 0..5,
// or -1 when no city names it: track 14).
int ChooseBattleBgm(const BattleState& s, int32_t city_music);
// The default music section: 6 for the player on side 1; maps 45, 46, 47
// sections 1, 3, 5; other maps the city's music (unchanged, -1 returned as
// `current`, when no city names the map).
int32_t ChooseDefaultBgmSection(const BattleState& s, int32_t city_music, int32_t current);

}  // namespace battle
