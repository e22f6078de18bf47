#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>
#include <string>

#include "battle/headless/in_memory_transport.h"
#include "battle/headless/runner.h"
#include "battle/lockstep.h"
#include "battle/replay.h"
#include "battle/state.h"
#include "battle/world.h"
#include "tests/battle/support/pair_replays.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/read_file.h"
#include "tools/battle/setups.h"
#include "tests/support/tree_paths.h"

namespace battle::test {
namespace {

constexpr const char* kPairScript =
    "setup pair.btlsetup\n"
    "local-sides a: 0 b: 1\n"
    "max-steps 300\n"
    "at 1 0 delayed attack 0x3f 16\n"
    "at 2 1 delayed attack 0x3f0000 1\n"
    "at 30 1 delayed move 0x30000 @126,150\n";

// Each world of a pair opens on its own player's side (the opening is shown
// from where the player stands), so a pair's traces differ in that first
// line and agree on everything after it.
struct SplitTrace {
  std::string opening;
  std::string rest;
};
SplitTrace SplitOpening(const std::string& trace) {
  const std::string prefix = "dir step 1 kind 0 ";
  if (trace.compare(0, prefix.size(), prefix) != 0) return {"", trace};
  const std::size_t eol = trace.find('\n');
  if (eol == std::string::npos) return {trace, ""};
  return {trace.substr(0, eol), trace.substr(eol + 1)};
}

class PairTest : public SampleMap46Test {
 protected:
};

using BattleLockstepPair = PairTest;

// The two worlds of a pair, each on its own thread, agree turn by turn.
TEST_F(BattleLockstepPair, TwoWorldsOnTwoThreadsAgree) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(kPairScript, &script, &error)) << error;
  headless::RunResult a, b;
  headless::RunPair(script, PairRecord(), &a, &b);
  ASSERT_TRUE(a.opened && b.opened);
  ASSERT_GT(a.trace.size(), 100u);
  const SplitTrace ta = SplitOpening(a.TraceText());
  const SplitTrace tb = SplitOpening(b.TraceText());
  EXPECT_EQ("dir step 1 kind 0 v 0 0 0 silent 1", ta.opening) << "world a opens on side 0's commander";
  EXPECT_EQ("dir step 1 kind 0 v 100 0 1 silent 1", tb.opening) << "world b opens on side 1's commander";
  EXPECT_EQ(ta.rest, tb.rest);
  EXPECT_TRUE(a.replay == b.replay) << "the replays of both worlds are the same bytes";
  // Both peers log the same end line, at the last turn of the trace and
  // with the checksum their lockstep kept for it.
  EXPECT_EQ(a.end_line, b.end_line);
  std::string last_turn;
  for (const std::string& l : a.trace)
    if (l.rfind("turn ", 0) == 0) last_turn = l;
  int turn = -1, end_turn = -1;
  unsigned end_cs = 0;
  ASSERT_EQ(1, std::sscanf(last_turn.c_str(), "turn %d", &turn)) << last_turn;
  ASSERT_EQ(2, std::sscanf(a.end_line.c_str(), "battle end: mode %*d step %*d turn %d winner %*d,%*d cs 0x%8x",
                           &end_turn, &end_cs))
      << a.end_line;
  EXPECT_EQ(turn, end_turn);
  EXPECT_NE(0u, end_cs) << a.end_line;
  EXPECT_EQ(-1, a.end_state);
  EXPECT_EQ(-1, a.out_of_step_turn);
}

// A perturbation in one world is found by both at the next exchange.
TEST_F(BattleLockstepPair, PerturbationIsFoundByBothWorldsOneTurnLater) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(std::string(kPairScript) + "perturb 60 b 5 troops +1\n", &script, &error)) << error;
  headless::RunResult a, b;
  headless::RunPair(script, PairRecord(), &a, &b);
  for (const headless::RunResult* r : {&a, &b}) {
    EXPECT_EQ(61, r->out_of_step_turn);
    EXPECT_EQ(1, r->end_state);
    EXPECT_NE(std::string::npos, r->dump.find("unit[5]")) << "the dump names the units";
  }
  // The perturbed field differs between the two dumps.
  auto line_of = [](const std::string& dump, const char* name) {
    const std::size_t at = dump.find(name);
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
  };
  const std::string in_a = line_of(a.dump, "unit[5].troops");
  ASSERT_FALSE(in_a.empty());
  EXPECT_NE(in_a, line_of(b.dump, "unit[5].troops"));
  // The diff of the two dumps names the perturbed field first.
  const std::vector<std::string> fields = headless::DiffDumpFields(a.dump, b.dump);
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(0u, fields.front().rfind("unit[5].troops ", 0)) << fields.front();
  EXPECT_NE(headless::DiffTexts(a.dump, b.dump).find("first differing field: unit[5].troops\n"), std::string::npos);
  EXPECT_EQ(0u, a.dump.rfind("# out of step at turn 61: local 0x", 0)) << a.dump.substr(0, 80);
}

// After a lost lockstep both worlds show message 6121 and follow the
// script's answer to question 6196: on against the computer to the end, or
// the battle ends with the reason.
TEST_F(BattleLockstepPair, LostLockstepFollowsTheScriptsAnswer) {
  struct Row {
    const char* answer;
    int32_t end_state;
    bool to_the_end;
  };
  // Unanswered, the question is answered no.
  const Row rows[] = {{"", 1, false}, {"answer ask 6196 yes\nmax-steps 150\n", -1, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    headless::Script script;
    std::string error;
    ASSERT_TRUE(
        headless::ParseScript(std::string(kPairScript) + "perturb 60 b 5 troops +1\n" + row.answer, &script, &error))
        << error;
    headless::RunResult a, b;
    headless::RunPair(script, PairRecord(), &a, &b);
    for (const headless::RunResult* r : {&a, &b}) {
      EXPECT_EQ(61, r->out_of_step_turn);
      EXPECT_EQ(row.end_state, r->end_state);
      EXPECT_EQ(row.to_the_end, r->end_step == 150) << r->end_step;
      const std::string trace = r->TraceText();
      const std::size_t msg = trace.find("msg step ");
      ASSERT_NE(std::string::npos, msg);
      const std::string step = trace.substr(msg + 9, trace.find(' ', msg + 9) - msg - 9);
      EXPECT_NE(std::string::npos, trace.find("msg step " + step + " 6121 wait 1\nask step " + step + " 6196 " +
                                              (row.end_state < 0 ? "yes\n" : "no\n")))
          << trace.substr(msg, 80);
    }
  }
}

// An online replay re-runs as a pair: each world injects its own side's
// recorded commands, and both give the traces of the recorded battle.
TEST_F(BattleLockstepPair, OnlineReplayReRunsAsAPair) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(kPairScript, &script, &error)) << error;
  headless::RunResult a, b;
  headless::RunPair(script, PairRecord(), &a, &b);
  auto replay = std::make_unique<ReplayData>();
  ASSERT_TRUE(ReadReplayFile(a.replay.data(), a.replay.size(), replay.get()));
  ASSERT_TRUE(headless::IsPairReplay(*replay));
  headless::Script facts;
  ASSERT_TRUE(headless::ParseScript(headless::FactsText(script, a.end_step, a.last_digest), &facts, &error, true))
      << error;
  headless::RunResult ra, rb;
  headless::RunPair(headless::ReplayScript(facts, *replay), replay->setup, &ra, &rb);
  EXPECT_EQ(a.TraceText(), ra.TraceText());
  EXPECT_EQ(b.TraceText(), rb.TraceText());
  EXPECT_TRUE(a.replay == ra.replay);
}

// A pair played to its end with a winner: world a plays the win, world b
// the loss. Their shared digests agree to the end, and each world's replay
// re-runs to the digest of the world that recorded it.
TEST_F(BattleLockstepPair, BothReplaysOfABattleWithAWinnerReRun) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(std::string(kPairScript) + "at 40 1 delayed forfeit 1\n", &script, &error))
      << error;
  script.max_steps = 1000;
  headless::RunResult worlds[2];
  headless::RunPair(script, PairRecord(), &worlds[0], &worlds[1]);
  for (const headless::RunResult& r : worlds) {
    ASSERT_TRUE(r.opened);
    EXPECT_LT(r.end_step, script.max_steps) << "the closing direction ended the battle";
    EXPECT_EQ(1, r.winner[0]);
    EXPECT_EQ(0, r.winner[1]);
  }
  EXPECT_EQ(worlds[0].end_step, worlds[1].end_step);
  EXPECT_EQ(worlds[0].last_digest, worlds[1].last_digest) << "the win and the loss are each world's own view";
  // So is the forfeit's end reason (5 where the side that gave up is
  // played, 6 on the other machine): every turn line agrees, the one of the
  // step that holds the reason's direction included.
  const std::vector<std::string> turns[2] = {LinesOf(worlds[0].TraceText(), "turn "),
                                             LinesOf(worlds[1].TraceText(), "turn ")};
  ASSERT_EQ(turns[0].size(), turns[1].size());
  for (std::size_t i = 0; i < turns[0].size(); ++i)
    if (turns[0][i] != turns[1][i]) {
      ADD_FAILURE() << "a: " << turns[0][i] << "\nb: " << turns[1][i];
      break;
    }
  for (int w = 0; w < 2; ++w) {
    SCOPED_TRACE(w == 0 ? "replay of world a" : "replay of world b");
    const headless::RunResult& recorded = worlds[w];
    PairReplayRun run;
    ASSERT_TRUE(RerunPairReplay(script, recorded, w, &run, &error)) << error;
    EXPECT_EQ(w, run.facts.recorded_world);
    EXPECT_EQ(run.facts.expect_end_step, run.rerun.end_step);
    EXPECT_EQ(run.facts.expect_digest, run.rerun.last_digest);
    EXPECT_EQ(recorded.TraceText(), run.rerun.TraceText()) << "the re-run of the recording world";
    EXPECT_EQ(worlds[1 - w].TraceText(), run.other.TraceText());
  }
}

// Online, world a's player hands group 0's movement to the AI mid-battle.
// The choice stays on its machine (nothing is sent: the peer runs no AI for
// side 0), so the peers stay in step; world a's replay holds it and
// re-runs as a pair to a's digest and trace.
TEST_F(BattleLockstepPair, ADelegationChoiceStaysLocalAndReplays) {
  const std::string base = std::string(kPairScript) + "ai 0 on\nai 1 on\ndelegation 0 1 1 1 1\ndelegation 10 1 1 1 1\n";
  headless::Script plain, chosen;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(base, &plain, &error)) << error;
  ASSERT_TRUE(headless::ParseScript(base + "at 20 0 immediate delegate 0 0 0\n", &chosen, &error)) << error;
  headless::RunResult pa, pb, worlds[2];
  headless::RunPair(plain, PairRecord(), &pa, &pb);
  headless::RunPair(chosen, PairRecord(), &worlds[0], &worlds[1]);
  ASSERT_TRUE(pa.opened && worlds[0].opened && worlds[1].opened);
  for (const headless::RunResult& r : worlds) EXPECT_EQ(-1, r.out_of_step_turn);
  EXPECT_EQ(worlds[0].last_digest, worlds[1].last_digest);
  EXPECT_NE(pa.last_digest, worlds[0].last_digest) << "the AI commands group 0 once it is automatic";
  EXPECT_NE(std::string::npos, worlds[0].TraceText().find(" side 0 store immediate type 16 tick 20 p 0x0 0 0\n"));
  EXPECT_EQ(std::string::npos, worlds[1].TraceText().find(" type 16 ")) << "never sent to the peer";
  auto replay = std::make_unique<ReplayData>();
  ASSERT_TRUE(ReadReplayFile(worlds[0].replay.data(), worlds[0].replay.size(), replay.get()));
  headless::Script facts;
  ASSERT_TRUE(headless::ParseScript(headless::FactsText(chosen, worlds[0].end_step, worlds[0].last_digest), &facts,
                                    &error, true))
      << error;
  headless::RunResult other;
  const headless::RunResult rerun = headless::RerunReplay(facts, *replay, &other);
  EXPECT_EQ(worlds[0].last_digest, rerun.last_digest);
  EXPECT_EQ(worlds[0].TraceText(), rerun.TraceText());
  EXPECT_EQ(worlds[1].TraceText(), other.TraceText());
}

// A pair world waiting for its peer's packet waits until one has come, the
// peer's end is closed, or the peer waits for it too; what ends the wait
// never depends on which thread got there first. Paced, a receive waits so
// before it answers.
TEST(BattleRunnerWait, PairWaitEndsOnlyWhenThePeerSentClosedOrWaitsToo) {
  const uint8_t packet[kLockstepPacketBytes] = {};
  uint8_t in[kLockstepReceiveBytes];
  {
    headless::InMemoryTransportPair pair;
    headless::PeerWait waited = headless::PeerWait::kPeerClosed;
    std::thread t([&] { waited = headless::WaitForPeerPacket(pair.b()); });
    ASSERT_TRUE(pair.a().Send(packet, sizeof(packet)));
    t.join();
    EXPECT_EQ(headless::PeerWait::kMessage, waited);
    EXPECT_EQ(sizeof(packet), pair.b().Receive(in, sizeof(in)));
    // Both ends waiting: neither can send, both go on with nothing, and
    // each later wait meets the peer's next one.
    for (int round = 0; round < 2; ++round) {
      headless::PeerWait b_waited = headless::PeerWait::kMessage;
      std::thread tb([&] { b_waited = headless::WaitForPeerPacket(pair.b()); });
      EXPECT_EQ(headless::PeerWait::kBothWaiting, headless::WaitForPeerPacket(pair.a())) << round;
      tb.join();
      EXPECT_EQ(headless::PeerWait::kBothWaiting, b_waited) << round;
    }
    // What was sent before the close is taken first.
    ASSERT_TRUE(pair.a().Send(packet, sizeof(packet)));
    pair.a().Close();
    EXPECT_EQ(headless::PeerWait::kMessage, headless::WaitForPeerPacket(pair.b()));
    EXPECT_EQ(sizeof(packet), pair.b().Receive(in, sizeof(in)));
    EXPECT_EQ(headless::PeerWait::kPeerClosed, headless::WaitForPeerPacket(pair.b()));
  }
  {
    headless::InMemoryTransportPair paced(true);
    std::size_t got[2] = {};
    std::thread t([&] {
      got[0] = paced.b().Receive(in, sizeof(in));
      got[1] = paced.b().Receive(in, sizeof(in));
    });
    ASSERT_TRUE(paced.a().Send(packet, sizeof(packet)));
    paced.a().Close();
    t.join();
    EXPECT_EQ(sizeof(packet), got[0]) << "the receive waited for the packet";
    EXPECT_EQ(0u, got[1]) << "nothing more comes from a closed end";
  }
}

// A peer that stops sending: world b's every send is refused, so it never
// gets past its first exchange and ends when its retries passed the wait
// limit; world a, waiting for b's first packet, goes on once b's end is
// closed and ends when its own wait passed the limit. Both time out on the
// step clock alone (100 ms a frame), the same in every run.
TEST_F(BattleLockstepPair, APeerThatStopsSendingTimesOutOnTheStepClock) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(kPairScript, &script, &error)) << error;
  struct Run {
    headless::RunResult worlds[2];
    int frames[2] = {};
    int waiting_frames[2] = {};
  };
  auto run = [&] {
    Run r;
    headless::InMemoryTransportPair pair(true);
    pair.b().faults.refuse_every = 1;
    headless::RunOptions options;
    options.after_frame = [&r](BattleWorld& w) {  // each world counts its own
      const int world = GetPlayerSide(w.state());
      ++r.frames[world];
      if (w.state().m_wait_start != 0) ++r.waiting_frames[world];
    };
    // The opens one after the other, and world a's play only after both:
    // an open writes the shared progress block that a world's play reads.
    std::atomic<bool> a_opened{false}, b_opened{false};
    headless::PeerDriver drivers[2];
    for (int w = 0; w < 2; ++w) {
      headless::InMemoryEndpoint* end = w == 0 ? &pair.a() : &pair.b();
      drivers[w].link = end;
      drivers[w].wait = [end](headless::StepClock&) { headless::WaitForPeerPacket(*end); };
    }
    drivers[0].opened = [&] {
      a_opened = true;
      while (!b_opened) std::this_thread::yield();
    };
    drivers[1].opened = [&b_opened] { b_opened = true; };
    std::thread ta([&] {
      r.worlds[0] = headless::RunLinked(script, PairRecord(), 0, drivers[0], options);
      pair.a().Close();
    });
    while (!a_opened) std::this_thread::yield();
    r.worlds[1] = headless::RunLinked(script, PairRecord(), 1, drivers[1], options);
    pair.b().Close();
    ta.join();
    return r;
  };
  const Run first = run();
  const Run second = run();
  for (int w = 0; w < 2; ++w) {
    SCOPED_TRACE(w == 0 ? "world a" : "world b");
    const headless::RunResult& r = first.worlds[w];
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(0, r.end_state) << "the peer did not answer in time";
    EXPECT_EQ(-1, r.out_of_step_turn);
    EXPECT_LT(r.end_step, 10) << "no turn ran past the first exchanges";
    EXPECT_NE(std::string::npos, r.TraceText().find(" 6122 wait 1\n")) << r.TraceText();
    // The one wait's limit is 30 s: 300 frames of the step clock.
    EXPECT_GE(first.waiting_frames[w], 300);
    EXPECT_LT(first.waiting_frames[w], 310);
    EXPECT_EQ(r.TraceText(), second.worlds[w].TraceText());
    EXPECT_EQ(r.end_line, second.worlds[w].end_line);
    EXPECT_EQ(first.frames[w], second.frames[w]);
    EXPECT_EQ(first.waiting_frames[w], second.waiting_frames[w]);
  }
}

// World b's thread held up in real time at the start of the frames of
// `holds` (each once), as a loaded machine or a sanitizer may hold it: the
// pair must end exactly as the run nobody held up. World a waits for b's
// packets however long that takes in real time; only the step clock counts
// toward the lockstep's wait limits.
struct Hold {
  int32_t step;
  int ms;
};
void ExpectHoldsChangeNothing(const std::string& extra, const std::vector<Hold>& holds) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(std::string(kPairScript) + extra, &script, &error)) << error;
  headless::RunResult plain[2], held[2];
  headless::RunPair(script, PairRecord(), &plain[0], &plain[1]);
  std::vector<bool> done(holds.size(), false);  // world b's thread alone
  headless::RunOptions options;
  options.before_frame = [&](BattleWorld& w) {
    if (GetPlayerSide(w.state()) != 1) return;
    for (std::size_t i = 0; i < holds.size(); ++i)
      if (!done[i] && w.state().m_step == holds[i].step) {
        done[i] = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(holds[i].ms));
      }
  };
  headless::RunPair(script, PairRecord(), &held[0], &held[1], options);
  EXPECT_EQ(std::vector<bool>(holds.size(), true), done) << "every hold was played";
  for (int w = 0; w < 2; ++w) {
    SCOPED_TRACE(w == 0 ? "world a" : "world b");
    ASSERT_TRUE(plain[w].opened && held[w].opened);
    EXPECT_EQ(-1, plain[w].end_state) << "the plain run plays to its last step";
    EXPECT_EQ(plain[w].end_line, held[w].end_line);
    EXPECT_EQ(plain[w].end_state, held[w].end_state);
    EXPECT_EQ(plain[w].end_step, held[w].end_step);
    EXPECT_EQ(plain[w].last_digest, held[w].last_digest);
    EXPECT_TRUE(plain[w].TraceText() == held[w].TraceText())
        << headless::DiffTexts(plain[w].TraceText(), held[w].TraceText());
    EXPECT_TRUE(plain[w].replay == held[w].replay);
  }
}

// With a wait limit of one second (tuning 383), world b held up for 700 ms
// three times: each hold once let world a's clock run past the limit.
TEST_F(BattleLockstepPair, AHeldUpWorldChangesNothing) {
  ExpectHoldsChangeNothing("tune 383 1\n", {{100, 700}, {160, 700}, {220, 700}});
}

// The same with the game's own wait limit (30 s): b held up for 12 s.
using BattleLockstepPairSlow = PairTest;
TEST_F(BattleLockstepPairSlow, AWorldHeldUpLongerThanTheWaitLimitChangesNothing) {
  ExpectHoldsChangeNothing("", {{100, 12000}});
}

}  // namespace
}  // namespace battle::test

namespace battle::test {
namespace {

// The golden scripts played by the library in this process: the pair script
// as a pair, and two single scripts at once on two threads, each giving its
// golden trace, its first lines up to step 1,500: the whole battles (5,000
// steps to the time-up) with ORVEX_BATTLE_SWEEP=full (battle_goldens_threads_full).
// BattleGoldens.* play every golden script to its end in battle_headless,
// the pair script as a pair on two threads.
class GoldenThreadsTest : public SampleBattlesTest {
 protected:
  struct Golden {
    headless::Script script;
    BtlSetup setup;
    std::string trace;
  };
  static Golden Load(const std::string& name) {
    Golden g;
    for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles())
      if (b.name == name) {
        std::string error;
        EXPECT_TRUE(headless::ParseScript(b.script, &g.script, &error)) << error;
        g.setup = b.setup;
      }
    g.trace = orvex::test::ReadWholeFile(std::string(ORVEX_SOURCE_DIR) + "/tests/battle/goldens/" + name + ".trace");
    EXPECT_FALSE(g.trace.empty()) << name;
    const char* sweep = std::getenv("ORVEX_BATTLE_SWEEP");
    if (sweep == nullptr || std::strcmp(sweep, "full") != 0) g.script.max_steps = 1500;
    return g;
  }
  // The golden's lines that a run cut at the script's step limit gives: all
  // of them, or those before the cut (the end line differs there).
  static std::string Expected(const Golden& g, const std::string& got) {
    if (g.script.max_steps >= 5000) return g.trace;
    const std::size_t end = got.rfind("end step ");
    return end != std::string::npos && g.trace.compare(0, end, got, 0, end) == 0 ? got : g.trace;
  }
};

using BattleGoldensThreads = GoldenThreadsTest;

TEST_F(BattleGoldensThreads, PairScriptGivesItsGoldenInBothWorlds) {
  const Golden g = Load("online46");
  headless::RunResult a, b;
  headless::RunPair(g.script, g.setup, &a, &b);
  ASSERT_TRUE(a.opened && b.opened);
  EXPECT_TRUE(Expected(g, a.TraceText()) == a.TraceText()) << headless::DiffTexts(g.trace, a.TraceText());
  const SplitTrace ta = SplitOpening(a.TraceText());
  const SplitTrace tb = SplitOpening(b.TraceText());
  EXPECT_NE(ta.opening, tb.opening) << "each world opens on its own side";
  EXPECT_TRUE(ta.rest == tb.rest) << headless::DiffTexts(ta.rest, tb.rest);
  EXPECT_TRUE(a.replay == b.replay);
}

// Two worlds of one record at once on two threads, then a second single
// script. (The record's seed values go to the process-wide progress block,
// which SeededRandom reads, so two different records cannot run at once in
// one process.)
TEST_F(BattleGoldensThreads, SingleScriptsGiveTheirGoldensAlsoTwoAtOnce) {
  const Golden practice = Load("practice45");
  const std::vector<headless::RunResult> r =
      headless::RunSinglesAtOnce({{&practice.script, &practice.setup}, {&practice.script, &practice.setup}});
  for (const headless::RunResult& one : r) {
    ASSERT_TRUE(one.opened);
    EXPECT_TRUE(Expected(practice, one.TraceText()) == one.TraceText())
        << headless::DiffTexts(practice.trace, one.TraceText());
  }
  const Golden siege = Load("siege46");
  const headless::RunResult s = headless::RunSingle(siege.script, siege.setup);
  ASSERT_TRUE(s.opened);
  EXPECT_TRUE(Expected(siege, s.TraceText()) == s.TraceText()) << headless::DiffTexts(siege.trace, s.TraceText());
}

}  // namespace
}  // namespace battle::test
