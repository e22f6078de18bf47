// Where the in-game dialogs and the list windows put their picture: the
// standard dialog area for the screen, and the top and bottom bar plates
// (360 x 88, centred across the screen) of a panel rectangle.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

// Bar kinds: a dialog, a list window, a list window with the alternative
// frame.
inline constexpr int kDialogBars = 0;
inline constexpr int kListBars = 1;
inline constexpr int kListBarsAlternative = 2;
inline constexpr int kDialogBarWidth = 360;
inline constexpr int kDialogBarHeight = 88;

// The full width, and a band of the height centred on screens taller than
// 886 pixels (at most 899 high).
IntRect GetStandardDialogArea(IntSize screen);
// For the display manager's screen (0 x 0 without one).
IntRect GetStandardDialogArea();

// `rect` is the panel in the area's coordinates.
IntRect GetDialogTopBarRect(const IntRect& rect, int kind, IntSize screen);
IntRect GetDialogBottomBarRect(const IntRect& rect, int kind, IntSize screen);
IntRect GetDialogTopBarRect(const IntRect& rect, int kind);
IntRect GetDialogBottomBarRect(const IntRect& rect, int kind);
