#include "battle/presentation/scene/battle_scene.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "foundation/err_log.h"
#include "graphics/display/keys.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/effect_anime.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

// The music of the city that names a map: the city records' map and music
// fields are not among the fields the game data reads yet, so no city names
// a map (the default track and section of Part's callers apply).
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
  // The sound service has no calls for the positional distances yet (its
  // manager keeps fixed ones); the camera's figures wait for them.
  void SetListenerDistances(float, float, float, float) override {}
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
      fog_layer_(std::make_unique<FogLayer>(&fog_)) {
  missiles_.SetSurroundings(missile_around_.get());
  map_view_.SetViewSize(view_width, view_height);
  camera_.SetScreenSize(view_width, view_height);
}

BattleScene::~BattleScene() { CloseScene(); }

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

int BattleScene::OpenScene(const BtlSetup&) {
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
  // The overhead panels; mode 0 when skipping.
  unit_presentation_.Open();
  if (s.m_skip != 0) SetPanelMode(0);
  sounds_.emplace(
      sound_output_, [](void* c) { return static_cast<BattleScene*>(c)->Silent(); },
      [](void* c) { return static_cast<BattleScene*>(c)->world_->NowMs(); }, this);
  field_sounds_.Open(&*sounds_);
  direction_stage_.Open(&direction_scene_);
  return 1;
}

void BattleScene::CloseScene() {
  if (world_ != nullptr) direction_stage_.Close();
  missiles_.Close();
  unit_presentation_.Close();
  LeaveSpriteScreen(fog_layer_.get());
  fog_.CloseFogOfWar();
  if (world_ != nullptr) {
    if (sounds_) sounds_->StopAll();
    StopAllEffects();
  }
  field_sounds_.Close();
  sounds_.reset();
  parts_->Release();
  map_pictures_->Release();
  world_ = nullptr;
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
  switch (point) {
    case kBeforeStep:
      camera_.Update(static_cast<uint32_t>(s.m_frame_delta));
      map_view_.ScrollTo(camera_.centre());
      PlaceMapAndParts();
      break;
    case kAfterStep:
      unit_presentation_.Pass(s, world_->units(), UnitFrame());
      missiles_.Update(s.m_battle_ms_delta, s.m_frame_delta, camera_.last_delta());
      TickEffects(camera_.last_delta().x, s.m_frame_delta, camera_.last_delta().y);
      if (s.m_skip == 0) {
        COrvexSurface& layer = map_pictures_->fog(map_view_.zoom());
        const FogSurface surface{layer.m_width, layer.m_height, layer.m_pixels};
        fog_.UpdateFogOfWar(map_view_.scroll(), surface, FogInputsOfBattle());
      }
      UpdateBgmSection();
      field_sounds_.EndFrame();
      if (sounds_) sounds_->UpdateAll(static_cast<uint32_t>(s.m_frame_delta));
      break;
    default:
      break;
  }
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
  if (world_ != nullptr) unit_presentation_.ResetPanelPositions(State(), world_->units(), UnitFrame());
}

void BattleScene::SetPanelMode(int32_t mode) {
  if (world_ != nullptr) unit_presentation_.SetPanelMode(mode, State(), world_->units(), UnitFrame());
}

void BattleScene::UnitRouted(const IBtlFocusableObj* unit) {
  if (world_ != nullptr && unit != nullptr && unit->GetKind() == kKindUnit)
    unit_presentation_.UnitRouted(State(), static_cast<const CUnitFormation*>(unit));
}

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
  return 1;
}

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
  const MeshPoint scroll = map_view_.scroll();
  CEffectAnime* e =
      PlayEffectAnime(kind, IntPoint{p.x - scroll.x, p.y - scroll.y}, static_cast<uint32_t>(std::max(height, 0)), 0, 0);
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
int BattleScene::ShowPopup(const IBtlFocusableObj*, int, int) { return 1; }
int BattleScene::ShowMiniMapMarker(FieldPos) { return 1; }
int BattleScene::ChangeCommandRows(int, int) { return 1; }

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
  if (world_ != nullptr) direction_stage_.Finished(shown);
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
