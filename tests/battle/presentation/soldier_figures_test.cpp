// A soldier's figures: the animation kind chosen from the unit's situation
// (walking switched only in step frames, the fall left only by a revival),
// the sequence table, the bank index and the figure's depth.
#include "battle/presentation/figures/soldier_figures.h"

#include <gtest/gtest.h>

#include <string>

#include "battle/units/soldier.h"

namespace battle {
namespace {

// Checks how a soldier's figure is chosen and placed, without drawing anything. Each table row
// gives a starting animation kind, the soldier's flags and situation, and an AnimationChoice built
// by the helper; the loop turns the row into a soldier, runs ChooseSoldierAnimation on it and
// compares the kind, the loop flag and the return value. The second test feeds plain numbers to
// the lookups that turn a set and kind into a sequence, a set, zoom and colour into a bank index,
// and a terrain height into a depth.
struct ChoiceCase {
  const char* name;
  int32_t current;
  uint32_t flags;  // soldier flags
  bool moving;
  bool engaged;
  AnimationChoice choice;
  int32_t want;       // the current kind afterwards
  int32_t want_loop;  // its loop flag
};

// The defaults describe an ordinary melee soldier outside camp with a draw of 1, so a row spells
// out only what it varies. The arguments are positional, so a row that needs the camp flag must
// also repeat every default before it.
AnimationChoice Choice(bool opponent, bool cycle, bool step, int32_t random2 = 1, bool ranged_mode = false,
                       int32_t set = 0, bool special = false, bool camp = false) {
  AnimationChoice c;
  c.has_opponent = opponent;
  c.cycle_passed = cycle;
  c.step_due = step;
  c.random2 = random2;
  c.ranged_mode = ranged_mode;
  c.set = set;
  c.special_attack = special;
  c.order_in_camp = camp;
  return c;
}

TEST(BattlePresentationSoldierFigures, AnimationChoice) {
  // Rows often come in pairs that differ in one input, which pins the deciding condition: a moving
  // soldier of kind 0 stays at 0 without a step frame and goes to 1 with one.
  const ChoiceCase cases[] = {
      {"walking starts only in a step frame", 0, 0, true, false, Choice(false, false, false), 0, 1},
      {"walking starts in a step frame", 0, 0, true, false, Choice(false, false, true), 1, 1},
      {"running needs no step frame", 0, kSoldierRunning, true, false, Choice(false, false, false), 2, 1},
      {"walking stops only in a step frame", 1, kSoldierFightStance, false, false, Choice(true, true, false), 1, 1},
      {"walking stops in a step frame", 1, kSoldierFightStance, false, false, Choice(true, true, true), 3, 1},
      {"down falls, without looping", 0, kSoldierDown, false, false, Choice(false, false, false), 7, 0},
      {"down in camp does not fall", 0, kSoldierDown, false, false,
       Choice(false, false, false, 1, false, 0, false, true), 0, 1},
      {"the fall is kept while moving", 7, 0, true, false, Choice(false, true, true), 7, 1},
      {"the special attack's pose", 0, 0, false, false, Choice(true, false, false, 1, false, 0, true), 8, 1},
      {"fight stance waits for a cycle", 0, kSoldierFightStance, false, false, Choice(true, false, false), 0, 1},
      {"fight stance without an opponent guards", 0, kSoldierFightStance, false, false, Choice(false, true, false), 4,
       1},
      {"fight stance shoots engaged at range", 0, kSoldierFightStance | kSoldierRangedEngaged, false, false,
       Choice(true, true, false, 1, true), 6, 1},
      {"fight stance strikes", 0, kSoldierFightStance, false, false, Choice(true, true, false, 1, true), 3, 1},
      {"guard holds until a cycle", 4, 0, false, false, Choice(true, false, false), 4, 1},
      {"guard back to standing", 4, 0, false, false, Choice(true, true, false), 0, 1},
      {"an engaged ranged soldier shoots at once", 0, kSoldierRanged | kSoldierRangedEngaged, false, true,
       Choice(true, false, false, 1, true), 6, 1},
      {"no opponent: standing", 3, 0, false, false, Choice(false, false, false), 0, 1},
      {"set 3 strikes", 0, 0, false, false, Choice(true, false, false, 1, false, 3), 3, 1},
      {"a draw of 0 stands", 6, 0, false, false, Choice(true, true, false, 0, true), 0, 1},
      {"after a strike: standing", 3, 0, false, false, Choice(true, true, false, 2), 0, 1},
      {"otherwise shoot in ranged mode", 0, 0, false, false, Choice(true, true, false, 2, true), 6, 1},
      {"no cycle: no change", 0, 0, false, false, Choice(true, false, false, 2, true), 0, 1},
  };
  CUnitSoldier target;
  for (const ChoiceCase& c : cases) {
    // A fresh soldier for each row keeps flags and kinds from leaking into the next.
    CUnitSoldier s;
    s.m_anim_current = c.current;
    // Starting from 1 shows who writes the flag: entering the fall clears it to 0, while a soldier
    // already at kind 7 keeps the 1.
    s.m_loop_current = 1;
    s.m_flags = c.flags;
    s.m_current = {1000, 1000};
    // Movement is expressed only by a next position that differs from the current one.
    s.m_next = c.moving ? FieldPos{2000, 1000} : s.m_current;
    s.m_engagement = c.engaged ? &target : nullptr;
    const bool changed = ChooseSoldierAnimation(&s, c.choice);
    EXPECT_EQ(s.m_anim_current, c.want) << c.name;
    EXPECT_EQ(s.m_loop_current, c.want_loop) << c.name;
    // The return value reports a change of kind, so a row that ends on its starting kind expects
    // false.
    EXPECT_EQ(changed, c.want != c.current) << c.name;
  }
}

TEST(BattlePresentationSoldierFigures, SequencesIndexesAndDepths) {
  // Set 2 strikes with its shooting sequence; set 3 walks with standing.
  EXPECT_EQ(SoldierSequence(2, 3), 6);
  EXPECT_EQ(SoldierSequence(3, 1), 0);
  EXPECT_EQ(SoldierSequence(0, 8), 3);
  EXPECT_EQ(SoldierSequence(6, 0), 0);
  // set x 8 + zoom x 4 + colour, the colour capped at 3.
  EXPECT_EQ(SoldierAnimeIndex(5, 1, 3), 47);
  // Colour 7 counts as 3, giving 16 + 0 + 3 = 19; uncapped it would give 23, the index of set 2,
  // zoom 1, colour 3.
  EXPECT_EQ(SoldierAnimeIndex(2, 0, 7), 19);
  // The depth below the terrain height by the unit's state.
  EXPECT_EQ(FigureDepth(5000, false, false, false), 3976u);
  // The first flag outranks the last: 5000 - 2048 = 2952, where the last alone takes off just 128.
  EXPECT_EQ(FigureDepth(5000, true, false, true), 2952u);
  EXPECT_EQ(FigureDepth(5000, false, true, false), 2952u);
  EXPECT_EQ(FigureDepth(5000, false, false, true), 4872u);
  // The lower edge for the plain offset of 1024: the unsigned result reaches exactly 0.
  EXPECT_EQ(FigureDepth(1024, false, false, false), 0u);
}

}  // namespace
}  // namespace battle
