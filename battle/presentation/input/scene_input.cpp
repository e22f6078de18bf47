/*
 * Connects BattleInput to the live battle: it answers the input's questions about the mouse, map,
 * camera and HUD, and carries out its requests on the scene. The scene window turns mouse calls
 * into battle events, which reach the BattleInput through OnEvent; the battle's hooks call
 * OnFramePoint for the per-frame work. Open creates the BattleInput together with the selection
 * frame and pause marker sprites, and Close takes them down. Before Open and after Close there is
 * no BattleInput, so events and frame points do nothing. The function menu and the display changes
 * made from it are run here too, as is the dragging of unit cards.
 */
#include "battle/presentation/input/scene_input.h"

#include "battle/field/terrain_grid.h"
#include "battle/hooks.h"
#include "battle/plan_commands.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/run.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/scene_state.h"
#include "battle/ui_slot.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"
#include "data/resources/game_config.h"
#include "foundation/err_log.h"
#include "foundation/registry.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "graphics/images/image_atlas.h"
#include "graphics/view/view_event.h"
#include "platform/window_state.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/battle_forward.h"
#include "ui/widgets/move_window.h"

namespace battle {

namespace {

// The selection frame's line surfaces span the largest map picture.
constexpr int32_t kLineSurfaceWidth = 3072;
constexpr int32_t kLineSurfaceHeight = 2688;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The route arrows' flight.
constexpr int32_t kArrowGravity = 2147483647;
constexpr int32_t kArrowStyle = 2;
constexpr int kArrowPool = 1;

MeshPoint Mesh(IntPoint p) { return {p.x, p.y}; }

}  // namespace

// Close reaches the scene's HUD even when nothing was opened, because ReleaseSprites hides the
// drag sprite there. The scene must therefore still be alive at this point.
SceneInput::~SceneInput() { Close(); }

// Returns 1 when the battle can be played with this input, 0 when the selection frame could not be
// made; a failed Open has already closed itself. The leading Close makes a second Open start
// afresh instead of attaching the sprites twice.
int SceneInput::Open(BattleWorld* world, bool touch_input, hvgl::IMemoryAllocator* allocator) {
  Close();
  world_ = world;
  input_ = std::make_unique<BattleInput>(&world->units(), &world->state(), this);
  input_->Open(touch_input);
  // Step 10: a white line of each direction, four sprites over them.
  if (horizontal_.Create(kLineSurfaceWidth, 1, allocator) == 0 ||
      vertical_.Create(1, kLineSurfaceHeight, allocator) == 0) {
    g_err_log.Write("battle input: the selection frame's lines cannot be made\n");
    Close();
    return 0;
  }
  horizontal_.FillRect({0, 0, kLineSurfaceWidth, 1}, kWhite);
  vertical_.FillRect({0, 0, 1, kLineSurfaceHeight}, kWhite);
  // The order matches SelectionFrameEdges: sprites 0 and 1 are the left and right edges and share
  // the vertical line, 2 and 3 are top and bottom and share the horizontal one.
  for (int i = 0; i < 4; ++i) {
    COrvexSurface* source = i < 2 ? &vertical_ : &horizontal_;
    if (!SetupSprite(source, &lines_[i], kSelectionFrameZ, nullptr, kAlphaBlend) ||
        !AttachToTopmostScreen(&lines_[i])) {
      Close();
      return 0;
    }
    lines_[i].SetVisible(false);
  }
  // Step 13: the pause marker, hidden. Without its picture the battle goes
  // on without a marker.
  IntRect part{};
  COrvexSurface* sheet = GetImagePart(kPauseMarkerPart, &part);
  if (sheet != nullptr && SetupSprite(sheet, &marker_, kPauseMarkerZ, nullptr, kAlphaBlend)) {
    SetSpriteSource(&marker_, part);
    // Centred by halves: a 200 by 100 picture in a 1024 by 768 view goes to (412, 334). LayoutHud
    // repeats this sum when the view changes its size.
    const IntSize view = ViewSize();
    marker_.SetRectNonVirtual({(view.w - part.w) / 2, (view.h - part.h) / 2, part.w, part.h});
    marker_.SetVisible(false);
    AttachToTopmostScreen(&marker_);
  } else {
    g_err_log.Write("battle input: image part 2128 (the pause marker) is missing; no pause marker\n");
  }
  marker_on_ = marker_held_ = false;
  // The HUD keeps this pointer to a member, so Close has to take it back before the input goes
  // away.
  scene_->hud().SetCardDrag(&card_drag_);
  // Touch operation registers the window for touch input.
  if (touch_input && g_p_display_manager != nullptr) {
    g_p_display_manager->m_input_flags |= kInputFlagRawTouch;
    g_p_display_manager->ApplyTouchRegistration();
    // Remembered so that Close clears the touch flag just when this Open set it, leaving a flag
    // set elsewhere alone.
    touch_registered_ = true;
  }
  return 1;
}

// The sprites leave the screen and are reset before the line surfaces are released, since they
// draw from those surfaces. Works on a half-built state as well, which Open relies on when it
// fails midway.
void SceneInput::ReleaseSprites() {
  HideDragSprite();
  for (COrvexSprite& s : lines_) {
    LeaveSpriteScreen(&s);
    s.Reset();
    s.SetVisible(false);
  }
  LeaveSpriteScreen(&marker_);
  marker_.Reset();
  marker_.SetVisible(false);
  horizontal_.Release();
  vertical_.Release();
}

// May be called repeatedly. A set world_ means an Open got under way, so the card drag hook is
// withdrawn just in that case; world_ is cleared last because the test at the top depends on it.
void SceneInput::Close() {
  if (world_ != nullptr) scene_->hud().SetCardDrag(nullptr);
  ReleaseSprites();
  if (touch_registered_ && g_p_display_manager != nullptr) {
    g_p_display_manager->m_input_flags &= ~kInputFlagRawTouch;
    g_p_display_manager->ApplyTouchRegistration();
  }
  touch_registered_ = false;
  marker_on_ = marker_held_ = false;
  input_.reset();
  world_ = nullptr;
}

void SceneInput::OnFramePoint(int point) {
  if (input_ == nullptr) return;
  const BattleState& s = world_->state();
  switch (point) {
    case BattleHooks::kFrameStart:
      input_->UpdateAutoPause();
      break;
    case BattleHooks::kBeforeStep:
      input_->UpdateEdgeScroll();
      break;
    case BattleHooks::kAfterStep:
      // The pointer's follow-up runs before the drawing, so that the selection frame shows the
      // rectangle as this frame left it rather than one frame late.
      input_->FollowUpPointerInput();
      input_->UpdateCursorAndHover();
      input_->ShootRouteArrows(s.m_frame_delta);
      DrawSelectionFrame();
      break;
    case BattleHooks::kAfterPauseCheck:
      UpdatePauseMarker();
      break;
    default:
      break;
  }
}

int SceneInput::OnEvent(const ViewEvent& event) { return input_ != nullptr ? input_->OnEvent(event) : 0; }

// Lets a press continue while the pointer is over another window. Without a press in progress the
// call is dropped, so an ordinary move or click there does not reach the battlefield. Every kind
// but a mouse move is taken as the release of the left button.
void SceneInput::ForwardPress(int kind, const RoutedInput& in) {
  if (input_ == nullptr || !input_->pressed) return;
  ViewEvent e;
  e.m_type = kind == kBattleForwardMouseMove ? kBattleEventMove : kBattleEventLeftUp;
  e.m_x = in.m_x;
  e.m_y = in.m_y;
  input_->OnEvent(e);
}

// Holds the marker back or lets it go; it does not pause anything. Passing true shows the marker
// only if UpdatePauseMarker also finds the battle paused and no direction playing.
void SceneInput::SetPauseMarkerShown(bool shown) {
  marker_held_ = !shown;
  UpdatePauseMarker();
}

void SceneInput::UpdatePauseMarker() {
  if (input_ == nullptr) return;
  const BattleState& s = world_->state();
  // A requested pause counts like one in force, so the marker appears without waiting for the
  // pause to take hold.
  marker_on_ = s.m_pause_requested != 0 || s.m_paused != 0;
  if (!marker_on_ || marker_held_ || s.m_direction_playing != 0) {
    marker_.SetVisible(false);
    return;
  }
  marker_.SetOpacity(PauseMarkerOpacity(s.m_last_step_time));
  marker_.SetVisible(true);
}

void SceneInput::DrawSelectionFrame() {
  if (input_ == nullptr) return;
  const IntRect& r = input_->pointer_state().select_rect;
  // An empty rectangle in either direction means no selection is being drawn, and the frame left
  // from an earlier frame must be hidden.
  if (r.w <= 0 || r.h <= 0) {
    HideSelectionFrame();
    return;
  }
  IntRect edges[4];
  // The rectangle is relative to the map origin, so passing the current origin keeps the frame
  // fixed to the ground while the view scrolls.
  SelectionFrameEdges(r, MapOrigin(), edges);
  for (int i = 0; i < 4; ++i) {
    lines_[i].SetRectNonVirtual(edges[i]);
    // The source is cut to the edge's own size, so the line is copied one to one instead of being
    // squeezed from the whole surface.
    SetSpriteSource(&lines_[i], {0, 0, edges[i].w, edges[i].h});
    lines_[i].SetVisible(true);
  }
}

void SceneInput::ToggleZoom() {
  if (world_ == nullptr) return;
  BattleState& s = world_->state();
  // Swaps 0 and 1, and relies on the zoom being one of these two.
  s.m_zoom = 1 - s.m_zoom;
  scene_->ApplyBattleZoom();
}

// Opens the menu again after each display change and leaves on any other result. The pause marker
// is held back for the whole stay, so every way out of the loop must reach the last line that lets
// it go.
void SceneInput::RunFunctionMenu() {
  if (world_ == nullptr) return;
  if (!function_window_) {
    g_err_log.Write("battle input: the function key with no function window set; no menu opened\n");
    return;
  }
  SetPauseMarkerShown(false);
  BattleState& s = world_->state();
  BattleUi* ui = world_->ui();
  for (;;) {
    ChosenDisplayMode chosen;
    const int result = function_window_(&chosen);
    if (result == kFunctionAbort) {
      // Aborting ends the battle loop directly through the state flags, and drops the hold flag if
      // it is set. Quitting, below, instead posts a close command and leaves the flags alone.
      s.m_state_flags = (s.m_state_flags & ~kStateFlagRunning) | kStateFlagEndLoop;
      if (GetBattleHoldFlag() != 0) SetBattleHoldFlag(0);
      break;
    }
    if (result == kFunctionQuit) {
      ui->PostCloseCommand();
      break;
    }
    if (result != kFunctionDisplay) break;
    ChangeDisplay(chosen);
    // The settings dialog: while it chooses a mode, the mode is stored and
    // applied and the dialog runs again; then the menu again.
    for (;;) {
      ChosenDisplayMode mode;
      // A result of 0 leaves the dialog without applying the view settings. Otherwise they are
      // applied even if the display mode is unchanged, and then the menu returns.
      if (ui->RunSettingsDialog(&mode) == 0) break;
      ApplyViewSettings(&s);
      if (mode.changed == 0) break;
      ui->RebuildMenuBackground();
      ResetPopupPosition();
      WriteSettingDword("ScreenMode", mode.full_screen != 0 ? 1 : 0);
      WriteSettingDword("WindowSizeX", mode.width);
      WriteSettingDword("WindowSizeY", mode.height);
      ChangeDisplay(mode);
    }
  }
  SetPauseMarkerShown(true);
}

// The order matters: the screen changes first, then the scene takes its new size, then the map
// zoom is applied, and the fog and HUD follow with the size really obtained.
void SceneInput::ChangeDisplay(const ChosenDisplayMode& mode) {
  // The fog's blocks are sized by the screen: closed over the change and
  // opened again at the new size.
  COrvexViewSprite& fog = scene_->fog();
  const bool fogged = fog.is_open();
  if (fogged) fog.CloseFogOfWar();
  world_->ui()->ApplyScreenSettings(mode.full_screen, mode.width, mode.height);
  // The display may have refused the mode: the scene takes the size it has.
  IntSize size{mode.width, mode.height};
  if (g_p_display_manager != nullptr && g_p_display_manager->m_screen_w > 0)
    size = {g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h};
  scene_->SetViewSize(size.w, size.h);
  const int32_t zoom = world_->state().m_zoom;
  scene_->ApplyMapZoom(zoom);
  if (fogged) {
    if (fog.OpenFogOfWar(size.w, size.h) != 0) {
      // The fog was opened anew, so it has to be given the current zoom again.
      fog.SetZoom(zoom);
    } else {
      g_err_log.Write("battle input: the fog of war cannot be opened again at the new size\n");
    }
  }
  LayoutHud(size);
}

// Also recentres the pause marker, keeping its own width and height.
void SceneInput::LayoutHud(IntSize size) {
  scene_->hud().LayoutHudWindows(size);
  marker_.SetRectNonVirtual({(size.w - marker_.m_w) / 2, (size.h - marker_.m_h) / 2, marker_.m_w, marker_.m_h});
}

// A negative key state means the key is held, as the high bit does in the Windows key calls;
// testing for nonzero would also accept the low bit.
bool SceneInput::ShiftHeld() { return IsKeyDownWhenActive(kVkShift) < 0; }
bool SceneInput::CtrlHeld() { return IsKeyDownWhenActive(kVkControl) < 0; }

IntPoint SceneInput::MapOrigin() {
  const MeshPoint s = scene_->map_view().scroll();
  return {s.x, s.y};
}

IntSize SceneInput::ViewSize() { return scene_->view_size(); }

uint32_t SceneInput::HitUnitAt(CUnitFormation* unit, IntPoint screen, bool outside_minimap) {
  return scene_->HitUnitAt(unit, Mesh(screen), outside_minimap);
}

bool SceneInput::HitUnitRect(CUnitFormation* unit, const IntRect& screen) { return scene_->HitUnitRect(unit, screen); }

void SceneInput::UpdateObjectHover(IntPoint screen) {
  scene_->parts().UpdateHover(Mesh(screen), scene_->map_view().scroll());
}

void SceneInput::ClearObjectHover() { scene_->parts().ClearHover(); }

IBtlFocusableObj* SceneInput::ObjectUnderCursor() { return scene_->parts().GetHoveredObject(); }

void SceneInput::ObjectsInRect(const IntRect& r, std::vector<IBtlFocusableObj*>* out) {
  scene_->parts().CollectObjectsInRect(out, r.x, r.y, r.w, r.h, scene_->map_view().scroll());
}

// Returns false and leaves the output untouched when no battle is open or the unit has no leader,
// so callers must test the result before using the point.
bool SceneInput::LeaderOnScreen(const CUnitFormation& unit, IntPoint* out) {
  if (world_ == nullptr || unit.GetLeader() == nullptr) return false;
  const MeshPoint p = battle::FieldToScreen(world_->map(), scene_->map_view(), unit.LeaderPos());
  *out = {p.x, p.y};
  return true;
}

FieldPos SceneInput::ScreenToField(IntPoint screen) {
  if (world_ == nullptr) return {};
  return battle::ScreenToField(world_->map(), scene_->map_view(), Mesh(screen));
}

void SceneInput::KeepPanelVisible(CUnitFormation* unit) {
  if (unit != nullptr) scene_->unit_presentation().panel(unit->m_slot).KeepVisible();
}

void SceneInput::PlaySound(int id) { scene_->PlaySound(id); }

bool SceneInput::WindowActive() { return g_app_active != 0; }
bool SceneInput::LeftButtonDown() { return IsLeftButtonDown() != 0; }

// The x of -1 is what the card drag tests to tell an unreadable cursor from a real one.
IntPoint SceneInput::Cursor() {
  if (g_p_display_manager == nullptr) return {-1, -1};
  return g_p_display_manager->GetCursorClientPos();
}

bool SceneInput::PointerOverScene() { return (scene_->hud().view().m_flags & kViewHover) != 0; }

bool SceneInput::DirectionsQueued() { return world_ != nullptr && world_->directions().busy(); }
bool SceneInput::DuelInProgress() { return scene_->duel_in_progress(); }
bool SceneInput::OpeningHold() { return scene_->hud().opening_hold(); }

void SceneInput::CameraToHeadquarters(int32_t ms) {
  if (world_ == nullptr) return;
  const CBtlObjHeadQuarters* hq = GetHeadQuarters(GetPlayerSide(world_->state()));
  if (hq == nullptr) return;
  CBtlCamera& camera = scene_->camera();
  MeshPoint p{};
  // The shift by 10 divides the field position by 1024, so 5000 becomes 4. The projection uses the
  // camera's own zoom, which puts the result in the same coordinates as its centre.
  world_->map().ProjectToImage(&p, camera.zoom(), 2, hq->m_centerPos.x >> 10, hq->m_centerPos.y >> 10);
  CameraMove move;
  move.kind = 0;
  move.start_x = camera.centre().x;
  move.start_y = camera.centre().y;
  // A move is given as a start and a distance: from a centre of 800 to a headquarters at 1100 the
  // delta is 300.
  move.delta_x = p.x - move.start_x;
  move.delta_y = p.y - move.start_y;
  move.duration = static_cast<uint32_t>(ms);
  camera.StartMove(move);
}

// The distance counts from the centre at the time of the call, not from the target of a move still
// under way.
void SceneInput::CameraMoveBy(IntPoint delta, int32_t ms) {
  CBtlCamera& camera = scene_->camera();
  CameraMove move;
  move.kind = 0;
  move.start_x = camera.centre().x;
  move.start_y = camera.centre().y;
  move.delta_x = delta.x;
  move.delta_y = delta.y;
  move.duration = static_cast<uint32_t>(ms);
  camera.StartMove(move);
}

// May be null, which is why each caller tests it; the unit and page keys then do nothing.
static CBtlCommandWindow* LocalCommandWindowOf(BattleScene* scene) { return scene->hud().local_command_window(); }

void SceneInput::SelectNextPage() {
  if (CBtlCommandWindow* w = LocalCommandWindowOf(scene_); w != nullptr) w->SelectNextPage();
}

void SceneInput::HandleEnterKey() {
  if (CBtlCommandWindow* w = LocalCommandWindowOf(scene_); w != nullptr) w->HandleEnterKey();
  // The secret plan command is issued after the window has had the key, and also when there is no
  // command window.
  if (world_ != nullptr) {
    BattleWorldScope scope(world_);
    IssueSecretPlanCommand();
  }
}

void SceneInput::BindSelectionToKey(int n) {
  if (CBtlCommandWindow* w = LocalCommandWindowOf(scene_); w != nullptr) w->BindSelectionToKey(n);
}

void SceneInput::PressUnitKey(int n) {
  if (CBtlCommandWindow* w = LocalCommandWindowOf(scene_); w != nullptr) w->PressUnitKey(n);
}

void SceneInput::FocusUnitOfKey(int n) {
  if (CBtlCommandWindow* w = LocalCommandWindowOf(scene_); w != nullptr) w->FocusUnitOfKey(n);
}

// The unit focus is closed even if the mini-map was not shown.
void SceneInput::HideMiniMap() {
  BattleHud& hud = scene_->hud();
  if (hud.IsMiniMapShown()) hud.HideMiniMap();
  hud.CloseUnitFocus();
}

void SceneInput::ClearMiniMapDrag() { scene_->hud().ClearMiniMapPress(); }

// The renderer is asked about the point only once the window is opened and visible and the
// renderer itself is open; a hidden mini-map does not catch the pointer.
bool SceneInput::OnMiniMap(IntPoint screen) {
  CBtlMiniMapWindow& m = scene_->hud().minimap();
  return m.opened() && (m.m_flags & kViewVisible) != 0 && m.renderer().is_open() &&
         m.renderer().ContainsPoint(screen) != 0;
}

// Visibility is not tested here, unlike in OnMiniMap, so a drag still counts if the window is
// hidden during it.
bool SceneInput::MiniMapDragging() {
  CBtlMiniMapWindow& m = scene_->hud().minimap();
  return m.opened() && m.renderer().dragging() != 0;
}

IntPoint SceneInput::MiniMapToMap(IntPoint screen) {
  CBtlMiniMapWindow& m = scene_->hud().minimap();
  // Without a usable mini-map the point comes back unconverted, still in screen coordinates.
  if (!m.opened() || !m.renderer().is_open()) return screen;
  const MeshPoint p = m.renderer().PointToMapImage(screen);
  return {p.x, p.y};
}

void SceneInput::UpdateCommandWindowVisibility(bool show) { scene_->hud().UpdateCommandWindowVisibility(show); }

// A negative kind means no move is running; the moves started here have kind 0.
bool SceneInput::CameraMoving() { return scene_->camera().move().kind >= 0; }

// The namespace prefix is needed: without it this method and the next would call themselves
// without end.
void SceneInput::TogglePause() { battle::TogglePause(); }
void SceneInput::SetSpeedLevel(int32_t level) { battle::SetSpeedLevel(level); }

int32_t SceneInput::UnitDragSlot() { return scene_->hud().drag_slot(); }
bool SceneInput::UnitDragEnded() { return scene_->hud().drag_ended(); }
void SceneInput::EndUnitDragWithoutDrop() {
  scene_->hud().EndUnitDragWithoutDrop();
  HideDragSprite();
}

// Starts dragging the card under the button. The command window gives the unit's slot, its
// portrait and the point where the card was grabbed; a negative slot means no card was hit, and
// nothing changes.
void SceneInput::BeginUnitDrag(CBtlDruggableButton* button) {
  CBtlCommandWindow* w = LocalCommandWindowOf(scene_);
  if (input_ == nullptr || w == nullptr) return;
  COrvexSurface* portrait = nullptr;
  IntPoint grab{0, 0};
  const int32_t slot = w->HitUnitCard(button, &portrait, &grab);
  if (slot < 0) return;
  scene_->hud().SetDragState(slot, grab, false);
  input_->drag_scrolled = true;
  const IntPoint c = Cursor();
  // With an unreadable cursor the grab point on the button stands in, which places the portrait
  // exactly over the button.
  drag_at_ = c.x >= 0 ? c : IntPoint{button->GetAbsolutePos().x + grab.x, button->GetAbsolutePos().y + grab.y};
  input_->last_cursor = drag_at_;
  // The grab offset keeps the portrait under the same spot of the pointer: a cursor at (300, 400)
  // with a grab of (12, 8) puts its corner at (288, 392).
  scene_->hud().ShowDragSprite(portrait, {drag_at_.x - grab.x, drag_at_.y - grab.y});
}

void SceneInput::MoveDragSprite(IntPoint cursor) {
  // Kept because EndUnitDrag drops the card here if the cursor cannot be read at that moment.
  drag_at_ = cursor;
  const IntPoint grab = scene_->hud().drag_grab();
  scene_->hud().MoveDragSpriteTo({cursor.x - grab.x, cursor.y - grab.y});
}

const COrvexSprite& SceneInput::drag_sprite() const { return scene_->hud().drag_sprite(); }

void SceneInput::CardDrag::MoveDragSprite(const RoutedInput& in) { input_->MoveDragSprite({in.m_x, in.m_y}); }

// The card is dropped before the drag state is cleared. The state then has slot -1, so a second
// call returns early, and its ended flag stays set until ClearDragEnded. The cleanup also runs
// when no command window is there to take the card.
void SceneInput::EndUnitDrag(CBtlDruggableButton* button) {
  BattleHud& hud = scene_->hud();
  const int32_t slot = hud.drag_slot();
  if (slot == -1) return;
  const IntPoint c = Cursor();
  const IntPoint at = c.x >= 0 ? c : drag_at_;
  if (CBtlCommandWindow* w = LocalCommandWindowOf(scene_); w != nullptr) w->DropUnitCard(slot, button, at.x, at.y);
  HideDragSprite();
  hud.SetDragState(-1, {0, 0}, true);
  if (input_ != nullptr) {
    input_->scroll_accum = {0, 0};
    input_->pan_ended = input_->pan_active = false;
    input_->drag_scrolled = false;
  }
}

// Rewrites the slot and grab with their present values, so a drag in progress keeps going and just
// the ended flag falls.
void SceneInput::ClearDragEnded() {
  BattleHud& hud = scene_->hud();
  hud.SetDragState(hud.drag_slot(), hud.drag_grab(), false);
}

void SceneInput::HideDragSprite() { scene_->hud().HideDragSprite(); }

// Hides the sprites but leaves the selection rectangle as it is; if that still has a size, the
// next DrawSelectionFrame shows them again.
void SceneInput::HideSelectionFrame() {
  for (COrvexSprite& s : lines_) s.SetVisible(false);
}

void SceneInput::UpdatePartTints() { scene_->parts().UpdatePartTints(nullptr); }

// A position off the grid, or a field not yet open, reads as a cell with no flags set.
uint32_t SceneInput::CellFlagsAt(FieldPos at) {
  if (world_ == nullptr || !world_->field_open()) return 0;
  const BtlTerrainCell* cell = world_->grid().GetCellAtPos(at);
  return cell != nullptr ? cell->m_flags : 0;
}

void SceneInput::SetCursor(int cursor) {
  if (world_ != nullptr) world_->ui()->SetBattleCursor(cursor);
}

int SceneInput::LaunchRouteArrow(const RouteArrow& a) {
  return scene_->missiles().Launch(a.from, a.to, 0, a.speed, kArrowGravity, 0, kArrowStyle, a.effect_set, kArrowPool);
}

// Keeps the low 32 bits, so times taken from it should be compared by unsigned difference, which
// stays right across the wrap: 5 minus 4294967290 gives 11.
uint32_t SceneInput::NowMs() { return world_ != nullptr ? static_cast<uint32_t>(world_->NowMs()) : 0; }

// ---- The scene window.

void BattleSceneWindow::SendBattleEvent(int32_t type, const RoutedInput& in) {
  ViewEvent e;
  e.m_type = type;
  e.m_id = m_id;
  e.m_x = in.m_x;
  e.m_y = in.m_y;
  // Passes on the lowest input flag alone as 0 or 1: flags of 5 give 1, flags of 4 give 0.
  e.m_value = (in.m_flags & 1) != 0 ? 1 : 0;
  BubbleViewEvent(this, e);
}

void BattleSceneWindow::OnMouseMove(const RoutedInput& in) { SendBattleEvent(kBattleEventMove, in); }

void BattleSceneWindow::OnLButtonDown(const RoutedInput& in) {
  // Cleared before the event is sent, so the press is not handled with the ended flag of an
  // earlier card drag still set.
  input_->ClearDragEnded();
  SendBattleEvent(kBattleEventLeftDown, in);
}

void BattleSceneWindow::OnLButtonUp(const RoutedInput& in) {
  SendBattleEvent(kBattleEventLeftUp, in);
  // Reset after the event, so the release is still handled with the flag as the press left it. The
  // input is tested because there may be none outside a battle.
  if (BattleInput* input = input_->input(); input != nullptr) input->drag_scrolled = false;
}

void BattleSceneWindow::OnRButtonUp(const RoutedInput& in) { SendBattleEvent(kBattleEventRightUp, in); }

// Events the battle does not handle fall through to the ordinary window behaviour.
int BattleSceneWindow::OnEvent(const ViewEvent& event) {
  if (input_->OnEvent(event) != 0) return 1;
  return CWindow::OnEvent(event);
}

void ForwardBattleMapPressToScene(int kind, const RoutedInput& input) {
  BattleWorld* world = CurrentWorldOrNull();
  if (world == nullptr) return;
  // The cast gives null for a world with no presentation or with one of another type, and the
  // press is then ignored, as it is for a scene that is not open.
  auto* scene = dynamic_cast<BattleScene*>(world->presentation());
  if (scene != nullptr && scene->is_open()) scene->input().ForwardPress(kind, input);
}

}  // namespace battle
