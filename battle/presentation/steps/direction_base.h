// The shown half of a direction: the base every kind derives from, and what
// the directions play with (the scene's camera, map, sounds, pictures and
// music), reached through one narrow interface so that tests give a double.
#pragma once

#include <cstdint>

#include "battle/field/battle_map_tables.h"
#include "battle/field/geometry.h"
#include "battle/presentation/directions/direction_manager.h"

namespace battle {

class CBtlCamera;

// A battle sound effect started by a direction, polled until it ends.
struct DirectionSound {
  int32_t handle = -1;
  int32_t id = -1;
  bool valid() const { return handle >= 0; }
};

class DirectionScene {
 public:
  virtual ~DirectionScene() = default;
  // The battle camera (moves and the lock).
  virtual CBtlCamera& Camera() = 0;
  // The picture point of a field position (FieldToScreen less the scroll
  // origin, at the view's zoom): what the camera centres on.
  virtual MeshPoint FieldToView(FieldPos at) = 0;
  // The screen point of a field position with its terrain height.
  virtual MeshPoint FieldToScreenWithHeight(FieldPos at, int32_t* height) = 0;
  virtual int32_t Zoom() = 0;
  virtual void ToggleZoom() = 0;
  // A flat battle sound effect, not kept.
  virtual void PlayBattleSe(int32_t id) = 0;
  // A battle sound effect kept for polling; a handle that has ended or was
  // taken by another sound since reads "ended".
  virtual DirectionSound PlaySe(int32_t id) = 0;
  virtual bool SoundPlaying(DirectionSound sound) = 0;
  // A picture of image part `part` of image group `group` centred on the
  // screen at z key `z`, shown: its id, or -1 when no sprite could be had.
  virtual int32_t ShowCentredPart(int32_t group, int32_t part, int32_t z) = 0;
  virtual void SetPictureOpacity(int32_t picture, int32_t opacity) = 0;
  // Hides and gives the picture back (its image group released).
  virtual void ReleasePicture(int32_t picture) = 0;
  // The four screen effects of the topmost sprite screen give up one
  // nesting level at once.
  virtual void StopScreenEffects() = 0;
  // One frame drawn (the start of a shown direction).
  virtual void PumpFrame() = 0;
  virtual void SetBgmSection(int32_t section) = 0;
};

class CBtlDirectionBase {
 public:
  virtual ~CBtlDirectionBase() = default;
  // 1 when the scene is there; each kind stores it and resets its fields.
  virtual int Open(DirectionScene* scene);
  virtual void Close() {}
  // Advances the clock; 1 while running, 0 when finished.
  virtual int Update(uint32_t elapsed_ms);
  // Clock 0, phase -1, kind and silent from the request, latch 0; a frame
  // is drawn unless the direction plays unshown.
  virtual void Start(const BtlDirectionRequest& r, int silent);
  virtual int CanEnd() { return 1; }
  virtual void Unused() {}
  // The direction's effect on the battle, applied once by the sequencer.
  virtual void End();
  // Finishes at once without showing: the voices and sounds that stand for
  // the direction, then End.
  virtual void Skip() { End(); }
  // Built as the kinds say; nothing reads it (clicks never end a direction).
  virtual int CanUserSkip() { return 0; }
  // The HUD comes back (its calls come with the battle HUD).
  virtual void RestoreHud() {}

  int32_t kind() const { return kind_; }
  int32_t phase() const { return phase_; }
  uint32_t clock() const { return clock_; }

 protected:
  int32_t opened_ = 0;
  DirectionScene* scene_ = nullptr;
  uint32_t clock_ = 0;
  int32_t phase_ = -1;
  int32_t kind_ = -1;
  int32_t latch_ = 0;
  int32_t silent_ = 0;
};

}  // namespace battle
