// CWindow: a top-level view the display manager opens, closes and
// activates. Bit 16 of m_flags means open; key, wheel, button-press and
// gesture input that reaches an open window first makes it the active one.
#pragma once

#include "graphics/view/view.h"

class CWindow : public CView {
 public:
  CWindow() = default;
  CWindow(const IntRect& rect, uint32_t z, CView* parent, hvgl::IMemoryAllocator* allocator)
      : CView(rect, z, parent, allocator) {}
  ~CWindow() override;

  int OnContentChanged() override;
  int IsWindow() override;
  void OnMouseWheel(const RoutedInput& input) override;
  void OnLButtonDown(const RoutedInput& input) override;
  void OnRButtonDown(const RoutedInput& input) override;
  void OnKeyDown(const RoutedInput& input) override;
  void OnSysKeyDown(const RoutedInput& input) override;
  void OnZoom(const RoutedInput& input) override;
  void OnPan(const RoutedInput& input) override;
  void OnRotate(const RoutedInput& input) override;
  void OnTwoFingerTap(const RoutedInput& input) override;
  void OnPressAndTap(const RoutedInput& input) override;

  // Already open: activates. Else marks it open, shows and enables it and
  // opens it in the display manager.
  virtual void Open();
  // 0 when not open; else closes it in the display manager, hides and
  // disables it and clears the open bit.
  virtual int Close();

  bool IsOpen() const { return (m_flags & kViewOpenOrPressed) != 0; }

 protected:
  // Left and right presses activate an open window.
  void ActivateOnInput();
};
