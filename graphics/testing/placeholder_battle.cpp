/*
 * Paints a picture into a surface it holds, then sizes and shows a sprite over that surface and
 * adds the sprite to the topmost screen.
 */
#include "graphics/testing/placeholder_battle.h"

#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"

namespace graphics_bringup {

bool PlaceholderBattle::Show(COrvexDisplayManager* display, int w, int h) {
  COrvexSpriteScreen* screen = display->TopmostScreen();
  // The screen is tested first, so without one no surface is created.
  if (screen == nullptr || surface_.Create(w, h, display->m_p_allocator) == 0) return false;
  surface_.FillRect({0, 0, w, h}, 0xFF2E5A2E);
  for (int y = 0; y < h; y += 120) surface_.FillRect({0, y, w, 4}, 0xFF1C3A1C);
  for (int x = 0; x < w; x += 120) surface_.FillRect({x, 0, 4, h}, 0xFF1C3A1C);
  // Centred on the picture: 800 by 600 gives {200, 180, 400, 240}.
  surface_.FillRect({w / 2 - 200, h / 2 - 120, 400, 240}, 0xFF8A6E3C);
  SetupSprite(&surface_, &sprite_, 0, nullptr, 2);
  SetSpriteSource(&sprite_, {0, 0, w, h});
  sprite_.SetRectNonVirtual({0, 0, w, h});
  sprite_.SetVisible(true);
  if (!AddSpriteToScreen(&sprite_, screen)) return false;
  sprite_.m_p_screen = screen;
  return true;
}

}  // namespace graphics_bringup
