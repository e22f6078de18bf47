// The skirmish test bed on map 46: 6 against 6 units ordered to attack,
// until one side's main army is gone or its strength is exhausted (within
// 3,000 steps). Its per-step digest trace is the same every run, for
// every local side and view mask of an online battle, with recording hooks
// and extra presentation passes, and with the display fields scrambled;
// and it matches the committed golden trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "battle/ai_slot.h"
#include "battle/duel_slot.h"
#include "battle/units/unit_manager.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/recording_advice.h"
#include "tests/battle/support/skirmish.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/tree_paths.h"

namespace battle::test {
namespace {

// Steps whole skirmishes through Skirmish and compares the vector of digests, one per step, that
// Run returns. The fixture loads the battle data and the merged archives before each test, since
// Build needs them, and resets the data afterwards. One test ties a full run to the golden file.
// The others change only the configuration and hold shorter runs against a reference trace or
// against the first lines of that golden. Whatever alters a digest at some step therefore shows up
// as a difference between vectors.
class BattleUnitsSkirmish : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SkirmishMapResources();
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    OpenArchives(resources);
  }
  void TearDown() override {
    ResetBattleData();
    FieldTest::TearDown();
  }

  // Takes the config by value and moves it on, because it can own an AI through a unique_ptr. The
  // Skirmish dies on return, so the end state is copied out first, and hooks passed as pointers in
  // the config need to outlive only this call.
  std::vector<uint64_t> RunTrace(SkirmishConfig config, SkirmishEnd* end = nullptr) {
    Skirmish s(std::move(config));
    EXPECT_TRUE(s.Build());
    std::vector<uint64_t> trace = s.Run();
    if (end != nullptr) *end = s.end();
    return trace;
  }
};

std::string GoldenPath() { return std::string(ORVEX_SOURCE_DIR) + "/tests/battle/goldens/skirmish46.trace"; }

TEST_F(BattleUnitsSkirmish, TraceIsTheSameEveryRunAndMatchesTheGolden) {
  SkirmishConfig config;
  config.verbose = true;
  SkirmishEnd end;
  // Built here rather than through RunTrace because the event counters are read from its world
  // after the run, so the skirmish has to stay alive.
  Skirmish first(std::move(config));
  ASSERT_TRUE(first.Build());
  const std::vector<uint64_t> trace = first.Run();
  end = first.end();
  EXPECT_TRUE(end.reason == "main army gone" || end.reason == "strength exhausted")
      << "the test bed ends within its " << end.steps << " steps, not on time: " << end.reason;
  const CUnitManager& units = first.world().units();
  std::printf(
      "events: volleys %lld, volley blows %lld, breaks %lld, routs %lld, captures %lld, deaths %lld, "
      "retreats %lld, counter-fire %lld, route searches %lld\n",
      static_cast<long long>(units.event_count(UnitEvent::kVolley)),
      static_cast<long long>(units.event_count(UnitEvent::kVolleyBlow)),
      static_cast<long long>(units.event_count(UnitEvent::kBreak)),
      static_cast<long long>(units.event_count(UnitEvent::kRout)),
      static_cast<long long>(units.event_count(UnitEvent::kCapture)),
      static_cast<long long>(units.event_count(UnitEvent::kDeath)),
      static_cast<long long>(units.event_count(UnitEvent::kRetreat)),
      static_cast<long long>(units.event_count(UnitEvent::kCounterFire)),
      static_cast<long long>(units.event_count(UnitEvent::kRouteSearch)));

  // These minimums guard against a trace that is stable only because little happened. Captures and
  // deaths are summed, so either kind of loss is enough.
  EXPECT_GE(units.event_count(UnitEvent::kCapture) + units.event_count(UnitEvent::kDeath), 1);
  EXPECT_GE(units.event_count(UnitEvent::kBreak), 1);
  EXPECT_GE(units.event_count(UnitEvent::kRout), 1) << "the setup holds a type-3 and a type-4 unit";
  EXPECT_GE(units.event_count(UnitEvent::kVolley), 1);

  const std::vector<uint64_t> again = RunTrace(SkirmishConfig{});
  EXPECT_EQ(trace, again) << "two runs in one process";

  // One line per step: the number from 1, a space, 16 hex digits. A first digest of 0x2a gives "1
  // 000000000000002a". The longest line takes 20 + 1 + 16 + 1 characters and the terminator, 39 of
  // the 40 bytes.
  std::ostringstream text;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    char line[40];
    std::snprintf(line, sizeof(line), "%zu %016llx\n", i + 1, static_cast<unsigned long long>(trace[i]));
    text << line;
  }
  if (std::getenv("ORVEX_UPDATE_GOLDEN") != nullptr) {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened again below. With the variable set, the comparison reads back what this run wrote.
    std::ofstream(GoldenPath()) << text.str();
  }
  std::ifstream golden(GoldenPath());
  ASSERT_TRUE(golden.good()) << "no golden at " << GoldenPath();
  std::stringstream expected;
  expected << golden.rdbuf();
  // Comparing whole texts also catches a run that ends sooner or later than the golden, not just a
  // changed digest.
  EXPECT_EQ(expected.str(), text.str());
}

// Read the golden's first n digests.
std::vector<uint64_t> GoldenPrefix(std::size_t n) {
  std::vector<uint64_t> out;
  std::ifstream in(GoldenPath());
  // The step number is read only to get past it. The base goes back to decimal after each digest,
  // or the next step number would be parsed as hex. A golden with fewer than n lines gives a
  // shorter vector, and an unreadable one an empty vector.
  std::size_t step = 0;
  unsigned long long digest = 0;
  while (out.size() < n && in >> step >> std::hex >> digest >> std::dec) out.push_back(digest);
  return out;
}

// What two peers differ in (local sides, view masks), the presentation
// slots and passes, and the display-only fields change nothing.
using BattleUnitsSkirmishWriteBarrier = BattleUnitsSkirmish;

TEST_F(BattleUnitsSkirmishWriteBarrier, PeersHooksPresentationAndDisplayFieldsLeaveTheTraceAlone) {
  constexpr int32_t kSteps = 400;
  SkirmishConfig base;
  base.mode = 1;
  base.steps = kSteps;
  const std::vector<uint64_t> reference = RunTrace(std::move(base));
  // A battle that ended before step 400 would leave the later cases comparing less than intended,
  // so the length is checked first.
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(kSteps));
  std::printf("final digest %016llx: null hooks, local side 0, view 1\n",
              static_cast<unsigned long long>(reference.back()));
  struct Case {
    const char* name;
    uint8_t local_sides, view_sides;
    bool recording, scramble;
    int passes;
  };
  // The two side values are bit masks: side 0 is 1, side 1 is 2, and 3 is both. The first row
  // spells out the values the reference run got by default.
  const Case cases[] = {
      {"local 0, view 1", 1, 1, false, false, 0},
      {"local 1, view 2", 2, 2, false, false, 0},
      {"local 1, view 3", 2, 3, false, false, 0},
      {"local 0, view 3", 1, 3, false, false, 0},
      {"recording hooks, three extra presentation passes", 1, 1, true, false, 3},
      {"display fields scrambled", 1, 1, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh recorders for each case, declared outside RunTrace because the config keeps only their
    // addresses.
    RecordingHooks hooks;
    RecordingAdvice advice;
    SkirmishConfig config;
    config.mode = 1;
    config.steps = kSteps;
    config.local_sides = c.local_sides;
    config.view_sides = c.view_sides;
    if (c.recording) {
      config.presentation = &hooks;
      config.advice = &advice;
    }
    config.extra_presentation_passes = c.passes;
    config.scramble_display = c.scramble;
    const std::vector<uint64_t> trace = RunTrace(std::move(config));
    EXPECT_EQ(reference, trace);
    // The comparison above does not stop the test, so an empty trace can get here, and calling
    // back() on it would be undefined.
    std::printf("final digest %016llx: %s\n", static_cast<unsigned long long>(trace.empty() ? 0 : trace.back()),
                c.name);
    if (c.recording) {
      EXPECT_FALSE(hooks.sounds.empty() && hooks.effects.empty()) << "the hooks were reached";
      EXPECT_FALSE(hooks.damage.empty()) << "the volleys' blows showed their damage";
    }
  }
}

// The same first steps as the golden (mode 5, local side 0) with do-nothing
// doubles in every slot.
TEST_F(BattleUnitsSkirmish, DefaultSlotsEqualDoNothingDoubles) {
  constexpr std::size_t kSteps = 300;
  class CountingAi final : public BattleAi {
   public:
    // Counts through a pointer because the AI is owned by the run and is gone by the time the
    // count is checked.
    explicit CountingAi(int* ticks) : ticks_(ticks) {}
    void Tick() override { ++*ticks_; }

   private:
    int* ticks_;
  };
  class NoDuel final : public DuelCouncil {
   public:
    int CheckDuelChallenge(CUnitFormation*, CUnitFormation*, int) override { return 0; }
  };
  int ticks = 0;
  NoDuel duel;
  RecordingHooks hooks;
  RecordingAdvice advice;
  SkirmishConfig config;
  config.steps = static_cast<int32_t>(kSteps);
  config.presentation = &hooks;
  config.advice = &advice;
  config.duel = &duel;
  config.ai = std::make_unique<CountingAi>(&ticks);
  const std::vector<uint64_t> doubles = RunTrace(std::move(config));
  EXPECT_EQ(GoldenPrefix(kSteps), doubles);
  // 300 steps give 150 ticks, as a turn is due in every second step.
  EXPECT_EQ(static_cast<int>(kSteps / 2), ticks) << "one AI tick per turn-due frame";
}

}  // namespace
}  // namespace battle::test
