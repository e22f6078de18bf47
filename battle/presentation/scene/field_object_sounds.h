// The looping sounds and fire effects the field objects ask the scene for
// every frame: the headquarters' siege loop (131) and battle noise (136,
// 137, 138 in turn every 3,000 ms), kept running while asked for and near
// the screen, and each object's six fire-effect slots.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/field/geometry.h"
#include "battle/presentation/sounds/battle_sounds.h"

class CEffectAnime;

namespace battle {

class IBtlFocusableObj;

inline constexpr int32_t kSiegeLoopSound = 131;
inline constexpr int32_t kBattleNoiseSound = 136;
inline constexpr int32_t kFireEffect = 16;
// How far outside the screen an object's loops keep running (pixels).
inline constexpr int32_t kLoopScreenMargin = 64;
// A battle-noise sound plays this long before the next one follows.
inline constexpr uint32_t kNoiseTurnMs = 3000;

class FieldObjectSounds {
 public:
  void Open(CBtlSoundManager* sounds) {
    sounds_ = sounds;
    loops_.clear();
    fires_.clear();
  }
  void Close() {
    sounds_ = nullptr;
    loops_.clear();
    fires_.clear();
  }

  // The object asks for loop `id` this frame (131 or 136; another id is a
  // plain loop that runs until the object's loops stop). `near_screen`:
  // the position lies at most kLoopScreenMargin pixels outside the screen;
  // `local`: the object's side is played on this machine.
  void AskLoop(const IBtlFocusableObj* owner, int32_t id, FieldPos at, bool near_screen, bool local);
  // Every loop of the object let go.
  void StopLoops(const IBtlFocusableObj* owner, bool local);
  // After the objects' update: the siege and noise loops not asked for
  // since the last call are let go.
  void EndFrame();

  // Whether the object's fire slot may start an effect (none, or its
  // effect ended); the effect started there.
  bool FireSlotFree(const IBtlFocusableObj* owner, int slot) const;
  void SetFireSlot(const IBtlFocusableObj* owner, int slot, CEffectAnime* effect);

  struct Loop {
    const IBtlFocusableObj* owner;
    int32_t kind;  // 131, 136, or another id
    CBtlSEObject* object;
    int32_t id;
    bool local;
    bool asked;
  };
  const std::vector<Loop>& loops() const { return loops_; }

 private:
  // Ends a loop: its loop flag cleared (it ends with its sound), or
  // released at once.
  void LetGo(Loop& loop, bool release);
  // Whether the loop's object still holds the sound it was started with.
  static bool Holds(const Loop& loop);

  struct Fire {
    const IBtlFocusableObj* owner;
    int slot;
    CEffectAnime* effect;
  };
  CBtlSoundManager* sounds_ = nullptr;
  std::vector<Loop> loops_;
  std::vector<Fire> fires_;
};

}  // namespace battle
