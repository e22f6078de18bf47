// The program's battle presentation: one battle scene for the program's
// battle world, put in the battle's presentation slot and answering the
// widgets' questions about the battle. Its second and third arenas are
// reserved while a battle is open.
#pragma once

#include <cstdint>

namespace battle {
class BattleScene;
}

// Makes the scene (once) and installs it as the battle's presentation and
// as the widgets' battle view provider, and its duels and council in the
// battle's duel slot.
void InstallBattlePresentation();
// The battle view's size (the display's screen size, once it exists).
void SetBattlePresentationViewSize(int32_t width, int32_t height);
// Takes the scene out of its slots and destroys it and its duels (the
// shell's reset); `ProgramBattleScene` is null until the next install.
void UninstallBattlePresentation();
// The installed scene, or null.
battle::BattleScene* ProgramBattleScene();
