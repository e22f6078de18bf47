// The mini-map window: the HUD window in the lower right corner that holds
// the battlefield's overview picture and, below it, the zoom button and
// the skip / general retreat / forfeit button. A press or drag on the
// picture moves the camera there, a right click orders the selected units
// to that spot. In a battle that started online the skip button forfeits
// after a yes/no question that stays open while the battle runs: the
// window reads its answer on each frame.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "battle/field/geometry.h"
#include "battle/presentation/hud/hud_window_base.h"
#include "battle/presentation/hud/minimap_renderer.h"

class CYNWindow;

namespace battle {

// ---- Layout constants.
inline constexpr int32_t kMiniMapWindowPart = 2123;
inline constexpr IntPoint kMiniMapPictureAt{44, 29};
inline constexpr int32_t kMiniMapZoomInId = 0x20000;
inline constexpr int32_t kMiniMapZoomOutId = 0x20001;
inline constexpr int32_t kMiniMapSkipId = 0x20002;
inline constexpr int32_t kMiniMapZoomInParts = 2190;
inline constexpr int32_t kMiniMapZoomOutParts = 2186;
inline constexpr int32_t kMiniMapSkipParts = 2004;
inline constexpr IntPoint kMiniMapZoomAt{42, 225};
inline constexpr IntPoint kMiniMapSkipAt{146, 225};
inline constexpr int32_t kMiniMapSkippingHeight = 224;
inline constexpr int32_t kForfeitQuestion = 6198;
inline constexpr int kAlertMarkerEffect = 53;
inline constexpr int kMiniMapHideSound = 3;
// The battle commands the skip button issues.
inline constexpr int32_t kMiniMapRetreatCommand = 14;
inline constexpr int32_t kMiniMapForfeitCommand = 15;

// The five buttons in the order EnableButtons walks them.
enum MiniMapButton : int {
  kMiniMapSkip = 0,
  kMiniMapZoomIn = 1,
  kMiniMapZoomOut = 2,
  kMiniMapShownZoomIn = 3,
  kMiniMapShownZoomOut = 4,
  kMiniMapButtonCount = 5,
};

// What the window reads and asks of the battle; the scene gives the real
// one, tests a double.
class MiniMapWindowHost {
 public:
  virtual ~MiniMapWindowHost() = default;
  // The battle is being skipped to its end.
  virtual bool Skipping() = 0;
  // The battle mode now and at the battle's start.
  virtual int32_t Mode() = 0;
  virtual int32_t StartMode() = 0;
  virtual bool Tutorial() = 0;
  // The player's commander code (-1: none) and side.
  virtual int32_t CommanderCode() = 0;
  virtual int32_t PlayerSide() = 0;
  virtual bool CanForfeit(int side) = 0;
  virtual bool InputBlocked() = 0;
  // The camera's zoom level, and the switch to the other one.
  virtual int32_t Zoom() = 0;
  virtual void ToggleZoom() = 0;
  // The operation type setting (0: mouse).
  virtual int32_t OperationType() = 0;
  // The sides played on this machine, one bit each.
  virtual uint32_t LocalSideMask() = 0;
  // The game window is active and Ctrl is down.
  virtual bool CtrlHeld() = 0;
  virtual void OrderSelectedUnits(FieldPos at, int side, bool waypoint) = 0;
  virtual void IssueCommand(int32_t type, int32_t param, int side, int immediate) = 0;
  virtual void PlaySound(int id) = 0;
  // The scene's forfeit-question flag.
  virtual void SetForfeitAsked(bool on) = 0;
  virtual void CloseDelegationMenu() = 0;
  // A field position to a screen point.
  virtual MeshPoint FieldToScreen(FieldPos at) = 0;
  virtual MeshPoint MapOffset() = 0;
};

// The tooltip text of a button id: the zoom texts, and for the skip button
// "スキップ" without a player commander, "中断" in the tutorial, else
// "総退却"; null for any other id.
const char* MiniMapTooltipText(int32_t id, bool has_commander, bool tutorial);

class CBtlMiniMapWindow final : public CBtlMoveWindow {
 public:
  CBtlMiniMapWindow();
  ~CBtlMiniMapWindow() override;

  // The window over part 2123 at `position`, the picture of the map at
  // (44, 29), the five buttons and, for a battle that started online, the
  // forfeit question. 1, or 0 on the first failure (what was made is left
  // for ReleaseSprite). While skipping the window is 224 high and its
  // buttons are hidden and disabled.
  int Open(hvgl::IMemoryAllocator* allocator, HudWindowStack* stack, IntPoint position, int32_t map_number,
           MiniMapWindowHost* host, MiniMapSurroundings* around);
  bool opened() const { return opened_; }

  // Shown for the war council (only the shown zoom buttons) or hidden
  // again (the tooltip too).
  void Show();
  void Hide();
  bool shown() const { return m_shown != 0; }
  void EnableButtons(bool on);
  // The forfeit question closed when it is open, the message window too.
  void CloseMenu();
  // Effect 53 on the mini-map at the marker of a field position.
  void PlayAlertMarker(FieldPos at);
  // Both press flags cleared (a left release anywhere on the HUD).
  void ClearPress();

  // ---- CBtlMoveWindow.
  void SetVisible(bool show) override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnRButtonUp(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  // The picture redrawn; the skip button's clickability and the forfeit
  // question's answer.
  void Update() override;
  void SetZ(int32_t z) override;
  void ReleaseSprite() override;

  BtlMiniMapRenderer& renderer() { return m_renderer; }
  CBtlButton* button(int which) const { return buttons_[which].get(); }
  CYNWindow* confirm() const { return m_confirm.get(); }
  int32_t pressed() const { return m_pressed; }

 private:
  void SkipAction();
  void ShowTooltip(int32_t id);
  static void HideTooltip();

  BtlMiniMapRenderer m_renderer;
  int32_t m_pressed = 0;
  int32_t m_shown = 0;
  std::unique_ptr<CBtlButton> buttons_[kMiniMapButtonCount];
  std::unique_ptr<CYNWindow> m_confirm;
  bool confirm_open_ = false;
  bool opened_ = false;
  MiniMapWindowHost* host_ = nullptr;
};

// The shared battle tooltip hidden (nothing without one).
void HideBattleTooltip();

// The host in the program: the current world's battle and the scene's
// input, HUD and map view.
class SceneMiniMapHost final : public MiniMapWindowHost {
 public:
  explicit SceneMiniMapHost(BattleScene* scene) : scene_(scene), around_(scene) {}
  bool Skipping() override;
  int32_t Mode() override;
  int32_t StartMode() override;
  bool Tutorial() override;
  int32_t CommanderCode() override;
  int32_t PlayerSide() override;
  bool CanForfeit(int side) override;
  bool InputBlocked() override;
  int32_t Zoom() override;
  void ToggleZoom() override;
  int32_t OperationType() override;
  uint32_t LocalSideMask() override;
  bool CtrlHeld() override;
  void OrderSelectedUnits(FieldPos at, int side, bool waypoint) override;
  void IssueCommand(int32_t type, int32_t param, int side, int immediate) override;
  void PlaySound(int id) override;
  void SetForfeitAsked(bool on) override { forfeit_asked_ = on; }
  void CloseDelegationMenu() override;
  MeshPoint FieldToScreen(FieldPos at) override { return around_.FieldToScreen(at); }
  MeshPoint MapOffset() override { return around_.MapOffset(); }

  bool forfeit_asked() const { return forfeit_asked_; }
  SceneMiniMapSurroundings& surroundings() { return around_; }

 private:
  BattleScene* scene_;
  SceneMiniMapSurroundings around_;
  bool forfeit_asked_ = false;
};

}  // namespace battle
