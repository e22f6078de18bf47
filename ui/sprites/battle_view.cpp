/*
 * Forwards the widgets' questions about the battle to a single shared provider pointer, which is
 * swapped here but never owned or deleted. Each query tests the pointer again, so it can be asked
 * before installation and after removal; users of the allocator must still handle null.
 */
#include "ui/sprites/battle_view.h"

namespace {
BattleViewProvider* g_battle_view_provider = nullptr;
}  // namespace

BattleViewProvider* SetBattleViewProvider(BattleViewProvider* provider) {
  BattleViewProvider* previous = g_battle_view_provider;
  g_battle_view_provider = provider;
  return previous;
}

hvgl::IMemoryAllocator* BattleViewAllocator() {
  return g_battle_view_provider != nullptr ? g_battle_view_provider->Allocator() : nullptr;
}

bool EffectsSuppressedByBattle() {
  return g_battle_view_provider != nullptr && g_battle_view_provider->EffectsSuppressed();
}

IntSize GetBattleMapImageSize(int view) {
  return g_battle_view_provider != nullptr ? g_battle_view_provider->MapImageSize(view) : IntSize{0, 0};
}

IntPoint GetBattleMapScrollOrigin() {
  return g_battle_view_provider != nullptr ? g_battle_view_provider->MapScrollOrigin() : IntPoint{0, 0};
}
