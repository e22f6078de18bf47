#include "battle/presentation/scene/battle_scene.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "battle/field/field_objects.h"
#include "battle/field/line_walks.h"
#include "battle/field/obj_manager.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/presentation/figures/soldier_frames.h"
#include "battle/presentation/steps/advice_name.h"
#include "battle/setup.h"
#include "battle/units/unit_formation.h"
#include "battle/units/tactic_fields.h"
#include "battle/units/unit_manager.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/resources/game_config.h"
#include "data/gamedata/seeded_random.h"
#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "graphics/images/image_atlas.h"
#include "graphics/text/text_area.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/effect_anime.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

// The music of the city that names a map. Where a city record keeps its map
// and its music is not known, so no city names a map and the battle's
// default track and section apply.
int32_t CityMusicOfMap(int32_t /*map*/) { return -1; }

// The secret-plan direction.
constexpr int32_t kSecretPlanDirection = 1;

}  // namespace

hvgl::IMemoryAllocator* ReservedArena::Attach() {
  arena_.reset();
  arena_.emplace(size_);
  if (arena_->allocator() == nullptr) {
    arena_.reset();
    return nullptr;
  }
  return arena_->allocator();
}

// The camera's surroundings in the program: the keys, the open battle's
// state and map, and the game's sound listener.
class BattleScene::Surroundings final : public CameraSurroundings {
 public:
  explicit Surroundings(BattleScene* scene) : scene_(scene) {}
  bool KeyHeld(int vk) override { return IsKeyDown(vk) < 0; }
  bool InputBlocked() override {
    if (!scene_->is_open()) return true;
    const BattleState& s = scene_->State();
    return s.m_direction_playing != 0 || s.m_silent != 0 || scene_->world_->directions().busy();
  }
  int32_t ScrollSpeed() override { return scene_->is_open() ? scene_->State().m_scroll_speed : 0; }
  bool LeaderOf(int32_t unit, FieldPos* at) override {
    if (!scene_->is_open()) return false;
    const CUnitFormation* u = scene_->world_->units().GetUnit(unit);
    if (u == nullptr) return false;
    *at = u->LeaderPos();
    return true;
  }
  MeshPoint Project(int32_t zoom, FieldPos p) override {
    MeshPoint out{};
    if (scene_->is_open()) scene_->world_->map().ProjectToImage(&out, zoom, 2, p.x, p.y);
    return out;
  }
  MeshPoint FieldUnder(int32_t zoom, MeshPoint pixel) override {
    MeshPoint out{};
    if (scene_->is_open()) scene_->world_->map().ImageToField(pixel, zoom, &out);
    return out;
  }
  // The positional distances and scale go to the sound manager; the
  // distance factor sends the listener to the device with them.
  void SetListenerDistances(float min, float max, float scale, float factor) override {
    CSoundManager* sound = GetSoundManager();
    if (sound == nullptr) return;
    sound->SetPositionalMinDistance(min);
    sound->SetPositionalMaxDistance(max);
    sound->SetPositionalDistanceScale(scale);
    sound->SetListenerDistanceFactor(factor);
  }
  void PlaceListener(const float position[3], const float front[3], const float top[3]) override {
    SetListenerPosition(position[0], position[1], position[2]);
    SetListenerOrientation(front[0], front[1], front[2], top[0], top[1], top[2]);
    SetPositionalCutoffDistance(FLT_MAX);
  }

 private:
  BattleScene* scene_;
};

// The sound pool's output through the game's sound calls.
class BattleScene::GameSoundOutput final : public BattleSoundOutput {
 public:
  bool PlayAt(int channel, int id, float x, float y, float z) override {
    return ::PlayPositionalSound(channel, id, x, y, z);
  }
  bool IsPlaying(int channel) override { return IsSoundChannelPlaying(channel); }
  void Stop(int channel, int fade_ms) override { StopSoundChannel(fade_ms, channel); }
  void MoveTo(int channel, float x, float y, float z) override { SetPositionalSoundPosition(channel, x, y, z); }
  void ListenerPosition(float* x, float* y, float* z) override {
    if (!GetListenerPosition(x, y, z)) *x = *y = *z = 0.0f;
  }
};

// The projectiles' surroundings: the open battle's state, the map view and
// its projection, the effect pools and the battle sounds.
class BattleScene::MissileAround final : public MissileSurroundings {
 public:
  explicit MissileAround(BattleScene* scene) : scene_(scene) {}
  bool Silent() override { return scene_->Silent(); }
  bool Paused() override { return scene_->is_open() && scene_->State().m_paused != 0; }
  int32_t SpeedLevel() override { return scene_->is_open() ? scene_->State().m_speed : 0; }
  int32_t Zoom() override { return scene_->map_view_.zoom(); }
  MeshPoint Scroll() override { return scene_->map_view_.scroll(); }
  MeshPoint ScreenSize() override { return {scene_->view_w_, scene_->view_h_}; }
  MeshPoint Project(FieldPos at) override {
    if (!scene_->is_open()) return {0, 0};
    const MeshPoint p = FieldToScreen(scene_->world_->map(), scene_->map_view_, at);
    const MeshPoint scroll = scene_->map_view_.scroll();
    return {p.x - scroll.x, p.y - scroll.y};
  }
  FieldPos FieldUnder(MeshPoint screen) override {
    return scene_->is_open() ? ScreenToField(scene_->world_->map(), scene_->map_view_, screen) : FieldPos{};
  }
  void* StartEffect(int32_t kind, MeshPoint at, bool loop) override {
    return PlayEffectAnime(kind, IntPoint{at.x, at.y}, kMissileEffectDepth, loop ? 1 : 0, 0);
  }
  void MoveEffect(void* effect, MeshPoint at) override {
    static_cast<CEffectAnime*>(effect)->SetPos(IntPoint{at.x, at.y});
  }
  void StopEffect(void* effect) override { static_cast<CEffectAnime*>(effect)->Stop(); }
  void PlaySoundAt(int32_t id, FieldPos at) override {
    if (scene_->sounds_) scene_->sounds_->PlaySeAt(id, at, false);
  }

 private:
  // The depth the projectiles' effects are drawn at (the dots').
  static constexpr uint32_t kMissileEffectDepth = 512;
  BattleScene* scene_;
};

// The figures' surroundings: the open battle's map and view, its grid's
// step test, presentation draws with the world's clock, the projectiles,
// the leader's sounds and the dust effects.
class BattleScene::FigureAround final : public FigureSurroundings {
 public:
  explicit FigureAround(BattleScene* scene) : scene_(scene) {}
  // The unit whose soldiers are drawn.
  const CUnitFormation* unit = nullptr;
  MeshPoint ToScreen(FieldPos at, int32_t level, int32_t* height) override {
    return FieldToScreenWithHeight(scene_->world_->map(), scene_->map_view_, level, at, height);
  }
  bool StepBlocked(FieldPos from, FieldPos to, const CUnitFormation& u) override {
    return scene_->world_->field_open() && IsStepBlocked(from, to, &u) != 0;
  }
  int32_t Random(int32_t max, int32_t term) override {
    return SeededRandom(max, term, ++draws_, 0, static_cast<int32_t>(scene_->world_->NowMs() & 0x7FFFFFFF));
  }
  CEffectAnime* PlayDust(int kind, MeshPoint at, uint32_t depth, uint32_t bias) override {
    return PlayEffectAnime(kind, IntPoint{at.x, at.y}, depth, 0, bias);
  }
  int LaunchProjectileKind(int kind, FieldPos from, FieldPos to, int32_t colour, bool plain) override {
    return scene_->missiles_.LaunchProjectileKind(kind, from, to, colour, plain);
  }
  // The sound at the leader when the leader is at most 64 pixels off the
  // view.
  void PlaySoundAtLeader(int32_t id) override {
    if (unit == nullptr || !scene_->sounds_) return;
    const FieldPos leader = unit->LeaderPos();
    const MeshPoint p = FieldToScreen(scene_->world_->map(), scene_->map_view_, leader);
    if (p.x < -64 || p.y < -64 || p.x >= scene_->view_w_ + 64 || p.y >= scene_->view_h_ + 64) return;
    scene_->sounds_->PlaySeAt(id, leader, false);
  }

 private:
  BattleScene* scene_;
  int32_t draws_ = 0;
};

// The fog's sprite: drawn in z order like the others, it recolours what
// the back buffer holds below it.
class BattleScene::FogLayer final : public COrvexSprite {
 public:
  explicit FogLayer(const COrvexViewSprite* fog) : fog_(fog) {
    m_z = kFogSpriteZ;
    SetVisible(true);
  }
  void Draw() override {
    COrvexSurface* back = g_sprite_target.back_buffer;
    if (m_p_screen == nullptr || (m_flags & kSpriteVisible) == 0 || back == nullptr || back->m_pixels == nullptr)
      return;
    fog_->Draw(back->m_pixels, static_cast<size_t>(back->m_pitch), back->m_height);
  }

 private:
  const COrvexViewSprite* fog_;
};

BattleScene::BattleScene(BattleArena* second, BattleArena* third, int32_t view_width, int32_t view_height)
    : second_(second),
      third_(third),
      view_w_(view_width),
      view_h_(view_height),
      own_surroundings_(std::make_unique<Surroundings>(this)),
      game_sound_(std::make_unique<GameSoundOutput>()),
      sound_output_(game_sound_.get()),
      camera_(own_surroundings_.get()),
      missile_around_(std::make_unique<MissileAround>(this)),
      figure_around_(std::make_unique<FigureAround>(this)),
      fog_layer_(std::make_unique<FogLayer>(&fog_)),
      input_(std::make_unique<SceneInput>(this)),
      scene_window_(std::make_unique<BattleSceneWindow>(input_.get())),
      minimap_host_(std::make_unique<SceneMiniMapHost>(this)) {
  missiles_.SetSurroundings(missile_around_.get());
  map_view_.SetViewSize(view_width, view_height);
  camera_.SetScreenSize(view_width, view_height);
  input_->SetFunctionWindow([this](ChosenDisplayMode* mode) { return hud_.RunFunctionWindow(mode); });
}

BattleScene::~BattleScene() {
  // A scene let go before its world: the world's slot forgets it, so the
  // world's own close never reaches a scene that is gone.
  if (world_ != nullptr && world_->links().presentation == this) world_->links().presentation = nullptr;
  CloseScene();
}

void BattleScene::SetSoundOutput(BattleSoundOutput* output) {
  sound_output_ = output != nullptr ? output : game_sound_.get();
}

void BattleScene::SetCameraSurroundings(CameraSurroundings* around) {
  camera_.SetSurroundings(around != nullptr ? around : own_surroundings_.get());
}

void BattleScene::SetViewSize(int32_t width, int32_t height) {
  view_w_ = width;
  view_h_ = height;
  map_view_.SetViewSize(width, height);
  camera_.SetScreenSize(width, height);
}

bool BattleScene::Silent() const { return world_ == nullptr || world_->state().m_silent != 0; }

int BattleScene::OpenScene(const BtlSetup& setup) {
  CloseScene();
  BattleWorld* world = CurrentWorld();
  second_allocator_ = second_ != nullptr ? second_->Attach() : nullptr;
  third_allocator_ = third_ != nullptr ? third_->Attach() : nullptr;
  if ((second_ != nullptr && second_allocator_ == nullptr) || (third_ != nullptr && third_allocator_ == nullptr)) {
    g_err_log.Write("battle scene arenas could not be reserved\n");
    CloseScene();
    return 0;
  }
  world_ = world;
  // The widgets made for the battle (the panels' digits among them) ask the
  // open scene for its allocator, whoever started the battle.
  previous_view_provider_ = SetBattleViewProvider(this);
  view_provider_installed_ = true;
  const BattleState& s = world->state();
  // Camera, its zoom and the headquarters in view; the map's zoom unless
  // skipping.
  camera_.Reset();
  camera_.SetZoom(s.m_zoom);
  CentreCameraOnHeadquarters();
  parts_->Attach(&world->objects());
  // The map's pictures and its parts' pictures, from the battle allocator.
  if (map_pictures_->Load(s.m_map_no, world->allocator()) == 0 ||
      LoadPartPictures(parts_.get(), world->objects(), s.m_map_no) == 0 ||
      parts_->MakeSurfaces(world->allocator()) == 0) {
    CloseScene();
    return 0;
  }
  ShowObjectLooks();
  if (s.m_skip == 0) {
    map_view_.SetZoom(s.m_zoom);
    map_view_.ScrollTo(camera_.centre());
    ApplyMapZoom(s.m_zoom);
  }
  // The projectiles and their zoom.
  if (missiles_.Open(s.m_zoom) == 0) {
    CloseScene();
    return 0;
  }
  RebindEffectsForView(s.m_zoom);
  // The fog of war and its zoom unless skipping.
  if (s.m_skip == 0) {
    if (fog_.OpenFogOfWar(view_w_, view_h_) == 0) {
      CloseScene();
      return 0;
    }
    fog_.SetZoom(s.m_zoom);
    AttachToTopmostScreen(fog_layer_.get());
  }
  // The units' banners at the battle's zoom.
  if (BuildBanners(setup) == 0) {
    CloseScene();
    return 0;
  }
  banners_.SetZoom(s.m_zoom);
  // The units' figures.
  if (LoadUnitAnimations(setup) == 0 || SetUpFigures() == 0) {
    CloseScene();
    return 0;
  }
  MakePopupSets();
  // The panels' digits (without the fonts the panels show no numbers).
  numeral_fonts_ = LoadNumeralFonts() != 0;
  if (!numeral_fonts_) g_err_log.Write("battle scene: the numeral fonts cannot be loaded\n");
  // The overhead panels (made with their units); mode 0 when skipping.
  if (s.m_skip != 0) SetPanelMode(0);
  sounds_.emplace(
      sound_output_, [](void* c) { return static_cast<BattleScene*>(c)->Silent(); },
      [](void* c) { return static_cast<BattleScene*>(c)->world_->NowMs(); }, this);
  field_sounds_.Open(&*sounds_);
  direction_stage_.Open(&direction_scene_);
  // The scene window lives in the system's allocator: a scene built before
  // the system was up (the program builds its scene at start-up, before
  // the system) has none yet, and without it the HUD would stand on a
  // window that no battle input reaches.
  if (scene_window_ == nullptr) scene_window_.reset(new BattleSceneWindow(input_.get()));
  if (scene_window_ == nullptr) {
    g_err_log.Write("battle scene: the scene window cannot be made\n");
    CloseScene();
    return 0;
  }
  hud_.Open(second_allocator_ != nullptr ? second_allocator_ : world->allocator(), {view_w_, view_h_}, &tactic_banners_,
            scene_window_.get());
  hud_.SetCamera(&camera_);
  hud_.SetFieldToScreen([this](FieldPos at) { return FieldToScreen(world_->map(), map_view_, at); });
  // The unit focus window follows the unit under the pointer, kept clear
  // of the overhead panels on the screen.
  hud_.SetUnitFocusSource([this](UnitFocusInputs* in) {
    if (g_p_display_manager != nullptr) in->cursor = g_p_display_manager->GetCursorClientPos();
    if (BattleInput* input = input_->input(); input != nullptr) {
      in->unit = input->pointer_state().focused_unit;
      in->held = input->command_window_timer != 0;
    }
    for (int slot = 0; slot < 32; ++slot) {
      const UnitOverheadPanel& p = unit_presentation_.panel(slot);
      if (p.unit() != nullptr && p.IsVisible(view_w_)) in->panels.push_back({p.pos().x, p.pos().y, 105, 39});
    }
  });
  if (hud_.OpenWindows(&world->state(), minimap_host_.get(), &minimap_host_->surroundings()) == 0) {
    g_err_log.Write("battle scene: the HUD windows cannot be opened\n");
    CloseScene();
    return 0;
  }
  if (!hud_.minimap().opened()) g_err_log.Write("battle scene: no mini-map window for this map\n");
  // The input holds the pointer until the opening direction ends.
  hud_.SetOpeningHold(true);
  if (input_->Open(world, GetOperationTypeSetting() == 1, world->allocator()) == 0) {
    CloseScene();
    return 0;
  }
  return 1;
}

void BattleScene::CloseScene() {
  input_->Close();
  // The HUD alone draws on the second arena: what it leaves there is lost.
  if (const int left = hud_.Close(); left != 0 && second_allocator_ != nullptr)
    g_err_log.Write(("battle scene: the HUD left " + std::to_string(left) + " blocks in its arena\n").c_str());
  if (world_ != nullptr) direction_stage_.Close();
  // The tactic banners' frames are surfaces of the battle allocator.
  tactic_banners_.Close();
  missiles_.Close();
  // The panels' sprites hold surfaces of the battle allocator and digits of
  // the numeral fonts.
  for (PanelSprites& p : panel_sprites_) p.Release();
  if (numeral_fonts_) ReleaseNumeralFonts();
  numeral_fonts_ = false;
  ReleaseFigures();
  banners_.Release();
  LeaveSpriteScreen(fog_layer_.get());
  fog_.CloseFogOfWar();
  // The queues' pop-ups stop; the queues stay their units' (made with the
  // units, before the scene opens).
  for (int slot = 0; slot < 32; ++slot) ReleasePopupQueues(slot, popup_queues_[slot * 2].owner);
  popup_player_.Unbind();
  if (world_ != nullptr) {
    if (sounds_) sounds_->StopAll();
    StopAllEffects();
  }
  for (UnitLoopSound& u : unit_sounds_) u = UnitLoopSound{};
  for (StatusAura& a : auras_) a = StatusAura{};
  field_sounds_.Close();
  sounds_.reset();
  parts_->Release();
  map_pictures_->Release();
  world_ = nullptr;
  // The provider found at open comes back, unless another took our place.
  if (view_provider_installed_) {
    BattleViewProvider* const current = SetBattleViewProvider(previous_view_provider_);
    if (current != this) SetBattleViewProvider(current);
    view_provider_installed_ = false;
    previous_view_provider_ = nullptr;
  }
  if (second_ != nullptr) second_->Release();
  if (third_ != nullptr) third_->Release();
  second_allocator_ = third_allocator_ = nullptr;
}

void BattleScene::ApplyMapZoom(int32_t zoom) {
  if (world_ == nullptr) return;
  map_view_.SetZoom(zoom);
  map_pictures_->AttachSprite(map_view_.zoom());
  parts_->SetZoom(map_view_.zoom());
  parts_->AttachPartSprites();
  PlaceMapAndParts();
}

void BattleScene::PlaceMapAndParts() {
  map_pictures_->PlaceSprite(map_view_.scroll());
  parts_->PositionParts(map_view_.scroll());
}

COrvexSprite& BattleScene::fog_sprite() { return *fog_layer_; }

void BattleScene::ShowObjectLooks() {
  const CBtlObjManager& m = world_->objects();
  for (int side = 0; side < 2; ++side)
    if (const CBtlObjHeadQuarters* hq = GetHeadQuarters(side); hq != nullptr) ShowLook(hq, hq->m_look);
  const BattleState& s = State();
  for (const CBtlObjFort* fort : m.forts)
    if (fort != nullptr)
      ShowLook(fort, fort->m_side == 0 || fort->m_side == 1 ? s.m_army_colour[fort->m_side * 2] / 2 : 2);
}

void BattleScene::CentreCameraOnHeadquarters() {
  if (world_ == nullptr) return;
  const int side = GetPlayerSide(State());
  if (side != 0 && side != 1) return;
  const CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  if (hq == nullptr) return;
  MeshPoint p{};
  world_->map().ProjectToImage(&p, camera_.zoom(), 2, hq->m_centerPos.x >> 10, hq->m_centerPos.y >> 10);
  camera_.CentreOn(p);
}

void BattleScene::ShowStillFrame() {
  if (world_ == nullptr || Silent()) return;
  CentreCameraOnHeadquarters();
  map_view_.ScrollTo(camera_.centre());
  PlaceMapAndParts();
  ResetPanelPositions();
  // The units' figures, panels, markers and the fog stand before the first
  // step, so that an opening freezes a view with them. Only the scene's
  // part of a frame: the battle's per-frame work stays out, so that a
  // watched battle changes as a silent one does.
  PresentUnits();
  UpdateUnitFigures();
  UpdateMarkersAndAuras();
  if (State().m_skip == 0) {
    COrvexSurface& layer = map_pictures_->fog(map_view_.zoom());
    const FogSurface surface{layer.m_width, layer.m_height, layer.m_pixels};
    fog_.UpdateFogOfWar(map_view_.scroll(), surface, FogInputsOfBattle());
    layer.MarkWritten();
  }
}

void BattleScene::StartBattleMusic() {
  if (world_ == nullptr) return;
  PlayBgm(ChooseBattleBgm(State(), CityMusicOfMap(State().m_map_no)));
}

void BattleScene::StopBattleSounds() {
  if (world_ == nullptr) return;
  if (sounds_) sounds_->StopAll();
  StopAllSounds(500);
}

void BattleScene::OnFramePoint(FramePoint point) {
  if (world_ == nullptr) return;
  const BattleState& s = State();
  // The pointer's work after the step sees this frame's figures.
  if (point != kAfterStep) input_->OnFramePoint(point);
  switch (point) {
    case kBeforeStep:
      camera_.Update(static_cast<uint32_t>(s.m_frame_delta));
      map_view_.ScrollTo(camera_.centre());
      PlaceMapAndParts();
      break;
    case kAfterStep:
      PresentUnits();
      UpdateUnitSounds();
      UpdateUnitFigures();
      UpdateMarkersAndAuras();
      missiles_.Update(s.m_battle_ms_delta, s.m_frame_delta, camera_.last_delta());
      TickEffects(camera_.last_delta().x, s.m_frame_delta, camera_.last_delta().y);
      UpdatePopupQueues(s.m_frame_delta);
      // The HUD's pulse and the tactic banners run on the frame's time,
      // directions or not.
      AdvancePulse(&hud_.pulse(), s.m_frame_delta);
      tactic_banners_.Update(static_cast<uint32_t>(s.m_frame_delta));
      if (s.m_skip == 0) {
        COrvexSurface& layer = map_pictures_->fog(map_view_.zoom());
        const FogSurface surface{layer.m_width, layer.m_height, layer.m_pixels};
        fog_.UpdateFogOfWar(map_view_.scroll(), surface, FogInputsOfBattle());
        layer.MarkWritten();
      }
      UpdateBgmSection();
      field_sounds_.EndFrame();
      if (sounds_) sounds_->UpdateAll(static_cast<uint32_t>(s.m_frame_delta));
      input_->OnFramePoint(point);
      break;
    case kAfterPauseCheck:
      if (!Silent())
        hud_.UpdateHudAfterStep(static_cast<uint32_t>(s.m_frame_delta), direction_stage_.playing() != nullptr);
      break;
    case kLoopEnd:
      // The frame loop ends: the mini-map's forfeit question goes.
      if ((s.m_state_flags & kStateFlagEndLoop) != 0) hud_.minimap().CloseMenu();
      break;
    default:
      break;
  }
}

void BattleScene::PresentUnits() {
  if (world_ == nullptr) return;
  unit_presentation_.Pass(State(), world_->units(), UnitFrame());
  SyncPanelSprites();
}

FogInputs BattleScene::FogInputsOfBattle() const {
  FogInputs in;
  if (world_ == nullptr) return in;
  const BattleState& s = world_->state();
  const CUnitManager& units = world_->units();
  for (int slot = 0; slot < 32; ++slot) {
    const CUnitFormation* u = units.GetUnit(slot);
    if (u == nullptr || !u->in_use()) continue;
    FogUnitView& v = in.units[slot];
    v.in_use = true;
    v.top_order = u->TopOrder();
    v.side = u->GetSide();
    v.leader = u->GetLeader() != nullptr ? u->GetLeader()->m_draw : FieldPos{};
    v.sight_range = u->m_sight_range;
    v.alpha = u->m_alpha;
    v.heading = u->m_placed_heading;
    // The tactics' range values are not among the fields the game data
    // reads yet: no tactic shape.
    v.has_tactic = false;
  }
  for (int side = 0; side < 2; ++side)
    if (const CBtlObjHeadQuarters* hq = GetHeadQuarters(side); hq != nullptr)
      in.headquarters[side] = {true, hq->GetSide(), hq->m_centerPos};
  in.view_sides = s.m_view_sides;
  in.active_plan[0] = s.m_plans[0].m_plan_active;
  in.active_plan[1] = s.m_plans[1].m_plan_active;
  in.commander_code = s.m_commander_code;
  const CUnitFormation* selected = units.GetSoleSelectedUnit();
  in.selected = selected != nullptr ? selected->m_slot : -1;
  in.headquarters_sight = GetAdjustParamValue(192);
  return in;
}

PresentationFrame BattleScene::UnitFrame() {
  PresentationFrame f;
  f.view_width = view_w_;
  f.scroll = map_view_.scroll();
  f.scroll_delta = camera_.last_delta();
  f.leader_anchor = [this](const CUnitFormation& u) {
    return FieldToScreen(world_->map(), map_view_, u.GetLeader() != nullptr ? u.GetLeader()->m_draw : FieldPos{});
  };
  return f;
}

void BattleScene::ResetPanelPositions() {
  if (world_ == nullptr) return;
  unit_presentation_.ResetPanelPositions(State(), world_->units(), UnitFrame());
  SyncPanelSprites();
}

void BattleScene::SetPanelMode(int32_t mode) {
  if (world_ != nullptr) unit_presentation_.SetPanelMode(mode, State(), world_->units(), UnitFrame());
}

void BattleScene::UnitRouted(const IBtlFocusableObj* unit) {
  if (world_ == nullptr || unit == nullptr || unit->GetKind() != kKindUnit) return;
  const auto* u = static_cast<const CUnitFormation*>(unit);
  unit_presentation_.UnitRouted(State(), u);
  // The soldiers beyond the new count no longer show.
  if (u->m_slot < 0 || u->m_slot >= 32) return;
  UnitFigures& figures = unit_figures_[u->m_slot];
  for (int32_t i = std::max(0, u->m_soldier_count); i < figures.count; ++i)
    figures.soldiers[static_cast<std::size_t>(i)].HideSprites();
}

// ---- The units' side.

namespace {

// The image group of the units' parts (kind icons, panel frames, marks).
constexpr int kUnitPartsGroup = 136;

}  // namespace

int BattleScene::OpenUnitMarkerImages() {
  CloseUnitMarkerImages();
  if (LoadImageGroup(kUnitPartsGroup) == 0) {
    g_err_log.Write("unit markers: image group 136 cannot be loaded\n");
    return 0;
  }
  if (marker_images_.Open() == 0) {
    ReleaseImageGroup(kUnitPartsGroup);
    return 0;
  }
  markers_open_ = true;
  unit_presentation_.Open();
  return 1;
}

void BattleScene::CloseUnitMarkerImages() {
  unit_presentation_.Close();
  if (!markers_open_) return;
  marker_images_.Close();
  ReleaseImageGroup(kUnitPartsGroup);
  markers_open_ = false;
}

int BattleScene::CreateUnitPart(const IBtlFocusableObj* unit, int part) {
  if (unit == nullptr || unit->GetKind() != kKindUnit) return 0;
  BattleWorld* world = CurrentWorld();
  if (part == kUnitPanel && world != nullptr)
    return unit_presentation_.CreatePanel(world->state(),
                                          const_cast<CUnitFormation*>(static_cast<const CUnitFormation*>(unit)));
  const int32_t slot = static_cast<const CUnitFormation*>(unit)->m_slot;
  if (part == kUnitMarkerSprites && slot >= 0 && slot < 32 && unit_markers_[slot].Setup() == 0) {
    g_err_log.Write("unit markers: image parts 2179/2180 or the battle screen are missing\n");
    unit_markers_[slot].Release();
    return 0;
  }
  if (part == kUnitPopupHolders && slot >= 0 && slot < 32) ReleasePopupQueues(slot, unit);
  return 1;
}

void BattleScene::ReleaseUnitParts(const IBtlFocusableObj* unit) {
  if (unit == nullptr || unit->GetKind() != kKindUnit) return;
  const CUnitFormation* u = static_cast<const CUnitFormation*>(unit);
  unit_presentation_.ReleasePanel(u);
  if (u->m_slot >= 0 && u->m_slot < 32) panel_sprites_[u->m_slot].Release();
  if (u->m_slot >= 0 && u->m_slot < 32) {
    unit_markers_[u->m_slot].Release();
    StopStatusAura(u->m_slot);
  }
  if (u->m_slot >= 0 && u->m_slot < 32) unit_sounds_[u->m_slot].Stop(sounds_ ? &*sounds_ : nullptr);
  if (u->m_slot >= 0 && u->m_slot < 32) ReleasePopupQueues(u->m_slot, nullptr);
}

void BattleScene::UpdateUnitSounds() {
  if (world_ == nullptr || !sounds_) return;
  const BattleState& s = State();
  const CUnitManager& units = world_->units();
  constexpr int32_t kMargin = 64;
  for (int slot = 0; slot < 32; ++slot) {
    const CUnitFormation* u = units.GetUnit(slot);
    if (u == nullptr || !u->in_use()) continue;
    const FieldPos leader = u->GetLeader() != nullptr ? u->GetLeader()->m_draw : u->m_anchor;
    const MeshPoint at = FieldToScreen(world_->map(), map_view_, leader);
    LoopSoundFrame f;
    f.silent = s.m_silent != 0;
    f.on_screen = at.x >= -kMargin && at.x < view_w_ + kMargin && at.y >= -kMargin && at.y < view_h_ + kMargin;
    f.frame_ms = s.m_frame_delta;
    f.moved = !(u->m_anchor == u->m_anchor_prev);
    f.side_shown = units.IsUnitOnViewingSide(slot) != 0;
    f.unit_type = u->m_unit_type;
    f.ranged_mode = (u->m_flags & kUnitRangedMode) != 0;
    f.has_target = u->m_orders.Top().opponent != nullptr;
    f.slot = slot;
    f.attack_clock = u->m_attack_clock;
    f.now_ms = world_->NowMs();
    f.leader = leader;
    unit_sounds_[slot].Update(&*sounds_, f);
  }
}

void BattleScene::UpdateUnitFigures() {
  if (world_ == nullptr) return;
  const BattleState& s = State();
  if (s.m_silent != 0) return;
  const CUnitManager& units = world_->units();
  FigureFrame frame;
  frame.step_due = s.m_step_due != 0;
  frame.step_fraction = s.m_step_fraction;
  frame.battle_ms = s.m_battle_ms_delta;
  frame.frame_ms = s.m_frame_delta;
  frame.paused = s.m_paused != 0;
  for (int slot = 0; slot < 32; ++slot) {
    CUnitFormation* u = units.GetUnit(slot);
    UnitFigures& figures = unit_figures_[slot];
    if (u == nullptr || !u->in_use() || figures.soldiers == nullptr) continue;
    frame.army_colour = s.m_army_colour[(slot >> 3) & 3];
    FigureGreyView grey;
    grey.dimmed = (u->m_flags & 0x400000u) != 0;
    grey.ui_flags = u->m_ui_flags;
    if ((u->m_ui_flags & 0x10u) == 0) {
      const PingPong16& show = unit_presentation_.panel(slot).show();
      grey.show_value = show.value;
      grey.show_limit = show.limit;
    }
    figure_around_->unit = u;
    const int banner = u->m_entry_index < banners_.count() ? u->m_entry_index : -1;
    for (int32_t i = 0; i < figures.count; ++i) {
      SoldierSprites& sprites = figures.soldiers[static_cast<std::size_t>(i)];
      if (i >= u->m_soldier_count) {
        sprites.HideSprites();
        continue;
      }
      sprites.Draw(&u->m_soldiers[static_cast<std::size_t>(i)], frame, grey, figure_around_.get(),
                   banner >= 0 ? &banners_ : nullptr, banner);
    }
  }
  figure_around_->unit = nullptr;
}

void BattleScene::UpdateMarkersAndAuras() {
  if (world_ == nullptr || State().m_silent != 0) return;
  const BattleState& s = State();
  const auto to_screen = [this](FieldPos at) {
    int32_t height = 0;
    return FieldToScreenWithHeight(world_->map(), map_view_, 3, at, &height);
  };
  for (int slot = 0; slot < 32; ++slot) {
    const CUnitFormation* u = world_->units().GetUnit(slot);
    if (u == nullptr || !u->in_use()) continue;
    unit_markers_[slot].Update(*u, IsSideLocal(s, u->GetSide()), to_screen);
    UpdateStatusAura(*u);
  }
}

void BattleScene::SyncPanelSprites() {
  if (world_ == nullptr || State().m_silent != 0) return;
  for (int slot = 0; slot < 32; ++slot) {
    UnitOverheadPanel& panel = unit_presentation_.panel(slot);
    if (panel.unit() != nullptr) panel_sprites_[slot].Sync(panel, world_->allocator());
  }
}

void BattleScene::StopStatusAura(int slot) {
  StatusAura& a = auras_[slot & 31];
  if (a.effect != nullptr && a.effect->m_active != 0) a.effect->Stop();
  a = StatusAura{};
}

// The aura of a unit's status: confused (7), a harmful (4) or a helpful (2)
// effect on it, following its leader at its opacity.
void BattleScene::UpdateStatusAura(const CUnitFormation& u) {
  StatusAura& a = auras_[u.m_slot & 31];
  constexpr uint32_t kNoNewAura = 0x8000000u;
  const int32_t order = u.TopOrder();
  if (a.effect != nullptr && a.effect->m_active == 0) a = StatusAura{};
  const int32_t wanted = (u.m_flags & kUnitConfused) != 0    ? 7
                         : (u.m_flags & kUnitAuraKind4) != 0 ? 4
                         : (u.m_flags & kUnitAuraKind2) != 0 ? 2
                                                             : -1;
  if (world_->units().IsUnitOnViewingSide(u.m_slot) == 0 || order == kOrderInCamp || order == kOrderWithdrawing ||
      ((u.m_flags & kNoNewAura) != 0 && wanted < 0)) {
    StopStatusAura(u.m_slot);
    return;
  }
  if (a.effect != nullptr && a.kind != wanted) StopStatusAura(u.m_slot);
  // The leader's depth and screen point.
  const UnitFigures& figures = unit_figures_[u.m_slot & 31];
  const int32_t leader =
      u.m_leader != nullptr && u.m_soldiers != nullptr ? static_cast<int32_t>(u.m_leader - u.m_soldiers.get()) : -1;
  const SoldierSprites* f =
      leader >= 0 && leader < figures.count ? &figures.soldiers[static_cast<std::size_t>(leader)] : nullptr;
  const uint32_t depth = f != nullptr && f->figures() > 0 ? f->depth(0) : 0;
  const uint32_t bias = depth >= 2 && depth <= 4098 ? 0 : (depth > 4098 ? depth - 4098 : 0);
  const MeshPoint p = FieldToScreen(world_->map(), map_view_, u.LeaderPos());
  const IntPoint at{p.x, p.y};
  if (a.effect != nullptr) {
    const uint32_t keep = a.kind == 2 ? kUnitHelpfulEffect : (a.kind == 4 ? kUnitHarmfulEffect : kUnitConfused);
    if ((u.m_flags & keep) == 0) {
      StopStatusAura(u.m_slot);
    } else {
      a.effect->SetPos(at);
      a.effect->SetOpacity(u.m_alpha);
      a.effect->SetDepth(depth >= bias ? depth - bias : 0);
    }
  }
  if (a.effect == nullptr && wanted >= 0 && (u.m_flags & kNoNewAura) == 0) {
    a.effect = PlayEffectAnime(wanted, at, depth, 1, bias);
    a.kind = a.effect != nullptr ? wanted : -1;
  }
}

int BattleScene::LoadUnitAnimations(const BtlSetup& setup) {
  const BattleState& s = State();
  bool colour[4] = {};
  bool branch3 = false, branch4 = false;
  for (int block = 0; block < 20; ++block) {
    const int side = block / 10;
    const int army = side * 2 + (block % 10 != 0 ? 1 : 0);
    for (const BtlSetupOfficer& e : setup.m_officers[side][block % 10]) {
      if (e.m_in_use == 0) continue;
      colour[std::clamp(s.m_army_colour[army], 0, 3)] = true;
      branch3 = branch3 || e.m_unit_branch == 3;
      branch4 = branch4 || e.m_unit_branch == 4;
    }
  }
  if (unit_animes_.LoadUnitAnimes(world_->allocator(), colour[1] ? 1 : 0, colour[3] ? 1 : 0, branch3 ? 1 : 0,
                                  branch4 ? 1 : 0) == 0) {
    g_err_log.Write("unit animations cannot be loaded\n");
    return 0;
  }
  return 1;
}

int BattleScene::SetUpFigures() {
  const BattleState& s = State();
  // The small markers as surfaces (from the battle allocator).
  for (int32_t i = 0; markers_open_ && i < kMarkerImageCount; ++i) {
    const PartImage& m = marker_images_.marker(i);
    COrvexSurface& surface = marker_surfaces_[i];
    if (m.empty()) continue;
    if (AllocSurfacePlanes(&surface, m.width, m.height, false, world_->allocator()) == 0) return 0;
    surface.MarkWritten();
    for (int32_t y = 0; y < m.height; ++y)
      std::copy_n(m.pixels.data() + static_cast<std::size_t>(y) * m.width, m.width,
                  surface.m_pixels + static_cast<std::size_t>(y) * surface.m_pitch);
  }
  const CUnitManager& units = world_->units();
  for (int slot = 0; slot < 32; ++slot) {
    CUnitFormation* u = units.GetUnit(slot);
    if (u == nullptr || !u->in_use()) continue;
    UnitFigures& figures = unit_figures_[slot];
    figures.count = u->m_soldier_capacity;
    figures.soldiers = std::make_unique<SoldierSprites[]>(static_cast<std::size_t>(figures.count));
    const int32_t colour = s.m_army_colour[(slot >> 3) & 3];
    for (int32_t i = 0; i < figures.count; ++i) {
      const CUnitSoldier& soldier = u->m_soldiers[static_cast<std::size_t>(i)];
      // Each soldier stands on its army's marker; the banner bearer on the
      // last.
      const int32_t marker = (soldier.m_flags & kSoldierBannerBearer) != 0 ? kMarkerImageCount - 1 : colour & 3;
      COrvexSurface* surface = marker_surfaces_[marker].m_pixels != nullptr ? &marker_surfaces_[marker] : nullptr;
      if (figures.soldiers[static_cast<std::size_t>(i)].Setup(soldier, &unit_animes_, colour, s.m_zoom, s.m_skip != 0,
                                                              surface) == 0) {
        g_err_log.Write("unit figures: a sprite cannot join the battle screen\n");
        return 0;
      }
    }
  }
  return 1;
}

void BattleScene::ReleaseFigures() {
  for (UnitFigures& figures : unit_figures_) {
    figures.soldiers.reset();
    figures.count = 0;
  }
  for (COrvexSurface& surface : marker_surfaces_) surface.Release();
  unit_animes_.ReleaseUnitAnimes();
}

const SoldierSprites* BattleScene::figures(int slot, int32_t soldier) const {
  if (slot < 0 || slot >= 32 || soldier < 0 || soldier >= unit_figures_[slot].count) return nullptr;
  return &unit_figures_[slot].soldiers[static_cast<std::size_t>(soldier)];
}

bool BattleScene::FigureOf(const CUnitSoldier& soldier, FigureOnScreen* out) const {
  const CUnitFormation* u = soldier.m_unit;
  if (u == nullptr || u->m_slot < 0 || u->m_slot >= 32 || u->m_soldiers == nullptr) return false;
  const SoldierSprites* f = figures(u->m_slot, static_cast<int32_t>(&soldier - u->m_soldiers.get()));
  if (f == nullptr || f->figures() == 0 || (f->body(0).m_flags & kSpriteVisible) == 0) return false;
  out->rect = f->screen_rect(0);
  out->y = f->anchor(0).y;
  return true;
}

CUnitFormation* BattleScene::UnitAt(MeshPoint screen, bool with_panels) {
  if (world_ == nullptr) return nullptr;
  const CUnitManager& units = world_->units();
  const FigureScreenOf figure_of = [this](const CUnitSoldier& s, FigureOnScreen* out) { return FigureOf(s, out); };
  CUnitFormation* best = nullptr;
  uint32_t best_key = 0;
  for (int slot = 0; slot < 32; ++slot) {
    CUnitFormation* u = units.GetUnit(slot);
    if (u == nullptr || !u->in_use()) continue;
    const UnitOverheadPanel& panel = unit_presentation_.panel(slot);
    const uint32_t key = HitTestPoint(u, screen, with_panels, units.IsUnitOnViewingSide(slot) != 0,
                                      panel.unit() == u ? &panel : nullptr, view_w_, figure_of);
    if (key > best_key) {
      best_key = key;
      best = u;
    }
  }
  return best;
}

uint32_t BattleScene::HitUnitAt(CUnitFormation* u, MeshPoint screen, bool with_panel) {
  if (world_ == nullptr || u == nullptr || !u->in_use()) return 0;
  const FigureScreenOf figure_of = [this](const CUnitSoldier& s, FigureOnScreen* out) { return FigureOf(s, out); };
  const UnitOverheadPanel& panel = unit_presentation_.panel(u->m_slot);
  return HitTestPoint(u, screen, with_panel, world_->units().IsUnitOnViewingSide(u->m_slot) != 0,
                      panel.unit() == u ? &panel : nullptr, view_w_, figure_of);
}

bool BattleScene::HitUnitRect(CUnitFormation* u, const IntRect& rect) {
  if (world_ == nullptr || u == nullptr || !u->in_use()) return false;
  const FigureScreenOf figure_of = [this](const CUnitSoldier& s, FigureOnScreen* out) { return FigureOf(s, out); };
  const UnitOverheadPanel& panel = unit_presentation_.panel(u->m_slot);
  return HitTestRect(u, rect, world_->units().IsUnitOnViewingSide(u->m_slot) != 0, panel.unit() == u ? &panel : nullptr,
                     view_w_, figure_of);
}

void BattleScene::ApplyBattleZoom() {
  if (world_ == nullptr) return;
  const int32_t zoom = State().m_zoom;
  RebindEffectsForView(zoom);
  ApplyMapZoom(zoom);
  if (State().m_skip == 0) fog_.SetZoom(zoom);
  ApplyZoom();
  camera_.SetZoom(zoom);
  map_view_.ScrollTo(camera_.centre());
  PlaceMapAndParts();
  missiles_.SetZoom(zoom);
}

std::vector<CUnitFormation*> BattleScene::UnitsInRect(const IntRect& rect) {
  std::vector<CUnitFormation*> out;
  if (world_ == nullptr) return out;
  const CUnitManager& units = world_->units();
  const FigureScreenOf figure_of = [this](const CUnitSoldier& s, FigureOnScreen* f) { return FigureOf(s, f); };
  for (int slot = 0; slot < 32; ++slot) {
    CUnitFormation* u = units.GetUnit(slot);
    if (u == nullptr || !u->in_use()) continue;
    const UnitOverheadPanel& panel = unit_presentation_.panel(slot);
    if (HitTestRect(u, rect, units.IsUnitOnViewingSide(slot) != 0, panel.unit() == u ? &panel : nullptr, view_w_,
                    figure_of))
      out.push_back(u);
  }
  return out;
}

void BattleScene::ApplyZoom() {
  if (world_ == nullptr) return;
  const BattleState& s = State();
  const CUnitManager& units = world_->units();
  for (int slot = 0; slot < 32; ++slot) {
    const CUnitFormation* u = units.GetUnit(slot);
    UnitFigures& figures = unit_figures_[slot];
    if (u == nullptr || !u->in_use() || figures.soldiers == nullptr) continue;
    for (int32_t i = 0; i < figures.count; ++i)
      figures.soldiers[static_cast<std::size_t>(i)].SetAnimationSet(
          &unit_animes_, u->m_soldiers[static_cast<std::size_t>(i)].m_animation_set, s.m_army_colour[(slot >> 3) & 3],
          s.m_zoom, s.m_skip != 0);
  }
  banners_.SetZoom(s.m_zoom);
}

namespace {

// The banner's character: glyph size 18 in the scratch's 24-pixel cell 12
// pixels in.
void PaintBannerCharacter(const UnitBannerEntry& entry, COrvexSurface* scratch, void*) {
  CTextArea area(scratch);
  int best = 0;
  for (int size = 0; size < 3; ++size) {
    area.SetFontSize(size);
    const int h = area.GetGlyphSize().h;
    area.SetFontSize(best);
    if (std::abs(h - 18) < std::abs(area.GetGlyphSize().h - 18)) best = size;
  }
  area.SetFontSize(best);
  area.SetColours(0xff202020u, 0xff202020u);
  area.SetClipRect({12, 12, 24, 24});
  area.DrawString(entry.text);
}

}  // namespace

int BattleScene::BuildBanners(const BtlSetup& setup) {
  const BattleState& s = State();
  UnitBannerEntry entries[kMaxBanners] = {};
  int32_t count = 0;
  int in_army[4] = {};
  for (int block = 0; block < 20; ++block) {
    const int side = block / 10;
    const int k = block % 10;
    if (setup.m_officers[side][k][0].m_in_use != 1) continue;
    const int army = side * 2 + (k != 0 ? 1 : 0);
    for (const BtlSetupOfficer& e : setup.m_officers[side][k]) {
      if (e.m_in_use != 1 || in_army[army] >= 8) continue;
      ++in_army[army];
      if (count >= kMaxUnitBanners) continue;
      // The force colours of the commanders are not among the fields the
      // game data reads yet: colour 0 in mode 0.
      const int32_t colour = s.m_battle_mode == 0 ? 0 : (side == GetPlayerSide(s) ? 0 : 2);
      UnitBannerEntry& entry = entries[count++];
      entry.banner_colour = BannerColoursOf(colour).banner;
      entry.character_colour = BannerColoursOf(colour).character;
      entry.style = 0;
      std::memcpy(entry.text, e.m_family_name, 3);
      entry.text[3] = 0;
    }
  }
  if (banners_.Build(world_->allocator(), s.m_zoom, entries, count, &PaintBannerCharacter, nullptr) == 0) return 0;
  for (int i = 0; i < count; ++i) banners_.SetBannerOpacity(i, 0);
  return 1;
}

// ---- end of the units' side.

void BattleScene::SetBgmSection(int32_t section) {
  if (world_ == nullptr || State().m_bgm_section == section) return;
  ::SetBgmSection(section);
  State().m_bgm_section = section;
}

void BattleScene::UpdateBgmSection() {
  if (world_ == nullptr) return;
  if (world_->directions().GetPlayingDirectionKind() == kSecretPlanDirection) return;
  const BattleState& s = State();
  const int player = GetPlayerSide(s) == 1 ? 1 : 0;
  const bool mine = s.m_plans[player].m_plan_active >= 0;
  const bool theirs = s.m_plans[1 - player].m_plan_active >= 0;
  const int track = GetBgmTrack();
  if (track == 38 && theirs && !mine)
    SetBgmSection(7);
  else if (track == 39 && mine && !theirs)
    SetBgmSection(9);
  else if (!mine && !theirs)
    SetBgmSection(ChooseDefaultBgmSection(s, CityMusicOfMap(s.m_map_no), s.m_bgm_section));
}

int BattleScene::PlayEffect(const IBtlFocusableObj* owner, int kind, FieldPos at, int layer, int slot) {
  if (owner != nullptr && owner->GetKind() >= kKindHeadQuarters && owner->GetKind() <= kKindGate)
    return PlayFieldObjectEffect(owner, kind, at, layer, slot);
  return PlayUnitEffect(owner, kind, at, layer);
}

// ---- Pop-ups and effects.

namespace {

PopupPart AtlasPart(int32_t part, void*) {
  IntRect r{};
  COrvexSurface* sheet = GetImagePart(part, &r);
  if (sheet == nullptr) return {};
  return {sheet, r.x, r.y, r.w, r.h, sheet->m_width, sheet->m_height};
}

// The layers the units' effects are started with: a unit's own effect
// (its army's tint), an effect on a unit struck, and a unit's status pop-up
// (kind 0 a new status, 1 a refreshed one) above its panel.
constexpr int kUnitOwnEffectLayer = -3;
constexpr int kUnitStruckLayer = -2;
constexpr int kUnitStatusLayer = 0;

}  // namespace

void BattleScene::MakePopupSets() {
  BuildBattlePopupSets(&AtlasPart, nullptr, &popup_sets_);
  MakePopupEffect(popup_sets_.fort_captured, &fort_popups_[0]);
  MakePopupEffect(popup_sets_.fort_lost, &fort_popups_[1]);
  MakePopupEffect(popup_sets_.unit_effect_a, &unit_effect_popups_[0]);
  MakePopupEffect(popup_sets_.unit_effect_b, &unit_effect_popups_[1]);
  popup_player_.Bind(popup_sets_);
}

void BattleScene::ReleasePopupQueues(int slot, const void* owner) {
  for (int which = 0; which < 2; ++which) {
    PopupQueue& q = popup_queues_[slot * 2 + which];
    ReleasePopupQueue(&popup_player_, &q);
    q.owner = owner;
  }
}

// The damage number in the digits of the first set, tinted with the army
// colour of the struck unit's side, queued at its panel (+ (84, 32)) at the
// depth of its leader less 2.
void BattleScene::ShowDamage(const IBtlFocusableObj* target, int32_t amount) {
  if (world_ == nullptr || Silent() || target == nullptr || target->GetKind() != kKindUnit) return;
  const auto* unit = static_cast<const CUnitFormation*>(target);
  if (unit->m_slot < 0 || unit->m_slot >= 32) return;
  int32_t height = 0;
  FieldToScreenWithHeight(world_->map(), map_view_, 3, unit->LeaderPos(), &height);
  const MeshPoint panel = unit_presentation_.panel(unit->m_slot).pos();
  void* number = PlayNumberPopup(&popup_player_, static_cast<uint32_t>(std::max(amount, 0)), popup_sets_.digits[0],
                                 {panel.x + 84, panel.y + 32}, height >= 2 ? static_cast<uint32_t>(height - 2) : 0);
  if (number == nullptr) return;
  popup_player_.Tint(number, ArmyTint(unit->GetSide()));
  QueuePopup(&popup_player_, number, &popup_queues_[unit->m_slot * 2 + 1]);
}

int32_t BattleScene::ArmyTint(int side) const {
  return side == 0 || side == 1 ? State().m_army_colour[side * 2] & 3 : 0;
}

// A tactic's stat icons over a unit of the shown side, at its panel
// (+ (18, 12)) at the depth of its leader less 2: with a source, tinted in
// the source side's army colour and queued on the unit's tactic queue (one
// after another); without one, started at once 16 pixels apart.
void BattleScene::ShowStatChange(const IBtlFocusableObj* target, const IBtlFocusableObj* source,
                                 const CTactics* tactic) {
  if (world_ == nullptr || Silent() || tactic == nullptr || target == nullptr || target->GetKind() != kKindUnit) return;
  const auto* unit = static_cast<const CUnitFormation*>(target);
  if (unit->m_slot < 0 || unit->m_slot >= 32 || world_->units().IsUnitOnViewingSide(unit->m_slot) == 0) return;
  // The icons' order (A, D, G, F, S, I, W, L, R, T) over the tactic's bonus
  // values (L, S, I, P, A, D, F, G, R, W, T).
  constexpr int kBonusOfStat[10] = {4, 5, 7, 6, 1, 2, 9, 0, 8, 10};
  TacticStats stats;
  for (int i = 0; i < 10; ++i) stats.value[i] = TacticBonus(tactic, kBonusOfStat[i]);
  stats.p = TacticBonus(tactic, 3);
  int32_t height = 0;
  FieldToScreenWithHeight(world_->map(), map_view_, 3, unit->LeaderPos(), &height);
  const MeshPoint panel = unit_presentation_.panel(unit->m_slot).pos();
  const bool queued = source != nullptr;
  PlayStatChangePopups(&popup_player_, {panel.x + 18, panel.y + 12},
                       height >= 2 ? static_cast<uint32_t>(height - 2) : 0, popup_sets_.stat_icons, stats,
                       queued ? &popup_queues_[unit->m_slot * 2] : nullptr, queued ? ArmyTint(source->GetSide()) : 0);
}

// The tactics' pop-ups at the panel + (18, 12), the damage numbers at
// + (84, 32).
void BattleScene::UpdatePopupQueues(int32_t ms) {
  if (world_ == nullptr) return;
  constexpr MeshPoint kOffsets[2] = {{18, 12}, {84, 32}};
  for (int slot = 0; slot < 32; ++slot) {
    const CUnitFormation* u = world_->units().GetUnit(slot);
    if (u == nullptr || !u->in_use()) continue;
    const MeshPoint panel = unit_presentation_.panel(slot).pos();
    const bool shown = world_->units().IsUnitOnViewingSide(slot) != 0;
    for (int which = 0; which < 2; ++which)
      UpdatePopupQueue(&popup_player_, &popup_queues_[slot * 2 + which],
                       {panel.x + kOffsets[which].x, panel.y + kOffsets[which].y}, ms, shown);
  }
}

// The effect starters: a unit's status pop-up at its panel (+ (18, 12))
// when its side is shown, a unit's own effect and an effect on a struck
// unit at the position in the army colour of the unit's side, any other
// effect (an order's target marker) on the ground, each at the depth of
// the terrain under it.
int BattleScene::PlayUnitEffect(const IBtlFocusableObj* owner, int kind, FieldPos at, int layer) {
  if (world_ == nullptr || Silent()) return 1;
  const CUnitFormation* unit =
      owner != nullptr && owner->GetKind() == kKindUnit ? static_cast<const CUnitFormation*>(owner) : nullptr;
  int32_t height = 0;
  const MeshPoint p = FieldToScreenWithHeight(world_->map(), map_view_, layer >= 0 ? layer : 3, at, &height);
  const uint32_t depth = static_cast<uint32_t>(std::max(height, 0));
  if (unit != nullptr && layer == kUnitStatusLayer && (kind == 0 || kind == 1)) {
    if (unit->m_slot < 0 || unit->m_slot >= 32 || world_->units().IsUnitOnViewingSide(unit->m_slot) == 0) return 1;
    const MeshPoint panel = unit_presentation_.panel(unit->m_slot).pos();
    PlayPopupEffect(&unit_effect_popups_[kind], {panel.x + 18, panel.y + 12}, depth >= 2 ? depth - 2 : 0);
    return 1;
  }
  CEffectAnime* e = PlayEffectAnime(kind, IntPoint{p.x, p.y}, depth, 0, 0);
  if (e != nullptr && unit != nullptr && (layer == kUnitOwnEffectLayer || layer == kUnitStruckLayer)) {
    const int side = unit->GetSide();
    e->SetTintPreset(side == 0 || side == 1 ? State().m_army_colour[side * 2] & 3 : 0);
  }
  return 1;
}

// The fort banners: captured (kind 0) or lost (kind 1), `pixels_above`
// above the object's picture point.
int BattleScene::ShowPopup(const IBtlFocusableObj* obj, int kind, int pixels_above) {
  if (world_ == nullptr || Silent() || obj == nullptr || (kind != 0 && kind != 1)) return 1;
  FieldPos at{};
  obj->GetPosition(&at);
  int32_t height = 0;
  const MeshPoint p = FieldToScreenWithHeight(world_->map(), map_view_, 3, at, &height);
  PlayPopupEffect(&fort_popups_[kind], {p.x, p.y - pixels_above}, static_cast<uint32_t>(std::max(height, 0)));
  return 1;
}

// ---- end of pop-ups and effects.

int BattleScene::PlayPositionalSound(const IBtlFocusableObj* owner, int id, FieldPos at, bool loop) {
  if (!sounds_) return 1;
  if (loop)
    field_sounds_.AskLoop(owner, id, at, NearScreen(at), LocalSide(owner));
  else
    sounds_->PlaySeAt(id, at, false);
  return 1;
}

// The field objects' effects: the fire of an attacked gate or headquarters
// (kind 16, one per slot while it burns), a gate breaking (15) and a fort
// taken (23 + look), at the picture point of the position with its height.
int BattleScene::PlayFieldObjectEffect(const IBtlFocusableObj* owner, int kind, FieldPos at, int layer, int slot) {
  if (world_ == nullptr || Silent()) return 1;
  if (kind == kFireEffect && !field_sounds_.FireSlotFree(owner, slot)) return 1;
  int32_t height = 0;
  const MeshPoint p = FieldToScreenWithHeight(world_->map(), map_view_, layer, at, &height);
  CEffectAnime* e = PlayEffectAnime(kind, IntPoint{p.x, p.y}, static_cast<uint32_t>(std::max(height, 0)), 0, 0);
  if (kind == kFireEffect) field_sounds_.SetFireSlot(owner, slot, e);
  return 1;
}

bool BattleScene::NearScreen(FieldPos at) const {
  if (world_ == nullptr) return false;
  const MeshPoint p = FieldToScreen(world_->map(), map_view_, at);
  return p.x >= -kLoopScreenMargin && p.x < view_w_ + kLoopScreenMargin && p.y >= -kLoopScreenMargin &&
         p.y < view_h_ + kLoopScreenMargin;
}

bool BattleScene::LocalSide(const IBtlFocusableObj* owner) const {
  return world_ != nullptr && owner != nullptr && IsSideLocal(State(), owner->GetSide());
}

// The headquarters' counter-fire: kind 9 in the launcher side's colour.
int BattleScene::LaunchProjectile(const IBtlFocusableObj* owner, int kind, FieldPos from, FieldPos to) {
  if (world_ == nullptr || owner == nullptr) return 1;
  const int side = owner->GetSide();
  const int32_t colour = side == 0 || side == 1 ? State().m_army_colour[side * 2] : 0;
  missiles_.LaunchProjectileKind(kind, from, to, colour, false);
  return 1;
}

int BattleScene::PlaySound(int id) {
  if (!Silent()) PlaySoundEffect(id);
  return 1;
}

int BattleScene::ShowLook(const IBtlFocusableObj* obj, int look) {
  if (world_ == nullptr || obj == nullptr) return 1;
  // The object's parts of that look shown, its other parts hidden.
  const CBtlObjManager& m = world_->objects();
  for (int i = 0; i < m.m_partCount; ++i)
    if (m.part_owners[i] == obj) parts_->SetVisible(i, ClassifyPartKind(m.parts[i].kind).look == look);
  return 1;
}
int BattleScene::ShowMiniMapMarker(FieldPos at) {
  if (!Silent()) hud_.minimap().PlayAlertMarker(at);
  return 1;
}
int BattleScene::ChangeCommandRows(int side, int delta) {
  hud_.ChangeCommandRows(side, delta);
  return 1;
}
void BattleScene::SetPauseMarkerShown(int shown) {
  if (world_ != nullptr) input_->SetPauseMarkerShown(shown != 0);
}

void BattleScene::ShowAdviceNow(int message_id, const char* name) {
  if (world_ == nullptr || Silent()) return;
  const std::string text = FormatAdviceName(name != nullptr ? name : "");
  direction_scene_.BeginScreenDim();
  direction_scene_.ShowAdvice(message_id, name != nullptr ? &text : nullptr, -1);
  direction_scene_.EndScreenDim();
}

void BattleScene::UnitEnteredCamp(int side, int32_t hq_strength) {
  if (world_ != nullptr) hud_.strength_bars().RaiseHeadquartersMaximum(side, hq_strength);
}

void BattleScene::PrepareCommandWindows() {
  if (world_ != nullptr) hud_.PrepareCommandWindows(State(), world_->objects());
}

int BattleScene::StopLoopingSounds(const IBtlFocusableObj* owner) {
  field_sounds_.StopLoops(owner, LocalSide(owner));
  return 1;
}

int BattleScene::PlayOfficerVoice(int32_t officer_id, int situation) {
  if (Silent()) return 1;
  if (CPerson* p = GetPerson(officer_id); p != nullptr) PlayOfficerBattleVoice(situation, p);
  return 1;
}

void BattleScene::DirectionStarted(int32_t kind, const int32_t* values, int silent) {
  if (world_ == nullptr) return;
  if (sounds_) sounds_->StopAll();
  StopPositionalSounds();
  // A shown direction takes the HUD's buttons until it finishes.
  if (silent == 0) hud_.EnableHudButtons(false);
  direction_stage_.Start(kind, values, silent);
}

// The shown half of the directions.
void BattleScene::SkipDirection(const BtlDirectionRequest&) {
  if (world_ != nullptr) direction_stage_.Skip();
}

int BattleScene::UpdateDirection(int32_t elapsed_ms) {
  return world_ != nullptr ? direction_stage_.Update(elapsed_ms) : 0;
}

void BattleScene::DirectionFinished(int shown) {
  if (world_ == nullptr) return;
  direction_stage_.Finished(shown);
  if (shown != 0) hud_.EnableHudButtons(true);
}

hvgl::IMemoryAllocator* BattleScene::Allocator() { return BattleAllocator(); }

bool BattleScene::EffectsSuppressed() { return world_ != nullptr && world_->state().m_silent != 0; }

IntSize BattleScene::MapImageSize(int view) {
  if (world_ == nullptr || (view != 0 && view != 1)) return {0, 0};
  return {BattleMapView::ImageWidth(view), BattleMapView::ImageHeight(view)};
}

IntPoint BattleScene::MapScrollOrigin() {
  if (world_ == nullptr) return {0, 0};
  return {map_view_.scroll().x, map_view_.scroll().y};
}

}  // namespace battle
