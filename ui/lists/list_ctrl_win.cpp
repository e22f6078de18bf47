/*
 * Draws a scrolling list by keeping row pictures in a ring of slots and repainting a slot when its
 * row, highlight or selection changes. Setup builds the header, the base window and then pictures
 * before the sprites that show them; afterwards changes pass through Redraw to RenderRows, which
 * updates the ring, and to PlaceSprites, which positions it on screen. The ring start, cached top
 * row and cached fraction together say which row each slot holds, so they must change together. A
 * column-page slide is driven by the callback, which feeds progress into the same redraw path.
 * Clicks alter the selection, sort order or first column and redraw, or close the modal loop
 * through EndWith.
 */
#include "ui/lists/list_ctrl_win.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/raw_images.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "sound/game/sound_calls.h"
#include "ui/lists/image_list_base.h"
#include "ui/lists/list_area.h"
#include "ui/lists/list_header.h"
#include "ui/lists/list_parts.h"
#include "ui/lists/row_drawer.h"
#include "ui/lists/scroll_bar.h"
#include "ui/lists/selection_flow.h"
#include "ui/widgets/modal_loop.h"

namespace {

constexpr int kOpBlend = 2;
constexpr int kOpBlendMax = 3;
constexpr uint16_t kTextSurface = 0x2;
constexpr int kSeparatorGroup = 56;
constexpr int kSeparatorFirst = 666, kSeparatorLast = 668;
constexpr int kSeparatorH = 8;
constexpr int kBackdropW = 1920, kBackdropH = 968;
constexpr int kPressedFirst = 473, kPressedLast = 481;
constexpr int kMarkTop = 35;
// Second index of the row pictures, sprites and rectangles: the first column, the scrolling
// columns, and the columns sliding in.
constexpr int kFixed = 0, kScrolled = 1, kIncoming = 2;

// Wraps into 0..modulus-1 even for negative values, which plain % would leave negative: Mod(-1,
// 12) is 11. A modulus of zero or less gives 0 instead of dividing.
int Mod(int value, int modulus) { return modulus > 0 ? ((value % modulus) + modulus) % modulus : 0; }

}  // namespace

// Whole rows only, since the division drops a partial row. With a pitch of 40, a height of 590
// gives 14, while 640 would give 16 and is logged and cut to 14. A pitch of zero or less returns 0
// before the division.
int32_t ListVisibleRowsCap(int32_t rows_h, int32_t pitch) {
  if (pitch <= 0) return 0;
  const int32_t rows = rows_h / pitch;
  if (rows <= kListMaxVisibleRows) return rows;
  char text[64];
  std::snprintf(text, sizeof(text), "list rows cut to 14 (%d)\n", static_cast<int>(rows));
  g_err_log.Write(text);
  return kListMaxVisibleRows;
}

// ---- the column-page slide ----

void CListCallback::OnRegister() {
  // Registration puts the callback into its idle state and clears the owner, so Setup assigns the
  // owner after registering.
  m_mode = 0;
  m_p_owner = nullptr;
  m_last_ms = platform::Clock::NowMs();
  m_elapsed_ms = 0;
  m_from_page = 0;
  m_duration_ms = kListSlideMs;
  m_progress = 0.0f;
  m_target_page = -1;
}

// Zero elapsed time marks the first frame for OnTick, so the pages must already be set when the
// next tick comes.
void CListCallback::Start(int32_t mode) {
  m_last_ms = platform::Clock::NowMs();
  m_elapsed_ms = 0;
  m_mode = mode;
}

// Runs one slide step: prepare on the first frame, advance the clock, redraw, then finish once the
// duration is reached. It does nothing while idle or without an owner.
void CListCallback::OnTick() {
  CListCtrlWin* owner = m_p_owner;
  if (m_mode == 0 || owner == nullptr) return;
  // Setting the draw flag once makes RenderRows paint the incoming pictures for this slide; later
  // frames only move the sprites. If the clock has not advanced since Start, elapsed stays 0 and
  // the next tick repeats this step.
  if (m_elapsed_ms == 0) {
    owner->SetHeaderPages(m_from_page, m_target_page);
    owner->m_incoming_set = 1;
    owner->m_draw_incoming = 1;
  }
  if (owner->m_p_header != nullptr) owner->m_p_header->m_sliding = 1;
  const uint32_t now = platform::Clock::NowMs();
  // Unsigned subtraction keeps the step right when the millisecond counter wraps. After 50 of 200
  // ms progress is 0.25.
  m_elapsed_ms += now - m_last_ms;
  m_last_ms = now;
  const bool done = m_elapsed_ms >= m_duration_ms;
  // Clamping makes the last frame land exactly on progress 1, however late the tick comes.
  if (done) m_elapsed_ms = m_duration_ms;
  m_progress = m_duration_ms == 0 ? 1.0f : static_cast<float>(m_elapsed_ms) / static_cast<float>(m_duration_ms);
  owner->Redraw(0);
  if (done) {
    if (m_mode == 1 || m_mode == 2) {
      // The mode must be idle before SelectColumnPage redraws, because PlaceSprites hides the
      // incoming sprites only in mode 0. The end hook runs first, so an override can change the
      // column state before the ordinary pictures are repainted.
      m_mode = 0;
      if (owner->m_p_header != nullptr) owner->m_p_header->m_sliding = 0;
      owner->OnColumnPageSlideEnd();
      owner->SelectColumnPage(m_target_page);
    }
    m_elapsed_ms = 0;
  }
}

// ---- the list control window ----

CListCtrlWin::CListCtrlWin() = default;

// Virtual calls in a destructor do not reach derived classes, so the qualified name spells out
// which release runs.
CListCtrlWin::~CListCtrlWin() { CListCtrlWin::ReleaseGraphics(); }

int32_t CListCtrlWin::Pitch() const { return m_p_area != nullptr ? m_p_area->m_row_pitch : kListDefaultPitch; }

// Order matters here: the header supplies the first column's width, the base set-up uses it to
// split the rows area, and the cache, sprites and marks then read the sizes from that area.
void CListCtrlWin::Setup(hvgl::IMemoryAllocator* allocator, uint32_t z, const IntRect& list, const IntRect& rows_in,
                         int32_t row_count, int32_t pitch, int32_t highlight) {
  m_p_part_allocator = list_parts::OrSystem(allocator);
  m_p_callback = list_parts::New<CListCallback>(m_p_part_allocator);
  if (m_p_callback != nullptr) {
    RegisterCallback(GetCallbackRegistry(), m_p_callback);
    // This must follow registration, since OnRegister resets the owner to null and OnTick returns
    // early without one.
    m_p_callback->m_p_owner = this;
  }
  const int32_t p = pitch != 0 ? pitch : kListDefaultPitch;
  IntRect rows = rows_in;
  // The ring has 16 slots: at most 14 rows are shown.
  if (ListVisibleRowsCap(rows.h, p) == kListMaxVisibleRows && rows.h / p > kListMaxVisibleRows) {
    rows.h = kListMaxVisibleRows * p;
  }
  m_rows_rect = rows;
  m_list_rect = list;
  m_setup_z = z;
  m_p_header = list_parts::New<CListHeaderView>(m_p_part_allocator);
  int32_t first_px = 0;
  if (m_p_header != nullptr) {
    // The x offset is taken back out of the width, so the header's right edge stays level with
    // that of the rows.
    m_p_header->Setup(m_p_drawer, z + 11,
                      {rows.x + m_columns_origin - kListHeaderFirstX, rows.y - kListHeaderH,
                       rows.w - m_columns_origin + kListHeaderFirstX, kListHeaderH},
                      m_p_part_allocator, this);
    first_px = m_p_header->m_first_column_width;
  }
  CListWindow::Setup(list, m_p_part_allocator, z, row_count, p, rows, first_px, rows.w - first_px);
  m_highlight_enabled = highlight;
  if (m_p_area != nullptr && !highlight) m_p_area->m_highlight_enabled = 0;
  if (!IsSelectionOverlayMode() && m_p_frame != nullptr) {
    m_p_frame->Clear();
    // Cuts a window-sized piece from the middle of the backdrop. An 800 by 600 window reads from x
    // 560, y 184.
    const IntRect source{(kBackdropW - m_w) / 2, (kBackdropH - m_h) / 2, m_w, m_h};
    LoadRawImageFile(GetSelectionBackdropId(), &m_p_frame, nullptr, kBackdropW, kBackdropH, source, {0, 0, m_w, m_h});
  }
  const int32_t visible = m_p_area != nullptr ? m_p_area->m_visible_rows : 0;
  // This is the scroll distance at which RenderRows rebuilds instead of rotating. It is limited by
  // the row count, whereas the ring size is not, so a short list has ring slots that stay blank.
  m_cached_rows = std::max(std::min(visible + 2, row_count), 1);
  m_ring_size = std::min(visible + 2, kListRingSlots);
  CreateRowCache();
  CreateRowSprites();
  CreateMarkSprites();
  SetVisible(true);
  if (m_p_header != nullptr) AttachChildView(m_p_header, this);
  // Restores the saved top row. Limiting to the last page comes first and to zero second, so a
  // list shorter than the view ends at 0: 20 rows with 8 visible turn 15 into 12, and 5 rows give
  // -3 and then 0.
  int32_t top = std::min(GetSelectionLevelValue(), row_count - visible);
  top = std::max(top, 0);
  if (m_p_scroll_bar != nullptr) m_p_scroll_bar->m_position = top;
  if (top != 0) {
    ScrollToRow(top);
    if (m_p_linked_list != nullptr) MoveListRowCursor(m_p_linked_list, top);
  }
  // A partial redraw is enough: the ring start is still -1, which makes RenderRows build every
  // slot.
  Redraw(0);
}

// Makes three pictures per slot, a little larger than the row itself, and two separator strips
// shared by all rows. The image group is needed only while the strips are drawn, so it is released
// at the end.
void CListCtrlWin::CreateRowCache() {
  const int32_t p = Pitch();
  const int32_t first_px = m_p_area != nullptr ? m_p_area->m_first_column_px : 0;
  const int32_t scrolled_px = m_p_area != nullptr ? m_p_area->m_scrolled_px : 0;
  for (int k = 0; k < m_ring_size; ++k) {
    const IntSize sizes[3] = {{first_px + 2, p + 6}, {scrolled_px + 2, p + 6}, {scrolled_px + 2, p + 6}};
    for (int j = 0; j < 3; ++j) {
      m_p_row_pictures[k][j] = list_parts::NewSurface(m_p_part_allocator, sizes[j]);
      if (m_p_row_pictures[k][j] != nullptr) m_p_row_pictures[k][j]->m_flags |= kTextSurface;
    }
  }
  LoadImageGroup(kSeparatorGroup);
  const IntSize seps[2] = {{first_px + 4, kSeparatorH}, {scrolled_px - 54, kSeparatorH}};
  for (int i = 0; i < 2; ++i) {
    m_separator_rects[i] = {0, 0, seps[i].w, seps[i].h};
    m_p_separators[i] = list_parts::NewSurface(m_p_part_allocator, seps[i]);
    if (m_p_separators[i] != nullptr) {
      DrawFramedBox(kSeparatorFirst, kSeparatorLast, &m_p_separators[i], m_separator_rects[i], nullptr, 0);
    }
  }
  ReleaseImageGroup(kSeparatorGroup);
}

// Must run after CreateRowCache, because each sprite is created on its slot's picture. A slot
// whose sprite could not be made is skipped and its rectangle stays empty.
void CListCtrlWin::CreateRowSprites() {
  const int32_t p = Pitch();
  const int32_t first_px = m_p_area != nullptr ? m_p_area->m_first_column_px : 0;
  for (int k = 0; k < m_ring_size; ++k) {
    for (int j = 0; j < 3; ++j) {
      COrvexSprite* s = list_parts::NewSprite(m_p_part_allocator, m_p_row_pictures[k][j], m_setup_z + 2, kOpBlendMax);
      m_p_row_sprites[k][j] = s;
      if (s == nullptr) continue;
      s->m_p_parent = this;
      const int x = j == kFixed ? m_rows_rect.x - 2 : m_rows_rect.x + first_px - 2;
      // Slot 0 starts one pitch above the rows area, ready for the row that scrolls in from the
      // top. With the area at y 100 and a pitch of 40 it sits at 60. These rectangles are
      // unclipped; PlaceSprites works on copies.
      m_row_rects[k][j] = {x, m_rows_rect.y + (k - 1) * p, s->m_w, s->m_h};
      s->SetRectNonVirtual(m_row_rects[k][j]);
      list_parts::AttachToTopScreen(s);
    }
  }
}

// Places two mirrored pairs at the sides of the scrolled columns: entries 0 and 1 on the left, 2
// and 3 on the right. SetColumnPageArrows relies on this order. The pictures belong to the area
// and are not freed with these sprites.
void CListCtrlWin::CreateMarkSprites() {
  if (m_p_area == nullptr) return;
  const int top = m_rows_rect.y + kMarkTop;
  const int first_px = m_p_area->m_first_column_px;
  const int l = m_rows_rect.x + first_px + 4;
  const int r = m_rows_rect.x + first_px + m_p_area->m_scrolled_px - 30;
  const struct {
    int picture;
    IntPoint at;
  } marks[4] = {{0, {l, top + 8}}, {1, {l + 5, top}}, {0, {r + 5, top + 8}}, {1, {r, top}}};
  for (int i = 0; i < 4; ++i) {
    COrvexSurface* picture = m_p_area->m_p_marks[marks[i].picture];
    COrvexSprite* s = list_parts::NewSprite(m_p_part_allocator, picture, m_setup_z + 2, kOpBlend);
    m_p_mark_sprites[i] = s;
    if (s == nullptr) continue;
    s->m_p_parent = this;
    s->SetRectNonVirtual({marks[i].at.x, marks[i].at.y, s->m_w, s->m_h});
    list_parts::AttachToTopScreen(s);
  }
}

// Each state is a level: 0 hides the pair, 1 shows its first mark, and 2 or more shows both.
void CListCtrlWin::SetColumnPageArrows(int32_t left, int32_t right) {
  const int32_t states[2] = {left, right};
  for (int side = 0; side < 2; ++side) {
    COrvexSprite* first = m_p_mark_sprites[side * 2];
    COrvexSprite* second = m_p_mark_sprites[side * 2 + 1];
    if (first != nullptr) first->SetVisible(states[side] >= 1);
    if (second != nullptr) second->SetVisible(states[side] >= 2);
  }
}

// Adds column widths, in units of 8 pixels, to the columns origin until the next one would pass
// the area's width. With origin 100, width 500 and columns of 20, 20 and 15 units the sums are
// 260, 420 and 540, so two fit. A start past the last column gives 0.
int32_t CListCtrlWin::CountFittingColumns(int32_t first, int32_t set) const {
  if (m_p_drawer == nullptr || m_p_area == nullptr) return 0;
  const int32_t count = m_p_drawer->GetColumnCount(set);
  if (first >= count) return 0;
  uint32_t sum = static_cast<uint32_t>(m_columns_origin);
  int32_t n = 0;
  for (int32_t c = first; c < count; ++c) {
    sum += static_cast<uint32_t>(m_p_drawer->GetColumnWidthUnits(c, set) * 8);
    if (sum > static_cast<uint32_t>(m_p_area->m_w)) break;
    ++n;
  }
  return n;
}

// Covers just the rows held by the ring, not the whole list, and counts from the cached top row.
// Two masks are comparable only while that row stays the same.
uint32_t CListCtrlWin::SelectionMask() const {
  uint32_t mask = 0;
  if (m_p_drawer == nullptr) return 0;
  for (int k = 0; k < std::min(m_ring_size, 32); ++k) {
    const int32_t row = m_cached_top - 1 + k;
    if (row >= 0 && row < m_row_count && m_p_drawer->IsRowSelected(row)) mask |= 1u << k;
  }
  return mask;
}

bool CListCtrlWin::IsRowInRange(int32_t row) const {
  return m_range_active && m_range_first >= 0 && row >= m_range_first && row <= m_range_last;
}

// Turns a position from the top of the ring into a slot index. With 12 slots and a start of 11,
// position 0 is slot 11 and position 3 is slot 2.
int CListCtrlWin::SlotAt(int position) const { return Mod(m_ring_start + position, m_ring_size); }

// Clears both pictures before checking the row, so a slot above the first row or below the last
// one turns blank instead of keeping its former row.
void CListCtrlWin::DrawSlotRow(int32_t slot, int32_t row) {
  COrvexSurface* fixed = m_p_row_pictures[slot][kFixed];
  COrvexSurface* scrolled = m_p_row_pictures[slot][kScrolled];
  if (fixed != nullptr) fixed->Clear();
  if (scrolled != nullptr) scrolled->Clear();
  if (row < 0 || row >= m_row_count || m_p_drawer == nullptr) return;
  const int32_t p = Pitch();
  // The hover row counts from the top visible row, while the range holds absolute rows. Neither
  // highlights anything when the cursor is off the rows.
  const bool highlighted =
      !IsCursorOffRows() && ((m_new_hover_row >= 0 && row == m_top_row + m_new_hover_row) || IsRowInRange(row));
  m_p_drawer->SetRowColour(row, highlighted ? 1 : 0, m_pressed);
  const int32_t width = (m_p_area != nullptr ? m_p_area->m_first_column_px + m_p_area->m_scrolled_px : 0);
  m_p_drawer->DrawRowSplit(row, m_first_column, CountFittingColumns(m_first_column, 0), fixed, scrolled,
                           {0, 0, width, p}, 0);
  if (fixed != nullptr && m_p_separators[0] != nullptr) {
    BlitSurfaceOp({0, p - 4, m_separator_rects[0].w, kSeparatorH}, m_separator_rects[0], fixed, m_p_separators[0], 0,
                  kOpBlendMax);
  }
  if (scrolled != nullptr && m_p_separators[1] != nullptr) {
    BlitSurfaceOp({14, p - 4, m_separator_rects[1].w, kSeparatorH}, m_separator_rects[1], scrolled, m_p_separators[1],
                  0, kOpBlendMax);
  }
  // Blank slots return earlier and incoming pictures are drawn elsewhere, so neither adds to this
  // count.
  ++m_rows_drawn;
}

// Paints just the scrolling part, from the incoming column set; the first column stays still
// during a slide, so null is passed for it.
void CListCtrlWin::DrawIncoming(int32_t slot, int32_t row) {
  COrvexSurface* incoming = m_p_row_pictures[slot][kIncoming];
  if (incoming == nullptr) return;
  incoming->Clear();
  if (row < 0 || row >= m_row_count || m_p_drawer == nullptr) return;
  const int32_t p = Pitch();
  const int32_t width = (m_p_area != nullptr ? m_p_area->m_first_column_px + m_p_area->m_scrolled_px : 0);
  m_p_drawer->DrawRowSplit(row, m_first_column, CountFittingColumns(m_first_column, m_incoming_set), nullptr, incoming,
                           {0, 0, width, p}, m_incoming_set);
  if (m_p_separators[1] != nullptr) {
    BlitSurfaceOp({14, p - 4, m_separator_rects[1].w, kSeparatorH}, m_separator_rects[1], incoming, m_p_separators[1],
                  0, kOpBlendMax);
  }
}

// Brings the ring up to date at the lowest cost: rebuild all slots, rotate and draw the rows that
// came into view, or repaint single rows. The sub-row fraction is applied afterwards as a pure
// move of the rectangles.
void CListCtrlWin::RenderRows() {
  if (m_ring_size <= 0 || m_p_area == nullptr) return;
  const int32_t t = m_top_row;
  const int32_t p = Pitch();
  const int32_t r = m_ring_size;
  bool moved = false;
  bool hover_drawn = false;
  if (t != m_cached_top || m_full_redraw || m_draw_incoming || m_rows_dirty) {
    // Rebuilds when the ring has never been filled, when the jump leaves too little to reuse, on a
    // full redraw, or while a range is active. The rebuild puts slot 0 back at the top and covers
    // the dirty rows too, so their flag is cleared here.
    if (m_ring_start < 0 || std::abs(t - m_cached_top) >= m_cached_rows || m_full_redraw || m_range_active) {
      m_ring_start = 0;
      m_cached_top = t;
      for (int k = 0; k < r; ++k) {
        DrawSlotRow(k, t - 1 + k);
        // Uses the old cached fraction on purpose: the later step adds the old and subtracts the
        // new one, leaving exactly the new fraction.
        for (int j = 0; j < 3; ++j) m_row_rects[k][j].y = (k - 1) * p + m_rows_rect.y - m_cached_fraction;
      }
      m_full_redraw = 0;
      if (m_rows_dirty) {
        m_hover_row = m_new_hover_row;
        m_rows_dirty = 0;
      }
      moved = true;
    } else if (t != m_cached_top) {
      const int32_t old_top = m_cached_top;
      // Rotating by the distance scrolled keeps each reused row in its slot. With 12 slots
      // starting at 0, a move of the top row from 5 to 7 sets the start to 2, and only rows 16 and
      // 17 are drawn, into slots 0 and 1.
      m_ring_start = Mod(m_ring_start + (t - old_top), r);
      m_cached_top = t;
      for (int k = 0; k < r; ++k) {
        const int32_t row = t - 1 + k;
        const int slot = SlotAt(k);
        if (row < old_top - 1 || row >= old_top - 1 + r) DrawSlotRow(slot, row);
        for (int j = 0; j < 3; ++j) m_row_rects[slot][j].y = (k - 1) * p + m_rows_rect.y;
      }
      // The rectangles were just set without a fraction, so the cached one must be zero to match
      // before the final adjustment.
      m_cached_fraction = 0;
      moved = true;
    }
    if (m_rows_dirty) {
      // Rows outside the ring are ignored, as they have no slot to repaint.
      const auto redraw = [&](int32_t row) {
        const int k = row - (t - 1);
        if (row >= 0 && k >= 0 && k < r) DrawSlotRow(SlotAt(k), row);
      };
      if (m_hover_row >= 0) redraw(t + m_hover_row);
      if (m_new_hover_row >= 0 && m_new_hover_row != m_hover_row) redraw(t + m_new_hover_row);
      // After a cancelled range its rows no longer count as highlighted, so drawing them again
      // removes the highlight.
      if (m_range_first >= 0 && (m_range_active || m_range_cancelled)) {
        for (int32_t row = m_range_first; row <= m_range_last; ++row) redraw(row);
      }
      m_hover_row = m_new_hover_row;
      m_rows_dirty = 0;
      hover_drawn = true;
    }
    if (m_draw_incoming) {
      // Runs after any rebuild or rotation, so the incoming pictures land in the same slots as the
      // rows they belong to.
      for (int k = 0; k < r; ++k) DrawIncoming(SlotAt(k), t - 1 + k);
      m_draw_incoming = 0;
    }
  }
  const int32_t fraction = Fraction();
  if (fraction != m_cached_fraction || hover_drawn || moved) {
    for (int k = 0; k < r; ++k) {
      // Shifts by the difference between fractions: going from 10 to 25 moves every rectangle up
      // by 15 without drawing a row.
      for (int j = 0; j < 3; ++j) m_row_rects[k][j].y += m_cached_fraction - fraction;
    }
    m_cached_fraction = fraction;
  }
  PlaceSprites();
}

// Derives the on-screen rectangles from the unclipped row rectangles, the slide position and the
// top and bottom of the rows area. It changes no cached rectangle, so it can be repeated freely.
void CListCtrlWin::PlaceSprites() {
  const int top = m_rows_rect.y;
  const int bottom = m_rows_rect.y + m_rows_rect.h;
  const int scrolled_w = m_p_area != nullptr ? m_p_area->m_scrolled_px + 2 : 0;
  const int32_t mode = m_p_callback != nullptr ? m_p_callback->m_mode : 0;
  if (mode != 0) {
    m_slide_pixels = static_cast<int32_t>(m_p_callback->m_progress *
                                          static_cast<float>(m_p_area != nullptr ? m_p_area->m_scrolled_px : 0));
  }
  const int s = std::clamp(m_slide_pixels, 0, scrolled_w);
  for (int k = 0; k < m_ring_size; ++k) {
    for (int j = 0; j < 3; ++j) {
      COrvexSprite* sprite = m_p_row_sprites[k][j];
      if (sprite == nullptr) continue;
      IntRect dst = m_row_rects[k][j];
      IntRect src{0, 0, dst.w, dst.h};
      if (j == kIncoming && mode == 0) {
        sprite->SetVisible(false);
        continue;
      }
      // The old page leaves to the left and the new one enters from the right. With 400 scrolled
      // pixels and progress 0.25, s is 100 and the width 402: the old page shows its pixels from
      // 100 on, and the new page shows its first 100 at offset 302.
      if (mode == 1) {
        if (j == kScrolled) {
          src.x += s;
          src.w -= s;
          dst.w -= s;
        } else if (j == kIncoming) {
          dst.x += scrolled_w - s;
          dst.w = s;
          src.w = s;
        }
      } else if (mode == 2) {
        if (j == kScrolled) {
          dst.x += s;
          dst.w -= s;
          src.w -= s;
        } else if (j == kIncoming) {
          src.x = scrolled_w - s;
          src.w = s;
          dst.w = s;
        }
      }
      list_parts::PlaceClipped(sprite, dst, src, top, bottom);
    }
  }
}

// The full flag is stored before the checks, so a request made without a drawer or area is kept
// for a later redraw.
void CListCtrlWin::Redraw(int32_t full) {
  if (full) m_full_redraw = 1;
  if (m_p_drawer == nullptr || m_p_area == nullptr) return;
  CVScrollBar* bar = m_p_scroll_bar;
  // On the last page there is no further row to scroll towards, so the bar's fraction is dropped
  // before rendering. This applies from top row 12 on with 20 rows and 8 visible.
  if (bar != nullptr && m_top_row + m_p_area->m_visible_rows >= m_row_count) bar->m_fraction = 0;
  RenderRows();
  if (m_p_callback != nullptr && m_p_callback->m_mode != 0 && m_p_header != nullptr) {
    // Must follow RenderRows, whose PlaceSprites call computes the slide pixels that the header
    // shares with the rows.
    m_p_header->DrawSlide(m_p_callback->m_mode, m_slide_pixels);
  }
}

void CListCtrlWin::SetHeaderPages(int32_t current, int32_t next) {
  if (m_p_header == nullptr) return;
  m_p_header->m_column_page = current;
  m_p_header->m_next_column_page = next;
  m_p_header->Redraw();
}

void CListCtrlWin::SelectColumnPage(int32_t page) {
  m_full_redraw = 1;
  if (m_p_header != nullptr) {
    m_p_header->m_column_page = page;
    m_p_header->m_next_column_page = -1;
    m_p_header->Redraw();
  }
  Redraw(1);
}

// Paints straight into the area's own picture and leaves the ring pictures alone. Rows outside the
// view, counting one partly visible row at the bottom, are ignored.
void CListCtrlWin::RedrawRow(int32_t row, int32_t highlighted) {
  if (m_p_drawer == nullptr || m_p_area == nullptr) return;
  const int32_t shown = std::min(m_p_area->m_visible_rows + 1, m_row_count);
  if (row < m_top_row || row >= m_top_row + shown) return;
  const int32_t p = Pitch();
  const int32_t line = m_focus_row >= 0 && m_focus_row > m_top_row ? m_focus_row - m_top_row : 0;
  const IntRect rect{0, line * p, m_p_area->m_rows_rect.w, p};
  if (COrvexSurface* picture = m_p_area->Picture()) {
    picture->FillRect(rect, 0);
    m_p_drawer->DrawRow(row, m_first_column, CountFittingColumns(m_first_column, 0), picture, rect, highlighted);
  }
  if (!highlighted && m_highlight_enabled && IsRowMarked(row) && m_p_sel_area != nullptr) {
    if (COrvexSurface* strip = m_p_sel_area->Picture()) {
      strip->FillRect(rect, 0);
      DrawFramedBox(kPressedFirst, kPressedLast, &strip, rect, nullptr, kOpBlend);
    }
  }
}

// Repeated clicks on one column alternate the direction, because the second click resets the
// remembered column to -1. Three clicks on column 2 give reversed 0, 1, 0, and a non-zero column
// extra flips each of them.
void CListCtrlWin::SortByColumn(int32_t column) {
  if (m_p_drawer == nullptr) return;
  const int32_t set = m_p_drawer->GetCurrentColumnSet(0);
  int32_t reversed = 0;
  if (column == m_sort_column && set == m_sort_set) {
    reversed = 1;
    m_sort_column = -1;
  } else {
    m_sort_column = column;
  }
  m_sort_set = set;
  if (m_p_drawer->GetColumnExtra(column, 0) != 0) reversed ^= 1;
  // Sorting waits for the buttons to come up, pumping frames meanwhile.
  while (g_app_active != 0 && HasFramePumpHook() &&
         (IsKeyDown(platform::VK_LBUTTON) < 0 || IsKeyDown(platform::VK_RBUTTON) < 0)) {
    if (CallFramePumpHook() == 1) break;
  }
  PlaySoundEffect(kListSoundClick);
  if (!m_p_drawer->SortRows(column, reversed, &m_focus_row)) return;
  if (m_p_linked_list != nullptr) {
    OnListReordered();
    m_p_linked_list->LayoutButtons();
  }
  if (m_p_header != nullptr) {
    m_p_header->m_sort_reversed = reversed;
    // The header gets the real column, not the remembered one, which is -1 after a reversing
    // click.
    m_p_header->m_sort_column = column;
    m_p_header->m_sort_page = m_p_header->m_column_page;
    m_p_header->Redraw();
  }
  Redraw(1);
}

// Maps the point to a visible row and then to an absolute one; points off the rows or past the
// last row are not taken. With highlighting disabled the click is taken but selects nothing.
int32_t CListCtrlWin::ToggleRowAt(ViewEvent* event) {
  if (!(m_flags & kViewVisible) || m_closing) return 0;
  if (event->m_id == kListRowsId) {
    if (m_p_area == nullptr || m_p_drawer == nullptr) return 0;
    const int32_t visible = m_p_area->RowAtPoint({event->m_x, event->m_y}, Fraction());
    if (visible < 0) return 0;
    const int32_t row = m_top_row + visible;
    if (row >= m_row_count) return 0;
    if (!m_highlight_enabled) return 1;
    const uint32_t mask = SelectionMask();
    bool changed = false;
    // When a selection is required, clicking a selected row does not clear it but falls through to
    // the enabled check and selects it again.
    if (m_p_drawer->IsRowSelected(row) && !m_p_drawer->IsSelectionRequired()) {
      PlaySoundEffect(kListSoundClick);
      m_p_drawer->SetRowSelected(row, 0);
      changed = true;
    } else if (m_p_drawer->IsRowEnabled(row)) {
      PlaySoundEffect(kListSoundClick);
      m_p_drawer->SetRowSelected(row, 1);
      changed = true;
    } else {
      PlaySoundEffect(kListSoundRefused);
    }
    m_focus_row = row;
    if (changed) {
      // Compares the ring's selected rows before and after the click. A difference causes a full
      // redraw, so other cached rows whose selection changed with this one are repainted too.
      if (mask == SelectionMask()) {
        m_rows_dirty = 1;
        Redraw(0);
      } else {
        Redraw(1);
      }
      ResetFocusRow();
      UpdateButtons();
    }
    return 1;
  }
  if (event->m_id == kListHeaderId && m_p_header != nullptr) {
    // The changed id stops OnEvent from treating this click as a sort request; the return value
    // stays 0 so the caller goes on handling it.
    if (!m_p_header->IsTitleAt({event->m_x, event->m_y})) event->m_id = -1;
  }
  return 0;
}

// Needs a list that allows more than one selected row. While bit 0x4 of the id is clear, a call
// activates the range and stores both points; when it is set, the range is cancelled and drag
// selection is allowed again. The first and last rows are not computed here.
int32_t CListCtrlWin::BeginRangeGesture(const ViewEvent& event) {
  if (!(m_flags & kViewVisible) || m_closing || m_p_drawer == nullptr) return 0;
  if (m_p_drawer->GetMaxSelect() <= 1) return 0;
  if (!(event.m_id & 0x4)) {
    m_range_active = 1;
    m_range_cancelled = 0;
    m_drag_select_off = 1;
    m_range_points[0] = event.m_x;
    m_range_points[1] = event.m_y;
    m_range_points[2] = event.m_x2;
    m_range_points[3] = event.m_y2;
  } else {
    m_range_cancelled = 1;
    m_range_active = 0;
    m_drag_select_off = 0;
  }
  return 1;
}

// Publishes the result for the modal loop and marks the list as closing, after which OnEvent and
// ToggleRowAt ignore further clicks. A sound of 0 stays silent.
void CListCtrlWin::EndWith(int32_t result, int32_t cancel, int32_t command, int sound) {
  if (sound != 0) PlaySoundEffect(sound);
  g_modalResult = result;
  if (cancel) g_modalCancel = 1;
  SetSelectionCommand(command);
  m_closing = 1;
}

void CListCtrlWin::CancelWithSound() {
  PlaySoundEffect(kListSoundCancel);
  Cancel();
}

int CListCtrlWin::OnEvent(const ViewEvent& event) {
  CListWindow::OnEvent(event);
  if (event.m_type != kViewEventClick || m_closing) return 0;
  const int32_t bar_id = m_p_scroll_bar != nullptr ? m_p_scroll_bar->m_id : 0;
  switch (event.m_id) {
    case kListOkId:
      EndWith(m_focus_row, 0, kSelectionEndWithResult, kListSoundClick);
      break;
    case kListCancelId:
    case kListBackId:
      m_focus_row = -1;
      EndWith(-1, 1, kSelectionEndWithoutResult, kListSoundCancel);
      break;
    case kListExtraId:
      EndWith(m_focus_row, 0, kSelectionEndWithExtra, kListSoundClick);
      break;
    case kListSwitchId:
      m_focus_row = -1;
      EndWith(-1, 1, kSelectionSwitchAction, 0);
      break;
    // Unlike the plain back button, this reports the focus row although the cancel flag is set.
    case kListBackWithResultId:
      EndWith(m_focus_row, 1, kSelectionBack, kListSoundCancel);
      break;
    case kListSelectAllId:
    case kListClearAllId: {
      if (m_p_drawer == nullptr) break;
      if (event.m_id == kListSelectAllId) {
        const int32_t max = m_p_drawer->GetMaxSelect();
        // Takes rows from the top until the selection limit is reached, skipping disabled ones,
        // and leaves the focus on the last row it added. Rows already selected count towards the
        // limit.
        for (int32_t row = 0; row < m_row_count && m_p_drawer->GetSelectedCount() < max; ++row) {
          if (m_p_drawer->IsRowSelected(row) || !m_p_drawer->IsRowEnabled(row)) continue;
          m_p_drawer->SetRowSelected(row, 1);
          m_focus_row = row;
        }
      } else {
        for (int32_t row = 0; row < m_row_count && m_p_drawer->GetSelectedCount() > 0; ++row) {
          m_p_drawer->SetRowSelected(row, 0);
        }
        m_focus_row = 0;
      }
      Redraw(1);
      UpdateButtons();
      if (m_p_linked_list != nullptr) m_p_linked_list->RedrawButtons();
      break;
    }
    case kListHeaderId:
      if (m_p_header != nullptr) {
        const int32_t column = m_p_header->ColumnAtPoint({event.m_x, event.m_y}, nullptr);
        if (column != -1) SortByColumn(column);
      }
      break;
    default:
      // These ids are offset by the scroll bar's id, known only at run time, so they cannot be
      // case labels.
      if (event.m_id == bar_id + kListPreviousColumnsId) {
        // Pages by as many columns as fit now, limited at both ends. With 3 fitting, first column
        // 5 goes back to 2 and then to 0; forwards, 3 becomes 5 if that is the last allowed start.
        m_first_column = std::max(m_first_column - CountFittingColumns(m_first_column, 0), 0);
        Redraw(1);
      } else if (event.m_id == bar_id + kListNextColumnsId) {
        m_first_column = std::min(m_first_column + CountFittingColumns(m_first_column, 0), m_last_first_column);
        Redraw(1);
      }
      break;
  }
  return 0;
}

void CListCtrlWin::OnMouseLeave() {
  // The call below names CView directly, so any leave handling in CListWindow is bypassed.
  m_flags &= ~kViewHover;
  CView::OnMouseLeave();
}

void CListCtrlWin::OnMouseMove(const RoutedInput& input) { CListWindow::OnMouseMove(input); }
void CListCtrlWin::OnLButtonDown(const RoutedInput&) { SetPressedLook(1); }
void CListCtrlWin::OnLButtonUp(const RoutedInput&) { SetPressedLook(0); }

void CListCtrlWin::SetVisible(bool visible) {
  if (m_p_header != nullptr) m_p_header->SetVisible(visible);
  CListWindow::SetVisible(visible);
  if (visible) {
    // Showing goes through PlaceSprites rather than switching every sprite on, which keeps the
    // incoming sprites hidden when no slide is running.
    PlaceSprites();
  } else {
    for (auto& slot : m_p_row_sprites) {
      for (COrvexSprite* s : slot) {
        if (s != nullptr) s->SetVisible(false);
      }
    }
  }
}

// A failure does not stop the loop: the remaining sprites are still attached, and the result is 0
// if any step failed.
int CListCtrlWin::AttachSprites() {
  int ok = 1;
  for (auto& slot : m_p_row_sprites) {
    for (COrvexSprite* s : slot) {
      if (s != nullptr && !list_parts::AttachToTopScreen(s)) ok = 0;
    }
  }
  for (COrvexSprite* s : m_p_mark_sprites) {
    if (s != nullptr && !list_parts::AttachToTopScreen(s)) ok = 0;
  }
  if (CListWindow::AttachSprites() == 0) ok = 0;
  return ok;
}

int CListCtrlWin::DetachSprites() {
  for (auto& slot : m_p_row_sprites) {
    for (COrvexSprite* s : slot) list_parts::DetachFromScreen(s);
  }
  for (COrvexSprite* s : m_p_mark_sprites) list_parts::DetachFromScreen(s);
  return CListWindow::DetachSprites();
}

// Can run again after an explicit release, as the destructor does. The callback goes first so that
// no tick reaches a partly released list, and sprites go before the surfaces they show.
void CListCtrlWin::ReleaseGraphics() {
  if (m_p_callback != nullptr) {
    UnregisterCallback(m_p_callback, GetCallbackRegistry());
    list_parts::Free(&m_p_callback, m_p_part_allocator);
  }
  for (COrvexSprite*& s : m_p_mark_sprites) list_parts::FreeSprite(&s, m_p_part_allocator);
  for (COrvexSurface*& s : m_p_separators) list_parts::FreeSurface(&s);
  // Walks all 16 slots, not just the ring size; unused slots still hold null.
  for (int k = 0; k < kListRingSlots; ++k) {
    for (int j = 0; j < 3; ++j) {
      list_parts::FreeSprite(&m_p_row_sprites[k][j], m_p_part_allocator);
      list_parts::FreeSurface(&m_p_row_pictures[k][j]);
    }
  }
  CListWindow::ReleaseGraphics();
  // A ring size above zero shows that Setup has built the ring, so a repeated release skips the
  // hook.
  if (m_ring_size > 0) ResetFocusRow();
  if (m_p_header != nullptr) {
    m_p_header->DetachSprites();
    DetachChildView(this, m_p_header);
    m_p_header->ReleaseGraphics();
    list_parts::Free(&m_p_header, m_p_part_allocator);
  }
  // An empty ring makes RenderRows return at once, and the -1 values force a complete rebuild
  // after another Setup.
  m_ring_size = 0;
  m_ring_start = -1;
  m_cached_top = -1;
}
