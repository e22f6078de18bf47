// CListCtrlWin: a drawn, sortable, multi-column list window. It owns a
// column header, asks the list's row drawer for everything about rows and
// columns, renders rows into a small ring of cached row pictures shown by
// sprites (a scroll draws only the rows that come into view; the sub-row
// fraction only moves the sprites), answers clicks on rows and titles, ends
// the modal loop on the list buttons and slides between column pages with a
// per-frame callback.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "ui/lists/list_window.h"
#include "ui/widgets/callback_registry.h"

class CDrawListLine;
class CListCtrlWin;
class CListHeaderView;
class COrvexSprite;
class COrvexSurface;
struct ViewEvent;

inline constexpr int kListRingSlots = 16;
// The ring holds the visible rows and one more above and below.
inline constexpr int kListMaxVisibleRows = kListRingSlots - 2;
inline constexpr uint32_t kListSlideMs = 200;

// Event ids of the list buttons and column arrows.
inline constexpr int32_t kListOkId = 0x10000;
inline constexpr int32_t kListCancelId = 0x10001;
inline constexpr int32_t kListExtraId = 0x10002;
inline constexpr int32_t kListSelectAllId = 0x10003;
inline constexpr int32_t kListClearAllId = 0x10004;
inline constexpr int32_t kListSwitchId = 0x10005;
inline constexpr int32_t kListBackId = 0x10007;
inline constexpr int32_t kListBackWithResultId = 0x10008;
inline constexpr int32_t kListPreviousColumnsId = 0xE00D;
inline constexpr int32_t kListNextColumnsId = 0xE00E;

// Sounds the lists play.
inline constexpr int kListSoundClick = 1;
inline constexpr int kListSoundCancel = 3;
inline constexpr int kListSoundRefused = 5;

// Steps a column-page slide once per frame: linear progress over 200 ms.
class CListCallback : public CCallbackBase {
 public:
  void OnRegister() override;
  void OnTick() override;
  // The owner has set the target page and the page slid from.
  void Start(int32_t mode);

  CListCtrlWin* m_p_owner = nullptr;
  int32_t m_mode = 0;  // 0 idle, 1 towards a later page, 2 towards an earlier one
  int32_t m_target_page = -1;
  int32_t m_from_page = 0;
  uint32_t m_last_ms = 0;
  uint32_t m_elapsed_ms = 0;
  uint32_t m_duration_ms = kListSlideMs;
  float m_progress = 0.0f;
};

class CListCtrlWin : public CListWindow {
 public:
  CListCtrlWin();
  ~CListCtrlWin() override;

  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  void OnMouseLeave() override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Redraw(int32_t full) override;
  void SetHeaderPages(int32_t current, int32_t next) override;
  void RedrawRow(int32_t row, int32_t highlighted) override;

  virtual int32_t IsRowMarked(int32_t) { return 0; }
  virtual void SortByColumn(int32_t column);
  virtual void SelectColumnPage(int32_t page);
  virtual void OnColumnPageSlideEnd() {}
  virtual void UpdateButtons() {}
  virtual void ResetFocusRow() {}

  // m_p_drawer, m_columns_origin, the top row and the focus row are set
  // before. Rows rectangles taller than 14 rows are cut to 14.
  void Setup(hvgl::IMemoryAllocator* allocator, uint32_t z, const IntRect& list, const IntRect& rows, int32_t row_count,
             int32_t pitch, int32_t highlight);
  // Renders the ring: rebuild or rotate, hover rows, the incoming page,
  // fraction moves, the slide and the clipping.
  void RenderRows();
  int32_t CountFittingColumns(int32_t first, int32_t set) const;
  // Bit k: row m_cached_top - 1 + k is selected.
  uint32_t SelectionMask() const;
  // Toggles the row under a click on the rows; a click on the header keeps
  // its id only over a title. 1 when the click was taken.
  int32_t ToggleRowAt(ViewEvent* event);
  int32_t BeginRangeGesture(const ViewEvent& event);
  void SetColumnPageArrows(int32_t left, int32_t right);
  void CancelWithSound();
  int32_t Pitch() const;

  CListCallback* m_p_callback = nullptr;
  CListHeaderView* m_p_header = nullptr;
  CDrawListLine* m_p_drawer = nullptr;
  COrvexSprite* m_p_mark_sprites[4] = {};
  int32_t m_ring_start = -1;
  int32_t m_cached_top = -1;
  int32_t m_cached_rows = 1;
  int32_t m_ring_size = 0;
  int32_t m_slide_pixels = 0;
  int32_t m_cached_fraction = 0;
  int32_t m_incoming_set = 0;
  COrvexSprite* m_p_row_sprites[kListRingSlots][3] = {};
  COrvexSurface* m_p_row_pictures[kListRingSlots][3] = {};
  IntRect m_row_rects[kListRingSlots][3] = {};
  COrvexSurface* m_p_separators[2] = {};
  IntRect m_separator_rects[2] = {};
  IntRect m_rows_rect{0, 0, 0, 0};
  IntRect m_list_rect{0, 0, 0, 0};
  uint32_t m_setup_z = 0;  // the z key given at set-up
  int32_t m_full_redraw = 0;
  int32_t m_draw_incoming = 0;
  int32_t m_range_cancelled = 0;
  int32_t m_range_active = 0;
  int32_t m_range_points[4] = {};
  // Absolute rows of the two-finger range (-1 none).
  int32_t m_range_first = -1;
  int32_t m_range_last = -1;
  int32_t m_first_column = 0;
  int32_t m_last_first_column = 0;
  int32_t m_columns_origin = 0;
  int32_t m_sort_column = -1;
  int32_t m_sort_set = -1;
  hvgl::IMemoryAllocator* m_p_part_allocator = nullptr;

  // Rows drawn by RenderRows since the counter was last cleared (benchmarks
  // and tests read it).
  int32_t m_rows_drawn = 0;

 protected:
  // Ends the loop with the focus row and the selection command.
  void EndWith(int32_t result, int32_t cancel, int32_t command, int sound);

 private:
  void CreateRowCache();
  void CreateRowSprites();
  void CreateMarkSprites();
  void DrawSlotRow(int32_t slot, int32_t row);
  void DrawIncoming(int32_t slot, int32_t row);
  bool IsRowInRange(int32_t row) const;
  int SlotAt(int position) const;
  void PlaceSprites();
};

// The rows a list may show: rows / pitch, cut to 14 (logged).
int32_t ListVisibleRowsCap(int32_t rows_h, int32_t pitch);
