/*
 * Keeps a window's open state in one flag bit and has input activate an open window through the
 * display manager. The input handlers activate first; all but the button presses then run the base
 * handler, which sends the event. Open and Close test the same bit, so repeated calls don't open
 * or close twice.
 */
#include "graphics/view/window.h"

#include "graphics/display/display_manager.h"

CWindow::~CWindow() { DestroySprite(); }

int CWindow::OnContentChanged() { return 1; }

// Nonzero ends the climb in CView::OnSysKeyDown, so a system key's event starts at this window
// even when it has a parent.
int CWindow::IsWindow() { return 1; }

void CWindow::ActivateOnInput() {
  if (IsOpen() && g_p_display_manager != nullptr) g_p_display_manager->ActivateWindow(this);
}

void CWindow::OnMouseWheel(const RoutedInput& input) {
  ActivateOnInput();
  CView::OnMouseWheel(input);
}

void CWindow::OnLButtonDown(const RoutedInput&) { ActivateOnInput(); }

void CWindow::OnRButtonDown(const RoutedInput&) { ActivateOnInput(); }

void CWindow::OnKeyDown(const RoutedInput& input) {
  ActivateOnInput();
  CView::OnKeyDown(input);
}

void CWindow::OnSysKeyDown(const RoutedInput& input) {
  ActivateOnInput();
  CView::OnSysKeyDown(input);
}

void CWindow::OnZoom(const RoutedInput& input) {
  ActivateOnInput();
  CView::OnZoom(input);
}

void CWindow::OnPan(const RoutedInput& input) {
  ActivateOnInput();
  CView::OnPan(input);
}

void CWindow::OnRotate(const RoutedInput& input) {
  ActivateOnInput();
  CView::OnRotate(input);
}

void CWindow::OnTwoFingerTap(const RoutedInput& input) {
  ActivateOnInput();
  CView::OnTwoFingerTap(input);
}

void CWindow::OnPressAndTap(const RoutedInput& input) {
  ActivateOnInput();
  CView::OnPressAndTap(input);
}

void CWindow::Open() {
  if (IsOpen()) {
    if (g_p_display_manager != nullptr) g_p_display_manager->ActivateWindow(this);
    return;
  }
  // Set before the calls below, so an Open nested in one of them only activates.
  m_flags |= kViewOpenOrPressed;
  SetVisible(true);
  SetEnabled(true);
  if (g_p_display_manager != nullptr) g_p_display_manager->OpenWindow(this);
}

int CWindow::Close() {
  if (!IsOpen()) return 0;
  if (g_p_display_manager != nullptr) g_p_display_manager->CloseWindow(this);
  SetVisible(false);
  SetEnabled(false);
  m_flags &= ~kViewOpenOrPressed;
  return 1;
}
