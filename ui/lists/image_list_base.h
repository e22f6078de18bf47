// CImageListBase: the base of the image lists, which show their entries as
// a strip of picture buttons. It keeps a small ring of CImageListBtn that
// are re-bound to entries as the strip scrolls, moves the scroll position
// toward its target on a 50 ms timer in halving steps, snaps it to whole
// entries, ticks when an entry passes the centre, keeps an optional
// horizontal scroll bar in step, and follows and drives a linked text list.
// The derived lists say where each button goes, how opaque it is and what a
// click does.
//
// Slot positions p run along the strip, 0 <= p < L with L = S * P (S the
// ring span, P the pitch); the first entry rests at pos0 = P * C + P / 2.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/view.h"

class CHScrollBar;
class CImageListBtn;
class CListBase;
class COrvexSurface;
struct ListEntry;

inline constexpr int32_t IMAGE_LIST_TIMER_BASE = 0x68CF60E;
inline constexpr int32_t IMAGE_LIST_BUTTON_ID_BASE = 0x19841006;
inline constexpr int32_t kImageListTimerOffset = 0x10000;
inline constexpr int32_t kImageListTimerMs = 50;
inline constexpr int32_t kImageListMaxSlots = 100;
inline constexpr int kImageListTickSound = 8;

class CImageListBase : public CView {
 public:
  // Loads the image groups 65, 53, 22..26, 38, 42, 52 and 79; the derived
  // constructor sets N, V, P, C and the flags, then calls Build.
  CImageListBase(const IntRect& rect, uint32_t z, CView* parent, hvgl::IMemoryAllocator* allocator, int32_t count,
                 ListEntry* entries, uint32_t max_checked, int32_t image_width, int32_t image_height);
  // Releases the groups in reverse order. The concrete lists call
  // ReleaseGraphics first.
  ~CImageListBase() override;

  // ---- CView ----
  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  int OnEvent(const ViewEvent& event) override;
  void OnTimer(int32_t id, int32_t count) override;

  // ---- what the image lists add ----
  virtual void OnButtonClicked(CImageListBtn* button);
  virtual void SelectButton(int32_t index) = 0;
  virtual void SetScrollPosition(int32_t entry);
  virtual int32_t GetScrollPosition();
  virtual void Build();
  virtual void ComputeLayout() = 0;
  // Leave `rect` (`opacity`, `tint`) unwritten when there is no answer.
  virtual void GetButtonPosition(int32_t p, IntRect* rect) = 0;
  virtual void GetButtonOpacity(int32_t p, uint8_t* opacity) = 0;
  virtual void GetButtonTint(int32_t p, uint32_t* tint) = 0;
  virtual void GetItemImageRect(const IntRect* source, IntRect* rect) = 0;
  virtual void CreateItemButton(int32_t index);
  virtual int32_t IsWrapping() = 0;
  virtual int32_t MarksCentre() = 0;

  // Lays the buttons out again and redraws each button's state picture from
  // its entry's checked flag.
  virtual void RedrawButtons();
  // Lays the visible buttons out again.
  virtual void LayoutButtons();

  // ---- public operations ----
  void LinkTextList(CListBase* list);
  void SetEntries(int32_t count, ListEntry* entries);
  void SetEntryCount(int32_t count);
  bool IsEntryChecked(int32_t index) const;
  void SetEntryChecked(int32_t index, bool checked);
  void ClearChecked();
  void ShowButtonStates();
  int32_t GetMiddlePosition() const;
  void ScrollToEntry(int32_t entry);
  void HideHighlight();
  bool IsScrollingFast() const;
  bool IsScrollingVeryFast() const;
  void SyncScrollBar();

  // ---- the slot arithmetic ----
  // S: N when wrapping, else min(N, count + N - V).
  int32_t Span();
  int32_t StripLength() { return Span() * m_pitch; }
  int32_t RestPosition() const { return m_pitch * m_centre_slot + m_pitch / 2; }
  int32_t FirstEntryAt(int32_t pos) const;
  int32_t CentreSlotAt(int32_t pos) const;
  int32_t RelativeSlot(int32_t index) const;
  int32_t EntryOfButton(int32_t index) const;
  // Keeps *t within the entry range widened by margin; 1 when it moved it.
  int32_t ClampTarget(int32_t margin, int32_t* t) const;
  void ApplyButtonState(int32_t index, int32_t rel, int32_t entry);
  int32_t TimerId() const { return IMAGE_LIST_TIMER_BASE + m_timer_offset; }

  int32_t m_entry_count = 0;
  int32_t m_centre_entry = 0;  // the entry at slot position C, set by every layout
  int32_t m_image_width = 0;
  int32_t m_image_height = 0;
  ListEntry* m_entries = nullptr;
  uint32_t m_max_checked = 0;
  CImageListBtn* m_buttons[kImageListMaxSlots] = {};
  int32_t m_pos = 0;
  int32_t m_target = 0;  // where m_pos moves to
  int32_t m_centre_slot = 0;
  int32_t m_last_slot = 0;
  int32_t m_dragging = 0;
  int32_t m_snap_requested = 0;
  int32_t m_last_delta = 0;
  CListBase* m_linked_window = nullptr;
  CListBase* m_linked_list = nullptr;
  int32_t m_following = 0;     // the strip follows the linked list's cursor
  int32_t m_cursor_entry = 0;  // the entry the linked list's cursor asked for
  IntRect m_strip{0, 0, 0, 0};
  int32_t m_pitch = 0;  // P
  int32_t m_slot_count = 0;
  int32_t m_visible_count = 0;
  int32_t m_horizontal = 1;
  CHScrollBar* m_scroll_bar = nullptr;
  int32_t m_has_scroll_bar = 0;
  int32_t m_timer_offset = kImageListTimerOffset;
  int32_t m_scroll_bar_jump = 0;
  int32_t m_show_highlight = 1;
  int32_t m_margin_left = 48;
  int32_t m_margin_top = 6;
  int32_t m_gap = 2;
  int32_t m_hovered = 0;
  int32_t m_pan_not_click = 0;

 protected:
  // For the text lists' tests: a list without groups, buttons or layout.
  CImageListBase();

  void DestroyButton(int32_t index);
  void UpdateLinkedList();

  COrvexSurface* m_p_frame = nullptr;
  bool m_groups_loaded = false;
};

// Moves the list's cursor to `row`: the pending offset grows by (previous -
// row) x the item step, previous being the cursor item once it has moved,
// else the base item. Nothing for null or when the row is the cursor item.
void MoveListRowCursor(CImageListBase* list, int32_t row);
