// Screen registration shared by the sprite widgets.
#pragma once

#include <cstdint>

class COrvexSprite;

// Registers the sprite with the topmost sprite screen; false without one.
bool AttachToTopmostScreen(COrvexSprite* sprite);
// Removes a registered sprite from its screen; nothing otherwise.
void LeaveSpriteScreen(COrvexSprite* sprite);
// A new z key, re-sorted in its screen when registered.
void SetSpriteZ(COrvexSprite* sprite, uint32_t z);
