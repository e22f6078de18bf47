/*
 * Hands the widgets the current battle's allocator through one provider that lives until exit.
 */
#include "app/battle_view.h"

#include "battle/world.h"

hvgl::IMemoryAllocator* ShellBattleViewProvider::Allocator() { return battle::BattleAllocator(); }

void InstallShellBattleView() {
  static ShellBattleViewProvider provider;
  SetBattleViewProvider(&provider);
}
