/*
 * Shows a long list of entries through a small ring of image buttons that are rebound as the strip
 * moves. m_pos is where the strip stands and m_target where it is heading: wheel, pan, scroll bar
 * and linked text list change only the target. OnTimer then snaps and limits the target, moves
 * m_pos part of the way and calls LayoutButtons, which decides for each button its entry, place,
 * depth and state. Build must run before the strip can move, since it starts that timer, and
 * ReleaseGraphics undoes it.
 */
#include "ui/lists/image_list_base.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/err_log.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "sound/game/sound_calls.h"
#include "ui/lists/columns/list_column.h"
#include "ui/lists/image_list_button.h"
#include "ui/lists/list_base.h"
#include "ui/lists/list_parts.h"
#include "ui/lists/scroll_bar.h"

namespace {

constexpr int kImageListGroups[] = {65, 53, 22, 23, 24, 25, 26, 38, 42, 52, 79};
constexpr int32_t kPanInertia = 2;
// Both pan values are bits tested in the event's m_id, so one event can carry the two together.
constexpr int32_t kPanEnd = 4;
bool g_no_timer_logged = false;

}  // namespace

CImageListBase::CImageListBase() = default;

CImageListBase::CImageListBase(const IntRect& rect, uint32_t z, CView* parent, hvgl::IMemoryAllocator* allocator,
                               int32_t count, ListEntry* entries, uint32_t max_checked, int32_t image_width,
                               int32_t image_height)
    : CView(rect, z, parent, allocator),
      m_entry_count(std::max(count, 0)),
      m_image_width(image_width),
      m_image_height(image_height),
      m_entries(entries),
      m_max_checked(max_checked) {
  // The groups stay loaded for the life of the object; m_groups_loaded tells the destructor that
  // this constructor ran, and they are then released in reverse order.
  for (const int group : kImageListGroups) LoadImageGroup(group);
  m_groups_loaded = true;
}

CImageListBase::~CImageListBase() {
  if (!m_groups_loaded) return;
  for (int i = static_cast<int>(std::size(kImageListGroups)) - 1; i >= 0; --i) ReleaseImageGroup(kImageListGroups[i]);
}

// ---- arithmetic ----

int32_t CImageListBase::Span() {
  // A wrapping list uses all slots. Otherwise it is the entries plus the slots that are not
  // visible, up to the slot count: with 9 slots, 5 of them visible, 3 entries give 7 and 20
  // entries give 9.
  if (IsWrapping()) return m_slot_count;
  return std::clamp(m_entry_count + m_slot_count - m_visible_count, 0, m_slot_count);
}

// Gives the entry standing at the centre slot. With pitch 100 and centre slot 4, position 250
// gives (400 + 100 - 250) / 100, so entry 2. The floor division keeps steps even for negative
// numerators, where plain division would round towards zero. A pitch of 0 means nothing is laid
// out yet.
int32_t CImageListBase::FirstEntryAt(int32_t pos) const {
  const int64_t p = m_pitch;
  if (p == 0) return 0;
  return ImageListMod(ImageListFloorDiv(p * m_centre_slot + 2 * (p / 2) - pos, m_pitch), m_entry_count);
}

// Gives the index of the button now at the centre. With pitch 100, centre slot 4 and position 250
// it is (500 - 250) / 100 = 2, which agrees with LayoutButtons: button 2 lands at 200 + 250 = 450,
// inside slot 4.
int32_t CImageListBase::CentreSlotAt(int32_t pos) const {
  const int64_t p = m_pitch;
  if (p == 0) return 0;
  return ImageListMod(ImageListFloorDiv(p * (m_centre_slot + 1) - pos, m_pitch), m_slot_count);
}

// Turns a button's fixed index into its current place in the row. If button 2 is at centre slot 4,
// button 1 is at 3 and button 3 at 5.
int32_t CImageListBase::RelativeSlot(int32_t index) const {
  return ImageListMod(int64_t{m_centre_slot} - CentreSlotAt(m_pos) + index, m_slot_count);
}

// The distance from the centre slot is added to the centre entry: at slot 5, with centre slot 4
// and entry 2 in the middle, the button stands for entry 3. The result wraps at the entry count.
int32_t CImageListBase::EntryOfButton(int32_t index) const {
  return ImageListMod(int64_t{RelativeSlot(index)} - m_centre_slot + FirstEntryAt(m_pos), m_entry_count);
}

// Limits *t to the scroll range, widened by margin at both ends, and returns 1 only if it had to
// change it. With 20 entries, centre slot 4 and last slot 8 the range reaches 15 pitches below the
// rest position. The bounds are computed in 64 bits so that large counts do not overflow.
int32_t CImageListBase::ClampTarget(int32_t margin, int32_t* t) const {
  // A negative margin (P / 2 - 1 with P 0) would leave an empty range.
  margin = std::max(margin, 0);
  const int64_t pos0 = RestPosition();
  const int64_t lo = pos0 - (int64_t{m_entry_count} - m_last_slot + m_centre_slot - 1) * m_pitch - margin;
  const int64_t hi = pos0 + margin;
  int64_t v = *t;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  if (v == *t) return 0;
  *t = static_cast<int32_t>(v);
  return 1;
}

int32_t CImageListBase::GetMiddlePosition() const {
  auto* self = const_cast<CImageListBase*>(this);
  return self->Span() * m_pitch / 2;
}

// Aims the middle of the entry at the centre slot, the inverse of FirstEntryAt: entry 2 with pitch
// 100 and centre slot 4 gives 250. Only the target changes; OnTimer does the moving.
void CImageListBase::ScrollToEntry(int32_t entry) { m_target = (m_centre_slot - entry) * m_pitch + m_pitch / 2; }

// Measures the remaining way in whole pitches, and more than one visible width counts as fast. The
// max avoids a division by zero before the layout is known.
bool CImageListBase::IsScrollingFast() const {
  return std::abs(int64_t{m_target} - m_pos) / std::max(m_pitch, 1) > m_visible_count;
}

bool CImageListBase::IsScrollingVeryFast() const {
  return std::abs(int64_t{m_target} - m_pos) / std::max(m_pitch, 1) > 2 * int64_t{m_visible_count};
}

// ---- building and releasing ----

void CImageListBase::CreateItemButton(int32_t) {}

void CImageListBase::Build() {
  // Position and target start equal, so the list does not scroll by itself after opening.
  m_pos = m_target = RestPosition();
  m_p_allocator = list_parts::OrSystem(m_p_allocator);
  CreateSprite({0, 0, m_w, m_h});
  if (m_p_sprite != nullptr) {
    DrawFramedBox(699, 707, &m_p_frame, {0, 0, m_w, m_h}, m_p_allocator, 3);
    // The sprite only refers to m_p_frame as its source, which is why ReleaseGraphics clears that
    // reference before it frees the surface.
    if (m_p_frame != nullptr) CView::SetSpriteSource(m_p_frame, {0, 0, m_w, m_h});
    m_p_sprite->SetVisible(m_show_highlight != 0 && (m_flags & kViewVisible) != 0);
  }
  if (m_has_scroll_bar) {
    m_scroll_bar = list_parts::New<CHScrollBar>(m_p_allocator);
    if (m_scroll_bar != nullptr) {
      SetupHScrollBar(m_p_allocator, m_z + 1, m_scroll_bar, {m_margin_left, m_h - 24, m_w - 2 * m_margin_left, 16},
                      this);
      AttachChildView(m_scroll_bar, this);
      SyncScrollBar();
      m_scroll_bar->SetActive(m_entry_count > m_visible_count);
    }
  }
  const int32_t n = std::clamp(m_slot_count, 0, kImageListMaxSlots);
  for (int32_t i = 0; i < n; ++i) CreateItemButton(i);
  if (g_p_display_manager != nullptr) {
    g_p_display_manager->SetTimer(this, TimerId(), kImageListTimerMs);
    // Asks for the timer back because the table may have been full. Without it nothing moves the
    // strip, so this is logged, once for all lists.
    if (g_p_display_manager->FindTimer(this, TimerId()) == nullptr && !g_no_timer_logged) {
      g_no_timer_logged = true;
      g_err_log.Write("image list: no timer slot\n");
    }
  }
  IntRect centre{0, 0, 0, 0};
  // Every button is opened with the size it has in the middle and parked at 0,0; the LayoutButtons
  // call at the end gives it its real place.
  GetButtonPosition(GetMiddlePosition(), &centre);
  centre.x = 0;
  centre.y = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (m_buttons[i] == nullptr) continue;
    m_buttons[i]->Open(IMAGE_LIST_BUTTON_ID_BASE + i, m_z, centre, this);
    AttachChildView(m_buttons[i], this);
  }
  m_flags |= kViewBubble;
  LayoutButtons();
}

// The slot is emptied first, so nothing here can reach the button while it is taken down. The
// display manager has to forget it before the memory goes, or it could keep a pointer to a freed
// view.
void CImageListBase::DestroyButton(int32_t index) {
  CImageListBtn* button = m_buttons[index];
  if (button == nullptr) return;
  m_buttons[index] = nullptr;
  DetachChildView(this, button);
  if (g_p_display_manager != nullptr) g_p_display_manager->ForgetView(button);
  list_parts::Free(&button, m_p_allocator);
}

void CImageListBase::ReleaseGraphics() {
  for (CImageListBtn* button : m_buttons) {
    if (button != nullptr) button->ReleaseGraphics();
  }
  // The timer stops before the buttons are destroyed, since its handler lays them out. The loop
  // covers all possible slots, so a slot count that changed after Build leaves no button behind.
  if (g_p_display_manager != nullptr) g_p_display_manager->KillTimer(this, TimerId());
  for (int32_t i = 0; i < kImageListMaxSlots; ++i) DestroyButton(i);
  if (m_scroll_bar != nullptr) {
    DetachChildView(this, m_scroll_bar);
    m_scroll_bar->ReleaseGraphics();
    if (g_p_display_manager != nullptr) g_p_display_manager->ForgetView(m_scroll_bar);
    list_parts::Free(&m_scroll_bar, m_p_allocator);
  }
  if (m_p_sprite != nullptr) m_p_sprite->m_blit.m_p_source = nullptr;
  list_parts::FreeSurface(&m_p_frame);
  CView::ReleaseGraphics();
}

// ---- public operations ----

void CImageListBase::LinkTextList(CListBase* list) {
  m_linked_window = list;
  m_linked_list = list;
}

// Only the pointer is kept, so the array stays the caller's and must outlive its use here. The
// buttons are invalidated first because they still refer to the old entries; the new layout then
// binds them again.
void CImageListBase::SetEntries(int32_t count, ListEntry* entries) {
  m_entry_count = std::max(count, 0);
  m_entries = entries;
  for (CImageListBtn* button : m_buttons) {
    if (button != nullptr) button->Invalidate();
  }
  ComputeLayout();
  LayoutButtons();
  RedrawButtons();
}

// Keeps the current array, which must therefore hold at least count entries.
void CImageListBase::SetEntryCount(int32_t count) {
  count = std::max(count, 0);
  if (count == m_entry_count) return;
  m_entry_count = count;
  ComputeLayout();
  LayoutButtons();
}

bool CImageListBase::IsEntryChecked(int32_t index) const {
  return index >= 0 && index < m_entry_count && m_entries != nullptr && m_entries[index].checked != 0;
}

// Ignores an index out of range and an entry that is not enabled. With a maximum below 2 a new
// check replaces the old one; a larger maximum is not enforced here.
void CImageListBase::SetEntryChecked(int32_t index, bool checked) {
  if (index < 0 || index >= m_entry_count || m_entries == nullptr || m_entries[index].enabled == 0) return;
  if (checked && m_max_checked < 2) ClearChecked();
  m_entries[index].checked = checked ? 1 : 0;
  LayoutButtons();
  ShowButtonStates();
}

void CImageListBase::ClearChecked() {
  for (int32_t i = 0; i < m_entry_count && m_entries != nullptr; ++i) m_entries[i].checked = 0;
  for (CImageListBtn* button : m_buttons) {
    if (button == nullptr) continue;
    button->m_flags &= ~kViewCheckedOrCatchAll;
    button->Refresh();
  }
  LayoutButtons();
  ShowButtonStates();
}

// A check that changed leaves the bound buttons' shown states behind: each
// shows the state of its entry again (a rebind of the same item draws
// nothing, so the layout does not).
void CImageListBase::ShowButtonStates() {
  for (CImageListBtn* button : m_buttons) {
    if (button != nullptr && button->m_entry != nullptr) button->ShowPressed(button->DownBit());
  }
}

void CImageListBase::RedrawButtons() {
  LayoutButtons();
  for (CImageListBtn* button : m_buttons) {
    if (button != nullptr) button->RefreshStateImage();
  }
}

// Clearing m_show_highlight as well keeps the sprite hidden when SetVisible later shows the list
// again.
void CImageListBase::HideHighlight() {
  if (m_p_sprite == nullptr) return;
  m_show_highlight = 0;
  m_p_sprite->SetVisible(false);
}

// Copies the list's range and centre entry to a visible bar, and redraws it only if one of the
// four values differs.
void CImageListBase::SyncScrollBar() {
  if (m_scroll_bar == nullptr || !(m_scroll_bar->m_flags & kViewVisible)) return;
  const int32_t e = FirstEntryAt(m_pos);
  // New entries (a page turned) change the range under an unchanged
  // position: the thumb is laid out again for either.
  if (m_scroll_bar->m_minimum == 0 && m_scroll_bar->m_maximum == m_entry_count &&
      m_scroll_bar->m_page == m_visible_count && m_scroll_bar->m_position == e) {
    return;
  }
  m_scroll_bar->m_minimum = 0;
  m_scroll_bar->m_maximum = m_entry_count;
  m_scroll_bar->m_page = m_visible_count;
  m_scroll_bar->m_position = e;
  m_scroll_bar->Refresh();
}

// Runs one timer step by hand with the jump flag set, so OnTimer covers the whole distance at once
// instead of half. Without a scroll bar it does nothing, because the entry travels through the
// bar's position.
void CImageListBase::SetScrollPosition(int32_t entry) {
  if (m_scroll_bar == nullptr) return;
  m_scroll_bar_jump = 1;
  m_scroll_bar->m_position = entry;
  OnTimer(TimerId(), 1);
  LayoutButtons();
  m_scroll_bar_jump = 0;
}

int32_t CImageListBase::GetScrollPosition() { return m_scroll_bar != nullptr ? m_scroll_bar->m_position : 0; }

void CImageListBase::OnButtonClicked(CImageListBtn* button) {
  const int32_t n = std::clamp(m_slot_count, 0, kImageListMaxSlots);
  for (int32_t i = 0; i < n; ++i) {
    if (m_buttons[i] == button) {
      SelectButton(i);
      return;
    }
  }
}

// ---- layout ----

void CImageListBase::LayoutButtons() {
  const int32_t c = m_centre_slot;
  // The unsigned comparison catches a last slot before the centre as well as one too far behind
  // it. With 3 entries and centre slot 4, a last slot of 8 becomes 6, and ClampTarget then leaves
  // no room to scroll.
  if (static_cast<uint32_t>(m_last_slot - c) >= static_cast<uint32_t>(m_entry_count)) {
    m_last_slot = m_entry_count + c - 1;
  }
  if (m_scroll_bar != nullptr) {
    m_scroll_bar->SetActive(m_entry_count > m_visible_count && (m_flags & kViewVisible) != 0);
  }
  const int32_t n = std::clamp(m_slot_count, 0, kImageListMaxSlots);
  const int32_t length = StripLength();
  const int32_t base = ImageListMod(m_pos, length);
  m_centre_entry = FirstEntryAt(m_pos);
  const int32_t cs = CentreSlotAt(m_pos);
  for (int32_t i = 0; i < n; ++i) {
    // Each button sits one pitch after the previous one and wraps at the strip's length, so a
    // button leaving at one end comes back at the other with a new entry.
    const int32_t p = ImageListMod(int64_t{m_pitch} * i + base, length);
    const int32_t rel = ImageListMod(int64_t{c} - cs + i, n);
    // Places before the first or after the last entry get -1 instead of wrapping. With entry 0 at
    // centre slot 4, slot 3 has none: its button keeps its old binding, but ApplyButtonState hides
    // it.
    int32_t entry = m_centre_entry - c + rel;
    if (entry < 0 || entry >= m_entry_count) entry = -1;
    CImageListBtn* button = m_buttons[i];
    if (button == nullptr) continue;
    if (entry >= 0 && m_entries != nullptr) button->BindEntry(&m_entries[entry]);
    IntRect rect{button->m_x, button->m_y, button->m_w, button->m_h};
    GetButtonPosition(p, &rect);
    button->SetRect(rect);
    uint8_t opacity = 0;
    GetButtonOpacity(p, &opacity);
    button->SetOpacity(opacity);
    uint32_t tint = kTintNeutral;
    GetButtonTint(p, &tint);
    button->SetTint(tint);
    ApplyButtonState(i, rel, entry);
    // Depth falls off from the middle in steps of 2. With 9 slots the centre gets m_z + 10, its
    // neighbours m_z + 8 and slot 0 gets m_z + 2, so overlapping buttons have a fixed order.
    button->SetDepth(m_z + 2 * (n / 2 - std::abs(rel - n / 2)) + 2);
  }
}

void CImageListBase::ApplyButtonState(int32_t index, int32_t rel, int32_t entry) {
  CImageListBtn* button = index >= 0 && index < kImageListMaxSlots ? m_buttons[index] : nullptr;
  if (button == nullptr) return;
  const int32_t n = m_slot_count;
  // The outermost slot at each end is never shown, which hides the jump of a button that wraps
  // round. Enabling is narrower: with 9 slots and 5 visible only places 2 to 6 react. A list that
  // marks its centre enables just the middle place instead.
  const bool visible = rel >= 1 && rel <= n - 2 && entry >= 0 && entry < m_entry_count && (m_flags & kViewVisible);
  const int32_t edge = (n - m_visible_count) / 2;
  const bool in_zone = rel >= edge && rel < n - edge;
  button->SetVisible(visible);
  button->SetEnabled(visible && in_zone);
  if (MarksCentre()) button->SetEnabled(rel == n / 2);
}

// The flag changes first because ApplyButtonState reads it. The loop over the children shows all
// of them, so the buttons are set again one by one at the end to hide those outside the row.
void CImageListBase::SetVisible(bool visible) {
  if (visible) {
    m_flags |= kViewVisible;
  } else {
    m_flags &= ~kViewVisible;
  }
  if (m_p_sprite != nullptr) m_p_sprite->SetVisible(visible);
  for (CView* c = m_p_first_child; c != nullptr; c = c->m_p_next) c->SetVisible(visible);
  if (m_scroll_bar != nullptr) {
    if (visible) {
      m_scroll_bar->SetActive(m_entry_count > m_visible_count);
      // Hidden, the bar kept the range it was built with: the thumb shows
      // the entries from the first frame on, not from the timer's next tick
      // (the position stays: the timer scrolls the list to it).
      if (m_scroll_bar->m_minimum != 0 || m_scroll_bar->m_maximum != m_entry_count ||
          m_scroll_bar->m_page != m_visible_count) {
        m_scroll_bar->m_minimum = 0;
        m_scroll_bar->m_maximum = m_entry_count;
        m_scroll_bar->m_page = m_visible_count;
        m_scroll_bar->Refresh();
      }
    } else {
      m_scroll_bar->SetVisible(false);
    }
  }
  if (m_p_sprite != nullptr) m_p_sprite->SetVisible(m_show_highlight != 0 && visible);
  const int32_t n = std::clamp(m_slot_count, 0, kImageListMaxSlots);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t rel = RelativeSlot(i);
    int32_t entry = FirstEntryAt(m_pos) - m_centre_slot + rel;
    if (entry < 0 || entry >= m_entry_count) entry = -1;
    ApplyButtonState(i, rel, entry);
  }
}

void CImageListBase::SetEnabled(bool enabled) {
  // The base call may treat all buttons alike, so each one's state is worked out again from its
  // place and entry.
  CView::SetEnabled(enabled);
  const int32_t n = std::clamp(m_slot_count, 0, kImageListMaxSlots);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t rel = RelativeSlot(i);
    int32_t entry = FirstEntryAt(m_pos) - m_centre_slot + rel;
    if (entry < 0 || entry >= m_entry_count) entry = -1;
    ApplyButtonState(i, rel, entry);
  }
}

// ---- input and the timer ----

int CImageListBase::OnEvent(const ViewEvent& event) {
  switch (event.m_type) {
    case kViewEventWheel: {
      // One wheel unit moves one pitch. The product is formed in 64 bits and limited to 2^24
      // either way, which keeps the addition to m_target in range.
      const int32_t d =
          static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_pitch} * event.m_value, -(1 << 24), 1 << 24));
      if (d != 0) m_last_delta = d;
      m_target += d;
      ClampTarget(0, &m_target);
      break;
    }
    case kViewEventPan: {
      int32_t dx = event.m_x;
      int32_t dy = event.m_y;
      // A movement more than ten times stronger on one axis drops the other: 50 across and 4 down
      // counts as purely horizontal. A vertical list then does not move at all.
      if (std::abs(int64_t{dx}) > 10 * std::abs(int64_t{dy})) {
        dy = 0;
      } else if (std::abs(int64_t{dy}) > 10 * std::abs(int64_t{dx})) {
        dx = 0;
      }
      const int32_t d = std::clamp(m_horizontal ? dx : dy, -60, 60);
      m_dragging = 1;
      if (d != 0) m_last_delta = d;
      if (event.m_id & kPanEnd) m_dragging = 0;
      m_snap_requested = 0;
      const int32_t t = m_target + d;
      int32_t copy = t;
      const int32_t clamped = ClampTarget(0, &copy);
      // Inertia that would run past an end stops there: the target stays as it was and the next
      // timer step can snap it.
      if ((event.m_id & kPanInertia) && clamped) {
        m_dragging = 0;
        return CView::OnEvent(event);
      }
      // Once the inertia has slowed to 20 or less per event, the glide ends and a snap to the
      // nearest slot in the direction of travel is requested.
      if ((event.m_id & kPanInertia) && !(event.m_id & kPanEnd) &&
          (int64_t{m_target} > 10 * int64_t{m_pitch} || std::abs(d) <= 20)) {
        m_dragging = 0;
        m_snap_requested = 1;
      } else {
        m_target = t;
      }
      break;
    }
    case kViewEventMouseEnter: {
      const int64_t index = int64_t{event.m_id} - IMAGE_LIST_BUTTON_ID_BASE;
      if (index >= 0 && index < m_slot_count) {
        // The sender's event object: the parent sees the entry, not the
        // button.
        const_cast<ViewEvent&>(event).m_id = IMAGE_LIST_BUTTON_ID_BASE + EntryOfButton(static_cast<int32_t>(index));
        m_hovered = 1;
      }
      return CView::OnEvent(event);
    }
    default:
      return CView::OnEvent(event);
  }
  // The bar must follow the new target here, because OnTimer takes its target from the bar when no
  // drag is going on and would otherwise undo the wheel step.
  if (m_scroll_bar != nullptr) {
    int32_t t = m_target;
    ClampTarget(0, &t);
    const int32_t e = FirstEntryAt(t);
    if (m_scroll_bar->m_position != e) {
      m_scroll_bar->m_position = e;
      m_scroll_bar->Refresh();
    }
  }
  return CView::OnEvent(event);
}

void CImageListBase::OnTimer(int32_t id, int32_t count) {
  if (id != TimerId()) {
    CView::OnTimer(id, count);
    return;
  }
  const int32_t p = m_pitch;
  if (m_scroll_bar != nullptr && !m_dragging) ScrollToEntry(m_scroll_bar->m_position);
  if (!m_dragging || m_snap_requested) {
    // A position is at rest half a pitch past a multiple of the pitch. With pitch 100 a target of
    // 270 has a remainder of 20: it goes back to 250 if the last movement was negative or zero,
    // and on to 350 if it was positive.
    const int32_t a = ImageListMod(int64_t{m_target} - p / 2, StripLength());
    const int32_t r = ImageListMod(a, p);
    if (r != 0) {
      if (m_last_delta <= 0) {
        m_target -= r;
      } else {
        m_target += p - r;
      }
      m_last_delta = 0;
    }
    ClampTarget(0, &m_target);
  }
  // While dragging, the strip may be pulled just under half a pitch past its ends; after a snap
  // the stricter limit above has already applied.
  ClampTarget(p / 2 - 1, &m_target);
  if (m_pos == m_target) {
    m_following = 0;
    SyncScrollBar();
  } else {
    const int32_t old = m_pos;
    // Covers half the remaining distance per tick: from 450 towards 250 the step is 100. When the
    // half rounds to 0, at a distance of 1, the rest is taken whole, so the strip does arrive.
    int64_t step = (int64_t{m_pos} - m_target) * (m_scroll_bar_jump ? 100 : 50) / 100;
    if (step == 0) step = int64_t{m_pos} - m_target;
    m_pos = static_cast<int32_t>(m_pos - step);
    // The tick sounds when the strip leaves a boundary or passes into another step, not on every
    // timer call.
    const bool left_rest = IsStepBoundary(p, old);
    const bool crossed = !IsStepBoundary(p, m_pos) && StepIndex(old, p) != StepIndex(m_pos, p);
    if (left_rest || crossed) {
      StopAllSounds(0);
      PlaySoundEffect(kImageListTickSound);
    }
    LayoutButtons();
  }
  UpdateLinkedList();
}

// Works in both directions: the hovered image list scrolls the text list to its centre entry, and
// m_following holds that back while the strip is itself following a row, so the two do not chase
// each other.
void CImageListBase::UpdateLinkedList() {
  CListBase* list = m_linked_list;
  if (list == nullptr) return;
  const int32_t n = std::clamp(m_slot_count, 0, kImageListMaxSlots);
  if (list->IsCursorOffRows()) {
    if (!m_dragging && !m_snap_requested) list->ClearRowHighlight();
    for (int32_t i = 0; i < n; ++i) {
      CImageListBtn* button = m_buttons[i];
      if (button == nullptr || !(button->m_flags & kViewHover)) continue;
      button->m_flags &= ~kViewHover;
      button->RefreshStateImage();
    }
    return;
  }
  if (m_hovered && !m_following) list->ScrollToRow(m_centre_entry);
  // The centre button gets its hover look only when position and target agree on the centre slot,
  // so buttons merely passing by do not light up. Images are refreshed only when the flag changes.
  const int32_t a = CentreSlotAt(m_target);
  const int32_t b = CentreSlotAt(m_pos);
  for (int32_t i = 0; i < n; ++i) {
    CImageListBtn* button = m_buttons[i];
    if (button == nullptr) continue;
    const bool centre = RelativeSlot(i) == m_centre_slot;
    if (a == b && centre) {
      if (button->m_flags & kViewHover) continue;
      button->m_flags |= kViewHover;
      button->RefreshStateImage();
    } else if (button->m_flags & kViewHover) {
      button->m_flags &= ~kViewHover;
      button->RefreshStateImage();
    }
  }
}

// Shifts the target by the difference in rows: from centre entry 2 to row 5 it is -3 pitches.
// While an earlier move is still running the difference counts from the last requested row, as the
// target already includes that move. The limits are applied later, in OnTimer, which also clears
// m_following on arrival.
void MoveListRowCursor(CImageListBase* list, int32_t row) {
  if (list == nullptr || row == list->m_cursor_entry) return;
  const int32_t previous = list->m_following ? list->m_cursor_entry : list->m_centre_entry;
  list->m_target += (previous - row) * list->m_pitch;
  list->m_cursor_entry = row;
  list->m_following = 1;
}
