// Pushing and popping a sprite screen: the one place where the screen half
// calls the window half. Kept apart so that binaries that never push link
// without the window half.
#include "graphics/display/display_manager.h"

void COrvexDisplayManager::PushSpriteScreen() {
  ActivateWindow(nullptr);
  CreateSpriteScreen();
}

void COrvexDisplayManager::PopSpriteScreen() {
  ActivateWindow(nullptr);
  DestroySpriteScreen();
  // The window below the screen that went is active again.
  ActivateWindow(m_window_stack[0]);
}
