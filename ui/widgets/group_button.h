// Button groups: an invisible view whose member buttons keep single or
// multiple choice, with a maximum and a minimum number checked; mode 17
// also makes the other members unclickable while the maximum is reached.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/view.h"

class CButton;

inline constexpr int32_t kGroupSingle = 0;
inline constexpr int32_t kGroupMultiple = 1;
inline constexpr int32_t kGroupMultipleLocking = 17;

// Flips the button's checked bit.
void ToggleButtonChecked(CButton* button);

class CGroupButton : public CView {
 public:
  CGroupButton();
  ~CGroupButton() override;

  void ReleaseGraphics() override;
  int OnEvent(const ViewEvent& event) override;

  void Setup(int capacity, hvgl::IMemoryAllocator* allocator, uint32_t z, const IntRect& rect, CView* parent);
  // Stored in the first free slot (not stored when all are taken), flagged
  // radio or toggle by the mode, attached as a child.
  void AddMember(CButton* button);
  void RemoveMember(CButton* button);
  // Reconciles the group with the member's down bit; from_click says the
  // button has flipped its own checked bit already.
  void Select(CButton* member, int from_click);
  void Deselect(int from_click, CButton* member);
  void ClearSelection();

  CButton* GetMember(int index) const;
  int IndexOfMember(const CButton* button) const;
  int CountMembers() const;
  CButton* FindMemberById(int32_t id) const;

  CButton** m_members = nullptr;
  CButton** m_locked = nullptr;
  CButton* m_p_current = nullptr;
  int32_t m_mode = kGroupSingle;
  int32_t m_capacity = 0;
  int32_t m_max_checked = 1;
  int32_t m_min_checked = 1;
  int32_t m_checked_count = 0;

 private:
  bool EnsureArrays();
  void FreeMemberArrays();
  void ApplyLimit();
  void UnlockMembers();
  void LockMembers();
};
