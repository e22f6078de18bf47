/*
 * Builds and runs a pop-up menu of rows, each a group of two exclusive mode buttons, with a close
 * button below the same window. Open makes everything hidden; ShowGroupModes then reads a group's
 * modes from the table and marks one button per row. Clicks come back to OnEvent as button ids,
 * which are split into row and mode and handed to the table's choose callback. ReleaseSprite
 * undoes Open, and opened_ tells both it and the destructor whether there is anything to undo.
 */
#include "battle/presentation/hud/delegation_menu.h"

#include <utility>

#include "battle/presentation/hud/hud_parts.h"
#include "graphics/skin/framed_box.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "ui/widgets/button_styles.h"

namespace battle {

namespace {

constexpr uint32_t kChecked = kViewCheckedOrCatchAll;
constexpr uint32_t kHeld = kViewOpenOrPressed;
const char* const kModeCaptions[kDelegationModes] = {"自動"_sj, "手動"_sj};

void CaptionButton(CView* parent, uint32_t z, CBtlStrButton* b, const IntRect& rect, int32_t id, int32_t base,
                   const char* caption, hvgl::IMemoryAllocator* allocator) {
  SetupStrButton(parent, z, b, rect, id, allocator);
  SetStrButtonImagesFromBase(base, b);
  // The caption's rectangle is relative to the button, so it starts at 0, 0 and not at the
  // button's place in its parent.
  const IntRect whole{0, 0, rect.w, rect.h};
  b->SetCaption(caption, &whole, 2);
  b->SetClickable(true);
}

}  // namespace

CBtlIninMenu::~CBtlIninMenu() {
  if (opened_) ReleaseSprite();
}

// A failed Create returns before the table is taken or image groups are loaded, so there is
// nothing to roll back. opened_ is set last; until then SetDelegationMode does nothing.
int CBtlIninMenu::Open(IntPoint position, hvgl::IMemoryAllocator* allocator, HudWindowStack* stack,
                       DelegationTableRef table) {
  if (Create(kDelegationMenuPart, position, allocator, stack) == 0) return 0;
  table_ = std::move(table);
  LoadImageGroups10To21(1);
  LoadImageGroups6To9(1);
  for (int r = 0; r < kDelegationRows; ++r) {
    CGroupButton& g = rows_[r];
    g.Setup(kDelegationModes, allocator, kDelegationGroupZ,
            {kDelegationRowRect.x, kDelegationRowRect.y + kDelegationRowStep * r, kDelegationRowRect.w,
             kDelegationRowRect.h},
            this);
    AttachChildView(&g, this);
    for (int m = 0; m < kDelegationModes; ++m) {
      CBtlStrButton& b = mode_button(r, m);
      CaptionButton(&g, kDelegationButtonZ, &b, kModeButtonRects[m], GetModeButtonId(r, m), kModeButtonImageBases[m],
                    kModeCaptions[m], allocator);
      g.AddMember(&b);
    }
  }
  CaptionButton(this, kDelegationButtonZ, &close_, kDelegationCloseRect, kDelegationCloseId, kDelegationCloseImageBase,
                "閉"_sj, allocator);
  // Set-up only names the parent: the button joins the menu's children so
  // that presses over it find it.
  AttachChildView(&close_, this);
  close_.SetEnabled(true);
  for (CGroupButton& g : rows_) AttachSpritesIfWindowOpen(&g);
  AttachSpritesIfWindowOpen(&close_);
  SetVisible(false);
  opened_ = true;
  return 1;
}

// Clears the marks of both buttons in the row, then selects one. An out-of-range row or mode
// leaves the row as it was.
void CBtlIninMenu::SetDelegationMode(int row, int mode) {
  if (!opened_ || row < 0 || row >= kDelegationRows || mode < 0 || mode >= kDelegationModes) return;
  CGroupButton& g = rows_[row];
  for (int m = 0; m < kDelegationModes; ++m) {
    CBtlStrButton& b = mode_button(row, m);
    b.m_flags &= ~(kChecked | kHeld);
    b.Refresh();
  }
  // The group's own record is reset along with the flags, so Select starts from a row with nothing
  // chosen.
  g.m_p_current = nullptr;
  g.m_checked_count = 0;
  CBtlStrButton& chosen = mode_button(row, mode);
  chosen.m_flags |= kChecked;
  g.Select(&chosen, 0);
  chosen.Refresh();
}

// Any nonzero table value counts as mode 1: a stored 3 marks the second button.
void CBtlIninMenu::ShowGroupModes(int32_t group) {
  if (!table_.mode || group < 0 || group >= table_.groups) return;
  for (int r = 0; r < kDelegationRows; ++r) SetDelegationMode(r, table_.mode(group, r) != 0 ? 1 : 0);
}

void CBtlIninMenu::SetModeButtonsClickable(bool on) {
  for (CBtlStrButton& b : modes_) {
    const bool was = (b.m_flags & kButtonClickable) != 0;
    if (was == on) continue;
    b.SetClickable(on);
    b.Refresh();
  }
}

void CBtlIninMenu::SetVisible(bool show) {
  CView::SetVisible(show);
  CView::SetEnabled(show);
  for (CBtlStrButton& b : modes_) {
    b.SetVisible(show);
    b.SetEnabled(show);
  }
  close_.SetVisible(show);
  close_.SetEnabled(show);
}

// A mode click is consumed (1) even when there is no callback or group_ is out of range; events
// other than clicks return 0.
int CBtlIninMenu::OnEvent(const ViewEvent& event) {
  if (event.m_type != kViewEventClick) return 0;
  if (IsModeButtonId(event.m_id)) {
    if (table_.choose && group_ >= 0 && group_ < table_.groups)
      table_.choose(group_, GetRowOfId(event.m_id), GetModeOfId(event.m_id));
    return 1;
  }
  if (event.m_id == kDelegationCloseId) {
    CloseDelegationMenu(this);
    return 1;
  }
  return 0;
}

// Keeps the stacking inside the menu: with z 100, rows and the close button get 101 and the mode
// buttons 102.
void CBtlIninMenu::SetZ(int32_t z) {
  CView::SetZ(static_cast<uint32_t>(z));
  for (CGroupButton& g : rows_) g.SetZ(static_cast<uint32_t>(z) + 1);
  close_.SetZ(static_cast<uint32_t>(z) + 1);
  for (CBtlStrButton& b : modes_) b.SetZ(static_cast<uint32_t>(z) + 2);
}

void CBtlIninMenu::ReleaseSprite() {
  if (opened_) {
    for (int r = 0; r < kDelegationRows; ++r)
      for (int m = 0; m < kDelegationModes; ++m) {
        CBtlStrButton& b = mode_button(r, m);
        // Each button leaves its group before its sprite is released, while the group is still
        // intact.
        rows_[r].RemoveMember(&b);
        b.ReleaseSprite();
      }
    for (CGroupButton& g : rows_) {
      if (g.m_p_parent != nullptr) DetachChildView(this, &g);
      g.ReleaseGraphics();
    }
    close_.ReleaseSprite();
    LoadImageGroups6To9(0);
    LoadImageGroups10To21(0);
    opened_ = false;
  }
  // Runs even when the menu was not opened, so the base window is released on every call.
  CBtlMoveWindow::ReleaseSprite();
}

// Hides the menu before on_close_ runs, so the callback finds it already hidden. Nothing is
// released, and the menu can be shown again.
void CloseDelegationMenu(CBtlIninMenu* menu) {
  if (menu == nullptr) return;
  menu->SetVisible(false);
  if (menu->on_close_) menu->on_close_();
}

}  // namespace battle
