// The shell's battle view provider: it answers only the battle allocator
// (the current battle world's, null when no world is current); effects are
// never suppressed and the map sizes and scroll origin stay at zero until
// the battle presentation installs its own provider.
#pragma once

#include "ui/sprites/battle_view.h"

class ShellBattleViewProvider final : public BattleViewProvider {
 public:
  hvgl::IMemoryAllocator* Allocator() override;
};

// Installs the shell's provider (start-up, beside the battle UI).
void InstallShellBattleView();
