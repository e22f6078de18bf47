/*
 * Keeps the checked bits of a set of buttons in step with a choice rule. A click reaches OnEvent,
 * which finds the member by id; Select or Deselect then records the change in m_p_current and
 * m_checked_count or puts the button's bits back, and mode 17 redoes the locking. Bit 0 of m_mode
 * separates multiple choice (1 and 17) from single choice (0). Setup resets the mode to single, so
 * another mode has to be set after it and before AddMember, which flags buttons by the mode.
 */
#include "ui/widgets/group_button.h"

#include <cstring>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/button.h"
#include "graphics/view/view_event.h"

namespace {

constexpr hvgl::AllocTag kGroupTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr uint32_t kHeld = kViewOpenOrPressed;
constexpr uint32_t kChecked = kViewCheckedOrCatchAll;

bool Down(const CButton* b) { return b->IsDown(); }

void Uncheck(CButton* b) { b->m_flags &= ~(kHeld | kChecked); }

bool MouseOver(const CButton* b) {
  return (b->m_flags & kViewHover) != 0 || (g_p_display_manager != nullptr && g_p_display_manager->m_p_hover == b);
}

}  // namespace

void ToggleButtonChecked(CButton* button) {
  if (button != nullptr) button->m_flags ^= kChecked;
}

CGroupButton::CGroupButton() { m_flags = kViewVisible | kViewEnabled | kViewBubble; }

CGroupButton::~CGroupButton() { FreeMemberArrays(); }

// Frees the pointer arrays but not the buttons in them. Both pointers end null, so the destructor
// can run after ReleaseGraphics without a second free.
void CGroupButton::FreeMemberArrays() {
  if (m_p_allocator != nullptr) {
    if (m_members != nullptr) m_p_allocator->Free(m_members);
    if (m_locked != nullptr) m_p_allocator->Free(m_locked);
  }
  m_members = nullptr;
  m_locked = nullptr;
}

void CGroupButton::ReleaseGraphics() {
  FreeMemberArrays();
  CView::ReleaseGraphics();
}

// Allocates whichever array is still missing, so a call after a failed allocation tries again. The
// zeroing matters because a null entry marks a free slot.
bool CGroupButton::EnsureArrays() {
  if (m_members != nullptr && m_locked != nullptr) return true;
  if (m_p_allocator == nullptr || m_capacity <= 0) return false;
  const int bytes = m_capacity * static_cast<int>(sizeof(CButton*));
  for (CButton*** array : {&m_members, &m_locked}) {
    if (*array != nullptr) continue;
    void* block = m_p_allocator->Alloc(bytes, &kGroupTag);
    if (block == nullptr) return false;
    std::memset(block, 0, static_cast<size_t>(bytes));
    *array = static_cast<CButton**>(block);
  }
  return true;
}

void CGroupButton::Setup(int capacity, hvgl::IMemoryAllocator* allocator, uint32_t z, const IntRect& rect,
                         CView* parent) {
  m_mode = kGroupSingle;
  m_id = 0;
  m_p_allocator = allocator;
  m_z = z;
  m_capacity = capacity;
  CField::SetParent(parent);
  CView::SetRect(rect);
}

void CGroupButton::AddMember(CButton* button) {
  if (button == nullptr) return;
  if (EnsureArrays()) {
    for (int i = 0; i < m_capacity; ++i) {
      if (m_members[i] == nullptr) {
        m_members[i] = button;
        break;
      }
    }
  }
  button->m_flags |= (m_mode & 1) ? kButtonToggle : kButtonRadio;
  AttachChildView(button, this);
}

void CGroupButton::RemoveMember(CButton* button) {
  if (button == nullptr) return;
  if (button == m_p_current) {
    --m_checked_count;
    m_p_current = nullptr;
  }
  DetachChildView(this, button);
  const int index = IndexOfMember(button);
  if (index < 0) return;
  // Closing the gap keeps the members packed from slot 0, which GetMember relies on when it checks
  // the index against the count.
  for (int i = index; i + 1 < m_capacity; ++i) m_members[i] = m_members[i + 1];
  m_members[m_capacity - 1] = nullptr;
}

// With c 1 the button's bit has flipped before the call, so a refused click has to be undone here.
void CGroupButton::Select(CButton* m, int c) {
  if (m == nullptr) return;
  const bool before = Down(m);
  if (!Down(m)) {
    Deselect(c, m);
  } else if (m_mode & 1) {
    if (m_checked_count < m_max_checked) {
      if (c == 0 && !(m->m_flags & kChecked)) ToggleButtonChecked(m);
      m_p_current = m;
      ++m_checked_count;
      ApplyLimit();
    } else {
      // At the maximum a click is taken back: with m_max_checked 2 and two checked, a third button
      // loses its bits and the count stays 2.
      if (c == 1) Uncheck(m);
      ApplyLimit();
    }
  } else {
    if (m_p_current == nullptr && m_checked_count >= m_max_checked) {
      if (c == 1) m->m_flags |= kHeld;
      return;
    }
    if (m == m_p_current) return;
    // The new choice replaces the old one: with A current and the count 1, choosing B unchecks A,
    // drops the count to 0 and brings it back to 1.
    if (m_p_current != nullptr) {
      --m_checked_count;
      Uncheck(m_p_current);
      m_p_current->Refresh();
    }
    if (c == 0 && !(m->m_flags & kChecked)) ToggleButtonChecked(m);
    m_p_current = m;
    ++m_checked_count;
  }
  if (Down(m) != before) m->Refresh();
}

void CGroupButton::Deselect(int c, CButton* m) {
  const bool before = Down(m);
  if (m_mode & 1) {
    if (m_checked_count <= m_min_checked) {
      if (c == 1) ToggleButtonChecked(m);
      return;
    }
    if (c == 0 && (m->m_flags & kChecked)) Uncheck(m);
    --m_checked_count;
    ApplyLimit();
  } else if (m_min_checked > 0) {
    // A second click on the current radio button cleared its bit; flipping it again keeps one
    // member chosen, and the count does not change.
    ToggleButtonChecked(m);
    m_p_current = m;
  } else if (m == m_p_current) {
    --m_checked_count;
    m_p_current = nullptr;
  }
  if (Down(m) != before) m->Refresh();
}

void CGroupButton::ClearSelection() {
  m_p_current = nullptr;
  m_checked_count = 0;
  for (int i = 0; m_members != nullptr && i < m_capacity; ++i) {
    if (m_members[i] == nullptr) continue;
    Uncheck(m_members[i]);
    m_members[i]->Refresh();
  }
}

// Unlocking first leaves m_locked empty, so LockMembers can fill it from slot 0 with just the
// buttons this pass locks.
void CGroupButton::ApplyLimit() {
  if (m_mode != kGroupMultipleLocking) return;
  UnlockMembers();
  LockMembers();
}

void CGroupButton::UnlockMembers() {
  if (m_locked == nullptr) return;
  for (int i = 0; i < m_capacity; ++i) {
    CButton* b = m_locked[i];
    if (b == nullptr) continue;
    const bool was = (b->m_flags & kButtonClickable) != 0;
    b->m_flags |= kButtonClickable;
    if (!was) b->Refresh();
    m_locked[i] = nullptr;
  }
}

void CGroupButton::LockMembers() {
  if (m_checked_count < m_max_checked || m_members == nullptr || m_locked == nullptr) return;
  int locked = 0;
  for (int i = 0; i < m_capacity; ++i) {
    CButton* b = m_members[i];
    // Members that are unclickable already are not recorded, so UnlockMembers does not enable them
    // later. The one under the mouse stays clickable; Select undoes a click on it beyond the
    // maximum.
    if (b == nullptr || (b->m_flags & kChecked) || MouseOver(b) || !(b->m_flags & kButtonClickable)) continue;
    b->m_flags &= ~kButtonClickable;
    b->Refresh();
    m_locked[locked++] = b;
  }
}

CButton* CGroupButton::GetMember(int index) const {
  if (m_members == nullptr || index < 0 || index >= CountMembers()) return nullptr;
  return m_members[index];
}

int CGroupButton::IndexOfMember(const CButton* button) const {
  for (int i = 0; m_members != nullptr && i < m_capacity; ++i) {
    if (m_members[i] == button && button != nullptr) return i;
  }
  return -1;
}

int CGroupButton::CountMembers() const {
  int n = 0;
  for (int i = 0; m_members != nullptr && i < m_capacity; ++i) n += m_members[i] != nullptr ? 1 : 0;
  return n;
}

CButton* CGroupButton::FindMemberById(int32_t id) const {
  for (int i = 0; m_members != nullptr && i < m_capacity; ++i) {
    if (m_members[i] != nullptr && m_members[i]->m_id == id) return m_members[i];
  }
  return nullptr;
}

int CGroupButton::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventClick) {
    Select(FindMemberById(event.m_id), 1);
  } else if (event.m_type == 13 && !(m_mode & 1) && m_p_current != nullptr) {
    // Event 13 clears only the button's bits; m_p_current and the count stay, so event 14 can
    // check the same button again.
    Uncheck(m_p_current);
    m_p_current->Refresh();
  } else if (event.m_type == 14 && !(m_mode & 1) && m_p_current != nullptr) {
    m_p_current->m_flags = (m_p_current->m_flags & ~kHeld) | kChecked;
    m_p_current->Refresh();
  }
  return 0;
}
