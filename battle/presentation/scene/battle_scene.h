// The battle scene: the program's presentation of the battle world, put in
// the world's presentation slot. It holds every presentation object of one
// battle (the map view, the camera, the battle sounds) and the battle's
// second and third arenas, made when a battle opens and released when it
// closes. It reads the current world's battle state and never writes it.
//
// It also answers the widgets' questions about the battle (its allocator,
// whether effects are held back, the map picture's size and scroll).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "battle/hooks.h"
#include "battle/presentation/banners/senpou_banners.h"
#include "battle/presentation/camera/battle_camera.h"
#include "battle/presentation/figures/marker_images.h"
#include "battle/presentation/figures/panel_sprites.h"
#include "battle/presentation/figures/presentation_pass.h"
#include "battle/presentation/figures/soldier_figures.h"
#include "battle/presentation/figures/unit_hit_tests.h"
#include "battle/presentation/figures/unit_markers.h"
#include "battle/presentation/figures/unit_banners.h"
#include "battle/presentation/figures/unit_loop_sound.h"
#include "battle/presentation/fog/fog_of_war.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/presentation/input/scene_input.h"
#include "battle/presentation/map_view/battle_map_view.h"
#include "battle/presentation/map_view/map_pictures.h"
#include "battle/presentation/map_view/part_pictures.h"
#include "battle/presentation/popups/popup_effects.h"
#include "battle/presentation/projectiles/missile_manager.h"
#include "battle/presentation/scene/field_object_sounds.h"
#include "battle/presentation/sounds/battle_sounds.h"
#include "battle/presentation/steps/direction_stage.h"
#include "battle/presentation/steps/scene_directions.h"
#include "battle/world.h"
#include "ui/sprites/anime.h"
#include "ui/sprites/battle_view.h"

namespace battle {

inline constexpr std::size_t kSecondArenaSize = 10485760;
inline constexpr std::size_t kThirdArenaSize = 73400320;

// An arena over address space reserved when it is attached and given back
// when it is released (what tests and tools give the scene).
class ReservedArena final : public BattleArena {
 public:
  explicit ReservedArena(std::size_t size) : size_(size) {}
  hvgl::IMemoryAllocator* Attach() override;
  void Release() override { arena_.reset(); }
  bool attached() const { return arena_.has_value(); }

 private:
  std::size_t size_;
  std::optional<HeadlessArena> arena_;
};

class BattleScene final : public BattleHooks, public BattleViewProvider {
 public:
  // `second` and `third` are the owner's arenas, borrowed for the scene's
  // life; the view size is the battle view's (the screen's client size).
  BattleScene(BattleArena* second, BattleArena* third, int32_t view_width, int32_t view_height);
  ~BattleScene() override;
  BattleScene(const BattleScene&) = delete;
  BattleScene& operator=(const BattleScene&) = delete;

  // The hooks of the field objects and units.
  int PlayEffect(const IBtlFocusableObj* owner, int kind, FieldPos at, int layer, int slot) override;
  int PlayPositionalSound(const IBtlFocusableObj* owner, int id, FieldPos at, bool loop) override;
  int PlaySound(int id) override;
  int ShowLook(const IBtlFocusableObj* obj, int look) override;
  int ShowPopup(const IBtlFocusableObj* obj, int kind, int pixels_above) override;
  int ShowMiniMapMarker(FieldPos at) override;
  int ChangeCommandRows(int side, int delta) override;
  int StopLoopingSounds(const IBtlFocusableObj* owner) override;
  int PlayOfficerVoice(int32_t officer_id, int situation) override;
  int LaunchProjectile(const IBtlFocusableObj* owner, int kind, FieldPos from, FieldPos to) override;
  void DirectionStarted(int32_t kind, const int32_t* values, int silent) override;
  // The shown half of the directions (the scene's direction stage).
  void SkipDirection(const BtlDirectionRequest& request) override;
  int UpdateDirection(int32_t elapsed_ms) override;
  void DirectionFinished(int shown) override;

  // The battle's life.
  int OpenScene(const BtlSetup& setup) override;
  void CloseScene() override;
  void ShowStillFrame() override;
  void StartBattleMusic() override;
  void StopBattleSounds() override;
  void OnFramePoint(FramePoint point) override;

  // The widgets' questions.
  hvgl::IMemoryAllocator* Allocator() override;
  bool EffectsSuppressed() override;
  IntSize MapImageSize(int view) override;
  IntPoint MapScrollOrigin() override;

  // The battle view's size (the window's client size changed).
  void SetViewSize(int32_t width, int32_t height);

  // The map picture and its parts drawn: the picture's sprite at the map
  // view's zoom, the part sprites at it (their visibility kept), both
  // placed at the map scroll.
  void ApplyMapZoom(int32_t zoom);
  void PlaceMapAndParts();
  // The fog's sprite on the battle's sprite screen (tests draw it by hand).
  COrvexSprite& fog_sprite();

  // The battle music's section (kept in the battle state's display field).
  void SetBgmSection(int32_t section);
  // Every frame: the section follows the secret plans in play.
  void UpdateBgmSection();

  // The picture point of the player's headquarters, centred by the camera.
  void CentreCameraOnHeadquarters();

  bool is_open() const { return world_ != nullptr; }
  hvgl::IMemoryAllocator* second_allocator() const { return second_allocator_; }
  hvgl::IMemoryAllocator* third_allocator() const { return third_allocator_; }
  BattleMapView& map_view() { return map_view_; }
  PartPictures& parts() { return *parts_; }
  MapPictures& map_pictures() { return *map_pictures_; }
  CBtlCamera& camera() { return camera_; }
  CBtlSoundManager* sounds() { return sounds_ ? &*sounds_ : nullptr; }
  DirectionStage& direction_stage() { return direction_stage_; }
  SceneDirectionScene& direction_scene() { return direction_scene_; }
  // The tactic banners (opened with the battle HUD) and the view's size.
  SenpouBannerQueue& tactic_banners() { return tactic_banners_; }
  IntSize view_size() const { return {view_w_, view_h_}; }
  CBtlMissileManager& missiles() { return missiles_; }
  UnitPresentation& unit_presentation() { return unit_presentation_; }
  COrvexViewSprite& fog() { return fog_; }
  // What the fog's sight circles and tactic shape are made of this frame.
  FogInputs FogInputsOfBattle() const;
  // The units' panels to their leaders (the still frame), and their mode.
  void ResetPanelPositions();
  void SetPanelMode(int32_t mode);
  void UnitRouted(const IBtlFocusableObj* unit) override;
  void PrepareCommandWindows() override;
  // Its side's strength bar makes room for the strength the unit brought.
  void UnitEnteredCamp(int side, int32_t hq_strength) override;
  void SetPauseMarkerShown(int shown) override;
  void ShowAdviceNow(int message_id, const char* name) override;
  // The units' presentation pass of a frame: their fades and panels, and the
  // panels' sprites following them.
  void PresentUnits();

  // ---- The units' side: the unit manager's marker images (image group 136
  // held while they are open) and each unit's parts (its overhead panel).
  int OpenUnitMarkerImages() override;
  void CloseUnitMarkerImages() override;
  int CreateUnitPart(const IBtlFocusableObj* unit, int part) override;
  void ReleaseUnitParts(const IBtlFocusableObj* unit) override;
  const UnitMarkerImages& marker_images() const { return marker_images_; }
  // Every unit's looping sound follows its leader (each frame after the
  // step).
  void UpdateUnitSounds();
  const UnitLoopSound& unit_sound(int slot) const { return unit_sounds_[slot & 31]; }
  // The units' banners, built when the battle opens (every banner hidden
  // until its bearer shows it).
  UnitBannerBank& banners() { return banners_; }
  // Every frame: each soldier in use drawn (fade, animation, tint, place,
  // dust), the banner following its bearer (placed at the bearer's first
  // figure, turned with it, at its opacity, waving); the sprites of the
  // soldiers beyond the unit's count hidden.
  void UpdateUnitFigures();
  // The unit animation bank (loaded when the battle opens) and a soldier's
  // figures (null beyond the unit's soldiers).
  const COrvexAnimeManager& unit_animes() const { return unit_animes_; }
  const SoldierSprites* figures(int slot, int32_t soldier) const;
  // Every soldier's animation taken anew at the battle's zoom, and the
  // banners' zoom (the map zoom changed).
  void ApplyZoom();
  // A unit's route markers and goal flag, and its status aura (the
  // effect running for it, null for none).
  const UnitMarkers& unit_markers(int slot) const { return unit_markers_[slot & 31]; }
  const PanelSprites& panel_sprites(int slot) const { return panel_sprites_[slot & 31]; }
  const CEffectAnime* status_aura(int slot) const { return auras_[slot & 31].effect; }
  // Every frame: each unit's markers and status aura.
  void UpdateMarkersAndAuras();
  // The unit under a screen point: every unit tested (its panel when
  // asked, then its soldiers' first figures, each hit setting the unit's
  // hit flag), the largest key focused; null for none.
  CUnitFormation* UnitAt(MeshPoint screen, bool with_panels);
  // The units whose panel or soldiers meet a screen rectangle (their hit
  // flags set, the others' cleared), in slot order.
  std::vector<CUnitFormation*> UnitsInRect(const IntRect& rect);
  // One unit's hit key at a screen point (its panel when asked) and its
  // rectangle test, each setting or clearing its hit flag.
  uint32_t HitUnitAt(CUnitFormation* unit, MeshPoint screen, bool with_panel);
  bool HitUnitRect(CUnitFormation* unit, const IntRect& rect);
  // ---- end of the units' side.
  // ---- Pop-ups and effects: the pop-up definitions made when the battle
  // opens (from the image parts of group 136), and the effects the units
  // and the orders start.
  const BattlePopupSets& popup_sets() const { return popup_sets_; }
  // A unit's damage number, queued at its panel (nothing while silent).
  void ShowDamage(const IBtlFocusableObj* target, int32_t amount) override;
  void ShowStatChange(const IBtlFocusableObj* target, const IBtlFocusableObj* source, const CTactics* tactic) override;
  // Each unit's two pop-up queues (0 its tactics', 1 its damage numbers),
  // made with the unit; every frame their pop-ups are placed at its panel
  // and advanced, shown while its side is seen.
  const PopupQueue& popup_queue(int slot, int which) const { return popup_queues_[(slot & 31) * 2 + (which & 1)]; }
  PopupPlayer& popup_player() { return popup_player_; }
  void UpdatePopupQueues(int32_t ms);
  // ---- end of pop-ups and effects.
  // ---- The battle HUD's scene half (its view, window stack and drag
  // state), open while the scene is.
  BattleHud& hud() { return hud_; }
  // ---- The duel in progress (set by the scene's duel slot while a duel's
  // screen runs; the battle's input filter reads it).
  void SetDuelInProgress(bool on) { duel_in_progress_ = on; }
  bool duel_in_progress() const { return duel_in_progress_; }
  // ---- end of the duel in progress.
  // The battle's input: selection, orders, the view's keys, the selection
  // frame and the pause marker (open while the scene is).
  SceneInput& input() { return *input_; }
  // Every zoom-dependent part at the battle state's zoom.
  void ApplyBattleZoom();
  // The sound service the scene plays through (tests give a double; null
  // restores the game's sound calls).
  void SetSoundOutput(BattleSoundOutput* output);
  // The camera's surroundings (tests give a double; null restores the
  // scene's own: the keys, the battle state and the sound listener).
  void SetCameraSurroundings(CameraSurroundings* around);

 private:
  class Surroundings;
  class GameSoundOutput;
  class MissileAround;
  bool Silent() const;
  BattleState& State() const { return world_->state(); }

  BattleArena* second_;
  BattleArena* third_;
  hvgl::IMemoryAllocator* second_allocator_ = nullptr;
  hvgl::IMemoryAllocator* third_allocator_ = nullptr;
  // The world of the open battle; null while none is open.
  BattleWorld* world_ = nullptr;
  int32_t view_w_;
  int32_t view_h_;
  BattleMapView map_view_;
  std::unique_ptr<PartPictures> parts_ = std::make_unique<PartPictures>();
  std::unique_ptr<MapPictures> map_pictures_ = std::make_unique<MapPictures>();
  std::unique_ptr<Surroundings> own_surroundings_;
  std::unique_ptr<GameSoundOutput> game_sound_;
  BattleSoundOutput* sound_output_;
  CBtlCamera camera_;
  std::optional<CBtlSoundManager> sounds_;
  // The projectiles, flying in the battle's picture.
  std::unique_ptr<MissileAround> missile_around_;
  CBtlMissileManager missiles_{nullptr};
  // The units' fades and overhead panels.
  UnitPresentation unit_presentation_;
  PresentationFrame UnitFrame();
  UnitMarkerImages marker_images_;
  bool markers_open_ = false;
  UnitLoopSound unit_sounds_[32];
  UnitBannerBank banners_;
  // The banner step of the units' creation: one banner per unit, in their
  // creation order. 0 fails the open.
  int BuildBanners(const BtlSetup& setup);
  // The figures of the units: the animation bank, the small markers'
  // surfaces, and each unit's soldiers' sprites.
  int LoadUnitAnimations(const BtlSetup& setup);
  int SetUpFigures();
  void ReleaseFigures();
  class FigureAround;
  std::unique_ptr<FigureAround> figure_around_;
  COrvexAnimeManager unit_animes_;
  COrvexSurface marker_surfaces_[kMarkerImageCount];
  struct UnitFigures {
    std::unique_ptr<SoldierSprites[]> soldiers;
    int32_t count = 0;
  };
  UnitFigures unit_figures_[32];
  // Pop-ups and effects.
  BattlePopupSets popup_sets_;
  PopupEffect fort_popups_[2];
  PopupEffect unit_effect_popups_[2];
  EffectPopupPlayer popup_player_;
  std::unique_ptr<PopupQueue[]> popup_queues_ = std::make_unique<PopupQueue[]>(64);
  // A unit's queues emptied (their pop-ups stopped), kept for `owner`.
  void ReleasePopupQueues(int slot, const void* owner);
  // The tint of a side's army colour (0 for no side).
  int32_t ArmyTint(int side) const;
  void MakePopupSets();
  int PlayUnitEffect(const IBtlFocusableObj* owner, int kind, FieldPos at, int layer);
  UnitMarkers unit_markers_[32];
  // The panels' parts on the battle screen, following the panels.
  PanelSprites panel_sprites_[32];
  bool numeral_fonts_ = false;
  // The battle view provider in place before the scene installed itself.
  BattleViewProvider* previous_view_provider_ = nullptr;
  bool view_provider_installed_ = false;
  void SyncPanelSprites();
  struct StatusAura {
    CEffectAnime* effect = nullptr;
    int32_t kind = -1;
  };
  StatusAura auras_[32];
  void UpdateStatusAura(const CUnitFormation& unit);
  void StopStatusAura(int slot);
  // A soldier's first figure as the hit tests see it.
  bool FigureOf(const CUnitSoldier& soldier, FigureOnScreen* out) const;
  // The fog of war's sprite (made at start-up, opened with each battle).
  COrvexViewSprite fog_;
  // Its place in the battle's sprite screen: a sprite at the fog's z key
  // whose drawing runs the fog kernel over the back buffer.
  class FogLayer;
  std::unique_ptr<FogLayer> fog_layer_;
  // The looks the field objects showed before the scene opened (the
  // headquarters' and forts' at the load).
  void ShowObjectLooks();
  // The field objects' looping sounds and fire effects.
  FieldObjectSounds field_sounds_;
  int PlayFieldObjectEffect(const IBtlFocusableObj* owner, int kind, FieldPos at, int layer, int slot);
  // Whether a field position lies on the screen or at most
  // kLoopScreenMargin pixels outside it.
  bool NearScreen(FieldPos at) const;
  bool LocalSide(const IBtlFocusableObj* owner) const;

 public:
  const FieldObjectSounds& field_sounds() const { return field_sounds_; }

 private:
  // The directions: what they play with, and the stage that plays them.
  SceneDirectionScene direction_scene_{this};
  DirectionStage direction_stage_;
  SenpouBannerQueue tactic_banners_;
  BattleHud hud_;
  bool duel_in_progress_ = false;
  std::unique_ptr<SceneInput> input_;
  // The full-screen window under the HUD windows that takes the battle's
  // pointer input.
  std::unique_ptr<BattleSceneWindow> scene_window_;
  std::unique_ptr<SceneMiniMapHost> minimap_host_;
};

}  // namespace battle
