// What the battle's own sprites share: taken off their screen, reset and
// hidden when their owner lets them go.
#pragma once

#include "graphics/sprites/sprite.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

inline void TakeSpriteOff(COrvexSprite* sprite) {
  LeaveSpriteScreen(sprite);
  sprite->Reset();
  sprite->SetVisible(false);
}

}  // namespace battle
