// The yes/no window: a movable 360 x 88 window with a yes and a no button
// that answers the question the message window shows, in a modal loop of
// its own. Y, the yes button: yes; N, the no button, a right click: no.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/widgets/move_window.h"

inline constexpr int32_t kYesNoWindowId = 768;
inline constexpr int32_t kYesButtonId = 256;
inline constexpr int32_t kNoButtonId = 512;
inline constexpr int kSoundPress = 1;
inline constexpr int kSoundCancel = 3;

class CYNWindow : public CMoveWindow {
 public:
  explicit CYNWindow(hvgl::IMemoryAllocator* allocator);
  ~CYNWindow() override;

  bool WantsGestures(const IntPoint&) override { return false; }
  void OnMouseMove(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  int Close() override;
  // The point minus the grab offset, clamped to the drag clamp.
  void MoveTo(const RoutedInput& input) override;
  // Opens at the position (opening clamp) above the owner (null: the
  // message window) and takes the modal input root.
  virtual void OpenAt(IntPoint pos, CView* owner);

  COrvexSurface* m_p_skin = nullptr;
  COrvexNarButton* m_p_yes = nullptr;
  COrvexNarButton* m_p_no = nullptr;
  CView* m_p_prev_root = nullptr;
  hvgl::IMemoryAllocator* m_p_owner_allocator = nullptr;
  CView* m_p_owner = nullptr;
};

// Asks through a yes/no window at the popup placement; 1 for yes, 0 for no
// or cancel. The window's last position is remembered.
int RunYesNoWindow();
