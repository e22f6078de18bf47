// Key and mouse-button queries of the view framework.
#pragma once

#include <cstdint>

inline constexpr int kKeyNeedsShift = 0x100;
inline constexpr int kKeyNeedsCtrl = 0x200;
inline constexpr int kKeyNeedsAlt = 0x400;

// The asynchronous state of the virtual key in the low 8 bits (negative
// while held; bit 0: pressed since the previous query), or 0 when a
// modifier that key_spec asks for (kKeyNeeds*) is not held. Swapped mouse
// buttons are not emulated.
int16_t IsKeyDown(int key_spec);

// True when a key with a virtual-key code 32..165 is held both in the
// keyboard state and asynchronously (Shift alone counts, through VK_LSHIFT).
bool IsAnyKeyDown();

// IsKeyDown(key) while the game window is active (g_app_active), else 0.
int16_t IsKeyDownWhenActive(int key_spec);
// 1 while the game window is active and the left mouse button is down,
// else 0.
int IsLeftButtonDown();
