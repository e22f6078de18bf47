#include "app/battle_presentation.h"

#include <memory>

#include "battle/advice/tutorial_advice.h"
#include "battle/presentation/duel/scene_duel_council.h"
#include "battle/presentation/scene/battle_scene.h"
#include "ui/sprites/battle_view.h"
#include "ui/widgets/battle_forward.h"

namespace {

battle::ReservedArena g_second_arena(battle::kSecondArenaSize);
battle::ReservedArena g_third_arena(battle::kThirdArenaSize);
std::unique_ptr<battle::BattleScene> g_scene;
// The scene's duels and war council, in the battle's duel slot.
std::unique_ptr<battle::SceneDuelCouncil> g_duels;
// The tutorial's advice, the advice slot's process default.
battle::TutorialAdvice g_advice;

}  // namespace

void InstallBattlePresentation() {
  if (!g_scene) g_scene = std::make_unique<battle::BattleScene>(&g_second_arena, &g_third_arena, 0, 0);
  battle::SetDefaultBattleHooks(g_scene.get());
  SetBattleViewProvider(g_scene.get());
  if (!g_duels) g_duels = std::make_unique<battle::SceneDuelCouncil>(g_scene.get());
  battle::SetDefaultDuelCouncil(g_duels.get());
  battle::SetDefaultAdviceHooks(&g_advice);
  // Buttons over the battle map hand the moves and the release of a press
  // that started on the map to the scene's pointer.
  SetBattleMapPressHook(battle::ForwardBattleMapPressToScene);
}

void SetBattlePresentationViewSize(int32_t width, int32_t height) {
  if (g_scene) g_scene->SetViewSize(width, height);
  if (g_duels) g_duels->SetScreenSize({width, height});
}

void UninstallBattlePresentation() {
  battle::SetDefaultBattleHooks(nullptr);
  battle::SetDefaultDuelCouncil(nullptr);
  battle::SetDefaultAdviceHooks(nullptr);
  SetBattleMapPressHook(nullptr);
  if (g_scene) {
    SetBattleViewProvider(nullptr);
    g_scene->CloseScene();
  }
  // The scene's window and sprites live in the display's pools: the scene
  // goes with the reset, before whoever owns those pools lets them go, and
  // the next install makes a fresh one.
  g_duels.reset();
  g_scene.reset();
}

battle::BattleScene* ProgramBattleScene() { return g_scene.get(); }
