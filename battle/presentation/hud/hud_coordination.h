// The battle HUD's coordination: where its windows stand on the screen,
// where the unit focus window finds a free place beside the pointer, and
// how strongly a command window's secret-plan glow shines.
//
// `BattleHud` is the scene's half of the HUD: the view that parents the
// HUD windows, their z stack, the unit-card drag state and the opening's
// hold on the command windows.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "battle/presentation/hud/command_window.h"
#include "battle/presentation/hud/delegation_menu.h"
#include "battle/presentation/hud/hud_window_base.h"
#include "battle/presentation/hud/minimap_window.h"
#include "battle/presentation/hud/strength_bars.h"
#include "battle/presentation/hud/total_info_window.h"
#include "battle/presentation/hud/unit_card.h"
#include "battle/presentation/hud/unit_focus_window.h"
#include "graphics/blit_interface/geometry.h"
#include "graphics/view/window.h"
#include "ui/sprites/sprite_kinds.h"

class CEffectAnime;

namespace battle {

class CBtlCamera;
struct ChosenDisplayMode;
class CBtlObjManager;
struct BattleState;
class SenpouBannerQueue;

// The unit-card drag sprite: the portrait's size, above every HUD window.
inline constexpr IntSize kDragSpriteSize{48, 60};
inline constexpr uint32_t kDragSpriteZ = 0x10000000;

// The HUD's anchors.
enum HudAnchorKind : int {
  kAnchorTotalInfo = 0,
  kAnchorLowerCommand = 1,
  kAnchorUpperCommand = 2,
  kAnchorMiniMap = 3,
  kAnchorDelegation = 4,
};

// The anchor's point on a screen of `screen` (margins of 2.5% from
// 1280 x 720 up, none below); (0, 0) for an unknown kind.
IntPoint GetHudAnchor(int kind, IntSize screen);

// The unit focus window's place: a window of `window` size beside the
// cursor ((-1, -1) when unreadable) on a screen of `screen`, kept clear of
// the units' overhead panels (`panels`, their screen rectangles) where a
// near place allows it.
IntPoint PlaceUnitFocusWindow(IntSize window, IntSize screen, IntPoint cursor, const std::vector<IntRect>& panels);

// The secret-plan glow's level at progress p (0..32767 of the plan's
// duration) for the enemy's window or the player's, and its tint.
int32_t PlanGlowLevel(int32_t progress, bool enemy);
constexpr uint32_t PlanGlowTint(int32_t level) { return 0x40000000u + static_cast<uint32_t>(level) * 0x010101u; }
// The extra time the glow advances in a frame of `frame_ms` (the plan's
// last fifth speeds it up).
int32_t PlanGlowExtraMs(int32_t progress, int32_t frame_ms);

// What the unit focus window follows each frame, gathered by the scene.
struct UnitFocusInputs {
  // The unit under the pointer (null: none).
  CUnitFormation* unit = nullptr;
  // Client pixels; (-1, -1) when unreadable.
  IntPoint cursor{-1, -1};
  // The command windows' touch timer runs: no focus window.
  bool held = false;
  // The units' overhead panels on the screen, each {x, y} of its panel and
  // the size of its hit box.
  std::vector<IntRect> panels;
};

class BattleHud final : public HudScene {
 public:
  BattleHud() = default;
  ~BattleHud() override;
  BattleHud(const BattleHud&) = delete;
  BattleHud& operator=(const BattleHud&) = delete;

  // The HUD's view over the whole screen (under every HUD window), opened
  // on the display, an empty stack, no drag; the HUD then talks to this
  // scene. The view is `view` (the scene's window, whose slots take the
  // battle's pointer input) or, for null, a plain window of the HUD's own.
  // The banners follow the HUD's showing (null: none).
  void Open(hvgl::IMemoryAllocator* allocator, IntSize screen, SenpouBannerQueue* banners, CWindow* view = nullptr);
  // The windows forgotten, the view closed and let go and the HUD's scene
  // removed: the blocks still used in the allocator the HUD was opened
  // with (0 when it was not open).
  int Close();
  bool is_open() const { return open_; }

  // ---- HudScene.
  CView* HudParent() override { return open_ ? view_ : nullptr; }
  int32_t drag_slot() const override { return drag_slot_; }
  CardClickMemory* card_clicks() override { return &card_clicks_; }
  // A move of the camera (null: none) to the unit, instant 0, ease 1.
  void MoveCameraToUnit(int32_t unit_slot, int32_t kind, uint32_t ms) override;
  void SetCamera(CBtlCamera* camera) { camera_ = camera; }

  // The HUD's windows over the open battle, in this order: the unit focus
  // window; the delegation menu, which edits the battle's delegation rows;
  // the player side's command window (the local form) at the lower left and
  // the other side's at the upper right; the total-info window at the upper
  // left; the mini-map window at the lower right when a host is given (a
  // map without its overview picture plays without it); the menu brought
  // to the front; the card drag sprite; the strength bars; the tooltip
  // balloon; the tactic banners outside the first mode. All hidden. 1, or
  // 0 with what was opened closed again.
  int OpenWindows(BattleState* s, MiniMapWindowHost* minimap_host = nullptr, MiniMapSurroundings* around = nullptr);
  // The banners, the balloon, the bars, the drag sprite, the command
  // windows, the focus window, the stack, the totals, the menu and the
  // mini-map, in this order.
  void CloseWindows();
  // Both command windows shown and enabled or hidden and disabled together,
  // the totals and the tactic banners with them; hidden, their plan glows
  // are dropped and every effect stops. Either way the mini-map window
  // shows (without the council's shown mark) and the field's selection
  // frame goes.
  void ShowCommandWindows(bool show);
  // The screen point of an advice arrow's anchor id (tutorial_advice.h):
  // the total-info or mini-map window's place, or a command window's
  // anchor; (-1, -1) for an unknown id, a window not open or an anchor the
  // window's form lacks.
  IntPoint AdviceAnchorPoint(int32_t id);
  // The delegation menu shows while the player's command window shows and
  // its toggle is on, and is enabled while shown and the HUD's buttons are
  // on; `again` sets it even when its visibility stays (after the stack
  // enabled every window).
  void UpdateDelegationMenu(bool again = false);
  // The HUD's windows at their anchors on a screen of `screen`: the view
  // over the whole screen, the player's command window at the lower left,
  // the other side's at the upper right, the delegation menu, the totals
  // and the mini-map. Nothing before the windows are open.
  void LayoutHudWindows(IntSize screen);
  // Both command windows shown when asked and the opening does not hold
  // them, else hidden; the delegation menu follows.
  void UpdateCommandWindowVisibility(bool show);
  // The picture of a unit's card in its side's command window; null for a
  // missing unit or a window not open.
  COrvexSurface* GetUnitCard(int32_t unit_slot) override;
  // After each step: both windows' cards, marks and panels, the focus
  // window, the plan glows (held while a direction plays), the totals, the
  // mini-map and the strength bars.
  void UpdateHudAfterStep(uint32_t elapsed_ms, bool direction_playing = false);
  // Each command window's secret-plan glow: started at its effect point
  // while its side's plan runs, its tint following the plan's progress,
  // played out when the plan ends and dropped with a hidden window.
  void UpdatePlanGlow(const BattleState& s, uint32_t elapsed_ms);
  // The glow over a side's command window (null: none).
  CEffectAnime* plan_glow(int side) const { return glow_[side & 1]; }
  // The strength bars over the headquarters and gates (opened with the
  // windows when the numeral fonts are there).
  HudStrengthBars& strength_bars() { return bars_; }
  // Where a field point stands on the screen (the bars follow it).
  void SetFieldToScreen(HudStrengthBars::ToScreen to_screen) { to_screen_ = std::move(to_screen); }
  CBtlIninMenu& delegation_menu() { return menu_; }
  CBtlTotalInfoWindow& total_info() { return totals_; }
  // The command window of a side (0 or 1); it shows nothing until opened.
  CBtlCommandWindow& command_window(int side) { return command_[side & 1]; }
  // The window of the side played here (the local form); null before open.
  CBtlCommandWindow* local_command_window();
  // The forts a side holds changed: its opened window's panel follows.
  void ChangeCommandRows(int side, int delta);
  // The battle's start after the council: the player's window shows the
  // plan the player's side carries, and each side's window counts, without
  // animation, the forts that side holds.
  void PrepareCommandWindows(const BattleState& s, const CBtlObjManager& objects);

  // The function window run modally over the HUD: its answer (1 abort,
  // 2 quit, 4 screen settings, 0 close); for the screen settings `mode`
  // (may be null) takes the screen as it stands, the size of the HUD's view
  // and the stored full-screen choice.
  int RunFunctionWindow(ChosenDisplayMode* mode);
  // Every HUD window enabled or disabled together; enabled again, the
  // delegation menu follows the player's toggle, and both command windows
  // forget their hovered card.
  void EnableHudButtons(bool enable);
  // The command windows shown or hidden as ShowCommandWindows does, then
  // every registered window, the strength bars and the tactic banners.
  void ShowHud(bool show);
  // The unit focus window hidden.
  void CloseUnitFocus() { focus_.SetVisible(false); }
  CBtlUnitFocusWindow& unit_focus() { return focus_; }
  // Where the focus window's inputs come from each frame (none: it stays
  // hidden).
  void SetUnitFocusSource(std::function<void(UnitFocusInputs*)> source) { focus_source_ = std::move(source); }
  // The focus window beside the pointer for the focused unit: shown while
  // no card is dragged, the touch timer is not running and the pointer is
  // on the screen; compact unless a command window's card is hovered.
  // Hidden otherwise.
  void UpdateUnitFocusWindow(const UnitFocusInputs& in);
  // No card dragged: slot -1, no grab offset, the drag's end and scroll
  // marks cleared.
  void ResetDragState() override;
  // A drag under way ends without a drop, its sprite hidden.
  void EndUnitDragWithoutDrop();
  // The command windows are held back while the opening plays.
  bool opening_hold() const { return opening_hold_; }
  void SetOpeningHold(bool on) { opening_hold_ = on; }

  // The cards' shared pulse, advanced by each frame's time.
  PulseRecord& pulse() { return pulse_; }
  HudWindowStack& stack() { return stack_; }
  CWindow& view() { return *view_; }
  IntPoint drag_grab() const { return drag_grab_; }
  bool drag_ended() const { return drag_ended_; }
  bool drag_scrolled() const { return drag_scrolled_; }

  // ---- The unit-card drag, carried out by the scene's input (null: a
  // drag does nothing, and no selection frame is hidden); the drag fields
  // and the drag sprite stay here, where the cards read them.
  void SetCardDrag(HudScene* drag) { card_drag_ = drag; }
  // The dragged card's portrait shown at `at` (its top left corner) over
  // every HUD window; moved; hidden again, its own blank picture back as
  // its source. Nothing while the windows are not open.
  void ShowDragSprite(COrvexSurface* portrait, IntPoint at);
  void MoveDragSpriteTo(IntPoint at);
  void HideDragSprite();
  const CImageSprite& drag_sprite() const { return drag_sprite_; }
  void BeginUnitDrag(CBtlDruggableButton* button) override {
    if (card_drag_ != nullptr) card_drag_->BeginUnitDrag(button);
  }
  void MoveDragSprite(const RoutedInput& input) override {
    if (card_drag_ != nullptr) card_drag_->MoveDragSprite(input);
  }
  void EndUnitDrag(CBtlDruggableButton* button) override {
    if (card_drag_ != nullptr) card_drag_->EndUnitDrag(button);
  }
  void SetDragState(int32_t slot, IntPoint grab, bool ended) {
    drag_slot_ = slot;
    drag_grab_ = grab;
    drag_ended_ = ended;
  }

  // ---- The mini-map window (opened with the others).
  CBtlMiniMapWindow& minimap() { return minimap_; }
  // Shown for the war council, or hidden again.
  void ShowMiniMap() {
    if (minimap_.opened()) minimap_.Show();
    FollowWindowVisibility();
  }
  void HideMiniMap() override {
    if (minimap_.opened()) minimap_.Hide();
    CloseUnitFocus();
    FollowWindowVisibility();
  }
  bool IsMiniMapShown() override { return minimap_.opened() && minimap_.shown(); }
  void ClearMiniMapPress() override { minimap_.ClearPress(); }

 private:
  int OpenTotalInfo(const BattleState& s, IntSize screen);
  // The mini-map window at its anchor, hidden; 1, or 0 (nothing registered
  // when the map has no overview picture).
  int OpenMiniMap(int32_t map_number, MiniMapWindowHost* host, MiniMapSurroundings* around);
  // Both command windows shown or hidden, their glows dropped when hidden;
  // the menu follows.
  void SetCommandWindowsShown(bool show);
  // Every registered window but the menu: disabled while hidden, enabled
  // while shown and the HUD's buttons are on.
  void FollowWindowVisibility();
  // The glow of the window of `side` hidden, stopped and dropped.
  void DropPlanGlow(int side);
  // The totals' per-frame state: pause and speed, the attacked
  // headquarters' blink, the values.
  void UpdateTotalInfo(uint32_t elapsed_ms);

  CWindow own_view_;
  CWindow* view_ = &own_view_;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  HudWindowStack stack_;
  SenpouBannerQueue* banners_ = nullptr;
  CBtlCamera* camera_ = nullptr;
  CardClickMemory card_clicks_;
  CBtlCommandWindow command_[2];
  CBtlIninMenu menu_;
  CBtlTotalInfoWindow totals_;
  int local_side_ = 0;
  PulseRecord pulse_;
  bool open_ = false;
  bool opening_hold_ = false;
  // EnableHudButtons' last word.
  bool buttons_enabled_ = true;
  int32_t drag_slot_ = -1;
  IntPoint drag_grab_{0, 0};
  bool drag_ended_ = false;
  bool drag_scrolled_ = false;
  HudScene* card_drag_ = nullptr;
  CBtlMiniMapWindow minimap_;
  CBtlUnitFocusWindow focus_;
  std::function<void(UnitFocusInputs*)> focus_source_;
  UnitFocusInputs focus_inputs_;
  CEffectAnime* glow_[2] = {};
  // The balloon was made by this HUD (and goes with it).
  bool own_balloon_ = false;
  HudStrengthBars bars_;
  HudStrengthBars::ToScreen to_screen_;
  // The dragged card's picture: a blank one of its own between drags.
  CImageSprite drag_sprite_;
};

}  // namespace battle
