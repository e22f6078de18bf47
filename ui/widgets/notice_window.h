// The notice window: a movable 360 x 88 window with one OK button that
// confirms the text the message window shows, in a modal loop of its own.
// It has no cancel: Escape and right clicks do nothing.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/widgets/move_window.h"

inline constexpr int32_t kNoticeWindowId = 3841;
inline constexpr int32_t kNoticeOkId = 256;

class CNoticeWindow : public CMoveWindow {
 public:
  explicit CNoticeWindow(hvgl::IMemoryAllocator* allocator);
  ~CNoticeWindow() override;

  bool WantsGestures(const IntPoint&) override { return false; }
  void OnMouseMove(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  int Close() override;
  void MoveTo(const RoutedInput& input) override;
  // Opens at the position (opening clamp) above the message window and
  // takes the modal input root.
  virtual void OpenAt(IntPoint pos);

  COrvexSurface* m_p_skin = nullptr;
  COrvexNarButton* m_p_ok = nullptr;
  CView* m_p_prev_root = nullptr;
  hvgl::IMemoryAllocator* m_p_owner_allocator = nullptr;
  // The OK button's style; unsigned 2549 or more (the default -1 too): 913.
  int32_t m_ok_image_base = -1;
  int32_t m_enter_accepted = 1;
  int32_t m_confirmed = 0;

 private:
  // OK by click or Enter: sound (Enter only), result 1, confirmed.
  bool CanConfirm() const;
};

// The OK button's style for a base image id.
int NoticeOkImageBase(int32_t id);

// Shows the text (when given) in the message window without waiting and
// runs a notice window at the popup placement until it is confirmed. A
// null allocator is the system allocator.
void ShowNotice(hvgl::IMemoryAllocator* allocator, const char* text);
