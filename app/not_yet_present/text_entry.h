// Text entry through the input method.
#pragma once

#include "platform/window_types.h"

class CImeManager {
 public:
  // True while a text entry field has the keyboard.
  static bool IsTextEntryActive();
  // Whether the window's input method is or was open.
  static bool IsImeAvailable(platform::WindowHandle window);
  static void OnKeyDown(int key, platform::WindowHandle window);
  static void OnChar(platform::WindowHandle window, int character);
};
