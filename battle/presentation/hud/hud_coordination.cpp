#include "battle/presentation/hud/hud_coordination.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <utility>

#include "battle/advice/tutorial_advice.h"
#include "battle/commands.h"
#include "battle/presentation/banners/senpou_banners.h"
#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/presentation/camera/battle_camera.h"
#include "battle/presentation/hud/function_window.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "battle/ui_slot.h"
#include "battle/world.h"
#include "data/gamedata/seeded_random.h"
#include "foundation/registry.h"
#include "ui/sprites/effect_anime.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/balloon.h"

namespace battle {

namespace {

// ---- Layout constants.
constexpr int32_t kMarginPerMille = 25;
constexpr int32_t kLowerCommandRise = 164;
constexpr int32_t kUpperCommandWidth = 532;
constexpr int32_t kMiniMapWidth = 260;
constexpr int32_t kMiniMapHeight = 280;
constexpr int32_t kDelegationLeft = 508;
constexpr int32_t kDelegationRise = 262;
// The focus window: its offset from the cursor, the bands it keeps clear
// of, and the panels' offset as obstacles.
constexpr int32_t kFocusCursorGap = 20;
constexpr int32_t kFocusTopBand = 100;
constexpr int32_t kFocusBottomBand = 170;
constexpr IntPoint kPanelObstacleShift{-30, 10};
// The plan glow's progress marks.
constexpr int32_t kGlowSteady = 6553;
constexpr int32_t kGlowLate = 26213;
constexpr int32_t kGlowFadeSpan = 19660;
constexpr int32_t kGlowRiseSpan = 6554;
// The glow's effect kind.
constexpr int kPlanGlowEffect = 0;

struct Box {
  int32_t left, top, right, bottom;
};

IntPoint Clamp(IntPoint p, IntSize window, IntSize screen) {
  return {std::max(std::min(p.x, screen.w - window.w), 0),
          std::max(std::min(p.y, screen.h - window.h - kFocusBottomBand), kFocusTopBand)};
}

bool Overlaps(IntPoint at, IntSize window, const Box& o) {
  return !(o.right < at.x || at.x + window.w < o.left || o.bottom < at.y || at.y + window.h < o.top);
}

// The distance from p to the centre of a window at `at`, halved together
// until both parts fit the square and doubled back.
int32_t DistanceToCentre(IntPoint p, IntPoint at, IntSize window) {
  int32_t dx = at.x + window.w / 2 - p.x;
  int32_t dy = at.y + window.h / 2 - p.y;
  int shift = 0;
  while (std::abs(dx) >= 32767 || std::abs(dy) >= 32767) {
    dx /= 2;
    dy /= 2;
    ++shift;
  }
  return IntSqrt(dx * dx + dy * dy) << shift;
}

}  // namespace

IntPoint GetHudAnchor(int kind, IntSize screen) {
  const bool margins = screen.w >= 1280 && screen.h >= 720;
  const int32_t mx = margins ? screen.w * kMarginPerMille / 1000 : 0;
  const int32_t my = margins ? screen.h * kMarginPerMille / 1000 : 0;
  switch (kind) {
    case kAnchorTotalInfo:
      return {mx, my};
    case kAnchorLowerCommand:
      return {mx, screen.h - my - kLowerCommandRise};
    case kAnchorUpperCommand:
      return {screen.w - mx - kUpperCommandWidth, my};
    case kAnchorMiniMap:
      return {screen.w - mx - kMiniMapWidth, screen.h - my - kMiniMapHeight};
    case kAnchorDelegation:
      return {mx + kDelegationLeft, screen.h - my - kDelegationRise};
    default:
      return {0, 0};
  }
}

IntPoint PlaceUnitFocusWindow(IntSize window, IntSize screen, IntPoint cursor, const std::vector<IntRect>& panels) {
  const IntPoint p0 = Clamp({cursor.x + kFocusCursorGap, cursor.y}, window, screen);
  std::vector<Box> obstacles;
  for (const IntRect& r : panels) {
    const Box b{r.x + kPanelObstacleShift.x, r.y + kPanelObstacleShift.y, r.x + kPanelObstacleShift.x + r.w,
                r.y + kPanelObstacleShift.y + r.h};
    if (b.right >= 0 && b.bottom >= 0 && b.left < screen.w && b.top < screen.h) obstacles.push_back(b);
  }
  std::vector<size_t> order(obstacles.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Candidate A: pushed up or right, the lowest obstacles first.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return obstacles[a].top > obstacles[b].top; });
  IntPoint a = p0;
  for (size_t i : order) {
    const Box& o = obstacles[i];
    if (!Overlaps(a, window, o)) continue;
    const int32_t up = a.y - (o.top - window.h - 1);
    const int32_t right = o.right + 1 - a.x;
    if (up < right)
      a.y = o.top - window.h - 1;
    else
      a.x = o.right + 1;
  }
  a = Clamp(a, window, screen);
  // Candidate B: pushed down or left from the cursor's other side, the
  // highest obstacles first.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return obstacles[x].top < obstacles[y].top; });
  IntPoint b{p0.x - window.w - kFocusCursorGap, p0.y};
  for (size_t i : order) {
    const Box& o = obstacles[i];
    if (!Overlaps(b, window, o)) continue;
    const int32_t down = o.bottom + 1 - b.y;
    const int32_t left = b.x - (o.left - window.w - 1);
    if (down < left)
      b.y = o.bottom + 1;
    else
      b.x = o.left - window.w - 1;
  }
  b = Clamp(b, window, screen);
  const int32_t da = DistanceToCentre(p0, a, window);
  const int32_t db = DistanceToCentre(p0, b, window);
  if (da == db) return a;
  const bool a_fits = a.x + window.w < screen.w && a.y >= 0;
  const bool a_clear = a.y > window.h;
  const bool b_fits = b.y + window.h < screen.h && b.x >= 0;
  const bool b_clear = b.x > window.w;
  const bool a_nearer = da < db;
  const IntPoint n = a_nearer ? a : b;
  const IntPoint o = a_nearer ? b : a;
  const bool n_fits = a_nearer ? a_fits : b_fits;
  const bool n_clear = a_nearer ? a_clear : b_clear;
  const bool o_fits = a_nearer ? b_fits : a_fits;
  const bool o_clear = a_nearer ? b_clear : a_clear;
  if (n_fits) return n_clear ? n : o;
  if (!o_fits) return p0;
  return o_clear ? o : n;
}

int32_t PlanGlowLevel(int32_t p, bool enemy) {
  if (p < kGlowSteady) return enemy ? 32 : 64;
  if (p < kGlowLate) return 16 + (enemy ? 16 : 48) * (kGlowLate - p) / kGlowFadeSpan;
  return 16 + (enemy ? 80 : 112) * (p - kGlowLate) / kGlowRiseSpan;
}

int32_t PlanGlowExtraMs(int32_t p, int32_t frame_ms) {
  return p < kGlowLate ? 0 : (p - kGlowLate) * frame_ms / kGlowRiseSpan;
}

// ---- BattleHud.

BattleHud::~BattleHud() { Close(); }

namespace {

// Whether `effect` is a slot of the current effect manager's pools (a slot
// kept across the manager's end is not).
bool IsEffectSlot(const CEffectAnime* effect) {
  const EffectManagerState* s = CurrentEffectManager();
  if (s == nullptr || effect == nullptr) return false;
  for (int p = 0; p < kEffectPoolCount; ++p) {
    const CEffectAnime* first = s->m_pools[p];
    if (first != nullptr && std::less_equal<>()(first, effect) && std::less<>()(effect, first + kEffectPoolSizes[p]))
      return true;
  }
  return false;
}

}  // namespace

void BattleHud::Open(hvgl::IMemoryAllocator* allocator, IntSize screen, SenpouBannerQueue* banners, CWindow* view) {
  Close();
  view_ = view != nullptr ? view : &own_view_;
  allocator_ = allocator;
  view_->Setup(allocator, 0, {0, 0, screen.w, screen.h}, 0, nullptr);
  view_->Open();
  stack_.Init();
  banners_ = banners;
  opening_hold_ = false;
  buttons_enabled_ = true;
  pulse_ = PulseRecord{};
  ResetDragState();
  open_ = true;
  SetHudScene(this);
}

int BattleHud::Close() {
  if (!open_) return 0;
  CloseWindows();
  if (view_->IsOpen()) view_->Close();
  view_->ReleaseGraphics();
  banners_ = nullptr;
  ResetDragState();
  open_ = false;
  if (&CurrentHudScene() == this) SetHudScene(nullptr);
  hvgl::IMemoryAllocator* const allocator = allocator_;
  allocator_ = nullptr;
  return allocator != nullptr ? allocator->CountUsedBlocks() : 0;
}

void BattleHud::ShowHud(bool show) {
  ShowCommandWindows(show);
  // Shown again, the focus window waits for the next frame's focused unit.
  if (!show) CloseUnitFocus();
  for (int slot = 0; slot < kHudWindowSlots; ++slot)
    if (CBtlMoveWindow* w = stack_.window(slot); w != nullptr && w != &menu_) w->SetVisible(show);
  UpdateDelegationMenu();
  FollowWindowVisibility();
  bars_.Show(show);
  if (banners_ != nullptr) banners_->SetVisible(show);
}

void BattleHud::FollowWindowVisibility() {
  // A window takes presses where its picture is, shown or not: hidden, it
  // is disabled so that the field (or the window under it) gets them.
  // Shown again, it takes them while the HUD's buttons are on. The menu
  // keeps its own rule (UpdateDelegationMenu).
  for (int slot = 0; slot < kHudWindowSlots; ++slot) {
    CBtlMoveWindow* w = stack_.window(slot);
    if (w == nullptr || w == &menu_) continue;
    if ((w->m_flags & kViewVisible) == 0)
      w->SetEnabled(false);
    else if (buttons_enabled_)
      w->SetEnabled(true);
  }
}

void BattleHud::MoveCameraToUnit(int32_t unit_slot, int32_t kind, uint32_t ms) {
  if (camera_ == nullptr) return;
  CameraMove m;
  m.kind = kind;
  const MeshPoint c = camera_->centre();
  m.start_x = c.x;
  m.start_y = c.y;
  m.unit = unit_slot;
  m.elapsed = 0;
  m.duration = ms;
  m.instant = 0;
  m.ease = 1;
  camera_->StartMove(m);
}

int BattleHud::OpenWindows(BattleState* s, MiniMapWindowHost* minimap_host, MiniMapSurroundings* around) {
  CloseWindows();
  if (!open_ || s == nullptr) return 0;
  const IntSize screen{view_->m_w, view_->m_h};
  local_side_ = GetPlayerSide(*s) & 1;
  CBtlCommandWindow& local = command_[local_side_];
  hvgl::IMemoryAllocator* allocator = view_->m_p_allocator;
  // Whatever step fails, what the earlier ones opened is closed again.
  const auto fail = [this] {
    CloseWindows();
    return 0;
  };
  // The unit focus window first.
  if (focus_.Open(allocator, view_) == 0) return fail();
  // The delegation menu, over the player side's first group until the
  // player's own group is known. It shows the rows as the player chose
  // them and issues each choice as a delegation command, which a replay
  // holds: the battle's table changes when the command runs.
  DelegationTableRef table;
  table.groups = kCommanderCodes;
  table.mode = [s](int32_t group, int duty) {
    return CurrentWorldOrNull() != nullptr ? ChosenDelegationMode(group, duty) : s->m_delegation[group][duty];
  };
  table.choose = [](int32_t group, int duty, int32_t mode) {
    if (CurrentWorldOrNull() != nullptr) IssueDelegationCommand(group, duty, mode);
  };
  if (menu_.Open(GetHudAnchor(kAnchorDelegation, screen), allocator, &stack_, std::move(table)) == 0) return fail();
  menu_.SetGroupIndex(local_side_ * 10);
  // Side 0's window, then side 1's: the player's side takes the large form
  // at the lower left, linked to the menu, the other the small one.
  for (int side = 0; side < 2; ++side) {
    const bool player = side == local_side_;
    const IntPoint at = GetHudAnchor(player ? kAnchorLowerCommand : kAnchorUpperCommand, screen);
    if (command_[side].Open(player ? kFormLocal : kFormOther, side, at, allocator, &stack_) == 0) return fail();
  }
  local.SetDelegationMenu(&menu_);
  menu_.SetOnClose([this] {
    if (CBtlCommandWindow* w = local_command_window(); w != nullptr) w->ReleaseDelegateToggle();
  });
  // With a commander of the player's, the menu edits the group of the page
  // shown.
  if (local.current_page() >= 0 && IsBattleParticipant(*s, s->m_commander_code)) {
    const int32_t group = local.current_page() + 10 * local_side_;
    menu_.SetGroupIndex(group);
    menu_.ShowGroupModes(group);
  }
  if (OpenTotalInfo(*s, screen) == 0) return fail();
  // A map without its overview picture plays without the mini-map.
  if (minimap_host != nullptr) OpenMiniMap(s->m_map_no, minimap_host, around);
  // The menu above every other window (it stands over the player's command
  // window's right end).
  stack_.BringToFront(&menu_);
  // The card drag sprite, blank and hidden until a card is picked up.
  if (drag_sprite_.Create(allocator, {0, 0}, kDragSpriteZ, kDragSpriteSize, nullptr, 0) == 0) return fail();
  drag_sprite_.SetVisible(false);
  AttachToTopmostScreen(&drag_sprite_);
  // The strength bars over the field; without the numeral fonts they have
  // no digits and the battle plays without them, as the totals' bars do.
  {
    const BattleWorld* world = CurrentWorldOrNull();
    bars_.Open(allocator, view_, *s, local_side_, world != nullptr ? world->objects().gates : nullptr);
  }
  // The tooltip balloon of the HUD's buttons, unless one is up already.
  if (GetBalloonInfo() == nullptr) {
    CreateBalloonInfo(&g_balloon_holder, allocator);
    own_balloon_ = GetBalloonInfo() != nullptr;
  }
  // The tactic banners in every mode but the first.
  if (banners_ != nullptr && s->m_battle_mode != 0) banners_->Open(screen);
  local.SetVisible(false);
  command_[local_side_ ^ 1].SetVisible(false);
  menu_.SetVisible(false);
  totals_.SetVisible(false);
  FollowWindowVisibility();
  return 1;
}

int BattleHud::OpenTotalInfo(const BattleState& s, IntSize screen) {
  // Row 0 is the player's side, row 1 the other.
  TotalInfoValues values;
  std::string names[2];
  const BattleWorld* world = CurrentWorldOrNull();
  for (int row = 0; row < 2; ++row) {
    const int side = local_side_ ^ row;
    values.hq[row] = &s.m_hq_strength[side];
    values.total[row] = &s.m_total_strength[side];
    if (world != nullptr && world->setup != nullptr) names[row] = GetSetupPlayerName(*world->setup, side * 10);
  }
  values.remaining_ms = &s.m_remaining_ms;
  return totals_.Open(view_->m_p_allocator, GetHudAnchor(kAnchorTotalInfo, screen), &stack_, values, names);
}

void BattleHud::UpdateTotalInfo(uint32_t elapsed_ms) {
  if (!totals_.opened()) return;
  if (const BattleWorld* world = CurrentWorldOrNull(); world != nullptr) {
    const BattleState& s = world->state();
    totals_.SetSpeedState(s.m_paused != 0 ? -1 : s.m_speed);
    for (int row = 0; row < 2; ++row)
      if (const CBtlObjHeadQuarters* hq = GetHeadQuarters(local_side_ ^ row); hq != nullptr && hq->m_attacked != 0)
        totals_.MarkHqAttacked(row, static_cast<int32_t>(elapsed_ms));
  }
  totals_.Update();
}

int BattleHud::OpenMiniMap(int32_t map_number, MiniMapWindowHost* host, MiniMapSurroundings* around) {
  if (!open_) return 0;
  const IntSize screen{view_->m_w, view_->m_h};
  if (minimap_.Open(view_->m_p_allocator, &stack_, GetHudAnchor(kAnchorMiniMap, screen), map_number, host, around) ==
      0) {
    minimap_.ReleaseSprite();
    return 0;
  }
  minimap_.SetVisible(false);
  FollowWindowVisibility();
  return 1;
}

void BattleHud::CloseWindows() {
  if (banners_ != nullptr) banners_->Close();
  if (own_balloon_) DestroyBalloonInfo(&g_balloon_holder);
  own_balloon_ = false;
  DropPlanGlow(0);
  DropPlanGlow(1);
  bars_.Close();
  drag_sprite_.Release();
  drag_sprite_.SetVisible(false);
  // The command windows before the menu they are linked to.
  for (CBtlCommandWindow& w : command_)
    if (w.opened()) w.ReleaseSprite();
  if (focus_.opened()) focus_.ReleaseSprite();
  stack_.Clear();
  if (totals_.opened() || totals_.m_p_sprite != nullptr) totals_.ReleaseSprite();
  if (menu_.opened() || menu_.m_p_sprite != nullptr) menu_.ReleaseSprite();
  if (minimap_.opened() || minimap_.m_p_sprite != nullptr) minimap_.ReleaseSprite();
}

CBtlCommandWindow* BattleHud::local_command_window() {
  CBtlCommandWindow& w = command_[local_side_];
  return w.opened() ? &w : nullptr;
}

IntPoint BattleHud::AdviceAnchorPoint(int32_t id) {
  constexpr IntPoint kNone{-1, -1};
  if (id == kAdviceAnchorTotalInfo) return totals_.opened() ? totals_.GetAbsolutePos() : kNone;
  if (id == kAdviceAnchorMiniMap) return minimap_.opened() ? minimap_.GetAbsolutePos() : kNone;
  const int32_t first = CommandWindowAnchorId(0, kCommandAnchorLeft);
  if (id < first || id >= CommandWindowAnchorId(1, kCommandAnchorLeft) + kCommandAnchorCount) return kNone;
  const CBtlCommandWindow& w = command_[((id - first) / kCommandAnchorCount) & 1];
  if (!w.opened()) return kNone;
  switch ((id - first) % kCommandAnchorCount) {
    case kCommandAnchorLeft:
      return w.GetAnchorLeft();
    case kCommandAnchorRight:
      return w.GetAnchorRight();
    case kCommandAnchorRow0:
      return w.GetAnchorRow0();
    case kCommandAnchorRow1:
      return w.GetAnchorRow1();
    case kCommandAnchorRow2:
      return w.GetAnchorRow2();
    default: {
      const IntPoint at = w.GetAbsolutePos();
      return {at.x + kCommandAnchorPointDx, at.y + kCommandAnchorPointDy};
    }
  }
}

void BattleHud::SetCommandWindowsShown(bool show) {
  for (CBtlCommandWindow& w : command_)
    if (w.opened()) w.SetVisible(show);
  if (!show) {
    DropPlanGlow(0);
    DropPlanGlow(1);
  }
  UpdateDelegationMenu();
  FollowWindowVisibility();
}

void BattleHud::ShowCommandWindows(bool show) {
  for (CBtlCommandWindow& w : command_)
    if (w.opened()) w.SetEnabled(show);
  SetCommandWindowsShown(show);
  // Hidden for a direction, the field's effects end with the glows.
  if (!show) StopAllEffects();
  if (totals_.opened()) totals_.SetVisible(show);
  // The mini-map stays on the screen, but not in its council state (a
  // right click on it orders units rather than closing it).
  if (minimap_.opened()) minimap_.SetVisible(true);
  if (card_drag_ != nullptr) card_drag_->HideSelectionFrame();
  if (banners_ != nullptr) banners_->SetVisible(show);
  FollowWindowVisibility();
}

void BattleHud::UpdateDelegationMenu(bool again) {
  if (!menu_.opened()) return;
  const CBtlCommandWindow* w = local_command_window();
  const bool show = w != nullptr && (w->m_flags & kViewVisible) != 0 && w->IsDelegateToggleOn();
  if (again || show != ((menu_.m_flags & kViewVisible) != 0)) menu_.SetVisible(show);
  // Shown, it takes presses only while the HUD's buttons are on, as the
  // other windows do: a direction that shows the command windows again
  // leaves it shown but not taking presses.
  if (!buttons_enabled_) menu_.SetEnabled(false);
}

void BattleHud::LayoutHudWindows(IntSize screen) {
  if (!open_) return;
  view_->SetRect({0, 0, screen.w, screen.h});
  for (CBtlCommandWindow& w : command_) {
    if (!w.opened()) continue;
    const IntPoint at = GetHudAnchor(w.side() == local_side_ ? kAnchorLowerCommand : kAnchorUpperCommand, screen);
    w.SetRect({at.x, at.y, w.m_w, w.m_h});
  }
  if (menu_.opened()) {
    const IntPoint at = GetHudAnchor(kAnchorDelegation, screen);
    menu_.SetRect({at.x, at.y, menu_.m_w, menu_.m_h});
  }
  if (totals_.opened()) {
    const IntPoint at = GetHudAnchor(kAnchorTotalInfo, screen);
    totals_.SetRect({at.x, at.y, totals_.m_w, totals_.m_h});
  }
  // The mini-map's picture and buttons hang on the window and follow it.
  if (minimap_.opened()) {
    const IntPoint at = GetHudAnchor(kAnchorMiniMap, screen);
    minimap_.SetRect({at.x, at.y, minimap_.m_w, minimap_.m_h});
  }
}

void BattleHud::UpdateCommandWindowVisibility(bool show) {
  SetCommandWindowsShown(show && !opening_hold_);
  if (totals_.opened()) totals_.SetVisible(!opening_hold_);
  FollowWindowVisibility();
}

void BattleHud::EnableHudButtons(bool enable) {
  buttons_enabled_ = enable;
  stack_.SetEnabled(enable);
  if (!enable) return;
  // The stack enabled the menu too, and every hidden window: hidden, they
  // must not take the presses meant for the field under them.
  UpdateDelegationMenu(true);
  FollowWindowVisibility();
  for (CBtlCommandWindow& w : command_)
    if (w.opened()) w.OnMouseLeave();
}

COrvexSurface* BattleHud::GetUnitCard(int32_t unit_slot) {
  if (unit_slot < 0) return nullptr;
  for (CBtlCommandWindow& w : command_)
    if (w.opened())
      if (COrvexSurface* s = w.FindUnitButtonSurface(unit_slot); s != nullptr) return s;
  return nullptr;
}

void BattleHud::UpdateHudAfterStep(uint32_t elapsed_ms, bool direction_playing) {
  const int32_t pulse = GetPulseValue(pulse_, 128);
  for (CBtlCommandWindow& w : command_) w.RefreshUnitRows(elapsed_ms, pulse);
  if (focus_source_) {
    focus_inputs_.unit = nullptr;
    focus_inputs_.cursor = {-1, -1};
    focus_inputs_.held = false;
    focus_inputs_.panels.clear();
    focus_source_(&focus_inputs_);
    UpdateUnitFocusWindow(focus_inputs_);
  }
  const BattleWorld* world = CurrentWorldOrNull();
  if (world != nullptr && !direction_playing) UpdatePlanGlow(world->state(), elapsed_ms);
  UpdateTotalInfo(elapsed_ms);
  UpdateDelegationMenu();
  if (minimap_.opened()) minimap_.Update();
  if (world != nullptr) bars_.Update(world->state(), to_screen_);
}

void BattleHud::DropPlanGlow(int side) {
  CEffectAnime*& glow = glow_[side & 1];
  if (glow == nullptr) return;
  // A slot the effects have taken back (or that went with their manager)
  // is no longer the glow's.
  if (IsEffectSlot(glow) && glow->m_active != 0 && glow->m_kind == kPlanGlowEffect) {
    glow->SetVisible(false);
    glow->Stop();
  }
  glow = nullptr;
}

void BattleHud::UpdatePlanGlow(const BattleState& s, uint32_t elapsed_ms) {
  const int enemy = GetEnemySide(s);
  for (int side = 0; side < 2; ++side) {
    CBtlCommandWindow& w = command_[side];
    CEffectAnime*& glow = glow_[side];
    // A finished glow (or its slot taken by another effect) is dropped.
    if (glow != nullptr && (!IsEffectSlot(glow) || glow->m_active == 0 || glow->m_kind != kPlanGlowEffect))
      glow = nullptr;
    if (!w.opened() || (w.m_flags & kViewVisible) == 0) {
      DropPlanGlow(side);
      continue;
    }
    const SecretPlanSlot& plan = s.m_plans[side];
    if (plan.m_plan_active == -1) {
      // Repeating no more, it plays out under the frame's effect ticks.
      if (glow != nullptr) glow->m_loop = 0;
      continue;
    }
    if (plan.m_plan_duration <= 0) continue;
    const IntPoint at = w.GetEffectPoint();
    if (glow == nullptr) {
      glow = PlayEffectAnime(kPlanGlowEffect, at, 0, 1, 0);
      if (glow == nullptr) continue;
    }
    const auto progress =
        static_cast<int32_t>(int64_t{plan.m_plan_duration - plan.m_plan_left} * 32767 / plan.m_plan_duration);
    if (const int32_t extra = PlanGlowExtraMs(progress, static_cast<int32_t>(elapsed_ms)); extra > 0)
      glow->Tick({0, 0}, extra);
    if (glow->m_active == 0) {
      glow = nullptr;
      continue;
    }
    glow->SetTint(PlanGlowTint(PlanGlowLevel(progress, side == enemy)));
    glow->SetPos(at);
  }
}

void BattleHud::UpdateUnitFocusWindow(const UnitFocusInputs& in) {
  if (!focus_.opened()) return;
  const IntSize screen{view_->m_w, view_->m_h};
  const bool on_screen = in.cursor.x >= 0 && in.cursor.y >= 0 && in.cursor.x < screen.w && in.cursor.y < screen.h;
  if (in.unit == nullptr || drag_slot_ != -1 || in.held || !on_screen) {
    CloseUnitFocus();
    return;
  }
  IntSize size{};
  if (focus_.GetSpriteSize(&size.w, &size.h) == 0) return;
  bool hovered = false;
  for (const CBtlCommandWindow& w : command_) hovered = hovered || (w.opened() && w.hovered_unit() != nullptr);
  focus_.ShowForUnit(in.unit, PlaceUnitFocusWindow(size, screen, in.cursor, in.panels), !hovered);
}

void BattleHud::ChangeCommandRows(int side, int delta) {
  for (CBtlCommandWindow& w : command_)
    if (w.opened() && w.side() == side) w.ChangeFortCount(delta);
}

void BattleHud::PrepareCommandWindows(const BattleState& s, const CBtlObjManager& objects) {
  if (CBtlCommandWindow* w = local_command_window(); w != nullptr) {
    w->SetSecretPlanIcon(s.m_plans[local_side_].m_plan);
    w->ShowSecretPlanPlate(s.m_plans[local_side_].m_plan);
  }
  for (const CBtlObjFort* fort : objects.forts) {
    if (fort == nullptr || (fort->m_side != 0 && fort->m_side != 1)) continue;
    for (CBtlCommandWindow& w : command_)
      if (w.opened() && w.side() == fort->m_side) w.gauge_panel().SetFortCount(w.gauge_panel().forts() + 1, false);
  }
}

int BattleHud::RunFunctionWindow(ChosenDisplayMode* mode) {
  CBtlKinouWin window;
  const int result = window.RunModal(view_->m_p_allocator);
  if (result == kFunctionAnswers[2] && mode != nullptr) {
    mode->full_screen = IsFullScreenSetting() ? 1 : 0;
    mode->width = view_->m_w;
    mode->height = view_->m_h;
    mode->changed = 0;
  }
  return result;
}

void BattleHud::ShowDragSprite(COrvexSurface* portrait, IntPoint at) {
  if (portrait == nullptr || drag_sprite_.m_p_own_surface == nullptr) return;
  drag_sprite_.m_blit.m_p_source = portrait;
  SetSpriteSource(&drag_sprite_, {0, 0, portrait->m_width, portrait->m_height});
  drag_sprite_.SetRectNonVirtual({at.x, at.y, portrait->m_width, portrait->m_height});
  drag_sprite_.SetVisible(true);
}

void BattleHud::MoveDragSpriteTo(IntPoint at) {
  if (drag_sprite_.m_p_own_surface == nullptr) return;
  drag_sprite_.SetRectNonVirtual({at.x, at.y, drag_sprite_.m_w, drag_sprite_.m_h});
}

void BattleHud::HideDragSprite() {
  drag_sprite_.SetVisible(false);
  // Between drags the sprite shows its own blank picture, never a card
  // that may go.
  if (COrvexSurface* own = drag_sprite_.m_p_own_surface; own != nullptr) {
    drag_sprite_.m_blit.m_p_source = own;
    SetSpriteSource(&drag_sprite_, {0, 0, own->m_width, own->m_height});
  }
}

void BattleHud::ResetDragState() {
  drag_slot_ = -1;
  drag_grab_ = {0, 0};
  drag_ended_ = false;
  drag_scrolled_ = false;
}

void BattleHud::EndUnitDragWithoutDrop() {
  if (drag_slot_ == -1) return;
  ResetDragState();
  HideDragSprite();
}

}  // namespace battle
