// What the battle's own sprites share: the screen they join, and taken off
// their screen, reset and hidden when their owner lets them go.
#pragma once

#include "graphics/sprites/sprite.h"
#include "ui/sprites/sprite_support.h"

class COrvexSpriteScreen;
class DigitSprites;

namespace battle {

// While a cut-in's screen is up, the battle's screen below it: sprites the
// battle makes then (figures and panels are built when first drawn) join
// it, not the cut-in's screen, so that they never show over the cut-in.
// Null otherwise: they join the topmost screen.
void SetBattleSpriteScreen(COrvexSpriteScreen* screen);
COrvexSpriteScreen* BattleSpriteScreen();

// Attaches the sprite to the battle's screen (above); false when there is
// no screen or it cannot join.
bool JoinBattleScreen(COrvexSprite* sprite);
// Moves a digit display made with the topmost screen to the battle's
// screen (nothing while no cut-in's screen is up).
void MoveDigitsToBattleScreen(DigitSprites* digits);

inline void TakeSpriteOff(COrvexSprite* sprite) {
  LeaveSpriteScreen(sprite);
  sprite->Reset();
  sprite->SetVisible(false);
}

}  // namespace battle
