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
  // Activating the first window of the window stack belongs to the window
  // half, which is not yet present.
}
