/*
 * Drives two battle worlds in one process as the two machines of an online battle, joined by
 * in-memory queues and run on one hand-moved clock. The fixture opens both on the same map, gives
 * side 0 to world 0 and side 1 to world 1, and hooks a link, an online service and the clock to
 * each. What one world sends lands in the other's inbox and is read at a later exchange. The
 * lockstep calls take no world argument, so a scope has to make the right world current first.
 * Outcomes are read from the battle state and from what the link, service and UI recorded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/headless/scripted_online.h"
#include "battle/lockstep.h"
#include "battle/scene_state.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "platform/clock.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/recording_ui.h"
#include "tests/battle/support/unit_data.h"

namespace battle::test {
namespace {

// One direction of a connection: messages queued as sent.
class QueueLink final : public LockstepLink, public LockstepTransport {
 public:
  LockstepTransport* Transport() override { return this; }
  // A refused send counts refuse_sends down and queues nothing, so the caller has to offer the
  // packet again. An accepted one goes straight into the peer's inbox, which is why the tests
  // check the other end's inbox to see what was sent.
  bool Send(const uint8_t* bytes, std::size_t size) override {
    if (refuse_sends > 0) {
      --refuse_sends;
      return false;
    }
    peer->inbox.emplace_back(bytes, bytes + size);
    return true;
  }
  // Takes one whole message per call, and 0 means the queue is empty. A message longer than the
  // buffer is cut to capacity and its rest is lost, since it has already left the queue.
  std::size_t Receive(uint8_t* buffer, std::size_t capacity) override {
    if (inbox.empty()) return 0;
    std::vector<uint8_t> m = std::move(inbox.front());
    inbox.pop_front();
    const std::size_t n = m.size() < capacity ? m.size() : capacity;
    std::memcpy(buffer, m.data(), n);
    return m.size() <= capacity ? m.size() : capacity;
  }
  // The turn stays -1 until a mismatch is reported, so a test can tell both whether and when it
  // was found.
  void OnOutOfStep(int32_t turn, int32_t local, int32_t peer_checksum, BattleWorld&) override {
    out_of_step_turn = turn;
    differed = local != peer_checksum;
  }
  void OnPeerCommand(const BtlCommand& c) override { taken.push_back(c.m_type); }
  QueueLink* peer = nullptr;
  std::vector<int32_t> taken;
  std::deque<std::vector<uint8_t>> inbox;
  int refuse_sends = 0;
  int32_t out_of_step_turn = -1;
  bool differed = false;
};

// Time stands still unless a test adds to now or the code under test sleeps, which makes limits
// exact to the millisecond.
class TestClock final : public platform::ClockSource {
 public:
  uint32_t NowMs() override { return now; }
  void SleepMs(uint32_t ms) override { now += ms; }
  platform::LocalTime Now() override { return {}; }
  uint32_t now = 1000;
};

class LockstepWorlds : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SampleMap(46);
    // Formation entries go in second and replace a map resource that has the same id.
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    OpenArchives(resources);
    a_.peer = &b_;
    b_.peer = &a_;
    for (int w = 0; w < 2; ++w) {
      world_[w] = OpenWorld(46, 1);
      ASSERT_NE(nullptr, world_[w]);
      BattleWorldScope scope(world_[w]);
      BattleState& s = world_[w]->state();
      s.m_battle_mode = s.m_battle_mode_at_start = 1;
      // One bit per side: world 0 gets 1 and world 1 gets 2, so each world plays and views just
      // its own side.
      s.m_local_sides = s.m_view_sides = static_cast<uint8_t>(1u << w);
      s.m_state_flags = kStateFlagRunning;
      world_[w]->links().lockstep = w == 0 ? &a_ : &b_;
      world_[w]->links().online = &service_[w];
      world_[w]->SetClock(&clock_);
      ASSERT_EQ(1, world_[w]->units().LoadFormationTables());
      ASSERT_EQ(1, world_[w]->units().Open());
    }
  }
  void TearDown() override {
    // TearDown also runs when an assertion stopped SetUp half way, so either entry may still be
    // null. The fields close before the battle data they were opened on is reset.
    for (BattleWorld* w : world_)
      if (w != nullptr) w->CloseField();
    ResetBattleData();
    FieldTest::TearDown();
  }
  // Sets the turn by hand instead of running frames. The result is 1 when the exchange went
  // through and 0 when the world must wait, could not send, or has ended out of step.
  int Exchange(int w, int32_t turn) {
    BattleWorldScope scope(world_[w]);
    world_[w]->state().m_turn = turn;
    return ExchangeLockstepStep();
  }
  BattleState& state(int w) { return world_[w]->state(); }

  BattleWorld* world_[2] = {};
  QueueLink a_, b_;
  headless::ScriptedBattleOnline service_[2];
  TestClock clock_;
};

using BattleLockstep = LockstepWorlds;

TEST_F(BattleLockstep, ChecksumAgreesAcrossLocalSidesAndFollowsTheState) {
  int32_t c[2];
  for (int w = 0; w < 2; ++w) {
    BattleWorldScope scope(world_[w]);
    c[w] = ComputeStateChecksum();
  }
  EXPECT_EQ(c[0], c[1]) << "the view term is 3 on both machines";
  BattleWorldScope scope(world_[1]);
  const int32_t before = ComputeStateChecksum();
  state(1).m_troops_total[1] += 1;
  const int32_t side1 = ComputeStateChecksum();
  // The subtraction is done unsigned so that a checksum that wraps around still gives the exact
  // difference.
  EXPECT_EQ(2u * kChecksumMultiplier, static_cast<uint32_t>(side1) - static_cast<uint32_t>(before))
      << "side 1's term counts twice";
  // Each change is undone before the next, so that every comparison with the first checksum tests
  // a single field.
  state(1).m_troops_total[1] -= 1;
  state(1).m_gauge[1] += 1;
  EXPECT_NE(before, ComputeStateChecksum()) << "side 1 counts commander code 1's gauge";
  state(1).m_gauge[1] -= 1;
  state(1).m_gauge[2] += 5;
  EXPECT_EQ(before, ComputeStateChecksum()) << "other gauges are not in the checksum";
}

TEST_F(BattleLockstep, CollectWalksFromEntryZeroWithinTheWindow) {
  BattleWorldScope scope(world_[0]);
  BtlCommandStore& store = world_[0]->delayed_commands();
  // The ticks are out of order on purpose. With the window 2 to 4, the walk skips 0 and 1, takes
  // both 2s, passes over the duel result at 3 and stops at 5, so the 4 stored behind it is not
  // reached although it lies in the window.
  for (int32_t tick : {0, 1, 2, 2, 3, 5, 4}) {
    BtlCommand c;
    c.m_type = tick == 3 ? kBtlCmdDuelResult : kBtlCmdStop;
    c.m_tick = tick;
    store.AppendRecord(0, c);
  }
  BtlCommand out[kPacketRecords];
  EXPECT_EQ(2, CollectTickCommands(out, store, 2, 4, 0, 77)) << "ticks 2, 2; no duel result; stops at 5";
  // The closing record follows the last command directly and carries the window's end tick and the
  // checksum passed in.
  EXPECT_EQ(kBtlCmdChecksum, out[2].m_type);
  EXPECT_EQ(4, out[2].m_tick);
  EXPECT_EQ(77, out[2].m_param[0]);
  for (int i = 0; i < 50; ++i) {
    BtlCommand c;
    c.m_type = kBtlCmdStop;
    c.m_tick = 6;
    store.AppendRecord(1, c);
  }
  // With fifty commands in the window the count stops at kPacketCommands; the rest do not fit
  // beside the closing record.
  EXPECT_EQ(kPacketCommands, CollectTickCommands(out, store, 6, 6, 1, 0));
}

// Turn 0 only sends; turn 1 already needs the peer's packet 0; duplicates
// add nothing.
TEST_F(BattleLockstep, FirstTurnsAndDuplicates) {
  EXPECT_EQ(1, Exchange(0, 0));
  EXPECT_EQ(1u, b_.inbox.size());
  EXPECT_EQ(0, Exchange(0, 1)) << "packet 0 of the peer has not come";
  EXPECT_TRUE(b_.inbox.size() == 1) << "nothing is sent while waiting";
  {
    BattleWorldScope scope(world_[1]);
    state(1).m_turn = 0;
    const int32_t p[3] = {0x10000, 5 << 10, 6 << 10};
    IssueBattleCommand(kBtlCmdMove, p, 3, 1, 0);
  }
  EXPECT_EQ(1, Exchange(1, 0));
  // Copied now because the next exchange of world 0 takes the packet out of the inbox.
  const std::vector<uint8_t> copy = a_.inbox.back();
  EXPECT_EQ(1, Exchange(0, 1));
  EXPECT_EQ(0, state(0).m_last_peer_turn);
  ASSERT_EQ(1, world_[0]->delayed_commands().m_write[1]) << "the peer's move merged into side 1's ring";
  EXPECT_EQ(a_.taken, std::vector<int32_t>{kBtlCmdMove}) << "the link hears of the move";
  a_.inbox.push_back(copy);
  {
    BattleWorldScope scope(world_[0]);
    state(0).m_turn = 2;
    // World 0 wants packet 1 here but finds packet 0 again. It is dropped and the wait goes on;
    // the checks below show that a repeat does not end the battle.
    EXPECT_EQ(0, ReceivePeerCommands(1));
  }
  EXPECT_EQ(1, world_[0]->delayed_commands().m_write[1]) << "a duplicate adds nothing";
  EXPECT_EQ(a_.taken.size(), 1u) << "nor does the link hear of it again";
  EXPECT_EQ(-1, state(0).m_end_state);
  EXPECT_EQ(0u, state(0).m_state_flags & kStateFlagEndLoop);
}

TEST_F(BattleLockstep, DifferingChecksumEndsOutOfStepAtTheExchange) {
  for (int32_t turn = 0; turn < 3; ++turn) {
    // The change precedes world 1's exchange of turn 2, which still succeeds because it compares
    // turn 1's checksums. Turn 2's are compared at turn 3, where both ends notice.
    if (turn == 2) state(1).m_reserve[0] += 1;  // world b drifts
    ASSERT_EQ(1, Exchange(0, turn)) << turn;
    ASSERT_EQ(1, Exchange(1, turn)) << turn;
  }
  EXPECT_EQ(0, Exchange(0, 3));
  EXPECT_EQ(0, Exchange(1, 3));
  for (QueueLink* l : {&a_, &b_}) {
    EXPECT_EQ(3, l->out_of_step_turn) << "found at the exchange of turn 3";
    EXPECT_TRUE(l->differed);
  }
  for (int w = 0; w < 2; ++w) {
    EXPECT_EQ(1, state(w).m_end_state);
    EXPECT_NE(0u, state(w).m_state_flags & kStateFlagEndLoop);
  }
}

// Each row spoils a valid packet of world b for turn 0; world a (at turn
// 1) refuses it as out of step.
TEST_F(BattleLockstep, MalformedPacketsEndOutOfStep) {
  // A move by the peer's unit and its closing record, both at tick 0. The move names units by bit:
  // 0x10000 is bit 16, the first of side 1, while 0x1 in a row below is a unit of side 0.
  auto valid = [] {
    LockstepPacket p;
    p.records[0].m_type = kBtlCmdMove;
    p.records[0].m_tick = 0;
    p.records[0].m_param[0] = 0x10000;
    p.records[1].m_type = kBtlCmdChecksum;
    p.records[1].m_tick = 0;
    return p;
  };
  struct Row {
    const char* name;
    std::function<void(LockstepPacket&)> spoil;
    std::size_t size = kLockstepPacketBytes;
  };
  const std::vector<Row> rows = {
      {"short", [](LockstepPacket&) {}, 799},
      {"long", [](LockstepPacket&) {}, 801},
      {"no closing record", [](LockstepPacket& p) { p.records[1].m_type = 0; }},
      {"tail not zero", [](LockstepPacket& p) { p.records[5].m_param[1] = 1; }},
      {"type 0", [](LockstepPacket& p) { p.records[0].m_type = 0; }},
      {"type 12", [](LockstepPacket& p) { p.records[0].m_type = kBtlCmdDuelResult; }},
      {"type 13", [](LockstepPacket& p) { p.records[0].m_type = 13; }},
      {"type 16", [](LockstepPacket& p) { p.records[0].m_type = 16; }},
      {"bit 28", [](LockstepPacket& p) { p.records[0].m_tick |= kCommandPausedBit; }},
      {"tick after the closing tick", [](LockstepPacket& p) { p.records[0].m_tick = 1; }},
      {"closing tick after this machine's turn",
       [](LockstepPacket& p) {
         // Both ticks move together; otherwise the command would lie after the closing tick and
         // the row would test the same rule as the one before.
         p.records[0].m_tick = 2;
         p.records[1].m_tick = 2;
       }},
      {"own side's unit", [](LockstepPacket& p) { p.records[0].m_param[0] = 0x1; }},
      {"duel of one side",
       [](LockstepPacket& p) {
         // A duel names units by index, not by bit: 16 and 17 both belong to side 1.
         p.records[0] = {kBtlCmdDuelChallenge, 0, {16, 17, 0}};
       }},
      {"plan of the other side",
       [](LockstepPacket& p) {
         p.records[0] = {kBtlCmdSecretPlan, 0, {0, 3, 0}};
       }},
      {"plan 20",
       [](LockstepPacket& p) {
         p.records[0] = {kBtlCmdSecretPlan, 0, {1, 20, 0}};
       }},
      {"retreat of the other side",
       [](LockstepPacket& p) {
         p.records[0] = {kBtlCmdGeneralRetreat, 0, {3, 0, 0}};
       }},
  };
  for (const Row& row : rows) {
    {
      BattleWorldScope scope(world_[0]);
      // A refusal ends the battle, so each row starts again from a running world at turn 1 that
      // has taken no peer packet. The zero in the history matches the checksum of the valid
      // packet, leaving the spoiled part as the sole reason to refuse.
      state(0).m_state_flags = kStateFlagRunning;
      state(0).m_end_state = -1;
      state(0).m_last_peer_turn = -1;
      state(0).m_turn = 1;
      state(0).m_checksum_history[0] = 0;
    }
    LockstepPacket p = valid();
    row.spoil(p);
    // One byte larger than a packet, so the resize can yield 801 bytes as well as cut to 799.
    std::vector<uint8_t> bytes(kLockstepPacketBytes + 1, 0);
    EncodeLockstepPacket(p, bytes.data());
    bytes.resize(row.size);
    a_.inbox.clear();
    a_.inbox.push_back(bytes);
    BattleWorldScope scope(world_[0]);
    EXPECT_EQ(0, ReceivePeerCommands(0)) << row.name;
    EXPECT_EQ(1, state(0).m_end_state) << row.name;
    // The packet is refused as a whole: even a good move in it does not reach side 1's ring.
    EXPECT_EQ(0, world_[0]->delayed_commands().m_write[1]) << row.name;
  }
  // The valid packet itself is taken.
  state(0).m_state_flags = kStateFlagRunning;
  // The last peer turn is not reset here, so taking this packet also shows that the refused one
  // before it did not count as received.
  state(0).m_end_state = -1;
  std::vector<uint8_t> bytes(kLockstepPacketBytes);
  EncodeLockstepPacket(valid(), bytes.data());
  a_.inbox.assign(1, bytes);
  BattleWorldScope scope(world_[0]);
  EXPECT_EQ(1, ReceivePeerCommands(0));
  EXPECT_EQ(-1, state(0).m_end_state);
}

TEST_F(BattleLockstep, RefusedSendRetriesNextFrame) {
  a_.refuse_sends = 1;
  EXPECT_EQ(0, Exchange(0, 0));
  // The same turn is tried again, and the single packet in the inbox shows that the refused
  // attempt left nothing behind.
  EXPECT_EQ(1, Exchange(0, 0));
  EXPECT_EQ(1u, b_.inbox.size());
}

TEST_F(BattleLockstep, WaitingPastTheLimitEndsTheBattle) {
  BattleWorldScope scope(world_[0]);
  // The sample tuning table has 30 s for one wait (383) and 120 s in all
  // (384): one wait of 30 s is within, a millisecond more ends the battle
  // with reason 0.
  OnLockstepWait();
  // The first call starts the wait at clock 1000. The later calls come at 31000 and 31001, which
  // is 30000 ms and 30001 ms into it.
  EXPECT_EQ(-1, state(0).m_end_state);
  clock_.now += 30000;
  OnLockstepWait();
  EXPECT_EQ(-1, state(0).m_end_state);
  clock_.now += 1;
  OnLockstepWait();
  EXPECT_EQ(0, state(0).m_end_state);
}

// A direction that plays for a while (the presentation answers "running"
// for `frames` updates) holds the battle: no step, and no turn exchanged
// with the peer, until it has finished.
class LongDirection final : public NullBattleHooks {
 public:
  // Counts down before testing, so frames = 20 answers 1 nineteen times and 0 on the twentieth
  // update.
  int UpdateDirection(int32_t) override { return --frames > 0 ? 1 : 0; }
  int frames = 0;
};

TEST_F(BattleLockstep, NoExchangeWhileADirectionPlays) {
  LongDirection shown;
  shown.frames = 20;
  world_[0]->links().presentation = &shown;
  BattleWorldScope scope(world_[0]);
  // No end checks: the worlds have no units, and the held step, run once
  // the direction is over, would end the battle.
  state(0).m_state_flags &= ~kStateFlagRunning;
  world_[0]->directions().RequestBattleDirection(kDirWait, 2000, 0, 0);
  // The frame that starts it is the step that holds.
  clock_.now += 100;
  RunFrame(0);
  const int32_t held_step = state(0).m_step;
  // Drops whatever the starting frame may have sent, so that the check after the loop covers just
  // the held frames.
  b_.inbox.clear();
  int frames = 1;
  while (world_[0]->directions().busy() && frames < 100) {
    clock_.now += 100;
    RunFrame(0);
    ++frames;
    EXPECT_EQ(held_step, state(0).m_step) << "frame " << frames;
  }
  // The starting frame counts as the first, so this matches the twenty updates the direction
  // needs.
  EXPECT_EQ(20, frames);
  EXPECT_TRUE(b_.inbox.empty()) << "nothing sent while the direction played";
  // Once it has finished the battle steps again and the first turn is
  // exchanged.
  for (int i = 0; i < 10 && b_.inbox.empty(); ++i) {
    clock_.now += 100;
    RunFrame(0);
  }
  EXPECT_GT(state(0).m_step, held_step);
  EXPECT_FALSE(b_.inbox.empty());
  // The direction is a local of this test, and the world outlives it until TearDown, so the
  // pointer must not stay behind.
  world_[0]->links().presentation = nullptr;
}

// The abnormal end reports the disconnection first: a failed report is
// tried again at most once in 3 s of the world's clock, and after the
// fifth failure the battle ends without the computer-match question.
TEST_F(BattleLockstep, DisconnectionReportRetriesAndQuestion) {
  struct Row {
    const char* name;
    int reason;
    int failures;
    int answer;
    bool cpu_ok;
    std::vector<std::string> calls;
    std::vector<std::string> ui;
    int32_t end_state;
    int32_t mode;
  };
  const std::vector<Row> rows = {
      {"out of step, service gone", 1, 5, 1, true, std::vector<std::string>(5, "report 1"), {"msg 6121 1"}, 1, 1},
      {"no answer, service gone", 0, 9, 1, true, std::vector<std::string>(5, "report 2"), {"msg 6122 1"}, 0, 1},
      {"too much waiting, third report taken",
       2,
       2,
       0,
       true,
       std::vector<std::string>(3, "report 4"),
       {"msg 6122 1", "ask 6196"},
       2,
       1},
      {"go on against the computer", 1, 0, 1, true, {"report 1", "start-cpu"}, {"msg 6121 1", "ask 6196"}, -1, 3},
      {"computer match refused",
       1,
       0,
       1,
       false,
       {"report 1", "start-cpu"},
       {"msg 6121 1", "ask 6196", "msg 6175 1"},
       1,
       1},
  };
  for (const Row& row : rows) {
    headless::ScriptedBattleOnline service;
    service.report_failures = row.failures;
    service.start_cpu_ok = row.cpu_ok;
    test::RecordingBattleUi ui;
    ui.answers[6196] = row.answer;
    world_[0]->links().online = &service;
    world_[0]->links().ui = &ui;
    BattleWorldScope scope(world_[0]);
    BattleState& s = state(0);
    s.m_state_flags = kStateFlagRunning;
    s.m_end_state = -1;
    s.m_battle_mode = 1;
    std::vector<std::size_t> reports_at;  // calls after each half second
    // Stops when the battle ends or when the mode leaves 1 for a match against the computer. Forty
    // calls are 20 s, well past the 12 s that five attempts take.
    for (int i = 0; i < 40 && (s.m_state_flags & kStateFlagEndLoop) == 0 && s.m_battle_mode == 1; ++i) {
      EndOnlineBattleAbnormally(row.reason);
      reports_at.push_back(service.calls.size());
      clock_.now += 500;
    }
    EXPECT_EQ(row.calls, service.calls) << row.name;
    EXPECT_EQ(row.ui, ui.events) << row.name;
    EXPECT_EQ(row.end_state, s.m_end_state) << row.name;
    EXPECT_EQ(row.mode, s.m_battle_mode) << row.name;
    // One attempt every 3 s: six half-second calls apart.
    for (std::size_t i = 6; i < reports_at.size(); ++i)
      EXPECT_LE(reports_at[i] - reports_at[i - 6], 1u) << row.name << " at call " << i;
    if (row.failures >= 5) {
      // Attempts fall on calls 0, 6, 12, 18 and 24, which makes 25 calls. The clock runs on
      // between rows, so this count also needs a new row's first report to go out at once, without
      // the delay of the row before.
      EXPECT_EQ(4u * 6u + 1u, reports_at.size()) << row.name << ": the fifth attempt after 12 s";
    }
    // Every outcome must clear the pending reason, since the rows do not reset it themselves.
    EXPECT_EQ(-1, s.m_report_reason) << row.name;
  }
  // The row's service and UI are gone by now, so the links go back to the fixture's service and to
  // no UI before TearDown closes the field.
  world_[0]->links().online = &service_[0];
  world_[0]->links().ui = nullptr;
}

}  // namespace
}  // namespace battle::test
