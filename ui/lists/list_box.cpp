/*
 * Builds the list dialog around the scrolling list window, turns clicks and gestures into
 * selections, and takes it all down again. Setup fills the state, then DrawFrame works out the
 * plate and button rectangles that CreateButtons and the narration sprites are placed by, so that
 * order is fixed. Clicks come in through OnEvent and PickRow, which either lets them toggle rows
 * or leaves a result in g_modalResult, gives the selection flow a command and sets m_closing. The
 * drawer holds what is checked, and UpdateButtons and ShowNarration read their state back from it.
 * ReleaseGraphics undoes Setup and may be called again afterwards.
 */
#include "ui/lists/list_box.h"

#include <algorithm>
#include <cstdlib>

#include "data/resources/game_config.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/dialog_frame.h"
#include "sound/game/sound_calls.h"
#include "ui/lists/list_area.h"
#include "ui/lists/list_parts.h"
#include "ui/lists/row_drawer.h"
#include "ui/lists/scroll_bar.h"
#include "ui/lists/selection_flow.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/modal_loop.h"

namespace {

constexpr int kOpBlendMax = 3;
// Loaded for the whole life of the box: Setup takes them and ReleaseGraphics gives them back in
// reverse order. The other image groups are held just while DrawFrame uses them.
constexpr int kHeldGroups[] = {83, 85};
constexpr int kPanelGroup = 44, kPanelFirst = 596, kPanelLast = 604, kPanelW = 1184;
constexpr int kRowsFrameGroup = 45, kRowsFrameFirst = 605, kRowsFrameLast = 613;
constexpr int kTitlePlatePart = 1003;
constexpr int kHelpTitleGroup = 84, kHelpTitlePart = 1031;
constexpr int kHelpTitleW = 260, kHelpTitleH = 40;
constexpr int kButtonW = 76, kButtonH = 56;
constexpr int kNarrationW = 484, kNarrationH = 40;
constexpr int kNarrationTextW = 400, kNarrationTextH = 20;
constexpr int kNarrationPart = 861;
constexpr int kSwitchBase = 839;

// One image part per button state, by state index. States 2 and 3 share a picture in these tables,
// as do 4 and 5.
constexpr int32_t kBackParts[kButtonStateCount] = {953, 954, 955, 955, 956, 956};
constexpr int32_t kOkParts[kButtonStateCount] = {828, 829, 830, 830, 831, 831};
constexpr int32_t kBackWithResultParts[kButtonStateCount] = {965, 966, 967, 967, 968, 968};
constexpr int32_t kSelectAllParts[kButtonStateCount] = {1068, 1069, 1070, 1070, 1071, 1071};
constexpr int32_t kClearAllParts[kButtonStateCount] = {1072, 1073, 1074, 1074, 1075, 1075};
// The first index is Setup's type, 0 to 2. Type 3 has no row because it has no cancel button, so
// the type must be checked before indexing.
constexpr int32_t kCancelParts[3][kButtonStateCount] = {
    {921, 922, 923, 923, 921, 921}, {953, 954, 955, 955, 956, 956}, {843, 844, 845, 845, 846, 846}};

// Without a display manager the size is 0 x 0. The layout still computes, but centred parts land
// left of the origin: the help title gets x = (0 - 260) / 2 = -130.
IntSize Screen() {
  if (g_p_display_manager == nullptr) return {0, 0};
  return {g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h};
}

void SetClickable(COrvexNarButton* button, int32_t clickable) {
  if (button != nullptr) button->SetClickable(clickable != 0);
}

}  // namespace

// Assigning a fresh object first means a reused set-up keeps no scroll position, pitch or focus
// row from its previous list.
void ListBoxSetup::Init(int32_t count, int32_t value0, int32_t value1) {
  *this = ListBoxSetup{};
  item_count = count;
  values[0] = value0;
  values[1] = value1;
}

int32_t ListExtraButtonBase(int32_t kind) { return kind == 0 ? 925 : kind == 1 ? 937 : 828; }

CListBox::CListBox() = default;

// The qualified name states which version runs: by now the derived part is gone and no override
// can be reached. If the owner has already released the box, m_box_set_up is false and just the
// base release runs again.
CListBox::~CListBox() { CListBox::ReleaseGraphics(); }

// The state fields are filled before the base set-up and DrawFrame, since DrawFrame reads m_kind
// and m_has_cancel to place the buttons.
void CListBox::Setup(hvgl::IMemoryAllocator* allocator, const IntRect& list, const IntRect& rows, uint32_t z,
                     int32_t type, int32_t kind, const ListBoxSetup& setup) {
  m_p_box_allocator = list_parts::OrSystem(allocator);
  for (int g : kHeldGroups) LoadImageGroup(g);
  m_box_set_up = true;
  m_columns_origin = setup.columns_origin;
  m_top_row = setup.top_row;
  m_first_column = setup.first_column;
  m_focus_row = setup.focus_row;
  m_kind = kind;
  m_has_cancel = type != kListNoCancel ? 1 : 0;
  m_box_z = z;
  CListCtrlWin::Setup(allocator, z, list, rows, setup.item_count, setup.row_pitch, kind != kListKindDisplay ? 1 : 0);
  DrawFrame();
  CreateButtons();
  // CreateButtons gives the cancel button the back pictures. On the first selection level they are
  // replaced by the set for the type; on deeper levels the button means "back" and keeps them.
  if (m_p_cancel_button != nullptr && GetSelectionDepth() <= 1 && type >= 0 && type < kListNoCancel) {
    SetButtonStateParts(m_p_cancel_button, kCancelParts[type]);
  }
  m_p_narration_back = list_parts::New<CImageSprite>(m_p_box_allocator);
  if (m_p_narration_back != nullptr) {
    m_p_narration_back->Create(m_p_box_allocator, {m_narration_rect.x, m_narration_rect.y}, z + 1,
                               {kNarrationW, kNarrationH}, this, 0);
    BlitImagePart(kNarrationPart, {0, 0, kNarrationW, kNarrationH}, m_p_narration_back->m_p_own_surface, kOpBlendMax,
                  0);
    m_p_narration_back->SetVisible(false);
    list_parts::AttachToTopScreen(m_p_narration_back);
  }
  m_p_narration_text = list_parts::New<CFontSprite>(m_p_box_allocator);
  if (m_p_narration_text != nullptr) {
    m_p_narration_text->Create(m_p_box_allocator, {m_narration_rect.x + 42, m_narration_rect.y + 10}, z + 1,
                               {kNarrationTextW, kNarrationTextH}, this);
    m_p_narration_text->SetVisible(false);
    list_parts::AttachToTopScreen(m_p_narration_text);
  }
  // With a drawer, the focus row from the set-up is replaced. If at least one row must be
  // selected, focus goes to the first selected row, or to -1 when there is none; otherwise it goes
  // to row 0.
  if (m_p_drawer != nullptr) {
    if (m_p_drawer->GetMinSelect() > 0) {
      m_focus_row = -1;
      for (int32_t row = 0; row < m_row_count; ++row) {
        if (m_p_drawer->IsRowSelected(row)) {
          m_focus_row = row;
          break;
        }
      }
    } else {
      m_focus_row = 0;
    }
  }
  UpdateButtons();
  // Kept so that ReleaseGraphics can put back the operation type that was current when the box
  // opened.
  m_saved_operation_type = g_operation_type;
  if (g_p_display_manager != nullptr) {
    // The flag takes effect through ApplyTouchRegistration, so the two go together here and in
    // ReleaseGraphics, which clears it.
    g_p_display_manager->m_input_flags |= kInputFlagRawTouch;
    g_p_display_manager->ApplyTouchRegistration();
  }
  Open();
}

// Computes the rectangles even when there is no frame surface or the plates are hidden, because
// CreateButtons and Setup need them. Just the drawing is skipped in those cases.
void CListBox::DrawFrame() {
  COrvexSurface* frame = m_p_frame;
  const IntRect rows = m_rows_rect;
  const int32_t first_px = m_p_area != nullptr ? m_p_area->m_first_column_px : 0;
  const bool plates = !(IsSelectionOverlayMode() && IsOverlayPlateHidden());
  if (frame != nullptr) {
    LoadImageGroup(kPanelGroup);
    COrvexSurface* panel = nullptr;
    // The panel starts 42 above the rows and is 50 taller than they are, so it reaches 8 pixels
    // below them.
    const int panel_h = rows.h + 50;
    DrawFramedBox(kPanelFirst, kPanelLast, &panel, {0, 0, kPanelW, panel_h}, m_p_box_allocator, 0);
    ReleaseImageGroup(kPanelGroup);
    if (panel != nullptr) {
      const int y = rows.y - 42;
      // The panel has a fixed width of 1184. A wider window centres it: at 1280 it starts at x =
      // 48. A narrower one shows its middle: at 960 the copy starts 112 pixels into the panel,
      // cutting the same amount off both sides.
      if (m_w >= kPanelW) {
        BlitSurfaceOp({(m_w - kPanelW) / 2, y, kPanelW, panel_h}, {0, 0, kPanelW, panel_h}, frame, panel, 0,
                      kOpBlendMax);
      } else {
        BlitSurfaceOp({0, y, m_w, panel_h}, {(kPanelW - m_w) / 2, 0, m_w, panel_h}, frame, panel, 0, kOpBlendMax);
      }
      DeleteSurface(panel);
    }
    LoadImageGroup(kRowsFrameGroup);
    // Frames the first column: from 57 left of the rows to 3 pixels past first_px, and from 32
    // above the rows down to their bottom edge.
    DrawFramedBox(kRowsFrameFirst, kRowsFrameLast, &frame, {rows.x - 57, rows.y - 32, first_px + 60, rows.h + 32},
                  nullptr, kOpBlendMax);
    ReleaseImageGroup(kRowsFrameGroup);
  }
  const int32_t level_kind = GetSelectionKindOrNone();
  const int32_t help_id = GetTopHelpId();
  // A level of kind 82 has its own fixed title picture; for other levels the help id on top
  // selects group and part.
  const int group = level_kind == kListHelpTitleKind ? kHelpTitleGroup : GetHelpTitleImageGroup(help_id);
  const int part = level_kind == kListHelpTitleKind ? kHelpTitlePart : GetHelpTitlePart(help_id);
  const int kind = UsesAltFrame() ? kListBarsAlternative : kListBars;
  const IntSize screen = Screen();
  m_title_rect = GetDialogTopBarRect(rows, kind, screen);
  m_bar_rect = GetDialogBottomBarRect(rows, kind, screen);
  const bool extra = GetSelectionExtraButton() != -1;
  const bool ok = m_kind == kListKindMulti || m_kind == kListKindPickWithOk || GetSelectionDepth() > 1;
  const bool cancel = m_has_cancel != 0;
  const int bx = m_bar_rect.x;
  const int by = m_bar_rect.y;
  // Places up to three buttons 70 pixels apart around offset 142. One button alone stands at 142;
  // OK and cancel stand at 107 and 177; with an extra button the order is extra 72, OK 142, cancel
  // 212. The conditions here must match those in CreateButtons, or a button will miss its place on
  // the plate.
  m_ok_rect = {bx + (!extra && cancel ? 107 : 142), by + 7, kButtonW, kButtonH};
  m_cancel_rect = {bx + (extra ? 212 : ok ? 177 : 142), by + 7, kButtonW, kButtonH};
  m_extra_rect = {bx + 72, by + 7, kButtonW, kButtonH};
  m_help_title_rect = {(screen.w - kHelpTitleW) / 2, m_title_rect.y + 17, kHelpTitleW, kHelpTitleH};
  m_narration_rect = {bx + 242, by + 15, kNarrationW, kNarrationH};
  if (frame == nullptr || !plates) return;
  BlitImagePart(kTitlePlatePart, m_title_rect, frame, kOpBlendMax, 0);
  if (ok || cancel || extra) {
    // The bar plate follows the button count: 1002 whenever there is an extra button, 1001 for OK
    // with cancel, 1000 for a single one.
    const int bar = extra ? 1002 : ok && cancel ? 1001 : 1000;
    BlitImagePart(bar, m_bar_rect, frame, kOpBlendMax, 0);
  }
  if (part >= 0 && group != kNoImageGroup) {
    LoadImageGroup(group);
    IntRect size{0, 0, 0, 0};
    if (GetImagePart(part, &size) != nullptr) {
      // Centres the title at its own size in the 260 x 40 area. A 200 x 30 part, for example, is
      // moved in by 30 and 5.
      const IntRect at{m_help_title_rect.x + (kHelpTitleW - size.w) / 2,
                       m_help_title_rect.y + (kHelpTitleH - size.h) / 2, size.w, size.h};
      BlitImagePart(part, at, frame, kOpBlendMax, 0);
    }
    ReleaseImageGroup(group);
  }
}

// Works from a table of button descriptions. A slot that is already filled is skipped, so a
// repeated call adds just the missing buttons and leaks none.
void CListBox::CreateButtons() {
  hvgl::IMemoryAllocator* allocator = m_p_box_allocator;
  const int32_t depth = GetSelectionDepth();
  const int32_t extra_kind = GetSelectionExtraButton();
  const bool check = m_p_drawer != nullptr && m_p_drawer->HasCheckColumn() != 0;
  // Selecting all makes sense just where rows have check marks and more than one may be checked;
  // the selection level can still hide the pair.
  const bool select_all = check && m_p_drawer->GetMaxSelect() > 1 && IsSelectionSelectAllHidden() == 0;
  const int bx = m_bar_rect.x;
  const int by = m_bar_rect.y;
  struct Button {
    bool wanted;
    COrvexNarButton** slot;
    int32_t id;
    IntRect rect;
    // Null means the pictures are derived from `base` instead; otherwise `base` is unused and set
    // to -1.
    const int32_t* parts;
    int32_t base;
  };
  const Button buttons[] = {
      {m_has_cancel != 0, &m_p_cancel_button, depth > 1 ? kListBackId : kListCancelId, m_cancel_rect, kBackParts, -1},
      {m_kind == kListKindMulti || m_kind == kListKindPickWithOk || depth > 1, &m_p_ok_button,
       depth > 1 ? kListBackWithResultId : kListOkId, m_ok_rect, depth > 1 ? kBackWithResultParts : kOkParts, -1},
      {extra_kind != -1, &m_p_extra_button, kListExtraId, m_extra_rect, nullptr, ListExtraButtonBase(extra_kind)},
      // Select all, clear all and switch stand left of the bar.
      {select_all,
       &m_p_select_all_button,
       kListSelectAllId,
       {bx - 160, by + 7, kButtonW, kButtonH},
       kSelectAllParts,
       -1},
      {select_all, &m_p_clear_all_button, kListClearAllId, {bx - 84, by + 7, kButtonW, kButtonH}, kClearAllParts, -1},
      {GetSelectionButtonFlag() == 1,
       &m_p_switch_button,
       kListSwitchId,
       {bx - 236, by + 7, kButtonW, kButtonH},
       nullptr,
       kSwitchBase},
  };
  for (const Button& b : buttons) {
    if (!b.wanted || *b.slot != nullptr) continue;
    COrvexNarButton* button = list_parts::New<COrvexNarButton>(allocator);
    if (button == nullptr) continue;
    SetupWidget(allocator, b.id, b.rect, button, m_box_z + 1, this);
    button->m_flags |= kViewPixelHit;
    button->m_press_sound = -1;
    if (b.parts != nullptr) {
      SetButtonStateParts(button, b.parts);
    } else {
      SetButtonImagesFromBase(b.base, button);
    }
    AttachChildView(button, this);
    button->Refresh();
    *b.slot = button;
  }
}

int CListBox::AttachSprites() {
  list_parts::AttachToTopScreen(m_p_narration_back);
  list_parts::AttachToTopScreen(m_p_narration_text);
  return CListCtrlWin::AttachSprites();
}

void CListBox::ReleaseGraphics() {
  if (!m_box_set_up) {
    CListCtrlWin::ReleaseGraphics();
    return;
  }
  // Cleared before anything is released, so a second call, such as the one from the destructor,
  // takes the short path above and does not release the image groups twice.
  m_box_set_up = false;
  CListCtrlWin::ReleaseGraphics();
  Close();
  g_operation_type = m_saved_operation_type;
  if (g_p_display_manager != nullptr) {
    g_p_display_manager->m_input_flags &= ~kInputFlagRawTouch;
    g_p_display_manager->ApplyTouchRegistration();
  }
  for (COrvexNarButton** slot : {&m_p_ok_button, &m_p_cancel_button, &m_p_extra_button, &m_p_select_all_button,
                                 &m_p_clear_all_button, &m_p_switch_button}) {
    if (*slot == nullptr) continue;
    // The button leaves the child list before its memory is freed, so the window never holds a
    // pointer to a dead child.
    DetachChildView(this, *slot);
    list_parts::Free(slot, m_p_box_allocator);
  }
  if (m_p_narration_back != nullptr) m_p_narration_back->Release();
  list_parts::Free(&m_p_narration_back, m_p_box_allocator);
  if (m_p_narration_text != nullptr) m_p_narration_text->Release();
  list_parts::Free(&m_p_narration_text, m_p_box_allocator);
  for (int i = 1; i >= 0; --i) ReleaseImageGroup(kHeldGroups[i]);
}

int CListBox::OnEvent(const ViewEvent& event) {
  // A working copy, since PickRow takes a changeable event; the base class then receives the copy.
  ViewEvent e = event;
  switch (event.m_type) {
    case kViewEventClick:
      if (m_drag_select_off) {
        // The click that ends a two-finger range.
        m_drag_select_off = 0;
        return 0;
      }
      // A click that arrives during a pan belongs to the scrolling and must not pick a row.
      if (m_panning) return 0;
      if (PickRow(&e)) return 0;
      return CListCtrlWin::OnEvent(e);
    case kViewEventRightClick:
      CancelOrBack();
      return CListCtrlWin::OnEvent(e);
    case kViewEventTwoFingerTouch:
      ApplyRangeGesture(e);
      return CListCtrlWin::OnEvent(e);
    default:
      return CListCtrlWin::OnEvent(e);
  }
}

// The toggle runs first for every kind. The picking kinds then return m_focus_row, not the row
// under the pointer; multi-select and display lists return 0 and stay open.
int32_t CListBox::PickRow(ViewEvent* event) {
  ToggleRowAt(event);
  if (event->m_id != kListRowsId || m_closing || m_p_area == nullptr) return 0;
  if (m_kind == kListKindPick || m_kind == kListKindPickWithOk) {
    const int32_t visible = m_p_area->RowAtPoint({event->m_x, event->m_y}, Fraction());
    // One more than the full rows, to accept a click on a row cut off at the bottom, but no more
    // than exist: with 10 visible rows and 4 records the limit is 4. The tested row counts from
    // the top of the view, while m_focus_row is absolute.
    const int32_t shown = std::min(m_p_area->m_visible_rows + 1, m_row_count);
    if (visible >= 0 && visible < shown && m_focus_row >= 0 && m_focus_row < m_row_count &&
        IsRowSelectable(m_focus_row)) {
      g_modalResult = m_focus_row;
      SetSelectionCommand(kSelectionEndWithResult);
      m_closing = 1;
      return 1;
    }
  } else if (m_kind == kListKindPickRemember) {
    if (m_focus_row >= 0 && IsRowSelectable(m_focus_row)) {
      g_modalResult = m_focus_row;
      // Unlike the other picking kinds, this one also stores the chosen row as the value of the
      // selection level and sends a different command.
      SetSelectionCommand(kSelectionUncheckChosen);
      SetSelectionLevelValue(m_focus_row);
      m_closing = 1;
      return 1;
    }
  }
  return 0;
}

// On a deeper level this always steps back one level, with result -1 and the cancel flag. On the
// first level it acts just when a cancel button exists and is clickable, so a right click can't
// leave a list whose cancel is missing or disabled.
void CListBox::CancelOrBack() {
  if (GetSelectionDepth() > 1) {
    PlaySoundEffect(kListSoundCancel);
    g_modalResult = -1;
    g_modalCancel = 1;
    SetSelectionCommand(kSelectionBack);
    m_closing = 1;
    return;
  }
  if (m_p_cancel_button != nullptr && (m_p_cancel_button->m_flags & kButtonClickable)) CancelWithSound();
}

// A missing enable function counts as allowed. Call this after each change of the selection, as
// the buttons do not follow the drawer by themselves.
void CListBox::UpdateButtons() {
  if (m_p_drawer == nullptr) return;
  const int32_t selected = m_p_drawer->GetSelectedCount();
  const SelectionEnableFn ok_fn = GetSelectionOkEnableFn();
  int32_t ok = ok_fn != nullptr ? ok_fn(this) : 1;
  // The count limits overrule the enable function: with a minimum of 1 and a maximum of 3, OK is
  // off at 0 or 4 checked rows whatever the function returned.
  if (selected < m_p_drawer->GetMinSelect() || selected > m_p_drawer->GetMaxSelect()) ok = 0;
  SetClickable(m_p_ok_button, ok);
  const SelectionEnableFn cancel_fn = GetSelectionCancelEnableFn();
  SetClickable(m_p_cancel_button, cancel_fn != nullptr ? cancel_fn(this) : 1);
  const SelectionEnableFn extra_fn = GetSelectionExtraEnableFn();
  SetClickable(m_p_extra_button, extra_fn != nullptr ? extra_fn(this) : 1);
}

// Prefers the first selected row, then the first enabled one, and leaves -1 if neither exists. The
// narration is refreshed just in the first case.
void CListBox::ResetFocusRow() {
  m_focus_row = -1;
  if (m_p_drawer == nullptr) return;
  if (m_p_drawer->GetSelectedCount() > 0) {
    for (int32_t row = 0; row < m_row_count; ++row) {
      if (m_p_drawer->IsRowSelected(row)) {
        m_focus_row = row;
        break;
      }
    }
  }
  if (m_focus_row == -1) {
    for (int32_t row = 0; row < m_row_count; ++row) {
      if (m_p_drawer->IsRowEnabled(row)) {
        m_focus_row = row;
        break;
      }
    }
    return;
  }
  ShowNarration("");
}

void CListBox::ShowNarration(const char* text) {
  if (text == nullptr) text = "";
  // An empty text is a request for the default: once the maximum number of rows is checked, the
  // level's caption takes its place. If the text is still empty, both narration sprites are
  // hidden.
  if (text[0] == '\0' && m_p_drawer != nullptr && m_p_drawer->GetSelectedCount() >= m_p_drawer->GetMaxSelect()) {
    text = GetSelectionCaption();
  }
  const bool shown = text[0] != '\0';
  if (m_p_narration_back != nullptr) m_p_narration_back->SetVisible(shown);
  if (m_p_narration_text != nullptr) {
    m_p_narration_text->SetVisible(shown);
    DrawSpriteLabelText(SpriteLabel{nullptr, kLabelLeft, 0, 0}, m_p_narration_text, text);
  }
}

// May leave the row as it was: a checked row stays checked when the drawer requires a selection,
// and a disabled row can't be checked. Callers that need to know must compare the state before and
// after.
void CListBox::ToggleForGesture(int32_t row) {
  if (row < 0 || !IsRowSelectable(row) || m_p_drawer == nullptr) return;
  if (m_p_drawer->IsRowSelected(row)) {
    if (!m_p_drawer->IsSelectionRequired()) m_p_drawer->SetRowSelected(row, 0);
  } else if (m_p_drawer->IsRowEnabled(row)) {
    m_p_drawer->SetRowSelected(row, 1);
  }
}

void CListBox::ApplyDragSelection() {
  if (m_kind != kListKindMulti || m_p_drawer == nullptr || m_p_drawer->GetMaxSelect() <= 1) return;
  const int32_t old = m_hover_row;
  if (old < 0) return;
  const int32_t target = m_new_hover_row;
  // Covers the rows from the old hover row up to, but not including, the new one. With
  // m_cached_top 20, old 3 and target 6, n is 3 and rows 23, 24 and 25 are toggled. Without a
  // target, or with the same row, just the old row is toggled.
  const int32_t n = target >= 0 ? std::max(std::abs(target - old), 1) : 1;
  const int32_t step = target > old ? 1 : -1;
  const uint32_t mask = SelectionMask();
  bool toggled = false;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t row = m_cached_top + old + step * i;
    if (row < 0 || !IsRowSelectable(row)) continue;
    const int32_t was = m_p_drawer->IsRowSelected(row);
    ToggleForGesture(row);
    if (m_p_drawer->IsRowSelected(row) == was) continue;
    toggled = true;
    m_focus_row = row;
    // Moves the hover along with the toggled row for the redraw. The loop counts from the copy in
    // `old`, so this does not shift the rows still to come.
    m_hover_row = row - m_cached_top;
    m_rows_dirty = 1;
    Redraw(0);
  }
  if (!toggled) return;
  // The mask was taken before the loop; the Redraw(1) is spent just when the selection as a whole
  // differs from then.
  if (mask != SelectionMask()) Redraw(1);
  ResetFocusRow();
  UpdateButtons();
}

// Called for each two-finger event. While the fingers move it updates the range and redraws; rows
// are toggled just at the end of the gesture. Returns 1 if the range changed or the gesture ended.
int32_t CListBox::ApplyRangeGesture(const ViewEvent& event) {
  if (!BeginRangeGesture(event) || m_p_area == nullptr) return 0;
  const int32_t fraction = Fraction();
  const int32_t a = m_p_area->RowAtPoint({m_range_points[0], m_range_points[1]}, fraction);
  const int32_t b = m_p_area->RowAtPoint({m_range_points[2], m_range_points[3]}, fraction);
  // Both fingers must be on a row; otherwise the previous range stays as it is.
  if (a == -1 || b == -1) return 0;
  // The range is kept as absolute rows, so the highlight, the change test
  // and the toggles agree whatever the top row.
  const int32_t first = m_cached_top + std::min(a, b);
  const int32_t last = m_cached_top + std::max(a, b);
  const bool ended = m_range_cancelled != 0;
  // Skips the redraw while the fingers stay on the same rows. An ended gesture must go on even
  // with an unchanged range, or its rows would not be toggled.
  if (!ended && first == m_range_first && last == m_range_last) return 0;
  m_range_first = first;
  m_range_last = last;
  if (m_range_active) {
    m_rows_dirty = 1;
    Redraw(0);
  }
  if (ended) {
    // Both ends are included and the finger order does not matter: with m_cached_top 10 and
    // fingers on rows 7 and 2, rows 12 to 17 are toggled.
    for (int32_t row = m_range_first; row <= m_range_last; ++row) ToggleForGesture(row);
    Redraw(1);
  }
  return 1;
}

// kViewOwnerHidden records that the owner did the hiding. A box that was already invisible for
// another reason does not get the flag, so showing the owner again does not bring it up.
void CListBox::SetShownByOwner(bool shown) {
  if (m_p_area != nullptr) m_p_area->m_highlight_enabled = shown && m_highlight_enabled ? 1 : 0;
  if (!shown && (m_flags & kViewVisible)) {
    SetVisible(false);
    m_flags |= kViewOwnerHidden;
  } else if (shown && (m_flags & kViewOwnerHidden)) {
    SetVisible(true);
    m_flags &= ~kViewOwnerHidden;
  }
  if (m_p_scroll_bar != nullptr) m_p_scroll_bar->SetShownByOwner(shown);
  if (shown && g_p_display_manager != nullptr) g_p_display_manager->ActivateWindow(this);
}
