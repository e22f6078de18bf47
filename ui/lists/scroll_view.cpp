/*
 * Shows a long list through a small ring of row sprites, so that a short scroll repaints just the
 * rows coming into view and moves the others. Create sizes the ring, builds sprites, bar and
 * cursor, and paints. From then on the bar holds the scroll position: OnEvent copies it to
 * m_first_row, and Redraw has RenderRows bring m_rendered_top and m_pixel_offset up to it. Hover
 * and row repaints count from those rendered values, so Redraw comes before them. Row records stay
 * the caller's and are kept by pointer; sprites and bar go back to m_p_allocator in
 * ReleaseGraphics.
 */
#include "ui/lists/scroll_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "foundation/err_log.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "sound/game/sound_calls.h"
#include "ui/lists/scroll_bar.h"
#include "ui/sprites/sprite_kinds.h"

namespace {

constexpr hvgl::AllocTag kScrollViewTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kOpBlend = 2;
constexpr int kCursorFirst = 455, kCursorLast = 463;
constexpr int kCursorPressedFirst = 473, kCursorPressedLast = 481;
constexpr int kCursorGroupA = 27, kCursorGroupB = 29;
// The cursor frame is larger than a row: shifted by -14, -10 and grown by 20 x 12, it sticks out
// 14 pixels left, 6 right, 10 above and 2 below.
constexpr int kCursorDx = -14, kCursorDy = -10, kCursorExtraW = 20, kCursorExtraH = 12;
constexpr int kClickSound = 1;

CImageSprite* NewSprite(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(CImageSprite)), &kScrollViewTag);
  return block != nullptr ? new (block) CImageSprite() : nullptr;
}

// Clears the caller's pointer before tearing the sprite down, so a second call does nothing. The
// sprite was built by placement new, hence the explicit destructor and the return of the block to
// the allocator it came from.
void DeleteSprite(CImageSprite** sprite, hvgl::IMemoryAllocator* allocator) {
  CImageSprite* s = *sprite;
  if (s == nullptr) return;
  *sprite = nullptr;
  s->Release();
  s->~CImageSprite();
  if (allocator != nullptr) allocator->Free(s);
}

// A null sprite or one already on a screen counts as success. m_p_screen is set only once the
// screen has accepted the sprite, so a failed attach can be tried again later.
bool Attach(COrvexSprite* sprite) {
  if (sprite == nullptr || sprite->m_p_screen != nullptr) return true;
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  if (screen == nullptr || !AddSpriteToScreen(sprite, screen)) return false;
  sprite->m_p_screen = screen;
  return true;
}

// Remainder in 0..modulus-1 for negative values too: Mod(-1, 7) is 6, where plain % would give -1.
// The modulus must be positive.
int Mod(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }

}  // namespace

// PaintRow clears the row's picture before it calls RenderItem or RenderBackground, so with these
// empty bodies the row stays blank.
void CRenderScrollSpriteBase::RenderItem(CImageSprite*, const ScrollRenderItem&) {}
void CRenderScrollSpriteBase::RenderBackground(CImageSprite*) {}
void CRenderScrollSpriteBase::SetTargetSurface(COrvexSurface*) {}
void CRenderScrollSpriteBase::ReleaseTargetSurface() {}

CScrollView::CScrollView() = default;

CScrollView::~CScrollView() { CScrollView::ReleaseGraphics(); }

// The order matters: SetRect comes before SetSource, which divides m_h into rows, and the sprites
// and the bar then take their sizes from what SetSource worked out. The final forced Redraw paints
// the first screen.
void CScrollView::Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, CRenderScrollSpriteBase* renderer,
                         CView* parent, const IntRect& rect, const ScrollSource& source) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  m_p_allocator = allocator;
  m_id = id;
  m_z = z;
  SetParent(parent);
  SetRect(rect);
  m_rect = rect;
  m_p_renderer = renderer;
  SetSource(source);
  for (uint32_t i = 0; i < m_row_count; ++i) {
    // item_size is the stride in bytes, so records may be longer than a ScrollItem: with a stride
    // of 48, row 3 starts at byte 144. Only the address is kept, so the array must stay in place
    // while the view can paint from it.
    m_row_data[i] =
        reinterpret_cast<const ScrollItem*>(reinterpret_cast<const char*>(source.items) + i * source.item_size);
    if (source.items == nullptr) m_row_data[i] = nullptr;
  }
  CreateRowSprites();
  CreateScrollBar();
  CreateCursor();
  m_created = 1;
  Redraw(true);
}

// Takes over counts and sizes and goes back to the top row. It touches neither m_row_data nor the
// bar; its callers do that afterwards.
void CScrollView::SetSource(const ScrollSource& source) {
  m_row_count = source.row_count;
  if (m_row_count > kScrollMaxRows) {
    char text[64];
    std::snprintf(text, sizeof(text), "scroll view rows cut to 1024 (%u)\n", source.row_count);
    g_err_log.Write(text);
    m_row_count = kScrollMaxRows;
  }
  m_source_values[0] = source.value0;
  m_source_values[1] = source.value1;
  m_row_width = source.row_width;
  m_row_height = source.row_height;
  m_first_row = 0;
  m_pixel_offset = 0;
  if (m_row_height > 0) {
    // Counts whole rows only: 100 pixels at 18 per row give 5, and the 10 pixels left over show
    // part of a sixth. A row height of zero or less skips this block and keeps the earlier counts.
    m_visible_rows = static_cast<uint32_t>(m_h / m_row_height);
    if (m_visible_rows > kScrollMaxVisibleRows) m_visible_rows = kScrollMaxVisibleRows;
    // The ring never holds more pictures than there are slots.
    m_ring_size = std::min({m_visible_rows + 2, m_row_count, static_cast<uint32_t>(kScrollRingSlots)});
  }
}

void CScrollView::CreateRowSprites() {
  for (int i = 0; i < kScrollRingSlots; ++i) {
    CImageSprite* sprite = NewSprite(m_p_allocator);
    if (sprite == nullptr) continue;
    const IntPoint pos{0, (i - 1) * m_row_height};
    // On failure the slot stays null and the view carries on; painting, placing and showing all
    // skip null slots.
    if (sprite->Create(m_p_allocator, pos, m_z + 1, {m_row_width, m_row_height}, this, 1) != 1) {
      sprite->~CImageSprite();
      m_p_allocator->Free(sprite);
      continue;
    }
    m_p_row_sprites[i] = sprite;
    m_placements[i] = {pos.x, pos.y, m_row_width, m_row_height};
    // Slots beyond both the ring and the visible rows are created but stay hidden.
    const bool used = static_cast<uint32_t>(i) < m_ring_size || static_cast<uint32_t>(i) < m_visible_rows;
    sprite->SetVisible(used);
  }
}

void CScrollView::CreateCursor() {
  CImageSprite* sprite = NewSprite(m_p_allocator);
  if (sprite == nullptr) return;
  if (sprite->Create(m_p_allocator, {kCursorDx, kCursorDy}, m_z,
                     {m_row_width + kCursorExtraW, m_row_height + kCursorExtraH}, this, 0) != 1) {
    sprite->~CImageSprite();
    m_p_allocator->Free(sprite);
    return;
  }
  sprite->SetVisible(false);
  m_p_cursor_sprite = sprite;
  LoadImageGroup(kCursorGroupA);
  LoadImageGroup(kCursorGroupB);
  // -1 matches neither the pressed nor the released state, so UpdateHover will ask for a drawing
  // until one has really been made.
  m_cursor_pressed = -1;
  DrawCursorFrame(false);
}

void CScrollView::CreateScrollBar() {
  if (m_p_allocator == nullptr) return;
  void* block = m_p_allocator->Alloc(static_cast<int>(sizeof(CVScrollBar)), &kScrollViewTag);
  if (block == nullptr) return;
  auto* bar = ::new (block) CVScrollBar();
  m_p_scroll_bar = bar;
  SetupVScrollBar(m_p_allocator, m_z + 2, bar, false, {m_w - kScrollBarThickness, 0, kScrollBarThickness, m_h}, this);
  // The bar counts in rows, with m_step giving the pixels per row. 200 rows with 5 visible give
  // the range 0..200 and a page of 5.
  bar->m_minimum = 0;
  bar->m_maximum = static_cast<int32_t>(m_row_count);
  bar->m_page = static_cast<int32_t>(m_visible_rows);
  bar->m_position = 0;
  bar->m_step = std::max(m_row_height, 1);
  bar->m_fraction = 0;
  AttachChildView(bar, this);
  bar->Refresh();
  if (m_visible_rows >= m_row_count) bar->SetActive(false);
  if (m_behaviour & kScrollHideBar) bar->SetVisible(false);
}

// m_created makes the teardown run once although the destructor, DetachSprites and outside callers
// can all reach it. The bar is unlinked from the view before its destructor runs, so the child
// list does not keep a dead view.
void CScrollView::ReleaseGraphics() {
  if (m_created) {
    DeleteSprite(&m_p_cursor_sprite, m_p_allocator);
    for (CImageSprite*& sprite : m_p_row_sprites) DeleteSprite(&sprite, m_p_allocator);
    if (CVScrollBar* bar = m_p_scroll_bar) {
      m_p_scroll_bar = nullptr;
      DetachChildView(this, bar);
      bar->~CVScrollBar();
      if (m_p_allocator != nullptr) m_p_allocator->Free(bar);
    }
    ReleaseImageGroup(kCursorGroupB);
    ReleaseImageGroup(kCursorGroupA);
    m_created = 0;
  }
  CView::ReleaseGraphics();
}

// Swaps the list without painting it: the pictures are cleared and the position returns to 0, so
// the caller follows up with Redraw(true). An unforced Redraw would paint nothing if the old top
// row was 0 as well. With null items the old row pointers stay until SetRowData replaces them.
void CScrollView::ResetRows(const ScrollSource& source) {
  ShowRowSprites(false);
  for (CImageSprite* sprite : m_p_row_sprites) {
    if (sprite != nullptr && sprite->m_p_own_surface != nullptr) sprite->m_p_own_surface->Clear();
  }
  SetSource(source);
  if (source.items != nullptr) {
    for (uint32_t i = 0; i < m_row_count; ++i) {
      m_row_data[i] =
          reinterpret_cast<const ScrollItem*>(reinterpret_cast<const char*>(source.items) + i * source.item_size);
    }
  }
  SetScrollPos(m_row_count, 0, false);
  ShowRowSprites(true);
}

// Stores the pointer only. An index past the table is ignored, the row count does not change, and
// the row shows the new record at its next painting.
void CScrollView::SetRowData(const ScrollItem* item, uint32_t index) {
  if (index < kScrollMaxRows) m_row_data[index] = item;
}

// Takes first_row as given, so the caller keeps it in range. The bar is activated for the update
// and switched off again when all rows fit.
void CScrollView::SetScrollPos(uint32_t row_count, int32_t first_row, bool redraw) {
  m_row_count = std::min(row_count, kScrollMaxRows);
  m_first_row = first_row;
  if (CVScrollBar* bar = m_p_scroll_bar) {
    bar->SetActive(true);
    bar->m_maximum = static_cast<int32_t>(m_row_count);
    bar->m_position = first_row;
    bar->Refresh();
    bar->m_fraction = 0;
    if (m_visible_rows >= m_row_count) bar->SetActive(false);
    if (m_behaviour & kScrollHideBar) bar->SetVisible(false);
  }
  if (redraw) Redraw(true);
}

int CScrollView::RingLength() const { return static_cast<int>(std::max(m_ring_size, m_visible_rows)); }

// Maps a ring position (0 is the row above the top one) to the sprite that holds it. With length 7
// and rotation 2, position 6 lands in slot (7 + 2 + 6) mod 7 = 1. The length is raised to at least
// 1 because an empty list would divide by zero.
int CScrollView::SlotOf(int position) const {
  const int length = std::max(RingLength(), 1);
  return Mod(length + m_rotation + position, length) % kScrollRingSlots;
}

void CScrollView::Redraw(bool forced) {
  const uint32_t shown = std::min(m_visible_rows + 1, m_row_count);
  // Drops the pixel fraction at the end of the list so the last row stops flush. With 20 rows and
  // 5 visible, shown is 6: first row 14 may still move by pixels, while 15 gives 21 > 20 and the
  // fraction is cleared. The sum is 64-bit because it mixes signed and unsigned counts.
  if (m_p_scroll_bar != nullptr && static_cast<int64_t>(m_first_row) + shown > m_row_count &&
      m_p_scroll_bar->m_fraction > 0) {
    m_p_scroll_bar->m_fraction = 0;
  }
  // A jump of a whole ring or more leaves no picture to reuse, so everything is painted again.
  // With a ring of 7, moving 6 rows still keeps some and moving 7 keeps none.
  const bool full =
      forced || static_cast<uint32_t>(std::abs(m_rendered_top - m_first_row)) >= m_ring_size || m_rotation < 0;
  RenderRows(full);
}

// While this is true PaintRow leaves out the pressed and selected marks as well as the hover mark.
bool CScrollView::IsHighlightSuppressed() const { return m_panning != 0 || (m_behaviour & kScrollNoHoverRedraw); }

void CScrollView::PaintRow(int slot, int32_t row) {
  CImageSprite* sprite = m_p_row_sprites[slot];
  if (sprite == nullptr || m_p_renderer == nullptr) return;
  if (sprite->m_p_own_surface != nullptr) sprite->m_p_own_surface->Clear();
  // Position 0 at the top of the list stands for row -1, which stays a cleared picture.
  if (row < 0) return;
  const int64_t shown = std::min(m_visible_rows, m_row_count);
  if (row < m_rendered_top + shown + 2 && static_cast<uint32_t>(row) < m_row_count && m_row_data[row] != nullptr) {
    ScrollRenderItem item;
    item.item = m_row_data[row];
    if (!IsHighlightSuppressed()) {
      // The marks compare the record's own index, not the row number, so records must carry the
      // index of the row they sit in for a highlight to show up.
      const int32_t index = item.item->index;
      item.hover = index == m_hover_row ? 1 : 0;
      item.pressed = index == m_pressed_row ? 1 : 0;
      item.selected = index == m_selected_row ? 1 : 0;
    }
    // Rows without a record get the background only within the first screenful, as the test below
    // looks at the absolute row number.
    m_p_renderer->RenderItem(sprite, item);
  } else if (static_cast<int64_t>(row) <= int64_t{m_visible_rows} + 1) {
    m_p_renderer->RenderBackground(sprite);
  }
}

// Works in three steps: paint the pictures whose rows changed, shift the placements by the bar's
// pixel fraction, then clip and show the sprites. m_placements holds unclipped positions, so a
// later shift starts from the true place.
void CScrollView::RenderRows(bool full) {
  if (m_p_renderer == nullptr || m_visible_rows == 0) return;
  const int length = RingLength();
  const int visible = static_cast<int>(m_visible_rows);
  const int ring = static_cast<int>(m_ring_size);
  bool changed = false;
  if (full) {
    m_rendered_top = m_first_row;
    const int m = std::min(ring > visible ? ring : visible + 1, kScrollRingSlots);
    for (int j = 0; j < m; ++j) {
      const int slot = SlotOf(j);
      m_placements[slot] = {0, (j - 1) * m_row_height - m_pixel_offset, m_row_width, m_row_height};
      PaintRow(slot, m_rendered_top + j - 1);
    }
    changed = true;
  } else if (m_first_row != m_rendered_top) {
    const int d = m_first_row - m_rendered_top;
    const int m = std::min(ring >= visible ? ring : visible + 1, kScrollRingSlots);
    // Rows the ring still holds: positions of the old and the new top that
    // overlap.
    const int32_t keep_from = std::max(m_rendered_top, m_first_row) - 1;
    const int32_t keep_to = std::min(m_rendered_top, m_first_row) - 1 + m;
    m_rendered_top = m_first_row;
    // Turning the ring by the same distance leaves each kept row in the slot it already had: the
    // row number went up by d and its position went down by d. Without this the kept pictures
    // would show under the wrong rows.
    m_rotation = Mod(length + m_rotation + d, std::max(length, 1));
    for (int j = 0; j < m; ++j) {
      const int32_t row = m_first_row + j - 1;
      const int slot = SlotOf(j);
      if (row < keep_from || row >= keep_to) PaintRow(slot, row);
      m_placements[slot] = {0, (j - 1) * m_row_height, m_row_width, m_row_height};
    }
    // The placements above were written without an offset, so the shift below must start from zero
    // and apply the whole fraction.
    m_pixel_offset = 0;
    changed = true;
  }
  const int32_t g = m_p_scroll_bar != nullptr ? m_p_scroll_bar->m_fraction : 0;
  const int last = std::min(visible + 1, kScrollRingSlots - 1);
  if (g != m_pixel_offset || changed) {
    // Moves by the difference only: when the fraction goes from 5 to 12, each row rises 7 pixels
    // and nothing is repainted.
    for (int s = 0; s <= last; ++s) m_placements[s].y -= g - m_pixel_offset;
    m_pixel_offset = g;
  } else {
    return;
  }
  for (int s = 0; s <= last; ++s) {
    CImageSprite* sprite = m_p_row_sprites[s];
    if (sprite == nullptr) continue;
    const IntRect p = m_placements[s];
    if (p.w < 1 || p.h < 1 || m_row_width < 1 || m_row_height < 1 || p.y >= m_h || p.y + p.h < 0) {
      sprite->SetVisible(false);
      continue;
    }
    IntRect dst = p;
    IntRect src{0, 0, m_row_width, m_row_height};
    if (dst.y < 0) {
      src.y = -dst.y;
      src.h = m_row_height + dst.y;
      dst.h = p.h + dst.y;
      dst.y = 0;
    }
    if (dst.y + dst.h > m_h) {
      const int excess = dst.y + dst.h - m_h;
      dst.h -= excess;
      src.h -= excess;
    }
    sprite->SetRectNonVirtual(dst);
    ::SetSpriteSource(sprite, src);
    sprite->SetVisible(true);
  }
}

// Repaints two rows in their present slots without moving a sprite. Rows outside the ring, and -1
// for no row, are skipped. With top 10, row 12 is at position 3.
void CScrollView::RepaintRows(int32_t a, int32_t b) {
  const int visible = static_cast<int>(m_visible_rows);
  const int ring = static_cast<int>(m_ring_size);
  const int m = std::min(ring > visible ? ring : visible + 1, kScrollRingSlots);
  const auto repaint = [this, m](int32_t row) {
    const int j = row - m_rendered_top + 1;
    if (row >= 0 && j >= 0 && j < m) PaintRow(SlotOf(j), row);
  };
  repaint(a);
  if (b != a) repaint(b);
}

void CScrollView::UpdateHover() {
  int32_t cursor_y = -1;
  if (g_p_display_manager != nullptr) cursor_y = g_p_display_manager->GetCursorClientPos().y;
  const int32_t top = m_y + (m_p_parent != nullptr ? m_p_parent->GetAbsolutePos().y : 0);
  if (m_row_height > 0) {
    // Adds the pixel offset because the rows are shifted up by it: with 20-pixel rows and offset
    // 5, a cursor 38 pixels below the top gives 43 / 20 = 2, the third row shown.
    const int32_t d = (m_pixel_offset + cursor_y - top) / m_row_height;
    SetHoverRow(d >= 0 && static_cast<uint32_t>(d) < m_row_count ? d + m_rendered_top : -1);
  }
  const bool pressed =
      g_app_active != 0 && (IsKeyDown(platform::VK_LBUTTON) < 0 || IsKeyDown(platform::VK_RBUTTON) < 0);
  if ((pressed ? 1 : 0) != m_cursor_pressed) DrawCursorFrame(pressed);
}

// m_hover_row changes before the repaint because PaintRow reads it: the old row loses its mark and
// the new one gains it in the same call. -1 means no row.
void CScrollView::SetHoverRow(int32_t row) {
  if (row == m_hover_row) return;
  const int32_t old = m_hover_row;
  m_hover_row = row;
  if (!(m_behaviour & kScrollNoHoverRedraw)) {
    Redraw(false);
    RepaintRows(old, row);
  }
  if (!(m_behaviour & kScrollCursorFrame) || m_p_cursor_sprite == nullptr) return;
  if (row == -1) {
    m_p_cursor_sprite->SetVisible(false);
    return;
  }
  if (!m_panning) m_p_cursor_sprite->SetVisible(true);
  // Row 3 with top 1, height 20 and offset 5 puts the frame at 40 - 5 - 10 = 25. Near the bottom
  // its height is cut to the view but never below 1.
  const int32_t y = (row - m_rendered_top) * m_row_height - m_pixel_offset + kCursorDy;
  int32_t h = m_row_height + kCursorExtraH;
  if (y + h > m_h) h = std::max(m_h - y, 1);
  m_p_cursor_sprite->SetRectNonVirtual({kCursorDx, y, m_row_width + kCursorExtraW, h});
  ::SetSpriteSource(m_p_cursor_sprite, {0, 0, m_row_width + kCursorExtraW, h});
}

void CScrollView::DrawCursorFrame(bool pressed) {
  if (!(m_behaviour & kScrollCursorFrame) || m_p_cursor_sprite == nullptr ||
      m_p_cursor_sprite->m_p_own_surface == nullptr) {
    return;
  }
  COrvexSurface* surface = m_p_cursor_sprite->m_p_own_surface;
  surface->Clear();
  const int first = pressed ? kCursorPressedFirst : kCursorFirst;
  const int last = pressed ? kCursorPressedLast : kCursorLast;
  DrawFramedBox(first, last, &surface, {0, 0, surface->m_width, surface->m_height}, nullptr, kOpBlend);
  m_cursor_pressed = pressed ? 1 : 0;
}

// A press marks the hovered row; the release selects it only if the cursor is still on that row,
// otherwise the old selection stays. The click sound plays on the change to pressed, not on
// repeated calls.
void CScrollView::SetPressed(bool pressed) {
  const int32_t was_pressed = m_pressed;
  const int32_t old_pressed_row = m_pressed_row;
  const int32_t old_selected = m_selected_row;
  if (pressed && !was_pressed && !(m_behaviour & kScrollNoClickSound)) PlaySoundEffect(kClickSound);
  m_pressed = pressed ? 1 : 0;
  if (pressed) {
    m_pressed_row = m_hover_row;
  } else {
    if (m_pressed_row >= 0 && m_hover_row == m_pressed_row) m_selected_row = m_pressed_row;
    m_pressed_row = -1;
  }
  DrawCursorFrame(pressed);
  const bool state_changed = was_pressed != m_pressed;
  const bool rows_changed = old_pressed_row != m_pressed_row || old_selected != m_selected_row;
  if ((state_changed && !(m_behaviour & kScrollNoPressRedraw)) ||
      (rows_changed && !(m_behaviour & kScrollNoSelectionRedraw))) {
    Redraw(false);
    RepaintRows(old_pressed_row, m_pressed_row);
    // These tests avoid painting a row twice. With row 2 selected, pressing and releasing on row 5
    // repaints 5 and then 2 on release; the new selection equals the old pressed row, so it is not
    // painted again.
    if (old_selected != old_pressed_row && old_selected != m_pressed_row) RepaintRows(old_selected, old_selected);
    if (m_selected_row != old_selected && m_selected_row != old_pressed_row && m_selected_row != m_pressed_row) {
      RepaintRows(m_selected_row, m_selected_row);
    }
  }
}

void CScrollView::ShowRowSprites(bool show) {
  for (int i = 0; i < kScrollRingSlots; ++i) {
    CImageSprite* sprite = m_p_row_sprites[i];
    if (sprite == nullptr) continue;
    const bool in = i >= m_rendered_top && i < m_rendered_top + static_cast<int>(m_visible_rows) + 2;
    sprite->SetVisible(in && show);
  }
}

void CScrollView::OnMouseMove(const RoutedInput& input) {
  if (!g_app_active || !(input.m_wparam & platform::MK_LBUTTON)) {
    // A button released outside the view may never reach OnLButtonUp. Dropping the press here,
    // without SetPressed, keeps that abandoned press from selecting a row.
    m_pressed = 0;
    m_pressed_row = -1;
  }
  UpdateHover();
  CView::OnMouseMove(input);
}

void CScrollView::OnLButtonDown(const RoutedInput&) {
  // Uses the row found by the last UpdateHover; a press over no row is ignored.
  if (m_hover_row != -1) SetPressed(true);
}

void CScrollView::OnLButtonUp(const RoutedInput& input) {
  SetPressed(false);
  CView::OnLButtonUp(input);
}

void CScrollView::OnMouseLeave() {
  SetHoverRow(-1);
  m_pressed_row = -1;
  CView::OnMouseLeave();
}

// The bar has already moved itself for clicks on its parts, so the view just copies the position;
// RenderRows reads the pixel fraction from the bar directly.
int CScrollView::OnEvent(const ViewEvent& event) {
  CVScrollBar* bar = m_p_scroll_bar;
  if (bar == nullptr) return 0;
  if (event.m_type == kViewEventClick) {
    // The bar rewrites thumb and track clicks for itself; the record that
    // travels on still carries the part's own id.
    switch (event.m_id - bar->m_id) {
      case kScrollUpArrow:
      case kScrollDownArrow:
      case kScrollThumb:
      case kScrollThumbVertical:
      case kScrollTrack:
      case kScrollPageUp:
      case kScrollPageDown:
        m_first_row = bar->m_position;
        Redraw(false);
        break;
      default:
        break;
    }
    return 0;
  }
  if (event.m_type != kViewEventWheel && event.m_type != kViewEventPan) return 0;
  // An event that bubbled up through the bar was applied there already.
  if (bar->m_p_applied_event != &event) bar->CVScrollBar::OnEvent(event);
  // Events are told apart by address alone. A stale pointer would make a later event stored at the
  // same address look already applied, and its scroll would be lost.
  bar->m_p_applied_event = nullptr;
  m_first_row = bar->m_position;
  if (event.m_type == kViewEventPan) {
    if (m_p_cursor_sprite != nullptr) m_p_cursor_sprite->SetVisible(false);
    // Bit 4 in the id ends the pan; until then rows are painted without marks and the cursor frame
    // stays hidden.
    m_panning = (event.m_id & 4) ? 0 : 1;
  }
  Redraw(false);
  // The rows have moved under a cursor that may be standing still, so the hovered row is worked
  // out again, after Redraw has updated the top row and the offset.
  UpdateHover();
  return 0;
}

void CScrollView::SetVisible(bool visible) {
  for (CImageSprite* sprite : m_p_row_sprites) {
    if (sprite != nullptr) sprite->SetShownByOwner(visible);
  }
  CView::SetVisible(visible);
  // Comes after CView::SetVisible so that a bar meant to stay hidden is hidden whatever the base
  // call did.
  if ((m_behaviour & kScrollHideBar) && m_p_scroll_bar != nullptr) m_p_scroll_bar->SetVisible(false);
}

// Carries on after a failure so that as many sprites as possible get attached; the result is 1
// only if all succeeded.
int CScrollView::AttachSprites() {
  int ok = 1;
  for (CImageSprite* sprite : m_p_row_sprites) {
    if (!Attach(sprite)) ok = 0;
  }
  if ((m_behaviour & kScrollCursorFrame) && !Attach(m_p_cursor_sprite)) ok = 0;
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

// Destroys the sprites and the bar rather than just taking them off the screen. AttachSprites
// skips the empty slots and does not rebuild them; that takes a new Create.
int CScrollView::DetachSprites() {
  CScrollView::ReleaseGraphics();
  return CView::DetachSprites();
}
