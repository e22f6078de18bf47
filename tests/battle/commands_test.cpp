#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/ai_slot.h"
#include "battle/commands.h"
#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "battle/headless/replay_duel_council.h"
#include "battle/headless/scripted_online.h"
#include "battle/lockstep.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/tallies.h"
#include "battle/units/secret_plans.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "foundation/file_wait.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/recording_advice.h"
#include "tests/battle/support/recording_ui.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/fake_clock.h"

namespace battle::test {
namespace {

// Counts the challenges put to it and accepts none.
class CountingDuel final : public DuelCouncil {
 public:
  int CheckDuelChallenge(CUnitFormation*, CUnitFormation*, int) override {
    ++asked;
    return 0;
  }
  int asked = 0;
};

class CommandWorld : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SampleMap(46);
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    OpenArchives(resources);
  }
  void TearDown() override {
    if (world_ != nullptr) world_->CloseField();
    scope_.reset();
    ResetBattleData();
    FieldTest::TearDown();
  }
  // A world of map 46 in `mode` with its units open; `local` sides.
  void Open(int32_t mode, uint8_t local = 1) {
    if (world_ != nullptr) world_->CloseField();
    scope_.reset();
    world_ = OpenWorld(46, mode);
    ASSERT_NE(nullptr, world_);
    scope_ = std::make_unique<BattleWorldScope>(world_);
    world_->state().m_battle_mode = mode;
    world_->state().m_battle_mode_at_start = mode;
    world_->state().m_local_sides = local;
    world_->state().m_state_flags = kStateFlagRunning;
    ASSERT_EQ(1, world_->units().LoadFormationTables());
    ASSERT_EQ(1, world_->units().Open());
    world_->links().duel = &duel_;
  }
  // A unit of the side's main commander unless `commander` names another.
  CUnitFormation* Make(int32_t slot, int32_t commander = -1) {
    entries_.push_back(std::make_unique<BtlSetupOfficer>());
    BtlSetupOfficer& e = *entries_.back();
    e.m_in_use = 1;
    e.m_officer_id = slot;
    e.m_troops = 1000;
    e.m_vitality_percent = 100;
    e.m_leadership = e.m_war = e.m_intelligence = 50;
    const int side = slot >> 4 & 1;
    EXPECT_EQ(1, world_->units().CreateUnit(slot, &e, side, commander >= 0 ? commander : side * 10));
    CUnitFormation* u = world_->units().GetUnit(slot);
    CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
    u->PlaceAt(hq->m_deployPos[slot % 10], hq->m_deployFacing[slot % 10]);
    return u;
  }
  BtlCommandStore& delayed() { return world_->delayed_commands(); }
  BtlCommandStore& immediate() { return world_->immediate_commands(); }

  BattleWorld* world_ = nullptr;
  std::unique_ptr<BattleWorldScope> scope_;
  std::vector<std::unique_ptr<BtlSetupOfficer>> entries_;
  CountingDuel duel_;
};

using BattleCommands = CommandWorld;

// Mode x immediate flag x type -> the store the command lands in.
TEST_F(BattleCommands, RoutingTable) {
  struct Row {
    int32_t mode;
    int immediate;
    int32_t type;
    bool to_immediate;
  };
  const Row rows[] = {
      {5, 0, kBtlCmdMove, false}, {5, 1, kBtlCmdMove, true},        {5, 1, kBtlCmdDuelResult, true},
      {0, 1, kBtlCmdStop, true},  {4, 0, kBtlCmdDuelResult, false}, {1, 1, kBtlCmdMove, false},
      {2, 1, kBtlCmdMove, false}, {1, 1, kBtlCmdDuelResult, true},  {1, 0, kBtlCmdDuelResult, false},
  };
  for (const Row& r : rows) {
    Open(r.mode);
    world_->state().m_turn = 7;
    const int32_t p[3] = {1, 2, 3};
    BtlCommand* c = IssueBattleCommand(r.type, p, 3, 0, r.immediate);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(r.to_immediate ? 1 : 0, immediate().m_write[0]) << r.mode << " " << r.immediate << " " << r.type;
    EXPECT_EQ(r.to_immediate ? 0 : 1, delayed().m_write[0]) << r.mode << " " << r.immediate << " " << r.type;
    EXPECT_EQ(7, c->m_tick);
    EXPECT_EQ(3, c->m_param[2]);
  }
}

// Ring order rules: a later tick stops the walk even when entries after it
// are older.
TEST_F(BattleCommands, ExecuteUntilStopsAtTheFirstLaterTick) {
  Open(5);
  for (int32_t tick : {3, 5, 4}) {
    BtlCommand c;
    c.m_tick = tick;
    ASSERT_NE(nullptr, delayed().AppendRecord(1, c));
  }
  delayed().ExecuteUntil(1, 4, 0);
  EXPECT_EQ(1, delayed().m_read[1]);
  delayed().ExecuteUntil(1, 5, 0);
  EXPECT_EQ(3, delayed().m_read[1]);
  EXPECT_EQ(0, delayed().m_read[0]);
}

// Worked timing: the turn in which the command phase takes each command.
TEST_F(BattleCommands, DelayedCommandsRunTwoTurnsLaterOutsideModeZero) {
  struct Row {
    int32_t mode;
    int immediate;
    int32_t runs_at_turn;
  };
  for (const Row r : {Row{5, 0, 12}, Row{0, 0, 10}, Row{5, 1, 10}, Row{4, 0, 12}}) {
    Open(r.mode);
    world_->state().m_turn = 10;
    const int32_t p[1] = {0};
    IssueBattleCommand(kBtlCmdStop, p, 1, 0, r.immediate);
    BtlCommandStore& store = r.immediate != 0 ? immediate() : delayed();
    int32_t ran = -1;
    for (int32_t turn = 10; turn <= 13 && ran < 0; ++turn) {
      world_->state().m_turn = turn;
      RunCommandPhase(0);
      if (store.m_read[0] == 1) ran = turn;
    }
    EXPECT_EQ(r.runs_at_turn, ran) << "mode " << r.mode << " immediate " << r.immediate;
  }
}

// A command given while paused offline waits for the last phase of the same
// frame and keeps bit 28 in the ring (the replay's copy).
TEST_F(BattleCommands, PausedCommandRunsInTheLastPhaseAndKeepsItsBit) {
  Open(5);
  CUnitFormation* u = Make(0);
  world_->state().m_turn = 4;
  world_->state().m_paused = 1;
  const int32_t p[2] = {0, 0x1};
  IssueBattleCommand(kBtlCmdLink, p, 2, 0, 1);
  ASSERT_EQ(1, immediate().m_write[0]);
  EXPECT_EQ(4 | kCommandPausedBit, immediate().m_ring[0][0].m_tick);
  RunCommandPhase(0);
  EXPECT_EQ(0, immediate().m_read[0]) << "first phase: the bit keeps it waiting";
  RunCommandPhase(1);
  EXPECT_EQ(1, immediate().m_read[0]);
  EXPECT_EQ(4 | kCommandPausedBit, immediate().m_ring[0][0].m_tick);
  EXPECT_EQ(0u, u->m_link_mask);
  // Online the bit is never set.
  Open(1);
  world_->state().m_paused = 1;
  IssueBattleCommand(kBtlCmdStop, p, 1, 0, 1);
  EXPECT_EQ(0, delayed().m_ring[0][0].m_tick & kCommandPausedBit);
}

TEST_F(BattleCommands, LinkMasksNeverHoldTheirOwnBit) {
  Open(5);
  CUnitFormation* a = Make(0);
  Make(1);
  Make(2);
  Make(16);
  BtlCommand c;
  const int32_t p[2] = {0, static_cast<int32_t>(0x10007u | 0x8u)};
  c.Set(kBtlCmdLink, 0, p, 2);
  ExecuteBattleCommand(c);
  EXPECT_EQ(0x6u, a->m_link_mask) << "slot 3 is not in use, slot 16 is on the other side";
}

TEST_F(BattleCommands, ForfeitOnlyInBattlesThatStartedOnline) {
  struct Row {
    int32_t mode, at_start;
    bool ends;
  };
  for (const Row r : {Row{5, 5, false}, Row{0, 0, false}, Row{1, 1, true}, Row{3, 1, true}, Row{0, 1, false}}) {
    Open(r.mode);
    world_->state().m_battle_mode_at_start = r.at_start;
    BtlCommand c;
    const int32_t p[1] = {1};
    c.Set(kBtlCmdForfeit, 0, p, 1);
    ExecuteBattleCommand(c);
    EXPECT_EQ(r.ends, (world_->state().m_state_flags & kStateFlagRunning) == 0) << r.mode << "/" << r.at_start;
    EXPECT_EQ(r.ends ? 1 : 0, world_->state().m_winner[0]);
  }
  BtlCommand f;
  f.m_type = kBtlCmdForfeit;
  f.m_param[0] = 1;
  EXPECT_EQ(0, IsForfeitAllowedFor(f, 0, 1));
  EXPECT_EQ(1, IsForfeitAllowedFor(f, 1, 1));
  EXPECT_EQ(0, IsForfeitAllowedFor(f, 1, 0));
  f.m_type = kBtlCmdMove;
  EXPECT_EQ(1, IsForfeitAllowedFor(f, 0, 0));
}

// Side 0's challenge runs only when side 1's ring holds the same challenge
// of the same tick.
TEST_F(BattleCommands, DuelChallengesPairByTickAndSlots) {
  struct Row {
    const char* name;
    int32_t peer_tick, peer_a, peer_b;
    int32_t mode;
    int asked;
  };
  const Row rows[] = {
      {"paired", 5, 0, 16, 1, 1},
      {"unrelated challenge of that tick", 5, 1, 17, 1, 0},
      {"other tick", 4, 0, 16, 1, 0},
      {"issued on one machine only", -1, 0, 0, 1, 0},
      {"against the computer", -1, 0, 0, 3, 1},
  };
  for (const Row& r : rows) {
    Open(r.mode);
    world_->state().m_battle_mode_at_start = 1;
    Make(0);
    Make(1);
    Make(16);
    Make(17);
    duel_.asked = 0;
    BtlCommand c;
    const int32_t p[2] = {0, 16};
    c.Set(kBtlCmdDuelChallenge, 5, p, 2);
    delayed().AppendRecord(0, c);
    if (r.peer_tick >= 0) {
      const int32_t q[2] = {r.peer_a, r.peer_b};
      c.Set(kBtlCmdDuelChallenge, r.peer_tick, q, 2);
      delayed().AppendRecord(1, c);
    }
    // The phase runs after a direction hold moved the bound on.
    world_->state().m_turn = 9;
    world_->state().m_last_peer_turn = 8;  // the turn's exchange took the peer's packet
    RunCommandPhase(0);
    EXPECT_EQ(r.asked, duel_.asked) << r.name;
  }
}

TEST_F(BattleCommands, StoreCapacityRefusesTheLastEntry) {
  Open(5);
  const int32_t p[1] = {0};
  for (int i = 0; i < kCommandRingSize - 1; ++i) ASSERT_NE(nullptr, IssueBattleCommand(kBtlCmdStop, p, 1, 1, 0)) << i;
  EXPECT_EQ(nullptr, IssueBattleCommand(kBtlCmdStop, p, 1, 1, 0));
  EXPECT_EQ(kCommandRingSize - 1, delayed().m_write[1]);
  EXPECT_EQ(0, delayed().m_write[0]) << "the other side's ring is its own";
}

// Online, the 40th command of a side within turns T-2..T is refused on the
// issuer (the packet carries 39).
TEST_F(BattleCommands, OnlineWindowHoldsThirtyNineCommands) {
  Open(1);
  const int32_t p[1] = {0};
  for (int32_t turn = 0; turn < 3; ++turn) {
    world_->state().m_turn = turn;
    for (int i = 0; i < 13; ++i) ASSERT_NE(nullptr, IssueBattleCommand(kBtlCmdStop, p, 1, 0, 0));
  }
  EXPECT_EQ(nullptr, IssueBattleCommand(kBtlCmdStop, p, 1, 0, 0));
  EXPECT_NE(nullptr, IssueBattleCommand(kBtlCmdStop, p, 1, 1, 0)) << "the peer side is not this machine's";
  world_->state().m_turn = 3;
  EXPECT_NE(nullptr, IssueBattleCommand(kBtlCmdStop, p, 1, 0, 0)) << "turn 0 left the window";
}

TEST_F(BattleCommands, TargetCodesRoundTrip) {
  Open(5);
  Make(3);
  Make(20);
  CBtlObjManager& objects = world_->objects();
  std::vector<int32_t> codes = {3, 20, 32, 33};
  for (int g = 0; g < kGateSlots; ++g)
    if (objects.gates[g] != nullptr) codes.push_back(34 + g);
  for (int32_t code : codes) {
    IBtlFocusableObj* o = ObjectOfTargetCode(code);
    ASSERT_NE(nullptr, o) << code;
    EXPECT_EQ(code, TargetCodeOf(o));
  }
  EXPECT_EQ(objects.hq_created[0], ObjectOfTargetCode(32));
  for (int32_t code : {-1, 4, 38, 40, 1000}) EXPECT_EQ(nullptr, ObjectOfTargetCode(code)) << code;
  EXPECT_EQ(-1, TargetCodeOf(nullptr));
}

// The move and attack handlers order only the units their checks accept:
// unit 0 is set up per row, unit 1 (always ordered) shares the mask, and an
// ordered unit 0 is linked to it.
TEST_F(BattleCommands, MoveAndAttackOrderOnlyTheUnitsTheChecksAccept) {
  enum Point { kAway, kOwnAnchor, kOwnCamp };
  constexpr int32_t kOwnHq = -2, kEnemyHq = -3;  // resolved by TargetCodeOf
  struct Row {
    const char* name;
    int32_t type;
    Point point;     // moves
    int32_t target;  // attacks: a target code, kOwnHq or kEnemyHq
    void (*setup)(CUnitFormation* u, CUnitFormation* enemy, FieldPos away);
    bool ordered;
    bool partner_ordered;
  };
  auto none = [](CUnitFormation*, CUnitFormation*, FieldPos) {};
  const Row rows[] = {
      {"move elsewhere", kBtlCmdMove, kAway, 0, none, true, true},
      {"AI move elsewhere", kBtlCmdMoveAi, kAway, 0, none, true, true},
      {"move of a broken unit", kBtlCmdMove, kAway, 0,
       [](CUnitFormation* u, CUnitFormation*, FieldPos) { u->m_flags |= kUnitBroken; }, false, true},
      {"move to its own anchor", kBtlCmdMove, kOwnAnchor, 0, none, false, true},
      {"move where it already walks", kBtlCmdMove, kAway, 0,
       [](CUnitFormation* u, CUnitFormation*, FieldPos away) {
         u->m_flags |= kUnitReturning;
         u->m_return_point = away;
       },
       false, true},
      {"move of a withdrawn unit into its camp", kBtlCmdMove, kOwnCamp, 0,
       [](CUnitFormation* u, CUnitFormation*, FieldPos) { u->m_orders.Push(kOrderInCamp, nullptr, nullptr, nullptr); },
       false, true},
      {"attack an enemy", kBtlCmdAttack, kAway, 16, none, true, true},
      {"AI attack an enemy", kBtlCmdAttackAi, kAway, 16, none, true, true},
      {"attack the enemy headquarters", kBtlCmdAttack, kAway, kEnemyHq, none, true, true},
      {"attack its own headquarters", kBtlCmdAttack, kAway, kOwnHq, none, false, false},
      {"attack an enemy that withdraws", kBtlCmdAttack, kAway, 16,
       [](CUnitFormation*, CUnitFormation* e, FieldPos) {
         e->m_orders.Push(kOrderWithdrawing, nullptr, nullptr, nullptr);
       },
       false, false},
      {"attack an enemy out of the battle", kBtlCmdAttack, kAway, 16,
       [](CUnitFormation*, CUnitFormation* e, FieldPos) { e->m_flags |= kUnitOut; }, false, false},
      {"attack the enemy it already chases", kBtlCmdAttack, kAway, 16,
       [](CUnitFormation* u, CUnitFormation* e, FieldPos) { u->m_target = e; }, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Open(5);
    CUnitFormation* u = Make(0);
    CUnitFormation* partner = Make(1);
    CUnitFormation* enemy = Make(16);
    CBtlObjHeadQuarters* own = GetHeadQuarters(0);
    ASSERT_NE(nullptr, own);
    const int32_t target = r.target == kOwnHq     ? TargetCodeOf(own)
                           : r.target == kEnemyHq ? TargetCodeOf(GetHeadQuarters(1))
                                                  : r.target;
    const FieldPos away{u->m_anchor.x + 5 * 51200, u->m_anchor.y};
    ASSERT_NE(255, GetRouteSteps(u->LeaderPos(), away));
    world_->state().m_hq_strength[0] = 100000;  // enough to refill a unit in camp
    r.setup(u, enemy, away);
    u->m_ui_flags &= ~0x20u;
    const FieldPos point = r.point == kAway ? away : r.point == kOwnAnchor ? u->m_anchor : own->m_centerPos;
    const int32_t p[3] = {0x3, target != 0 ? target : point.x, point.y};
    BtlCommand c;
    c.Set(r.type, 0, p, 3);
    ExecuteBattleCommand(c);
    EXPECT_EQ(r.ordered ? 0x2u : 0u, u->m_link_mask);
    const bool by_player = r.type == kBtlCmdMove || r.type == kBtlCmdAttack;
    EXPECT_EQ(r.ordered && by_player ? 0x20u : 0u, u->m_ui_flags & 0x20u) << "ordered by its player";
    EXPECT_EQ(r.partner_ordered ? 0x1u : 0u, partner->m_link_mask) << "the partner";
    if (r.ordered && target == 0) {
      EXPECT_EQ(nullptr, u->m_target) << "a move drops the target";
    }
    if (r.point == kOwnCamp) {
      EXPECT_EQ(0, u->m_troops) << "its troops went to the headquarters";
    }
  }
}

// An AI whose key points all carry the same flag word; counts the reads.
class KeyPointAi final : public BattleAi {
 public:
  explicit KeyPointAi(uint32_t flags) : flags_(flags) {}
  void Tick() override {}
  uint32_t KeyPointFlags(int32_t) const override {
    ++reads;
    return flags_;
  }
  mutable int reads = 0;

 private:
  uint32_t flags_;
};

// The AI's route flags: the key-point bit 0x1000 read offline only and only
// for a key point 0..9, the ground flag 2 for a camp or a target in the
// unit's own region, never while skipping.
TEST_F(BattleCommands, AiRouteFlagsReadTheKeyPointOfflineOnly) {
  struct Row {
    const char* name;
    int32_t mode;
    int32_t key_point;  // the unit's m_reserved_b
    uint32_t key_flags;
    int32_t skip;
    bool camp;
    uint32_t move;               // AiMoveRouteFlags
    uint32_t attack_own_region;  // target in the leader's cell
    uint32_t attack_elsewhere;   // target at the enemy headquarters
    bool read;
  };
  const Row rows[] = {
      {"offline, key point marked", 5, 3, 0x1000, 0, false, 0, 0x2, 0, true},
      {"offline, key point unmarked", 5, 3, 0x0fff, 0, false, 0x4000, 0x4002, 0x4000, true},
      {"offline, last key point marked", 5, 9, 0x1000, 0, false, 0, 0x2, 0, true},
      {"online mode 1", 1, 3, 0x1000, 0, false, 0x4000, 0x4002, 0x4000, false},
      {"online mode 2", 2, 3, 0x1000, 0, false, 0x4000, 0x4002, 0x4000, false},
      {"no key point (10)", 5, 10, 0x1000, 0, false, 0x4000, 0x4002, 0x4000, false},
      {"no key point (-1)", 5, -1, 0x1000, 0, false, 0x4000, 0x4002, 0x4000, false},
      {"skipping", 5, 3, 0x1000, 1, false, 0, 0, 0, true},
      {"into the camp", 5, 3, 0x1000, 0, true, 0x2, 0x2, 0, true},
      {"into the camp while skipping", 5, 3, 0x0, 1, true, 0x4000, 0x4000, 0x4000, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Open(r.mode);
    auto ai = std::make_unique<KeyPointAi>(r.key_flags);
    KeyPointAi* fake = ai.get();
    world_->SetAi(std::move(ai));
    world_->state().m_skip = r.skip;
    CUnitFormation* u = Make(0);
    ASSERT_EQ(0u, u->m_contacts[kInSight].count()) << "no enemy in sight, so only the camp adds 2";
    u->m_reserved_b = r.key_point;
    CBtlTerrainGrid& grid = world_->grid();
    const BtlTerrainCell* own = u->GetLeaderCell();
    const BtlTerrainCell* far = grid.GetCellAtPos(GetHeadQuarters(1)->m_centerPos);
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, far);
    ASSERT_NE(grid.RegionOfCellIndex(grid.IndexOf(own)), grid.RegionOfCellIndex(grid.IndexOf(far)));
    EXPECT_EQ(r.move, AiMoveRouteFlags(u, r.camp));
    EXPECT_EQ(r.attack_own_region, AiAttackRouteFlags(u, own));
    EXPECT_EQ(r.attack_elsewhere, AiAttackRouteFlags(u, far));
    EXPECT_EQ(r.read, fake->reads != 0);
  }
}

TEST(BattleCommandsRecord, CodecIsLittleEndian) {
  BtlCommand c;
  const int32_t p[3] = {0x01020304, -1, 7};
  c.Set(kBtlCmdAttack, 12 | kCommandPausedBit, p, 3);
  uint8_t b[kBtlCommandBytes];
  WriteBtlCommand(c, b);
  EXPECT_EQ(5, b[0]);
  EXPECT_EQ(0x10, b[7]);
  EXPECT_EQ(0x04, b[8]);
  EXPECT_EQ(0xFF, b[15]);
  const BtlCommand back = ReadBtlCommand(b);
  EXPECT_EQ(c.m_tick, back.m_tick);
  EXPECT_EQ(-1, back.m_param[1]);
  EXPECT_EQ(7, back.m_param[2]);
}

// ---------------------------------------------------------------------------
// The duel of an accepted challenge.

// Accepts the challenge its command runs (never a striking unit's) and
// plays the duel as told.
class PlayingDuel final : public DuelCouncil {
 public:
  int CheckDuelChallenge(CUnitFormation*, CUnitFormation*, int roll) override { return roll == 0 ? 1 : 0; }
  DuelOutcome RunDuel(CUnitFormation* a, CUnitFormation* b, DuelResult* result) override {
    played.push_back({a->m_slot, b->m_slot});
    *result = give;
    return outcome;
  }
  DuelOutcome outcome = DuelOutcome::Finished;
  DuelResult give;
  std::vector<std::pair<int32_t, int32_t>> played;
};

// The duel-result records of side 0's immediate store.
std::vector<BtlCommand> DuelResultsIssued(BtlCommandStore& store) {
  std::vector<BtlCommand> out;
  for (int32_t i = 0; i < store.m_write[0]; ++i)
    if (store.m_ring[0][i].m_type == kBtlCmdDuelResult) out.push_back(store.m_ring[0][i]);
  return out;
}

// The challenge of unit 16 (side 1) against unit 0, stamped turn 5, as both
// machines hold it online (one copy offline); the phase of turn 7 runs it.
void RunChallenge(BattleWorld* world, bool online, int32_t a = 16, int32_t b = 0) {
  BtlCommand c;
  const int32_t p[2] = {a, b};
  c.Set(kBtlCmdDuelChallenge, 5, p, 2);
  world->delayed_commands().AppendRecord(0, c);
  if (online) world->delayed_commands().AppendRecord(1, c);
  world->state().m_turn = 7;
  // The turn's exchange has taken the peer's packet of turn 6.
  if (online) world->state().m_last_peer_turn = 6;
  RunCommandPhase(0);
}

// The duel's outcome: a finished duel issues its result (message 5266 when
// nobody won by a margin); a duel broken off by a lost peer asks whether to
// go on against the computer, and otherwise ends the battle with the
// outcome as the end state.
TEST_F(BattleCommands, DuelOutcomes) {
  struct Row {
    const char* name;
    int32_t mode;
    DuelOutcome outcome;
    int32_t margin;
    int answer;
    bool cpu_ok;
    std::vector<std::string> ui;
    int32_t end_state;
    int32_t mode_after;
  };
  const std::vector<Row> rows = {
      {"finished with a margin", 1, DuelOutcome::Finished, 250, 1, true, {}, -1, 1},
      {"finished even, online", 1, DuelOutcome::Finished, 0, 1, true, {"msg 5266 0"}, -1, 1},
      {"finished even, offline with a commander", 5, DuelOutcome::Finished, 0, 1, true, {"msg 5266 1"}, -1, 5},
      {"peer timed out, on against the computer", 1, DuelOutcome::PeerTimeout, 0, 1, true, {"ask 6196"}, -1, 3},
      {"peer timed out, no", 1, DuelOutcome::PeerTimeout, 0, 0, true, {"ask 6196"}, 0, 1},
      {"invalid play, no", 2, DuelOutcome::PeerInvalid, 0, 0, true, {"ask 6196"}, 1, 2},
      {"invalid play, computer match refused",
       1,
       DuelOutcome::PeerInvalid,
       0,
       1,
       false,
       {"ask 6196", "msg 6175 1"},
       1,
       1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Open(r.mode);
    Make(0);
    Make(16);
    world_->state().m_commander_code = 0;
    PlayingDuel duel;
    duel.outcome = r.outcome;
    duel.give = {0, 16, r.margin};
    RecordingBattleUi ui;
    ui.answers[6196] = r.answer;
    headless::ScriptedBattleOnline service;
    service.start_cpu_ok = r.cpu_ok;
    world_->links().duel = &duel;
    world_->links().ui = &ui;
    world_->links().online = &service;
    SetDuelLock(1);
    RunChallenge(world_, IsOnlineMode(r.mode));
    ASSERT_EQ(1u, duel.played.size());
    EXPECT_EQ(0, duel.played[0].first) << "the two units go to the duel by side";
    EXPECT_EQ(16, duel.played[0].second);
    EXPECT_EQ(1, IsDuelLocked());
    const std::vector<BtlCommand> issued = DuelResultsIssued(immediate());
    ASSERT_EQ(1u, issued.size()) << "each machine issues its own result, for side 0";
    EXPECT_EQ(7, issued[0].m_tick);
    EXPECT_EQ(0, issued[0].m_param[0]);
    EXPECT_EQ(16, issued[0].m_param[1]);
    EXPECT_EQ(r.margin, issued[0].m_param[2]);
    EXPECT_EQ(r.ui, ui.events);
    EXPECT_EQ(r.end_state, world_->state().m_end_state);
    EXPECT_EQ(r.end_state >= 0, (world_->state().m_state_flags & kStateFlagEndLoop) != 0);
    EXPECT_EQ(r.mode_after, world_->state().m_battle_mode);
    world_->links().duel = &duel_;
    world_->links().ui = nullptr;
    world_->links().online = nullptr;
  }
}

// A replay's re-run: the duel slot hands out the recorded results in order
// to the challenges whose duels they are; a striking unit proposes nothing.
TEST_F(BattleCommands, ReplayDuelCouncilHandsOutTheRecordedResults) {
  auto result = [](int32_t w, int32_t l, int32_t margin) {
    BtlCommand c;
    const int32_t p[3] = {w, l, margin};
    c.Set(kBtlCmdDuelResult, 9, p, 3);
    return c;
  };
  struct Row {
    const char* name;
    std::vector<BtlCommand> recorded;
    int32_t a, b;  // the challenge
    std::vector<int32_t> margins_issued;
    std::size_t left;
  };
  const std::vector<Row> rows = {
      {"the recorded duel", {result(16, 0, 300), result(0, 16, 20)}, 16, 0, {300}, 1},
      {"a duel that gave no result", {result(-1, -1, INT32_MAX)}, 16, 0, {INT32_MAX}, 0},
      {"another pair's result waits", {result(17, 1, 300)}, 16, 0, {}, 1},
      {"nothing recorded", {}, 16, 0, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Open(5);
    for (int32_t slot : {0, 1, 16, 17}) Make(slot);
    headless::ReplayDuelCouncil council(r.recorded);
    world_->links().duel = &council;
    EXPECT_EQ(0, council.CheckDuelChallenge(world_->units().GetUnit(r.a), world_->units().GetUnit(r.b), 1))
        << "no challenge from a striking unit";
    RunChallenge(world_, false, r.a, r.b);
    std::vector<int32_t> margins;
    for (const BtlCommand& c : DuelResultsIssued(immediate())) margins.push_back(c.m_param[2]);
    EXPECT_EQ(r.margins_issued, margins);
    EXPECT_EQ(r.left, council.remaining());
    world_->links().duel = &duel_;
  }
  // The process default declines: no duel, no result.
  Open(5);
  Make(0);
  Make(16);
  AbsentDuelCouncil absent;
  world_->links().duel = &absent;
  RunChallenge(world_, false);
  EXPECT_TRUE(DuelResultsIssued(immediate()).empty());
  world_->links().duel = &duel_;
}

// Online, the challenge's duel first waits for the peer's packet of the
// turn before: it runs once the packet comes; a peer that never sends ends
// the battle as an abnormal end (reason 0) at the lockstep wait limit,
// without the duel.
TEST_F(BattleCommands, DuelWaitsForThePeersPacket) {
  class LatePeer final : public LockstepLink, public LockstepTransport {
   public:
    LockstepTransport* Transport() override { return this; }
    bool Send(const uint8_t*, std::size_t) override { return true; }
    std::size_t Receive(uint8_t* buffer, std::size_t capacity) override {
      ++polls;
      if (after < 0 || polls <= after || sent || capacity < kLockstepPacketBytes) return 0;
      LockstepPacket p{};
      p.records[0] = {kBtlCmdChecksum, 6, {0, 0, 0}};
      EncodeLockstepPacket(p, buffer);
      sent = true;
      return kLockstepPacketBytes;
    }
    int after = 0;  // polls answered "nothing" first; -1 never sends
    int polls = 0;
    bool sent = false;
  };
  static int frames = 0;
  SetFramePumpHook([] {
    ++frames;
    return 0;
  });
  for (int after : {3, -1}) {
    SCOPED_TRACE(after);
    Open(1);
    Make(0);
    Make(16);
    orvex::test::FakeClock clock(5000);
    world_->SetClock(&clock);
    PlayingDuel duel;
    duel.give = {0, 16, 30};
    RecordingBattleUi ui;
    LatePeer peer;
    peer.after = after;
    headless::ScriptedBattleOnline service;
    service.link = &peer;
    world_->links().duel = &duel;
    world_->links().ui = &ui;
    world_->links().online = &service;
    world_->state().m_checksum_history[6 % 3] = 0;
    frames = 0;
    SetDuelLock(1);
    BtlCommand c;
    const int32_t p[2] = {16, 0};
    c.Set(kBtlCmdDuelChallenge, 5, p, 2);
    delayed().AppendRecord(0, c);
    delayed().AppendRecord(1, c);
    world_->state().m_turn = 7;
    RunCommandPhase(0);
    if (after > 0) {
      EXPECT_EQ(1u, duel.played.size()) << "the duel ran";
      EXPECT_EQ(after, frames) << "a frame pumped per empty poll";
      EXPECT_EQ(6, world_->state().m_last_peer_turn);
      EXPECT_EQ(0u, world_->state().m_wait_start);
      EXPECT_EQ(-1, world_->state().m_end_state);
    } else {
      EXPECT_TRUE(duel.played.empty()) << "no duel without the peer";
      EXPECT_EQ(0, world_->state().m_end_state) << "reason 0: the peer did not answer in time";
      EXPECT_NE(0u, world_->state().m_state_flags & kStateFlagEndLoop);
      EXPECT_GE(clock.NowMs() - 5000, 30000u) << "P383 seconds waited";
      EXPECT_LT(clock.NowMs() - 5000, 31000u);
      EXPECT_EQ(std::vector<std::string>{"report 2"}, service.calls);
      EXPECT_EQ((std::vector<std::string>{"msg 6122 1", "ask 6196"}), ui.events);
    }
    world_->SetClock(nullptr);
    world_->links().duel = &duel_;
    world_->links().ui = nullptr;
    world_->links().online = nullptr;
  }
  SetFramePumpHook(nullptr);
}

// The general retreat (command 14) over the recording interface, advice
// and presentation slots, in a world that keeps its tallies.
class BattleGeneralRetreat : public CommandWorld {
 protected:
  void OpenRetreat(int32_t mode, uint8_t local, bool tutorial, bool advice) {
    Open(mode, local);
    own_ = std::make_unique<OwnedWorldWithTallies>();
    BattleWorld* w = own_->world.get();
    w->state().m_map_no = 46;
    w->state().m_army_colour[0] = 0;
    w->state().m_army_colour[2] = 2;
    ASSERT_EQ(1, w->OpenField());
    scope_.reset();
    world_->CloseField();
    world_ = w;
    scope_ = std::make_unique<BattleWorldScope>(world_);
    BattleState& s = world_->state();
    s.m_battle_mode = s.m_battle_mode_at_start = mode;
    s.m_local_sides = local;
    s.m_state_flags = kStateFlagRunning;
    s.m_tutorial = tutorial ? 1 : 0;
    s.m_advice_on = advice ? 1 : 0;
    ASSERT_EQ(1, world_->units().LoadFormationTables());
    ASSERT_EQ(1, world_->units().Open());
    world_->links().ui = &ui_;
    world_->links().advice = &advice_;
    world_->links().presentation = &hooks_;
  }
  void Retreat(int32_t code) {
    BtlCommand c;
    c.Set(kBtlCmdGeneralRetreat, 0, &code, 1);
    ExecuteBattleCommand(c);
  }
  void TearDown() override {
    if (world_ != nullptr) world_->CloseField();
    world_ = nullptr;
    scope_.reset();
    own_.reset();
    CommandWorld::TearDown();
  }

  struct OwnedWorldWithTallies {
    HeadlessArena arena;
    BattleTallies tallies;
    std::unique_ptr<BattleWorld> world = std::make_unique<BattleWorld>(arena.allocator(), &tallies);
  };
  std::unique_ptr<OwnedWorldWithTallies> own_;
  RecordingBattleUi ui_;
  RecordingAdvice advice_;
  RecordingHooks hooks_;
};

// A side's main commander: the question by mode and tutorial, "no" cancels
// with the pause marker shown again, "yes" hands the battle to the other
// side with its end requests and flags.
TEST_F(BattleGeneralRetreat, MainCommanderAskedThenTheOtherSideWins) {
  struct Row {
    int32_t mode;
    bool tutorial;
    uint8_t local;
    int32_t code;
    int32_t question;  // -1: not asked (the side is not local)
    int32_t reason;
  };
  const Row rows[] = {
      {5, true, 1, 0, 6430, 5},  {5, false, 1, 0, 6197, 5},  {3, false, 1, 0, 6197, 5},
      {0, false, 1, 0, 5272, 3}, {0, false, 2, 10, 5272, 4}, {5, false, 1, 10, -1, 5},
  };
  for (const Row& r : rows) {
    for (const int yes : {0, 1}) {
      SCOPED_TRACE(std::to_string(r.mode) + (r.tutorial ? " tutorial" : "") + " code " + std::to_string(r.code) +
                   (yes != 0 ? " yes" : " no"));
      ui_ = RecordingBattleUi{};
      hooks_.pause_marker.clear();
      OpenRetreat(r.mode, r.local, r.tutorial, false);
      if (r.question >= 0) ui_.answers[r.question] = yes;
      Retreat(r.code);
      const BattleState& s = world_->state();
      const int side = r.code / 10;
      if (r.question >= 0) {
        EXPECT_EQ(std::vector<std::string>{"ask " + std::to_string(r.question)}, ui_.events);
      } else {
        EXPECT_TRUE(ui_.events.empty());
      }
      const bool ends = yes != 0 || r.question < 0;
      if (!ends) {
        EXPECT_EQ((std::vector<int>{0, 1}), hooks_.pause_marker);
        EXPECT_NE(0u, s.m_state_flags & kStateFlagRunning);
        EXPECT_EQ(0, s.m_winner[0] + s.m_winner[1]);
        EXPECT_EQ(0, own_->tallies.general_retreat);
        EXPECT_EQ(0, world_->directions().pending());
        continue;
      }
      EXPECT_EQ(1, s.m_winner[1 - side]);
      EXPECT_EQ(0, s.m_winner[side]);
      EXPECT_EQ(0u, s.m_state_flags & kStateFlagRunning);
      EXPECT_EQ(0u, s.m_state_flags & kStateFlagEndLoop);
      EXPECT_EQ(1, own_->tallies.general_retreat);
      EXPECT_EQ(r.reason, s.m_end_reason);
      // The wait, the end reason and the win or lose direction.
      EXPECT_EQ(3, world_->directions().pending());
      EXPECT_EQ(0, hooks_.pause_marker.back()) << "hidden at the end";
    }
  }
}

// In the tutorial with advice on the closing advice plays at once and the
// frame loop ends, with no end directions.
TEST_F(BattleGeneralRetreat, TutorialWithAdviceClosesAtOnce) {
  OpenRetreat(5, 1, true, true);
  ui_.answers[6430] = 1;
  Retreat(0);
  ASSERT_EQ(1u, advice_.others.size());
  EXPECT_EQ("closing", advice_.others[0].name);
  EXPECT_EQ(0, advice_.others[0].a);
  EXPECT_NE(0u, world_->state().m_state_flags & kStateFlagEndLoop);
  EXPECT_EQ(0u, world_->state().m_state_flags & kStateFlagRunning);
  EXPECT_EQ(0, world_->directions().pending());
  EXPECT_EQ(1, world_->state().m_winner[1]);
}

// A reinforcement commander: asked with 5275; its units leave for their
// headquarters named in 5282 (the tutorial's captured kind) and go into
// the camp unit's carried list, except a captured unit some unit already
// carries; then nothing is played here any more and the battle skips.
TEST_F(BattleGeneralRetreat, ReinforcementsLeaveAndTheBattleSkips) {
  OpenRetreat(5, 1, true, false);
  CUnitFormation* camp = Make(0, 0);
  CUnitFormation* leaving = Make(1, 1);
  CUnitFormation* held = Make(2, 1);
  CUnitFormation* captor = Make(16, 10);
  held->m_flags |= kUnitCaptured;
  captor->m_contacts[kCarried].Add(held, -1, true);
  ui_.answers[5275] = 1;
  Retreat(1);
  ASSERT_EQ(2u, ui_.events.size());
  EXPECT_EQ("ask 5275", ui_.events[0]);
  EXPECT_EQ(0u, ui_.events[1].rfind("text ", 0)) << "the leaving unit named";
  EXPECT_EQ(128u | kUnitOut, leaving->m_flags & (kUnitLeftBattle | kUnitOut));
  EXPECT_NE(nullptr, camp->m_contacts[kCarried].Find(leaving));
  EXPECT_EQ(GetHeadQuarters(0)->m_centerPos.x, leaving->m_anchor.x);
  EXPECT_EQ(nullptr, leaving->m_target);
  EXPECT_EQ(kUnitCaptured, held->m_flags & (kUnitLeftBattle | kUnitOut)) << "carried already: it stays";
  EXPECT_EQ(nullptr, camp->m_contacts[kCarried].Find(held));
  EXPECT_EQ(0, world_->state().m_local_sides);
  EXPECT_EQ(1, world_->state().m_skip);
  EXPECT_NE(0u, world_->state().m_state_flags & kStateFlagRunning) << "the battle goes on, skipped";
}

// "No" to the reinforcements' question changes nothing; an online battle
// and code -1 ignore the command.
TEST_F(BattleGeneralRetreat, RefusedOnlineAndNoCommanderIgnored) {
  struct Row {
    int32_t mode;
    int32_t code;
    bool asked;
  };
  for (const Row& r : {Row{5, 1, true}, Row{1, 0, false}, Row{2, 1, false}, Row{5, -1, false}}) {
    SCOPED_TRACE(std::to_string(r.mode) + " code " + std::to_string(r.code));
    ui_ = RecordingBattleUi{};
    OpenRetreat(r.mode, 1, false, false);
    CUnitFormation* u = Make(1, 1);
    Retreat(r.code);
    EXPECT_EQ(r.asked, !ui_.events.empty());
    EXPECT_EQ(0u, u->m_flags & (kUnitLeftBattle | kUnitOut));
    EXPECT_EQ(1, world_->state().m_local_sides);
    EXPECT_EQ(0, world_->state().m_skip);
    EXPECT_NE(0u, world_->state().m_state_flags & kStateFlagRunning);
    EXPECT_EQ(0, world_->state().m_winner[1]);
  }
}

}  // namespace
}  // namespace battle::test
