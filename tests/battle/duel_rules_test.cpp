/*
 * Checks the duel rules bottom up: who may be challenged, hand sizes, draws and sorting, card
 * matchups, the computer's choice and the scoring of a bout, then whole duels on a scripted
 * window, the exchange with a peer and the path through the engine's commands. Many tests walk a
 * table of rows whose expected numbers were worked out by hand. Rolls are compared with
 * SeededRandom called on the same arguments, so a changed seed order or range shows up as a
 * failure. Tests that need units open a world first and then make units in it; some also overwrite
 * card records or tuning values that their later lines depend on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle/commands.h"
#include "battle/headless/headless_duels.h"
#include "battle/headless/replay_duel_council.h"
#include "battle/headless/scripted_online.h"
#include "battle/hooks.h"
#include "battle/presentation/duel_rules/duel_rules.h"
#include "battle/units/secret_plans.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/seeded_random.h"
#include "foundation/byte_order.h"
#include "tests/battle/support/duel_fixture.h"
#include "tests/battle/support/issued_commands.h"
#include "tests/battle/support/recording_ui.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/fake_clock.h"

namespace battle::test {
namespace {

// Includes the empty slots as 255, so comparing two results checks the position of the values and
// not just which ones are there.
std::vector<int> Values(const DuelPlay& p) {
  std::vector<int> v;
  for (uint8_t x : p.values) v.push_back(x);
  return v;
}

// Writes all five slots and blanks those past the new count, so nothing of an earlier hand stays
// behind. It takes at most five cards: the count is the full size of the list, while only five are
// copied.
void SetHand(DuelState* s, int side, std::vector<DuelCard> cards) {
  s->m_hand_count[side] = static_cast<int32_t>(cards.size());
  for (std::size_t i = 0; i < 5; ++i) s->m_hand[side][i] = i < cards.size() ? cards[i] : DuelCard{};
}

// Puts a space after each card, the last one too: cards 0:7 and 0:3 give "0:7 0:3 " and an empty
// hand gives an empty string. The expected strings must end the same way.
std::string Hand(const DuelState& s, int side) {
  std::string out;
  for (int i = 0; i < s.m_hand_count[side]; ++i)
    out += std::to_string(s.m_hand[side][i].kind) + ":" + std::to_string(s.m_hand[side][i].value) + " ";
  return out;
}

// Keeps the sound ids in the order they were asked for. Nothing here empties the list, so a test
// that checks several cases clears it between them.
class RecordingSounds final : public NullBattleHooks {
 public:
  int PlaySound(int id) override {
    sounds.push_back(id);
    return 1;
  }
  std::vector<int> sounds;
};

using BattleDuelRules = DuelWorldTest;

// Eligibility and acceptance, one row per test of the challenge.
TEST_F(BattleDuelRules, AcceptanceTable) {
  // The change runs on a pair that is otherwise eligible and facing each other, so a row that
  // expects 0 fails for its own reason alone. The roll column says whether the accepting roll
  // against K is made too.
  struct Row {
    const char* name;
    int roll;
    std::function<void(BattleWorld&, CUnitFormation*, CUnitFormation*)> change;
    int expected;
  };
  auto none = [](BattleWorld&, CUnitFormation*, CUnitFormation*) {};
  const std::vector<Row> rows = {
      {"eligible", 0, none, 1},
      {"troops 1000 pass", 0, [](BattleWorld&, CUnitFormation* a, CUnitFormation*) { a->m_troops = 1000; }, 1},
      {"troops 999 fail", 0, [](BattleWorld&, CUnitFormation*, CUnitFormation* b) { b->m_troops = 999; }, 0},
      {"state bit 0", 0, [](BattleWorld&, CUnitFormation* a, CUnitFormation*) { a->m_flags |= 1u; }, 0},
      {"state bit 8", 0, [](BattleWorld&, CUnitFormation*, CUnitFormation* b) { b->m_flags |= 1u << 8; }, 0},
      {"state bit 11", 0, [](BattleWorld&, CUnitFormation* a, CUnitFormation*) { a->m_flags |= 1u << 11; }, 0},
      {"other state bits", 0, [](BattleWorld&, CUnitFormation* a, CUnitFormation*) { a->m_flags |= 0x6u; }, 1},
      {"duel value 0", 0, [](BattleWorld&, CUnitFormation* a, CUnitFormation*) { EntryOf(a).m_duel_inclination = 0; },
       0},
      {"duel value below 0", 0,
       [](BattleWorld&, CUnitFormation*, CUnitFormation* b) { EntryOf(b).m_duel_inclination = -3; }, 0},
      {"a player commander, no player unit", 0,
       [](BattleWorld& w, CUnitFormation*, CUnitFormation*) { w.state().m_commander_code = 3; }, 0},
      {"a player commander's unit", 0,
       [](BattleWorld& w, CUnitFormation*, CUnitFormation*) { w.state().m_commander_code = 10; }, 1},
      {"the second player's unit", 0,
       [](BattleWorld& w, CUnitFormation*, CUnitFormation*) {
         // Commander code 3 alone refuses this pair two rows up, so the 1 expected here can only
         // come from the second code.
         w.state().m_commander_code = 3;
         w.state().m_commander_code2 = 0;
       },
       1},
      {"the target fights another", 0,
       [](BattleWorld&, CUnitFormation*, CUnitFormation* b) { b->m_orders.Top().opponent = nullptr; }, 0},
      {"bit 20 on one", 0, [](BattleWorld&, CUnitFormation* a, CUnitFormation*) { a->m_flags |= 1u << 20; }, 1},
      {"bit 20 on both", 0,
       [](BattleWorld&, CUnitFormation* a, CUnitFormation* b) {
         // One unit with bit 20 still passes in the row above; it takes both to refuse. Bits 0, 8
         // and 11 refuse with a single unit.
         a->m_flags |= 1u << 20;
         b->m_flags |= 1u << 20;
       },
       0},
      {"the duel lock", 0, [](BattleWorld&, CUnitFormation*, CUnitFormation*) { SetDuelLock(1); }, 0},
      // K = (50 + 50) * base / 6 - 20 with base = 15 + 10 + 10 + 0 = 35:
      // 563, above every roll of 0..99.
      {"roll: K above P234", 1, none, 1},
      {"roll 0 without the roll", 0,
       [](BattleWorld&, CUnitFormation* a, CUnitFormation* b) {
         // The same inclinations as in the next row, where K falls below 0. Without the roll K is
         // not consulted, so the pair is accepted.
         EntryOf(a).m_duel_inclination = EntryOf(b).m_duel_inclination = 1;
       },
       1},
      // (1 + 1) * 35 / 6 - 20 < 0: K is 0 and no roll is below it.
      {"K below 0", 1,
       [](BattleWorld&, CUnitFormation* a, CUnitFormation* b) {
         EntryOf(a).m_duel_inclination = EntryOf(b).m_duel_inclination = 1;
       },
       0},
      {"a missing person", 1, [](BattleWorld&, CUnitFormation* a, CUnitFormation*) { EntryOf(a).m_officer_id = 5000; },
       0},
      {"a missing person without the roll", 0,
       [](BattleWorld&, CUnitFormation* a, CUnitFormation*) { EntryOf(a).m_officer_id = 5000; }, 1},
      {"the tutorial shortcut", 1,
       [](BattleWorld& w, CUnitFormation* a, CUnitFormation* b) {
         // Ten troops and a target without an opponent would each refuse the pair. The tutorial
         // with advice on accepts it regardless, as long as the battle is not online.
         w.state().m_tutorial = 1;
         w.state().m_advice_on = 1;
         a->m_troops = 10;
         b->m_orders.Top().opponent = nullptr;
       },
       1},
      {"no shortcut with advice off", 1,
       [](BattleWorld& w, CUnitFormation* a, CUnitFormation*) {
         // One of the shortcut's conditions is absent, so the ordinary tests apply again and the
         // 10 troops refuse the challenge.
         w.state().m_tutorial = 1;
         a->m_troops = 10;
       },
       0},
      {"no shortcut online", 1,
       [](BattleWorld& w, CUnitFormation* a, CUnitFormation*) {
         w.state().m_tutorial = 1;
         w.state().m_advice_on = 1;
         w.state().m_battle_mode = 1;
         a->m_troops = 10;
       },
       0},
  };
  // Each row opens a world and makes its two units anew, so a change needs no undoing before the
  // next row.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BattleWorld* w = Open(5);
    ASSERT_NE(nullptr, w);
    CUnitFormation* a = Make(0, 100, 1000);
    CUnitFormation* b = Make(16, 100, 1000);
    Face(a, b);
    r.change(*w, a, b);
    CUnitFormation* units[2] = {a, b};
    // The two entry points are asked with the units in opposite order. The answer belongs to the
    // pair, not to whoever strikes.
    EXPECT_EQ(r.expected, CheckDuelChallenge(units, r.roll));
    EXPECT_EQ(r.expected, CheckDuelChallengeOf(b, a, r.roll)) << "either order";
  }
  // Missing and same-side units.
  Open(5);
  // Slots 0 and 1 are on one side, while the rows above put the second unit in slot 16. A pair on
  // the same side is refused although the two face each other, and so is a pair with a null unit.
  CUnitFormation* a = Make(0, 100, 1000);
  CUnitFormation* c = Make(1, 100, 1000);
  Face(a, c);
  CUnitFormation* same[2] = {a, c};
  EXPECT_EQ(0, CheckDuelChallenge(same, 0));
  CUnitFormation* missing[2] = {a, nullptr};
  EXPECT_EQ(0, CheckDuelChallenge(missing, 0));
}

// Online each machine commands its own side's main army, yet both must
// give one answer: a unit of either player's group makes the pair
// eligible on both machines. Offline only the battle's own commander
// counts.
TEST_F(BattleDuelRules, PlayersGroupsOnBothMachines) {
  // The expected answers are indexed by machine. The offline row, groups 1 and 10 in mode 5, gives
  // 0 for commander 0 and 1 for commander 10; the online rows must give the same answer on both
  // machines.
  struct Row {
    const char* name;
    int32_t mode;
    int32_t groups[2];  // side 0's unit, side 1's unit
    int expected[2];    // where the player commands group 0, group 10
  };
  const Row rows[] = {
      {"side 0's player against another group", 1, {0, 11}, {1, 1}},
      {"side 1's player against another group", 1, {2, 10}, {1, 1}},
      {"the two players", 2, {0, 10}, {1, 1}},
      {"neither player", 1, {1, 11}, {0, 0}},
      {"offline: the player's own group only", 5, {1, 10}, {0, 1}},
  };
  for (const Row& r : rows) {
    for (int machine = 0; machine < 2; ++machine) {
      // Machine 0 commands group 0 with side mask 1, machine 1 commands group 10 with side mask 2.
      const int32_t commander = machine * 10;
      SCOPED_TRACE(testing::Message() << r.name << ", commander " << commander);
      BattleWorld* w = Open(r.mode);
      ASSERT_NE(nullptr, w);
      w->state().m_commander_code = commander;
      w->state().m_local_sides = static_cast<uint8_t>(1u << machine);
      CUnitFormation* a = Make(0, 100, 1000);
      CUnitFormation* b = Make(16, 100, 1000);
      // The groups are written after Make, replacing whatever commander it gave the units.
      a->m_commander = r.groups[0];
      b->m_commander = r.groups[1];
      Face(a, b);
      CUnitFormation* units[2] = {a, b};
      EXPECT_EQ(r.expected[machine], CheckDuelChallenge(units, 0));
    }
  }
}

// The roll against K, and on equal strength side 1's unit is the stronger:
// its troops (3000) seed the roll. base = 5 * 3 + t3 + t2 + t1 with t3 =
// min(10, 10 - 30) = -20, t2 = min(10, 10 + 20) = 10, t1 = 10: 15; K =
// (14 + 14) * 15 / 6 - 20 = 50.
TEST_F(BattleDuelRules, AcceptanceRollAgainstK) {
  Open(5);
  CUnitFormation* a = Make(0, 100, 1000, 14);
  CUnitFormation* b = Make(16, 100, 3000, 14);
  Face(a, b);
  CUnitFormation* units[2] = {a, b};
  // Counts the turns on which a roll seeded with the weaker unit's 1000 troops would have answered
  // otherwise. If there were none, the loop could not tell which unit seeds the roll. The bounds
  // on accepted make sure that both answers occur.
  int differs = 0, accepted = 0;
  for (int32_t turn = 0; turn < 60; ++turn) {
    world_->state().m_turn = turn;
    const int expected = SeededRandom(99, turn, 3000, 0, 0) < 50 ? 1 : 0;
    EXPECT_EQ(expected, CheckDuelChallenge(units, 1)) << "turn " << turn;
    differs += expected != (SeededRandom(99, turn, 1000, 0, 0) < 50 ? 1 : 0);
    accepted += expected;
  }
  EXPECT_GT(differs, 0) << "the rows tell the two units apart";
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 60);
}

TEST_F(BattleDuelRules, HandSizes) {
  // The rows sit on both sides of each threshold, d being how far self lies below the opponent.
  // Against 50, a self of 41 is d = 9 and keeps 5 cards, 40 is d = 10 and gets 4, 30 is d = 20 and
  // gets 3. Being stronger adds no sixth card.
  struct Row {
    int32_t self, opp;
    int size;
  };
  // Against 100 the thresholds are d >= 1 and d >= 10; against 50, 10 and 20.
  const Row rows[] = {{100, 100, 5}, {120, 100, 5}, {99, 100, 4}, {91, 100, 4}, {90, 100, 3},
                      {41, 50, 5},   {40, 50, 4},   {31, 50, 4},  {30, 50, 3},  {1, 200, 3}};
  for (const Row& r : rows) EXPECT_EQ(r.size, DuelHandSize(r.self, r.opp)) << r.self << " vs " << r.opp;
}

// The draw seed wraps as 32-bit two's complement, like the unsigned
// reference.
TEST_F(BattleDuelRules, DrawSeedWrapsLikeUnsigned) {
  // The first row does not wrap: 1 * (150 + 160 + 5000 + 4000 + 0) = 9310. In the second the sum
  // is 4000150004, and five times that is 20000750020, which leaves 2820880836 in 32 bits and
  // reads as -1474086460.
  struct Row {
    int32_t c, self, opp, ts, to;
  };
  const Row rows[] = {{0, 150, 160, 5000, 4000},
                      {4, 2000000000, 2000000000, 70000, 80000},
                      {9, 1000000000, 1000000000, 1000000000, 1000000000},
                      {31, 300, 300, 2147483647, 1}};
  for (const Row& r : rows) {
    // The reference adds in uint32_t, where wrapping is defined; the same sum in int32_t would
    // overflow, which C++ leaves undefined.
    const uint32_t sum = static_cast<uint32_t>(r.self) + static_cast<uint32_t>(r.opp) + static_cast<uint32_t>(r.ts) +
                         static_cast<uint32_t>(r.to) + static_cast<uint32_t>(r.c);
    const uint32_t expected = (static_cast<uint32_t>(r.c) + 1u) * sum;
    EXPECT_EQ(static_cast<int32_t>(expected), DuelDrawSeed(r.c, r.self, r.opp, r.ts, r.to)) << r.c;
  }
}

// P238 = 20 with skill 11, str / 10, and (self - opp) * P239 / 10 against a
// stronger opponent.
TEST_F(BattleDuelRules, SpecialChance) {
  // With P239 = 5, skill 11 and 50 against 60 give 20 + 5 - 10 * 5 / 10 = 20. For 55 against 56
  // the penalty is 1 * 5 / 10 = 0 in whole numbers, so 5 stays. For 50 against 90 it is 5 - 20,
  // raised to 0. A weaker opponent adds nothing: 80 against 60 is just 8.
  struct Row {
    bool skill;
    int32_t self, opp, chance;
  };
  const Row rows[] = {{false, 80, 60, 8}, {true, 80, 60, 28}, {false, 50, 90, 0},
                      {true, 50, 60, 20}, {false, 55, 56, 5}, {true, 9, 200, 0}};
  for (const Row& r : rows) EXPECT_EQ(r.chance, DuelSpecialChance(r.skill, r.self, r.opp)) << r.self << " " << r.opp;
}

TEST_F(BattleDuelRules, ValueWeightsAndDraw) {
  // The rows follow one shape: the weight is 100 at the value g and drops by 26 for each step away
  // from it, not below 0. For g = 5 the values 3 to 9 get 48, 74, 100, 74, 48, 22, 0.
  struct Row {
    int32_t p237, a, b;
    std::vector<int32_t> w;  // values 3..9
  };
  const std::vector<Row> rows = {
      {10, 50, 50, {48, 74, 100, 74, 48, 22, 0}},  // g = 5
      {10, 95, 90, {0, 0, 0, 22, 48, 74, 100}},    // g = 9 (a >= b: f = 0)
      {10, 90, 95, {100, 74, 48, 22, 0, 0, 0}},    // g clamped to 3
      // bonus 0 and P237 = 2 lowered to 0 and 1: f = 11 / 3 + 1 = 4 -> g = 4
      // (without the lowering g would be 3).
      {2, 80, 91, {74, 100, 74, 48, 22, 0, 0}},
      // 0 and 2 lowered to 0 and 1: f = 2 / 3 + 1 = 1 -> g = 7 (else 6).
      {2, 89, 91, {0, 22, 48, 74, 100, 74, 48}},
      // 0 and 1: no lowering, f = 0 + 1 -> g = 7.
      {1, 89, 91, {0, 22, 48, 74, 100, 74, 48}},
      // Tuning values from the service wrap: 2^30 gives 2^30 and 2 * 2^30 =
      // INT_MIN, lowered to 2^30 - 1 and INT_MAX; f = 5 / 3 - (2^30 - 1) +
      // INT_MAX = 2^30 + 1 -> g clamped to 3.
      {1 << 30, 90, 95, {100, 74, 48, 22, 0, 0, 0}},
      // -2^30: INT_MIN lowered to INT_MAX against 0; a >= b, g = 9.
      {-(1 << 30), 95, 50, {0, 0, 0, 22, 48, 74, 100}},
      // INT_MIN + 1 lowered to INT_MIN, then 0.
      {INT32_MIN + 1, 90, 50, {0, 0, 0, 22, 48, 74, 100}},
  };
  for (const Row& r : rows) {
    // Set again for each row, because the bonus that lowers or raises g for a stronger opponent
    // comes from this value.
    SetTuningValue(237, r.p237);
    int32_t w[7];
    DuelValueWeights(r.a, r.b, w);
    EXPECT_EQ(r.w, std::vector<int32_t>(w, w + 7)) << r.a << " vs " << r.b;
  }
  // Put back so that the extreme number of the last row does not reach the draws below.
  SetTuningValue(237, 10);
  // All weights 0: the value is 4.
  SetTuningValue(236, 0);
  for (int32_t dc = 1; dc < 10; ++dc) EXPECT_EQ(4, DrawDuelValue(dc, 50, 50));
  // g = 5 with P236 = 52: w(4) = 26, w(5) = 52, w(6) = 26. The walk from 9
  // down gives r 0..25 to 6, 26..77 to 5 and 78..103 to 4.
  SetTuningValue(236, 52);
  // Counts the drawn values, indexed by the value itself. The weights add up to 26 + 52 + 26 =
  // 104, hence rolls of 0..103. The checks on 6 and 4 prove that the loop reached both ends of the
  // walk.
  int seen[10] = {};
  for (int32_t dc = 1; dc < 80; ++dc) {
    const int32_t r = SeededRandom(103, dc, 50, 50, 0);
    const int32_t expected = r < 26 ? 6 : r < 78 ? 5 : 4;
    EXPECT_EQ(expected, DrawDuelValue(dc, 50, 50)) << "r " << r;
    ++seen[expected];
  }
  EXPECT_GT(seen[6], 0);
  EXPECT_GT(seen[4], 0);
  SetTuningValue(236, 100);
}

TEST_F(BattleDuelRules, HandOrder) {
  struct Row {
    const char* name;
    std::vector<DuelCard> in;
    std::string out;
  };
  // Output strings read kind:value. Within a class the higher value goes first, so 0:7 stands
  // before 0:3, and the classes themselves run upwards.
  const std::vector<Row> rows = {
      {"class ascending, value descending", {{2, 5}, {0, 3}, {1, 9}, {0, 7}, {2, 8}}, "0:7 0:3 1:9 2:8 2:5 "},
      {"classes from the records", {{7, 9}, {3, 4}, {5, 5}}, "3:4 5:5 7:9 "},
      // Against a card without a record neither goes first, so the order
      // is not transitive and follows the runs: the left one takes the
      // middle card, (lo + hi) / 2.
      {"a card without a record, odd count", {{1, 5}, {-1, -1}, {0, 3}}, "0:3 1:5 -1:-1 "},
      {"a card without a record, the right card moves past it", {{0, 3}, {-1, 5}, {0, 9}}, "0:9 0:3 -1:5 "},
      {"a card without a record, a full hand", {{1, 3}, {-1, 3}, {-1, 4}, {2, 5}, {1, 4}}, "1:4 1:3 -1:3 -1:4 2:5 "},
      {"empty", {}, ""},
  };
  // The sort is given only the cards the hand counts, so an empty hand passes a length of 0 and
  // must come back unchanged.
  for (const Row& r : rows) {
    DuelState s;
    SetHand(&s, 0, r.in);
    SortDuelHand(s.m_hand[0], s.m_hand_count[0]);
    EXPECT_EQ(r.out, Hand(s, 0)) << r.name;
  }
  // The class is the low 5 bits of the record's first word, signed: 0x3F
  // reads as -1, before class 0.
  byte_order::StoreLe32(g_game_data.m_single_combat_card.Record(6), 0xFFFFFF3Fu);
  // Read as unsigned, the five bits would be 31, and the whole low byte would be 63. Either would
  // put card 6 behind card 0, so the expected order holds only for the signed reading.
  DuelState s;
  SetHand(&s, 0, {{0, 3}, {6, 4}});
  SortDuelHand(s.m_hand[0], 2);
  EXPECT_EQ("6:4 0:3 ", Hand(s, 0));
}

TEST_F(BattleDuelRules, MatchupNormalisation) {
  struct Row {
    int32_t vp, vq;  // card 5 against class 6, card 6 against class 5
    int32_t mp, mq;
  };
  // The larger entry stands and the other side gets its negation: 7 and 3 become 7 and -7, while
  // -4 and -9 become -4 and 4. Equal entries stay as they are, so 5 and 5 is a tie in which both
  // sides keep 5.
  const Row rows[] = {{7, 3, 7, -7}, {3, 7, -7, 7}, {-4, -9, -4, 4}, {-9, -4, 4, -4},
                      {5, 5, 5, 5},  {0, 0, 0, 0},  {0, -6, 0, 0},   {-6, 0, 0, 0}};
  for (const Row& r : rows) {
    // A card's matchups are 32-bit little-endian numbers that start at byte 16 of its record, one
    // per class of the opposing card. Both directions are written, since the result depends on the
    // two together.
    byte_order::StoreLe32(g_game_data.m_single_combat_card.Record(5) + 16 + 4 * 6, static_cast<uint32_t>(r.vp));
    byte_order::StoreLe32(g_game_data.m_single_combat_card.Record(6) + 16 + 4 * 5, static_cast<uint32_t>(r.vq));
    // Starting from 99, which no row expects, shows that both outputs are written even when the
    // result is 0.
    int32_t mp = 99, mq = 99;
    ResolveDuelMatchup(5, 6, &mp, &mq);
    EXPECT_EQ(r.mp, mp) << r.vp << " " << r.vq;
    EXPECT_EQ(r.mq, mq) << r.vp << " " << r.vq;
  }
  // The sample cycle, and plays without a card.
  int32_t mp = 0, mq = 0;
  ResolveDuelMatchup(0, 1, &mp, &mq);
  EXPECT_EQ(10, mp);
  EXPECT_EQ(-10, mq);
  ResolveDuelMatchup(2, 0, &mp, &mq);
  EXPECT_EQ(10, mp);
  // Kind 255 is a play without cards. The call has to write 0 itself, as mp still holds 10 from
  // the call before.
  ResolveDuelMatchup(0, 255, &mp, &mq);
  EXPECT_EQ(0, mp);
  EXPECT_EQ(0, mq);
  // A class outside 0..7 reads as matchup 0.
  byte_order::StoreLe32(g_game_data.m_single_combat_card.Record(1), 9u);
  ResolveDuelMatchup(0, 1, &mp, &mq);
  EXPECT_EQ(0, mp) << "card 0 against class 9 is 0 (against class 1 it was 10)";
  EXPECT_EQ(0, mq) << "card 1's -10 against class 0 normalised to -0";
}

TEST_F(BattleDuelRules, ComputerChoice) {
  struct Row {
    const char* name;
    std::vector<DuelCard> mine, theirs;
    DuelPlay expected;
  };
  // In the sample records kind 0 beats 1 and kind 2 beats 0. So 0:9 is picked against 1:4 while
  // 1:5 stays in the hand. Against 0:6 the choice is the tying 0:5, not the higher 1:8 that would
  // lose. A hand with nothing but a losing card still plays it.
  const std::vector<Row> rows = {
      {"the empty hand", {}, {{0, 5}}, DuelPlay{}},
      {"the beating kind", {{0, 9}, {1, 5}}, {{1, 4}}, Play(0, {9})},
      {"every card of the kind, in hand order", {{0, 9}, {0, 4}, {2, 7}}, {{1, 3}}, Play(0, {9, 4})},
      {"a tie", {{0, 5}, {1, 8}}, {{0, 6}}, Play(0, {5})},
      {"all cards", {{1, 5}}, {{0, 3}}, Play(1, {5})},
      {"against an empty hand", {{2, 5}}, {}, Play(2, {5})},
  };
  for (const Row& r : rows) {
    DuelState s;
    SetHand(&s, 0, r.mine);
    SetHand(&s, 1, r.theirs);
    EXPECT_EQ(Values(r.expected), Values(ChooseDuelPlay(s, 0))) << r.name;
    EXPECT_EQ(r.expected.kind, ChooseDuelPlay(s, 0).kind) << r.name;
    // These states hold no specials, so the play must carry 255, the mark for none.
    EXPECT_EQ(255, ChooseDuelPlay(s, 0).special) << r.name;
  }
  // Special 0: t = 1 + a pair + the other side without special 1, against
  // SeededRandom(5, 0, draws, candidates, 0).
  int taken[2] = {};
  // Here t = 1 + 1 for the two candidates 9 and 4 + 0, because the other side does hold special 1.
  // Of the rolls 0..5, 0 and 1 lie below 2 and take the special. The cards played are the same
  // either way.
  for (int32_t dc = 0; dc < 40; ++dc) {
    DuelState s;
    s.m_draw_count = dc;
    SetHand(&s, 0, {{0, 9}, {0, 4}, {2, 7}});
    SetHand(&s, 1, {{1, 3}});
    s.m_special[0][0] = 1;
    s.m_special[1][1] = 1;
    const bool chosen = 2 > SeededRandom(5, 0, dc, 2, 0);
    const DuelPlay p = ChooseDuelPlay(s, 0);
    EXPECT_EQ(chosen ? 0 : 255, p.special) << dc;
    EXPECT_EQ(Values(Play(0, {9, 4})), Values(p));
    ++taken[chosen];
  }
  // Both outcomes must turn up over the 40 draw counts, or the comparison with the roll would have
  // tested one branch only.
  EXPECT_GT(taken[0], 0);
  EXPECT_GT(taken[1], 0);
  // Special 1: t = 1 + other's special 0 + bout >= 4 + other's pair + more
  // hit points; the loses-to cards are played.
  int loses[2] = {};
  // Here t = 1 + 0 + 1 for bout 4 + 0, as the other side's two cards differ in kind, + 1 for 120
  // against 80 hit points = 3. Rolls 0 to 2 take special 1, with the single candidate from the
  // first step in the seed.
  for (int32_t dc = 0; dc < 40; ++dc) {
    DuelState s;
    s.m_draw_count = dc;
    s.m_bout = 4;
    s.m_hp[0] = 120;
    s.m_hp[1] = 80;
    SetHand(&s, 0, {{0, 9}, {1, 5}});
    SetHand(&s, 1, {{1, 4}, {0, 3}});
    s.m_special[0][1] = 1;
    const bool chosen = 3 > SeededRandom(5, 1, dc, 1, 0);
    const DuelPlay p = ChooseDuelPlay(s, 0);
    EXPECT_EQ(chosen ? 1 : 255, p.special) << dc;
    // With special 1 the losing card is the good one, because a loser with special 1 turns the
    // points around. Without it the test accepts either card of the hand.
    if (chosen) {
      EXPECT_EQ(Values(Play(1, {5})), Values(p)) << "the card that loses to kind 0";
    } else {
      EXPECT_EQ(1u, p.values[0] == 9 || p.values[0] == 5 ? 1u : 0u);
    }
    ++loses[chosen];
  }
  EXPECT_GT(loses[0], 0);
  EXPECT_GT(loses[1], 0);
  // Special 0 without a candidate falls to special 1's rule (t = 1 + bout >=
  // 4 + more hit points = 3 here, no candidate from the first step).
  int s1 = 0;
  for (int32_t dc = 0; dc < 40; ++dc) {
    DuelState s;
    s.m_draw_count = dc;
    s.m_bout = 4;
    s.m_hp[0] = 120;
    SetHand(&s, 0, {{1, 5}});
    SetHand(&s, 1, {{0, 3}});
    // Both specials are available, so a play with 1 shows that the choice went past special 0 and
    // on to the next rule.
    s.m_special[0][0] = s.m_special[0][1] = 1;
    const bool chosen = 3 > SeededRandom(5, 1, dc, 0, 0);
    EXPECT_EQ(chosen ? 1 : 255, ChooseDuelPlay(s, 0).special) << dc;
    s1 += chosen;
  }
  EXPECT_GT(s1, 0);
}

TEST_F(BattleDuelRules, BoutResolution) {
  struct Row {
    const char* name;
    int local_side;
    DuelPlay local, other;
    int32_t hp_local, hp_other;
  };
  // When the matchup decides, the winner's total moves: 5 + 4 against kind 1 shifts 9, giving 109
  // and 91. On an equal matchup the difference moves, so 9 against 7 shifts 2. Special 0 doubles
  // its own play first: 10 against 6 shifts 4. A loser with special 1 receives the winner's 9
  // instead of losing it, and a winner by matchup with special 1 gains nothing.
  const std::vector<Row> rows = {
      {"a full tie", 0, Play(0, {5}), Play(0, {5}), 100, 100},
      {"matchup and total", 0, Play(0, {5, 4}), Play(1, {9}), 109, 91},
      {"equal matchup, the larger total", 0, Play(0, {9}), Play(0, {3, 4}), 102, 98},
      {"special 0 doubles", 0, Play(0, {5}, 0), Play(0, {6}), 104, 96},
      {"a special-1 winner by matchup alone", 0, Play(0, {5}, 1), Play(1, {9}), 100, 100},
      {"a loser with special 1", 0, Play(0, {9}), Play(1, {5}, 1), 91, 109},
      {"the other side wins by matchup", 0, Play(1, {9}), Play(0, {3}), 97, 103},
      {"an empty play loses by total", 0, DuelPlay{}, Play(0, {5}), 95, 105},
      {"local side 1", 1, Play(0, {5, 4}), Play(1, {9}), 109, 91},
  };
  for (const Row& r : rows) {
    DuelState s;
    // Hit points are stored by side, while the plays and the two changes are passed as local and
    // other. The last row swaps the sides to show that the two are not mixed up.
    s.m_local_side = r.local_side;
    s.m_other_side = 1 - r.local_side;
    s.m_hp[0] = s.m_hp[1] = 100;
    int32_t cl = 0, co = 0;
    ResolveDuelBout(&s, r.local, r.other, &cl, &co);
    EXPECT_EQ(r.hp_local, s.m_hp[r.local_side]) << r.name;
    EXPECT_EQ(r.hp_other, s.m_hp[1 - r.local_side]) << r.name;
    // Both sides start at 100, so the reported change must be exactly the distance from 100.
    EXPECT_EQ(r.hp_local - 100, cl) << r.name;
    EXPECT_EQ(r.hp_other - 100, co) << r.name;
  }
}

TEST_F(BattleDuelRules, EndBoutConsumesAndRedraws) {
  DuelState s;
  SetHand(&s, 0, {{0, 7}, {0, 7}, {0, 7}, {1, 5}});
  SetHand(&s, 1, {{0, 3}, {1, 4}, {1, 4}, {2, 9}, {2, 3}});
  s.m_special[0][0] = s.m_special[0][1] = 1;
  s.m_special[1][1] = 1;
  // Plays are indexed by bout, then by side. Side 0 plays two of its three 7s with special 0, side
  // 1 plays one of its two 4s with special 1. Only the special a side has used is cleared, so side
  // 0 keeps its special 1.
  s.m_plays[0][0] = Play(0, {7, 7}, 0);
  s.m_plays[0][1] = Play(1, {4}, 1);
  s.m_draw_count = 10;
  EndDuelBout(&s);
  EXPECT_EQ(0, s.m_special[0][0]);
  EXPECT_EQ(1, s.m_special[0][1]);
  EXPECT_EQ(0, s.m_special[1][1]);
  EXPECT_EQ(4, s.m_hand_count[0]) << "two of three 7s out, two drawn";
  EXPECT_EQ(5, s.m_hand_count[1]);
  // Each side draws as many cards as it played, two and one, which takes the draw counter from 10
  // to 13.
  EXPECT_EQ(13, s.m_draw_count) << "three cards drawn, side 0 first";
  EXPECT_EQ(1, s.m_bout);
  // What stays: one 0:7 and the 1:5 on side 0, one 1:4 on side 1.
  auto count = [&](int side, DuelCard c) {
    // Counts equal cards. The checks use at least instead of an exact number, because a newly
    // drawn card may happen to equal one that stayed.
    int n = 0;
    for (int i = 0; i < s.m_hand_count[side]; ++i)
      n += s.m_hand[side][i].kind == c.kind && s.m_hand[side][i].value == c.value;
    return n;
  };
  EXPECT_GE(count(0, {0, 7}), 1);
  EXPECT_GE(count(0, {1, 5}), 1);
  EXPECT_GE(count(1, {1, 4}), 1);
  for (int side = 0; side < 2; ++side) {
    // Sorting a copy of a hand that is already in order must change nothing, which checks the
    // order without knowing which cards were drawn.
    DuelCard sorted[5];
    std::copy(s.m_hand[side], s.m_hand[side] + 5, sorted);
    SortDuelHand(sorted, s.m_hand_count[side]);
    for (int i = 0; i < s.m_hand_count[side]; ++i) {
      EXPECT_EQ(sorted[i].kind, s.m_hand[side][i].kind) << "sorted";
      EXPECT_EQ(sorted[i].value, s.m_hand[side][i].value) << "sorted";
      EXPECT_TRUE(s.m_hand[side][i].kind >= 0 && s.m_hand[side][i].kind <= 2);
      EXPECT_TRUE(s.m_hand[side][i].value >= 3 && s.m_hand[side][i].value <= 9);
    }
  }
}

TEST_F(BattleDuelRules, PlayOperations) {
  DuelPlay p;
  EXPECT_EQ(0, CountDuelPlayValues(p));
  AddCardToDuelPlay(&p, {1, 7});
  AddCardToDuelPlay(&p, {1, 3});
  AddCardToDuelPlay(&p, {1, 7});
  EXPECT_EQ(1, p.kind);
  EXPECT_EQ(17, SumDuelPlayValues(p));
  // Returns how many values are left. Only the first 7 goes and the rest close up, so 7, 3, 7
  // becomes 3, 7 with no gap between them.
  EXPECT_EQ(2, RemoveValueFromDuelPlay(&p, {1, 7}));
  EXPECT_EQ(Values(Play(1, {3, 7})), Values(p));
  EXPECT_EQ(1, RemoveValueFromDuelPlay(&p, {1, 3}));
  EXPECT_EQ(0, RemoveValueFromDuelPlay(&p, {1, 7}));
  // Removing the last value also resets the kind. A play without cards has kind 255, the form the
  // peer's check expects of an empty play.
  EXPECT_EQ(255, p.kind);
  // Adds the values 3 to 8. The sixth, 8, is dropped without disturbing the others, so the sum is
  // 25.
  for (int i = 0; i < 6; ++i) AddCardToDuelPlay(&p, {2, 3 + i});
  EXPECT_EQ(5, CountDuelPlayValues(p)) << "a sixth card finds no slot";
  EXPECT_EQ(3 + 4 + 5 + 6 + 7, SumDuelPlayValues(p));
}

// Whole duels offline, on a window that shows everything.
class BattleDuelRulesRun : public DuelWorldTest {
 protected:
  // Must run before a test touches the state or the units: it opens an offline world, makes both
  // units and starts the duel with side 0 as the local one. The window is not called silent here,
  // so a scripted window records what it is shown.
  void Begin(DuelRules* rules, int32_t war_local, int32_t war_other, int automatic = 1) {
    Open(5);
    a_ = Make(0, war_local);
    b_ = Make(16, war_other);
    rules->BeginDuel(0, a_->m_officer, b_->m_officer, nullptr, 0, automatic, 0, a_, b_);
  }
  CUnitFormation* a_ = nullptr;
  CUnitFormation* b_ = nullptr;
};

TEST_F(BattleDuelRulesRun, FiveBoutsShownInOrder) {
  ScriptedDuelWindow window;
  DuelRules rules(&window);
  Begin(&rules, 70, 70);
  EXPECT_EQ(100, rules.state().m_hp[0]);
  EXPECT_EQ(5, rules.state().m_hand_count[0]);
  EXPECT_EQ(5, rules.state().m_hand_count[1]);
  EXPECT_EQ(DuelOutcome::Finished, rules.RunDuel());
  rules.CloseIfShown();
  const DuelState& s = rules.state();
  const int bouts = s.m_bout;
  // A duel stops after five bouts or as soon as the hit points lie 200 apart, so the number of
  // bouts is read from the state and the expected calls are built to match.
  EXPECT_TRUE(bouts == 5 || std::abs(s.m_hp[0] - s.m_hp[1]) >= 200) << bouts;
  std::vector<std::string> expected = {"open 70 70", "opening"};
  for (int i = 0; i < bouts; ++i) {
    expected.push_back("hands");
    expected.push_back("clear");
    // Takes over the recorded call at the position about to be filled: for the first bout expected
    // holds four entries, so this is calls[4]. The comparison below then checks the order, and the
    // loop after it checks the numbers.
    expected.push_back(window.calls[expected.size()]);  // the outcome, checked below
  }
  expected.push_back("final");
  expected.push_back("close");
  EXPECT_EQ(expected, window.calls);
  int32_t hp = 100;
  for (const std::string& c : window.calls) {
    int32_t dl = 0, d_o = 0, h = 0;
    // Calls other than outcomes do not match the pattern and are skipped. Whatever one side gains
    // the other loses, so the running sum from 100 must equal the hit points shown, and the two
    // sides together stay at 200.
    if (std::sscanf(c.c_str(), "outcome %d %d %d", &dl, &d_o, &h) != 3) continue;
    EXPECT_EQ(-dl, d_o);
    hp += dl;
    EXPECT_EQ(hp, h);
  }
  EXPECT_EQ(hp, s.m_hp[0]);
  EXPECT_EQ(200 - hp, s.m_hp[1]);
  DuelResult r;
  rules.GetResult(&r);
  if (s.m_hp[0] == s.m_hp[1]) {
    EXPECT_EQ(-1, r.winner);
    EXPECT_EQ(0, r.margin);
  } else {
    // The result names the units by slot, not by side, and the margin is the winner's lead in hit
    // points.
    const int w = s.m_hp[0] > s.m_hp[1] ? 0 : 1;
    EXPECT_EQ(w == 0 ? a_->m_slot : b_->m_slot, r.winner);
    EXPECT_EQ(w == 0 ? b_->m_slot : a_->m_slot, r.loser);
    EXPECT_EQ(s.m_hp[w] - s.m_hp[1 - w], r.margin);
  }
}

// The gap of 200 ends the duel before the next bout; 199 does not.
TEST_F(BattleDuelRulesRun, DecisiveGapStopsTheDuel) {
  class Shifting final : public ScriptedDuelWindow {
   public:
    // Sets the hit points after the bout has been scored and shown, just before the duel decides
    // whether to go on. A gap of 200 in either direction stops it after bout 1; 199 is set again
    // in each bout, so all five are played.
    void ShowOutcome(const DuelState& s, int32_t cl, int32_t co, int32_t hp) override {
      ScriptedDuelWindow::ShowOutcome(s, cl, co, hp);
      rules->state().m_hp[0] = 100 + gap;
      rules->state().m_hp[1] = 100;
    }
    DuelRules* rules = nullptr;
    int32_t gap = 0;
  };
  for (int32_t gap : {200, 199, -200}) {
    Shifting window;
    window.gap = gap;
    DuelRules rules(&window);
    // The window needs the rules and the rules need the window, so the pointer is filled in once
    // both exist.
    window.rules = &rules;
    Begin(&rules, 70, 70);
    EXPECT_EQ(DuelOutcome::Finished, rules.RunDuel());
    EXPECT_EQ(gap == 199 ? 5 : 1, rules.state().m_bout) << gap;
  }
}

TEST_F(BattleDuelRulesRun, ResultRecord) {
  DuelRules rules(nullptr);
  Begin(&rules, 70, 70);
  // Writes the hit points directly and asks for the result without playing. Equal points give no
  // winner whatever their height, and 130 against -20 gives a margin of 150.
  rules.state().m_hp[0] = rules.state().m_hp[1] = 130;
  DuelResult r;
  rules.GetResult(&r);
  EXPECT_EQ(-1, r.winner);
  EXPECT_EQ(-1, r.loser);
  EXPECT_EQ(0, r.margin);
  rules.state().m_hp[1] = -20;
  rules.GetResult(&r);
  EXPECT_EQ(a_->m_slot, r.winner);
  EXPECT_EQ(b_->m_slot, r.loser);
  EXPECT_EQ(150, r.margin);
  // A missing unit leaves the engine's pre-filled record.
  rules.BeginDuel(0, a_->m_officer, nullptr, nullptr, 0, 1, 1, a_, nullptr);
  // The run still reports Finished, so the outcome alone does not prove that a duel took place. A
  // caller has to look at the winner, which is -1 here.
  EXPECT_EQ(DuelOutcome::Finished, rules.RunDuel());
  DuelResult pre;
  rules.GetResult(&pre);
  EXPECT_EQ(-1, pre.winner);
  EXPECT_EQ(INT32_MAX, pre.margin);
}

// A window without a player (the null one) makes the duel automatic; a
// silent duel calls no window.
TEST_F(BattleDuelRulesRun, NullWindowAndSilentDuelsRunAlone) {
  DuelRules null_rules(nullptr);
  Begin(&null_rules, 70, 80, 0);
  // The duel was begun with automatic 0. With no window to ask for a play, the rules switch it on
  // themselves.
  EXPECT_EQ(1, null_rules.state().m_automatic);
  EXPECT_EQ(DuelOutcome::Finished, null_rules.RunDuel());
  ScriptedDuelWindow window;
  DuelRules silent(&window);
  Open(5);
  CUnitFormation* a = Make(0, 70);
  CUnitFormation* b = Make(16, 80);
  // The window is present and automatic is 0, but the silent argument is 1. The bouts are still
  // played, as the bout counter shows, and the window hears nothing, not even the opening or the
  // close.
  silent.BeginDuel(0, a->m_officer, b->m_officer, nullptr, 0, 0, 1, a, b);
  EXPECT_EQ(DuelOutcome::Finished, silent.RunDuel());
  silent.CloseIfShown();
  EXPECT_TRUE(window.calls.empty());
  EXPECT_GT(silent.state().m_bout, 0);
}

// A played-by-hand bout: the window's confirmed play is taken; offline the
// timer gets 0.
TEST_F(BattleDuelRulesRun, ManualPlayFromTheWindow) {
  ScriptedDuelWindow window;
  DuelRules rules(&window);
  Begin(&rules, 70, 70, 0);
  // The play is built from the hand BeginDuel has drawn, so the script can be filled only after
  // Begin. A card the side does not hold would be no fair test.
  const DuelCard first = rules.state().m_hand[0][0];
  DuelPlay p;
  AddCardToDuelPlay(&p, first);
  window.script.push_back({p, 3});
  ASSERT_EQ(DuelOutcome::Finished, rules.PlayBout());
  EXPECT_EQ(Values(p), Values(rules.state().m_plays[0][0]));
  EXPECT_EQ(0, window.timed_out);
}

// The peer's play, online: the exchange, and every way it fails.
class BattleDuelRulesPeer : public DuelWorldTest {
 protected:
  // Is the link and its transport in one. Each Receive hands out at most one message from the
  // front of the inbox; 0 means nothing has arrived yet.
  class ScriptedTransport final : public LockstepLink, public LockstepTransport {
   public:
    LockstepTransport* Transport() override { return this; }
    bool Send(const uint8_t* bytes, std::size_t size) override {
      // Recorded even when send_ok is false, so an entry in sent does not mean that the send
      // succeeded.
      sent.emplace_back(bytes, bytes + size);
      return send_ok;
    }
    std::size_t Receive(uint8_t* buffer, std::size_t capacity) override {
      if (polls_before > 0) {
        --polls_before;
        return 0;
      }
      if (inbox.empty()) return 0;
      const std::vector<uint8_t> m = inbox.front();
      inbox.erase(inbox.begin());
      // A message longer than the buffer is cut to fit. The 8-byte row further down starts with
      // seven bytes that form a valid play, so the rules must offer more than seven bytes for its
      // length to be noticed.
      const std::size_t n = std::min(capacity, m.size());
      std::memcpy(buffer, m.data(), n);
      return n;
    }
    bool send_ok = true;
    int polls_before = 0;
    std::vector<std::vector<uint8_t>> inbox, sent;
  };

  void SetUp() override {
    DuelWorldTest::SetUp();
    Open(1);
    // The wait for the peer is measured on this clock, so a time-out of ten seconds passes without
    // real waiting.
    world_->SetClock(&clock_);
    online_.link = &transport_;
    world_->links().online = &online_;
    world_->links().ui = &ui_;
    world_->links().presentation = &sounds_;
    a_ = Make(0, 70);
    b_ = Make(16, 70);
  }
  void TearDown() override {
    // The world's links point at members of this fixture, so they are taken out before the base
    // class tears down.
    world_->links().online = nullptr;
    world_->links().ui = nullptr;
    world_->links().presentation = nullptr;
    DuelWorldTest::TearDown();
  }
  // A duel whose peer (side 1) holds `hand` and `specials`.
  void Begin(DuelRules* rules, std::vector<DuelCard> hand, int s0, int s1) {
    rules->BeginDuel(0, a_->m_officer, b_->m_officer, nullptr, 1, 1, 0, a_, b_);
    // The peer's hand and specials are written after BeginDuel, which deals its own. The received
    // play is judged against this state, so the rows decide what counts as held.
    SetHand(&rules->state(), 1, hand);
    rules->state().m_special[1][0] = s0;
    rules->state().m_special[1][1] = s1;
  }

  orvex::test::FakeClock clock_{1000};
  ScriptedTransport transport_;
  headless::ScriptedBattleOnline online_;
  RecordingBattleUi ui_;
  RecordingSounds sounds_;
  CUnitFormation* a_ = nullptr;
  CUnitFormation* b_ = nullptr;
};

// The wire form is the struct itself: the kind, five values and the special, one byte each, seven
// in all. With single bytes the byte order does not matter.
std::vector<uint8_t> Bytes(const DuelPlay& p) {
  const auto* b = reinterpret_cast<const uint8_t*>(&p);
  return {b, b + sizeof(p)};
}

TEST_F(BattleDuelRulesPeer, ThePeersPlayIsTakenAfterWaiting) {
  ScriptedDuelWindow window;
  DuelRules rules(&window);
  Begin(&rules, {{0, 7}, {0, 5}, {1, 3}}, 1, 0);
  // Three polls come back empty before the message is there, so the rules must keep asking instead
  // of taking the first 0 for a failure.
  transport_.polls_before = 3;
  transport_.inbox.push_back(Bytes(Play(0, {7, 5}, 0)));
  ASSERT_EQ(DuelOutcome::Finished, rules.PlayBout());
  ASSERT_EQ(1u, transport_.sent.size());
  // Choosing again after the bout gives the play that was sent only as long as PlayBout leaves the
  // hands, the specials and the draw counter alone.
  EXPECT_EQ(Bytes(ChooseDuelPlay(rules.state(), 0)), transport_.sent[0]) << "the local play, 7 bytes";
  EXPECT_EQ(Values(Play(0, {7, 5})), Values(rules.state().m_plays[0][1]));
  EXPECT_EQ(0, rules.state().m_plays[0][1].special);
  EXPECT_TRUE(ui_.events.empty());
  EXPECT_TRUE(online_.calls.empty());
}

TEST_F(BattleDuelRulesPeer, ATimeOutEndsTheDuel) {
  ScriptedDuelWindow window;
  DuelRules rules(&window);
  Begin(&rules, {{0, 7}}, 0, 0);
  // The inbox stays empty, so the duel waits out the whole limit. The window below allows 100 ms
  // beyond the ten seconds for the last poll.
  const uint32_t start = clock_.NowMs();
  EXPECT_EQ(DuelOutcome::PeerTimeout, rules.RunDuel());
  EXPECT_GE(clock_.NowMs() - start, 10000u) << "P385 seconds";
  EXPECT_LT(clock_.NowMs() - start, 10100u);
  EXPECT_EQ(std::vector<int>{17}, sounds_.sounds);
  EXPECT_EQ(std::vector<std::string>{"msg 6122 1"}, ui_.events);
  EXPECT_EQ(std::vector<std::string>{"report 2"}, online_.calls);
  // A broken-off duel ends the window with suspend, where a finished one ends with final and
  // close.
  EXPECT_EQ("suspend", window.calls.back());
}

TEST_F(BattleDuelRulesPeer, InvalidPlaysEndTheDuel) {
  struct Row {
    const char* name;
    std::vector<uint8_t> message;
    bool valid;
  };
  // Gives a bare list of bytes a type, for messages that Play cannot build, such as a hole between
  // two values or a wrong length.
  auto raw = [](std::vector<uint8_t> b) { return b; };
  // A play is valid if its values are 3 to 9, sit without gaps, are held as often as they are
  // played, and its special is 255 or one still available. Kind and values go together: 255 means
  // no values and no special, so kind 0 without values is refused as well.
  const std::vector<Row> rows = {
      {"a held pair", Bytes(Play(0, {7, 5})), true},
      {"the empty play", Bytes(DuelPlay{}), true},
      {"an available special", Bytes(Play(1, {3}, 1)), true},
      {"a value not in the hand", Bytes(Play(0, {9})), false},
      {"a duplicate beyond multiplicity", Bytes(Play(0, {7, 7})), false},
      {"special 2", Bytes(Play(0, {7}, 2)), false},
      {"special 254", Bytes(Play(0, {7}, 254)), false},
      {"an unavailable special", Bytes(Play(0, {7}, 0)), false},
      {"kind 3 with values", Bytes(Play(3, {7})), false},
      {"a gap", raw({0, 7, 255, 5, 255, 255, 255}), false},
      {"value 2", Bytes(Play(0, {2})), false},
      {"value 10", Bytes(Play(0, {10})), false},
      {"kind 255 with values", Bytes(Play(255, {7})), false},
      {"kind 255 with a special", Bytes(Play(255, {}, 1)), false},
      {"kind 0 without values", Bytes(Play(0, {})), false},
      {"6 bytes", raw({0, 7, 255, 255, 255, 255}), false},
      {"8 bytes", raw({0, 7, 255, 255, 255, 255, 255, 255}), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ui_.events.clear();
    online_.calls.clear();
    sounds_.sounds.clear();
    // Replaces the whole inbox, so a message left unread by one row cannot answer the next.
    transport_.inbox = {r.message};
    ScriptedDuelWindow window;
    DuelRules rules(&window);
    // The hand holds 0:10 and 0:2 too: the range check does not rest on it.
    Begin(&rules, {{0, 7}, {0, 5}, {1, 3}, {0, 10}, {0, 2}}, 0, 1);
    EXPECT_EQ(r.valid ? DuelOutcome::Finished : DuelOutcome::PeerInvalid, rules.PlayBout());
    if (r.valid) {
      EXPECT_TRUE(ui_.events.empty());
      continue;
    }
    // An invalid play gives message 6121 and report 1, a time-out gives 6122 and report 2; the
    // sound is the same.
    EXPECT_EQ(std::vector<int>{17}, sounds_.sounds);
    EXPECT_EQ(std::vector<std::string>{"msg 6121 1"}, ui_.events);
    EXPECT_EQ(std::vector<std::string>{"report 1"}, online_.calls);
  }
}

TEST_F(BattleDuelRulesPeer, ASendFailureEndsQuietly) {
  DuelRules rules(nullptr);
  Begin(&rules, {{0, 7}}, 0, 0);
  transport_.send_ok = false;
  // A valid answer is waiting, so the failure can only come from the send. It returns the same
  // outcome as an invalid play, but without a sound, message or report.
  transport_.inbox.push_back(Bytes(Play(0, {7})));
  EXPECT_EQ(DuelOutcome::PeerInvalid, rules.RunDuel());
  EXPECT_TRUE(ui_.events.empty());
  EXPECT_TRUE(online_.calls.empty());
  EXPECT_TRUE(sounds_.sounds.empty());
  // Without a link there is nothing to send on, and the duel ends like one whose send failed.
  online_.link = nullptr;
  DuelRules no_link(nullptr);
  Begin(&no_link, {{0, 7}}, 0, 0);
  EXPECT_EQ(DuelOutcome::PeerInvalid, no_link.RunDuel()) << "no connection";
}

// Through the engine with the headless duel slot: a strike's roll issues
// the challenge, its command plays the duel with the rules and issues the
// rules' result. A replay's slot draws the battle's roll again.
TEST_F(BattleDuelRules, HeadlessDuelsThroughTheEngine) {
  Open(5);
  // K = (100 + 100) * 5 / 6 - 20 = 146: every roll accepts; the blow leaves
  // the troops above 1000.
  CUnitFormation* a = Make(0, 100, 3000, 100);
  CUnitFormation* b = Make(16, 90, 3000, 100);
  Face(a, b);
  headless::HeadlessDuels duels;
  world_->links().duel = &duels;
  // Taken before the strike, so that the list holds just the commands issued from here on.
  IssuedSince issued(world_);
  a->m_attack_interval = 2000;
  a->m_attack_offset = a->m_attack_clock = 0;
  a->Strike(b);
  // The lock is set when the challenge is issued, not when the duel is played. While it is set a
  // further challenge is refused.
  EXPECT_EQ(1, IsDuelLocked());
  std::vector<IssuedCommand> commands = issued.Commands();
  ASSERT_EQ(1u, commands.size());
  EXPECT_EQ(kBtlCmdDuelChallenge, commands[0].command.m_type);
  // The duel the command will play, on the units as the blow left them.
  DuelResult expected;
  {
    // Has to stand between the strike and the command phase. Troops go into the draw seed, so the
    // units must be as the blow left them; played before the strike, the duel could deal other
    // hands.
    DuelRules rules(nullptr);
    rules.BeginDuel(0, a->m_officer, b->m_officer, nullptr, 0, 1, 0, a, b);
    ASSERT_EQ(DuelOutcome::Finished, rules.RunDuel());
    rules.GetResult(&expected);
  }
  // Starts the list afresh, so the result is the only command expected after the phase.
  issued.Mark();
  world_->state().m_turn = 2;
  RunCommandPhase(0);
  EXPECT_EQ(1, duels.duels_run());
  // The lock is still held once the result has been issued. The second half of the test releases
  // it by hand, since the acceptance checks there would otherwise answer 0.
  EXPECT_EQ(1, IsDuelLocked());
  commands = issued.Commands();
  ASSERT_EQ(1u, commands.size());
  const BtlCommand& r = commands[0].command;
  EXPECT_EQ(kBtlCmdDuelResult, r.m_type);
  EXPECT_EQ(expected.winner, r.m_param[0]);
  EXPECT_EQ(expected.loser, r.m_param[1]);
  EXPECT_EQ(expected.margin, r.m_param[2]);
  EXPECT_NE(-1, expected.winner) << "a duel with a winner";

  // The re-run's roll is the rules' acceptance (K = 50 here, about half
  // the turns accept); without the rules' strikes propose nothing.
  SetDuelLock(0);
  Open(5);
  CUnitFormation* c = Make(0, 100, 1000, 14);
  CUnitFormation* d = Make(16, 100, 3000, 14);
  Face(c, d);
  // The first council decides by the rules; the second has neither the rules nor a recorded
  // challenge and so answers 0 throughout the loop.
  headless::ReplayDuelCouncil by_rules({}, true), recorded_only({});
  int accepted = 0;
  // The battle's challenges as the file records them (striker, target,
  // stamped with the turn).
  std::vector<BtlCommand> recorded;
  for (int32_t turn = 0; turn < 40; ++turn) {
    world_->state().m_turn = turn;
    const int battle = CheckDuelChallengeOf(c, d, 1);
    EXPECT_EQ(battle, by_rules.CheckDuelChallenge(c, d, 1)) << turn;
    EXPECT_EQ(0, recorded_only.CheckDuelChallenge(c, d, 1));
    accepted += battle;
    if (battle != 0) {
      BtlCommand challenge;
      // The order matters: striker first, then target. The council matches on it, as the strike in
      // the other direction shows at the end.
      const int32_t p[2] = {c->m_slot, d->m_slot};
      challenge.Set(kBtlCmdDuelChallenge, turn, p, 2);
      recorded.push_back(challenge);
    }
  }
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 40);

  // From the file: the recorded challenges answer the rolls, and the rules'
  // acceptance agrees on every turn.
  headless::ReplayDuelCouncil from_file({}, recorded);
  for (int32_t turn = 0; turn < 40; ++turn) {
    world_->state().m_turn = turn;
    EXPECT_EQ(CheckDuelChallengeOf(c, d, 1), from_file.CheckDuelChallenge(c, d, 1)) << turn;
  }
  EXPECT_EQ(0, from_file.roll_mismatches());
  // A file that lost its first challenge answers no there, and the
  // disagreement is counted; the target striking back is not the
  // recorded challenge.
  std::vector<BtlCommand> lost(recorded.begin() + 1, recorded.end());
  headless::ReplayDuelCouncil short_file({}, lost);
  // Moves to the turn of the challenge that was dropped. The rules accept there and the file has
  // nothing, so the file's answer of 0 stands and the mismatch counter goes to 1.
  world_->state().m_turn = recorded[0].m_tick;
  EXPECT_EQ(0, short_file.CheckDuelChallenge(c, d, 1));
  EXPECT_EQ(1, short_file.roll_mismatches());
  world_->state().m_turn = lost.empty() ? 0 : lost[0].m_tick;
  if (!lost.empty()) {
    // Asked before the recorded direction, and it must not use up the entry: the next call still
    // finds it and answers 1, and only that call spends it.
    EXPECT_EQ(0, short_file.CheckDuelChallenge(d, c, 1));
    EXPECT_EQ(1, short_file.CheckDuelChallenge(c, d, 1));
    EXPECT_EQ(0, short_file.CheckDuelChallenge(c, d, 1)) << "each recorded challenge answers once";
  }
  // The duel slot is a local object, so the link is cleared before it goes out of scope.
  world_->links().duel = nullptr;
}

}  // namespace
}  // namespace battle::test
