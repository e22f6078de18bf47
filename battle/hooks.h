// The slots through which battle-state code reaches what sits above it or
// comes later: the presentation (effects, sounds, looks, pop-ups, markers,
// command rows) and the tutorial advice. Each world holds one pointer per
// concern; an empty slot uses the process default, which starts as the
// null implementation (nothing drawn, sounded or advised) and which the
// application may replace once at start-up.
#pragma once

#include <cstdint>

#include "battle/field/geometry.h"

class CTactics;

namespace battle {

class IBtlFocusableObj;
class CBtlObjFort;
class CKeyedList;
class DuelCouncil;
class LockstepLink;
class BattleUi;
class BattleOnline;
class CUnitFormation;
struct BtlSetup;
struct BtlDirectionRequest;

// Presentation actions that battle-state code starts. Nothing the
// simulation reads comes back, apart from success.
class BattleHooks {
 public:
  virtual ~BattleHooks() = default;
  // Effect animation `kind` at a field position (map units * 1024) with a
  // height layer; `slot` names the object's effect slot (-1 none).
  virtual int PlayEffect(const IBtlFocusableObj* owner, int kind, FieldPos at, int layer, int slot) = 0;
  // Positional sound at a field position; looping sounds are owned by
  // `owner` and ended with StopLoopingSounds.
  virtual int PlayPositionalSound(const IBtlFocusableObj* owner, int id, FieldPos at, bool loop) = 0;
  // Flat (2D) sound.
  virtual int PlaySound(int id) = 0;
  // The object's shown look (part sprites of that look visible).
  virtual int ShowLook(const IBtlFocusableObj* obj, int look) = 0;
  // Capture (kind 0) or loss (kind 1) pop-up `pixels_above` the object.
  virtual int ShowPopup(const IBtlFocusableObj* obj, int kind, int pixels_above) = 0;
  // Mini-map alert marker at a field position.
  virtual int ShowMiniMapMarker(FieldPos at) = 0;
  // A side's command window gains (+1) or loses (-1) a command row.
  virtual int ChangeCommandRows(int side, int delta) = 0;
  // Releases the looping sounds `owner` started (headquarters loops).
  virtual int StopLoopingSounds(const IBtlFocusableObj* owner) = 0;
  // A projectile of `kind` flying from `from` to `to` (field positions),
  // launched by `owner` (a headquarters' counter-fire).
  virtual int LaunchProjectile(const IBtlFocusableObj* /*owner*/, int /*kind*/, FieldPos /*from*/, FieldPos /*to*/) {
    return 1;
  }
  // The damage number over a unit struck by a volley or a tactic (shown at
  // its panel, one number after another).
  virtual void ShowDamage(const IBtlFocusableObj* /*target*/, int32_t /*amount*/) {}
  // The icons of the stats a tactic raises or lowers over a unit it was just
  // applied to (shown at its panel, one icon after another, in the colour of
  // the source's side).
  virtual void ShowStatChange(const IBtlFocusableObj* /*target*/, const IBtlFocusableObj* /*source*/,
                              const CTactics* /*tactic*/) {}
  // An officer's battle voice for a situation (1: an order was given).
  virtual int PlayOfficerVoice(int32_t /*officer_id*/, int /*situation*/) { return 1; }
  // The unit manager's marker images (image parts 2181..2184) and the small
  // markers of resource 4, made when the manager opens and released when it
  // closes; 0 fails the open.
  virtual int OpenUnitMarkerImages() { return 1; }
  virtual void CloseUnitMarkerImages() {}
  // One of a unit's presentation parts, made by its creation in the order of
  // UnitPart; 0 fails the creation. ReleaseUnitParts releases whatever was
  // made for the unit (also after a failed creation).
  enum UnitPart : int { kUnitPanel = 0, kUnitMarkerSprites = 1, kUnitPopupHolders = 2 };
  virtual int CreateUnitPart(const IBtlFocusableObj* /*unit*/, int /*part*/) { return 1; }
  virtual void ReleaseUnitParts(const IBtlFocusableObj* /*unit*/) {}
  // A direction starts playing: its kind, its first three values, and 1 when
  // it plays unshown (a silent request or a silent scene).
  virtual void DirectionStarted(int32_t /*kind*/, const int32_t* /*values*/, int /*silent*/) {}
  // A request-silent direction that may end: the voices, sounds, effects and
  // banner that stand for its shown phases (the sequencer applies End after).
  virtual void SkipDirection(const BtlDirectionRequest& /*request*/) {}
  // The shown direction plays on for `elapsed_ms`: 1 while it runs, 0 when
  // it has finished (by default at once, so End follows in the same step).
  virtual int UpdateDirection(int32_t /*elapsed_ms*/) { return 0; }
  // A direction finished; `shown` is 0 when the scene was silent.
  virtual void DirectionFinished(int /*shown*/) {}

  // The scene's own steps of a battle's life, called by the engine at fixed
  // points; by default nothing happens (a headless world draws nothing).
  //
  // After the battle-state steps of the open: the pictures, the unit
  // animations, the camera, the projectiles, the banners, the fog and the
  // battle sounds. 0 fails the open (the engine then closes what it made).
  virtual int OpenScene(const BtlSetup& /*setup*/) { return 1; }
  // First step of the close: releases what OpenScene made (also after a
  // partial open); nothing when no scene is open.
  virtual void CloseScene() {}
  // One frame drawn without a simulation step (after the open and before
  // the frame loop).
  virtual void ShowStillFrame() {}
  // The battle music once the battle starts.
  virtual void StartBattleMusic() {}
  // The battle's sounds stopped (a skip to the end, and the battle's end).
  virtual void StopBattleSounds() {}
  // Where RunFrame stands: its start (the auto-pause check), just before and
  // just after the simulation step, after the pause is taken at a turn
  // boundary, and its end.
  enum FramePoint : int { kFrameStart = 0, kBeforeStep = 1, kAfterStep = 2, kAfterPauseCheck = 3, kLoopEnd = 4 };
  virtual void OnFramePoint(FramePoint /*point*/) {}
  // The advisor's portrait of the tutorial's advice window.
  virtual void SetAdvisorPerson() {}
  // A unit has just routed: its panel's kind icon and its soldiers' sprites
  // follow the new state.
  virtual void UnitRouted(const IBtlFocusableObj* /*unit*/) {}
  // A unit has entered its camp: its troops joined the headquarters of
  // `side`, whose strength is now `hq_strength` (the headquarters bar makes
  // room for it).
  virtual void UnitEnteredCamp(int /*side*/, int32_t /*hq_strength*/) {}
  // After the war council: the player's command window shows the plan the
  // battle starts with and each side's window counts the forts it holds.
  virtual void PrepareCommandWindows() {}
  // The pause marker hidden (0) or shown again (1) around a question of
  // the general retreat, and hidden when the battle ends by it.
  virtual void SetPauseMarkerShown(int /*shown*/) {}
  // The advice window's message `message_id` (its first string `name`)
  // shown at once over a dimmed screen, without a direction.
  virtual void ShowAdviceNow(int /*message_id*/, const char* /*name*/) {}
};

// Does nothing and reports success; a double that records some calls
// derives from it and overrides only those.
class NullBattleHooks : public BattleHooks {
 public:
  int PlayEffect(const IBtlFocusableObj*, int, FieldPos, int, int) override { return 1; }
  int PlayPositionalSound(const IBtlFocusableObj*, int, FieldPos, bool) override { return 1; }
  int PlaySound(int) override { return 1; }
  int ShowLook(const IBtlFocusableObj*, int) override { return 1; }
  int ShowPopup(const IBtlFocusableObj*, int, int) override { return 1; }
  int ShowMiniMapMarker(FieldPos) override { return 1; }
  int ChangeCommandRows(int, int) override { return 1; }
  int StopLoopingSounds(const IBtlFocusableObj*) override { return 1; }
};

// Tutorial advice calls of battle-state code. They run whether the scene is
// silent or not: a finished advice direction changes an offline battle.
class AdviceHooks {
 public:
  virtual ~AdviceHooks() = default;
  // A fort was taken by a side played on this machine in a tutorial battle
  // with advice on (advice sequence 6, and advice 10 while pending).
  virtual void RunFortCaptureAdvice(CBtlObjFort* fort) = 0;
  // Advice n once (its shown bit set).
  virtual void ShowAdviceOnce(int n) = 0;
  // For a window that shows advice n itself: its message id, the advice
  // marked shown; -1 when advice is off or n was shown already.
  virtual int TakeAdviceMessage(int /*n*/) { return -1; }
  // Advice n with a value.
  virtual void ShowAdvice(int n, int value) = 0;
  // The ordering advice after the first selection.
  virtual void ShowAdviceOrders() = 0;
  // Two or more units selected.
  virtual void ShowAdviceSelection() = 0;
  // A gate of a local side was struck first.
  virtual void ShowAdviceFirstContact(FieldPos at) = 0;
  // A unit was confused by a concealed striker.
  virtual void ShowAdviceUnitTarget(CUnitFormation* unit) = 0;
  // The end-of-tutorial advice sequence, after the end reason is requested.
  virtual void ShowAdviceSequence29() {}
  // A card's tactic was used from the command window (sequence 6), and
  // the delegation menu was opened (sequence 21).
  virtual void ShowAdviceSequence6() {}
  virtual void ShowAdviceSequence21() {}
  // The tutorial's introduction, after the battle's opening is requested.
  virtual void RunTutorialIntro() {}
  // The tutorial's closing message when `side` retreats.
  virtual void ShowClosingAdvice(int /*side*/) {}
};

// Advice switched off: nothing happens (a double overrides what it records).
class AdviceOff : public AdviceHooks {
 public:
  void RunFortCaptureAdvice(CBtlObjFort*) override {}
  void ShowAdviceOnce(int) override {}
  void ShowAdvice(int, int) override {}
  void ShowAdviceOrders() override {}
  void ShowAdviceSelection() override {}
  void ShowAdviceFirstContact(FieldPos) override {}
  void ShowAdviceUnitTarget(CUnitFormation*) override {}
};

// What the field needs of the unit manager, which a later part of the
// battle engine fills in. An empty slot means a battle without units.
class UnitManagerLink {
 public:
  virtual ~UnitManagerLink() = default;
  // The all-units list (keys are unit slots), or null.
  virtual const CKeyedList* AllUnits() const = 0;
  // The slot of a unit item (kind 0), -1 for anything else.
  virtual int32_t SlotOf(const IBtlFocusableObj* unit) const = 0;
};

// One world's slots; null members take the process defaults.
struct BattleLinks {
  BattleHooks* presentation = nullptr;
  AdviceHooks* advice = nullptr;
  UnitManagerLink* units = nullptr;
  DuelCouncil* duel = nullptr;
  // The lockstep connection of an online battle (none: no exchange).
  LockstepLink* lockstep = nullptr;
  // The player's interface and the online connection.
  BattleUi* ui = nullptr;
  BattleOnline* online = nullptr;
};

// What an empty slot uses: the do-nothing hooks (or the presentation the
// program installed) and advice switched off.
BattleHooks* DefaultBattleHooks();
// Installs the process default of the presentation slot (null restores the
// do-nothing hooks). The program calls it once at start-up, before any
// battle opens; headless worlds keep the do-nothing hooks.
void SetDefaultBattleHooks(BattleHooks* hooks);
AdviceHooks* DefaultAdviceHooks();
// The advice-off implementation (what call sites use while advice is off).
AdviceHooks* AdviceOffHooks();

}  // namespace battle
