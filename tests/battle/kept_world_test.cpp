#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "battle/commands.h"
#include "battle/headless/runner.h"
#include "battle/world.h"
#include "foundation/err_log.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/battle/support/sample_runs.h"
#include "tests/battle/support/scripted_peer.h"
#include "tools/battle/setups.h"

namespace battle::test {
namespace {

// The kept arena hands every battle a heap whose memory reads zero, as a
// fresh reservation's does: what one battle wrote is gone at the next
// attach, and the clear reaches the end of the highest block handed out.
TEST(KeptArenaHeap, EveryAttachFindsTheMemoryTheBattleBeforeWroteCleared) {
  constexpr int kBlocks = 3;
  constexpr int kSizes[kBlocks] = {64, 1 << 20, 3000};
  KeptArena arena(16 << 20);
  EXPECT_EQ(0u, arena.written());
  hvgl::IMemoryAllocator* heap = arena.Attach();
  ASSERT_NE(nullptr, heap);
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  uint8_t* first[kBlocks] = {};
  for (int i = 0; i < kBlocks; ++i) {
    first[i] = static_cast<uint8_t*>(heap->Alloc(kSizes[i], &tag));
    ASSERT_NE(nullptr, first[i]);
    std::memset(first[i], 0xA5, static_cast<std::size_t>(kSizes[i]));
  }
  const uint8_t* base = first[0];
  EXPECT_GE(arena.written(), static_cast<std::size_t>(first[2] - base) + kSizes[2]);
  heap->Free(first[1]);  // a freed block's bytes are cleared too
  arena.Release();
  heap = arena.Attach();
  ASSERT_NE(nullptr, heap);
  EXPECT_EQ(0, heap->GetUsedSize()) << "a fresh heap";
  for (int i = 0; i < kBlocks; ++i) {
    const auto* again = static_cast<const uint8_t*>(heap->Alloc(kSizes[i], &tag));
    ASSERT_EQ(first[i], again) << "the same buffer, the same blocks";
    for (int at = 0; at < kSizes[i]; ++at)
      ASSERT_EQ(0, again[at]) << "block " << i << " byte " << at << " kept the battle before's bytes";
  }
  arena.Release();
}

using KeptWorldRuns = SampleBattlesTest;

// The steps each sample battle plays here: enough for its opening, its
// first orders and clashes under the sanitizers' cost.
constexpr int32_t kKeptSteps = 120;

// The sample battles one after the other in one kept world, each after
// another battle (the first also after itself, and again after the last),
// give what
// each gives in a world of its own: every step's digest, the trace, the
// end and the replay's bytes. A world that kept anything of the battle
// before (its units, its grid's marks, its AI's state, its tallies, the
// arena's bytes) would part from the fresh run. The grid's search memos
// answer as often as in a new world: a memo of the battle before would
// answer a search of this one (the same battle again), and a run would
// depend on the runs before it.
TEST_F(KeptWorldRuns, BattlesInAKeptWorldPlayAsInWorldsOfTheirOwn) {
  const std::vector<FreshSampleRun> fresh = PlaySampleBattlesFresh(kKeptSteps);
  ASSERT_GE(fresh.size(), 5u);
  headless::KeptWorld kept;
  std::vector<std::size_t> order = {0};  // then again after itself
  for (std::size_t i = 0; i < fresh.size(); ++i) order.push_back(i);
  order.push_back(0);
  for (const std::size_t i : order) {
    const FreshSampleRun& f = fresh[i];
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(f.run.opened);
    int64_t recalls = 0;
    const headless::RunResult k = headless::RunSingle(f.script, f.setup, NotingRecalls(&recalls, &kept));
    ExpectSameBattle(f.run, f.recalls, k, recalls);
  }
}

// World a of the online sample battle, played linked to a peer that
// agrees with it, in the kept world after an offline battle: the
// lockstep's state (the last turns, the checksum history, the peer's ring)
// starts afresh.
TEST_F(KeptWorldRuns, ALinkedWorldInAKeptWorldPlaysAsInAWorldOfItsOwn) {
  headless::Script online, siege;
  BtlSetup online_setup, siege_setup;
  std::string error;
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles()) {
    if (b.name == "online46") {
      ASSERT_TRUE(headless::ParseScript(b.script, &online, &error)) << error;
      online_setup = b.setup;
    } else if (b.name == "siege46") {
      ASSERT_TRUE(headless::ParseScript(b.script, &siege, &error)) << error;
      siege_setup = b.setup;
    }
  }
  online.max_steps = 60;
  siege.max_steps = 60;
  // The peer's side 1 sends its units against side 0's headquarters.
  const BtlCommand attack{kBtlCmdAttack, 3, {0x3f0000, 0, 0}};
  auto linked = [&](headless::KeptWorld* kept) {
    ScriptedPeer peer;
    peer.orders = {attack};
    headless::PeerDriver driver;
    driver.link = &peer;
    headless::RunOptions options;
    options.every_step = true;
    options.kept_world = kept;
    return headless::RunLinked(online, online_setup, 0, driver, options);
  };
  const headless::RunResult fresh = linked(nullptr);
  ASSERT_TRUE(fresh.opened);
  EXPECT_EQ(-1, fresh.end_state) << "the peer agreed throughout";
  headless::KeptWorld kept;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "after an offline battle" : "after itself");
    if (round == 0) {
      headless::RunOptions options;
      options.kept_world = &kept;
      ASSERT_TRUE(headless::RunSingle(siege, siege_setup, options).opened);
    }
    const headless::RunResult k = linked(&kept);
    ASSERT_TRUE(k.opened);
    EXPECT_TRUE(fresh.TraceText() == k.TraceText()) << headless::DiffTexts(fresh.TraceText(), k.TraceText());
    EXPECT_EQ(fresh.last_digest, k.last_digest);
    EXPECT_EQ(fresh.end_line, k.end_line);
    EXPECT_TRUE(fresh.replay == k.replay);
  }
}

// What a kept world cannot do is refused, with a log line, and opens
// nothing; the world then plays on as before.
TEST_F(KeptWorldRuns, RunsAKeptWorldCannotServeOpenNothing) {
  headless::Script script;
  std::string error;
  BtlSetup setup;
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles())
    if (b.name == "siege46") {
      ASSERT_TRUE(headless::ParseScript(b.script, &script, &error)) << error;
      setup = b.setup;
    }
  script.max_steps = 20;
  headless::KeptWorld kept;
  headless::RunOptions options;
  options.kept_world = &kept;
  std::vector<std::string> log;
  SetErrLogTapForTesting([&](const char* text) { log.emplace_back(text); });
  headless::RunOptions absent = options;
  absent.absent_ai = true;
  EXPECT_FALSE(headless::RunSingle(script, setup, absent).opened) << "the world's AI stays";
  headless::RunResult a, b;
  a.opened = b.opened = true;
  headless::RunPair(script, setup, &a, &b, options);
  EXPECT_FALSE(a.opened || b.opened) << "two worlds cannot share one";
  const std::vector<headless::RunResult> at_once =
      headless::RunSinglesAtOnce({{&script, &setup}, {&script, &setup}}, options);
  ASSERT_EQ(2u, at_once.size());
  EXPECT_FALSE(at_once[0].opened || at_once[1].opened);
  // A run inside the world's own run (a frame's callback) finds it in use.
  headless::RunOptions nested = options;
  bool inner_opened = true;
  nested.after_frame = [&](BattleWorld& w) {
    if (w.state().m_step == 5) inner_opened = headless::RunSingle(script, setup, options).opened;
  };
  EXPECT_TRUE(headless::RunSingle(script, setup, nested).opened);
  EXPECT_FALSE(inner_opened);
  SetErrLogTapForTesting({});
  ASSERT_EQ(4u, log.size());
  for (const std::string& l : log) EXPECT_EQ(0u, l.rfind("headless run: ", 0)) << l;
  const headless::RunResult fresh = headless::RunSingle(script, setup);
  const headless::RunResult again = headless::RunSingle(script, setup, options);
  ASSERT_TRUE(again.opened);
  EXPECT_EQ(fresh.TraceText(), again.TraceText());
}

}  // namespace
}  // namespace battle::test
