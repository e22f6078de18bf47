// The shown half of a direction: the base every kind derives from, and what
// the directions play with (the scene's camera, map, sounds, pictures and
// music), reached through one narrow interface so that tests give a double.
#pragma once

#include <cstdint>

#include <string>

#include "battle/field/battle_map_tables.h"
#include "battle/field/geometry.h"
#include "battle/presentation/directions/direction_manager.h"
#include "graphics/blit_interface/geometry.h"

namespace battle {

class CBtlCamera;
class CUnitFormation;
class SenpouBannerQueue;

// A battle sound effect started by a direction, polled until it ends.
struct DirectionSound {
  int32_t handle = -1;
  int32_t id = -1;
  bool valid() const { return handle >= 0; }
};

// What a cut-in picture shows: an image part of a group, a packed picture,
// an officer's portrait stretched to its size, or a blank surface of its
// own that the direction paints.
enum class PictureKind : int32_t { kPart = 0, kPacked = 1, kPortrait = 2, kBlank = 3 };

struct PictureSpec {
  PictureKind kind = PictureKind::kPart;
  int32_t group = -1;  // the image group of a part
  int32_t id = -1;     // part number, packed picture id or portrait number
  IntSize size{};      // a portrait's or a blank surface's size
  int32_t z = 0;
};

// An effect animation started by a direction (-1: none could be had).
using EffectHandle = int32_t;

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

  // The cut-ins' pictures: made hidden at 0, 0 with the whole picture as
  // source (-1 when no sprite or picture could be had), then placed, cut,
  // shown, faded and tinted; a released id is free again.
  virtual int32_t CreatePicture(const PictureSpec& /*spec*/) { return -1; }
  virtual IntSize PictureSize(int32_t /*picture*/) { return {}; }
  virtual void PlacePicture(int32_t /*picture*/, IntPoint /*at*/) {}
  virtual void SetPictureSource(int32_t /*picture*/, IntRect /*source*/) {}
  virtual void SetPictureVisible(int32_t /*picture*/, bool /*visible*/) {}
  virtual void SetPictureColour(int32_t /*picture*/, uint32_t /*colour*/) {}
  virtual void SetPictureZ(int32_t /*picture*/, int32_t /*z*/) {}
  // A blank picture's texts (the officer panel's nameplate).
  virtual void DrawPictureText(int32_t /*picture*/, IntRect /*rect*/, int32_t /*font_size*/,
                               const std::string& /*text*/) {}
  // A blank picture painted with image part `part` and, blended over it,
  // packed picture `packed` read from `shift` pixels to the right.
  virtual void PaintShiftedPicture(int32_t /*picture*/, int32_t /*group*/, int32_t /*part*/, int32_t /*packed*/,
                                   int32_t /*shift*/) {}
  // The victory title: stroke part `part` drawn into `rect` of the
  // picture, or the whole part blended over a cleared picture.
  virtual void DrawPictureStroke(int32_t /*picture*/, int32_t /*group*/, int32_t /*part*/, IntRect /*rect*/) {}
  virtual void ClearPicture(int32_t /*picture*/) {}
  virtual IntSize ScreenSize() { return {1280, 720}; }
  // A sprite screen above the battle for a cut-in, and back.
  virtual void PushScreen() {}
  virtual void PopScreen() {}

  // Voices: an officer's battle voice for a situation, a unit's tactic voice.
  virtual void PlayOfficerBattleVoice(int32_t /*officer_id*/, int32_t /*situation*/) {}
  virtual void PlayTacticVoice(const CUnitFormation* /*unit*/) {}
  // A positional sound at the unit's leader, only when the leader is on
  // screen.
  virtual void PlaySeAtLeader(const CUnitFormation* /*unit*/, int32_t /*id*/) {}
  virtual void FadeOutBgm(int32_t /*ms*/) {}
  virtual void StopBgm() {}

  // Effect animations at screen points.
  virtual EffectHandle PlayEffect(int32_t /*kind*/, IntPoint /*at*/, int32_t /*depth*/, int32_t /*loop*/,
                                  int32_t /*bias*/) {
    return -1;
  }
  virtual bool EffectActive(EffectHandle /*effect*/) { return false; }
  virtual void StopEffect(EffectHandle /*effect*/) {}
  virtual void MoveEffect(EffectHandle /*effect*/, IntPoint /*at*/) {}
  virtual void TintEffect(EffectHandle /*effect*/, int32_t /*preset*/) {}
  // The effect at a unit tinted by its side (a tactic's refill).
  virtual void PlayUnitEffect(const CUnitFormation* /*unit*/) {}
  // The unit's overhead panel stays visible a while.
  virtual void KeepPanelVisible(const CUnitFormation* /*unit*/) {}

  // Modal messages: a message by id; the advice with the dimmed screen,
  // the player's name as argument 0 (or the advisor and the second subject
  // bound when `name` is null) and face `face`.
  virtual void ShowMessage(int32_t /*id*/) {}
  virtual void BeginScreenDim() {}
  virtual void ShowAdvice(int32_t /*id*/, const std::string* /*name*/, int32_t /*face*/) {}
  virtual void EndScreenDim() {}
  virtual void SetAdvisorPerson() {}
  // Both command windows shown (the HUD's; nothing before it lands).
  virtual void ShowCommandWindows() {}
  // The screen point of a HUD window's anchor id (tutorial_advice.h);
  // (-1, -1) when it has none.
  virtual IntPoint HudAnchorPoint(int32_t /*id*/) { return {-1, -1}; }
  // The battle HUD around a shown direction: a unit-card drag ended
  // without a drop and the unit focus window closed as it starts; the drag
  // state reset and the whole HUD shown again after it; the opening's hold
  // on the command windows lifted when the opening ends.
  virtual void EndUnitDrag() {}
  virtual void CloseUnitFocus() {}
  virtual void ResetDragState() {}
  virtual void ShowHud(bool /*show*/) {}
  virtual void ReleaseOpeningHold() {}
  // The scene's tactic banners (null before the HUD opens them).
  virtual SenpouBannerQueue* Banners() { return nullptr; }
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
  // The HUD comes back: the drag state reset and the HUD shown.
  virtual void RestoreHud();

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
