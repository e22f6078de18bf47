// The program's battle presentation: one scene in the battle's presentation
// slot and answering the widgets, its duels in the duel slot; without an open battle it answers the
// current world's allocator and no map.
#include "app/battle_presentation.h"

#include <gtest/gtest.h>

#include "battle/duel_slot.h"
#include "battle/presentation/duel/scene_duel_council.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/tallies.h"
#include "battle/world.h"

namespace {

TEST(BattleViewProvider, ProgramSceneAnswersTheWidgetsAndFillsTheSlot) {
  BattleViewProvider* before = SetBattleViewProvider(nullptr);
  EXPECT_EQ(BattleViewAllocator(), nullptr) << "no provider";
  InstallBattlePresentation();
  ASSERT_NE(ProgramBattleScene(), nullptr);
  EXPECT_EQ(battle::DefaultBattleHooks(), ProgramBattleScene());
  EXPECT_EQ(BattleViewAllocator(), nullptr) << "no current world";
  battle::HeadlessArena arena;
  battle::BattleTallies tallies;
  battle::ResetBattleTallies(&tallies);
  battle::BattleWorld world(arena.allocator(), &tallies);
  EXPECT_EQ(world.presentation(), ProgramBattleScene());
  // The scene's duels and council fill the duel slot.
  EXPECT_NE(dynamic_cast<battle::SceneDuelCouncil*>(world.duel()), nullptr);
  {
    battle::BattleWorldScope scope(&world);
    EXPECT_EQ(BattleViewAllocator(), arena.allocator());
    EXPECT_FALSE(EffectsSuppressedByBattle());
    EXPECT_EQ(GetBattleMapImageSize(1).w, 0) << "no battle open";
    EXPECT_EQ(GetBattleMapScrollOrigin().x, 0);
  }
  UninstallBattlePresentation();
  EXPECT_EQ(BattleViewAllocator(), nullptr);
  // The scene and its duels go with the reset.
  EXPECT_EQ(ProgramBattleScene(), nullptr);
  EXPECT_NE(battle::DefaultBattleHooks(), ProgramBattleScene());
  EXPECT_NE(dynamic_cast<battle::AbsentDuelCouncil*>(battle::DefaultDuelCouncil()), nullptr);
  SetBattleViewProvider(before);
}

}  // namespace
