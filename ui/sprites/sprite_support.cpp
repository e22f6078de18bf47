/*
 * Keeps a sprite's m_p_screen in step with the screen that lists it: set only after a successful
 * add, cleared on leaving, and consulted before a re-sort.
 */
#include "ui/sprites/sprite_support.h"

#include "graphics/display/display_manager.h"
#include "graphics/sprites/sprite.h"

bool AttachToTopmostScreen(COrvexSprite* sprite) {
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  if (screen == nullptr || !AddSpriteToScreen(sprite, screen)) return false;
  sprite->m_p_screen = screen;
  return true;
}

void LeaveSpriteScreen(COrvexSprite* sprite) {
  if (sprite->m_p_screen == nullptr) return;
  // The pointer is cleared before the removal, so RemoveSpriteFromScreen sees an unregistered
  // sprite.
  COrvexSpriteManager* screen = sprite->m_p_screen;
  sprite->m_p_screen = nullptr;
  RemoveSpriteFromScreen(sprite, screen);
}

void SetSpriteZ(COrvexSprite* sprite, uint32_t z) {
  if (sprite->m_z == z) return;
  sprite->m_z = z;
  if (sprite->m_p_screen != nullptr) ResortSprite(sprite, sprite->m_p_screen);
}
