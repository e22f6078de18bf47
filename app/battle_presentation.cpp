#include "app/battle_presentation.h"

#include <memory>

#include "battle/presentation/duel/scene_duel_council.h"
#include "battle/presentation/scene/battle_scene.h"
#include "ui/sprites/battle_view.h"

namespace {

battle::ReservedArena g_second_arena(battle::kSecondArenaSize);
battle::ReservedArena g_third_arena(battle::kThirdArenaSize);
std::unique_ptr<battle::BattleScene> g_scene;
// The scene's duels and war council, in the battle's duel slot.
std::unique_ptr<battle::SceneDuelCouncil> g_duels;

}  // namespace

void InstallBattlePresentation() {
  if (!g_scene) g_scene = std::make_unique<battle::BattleScene>(&g_second_arena, &g_third_arena, 0, 0);
  battle::SetDefaultBattleHooks(g_scene.get());
  SetBattleViewProvider(g_scene.get());
  if (!g_duels) g_duels = std::make_unique<battle::SceneDuelCouncil>(g_scene.get());
  battle::SetDefaultDuelCouncil(g_duels.get());
}

void SetBattlePresentationViewSize(int32_t width, int32_t height) {
  if (g_scene) g_scene->SetViewSize(width, height);
  if (g_duels) g_duels->SetScreenSize({width, height});
}

void UninstallBattlePresentation() {
  battle::SetDefaultBattleHooks(nullptr);
  battle::SetDefaultDuelCouncil(nullptr);
  if (g_scene) {
    SetBattleViewProvider(nullptr);
    g_scene->CloseScene();
  }
}

battle::BattleScene* ProgramBattleScene() { return g_scene.get(); }
