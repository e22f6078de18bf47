#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "battle/ai/driver.h"
#include "battle/commands.h"
#include "battle/headless/runner.h"
#include "battle/tallies.h"
#include "battle/world.h"
#include "battle/world_snapshot.h"
#include "foundation/hvgl/memory_allocator.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/battle/support/sample_runs.h"
#include "tests/battle/support/scripted_peer.h"
#include "tools/battle/setups.h"

#if HVGL_HEAP_POISONING
#include <sanitizer/asan_interface.h>
#endif

namespace battle::test {
namespace {

// A kept arena's image puts the heap back as it was saved, whatever the
// battle allocated, freed and wrote since: the same blocks in use with
// their bytes, the same block handed out next over memory that reads zero,
// and (sanitizer builds) the same poisoning. Only the attachment it was
// taken in takes it back.
TEST(KeptArenaImages, ARestoredHeapIsTheSavedOne) {
  KeptArena arena(16 << 20);
  BattleArena::Image image;
  EXPECT_FALSE(arena.SaveImage(&image)) << "nothing attached";
  hvgl::IMemoryAllocator* heap = arena.Attach();
  ASSERT_NE(nullptr, heap);
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  auto* a = static_cast<uint8_t*>(heap->Alloc(100, &tag));
  auto* b = static_cast<uint8_t*>(heap->Alloc(300, &tag));
  ASSERT_TRUE(a != nullptr && b != nullptr);
  std::memset(a, 1, 100);
  std::memset(b, 2, 300);
  ASSERT_TRUE(arena.SaveImage(&image));
  const int used = heap->GetUsedSize();
  const std::size_t written = arena.written();

  heap->Free(a);
  auto* c = static_cast<uint8_t*>(heap->Alloc(5000, &tag));
  ASSERT_NE(nullptr, c);
  std::memset(c, 3, 5000);
  std::memset(b, 9, 300);
  ASSERT_TRUE(arena.RestoreImage(image));

  EXPECT_EQ(used, heap->GetUsedSize());
  EXPECT_EQ(written, arena.written());
  EXPECT_GE(heap->GetBlockSize(a), 100) << "in use again";
  for (int i = 0; i < 100; ++i) ASSERT_EQ(1, a[i]) << i;
  for (int i = 0; i < 300; ++i) ASSERT_EQ(2, b[i]) << i;
#if HVGL_HEAP_POISONING
  EXPECT_FALSE(__asan_address_is_poisoned(a + 99));
  EXPECT_TRUE(__asan_address_is_poisoned(b + 300)) << "the block's slack";
  EXPECT_TRUE(__asan_address_is_poisoned(c)) << "free again";
#endif
  auto* again = static_cast<uint8_t*>(heap->Alloc(5000, &tag));
  ASSERT_EQ(c, again) << "the block the saved heap hands out next";
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(0, again[i]) << i;

  arena.Release();
  ASSERT_NE(nullptr, arena.Attach());
  EXPECT_FALSE(arena.RestoreImage(image)) << "another attachment";
  arena.Release();
}

using SavedPoints = SampleBattlesTest;

constexpr int32_t kSavedPointSteps = 120;
constexpr int32_t kSavedAtStep = 57;

// Each sample battle saved at a step in a kept world: the saving run plays
// as a fresh world does, and every run from the point (one after the
// other) plays on to the same steps' digests, end and replay bytes. A part
// of the battle left out of the point (the grid's memos or marks, the AI's
// state, a unit's soldiers, the arena's bytes, the command stores) parts a
// run from the fresh one.
TEST_F(SavedPoints, RunsFromAPointPlayOnAsTheSavingRunDid) {
  const std::vector<FreshSampleRun> fresh = PlaySampleBattlesFresh(kSavedPointSteps);
  EXPECT_GE(fresh.size(), 5u);
  for (const FreshSampleRun& f : fresh) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(f.run.opened);
    ASSERT_GT(f.run.end_step, kSavedAtStep) << "the battle plays past the point";
    headless::KeptWorld kept;
    int64_t recalls = 0;
    headless::RunOptions saving = NotingRecalls(&recalls, &kept);
    saving.save_at_step = kSavedAtStep;
    int saved = 0;
    saving.saved = [&saved] { ++saved; };
    const headless::RunResult saving_run = headless::RunSingle(f.script, f.setup, saving);
    ExpectSameBattle(f.run, f.recalls, saving_run, recalls);
    EXPECT_EQ(1, saved);
    ASSERT_TRUE(kept.has_saved_point());
    for (int again = 0; again < 2; ++again) {
      SCOPED_TRACE(again);
      headless::RunOptions from = NotingRecalls(&recalls, &kept);
      from.from_saved_point = true;
      const headless::RunResult from_point = headless::RunSingle(f.script, f.setup, from);
      ExpectSameBattle(f.run, f.recalls, from_point, recalls);
    }
  }
}

// The AI's own state (its strategies, unit table, weights) lives outside
// the arena, so the point must carry it too. In the castle battle the AI
// plays both sides and re-chooses both strategies at step 450: a world
// played on past that holds other strategies than the point, and a run
// from the point must start from the point's, not from the ones the run
// before left in the world.
TEST_F(SavedPoints, ARunFromAPointFindsTheAiAsItWasAtThePoint) {
  constexpr int32_t kRechoice = 450;
  constexpr int32_t kBeforeRechoice = kRechoice - 10;
  constexpr int32_t kPastRechoice = kRechoice + 10;
  const headless::Script script = SampleScript("castle14", kPastRechoice);
  const BtlSetup setup = SampleSetup("castle14");
  // The strategies of both sides after the first frame from the point.
  using Strategies = std::array<int32_t, 2>;
  auto noting_strategies = [](int64_t* recalls, headless::KeptWorld* kept, Strategies* after_point) {
    headless::RunOptions options = NotingRecalls(recalls, kept);
    options.after_frame = [note_recalls = options.after_frame, after_point](BattleWorld& w) {
      note_recalls(w);
      const auto* driver = dynamic_cast<const ai::BattleAiDriver*>(w.ai());
      if (driver != nullptr && w.state().m_step == kBeforeRechoice + 1)
        *after_point = {driver->GetStrategyIndex(0), driver->GetStrategyIndex(1)};
    };
    return options;
  };
  headless::KeptWorld kept;
  int64_t recalls = 0;
  Strategies at_point = {-1, -1};
  headless::RunOptions saving = noting_strategies(&recalls, &kept, &at_point);
  saving.save_at_step = kBeforeRechoice;
  const headless::RunResult saving_run = headless::RunSingle(script, setup, saving);
  ASSERT_TRUE(saving_run.opened);
  ASSERT_TRUE(kept.has_saved_point());
  ASSERT_EQ(kPastRechoice, saving_run.end_step);
  ASSERT_NE(-1, at_point[0]) << "the AI's strategies after the point were noted";
  const std::string rechoice = "ai step " + std::to_string(kRechoice) + " ";
  const std::vector<std::string> rechosen = LinesOf(saving_run.TraceText(), rechoice);
  ASSERT_EQ(2u, rechosen.size()) << "both sides leave the point's strategies after it";

  int64_t from_recalls = 0;
  Strategies from_point_strategies = {-1, -1};
  headless::RunOptions from = noting_strategies(&from_recalls, &kept, &from_point_strategies);
  from.from_saved_point = true;
  const headless::RunResult from_point = headless::RunSingle(script, setup, from);
  EXPECT_EQ(at_point, from_point_strategies);
  ExpectSameBattle(saving_run, recalls, from_point, from_recalls);
}

// A point saved while one peer played, restored with another peer whose
// orders differ after the point: the run gives what a fresh world fed the
// other peer gives, whatever ran from the point before it.
TEST_F(SavedPoints, ARunFromAPointFedOtherOrdersPlaysAsAFreshWorldFedThem) {
  const headless::Script script = SampleScript("online46", 70);
  const BtlSetup setup = SampleSetup("online46");
  ASSERT_TRUE(script.pair_sides);
  const BtlCommand attack{kBtlCmdAttack, 3, {0x3f0000, 0, 0}};
  const BtlCommand move{kBtlCmdMove, 20, {0x3f0000, 0x300000, 0x500000}};
  const std::vector<BtlCommand> orders[2] = {{attack}, {attack, move}};
  auto play = [&](const std::vector<BtlCommand>& peer_orders, const ScriptedPeer* from, headless::KeptWorld* kept,
                  int32_t save_at, ScriptedPeer* saved_peer) {
    ScriptedPeer peer;
    if (from != nullptr) peer = *from;  // the peer as it stood at the point
    peer.orders = peer_orders;
    headless::PeerDriver driver;
    driver.link = &peer;
    headless::RunOptions options;
    options.every_step = true;
    options.kept_world = kept;
    options.from_saved_point = from != nullptr;
    options.save_at_step = save_at;
    if (saved_peer != nullptr) options.saved = [&peer, saved_peer] { *saved_peer = peer; };
    return headless::RunLinked(script, setup, 0, driver, options);
  };
  const headless::RunResult fresh[2] = {play(orders[0], nullptr, nullptr, -1, nullptr),
                                        play(orders[1], nullptr, nullptr, -1, nullptr)};
  for (const headless::RunResult& f : fresh) {
    ASSERT_TRUE(f.opened);
    EXPECT_EQ(-1, f.end_state) << "the peer agreed throughout";
  }
  ASSERT_NE(fresh[0].last_digest, fresh[1].last_digest) << "the move changes the battle";
  headless::KeptWorld kept;
  ScriptedPeer at_point;
  ExpectSameBattle(fresh[0], 0, play(orders[0], nullptr, &kept, 31, &at_point), 0);
  ASSERT_TRUE(kept.has_saved_point());
  for (const int which : {1, 0, 1}) {
    SCOPED_TRACE(which);
    ExpectSameBattle(fresh[which], 0, play(orders[which], &at_point, &kept, -1, nullptr), 0);
  }
}

// A point belongs to the battle that saved it: a run that opens a battle
// of its own in the kept world forgets it, and a run from a point that is
// not there opens nothing. A snapshot needs a kept arena, and restores
// only into the world it was taken of.
TEST_F(SavedPoints, APointServesOnlyTheBattleThatSavedIt) {
  const headless::Script script = SampleScript("siege46", 30);
  const BtlSetup setup = SampleSetup("siege46");
  headless::KeptWorld kept;
  headless::RunOptions options;
  options.kept_world = &kept;
  options.save_at_step = 10;
  ASSERT_TRUE(headless::RunSingle(script, setup, options).opened);
  ASSERT_TRUE(kept.has_saved_point());
  options.save_at_step = -1;
  ASSERT_TRUE(headless::RunSingle(script, setup, options).opened);
  EXPECT_FALSE(kept.has_saved_point());
  options.from_saved_point = true;
  EXPECT_FALSE(headless::RunSingle(script, setup, options).opened);
  options.from_saved_point = false;
  options.save_at_step = 1000;  // never reached
  ASSERT_TRUE(headless::RunSingle(script, setup, options).opened);
  EXPECT_FALSE(kept.has_saved_point());

  HeadlessArena arena;
  BattleTallies tallies;
  BattleWorld over_allocator(arena.allocator(), &tallies);
  WorldSnapshot snapshot;
  EXPECT_FALSE(snapshot.Save(over_allocator)) << "no field open, no kept arena";
  EXPECT_TRUE(snapshot.empty());
  EXPECT_FALSE(snapshot.Restore(over_allocator));
}

}  // namespace
}  // namespace battle::test
