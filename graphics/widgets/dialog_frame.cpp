/*
 * Computes where a standard dialog and its top and bottom bars go, from the screen size alone or
 * from a dialog rectangle. The overloads without a size take it from the display manager; with no
 * manager it is 0 by 0 and the dialog area is empty.
 */
#include "graphics/widgets/dialog_frame.h"

#include <algorithm>

#include "graphics/display/display_manager.h"

namespace {

IntSize Screen() {
  if (g_p_display_manager == nullptr) return {0, 0};
  return {g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h};
}

}  // namespace

IntRect GetStandardDialogArea(IntSize screen) {
  const int h = screen.h;
  int top = 0;
  if (h >= 720 && (h - 720) / 2 - 96 > 0) top = (h - 720) / 2 - 96;
  int bottom = 0;
  if (h < 586) {
    bottom = 497;
  } else if (h < 720) {
    bottom = h - 89;
  } else {
    bottom = (h - 720) / 2 + 631;
  }
  // Below 720 this always clamps to h, so the area fills the screen. At h = 1080, top is 84 and
  // bottom is 811 + 172 = 983, giving height 899 at y = 90.
  bottom = std::min(bottom + 172, h);
  const int height = bottom - top;
  return {0, (h - height) / 2, screen.w, height};
}

IntRect GetStandardDialogArea() { return GetStandardDialogArea(Screen()); }

IntRect GetDialogTopBarRect(const IntRect& rect, int kind, IntSize screen) {
  int y = rect.y - (screen.h >= 720 ? 102 : 90);
  if (kind == kDialogBars) {
    y += 5;
  } else if (kind == kListBars) {
    y -= 16;
  } else if (kind == kListBarsAlternative) {
    y -= 66;
  }
  // With rect.y = 90 on a 1080-high screen, kDialogBars gives 90 - 102 + 5 = -7, raised to 0.
  return {(screen.w - kDialogBarWidth) / 2, std::max(y, 0), kDialogBarWidth, kDialogBarHeight};
}

IntRect GetDialogBottomBarRect(const IntRect& rect, int kind, IntSize screen) {
  int y = rect.y + rect.h + (screen.h >= 720 ? 14 : 2);
  if (kind == kListBarsAlternative) y -= 6;
  return {(screen.w - kDialogBarWidth) / 2, y, kDialogBarWidth, kDialogBarHeight};
}

IntRect GetDialogTopBarRect(const IntRect& rect, int kind) { return GetDialogTopBarRect(rect, kind, Screen()); }

IntRect GetDialogBottomBarRect(const IntRect& rect, int kind) { return GetDialogBottomBarRect(rect, kind, Screen()); }
