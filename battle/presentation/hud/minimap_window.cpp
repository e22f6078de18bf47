/*
 * Shows the battlefield overview in a HUD window and turns mouse input on it into camera moves,
 * unit orders and battle commands. Battle facts and actions go through the host given to Open,
 * while the picture is left to m_renderer, which Update redraws. A left press on the picture
 * starts a camera drag that ClearPress ends. Button clicks arrive in OnEvent; an online forfeit
 * runs from SkipAction, which opens the question, to a later Update, which reads the answer, and
 * ends in CloseMenu. SceneMiniMapHost falls back to fixed values without a world.
 */
#include "battle/presentation/hud/minimap_window.h"

#include "battle/commands.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/state.h"
#include "battle/units/secret_plans.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "ui/sprites/effect_anime.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/ui_trace.h"
#include "ui/widgets/yes_no_window.h"

namespace battle {

namespace {

struct ButtonPlace {
  int32_t id;
  // First of four consecutive image parts; Open spreads them over the button states.
  int32_t parts;
  IntPoint at;
};
// In EnableButtons' order: skip, zoom in, zoom out, shown zoom in, shown
// zoom out.
constexpr ButtonPlace kButtonPlaces[kMiniMapButtonCount] = {
    {kMiniMapSkipId, kMiniMapSkipParts, kMiniMapSkipAt},       {kMiniMapZoomInId, kMiniMapZoomInParts, kMiniMapZoomAt},
    {kMiniMapZoomOutId, kMiniMapZoomOutParts, kMiniMapZoomAt}, {kMiniMapZoomInId, kMiniMapZoomInParts, kMiniMapZoomAt},
    {kMiniMapZoomOutId, kMiniMapZoomOutParts, kMiniMapZoomAt},
};

IntPoint PointOf(const RoutedInput& input) { return {input.m_x, input.m_y}; }

// Visibility and enabling change together, so a hidden button is disabled too. Null is accepted
// because Open can stop before all buttons are made.
void ShowButton(CBtlButton* b, bool on) {
  if (b == nullptr) return;
  b->SetVisible(on);
  b->SetEnabled(on);
}

}  // namespace

const char* MiniMapTooltipText(int32_t id, bool has_commander, bool tutorial) {
  switch (id) {
    case kMiniMapZoomInId:
      return "ズームイン"_sj;
    case kMiniMapZoomOutId:
      return "ズームアウト"_sj;
    case kMiniMapSkipId:
      // Tested before the tutorial flag, so a tutorial without a commander still reads as a skip.
      if (!has_commander) return "スキップ"_sj;
      return tutorial ? "中断"_sj : "総退却"_sj;
    default:
      return nullptr;
  }
}

void HideBattleTooltip() { ShowBalloon(false); }

CBtlMiniMapWindow::CBtlMiniMapWindow() = default;

// An Open that failed before setting opened_ has already undone its own work; any later failure
// leaves its parts for this release.
CBtlMiniMapWindow::~CBtlMiniMapWindow() {
  if (opened_) ReleaseSprite();
}

int CBtlMiniMapWindow::Open(hvgl::IMemoryAllocator* allocator, HudWindowStack* stack, IntPoint position,
                            int32_t map_number, MiniMapWindowHost* host, MiniMapSurroundings* around) {
  if (host == nullptr) return 0;
  // The picture first: a map without one registers no window.
  m_renderer.SetSurroundings(around);
  if (m_renderer.Open(1, this, allocator, kMiniMapPictureAt.x, kMiniMapPictureAt.y, map_number) == 0) return 0;
  if (Create(kMiniMapWindowPart, position, allocator, stack) == 0) {
    m_renderer.Close();
    return 0;
  }
  host_ = host;
  // From here on a failure returns without undoing anything: opened_ makes the destructor call
  // ReleaseSprite, which skips the buttons that were not made.
  opened_ = true;
  m_pressed = m_shown = 0;
  for (int i = 0; i < kMiniMapButtonCount; ++i) {
    const ButtonPlace& p = kButtonPlaces[i];
    IntRect part{};
    if (GetImagePart(p.parts, &part) == nullptr) return 0;
    // Six states share four pictures: for zoom in (2190) they are 2190, 2191, 2192, 2192, 2193,
    // 2193.
    const int32_t parts[kButtonStateCount] = {p.parts, p.parts + 1, p.parts + 2, p.parts + 2, p.parts + 3, p.parts + 3};
    auto b = std::make_unique<CBtlButton>();
    if (b->CreateFromParts({p.at.x, p.at.y, part.w, part.h}, allocator, this, p.id, parts, m_z + 1) == 0) return 0;
    buttons_[i] = std::move(b);
  }
  if (IsOnlineMode(host_->StartMode())) m_confirm = std::make_unique<CYNWindow>(allocator);
  // The picture was opened at depth 1, before the window had its own; this lifts it to one above
  // the window.
  SetZ(static_cast<int32_t>(m_z));
  // The buttons start at y 225, so a height of 224 cuts off exactly their row.
  if (host_->Skipping()) {
    SetSize({m_w, kMiniMapSkippingHeight});
    if (m_p_sprite != nullptr) m_p_sprite->SetRect({m_p_sprite->m_x, m_p_sprite->m_y, m_w, kMiniMapSkippingHeight});
    for (auto& b : buttons_) ShowButton(b.get(), false);
  }
  return 1;
}

void CBtlMiniMapWindow::Show() {
  // Set before SetVisible, which picks the zoom pair from it.
  m_shown = 1;
  SetVisible(true);
}

void CBtlMiniMapWindow::Hide() {
  m_shown = 0;
  SetVisible(false);
  // Needed besides SetVisible, which returns before its own tooltip step while the battle is
  // skipped.
  HideBattleTooltip();
}

void CBtlMiniMapWindow::EnableButtons(bool on) {
  if (host_ == nullptr || host_->Skipping()) return;
  for (auto& b : buttons_)
    if (b != nullptr) b->SetClickable(on);
}

// The picture's sprite is switched here along with the window. Of the four zoom buttons, which
// share one spot, at most one ends up visible: with v true, m_shown 0 and zoom 1 it is
// kMiniMapZoomIn, and with m_shown 1 it is kMiniMapShownZoomIn.
void CBtlMiniMapWindow::SetVisible(bool v) {
  CView::SetVisible(v);
  m_renderer.sprite().SetVisible(v && m_renderer.is_open());
  if (host_ == nullptr) return;
  if (host_->Skipping()) {
    for (auto& b : buttons_) {
      if (b == nullptr) continue;
      if ((b->m_flags & kButtonClickable) != 0) {
        b->SetClickable(false);
        if ((b->m_flags & (kButtonToggle | kButtonRadio)) == 0) {
          // Drops a press or check that was in progress when the skip began; toggle and radio
          // buttons keep theirs. The flags are written directly, hence the Refresh.
          b->m_flags &= ~(kViewOpenOrPressed | kViewCheckedOrCatchAll);
          b->Refresh();
        }
      }
      ShowButton(b.get(), false);
    }
    return;
  }
  const bool zoomed = host_->Zoom() != 0;
  const bool shown = m_shown != 0;
  ShowButton(buttons_[kMiniMapZoomIn].get(), v && !shown && zoomed);
  ShowButton(buttons_[kMiniMapZoomOut].get(), v && !shown && !zoomed);
  ShowButton(buttons_[kMiniMapShownZoomIn].get(), v && shown && zoomed);
  ShowButton(buttons_[kMiniMapShownZoomOut].get(), v && shown && !zoomed);
  if (!v) HideBattleTooltip();
  ShowButton(buttons_[kMiniMapSkip].get(), v);
}

// Keeps the window at z with the picture and buttons at z + 1. The qualified CView::SetZ call goes
// past any override in the button class.
void CBtlMiniMapWindow::SetZ(int32_t z) {
  CView::SetZ(static_cast<uint32_t>(z));
  SetSpriteZ(&m_renderer.sprite(), static_cast<uint32_t>(z) + 1);
  if (host_ != nullptr && host_->Skipping()) return;
  for (auto& b : buttons_)
    if (b != nullptr) b->CView::SetZ(static_cast<uint32_t>(z) + 1);
}

void CBtlMiniMapWindow::Update() {
  if (!opened_ || host_ == nullptr) return;
  // Comes before the skipping test, so the picture keeps moving while the battle is skipped.
  if (m_renderer.is_open()) m_renderer.Draw();
  if (host_->Skipping()) return;
  if (CBtlButton* skip = buttons_[kMiniMapSkip].get(); skip != nullptr) {
    const bool visible = (skip->m_flags & kViewVisible) != 0;
    // Offline, being visible is enough; online, the player's side must also be allowed to forfeit
    // at this moment. The result replaces what EnableButtons last set for this button.
    const bool on = visible && (!IsOnlineMode(host_->StartMode()) || host_->CanForfeit(host_->PlayerSide()));
    if (on != ((skip->m_flags & kButtonClickable) != 0)) skip->SetClickable(on);
  }
  // The forfeit question is answered while the battle runs; the battle's
  // frame loop is no modal loop, so the answer stays until read here.
  if (!confirm_open_) return;
  // SkipAction leaves the pair at -1 and 0, so neither branch runs until the player answers. A
  // result of 0 means yes and is tested first; a set cancel flag means no.
  if (g_modalResult == 0) {
    TraceBattle("answered", 1);
    const int side = host_->PlayerSide();
    host_->IssueCommand(kMiniMapForfeitCommand, side, side, 0);
    CloseMenu();
  } else if (g_modalCancel != 0) {
    TraceBattle("answered", 0);
    CloseMenu();
  }
}

void CBtlMiniMapWindow::CloseMenu() {
  // Without an open question nothing is touched, so the global message window is not closed under
  // another user.
  if (!confirm_open_ || m_confirm == nullptr) return;
  confirm_open_ = false;
  m_confirm->SetVisible(false);
  m_confirm->Close();
  g_mesWin.Close();
  if (host_ != nullptr) host_->SetForfeitAsked(false);
}

// Which branch runs depends on the mode at the battle's start, not the current one. Online, the
// click only opens the question and the command waits for Update. Offline, the retreat command is
// issued at once, with the commander code as its parameter.
void CBtlMiniMapWindow::SkipAction() {
  if (host_ == nullptr || host_->Skipping()) return;
  if (IsOnlineMode(host_->StartMode())) {
    // A second click while the question is open is ignored.
    if (m_confirm == nullptr || confirm_open_) return;
    host_->CloseDelegationMenu();
    g_mesWin.Open(m_z + 2);
    g_mesWin.ShowText(0, GetMessageTextOfId(kForfeitQuestion), nullptr, 0, 0);
    m_confirm->OpenAt(PopupPlacement(), &g_mesWin);
    m_confirm->SetVisible(true);
    // Clears any answer left by an earlier dialog; a leftover 0 in g_modalResult would make the
    // next Update forfeit without a reply.
    g_modalCancel = 0;
    g_modalResult = -1;
    confirm_open_ = true;
    host_->SetForfeitAsked(true);
    // No modal loop traces this window: a script waits on this line.
    TraceBattle("asked", kForfeitQuestion);
    return;
  }
  const int32_t mode = host_->Mode();
  // In any other mode the click has no effect.
  if (mode == 3 || mode == 4 || mode == 5)
    host_->IssueCommand(kMiniMapRetreatCommand, host_->CommanderCode(), host_->PlayerSide(), 1);
}

void CBtlMiniMapWindow::ShowTooltip(int32_t id) {
  CBalloonInfo* balloon = GetBalloonInfo();
  const char* text =
      host_ != nullptr ? MiniMapTooltipText(id, host_->CommanderCode() != -1, host_->Tutorial()) : nullptr;
  // Only the normal zoom pair serves as anchor; the shown pair sits at the same kMiniMapZoomAt, so
  // the balloon's place is right for both.
  const CBtlButton* anchor = id == kMiniMapZoomInId    ? buttons_[kMiniMapZoomIn].get()
                             : id == kMiniMapZoomOutId ? buttons_[kMiniMapZoomOut].get()
                             : id == kMiniMapSkipId    ? buttons_[kMiniMapSkip].get()
                                                       : nullptr;
  if (balloon == nullptr) return;
  if (text == nullptr || anchor == nullptr) {
    balloon->SetVisible(false);
    return;
  }
  balloon->SetText("");
  balloon->m_anchor = anchor->GetAbsoluteRect();
  balloon->SetText(text);
  balloon->SetVisible(true);
}

void CBtlMiniMapWindow::HideTooltip() { HideBattleTooltip(); }

// Both zoom pairs use the same ids, so a click on either ends in the same toggle. Returns 1 for a
// handled type, and 0 for others or while input is blocked.
int CBtlMiniMapWindow::OnEvent(const ViewEvent& e) {
  if (host_ == nullptr || host_->InputBlocked()) return 0;
  switch (e.m_type) {
    case kViewEventMouseMove:
      ShowTooltip(e.m_id);
      return 1;
    case kViewEventClick:
      HideTooltip();
      if (e.m_id == kMiniMapZoomInId || e.m_id == kMiniMapZoomOutId) {
        host_->ToggleZoom();
      } else if (e.m_id == kMiniMapSkipId) {
        SkipAction();
      }
      return 1;
    case kViewEventMouseEnter:
      if (e.m_id == kMiniMapZoomInId) ShowTooltip(kMiniMapZoomOutId);
      if (e.m_id == kMiniMapZoomOutId) ShowTooltip(kMiniMapZoomInId);
      return 1;
    case kViewEventMouseLeave:
      HideTooltip();
      return 1;
    default:
      return 0;
  }
}

void CBtlMiniMapWindow::OnLButtonDown(const RoutedInput& input) {
  m_pressed = 1;
  if (m_renderer.is_open() && m_renderer.ContainsPoint(PointOf(input)) != 0) {
    m_renderer.SetDragging(true);
    m_renderer.MoveCameraTo(PointOf(input));
  }
  // Runs for every press, on the picture or off it.
  CBtlMoveWindow::OnLButtonDown(input);
}

void CBtlMiniMapWindow::OnMouseMove(const RoutedInput& input) {
  if (m_renderer.dragging() == 0) {
    CBtlMoveWindow::OnMouseMove(input);
    return;
  }
  m_renderer.DragCamera(PointOf(input), m_pressed);
  // Goes straight to CView, leaving out CBtlMoveWindow's handling so that a picture drag moves
  // only the camera.
  CView::OnMouseMove(input);
}

void CBtlMiniMapWindow::OnRButtonUp(const RoutedInput& input) {
  if (host_ == nullptr) return;
  // Hiding does not end the handler: the same click can still give an order below.
  if (m_shown != 0) {
    Hide();
    host_->PlaySound(kMiniMapHideSound);
  }
  const IntPoint at = PointOf(input);
  if (!m_renderer.is_open() || m_renderer.ContainsPoint(at) == 0 || host_->OperationType() != 0) return;
  const FieldPos p = m_renderer.PointToFieldPos(at);
  const bool waypoint = host_->CtrlHeld();
  const uint32_t local = host_->LocalSideMask();
  // One order per side played here: mask 3 orders for sides 0 and 1, mask 2 for side 1 only.
  for (int side = 0; side < 2; ++side)
    if ((local >> side & 1u) != 0) host_->OrderSelectedUnits(p, side, waypoint);
}

void CBtlMiniMapWindow::ClearPress() {
  // Without this OnMouseMove would go on steering the camera after the button is released.
  m_pressed = 0;
  m_renderer.SetDragging(false);
}

// The position goes from field to main-view screen point, then to a mini-map point, then back to
// the screen where the picture lies. The effect's depth of m_z + 2 puts it over the picture at m_z
// + 1.
void CBtlMiniMapWindow::PlayAlertMarker(FieldPos at) {
  if (host_ == nullptr || !m_renderer.is_open()) return;
  const MeshPoint screen = host_->FieldToScreen(at);
  const MeshPoint mini = ScreenToMiniMap(host_->Zoom(), host_->MapOffset(), screen);
  const IntPoint point = m_renderer.MiniMapToScreen(mini);
  if (CEffectAnime* e = PlayEffectAnime(kAlertMarkerEffect, point, 0, 0, 0); e != nullptr)
    SetSpriteZ(&e->m_sprite, m_z + 2);
}

void CBtlMiniMapWindow::ReleaseSprite() {
  if (m_confirm != nullptr) {
    // Must run while host_ is still set, or the host's forfeit flag would stay on.
    CloseMenu();
    m_confirm.reset();
  }
  for (auto& b : buttons_) {
    if (b == nullptr) continue;
    b->ReleaseSprite();
    b.reset();
  }
  m_renderer.Close();
  m_pressed = m_shown = 0;
  opened_ = false;
  host_ = nullptr;
  CBtlMoveWindow::ReleaseSprite();
}

// ---- SceneMiniMapHost.

namespace {

// Null when there is no current world; the getters below then report no skip, mode 0, commander -1
// and no local sides.
const BattleState* SceneState() {
  const BattleWorld* world = CurrentWorldOrNull();
  return world != nullptr ? &world->state() : nullptr;
}

}  // namespace

bool SceneMiniMapHost::Skipping() {
  const BattleState* s = SceneState();
  return s != nullptr && s->m_skip != 0;
}
int32_t SceneMiniMapHost::Mode() {
  const BattleState* s = SceneState();
  return s != nullptr ? s->m_battle_mode : 0;
}
int32_t SceneMiniMapHost::StartMode() {
  const BattleState* s = SceneState();
  return s != nullptr ? s->m_battle_mode_at_start : 0;
}
bool SceneMiniMapHost::Tutorial() {
  const BattleState* s = SceneState();
  return s != nullptr && IsTutorialBattle(*s);
}
int32_t SceneMiniMapHost::CommanderCode() {
  const BattleState* s = SceneState();
  return s != nullptr ? s->m_commander_code : -1;
}
int32_t SceneMiniMapHost::PlayerSide() {
  const BattleState* s = SceneState();
  return s != nullptr ? GetPlayerSide(*s) : 0;
}
// The battle:: prefix is required: the plain name would find this member and recurse.
bool SceneMiniMapHost::CanForfeit(int side) { return battle::CanForfeit(side) != 0; }
bool SceneMiniMapHost::InputBlocked() {
  BattleInput* input = scene_->input().input();
  // A missing input object counts as blocked, so OnEvent ignores the buttons.
  return input == nullptr || input->IsInputBlocked();
}
int32_t SceneMiniMapHost::Zoom() { return around_.Zoom(); }
void SceneMiniMapHost::ToggleZoom() { scene_->input().ToggleZoom(); }
int32_t SceneMiniMapHost::OperationType() { return GetOperationTypeSetting(); }
uint32_t SceneMiniMapHost::LocalSideMask() {
  const BattleState* s = SceneState();
  return s != nullptr ? s->m_local_sides : 0u;
}
bool SceneMiniMapHost::CtrlHeld() { return scene_->input().CtrlHeld(); }
void SceneMiniMapHost::OrderSelectedUnits(FieldPos at, int side, bool waypoint) {
  if (BattleWorld* world = CurrentWorldOrNull(); world != nullptr)
    world->units().OrderSelectedUnits(at, side, waypoint, nullptr);
}
void SceneMiniMapHost::IssueCommand(int32_t type, int32_t param, int side, int immediate) {
  // The single parameter is passed as an array of length 1.
  if (CurrentWorldOrNull() != nullptr) IssueBattleCommand(type, &param, 1, side, immediate);
}
void SceneMiniMapHost::PlaySound(int id) { scene_->PlaySound(id); }
void SceneMiniMapHost::CloseDelegationMenu() { battle::CloseDelegationMenu(&scene_->hud().delegation_menu()); }

}  // namespace battle
