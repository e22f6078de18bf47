// CListBox: the modal list dialog every text list is shown in. A framed
// window over the screen's backdrop with a title plate, a help title, a
// button bar (cancel or back, OK or back with the result, an optional extra
// button, select all and clear all, an optional switch button), a narration
// line and the list control window inside. Its kind decides whether a
// click on a row picks it at once or toggles it for a selection confirmed
// with OK. It ends the modal loop through g_modalResult / g_modalCancel and
// tells the running selection flow how to go on.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "ui/lists/list_ctrl_win.h"

class CFontSprite;
class CImageSprite;
class COrvexNarButton;

// What a list fills before it sets the box up.
struct ListBoxSetup {
  // The rest 0, pitch 32, focus row 0.
  void Init(int32_t count, int32_t value0, int32_t value1);

  int32_t item_count = 0;
  int32_t values[2] = {};  // for the owning list
  int32_t top_row = 0;
  int32_t first_column = 0;
  int32_t columns_origin = 0;
  int32_t row_pitch = 32;
  int32_t focus_row = 0;
};
static_assert(sizeof(ListBoxSetup) == 8 * sizeof(int32_t));

// List kinds.
inline constexpr int32_t kListKindPick = 0;
inline constexpr int32_t kListKindMulti = 1;
inline constexpr int32_t kListKindPickWithOk = 2;
inline constexpr int32_t kListKindPickRemember = 3;
inline constexpr int32_t kListKindDisplay = 4;
// Cancel button image sets (the set-up's type); 3 has no cancel button.
inline constexpr int32_t kListNoCancel = 3;
// The level kind whose help title is part 1031 of group 84.
inline constexpr int32_t kListHelpTitleKind = 82;

class CListBox : public CListCtrlWin {
 public:
  CListBox();
  ~CListBox() override;

  void ReleaseGraphics() override;
  void SetShownByOwner(bool shown) override;
  int OnEvent(const ViewEvent& event) override;
  void ShowNarration(const char* text) override;
  void ApplyDragSelection() override;
  void UpdateButtons() override;
  void ResetFocusRow() override;
  int AttachSprites() override;

  virtual void OnOwnerValue(int32_t) {}
  // 1 selects the alternative frame (bars of kind 2).
  virtual int32_t UsesAltFrame() { return 0; }
  virtual int32_t IsRowSelectable(int32_t row) { return row < m_row_count ? 1 : 0; }

  // m_p_drawer is set before.
  void Setup(hvgl::IMemoryAllocator* allocator, const IntRect& list, const IntRect& rows, uint32_t z, int32_t type,
             int32_t kind, const ListBoxSetup& setup);
  void DrawFrame();
  // 1 when the click ended the list.
  int32_t PickRow(ViewEvent* event);
  void CancelOrBack();
  int32_t ApplyRangeGesture(const ViewEvent& event);

  COrvexNarButton* m_p_ok_button = nullptr;
  COrvexNarButton* m_p_cancel_button = nullptr;
  COrvexNarButton* m_p_extra_button = nullptr;
  COrvexNarButton* m_p_select_all_button = nullptr;
  COrvexNarButton* m_p_clear_all_button = nullptr;
  COrvexNarButton* m_p_switch_button = nullptr;
  CFontSprite* m_p_narration_text = nullptr;
  CImageSprite* m_p_narration_back = nullptr;
  int32_t m_kind = 0;
  uint32_t m_box_z = 0;  // the z key given at set-up
  IntRect m_title_rect{0, 0, 0, 0};
  IntRect m_bar_rect{0, 0, 0, 0};
  IntRect m_ok_rect{0, 0, 0, 0};
  IntRect m_cancel_rect{0, 0, 0, 0};
  IntRect m_extra_rect{0, 0, 0, 0};
  IntRect m_help_title_rect{0, 0, 0, 0};
  IntRect m_narration_rect{0, 0, 0, 0};
  int32_t m_has_cancel = 0;
  hvgl::IMemoryAllocator* m_p_box_allocator = nullptr;

  // Our own: what set-up changed and release gives back.
  int32_t m_saved_operation_type = 0;
  bool m_box_set_up = false;

 private:
  void CreateButtons();
  void ToggleForGesture(int32_t row);
};

// The image bases of the extra button by its kind: 925, 937, else 828.
int32_t ListExtraButtonBase(int32_t kind);
