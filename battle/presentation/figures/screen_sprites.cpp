/*
 * Decides which screen the battle's sprites join: the one set here, or the topmost when none is
 * set. The pointer is shared by all callers and not owned.
 */
#include "battle/presentation/figures/screen_sprites.h"

#include "graphics/display/sprite_screen.h"
#include "ui/sprites/digit_sprites.h"

namespace battle {

namespace {

COrvexSpriteScreen* g_battle_screen = nullptr;

void MoveDown(COrvexSprite* sprite) {
  if (g_battle_screen == nullptr || sprite->m_p_screen == nullptr || sprite->m_p_screen == g_battle_screen) return;
  // A sprite must leave its old screen before it joins another; if the join fails it stays off
  // both.
  LeaveSpriteScreen(sprite);
  if (AddSpriteToScreen(sprite, g_battle_screen)) sprite->m_p_screen = g_battle_screen;
}

}  // namespace

void SetBattleSpriteScreen(COrvexSpriteScreen* screen) { g_battle_screen = screen; }

COrvexSpriteScreen* BattleSpriteScreen() { return g_battle_screen; }

bool JoinBattleScreen(COrvexSprite* sprite) {
  if (g_battle_screen == nullptr) return AttachToTopmostScreen(sprite);
  if (!AddSpriteToScreen(sprite, g_battle_screen)) return false;
  // Recorded only after the join succeeded, since other code reads m_p_screen as proof of
  // membership.
  sprite->m_p_screen = g_battle_screen;
  return true;
}

void MoveDigitsToBattleScreen(DigitSprites* digits) {
  if (g_battle_screen == nullptr || digits == nullptr || digits->m_created == 0) return;
  MoveDown(&digits->m_base_sprite);
  for (int i = 0; i < digits->m_count; ++i) MoveDown(&digits->m_p_digit_sprites[i]);
}

}  // namespace battle
