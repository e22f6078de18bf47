// The unit focus window: the small panel that follows the pointer over a
// unit during a battle. For the focused unit it shows the officer's name,
// up to five action and status icons, the officer's three abilities, the
// unit's attack, defence and headquarters-attack values, the cost, name and
// picture of the officer's tactic, the ten battle skills (had or not) and
// the target of the unit's current order.
//
// Two frames are drawn once at open: the full one (196 x 186, with the
// tactic picture), shown while a command window's card is hovered, and the
// compact one (196 x 150) otherwise. The name, tactic, skills and cost are
// redrawn only when the shown unit changes and the target text only when
// the target changes; icons and the six values follow every call.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"
#include "ui/sprites/digit_sprites.h"
#include "ui/sprites/sprite_kinds.h"

namespace battle {

class CUnitFormation;
class IBtlFocusableObj;

// ---- Layout constants (window pixels).
inline constexpr IntSize kFocusFullSize{196, 186};
inline constexpr IntSize kFocusCompactSize{196, 150};
// The compact frame moves its lower rows up by this much.
inline constexpr int32_t kFocusCompactRise = 36;
inline constexpr uint32_t kFocusWindowZ = 0x2FF01;
inline constexpr int32_t kFocusWindowId = 0x40000;
inline constexpr int32_t kFocusGroup = 135;
inline constexpr int32_t kFocusFrameFirst = 774, kFocusFrameLast = 782;
inline constexpr int32_t kFocusDividerFirst = 675, kFocusDividerLast = 677;
inline constexpr int32_t kFocusLabelBoxFirst = 1162, kFocusLabelBoxLast = 1164;
inline constexpr IntRect kFocusDividers[2] = {{8, 23, 180, 8}, {8, 61, 180, 8}};
// Label boxes 0..7 (label 7 rises in the compact frame) and their images.
inline constexpr IntRect kFocusLabelBoxes[8] = {{10, 32, 52, 14}, {72, 32, 52, 14},  {134, 32, 52, 14},
                                                {10, 48, 52, 14}, {72, 48, 52, 14},  {134, 48, 52, 14},
                                                {88, 70, 73, 14}, {10, 160, 115, 16}};
inline constexpr int32_t kFocusLabelParts[8] = {2288, 2289, 2290, 2291, 2292, 2293, 2294, 2295};
inline constexpr IntSize kFocusLabelSizes[8] = {{28, 16}, {28, 16}, {28, 16}, {28, 16},
                                                {28, 16}, {28, 16}, {56, 16}, {32, 16}};
// Digits 0..5 (three each) and digit 6 (two), left-aligned.
inline constexpr IntPoint kFocusDigitsAt[7] = {{41, 32},  {103, 32}, {165, 32}, {41, 48},
                                               {103, 48}, {165, 48}, {147, 70}};
inline constexpr int32_t kFocusDigitCounts[7] = {3, 3, 3, 3, 3, 3, 2};
inline constexpr int32_t kFocusDigitFont = 0;
inline constexpr int32_t kFocusValueMax = 999;
inline constexpr IntRect kFocusNameRect{8, 7, 80, 20};
inline constexpr IntRect kFocusTargetRect{45, 160, 80, 16};
// The target text is drawn at 100 x 20 and scaled into 80 x 16.
inline constexpr IntSize kFocusTargetTextSize{100, 20};
inline constexpr IntRect kFocusTacticNameRect{8, 69, 76, 16};
inline constexpr IntRect kFocusTacticPictureRect{14, 89, 168, 32};
inline constexpr int32_t kFocusSkillX[5] = {8, 44, 80, 116, 152};
inline constexpr int32_t kFocusSkillY[2] = {123, 141};
inline constexpr IntSize kFocusSkillSize{36, 16};
inline constexpr int32_t kFocusTacticNameFirst = 2326;
inline constexpr int32_t kFocusTacticPictureFirst = 2393;
inline constexpr int32_t kFocusTacticLast = 66;
// Battle skill k (10..19) shows part kFocusSkillFirst + 2 (k - 10) when
// had, the next part when not.
inline constexpr int32_t kFocusSkillFirst = 2306;
// Icons k = 0..4 at (166 - 22 k, 9), 20 x 20; the status kinds' parts.
inline constexpr int32_t kFocusIconRightX = 166, kFocusIconStep = 22, kFocusIconY = 9;
inline constexpr IntSize kFocusIconSize{20, 20};
inline constexpr int32_t kFocusStatusParts[5] = {2073, 2081, 2084, 2086, 2083};
// Digit tints: neutral, a bonus, a loss.
inline constexpr uint32_t kFocusTintNeutral = 0x3F3F372Fu;
inline constexpr uint32_t kFocusTintUp = 0x3F2D3C3Fu;
inline constexpr uint32_t kFocusTintDown = 0x3F3F170Eu;

// The tint of a value by the sign of its change.
constexpr uint32_t FocusDigitTint(int32_t change) {
  return change > 0 ? kFocusTintUp : change < 0 ? kFocusTintDown : kFocusTintNeutral;
}

class CBtlUnitFocusWindow final : public CView {
 public:
  CBtlUnitFocusWindow() = default;
  ~CBtlUnitFocusWindow() override;
  CBtlUnitFocusWindow(const CBtlUnitFocusWindow&) = delete;
  CBtlUnitFocusWindow& operator=(const CBtlUnitFocusWindow&) = delete;

  // Loads group 135 and builds the window under `parent` (it takes no
  // input), both frames, the digits, panel, name, target and icon sprites;
  // hidden. 1, or 0 (nothing kept) without an allocator or when the window
  // sprite cannot be made; a frame or piece that cannot be made is left
  // empty.
  int Open(hvgl::IMemoryAllocator* allocator, CView* parent);
  bool opened() const { return opened_; }
  // Fills the window for the unit, places it at `at` and shows it; a
  // missing unit or officer person leaves the window as it is.
  void ShowForUnit(CUnitFormation* unit, IntPoint at, bool compact);
  // 1 with the window sprite's size; 0 with (-1, -1) when there is none.
  int GetSpriteSize(int32_t* w, int32_t* h) const;
  void MoveTo(IntPoint at) { SetRect({at.x, at.y, m_w, m_h}); }
  void SetVisible(bool visible) override;
  // Gives everything back (battle close); Open may follow.
  void ReleaseSprite();

  // ---- What the tests read.
  const DigitSprites& digits(int k) const { return digits_[k]; }
  const CImageSprite& icon(int k) const { return icons_[k]; }
  bool icon_active(int k) const { return icon_active_[k]; }
  const CImageSprite& panel(int k) const { return panels_[k]; }
  const CFontSprite& name_sprite() const { return name_; }
  const CFontSprite& target_sprite() const { return target_; }
  const CUnitFormation* shown_unit() const { return unit_; }
  int32_t name_draws() const { return name_draws_; }
  bool compact() const { return compact_; }
  int32_t shown_value(int k) const { return values_[k]; }
  uint32_t shown_tint(int k) const { return tints_[k]; }
  bool cost_shown() const { return digits_[6].m_shown != 0; }

 private:
  void DrawFrame(COrvexSurface** frame, IntSize size, int32_t rise);
  void UpdateIcons(const CUnitFormation& unit);
  void UpdateNumbers(const CUnitFormation* unit);
  void ShowTacticAndSkills(const CUnitFormation& unit);
  void ShowName(const CUnitFormation& unit);
  void ShowOrderTarget(const IBtlFocusableObj* target);
  // `text` drawn at `text_size` into the scratch surface and scaled into
  // the sprite's own surface at `to`.
  void DrawTextPanel(CFontSprite* sprite, COrvexSurface* scratch, const char* text, IntRect to);
  void ApplyLayout(bool full);

  bool opened_ = false;
  bool compact_ = true;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
  COrvexSurface* full_frame_ = nullptr;
  COrvexSurface* compact_frame_ = nullptr;
  // Cached text surfaces: the name's 80 x 20 and the target's 100 x 20.
  COrvexSurface* name_scratch_ = nullptr;
  COrvexSurface* target_scratch_ = nullptr;
  CImageSprite icons_[5];
  bool icon_active_[5] = {};
  // The shown unit has a tactic whose cost digit 6 shows.
  bool has_cost_ = false;
  DigitSprites digits_[7];
  int32_t values_[7] = {};
  uint32_t tints_[6] = {};
  // [0] tactic name, [1] tactic picture, [2..11] battle skills.
  CImageSprite panels_[12];
  CFontSprite name_;
  CFontSprite target_;
  const CUnitFormation* unit_ = nullptr;
  const IBtlFocusableObj* target_obj_ = nullptr;
  int32_t name_draws_ = 0;
};

}  // namespace battle
