// The command window: each battle side's panel of unit cards. The local
// player's large window (form 1) selects units, uses their tactics, fires
// the secret plan, binds cards to the digit keys 1 to 6 under key-group
// frames and reorders cards by dragging; the opponent's small window
// (form 0) only shows its cards and plan button. Both hold the side's
// commander gauge and fort panel.
//
// A side's units are grouped by commander: a unit's group is side * 10 +
// page, and a page shows one group's cards, six at most.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "battle/presentation/hud/gauge_panel.h"
#include "battle/presentation/hud/hud_window_base.h"
#include "battle/presentation/hud/unit_card.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/image_button.h"

namespace battle {

class CBtlIninMenu;
class CUnitFormation;
struct BattleState;

// ---- Layout constants.
inline constexpr int kFormOther = 0;
inline constexpr int kFormLocal = 1;
inline constexpr int32_t kCommandWindowParts[2] = {2111, 2110};
inline constexpr IntPoint kBackgroundOffset[2] = {{0, 4}, {0, 19}};
inline constexpr IntPoint kFirstCardCell[2] = {{102, 4}, {118, 19}};
inline constexpr int32_t kCardColumnStep = 58;
inline constexpr IntSize kCardDropCell{57, 59};
inline constexpr int32_t kCardDropCentre = 24;
inline constexpr int32_t kPlanButtonId = 256;
inline constexpr int32_t kNextPageButtonId = 257;
inline constexpr int32_t kDelegateToggleId = 258;
inline constexpr int32_t kKeyFrameIdBase = 512;
inline constexpr int kKeyGroups = 6;
inline constexpr IntRect kPlanButtonRect[2] = {{14, 0, 92, 84}, {4, 19, 120, 108}};
inline constexpr IntRect kNextPageRect[2] = {{455, 44, 40, 40}, {470, 83, 40, 40}};
inline constexpr IntRect kDelegateToggleRect{480, 44, 40, 40};
inline constexpr int32_t kNextPageParts[kButtonStateCount] = {1933, 1934, 1934, 1935, 1936, 1936};
inline constexpr int32_t kDelegateToggleParts[kButtonStateCount] = {1953, 1954, 1955, 1956, 1957, 1957};
inline constexpr int32_t kOtherPlanPart = 2066;
inline constexpr int32_t kBlankPlanPart = 1948;
inline constexpr int32_t kPlanIconFirstPart = 2195;
inline constexpr int32_t kPlanGaugeParts[2][2] = {{2120, 2121}, {2118, 2119}};  // by form: background, fill
inline constexpr int32_t kPlanGaugeInset = 7;
// The plan plate: the plan's name and icon over a framed box, shown above
// (the local window) or below (the other) the plan button while the
// pointer is over it, above every HUD window.
inline constexpr IntSize kPlanPlateSize{174, 70};
inline constexpr IntPoint kPlanPlateOffset[2] = {{0, 100}, {0, -80}};  // by form
inline constexpr uint32_t kPlanPlateZ = 0x2FF01;
inline constexpr int32_t kPlanPlateFrameFirst = 774, kPlanPlateFrameLast = 782;
inline constexpr int32_t kPlanPlateBarFirst = 636, kPlanPlateBarLast = 638;
inline constexpr IntRect kPlanPlateBar{10, 23, 154, 8};
inline constexpr IntRect kPlanPlateName{8, 7, 120, 20};
inline constexpr IntPoint kPlanPlateIconAt{10, 33};
inline constexpr int32_t kPlanPlateIconFirst = 2286;
// The key sheet: six columns of 64, three state rows of 104.
inline constexpr IntSize kKeySheetSize{384, 312};
inline constexpr int32_t kKeySheetColumn = 64;
inline constexpr int32_t kKeyFrameHeight = 104;
inline constexpr int32_t kKeyFrameY = -4;
inline constexpr int32_t kKeyFrameParts[3] = {1945, 1946, 1947};
inline constexpr int32_t kKeyDigitsPart = 2117;
inline constexpr IntSize kKeyDigit{20, 16};
inline constexpr IntPoint kKeyDigitAt{10, 4};
inline constexpr int32_t kKeyFrameEdge = 32;  // the left and right pieces' width
inline constexpr int32_t kKeyFrameRightX = 90;
// The double click on a card.
inline constexpr uint32_t kCardDoubleClickMs = 300;
inline constexpr uint32_t kCardCameraMoveMs = 1000;
inline constexpr int32_t kCardCameraMoveKind = 2;

// The plan button's first image part for a plan kind; -1 outside 10..19
// (the blank part shows then, and the button cannot be pressed).
constexpr int32_t GetPlanIconBase(int32_t kind) {
  return kind >= 10 && kind <= 19 ? kPlanIconFirstPart + 4 * (kind - 10) : -1;
}
// A key-group frame's width over n cards.
constexpr int32_t KeyFrameWidth(int32_t n) { return kCardColumnStep * n + 6; }

// Where a card stands on its page and the digit key it is bound to (-1:
// none).
struct CardPlace {
  int32_t column = -1;
  int32_t key = -1;
};
// Card s moved beside card t (after it, or before it); the cards between
// them close the gap toward s's old column.
void MoveCardColumn(CardPlace page[kCardSlots], int s, int t, bool after);

// What the command windows share: the last clicked card's time and unit
// and whether the double-click test is armed.
struct CardClickMemory {
  uint32_t last_ms = 0;
  const CUnitFormation* last_unit = nullptr;
  bool armed = true;
};

class CBtlCommandWindow final : public CBtlMoveWindow {
 public:
  CBtlCommandWindow() = default;
  ~CBtlCommandWindow() override;

  // The window of `side` in `form` at `position`: its cards from the
  // world's units of that side, its buttons, key-group frames and gauge
  // panel. 0 (nothing kept) when the window cannot be made.
  int Open(int form, int side, IntPoint position, hvgl::IMemoryAllocator* allocator, HudWindowStack* stack);
  bool opened() const { return opened_; }

  // Once per frame: the cards, the hover marks, the gauge's pips and the
  // panel's animations. `pulse` is the selection mark's throb
  // (GetPulseValue of 128).
  void RefreshUnitRows(uint32_t elapsed_ms, int32_t pulse);
  // Every card's kind icon picked anew (a unit was routed).
  void UpdateUnitCards();
  // The side's forts held changed by `delta` (animated).
  void ChangeFortCount(int32_t delta);
  BtlGaugePanel& gauge_panel() { return panel_; }

  // The delegation menu this window's toggle opens (the local window's).
  void SetDelegationMenu(CBtlIninMenu* menu) { menu_ = menu; }
  bool IsDelegateToggleOn() const;
  void ReleaseDelegateToggle();

  // The card drag: the dragged slot of a portrait button of the current
  // controlled page (its portrait and the grab offset), else -1; the drop
  // at client point (x, y).
  int32_t HitUnitCard(const CView* button, COrvexSurface** portrait, IntPoint* grab) const;
  void DropUnitCard(int32_t s, const CView* button, int32_t x, int32_t y);
  COrvexSurface* FindUnitButtonSurface(int32_t unit_slot);

  // The keys.
  void SelectNextPage();
  void HandleEnterKey();
  void BindSelectionToKey(int32_t k);
  void PressUnitKey(int32_t k) { SelectKeyGroup(kKeyFrameIdBase + k, true); }
  void UseTacticOfColumn(int32_t k);
  // The camera moves to the unit of the current page's column k (F1..F6).
  void FocusUnitOfKey(int32_t k);

  // The secret-plan button.
  void SetSecretPlanIcon(int32_t kind);
  void EnablePlanButton(bool on);
  void DrawPlanGauge(int32_t percent);
  // The plate of plan `plan` (a plan record's index), hidden until the
  // pointer is over the plan button; nothing without the record. A plan
  // outside 10..19 has no icon on its plate.
  void ShowSecretPlanPlate(int32_t plan);
  // The plate shown (when there is one and the window shows; in the other
  // window only while its plan button cannot be clicked) or hidden.
  void ShowPlanPlate(bool show);
  const CImageSprite& plan_plate() const { return plate_; }

  // Screen points the tutorial's arrows and the plan's effect use.
  IntPoint GetAnchorLeft() const;
  IntPoint GetAnchorRight() const;
  IntPoint GetAnchorRow0() const { return RowAnchor(0); }
  IntPoint GetAnchorRow1() const { return RowAnchor(40); }
  IntPoint GetAnchorRow2() const { return RowAnchor(90); }
  IntPoint GetEffectPoint() const;

  // ---- CBtlMoveWindow.
  void SetVisible(bool show) override;
  void OnMouseLeave() override;
  int OnEvent(const ViewEvent& event) override;
  void Update() override {}
  void SetZ(int32_t z) override;
  void ReleaseSprite() override;

  // ---- What the window shows.
  int form() const { return form_; }
  int side() const { return side_; }
  int32_t current_page() const { return page_; }
  int32_t page_count(int32_t page) const { return counts_[page]; }
  const CardPlace& place(int32_t page, int32_t slot) const { return places_[page][slot]; }
  BtlUnitCard& card(int32_t page, int32_t slot) { return cards_[page][slot]; }
  CBtlButton* plan_button() { return buttons_[0]; }
  CBtlButton* next_page_button() { return buttons_[1]; }
  CBtlButton* delegate_toggle() { return buttons_[2]; }
  CScalableButton* key_frame(int k) { return keys_[k]; }
  const COrvexSurface& key_sheet() const { return key_sheet_; }
  const CUnitFormation* hovered_unit() const { return hovered_; }
  int32_t plan_icon_base() const { return plan_base_; }
  IntPoint CardCell(int32_t column) const;
  // The cards of a page bound to a key.
  int32_t CountKeyMembers(int32_t page, int32_t key) const;

 private:
  void BuildCards();
  void CreateButtons();
  void CreateKeyFrames();
  void DrawKeyGroupFrame(int32_t x, int32_t y, int32_t k, int32_t n);
  void ArrangeCards();
  void ShowPage();
  void UpdatePageButton();
  void RefreshCards(uint32_t elapsed_ms, int32_t pulse);
  void MarkHoveredUnit();
  void OnClick(int32_t id);
  void OnHover(int32_t id);
  void ClickUnitCard(int32_t slot);
  void SelectKeyGroup(int32_t id, bool toggle);
  void CheckCardDoubleClick(int32_t id);
  void ClearHover();
  // The card of the current page in column k; null for none.
  BtlUnitCard* CardInColumn(int32_t k);
  bool IsControlledPage(int32_t page) const;
  bool IsVisible() const;
  bool IsControlledGroup(int32_t group) const;
  IntPoint RowAnchor(int32_t dy) const;
  IntPoint Absolute(IntPoint p) const;

  int form_ = kFormOther;
  int side_ = 0;
  bool opened_ = false;
  CBtlButton* buttons_[3] = {};
  CScalableButton* keys_[kKeyGroups] = {};
  COrvexSurface key_sheet_;
  CImageSprite plate_;
  CardPlace places_[kCardPages][kCardSlots];
  int32_t counts_[kCardPages] = {};
  BtlUnitCard cards_[kCardPages][kCardSlots];
  CBtlIninMenu* menu_ = nullptr;
  int32_t page_ = -1;
  BtlGaugePanel panel_;
  CUnitFormation* hovered_ = nullptr;
  int32_t plan_base_ = -1;
};

}  // namespace battle
