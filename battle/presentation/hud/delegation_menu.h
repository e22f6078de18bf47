// The delegation menu: the small HUD window that shows and edits, duty by
// duty, whether the battle AI acts for the units of one commander group
// (movement and attack, tactics, the secret plan, duels). Each row holds
// an automatic and a manual button in a single-choice group; a click hands
// the choice for the group the menu edits to the menu's table, which in
// the battle issues it as a delegation command: the battle's delegation
// table changes at the next command phase, where the replay changes it
// too, and the AI reads the choice on its next pass.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "battle/presentation/hud/hud_window_base.h"
#include "ui/widgets/group_button.h"

namespace battle {

// ---- Layout constants.
inline constexpr int32_t kDelegationMenuPart = 2133;
inline constexpr int kDelegationRows = 4;
inline constexpr int kDelegationModes = 2;  // 0 automatic, 1 manual
inline constexpr int32_t kModeButtonBase = 0x5000;
inline constexpr int32_t kDelegationCloseId = 0x5100;
inline constexpr uint32_t kDelegationGroupZ = 0x80001;
inline constexpr uint32_t kDelegationButtonZ = 0x80002;
inline constexpr IntRect kDelegationRowRect{139, 14, 188, 36};
inline constexpr int32_t kDelegationRowStep = 39;
inline constexpr IntRect kModeButtonRects[kDelegationModes] = {{4, 0, 80, 36}, {84, 0, 80, 36}};
inline constexpr int32_t kModeButtonImageBases[kDelegationModes] = {374, 398};
inline constexpr IntRect kDelegationCloseRect{103, 188, 110, 36};
inline constexpr int32_t kDelegationCloseImageBase = 362;

constexpr int32_t GetModeButtonId(int row, int mode) { return kModeButtonBase + row + 4 * mode; }
constexpr int GetRowOfId(int32_t id) { return (id - kModeButtonBase) % 4; }
constexpr int GetModeOfId(int32_t id) { return (id - kModeButtonBase) / 4; }
constexpr bool IsModeButtonId(int32_t id) {
  return id >= kModeButtonBase && id < kModeButtonBase + kDelegationRows * kDelegationModes;
}

// The delegation table as the menu sees it: rows of four duties (0
// automatic, 1 manual) by group number, side * 10 + page. `mode` reads a
// duty's mode as the player last chose it; `choose` records a choice.
struct DelegationTableRef {
  std::function<int32_t(int32_t group, int duty)> mode;
  std::function<void(int32_t group, int duty, int32_t mode)> choose;
  int32_t groups = 0;
};

class CBtlIninMenu final : public CBtlMoveWindow {
 public:
  CBtlIninMenu() = default;
  ~CBtlIninMenu() override;

  // The window over part 2133 at `position`, its four row groups with
  // their two mode buttons and the close button; hidden. 0 (nothing
  // kept) when the window cannot be made.
  int Open(IntPoint position, hvgl::IMemoryAllocator* allocator, HudWindowStack* stack, DelegationTableRef table);
  bool opened() const { return opened_; }

  // The group whose rows the menu edits.
  void SetGroupIndex(int32_t group) { group_ = group; }
  int32_t group() const { return group_; }
  // The row shows the mode as chosen, without a click.
  void SetDelegationMode(int row, int mode);
  // The group's four rows shown.
  void ShowGroupModes(int32_t group);
  void SetModeButtonsClickable(bool on);
  // What closing the menu also does (the command window's toggle let go).
  void SetOnClose(std::function<void()> on_close) { on_close_ = std::move(on_close); }

  void SetVisible(bool show) override;
  int OnEvent(const ViewEvent& event) override;
  void Update() override {}
  void SetZ(int32_t z) override;
  void ReleaseSprite() override;

  CBtlStrButton& mode_button(int row, int mode) { return modes_[row * kDelegationModes + mode]; }
  CBtlStrButton& close_button() { return close_; }
  CGroupButton& row_group(int row) { return rows_[row]; }

 private:
  friend void CloseDelegationMenu(CBtlIninMenu* menu);

  CGroupButton rows_[kDelegationRows];
  CBtlStrButton modes_[kDelegationRows * kDelegationModes];
  CBtlStrButton close_;
  bool opened_ = false;
  int32_t group_ = 0;
  DelegationTableRef table_;
  std::function<void()> on_close_;
};

// Hides the menu and lets the command window's delegation toggle go.
void CloseDelegationMenu(CBtlIninMenu* menu);

}  // namespace battle
