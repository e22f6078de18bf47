// Two machines' duel rules, each on its own thread, the plays crossing an
// in-memory connection: both must see the same hands after every bout and
// end on the same hit points and result.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "battle/headless/in_memory_transport.h"
#include "battle/presentation/duel_rules/duel_rules.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"
#include "tests/battle/support/duel_fixture.h"
#include "tests/battle/support/unit_data.h"

namespace battle::test {
namespace {

// One machine's input and output for a duel. Run writes only to the Side it is given, and Play
// reads both after the joins, so the two threads need no lock on these fields. The outcome starts
// as PeerInvalid, so a Side whose duel never ran fails the Finished check.
struct Side {
  BattleWorld* world = nullptr;
  CUnitFormation* unit[2] = {};
  ScriptedDuelWindow window;
  int automatic = 1;
  DuelOutcome outcome = DuelOutcome::PeerInvalid;
  DuelResult result;
  int32_t hp[2] = {};
  int32_t bouts = 0;
};

// A player's choice: the hand's last card alone, with special 1 while it
// lasts, then special 0.
DuelPlay LastCardWithSpecial(const DuelState& s) {
  // An empty hand gives back the untouched play without a special. Special 1 is offered while the
  // state still holds it, so a side with both spends 1 in its first bout and 0 in the next.
  const int side = s.m_local_side;
  DuelPlay p;
  if (s.m_hand_count[side] == 0) return p;
  AddCardToDuelPlay(&p, s.m_hand[side][s.m_hand_count[side] - 1]);
  if (s.m_special[side][1] != 0)
    p.special = 1;
  else if (s.m_special[side][0] != 0)
    p.special = 0;
  return p;
}

class BattleDuelPair : public DuelWorldTest {
 protected:
  // Builds the same duel twice: officers, troops and slots match, so both rules can draw equal
  // hands from their own world. The machines differ in the local side mask, 1 for machine 0 and 2
  // for machine 1, and in their end of the connection.
  void Prepare(Side sides[2], headless::InMemoryTransportPair& pair) {
    for (int m = 0; m < 2; ++m) {
      Side& side = sides[m];
      side.world = Open(1, false);
      ASSERT_NE(nullptr, side.world);
      side.world->state().m_local_sides = static_cast<uint8_t>(1u << m);
      side.world->links().lockstep = m == 0 ? static_cast<LockstepLink*>(&pair.a()) : &pair.b();
      side.unit[0] = Make(0, 85, 4000, 50, side.world);
      side.unit[1] = Make(16, 70, 6000, 50, side.world);
    }
  }
  // Runs on its own thread. The world scope opens before the rules are built and closes after they
  // are gone. Hit points are stored by side, not as mine and theirs, so Play can compare them
  // index by index.
  static void Run(Side* side, int local) {
    BattleWorldScope scope(side->world);
    DuelRules rules(&side->window);
    CUnitFormation* mine = side->unit[local];
    CUnitFormation* theirs = side->unit[1 - local];
    rules.BeginDuel(local, mine->m_officer, theirs->m_officer, nullptr, 1, side->automatic, 0, mine, theirs);
    side->outcome = rules.RunDuel();
    rules.CloseIfShown();
    rules.GetResult(&side->result);
    side->hp[0] = rules.state().m_hp[0];
    side->hp[1] = rules.state().m_hp[1];
    side->bouts = rules.state().m_bout;
  }
  void Play(Side sides[2], const char* name) {
    std::thread t0(Run, &sides[0], 0);
    std::thread t1(Run, &sides[1], 1);
    t0.join();
    t1.join();
    for (int m = 0; m < 2; ++m) EXPECT_EQ(DuelOutcome::Finished, sides[m].outcome) << m;
    EXPECT_EQ(sides[0].window.hands, sides[1].window.hands) << "the hands before every bout";
    // The window keeps one entry of hands per bout, so its size must match the bout counter.
    EXPECT_EQ(sides[0].bouts, static_cast<int32_t>(sides[0].window.hands.size()));
    EXPECT_EQ(sides[0].hp[0], sides[1].hp[0]);
    EXPECT_EQ(sides[0].hp[1], sides[1].hp[1]);
    EXPECT_EQ(sides[0].result.winner, sides[1].result.winner);
    EXPECT_EQ(sides[0].result.loser, sides[1].result.loser);
    EXPECT_EQ(sides[0].result.margin, sides[1].result.margin);
    for (int m = 0; m < 2; ++m)
      std::printf("%s, machine %d: %d bouts, hit points %d/%d, result {%d, %d, %d}\n", name, m, sides[m].bouts,
                  sides[m].hp[0], sides[m].hp[1], sides[m].result.winner, sides[m].result.loser,
                  sides[m].result.margin);
  }
};

TEST_F(BattleDuelPair, BothAutomatic) {
  headless::InMemoryTransportPair pair;
  Side sides[2];
  Prepare(sides, pair);
  Play(sides, "both automatic");
}

TEST_F(BattleDuelPair, OneSidePlayedByHand) {
  headless::InMemoryTransportPair pair;
  Side sides[2];
  Prepare(sides, pair);
  sides[1].automatic = 0;
  sides[1].window.chooser = LastCardWithSpecial;
  Play(sides, "side 1 by hand");
  EXPECT_EQ(0, sides[1].window.timed_out);
}

TEST_F(BattleDuelPair, TheHandSideRunsOutOfTime) {
  SetTuningValue(247, 30);
  headless::InMemoryTransportPair pair;
  Side sides[2];
  Prepare(sides, pair);
  sides[0].automatic = 0;
  sides[0].window.wait_for_time = true;
  Play(sides, "side 0 out of time");
  // The limit has to confirm the bouts one by one: a duel of five bouts needs five time-outs.
  EXPECT_EQ(sides[0].bouts, sides[0].window.timed_out) << "every bout confirmed by the time limit";
}

}  // namespace
}  // namespace battle::test
