#include "app/battle_presentation.h"

#include <memory>

#include "battle/presentation/scene/battle_scene.h"
#include "ui/sprites/battle_view.h"

namespace {

battle::ReservedArena g_second_arena(battle::kSecondArenaSize);
battle::ReservedArena g_third_arena(battle::kThirdArenaSize);
std::unique_ptr<battle::BattleScene> g_scene;

}  // namespace

void InstallBattlePresentation() {
  if (!g_scene) g_scene = std::make_unique<battle::BattleScene>(&g_second_arena, &g_third_arena, 0, 0);
  battle::SetDefaultBattleHooks(g_scene.get());
  SetBattleViewProvider(g_scene.get());
}

void SetBattlePresentationViewSize(int32_t width, int32_t height) {
  if (g_scene) g_scene->SetViewSize(width, height);
}

void UninstallBattlePresentation() {
  battle::SetDefaultBattleHooks(nullptr);
  if (g_scene) {
    SetBattleViewProvider(nullptr);
    g_scene->CloseScene();
  }
}

battle::BattleScene* ProgramBattleScene() { return g_scene.get(); }
