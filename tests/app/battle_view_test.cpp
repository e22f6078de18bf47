// The shell's battle view provider answers the current battle world's
// allocator and nothing else.
#include "app/battle_view.h"

#include <gtest/gtest.h>

#include "battle/tallies.h"
#include "battle/world.h"

namespace {

TEST(BattleViewProvider, ShellProviderAnswersTheCurrentWorldsAllocator) {
  // The provider is shared by the whole process, so the one in place is kept and put back at the
  // end. Starting from null keeps the first answers independent of earlier tests.
  BattleViewProvider* before = SetBattleViewProvider(nullptr);
  EXPECT_EQ(BattleViewAllocator(), nullptr) << "no provider";
  EXPECT_FALSE(EffectsSuppressedByBattle());
  InstallShellBattleView();
  EXPECT_EQ(BattleViewAllocator(), nullptr) << "no current world";
  battle::HeadlessArena arena;
  battle::BattleTallies tallies;
  battle::ResetBattleTallies(&tallies);
  battle::BattleWorld world(arena.allocator(), &tallies);
  {
    battle::BattleWorldScope scope(&world);
    ASSERT_NE(arena.allocator(), nullptr);
    EXPECT_EQ(BattleViewAllocator(), arena.allocator());
    EXPECT_FALSE(EffectsSuppressedByBattle());
    EXPECT_EQ(GetBattleMapImageSize(1).w, 0);
    EXPECT_EQ(GetBattleMapScrollOrigin().x, 0);
  }
  // The scope has closed, so no world is current, although `world` and the shell provider both
  // still exist.
  EXPECT_EQ(BattleViewAllocator(), nullptr);
  SetBattleViewProvider(before);
}

}  // namespace
