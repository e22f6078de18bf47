// The battle AI's driver: the weighted draw pinned to the generator, the
// tick cadence, the first choices and re-choices, the levels, the unit
// power measure, set-up with failing allocations, battle open and close,
// and two worlds side by side.
#include "battle/ai/driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "battle/ai/map_info_access.h"
#include "battle/ai/strategy_factory.h"
#include "battle/digest.h"
#include "battle/field/obj_manager.h"
#include "battle/run.h"
#include "battle/setup.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/calendar.h"
#include "data/resources/game_config.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_allocator.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/skirmish.h"
#include "tests/battle/support/unit_data.h"

namespace battle::test {
namespace {

using ai::BattleAiDriver;
using ai::BtlAIState;
using ai::CBtlAlgoBase;

// One call of a spy strategy.
struct SpyCall {
  // Index of the spy that was called. The fixture's command sink reuses this record and puts the
  // command type here.
  int32_t index;
  int side;
  // The battle step read at the moment of the call. Records made from commands hold 0 here.
  int32_t tick;
  // Lets a test compare a whole expected call list with the recorded one, so order and duplicates
  // count too.
  bool operator==(const SpyCall&) const = default;
};

// Stands in for a real strategy and does nothing but record that it was asked to think. Each
// instance carries its slot index, so the record shows which strategy the driver ran, not merely
// that one ran.
class SpyStrategy final : public CBtlAlgoBase {
 public:
  // The call list is borrowed, so it must stay alive for as long as the driver may call Think.
  SpyStrategy(hvgl::IMemoryAllocator* a, int32_t index, std::vector<SpyCall>* calls)
      : CBtlAlgoBase(a), index_(index), calls_(calls) {}
  // The step comes from the current world, so a world must be current whenever Think runs.
  void Think(int side) override { calls_->push_back({index_, side, CurrentWorld()->state().m_step}); }

 private:
  int32_t index_;
  std::vector<SpyCall>* calls_;
};

// A strategy factory of spies allocated from the battle allocator.
ai::StrategyFactory SpyFactory(std::vector<SpyCall>* calls) {
  // The lambda captures the bare pointer. Every spy made by this factory therefore appends to the
  // same list, in call order across both sides.
  return [calls](int32_t index, hvgl::IMemoryAllocator* a) -> CBtlAlgoBase* {
    const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
    // The memory comes from the allocator passed in, not from plain new, so a failure injected
    // there reaches this point, and the release has to hand the block back to the same allocator.
    void* p = a->Alloc(static_cast<int>(sizeof(SpyStrategy)), &tag);
    // A failed allocation becomes a null strategy, which the driver has to accept as an empty
    // slot.
    return p != nullptr ? new (p) SpyStrategy(a, index, calls) : nullptr;
  };
}

// A map information set by the test.
class FakeMapInfo final : public ai::MapInfoAccess {
 public:
  // Counts the calls, which is how the cadence test sees on which ticks the driver refreshes the
  // map information.
  void Update(const int32_t*) override { ++updates; }
  uint32_t MapFlags() const override { return flags; }
  bool HasMarkedGate() const override { return marked_gate; }
  bool MarkedGateFallen() const override { return fallen; }
  bool RouteViaGate() const override { return via_gate; }
  bool HasRouteAvoidingMarkedGate(int) const override { return avoiding_route; }
  // Masking with 1 keeps the index inside the two-element array whatever side is passed.
  int32_t Front(int side) const override { return front[side & 1]; }
  // Indices outside 0..9 give 0 here, and null in KeyPointObject, so a bad index cannot read past
  // the arrays.
  uint32_t KeyPointFlags(int32_t index) const override { return index >= 0 && index < 10 ? point_flags[index] : 0; }
  IBtlFocusableObj* KeyPointObject(int32_t index) const override {
    return index >= 0 && index < 10 ? point_objects[index] : nullptr;
  }
  bool IsSpecialAiMap() const override { return special; }
  bool HasClearRoute(int) override { return clear_route; }
  // Returns the preset value whatever the arguments, so a test can place the enemy's home power
  // exactly at or beside a threshold.
  int32_t RateHomePower(int, int32_t, IBtlFocusableObj*) override { return home_power; }
  void ResetPointFlags() override { ++resets; }
  void WriteState(StateWriter& w) const override { w.I32("fake", -1, "updates", updates); }

  // The defaults describe a map without gates, with a route past any marked gate, no clear route,
  // and a front value of 1 on both sides. Tests return to this state by assigning a fresh
  // FakeMapInfo.
  uint32_t flags = 0;
  bool marked_gate = false, fallen = false, via_gate = false, avoiding_route = true, special = false;
  bool clear_route = false;
  // A value of 0 is what the re-choice tests call a quiet front, which makes the defender weak.
  // They use 2 for a front that is not quiet.
  int32_t front[2] = {1, 1};
  uint32_t point_flags[10] = {};
  IBtlFocusableObj* point_objects[10] = {};
  int32_t home_power = 0;
  int updates = 0, resets = 0;
};

// Resource 48 and 49 as the tests give them.
std::string TacticAiTable() {
  // 552 bytes are 69 entries of two 32-bit values.
  std::string bytes(552, '\0');
  for (int i = 0; i < 69; ++i) {
    // Each entry gets values that reveal its position: entry 0 holds {-5, 0}, entry 23 holds {18,
    // 23}, entry 68 holds {63, 20}. A decoder that slips by a field or an entry then gives a wrong
    // number, and the negative start also checks the sign.
    const int32_t v[2] = {i - 5, i % 24};
    std::memcpy(&bytes[static_cast<std::size_t>(i) * 8], v, 8);
  }
  return bytes;
}

// Loads the sample data and resources, then hands out skirmish worlds whose driver reports into
// this fixture: strategy calls into calls_, commands into commands_, and error log text into log_.
// The drivers keep pointers into the fixture, so the worlds must not outlive it; the tests hold
// them as locals.
class BattleAiDriverTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SampleMaps();
    // The formation resources replace a sample map entry that has the same id.
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    resources[48] = TacticAiTable();
    // 19044 bytes are 69 x 69 values of 4 bytes. With every byte 1, each value decodes to
    // 0x01010101.
    resources[49] = std::string(19044, '\x01');
    OpenArchives(resources);
    SetDifficultySetting(0);
    log_.clear();
    // The tap captures this fixture, so TearDown has to remove it before the fixture goes away.
    // The text is appended, and a test that wants only new lines must clear log_ or remember its
    // length.
    SetErrLogTapForTesting([this](const char* text) { log_ += text; });
  }
  void TearDown() override {
    SetErrLogTapForTesting(nullptr);
    ResetBattleData();
    FieldTest::TearDown();
  }
  // A skirmish world on `map` whose AI slot holds a driver with spies.
  std::unique_ptr<Skirmish> Build(int32_t map = 46, int32_t mode = 5) {
    SkirmishConfig config;
    config.map = map;
    config.mode = mode;
    auto s = std::make_unique<Skirmish>(std::move(config));
    EXPECT_TRUE(s->Build());
    // The driver is configured before the world takes it over, and it is not set up yet: each test
    // calls InitBattleAI itself, so it can still change the controls or the state first.
    auto driver = std::make_unique<BattleAiDriver>(s->world());
    driver->control().strategy_factory = SpyFactory(&calls_);
    driver->control().command_sink = [this](int32_t type, const int32_t*, int, int side, int) {
      commands_.push_back({type, side, 0});
    };
    s->world().SetAi(std::move(driver));
    return s;
  }
  // The unchecked cast relies on Build having put a BattleAiDriver into the world's AI slot.
  static BattleAiDriver& Driver(Skirmish& s) { return *static_cast<BattleAiDriver*>(s.world().ai()); }

  std::vector<SpyCall> calls_;
  std::vector<SpyCall> commands_;
  std::string log_;
};

// The draws worked out by hand from the generator: seed (1234 + 1) x (17 +
// 1) x (b + 1) x (c + 1) + 1, r % 100 outputs skipped, (hi << 16 | lo) %
// W; the first bucket whose cumulative weight exceeds r.
TEST_F(BattleAiDriverTest, WeightedDrawsArePinnedToTheGenerator) {
  struct Case {
    int32_t w[10];
    int32_t b, c;
    int32_t want_1234, want_4321;
  };
  // In the first row the weights add up to 32 and the running sums are 10, 17, 23 and 32 for
  // indices 6 to 9. A draw of 24 lands in 9, and so does 23, because a sum must exceed the draw
  // and not just equal it. In the second row the sums 4, 8, 15 and 24 send 11 to index 2 and 19 to
  // index 3.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 10, 7, 6, 9}, 5300, 4100, 9, 9},  // r = 24 (23 with 4321)
      {{4, 4, 7, 9, 0, 0, 0, 0, 0, 0}, 212, 187, 2, 3},     // r = 11 (19)
      {{0, 0, 10, 0, 20, 0, 0, 0, 0, 0}, 1, 1, 4, 2},       // r = 28 (4)
  };
  // The elapsed months enter the seed as the factor 17 + 1, so the expected indices hold for this
  // value only.
  SetElapsedMonths(17);
  for (const Case& c : cases) {
    SetMatchSeed(1234);
    EXPECT_EQ(c.want_1234, ai::WeightedDraw(c.w, c.b, c.c, 5));
    SetMatchSeed(4321);
    EXPECT_EQ(c.want_4321, ai::WeightedDraw(c.w, c.b, c.c, 5));
  }
  // With no weight at all there is nothing to take the remainder by, so the last argument, the
  // previous index, must come back.
  const int32_t none[10] = {};
  EXPECT_EQ(5, ai::WeightedDraw(none, 1, 1, 5)) << "W = 0 keeps the previous index";
}

TEST_F(BattleAiDriverTest, CadenceOfUpdatesRechoicesAndThink) {
  struct Case {
    const char* name;
    int32_t tick;
    int32_t hold, hold_until, mode;
    // A bit mask with bit 0 for side 0 and bit 1 for side 1, so 2 means that only side 1 is local.
    // The strategy sides below use the same layout, where 3 is both.
    uint8_t local;
    uint32_t sides;
    bool update;
    bool rechosen[2];
    bool think[2];
  };
  // Together the rows show three gates. Updates and Think fall on tick 10 and the later multiples
  // of ten listed, and re-choices on 450 and 500 but not on 400 or 460. A hold stops re-choices
  // and Think while the tick is below hold_until, yet leaves the update running. In modes 1 and 2
  // a side must be local to act, while mode 3 ignores the local mask.
  const Case cases[] = {
      {"tick 0", 0, 0, 0, 5, 1, 3, false, {false, false}, {false, false}},
      {"tick 5", 5, 0, 0, 5, 1, 3, false, {false, false}, {false, false}},
      {"tick 10", 10, 0, 0, 5, 1, 3, true, {false, false}, {true, true}},
      {"tick 400", 400, 0, 0, 5, 1, 3, true, {false, false}, {true, true}},
      {"tick 450", 450, 0, 0, 5, 1, 3, true, {true, true}, {true, true}},
      {"tick 460", 460, 0, 0, 5, 1, 3, true, {false, false}, {true, true}},
      {"tick 500", 500, 0, 0, 5, 1, 3, true, {true, true}, {true, true}},
      {"held", 450, 1, 451, 5, 1, 3, true, {false, false}, {false, false}},
      {"hold over", 450, 1, 450, 5, 1, 3, true, {true, true}, {true, true}},
      {"online, local {1}", 450, 0, 0, 1, 2, 3, true, {false, true}, {false, true}},
      {"online, local {0}", 450, 0, 0, 2, 1, 3, true, {true, false}, {true, false}},
      {"offline, local {1}", 450, 0, 0, 3, 2, 3, true, {true, true}, {true, true}},
      {"strategy sides {0}", 450, 0, 0, 5, 1, 1, true, {true, false}, {true, false}},
      {"strategy sides none", 450, 0, 0, 5, 1, 0, true, {false, false}, {false, false}},
  };
  auto s = Build(46);
  BattleAiDriver& d = Driver(*s);
  ASSERT_EQ(1, d.InitBattleAI(46));
  FakeMapInfo map;
  // The fake is a local that dies before the skirmish does, so it is taken out of the driver again
  // at the end of the test.
  d.SetMapInfoForTesting(&map);
  BattleState& st = s->world().state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls_.clear();
    map.updates = 0;
    // Strategy 0 runs until a re-choice (map 46: always 8) moves it.
    d.state_for_testing().strategy[0] = d.state_for_testing().strategy[1] = 0;
    d.control().strategy_sides = c.sides;
    // The step is set directly instead of being counted up, so a row depends on the step value
    // alone and not on the ticks before it.
    st.m_step = c.tick;
    st.m_hold = c.hold;
    st.m_hold_until = c.hold_until;
    st.m_battle_mode = c.mode;
    st.m_local_sides = c.local;
    d.TickBattleAI();
    EXPECT_EQ(c.update ? 1 : 0, map.updates);
    std::vector<SpyCall> want;
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(c.rechosen[side] ? 8 : 0, d.GetStrategyIndex(side)) << "side " << side;
      // When a side chooses again and thinks on the same tick, the spy must report the new index
      // 8. This pins the re-choice before Think, and side 0 before side 1.
      if (c.think[side]) want.push_back({c.rechosen[side] ? 8 : 0, side, c.tick});
    }
    EXPECT_EQ(want, calls_);
  }
  d.SetMapInfoForTesting(nullptr);
}

TEST_F(BattleAiDriverTest, SetUpLogsTheMissingPartsOnceAndTicksWithoutThem) {
  auto s = Build(46);
  BattleAiDriver& d = Driver(*s);
  // A factory without strategies: every empty slot is logged.
  d.control().strategy_factory = [](int32_t, hvgl::IMemoryAllocator*) -> ai::CBtlAlgoBase* { return nullptr; };
  EXPECT_EQ(1, d.InitBattleAI(46));
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(std::string::npos, log_.find("ai: no strategy " + std::to_string(i) + "\n")) << log_;
  // Map 46: both sides play strategy 8 from the start.
  d.ChooseInitialStrategy(0);
  d.ChooseInitialStrategy(1);
  EXPECT_EQ(8, d.GetStrategyIndex(0));
  EXPECT_EQ(8, d.GetStrategyIndex(1));
  const std::string after_init = log_;
  BattleState& st = s->world().state();
  // The battle step itself is the loop variable because the driver reads its tick from there. 600
  // steps go past the re-choices at 450 and 500, so those too must cope with empty slots and stay
  // silent.
  for (st.m_step = 1; st.m_step <= 600; ++st.m_step) d.TickBattleAI();
  EXPECT_EQ(after_init, log_) << "no line more while ticking";
  // The resource tables decode little-endian, field by field.
  EXPECT_EQ(-5, d.tactic_ai(0).priority);
  EXPECT_EQ(23, d.tactic_ai(23).condition_kind);
  EXPECT_EQ(63, d.tactic_ai(68).priority);
  // There are 69 entries, so 69 is one past the last. It must read as an empty entry and not as
  // foreign memory.
  EXPECT_EQ(0, d.tactic_ai(69).priority);
  EXPECT_EQ(0x01010101, d.tactic_matrix()[68][68]);
  d.ReleaseBattleAI();
  EXPECT_FALSE(d.set_up());
  st.m_step = 10;
  d.TickBattleAI();  // a released AI does nothing
  // The real factory fills every slot: no line of a missing strategy.
  const std::size_t before = log_.size();
  d.control().strategy_factory = ai::CreateBattleStrategy;
  // Setting up again after a release must work on the same driver object.
  EXPECT_EQ(1, d.InitBattleAI(46));
  EXPECT_EQ(std::string::npos, log_.find("ai: no strategy", before)) << log_.substr(before);
  for (int i = 0; i < 10; ++i) EXPECT_NE(nullptr, d.GetAIState().strategies[i]) << i;
  d.ReleaseBattleAI();
}

// An allocator over the arena that fails its k-th allocation (counting from
// arming), and counts what is still held.
class FailingAllocator final : public hvgl::IMemoryAllocator {
 public:
  explicit FailingAllocator(hvgl::IMemoryAllocator* real) : real_(real) {}
  void* Alloc(int size, const hvgl::AllocTag* tag) override {
    // Counting comes before the failure check, so k starts at 1 and the failed request is counted
    // as well. Just that one request fails; later ones go through again.
    ++count_;
    if (fail_at_ != 0 && count_ == fail_at_) return nullptr;
    void* p = real_->Alloc(size, tag);
    if (p != nullptr) ++live_;
    return p;
  }
  void* AllocAligned(int size, int alignment, const hvgl::AllocTag* tag) override {
    ++count_;
    if (fail_at_ != 0 && count_ == fail_at_) return nullptr;
    void* p = real_->AllocAligned(size, alignment, tag);
    if (p != nullptr) ++live_;
    return p;
  }
  // Resizing is passed on without being counted or failed, and the number of held blocks stays the
  // same.
  void* Realloc(void* p, int size, const hvgl::AllocTag* tag) override { return real_->Realloc(p, size, tag); }
  void* ReallocAligned(void* p, int size, int alignment, const hvgl::AllocTag* tag) override {
    return real_->ReallocAligned(p, size, alignment, tag);
  }
  void Free(void* p) override {
    // Freeing null is ignored here so that it does not lower the count of held blocks.
    if (p == nullptr) return;
    --live_;
    real_->Free(p);
  }
  int GetMaxFreeBlockSize() const override { return real_->GetMaxFreeBlockSize(); }
  int GetUsedSizeByTag(int category) const override { return real_->GetUsedSizeByTag(category); }
  int GetUsedSize() const override { return real_->GetUsedSize(); }
  int GetCapacity() const override { return real_->GetCapacity(); }
  int CountUsedBlocks() const override { return real_->CountUsedBlocks(); }
  int GetPeakUsedSize() const override { return real_->GetPeakUsedSize(); }
  void ResetPeakUsedSize() override { real_->ResetPeakUsedSize(); }
  int GetBlockSize(const void* p) const override { return real_->GetBlockSize(p); }
  bool IsThreadSafe() const override { return real_->IsThreadSafe(); }
  hvgl::AllocTag* GetBlockTag(void* p) override { return real_->GetBlockTag(p); }
  // Restarts the count and picks the request to fail, where 0 means that none fails. The number of
  // held blocks is kept, so leaks from before arming still show.
  void Arm(int k) {
    count_ = 0;
    fail_at_ = k;
  }
  int count() const { return count_; }
  int live() const { return live_; }

 private:
  hvgl::IMemoryAllocator* real_;
  int count_ = 0, fail_at_ = 0, live_ = 0;
};

TEST_F(BattleAiDriverTest, FailedAllocationsInSetUpAreGuarded) {
  HeadlessArena arena;
  FailingAllocator failing(arena.allocator());
  BattleWorld world(&failing, nullptr);
  BattleWorldScope scope(&world);
  std::vector<SpyCall> calls;
  // The reference taken below stays valid after the move, because moving the unique_ptr changes
  // the owner and not the driver's address.
  auto owned = std::make_unique<BattleAiDriver>(world);
  BattleAiDriver& d = *owned;
  world.SetAi(std::move(owned));
  d.control().strategy_factory = SpyFactory(&calls);
  // A first run without failures measures how many allocations one set-up makes. The loop below
  // then fails each of them in turn.
  failing.Arm(0);
  ASSERT_EQ(1, d.InitBattleAI(46));
  const int allocations = failing.count();
  // The node pool, the symbol pool's header and block, the function-set
  // manager and its sets, the map information and its buffers, then the
  // ten strategies.
  EXPECT_GT(allocations, 15);
  d.ReleaseBattleAI();
  // Each block taken through this allocator during set-up must be back after the release, and the
  // loop checks the same after each partial set-up.
  EXPECT_EQ(0, failing.live());
  // The strategies are the last ten allocations. With 20 in total, the first strategy would be
  // number 11 and strategy 7 number 18.
  const int first_strategy = allocations - 9;
  int no_map_info = 0, no_sets = 0;
  for (int k = 1; k <= allocations; ++k) {
    SCOPED_TRACE(k);
    log_.clear();
    calls.clear();
    failing.Arm(k);
    // Set-up still reports success when one allocation fails: the part is left out and logged
    // instead.
    ASSERT_EQ(1, d.InitBattleAI(46));
    // Disarmed right after set-up, so the failure hits set-up alone and not something allocated
    // while choosing or ticking.
    failing.Arm(0);
    d.ChooseInitialStrategy(0);
    d.ChooseInitialStrategy(1);
    // The two sides get different strategies so that the loss of either one shows in the number of
    // calls. 100 steps end before the re-choices begin, so these indices stay in force.
    d.state_for_testing().strategy[0] = 7;
    d.state_for_testing().strategy[1] = 3;
    for (world.state().m_step = 1; world.state().m_step <= 100; ++world.state().m_step) d.TickBattleAI();
    for (int i = 0; i < 10; ++i) {
      const bool missing = k == first_strategy + i;
      EXPECT_EQ(missing, log_.find("ai: no strategy " + std::to_string(i) + "\n") != std::string::npos) << log_;
      EXPECT_EQ(!missing, d.GetAIState().strategies[i] != nullptr);
    }
    // Strategies 7 and 3 think every tenth tick unless missing.
    EXPECT_EQ((k == first_strategy + 7 ? 0u : 10u) + (k == first_strategy + 3 ? 0u : 10u), calls.size());
    no_map_info += log_.find("ai: no map information\n") != std::string::npos ? 1 : 0;
    no_sets += log_.find("ai: no function sets\n") != std::string::npos ? 1 : 0;
    d.ReleaseBattleAI();
    EXPECT_EQ(0, failing.live());
  }
  EXPECT_EQ(1, no_map_info) << "one allocation holds the map information";
  EXPECT_GE(no_sets, 3) << "the pool header, its block and the manager";
  // Without an allocator nothing is set up.
  BattleWorld bare(static_cast<hvgl::IMemoryAllocator*>(nullptr), nullptr);
  BattleAiDriver none(bare);
  EXPECT_EQ(0, none.InitBattleAI(46));
  EXPECT_FALSE(none.set_up());
}

TEST_F(BattleAiDriverTest, LevelsFollowTheCommanderAndTheDifficulty) {
  struct Case {
    int32_t commander;
    uint8_t local;
    int difficulty;
    int32_t want[2];
  };
  // Without a commander (-1) both sides have level 2. Otherwise the local side keeps 2 and the
  // other side takes the difficulty: commander 10 with local mask 2 and difficulty 1 gives {1, 2}.
  const Case cases[] = {
      {-1, 0, 0, {2, 2}}, {-1, 0, 1, {2, 2}}, {0, 1, 0, {2, 0}},
      {0, 1, 1, {2, 1}},  {0, 1, 2, {2, 2}},  {10, 2, 1, {1, 2}},
  };
  auto s = Build(46);
  BattleAiDriver& d = Driver(*s);
  for (const Case& c : cases) {
    s->world().state().m_commander_code = c.commander;
    s->world().state().m_local_sides = c.local;
    SetDifficultySetting(c.difficulty);
    // The levels are worked out at set-up, so each row sets the driver up again, without a release
    // in between.
    ASSERT_EQ(1, d.InitBattleAI(46));
    EXPECT_EQ(c.want[0], d.GetAIState().level[0]) << c.commander << " " << c.difficulty;
    EXPECT_EQ(c.want[1], d.GetAIState().level[1]) << c.commander << " " << c.difficulty;
  }
  // The headquarters strength is capped at 2000.
  EXPECT_EQ(1500, d.GetAIState().hq_initial[0]);
  // The changed strength shows only after another set-up, because hq_initial is filled there.
  s->world().state().m_hq_strength[1] = 2600;
  ASSERT_EQ(1, d.InitBattleAI(46));
  EXPECT_EQ(2000, d.GetAIState().hq_initial[1]);
}

TEST_F(BattleAiDriverTest, UnitPowerClampsAndTruncatesEachDivision) {
  // A missing unit counts as the lowest power, 1, and not as 0.
  EXPECT_EQ(1, ai::GetUnitPower(nullptr));
  auto s = Build(46);
  CUnitFormation* u = s->world().units().GetUnit(0);
  ASSERT_NE(nullptr, u);
  struct Case {
    int32_t defence, power, attack, troops, want;
  };
  // The power is (defence + 2 x power + attack) / 4, then times troops / 56250, held within
  // 1..255. The fourth row would give 1000 and is cut to 255; the last would give 0 and is raised
  // to 1.
  const Case cases[] = {
      {1, 1, 1, 56250 * 3, 3},     // (1 + 2 + 1) / 4 = 1
      {2, 1, 2, 56250 * 3, 3},     // 6 / 4 = 1, not 1.5
      {100, 100, 100, 56249, 99},  // 100 x 56249 / 56250 = 99
      {1000, 1000, 1000, 56250, 255}, {0, 0, 0, 1000, 1},
  };
  for (const Case& c : cases) {
    u->m_defence = c.defence;
    u->m_power = c.power;
    u->m_attack = c.attack;
    u->m_troops = c.troops;
    EXPECT_EQ(c.want, ai::GetUnitPower(u)) << c.defence << " " << c.power << " " << c.attack << " " << c.troops;
  }
  EXPECT_EQ(1, ai::ScaleUnitPower(0, 10));
  EXPECT_EQ(2, ai::ScaleUnitPower(3000, 40));  // 120000 / 56250
  // The product is 4,000,000,000,000, far beyond 32 bits, so it has to be capped without wrapping
  // around.
  EXPECT_EQ(255, ai::ScaleUnitPower(2000000, 2000000));
  // GetHeadQuarters takes no world and depends on the current one, so the scope has to be open
  // first.
  BattleWorldScope scope(&s->world());
  CKeyedList list;
  list.Add(u, 0, true);
  list.Add(GetHeadQuarters(0), 0, true);
  EXPECT_EQ(ai::GetUnitPower(u), ai::SumUnitPower(list)) << "only units count";
}

TEST_F(BattleAiDriverTest, FirstChoices) {
  auto s = Build(46);
  BattleAiDriver& d = Driver(*s);
  BattleState& st = s->world().state();
  ASSERT_EQ(1, d.InitBattleAI(46));
  FakeMapInfo map;
  d.SetMapInfoForTesting(&map);
  BattleWorldScope scope(&s->world());
  // The choice follows the map number in the battle state, not the 46 given to InitBattleAI, so
  // changing it here is enough to leave the fixed choice of maps 45 to 47.
  st.m_map_no = 14;  // an ordinary map number: the draws decide
  // The attacker: w7 >= 5 always, w0..w5 never.
  d.ChooseAttackerStrategy(0, &d.state_for_testing(), true);
  EXPECT_GE(d.last_weights()[7], 5);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(0, d.last_weights()[j]);
  EXPECT_GE(d.GetStrategyIndex(0), 6);
  map.flags = 0x4;
  d.ChooseAttackerStrategy(0, &d.state_for_testing(), true);
  EXPECT_EQ(0, d.last_weights()[6]) << "map flag 0x4 rules out strategy 6";
  // The last argument decides whether strategy 9 may be drawn: with false its weight is 0. The map
  // flag set above still rules out 6.
  d.ChooseAttackerStrategy(0, &d.state_for_testing(), false);
  EXPECT_EQ(0, d.last_weights()[9]);
  // The tutorial defender plays 2.
  st.m_tutorial = 1;
  d.ChooseDefenderStrategy(1, &d.state_for_testing());
  EXPECT_EQ(2, d.GetStrategyIndex(1));
  st.m_tutorial = 0;
  // Gated, and every enemy route passes a marked gate: 4.
  map.marked_gate = true;
  map.avoiding_route = false;
  // Starting from 0 proves that the 4 was chosen now and not left over from an earlier call.
  d.state_for_testing().strategy[1] = 0;
  d.ChooseDefenderStrategy(1, &d.state_for_testing());
  EXPECT_EQ(4, d.GetStrategyIndex(1));
  // All weights 0 keep the previous index.
  map = FakeMapInfo{};
  SetTuningValue(215, 0);
  // 6 is a recognisable previous index: if it is still there afterwards, the draw left the
  // strategy alone.
  d.state_for_testing().strategy[1] = 6;
  d.ChooseDefenderStrategy(1, &d.state_for_testing());
  for (int32_t w : d.last_weights()) EXPECT_EQ(0, w);
  EXPECT_EQ(6, d.GetStrategyIndex(1));
  // Only w3 left (a route via a gate, not gated): a first choice of 3 marks
  // the defender besieged from the start.
  map.via_gate = true;
  // Cleared first, so that the 1 expected below must come from this very choice.
  d.state_for_testing().besieged_from_start = 0;
  d.ChooseDefenderStrategy(1, &d.state_for_testing());
  // With a total weight of 1 each draw leaves remainder 0, so index 3 is certain whatever the
  // seed.
  EXPECT_EQ(1, d.last_weights()[3]);
  EXPECT_EQ(3, d.GetStrategyIndex(1));
  EXPECT_EQ(1, d.GetAIState().besieged_from_start);
  // Maps 45..47 play 8 from the start and after every re-choice.
  for (int32_t m : {45, 46, 47}) {
    st.m_map_no = m;
    d.state_for_testing().strategy[0] = d.state_for_testing().strategy[1] = 0;
    d.ChooseInitialStrategy(0);
    d.ChooseInitialStrategy(1);
    EXPECT_EQ(8, d.GetStrategyIndex(0));
    EXPECT_EQ(8, d.GetStrategyIndex(1));
    // 3 is put in by hand so that the re-choice has something to move; otherwise the 8 from the
    // first choice would pass unnoticed.
    d.state_for_testing().strategy[1] = 3;
    d.RechooseStrategy(1);
    EXPECT_EQ(8, d.GetStrategyIndex(1));
  }
  d.SetMapInfoForTesting(nullptr);
}

TEST_F(BattleAiDriverTest, DefenderRechoices) {
  struct Case {
    const char* name;
    int32_t from;
    bool marked_gate, fallen, quiet;
    int32_t besieged;
    int32_t want;
    int32_t want_besieged;
  };
  // The first three rows separate the ways out of 4: a weak defender falls back to 3, a fallen
  // marked gate leads to 2, and a gate that still stands changes nothing. For 3,
  // besieged_from_start is used up by the first weak re-choice, which clears the flag but does not
  // yet move the strategy.
  const Case cases[] = {
      {"4, weak (quiet) -> 3", 4, false, false, true, 0, 3, 0},
      {"4, marked gate fallen -> 2", 4, true, true, false, 0, 2, 0},
      {"4, nothing -> stays", 4, true, false, false, 0, 4, 0},
      {"3 besieged from the start, weak: flag cleared, stays", 3, false, false, true, 1, 3, 0},
      {"3 besieged from the start, not weak: stays", 3, false, false, false, 1, 3, 1},
      {"0 never changes", 0, false, false, true, 0, 0, 0},
      {"6 never changes", 6, false, false, true, 0, 6, 0},
  };
  auto s = Build(46);
  BattleAiDriver& d = Driver(*s);
  ASSERT_EQ(1, d.InitBattleAI(46));
  FakeMapInfo map;
  d.SetMapInfoForTesting(&map);
  BattleWorldScope scope(&s->world());
  s->world().state().m_map_no = 14;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.marked_gate = c.marked_gate;
    map.fallen = c.fallen;
    // The quiet flag works through the front value: 0 makes the defender weak, 2 does not.
    map.front[1] = c.quiet ? 0 : 2;
    BtlAIState& a = d.state_for_testing();
    a.strategy[1] = c.from;
    a.besieged_from_start = c.besieged;
    d.RechooseDefenderStrategy(&a, 1);
    EXPECT_EQ(c.want, d.GetStrategyIndex(1));
    EXPECT_EQ(c.want_besieged, a.besieged_from_start);
  }
  // A counter-attack the enemy commander drove is called off as soon as
  // his threat is gone (no spotted siege unit at the start), clearing both
  // flags; one the powers drove is not re-examined that way.
  {
    BtlAIState& a = d.state_for_testing();
    map.front[1] = 2;
    map.marked_gate = false;
    a.strategy[1] = 1;
    a.counter_switched = 1;
    // The two calls below start from the same state except for this flag, so the different outcome
    // is due to it alone.
    a.counter_by_commander = 0;
    d.RechooseDefenderStrategy(&a, 1);
    EXPECT_EQ(1, d.GetStrategyIndex(1));
    EXPECT_EQ(1, a.counter_switched);
    a.counter_by_commander = 1;
    d.RechooseDefenderStrategy(&a, 1);
    EXPECT_EQ(3, d.GetStrategyIndex(1));
    EXPECT_EQ(0, a.counter_switched);
    EXPECT_EQ(0, a.counter_by_commander);
  }
  // A switch from 1 to the target clears AI flag 0x40 on the side's units.
  for (int i = 0; i < 32; ++i) d.unit_record(i).flags = 0x41;
  BtlAIState& a = d.state_for_testing();
  a.strategy[1] = 1;
  // With no counter-attack marked as switched, the move to 3 comes from weakness and not from the
  // calling-off tested above.
  a.counter_switched = 0;
  map.front[1] = 0;  // quiet, so weak
  map.marked_gate = false;
  d.RechooseDefenderStrategy(&a, 1);
  EXPECT_EQ(3, d.GetStrategyIndex(1));
  EXPECT_EQ(0x01u, d.unit_record(16).flags);
  EXPECT_EQ(0x41u, d.unit_record(0).flags) << "the other side keeps its flags";
  d.SetMapInfoForTesting(nullptr);
}

// From 3 the defender goes out (5) when a clear route exists, it has two
// units or more, one of them strong, and K x T < 10 x S, where T is the
// enemy's home power, S the strong units' power and K the tuning value of
// the side's level (149..151).
TEST_F(BattleAiDriverTest, DefenderRechoicesFrom3ByLevel) {
  auto s = Build(46);
  BattleAiDriver& d = Driver(*s);
  ASSERT_EQ(1, d.InitBattleAI(46));
  FakeMapInfo map;
  d.SetMapInfoForTesting(&map);
  BattleWorldScope scope(&s->world());
  s->world().state().m_map_no = 14;
  // A larger value makes going out harder. At 30 the enemy's home power must stay below a third of
  // the strong units' power, at 10 merely below all of it.
  SetTuningValue(149, 30);
  SetTuningValue(150, 20);
  SetTuningValue(151, 10);
  // Every unit of side 1 is of kind 1 (strong when its power exceeds 2);
  // side 0 has no siege unit.
  int32_t sum = 0;
  std::vector<CUnitFormation*> own;
  for (int32_t slot = 0; slot < 32; ++slot) {
    CUnitFormation* u = s->world().units().GetUnit(slot);
    if (u == nullptr) continue;
    // Both sides get fixed kinds so that the sum below matches what the re-choice counts as
    // strong, whatever the skirmish set up.
    u->m_unit_type = slot >= 16 ? 1 : 0;
    if (slot >= 16) {
      own.push_back(u);
      // Units with power 2 or less are left out of S, though they still count towards the two
      // units needed.
      if (ai::GetUnitPower(u) > 2) sum += ai::GetUnitPower(u);
    }
  }
  ASSERT_GE(own.size(), 2u);
  // Without a strong unit the threshold would be 0 and the "just below" rows would have no valid
  // value.
  ASSERT_GT(sum, 0);
  struct Case {
    const char* name;
    int32_t level;
    int32_t home_power;  // T; -1: just below the threshold, -2: at it
    bool clear_route, quiet;
    int32_t want;
  };
  const Case cases[] = {
      {"level 0 (K 30), below", 0, -1, true, false, 5},
      {"level 0 (K 30), at", 0, -2, true, false, 3},
      {"level 1 (K 20), below", 1, -1, true, false, 5},
      {"level 1 (K 20), at", 1, -2, true, false, 3},
      {"level 2 (K 10), below", 2, -1, true, false, 5},
      {"level 2 (K 10), at", 2, -2, true, false, 3},
      {"no clear route", 2, 0, false, false, 3},
      {"quiet front", 2, 0, true, true, 3},
      {"a level outside 0..2 never goes out", 3, 0, true, false, 3},
  };
  const int32_t k[3] = {30, 20, 10};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Level 3 has no tuning value of its own. Borrowing the last one merely keeps the index in
    // range, since that row uses a home power of 0.
    const int32_t kk = k[c.level < 3 ? c.level : 2];
    // The first form is the largest T with K x T < 10 x S, the second the smallest T that no
    // longer meets it. With S = 7 and K = 30 they are 69 / 30 = 2, where 60 < 70, and 99 / 30 = 3,
    // where 90 is not. The remaining rows take T = 0, which favours going out, so their refusal
    // must come from another condition.
    map.home_power = c.home_power == -1 ? (10 * sum - 1) / kk : c.home_power == -2 ? (10 * sum + kk - 1) / kk : 0;
    map.clear_route = c.clear_route;
    map.front[1] = c.quiet ? 0 : 2;
    BtlAIState& a = d.state_for_testing();
    // Set again for each row, because a row that goes out leaves the strategy at 5.
    a.strategy[1] = 3;
    a.besieged_from_start = 0;
    a.counter_switched = a.counter_by_commander = 0;
    a.level[1] = c.level;
    d.RechooseDefenderStrategy(&a, 1);
    EXPECT_EQ(c.want, d.GetStrategyIndex(1)) << "T " << map.home_power << " S " << sum;
    EXPECT_EQ(0, a.counter_switched);
  }
  // The same at level 0 with one unit left: no going out.
  for (std::size_t i = 1; i < own.size(); ++i) own[i]->m_flags |= kUnitLeftBattle;
  BtlAIState& a = d.state_for_testing();
  a.strategy[1] = 3;
  a.level[1] = 0;
  map.home_power = 0;
  map.clear_route = true;
  map.front[1] = 2;
  d.RechooseDefenderStrategy(&a, 1);
  EXPECT_EQ(3, d.GetStrategyIndex(1));
  for (std::size_t i = 1; i < own.size(); ++i) own[i]->m_flags &= ~kUnitLeftBattle;
  d.SetMapInfoForTesting(nullptr);
}

TEST_F(BattleAiDriverTest, AttackerRechoices) {
  auto s = Build(46);
  BattleAiDriver& d = Driver(*s);
  ASSERT_EQ(1, d.InitBattleAI(46));
  FakeMapInfo map;
  d.SetMapInfoForTesting(&map);
  BattleWorldScope scope(&s->world());
  BattleState& st = s->world().state();
  st.m_map_no = 14;
  BtlAIState& a = d.state_for_testing();
  // Late in the battle strategy 9 is drawn again (6..9 without the
  // extremes, so 7 or 8) and offence_rechosen is set.
  st.m_remaining_ms = 99999;
  a.strategy[0] = 9;
  d.RechooseAttackerStrategy(&a, 0);
  EXPECT_EQ(1, a.offence_rechosen);
  // Both results are accepted because the draw depends on the seed; what matters is that 6 and 9
  // are left out.
  EXPECT_TRUE(d.GetStrategyIndex(0) == 7 || d.GetStrategyIndex(0) == 8) << d.GetStrategyIndex(0);
  // 7 and 8 stay put late in the battle.
  a.strategy[0] = 7;
  d.RechooseAttackerStrategy(&a, 0);
  EXPECT_EQ(7, d.GetStrategyIndex(0));
  // Gated: 6 does nothing.
  map.marked_gate = true;
  a.strategy[0] = 6;
  d.RechooseAttackerStrategy(&a, 0);
  EXPECT_EQ(6, d.GetStrategyIndex(0));
  // 0..5 never change.
  a.strategy[0] = 2;
  d.RechooseAttackerStrategy(&a, 0);
  EXPECT_EQ(2, d.GetStrategyIndex(0));
  d.SetMapInfoForTesting(nullptr);
}

// A battle record on map 46, as the runner tests build it.
BtlSetup SixAgainstSix() {
  BtlSetup r;
  // The record is cleared and then given its defaults before any field is filled in, since either
  // call could overwrite values set earlier.
  r.Zero();
  r.Init();
  r.m_battle_mode = 5;
  r.m_map_no = 46;
  r.m_match_seed = 1234;
  r.m_progress_months = 7;
  r.m_hq_strength[0] = r.m_hq_strength[1] = 3000;
  for (int g = 0; g < 4; ++g) r.m_gate_durability[g] = 800;
  for (int side = 0; side < 2; ++side) {
    for (int t = 0; t < kTechnologies; ++t) r.m_technology_level[side][t] = 2;
    for (int j = 0; j < 6; ++j) {
      BtlSetupOfficer& e = r.m_officers[side][0][j];
      e.m_in_use = 1;
      // Side 0 gets ids 0..5 and side 1 gets 100..105, so no id appears twice.
      e.m_officer_id = side * 100 + j;
      e.m_unit_branch = e.m_routed_branch = j % 3;
      // The values run from 0 to 22, well inside the 69 entries of the tactic table.
      e.m_tactic_id = (side * 7 + j * 3) % 69;
      e.m_troops = 2000 - 150 * j;
      e.m_vitality_percent = 100;
      e.m_leadership = 60 + 5 * j + 3 * side;
      e.m_war = 55 + 7 * j;
      e.m_intelligence = 50 + 9 * ((j + side) % 5);
    }
    // Officer 0 of each side commands, so the id has to match the one given in the loop above.
    r.m_commander_officer[side] = side * 100;
  }
  return r;
}

TEST_F(BattleAiDriverTest, BattleOpenSetsTheDriverUpAndCloseReleasesIt) {
  HeadlessArena arena;
  BattleWorld world(arena.allocator(), nullptr);
  // The world has filled its own AI slot here, so the cast is a checked one: a slot with another
  // type gives null and ends the test.
  BattleAiDriver* d = dynamic_cast<BattleAiDriver*>(world.ai());
  ASSERT_NE(nullptr, d) << "a world's AI slot holds the driver";
  BtlSetup r = SixAgainstSix();
  ASSERT_EQ(1, BeginBattle(world, &r, -1, 0));
  EXPECT_TRUE(d->set_up());
  // The test made no choice itself, so 8 shows that opening the battle also makes the first
  // choices, fixed on map 46.
  EXPECT_EQ(8, d->GetStrategyIndex(0));
  EXPECT_EQ(8, d->GetStrategyIndex(1));
  {
    // The free functions take no driver and find it through the current world, so they need this
    // scope.
    BattleWorldScope scope(&world);
    EXPECT_EQ(8, ai::GetStrategyIndex(1));
    EXPECT_EQ(&d->GetAIState(), ai::GetAIState());
  }
  EXPECT_EQ(0u, d->KeyPointFlags(0)) << "no map information yet";
  // An index past the key points gives 0 as well.
  EXPECT_EQ(0u, d->KeyPointFlags(10));
  ReleaseSprite(world);
  EXPECT_FALSE(d->set_up());
}

// Two worlds on different maps, set up and ticked interleaved on one
// thread, give the same local dumps as each alone; neither touches the
// battle's keyed-list pool.
TEST_F(BattleAiDriverTest, TwoWorldsShareNothing) {
  auto a = Build(46);
  auto b = Build(45);
  std::vector<std::vector<std::string>> together, alone_a, alone_b;
  // Interleaved, then each alone on fresh worlds.
  const auto run = [&](std::vector<Skirmish*> worlds) {
    std::vector<std::vector<std::string>> dumps(worlds.size());
    // Each driver is set up with its own world's map number, before the first tick of any of them.
    for (Skirmish* s : worlds) EXPECT_EQ(1, Driver(*s).InitBattleAI(s->world().state().m_map_no));
    for (int t = 1; t <= 200; ++t) {
      for (std::size_t i = 0; i < worlds.size(); ++i) {
        BattleWorld& w = worlds[i]->world();
        // The scope is opened anew for each world and tick, so that when the worlds take turns
        // each one is current for its own tick.
        BattleWorldScope scope(&w);
        const int32_t battle_pool = w.keyed_pool().CountInUse();
        w.state().m_step = t;
        Driver(*worlds[i]).TickBattleAI();
        EXPECT_EQ(battle_pool, w.keyed_pool().CountInUse()) << "the AI never takes the battle's nodes";
        // The AI's part of the local section.
        DumpWriter dump;
        // The state is written after each tick into a fresh dump, so a difference shows at the
        // first tick where it arises and not just at the end.
        w.ai()->WriteState(dump);
        const std::string local = dump.text();
        dumps[i].push_back(local);
      }
    }
    return dumps;
  };
  together = run({a.get(), b.get()});
  // New worlds are needed because the first pair has already been ticked 200 times.
  auto a2 = Build(46);
  auto b2 = Build(45);
  alone_a = run({a2.get()});
  alone_b = run({b2.get()});
  ASSERT_FALSE(together[0].empty());
  // Makes sure that the dumps hold AI state, since two empty dumps would also compare equal.
  EXPECT_NE(std::string::npos, together[0][0].find("local ai.state[0].strategy")) << together[0][0];
  EXPECT_EQ(alone_a[0], together[0]);
  EXPECT_EQ(alone_b[0], together[1]);
  EXPECT_NE(&Driver(*a).node_pool(), &Driver(*b).node_pool());
  // Two pool objects could still share their node storage, so the storage is compared as well.
  EXPECT_NE(Driver(*a).node_pool().m_nodes, Driver(*b).node_pool().m_nodes);
}

}  // namespace
}  // namespace battle::test
